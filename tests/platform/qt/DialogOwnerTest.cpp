// Which window a box or dialog opened without an owner opens over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include "platform/qt/QtHosts.h"

namespace tf {
namespace {

// While a modal dialog runs, a box opens over it (or over a window of its own), never over
// another window that happens to be active: that one is blocked, and a box over it would hide
// behind the dialog.
TEST(DialogOwner, WhileAModalDialogRunsABoxOpensOverItOrItsOwnWindows) {
  QWidget main;
  main.resize(300, 200);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QDialog dialog(&main);
  dialog.setModal(true);
  dialog.resize(200, 100);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QWidget other;
  other.resize(100, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

  QApplication::setActiveWindow(&other);
  ASSERT_EQ(QApplication::activeWindow(), &other);
  EXPECT_EQ(DialogOwner(nullptr), &dialog);
  QApplication::setActiveWindow(&main);
  ASSERT_EQ(QApplication::activeWindow(), &main);
  EXPECT_EQ(DialogOwner(nullptr), &dialog);
  // A window of the dialog's own is where the user is: the box opens over it.
  QWidget own(&dialog, Qt::Window);
  own.resize(80, 60);
  own.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
  QApplication::setActiveWindow(&own);
  ASSERT_EQ(QApplication::activeWindow(), &own);
  EXPECT_EQ(DialogOwner(nullptr), &own);
  // No active window at all (another program has the focus): the dialog.
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(DialogOwner(nullptr), &dialog);
  // An owner given is taken as it is.
  EXPECT_EQ(DialogOwner(&other), &other);
  dialog.hide();
}

}  // namespace
}  // namespace tf

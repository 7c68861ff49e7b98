/*
 * Tests the about box with the memory figures held fixed by FixedMemory for each test's lifetime.
 * The first test checks the title, the version line (with " Render!" added when the box is built
 * for render mode), the three memory labels, the picture and the credit text. RunAndClose runs a
 * box modally, does one action once the box is up and returns the modal result, so each way of
 * closing can be checked against result 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/qt/MouseDriver.h"
#include "app/qt/FormAbout.h"
#include "platform/MemoryStatus.h"

namespace tf {
namespace {

using namespace tf::test;

// Swaps in a memory source that returns the same figures on every call, and puts the previous
// source back on destruction so later tests see the real one again.
struct FixedMemory {
  MemoryStatusSource old;
  FixedMemory() {
    old = SetMemoryStatusSource(
        [] { return SMemoryStatus{uint64_t{8} << 30, uint64_t{6} << 30, uint64_t{1} << 40, (uint64_t{1} << 40) - 1023, 0, 0}; });
  }
  ~FixedMemory() { SetMemoryStatusSource(old); }
};

TEST(FormAboutTest, ShowsTheVersionPictureCreditAndMemory) {
  FixedMemory memory;
  TFormAbout form(false);
  EXPECT_EQ(form.windowTitle().toStdString(), "バージョン情報");
  EXPECT_EQ(form.LblVersion->text().toStdString(), "Tintaframe 4.5.18 Plus");
  // Used over total: 8 GiB total with 6 GiB free gives 2 GiB used.
  EXPECT_EQ(form.LblPhys->text().toStdString(), "2.00 GB / 8.00 GB");
  // 1 TiB total with 1023 bytes fewer free leaves 1023 bytes used, which is printed in bytes while
  // the total is printed in GB.
  EXPECT_EQ(form.LblVirtual->text().toStdString(), "1023 B / 1024.00 GB");
  EXPECT_EQ(form.LblPageFile->text().toStdString(), "   0 B /    0 B");
  EXPECT_TRUE(form.HasPicture());
  EXPECT_EQ(form.LabelIllustrator->text(), form.LabelShadow->text());
  EXPECT_TRUE(form.LabelIllustrator->text().startsWith("Illustrated by "));
  EXPECT_TRUE(form.LblVersion->font().bold());
  TFormAbout rendering(true);
  EXPECT_EQ(rendering.LblVersion->text().toStdString(), "Tintaframe 4.5.18 Plus Render!");
}

// Runs the box modally and does `act` once it is up; the modal result.
int RunAndClose(const std::function<void(TFormAbout&)>& act) {
  FixedMemory memory;
  TFormAbout form(false);
  int result = -1;
  // The zero timer first fires inside the loop that exec() starts. The processEvents call before
  // act lets the box finish showing, and the one after lets the close go through before visibility
  // is checked.
  QTimer::singleShot(0, &form, [&] {
    QApplication::processEvents();
    act(form);
    QApplication::processEvents();
    // A box that ignored what was done is closed with a result of its own.
    if (form.isVisible()) form.done(7);
  });
  result = form.exec();
  return result;
}

// Return, Escape, keypad Enter, a click on a label or on the picture, and losing activation each
// end with result 1.
TEST(FormAboutTest, ClosesFourWays) {
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Return); }), 1);
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Escape); }), 1);
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Enter, Qt::KeypadModifier); }), 1);
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { Click(f.LblPhys, {3, 3}); }), 1);
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { Click(f.BoxImage, {100, 100}); }), 1);
  EXPECT_EQ(RunAndClose([](TFormAbout& f) {
              QEvent deactivate(QEvent::WindowDeactivate);
              QApplication::sendEvent(&f, &deactivate);
            }),
            1);
  // Another key does nothing: the guard closes it with its own result.
  EXPECT_EQ(RunAndClose([](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_A); }), 7);
}

}  // namespace
}  // namespace tf

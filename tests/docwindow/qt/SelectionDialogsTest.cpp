#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "docwindow/SelectionCommands.h"
#include "app/qt/FormValue.h"
#include "docwindow/qt/SelectionDialogs.h"
#include "platform/qt/QtHosts.h"

namespace tf {
namespace {

// The radius dialog: its caption, its start value, and the radius OK gives (trunc(v + 0.5)).
TEST(SelectionDialogsTest, RadiusDialogCaptionsValuesAndCancel) {
  struct Case {
    bool grow;
    float typed;
    bool ok;
    int32_t radius;
    const char* caption;
  } cases[] = {{true, 2.5f, true, 3, "選択範囲の拡張"},
               {false, 40, true, 32, "選択範囲の縮小"},
               {true, 7, false, 1, "選択範囲の拡張"}};
  for (const Case& c : cases) {
    std::string caption;
    float shownValue = 0;
    InstallSelectionDialogs([&](QDialog* dialog) {
      auto* form = dynamic_cast<TFormSelExt*>(dialog);
      EXPECT_NE(form, nullptr);
      if (form == nullptr) return 2;
      caption = form->windowTitle().toStdString();
      shownValue = form->NumValue.Value();
      form->NumValue.SetValue(c.typed);
      (c.ok ? form->ButtonOK() : form->ButtonCancel())->click();
      return form->result();
    });
    int32_t radius = 1;
    EXPECT_EQ(c.grow ? AskGrowRadius(radius) : AskShrinkRadius(radius), c.ok);
    EXPECT_EQ(radius, c.radius);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(shownValue, 1);
    UninstallSelectionDialogs();
  }
}

// The radius dialog opens over the dialog that runs, else over the program's main window while
// none of its windows is active (another program has the focus): before, it took the active
// window alone and opened over nothing then, behind the windows that stay on top.
TEST(SelectionDialogsTest, TheRadiusDialogOpensOverTheModalDialogOrTheMainWindow) {
  QWidget mainWindow;
  SetMainWindowWidget(&mainWindow);
  QWidget* seenParent = nullptr;
  InstallSelectionDialogs([&](QDialog* dialog) {
    seenParent = dialog->parentWidget();
    return 2;
  });
  QApplication::setActiveWindow(nullptr);
  int32_t radius = 1;
  EXPECT_FALSE(AskGrowRadius(radius));
  EXPECT_EQ(seenParent, &mainWindow);

  QDialog modal(&mainWindow);
  seenParent = nullptr;
  QTimer::singleShot(0, [&] {
    QApplication::setActiveWindow(nullptr);
    AskShrinkRadius(radius);
    modal.done(2);
  });
  modal.exec();
  EXPECT_EQ(seenParent, &modal);
  UninstallSelectionDialogs();
  SetMainWindowWidget(nullptr);
}

}  // namespace
}  // namespace tf

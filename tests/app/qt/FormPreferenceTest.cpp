/*
 * Tests the preference dialog against a CAppProfile it edits in place. An OK that leaves values
 * untouched must keep settings the combo boxes have no item for. Escape counts as OK, while
 * Initialise followed by Cancel changes nothing. Number models and track bars stay in step, and
 * the enabling rules hold even on pages that are not shown. Through ShowPreferences on a main
 * form, the tool window's apply steps run after Cancel too, and an OK pushes new grid steps to an
 * open document and its painted window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "docwindow/ToolWindow.h"
#include "app/qt/FormPreference.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

// Each value is one a control cannot show. For example, psdSaveVer 7 and ShortcutMode 5 leave
// their combo boxes at index -1, so a test can tell whether an untouched OK wrote back a control's
// value.
CAppProfile OddProfile() {
  CAppProfile p;
  p.psdSaveVer = 7;
  p.ShortcutMode = 5;
  p.mouseMBtnFunc = 3;
  // Alpha 0xC8 with colour 0x123456. Setting the opacity to 100 % later must keep the colour and
  // turn the alpha into 0xFF.
  p.GridColor = 0xC8123456;
  p.gridW = 17;
  p.gridH = 40;
  p.undoMax = 12;
  p.AutoSizeAdjust = 5;
  p.FileIODir = 2;
  p.UseLastFile = false;
  p.brushFile = "/media/off/b.pmt";
  return p;
}

TEST(FormPreferenceTest, UntouchedOkKeepsTheSettingsAndEscapeIsOk) {
  CAppProfile p = OddProfile();
  {
    TFormPreference form(p);
    EXPECT_EQ(form.cmbPSD->currentIndex(), -1);
    EXPECT_EQ(form.cmbShortCut->currentIndex(), -1);
    // With nothing touched, every value below must survive the OK unchanged.
    form.ButtonOK()->click();
  }
  EXPECT_EQ(p.psdSaveVer, 7);
  EXPECT_EQ(p.ShortcutMode, 5);
  EXPECT_EQ(p.mouseMBtnFunc, 3);
  EXPECT_EQ(p.GridColor, 0xC8123456u);
  EXPECT_EQ(p.gridW, 17);
  EXPECT_EQ(p.undoMax, 12);
  EXPECT_EQ(p.AutoSizeAdjust, 5);
  EXPECT_EQ(p.FileIODir, 2);
  EXPECT_EQ(p.brushFile, "/media/off/b.pmt");
  {
    TFormPreference form(p);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.chkDispScrollBar->setChecked(true);
    form.cmbPSD->setCurrentIndex(0);
    // Escape gives result 1, like OK, so the checked scroll bar and PSD index 0 (stored as version
    // 4) are written back.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), 1);
  }
  EXPECT_TRUE(p.showScrollBar);
  EXPECT_EQ(p.psdSaveVer, 4);
}

TEST(FormPreferenceTest, InitialiseThenCancelChangesNothing) {
  CAppProfile p = OddProfile();
  TFormPreference form(p);
  // Initialise fills in the defaults in the widgets only, for example PSD index 2 and 8 undo
  // steps. The Cancel that follows must leave the profile as it was.
  form.BtnInitialize()->click();
  EXPECT_EQ(form.cmbPSD->currentIndex(), 2);
  EXPECT_EQ(form.Number(TFormPreference::kNumUndo).Value(), 8.0f);
  form.ButtonCancel()->click();
  EXPECT_EQ(p.psdSaveVer, 7);
  EXPECT_EQ(p.undoMax, 12);
  EXPECT_EQ(p.brushFile, "/media/off/b.pmt");
}

TEST(FormPreferenceTest, PagesTrackBarsAndEnabling) {
  CAppProfile p = OddProfile();
  TFormPreference form(p);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Selecting row 2 shows and enables page 2 only; every other page is both hidden and disabled.
  form.LstPage()->setCurrentRow(2);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(form.Page(i)->isVisible(), i == 2) << i;
    EXPECT_EQ(form.Page(i)->isEnabled(), i == 2) << i;
  }
  // Number model and track bar keep each other in step.
  TNumMngr& gridX = form.Number(TFormPreference::kNumGridX);
  EXPECT_FLOAT_EQ(form.Trackbar(TFormPreference::kNumGridX)->GetPosition(), gridX.GetPosition());
  // 500 is past the grid step's range, so the position clamps to the top, 1.0.
  gridX.SetValue(500);
  EXPECT_FLOAT_EQ(form.Trackbar(TFormPreference::kNumGridX)->GetPosition(), 1.0f);
  form.Trackbar(TFormPreference::kNumGridX)->SetPosition(0);
  // OnChange is called by hand to pass the track bar's position back to the model; position 0
  // gives the smallest step, 2.
  form.Trackbar(TFormPreference::kNumGridX)->OnChange(form.Trackbar(TFormPreference::kNumGridX));
  EXPECT_EQ(gridX.Value(), 2.0f);
  // Enabling rules (on pages not shown, as far as the page).
  form.radDrawCursorP->setChecked(true);
  // isEnabledTo is used relative to the page because page 1 is not shown, and plain isEnabled
  // would be false on every widget there.
  EXPECT_FALSE(form.CursorPathEdit()->isEnabledTo(form.Page(1)));
  form.radDrawCursorS->setChecked(true);
  EXPECT_TRUE(form.CursorPathEdit()->isEnabledTo(form.Page(1)));
  form.chkBrushGhost->setChecked(false);
  EXPECT_FALSE(form.chkGhostCenter->isEnabledTo(form.Page(1)));
  form.chkAutoSize->setChecked(false);
  EXPECT_FALSE(form.chkAutoSizeOnlyEvent->isEnabledTo(form.Page(2)));
  form.chkUseLastFile->setChecked(true);
  EXPECT_FALSE(form.PresetEdit(0)->isEnabledTo(form.Page(3)));
  form.chkUseLastFile->setChecked(false);
  EXPECT_TRUE(form.PresetEdit(0)->isEnabledTo(form.Page(3)));
  // The grid colour cell and opacity: 100 % stores alpha 255.
  form.Number(TFormPreference::kNumGridOpaque).SetValue(100);
  form.ButtonOK()->click();
  EXPECT_EQ(p.GridColor, 0xFF123456u);
  EXPECT_EQ(p.gridW, 2);
}

// Counts the two apply steps that ShowPreferences runs on the tool window.
class CountingToolWindow final : public InterimToolWindow {
 public:
  using InterimToolWindow::InterimToolWindow;
  void LoadToolCursors() override { ++cursors; }
  void ApplySliderDirection() override { ++sliders; }
  int cursors = 0;
  int sliders = 0;
};

TEST(FormPreferenceTest, ApplyStepsRunAfterCancelToo) {
  InstallUiHosts();
  test::ScopedTempFolder folder("prefmain");
  ResetAppProfile();
  CRegistry store(folder.Path());
  AppProfile().SetRegistry(&store);
  AppProfile().LoadAll();
  AppProfile().mainWinMax = false;
  std::string out;
  auto sink = SetDebugSink([&](std::string_view t) { out += t; });
  CountingToolWindow* tool = nullptr;
  SetToolWindowFactory([&tool](ToolWindowOwner& owner) {
    auto window = std::make_unique<CountingToolWindow>(owner);
    tool = window.get();
    return std::unique_ptr<ToolWindow>(std::move(window));
  });
  {
    TMainForm main(SMainFormStart{});
    // The factory is cleared once the main form holds its tool window, so forms made later get the
    // default one.
    SetToolWindowFactory(nullptr);
    ASSERT_NE(tool, nullptr);
    const int32_t undo = AppProfile().undoMax;
    // The zero timer fires inside the modal loop that ShowPreferences starts: the test changes the
    // undo count and then cancels.
    QTimer::singleShot(0, [] {
      auto* form = qobject_cast<TFormPreference*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      form->Number(TFormPreference::kNumUndo).SetValue(33);
      form->ButtonCancel()->click();
    });
    ShowPreferences(main);
    // After Cancel, each apply step has still run once, while the undo count keeps its old value.
    EXPECT_EQ(tool->cursors, 1);
    EXPECT_EQ(tool->sliders, 1);
    EXPECT_EQ(AppProfile().undoMax, undo);
  }
  SetDebugSink(sink);
  ResetAppProfile();
}

TEST(FormPreferenceTest, AnOpenDocumentsGridFollowsTheDialog) {
  InstallUiHosts();
  test::ScopedTempFolder folder("prefgrid");
  ResetAppProfile();
  CRegistry store(folder.Path());
  AppProfile().SetRegistry(&store);
  AppProfile().LoadAll();
  AppProfile().mainWinMax = false;
  AppProfile().childWinMax = false;
  {
    TMainForm main(SMainFormStart{});
    main.resize(800, 600);
    ASSERT_TRUE(test::ShowWindow(&main));
    ASSERT_TRUE(main.NewDocumentWindow(200, 150, "g", false, 0, 72));
    DrawWindowWidget* w = main.ActiveDrawWindow();
    ASSERT_NE(w, nullptr);
    TPaper& paper = w->Core().Document();
    // The grid starts visible with the profile's steps, so the dialog's OK is what moves them to
    // 64 by 48.
    paper.SetGrid(true, AppProfile().gridW, AppProfile().gridH, true);
    QTimer::singleShot(0, [] {
      auto* form = qobject_cast<TFormPreference*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      form->Number(TFormPreference::kNumGridX).SetValue(64);
      form->Number(TFormPreference::kNumGridY).SetValue(48);
      form->ButtonOK()->click();
    });
    ShowPreferences(main);
    EXPECT_EQ(AppProfile().gridW, 64);
    EXPECT_EQ(paper.gridStepX, 64);
    EXPECT_EQ(paper.gridStepY, 48);
    EXPECT_EQ(paper.gridVisible, 1);
    // The window shows the new grid: a line at 64, none at 32.
    QApplication::processEvents();
    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TPoint at32 = w->Core().CanvasToClient(TPoint{32, 20});
    const TPoint at64 = w->Core().CanvasToClient(TPoint{64, 20});
    // White at x 32 shows that no line is left from a smaller step, and any other colour at 64
    // shows the new line is painted.
    EXPECT_EQ(shown.pixel(at32.x, at32.y) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_NE(shown.pixel(at64.x, at64.y) & 0xFFFFFFu, 0xFFFFFFu);
  }
  ResetAppProfile();
}

}  // namespace
}  // namespace tf

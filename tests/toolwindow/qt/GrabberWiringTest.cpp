// The view grabber on a real document window of the main window, owned by the real tool window:
// it shows for the hand tool, steers the view and the navigator, and goes for other tools, a
// playback and the setting off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <numbers>
#include <set>

#include "docwindow/GrabberBinding.h"
#include "toolwindow/ToolSelect.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/ToolBox.h"
#include "controls/qt/GrabberControl.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "support/qt/ToolWindowFixture.h"
#include "toolwindow/ToolKeys.h"
#include "platform/Clock.h"
#include "support/HandClock.h"
#include "support/OldStreamBuilder.h"

namespace tf {
namespace {

using test::MoveTo;
using test::Press;
using test::Release;

constexpr double kPi = std::numbers::pi;

class GrabberWiringTest : public ToolWindowFixture {
 protected:
  GrabberWiringTest() : ToolWindowFixture("grabber") {}
  void SetUp() override {
    ToolWindowFixture::SetUp();
    RegisterColourPanes();
    AppProfile().paper[0] = SPaperPreset{0, 72, 320, 240, false};
    AppProfile().useZoomAntialias = true;
  }
  // The main window, a document and the tool window's grabber; false when any is missing.
  bool Open() {
    tool_ = ShowMainForm();
    if (tool_ == nullptr || !form_->NewDocumentWindow(640, 480, "g", false, 0, 72)) return false;
    QApplication::processEvents();
    window_ = form_->ActiveDrawWindow();
    grabber_ = tool_->GrabberControl();
    navi_ = dynamic_cast<TNavigatorPaneContent*>(tool_->Content(PaneKind::kNavigator));
    return window_ != nullptr && grabber_ != nullptr && navi_ != nullptr;
  }
  void ClickGroup(int32_t group) {
    test::Click(tool_->ToolBox()->ButtonOfGroup(group), QPoint(6, 10));
    QApplication::processEvents();
  }
  bool Shown() const { return grabber_->parentWidget() == window_ && !grabber_->isHidden(); }
  QPoint Centred() const {
    const TPoint p = GrabberCentredIn(SSize{window_->width(), window_->height()});
    return QPoint(p.x, p.y);
  }
  float RotationField() const { return navi_->RotationEdit()->Associate()->Value(); }

  TToolForm* tool_ = nullptr;
  DrawWindowWidget* window_ = nullptr;
  TGrabberControl* grabber_ = nullptr;
  TNavigatorPaneContent* navi_ = nullptr;
};

TEST_F(GrabberWiringTest, TheHandToolShowsItCentredOverTheCanvasAndTheWindowCompositesIt) {
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Shown());
  ClickGroup(kHandBoxGroup);
  EXPECT_EQ(tool_->ToolKind(), kHandToolKind);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(grabber_->pos(), Centred());
  // The ring's band is drawn into the back buffer over the white paper; its middle is not.
  window_->RefreshBackBuffer();
  const QPoint ring = grabber_->pos() + QPoint(64, 14 + 6);
  const QPoint middle = grabber_->pos() + QPoint(64, 64);
  EXPECT_NE(window_->BackBuffer().pixel(ring) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(window_->BackBuffer().pixel(middle) & 0xFFFFFFu, 0xFFFFFFu);
  // The mouse there reaches the document window, on the ring the grabber.
  EXPECT_EQ(window_->childAt(middle), nullptr);
  EXPECT_EQ(window_->childAt(ring), grabber_);
  // A resize re-centres it.
  window_->SubWindow()->resize(window_->SubWindow()->width() - 60, window_->SubWindow()->height() - 40);
  QApplication::processEvents();
  EXPECT_EQ(grabber_->pos(), Centred());
}

// Space held over the pen at 400 %: the dial came up under the pointer, but the press that began
// the hand was cancelled when the tool window put the hand in, so the drag moved nothing and the
// dial stayed after Space went up. The press pans; the dial goes with Space.
TEST_F(GrabberWiringTest, SpaceAndADragPanTheViewAndTheDialGoesWithSpace) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(tool_->ToolMode(), 0);
  TPaper& paper = *window_->Paper();
  window_->Core().SetZoomRatio(4, 1, false);
  QApplication::processEvents();
  ASSERT_EQ(paper.zoom, (TZoomRatio{4, 1}));
  QWindow* top = form_->windowHandle();
  window_->setFocus();
  const QPoint from(window_->width() / 2, window_->height() / 2);
  const QPoint to = from + QPoint(-90, -60);
  MoveTo(window_, from);
  const TPoint under = window_->Core().ClientToCanvasInt(from.x(), from.y());
  QTest::keyPress(top, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_TRUE(Shown());
  Press(window_, from);
  for (int32_t step = 1; step <= 6; ++step) MoveTo(window_, from + (to - from) * step / 6);
  Release(window_, to);
  QApplication::processEvents();
  const TPoint after = window_->Core().ClientToCanvasInt(to.x(), to.y());
  EXPECT_LE(std::abs(after.x - under.x), 1) << under.x << "," << under.y << " -> " << after.x << "," << after.y;
  EXPECT_LE(std::abs(after.y - under.y), 1) << under.x << "," << under.y << " -> " << after.x << "," << after.y;
  EXPECT_EQ(tool_->ToolMode(), 0);
  EXPECT_EQ(window_->Core().InputFlags() & kInTempTool, 0);
  QTest::keyRelease(top, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(window_->Core().IsModified());
}

TEST_F(GrabberWiringTest, DraggingTheRingTurnsTheViewAndTheNavigatorFollows) {
  ASSERT_TRUE(Open());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  TPaper& paper = *window_->Paper();
  // Pressed below the ring's centre: 90 degrees at once; the window's smooth display is off
  // while the drag runs.
  // (The ring's centre is at 64.5: 64 lies a little to the left.)
  Press(grabber_, QPoint(64, 64 + 43));
  EXPECT_NEAR(grabber_->Rotation(), 90.0f, 1.0f);
  EXPECT_FALSE(window_->Core().SmoothDrawing());
  EXPECT_NEAR(RotationField(), grabber_->Rotation(), 1e-3);
  EXPECT_NEAR(paper.rotation.radians, -grabber_->Rotation() * kPi / 180.0, 1e-3);
  // Dragged round to the left of the centre: -180.
  MoveTo(grabber_, QPoint(64 - 44, 64 + 20));
  MoveTo(grabber_, QPoint(64 - 44, 64));
  Release(grabber_, QPoint(64 - 44, 64));
  EXPECT_TRUE(window_->Core().SmoothDrawing());
  EXPECT_NEAR(std::fabs(grabber_->Rotation()), 180.0f, 1.5f);
  EXPECT_NEAR(std::fabs(RotationField()), 180.0f, 1.5f);
  EXPECT_NEAR(std::fabs(paper.rotation.radians), kPi, 0.03);
  // Typed into the navigator's field: the dial's knob follows.
  navi_->RotationEdit()->Associate()->SetValue(30.0f);
  EXPECT_NEAR(grabber_->Rotation(), 30.0f, 1e-3);
  EXPECT_NEAR(paper.rotation.radians, -30.0 * kPi / 180.0, 1e-3);
  // The reset button: 0 everywhere.
  test::Click(grabber_, QPoint(123, 64));
  EXPECT_FLOAT_EQ(grabber_->Rotation(), 0.0f);
  EXPECT_NEAR(RotationField(), 0.0f, 1e-3);
  EXPECT_FALSE(paper.IsRotated());
}

TEST_F(GrabberWiringTest, TheSliderZoomsAndADoubleClickOnTheWindowResetsTheScale) {
  ASSERT_TRUE(Open());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  TPaper& paper = *window_->Paper();
  // The slider's right end: 16x; the field shows 1600.
  test::Click(grabber_, QPoint(112, 138));
  EXPECT_FLOAT_EQ(grabber_->Scale(), 16.0f);
  EXPECT_FLOAT_EQ(navi_->ScaleValue(), 1600.0f);
  EXPECT_FLOAT_EQ(paper.GetZoom(), 16.0f);
  // The zoom-out button: one step down.
  test::Click(grabber_, QPoint(5, 138));
  EXPECT_LT(paper.GetZoom(), 16.0f);
  EXPECT_FLOAT_EQ(navi_->ScaleValue(), paper.GetZoom() * 100.0f);
  // The window's own zoom reaches the dial.
  window_->Core().SetZoomRatio(1, 2, false);
  tool_->UpdateNavigator();
  EXPECT_FLOAT_EQ(grabber_->Scale(), 0.5f);
  // A double click on the window beside the dial: back to 1.
  test::DoubleClick(window_, QPoint(10, 10));
  EXPECT_FLOAT_EQ(grabber_->Scale(), 1.0f);
  EXPECT_FLOAT_EQ(paper.GetZoom(), 1.0f);
  EXPECT_FLOAT_EQ(navi_->ScaleValue(), 100.0f);
}

TEST_F(GrabberWiringTest, AnotherToolAPlaybackOrTheSettingOffHideIt) {
  ASSERT_TRUE(Open());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  // Another tool hides it; the brush outline may show again.
  ClickGroup(0);
  EXPECT_FALSE(Shown());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  // A playback: the tool window's playback mode hides it and the window leaves it out.
  window_->Core().SetPlaying(true);
  tool_->SetDrawWindow(window_);
  EXPECT_FALSE(Shown());
  window_->Core().SetPlaying(false);
  tool_->SetDrawWindow(window_);
  // The setting off: the hand never shows it.
  AppProfile().UseGrabCtrl = false;
  ClickGroup(0);
  ClickGroup(kHandBoxGroup);
  EXPECT_FALSE(Shown());
  tool_->SetDrawWindow(window_);
  EXPECT_FALSE(Shown());
  // On again: binding the window shows it, centred.
  AppProfile().UseGrabCtrl = true;
  tool_->SetDrawWindow(window_);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(grabber_->pos(), Centred());
}

// The end of a playback: the player lets go while the tool window still holds playback's hand
// tool, and a cursor update meanwhile (the report closing, the mouse passing) brings the dial up;
// the tool window going back to the edit tool takes it away again.
TEST_F(GrabberWiringTest, TheEndOfAPlaybackLeavesNoDialWithoutTheHand) {
  ASSERT_TRUE(Open());
  ClickGroup(0);
  ASSERT_FALSE(Shown());
  window_->Core().SetPlaying(true);
  tool_->SetPlaybackMode(1);
  EXPECT_FALSE(Shown());
  window_->Core().SetPlaying(false);
  window_->Core().UpdateToolCursor(10, 10);
  tool_->SetPlaybackMode(0);
  EXPECT_FALSE(Shown());
  // The hand chosen by the user still shows it.
  ClickGroup(kHandBoxGroup);
  EXPECT_TRUE(Shown());
}

// A recording played in the window: the box at its end came up while the tool window still held
// playback's hand tool, and the main window losing activation to the box updated the cursor of a
// window no longer playing, so the dial was drawn over the canvas under the box (a first-version
// stream's message box). A current stream's report is held to the same.
TEST_F(GrabberWiringTest, TheBoxAtTheEndOfAPlayBringsNoDial) {
  tool_ = ShowMainForm();
  ASSERT_NE(tool_, nullptr);
  grabber_ = tool_->GrabberControl();
  ASSERT_NE(grabber_, nullptr);
  ASSERT_EQ(tool_->ToolMode(), 0);
  test::OldStreamBuilder b;
  b.NewCanvas(320, 240);
  for (int16_t i = 0; i < 6; ++i) b.Stroke(0, 0, 0x2060A0u, 6, {{10, 10, 1}, {300, static_cast<int16_t>(20 + 30 * i), 1}});
  b.End();
  const std::string older = folder_.File("played.wpe");
  test::WriteFileBytes(older, b.bytes);
  const QString finished = QString::fromUtf8("イベントの再生が終了しました");
  for (const std::string& path : {older, folder_.CopyOfFixture("player_painting.te4")}) {
    SCOPED_TRACE(path);
    // The box, once it is the active window (the main window has heard that it lost activation):
    // whether it says the play finished and whether the dial is up beneath it; then it is closed.
    bool boxSeen = false, saysFinished = false, dialUnderBox = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box == nullptr || QApplication::activeWindow() != box) return;
      boxSeen = true;
      for (const QLabel* label : box->findChildren<QLabel*>()) saysFinished |= label->text() == finished;
      dialUnderBox = Shown();
      watch.stop();
      box->done(0);
    });
    watch.start();
    form_->OpenFile(path);
    window_ = form_->ActiveDrawWindow();
    ASSERT_NE(window_, nullptr);
    // The bounds only keep a broken build from hanging: each wait ends at its state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxSeen; }, 120000));
    EXPECT_TRUE(saysFinished);
    EXPECT_FALSE(dialUnderBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Core().IsPlaying(); }, 120000));
    QApplication::processEvents();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(tool_->ToolMode(), 0);
  }
  // The hand picked by the user still shows it.
  ClickGroup(kHandBoxGroup);
  EXPECT_TRUE(Shown());
}

TEST_F(GrabberWiringTest, ADoubleClickOnTheHandButtonTurnsBackAndFitsTheCanvas) {
  ASSERT_TRUE(Open());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  TPaper& paper = *window_->Paper();
  navi_->RotationEdit()->Associate()->SetValue(45.0f);
  window_->Core().SetZoomRatio(8, 1, false);
  ASSERT_TRUE(paper.IsRotated());
  test::DoubleClick(tool_->ToolBox()->ButtonOfGroup(kHandBoxGroup), QPoint(6, 10));
  QApplication::processEvents();
  EXPECT_FALSE(paper.IsRotated());
  EXPECT_NEAR(RotationField(), 0.0f, 1e-3);
  EXPECT_FLOAT_EQ(grabber_->Rotation(), 0.0f);
  // The whole 640 x 480 canvas inside the window (8x was far too big), and the dial shows it.
  EXPECT_LE(paper.GetZoom(), 1.0f);
  EXPECT_NEAR(grabber_->Scale(), paper.GetZoom(), 1e-4);
  EXPECT_NEAR(navi_->ScaleValue(), paper.GetZoom() * 100.0f, 1e-2);
  // With the setting off the angle stays.
  AppProfile().RotGrabDblClk = false;
  navi_->RotationEdit()->Associate()->SetValue(45.0f);
  test::DoubleClick(tool_->ToolBox()->ButtonOfGroup(kHandBoxGroup), QPoint(6, 10));
  QApplication::processEvents();
  EXPECT_TRUE(paper.IsRotated());
}

// With no document window (none made yet, or the last one closed) a double-click on the hand or
// the zoom button turns and scales nothing: the navigator keeps its angle and scale.
TEST_F(GrabberWiringTest, ADoubleClickOnTheHandOrZoomButtonWithoutADocumentWindowDoesNothing) {
  tool_ = ShowMainForm();
  ASSERT_NE(tool_, nullptr);
  navi_ = dynamic_cast<TNavigatorPaneContent*>(tool_->Content(PaneKind::kNavigator));
  ASSERT_NE(navi_, nullptr);
  AppProfile().RotGrabDblClk = true;
  AppProfile().RotZoomDblClk = true;
  for (const bool closedOne : {false, true}) {
    SCOPED_TRACE(closedOne ? "the last window closed" : "no window made");
    if (closedOne) {
      DrawWindowWidget* w = NewCanvasWindow(200, 150, "d");
      ASSERT_NE(w, nullptr);
      w->SubWindow()->close();
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(form_->ActiveDrawWindow(), nullptr);
    navi_->RotationEdit()->Associate()->SetValue(45.0f);
    const float scale = navi_->ScaleValue();
    for (const int32_t group : {kHandBoxGroup, kZoomBoxGroup}) {
      test::DoubleClick(tool_->ToolBox()->ButtonOfGroup(group), QPoint(6, 10));
      QApplication::processEvents();
      EXPECT_NEAR(RotationField(), 45.0f, 1e-3) << "group " << group;
      EXPECT_FLOAT_EQ(navi_->ScaleValue(), scale) << "group " << group;
    }
    EXPECT_EQ(form_->ActiveDrawWindow(), nullptr);
  }
}

TEST_F(GrabberWiringTest, ASecondWindowTakesItAndClosingTheWindowLeavesItAlive) {
  ASSERT_TRUE(Open());
  ClickGroup(kHandBoxGroup);
  ASSERT_TRUE(Shown());
  DrawWindowWidget* first = window_;
  ASSERT_TRUE(form_->NewDocumentWindow(200, 150, "h", false, 0, 72));
  QApplication::processEvents();
  window_ = form_->ActiveDrawWindow();
  ASSERT_NE(window_, first);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(grabber_->pos(), Centred());
  // The window closes: the grabber goes out of it and stays the tool window's.
  window_->SubWindow()->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(tool_->GrabberControl(), grabber_);
  EXPECT_NE(grabber_->parentWidget(), nullptr);  // in the first window again, once active
  EXPECT_EQ(grabber_->parentWidget(), first);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

using HandClock = test::HandClock;

// The navigator's scale popup zooms the bound window on the zoom curve, with the window's smooth
// display off while it is open.
TEST_F(GrabberWiringTest, NavigatorScalePopupZoomsTheWindowWithoutSmoothing) {
  HandClock clock;
  ASSERT_TRUE(Open());
  // The main window's 50 ms tick refreshes the panes once the hand clock has moved on: its scale
  // field would then show the window's zoom read back (275.32001 for 275.32474) at whatever
  // moment the tick came. The ticks are this test's own.
  form_->Timer1()->stop();
  AppProfile().UseVertSlider = true;
  tool_->ApplySliderDirection();
  TNumLabelEditPopup* field = navi_->ScaleEdit();
  ASSERT_TRUE(field->isVisible());
  ASSERT_TRUE(field->isEnabled());
  TPaper& paper = *window_->Paper();
  ASSERT_TRUE(window_->Core().SmoothDrawing());
  const float before = navi_->ScaleValue();
  EXPECT_NEAR(before, paper.GetZoom() * 100.0f, 0.1f);
  const QPoint arrow = field->ButtonArea().center();
  Press(field, arrow);
  TTrackPopupForm* popup = field->PopupForm();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  EXPECT_FALSE(window_->Core().SmoothDrawing());
  EXPECT_NEAR(popup->Track->DrawnPosition(), DispScaleSliderOf(before), 1e-3f);
  MoveTo(field, arrow - QPoint(0, 30));
  const float drawn = popup->Track->DrawnPosition();
  EXPECT_GT(navi_->ScaleValue(), before);
  EXPECT_NEAR(navi_->ScaleValue(), DispScaleAtSlider(drawn, false), 0.05f);
  EXPECT_NEAR(paper.GetZoom() * 100.0f, navi_->ScaleValue(), 0.05f);
  clock.now += 2000;
  Release(field, arrow - QPoint(0, 30));
  EXPECT_EQ(field->PopupForm(), nullptr);
  EXPECT_TRUE(window_->Core().SmoothDrawing());
  const float zoomed = navi_->ScaleValue();
  EXPECT_GT(zoomed, before);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The same popup closed by Escape: the window goes back to its scale and smooths again.
  Press(field, arrow);
  ASSERT_NE(field->PopupForm(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(field->PopupForm()));
  MoveTo(field, arrow + QPoint(0, 20));
  EXPECT_LT(navi_->ScaleValue(), zoomed);
  EXPECT_FALSE(window_->Core().SmoothDrawing());
  QTest::keyClick(test::WindowOf(field), Qt::Key_Escape);
  Release(field, arrow + QPoint(0, 20));
  EXPECT_EQ(field->PopupForm(), nullptr);
  EXPECT_FLOAT_EQ(navi_->ScaleValue(), zoomed);
  EXPECT_NEAR(paper.GetZoom() * 100.0f, zoomed, 0.05f);
  EXPECT_TRUE(window_->Core().SmoothDrawing());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The inline edit of the field: smooth display off while it is open, the typed scale applied.
  field->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
  test::Click(field, field->LabelArea().center());
  ASSERT_TRUE(SharedNumEdit()->isVisible());
  EXPECT_FALSE(window_->Core().SmoothDrawing());
  SharedNumEdit()->selectAll();
  for (const char* c = "400"; *c != 0; ++c) QTest::keyClick(test::WindowOf(field), *c);
  QTest::keyClick(test::WindowOf(field), Qt::Key_Return);
  EXPECT_FALSE(SharedNumEdit()->isVisible());
  EXPECT_TRUE(window_->Core().SmoothDrawing());
  EXPECT_FLOAT_EQ(paper.GetZoom(), 4.0f);
}

// The rotation dial snaps to 15 degrees when the setting forces it (Shift up).
TEST_F(GrabberWiringTest, NavigatorRotationDialSnapsWhenTheSettingSaysSo) {
  HandClock clock;
  ASSERT_TRUE(Open());
  form_->Timer1()->stop();  // as above: no pane refresh at a moment of the tick's choosing
  AppProfile().UseVertSlider = false;
  AppProfile().ForceDispParam = true;
  tool_->ApplySliderDirection();
  TNumLabelEditPopup* field = navi_->RotationEdit();
  ASSERT_TRUE(field->isVisible());
  EXPECT_FALSE(field->OnInFilter);
  const QPoint arrow = field->ButtonArea().center();
  Press(field, arrow);
  TTrackPopupForm* popup = field->PopupForm();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  EXPECT_EQ(popup->Track->Orientation(), TGraphicTrackbarOrientation::gtCounterClockWise);
  EXPECT_FALSE(window_->Core().SmoothDrawing());
  TPaper& paper = *window_->Paper();
  // Round the dial by way of three points: each value a multiple of 15 and the window turned to it.
  std::set<float> seen;
  for (QPoint p : {QPoint(3, 20), QPoint(20, 30), QPoint(30, 9)}) {
    MoveTo(popup->Track, p);
    const float v = RotationField();
    seen.insert(v);
    EXPECT_NEAR(std::remainder(v, 15.0f), 0.0f, 1e-3f) << v;
    EXPECT_NEAR(std::remainder(paper.rotation.radians + v * kPi / 180.0, 2 * kPi), 0.0, 1e-3) << v;
  }
  EXPECT_EQ(seen.size(), 3u);
  clock.now += 2000;
  Release(popup->Track, QPoint(30, 9));
  EXPECT_EQ(field->PopupForm(), nullptr);
  EXPECT_TRUE(window_->Core().SmoothDrawing());
  EXPECT_NEAR(std::remainder(RotationField(), 15.0f), 0.0f, 1e-3f);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tf

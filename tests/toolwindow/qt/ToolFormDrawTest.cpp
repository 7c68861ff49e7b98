// The tool window in the real main window, offscreen: tools picked by key and button set the
// document window's mode, strokes painted with two tools replay to the same layers, and the
// program closes with the sanitizers quiet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "toolwindow/ToolKeys.h"
#include "app/qt/MainForm.h"
#include "document/LayerData.h"
#include "events/EventStream.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/Stroke.h"
#include "paint/ToneSet.h"
#include "paint/ToolDefs.h"
#include "toolwindow/ListViewCore.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "toolwindow/qt/ToolBox.h"
#include "toolwindow/qt/ToolForm.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "playback/PlaybackTestSupport.h"
#include "support/TempFolder.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/UiHosts.h"
#include "support/qt/ToolWindowFixture.h"

namespace tf {
namespace {

using test::MoveTo;
using test::Press;
using test::Release;

class ToolFormDrawTest : public ToolWindowFixture {
 protected:
  ToolFormDrawTest() : ToolWindowFixture("toolform") {}
  void SetUp() override {
    ToolWindowFixture::SetUp();
    AppProfile().paper[0] = SPaperPreset{0, 72, 160, 120, false};
  }
};

TEST_F(ToolFormDrawTest, ToolsSetTheWindowsModeAndTwoToolStrokesReplayToTheSameLayers) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(320, 240, "t");
  ASSERT_NE(w, nullptr);
  CToolSelection& sel = tool->Core().Selection();

  // The eyedropper by key: the window's mode follows.
  EXPECT_TRUE(tool->HandleToolKey('I', 0));
  EXPECT_EQ(sel.Kind(), 34);
  EXPECT_EQ(tool->ToolMode(), ToolToDrawMode(34));
  // The current pencil by its menu, then a stroke.
  sel.SelectTool(PaintKindToTool(9));
  EXPECT_EQ(tool->ToolMode(), 0);
  EXPECT_EQ(tool->GetPaintParam()->kind, 9);
  tool->Core().numNibRadius.SetValue(4.0f);
  const std::vector<std::string> blank = test::Fingerprint(*w->Paper());
  Stroke(w, {{10, 10}, {40, 30}, {80, 60}, {120, 50}});
  // The stroke painted something.
  EXPECT_NE(test::Fingerprint(*w->Paper()), blank);
  // The watercolour by its button, then a second stroke.
  test::Click(tool->ToolBox()->ButtonOfGroup(2), QPoint(4, 4));
  EXPECT_EQ(tool->Core().Selection().CurrentGroup(), 2);
  Stroke(w, {{20, 100}, {30, 90}, {60, 95}, {90, 70}});
  TPaper& paper = *w->Paper();
  EXPECT_TRUE(paper.CanUndo(0));
  EXPECT_EQ(test::Fingerprint(paper), Replayed(paper));
}

// Ctrl+] and Ctrl+[ move the active layer through the layer pane, Alt+] and Alt+[ step through
// the visible layers; each move is one recorded step.
TEST_F(ToolFormDrawTest, BracketKeysMoveAndSelectLayersThroughTheLayerPane) {
  RegisterLayerPanes();
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(64, 48, "k");
  ASSERT_NE(w, nullptr);
  TPaper& paper = *w->Paper();
  ASSERT_TRUE(paper.AddLayerAboveActive(w->Core().GetFlowImage(), 0, true));
  QApplication::processEvents();
  const std::string bottom = paper.GetLayer(0)->name, top = paper.GetLayer(1)->name;
  ASSERT_EQ(paper.GetActiveLayerIndex(), 1);
  const int32_t steps = paper.EventMngr()->stepCount();
  EXPECT_TRUE(tool->HandleToolKey(kVkOpenBracket, kSsCtrl));
  EXPECT_EQ(paper.GetLayer(0)->name, top);
  EXPECT_EQ(paper.GetLayer(1)->name, bottom);
  EXPECT_EQ(paper.GetActiveLayerIndex(), 0);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
  EXPECT_TRUE(tool->HandleToolKey(kVkCloseBracket, kSsAlt));
  EXPECT_EQ(paper.GetActiveLayerIndex(), 1);
  EXPECT_TRUE(tool->HandleToolKey(kVkCloseBracket, kSsCtrl));  // the top row stays
  EXPECT_EQ(paper.GetLayer(1)->name, bottom);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
  // The move replays; the active row is a choice of the list, not a recorded step.
  std::vector<std::string> live = test::Fingerprint(paper), replayed = Replayed(paper);
  ASSERT_FALSE(live.empty());
  ASSERT_FALSE(replayed.empty());
  live.erase(live.begin());
  replayed.erase(replayed.begin());
  EXPECT_EQ(live, replayed);
}

// Under X the window manager (or the toolkit, without one) activates the main window for the
// press on a document after a palette had the focus, and the activation arrives after the press:
// the stroke that press began was dropped, so the first stroke after any palette click was lost.
TEST_F(ToolFormDrawTest, ActivationCausedByThePressKeepsItsStroke) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(320, 240, "t");
  ASSERT_NE(w, nullptr);
  tool->Core().Selection().SelectTool(PaintKindToTool(9));
  tool->Core().numNibRadius.SetValue(4.0f);
  const std::vector<std::string> blank = test::Fingerprint(*w->Paper());
  Press(w, ClientOf(w, 10, 10));
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(form_.get(), &activate);
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(form_.get(), &focus);
  MoveTo(w, ClientOf(w, 60, 40));
  MoveTo(w, ClientOf(w, 120, 50));
  Release(w, ClientOf(w, 120, 50));
  EXPECT_NE(test::Fingerprint(*w->Paper()), blank);
  // The whole stroke, not only the dab of its press: its far end is painted.
  TPaper& paper = *w->Paper();
  CBlockVMTC* store = paper.GetLayer(paper.GetActiveLayerIndex())->Store();
  ASSERT_NE(store, nullptr);
  EXPECT_NE(store->GetPixel(90, 45) & 0xFFFFFFu, 0xFFFFFFu) << std::hex << store->GetPixel(90, 45);
  EXPECT_NE(store->GetPixel(35, 25) & 0xFFFFFFu, 0xFFFFFFu) << std::hex << store->GetPixel(35, 25);
}

// Quitting closes every window, the palettes too, before the settings are saved: every palette
// was saved hidden and none came back at the next start.
TEST_F(ToolFormDrawTest, PalettesShownAtCloseAreSavedShown) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  tool->ResetPosition();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(tool->isVisible());
  ASSERT_TRUE(form_->close());
  QApplication::closeAllWindows();
  CAppProfile& profile = AppProfile();
  ASSERT_TRUE(profile.SaveAll());
  EXPECT_TRUE(profile.ToolFormVisible);
  ASSERT_GT(profile.FloatFormCount, 0);
  for (int32_t i = 0; i < profile.FloatFormCount; ++i) EXPECT_TRUE(profile.floatForms[i].Visible) << i;
}

TEST_F(ToolFormDrawTest, MoveOkEndsTheCursorKeyMoveMode) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(320, 240, "t");
  ASSERT_NE(w, nullptr);
  tool->Core().Selection().SelectTool(24);
  auto* ok = static_cast<QPushButton*>(tool->OptionControlWidget(OptionControl::kMoveOK));
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Right);
  ASSERT_TRUE(w->Core().IsInKeyMoveMode());
  EXPECT_TRUE(ok->isEnabled());
  ok->click();
  EXPECT_FALSE(w->Core().IsInKeyMoveMode());
  EXPECT_FALSE(ok->isEnabled());
}

}  // namespace
}  // namespace tf

#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace tf {
namespace {

// The tool window holds the keys: digits pick the tool density and letters the tools. A number
// typed into the inline edit of one of its number labels goes into that edit alone.
TEST_F(ToolFormDrawTest, NumbersTypedIntoANumberLabelStayThere) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(NewCanvasWindow(64, 48, "n"), nullptr);
  const int32_t group = tool->Core().Selection().CurrentGroup();
  struct Case {
    const char* name;
    TNumLabelEditPopup* field;
    const char* typed;
    float value;
  };
  // "37" as keys would be 30 then 70 %; "D" would pick another tool (the edit takes no letters).
  const Case cases[] = {{"options pane", tool->OptionEdit(0), "37D", 37.0f},
                        {"tool box", tool->ToolDensityEdit(), "64D", 64.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.field->isVisible()) << c.name;
    c.field->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.field->window())) << c.name;
    test::Click(c.field, c.field->LabelArea().center());
    ASSERT_TRUE(SharedNumEdit()->isVisible()) << c.name;
    SharedNumEdit()->selectAll();
    for (const char* k = c.typed; *k != 0; ++k) QTest::keyClick(test::WindowOf(c.field), *k);
    QTest::keyClick(test::WindowOf(c.field), Qt::Key_Return);
    EXPECT_FALSE(SharedNumEdit()->isVisible()) << c.name;
    EXPECT_FLOAT_EQ(tool->Core().numToolDens.Value(), c.value) << c.name;
    EXPECT_EQ(tool->Core().Selection().CurrentGroup(), group) << c.name;
  }
  // With no edit open the same digit is the tool window's key again.
  tool->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
  QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : tool;
  QTest::keyClick(focus, Qt::Key_5);
  EXPECT_FLOAT_EQ(tool->Core().numToolDens.Value(), 50.0f);
}

// The tool box's gradient and tone toggles, clicked, hold through the pen set-ups that follow (a
// density change, another brush and back) and paint with the gradient and the tone; clicked off,
// the pen paints without them whatever the brush stored.
TEST_F(ToolFormDrawTest, TheToolBoxGradientAndToneTogglesPaint) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  ASSERT_GT(tool->GetGradMngr()->Count(), 0);
  ASSERT_GT(tool->GetToneMngr()->Count(), 0);
  TStroke& stroke = tool->GetStroke();
  CListViewCore& gradient = tool->GradientStrip()->Items();
  CListViewCore& tone = tool->ToneStrip()->Items();
  const auto clickToggle = [](CListViewCore& items, QWidget* view) {
    const TRect r = items.ToggleRect();
    test::Click(view, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  // One stroke on a fresh canvas with the toggles and the brush's own switches as given; the
  // layer's pixels.
  const auto paint = [&](bool toggles, uint8_t brush, const char* title) {
    DrawWindowWidget* w = NewCanvasWindow(200, 150, title);
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return std::vector<uint32_t>{};
    tool->Core().Selection().SelectTool(PaintKindToTool(9));
    tool->Core().numNibRadius.SetValue(8.0f);
    if (gradient.ToggleState() != toggles) clickToggle(gradient, tool->GradientStrip());
    if (tone.ToggleState() != toggles) clickToggle(tone, tool->ToneStrip());
    EXPECT_EQ(gradient.ToggleState(), toggles);
    EXPECT_EQ(tone.ToggleState(), toggles);
    tool->GetPaintParam()->SetUseGradation(brush);
    tool->GetPaintParam()->SetUseTone(brush);
    // Pen set-ups after the clicks.
    tool->ApplyTool();
    tool->Core().numToolDens.SetValue(90.0f);
    tool->Core().Selection().SelectTool(PaintKindToTool(10));
    tool->Core().Selection().SelectTool(PaintKindToTool(9));
    EXPECT_EQ(stroke.GetUseGradation(), toggles) << title;
    EXPECT_EQ(stroke.GetUseTone(), toggles) << title;
    Stroke(w, {{10, 20}, {60, 70}, {120, 50}, {180, 130}});
    TPaper& paper = *w->Paper();
    EXPECT_EQ(test::Fingerprint(paper), Replayed(paper)) << title;
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 200; ++x) pixels.push_back(paper.GetLayer(0)->Store()->GetPixel(x, y));
    return pixels;
  };
  const std::vector<uint32_t> on = paint(true, 0, "toggles on");
  const std::vector<uint32_t> offBrushOn = paint(false, 1, "toggles off, brush on");
  const std::vector<uint32_t> off = paint(false, 0, "toggles off");
  EXPECT_NE(on, off);
  EXPECT_EQ(offBrushOn, off);
}

}  // namespace
}  // namespace tf

// The move tools on a headless document window: layer, selection and combined moves, the
// gradient and the crop; abandoned drags leave the document as recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowFakes.h"
#include "docwindow/MainFormCore.h"
#include "docwindow/ToolMoves.h"
#include "paint/ToolDefs.h"
#include "platform/ResourceText.h"
#include "document/LayerData.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Host.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"
#include "playback/Player.h"
#include "support/FakeKeyState.h"

namespace tf::test {
namespace {

struct Moves {
  DrawWindowTestScope scope;
  FakeKeyState held;
  FakeWindow w{120, 90};
  Moves() {
    // Something to move: a filled rectangle on the layer.
    TPaper& paper = w.Paper();
    EXPECT_TRUE(paper.FillRect(&W().Flow(), 0, true, true, {10, 10}, SPointF{40, 30}));
  }
  TPaper& P() { return w.Paper(); }
  TDrawWindow& W() { return *w.window; }
  TPoint C(int32_t x, int32_t y) { return W().CanvasToClient({x, y}); }
  void Mode(int32_t mode) {
    w.owner.tool->SetToolMode(mode, false);
    W().SelectToolHandler(false);
  }
  void Down(TPoint p) { W().FormMouseDown(MouseButton::kLeft, kSsLeft, p.x, p.y); }
  void Move(TPoint p) { W().FormMouseMove(kSsLeft, p.x, p.y); }
  void Up(TPoint p) { W().FormMouseUp(MouseButton::kLeft, 0, p.x, p.y); }
  void Drag(TPoint a, TPoint b) {
    Down(a);
    Move({(a.x + b.x) / 2, (a.y + b.y) / 2});
    Move(b);
    Up(b);
  }
  TPoint Offset() { return P().GetLayerOffset(0); }
};

TEST(ToolMovesTest, LayerMovePreviewsUnrecordedAndRecordsOneMoveOnRelease) {
  Moves m;
  m.Mode(21);
  const TPoint before = m.Offset();
  m.Down(m.C(20, 20));
  m.Move(m.C(30, 25));
  // The preview moves the layer with the mouse (an offset is the negative of the position).
  EXPECT_EQ(m.Offset().x, before.x - 10);
  EXPECT_EQ(m.Offset().y, before.y - 5);
  m.Up(m.C(30, 25));
  // The rectangle 10..40 x 10..30 now covers 20..50 x 15..35 of the canvas.
  auto at = [&](int32_t x, int32_t y) {
    const TPoint o = m.Offset();
    return m.P().GetLayer(0)->Store()->GetPixel(x + o.x, y + o.y);
  };
  EXPECT_EQ(at(45, 33), at(25, 20));
  EXPECT_NE(at(15, 12), at(25, 20));
  EXPECT_TRUE(m.W().IsModified());
  ExpectSavedRecordingReplays(m.P());
  // Undo brings the layer back.
  SRectWH r{};
  ASSERT_TRUE(m.P().Undo(&m.W().Flow(), 0, r));
  EXPECT_EQ(m.Offset(), before);
  EXPECT_NE(at(45, 33), at(25, 20));
}

TEST(ToolMovesTest, ReleaseWherePressedRecordsNothingButMarksModified) {
  Moves m;
  m.Mode(21);
  const std::vector<std::string> before = Fingerprint(m.P());
  m.Down(m.C(20, 20));
  m.Move(m.C(30, 30));
  m.Up(m.C(20, 20));
  EXPECT_EQ(Fingerprint(m.P()), before);
  EXPECT_TRUE(m.W().IsModified());
  ExpectSavedRecordingReplays(m.P());
}

TEST(ToolMovesTest, EveryAbandonedEndPutsTheLayerAndOutlineBack) {
  enum End { kEscape, kFinishPending, kToolChange, kReselected };
  for (int32_t mode : {21, 18, 23}) {
    for (End end : {kEscape, kFinishPending, kToolChange, kReselected}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " end " << end);
      Moves m;
      ASSERT_TRUE(m.P().SelectRect(&m.W().Flow(), 0, true, 0, {5, 5}, {50, 40}));
      m.Mode(mode);
      const std::vector<std::string> before = Fingerprint(m.P());
      const TPoint ants = m.P().GetAntsOffset();
      m.Down(m.C(20, 20));
      m.Move(m.C(32, 26));
      switch (end) {
        case kEscape: m.W().KeyDown(kKeyEscape, false, 0); break;
        case kFinishPending: m.W().FinishPending(); break;
        case kToolChange: m.Mode(0), m.W().SelectToolHandler(true); break;
        case kReselected: m.W().SelectToolHandler(true); break;
      }
      m.Up(m.C(32, 26));
      EXPECT_EQ(Fingerprint(m.P()), before);
      EXPECT_EQ(m.P().GetAntsOffset(), ants);
      ExpectSavedRecordingReplays(m.P());
    }
  }
}

TEST(ToolMovesTest, SelectionAndCombinedMovesRecordTheirCommands) {
  Moves m;
  ASSERT_TRUE(m.P().SelectRect(&m.W().Flow(), 0, true, 0, {10, 10}, {30, 20}));
  m.Mode(18);
  m.Drag(m.C(15, 15), m.C(45, 55));
  EXPECT_GT(m.P().SelectionValueAt(m.C(50, 50).x, m.C(50, 50).y), 0);
  EXPECT_LE(m.P().SelectionValueAt(m.C(12, 12).x, m.C(12, 12).y), 0);
  m.Mode(23);
  const std::vector<std::string> before = Fingerprint(m.P());
  m.Drag(m.C(50, 50), m.C(60, 40));
  EXPECT_NE(Fingerprint(m.P()), before);
  ExpectSavedRecordingReplays(m.P());
}

TEST(ToolMovesTest, GradientFillsTheLayerAndCropClipsUnlessFree) {
  Moves m;
  m.Mode(7);
  m.Drag(m.C(0, 0), m.C(100, 0));
  m.Mode(27);
  // Partly outside: clipped to the canvas.
  m.Drag(m.C(60, 50), m.C(200, 150));
  EXPECT_EQ(m.P().canvasWidth, 60);
  EXPECT_EQ(m.P().canvasHeight, 40);
  ExpectSavedRecordingReplays(m.P());
  // With the free-crop key of scheme 0 (Alt) the rectangle is taken as drawn.
  Moves f;
  f.Mode(27);
  // (held at the release: Alt at the press picks the eyedropper as a temporary tool).
  f.Down(f.C(100, 80));
  f.Move(f.C(130, 100));
  f.held.keys().insert(kVkMenu);
  f.Up(f.C(130, 100));
  EXPECT_EQ(f.P().canvasWidth, 30);
  EXPECT_EQ(f.P().canvasHeight, 20);
}

TEST(ToolMovesTest, CursorKeysMoveByOneOrTenAndEveryEndAppliesOrCancelsAsItShould) {
  enum End { kEnter, kSpace, kEscape, kLeftPress, kRightPress, kToolChange };
  const struct {
    End end;
    bool applies;
  } ends[] = {{kEnter, true}, {kSpace, true}, {kEscape, false}, {kLeftPress, true}, {kRightPress, false},
              {kToolChange, true}};
  for (int32_t mode : {21, 18, 23}) {
    for (const auto& e : ends) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " end " << e.end);
      Moves m;
      ASSERT_TRUE(m.P().SelectRect(&m.W().Flow(), 0, true, 0, {5, 5}, {50, 40}));
      m.Mode(mode);
      const std::vector<std::string> before = Fingerprint(m.P());
      const TPoint offset = m.Offset();
      const TPoint ants = m.P().GetAntsOffset();
      const int32_t steps = m.P().EventMngr()->stepCount();
      // Three steps right, then one of ten down with Shift.
      m.W().KeyDown(kKeyLeft + 2, false, 0);
      ASSERT_TRUE(m.W().IsInKeyMoveMode());
      EXPECT_EQ(m.w.owner.panels[kPanelHint], Tx(TextId::ToolKeyMoveEntered));
      m.W().KeyDown(kKeyLeft + 2, true, 0);
      m.W().KeyDown(kKeyLeft + 2, true, 0);
      m.held.keys().insert(kVkShift);
      m.W().KeyDown(kKeyDown, false, kSsShift);
      m.held.keys().erase(kVkShift);
      EXPECT_EQ(m.W().KeyMoveOffset(), (TPoint{3, 10}));
      // The preview is unrecorded and the window refuses commands meanwhile.
      EXPECT_EQ(m.P().EventMngr()->stepCount(), steps);
      if (mode != 18) {
        EXPECT_EQ(m.Offset(), (TPoint{offset.x - 3, offset.y - 10}));
      }
      EXPECT_FALSE(m.W().PrepareCommand(false, true));
      switch (e.end) {
        case kEnter: m.W().KeyDown(kKeyEnter, false, 0); break;
        case kSpace: m.W().KeyDown(' ', false, 0); break;
        case kEscape: m.W().KeyDown(kKeyEscape, false, 0); break;
        case kLeftPress:
          m.Down(m.C(70, 70));
          m.Up(m.C(70, 70));
          break;
        case kRightPress:
          m.W().FormMouseDown(MouseButton::kRight, kSsRight, 5, 5);
          m.W().FormMouseUp(MouseButton::kRight, 0, 5, 5);
          break;
        case kToolChange: m.W().FinishPending(); break;
      }
      EXPECT_FALSE(m.W().IsInKeyMoveMode());
      EXPECT_EQ(m.W().ToolMode(), mode);  // the mode's temporary tool ended
      EXPECT_EQ(m.w.owner.panels[kPanelHint], Tx(TextId::ToolKeyMoveEnded));
      EXPECT_TRUE(m.W().PrepareCommand(false, true));
      if (e.applies) {
        EXPECT_EQ(m.P().EventMngr()->stepCount(), steps + 1);
        // The rectangle 10..40 x 10..30 now lies 3 right and 10 down.
        auto at = [&](int32_t x, int32_t y) {
          const TPoint o = m.Offset();
          return m.P().GetLayer(0)->Store()->GetPixel(x + o.x, y + o.y);
        };
        if (mode != 18) {
          EXPECT_EQ(at(42, 38), at(25, 25));
          EXPECT_NE(at(11, 11), at(25, 25));
        }
        ExpectSavedRecordingReplays(m.P());
        SRectWH r{};
        ASSERT_TRUE(m.P().Undo(&m.W().Flow(), 0, r));
      } else {
        EXPECT_EQ(m.P().EventMngr()->stepCount(), steps);
      }
      EXPECT_EQ(Fingerprint(m.P()), before);
      EXPECT_EQ(m.Offset(), offset);
      EXPECT_EQ(m.P().GetAntsOffset(), ants);
    }
  }
}

TEST(ToolMovesTest, ASelectionToolsCursorKeyMovesTheSelectionAndOtherToolsIgnoreIt) {
  Moves m;
  ASSERT_TRUE(m.P().SelectRect(&m.W().Flow(), 0, true, 0, {10, 10}, {30, 20}));
  // The rectangle selection tool: its cursor keys enter the selection's key move.
  uint8_t rectSelect = 0;
  for (int32_t mode = 0; mode < 128; ++mode)
    if (DrawModeGroup(static_cast<uint8_t>(mode)) == 8) {
      rectSelect = static_cast<uint8_t>(mode);
      break;
    }
  m.Mode(rectSelect);
  const TPoint offset = m.Offset();
  m.W().KeyDown(kKeyLeft, false, 0);
  ASSERT_TRUE(m.W().IsInKeyMoveMode());
  m.W().KeyDown(kKeyEnter, false, 0);
  EXPECT_FALSE(m.W().IsInKeyMoveMode());
  EXPECT_EQ(m.W().ToolMode(), rectSelect);
  EXPECT_EQ(m.Offset(), offset);  // the layer stays; the selection moved one pixel left
  EXPECT_GT(m.P().SelectionValueAt(m.C(9, 15).x, m.C(9, 15).y), 0);
  ExpectSavedRecordingReplays(m.P());
  // Gradient and crop take no cursor keys.
  for (int32_t mode : {7, 27}) {
    m.Mode(mode);
    m.W().KeyDown(kKeyLeft, false, 0);
    EXPECT_FALSE(m.W().IsInKeyMoveMode()) << mode;
  }
}

TEST(ToolMovesTest, ALayerMoveComposesOverItsBackdropExactlyAsAFullComposeWould) {
  for (bool showCanvas : {true, false}) {
    SCOPED_TRACE(showCanvas);
    Moves m;
    TPaper& paper = m.P();
    // A half-opaque multiplied layer below, the moved one in the middle, one above.
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 1, true, true, "middle", 0, 255, 0, paper.canvasHeight, paper.canvasWidth));
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 2, true, true, "top", 0, 200, 0, paper.canvasHeight, paper.canvasWidth));
    ASSERT_TRUE(paper.SetLayerOpacity(0, 128, true));
    for (int32_t i : {1, 2}) {
      ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), i));
      ASSERT_TRUE(paper.FillRect(&m.W().Flow(), i, true, true, {20 * i, 15 * i}, SPointF{60.0f + 10 * i, 50.0f}));
    }
    ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), 1));
    paper.showCanvasColor = showCanvas ? 1 : 0;
    paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, true);
    auto snapshot = [&paper] {
      std::vector<uint32_t> pixels;
      for (int32_t y = 0; y < paper.canvasHeight; ++y)
        for (int32_t x = 0; x < paper.canvasWidth; ++x) pixels.push_back(paper.DisplayBuffer().GetPixel(x, y));
      return pixels;
    };
    const std::vector<uint32_t> before = snapshot();
    m.Mode(21);
    m.Down(m.C(30, 30));
    ASSERT_EQ(m.W().LayerCache().layer, 1);
    for (TPoint to : {TPoint{45, 38}, TPoint{10, 70}}) {
      m.Move(m.C(to.x, to.y));
      const std::vector<uint32_t> preview = snapshot();
      paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, true);
      ASSERT_EQ(preview, snapshot()) << to.x << "," << to.y;
    }
    // Escape composes the picture back as it was.
    m.W().KeyDown(kKeyEscape, false, 0);
    EXPECT_EQ(m.W().LayerCache().layer, -1);
    EXPECT_EQ(before, snapshot());
  }
}

// A drag composes again only where the moved layer drew before and draws now: after each of many
// moves (the picture kept as the drag left it, never composed whole in between) it equals a full
// composition; a dissolving layer above makes it compose the whole view.
TEST(ToolMovesTest, ALayerMoveComposesOnlyWhereTheLayerWasAndIsYetEqualsAFullCompose) {
  for (bool dissolve : {false, true}) {
    SCOPED_TRACE(dissolve);
    Moves m;
    TPaper& paper = m.P();
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 1, true, true, "middle", 0, 255, 0, paper.canvasHeight, paper.canvasWidth));
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 2, true, true, "top", 0, 200, 0, paper.canvasHeight, paper.canvasWidth));
    for (int32_t i : {1, 2}) {
      ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), i));
      ASSERT_TRUE(paper.FillRect(&m.W().Flow(), i, true, true, {15 * i, 12 * i}, SPointF{50.0f + 10 * i, 45.0f}));
    }
    if (dissolve) {
      ASSERT_TRUE(paper.SetLayerDissolve(2, true, true, 128));
    }
    ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), 1));
    paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, true);
    TMTC& display = paper.DisplayBuffer();
    auto snapshot = [&] {
      std::vector<uint32_t> pixels;
      for (int32_t y = 0; y < paper.canvasHeight; ++y)
        for (int32_t x = 0; x < paper.canvasWidth; ++x) pixels.push_back(display.GetPixel(x, y));
      return pixels;
    };
    auto restore = [&](const std::vector<uint32_t>& pixels) {
      size_t k = 0;
      for (int32_t y = 0; y < paper.canvasHeight; ++y)
        for (int32_t x = 0; x < paper.canvasWidth; ++x) *display.Pixel(x, y) = pixels[k++];
    };
    const std::vector<uint32_t> before = snapshot();
    m.Mode(21);
    m.Down(m.C(30, 30));
    // Small steps, a jump partly off the canvas, the press point again, and off it for Escape.
    for (TPoint to : {TPoint{31, 30}, TPoint{33, 34}, TPoint{110, 85}, TPoint{-20, 40}, TPoint{30, 30}, TPoint{52, 44}}) {
      m.Move(m.C(to.x, to.y));
      const std::vector<uint32_t> preview = snapshot();
      paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, true);
      ASSERT_EQ(preview, snapshot()) << to.x << "," << to.y;
      restore(preview);
    }
    m.W().KeyDown(kKeyEscape, false, 0);
    EXPECT_EQ(before, snapshot());
  }
}

// On a view zoomed out or in by a ratio that is not whole, or turned, a drag renders the view
// whole once (unsmoothed, as a drag shows it, whatever it showed before the press), then again
// only the window part over what changed: after every move the view buffer equals a whole render
// of the picture.
TEST(ToolMovesTest, ALayerMoveOnAScaledOrTurnedViewRendersOnlyThePartYetEqualsAWholeRender) {
  struct Case {
    int32_t numerator, denominator;
    float degrees;
    bool smooth;
  };
  for (const Case c : {Case{1, 2, 0.0f, false}, Case{2, 3, 0.0f, true}, Case{3, 2, 0.0f, false},
                       Case{1, 3, 0.0f, true}, Case{1, 1, 30.0f, false}, Case{2, 3, -115.0f, true}}) {
    SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " " << c.degrees << " " << c.smooth);
    Moves m;
    TPaper& paper = m.P();
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 1, true, true, "middle", 0, 255, 0, paper.canvasHeight, paper.canvasWidth));
    ASSERT_TRUE(paper.NewLayer(&m.W().Flow(), 2, true, true, "top", 0, 200, 0, paper.canvasHeight, paper.canvasWidth));
    for (int32_t i : {1, 2}) {
      ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), i));
      ASSERT_TRUE(paper.FillRect(&m.W().Flow(), i, true, true, {15 * i, 12 * i}, SPointF{50.0f + 10 * i, 45.0f}));
    }
    ASSERT_TRUE(paper.SetActiveLayer(&m.W().Flow(), 1));
    m.W().SetZoomAntialias(c.smooth);
    m.W().SetZoomRatio(c.numerator, c.denominator, false);
    if (c.degrees != 0.0f) paper.SetRotationDegrees(c.degrees);
    paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, true);
    ASSERT_TRUE(paper.RenderView());
    const TMTC& view = paper.ViewBuffer();
    ASSERT_TRUE(view.IsValid());
    auto pixels = [&view] {
      std::vector<uint32_t> all;
      for (int32_t y = 0; y < view.Height(); ++y)
        for (int32_t x = 0; x < view.Width(); ++x) all.push_back(view.GetPixel(x, y));
      return all;
    };
    m.Mode(21);
    const TPoint press = m.C(30, 30);
    m.Down(press);
    const int32_t rebuilds = m.W().ViewRebuilds();
    // Client steps: small ones, a jump, one off the canvas, the press point again.
    for (TPoint by : {TPoint{1, 0}, TPoint{2, 1}, TPoint{5, 6}, TPoint{70, 45}, TPoint{-45, 4}, TPoint{0, 0},
                      TPoint{15, 9}}) {
      const TPoint to{press.x + by.x, press.y + by.y};
      m.Move(to);
      const std::vector<uint32_t> shown = pixels();
      ASSERT_TRUE(paper.RenderView());
      ASSERT_EQ(shown, pixels()) << by.x << "," << by.y;
    }
    EXPECT_EQ(m.W().ViewRebuilds(), rebuilds + 1);
    m.W().KeyDown(kKeyEscape, false, 0);
  }
}

}  // namespace
}  // namespace tf::test

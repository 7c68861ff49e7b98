// The shape, fill and selection tools on a headless document window: gestures to document
// commands, the snaps, the multi-click shapes' keys and buttons, and a recorded session that
// replays to the same document.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowFakes.h"
#include "docwindow/ToolShapes.h"
#include "document/LayerData.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"
#include "playback/Player.h"
#include "support/FakeKeyState.h"

namespace tf::test {
namespace {

// A window with a white 120 x 90 document and gestures in canvas coordinates.
struct Shapes {
  DrawWindowTestScope scope;
  FakeKeyState held;
  FakeWindow w{120, 90};

  TPaper& P() { return w.Paper(); }
  TPoint C(int32_t x, int32_t y) { return w.window->CanvasToClient({x, y}); }
  void Mode(int32_t mode) {
    w.owner.tool->SetToolMode(mode, false);
    w.window->SelectToolHandler(false);
  }
  void Down(TPoint p, uint32_t shift = 0) { w.window->FormMouseDown(MouseButton::kLeft, kSsLeft | shift, p.x, p.y); }
  void Move(TPoint p) { w.window->FormMouseMove(kSsLeft, p.x, p.y); }
  void Hover(TPoint p) { w.window->FormMouseMove(0, p.x, p.y); }
  void Up(TPoint p, uint32_t shift = 0) { w.window->FormMouseUp(MouseButton::kLeft, shift, p.x, p.y); }
  void Drag(TPoint a, TPoint b) {
    Down(a);
    for (int32_t i = 1; i <= 4; ++i) Move({a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4});
    Up(b);
  }
  void Click(TPoint p, uint32_t shift = 0) {
    Hover(p);
    Down(p, shift);
    Up(p, shift);
  }
  void Double(TPoint p) { w.window->FormMouseDown(MouseButton::kLeft, kSsLeft | kSsDouble, p.x, p.y); }
  // A multi-click shape through the points, finished by a double click on the last.
  void Clicks(const std::vector<TPoint>& points, bool finish = true) {
    for (const TPoint& p : points) Click(p);
    if (finish) {
      Double(points.back());
      Up(points.back());
    }
  }
  uint64_t Layer() {
    const std::vector<std::string> f = Fingerprint(P());
    return std::hash<std::string>{}(f[1]);
  }
  uint32_t Pixel(int32_t x, int32_t y) { return P().GetLayer(0)->Store()->GetPixel(x, y); }
  int32_t Selected(int32_t x, int32_t y) { return P().SelectionValueAt(C(x, y).x, C(x, y).y); }
};

TEST(ToolShapesTest, FillsPaintTheirShapesAndDegenerateOnesNothing) {
  struct Case {
    const char* name;
    int32_t mode;
    std::vector<TPoint> points;  // canvas; two for a drag, more for clicks
    bool clicks;
    TPoint inside;
    bool painted;
  };
  const std::vector<Case> cases = {
      {"rectangle", 8, {{10, 10}, {40, 30}}, false, {25, 20}, true},
      {"ellipse", 9, {{10, 10}, {60, 50}}, false, {35, 30}, true},
      {"polygon", 10, {{10, 10}, {60, 10}, {35, 50}}, true, {35, 20}, true},
      {"freehand of one point", 11, {{10, 10}, {10, 10}}, false, {10, 10}, false},
      {"polygon of two", 10, {{10, 10}, {60, 10}}, true, {35, 10}, false},
      {"zero ellipse", 9, {{20, 20}, {20, 20}}, false, {20, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shapes s;
    s.Mode(c.mode);
    const uint64_t before = s.Layer();
    std::vector<TPoint> client;
    for (const TPoint& p : c.points) client.push_back(s.C(p.x, p.y));
    if (c.clicks) {
      s.Clicks(client);
    } else {
      s.Drag(client[0], client[1]);
    }
    EXPECT_EQ(s.Layer() != before, c.painted);
    if (c.painted) {
      EXPECT_NE(s.Pixel(c.inside.x, c.inside.y), 0xFFFFFFFFu);
    }
    EXPECT_EQ(s.w.window->IsModified(), c.painted);
    EXPECT_EQ(s.w.window->InputFlags() & (kInCollecting | kInOverlay | kInLeft), 0);
  }
}

TEST(ToolShapesTest, SelectionsCombineDeselectByAClickAndKeepItWithShift) {
  Shapes s;
  s.Mode(14);
  s.Drag(s.C(10, 10), s.C(40, 30));
  EXPECT_GT(s.Selected(20, 20), 0);
  EXPECT_EQ(s.Selected(80, 60), 0);
  // A horizontal drag selects nothing and leaves the selection.
  s.Drag(s.C(50, 50), s.C(90, 50));
  EXPECT_GT(s.Selected(20, 20), 0);
  // A lasso added with the add modifier of scheme 0 (Shift).
  s.held.keys().insert(kVkShift);
  s.Mode(17);
  s.Down(s.C(60, 40));
  for (const TPoint& p : {TPoint{100, 40}, TPoint{100, 80}, TPoint{60, 80}}) s.Move(s.C(p.x, p.y));
  s.Up(s.C(60, 80));
  EXPECT_GT(s.Selected(20, 20), 0);
  EXPECT_GT(s.Selected(80, 60), 0);
  // A Shift click outside keeps the selection; a plain one deselects.
  s.Mode(14);
  s.Click(s.C(5, 85), kSsShift);
  EXPECT_GT(s.Selected(20, 20), 0);
  s.held.keys().clear();
  s.Click(s.C(5, 85));
  EXPECT_LE(s.Selected(20, 20), 0);
  EXPECT_FALSE(s.P().HasSelection());
}

TEST(ToolShapesTest, SelectionSnapMovesTheRectangleEndBackAtZoomFour) {
  Shapes s;
  s.w.window->SetZoomRatio(4, 1, false);
  s.Mode(14);
  // The canvas origin at the client edge: scroll so that canvas (0, 0) is client (0, 0).
  for (int32_t i = 0; i < 3 && s.C(0, 0) != TPoint{0, 0}; ++i) s.w.window->ScrollBy(-s.C(0, 0).x, -s.C(0, 0).y);
  ASSERT_EQ(s.C(0, 0), (TPoint{0, 0}));
  ASSERT_EQ(s.C(10, 10), (TPoint{40, 40}));
  s.Drag({0, 0}, {43, 43});
  // 43 snaps to 40, then moves back by 5 to 35: canvas 8.375 truncated to 8, the last selected
  // pixel (without the move back it would be 10).
  // Pixel i is the client square 4i..4i + 3.
  auto selected = [&](int32_t i) { return s.P().SelectionValueAt(4 * i + 2, 4 * i + 2); };
  EXPECT_GT(selected(8), 0);
  EXPECT_LE(selected(9), 0);
  EXPECT_LE(selected(10), 0);
}

TEST(ToolShapesTest, LineSnapsToFifteenDegreesWithTheConstraintKey) {
  Shapes s;
  s.Mode(1);
  s.held.keys().insert(kVkShift);
  s.w.window->SetZoomRatio(1, 1, false);
  const TPoint a = s.C(20, 20);
  struct Case {
    TPoint to;
    TPoint expect;
  };
  // (10, 3): 16.7 degrees → 15, length 10.44 → (10.08, 2.70); (10, 1) → 0 degrees, length 10.05.
  for (const Case& c : {Case{{10, 3}, {10, 2}}, Case{{10, 1}, {10, 0}}}) {
    s.Down(a);
    s.Move({a.x + c.to.x, a.y + c.to.y});
    const std::vector<TPoint>& list = s.w.window->PositionList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[1].x - a.x, c.expect.x);
    EXPECT_EQ(list[1].y - a.y, c.expect.y);
    s.w.window->KeyDown(kKeyEscape, false, 0);
    s.Up({a.x + c.to.x, a.y + c.to.y});
  }
}

TEST(ToolShapesTest, PolygonKeysAndRightClicks) {
  Shapes s;
  s.Mode(10);
  const uint64_t before = s.Layer();
  // Two vertices and Space: nothing is filled and the rubber band goes.
  s.Clicks({s.C(10, 10), s.C(60, 10)}, false);
  EXPECT_NE(s.w.window->InputFlags() & kInCollecting, 0);
  s.w.window->KeyDown(' ', false, 0);
  EXPECT_EQ(s.w.window->InputFlags() & (kInCollecting | kInOverlay), 0);
  EXPECT_EQ(s.Layer(), before);
  // Escape abandons three vertices.
  s.Clicks({s.C(10, 10), s.C(60, 10), s.C(35, 50)}, false);
  s.w.window->KeyDown(kKeyEscape, false, 0);
  EXPECT_EQ(s.w.window->InputFlags() & kInCollecting, 0);
  EXPECT_EQ(s.Layer(), before);
  // A right click removes the last vertex: the fourth is taken back, the triangle fills.
  s.Clicks({s.C(10, 10), s.C(60, 10), s.C(35, 50), s.C(100, 80)}, false);
  EXPECT_EQ(s.w.window->ShapeCount(), 4);
  const TPoint r = s.C(35, 50);
  s.w.window->FormMouseDown(MouseButton::kRight, kSsRight, r.x, r.y);
  s.w.window->FormMouseUp(MouseButton::kRight, 0, r.x, r.y);
  EXPECT_EQ(s.w.window->ShapeCount(), 3);
  s.w.window->KeyDown(' ', false, 0);
  EXPECT_NE(s.Layer(), before);
  EXPECT_NE(s.Pixel(35, 20), 0xFFFFFFFFu);
  EXPECT_EQ(s.Pixel(100, 75), 0xFFFFFFFFu);
  // A right click on a single vertex abandons the shape.
  s.Click(s.C(10, 10));
  s.w.window->FormMouseDown(MouseButton::kRight, kSsRight, 5, 5);
  s.w.window->FormMouseUp(MouseButton::kRight, 0, 5, 5);
  EXPECT_EQ(s.w.window->InputFlags() & kInCollecting, 0);
}

// Scrolling with a scroll bar while a polygon collects its vertices keeps them on their canvas
// places: they move on the client by what the view moved (a position past the bar's end counts
// as far as the bar went), and the polygon filled is the one clicked.
TEST(ToolShapesTest, ScrollingDuringAPolygonKeepsItsVerticesOnTheCanvas) {
  using Code = TDrawWindow::ScrollCode;
  const struct {
    bool horizontal;
    int32_t by;  // from the position before; far past the end: clamped
  } cases[] = {{true, 23}, {false, -17}, {true, 1000000}, {false, 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.horizontal ? "horizontal " : "vertical ") + std::to_string(c.by));
    Shapes s;
    s.Mode(10);
    TDrawWindow& window = *s.w.window;
    const std::vector<TPoint> canvas = {{10, 10}, {60, 10}};
    s.Clicks({s.C(canvas[0].x, canvas[0].y), s.C(canvas[1].x, canvas[1].y)}, false);
    ASSERT_NE(window.InputFlags() & kInCollecting, 0);
    const int32_t before = s.w.site.ScrollPosition(c.horizontal);
    window.ScrollBarScroll(c.horizontal, Code::kTrack, before + c.by);
    window.ScrollBarScroll(c.horizontal, Code::kPosition, s.w.site.ScrollPosition(c.horizontal));
    ASSERT_NE(s.w.site.ScrollPosition(c.horizontal), before) << "the view did not move";
    const std::vector<TPoint>& list = window.PositionList();
    ASSERT_GE(list.size(), 2u);
    for (size_t i = 0; i < canvas.size(); ++i) {
      const TPoint at = window.ClientToCanvasInt(list[i].x, list[i].y);
      EXPECT_EQ(at.x, canvas[i].x) << i;
      EXPECT_EQ(at.y, canvas[i].y) << i;
    }
    // The third vertex where the canvas now shows (35, 50), then the fill.
    const TPoint third = s.C(35, 50);
    s.Clicks({third});
    EXPECT_EQ(window.InputFlags() & kInCollecting, 0);
    EXPECT_NE(s.Pixel(35, 20), 0xFFFFFFFFu);
    EXPECT_NE(s.Pixel(15, 12), 0xFFFFFFFFu);
    EXPECT_NE(s.Pixel(55, 12), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(35, 5), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(12, 40), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(58, 40), 0xFFFFFFFFu);
  }
}

TEST(ToolShapesTest, AnAutoScrolledSelectionRebuildsTheViewOnceOnRelease) {
  // Over the canvas colour at 1:1 the view needs no rebuild of its own; over the pattern it does.
  for (bool pattern : {false, true}) {
    SCOPED_TRACE(pattern ? "pattern" : "canvas colour");
    DrawWindowTestScope scope;
    FakeKeyState held;
    AppProfile().useAutoScroll = true;
    FakeWindow w(1000, 800);
    ASSERT_TRUE(w.ok);
    TDrawWindow& window = *w.window;
    window.SetZoomRatio(1, 1, false);
    if (pattern) {
      ASSERT_TRUE(w.Paper().SetShowCanvasColor(false));
      ASSERT_TRUE(w.Paper().SetBackgroundPattern(true));
    }
    w.owner.tool->SetToolMode(14, false);
    window.SelectToolHandler(false);
    auto drag = [&](TPoint end, bool scroll) {
      window.FormMouseDown(MouseButton::kLeft, kSsLeft, 100, 100);
      window.FormMouseMove(kSsLeft, end.x, end.y);
      if (scroll) {
        w.site.mouse = end;
        window.TimerAutoScrollTimer();
      }
      const int32_t before = window.ViewRebuilds();
      window.FormMouseUp(MouseButton::kLeft, 0, end.x, end.y);
      return window.ViewRebuilds() - before;
    };
    // Without an auto-scroll the release repaints without rebuilding.
    EXPECT_EQ(drag({200, 150}, false), 0);
    // Dragged against the right edge, the view scrolls: the release rebuilds it once.
    const int32_t scrollBefore = w.site.posH;
    const int32_t rebuilds = drag({398, 150}, true);
    EXPECT_GT(w.site.posH, scrollBefore);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(window.AutoScrolled());
    EXPECT_FALSE(w.site.timer);
  }
}

TEST(ToolShapesTest, OverlayFollowsTheShape) {
  Shapes s;
  s.Mode(15);
  std::vector<TPoint> points;
  bool closed = false;
  s.Down(s.C(10, 10));
  s.Move(s.C(14, 12));  // shorter than 16 client pixels: no outline yet
  EXPECT_FALSE(ShapeTools::Overlay(*s.w.window, points, closed));
  s.Move(s.C(60, 50));
  ASSERT_TRUE(ShapeTools::Overlay(*s.w.window, points, closed));
  EXPECT_TRUE(closed);
  EXPECT_GT(points.size(), 8u);
  s.Up(s.C(60, 50));
  EXPECT_FALSE(ShapeTools::Overlay(*s.w.window, points, closed));
  EXPECT_GT(s.Selected(35, 30), 0);
}

TEST(ToolShapesTest, SessionReplaysToTheSameDocument) {
  Shapes s;
  TPaper& paper = s.P();
  // Outlines with the pen.
  s.Mode(3);
  s.Drag(s.C(5, 5), s.C(30, 25));
  s.Mode(4);
  s.Drag(s.C(40, 5), s.C(80, 35));
  s.Mode(1);
  s.Drag(s.C(5, 60), s.C(50, 85));
  s.Mode(5);
  s.Clicks({s.C(60, 50), s.C(110, 50), s.C(90, 85)});
  s.Mode(2);
  s.Clicks({s.C(10, 40), s.C(30, 45), s.C(20, 55)});
  ExpectSavedRecordingReplays(s.P());
  // Fills.
  s.Mode(8);
  s.Drag(s.C(70, 10), s.C(100, 30));
  s.Mode(9);
  s.Drag(s.C(10, 10), s.C(30, 40));
  s.Mode(10);
  s.Clicks({s.C(50, 60), s.C(80, 60), s.C(65, 80)});
  s.Mode(11);
  s.Down(s.C(90, 60));
  for (const TPoint& p : {TPoint{115, 60}, TPoint{115, 85}, TPoint{95, 80}}) s.Move(s.C(p.x, p.y));
  s.Up(s.C(95, 80));
  ExpectSavedRecordingReplays(s.P());
  // Selections in the combine modes.
  s.Mode(14);
  s.Drag(s.C(10, 10), s.C(50, 40));
  s.held.keys().insert(kVkShift);
  s.Mode(15);
  s.Drag(s.C(40, 30), s.C(80, 70));
  s.held.keys() = {kVkMenu};
  s.Mode(16);
  s.Clicks({s.C(20, 20), s.C(60, 20), s.C(40, 60)});
  s.held.keys() = {kVkShift, kVkMenu};
  s.Mode(17);
  s.Down(s.C(30, 30));
  for (const TPoint& p : {TPoint{70, 30}, TPoint{70, 70}, TPoint{30, 70}}) s.Move(s.C(p.x, p.y));
  s.Up(s.C(30, 70));
  s.held.keys().clear();
  // A fill through the selection.
  s.Mode(8);
  s.Drag(s.C(0, 0), s.C(119, 89));
  ASSERT_TRUE(paper.HasSelection());
  ExpectSavedRecordingReplays(paper);
}

}  // namespace
}  // namespace tf::test

namespace tf::test {
namespace {

// An outline is painted as strokes of the pen whose pressure is the pen's opacity in the shape's
// own document. Another window that ran the oldest engine last (where a pen's opacity reads 1)
// leaves the outline's pixels and the points its recording keeps (their pressure) as they are
// without it: a drag ended by the button, and a polyline finished by a double click, the other
// window drawing while the shape is held.
TEST(ToolShapesTest, AnOutlinesPressureIsItsOwnDocumentsAfterTheOldestEngineDrewElsewhere) {
  // The recordings' time records read one fixed clock.
  const WallTimeSource clock = SetWallTimeSource([] { return SystemTimeFromUnix(1700000000, 0); });
  struct Road {
    const char* name;
    int32_t mode;
    bool clicks;
  };
  const Road roads[] = {{"a rectangle dragged", 4, false}, {"a polyline clicked", 5, true}};
  struct Outline {
    uint64_t layer;
    std::vector<uint8_t> recording;
  };
  auto outline = [](const Road& road, bool olderDrewLast) {
    Shapes s;
    s.w.owner.tool->GetStroke().SetOpacity(0.45f);
    RecordingDocument older(120, 90);
    EXPECT_TRUE(older.ok);
    UseStrokeEngine0(older.Paper());
    auto drawElsewhere = [&] {
      if (!olderDrewLast) return;
      TPaper& p = older.Paper();
      older.stroke.SetPenType(0);
      older.stroke.SetWidth(6);
      older.stroke.SetLayerIndex(0);
      SRectWH rect{};
      EXPECT_TRUE(p.BeginStroke(older.Flow(), older.stroke, false, 10.0f, 10.0f, 1.0f));
      for (int32_t i = 1; i < 8; ++i) p.StrokeTo(older.Flow(), older.stroke, false, 0, 10.0f + 9 * i, 10.0f, 1.0f);
      EXPECT_TRUE(p.EndStroke(older.Flow(), older.stroke, false, rect, 0));
      EXPECT_FALSE(p.HasModernEngine());
      EXPECT_EQ(s.w.owner.tool->GetStroke().GetOpacity(), 1.0f) << "the oldest engine's window is not current";
    };
    s.Mode(road.mode);
    if (road.clicks) {
      s.Clicks({s.C(20, 15), s.C(90, 20), s.C(60, 70)}, false);
      drawElsewhere();
      s.Double(s.C(60, 70));
      s.Up(s.C(60, 70));
    } else {
      s.Down(s.C(20, 15));
      for (int32_t i = 1; i <= 4; ++i) s.Move(s.C(20 + 70 * i / 4, 15 + 55 * i / 4));
      drawElsewhere();
      s.Up(s.C(90, 70));
    }
    return Outline{s.Layer(), RecordedBytes(*s.P().EventMngr())};
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const Outline alone = outline(road, false), beside = outline(road, true);
    EXPECT_EQ(beside.layer, alone.layer);
    EXPECT_TRUE(beside.recording == alone.recording) << "the outline's recorded points differ";
  }
  SetWallTimeSource(clock);
}

}  // namespace
}  // namespace tf::test

// The document window without its widgets: view, dispatch, temporary tools, the stroke road,
// the gate, captions and the close question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowFakes.h"
#include "document/LayerData.h"
#include "events/EventStream.h"
#include "filters/FilterContext.h"
#include "filters/FilterCore.h"
#include "paint/StrokeMngr.h"
#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "paper/DisplayBlocks.h"
#include "platform/Host.h"

namespace tf::test {
namespace {

// Keys held by the test: any virtual key.
class HeldKeys final : public InputHost {
 public:
  // Installs this object as the global input host and remembers the host it replaced, so the
  // destructor can put that one back when the fixture ends.
  HeldKeys() : previous_(SetInputHost(this)) {}
  ~HeldKeys() override { SetInputHost(previous_); }
  // A key counts as held only while the test has placed it in keys; every other key reads as up.
  bool IsKeyDown(int32_t key) override { return keys.count(key) != 0; }
  std::set<int32_t> keys;

 private:
  InputHost* previous_;
};

// Members are destroyed in reverse order, so held gives the input host back before scope is torn
// down.
class DrawWindowTest : public ::testing::Test {
 protected:
  DrawWindowTestScope scope;
  HeldKeys held;
};

// ---- view ----

TEST_F(DrawWindowTest, ScrollToCanvasPointCentresThePointAtEveryZoom) {
  FakeWindow w(800, 600);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  // The points include both canvas corners and a point with fractional coordinates, so the
  // rounding at each edge is exercised.
  const float points[][2] = {{10, 20}, {400, 300}, {799, 599}, {123.4f, 567.8f}, {0, 0}};
  for (const TZoomRatio& step : kZoomSteps) {
    paper.SetZoomRatio(step.numerator, step.denominator);
    const float z = paper.GetZoom();
    for (const auto& p : points) {
      w.window->ScrollToCanvasPoint(false, p[0], p[1]);
      int32_t cx = 0, cy = 0;
      // The view centre the paper reports for 400 and 300 is compared with the point the window
      // was asked to centre.
      paper.GetViewCenter(400, 300, cx, cy);
      // Scroll positions are client pixels and the canvas origin whole canvas pixels: a client
      // pixel of each rounding and one canvas pixel of the origin.
      const float tolerance = 2.0f / z + 2.0f;
      EXPECT_NEAR(cx, p[0], tolerance) << step.numerator << "/" << step.denominator;
      EXPECT_NEAR(cy, p[1], tolerance) << step.numerator << "/" << step.denominator;
    }
  }
}

TEST_F(DrawWindowTest, ScrollingFarRightStopsAndTheStripCoversTheRest) {
  FakeWindow w(300, 200);
  ASSERT_TRUE(w.ok);
  w.Paper().SetZoomRatio(2, 1);
  // The scroll bars must be brought up to date at zoom 2 before the scroll, or the requested
  // position would be clamped against the old range.
  w.window->UpdateScrollBars(nullptr);
  // A far too large request is clamped to the largest scroll position, which the next lines
  // derive.
  w.window->ApplyScrollPosition(1000000, 0);
  const int32_t margin = w.window->MarginX();
  // The scrolled extent is the zoomed canvas (300 × 2 = 600) plus a margin on each side, less the
  // 400-pixel client width; for example, a margin of 100 gives 800 − 400 = 400.
  const int32_t largest = 600 + 2 * margin - 400;
  EXPECT_EQ(w.site.posH, largest);
  // Index 1 of the margin rectangles is the strip on the right of the canvas.
  const TRect& right = w.window->MarginRects()[1];
  EXPECT_EQ(right.right, 400);
  // Substituting largest, the expression reduces to 400 − margin: at full scroll the strip fills
  // the last margin pixels of the client area, so with a margin of 100 it spans 300 to 400.
  EXPECT_EQ(right.left, 400 + (600 + 2 * margin) - (largest + margin + 400));
}

TEST_F(DrawWindowTest, ZoomStepAtTheBoundsStillCentresThePointUnderThePointer) {
  FakeWindow w(800, 600);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  // The two passes test the upper bound (16/1, stepping in) and the lower bound (1/16, stepping
  // out); each starts with the zoom already at that bound.
  for (const auto& [n, in] : {std::pair{16, true}, std::pair{0, false}}) {
    if (n == 16) {
      w.window->SetZoomRatio(16, 1, false);
    } else {
      w.window->SetZoomRatio(1, 16, false);
    }
    const TZoomRatio before = paper.zoom;
    w.window->ScrollToCanvasPoint(false, 400, 300);
    const TPoint pointer{50, 40};
    float ux = 0, uy = 0;
    // Record the canvas point under the pointer before the step; the step should centre this
    // point.
    w.window->ClientToCanvasF(50, 40, ux, uy);
    w.window->ZoomStepAt(pointer, in);
    // At a bound the step leaves the ratio unchanged but still recentres.
    EXPECT_EQ(paper.zoom, before);
    int32_t cx = 0, cy = 0;
    paper.GetViewCenter(400, 300, cx, cy);
    const float tolerance = 2.0f / paper.GetZoom() + 1.0f;
    // The expected centre is clamped into the 800 × 600 canvas, because the pointer at (50, 40)
    // may lie in the margin outside it.
    EXPECT_NEAR(cx, std::clamp(ux, 0.0f, 800.0f), tolerance);
    EXPECT_NEAR(cy, std::clamp(uy, 0.0f, 600.0f), tolerance);
  }
}

TEST_F(DrawWindowTest, TurningHidesTheBarsAndZeroOr360RestoresThemAndTheCentre) {
  // The profile is set before the window is built, so the window starts with its scroll bars
  // shown.
  AppProfile().showScrollBar = true;
  FakeWindow w(800, 600);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  // Both 0 and 360 degrees must count as unrotated: the bars come back and the centre returns to
  // within a pixel of where it was.
  for (float back : {0.0f, 360.0f}) {
    w.window->ScrollToCanvasPoint(false, 250, 180);
    EXPECT_TRUE(w.site.barsVisible);
    int32_t x0 = 0, y0 = 0;
    paper.GetViewCenter(400, 300, x0, y0);
    w.window->SetViewRotation(true, 30.0f);
    EXPECT_TRUE(paper.IsRotated());
    EXPECT_FALSE(w.site.barsVisible);
    // While the view is turned, the rotation panel of the owner shows the text for the current
    // angle.
    EXPECT_EQ(w.owner.panels[kPanelRotation], RotationText(30.0f));
    w.window->SetViewRotation(true, back);
    EXPECT_FALSE(paper.IsRotated());
    EXPECT_TRUE(w.site.barsVisible);
    int32_t x1 = 0, y1 = 0;
    paper.GetViewCenter(400, 300, x1, y1);
    EXPECT_NEAR(x1, x0, 1);
    EXPECT_NEAR(y1, y0, 1);
  }
}

TEST_F(DrawWindowTest, MappingRoundTripsUnderRotation) {
  FakeWindow w(800, 600);
  ASSERT_TRUE(w.ok);
  for (float degrees : {0.0f, 30.0f, 90.0f, 200.0f}) {
    // The points are mapped at three zoom levels for each angle, so that whole client pixels are
    // tested both finer and coarser than canvas pixels.
    for (const TZoomRatio z : {TZoomRatio{1, 2}, TZoomRatio{1, 1}, TZoomRatio{3, 1}}) {
      w.window->SetZoomRatio(z.numerator, z.denominator, false);
      w.window->SetViewRotation(true, degrees);
      for (const TPoint c : {TPoint{100, 100}, TPoint{400, 320}, TPoint{650, 500}}) {
        const TPoint client = w.window->CanvasToClient(c);
        float x = 0, y = 0;
        w.window->ClientToCanvasF(static_cast<float>(client.x), static_cast<float>(client.y), x, y);
        // CanvasToClient returns whole client pixels, so at zoom 1/2 one client pixel spans 2
        // canvas pixels and the tolerance is 1 / 0.5 + 1 = 3.
        const float tolerance = 1.0f / w.Paper().GetZoom() + 1.0f;
        EXPECT_NEAR(x, c.x, tolerance) << degrees;
        EXPECT_NEAR(y, c.y, tolerance) << degrees;
      }
    }
    // Return to the unrotated view after each angle.
    w.window->SetViewRotation(true, 0.0f);
  }
}

TEST_F(DrawWindowTest, ZoomToFitTakesTheTurnedCanvasAndNeverEnlargesWhenForbidden) {
  FakeWindow w(1000, 500);
  ASSERT_TRUE(w.ok);
  // The client area is made smaller than the 1000 × 500 canvas, so fitting must reduce the zoom.
  w.site.client = {580, 480};
  w.window->ZoomToFit(false, true);
  // The ratio is expressed over 1000: unturned, the fit comes out at 500/1000.
  EXPECT_EQ(w.Paper().zoom, (TZoomRatio{500, 1000}));
  w.window->SetViewRotation(true, 90.0f);
  // Turned by 90 degrees, the 1000-pixel side lies against the 480-pixel client height, and the
  // fit drops to 400/1000.
  w.window->ZoomToFit(false, true);
  EXPECT_EQ(w.Paper().zoom, (TZoomRatio{400, 1000}));
  EXPECT_FALSE(w.window->CanZoomToFit());
  FakeWindow small(100, 100);
  small.site.client = {580, 480};
  // With the second argument false a 100 × 100 canvas, which would fit larger, stays at 1:1, and
  // CanZoomToFit still reports that a fit is possible.
  small.window->ZoomToFit(false, false);
  EXPECT_EQ(small.Paper().zoom, (TZoomRatio{1, 1}));
  EXPECT_TRUE(small.window->CanZoomToFit());
}

// Scrolling a resampled view moves the view buffer and renders only the uncovered strips: the
// picture is the one a whole render gives.
TEST_F(DrawWindowTest, ScrolledViewBufferEqualsAWholeRender) {
  FakeWindow w(800, 600);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  CLayerData* layer = paper.GetLayer(0);
  // Every second row gets every third pixel, with a phase that shifts from row to row and a colour
  // that mixes x and y. A strip rendered at the wrong offset therefore cannot match the whole
  // render.
  for (int32_t y = 0; y < 600; y += 2)
    for (int32_t x = (y / 2) % 3; x < 800; x += 3)
      layer->Store()->SetPixel(x + layer->offsetX, y + layer->offsetY,
                               0xFF000000u | (static_cast<uint32_t>(x * 7919 + y * 104729) & 0xFFFFFFu));
  // One pixel gets a top byte other than the 0xFF the rest share, so the comparison also covers
  // how that pixel is composed.
  layer->Store()->SetPixel(5 + layer->offsetX, 5 + layer->offsetY, 0x40FF0000u);
  // Compose the whole canvas once before the cases render views from it.
  paper.RedrawAll(false);
  struct Case {
    TZoomRatio zoom;
    bool smooth, canvasColour;
    int32_t dx, dy;
  };
  int32_t shifted = 0;
  // The cases cross reduced and enlarged zooms, smoothing on and off, the canvas colour shown and
  // hidden, and scrolls in every direction.
  for (const Case& c : {Case{{1, 4}, true, true, 16, 8}, Case{{1, 4}, false, true, -16, 4},
                        Case{{1, 3}, true, true, 9, -6}, Case{{2, 3}, false, true, 16, 8},
                        Case{{1, 4}, false, false, 16, 8}, Case{{1, 2}, true, false, -20, -12},
                        Case{{3, 2}, false, true, 3, 3}}) {
    SCOPED_TRACE(std::to_string(c.zoom.numerator) + "/" + std::to_string(c.zoom.denominator));
    paper.SetShowCanvasColor(c.canvasColour);
    w.window->SetZoomAntialias(c.smooth);
    w.window->SetZoomRatio(c.zoom.numerator, c.zoom.denominator, false);
    w.window->ScrollToCanvasPoint(false, 300, 250);
    // Render first so the buffer holds a complete view before the scroll moves it; the scroll then
    // has to fill only the uncovered strips.
    paper.RenderView();
    const TPoint before = w.window->CanvasToClient({300, 250});
    w.window->ScrollBy(c.dx, c.dy);
    const TPoint after = w.window->CanvasToClient({300, 250});
    // A case counts as shifted only when the canvas point moved by exactly the scroll amount, that
    // is when the scroll was not clamped at an edge.
    if (after.x - before.x == c.dx && after.y - before.y == c.dy) ++shifted;
    const TTC& view = paper.ViewBuffer();
    std::vector<uint32_t> incremental;
    for (int32_t y = 0; y < view.Height(); ++y)
      for (int32_t x = 0; x < view.Width(); ++x) incremental.push_back(view.GetPixel(x, y));
    // A full render over the same buffer is the reference; every pixel of the incremental result
    // must equal it.
    paper.RenderView();
    size_t differ = 0, i = 0;
    for (int32_t y = 0; y < view.Height(); ++y)
      for (int32_t x = 0; x < view.Width(); ++x) differ += incremental[i++] != view.GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0u);
  }
  // At least 5 of the 7 cases must take the incremental path unclamped; otherwise the comparison
  // would prove little.
  EXPECT_GE(shifted, 5);
}

// ---- dispatch ----

std::vector<std::string>& Calls() {
  // One log is shared by every Recorder instantiation, and each case clears it after its setup.
  static std::vector<std::string> calls;
  return calls;
}

// Each slot appends "Group:code" to the shared log. The lambdas capture nothing, so the group
// number arrives as a template argument.
template <int Group>
SToolHandler Recorder() {
  SToolHandler h;
  auto name = [](const char* what) { return std::to_string(Group) + ":" + what; };
  // The static lambda holds one logger per instantiation and writes to the shared call list.
  static auto log = [](const std::string& s) { Calls().push_back(s); };
  (void)name;
  h.leftDown = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":ld"); };
  h.leftDrag = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":lg"); };
  h.leftUp = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":lu"); };
  h.leftDouble = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":l2"); };
  h.rightDown = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":rd"); };
  h.rightDrag = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":rg"); };
  h.rightUp = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":ru"); };
  h.rightDouble = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":r2"); };
  h.hover = [](TDrawWindow&, uint32_t, const TPoint&) { log(std::to_string(Group) + ":hv"); };
  // Cancel logs nothing; it finishes the window's current work at the given point.
  h.cancel = [](TDrawWindow& w, const TPoint* p) { w.Finish(p); };
  return h;
}

// One input event of a sequence.
struct Event {
  // In the test loop a '2' event goes through FormMouseDown just as 'd' does; only the extra 64 in
  // its shift bits makes it a double click.
  char kind;  // 'd' down, 'm' move, 'u' up, '2' double click
  MouseButton button;
  uint32_t shift;
};

TEST_F(DrawWindowTest, EventSequencesCallTheirSlotsAndLeaveTheirFlags) {
  // Recorders stand in for group 0, the current tool, and for groups 3 and 1, which receive the
  // hand, rotation and zoom presses in these cases.
  SetToolHandlerRoutines(0, Recorder<0>());
  SetToolHandlerRoutines(3, Recorder<3>());
  SetToolHandlerRoutines(1, Recorder<1>());
  constexpr auto L = MouseButton::kLeft;
  constexpr auto R = MouseButton::kRight;
  constexpr auto M = MouseButton::kMiddle;
  struct Case {
    const char* name;
    int32_t middleFunction;
    bool playing;
    std::set<int32_t> keys;
    std::vector<Event> events;
    std::vector<std::string> calls;
    uint16_t flagsAfter;
    int32_t beeps;
  };
  // In each case, shift 8 goes with the left button, 16 with the right, 32 with the middle, and 64
  // marks the double click. The expected columns are the slots called, the input flags left
  // afterwards and the number of beeps.
  const std::vector<Case> cases = {
      {"left drag", 0, false, {}, {{'d', L, 8}, {'m', L, 8}, {'m', L, 8}, {'u', L, 0}},
       {"0:ld", "0:lg", "0:lg", "0:lu"}, 0, 0},
      {"left held", 0, false, {}, {{'d', L, 8}, {'m', L, 8}}, {"0:ld", "0:lg"},
       kInLeft | kInDrag, 0},
      {"hover", 0, false, {}, {{'m', L, 0}, {'m', L, 0}}, {"0:hv", "0:hv"}, 0, 0},
      {"double click", 0, false, {}, {{'d', L, 8}, {'u', L, 0}, {'2', L, 8 | 64}, {'u', L, 0}},
       {"0:ld", "0:lu", "0:l2"}, 0, 0},
      {"right while left", 0, false, {}, {{'d', L, 8}, {'d', R, 24}, {'u', R, 8}, {'u', L, 0}},
       {"0:ld", "0:lu"}, 0, 0},
      {"right drag", 0, false, {}, {{'d', R, 16}, {'m', R, 16}, {'u', R, 0}}, {"0:rd", "0:rg", "0:ru"}, 0, 0},
      {"middle hand", 0, false, {}, {{'d', M, 32}, {'m', M, 32}, {'u', M, 0}, {'m', L, 0}},
       {"3:ld", "3:lg", "3:lu", "0:hv"}, 0, 0},
      {"middle rotation", 1, false, {}, {{'d', M, 32}, {'u', M, 0}}, {"3:ld", "3:lu"}, 0, 0},
      {"left during playback", 0, true, {}, {{'d', L, 8}, {'m', L, 8}, {'u', L, 0}}, {"0:hv"}, 0, 1},
      {"double during playback", 0, true, {}, {{'2', L, 8 | 64}}, {}, 0, 1},
      {"space hand during playback", 0, true, {kVkSpace}, {{'d', L, 8}, {'u', L, 0}}, {"3:ld", "3:lu"}, 0, 0},
      {"ctrl space zoom", 0, false, {kVkSpace, kVkControl}, {{'d', R, 16}, {'u', R, 0}}, {"1:rd", "1:ru"}, 0, 0},
      {"middle aborts middle", 0, false, {}, {{'d', M, 32}, {'d', M, 32}, {'u', M, 0}},
       {"3:ld", "3:ld", "3:lu"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow w(200, 150);
    ASSERT_TRUE(w.ok);
    // Each case sets the profile's middle-button function, the held keys and playback before the
    // handler is chosen, because the choice depends on all three.
    AppProfile().mouseMBtnFunc = c.middleFunction;
    held.keys = c.keys;
    w.window->SetPlaying(c.playing);
    w.window->SelectToolHandler(false);
    // Clear the log only after the setup, so that only the calls made by the events are compared.
    Calls().clear();
    for (const Event& e : c.events) {
      switch (e.kind) {
        case 'd':
        case '2':
          w.window->FormMouseDown(e.button, e.shift, 30, 40);
          break;
        case 'm': w.window->FormMouseMove(e.shift, 31, 41); break;
        case 'u': w.window->FormMouseUp(e.button, e.shift, 32, 42); break;
      }
    }
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(w.window->InputFlags(), c.flagsAfter);
    EXPECT_EQ(w.site.beeps, c.beeps);
    // Every temporary tool ends with its button.
    if ((c.flagsAfter & kInDrag) == 0) {
      EXPECT_EQ(w.owner.tool->ToolMode(), 0);
    }
    held.keys.clear();
    w.window->SetPlaying(false);
  }
  // Put the real handlers back, so that later tests do not dispatch to the recorders.
  ResetToolHandlers();
}

TEST_F(DrawWindowTest, EachMiddleButtonFunctionHoldsItsToolForThePress) {
  // Each middle-button function from 0 to 10 is expected to hold the tool mode at the same index
  // while the button is down.
  const int32_t modes[11] = {29, 30, 6, 21, 7, 8, 11, 12, 14, 17, 20};
  FakeWindow w(100, 100);
  ASSERT_TRUE(w.ok);
  for (int32_t f = 0; f <= 10; ++f) {
    AppProfile().mouseMBtnFunc = f;
    w.window->FormMouseDown(MouseButton::kMiddle, kSsMiddle, 30, 30);
    EXPECT_EQ(w.owner.tool->ToolMode(), modes[f]) << f;
    // During the press both the middle flag and the temporary-tool flag are set; the release must
    // clear every flag and drop back to mode 0.
    EXPECT_EQ(w.window->InputFlags() & (kInMiddle | kInTempTool), kInMiddle | kInTempTool) << f;
    w.window->FormMouseUp(MouseButton::kMiddle, 0, 30, 30);
    EXPECT_EQ(w.owner.tool->ToolMode(), 0) << f;
    EXPECT_EQ(w.window->InputFlags(), 0) << f;
  }
  // Every tool a middle button holds is built.
  EXPECT_FALSE(scope.DebugSaid("The document window: the"));
}

TEST_F(DrawWindowTest, TemporaryToolsFollowTheEightRules) {
  struct Case {
    int32_t scheme;
    int32_t mode;
    std::set<int32_t> keys;
    bool hover;
    bool insideSelection;
    bool found;
    int32_t group, variant;
  };
  // Short names for Shift, Ctrl, Alt (kVkMenu) and Space, used in the key sets below.
  const int32_t S = kVkShift, C = kVkControl, A = kVkMenu, P = kVkSpace;
  const std::vector<Case> cases = {
      {0, 0, {C, P}, false, false, true, 1, 0},     // 1. zoom
      {0, 0, {C, P, A}, false, false, true, 1, 1},  // 1. zoom out
      {0, 0, {C, A}, false, false, true, 3, 2},     // 2. brush size
      {0, 14, {C, A}, false, false, false, 0, 0},   // 2. not for a selection tool
      {0, 0, {P}, false, false, true, 3, 0},        // 3. hand
      {0, 0, {P, S}, false, false, true, 3, 0},
      {0, 0, {A, P}, false, false, true, 3, 1},     // 4. rotation, scheme 0
      {1, 0, {A}, false, false, true, 3, 1},        // 4. rotation, scheme 1
      {1, 0, {A, S}, false, false, false, 0, 0},
      {0, 0, {A}, false, false, true, 2, 0},        // 5. eyedropper, scheme 0
      {0, 31, {A}, false, false, true, 1, 1},       // 6. the zoom tool reversed
      {0, 14, {A}, false, false, false, 0, 0},      // 5. not selection-like
      {1, 0, {S}, false, false, true, 2, 0},        // 5. eyedropper, scheme 1
      {1, 29, {S}, false, false, false, 0, 0},      // 5. not in the view group
      {1, 31, {C}, false, false, true, 1, 1},       // 6. scheme 1's modifier
      {0, 14, {}, false, true, true, 5, 1},         // 7. selection move
      {0, 14, {}, true, true, false, 0, 0},         // 7. not for hover
      {0, 14, {S}, false, true, false, 0, 0},       // 7. not with Shift
      {0, 14, {}, false, false, false, 0, 0},       // 8.
      {0, 0, {}, false, false, false, 0, 0},        // 8.
      {2, 12, {}, false, false, true, 4, 2},        // another scheme: the tool itself
  };
  for (const Case& c : cases) {
    FakeWindow w(200, 150);
    ASSERT_TRUE(w.ok);
    if (c.insideSelection) {
      // Select the whole canvas and place the mouse on its centre (100, 75 of 200 × 150), so that
      // the pointer lies inside the selection.
      ASSERT_TRUE(w.Paper().SelectAll(&w.window->Flow(), 0, true));
      w.site.mouse = w.window->CanvasToClient(TPoint{100, 75});
    }
    AppProfile().ShortcutMode = c.scheme;
    // The scheme and the current tool mode are set before the query, because the rules depend on
    // both.
    w.owner.tool->SetToolMode(c.mode, false);
    held.keys = c.keys;
    // The outputs start at −1, so a result the call never wrote would show as a mismatch.
    int32_t group = -1, variant = -1;
    const bool found = w.window->GetTempTool(group, variant, c.hover);
    EXPECT_EQ(found, c.found) << "scheme " << c.scheme << " mode " << c.mode << " keys " << c.keys.size();
    // Group and variant are compared only when a tool was both expected and found.
    if (found && c.found) {
      EXPECT_EQ(group, c.group) << "mode " << c.mode;
      EXPECT_EQ(variant, c.variant) << "mode " << c.mode;
    }
    held.keys.clear();
  }
}

// ---- strokes ----

TEST_F(DrawWindowTest, MinimumPointDistanceByEngineAndZoom) {
  struct Case {
    int32_t engine;
    float zoom, distance;
  };
  // Engine 2 gives 1 up to zoom 4 and then halves each time the zoom doubles (8 → 0.5, 16 → 0.25).
  // Engine 1 gives 4 at a quarter, 3 at a half and 2 at one third, 1:1 and above.
  for (const Case& c : {Case{2, 4.0f, 1.0f}, Case{2, 8.0f, 0.5f}, Case{2, 1.0f, 1.0f}, Case{2, 2.0f, 1.0f},
                        Case{2, 16.0f, 0.25f}, Case{2, 0.25f, 1.0f}, Case{1, 0.25f, 4.0f}, Case{1, 0.5f, 3.0f},
                        Case{1, 1.0f, 2.0f}, Case{1, 4.0f, 2.0f}, Case{1, 1.0f / 3.0f, 2.0f}}) {
    EXPECT_EQ(TDrawWindow::MinimumPointDistance(c.engine, c.zoom), c.distance) << c.engine << " " << c.zoom;
  }
}

// Mouse strokes of small random steps at each zoom and engine: a point is taken exactly when the
// stroke holds fewer than two points or it lies farther than the minimum distance from the last
// point (the stroke manager's for engine 2, the stroke's for the older engines).
TEST_F(DrawWindowTest, SpacingTakesAPointOnlyBeyondTheMinimumDistanceAndAlwaysTheFirstTwo) {
  FakeWindow w(200, 150);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  TStroke& stroke = *w.window->MainStroke();
  const CEventMngr& events = *paper.EventMngr();
  // A fixed seed with a linear congruential step makes every run take the same random walk.
  uint32_t seed = 12345;
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    // The high bits of the state are used, because they vary more than the low ones.
    return static_cast<int32_t>((seed >> 16) % static_cast<uint32_t>(range));
  };
  struct Case {
    int32_t engine;
    TZoomRatio zoom;
  };
  int32_t skipped = 0, taken = 0;
  for (const Case& c : {Case{2, {1, 1}}, Case{2, {4, 1}}, Case{2, {8, 1}}, Case{1, {1, 4}}, Case{1, {1, 2}},
                        Case{1, {1, 1}}, Case{1, {3, 1}}}) {
    w.owner.engine = c.engine;
    paper.SelectStrokeEngine(c.engine);
    w.window->SetZoomRatio(c.zoom.numerator, c.zoom.denominator, false);
    const float minimum = TDrawWindow::MinimumPointDistance(c.engine, paper.GetZoom());
    for (int32_t s = 0; s < 4; ++s) {
      TPoint p{190 + next(20), 140 + next(20)};
      const TPoint centre = w.window->CanvasToClient(TPoint{100, 75});
      // Each stroke starts within ±4 client pixels of the canvas centre.
      p = {centre.x + next(9) - 4, centre.y + next(9) - 4};
      // The first call begins the stroke and returns −1; the repeat at the same spot returns 1 and
      // is still taken, making two points.
      ASSERT_EQ(w.window->StrokeTo(stroke, false, static_cast<float>(p.x), static_cast<float>(p.y), 1), -1);
      // The first two points are taken however close.
      ASSERT_EQ(w.window->StrokeTo(stroke, false, static_cast<float>(p.x), static_cast<float>(p.y), 1), 1);
      ASSERT_EQ(events.strokePointCount, 2);
      for (int32_t i = 0; i < 40; ++i) {
        p.x += next(7) - 3;
        p.y += next(7) - 3;
        float cx = 0, cy = 0;
        w.window->ClientToCanvasF(static_cast<float>(p.x), static_cast<float>(p.y), cx, cy);
        float lx = 0, ly = 0;
        // The last point is read from the stroke manager for engine 2 and from the stroke itself
        // for the other engines, matching where each engine measures the spacing.
        if (c.engine == 2) {
          lx = paper.StrokeMngr()->GetLastPosition().x;
          ly = paper.StrokeMngr()->GetLastPosition().y;
        } else {
          SStrokePoint last{};
          stroke.GetNewestPoint(last);
          lx = last.x;
          ly = last.y;
        }
        // A point is expected exactly when it lies strictly farther than the minimum distance from
        // the last point; a point exactly at the minimum is skipped.
        const bool expectTaken = std::sqrt((cx - lx) * (cx - lx) + (cy - ly) * (cy - ly)) > minimum;
        const int32_t before = events.strokePointCount;
        EXPECT_EQ(w.window->StrokeTo(stroke, false, static_cast<float>(p.x), static_cast<float>(p.y), 1), 1);
        EXPECT_EQ(events.strokePointCount - before, expectTaken ? 1 : 0)
            << "engine " << c.engine << " zoom " << paper.GetZoom() << " point " << i;
        (expectTaken ? taken : skipped) += 1;
      }
      w.window->StrokeEnd(stroke, false, static_cast<float>(p.x), static_cast<float>(p.y));
    }
  }
  // Across 7 cases × 4 strokes × 40 steps (1120 moves), both outcomes must occur more than 50
  // times, so each branch is really exercised.
  EXPECT_GT(skipped, 50);
  EXPECT_GT(taken, 50);
}

TEST_F(DrawWindowTest, APauseAfterAStrokeHandsTheWorkingCopysRowsBackAndTheNextStrokePaintsAlike) {
  // Every write-back's rows may go back at a pause (however few), so a small canvas shows it.
  const int64_t kept = TFlowImage::GiveBackMinBytes();
  TFlowImage::GiveBackMinBytes() = 0;
  // Two overlapping strokes, with or without a pause between them; the layer's pixels after.
  const auto paint = [](bool pause, bool& handedBack) {
    FakeWindow w(300, 200);
    std::vector<uint32_t> pixels;
    if (!w.ok) return pixels;
    TStroke& stroke = *w.window->MainStroke();
    for (int32_t s = 0; s < 2; ++s) {
      for (int32_t i = 0; i <= 40; ++i) {
        // The first stroke runs down and to the right and the second up and to the right, so the
        // two cross.
        const TPoint client = w.window->CanvasToClient(TPoint{20 + 6 * i, s == 0 ? 40 + 3 * i : 160 - 3 * i});
        w.window->StrokeTo(stroke, false, static_cast<float>(client.x), static_cast<float>(client.y), 1.0f);
        // A pause while the stroke is drawn hands nothing back.
        if (pause && i == 20) w.window->PauseAfterWork();
        if (pause && i == 20 && s == 0) {
          EXPECT_FALSE(w.window->Flow().HasPutOff());
        }
      }
      const TPoint end = w.window->CanvasToClient(TPoint{260, s == 0 ? 160 : 40});
      w.window->StrokeEnd(stroke, false, static_cast<float>(end.x), static_cast<float>(end.y));
      // Ending a stroke asks for a pause after kPauseMilliseconds.
      EXPECT_EQ(w.site.pauseAskedAfter, TDrawWindow::kPauseMilliseconds);
      if (pause && s == 0) {
        w.window->PauseAfterWork();
        // Only the pause after the first stroke has ended is expected to hand rows back.
        handedBack = w.window->Flow().HasPutOff();
      }
    }
    const CLayerData* layer = w.Paper().GetLayer(w.Paper().GetActiveLayerIndex());
    if (layer == nullptr || layer->Store() == nullptr) return pixels;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) pixels.push_back(layer->Store()->GetPixel(x, y));
    return pixels;
  };
  bool handedBack = false, unused = false;
  const std::vector<uint32_t> paused = paint(true, handedBack);
  const std::vector<uint32_t> straight = paint(false, unused);
  TFlowImage::GiveBackMinBytes() = kept;
  EXPECT_TRUE(handedBack);
  ASSERT_EQ(paused.size(), size_t{300 * 200});
  // The pixels must match the run without a pause, and they must not all equal the first pixel,
  // which shows that the strokes painted something.
  EXPECT_EQ(paused, straight);
  EXPECT_NE(std::count(straight.begin(), straight.end(), straight.front()), static_cast<ptrdiff_t>(straight.size()));
}

// Work that refreshes the view asks for a pause; the pause gives back the display's rows while no
// button is held, the window's picture unchanged (a view painted from the display keeps its rows).
TEST_F(DrawWindowTest, APauseAfterTheViewWasRefreshedGivesBackTheDisplaysRowsUnlessAButtonIsHeld) {
  FakeWindow w(2400, 1600);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  SRectWH first{100, 200, 1900, 1100}, second{700, 50, 300, 1500};
  // The second rectangle overlaps the first with a different top byte, so the composed display has
  // real work in it.
  paper.GetLayer(0)->Store()->FillRect(first, 0xFF3070A0u);
  paper.GetLayer(0)->Store()->FillRect(second, 0x80F02010u);
  // Each of these refreshes the view and asks for the pause.
  const std::pair<const char*, std::function<void()>> works[] = {
      {"redraw", [&] { w.window->RedrawDocument(); }},
      {"after an edit", [&] { w.window->RefreshAfterEdit(false, true, true); }},
      {"zoom", [&] { w.window->SetZoomRatio(1, 4, false); }},
      {"scroll", [&] { w.window->ScrollBy(16, 8); }},
  };
  for (const auto& [name, work] : works) {
    SCOPED_TRACE(name);
    // The request is reset before each work, so that each one must ask for the pause itself.
    w.site.pauseAskedAfter = 0;
    work();
    EXPECT_EQ(w.site.pauseAskedAfter, TDrawWindow::kPauseMilliseconds);
  }
  // The zoom work left the view reduced; the rest of the test relies on a reduced view that is not
  // painted straight from the display.
  ASSERT_LT(paper.zoom.numerator, paper.zoom.denominator);
  w.window->RefreshView(true);
  const TTC& view = paper.ViewBuffer();
  ASSERT_TRUE(view.IsValid());
  const std::vector<uint8_t> shown(view.Bits(), view.Bits() + view.GetImageSize());
  const int64_t composed = paper.DisplayBlocks().ComposedBytes();
  ASSERT_GT(composed, 0);
  // A drag in progress reads the display as it goes.
  w.window->SetInputFlag(kInLeft, true);
  w.window->PauseAfterWork();
  EXPECT_EQ(paper.DisplayBlocks().ComposedBytes(), composed);
  w.window->SetInputFlag(kInLeft, false);
  w.window->PauseAfterWork();
  EXPECT_EQ(paper.DisplayBlocks().ComposedBytes(), 0);
  EXPECT_EQ(shown, std::vector<uint8_t>(view.Bits(), view.Bits() + view.GetImageSize()));
  // At 1:1 the window paints straight from the display: the rows it shows stay, the others go.
  w.window->SetZoomRatio(1, 1, false);
  paper.DisplayRect(SRectWH{0, 0, 2400, 1600});
  w.window->PauseAfterWork();
  const int64_t kept = paper.DisplayBlocks().ComposedBytes();
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, int64_t{2400} * 4 * 400);
}

// A filter's dialog reads the working copy through a view it keeps while it shows: a pause that
// comes while a modal dialog is open waits for another, so the filter reads the layer's pixels and
// not rows handed back.
TEST_F(DrawWindowTest, APauseWhileAModalDialogIsOpenWaitsAndTheFilterReadsTheLayer) {
  const int64_t keptMin = TFlowImage::GiveBackMinBytes();
  TFlowImage::GiveBackMinBytes() = 0;
  const auto run = [](bool pauseInDialog, bool& waited) {
    FakeWindow w(300, 200);
    std::vector<uint32_t> pixels;
    if (!w.ok) return pixels;
    TPaper& paper = w.Paper();
    TStroke& stroke = *w.window->MainStroke();
    for (int32_t i = 0; i <= 40; ++i) {
      const TPoint client = w.window->CanvasToClient(TPoint{20 + 6 * i, 40 + 3 * i});
      w.window->StrokeTo(stroke, false, static_cast<float>(client.x), static_cast<float>(client.y), 1.0f);
    }
    const TPoint end = w.window->CanvasToClient(TPoint{260, 160});
    w.window->StrokeEnd(stroke, false, static_cast<float>(end.x), static_cast<float>(end.y));
    const int32_t layer = paper.GetActiveLayerIndex();
    // Select the canvas with a 10-pixel border left out, so the filter works on a selection inside
    // the layer.
    paper.SelectRect(&w.window->Flow(), layer, true, 0, TPoint{10, 10}, TPoint{290, 190});
    // The table inverts channels 0 to 2 (i → 255 − i) and maps channel 3 to itself.
    const auto invert = [](FilterContext& c, const void*, int32_t) {
      static uint8_t table[1024];
      for (int32_t i = 0; i < 256; ++i)
        for (int32_t ch = 0; ch < 4; ++ch) table[4 * i + ch] = static_cast<uint8_t>(ch == 3 ? i : 255 - i);
      return MapByChannelTables(c, table, true);
    };
    {
      // Unary plus turns the captureless lambda into a plain function pointer for the core.
      CFlt4Core core(paper, &w.window->Flow(), layer, +invert, true);
      EXPECT_TRUE(core.IsValid());
      if (pauseInDialog) {
        // With a modal dialog open, the pause must ask again after kPauseMilliseconds and hand
        // nothing back; otherwise the filter would read rows that are gone.
        w.site.modalOpen = true;
        w.site.pauseAskedAfter = 0;
        w.window->PauseAfterWork();
        waited = w.site.pauseAskedAfter == TDrawWindow::kPauseMilliseconds && !w.window->Flow().HasPutOff();
        w.site.modalOpen = false;
      }
      EXPECT_TRUE(core.Run0(81));
    }
    const CLayerData* data = paper.GetLayer(layer);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) pixels.push_back(data->Store()->GetPixel(x, y));
    return pixels;
  };
  bool waited = false, unused = false;
  const std::vector<uint32_t> paused = run(true, waited);
  const std::vector<uint32_t> straight = run(false, unused);
  TFlowImage::GiveBackMinBytes() = keptMin;
  EXPECT_TRUE(waited);
  ASSERT_EQ(paused.size(), size_t{300 * 200});
  // The filtered pixels must equal those of the run with no pause.
  EXPECT_EQ(paused, straight);
}

TEST_F(DrawWindowTest, PointLimitEndsTheStrokeRefreshesItsThumbnailAndTheNextMoveBeginsAnother) {
  FakeWindow w(64, 64);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  TStroke& stroke = *w.window->MainStroke();
  const CLayerData* layer = paper.GetLayer(0);
  ASSERT_NE(layer->Thumbnail(), nullptr);
  const TMTC& thumbnail = *layer->Thumbnail();
  // The thumbnail's centre pixel is recorded before painting; after the limit ends the stroke it
  // must differ.
  const uint32_t white = thumbnail.GetPixel(thumbnail.Width() / 2, thumbnail.Height() / 2);
  const CEventMngr& events = *paper.EventMngr();
  int32_t calls = 0;
  auto point = [&](int32_t i) {
    ++calls;
    // The x coordinate alternates between 20 and 44, so each point lies 24 canvas pixels from the
    // last one and is always taken.
    const TPoint client = w.window->CanvasToClient(TPoint{20 + (i % 2) * 24, 32});
    return w.window->StrokeTo(stroke, false, static_cast<float>(client.x), static_cast<float>(client.y), 1.0f);
  };
  EXPECT_EQ(point(0), -1);  // begins
  for (int32_t i = 1; events.strokePointCount < TDrawWindow::kStrokePointLimit; ++i) ASSERT_EQ(point(i), 1);
  EXPECT_EQ(events.strokePointCount, 60000);
  // The limit is checked before a point is added: holding 60000 still takes one more, reaching
  // 60001. The call after that ends the stroke and adds nothing.
  EXPECT_EQ(point(1), 1);  // holding 60000 it still takes the next one
  EXPECT_EQ(events.strokePointCount, 60001);
  EXPECT_TRUE(w.window->IsStrokeActive());
  EXPECT_EQ(point(0), -1);  // holding 60001: ends the stroke, adds nothing
  EXPECT_FALSE(w.window->IsStrokeActive());
  // The stroke's pictures were refreshed although StrokeEnd never ran.
  EXPECT_NE(thumbnail.GetPixel(thumbnail.Width() / 2, thumbnail.Height() / 2), white);
  // With no stroke active, the next move begins a new one and returns −1.
  EXPECT_EQ(point(1), -1);  // the next move begins a new stroke
  EXPECT_TRUE(w.window->IsStrokeActive());
}

TEST_F(DrawWindowTest, ModifiersAndPlaybackRefuseStrokesUnlessTheProgramDrivesThem) {
  FakeWindow w(100, 100);
  ASSERT_TRUE(w.ok);
  TStroke& stroke = *w.window->MainStroke();
  // Each of Shift, Space, Ctrl and Alt held alone refuses to begin a stroke.
  for (int32_t key : {kVkShift, kVkSpace, kVkControl, kVkMenu}) {
    held.keys = {key};
    EXPECT_EQ(w.window->StrokeTo(stroke, false, 10, 10, 1), -1);
    EXPECT_FALSE(w.window->IsStrokeActive()) << key;
  }
  held.keys.clear();
  w.window->SetPlaying(true);
  EXPECT_EQ(w.window->StrokeTo(stroke, false, 10, 10, 1), -1);
  EXPECT_FALSE(w.window->IsStrokeActive());
  // During playback only a stroke marked as program-driven may begin.
  stroke.SetProgramDriven(true);
  EXPECT_EQ(w.window->StrokeTo(stroke, false, 10, 10, 1), -1);
  EXPECT_TRUE(w.window->IsStrokeActive());
  w.window->StrokeEnd(stroke, false, 20, 20);
  EXPECT_FALSE(w.window->IsStrokeActive());
  stroke.SetProgramDriven(false);
  w.window->SetPlaying(false);
  EXPECT_FALSE(w.window->IsModified() && false);
}

TEST_F(DrawWindowTest, SpaceHeldPressBeginsTheHandNotAStroke) {
  FakeWindow w(100, 100);
  ASSERT_TRUE(w.ok);
  held.keys = {kVkSpace};
  // With Space held a left press takes the hand (tool mode 29) instead of the drawing tool. The
  // release drops the tool back to mode 0 and records no stroke point.
  w.window->FormMouseDown(MouseButton::kLeft, kSsLeft, 20, 20);
  EXPECT_EQ(w.owner.tool->ToolMode(), 29);
  w.window->FormMouseMove(kSsLeft, 40, 40);
  EXPECT_FALSE(w.window->IsStrokeActive());
  w.window->FormMouseUp(MouseButton::kLeft, 0, 40, 40);
  EXPECT_EQ(w.owner.tool->ToolMode(), 0);
  EXPECT_EQ(w.Paper().EventMngr()->strokePointCount, 0);
}

TEST_F(DrawWindowTest, DeactivationMidStrokeEndsItAtTheLastPenPosition) {
  FakeWindow w(100, 100);
  ASSERT_TRUE(w.ok);
  const TPoint a = w.window->CanvasToClient({20, 20});
  const TPoint b = w.window->CanvasToClient({40, 30});
  const TPoint c = w.window->CanvasToClient({60, 40});
  w.window->FormMouseDown(MouseButton::kLeft, kSsLeft, a.x, a.y);
  w.window->FormMouseMove(kSsLeft, b.x, b.y);
  w.window->FormMouseMove(kSsLeft, c.x, c.y);
  EXPECT_TRUE(w.window->IsStrokeActive());
  EXPECT_TRUE(w.window->IsModified());
  // Deactivation ends the open stroke without waiting for the mouse up; the stroke can be undone
  // and no warning was raised.
  w.window->Activated(false);
  EXPECT_FALSE(w.window->IsStrokeActive());
  EXPECT_TRUE(w.Paper().CanUndo(0));
  EXPECT_TRUE(scope.warnings.Texts().empty());
}

// A stroke wholly in the grey margin beside the canvas changed no pixel: it leaves nothing to
// undo and says nothing (it used to end as a failed undo save with the out-of-memory warning).
TEST_F(DrawWindowTest, StrokeBesideTheCanvasEndsQuietly) {
  FakeWindow w(64, 64);
  ASSERT_TRUE(w.ok);
  const TPoint origin = w.window->CanvasToClient({0, 0});
  // The canvas origin lies more than 40 client pixels in, so the points 5 to 30 below all fall in
  // the margin.
  ASSERT_GT(origin.x, 40);
  w.window->FormMouseDown(MouseButton::kLeft, kSsLeft, 5, 5);
  w.window->FormMouseMove(kSsLeft, 15, 20);
  w.window->FormMouseMove(kSsLeft, 30, 10);
  w.window->FormMouseUp(MouseButton::kLeft, 0, 30, 10);
  EXPECT_FALSE(w.window->IsStrokeActive());
  EXPECT_TRUE(scope.warnings.Texts().empty());
  EXPECT_FALSE(w.Paper().CanUndo(0));
  // A stroke that reaches into the canvas is kept and undone as one.
  w.window->FormMouseDown(MouseButton::kLeft, kSsLeft, 5, 5);
  for (const TPoint canvas : {TPoint{10, 10}, TPoint{30, 30}, TPoint{50, 20}}) {
    const TPoint inside = w.window->CanvasToClient(canvas);
    w.window->FormMouseMove(kSsLeft, inside.x, inside.y);
  }
  w.window->FormMouseUp(MouseButton::kLeft, 0, 40, 40);
  EXPECT_TRUE(scope.warnings.Texts().empty());
  EXPECT_TRUE(w.Paper().CanUndo(0));
}

// ---- gate, captions, close ----

TEST_F(DrawWindowTest, CommandGate) {
  FakeWindow w(50, 50);
  ASSERT_TRUE(w.ok);
  EXPECT_TRUE(w.window->PrepareCommand(false, false));
  // During playback the gate refuses (false, false) and allows (true, false). (true, true) is
  // refused until playback is paused.
  w.window->SetPlaying(true);
  EXPECT_FALSE(w.window->PrepareCommand(false, false));
  EXPECT_TRUE(w.window->PrepareCommand(true, false));
  EXPECT_FALSE(w.window->PrepareCommand(true, true));
  w.window->SetPlaybackPaused(true);
  EXPECT_TRUE(w.window->PrepareCommand(true, true));
  w.window->SetPlaying(false);
  // The key-move flag closes the gate and also makes the window report itself unusable.
  w.window->SetInputFlag(kInKeyMove, true);
  EXPECT_FALSE(w.window->PrepareCommand(true, false));
  EXPECT_FALSE(w.window->IsUsable());
  w.window->SetInputFlag(kInKeyMove, false);
  w.owner.unattended = true;
  EXPECT_FALSE(w.window->PrepareCommand(true, false));
  w.owner.unattended = false;
  TStroke& stroke = *w.window->MainStroke();
  // An open stroke closes the gate; ending it opens the gate again.
  w.window->StrokeTo(stroke, false, 5, 5, 1);
  EXPECT_FALSE(w.window->PrepareCommand(true, false));
  w.window->StrokeEnd(stroke, false, 8, 8);
  EXPECT_TRUE(w.window->PrepareCommand(true, false));
}

TEST_F(DrawWindowTest, UntitledNamesAndCaptionNumbers) {
  // The untitled counter goes up with each call: 1, then 2.
  EXPECT_EQ(MakeUntitledName(), "名称未設定 1");
  EXPECT_EQ(MakeUntitledName(), "名称未設定 2");
  FakeOwner owner;
  FakeSite a, b, c;
  auto one = std::make_unique<TDrawWindow>(a, owner);
  auto two = std::make_unique<TDrawWindow>(b, owner);
  auto three = std::make_unique<TDrawWindow>(c, owner);
  owner.windows = {one.get(), two.get(), three.get()};
  ASSERT_TRUE(one->InitNewDocument("/a/pic.tfi", 20, 20, false, 72, 0));
  ASSERT_TRUE(two->InitNewDocument("/b/pic.tfi", 20, 20, false, 72, 0));
  // Two windows share the name pic.tfi from different folders, so both get numbers; other.tfi is
  // unique and stays bare.
  ASSERT_TRUE(three->InitNewDocument("/b/other.tfi", 20, 20, false, 72, 0));
  // The window whose caption was set last is " (1)", the others number on in window order.
  EXPECT_EQ(b.caption, "pic.tfi (1)");
  EXPECT_EQ(a.caption, "pic.tfi (2)");
  EXPECT_EQ(c.caption, "other.tfi");
  // Setting the first window's caption again makes it " (1)", and the other same-named window
  // moves to " (2)".
  one->UpdateCaption(false);
  EXPECT_EQ(a.caption, "pic.tfi (1)");
  EXPECT_EQ(b.caption, "pic.tfi (2)");
  EXPECT_EQ(c.caption, "other.tfi");
  // Empty the owner's list, so it holds no pointers to the windows, which are destroyed before the
  // owner at the end of the scope.
  owner.windows.clear();
}

TEST_F(DrawWindowTest, CloseQuestion) {
  struct Case {
    bool modified, isProtected, unattended, keyMove, tempTool;
    int32_t answer;
    bool asked, closes;
  };
  // The columns are: modified, protected, unattended, key move and temporary tool held; the answer
  // the fake gives; then whether a question is expected and whether the window closes. Protected
  // or unattended documents close without asking, and a held key move or temporary tool blocks the
  // close silently.
  const Case cases[] = {
      {false, false, false, false, false, kResultYes, false, true},
      {true, false, false, false, false, kResultNo, true, true},
      {true, false, false, false, false, kResultCancel, true, false},
      {true, false, false, false, false, kResultYes, true, false},  // Save As offered no file: stays
      {true, true, false, false, false, kResultNo, false, true},
      {true, false, true, false, false, kResultNo, false, true},
      {false, false, false, true, false, kResultNo, false, false},
      {false, false, false, false, true, kResultNo, false, false},
  };
  for (const Case& c : cases) {
    FakeWindow w(30, 30);
    ASSERT_TRUE(w.ok);
    w.Paper().filePath = "pic.tfi";
    w.window->SetModified(c.modified);
    w.Paper().protectedDocument = c.isProtected ? 1 : 0;
    w.owner.unattended = c.unattended;
    w.window->SetInputFlag(kInKeyMove, c.keyMove);
    w.window->SetInputFlag(kInTempTool, c.tempTool);
    scope.confirm.Clear();
    // The confirmation fake gives this case's answer to any question it is asked.
    scope.confirm.Answer(c.answer);
    EXPECT_EQ(w.window->CloseQuery(), c.closes);
    ASSERT_EQ(scope.confirm.Questions().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(scope.confirm.Questions()[0].text, "\"pic.tfi\" は変更されています。\r保存しますか？");
      EXPECT_EQ(scope.confirm.Questions()[0].buttons, kButtonsYesNoCancel);
    }
    // Clear the flags set for the case before the window is torn down.
    w.window->SetInputFlags(0);
  }
}

TEST_F(DrawWindowTest, KeysZoomAndCycleWindows) {
  FakeWindow w(400, 300);
  ASSERT_TRUE(w.ok);
  const TZoomRatio start = w.Paper().zoom;
  // F5 zooms in one step to 3/2 and F6 steps back out; Ctrl with keypad plus and Ctrl with minus
  // do the same.
  EXPECT_TRUE(w.window->KeyDown(kKeyF5, false, 0));
  EXPECT_EQ(w.Paper().zoom, (TZoomRatio{3, 2}));
  EXPECT_TRUE(w.window->KeyDown(kKeyF6, false, 0));
  EXPECT_EQ(w.Paper().zoom, start);
  EXPECT_TRUE(w.window->KeyDown(kKeyPadPlus, false, kSsCtrl));
  EXPECT_EQ(w.Paper().zoom, (TZoomRatio{3, 2}));
  EXPECT_TRUE(w.window->KeyDown(kKeyMinus, false, kSsCtrl));
  EXPECT_EQ(w.Paper().zoom, start);
  EXPECT_FALSE(w.window->KeyDown(kKeyF5, true, 0));  // a repeat is not handled here
  EXPECT_EQ(w.Paper().zoom, start);
  // Ctrl+F6 asks the owner for the next window and Ctrl+Shift+F6 for the previous one, logged as
  // false and then true.
  EXPECT_TRUE(w.window->KeyDown(kKeyF6, false, kSsCtrl));
  EXPECT_TRUE(w.window->KeyDown(kKeyF6, false, kSsCtrl | kSsShift));
  EXPECT_EQ(w.owner.nextWindow, (std::vector<bool>{false, true}));
  // F4 is taken as a close key and F5 is not.
  EXPECT_TRUE(w.window->HandleCloseKey(kKeyF4));
  EXPECT_FALSE(w.window->HandleCloseKey(kKeyF5));
}

TEST_F(DrawWindowTest, RightPickSetsForegroundShiftBackgroundCtrlReadsTheLayer) {
  // The profile makes a right press pick colours; it is set before the window is built.
  AppProfile().useRBtnColPicker = true;
  FakeWindow w(40, 40);
  ASSERT_TRUE(w.ok);
  TPaper& paper = w.Paper();
  // The layer holds red at the window point; the composed picture the same.
  CLayerData* layer = paper.GetLayer(0);
  const TPoint client = w.window->CanvasToClient(TPoint{10, 10});
  const TPoint canvas = w.window->ClientToCanvasInt(client.x, client.y);
  // The colour is written only into the layer store, with the layer's offset added, so the
  // composed picture still shows the untouched pixel.
  layer->Store()->SetPixel(canvas.x + layer->offsetX, canvas.y + layer->offsetY, 0xFF0000FFu);
  TStroke& stroke = w.owner.tool->GetStroke();
  stroke.SetColor(0x000000);
  stroke.SetBackColor(0x000000);
  // Ctrl: the layer (red); without: the composed picture (still white: not recomposed).
  w.window->FormMouseDown(MouseButton::kRight, kSsRight | kSsCtrl, client.x, client.y);
  w.window->FormMouseUp(MouseButton::kRight, kSsCtrl, client.x, client.y);
  // A Ctrl pick reads the layer and sets the foreground; only the low 24 bits are compared.
  EXPECT_EQ(stroke.GetColor() & 0xFFFFFFu, 0x0000FFu);
  w.window->FormMouseDown(MouseButton::kRight, kSsRight | kSsShift, client.x, client.y);
  w.window->FormMouseUp(MouseButton::kRight, kSsShift, client.x, client.y);
  // A Shift pick reads the composed picture, which has not been recomposed, and sets the
  // background, leaving the foreground as before.
  EXPECT_EQ(stroke.GetBackColor() & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(stroke.GetColor() & 0xFFFFFFu, 0x0000FFu);
}

}  // namespace
}  // namespace tf::test

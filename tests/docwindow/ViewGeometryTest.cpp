// The document window's view arithmetic, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "docwindow/ViewGeometry.h"
#include "paper/Paper.h"

namespace tf {
namespace {

// Builds view inputs with the same margin on both axes and 16-pixel scroll bars; the margin
// defaults to 640.
SViewInputs Inputs(int32_t cw, int32_t ch, int32_t n, int32_t d, int32_t w, int32_t h, int32_t margin = 640) {
  SViewInputs in;
  in.canvasWidth = cw;
  in.canvasHeight = ch;
  in.zoomNumerator = n;
  in.zoomDenominator = d;
  in.clientWidth = w;
  in.clientHeight = h;
  in.marginX = margin;
  in.marginY = margin;
  in.horizontalBarHeight = 16;
  in.verticalBarWidth = 16;
  return in;
}

TEST(ViewGeometryTest, ScrollBarsOverZoomsAndSizes) {
  struct Case {
    int32_t cw, ch, n, d, w, h;
    int32_t maxH, maxV, large, small;
  };
  // The maximum is the truncated zoomed canvas plus two margins, e.g. 801 / 3 = 267 + 1280. The
  // large step is (client - 16) x d / n, e.g. 384 x 3 / 2 = 576. The small step is trunc(10 x n /
  // d), e.g. 20 / 3 gives 6.
  const Case cases[] = {
      {800, 600, 1, 1, 400, 300, 800 + 1280, 600 + 1280, 384, 10},
      {800, 600, 2, 1, 400, 300, 1600 + 1280, 1200 + 1280, 192, 20},
      {800, 600, 1, 2, 400, 300, 400 + 1280, 300 + 1280, 768, 5},
      {801, 601, 1, 3, 400, 300, 267 + 1280, 200 + 1280, 1152, 3},
      {800, 600, 16, 1, 400, 300, 12800 + 1280, 9600 + 1280, 24, 160},
      {1000, 1000, 2, 3, 400, 400, 666 + 1280, 666 + 1280, 576, 6},
  };
  for (const Case& c : cases) {
    SScrollBarGeometry h, v;
    ComputeScrollBars(Inputs(c.cw, c.ch, c.n, c.d, c.w, c.h), h, v);
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d));
    EXPECT_EQ(h.maximum, c.maxH);
    EXPECT_EQ(v.maximum, c.maxV);
    EXPECT_EQ(h.page, c.w);
    EXPECT_EQ(v.page, c.h);
    EXPECT_EQ(h.largeStep, c.large);
    EXPECT_EQ(h.smallStep, c.small);
    EXPECT_EQ(v.smallStep, c.small);
    // Each bar runs along one edge and is 16 pixels shorter than that edge, so the bars do not
    // overlap the corner.
    EXPECT_EQ(h.top, c.h - 16);
    EXPECT_EQ(h.length, c.w - 16);
    EXPECT_EQ(v.left, c.w - 16);
    EXPECT_EQ(v.length, c.h - 16);
    // The largest position is the maximum minus the page, e.g. 2080 - 400 = 1680.
    EXPECT_EQ(h.MaxPosition(), c.maxH - c.w);
  }
}

// Below zoom 1/10 trunc(10 z) is 0, and a client under 17 pixels makes the page step 0 or less:
// the arrows and pages would not move the view.
TEST(ViewGeometryTest, ScrollStepsAreAtLeastOneAtSmallZoomsAndTinyClients) {
  // Each case would otherwise give a step of 0 or less: zooms of 1/16 and 1/12 give trunc(10 z) =
  // 0, and clients of 16, 10, 3 and 0 pixels give page steps of 0 or below.
  for (const auto& [n, d, w] : {std::tuple{1, 16, 400}, std::tuple{1, 12, 400}, std::tuple{1, 1, 16},
                                std::tuple{1, 1, 3}, std::tuple{16, 1, 10}, std::tuple{1, 16, 0}}) {
    SScrollBarGeometry h, v;
    ComputeScrollBars(Inputs(500, 500, n, d, w, w), h, v);
    EXPECT_GE(h.smallStep, 1) << n << "/" << d << " client " << w;
    EXPECT_GE(h.largeStep, 1) << n << "/" << d << " client " << w;
    EXPECT_GE(v.smallStep, 1);
    EXPECT_GE(v.largeStep, 1);
  }
}

TEST(ViewGeometryTest, FarRightStopsAtTheLargestPositionAndTheStripCoversTheRest) {
  // Canvas 300 at 2:1, client 500, margin 640: maximum 600 + 1280 = 1880, largest position 1380.
  const SViewInputs in = Inputs(300, 200, 2, 1, 500, 400);
  // Position 5000 is past the end and is clamped to 1880 - 500 = 1380.
  const SScrollPlacement p = PlaceScrollPosition(in, 5000, 0);
  EXPECT_EQ(p.positionX, 1380);
  // The canvas ends at client x = 600 + 640 - 1380 = -140... it starts at origin trunc(740 / 2).
  EXPECT_EQ(p.clientOffset.x, 0);
  EXPECT_EQ(p.canvasOrigin.x, 370);
  // a + margin + w = 2520 reaches the maximum: the strip from w + 1880 - 2520 = -140 to 500.
  EXPECT_EQ(p.marginRight.left, -140);
  EXPECT_EQ(p.marginRight.right, 500);
  EXPECT_EQ(p.marginRight.bottom, 400);
  // At the left end the canvas starts inside the client.
  const SScrollPlacement left = PlaceScrollPosition(in, 600, 0);
  // Position 600 is 40 short of the 640 margin, so the canvas starts 40 pixels into the client,
  // and that same strip is the left margin.
  EXPECT_EQ(left.clientOffset.x, 40);
  EXPECT_EQ(left.canvasOrigin.x, 0);
  EXPECT_EQ(left.marginLeft.right, 40);
  EXPECT_EQ(left.marginLeft.bottom, 400);
  // Below 1:1 no strips.
  const SScrollPlacement small = PlaceScrollPosition(Inputs(300, 200, 1, 2, 500, 400), 10, 10000);
  EXPECT_EQ(small.marginLeft.right - small.marginLeft.left, 0);
  EXPECT_EQ(small.marginBottom.bottom - small.marginBottom.top, 0);
  // The offset is the margin minus the position, 640 - 10 = 630.
  EXPECT_EQ(small.clientOffset.x, 630);
}

TEST(ViewGeometryTest, AtExactlyOneToOneTheMarginStripsAreGiven) {
  // Canvas 300 x 200 at 1:1 in a 500 x 400 client, margin 640: maxima 1580 and 1480, largest
  // positions 1080 both.
  const SViewInputs in = Inputs(300, 200, 1, 1, 500, 400);
  const SScrollPlacement near = PlaceScrollPosition(in, 600, 0);
  EXPECT_EQ(near.marginLeft, (TRect{0, 0, 40, 400}));
  // The top strip covers the whole 640-pixel margin, reaching past the 400-pixel client height.
  EXPECT_EQ(near.marginTop, (TRect{0, 0, 500, 640}));
  const SScrollPlacement far = PlaceScrollPosition(in, 5000, 5000);
  EXPECT_EQ(far.positionX, 1080);
  EXPECT_EQ(far.positionY, 1080);
  // 1080 + 640 + 500 = 2220 reaches 1580: the strip from 500 + 1580 - 2220 = -140.
  EXPECT_EQ(far.marginRight, (TRect{-140, 0, 500, 400}));
  // 1080 + 640 + 400 = 2120 reaches 1480: from 400 + 1480 - 2120 = -240.
  EXPECT_EQ(far.marginBottom, (TRect{0, -240, 500, 400}));
}

TEST(ViewGeometryTest, CentringPositionsAndPlacement) {
  // trunc(100 x 2 - 401 / 2 + 0.5) = 0, plus the 640 margin.
  EXPECT_EQ(ScrollPositionCentring(100.0f, 2.0f, 401, 640), static_cast<int32_t>(200.0f - 200.5f + 0.5f) + 640);
  EXPECT_EQ(ScrollPositionCentring(0.0f, 1.0f, 400, 640), -199 + 640);  // trunc(-199.5)
  EXPECT_EQ(ScrollPositionAt(100.7f, 1.0f, 401, 640), 100 + 640 - 200);
  // Integer halves: (2000 - 301) / 2 = 849, then 32 less. In the line below, 2001 / 2 = 1000 and
  // 601 / 2 = 300.
  EXPECT_EQ(PlaceCanvasPosition(2000, 301), (2000 - 301) / 2 - 32);
  EXPECT_EQ(RecentrePosition(2001, 601), 1000 - 300 - 32);
}

TEST(ViewGeometryTest, FitZoomWithAnglesAndWithoutEnlarging) {
  struct Case {
    int32_t cw, ch, w, h;
    float degrees;
    bool enlarge;
    int32_t n, d;
  };
  // The room is the client less 80 on each axis (500 x 400), and the tighter side sets the ratio,
  // e.g. 400 / 1000 for a 500 x 1000 extent. Without enlarging, a small canvas stays at 1:1.
  const Case cases[] = {
      {1000, 500, 580, 480, 0, true, 500, 1000},   // width-bound: 500 / 1000
      {500, 1000, 580, 480, 0, true, 400, 1000},   // height-bound
      {1000, 500, 580, 480, 90, true, 400, 1000},  // turned: 500 x 1000
      {100, 100, 580, 480, 0, true, 400, 100},     // enlarges to fit
      {100, 100, 580, 480, 0, false, 1, 1},        // not above 1:1
      {100, 100, 580, 480, 45, true, 400, 141},    // extent trunc(141.42 + 0.5)
  };
  for (const Case& c : cases) {
    int32_t n = 0, d = 0;
    const float radians = static_cast<float>(c.degrees * std::numbers::pi / 180.0);
    ASSERT_TRUE(FitZoomRatio(c.cw, c.ch, c.w, c.h, radians, c.enlarge, n, d));
    EXPECT_EQ(n, c.n) << c.cw << "x" << c.ch << " at " << c.degrees;
    EXPECT_EQ(d, c.d) << c.cw << "x" << c.ch << " at " << c.degrees;
  }
  int32_t n = 7, d = 7;
  // A zero-width canvas fails and leaves the outputs as they were.
  EXPECT_FALSE(FitZoomRatio(0, 100, 500, 500, 0, true, n, d));
  EXPECT_EQ(n, 7);
}

TEST(ViewGeometryTest, DeltasRoundTripUnderRotation) {
  for (float degrees : {0.0f, 30.0f, 90.0f, 135.0f, 200.0f, 333.0f}) {
    const float a = static_cast<float>(degrees * std::numbers::pi / 180.0);
    for (float z : {0.25f, 1.0f, 3.0f}) {
      for (const auto& [dx, dy] : {std::pair{40, 0}, std::pair{-25, 70}, std::pair{300, -120}}) {
        const TPoint c = ClientDeltaToCanvas(dx, dy, z, std::sin(a), std::cos(a));
        const TPoint back = CanvasDeltaToClient(c.x, c.y, z, std::sin(a), std::cos(a));
        // Each way truncates: the trip comes back within a zoomed pixel and a bit.
        EXPECT_NEAR(back.x, dx, z * 1.5f + 1.0f) << degrees << " " << z;
        EXPECT_NEAR(back.y, dy, z * 1.5f + 1.0f) << degrees << " " << z;
      }
    }
  }
  // With no rotation (sine 0, cosine 1) at zoom 2, 10 client pixels are 5 canvas pixels. In the
  // next line, a quarter turn at zoom 1 sends a client y of 10 to a canvas x of -10.
  EXPECT_EQ(ClientDeltaToCanvas(10, 0, 2.0f, 0.0f, 1.0f).x, 5);
  EXPECT_EQ(ClientDeltaToCanvas(0, 10, 1.0f, 1.0f, 0.0f).x, -10);
}

TEST(ViewGeometryTest, WindowFitAndCascade) {
  SFitWindowInputs in;
  in.zoomedWidth = 300;
  in.zoomedHeight = 200;
  in.frameWidth = 4;
  in.frameHeight = 4;
  in.captionHeight = 20;
  in.mainClientWidth = 1000;
  in.mainClientHeight = 700;
  in.left = 900;
  in.top = 650;
  const SFitWindowResult r = FitWindowRect(in);
  // Width is two frames plus 80 plus the zoomed size, 8 + 80 + 300 = 388. Height adds the 20-pixel
  // caption, giving 308.
  EXPECT_EQ(r.width, 8 + 80 + 300);
  EXPECT_EQ(r.height, 20 + 8 + 80 + 200);
  // The rectangle at left 900 would end at 1288, so it is moved left to 1000 - 388 = 612. Its top
  // likewise becomes 700 - 308 = 392.
  EXPECT_EQ(r.left, 1000 - r.width);  // moved back inside
  EXPECT_EQ(r.top, 700 - r.height);
  in.zoomedWidth = 5000;
  in.zoomedHeight = 5000;
  in.left = in.top = 0;
  const SFitWindowResult big = FitWindowRect(in);
  // A window larger than the main client is limited to 4 pixels short of it in each direction.
  EXPECT_EQ(big.width, 996);
  EXPECT_EQ(big.height, 696);
  SCascade cascade;
  std::vector<int32_t> lefts;
  // Each slot moves 24 pixels from the base of 10.
  for (int32_t count = 2; count < 12; ++count) lefts.push_back(cascade.Next(count, 10).x);
  // Counts 2..6 take slots 0..4, count 7 restarts at 0, then 1, 2, 3, 4.
  EXPECT_EQ(lefts, (std::vector<int32_t>{10, 34, 58, 82, 106, 10, 34, 58, 82, 106}));
  SCascade full;
  for (int32_t i = 0; i < 7; ++i) full.Next(2, 0);
  EXPECT_EQ(full.counter, 0);  // back to 0 after slot 6
}

TEST(ViewGeometryTest, AutoScrollDeltas) {
  // Inside the client there is no scrolling. Within 16 pixels of an edge the delta is 4 per pixel
  // of depth into that band, and it is capped at 64 (16 x 4) beyond the edge, pointing back toward
  // the inside.
  EXPECT_EQ(AutoScrollDelta({100, 100}, 400, 300).x, 0);
  EXPECT_EQ(AutoScrollDelta({5, 100}, 400, 300).x, 44);  // (16 - 5) x 4
  EXPECT_EQ(AutoScrollDelta({-50, 100}, 400, 300).x, 64);
  EXPECT_EQ(AutoScrollDelta({500, 320}, 400, 300).x, -64);
  EXPECT_EQ(AutoScrollDelta({500, 320}, 400, 300).y, -64);
  // The right band begins at 383, so x = 390 gives (383 - 390) x 4 = -28.
  EXPECT_EQ(AutoScrollDelta({390, 100}, 400, 300).x, -28);  // (383 - 390) x 4
}

}  // namespace
}  // namespace tf

// The older stroke engines on a document: step and dab counts against an independent step
// model, the dabs of every pen type, blur2, the joint point of engine 0, a negative minimum size,
// replay; and the older stream's commands, one table each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/PixelUndo.h"
#include "document/SelectionOutline.h"
#include "events/EventStream.h"
#include "paint/OldDabs.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "raster/ChannelShapes.h"
#include "paper/PaperTestSupport.h"
#include "support/TestRng.h"

namespace tf::test {
namespace {

// Canvas size shared by every document here: each layer is made kW by kH, and Checksum and the
// pixel comparisons loop over exactly this area.
constexpr int32_t kW = 64;
constexpr int32_t kH = 48;

// A document of several opaque random layers with its window and stroke.
struct OldDocument {
  // Builds a document, adds layers until there are the given number, and sets every pixel of every
  // layer from one seeded generator with alpha forced to 0xFF. Two documents built with the same
  // count and seed therefore start pixel for pixel equal, which the replay test relies on.
  explicit OldDocument(int32_t layers = 2, uint64_t seed = 1) {
    window.stroke = &stroke;
    TPaper& paper = window.Paper();
    // The call takes kH before kW, in that order.
    EXPECT_TRUE(paper.NewDocumentWithSlots("o", &window.Flow(), kH, kW));
    for (int32_t i = 1; i < layers; ++i) EXPECT_GE(paper.Layers().AddLayer(kW, kH, true, 255, true, 0), 0);
    XorShiftRng rng(seed);
    for (int32_t l = 0; l < paper.GetLayerCount(); ++l)
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          paper.GetLayer(l)->Store()->SetPixel(x, y, static_cast<uint32_t>(rng.Next()) | 0xFF000000u);
    // The top layer is made active and the stroke aims at it, so in the default two-layer document
    // the tests read the painted pixels from layer 1.
    paper.SelectLayer(&window.Flow(), paper.GetLayerCount() - 1);
    stroke.SetLayerIndex(paper.GetLayerCount() - 1);
    stroke.SetRawPoints(true);
  }
  TPaper& Paper() { return window.Paper(); }
  TFlowImage& Flow() { return window.Flow(); }
  // A stroke whose one painted segment runs from a to b at pressure 1 (the engines paint the
  // segment between the two points before the newest).
  bool Segment(float ax, float ay, float bx, float by, bool record = false) {
    TPaper& paper = Paper();
    if (!paper.BeginStroke(&Flow(), stroke, record, ax, ay, 1)) return false;
    paper.StrokeTo(&Flow(), stroke, record, 0, ax, ay, 1);
    paper.StrokeTo(&Flow(), stroke, record, 0, bx, by, 1);
    paper.StrokeTo(&Flow(), stroke, record, 0, bx, by, 1);
    return true;
  }
  // Closes the open stroke. The changed rectangle it reports is thrown away.
  bool End(bool record = false) {
    SRectWH rect{};
    return Paper().EndStroke(&Flow(), stroke, record, rect, 0);
  }
  uint32_t StorePixel(int32_t layer, int32_t x, int32_t y) {
    return Paper().GetLayer(layer)->Store()->GetPixel(x, y);
  }
  // An FNV-1a style 64-bit hash over every pixel of every layer, taken in layer, row, column
  // order. Tests compare it before and after a call to show that nothing changed, or that
  // something did.
  uint64_t Checksum() {
    uint64_t h = 1469598103934665603ull;
    for (int32_t l = 0; l < Paper().GetLayerCount(); ++l)
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) h = (h ^ StorePixel(l, x, y)) * 1099511628211ull;
    return h;
  }

  // The window is given a pointer to this struct's stroke in the constructor, so a document must
  // not be copied or moved.
  HeadlessDocumentWindow window;
  TStroke stroke{0};
};

class OlderEnginesTest : public ::testing::Test {
 protected:
  // Pixel writers are reset before and after each test, so a colour writer changed in one test
  // cannot leak into the next.
  void SetUp() override { ResetPixelWriters(); }
  void TearDown() override { ResetPixelWriters(); }
  PaperTestScope scope;
};

// The step model of engine 1 for one segment of pressure 1: steps and dab count.
struct StepModel {
  int64_t steps;
  int64_t dabs;
};
// Predicts engine 1's step and dab counters for one segment at pressure 1. Steps are the ceiling
// of the longer axis, and they are doubled when the size is below t2. Dabs fall on every
// interval-th step from step 0, so the count is ceil(steps / interval). Example, the width-1 pen:
// 30 pixels gives n = 30; size 1 < t1 = 8 gives interval 1; size 1 < t2 = 2 gives n = 60; so 60
// steps and 60 dabs.
StepModel Engine1Model(const TStroke& s, double dx, double dy, int32_t t1, int32_t t2, double ratio) {
  const double h = std::max(std::fabs(dx), std::fabs(dy));
  int64_t n = static_cast<int64_t>(std::ceil(h));
  const double w = s.GetWidth();
  double size = w;
  if (s.GetIfSize()) {
    // The negated test also catches NaN. Cases pass -1 or 0 to fall back to the stroke's MIN /
    // 100. At pressure 1 the result is w * ratio + (w - w * ratio), which is the width again.
    if (!(ratio > 0)) ratio = s.GetMin() / 100.0;
    size = w * ratio + (w - w * ratio) * 1.0;
  }
  // The interval comes from the width, not from the size.
  int64_t interval = static_cast<int64_t>(std::ceil(s.GetSpacing() * w));
  if (size < t1) interval = 1;
  if (size < t2) n *= 2;
  return StepModel{n, (n + interval - 1) / interval};
}

// Each case takes a fresh document. t1 and t2 are the case's thresholds, so 0 turns a threshold
// off. The eraser at 3.5 sits above t2 = 3 and is not doubled, while the eraser at 2.5 is doubled.
TEST_F(OlderEnginesTest, Engine1StepsAndDabsFollowTheSpacingAndSizeThresholds) {
  struct Case {
    const char* name;
    uint8_t type;
    float width;
    bool ifSize;
    float min;
    float dx, dy;
    int32_t t1, t2;
    double ratio;
  } cases[] = {
      {"airbrush spaced by WIDTH", 5, 10, false, 0, 30, 0, 0, 0, -1},
      {"pen of width 1 with size: every step, steps doubled", 0, 1, true, 50, 30, 0, 8, 2, -1},
      {"pen of width 20", 0, 20, false, 0, 0, -25, 8, 2, -1},
      {"eraser below threshold 1", 3, 3.5f, false, 0, 30, 0, 4, 3, 1},
      {"eraser below threshold 2", 3, 2.5f, false, 0, 30, 0, 4, 3, 1},
      {"watercolour with size", 1, 30, true, 10, 20, 15, 0, 0, 0.333},
      {"a segment shorter than a pixel", 5, 6, false, 0, 0.5f, 0.2f, 0, 0, -1},
  };
  for (const Case& k : cases) {
    OldDocument d;
    d.stroke.SetPenType(k.type);
    d.stroke.SetWidth(k.width);
    d.stroke.SetIfSize(k.ifSize);
    d.stroke.SetMin(k.min);
    // Every case starts at (10, 20), so only dx and dy matter to the model.
    ASSERT_TRUE(d.Segment(10, 20, 10 + k.dx, 20 + k.dy)) << k.name;
    const StepModel model = Engine1Model(d.stroke, k.dx, k.dy, k.t1, k.t2, k.ratio);
    EXPECT_EQ(d.stroke.GetStepCounter(), model.steps) << k.name;
    EXPECT_EQ(d.stroke.GetDabCounter(), model.dabs) << k.name;
    // 1 means x is the major axis. A tie such as dx = 20, dy = 15 does not arise, but |dx| = |dy|
    // would count as x.
    EXPECT_EQ(d.Paper().strokeMajorAxis, std::fabs(k.dx) >= std::fabs(k.dy) ? 1 : 0) << k.name;
    EXPECT_TRUE(d.End()) << k.name;
  }
}

TEST_F(OlderEnginesTest, Engine1AirbrushDabsLieWhereTheModelPutsThem) {
  OldDocument d;
  d.stroke.SetPenType(5);
  d.stroke.SetWidth(4);
  d.stroke.SetOpacity(0.75f);
  d.stroke.SetColor(0x00336699u);
  // The reference starts as layer 1's own pixels. Pixels no dab reaches must then match the
  // working copy as well, not just the dabbed ones.
  TMTC reference(d.Flow().Image().Width(), d.Flow().Image().Height());
  d.Paper().GetLayer(1)->Store()->CopyAllToImage(reference, 0, 0, 255, false);
  ASSERT_TRUE(d.Segment(10.25f, 12, 30.25f, 19));
  // Model: from the start plus half a pixel, one step per major-axis pixel, a dab every
  // ceil(spacing * WIDTH) steps at the stroke's opacity.
  const double dx = 20, dy = 7;
  const int64_t interval = static_cast<int64_t>(std::ceil(d.stroke.GetSpacing() * 4.0));
  double x = 10.25 + 0.5, y = 12 + 0.5;
  // dx = 20 is the major axis, so there are 20 steps. Each step advances dx / 20 = 1 and dy / 20 =
  // 0.35.
  for (int64_t i = 0; i < 20; ++i) {
    if (i % interval == 0)
      AirDab(reference, 0x00336699u, static_cast<float>(x), static_cast<float>(y), 4.0f, 0.75f);
    x += dx / 20;
    y += dy / 20;
  }
  for (int32_t py = 0; py < kH; ++py)
    for (int32_t px = 0; px < kW; ++px)
      ASSERT_EQ(d.Flow().Image().GetPixel(px, py), reference.GetPixel(px, py)) << px << "," << py;
  EXPECT_TRUE(d.End());
}

// With size on, the dabs grow from the stroke's smallest size, WIDTH * MIN / 100 at pressure 0, to
// WIDTH at pressure 1, along the segment's pressures (raised to GAMMA): an airbrush segment from
// low to high pressure against the same model.
TEST_F(OlderEnginesTest, Engine1AirbrushSizesRampFromTheStrokesMinimum) {
  // Each case gives MIN in percent, GAMMA, and the pressures at the start and end points.
  const struct {
    float min, gamma, pa, pb;
  } cases[] = {{30, 1, 0, 0.5f}, {50, 1, 0.25f, 1}, {20, 2, 0, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min);
    OldDocument d;
    d.stroke.SetPenType(5);
    d.stroke.SetWidth(12);
    d.stroke.SetIfSize(true);
    d.stroke.SetIfTransparency(false);
    d.stroke.SetMin(c.min);
    d.stroke.SetGamma(c.gamma);
    d.stroke.SetOpacity(1.0f);
    d.stroke.SetColor(0x00336699u);
    TMTC reference(d.Flow().Image().Width(), d.Flow().Image().Height());
    d.Paper().GetLayer(1)->Store()->CopyAllToImage(reference, 0, 0, 255, false);
    const float ax = 10.25f, ay = 14, bx = 50.25f, by = 30;
    TPaper& paper = d.Paper();
    // The stroke is driven by hand rather than through Segment because the two ends carry
    // different pressures. The points are still sent as a, a, b, b.
    ASSERT_TRUE(paper.BeginStroke(&d.Flow(), d.stroke, false, ax, ay, c.pa));
    paper.StrokeTo(&d.Flow(), d.stroke, false, 0, ax, ay, c.pa);
    paper.StrokeTo(&d.Flow(), d.stroke, false, 0, bx, by, c.pb);
    paper.StrokeTo(&d.Flow(), d.stroke, false, 0, bx, by, c.pb);
    // Model: 40 steps along x from the start plus half a pixel; size = WIDTH * MIN / 100 plus the
    // rest of WIDTH times the pressure; a dab every ceil(spacing * WIDTH) steps.
    const double w = 12, sMin = w * (c.min / 100.0), range = w - sMin;
    // Both end pressures are raised to GAMMA before the ramp. For example, pb = 0.75 at GAMMA 2
    // gives p1 = 0.5625.
    const double p0 = std::pow(static_cast<double>(c.pa), static_cast<double>(c.gamma));
    const double p1 = std::pow(static_cast<double>(c.pb), static_cast<double>(c.gamma));
    // dx = 40 and dy = 16, so x is the major axis, which gives the 40 steps below.
    const double dx = double{bx} - ax, dy = double{by} - ay;
    const int64_t steps = 40;
    // Held at one step at least, so the modulo below never divides by zero.
    const int64_t interval = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(d.stroke.GetSpacing() * w)));
    double x = ax + 0.5, y = ay + 0.5, p = p0;
    for (int64_t i = 0; i < steps; ++i) {
      if (i % interval == 0)
        AirDab(reference, 0x00336699u, static_cast<float>(x), static_cast<float>(y),
               static_cast<float>(sMin + range * p), 1.0f);
      x += dx / 40;
      y += dy / 40;
      // The pressure moves linearly per step and is clamped to [0, 1]. With MIN 30 and WIDTH 12,
      // sMin = 3.6 and range = 8.4, so at p = 0.5 the dab is 7.8 wide.
      p = std::clamp(p + (p1 - p0) / 40, 0.0, 1.0);
    }
    // The count of differing pixels is reported as one number rather than failing on the first
    // mismatch.
    int32_t differing = 0;
    for (int32_t py = 0; py < kH; ++py)
      for (int32_t px = 0; px < kW; ++px)
        if (d.Flow().Image().GetPixel(px, py) != reference.GetPixel(px, py)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(d.End());
  }
}

// The pen's dabs in the working channel against a model: from the start plus half a pixel, one
// step per major-axis pixel (half a pixel below size 2), a dab every step below size 8; below size
// 3 a disc of rows and one of columns; from the sixth dab on one span disc across the major axis,
// before it a round dot.
TEST_F(OlderEnginesTest, Engine1PenDabsLieWhereTheModelPutsThem) {
  struct Case {
    const char* name;
    float width;
    float ax, ay, bx, by;
  } cases[] = {
      {"width 1.5: halved steps, rows and columns", 1.5f, 10.25f, 12, 30.25f, 19},
      {"width 2.5: rows and columns", 2.5f, 8, 30.5f, 14, 10.5f},
      {"width 6 along x: dots, then column spans", 6, 10.25f, 12, 40.25f, 21},
      {"width 6 along y: dots, then row spans", 6, 20.5f, 6, 29.5f, 40},
      {"width 12 spaced by width", 12, 12, 20, 52, 26},
  };
  for (const Case& k : cases) {
    OldDocument d;
    d.stroke.SetPenType(0);
    d.stroke.SetWidth(k.width);
    d.stroke.SetIfSize(false);
    // The pen's dabs are compared in the working channel, not in the image.
    const TChannel& work = d.Flow().WorkChannel();
    TChannel model(work.Width(), work.Height());
    ASSERT_TRUE(d.Segment(k.ax, k.ay, k.bx, k.by)) << k.name;
    const double dx = double{k.bx} - k.ax, dy = double{k.by} - k.ay;
    const bool alongX = std::fabs(dx) >= std::fabs(dy);
    const double h = std::max(std::fabs(dx), std::fabs(dy));
    int64_t n = static_cast<int64_t>(std::ceil(h));
    // Unit steps along the major axis: one of sx, sy is ±1 and the other is the slope.
    double sx = dx / h, sy = dy / h;
    const float size = k.width;
    // The interval is taken in double precision (a spacing of 1/6 and WIDTH 12 give 3, not 2).
    const int64_t interval =
        size < 8 ? 1 : static_cast<int64_t>(std::ceil(static_cast<double>(d.stroke.GetSpacing()) * size));
    // Below size 2 the same distance is covered in half-pixel steps. Width 1.5 over dx = 20 gives
    // 40 steps of 0.5 pixel.
    if (size < 2) {
      n *= 2;
      sx /= 2;
      sy /= 2;
    }
    double x = k.ax + 0.5, y = k.ay + 0.5;
    int64_t dabs = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (i % interval == 0) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Small sizes stamp both a row disc and a column disc at every dab.
        if (size < 3) {
          SpanDiscRows(model, 255, true, fx, fy, size, 1.0f);
          SpanDiscColumns(model, 255, true, fx, fy, size, 1.0f);
        } else if (dabs > 4) {
          if (alongX)
            SpanDiscColumns(model, 255, true, fx, fy, size, 1.0f);
          else
            SpanDiscRows(model, 255, true, fx, fy, size, 1.0f);
        } else {
          DrawRoundDot(model, 255, true, fx, fy, size, 1.0f, true);
        }
        ++dabs;
      }
      x += sx;
      y += sy;
    }
    // The dab count is checked first, so a wrong count fails before the pixel comparison runs.
    ASSERT_EQ(d.stroke.GetDabCounter(), dabs) << k.name;
    int32_t differing = 0;
    for (int32_t py = 0; py < work.Height(); ++py)
      for (int32_t px = 0; px < work.Width(); ++px)
        if (work.GetPixel(px, py) != model.GetPixel(px, py)) ++differing;
    EXPECT_EQ(differing, 0) << k.name;
    EXPECT_TRUE(d.End()) << k.name;
  }
}

// Pen types 0 to 8, each on a document with its own seed, with nonzero effect, env and speed so
// that every type's parameters take part.
TEST_F(OlderEnginesTest, EveryPenTypePaintsAndRestoresTheColourWriter) {
  for (uint8_t type = 0; type < 9; ++type) {
    OldDocument d(2, 3 + type);
    d.stroke.SetPenType(type);
    d.stroke.SetWidth(6);
    d.stroke.SetEffect(60);
    d.stroke.SetEnv(40);
    d.stroke.SetSpeed(10);
    d.stroke.SetColor(0x00FF0000u);
    const uint64_t before = d.Checksum();
    ASSERT_TRUE(d.Segment(12, 12, 40, 30));
    // The colour writer is read after the first segment. A further segment must leave it where it
    // was.
    const PixelOp writer = GetColourWriter();
    d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 50, 30, 1);
    EXPECT_EQ(GetColourWriter(), writer) << int{type};
    EXPECT_TRUE(d.End()) << int{type};
    // blur2 paints nothing under engine 1; every other type changes the layer.
    if (type == 4)
      EXPECT_EQ(d.Checksum(), before);
    else
      EXPECT_NE(d.Checksum(), before) << int{type};
  }
}

TEST_F(OlderEnginesTest, ARecordedEngine1StrokeReplaysIdentically) {
  // Same count and seed, so a and b start identical. Only a records.
  OldDocument a(2, 9), b(2, 9);
  for (OldDocument* d : {&a, &b}) {
    d->stroke.SetPenType(0);
    d->stroke.SetWidth(5);
    d->stroke.SetIfSize(true);
    d->stroke.SetMin(20);
    d->stroke.SetIfTransparency(true);
    d->stroke.SetColor(0x00204080u);
  }
  XorShiftRng rng(4);
  // Twelve random points inside the canvas, x in 5..54 and y in 5..42, with pressures from 0 to 1.
  std::vector<SStrokePoint> points;
  for (int i = 0; i < 12; ++i)
    points.push_back({static_cast<float>(5 + rng.Next() % 50), static_cast<float>(5 + rng.Next() % 38),
                      static_cast<float>(rng.Next() % 101) / 100.0f});
  // Record the stroke in a.
  CEventMngr& events = *a.Paper().EventMngr();
  // The stream position is taken before the stroke, so the walk below sees only this stroke's
  // packets.
  const uint32_t from = events.writePos();
  ASSERT_TRUE(a.Paper().BeginStroke(&a.Flow(), a.stroke, true, 30, 30, 0.5f));
  for (const SStrokePoint& p : points) a.Paper().StrokeTo(&a.Flow(), a.stroke, true, 0, p.x, p.y, p.pressure);
  EXPECT_TRUE(a.End(true));
  // Replay into b the points the stream holds, read from its bytes.
  std::vector<SStrokePoint> recorded;
  // Only point packets are read; every other frame is skipped. The callback returns true for each
  // frame.
  events.walkPackets(from, events.writePos(), [&](const SPacketFrame& frame) {
    if (frame.header.cls != kPcPointsMore && frame.header.cls != kPcPointsLast) return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(frame.length));
    events.readAt(frame.payloadPos, bytes.data(), static_cast<uint32_t>(frame.length));
    // Each recorded point is 12 bytes: x, y and pressure as 4-byte floats in that order. Fewer
    // than 12 trailing bytes are ignored.
    for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
      SStrokePoint p{};
      std::memcpy(&p.x, &bytes[at], 4);
      std::memcpy(&p.y, &bytes[at + 4], 4);
      std::memcpy(&p.pressure, &bytes[at + 8], 4);
      recorded.push_back(p);
    }
    return true;
  });
  ASSERT_EQ(recorded.size(), points.size() + 1);  // the begin point first
  ASSERT_TRUE(
      b.Paper().BeginStroke(&b.Flow(), b.stroke, false, recorded[0].x, recorded[0].y, recorded[0].pressure));
  for (size_t i = 1; i < recorded.size(); ++i)
    b.Paper().StrokeTo(&b.Flow(), b.stroke, false, 0, recorded[i].x, recorded[i].y, recorded[i].pressure);
  EXPECT_TRUE(b.End(false));
  EXPECT_EQ(a.Checksum(), b.Checksum());
  // A third document from the same seed shows the stroke really changed pixels, so the equal
  // checksums are not two untouched documents.
  OldDocument untouched(2, 9);
  EXPECT_NE(a.Checksum(), untouched.Checksum());
}

TEST_F(OlderEnginesTest, Engine0StepsIncludeBothEndsSoSegmentsShareTheirJointPoint) {
  // Engine 0 steps trunc(length) + 1 times from the start point, so a segment's last step and
  // the next segment's first both fall on their joint point; a segment of length 0 is one step.
  struct Case {
    const char* name;
    uint8_t type;
    float width;
    // Each expected step count is multiplied by factor.
    int64_t factor;  // 2 where the steps double
  } cases[] = {
      {"eraser", 3, 3.5f, 1}, {"eraser below 3: doubled", 3, 2.5f, 2}, {"pen below 2: doubled", 0, 1.5f, 2},
      {"blur", 2, 10, 1},     {"airbrush paints nothing", 5, 10, 1},
  };
  for (const Case& k : cases) {
    OldDocument d;
    // Engine 0 is selected before the stroke is set up, and it applies to this document only.
    UseStrokeEngine0(d.Paper());
    d.stroke.SetPenType(k.type);
    d.stroke.SetWidth(k.width);
    ASSERT_TRUE(d.Segment(10, 10, 40, 10)) << k.name;
    // Two zero-length segments (the begin point twice), then 30 pixels.
    EXPECT_EQ(d.stroke.GetStepCounter(), k.factor * (1 + 1 + 31)) << k.name;
    d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 40, 20, 1);
    d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 40, 20, 1);
    // Once more at the joint (length 0), then 10 pixels down from it.
    EXPECT_EQ(d.stroke.GetStepCounter(), k.factor * (1 + 1 + 31 + 1 + 11)) << k.name;
    EXPECT_TRUE(d.End()) << k.name;
  }
  // With a dab every step the joint point is dabbed by both segments: the eraser clears it.
  OldDocument d;
  UseStrokeEngine0(d.Paper());
  d.stroke.SetPenType(3);
  d.stroke.SetWidth(3.5f);
  ASSERT_TRUE(d.Segment(10, 10, 40, 10));
  d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 40, 20, 1);
  d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 40, 20, 1);
  EXPECT_TRUE(d.End());
  // The neutral colour of blend mode 0 is compared on RGB only. The eraser's alpha is not checked.
  const uint32_t neutral = GetBlendModeNeutralColor(0) & 0xFFFFFFu;
  EXPECT_EQ(d.StorePixel(1, 40, 10) & 0xFFFFFFu, neutral);
  EXPECT_EQ(d.StorePixel(1, 40, 20) & 0xFFFFFFu, neutral);
}

TEST_F(OlderEnginesTest, NegativeMinimumSizeStillGivesADabIntervalOfOneStep) {
  // A minimum of -100 % makes the size at pressure 0 come out at -WIDTH: the interval formula
  // then gives 0 (a division by zero) unless it is held at one step.
  OldDocument d;
  UseStrokeEngine0(d.Paper());
  d.stroke.SetPenType(0);
  d.stroke.SetWidth(10);
  d.stroke.SetIfSize(true);
  d.stroke.SetMin(-100);
  ASSERT_TRUE(d.Paper().BeginStroke(&d.Flow(), d.stroke, false, 10, 10, 0));
  d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 30, 10, 1);
  EXPECT_TRUE(d.Paper().StrokeTo(&d.Flow(), d.stroke, false, 0, 30, 10, 1));
  EXPECT_EQ(d.stroke.GetStepCounter(), 2 * (1 + 21));  // doubled: the size at pressure 0 is below 2
  EXPECT_TRUE(d.End());
  // Engine 1 with the same stroke.
  OldDocument e;
  e.stroke.SetPenType(0);
  e.stroke.SetWidth(10);
  e.stroke.SetIfSize(true);
  e.stroke.SetMin(-100);
  ASSERT_TRUE(e.Paper().BeginStroke(&e.Flow(), e.stroke, false, 10, 10, 0));
  e.Paper().StrokeTo(&e.Flow(), e.stroke, false, 0, 30, 10, 1);
  EXPECT_TRUE(e.Paper().StrokeTo(&e.Flow(), e.stroke, false, 0, 30, 10, 1));
  EXPECT_GT(e.stroke.GetDabCounter(), 0);
  EXPECT_TRUE(e.End());
}

// NaN and infinite coordinates and a null working copy are each refused. The checksum shows no
// layer was touched before the refusal.
TEST_F(OlderEnginesTest, PointsThatAreNotFiniteAreRefused) {
  OldDocument d;
  d.stroke.SetPenType(3);
  d.stroke.SetWidth(4);
  const uint64_t before = d.Checksum();
  EXPECT_FALSE(
      d.Paper().RenderSegmentOld(&d.Flow(), d.stroke, 1, SStrokePoint{NAN, 1, 1}, SStrokePoint{5, 5, 1}));
  EXPECT_FALSE(
      d.Paper().RenderSegmentOld(&d.Flow(), d.stroke, 1, SStrokePoint{1, 1, 1}, SStrokePoint{INFINITY, 5, 1}));
  EXPECT_FALSE(d.Paper().RenderSegmentOld(nullptr, d.stroke, 1, SStrokePoint{1, 1, 1}, SStrokePoint{5, 5, 1}));
  EXPECT_FALSE(d.Paper().BeginStroke(&d.Flow(), d.stroke, false, NAN, 3, 1));
  EXPECT_EQ(d.Checksum(), before);
}

// Pen type 4 under engine 0 with a segment along y = 20.
TEST_F(OlderEnginesTest, Blur2CoverageBlursTheViewThroughTheChannel) {
  OldDocument d;
  UseStrokeEngine0(d.Paper());
  d.stroke.SetPenType(4);
  d.stroke.SetWidth(5);
  ASSERT_TRUE(d.Segment(20, 20, 40, 20));
  // Engine 0 leaves coverage; the view's rebuild turned it into the blur of the store.
  EXPECT_GT(d.Flow().WorkChannel().GetPixel(30, 20), 1);
  EXPECT_NE(d.Flow().Image().GetPixel(30, 20) & 0xFFFFFFu, d.StorePixel(1, 30, 20) & 0xFFFFFFu);
  EXPECT_EQ(d.Flow().Image().GetPixel(5, 5), d.StorePixel(1, 5, 5));
  EXPECT_TRUE(d.End());
  // After End the coverage at that point reads 0.
  EXPECT_EQ(d.Flow().WorkChannel().GetPixel(30, 20), 0);
}

// ---------------------------------------------------------------------------------------------
// Commands of the older stream

TEST_F(OlderEnginesTest, DrawLinePaintsAStraightStrokeThroughEngine0) {
  // x1 defaults to 50. Only the first case overrides it, with an end point no canvas reaches.
  struct Case {
    const char* name;
    int32_t layer;
    bool ok;
    int32_t x1 = 50;
  } cases[] = {{"an end point no canvas reaches", 1, false, INT32_MAX},
               {"the top layer", 1, true},
               {"below 0", -1, false},
               {"above the top", 2, false}};
  for (const Case& k : cases) {
    OldDocument d;  // layer 1 keeps its own pixel undo, as the layers of an older document do
    UseStrokeEngine0(d.Paper());
    d.stroke.SetPenType(3);
    d.stroke.SetWidth(3.5f);
    // DrawLine paints on the stroke's layer. This document has layers 0 and 1, so -1 and 2 are out
    // of range.
    d.stroke.SetLayerIndex(k.layer);
    const uint64_t before = d.Checksum();
    // A horizontal eraser line from (5, 10) to (x1, 10).
    EXPECT_EQ(d.Paper().DrawLine(&d.Flow(), d.stroke, 0, 5, 10, k.x1, 10), k.ok) << k.name;
    // Whether it is accepted or refused, no stroke is left open on the window.
    EXPECT_FALSE(d.window.strokeActive) << k.name;
    if (!k.ok) {
      EXPECT_EQ(d.Checksum(), before) << k.name;
      continue;
    }
    const uint32_t neutral = GetBlendModeNeutralColor(0) & 0xFFFFFFu;
    // Both ends and a middle point of the line are neutral on RGB.
    for (const int32_t x : {5, 20, 50})
      EXPECT_EQ(d.StorePixel(k.layer, x, 10) & 0xFFFFFFu, neutral) << k.name << x;
  }
}

TEST_F(OlderEnginesTest, FillRegionFillsTheSlotOrTheWholeStore) {
  // 25 layers, so index 24 exists and 25 is past the end. The same document serves every case, so
  // each case takes its own checksum before the fill.
  OldDocument d(25);
  TSelectMng* slots = d.Paper().SelectMngr();
  ASSERT_NE(slots, nullptr);
  struct Case {
    const char* name;
    int32_t layer;
    bool empty;
    bool ok;
  } cases[] = {
      {"empty region: whole store at alpha 255", 3, true, true},
      {"polygon region", 4, false, true},
      {"layer 24 is beyond the older stream", 24, true, false},
      {"below 0", -1, true, false},
      {"beyond the layers", 25, true, false},
  };
  const TPoint square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
  for (const Case& k : cases) {
    const uint64_t before = d.Checksum();
    // Slot 0 is emptied each time. Only the polygon case adds the square from (10, 10) to (30,
    // 30).
    slots->ClearSlot(0);
    if (!k.empty) {
      ASSERT_TRUE(slots->AddPolygon(0, square, 0, 4));
    }
    const uint32_t colour = 0x00123456u;  // alpha 0: the fill of an empty region ORs in 255
    EXPECT_EQ(d.Paper().FillRegion(&d.Flow(), *slots->GetCurrentSlot(), colour, k.layer), k.ok) << k.name;
    if (!k.ok) {
      EXPECT_EQ(d.Checksum(), before) << k.name;
    } else if (k.empty) {
      // Two opposite corners and a middle point stand for the whole store.
      for (const TPoint p : {TPoint{0, 0}, TPoint{63, 47}, TPoint{20, 20}})
        EXPECT_EQ(d.StorePixel(k.layer, p.x, p.y), 0xFF123456u) << k.name;
      EXPECT_EQ(d.Flow().Image().GetPixel(5, 5), 0xFF123456u) << "the working copy follows";
    } else {
      // (20, 20) lies inside the square and (40, 40) outside it. Only RGB is compared for the
      // polygon fill.
      EXPECT_EQ(d.StorePixel(k.layer, 20, 20) & 0xFFFFFFu, 0x123456u) << k.name;
      EXPECT_NE(d.StorePixel(k.layer, 40, 40) & 0xFFFFFFu, 0x123456u) << k.name;
    }
  }
}

TEST_F(OlderEnginesTest, ClearAndFillRectangles) {
  struct Case {
    const char* name;
    bool clear;
    int32_t layer;
    SRectWH rect;
    bool ok;
  } cases[] = {
      {"clear: neutral colour at alpha 255", true, 1, {4, 5, 10, 6}, true},
      {"fill: colour, alpha kept", false, 1, {4, 5, 10, 6}, true},
      {"clear clipped at the store's corner", true, 0, {-5, -5, 10, 10}, true},
      {"fill outside the store changes nothing", false, 0, {100, 100, 5, 5}, true},
      {"negative width refused", true, 1, {4, 5, -3, 6}, false},
      {"layer 24 refused", false, 24, {0, 0, 5, 5}, false},
  };
  for (const Case& k : cases) {
    // Each case takes a fresh 25-layer document.
    OldDocument d(25);
    // Half-transparent pixels show whether alpha is kept.
    SRectWH all{0, 0, kW, kH};
    // Only layers 0 and 1 are set to alpha 0x40. The cases that succeed use those two layers, so
    // outside pixels must keep 0x40.
    for (int32_t l = 0; l < 2; ++l) d.Paper().GetLayer(l)->Store()->SetAlphaRect(all, 0x40);
    const uint64_t before = d.Checksum();
    const bool ok = k.clear ? d.Paper().ClearRectOld(&d.Flow(), k.layer, k.rect)
                            : d.Paper().FillRectOld(&d.Flow(), k.layer, k.rect, 0x00ABCDEFu);
    EXPECT_EQ(ok, k.ok) << k.name;
    if (!k.ok) {
      EXPECT_EQ(d.Checksum(), before) << k.name;
      continue;
    }
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // The rectangle {-5, -5, 10, 10} counts as covering 0..4 here, so the clear is checked as
        // clipped to the store. The rectangle at (100, 100) covers no pixel, so the whole layer
        // must stay at 0x40.
        const bool inside = x >= k.rect.left && x < k.rect.left + k.rect.width && y >= k.rect.top &&
                            y < k.rect.top + k.rect.height;
        const uint32_t p = d.StorePixel(k.layer, x, y);
        // Outside: alpha untouched. Clear: the neutral colour at alpha 255. Fill: the colour with
        // the old alpha 0x40 kept.
        if (!inside)
          ASSERT_EQ(p >> 24, 0x40u) << k.name;
        else if (k.clear)
          ASSERT_EQ(p, GetBlendModeNeutralColor(0) | 0xFF000000u) << k.name;
        else
          ASSERT_EQ(p, 0x40ABCDEFu) << k.name;
      }
  }
}

TEST_F(OlderEnginesTest, PolygonsAreTracedFilledAndTheSlotCleared) {
  // A right triangle with legs from 5 to 40. (12, 12) lies inside it; (40, 40) lies past its
  // hypotenuse, since 40 + 40 > 45.
  const TPoint triangle[] = {{5, 5}, {40, 5}, {5, 40}};
  struct Case {
    const char* name;
    bool clear;
    int32_t layer;
    int32_t available, count;
    bool ok;
  } cases[] = {
      {"fill", false, 1, 3, 3, true},
      {"clear", true, 1, 3, 3, true},
      {"more points claimed than given", false, 1, 2, 3, false},
      {"no points", true, 1, 0, 0, false},
      {"layer 24", false, 24, 3, 3, false},
  };
  for (const Case& k : cases) {
    OldDocument d(25);
    TSelectMng* slots = d.Paper().SelectMngr();
    const uint64_t before = d.Checksum();
    // available is the number of points given and count the number claimed. Claiming 3 of 2, or 0,
    // is refused.
    const bool ok = k.clear
                        ? d.Paper().ClearPolygonOld(&d.Flow(), k.layer, 0, triangle, k.available, k.count, slots)
                        : d.Paper().FillPolygonOld(&d.Flow(), k.layer, 0x00FEDCBAu, 0, triangle, k.available,
                                                   k.count, nullptr);
    EXPECT_EQ(ok, k.ok) << k.name;
    // The current slot reads empty after each call, whether fill or clear, accepted or refused.
    EXPECT_TRUE(slots->IsSlotEmpty(slots->CurrentIndex())) << k.name;
    if (!k.ok) {
      EXPECT_EQ(d.Checksum(), before) << k.name;
      continue;
    }
    const uint32_t expected = k.clear ? GetBlendModeNeutralColor(0) & 0xFFFFFFu : 0xFEDCBAu;
    EXPECT_EQ(d.StorePixel(k.layer, 12, 12) & 0xFFFFFFu, expected) << k.name;
    EXPECT_NE(d.StorePixel(k.layer, 40, 40) & 0xFFFFFFu, expected) << k.name;
  }
}

TEST_F(OlderEnginesTest, ClearLayerUndoEmptiesTheLayersOwnUndo) {
  // Three layers. Layer 1 has its own pixel undo and layer 0 has none.
  OldDocument d(3);
  CLayerData* layer = d.Paper().GetLayer(1);
  ASSERT_TRUE(layer->HasOwnUndo());
  // One saved rectangle makes that undo non-empty, so the clear has something to remove.
  ASSERT_TRUE(layer->SaveRectOwnUndo(SRectWH{0, 0, 8, 8}));
  ASSERT_TRUE(layer->OwnUndo()->CanUndo());
  EXPECT_TRUE(d.Paper().ClearLayerUndoOld(1));
  EXPECT_FALSE(layer->OwnUndo()->CanUndo());
  // A layer with no undo of its own still answers true. Indexes past the end or below 0 answer
  // false.
  EXPECT_TRUE(d.Paper().ClearLayerUndoOld(0));  // a layer without its own undo
  EXPECT_FALSE(d.Paper().ClearLayerUndoOld(3));
  EXPECT_FALSE(d.Paper().ClearLayerUndoOld(-1));
}

TEST_F(OlderEnginesTest, ToggleSoloVisibility) {
  struct Case {
    const char* name;
    std::vector<uint8_t> visible;
    int32_t layer;
    std::vector<uint8_t> after;
  } cases[] = {
      {"a visible layer hides and shows every other", {1, 0, 1, 0}, 2, {1, 1, 0, 1}},
      {"a hidden layer shows only itself", {1, 0, 1, 1}, 1, {0, 1, 0, 0}},
      {"out of range", {1, 0, 1, 1}, 4, {1, 0, 1, 1}},
  };
  for (const Case& k : cases) {
    OldDocument d(4);
    for (int32_t i = 0; i < 4; ++i) d.Paper().GetLayer(i)->visible = k.visible[static_cast<size_t>(i)];
    // The call answers true just when the index is below the layer count of 4.
    EXPECT_EQ(d.Paper().ToggleSoloVisibility(k.layer), k.layer < 4) << k.name;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(d.Paper().GetLayer(i)->visible, k.after[static_cast<size_t>(i)]) << k.name;
  }
}

TEST_F(OlderEnginesTest, MergeVisibleOld) {
  struct Case {
    const char* name;
    std::vector<uint8_t> visible;
    std::vector<uint8_t> modes;
    bool merged;
    int32_t layersAfter;
  } cases[] = {
      {"three visible of one mode around a hidden one", {1, 0, 1, 1}, {0, 0, 0, 0}, true, 2},
      {"two visible of different modes", {1, 1, 0, 0}, {0, 1, 0, 0}, false, 4},
      {"one visible", {0, 1, 0, 0}, {0, 0, 0, 0}, false, 4},
  };
  for (const Case& k : cases) {
    // Four layers, each given a mode offset from kModeNormal and opacity 200. The top layer is
    // then made opaque, with an opaque green block at 8..13.
    OldDocument d(4);
    for (int32_t i = 0; i < 4; ++i) {
      d.Paper().GetLayer(i)->visible = k.visible[static_cast<size_t>(i)];
      d.Paper().GetLayer(i)->blendMode = static_cast<uint8_t>(kModeNormal + k.modes[static_cast<size_t>(i)]);
      d.Paper().GetLayer(i)->opacity = 200;
    }
    SRectWH block{8, 8, 6, 6};
    d.Paper().GetLayer(3)->opacity = 255;
    d.Paper().GetLayer(3)->Store()->FillRect(block, 0xFF00FF00u);
    // Layer 2 is made active before the merge, so the check below shows the active index moves to
    // 0.
    d.Paper().SelectLayer(&d.Flow(), 2);
    const uint64_t before = d.Checksum();
    // In these cases the merge happens only when at least two layers are visible and all of them
    // share one mode. Otherwise the checksum shows nothing changed.
    EXPECT_EQ(d.Paper().MergeVisibleOld(&d.Flow()), k.merged) << k.name;
    // Three visible layers become one and the hidden one stays, leaving 2.
    EXPECT_EQ(d.Paper().GetLayerCount(), k.layersAfter) << k.name;
    if (!k.merged) {
      EXPECT_EQ(d.Checksum(), before) << k.name;
      continue;
    }
    EXPECT_EQ(d.Paper().GetActiveLayerIndex(), 0) << k.name;
    EXPECT_EQ(d.Paper().GetLayer(0)->opacity, 255) << k.name;
    // The merged layer is at index 0 with opacity 255, and the hidden layer follows it at index 1.
    EXPECT_EQ(d.Paper().GetLayer(1)->visible, 0) << "the hidden layer stays";
    // The opaque top layer's block shows through in the merged layer.
    EXPECT_EQ(d.StorePixel(0, 10, 10) & 0xFFFFFFu, 0x00FF00u) << k.name;
  }
}

}  // namespace
}  // namespace tf::test

// TPaper: the older stroke engines and the commands of the older event stream.
//
// Engine 1 steps along the segment between the stroke's two newest points and lays the dab of
// the pen type at the spaced steps; engine 0, which only replays recordings of the older version,
// has its own stepping and its own dabs. Both paint the working copy of the stroke's layer: pen
// and blur2 into the coverage channel, the other pen types into the working image through the
// pixel writers. Dabs that swap the colour writer restore it when they leave, also on failure.
//
// The older stream's own commands (a straight line, fills of region slots, rectangles and
// polygons, a solo-visibility toggle, the merge of the visible layers) come last.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerDraw.h"
#include "document/SelectionOutline.h"
#include "paint/CoverageComposite.h"
#include "paint/OldDabs.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/ViewRender.h"
#include "platform/Debug.h"
#include "raster/ChannelShapes.h"
#include "raster/Drawing.h"
#include "raster/SafeConvert.h"

namespace tf {

namespace {

// Pen types of the older engines.
enum OldPenType : uint8_t {
  kOldPen = 0,
  kOldWatercolour = 1,
  kOldBlur = 2,
  kOldEraser = 3,
  // Blur2 has no dab in engine 1 (its row is OldDabNone); engine 0 paints it into the coverage
  // channel.
  kOldBlur2 = 4,
  kOldAirbrush = 5,
  // The rub pen's row draws with OldDabFingertip.
  kOldRubPen = 6,
  kOldDarken = 7,
  kOldLighten = 8,
};
// Pen types at or above this count paint nothing. Engine 1 then returns true with the step
// skipped.
constexpr uint8_t kOldPenTypeCount = 9;

// Layers the older stream's fill and clear commands reach.
constexpr int32_t kOldStreamLayerLimit = 23;

// What a dab of engine 1 draws with: the paper, its working copy, the stroke.
struct DabContext {
  TPaper& paper;
  TFlowImage& flow;
  TStroke& stroke;
};
using OldDab = void (*)(DabContext& c, float x, float y, float factor, float size);

const CBlockVMTC* StrokeStore(const DabContext& c) {
  // This returns the store of the layer the stroke paints, or null when that layer or its store is
  // missing.
  const CLayerData* layer = c.paper.GetLayer(c.paper.GetStrokeLayer(c.stroke));
  return layer != nullptr ? layer->Store() : nullptr;
}

void OldDabPen(DabContext& c, float x, float y, float factor, float size) {
  TChannel& channel = c.flow.WorkChannel();
  // Below size 3, a dab draws both row and column spans. After the first four dabs, it draws spans
  // along one direction only. strokeMajorAxis 0 (a y-major segment in engine 1) gives rows, so the
  // spans lie across the direction of travel. The first dabs are round dots.
  if (size < 3.0f) {
    SpanDiscRows(channel, 255, true, x, y, size, factor);
    SpanDiscColumns(channel, 255, true, x, y, size, factor);
  } else if (c.stroke.GetDabCounter() > 4) {
    if (c.paper.strokeMajorAxis == 0)
      SpanDiscRows(channel, 255, true, x, y, size, factor);
    else
      SpanDiscColumns(channel, 255, true, x, y, size, factor);
  } else {
    DrawRoundDot(channel, 255, true, x, y, size, factor, true);
  }
}

// The watercolour's paint colour for a dab: the mixing colour toward the stroke colour by the
// travelled distance, then toward the environment, which follows the four samples' mean by at
// most maxStep per dab.
uint32_t WatercolourPaint(TStroke& stroke, const TMTC& image, float x, float y, float reach, bool symmetric,
                          float maxStep, int32_t envWeight) {
  // The blend toward the stroke colour grows with the distance travelled. For example, speed 5 and
  // width 10 give a product of 100, and a distance of 25 gives t 0.25, a weight of 63. A zero
  // product counts as fully arrived.
  const double product = static_cast<double>(stroke.GetSpeed()) * stroke.GetWidth() * 2.0;
  const double t = product == 0.0 ? 1.0 : std::min(1.0, stroke.GetDistance() / product);
  uint32_t paint = stroke.GetMixingColor();
  BlendColorFast(&paint, stroke.GetColor(), TruncClamped(t * 255.0, 0, 255));
  uint32_t sum[3] = {0, 0, 0};
  if (image.IsValid()) {
    // Four samples lie reach + 1 past the dab on the far side of each axis. On the near side they
    // lie at reach + 1 when symmetric and at reach - 1 otherwise. For reach 10: +11 and -9, or +11
    // and -11.
    const float near = symmetric ? -(reach + 1.0f) : -reach + 1.0f;
    const float far = reach + 1.0f;
    const float points[4][2] = {{x, y + far}, {x, y + near}, {x + far, y}, {x + near, y}};
    for (const auto& p : points) {
      const uint32_t pixel = stroke.PixelNear(image, TruncSaturated(p[0]), TruncSaturated(p[1]));
      // Byte 0 of a pixel is blue, byte 1 green and byte 2 red, so sum[0] collects blue. Without a
      // valid image, the sums stay 0 and the mean is black.
      for (int ch = 0; ch < 3; ++ch) sum[ch] += (pixel >> (8 * ch)) & 0xFFu;
    }
  }
  const float mean[3] = {static_cast<float>(sum[0] >> 2), static_cast<float>(sum[1] >> 2),
                         static_cast<float>(sum[2] >> 2)};
  // The environment moves toward the sample mean by at most maxStep. For example, env 100, mean
  // 130 and step 5 give 105; a mean within 5 of the environment is taken exactly.
  auto follow = [maxStep](float env, float target) {
    if (std::fabs(target - env) <= maxStep) return target;
    return target > env ? env + maxStep : env - maxStep;
  };
  const float blue = follow(stroke.EnvBlue(), mean[0]);
  const float green = follow(stroke.EnvGreen(), mean[1]);
  const float red = follow(stroke.EnvRed(), mean[2]);
  // The followed environment is stored on the stroke, so the next dab starts from it.
  stroke.SetEnvironment(red, green, blue);
  const uint32_t env = (static_cast<uint32_t>(TruncClamped(red, 0, 255)) << 16) |
                       (static_cast<uint32_t>(TruncClamped(green, 0, 255)) << 8) |
                       static_cast<uint32_t>(TruncClamped(blue, 0, 255));
  // The environment colour is blended in with envWeight, and the result is kept on the stroke as
  // its paint colour.
  BlendColorFast(&paint, env, envWeight);
  stroke.SetPaintColor(paint);
  return paint;
}

void OldDabWatercolour(DabContext& c, float x, float y, float factor, float size) {
  TStroke& s = c.stroke;
  const float env = s.GetEnv();
  // The environment setting gives both the follow step (env / 10) and the blend weight (env ×
  // 2.55, clamped to 255). For example, env 50 gives a step of 5 and a weight of 127.
  const uint32_t paint = WatercolourPaint(s, c.flow.Image(), x, y, size, false, env / 10.0f,
                                          TruncClamped(static_cast<double>(env) * 2.55, 0, 255));
  // The dab's opacity is scaled to 35 % of the factor.
  DrawSoftDotOp(c.flow.Image(), paint, true, x, y, size, factor * 0.35f, s.GetIfEdge());
}

void OldDabBlur(DabContext& c, float x, float y, float factor, float size) {
  const CBlockVMTC* store = StrokeStore(c);
  if (store == nullptr) return;
  // The blur box is the size scaled by the effect percentage. For example, size 20 at effect 50
  // gives a box of 10.
  const int32_t box = TruncClamped(static_cast<double>(size) * c.stroke.GetEffect() / 100.0, 0,
                                   std::numeric_limits<int32_t>::max());
  if (c.stroke.GetKeepAlpha()) {
    BlurDiscPlain(c.flow.Image(), *store, box, x, y, size, factor);
  } else {
    // Without keep-alpha, the weighted blur writes through the lerp writer, which is swapped in
    // only while the dab lasts.
    ScopedColourWriter writer(&PixelLerpARGB);
    BlurDiscWeighted(c.flow.Image(), *store, box, x, y, size, factor);
  }
}

void OldDabEraser(DabContext& c, float x, float y, float factor, float size) {
  // With keep-alpha, the current colour writer is kept. Otherwise the alpha-erasing writer paints
  // the stroke's neutral colour.
  ScopedColourWriter writer(c.stroke.GetKeepAlpha() ? GetColourWriter() : PixelOp{&PixelEraseAlpha});
  DrawSoftDotOp(c.flow.Image(), c.stroke.GetNeutralColor(), true, x, y, size, factor, c.stroke.GetIfEdge());
}

void OldDabNone(DabContext&, float, float, float, float) {}

void OldDabAirbrush(DabContext& c, float x, float y, float factor, float size) {
  AirDab(c.flow.Image(), c.stroke.GetColor(), x, y, size, factor);
}

void OldDabFingertip(DabContext& c, float x, float y, float factor, float size) {
  c.stroke.SwapPickupOld(c.flow.Image(), x, y);
  const CPenTC* window = c.stroke.GetPickupWindow();
  // When the pickup leaves no window, no dab is drawn.
  if (window == nullptr) return;
  ScopedColourWriter writer(c.stroke.GetKeepAlpha() ? GetColourWriter() : PixelOp{&PixelLerpARGB});
  FingertipDabOld(c.flow.Image(), c.stroke.GetNeutralColor(), *window, x, y, size, factor);
}

void OldDabLightness(DabContext& c, float x, float y, float factor, float size) {
  // Darken and lighten share this dab: an airbrush dab through the lightness-curve writer.
  ScopedColourWriter writer(&PixelLightnessCurve);
  AirDab(c.flow.Image(), c.stroke.GetColor(), x, y, size, factor);
}

// Per pen type: dab, size thresholds 1 and 2.
struct OldPenRow {
  OldDab dab;
  int32_t threshold1;
  int32_t threshold2;
};
constexpr OldPenRow kOldPenRows[kOldPenTypeCount] = {
    {&OldDabPen, 8, 2},       {&OldDabWatercolour, 0, 0}, {&OldDabBlur, 0, 0},
    {&OldDabEraser, 4, 3},    {&OldDabNone, 0, 0},        {&OldDabAirbrush, 0, 0},
    {&OldDabFingertip, 0, 0}, {&OldDabLightness, 0, 0},   {&OldDabLightness, 0, 0},
};

// Steps beyond which a segment is refused: far more than any canvas the points are bounded to.
constexpr double kMaxSegmentSteps = 1 << 22;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine 1

bool StrokeEngine1Step(TPaper& paper, TFlowImage* flow, TStroke& stroke) {
  if (flow == nullptr) {
    DebugOut("StrokeEngine1Step: no working copy\n");
    return false;
  }
  // The segment's bounds are updated before any dab, including when the pen type paints nothing.
  stroke.UpdateSegmentBounds();
  const uint8_t type = stroke.GetPenType();
  if (type >= kOldPenTypeCount) return true;
  const OldPenRow& row = kOldPenRows[type];
  const int32_t layer = paper.GetStrokeLayer(stroke);
  SStrokePoint a{}, b{};
  // Point 2 is the older and point 1 the newer of the stroke's two newest points. Both are
  // converted to the layer's store coordinates.
  stroke.GetPoint(2, a);
  stroke.GetPoint(1, b);
  SPointF start{a.x, a.y}, end{b.x, b.y};
  paper.PointToStore(layer, start);
  paper.PointToStore(layer, end);
  const double gamma = stroke.GetGamma();
  // Gamma is applied unconditionally here, so gamma 0 gives pressure 1. Engine 0 applies it only
  // when gamma is nonzero.
  const double p0 = std::pow(static_cast<double>(a.pressure), gamma);
  const double p1 = std::pow(static_cast<double>(b.pressure), gamma);
  const double dx = double{end.x} - start.x, dy = double{end.y} - start.y, dp = p1 - p0;
  // The step count comes from the longer axis. A non-finite value or a length beyond 2^22 is
  // refused, and an empty segment succeeds without painting.
  const double h = std::max(std::fabs(dx), std::fabs(dy));
  if (!std::isfinite(h) || !std::isfinite(dp) || h > kMaxSegmentSteps) {
    DebugOut("StrokeEngine1Step: a segment that is not finite was refused\n");
    return false;
  }
  if (h == 0) return true;
  double sx = 0, sy = 0, sp = 0;
  // A segment shorter than one pixel is covered in a single step.
  if (h < 1) {
    sx = dx;
    sy = dy;
    sp = dp;
    paper.strokeMajorAxis = std::fabs(dx) >= std::fabs(dy) ? 1 : 0;
  } else if (std::fabs(dx) >= std::fabs(dy)) {
    paper.strokeMajorAxis = 1;
    // The major axis takes unit steps and the minor axis follows in proportion. For example, dx 10
    // and dy -4 give sx 1, sy -0.4 and 10 steps, with strokeMajorAxis 1 for x-major.
    sx = dx / std::fabs(dx);
    sy = dy / std::fabs(dx);
    sp = dp / std::fabs(dx);
  } else {
    paper.strokeMajorAxis = 0;
    sx = dx / std::fabs(dy);
    sy = dy / std::fabs(dy);
    sp = dp / std::fabs(dy);
  }
  // The +0.5 puts dab centres on pixel centres.
  double x = start.x + 0.5, y = start.y + 0.5, p = p0;
  const double w = stroke.GetWidth();
  int64_t n = static_cast<int64_t>(std::ceil(h));
  // The distance added per step is four times the segment's true length per step, scaled by
  // pressure when added. For dx 10 and dy -4: 10.77 / 10 × 4 ≈ 4.31.
  const double d = std::hypot(dx, dy) / h * 4.0;
  double sMin = w, range = 0, s0 = w, s1 = w;
  if (stroke.GetIfSize()) {
    // The smallest size comes from the stroke's own minimum, whichever stroke paints: the
    // recording carries that minimum, and the player's stroke must size its dabs as the tool
    // window's stroke did when the points were painted.
    sMin = w * (static_cast<double>(stroke.GetMin()) / 100.0);
    range = w - sMin;
    s1 = sMin + range * p1;
    s0 = sMin + range * p0;
  }
  // The interval comes from WIDTH, not from the ramped sizes; at least one step.
  int64_t interval = std::max<int64_t>(1, TruncClamped(std::ceil(stroke.GetSpacing() * w), 1, 1 << 30));
  // For the pen, an end size below 8 puts a dab on every step. Below 2, the steps are also halved.
  if (s1 < row.threshold1 || s0 < row.threshold1) interval = 1;
  if (s1 < row.threshold2 || s0 < row.threshold2) {
    n *= 2;
    sx /= 2;
    sy /= 2;
    sp /= 2;
  }
  DabContext context{paper, *flow, stroke};
  const float opacity = stroke.GetOpacityIn(&paper.StrokeSide());
  for (int64_t i = 0; i < n; ++i) {
    const double factor = stroke.GetIfTransparency() ? p : 1.0;
    const double size = sMin + range * p;
    // The test uses the stroke's own step counter, which carries across segments, so the spacing
    // continues from one segment to the next.
    if (stroke.GetStepCounter() % interval == 0) {
      // The pen's factor is not multiplied by the stroke opacity. The other pen types carry it in
      // their dab factor.
      const float f = type == kOldPen ? static_cast<float>(factor) : static_cast<float>(factor) * opacity;
      row.dab(context, static_cast<float>(x), static_cast<float>(y), f, static_cast<float>(size));
      stroke.IncDabCounter();
    }
    x += sx;
    y += sy;
    p += sp;
    paper.strokePreviousMajorAxis = paper.strokeMajorAxis;
    paper.strokeLastX = static_cast<float>(x);
    paper.strokeLastY = static_cast<float>(y);
    // Pressure is clamped after each step, so later dabs and the distance use a value in [0, 1].
    p = std::clamp(p, 0.0, 1.0);
    stroke.IncStepCounter();
    stroke.AddDistance(static_cast<float>(d * p));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Engine 0

bool StrokeEngine0Step(TPaper& paper, TFlowImage* flow, TStroke& stroke) {
  SStrokePoint a{}, b{};
  stroke.GetPoint(2, a);
  stroke.GetPoint(1, b);
  // Gamma 0 leaves the pressures as recorded. Otherwise each one is raised to gamma and clamped to
  // [0, 1].
  if (stroke.GetGamma() != 0) {
    const double g = stroke.GetGamma();
    a.pressure = static_cast<float>(std::clamp(std::pow(static_cast<double>(a.pressure), g), 0.0, 1.0));
    b.pressure = static_cast<float>(std::clamp(std::pow(static_cast<double>(b.pressure), g), 0.0, 1.0));
  }
  // The segment's bounds give the view and merge rectangles.
  stroke.UpdateSegmentBounds();
  return paper.RenderSegmentOld(flow, stroke, paper.GetStrokeLayer(stroke), a, b);
}

bool TPaper::RenderSegmentOld(TFlowImage* flow, TStroke& stroke, int32_t layer, const SStrokePoint& start,
                              const SStrokePoint& end) {
  if (flow == nullptr) {
    DebugOut("TPaper::RenderSegmentOld: no working copy\n");
    return false;
  }
  // Any non-finite coordinate or pressure is refused before sizes or step counts are derived from
  // it.
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.pressure) ||
      !std::isfinite(end.x) || !std::isfinite(end.y) || !std::isfinite(end.pressure)) {
    DebugOut("TPaper::RenderSegmentOld: a point that is not finite was refused\n");
    return false;
  }
  const uint8_t type = stroke.GetPenType();
  const float width = stroke.GetWidth();
  const float size0 = stroke.SizeAtPressure(start.pressure), size1 = stroke.SizeAtPressure(end.pressure);
  // Dab interval in steps; sizes that come negative from a negative MIN still give 1.
  int64_t m = 1;
  switch (type) {
    // For example, the pen with sizes 20 and 12 gives min(2, 1) + 1 = 2, a dab on every second
    // step.
    case kOldPen: m = int64_t{std::min(TruncSaturated(size0 / 8.0), TruncSaturated(size1 / 8.0))} + 1; break;
    case kOldWatercolour: m = int64_t{TruncSaturated(width / 12.0)} + 1; break;
    case kOldEraser: m = int64_t{std::min(TruncSaturated(size0 / 4.0), TruncSaturated(size1 / 4.0))} + 1; break;
    case kOldBlur:
    case kOldBlur2: m = int64_t{TruncSaturated(width / 4.0)} + 1; break;
    default: m = 1; break;
  }
  m = std::max<int64_t>(m, 1);
  const double dx = double{end.x} - start.x, dy = double{end.y} - start.y;
  // Ties go to the y axis, because the test is strict.
  const bool xMajor = std::fabs(dx) > std::fabs(dy);
  const double majorDelta = xMajor ? dx : dy, minorDelta = xMajor ? dy : dx;
  const double u = std::fabs(majorDelta);
  if (u > kMaxSegmentSteps) {
    DebugOut("TPaper::RenderSegmentOld: a segment beyond any canvas was refused\n");
    return false;
  }
  // A segment with no major length gets no pressure change, and one step at its start.
  double pressureStep = u == 0 ? 0.0 : (double{end.pressure} - start.pressure) / u;
  double majorStep = majorDelta < 0 ? -1.0 : 1.0;
  // The minor step is the minor delta over the absolute major delta. For example, dx -10 and dy 4
  // give a major step of -1 and a minor step of 0.4.
  double minorStep = majorDelta == 0 ? 0.0 : minorDelta / majorDelta * (majorStep < 0 ? -1.0 : 1.0);
  // Steps run over floor(u) + 1 points, so both ends of the segment are visited.
  const int64_t base = static_cast<int64_t>(u) + 1;
  int64_t count = base;
  const bool doubled = (type == kOldPen && (stroke.GetIfSize() ? (size0 < 2 || size1 < 2) : width < 2)) ||
                       (type == kOldEraser && width < 3);
  if (doubled) {
    count *= 2;
    pressureStep /= 2;
    majorStep /= 2;
    minorStep /= 2;
  }
  // The distance per step uses the undoubled count, so a doubled segment adds twice the travel per
  // unit of length.
  const double travel = std::hypot(dx, dy) / static_cast<double>(base) * 4.0;
  double major = xMajor ? start.x : start.y, minor = xMajor ? start.y : start.x;
  double pressure = start.pressure;
  TMTC& image = flow->Image();
  TChannel& channel = flow->WorkChannel();
  const CLayerData* layerData = GetLayer(layer);
  const CBlockVMTC* store = layerData != nullptr ? layerData->Store() : nullptr;
  // The eraser paints the neutral colour of the layer's blend mode, or of mode 0 when the layer is
  // missing.
  const uint32_t neutral = GetBlendModeNeutralColor(layerData != nullptr ? layerData->blendMode : 0);
  for (int64_t i = 0; i < count; ++i) {
    if (stroke.GetStepCounter() % m == 0) {
      // The clamp applies only at dab steps. Between dabs, the pressure runs on by its step.
      pressure = std::clamp(pressure, 0.0, 1.0);
      const float f = stroke.GetIfTransparency() ? static_cast<float>(pressure) : 1.0f;
      const float cx = static_cast<float>((xMajor ? major : minor) + 0.5);
      const float cy = static_cast<float>((xMajor ? minor : major) + 0.5);
      switch (type) {
        case kOldPen: {
          const float s = stroke.SizeAtPressure(static_cast<float>(pressure));
          if (s > 1) DrawSoftDot(channel, 255, true, cx, cy, s, f, false);
          // Small sizes add an anti-aliased span from minor - s to minor + s across the direction
          // of travel.
          if (s < 8) {
            // A span across the direction of travel.
            const float from = static_cast<float>(minor) - s, to = static_cast<float>(minor) + s;
            if (xMajor)
              DrawVSpanAA(channel, FloorSaturated(cx), 255, from, to, f, true);
            else
              DrawHSpanAA(channel, FloorSaturated(cy), 255, from, to, f, true);
          }
          break;
        }
        case kOldWatercolour: {
          // With size on, pressure scales the size from a third of the width up to the full width.
          // For example, width 30 gives sizes from 10 to 30.
          const float s =
              stroke.GetIfSize() ? static_cast<float>(pressure) * (width / 3.0f * 2.0f) + width / 3.0f : width;
          const float env = stroke.GetEnv();
          const uint32_t paint = WatercolourPaint(stroke, image, cx, cy, s, true, env / 10.0f,
                                                  TruncClamped(static_cast<double>(env) * 255.0 / 100.0, 0, 255));
          DrawSoftDot(image, paint, true, cx, cy, s, f * 0.35f, stroke.GetIfEdge());
          break;
        }
        case kOldBlur:
          if (store != nullptr)
            BlurDiscOld(image, *store,
                        TruncClamped(static_cast<double>(width) * stroke.GetEffect() / 100.0, 0,
                                     std::numeric_limits<int32_t>::max()),
                        cx, cy, width);
          break;
        case kOldEraser: DrawSoftDot(image, neutral, true, cx, cy, width, f, stroke.GetIfEdge()); break;
        case kOldBlur2:
          // Blur2 writes pressure × 32 into the coverage channel. For example, pressure 0.5 gives
          // 16.
          DrawSoftDot(channel, TruncClamped(pressure * 32.0, 0, 255), true, cx, cy, width, 1.0f, true);
          break;
        default: break;
      }
    }
    stroke.IncStepCounter();
    pressure += pressureStep;
    stroke.AddDistance(static_cast<float>(travel * pressure));
    major += majorStep;
    minor += minorStep;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Commands of the older event stream

namespace {

// A layer the fill and clear commands of the older stream may change.
bool OldStreamLayer(const TPaper& paper, int32_t layer) {
  // Indices 0 through 23 inclusive, and the index must also be a valid layer.
  return layer >= 0 && layer <= kOldStreamLayerLimit && paper.IsValidLayerIndex(layer);
}

// Runs a cleanup when it leaves, also on failure.
class ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> done) : done_(std::move(done)) {}
  // The cleanup runs on every exit from the scope, early returns included.
  ~ScopeExit() { done_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  std::function<void()> done_;
};

}  // namespace

bool TPaper::DrawLine(TFlowImage* flow, TStroke& stroke, WindowHandle target, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1) {
  const int32_t layer = stroke.GetLayerIndex();
  // The layer comes from the stroke, not from an argument, and must be at or below the top layer.
  if (flow == nullptr || layer < 0 || layer > GetTopLayerIndex()) return false;
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  if (!BeginStrokeDirect(flow, stroke, true, fx0, fy0, 1.0f)) return false;
  // Both ends are painted at full pressure.
  stroke.SetSegmentPoints(fx0, fy0, 1.0f, fx1, fy1, 1.0f);
  stroke.UpdateSegmentBounds();
  SStrokePoint start{fx0, fy0, 1.0f}, end{fx1, fy1, 1.0f};
  bool ok = RenderSegmentOld(flow, stroke, layer, start, end);
  SRectWH view{};
  stroke.GetDirtyRect(view);
  // The view is updated only after a successful render. EndStroke still runs, so a failed render
  // still closes the stroke it began.
  if (ok) UpdateStrokeView(flow, target, view, stroke);
  SRectWH rect{};
  if (!EndStroke(flow, stroke, true, rect, target)) ok = false;
  return ok;
}

bool TPaper::FillRegion(TFlowImage* flow, const TSelectSlot& region, uint32_t colour, int32_t layer) {
  if (flow == nullptr || !OldStreamLayer(*this, layer)) return false;
  // The working copy is switched to the target layer first, because FillRegionColor refuses a
  // working copy that holds another layer.
  SyncFlowImage(flow, layer, false);
  const bool ok = FillRegionColor(flow, layer, colour, region);
  // The thumbnail is updated whether or not the fill succeeded.
  UpdateLayerThumbnail(layer);
  return ok;
}

bool TPaper::FillRegionColor(TFlowImage* flow, int32_t layer, uint32_t colour, const TSelectSlot& region) {
  CLayerData* data = GetLayer(layer);
  if (flow == nullptr || data == nullptr || data->Store() == nullptr || flow->layer != layer) return false;
  if (region.empty != 0) {
    // The whole store, opaque; the working copy follows the store.
    if (!data->Store()->FillAll(colour | 0xFF000000u)) return false;
    CommitFlowImage(flow, layer, false);
    return true;
  }
  if (!region.channel || !region.channel->IsValid()) return false;
  // The working copy is committed before the coverage pass and again after it.
  CommitFlowImage(flow, layer, true);
  // The fill paints through the writers this document's last stroke bound (before its first
  // stroke, those its own pen binds), never those (or the mask) another document's command left.
  const OwnKeptWriters own(writerBinding_, &strokeSide_, GetCurrentStroke());
  const SRectWH whole{0, 0, data->StoreWidth(), data->StoreHeight()};
  // The coverage is composited over the whole store at full strength, starting from the channel's
  // origin.
  const bool ok = CompositeCoverage(flow->Image(), *region.channel, TPoint{0, 0}, 255, colour, whole);
  CommitFlowImage(flow, layer, true);
  return ok;
}

bool TPaper::ClearRectOld(TFlowImage* flow, int32_t layer, const SRectWH& rect) {
  // Negative sizes are refused. A rectangle outside the store still returns true.
  if (flow == nullptr || !OldStreamLayer(*this, layer) || rect.width < 0 || rect.height < 0) return false;
  CLayerData* data = GetLayer(layer);
  if (data->Store() == nullptr) return false;
  SyncFlowImage(flow, layer, false);
  // Clearing fills with the blend mode's neutral colour at full alpha.
  const uint32_t value = GetBlendModeNeutralColor(data->blendMode) | 0xFF000000u;
  SRectWH area = rect;
  // A rectangle outside the store changes nothing.
  if (data->Store()->MaskedFillRect(area, 0xFFFFFFFFu, value))
    SyncFlowRect(flow, layer, false, TRect{area.left, area.top, area.left + area.width, area.top + area.height});
  UpdateLayerThumbnail(layer);
  return true;
}

bool TPaper::FillRectOld(TFlowImage* flow, int32_t layer, const SRectWH& rect, uint32_t colour) {
  if (flow == nullptr || !OldStreamLayer(*this, layer) || rect.width < 0 || rect.height < 0) return false;
  CLayerData* data = GetLayer(layer);
  if (data->Store() == nullptr) return false;
  SyncFlowImage(flow, layer, false);
  SRectWH area = rect;
  // The working copy is resynced only over the area that SetColorRect reports changed.
  if (data->Store()->SetColorRect(area, colour))
    SyncFlowRect(flow, layer, false, TRect{area.left, area.top, area.left + area.width, area.top + area.height});
  UpdateLayerThumbnail(layer);
  return true;
}

bool TPaper::FillPolygonOld(TFlowImage* flow, int32_t layer, uint32_t colour, int32_t mode, const TPoint* points,
                            int32_t available, int32_t count, TSelectMng* slots) {
  if (slots == nullptr) slots = SelectMngr();
  if (flow == nullptr || slots == nullptr || !OldStreamLayer(*this, layer)) return false;
  // The count is checked against the number of points given before any point is read.
  if (points == nullptr || count < 1 || available < count) {
    DebugOut("TPaper::FillPolygonOld: the point count exceeds the points given\n");
    return false;
  }
  const int32_t slot = slots->CurrentIndex();
  // The traced area goes again whatever happens to the fill.
  ScopeExit clear([slots, slot] { slots->ClearSlot(slot); });
  if (!slots->AddPolygon(slot, points, mode, count)) return false;
  const TSelectSlot* region = slots->GetCurrentSlot();
  // Filling goes through FillRegion, which also syncs the working copy and the thumbnail.
  return region != nullptr && FillRegion(flow, *region, colour, layer);
}

bool TPaper::ClearPolygonOld(TFlowImage* flow, int32_t layer, int32_t mode, const TPoint* points,
                             int32_t available, int32_t count, TSelectMng* slots) {
  const CLayerData* data = GetLayer(layer);
  // The layer is looked up only to choose its blend mode's neutral colour. FillPolygonOld checks
  // the layer against the older stream's range.
  if (data == nullptr) return false;
  return FillPolygonOld(flow, layer, GetBlendModeNeutralColor(data->blendMode), mode, points, available, count,
                        slots);
}

bool TPaper::ClearLayerUndoOld(int32_t layer) {
  CLayerData* data = GetLayer(layer);
  if (data == nullptr) return false;
  if (data->HasOwnUndo()) data->ClearOwnUndo();
  return true;
}

bool TPaper::ToggleSoloVisibility(int32_t layer) {
  CLayerData* chosen = GetLayer(layer);
  if (chosen == nullptr) return false;
  // When the chosen layer is visible, it is hidden and every other layer is shown. When it is
  // hidden, it alone is shown. For example, with layer 2 hidden: layer 2 becomes 1 and every other
  // layer becomes 0.
  const bool v = chosen->visible != 0;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    CLayerData* data = GetLayer(i);
    if (data != nullptr) data->visible = (v != (i == layer)) ? 1 : 0;
  }
  RedrawAll(true);
  UpdateThumbnails(true, layer, 0, 0, canvasWidth, canvasHeight);
  return true;
}

bool TPaper::VisibleLayersMergeable(uint8_t& mode, int32_t& first, int32_t& count) const {
  // mode and first come from the lowest visible layer and stay untouched when no layer is visible.
  count = 0;
  bool same = true;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    const CLayerData* data = GetLayer(i);
    if (data == nullptr || data->visible == 0) continue;
    if (count == 0) {
      mode = data->blendMode;
      first = i;
    } else if (data->blendMode != mode) {
      same = false;
    }
    ++count;
  }
  // The layers are mergeable only when at least two are visible and all of them share one blend
  // mode.
  return count > 1 && same;
}

bool TPaper::MergeVisibleOld(TFlowImage* flow) {
  uint8_t mode = 0;
  int32_t first = -1, count = 0;
  if (!VisibleLayersMergeable(mode, first, count)) return false;
  TMTC merged;
  // The merge picture is allocated before any layer changes, so a lack of memory leaves the
  // document as it was.
  if (!merged.Resize(canvasWidth, canvasHeight) || !merged.IsValid()) {
    DebugOut("TPaper::MergeVisibleOld: no memory for the merged picture\n");
    return false;
  }
  const SRectWH canvas{0, 0, canvasWidth, canvasHeight};
  const bool modern = HasModernEngine();
  bool ok = true;
  // Each pass merges the two lowest visible layers into the lower one and deletes the upper one.
  // The loop stops when fewer than two visible layers remain or a step fails.
  while (ok) {
    int32_t lower = -1, upper = -1;
    for (int32_t i = 0; i < GetLayerCount() && upper < 0; ++i) {
      const CLayerData* data = GetLayer(i);
      if (data == nullptr || data->visible == 0) continue;
      (lower < 0 ? lower : upper) = i;
    }
    if (upper < 0) break;
    // Each pass starts from the blend mode's neutral colour, then draws the lower layer and then
    // the upper layer over it.
    merged.FillAll(GetBlendModeNeutralColor(mode));
    for (const int32_t index : {lower, upper}) {
      const CLayerData& data = *GetLayer(index);
      if (modern)
        DrawLayerRect(merged, data, canvas);
      else
        DrawLayerFastRect(data, merged, canvas);
    }
    // With the modern engine, the merged picture is made fully opaque before it is put into the
    // layer.
    if (modern) merged.SetAlphaAll(255);
    ok = PutImage(lower, merged, 255, 0, 0);
    if (!ok) break;
    // Where neither layer drew, the merged picture holds the mode's neutral fill: blank there.
    if (CBlockVMTC* store = GetLayer(lower)->Store(); store != nullptr && store->HasGrownBlank())
      store->RecordGrownBlank(store->GrownBlank().held, GetBlendModeNeutralColor(mode) & 0x00FFFFFFu);
    // The merged layer's opacity is set to full after the put.
    GetLayer(lower)->opacity = 255;
    ok = DeleteLayer(flow, upper, false);
    // `first` follows the merged layer for the thumbnail update below.
    first = lower;
  }
  // Thumbnails, the redraw and the active-layer reset run even when a pass failed. Layer 0 becomes
  // active.
  UpdateThumbnails(false, first, 0, 0, canvasWidth, canvasHeight);
  RedrawAll(true);
  SetActiveLayer(flow, 0);
  return ok;
}

}  // namespace tf

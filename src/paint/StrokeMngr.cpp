// CStrokeMngr: stepping along the segments of a stroke and spacing the dabs.
#include "paint/StrokeMngr.h"

#include <algorithm>
#include <cmath>

#include "paint/PenRender.h"
#include "platform/Debug.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

// Nearest integer, ties to even; NaN gives 0 and values beyond int32 saturate.
int32_t RoundToInt(float v) {
  const double r = std::nearbyint(static_cast<double>(v));
  // r == r is false only for NaN; an infinite input passes it and lands in one of the two
  // saturating branches below.
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Widens nothing and only narrows: sums of coordinates and extents are done in 64 bits by the
// callers and then clamped, so INT32_MAX + 10 gives INT32_MAX instead of wrapping.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool IsFinitePoint(float x, float y, float pressure) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(pressure);
}

// Restores the stroke's pressure-to-opacity switch, and its changed flag, when a dab ends.
class TransparencySwitchGuard {
 public:
  // Dab may flip the stroke's switch for one dab, and SetIfTransparency marks the stroke changed;
  // saving both flags here and restoring them on exit keeps that change from leaking out of the
  // dab. A null stroke makes the guard do nothing.
  explicit TransparencySwitchGuard(TStroke* stroke)
      : stroke_(stroke),
        saved_(stroke != nullptr && stroke->GetIfTransparency()),
        changed_(stroke != nullptr && stroke->IsChanged()) {}
  ~TransparencySwitchGuard() {
    if (stroke_ == nullptr) return;
    stroke_->SetIfTransparency(saved_);
    stroke_->SetChanged(changed_);
  }
  TransparencySwitchGuard(const TransparencySwitchGuard&) = delete;
  TransparencySwitchGuard& operator=(const TransparencySwitchGuard&) = delete;

 private:
  TStroke* stroke_;
  bool saved_;
  bool changed_;
};

}  // namespace

int32_t DabIntervalSteps(float spacingPixels) {
  // Example: a spacing of 2.3 pixels gives 3, so a dab falls on every third step of Step.
  const double c = std::ceil(static_cast<double>(spacingPixels));
  if (!(c >= 1.0)) return 1;  // 0, negative and NaN
  if (c >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(c);
}

// Example: pressure 0.25 with gamma 2 gives 0.0625, a softer response; with gamma 0.5 it gives
// 0.5.
float PressurePower(float p, float g) {
  if (g == 0.0f) return 1.0f;
  if (p == 0.0f && g > 0.0f) return 0.0f;
  return static_cast<float>(std::pow(static_cast<double>(p), static_cast<double>(g)));
}

CStrokeMngr::CStrokeMngr(TStroke* stroke, CPenRender* renderer) : stroke_(stroke), renderer_(renderer) {
  InitStrokeParam(params_);
}

void CStrokeMngr::SetStroke(TStroke* stroke) {
  stroke_ = stroke;
  if (renderer_ != nullptr) renderer_->SetStroke(stroke);
}

void CStrokeMngr::Bind(const SStrokeCanvas& canvas, StrokePaper* paper) {
  canvas_ = canvas;
  paper_ = paper;
  if (renderer_ != nullptr) renderer_->SetPaper(paper);
}

// Bind runs first because the layer choice below reads paper_. A layer above the top layer leaves
// layer_ unchanged from the previous stroke.
bool CStrokeMngr::BeginStroke(int32_t layer, const SStrokeCanvas& canvas, TStroke* stroke, StrokePaper* paper) {
  Bind(canvas, paper);
  stepCounter_ = 0;
  dabCounter_ = 0;
  // -1 marks that no step has run yet in this stroke.
  previousMajorAxis_ = -1;
  segment_ = SStrokeDirty{};
  strokeRect_ = SStrokeDirty{};
  if (layer < 0) {
    if (paper_ != nullptr) layer_ = paper_->ActiveLayerIndex();
  } else if (paper_ != nullptr && layer <= paper_->TopLayerIndex()) {
    layer_ = layer;
  }
  SetStroke(stroke);
  return true;
}

bool CStrokeMngr::FirstPoint(float x, float y, float pressure) {
  if (!IsFinitePoint(x, y, pressure)) {
    DebugOut("CStrokeMngr: a stroke point that is not finite was refused\n");
    return false;
  }
  // The point's finiteness is checked before the history is touched, so a refused point leaves the
  // history of the previous stroke intact.
  if (!interpolate_.Reset()) return false;
  interpolate_.Push(SStrokePoint{x, y, pressure});
  if (!ResetStrokeDistance()) return false;
  // LoadStrokeSettings fails without a renderer, so renderer_ is non-null from here on. During
  // playback the paper's pen shape is put on the renderer before the start step.
  if (paper_ != nullptr && paper_->IsLockedForPlayback())
    renderer_->SetPenShape(paper_->PenShape(), false, false, false);
  if (canvas_.image == nullptr) {
    DebugOut("CStrokeMngr: no working copy bound to start the stroke in\n");
    return false;
  }
  renderer_->StartDab(*canvas_.image, x + static_cast<float>(canvas_.origin.x),
                      y + static_cast<float>(canvas_.origin.y), pressure);
  return true;
}

bool CStrokeMngr::AddPoint(float x, float y, float pressure) {
  if (!IsFinitePoint(x, y, pressure)) {
    DebugOut("CStrokeMngr: a stroke point that is not finite was refused\n");
    return false;
  }
  // Nothing is painted here; Step paints the segment the history offers after the push.
  return interpolate_.Push(SStrokePoint{x, y, pressure});
}

bool CStrokeMngr::LoadStrokeSettings() {
  if (stroke_ == nullptr || renderer_ == nullptr) {
    DebugOut("CStrokeMngr: stroke settings cannot be loaded without a stroke and a renderer\n");
    return false;
  }
  // With an own document the opacity does not depend on which draw window drew last.
  StrokeParamSetOpacity(params_, ownDocument_ != nullptr ? stroke_->GetOpacityIn(ownDocument_) : stroke_->GetOpacity());
  return renderer_->LoadColors();
}

bool CStrokeMngr::ResetStrokeDistance() {
  if (stroke_ != nullptr) stroke_->ResetDistance(0.0f);
  return LoadStrokeSettings();
}

bool CStrokeMngr::RendersToChannel() const {
  if (renderer_ == nullptr) return false;
  SPenParam pen;
  renderer_->GetPenParams(pen);
  return pen.channel != 0;
}

int32_t CStrokeMngr::Step() {
  // Returns 0 without drawing when anything is unbound, and also when the history has no segment
  // yet.
  if (renderer_ == nullptr || stroke_ == nullptr || paper_ == nullptr || canvas_.image == nullptr) return 0;
  SStrokePoint from{}, to{};
  if (!interpolate_.GetSegmentStart(from) || !interpolate_.GetSegmentEnd(to)) return 0;

  // The segment rectangle restarts around the start point.
  AddDirtySquare(RoundToInt(from.x), RoundToInt(from.y), true, 8);

  // The segment is stepped in the layer's store coordinates; dab centres are moved back to canvas
  // coordinates for the dirty rectangles.
  const TPoint offset = paper_->LayerOffset(layer_);
  const float x0 = from.x + static_cast<float>(offset.x), y0 = from.y + static_cast<float>(offset.y);
  const float x1 = to.x + static_cast<float>(offset.x), y1 = to.y + static_cast<float>(offset.y);
  const float g = StrokeParamGetGamma(params_);
  // Gamma shapes the two end pressures; the steps between them interpolate the shaped values
  // linearly.
  const float p0 = PressurePower(from.pressure, g), p1 = PressurePower(to.pressure, g);

  const float dx = x1 - x0, dy = y1 - y0, dp = p1 - p0;
  const float adx = std::fabs(dx), ady = std::fabs(dy);
  // h is the segment's length along its longer axis. Example: dx 10, dy 4 gives major axis x,
  // steps (1, 0.4), n 10.
  const float h = std::max(adx, ady);
  if (h == 0.0f) return 0;

  float sx, sy, sp;
  uint8_t major;
  // A segment shorter than one pixel is covered by a single step (n = ceil(h) = 1); a tie picks
  // the x axis.
  if (h < 1.0f) {
    sx = dx;
    sy = dy;
    sp = dp;
    major = adx >= ady ? 1 : 0;
  } else if (adx >= ady) {
    major = 1;
    sx = dx / adx;
    sy = dy / adx;
    sp = dp / adx;
  } else {
    major = 0;
    sx = dx / ady;
    sy = dy / ady;
    sp = dp / ady;
  }
  majorAxis_ = major;

  float x = x0 + 0.25f, y = y0 + 0.25f, p = p0;
  const float w = renderer_->GetNibSize();
  int64_t n = static_cast<int64_t>(std::ceil(static_cast<double>(h)));
  // Travel per step times 4: for dx 10, dy 4 it is 10.77 / 10 * 4, about 4.31.
  const float d = std::hypot(dx, dy) / h * 4.0f;

  float sMin, range, s0, s1;
  // With pressure driving the size, the size runs linearly from the renderer's minimum at pressure
  // 0 to the nib size at pressure 1.
  if (params_.ifSize != 0) {
    sMin = renderer_->GetMinSize(w);
    range = w - sMin;
    s0 = sMin + range * p0;
    s1 = sMin + range * p1;
  } else {
    s0 = s1 = sMin = w;
    range = 0.0f;
  }

  int32_t interval = DabIntervalSteps(renderer_->GetSpacingPixels(StrokeParamGetSpacing(params_), w));
  const float threshold1 = static_cast<float>(params_.sizeThreshold1);
  const float threshold2 = static_cast<float>(params_.sizeThreshold2);
  // Dabs below threshold1 are drawn at every step. Below threshold2 each step is split into thirds
  // (smallest size 0.7 or less) or halves. Example: n 10 becomes 30 sub-steps of a third of a
  // pixel.
  if (s1 < threshold1 || s0 < threshold1) interval = 1;
  if (s1 < threshold2 || s0 < threshold2) {
    if (std::min(s0, s1) <= 0.7f) {
      n *= 3;
      sx /= 3.0f;
      sy /= 3.0f;
      sp /= 3.0f;
    } else {
      n *= 2;
      sx /= 2.0f;
      sy /= 2.0f;
      sp /= 2.0f;
    }
  }

  int32_t drawn = 0;
  for (int64_t i = 0; i < n; ++i) {
    const float opacity = params_.ifTransparency != 0 ? p : 1.0f;
    const float size = sMin + range * p;
    // stepCounter_ carries over between segments, so the spacing continues across segment joins
    // rather than restarting at each one.
    if (stepCounter_ % interval == 0) {
      Dab(opacity, size, x, y);
      const int32_t cx = Saturate(int64_t{RoundToInt(x)} - offset.x);
      const int32_t cy = Saturate(int64_t{RoundToInt(y)} - offset.y);
      int32_t hx = 0, hy = 0;
      renderer_->GetDabExtent(size, hx, hy);
      // The first dab of this call replaces the 8-pixel square set at the start point, so that
      // square is only kept when no dab falls in the segment.
      AddDirty(cx, cy, drawn == 0, hx, hy);
      if (dabCounter_ < INT32_MAX) ++dabCounter_;
      ++drawn;
    }
    x += sx;
    y += sy;
    p += sp;
    previousMajorAxis_ = major;
    lastX_ = x;
    lastY_ = y;
    // Pressure is clamped after each advance so accumulated float error cannot leave 0..1. The
    // distance grows by d times the clamped pressure.
    p = std::clamp(p, 0.0f, 1.0f);
    stroke_->AddDistance(d * p);
    // The step counter wraps to 0, while the dab counter above stops at INT32_MAX.
    stepCounter_ = stepCounter_ < INT32_MAX ? stepCounter_ + 1 : 0;
  }
  return drawn;
}

bool CStrokeMngr::Dab(float opacityFactor, float size, float x, float y) {
  // Example: a raw opacity of 500 with factor 0.8 gives 0.4.
  const float opacity = static_cast<float>(StrokeParamGetOpacityRaw(params_)) * opacityFactor / 1000.0f;
  TransparencySwitchGuard guard(stroke_);
  SPenParam pen;
  renderer_->GetPenParams(pen);
  // For watercolour the stroke's switch follows the parameters, except while a version 33 or lower
  // recording plays. The guard restores the switch when the dab ends.
  if (pen.type == kRenderWatercolour) {
    if (!(paper_ != nullptr && paper_->PlaysVersion33OrLower()))
      stroke_->SetIfTransparency(params_.ifTransparency != 0);
  } else if (pen.type == kRenderBlur) {
    renderer_->SetBlurSource(paper_ != nullptr ? paper_->LayerStore(layer_) : nullptr, size);
  }
  renderer_->SetPaper(paper_);
  renderer_->SetMinorAxis(majorAxis_ == 0);
  const SDabPoint dab{x, y, opacity};
  // Channel pens paint coverage 255 into the coverage channel and fail when none is bound; other
  // pens paint the renderer's first colour into the image.
  if (pen.channel != 0) {
    if (canvas_.channel == nullptr) return false;
    return renderer_->DabToChannel(*canvas_.channel, dab, 255, size);
  }
  uint32_t colours[2] = {0, 0};
  renderer_->GetColor(colours);
  return renderer_->DabToImage(*canvas_.image, dab, colours[0], size);
}

void CStrokeMngr::AddDirty(int32_t x, int32_t y, bool reset, int32_t halfWidth, int32_t halfHeight) {
  SStrokeDirty r;
  // The rectangle is the dab's extent plus a 2-pixel margin. Example: x 10, half width 3 gives
  // left 5, right 15.
  r.left = Saturate(int64_t{x} - halfWidth - 2);
  r.top = Saturate(int64_t{y} - halfHeight - 2);
  r.right = Saturate(int64_t{x} + halfWidth + 2);
  r.bottom = Saturate(int64_t{y} + halfHeight + 2);
  auto unite = [](SStrokeDirty& a, const SStrokeDirty& b) {
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
  };
  // Before the stroke's first dab both rectangles are replaced, so the zeroed rectangles from
  // BeginStroke never pull in the origin.
  if (dabCounter_ == 0) {
    segment_ = r;
    strokeRect_ = r;
    return;
  }
  if (reset)
    segment_ = r;
  else
    unite(segment_, r);
  unite(strokeRect_, r);
}

namespace {
void DirtyToRect(const SStrokeDirty& d, SRectWH& rect) {
  // Left and top round down to even, also for negatives (-3 gives -4). Example: left 5, right 15
  // gives x 4 and width (16 & ~1) - 4 = 12, covering 4..15.
  const int64_t x = d.left & ~int64_t{1};
  const int64_t y = d.top & ~int64_t{1};
  rect.left = static_cast<int32_t>(x);
  rect.top = static_cast<int32_t>(y);
  rect.width = Saturate(((int64_t{d.right} + 1) & ~int64_t{1}) - x);
  rect.height = Saturate(((int64_t{d.bottom} + 1) & ~int64_t{1}) - y);
}
}  // namespace

void CStrokeMngr::GetSegmentRect(SRectWH& rect) const { DirtyToRect(segment_, rect); }
void CStrokeMngr::GetStrokeRect(SRectWH& rect) const { DirtyToRect(strokeRect_, rect); }

void CStrokeMngr::ClearCoverage(const SRectWH* rect, bool force) {
  TChannel* channel = canvas_.channel;
  if (channel == nullptr || !channel->IsValid()) return;
  // With force set the channel is cleared even when the renderer paints pixels.
  if (!force && !RendersToChannel()) return;
  SRectWH area = rect != nullptr ? *rect : SRectWH{0, 0, channel->Width(), channel->Height()};
  channel->FillRect(area, 0);
}

void CStrokeMngr::EndStroke() {
  // Without a renderer nothing is ended.
  if (renderer_ != nullptr) renderer_->EndStroke();
}

}  // namespace tf

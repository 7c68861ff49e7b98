// The stroke state.
#include "paint/Stroke.h"

#include <algorithm>
#include <cmath>

#include "document/BlendMode.h"
#include "paint/PixelWriters.h"
#include "raster/Composite.h"
#include "raster/FlatImage.h"
#include "raster/SafeConvert.h"

namespace tf {

namespace {

// Bounds coordinates kept well inside int32 before they become pixels.
constexpr double kBoundsLimit = 1 << 28;

// Clamps to ±2^28, floors, then clears bit 0, which rounds down to an even number for negatives
// too: 5.3 gives 5 then 4; -2.5 gives -3 then -4.
int32_t EvenFloor(float v) { return FloorSaturated(ClampDoubleChecked(v, -kBoundsLimit, kBoundsLimit)) & ~1; }
// Ceiling, plus one, then clearing bit 0 rounds up to an even number: 5.2 gives 6, 7, 6; 7.0 gives
// 7, 8, 8.
int32_t EvenCeilPlusOne(float v) {
  return (CeilSaturated(ClampDoubleChecked(v, -kBoundsLimit, kBoundsLimit)) + 1) & ~1;
}

// Both edges land on even columns and rows, so width and height are always even: left 3.5, right
// 10.2 gives x 2 and right 12, width 10.
void RectFromBounds(const SRectF& b, SRectWH& rect) {
  const int32_t x = EvenFloor(b.left), y = EvenFloor(b.top);
  rect = {x, y, EvenCeilPlusOne(b.right) - x, EvenCeilPlusOne(b.bottom) - y};
}

}  // namespace

// The two pick-up windows are created once here; the pick-up methods below reuse them.
TStroke::TStroke(int32_t tag) : tag_(tag) {
  SetOpacity(1.0f);
  pickup_[0] = std::make_unique<CPenTC>();
  pickup_[1] = std::make_unique<CPenTC>();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TStroke::SetColor(uint32_t colour) {
  // Returning on an equal colour keeps changed_ for real changes only.
  if (colour == colour_) return;
  colour_ = colour;
  changed_ = true;
}

// Opacity is held in 0.01..1 and does not mark changed_.
void TStroke::SetOpacity(float x) { opacity_ = ClampSingleChecked(x, 0.01f, 1.0f); }

// changed_ is set only when the flag really flips, but rechoose rebinds the writers even when it
// does not; the result tells the caller whether the flag flipped.
bool TStroke::SetUseTone(bool on, bool rechoose) {
  const bool changed = on != useTone_;
  if (changed) {
    useTone_ = on;
    changed_ = true;
  }
  if (rechoose) UpdateStrokeWriters(*this);
  return changed;
}

bool TStroke::SetUseGradation(bool on, bool rechoose) {
  const bool changed = on != useGradation_;
  if (changed) {
    useGradation_ = on;
    changed_ = true;
  }
  if (rechoose) UpdateStrokeWriters(*this);
  return changed;
}

// Unlike tone and gradation, keep-alpha never marks changed_.
bool TStroke::SetKeepAlpha(bool on, bool rechoose) {
  const bool changed = on != keepAlpha_;
  keepAlpha_ = on;
  if (rechoose) UpdateStrokeWriters(*this);
  return changed;
}

bool TStroke::CanUseTone() const { return PenTypeCanUseTone(penType_); }
bool TStroke::CanUseGradation() const { return PenTypeCanUseGradation(penType_); }

namespace {
// Writes the field and marks the flag only when the value differs, so repeated equal settings
// leave changed_ untouched.
template <class T>
void StoreMarked(T& field, T value, bool& changed) {
  if (field == value) return;
  field = value;
  changed = true;
}
}  // namespace

void TStroke::SetMin(float x) { StoreMarked(min_, x, changed_); }
void TStroke::SetPenType(uint8_t type) { StoreMarked(penType_, type, changed_); }
void TStroke::SetIfSize(bool on) { StoreMarked(ifSize_, on, changed_); }
void TStroke::SetIfTransparency(bool on) { StoreMarked(ifTransparency_, on, changed_); }
void TStroke::SetIfEdge(bool on) { StoreMarked(ifEdge_, on, changed_); }
void TStroke::SetEffect(float x) { StoreMarked(effect_, x, changed_); }
void TStroke::SetEnv(float x) { StoreMarked(env_, x, changed_); }
void TStroke::SetSpeed(float x) { StoreMarked(speed_, x, changed_); }

// The change test runs on the raw value and the clamp to 0.1..200 runs after it, so 500 is first
// stored and marked, then becomes 200.
void TStroke::SetWidth(float x) {
  StoreMarked(width_, x, changed_);
  width_ = ClampSingleChecked(width_, 0.1f, 200.0f);
}

// The equality test uses the unclamped x; the stored gamma stays within 0.01..6.
void TStroke::SetGamma(float x) {
  if (x == gamma_) return;
  gamma_ = ClampSingleChecked(x, 0.01f, 6.0f);
  changed_ = true;
}

// Spacing is clamped to 0.02..2 and, like opacity, does not mark changed_.
void TStroke::SetSpacing(float x) { spacing_ = ClampSingleChecked(x, 0.02f, 2.0f); }

// Resetting r first gives default values to every field not copied below.
void TStroke::GetPenSetting(SPenSetting& r) const {
  r = SPenSetting{};
  r.min = min_;
  r.width = width_;
  r.gamma = gamma_;
  r.effect = effect_;
  r.env = env_;
  r.speed = speed_;
  r.ifSize = ifSize_;
  r.ifTransparency = ifTransparency_;
  r.ifEdge = ifEdge_;
  r.useTone = useTone_;
  r.useGradation = useGradation_;
  r.opaque = opacity_;
  r.penSpacing = spacing_;
  r.airMap = airMapKind_;
}

// Going through the setters applies their clamps and change marks; tone and gradation pass false,
// so the writers are not rebound here.
void TStroke::SetPenSetting(const SPenSetting& r) {
  SetMin(r.min);
  SetWidth(r.width);
  SetGamma(r.gamma);
  SetEffect(r.effect);
  SetEnv(r.env);
  SetSpeed(r.speed);
  SetIfSize(r.ifSize != 0);
  SetIfTransparency(r.ifTransparency != 0);
  SetIfEdge(r.ifEdge != 0);
  SetUseTone(r.useTone != 0, false);
  SetUseGradation(r.useGradation != 0, false);
  SetOpacity(r.opaque);
  SetSpacing(r.penSpacing);
  StoreAirMapKind(static_cast<uint8_t>(r.airMap));
}

float TStroke::GetOpacity() const { return GetOpacityIn(GetCurrentDrawWindow()); }

// Windows without the modern engine draw at full opacity; with no window the stored opacity is
// returned.
float TStroke::GetOpacityIn(const PaintDocument* window) const {
  if (window != nullptr && !window->HasModernEngine()) return 1.0f;
  return opacity_;
}

int32_t TStroke::GetOpacity255() const { return GetOpacity255In(GetCurrentDrawWindow()); }

// Unlike GetOpacityIn, a null window gives 255 here. Opacity 0.5 gives 127.5, truncated to 127.
int32_t TStroke::GetOpacity255In(const PaintDocument* window) const {
  if (window == nullptr || !window->HasModernEngine()) return 255;
  return TruncClamped(GetOpacityIn(window) * 255.0f, 0, 255);
}

// A non-negative fixed spacing of the pen type wins over the user's spacing; either way the result
// is at least 0.02.
float TStroke::GetSpacing() const {
  const float fixed = PenTypeFixedSpacing(penType_);
  return std::max(0.02f, fixed < 0.0f ? spacing_ : fixed);
}

// The minimum size is min_ percent of the width, and pressure interpolates linearly up to the full
// width: width 20, min 25 gives 5, and p 0.5 gives 12.5.
float TStroke::SizeAtPressure(float p) const {
  if (!ifSize_ || !PenTypeScalesSize(penType_)) return width_;
  const float m = width_ * min_ / 100.0f;
  return m + p * (width_ - m);
}

// ---------------------------------------------------------------------------------------------
// Stroke in progress

bool TStroke::GetPoint(int32_t index, SStrokePoint& point) const {
  // The history holds eight points, index 0 being the newest.
  if (index < 0 || index >= 8) return false;
  point = points_[index];
  return true;
}

// The current segment runs from points_[2] to points_[1], the pair UpdateSegmentBounds reads.
void TStroke::SetSegmentPoints(float x0, float y0, float p0, float x1, float y1, float p1) {
  points_[2] = {x0, y0, p0};
  points_[1] = {x1, y1, p1};
}

// Shifts the history by one and puts the new point at index 0; unless raw points are kept, entry 1
// becomes the midpoint of the new point and entry 2.
void TStroke::AddPoint(float x, float y, float p) {
  for (int32_t i = 7; i > 0; --i) points_[i] = points_[i - 1];
  points_[0] = {x, y, p};
  if (!rawPoints_) {
    points_[1] = {(points_[0].x + points_[2].x) / 2.0f, (points_[0].y + points_[2].y) / 2.0f,
                  (points_[0].pressure + points_[2].pressure) / 2.0f};
  }
}

void TStroke::UpdateSegmentBounds() {
  // Each side is padded by the width plus 2 pixels, and the stroke bounds only ever grow.
  const float w = width_ + 2.0f;
  const SStrokePoint& a = points_[1];
  const SStrokePoint& b = points_[2];
  segmentBounds_ = {std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w,
                    std::max(a.y, b.y) + w};
  strokeBounds_.left = std::min(strokeBounds_.left, segmentBounds_.left);
  strokeBounds_.top = std::min(strokeBounds_.top, segmentBounds_.top);
  strokeBounds_.right = std::max(strokeBounds_.right, segmentBounds_.right);
  strokeBounds_.bottom = std::max(strokeBounds_.bottom, segmentBounds_.bottom);
}

void TStroke::GetDirtyRect(SRectWH& rect) const { RectFromBounds(segmentBounds_, rect); }
void TStroke::GetStrokeRect(SRectWH& rect) const { RectFromBounds(strokeBounds_, rect); }

void TStroke::ResetStroke(PaintDocument* paper, float x, float y) {
  dabCounter_ = 0;
  stepCounter_ = 0;
  distance_ = 0;
  // When the layer's blend mode cannot be read, neutralColour_ keeps its earlier value.
  uint32_t mode;
  if (paper != nullptr && paper->GetLayerBlendMode(layerIndex_, mode))
    neutralColour_ = GetBlendModeNeutralColor(mode);
  // Inverted bounds (left above right) let the first UpdateSegmentBounds replace them with the
  // segment's own bounds.
  strokeBounds_ = {65535, 65535, -65535, -65535};
  for (SStrokePoint& point : points_) point = {x, y, 0};
}

void TStroke::StartPenType(PaintDocument* /*paper*/, const TMTC& image, float x, float y, float /*p*/) {
  switch (penType_) {
    case kPenWatercolour: WatercolourStartOld(image, x, y); break;
    case kPenRubPen: StartPickup(image, width_, x, y); break;
    // Effect 50 gives a factor of 1.1 for darken; lighten uses its reciprocal, about 0.909.
    case kPenDarken: BuildLightnessCurve(1.0f + effect_ * 0.002f); break;
    case kPenLighten: BuildLightnessCurve(1.0f / (1.0f + effect_ * 0.002f)); break;
    default: break;
  }
}

// The history stays in the given coordinates, while the pen-type start samples the image at the
// point shifted by origin.
void TStroke::BeginStroke(PaintDocument* paper, const TMTC& image, TPoint origin, float x, float y, float p) {
  ResetStroke(paper, x, y);
  StartPenType(paper, image, x + static_cast<float>(origin.x), y + static_cast<float>(origin.y), p);
}

void TStroke::BeginStrokeDirect(PaintDocument* paper, const TMTC& image, float x, float y, float p) {
  ResetStroke(paper, x, y);
  StartPenType(paper, image, x, y, p);
}

// A set layer size limits the readable area to the smaller of image and layer in each dimension.
SSize TStroke::ReadableSize(const TMTC& image) const {
  SSize size = image.Size();
  if (layerSize_.width > 0 && layerSize_.height > 0) {
    size.width = std::min(size.width, layerSize_.width);
    size.height = std::min(size.height, layerSize_.height);
  }
  return size;
}

// Reads outside the readable area are clamped to the nearest edge pixel; an invalid or empty image
// reads as 0.
uint32_t TStroke::PixelNear(const TMTC& image, int64_t x, int64_t y) const {
  const SSize size = ReadableSize(image);
  if (!image.IsValid() || size.width < 1 || size.height < 1) return 0;
  const int64_t cx = std::clamp<int64_t>(x, 0, size.width - 1);
  const int64_t cy = std::clamp<int64_t>(y, 0, size.height - 1);
  return image.GetPixel(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
}

void TStroke::WatercolourStartOld(const TMTC& image, float x, float y) {
  if (!image.IsValid() || image.Width() < 1 || image.Height() < 1) return;
  const int32_t cx = TruncSaturated(x), cy = TruncSaturated(y);
  // Averages the 11 x 11 = 121 edge-clamped pixels around the point, byte 0 as blue, 1 as green
  // and 2 as red, keeping each colour's top byte.
  uint32_t sum[3] = {0, 0, 0};
  for (int32_t dy = -5; dy <= 5; ++dy) {
    for (int32_t dx = -5; dx <= 5; ++dx) {
      const uint32_t pixel = PixelNear(image, int64_t{cx} + dx, int64_t{cy} + dy);
      for (int32_t c = 0; c < 3; ++c) sum[c] += (pixel >> (8 * c)) & 0xFFu;
    }
  }
  const uint32_t b = sum[0] / 121, g = sum[1] / 121, r = sum[2] / 121;
  pickedColour_ = (pickedColour_ & 0xFF000000u) | (r << 16) | (g << 8) | b;
  mixingColour_ = (mixingColour_ & 0xFF000000u) | (r << 16) | (g << 8) | b;
  envRed_ = static_cast<float>(r);
  envGreen_ = static_cast<float>(g);
  envBlue_ = static_cast<float>(b);
  // EFFECT outside 0..100 (settings, recordings) keeps the weight inside the table.
  const int32_t weight = 255 - TruncClamped(effect_ * 255.0f / 100.0f, 0, 255);
  BlendColorFast(&mixingColour_, colour_, weight);
}

// ---------------------------------------------------------------------------------------------
// Pick-up windows

void TStroke::StartPickup(const TMTC& image, float radius, float x, float y) {
  // With a count of 0, GetPickupWindow returns null until UpdatePickup or SwapPickup runs; only
  // window 0 is filled here.
  pickupCount_ = 0;
  pickupPosition_ = {TruncSaturated(x), TruncSaturated(y)};
  pickup_[0]->Reset();
  pickup_[1]->Reset();
  pickup_[0]->PickUp(image, radius, x, y, ReadableSize(image));
}

bool TStroke::UpdatePickup(const TMTC& image, float radius, float x, float y) {
  const TPoint position{TruncSaturated(x), TruncSaturated(y)};
  // Staying on the same integer pixel skips the pick-up and returns false.
  if (position == pickupPosition_) return false;
  pickupPosition_ = position;
  // A count of 1 makes GetPickupWindow return window 0, the one just filled.
  pickupCount_ = 1;
  pickup_[0]->PickUp(image, radius, x, y, ReadableSize(image));
  return true;
}

bool TStroke::SwapPickup(const TMTC& image, float radius, float x, float y) {
  const TPoint position{TruncSaturated(x), TruncSaturated(y)};
  if (position == pickupPosition_) return false;
  pickupPosition_ = position;
  // An even count fills window 1 and an odd one window 0. After the increment, GetPickupWindow
  // returns the other window, the earlier pick-up: from count 0, window 1 is filled and window 0
  // is returned.
  CPenTC& window = (pickupCount_ % 2 == 0) ? *pickup_[1] : *pickup_[0];
  window.PickUp(image, radius, x, y, ReadableSize(image));
  ++pickupCount_;
  return true;
}

CPenTC* TStroke::GetPickupWindow() const {
  if (pickupCount_ < 1) return nullptr;
  return pickupCount_ % 2 == 1 ? pickup_[0].get() : pickup_[1].get();
}

CPenTC* TStroke::GetPickupWindowByIndex(int32_t i) const {
  // Only indices 0 and 1 name a window; any other gives null.
  return (i == 0 || i == 1) ? pickup_[i].get() : nullptr;
}

}  // namespace tf

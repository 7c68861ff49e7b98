/*
 * CPenTC copies a square of pixels around a dab centre into itself, an image of its own (it
 * derives from TMTC). PickUp sets the radii, half extents, origin and sub-pixel fraction, then
 * calls CopyWindow, which resizes the window and copies the source with edge clamping. DabOffset
 * and DabOffsetOld later read the stored half extents and fractions to place a dab inside the
 * window, so PickUp must come first. Float-to-int conversions go through saturating helpers, so
 * NaN and huge coordinates cannot overflow.
 */
#include "paint/ColorPickup.h"

#include <algorithm>
#include <cmath>

namespace tf {

namespace {

// Float to int32 toward zero, saturating; NaN gives 0.
int32_t TruncSat(float v) {
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  // 2147483647.0f rounds up to 2^31, so any float at or above it saturates; for example, 3e9f
  // gives INT32_MAX.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t CeilSat(float v) { return TruncSat(std::ceil(v)); }

}  // namespace

CPenTC::CPenTC() { Reset(); }

void CPenTC::Reset() {
  halfX_ = 0;
  halfY_ = 0;
  radiusX_ = 0;
  radiusY_ = 0;
  centerX_ = 0;
  centerY_ = 0;
}

bool CPenTC::PickUp(const TMTC& image, float radius, float x, float y, SSize within) {
  radiusX_ = radius;
  radiusY_ = radius;
  // A radius below -3 would give a window of negative size.
  const int32_t half = std::clamp<int64_t>(int64_t{CeilSat(radius)} + 3, 0, INT32_MAX / 4);
  halfX_ = half;
  halfY_ = half;
  centerX_ = x;
  centerY_ = y;
  originX_ = SubSat(TruncSat(x), halfX_);
  originY_ = SubSat(TruncSat(y), halfY_);
  windowWidth_ = 2 * halfX_ + 1;
  windowHeight_ = 2 * halfY_ + 1;
  // The fraction uses floor while the origin uses trunc. For example, x = -1.25 gives fraction
  // 0.75 but trunc -1.
  fractionX_ = x - std::floor(x);
  fractionY_ = y - std::floor(y);
  return CopyWindow(image, within);
}

bool CPenTC::CopyWindow(const TMTC& image, SSize within) {
  // Copying from itself is refused because Resize would change the source being read.
  if (!image.IsValid() || &image == this) return false;
  if (!Resize(windowWidth_, windowHeight_) || !IsValid()) return false;
  // within is held to at least 1, so lastX is not below 0 for an image of any width.
  const int32_t lastX = std::min(image.Width(), std::max(within.width, 1)) - 1;
  const int32_t lastY = std::min(image.Height(), std::max(within.height, 1)) - 1;
  for (int32_t j = 0; j < windowHeight_; ++j) {
    const int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(int64_t{originY_} + j, 0, lastY));
    const uint32_t* source = image.Pixel(0, sy);
    uint32_t* dest = Pixel(0, j);
    for (int32_t i = 0; i < windowWidth_; ++i) {
      const int64_t sx = std::clamp<int64_t>(int64_t{originX_} + i, 0, lastX);
      dest[i] = source[sx];
    }
  }
  return true;
}

bool CPenTC::DabOffsetOld(float radius, int32_t& offset) const {
  if (halfX_ < CeilSat(radius)) return false;
  // For example, half extent 9, radius 5.2 and fraction 0.5 give ceil(4.7) = 5, so the offset is
  // 4.
  offset = std::max(SubSat(halfX_, CeilSat(radius - fractionX_)), 0);
  return true;
}

bool CPenTC::DabOffset(Fixed rx, Fixed ry, int32_t& offsetX, int32_t& offsetY) const {
  if (halfX_ < FixCeil(rx) || halfY_ < FixCeil(ry)) return false;
  // The fractions become 16.16 values so they can be subtracted from the fixed-point radii.
  const Fixed fx = TruncSat(fractionX_ * 65536.0f);
  const Fixed fy = TruncSat(fractionY_ * 65536.0f);
  offsetX = std::max(SubSat(halfX_, FixCeil(SubSat(rx, fx))), 0);
  offsetY = std::max(SubSat(halfY_, FixCeil(SubSat(ry, fy))), 0);
  return true;
}

}  // namespace tf

/*
 * Keeps the loupe's picture in step with its settings. Each setter that changes the size,
 * magnification or grid clears the picture to its frames and the optional crosshair. DrawLoupe
 * then samples the source into the inner area, applies the backdrop and redraws the crosshair.
 * SourceRect tells the caller how much of the source DrawLoupe may read.
 */
#include "controls/Loupe.h"

#include <algorithm>
#include <cmath>

#include "controls/Appearance.h"
#include "raster/Drawing.h"

namespace tf {

CLoupe::CLoupe() = default;

bool CLoupe::SetSize(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // The stored size stays as given, but the picture is at least 4 x 4; the inner area comes from
  // the stored size, so DrawLoupe refuses a control smaller than 5 x 5.
  if (!picture_.Resize(std::max(width_, 4), std::max(height_, 4))) return false;
  ClearLoupe();
  return true;
}

bool CLoupe::SetMagnification(float magnification) {
  // The negated comparison also turns away NaN; the current value returns false without clearing.
  if (!std::isfinite(magnification) || !(magnification > 0.0f) || magnification == magnification_) return false;
  magnification_ = magnification;
  ClearLoupe();
  return true;
}

bool CLoupe::SetGrid(bool grid) {
  if (grid == grid_) return false;
  grid_ = grid;
  ClearLoupe();
  return true;
}

bool CLoupe::DrawLoupe(const TMTC& source, float x, float y, float angle) {
  if (!picture_.IsValid()) return false;
  const SRectWH inner{2, 2, width_ - 4, height_ - 4};
  if (inner.width <= 0 || inner.height <= 0) return false;
  if (!RotateScaleTo(source, picture_, x, y, inner, angle, magnification_)) return false;
  TRect bounds{inner.left, inner.top, inner.left + inner.width, inner.top + inner.height};
  // lbCanvas takes the default branch and leaves the sampled pixels as they are.
  switch (background_) {
    case lbTransparent:
      FlattenOnChecker(picture_, bounds, TRect{0, 0, picture_.Width(), picture_.Height()}, SSize{8, 8},
                       kLoupeCheckerEven, kLoupeCheckerOdd);
      break;
    case lbNone: FlattenOnColor(picture_, bounds, 0xFFFFFFFFu); break;
    default: break;
  }
  if (grid_) DrawCrosshair();
  return true;
}

SRectWH CLoupe::SourceRect(float x, float y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return SRectWH{0, 0, 0, 0};
  // Example: 100 x 100 at magnification 1 gives reach 70.7 and half 73, so the square is 147
  // pixels wide starting at floor(x) - 73. The caps keep the int32 casts in range.
  const double reach = 0.5 * std::hypot(static_cast<double>(width_), static_cast<double>(height_)) * magnification_;
  const double half = std::ceil(std::min(reach, 1.0e9)) + 2.0;
  const double left = std::clamp(std::floor(static_cast<double>(x)) - half, -2.0e9, 2.0e9);
  const double top = std::clamp(std::floor(static_cast<double>(y)) - half, -2.0e9, 2.0e9);
  const double side = std::min(2.0 * half + 1.0, 2.0e9);
  return SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(side),
                 static_cast<int32_t>(side)};
}

void CLoupe::DrawCrosshair() {
  if (!picture_.IsValid()) return;
  const int32_t cx = width_ / 2, cy = height_ / 2;
  // Invisible at the centre, half opaque at the edges.
  DrawLineOp(picture_, cx, 2, 128, cx, cy, 0, 0xFF000000u, BlendColor);
  DrawLineOp(picture_, 2, cy, 128, cx, cy, 0, 0xFF000000u, BlendColor);
  DrawLineOp(picture_, cx, cy, 0, cx, height_ - 4, 128, 0xFF000000u, BlendColor);
  DrawLineOp(picture_, cx, cy, 0, width_ - 4, cy, 128, 0xFF000000u, BlendColor);
}

// The whole picture is filled and then framed; DrawLoupe later writes only the inner area inside
// those frames.
void CLoupe::ClearLoupe() {
  if (!picture_.IsValid()) return;
  picture_.FillValue(kLoupeClearColour);
  const int32_t w = picture_.Width(), h = picture_.Height();
  FrameRectTwoTone(picture_, SRectWH{0, 0, w, h}, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight],
                   255);
  FrameRect(picture_, SRectWH{1, 1, w - 2, h - 2}, AppearanceColors[acWindowFrame], 255);
  if (grid_) DrawCrosshair();
}

}  // namespace tf

/*
 * Turns the lighting dialog's controls into the 56-byte light record and ambient bytes and
 * remembers them, and answers the top and side views' mouse presses and drags. The hit functions
 * choose a drag kind from the distance to the marker. The move, aim and spread functions turn
 * mouse positions into light offsets and angles in degrees. The two render functions build a
 * record and light either the scaled picture over a checkerboard or a grey side view through
 * WithLight and LitPixel.
 */
#include "filters/LightingDialogValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/Convolve.h"
#include "filters/FilterCommands.h"
#include "filters/FilterDialogValues.h"
#include "filters/Lighting.h"
#include "platform/ByteOrder.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

void StoreSingle(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

double Wrap180(double a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

}  // namespace

SLightDialogValues LightKindDefaults(int32_t kind) {
  SLightDialogValues v;
  // Kinds outside 0..2 are clamped; a point light (0) keeps the struct's defaults.
  v.kind = std::clamp(kind, 0, 2);
  if (v.kind != 0) {
    v.intensity = 180;
    v.range = 200;
    v.direction = 120;
    v.tilt = 30;
    v.spread = 10;
  }
  return v;
}

void BuildLightRecord(const SLightDialogValues& v, uint8_t record[kLightingDataBytes]) {
  // Zeroed first, so a point light's direction, tilt and spread bytes stay 0.
  std::memset(record, 0, kLightingDataBytes);
  StoreLE<int32_t>(record + 0, v.kind);
  StoreLE<int32_t>(record + 4, RoundHalfAway(v.intensity));
  // Alpha is forced to 255 whatever the chosen colour holds.
  StoreLE<uint32_t>(record + 8, v.colour | 0xFF000000u);
  StoreLE<int32_t>(record + 12, RoundHalfAway(v.range));
  StoreSingle(record + 16, v.x);
  StoreSingle(record + 20, v.y);
  StoreLE<int32_t>(record + 24, RoundHalfAway(v.height));
  if (v.kind != 0) {
    StoreSingle(record + 28, static_cast<float>(-v.direction * kDeg));
    StoreSingle(record + 32, static_cast<float>(v.tilt * kDeg));
    StoreLE<int32_t>(record + 36, RoundHalfAway(v.spread));
  }
}

void BuildLightAmbient(const SLightDialogValues& v, uint8_t inlineBytes[SFilterParam50::kInlineSize]) {
  StoreLE<uint32_t>(inlineBytes + 0, v.ambientColour | 0xFF000000u);
  StoreLE<int32_t>(inlineBytes + 4, RoundHalfAway(v.ambientLevel));
}

void ConfirmLightingDialog(const SLightDialogValues& v, bool preview) {
  SLightDialogValues kept = v;
  // Only the remembered record gets whole degrees; the ambient bytes come from v unchanged.
  kept.direction = static_cast<float>(RoundHalfAway(v.direction));  // whole degrees
  uint8_t record[kLightingDataBytes];
  BuildLightRecord(kept, record);
  SFilterParam50 frame{};
  InitFilterBlock50(frame, 1, kLightingDataBytes);
  BuildLightAmbient(v, frame.Inline());
  frame.data = record;
  RememberFilterBlock(FilterKey::Lighting, &frame, kBlock50);
  FilterPreviewMemory(FilterKey::Lighting) = preview;
}

SSize LightPreviewSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {1, 1};
  auto shorter = [](int32_t s, int32_t l) {
    return std::max(1, static_cast<int32_t>(std::lround(160.0 * s / l)));
  };
  // Example: 800 x 600 gives 160 x round(160 x 600 / 800) = 160 x 120.
  if (width >= height) return {160, shorter(height, width)};
  return {shorter(width, height), 160};
}

TLightDrag LightPreviewHit(int32_t kind, double r) {
  // For a spot or warm light: r in (4, 28] aims, (28, 36] spreads, anything else moves.
  if (kind == 0 || r <= 4 || r > 36) return TLightDrag::kMove;
  return r <= 28 ? TLightDrag::kAim : TLightDrag::kSpread;
}

SLightMove LightPreviewMove(double mouseX, double mouseY, double centreX, double centreY, int32_t imageW,
                            int32_t imageH) {
  SLightMove m;
  const double w = std::max(1, imageW), h = std::max(1, imageH);
  // The marker stays within one image size of the centre while the offset may reach 1.5: mouse
  // 250, centre 100, width 100 gives marker 200 and offset 1.5.
  m.markerX = std::clamp(mouseX, centreX - w, centreX + w);
  m.markerY = std::clamp(mouseY, centreY - h, centreY + h);
  m.offsetX = std::clamp((mouseX - centreX) / w, -1.5, 1.5);
  m.offsetY = std::clamp((mouseY - centreY) / h, -1.5, 1.5);
  return m;
}

void LightPreviewAim(double mouseX, double mouseY, double markerX, double markerY, double& direction, double& tilt) {
  // ay is flipped so that screen up is positive, matching the direction's counter-clockwise sense.
  const double ax = mouseX - markerX + 1, ay = markerY - mouseY - 1;
  direction = std::atan2(ay, ax) / kDeg;
  const double r = std::sqrt(ax * ax + ay * ay);
  // Tilt rises with distance from the marker: 0 at the marker, 30 at 12 pixels (acos 0.5 = 60), 90
  // from 24 pixels on.
  tilt = 90.0 - std::acos(std::min(r, 24.0) / 24.0) / kDeg;
}

double LightPreviewSpread(double mouseX, double mouseY, double markerX, double markerY, double direction) {
  const double ax = mouseX - markerX + 1, ay = markerY - mouseY - 1;
  const double d = Wrap180(direction - std::atan2(ay, ax) / kDeg);
  // Example: direction 120 with the mouse at 90 degrees gives d = 30, spread 60.
  return std::clamp(2 * std::abs(d), 3.0, 180.0);
}

TLightDrag LightSideHit(int32_t kind, double r) {
  if (kind == 0 || r <= 4) return TLightDrag::kMove;
  // The aim ring is 20..28 pixels from the light and the spread ring 28..36.
  if (std::abs(r - 24) <= 4) return TLightDrag::kAim;
  if (std::abs(r - 32) <= 4) return TLightDrag::kSpread;
  return TLightDrag::kMove;
}

double LightSideDistance(double mouseY, int32_t track) {
  if (track <= 0) return 0;
  // mouseY 38 gives 1 (top of the track), mouseY track + 38 gives 0.
  return std::clamp((track + 38 - mouseY) / track, 0.0, 1.0);
}

double LightSideTilt(double mouseX, double mouseY, double lightX, double lightY) {
  // The mouse straight below the light gives -90 + 90 = 0; straight left gives 180 + 90, clamped
  // to 90.
  double a = std::atan2(lightY - mouseY, mouseX - lightX) / kDeg + 90;
  if (a < -180) a += 360;
  return std::clamp(a, 0.0, 90.0);
}

double LightSideSpread(double mouseX, double mouseY, double lightX, double lightY, double tilt) {
  const double a = std::atan2(lightY - mouseY, mouseX - lightX) / kDeg;
  const double d = Wrap180(tilt - a + 270);
  return std::clamp(2 * std::abs(d), 3.0, 180.0);
}

bool RenderLitPreview(const TMTC& scaled, const uint8_t record[kLightingDataBytes], uint32_t ambientColour,
                      int32_t ambientLevel, TMTC& out) {
  const int32_t w = scaled.Width(), h = scaled.Height();
  if (w <= 0 || h <= 0) return false;
  if ((out.Width() != w || out.Height() != h) && !out.Resize(w, h)) return false;
  int64_t offsets[3];
  AmbientOffsets(ambientColour, ambientLevel, offsets);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *out.Pixel(x, y) = ((x >> 3) + (y >> 3)) % 2 != 0 ? 0xFFC8C8C8u : 0xFFFFFFFFu;
  const bool lit = WithLight(record, w, h, [&](const auto& light) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = LitPixel(*scaled.Pixel(x, y), light.Illuminate(x, y), offsets);
        uint32_t* o = out.Pixel(x, y);
        const uint32_t a = p >> 24;
        uint32_t mixed = 0xFF000000u;
        for (int32_t c = 0; c < 24; c += 8) {
          const uint32_t s = (p >> c) & 0xFF, d = (*o >> c) & 0xFF;
          // Each channel blends the lit pixel over the board by the lit pixel's alpha, truncating;
          // the result is opaque.
          mixed |= ((s * a + d * (255 - a)) / 255) << c;
        }
        *o = mixed;
      }
  });
  return lit;
}

bool RenderLightSideView(int32_t width, int32_t height, int32_t kind, double distance, double intensity,
                         double range, double tilt, double spread, TMTC& out) {
  if (width <= 0 || height <= 0) return false;
  if ((out.Width() != width || out.Height() != height) && !out.Resize(width, height)) return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) *out.Pixel(x, y) = 0xFF808080u;
  // track = control height - 72, here from height + 4 - 76; side is the lit square's side, at
  // least 1.
  const int32_t track = height + 4 - 76;
  const int32_t side = std::max(1, track / 3);
  // lx is the centre column, e.g. width 101 gives 52 - 2 = 50; ly runs from 36 at distance 1 down
  // to track + 36 at distance 0.
  const double lx = (width + 4) / 2 - 2, ly = std::trunc((1 - distance) * track + 38) - 2;
  SLightDialogValues v;
  v.kind = kind;
  v.colour = 0xFFFFFFFFu;
  v.intensity = static_cast<float>(intensity * 100);
  v.range = static_cast<float>(range * 100);
  // The position is a fraction of the side-by-side square, so it may pass 1 when the view is
  // larger than that square.
  v.x = static_cast<float>(lx / side);
  v.y = static_cast<float>(ly / side);
  v.height = 0;
  // BuildLightRecord stores radians(-direction), i.e. radians(90 - tilt), while the record's tilt
  // is fixed at 90.
  v.direction = static_cast<float>(-(90 - tilt));  // the record negates it back
  v.tilt = 90;
  v.spread = static_cast<float>(spread);
  uint8_t record[kLightingDataBytes];
  BuildLightRecord(v, record);
  const int64_t none[3] = {0, 0, 0};
  // The light is sized for the side-by-side square but lights every pixel of the view.
  return WithLight(record, side, side, [&](const auto& light) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) *out.Pixel(x, y) = LitPixel(0xFF808080u, light.Illuminate(x, y), none);
  });
}

}  // namespace tf

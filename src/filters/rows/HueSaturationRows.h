// Hue/saturation a run of pixels at a time: a baseline build and an AVX2 build of one body.
#pragma once
// The round trip of the filter (PixelToHSL, the hue, saturation and, given, lightness-curve
// tables, HSLToPixel) eight pixels at once with the same integer steps as the pixel-by-pixel
// form; its quotients in doubles give the same whole numbers (the nearest, halves to even, for
// FixDiv; the truncated one for the divisions by 255 and 60). The tables' values must lie where
// the filter's builders put them: hues in 0 .. 359.0, saturations and lightnesses in 0 .. 255.0.
#include <cstdint>

namespace tf::hue_saturation_rows {

// The tables of one run, and what DescribeTables finds in them: hueShift in 0..359 when every
// hues[k] is ((hueShift + k) mod 360) x 65536 (else -1), plainSaturations when every
// saturations[k] is k x 65536. Those are worked out in the lanes instead of looked up.
struct SHueSaturationTables {
  const int32_t* hues = nullptr;         // 360 entries
  const int32_t* saturations = nullptr;  // 256 entries
  const int32_t* curve = nullptr;        // 256 entries, or null: the lightness stays
  const uint8_t* lights = nullptr;       // 256 entries, or null: no lightness table after the round trip
  int32_t hueShift = -1;
  bool plainSaturations = false;
};
SHueSaturationTables DescribeTables(const int32_t hues[360], const int32_t saturations[256], const int32_t* curve,
                                    const uint8_t* lights);

// Each of the n pixels at p gets its new B, G and R; alpha stays.
void Run(uint32_t* p, int32_t n, const SHueSaturationTables& tables);

// The baseline build only (for tests).
extern bool gForceBaselineHueSaturation;

}  // namespace tf::hue_saturation_rows

// Hue/saturation a run of pixels at a time: a baseline build and an AVX2 build of one body.
#pragma once
// The round trip of the filter (PixelToHSL, the hue, saturation and, given, lightness-curve
// tables, HSLToPixel) eight pixels at once with the same integer steps as the pixel-by-pixel
// form; its quotients in doubles give the same whole numbers (the nearest, halves to even, for
// FixDiv; the truncated one for the divisions by 255 and 60). The tables' values must lie where
// the filter's builders put them: hues in 0 .. 359.0, saturations and lightnesses in 0 .. 255.0.
#include <cstdint>

namespace tf::hue_saturation_rows {

// Each of the n pixels at p gets its new B, G and R (alpha kept); curve may be null (the
// lightness stays), lights may be null (no lightness table after the round trip).
void Run(uint32_t* p, int32_t n, const int32_t hues[360], const int32_t saturations[256], const int32_t* curve,
         const uint8_t* lights);

// The baseline build only (for tests).
extern bool gForceBaselineHueSaturation;

}  // namespace tf::hue_saturation_rows

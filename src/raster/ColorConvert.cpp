/*
 * Converts colours between RGB and the HSV and HSL models, as floats, bytes and rows of packed
 * BGRA pixels. Hues are radians on the float side and integer steps of a turn (HueStepsPerTurn)
 * elsewhere. HueToRawStep and HueToStep turn radians into steps, and the byte and row converters
 * hand those steps to the sector and level helpers of the header. HueOfSector gives the radian hue
 * for both RGB-to-model conversions. No state is shared between calls.
 */
#include "raster/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tf {
namespace {

constexpr double kStepsPerRadian = 244.46199258915123574;  // 1536 / (2 pi)
constexpr double kPiThirds = std::numbers::pi / 3.0;

using color_detail::Clamp01;
using color_detail::HSLHueLevel;
using color_detail::HSLMixes;
using color_detail::SaturateByte;
using color_detail::ToByteValue;

// The sector term of the hue: t for the largest channel, as in both RGB-to-model conversions.
double HueOfSector(float r, float g, float b, float max, float delta) {
  // t/delta runs from -1 to 1 in the red sector, 1 to 3 for green and -3 to -1 for blue, so the
  // hue lies in -pi..pi. For example, pure blue (0,0,1) gives t = -2 and hue -2pi/3; negative hues
  // are wrapped later by HueToStep.
  double t;
  if (max == r) {
    t = static_cast<double>(g) - b;
  } else if (max == g) {
    t = (static_cast<double>(b) - r) + 2.0 * delta;
  } else {
    t = (static_cast<double>(r) - g) - 2.0 * delta;
  }
  return t * kPiThirds / delta;
}

}  // namespace

int32_t HueToRawStep(float hue) {
  // NaN and infinite hues become step 0 instead of an undefined float-to-int conversion.
  if (!std::isfinite(hue)) return 0;
  double steps = static_cast<double>(hue) * kStepsPerRadian;
  // Whole turns off first, so that huge hues stay in range; Trunc commutes with that.
  steps = std::fmod(steps, static_cast<double>(HueStepsPerTurn));
  return static_cast<int32_t>(steps);
}

int32_t HueToStep(float hue) {
  int32_t h = HueToRawStep(hue) % HueStepsPerTurn;
  // A negative step moves up by one turn, giving 0..HueStepsPerTurn-1. For example, -256 becomes
  // HueStepsPerTurn - 256.
  return h < 0 ? h + HueStepsPerTurn : h;
}

void RGBToHSV(float red, float green, float blue, float& hue, float& saturation, float& value) {
  // Equal channels, including black, return here before delta / max could divide by zero.
  if (red == green && green == blue) {
    hue = 0.0f;
    saturation = 0.0f;
    value = blue;
    return;
  }
  const float max = std::max({red, green, blue});
  const float min = std::min({red, green, blue});
  const float delta = max - min;
  value = max;
  saturation = delta / max;
  hue = static_cast<float>(HueOfSector(red, green, blue, max, delta));
}

void RGBToHSL(float red, float green, float blue, float& hue, float& saturation, float& lightness) {
  const float max = std::max({red, green, blue});
  const float min = std::min({red, green, blue});
  // A maximum of 0 or less, or NaN, gives black.
  if (!(max > 0.0f)) {
    hue = saturation = lightness = 0.0f;
    return;
  }
  // Channels all at 1 or more give white, which also keeps 2 - sum away from zero.
  if (min >= 1.0f) {
    hue = 0.0f;
    saturation = 0.0f;
    lightness = 1.0f;
    return;
  }
  const float sum = max + min;
  const float delta = max - min;
  lightness = sum / 2.0f;
  saturation = lightness <= 0.5f ? delta / sum : delta / (2.0f - sum);
  // When delta is 0, hue keeps the value the caller passed in, and saturation comes out 0.
  if (delta != 0.0f) hue = static_cast<float>(HueOfSector(red, green, blue, max, delta));
}

void HSVToRGBBytes(float hue, float saturation, float value, uint8_t& red, uint8_t& green, uint8_t& blue) {
  HSVStepToRGBBytes(HueToStep(hue), saturation, value, red, green, blue);
}

namespace {

// The sector is a template argument, so HSVSaturationRow picks it once per row rather than once
// per pixel.
template <int Sector>
void HSVSaturationRowIn(int32_t h, const float* saturations, int32_t count, float value, uint8_t alpha,
                        uint32_t* out) {
  const float v = Clamp01(value);
  const uint8_t grey = static_cast<uint8_t>(HSVTrunc<false>(static_cast<double>(v) * 255.0 + 0.5));
  // No test of the saturation: at or below 0 it clamps to 0, the chroma is 0 and every sector's
  // terms truncate to 0, which leaves the grey of the conversion's own branch.
  for (int32_t i = 0; i < count; ++i) {
    const float c = Clamp01(saturations[i]) * v;
    const double cd = c;
    const uint8_t f = static_cast<uint8_t>(HSVTrunc<false>(cd * 255.0 + 0.5));
    uint8_t r = grey, g = grey, b = grey;
    HSVSectorBytes<false, Sector>(h, cd, f, r, g, b);
    out[i] = PackBGRA(b, g, r, alpha);
  }
}

}  // namespace

void HSVSaturationRow(int32_t hueStep, const float* saturations, int32_t count, float value, uint8_t alpha,
                      uint32_t* out) {
  switch (HSVSector(hueStep)) {
    case 0: HSVSaturationRowIn<0>(hueStep, saturations, count, value, alpha, out); break;
    case 1: HSVSaturationRowIn<1>(hueStep, saturations, count, value, alpha, out); break;
    case 2: HSVSaturationRowIn<2>(hueStep, saturations, count, value, alpha, out); break;
    case 3: HSVSaturationRowIn<3>(hueStep, saturations, count, value, alpha, out); break;
    case 4: HSVSaturationRowIn<4>(hueStep, saturations, count, value, alpha, out); break;
    // Sector 5 and any other value from HSVSector take this case.
    default: HSVSaturationRowIn<5>(hueStep, saturations, count, value, alpha, out); break;
  }
}

void HSVToRGB(float hue, float saturation, float value, float& red, float& green, float& blue) {
  const float v = Clamp01(value);
  float r = v, g = v, b = v;
  // A saturation of 0 or less, or NaN, leaves the grey v in all three channels.
  if (saturation > 0.0f) {
    const float s = std::min(saturation, 1.0f);
    const float c = s * v;
    const int32_t h = HueToStep(hue);
    // Ramps the chroma over 255 steps. For example, h = 128 gives g = v - c*127/255, b = v - c and
    // r = v.
    auto edge = [&](int32_t offset) { return c * static_cast<float>(h - offset) / 255.0f; };
    if (h < 256) {
      g += edge(255);
      b -= c;
    } else if (h < 512) {
      r -= edge(256);
      b -= c;
    } else if (h < 768) {
      r -= c;
      b += edge(767);
    } else if (h < 1024) {
      r -= c;
      g -= edge(768);
    } else if (h < 1280) {
      r += edge(1279);
      g -= c;
    } else {
      g -= c;
      b -= edge(1280);
    }
  }
  red = r, green = g, blue = b;
}

float HSLHueToValue(int32_t hueStep, float m1, float m2) { return Clamp01(HSLHueLevel(hueStep, m1, m2)); }

uint8_t HSLHueToByte(int32_t hueStep, float m1, float m2) {
  return SaturateByte(ToByteValue(HSLHueLevel(hueStep, m1, m2)));
}

void HSLToRGBBytes(float hue, float saturation, float lightness, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // Without saturation the hue is ignored and step 0 is passed. Otherwise the raw, unwrapped step
  // is used.
  HSLRawStepToRGBBytes(saturation > 0.0f ? HueToRawStep(hue) : 0, saturation, lightness, red, green, blue);
}

void HSLToRGB(float hue, float saturation, float lightness, float& red, float& green, float& blue) {
  // A grey result copies lightness as it is, without clamping it.
  if (!(saturation > 0.0f)) {
    red = green = blue = lightness;
    return;
  }
  float m1, m2;
  HSLMixes(saturation, lightness, m1, m2);
  const int32_t hs = HueToRawStep(hue);
  // Red and blue read the hue shifted by 512 steps either way, using the unwrapped raw step.
  red = HSLHueToValue(hs + 512, m1, m2);
  green = HSLHueToValue(hs, m1, m2);
  blue = HSLHueToValue(hs - 512, m1, m2);
}

}  // namespace tf

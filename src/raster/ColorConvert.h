// Colour conversions of the user interface: RGB, HSV and HSL as Singles, hue steps, packed pixels.
#pragma once
// Pure conversions between the three colour models of the controls (RGB, HSV, HSL as Singles
// 0..1, hues in radians) and between packed BGRA pixel values (0xAARRGGBB) and window-system
// colours (red in the low byte). Every conversion to a byte truncates towards zero; a Single
// 0..1 becomes a byte as Trunc(x * 255 + 0.5). None of them keeps state or fails: non-finite
// inputs give 0 where a number has to be made of them.
//
// The 16.16 fixed-point conversions of the painting engine are in raster/ColorMath.h; these are
// the controls' own.
#include <cstdint>

namespace tf {

// Hue steps per turn: six sectors of 256 (red, yellow, green, cyan, blue, magenta).
inline constexpr int32_t HueStepsPerTurn = 1536;

// Trunc(hue * 1536 / (2 pi)), not reduced (for a finite hue the value is reduced by whole turns
// first, which keeps every step modulo 1536); 0 for a non-finite hue.
int32_t HueToRawStep(float hue);
// The step of a hue in 0..1535.
int32_t HueToStep(float hue);

// Hues come back in -pi..pi (red 0, green 2pi/3, blue -2pi/3).
void RGBToHSV(float red, float green, float blue, float& hue, float& saturation, float& value);
// A grey (max = min, not black or white) leaves the hue variable as it was.
void RGBToHSL(float red, float green, float blue, float& hue, float& saturation, float& lightness);
void HSVToRGB(float hue, float saturation, float value, float& red, float& green, float& blue);
void HSVToRGBBytes(float hue, float saturation, float value, uint8_t& red, uint8_t& green, uint8_t& blue);
void HSLToRGB(float hue, float saturation, float lightness, float& red, float& green, float& blue);
// The grey of a zero saturation is Trunc(lightness * 255 + 0.5) saturated into 0..255 (a
// lightness above 1 gives 255, not a wrapped byte).
void HSLToRGBBytes(float hue, float saturation, float lightness, uint8_t& red, uint8_t& green, uint8_t& blue);
// One channel of the HSL conversion from its hue step (any integer) and m1, m2.
float HSLHueToValue(int32_t hueStep, float m1, float m2);
uint8_t HSLHueToByte(int32_t hueStep, float m1, float m2);

inline constexpr uint32_t PackBGRA(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
  return uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16 | uint32_t{alpha} << 24;
}
// Window-system colour (red low) to pixel value with the given alpha, and back (alpha dropped).
inline constexpr uint32_t ColorToBGRA(uint32_t color, uint8_t alpha) {
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF) | uint32_t{alpha} << 24;
}
inline constexpr uint32_t BGRAToColor(uint32_t pixel) {
  return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
}
// Trunc towards zero into int32, saturating; NaN gives 0. The one float-to-integer rule of the
// controls' drawing. Inline, since the colour fields call it for every pixel.
inline int32_t TruncToInt(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Each of the four bytes a + Trunc((b - a) * t).
inline uint32_t LerpPixel(uint32_t a, uint32_t b, float t) {
  const double td = t;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t av = static_cast<int32_t>(a >> shift & 0xFF);
    const int32_t bv = static_cast<int32_t>(b >> shift & 0xFF);
    const uint8_t v = static_cast<uint8_t>(av + TruncToInt((bv - av) * td));
    out |= uint32_t{v} << shift;
  }
  return out;
}

namespace color_detail {

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Trunc(v * 255 + 0.5) as an integer (not yet a byte).
inline int32_t ToByteValue(float v) { return TruncToInt(static_cast<double>(v) * 255.0 + 0.5); }
inline uint8_t SaturateByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// m1 and m2 of the HSL conversion.
inline void HSLMixes(float saturation, float lightness, float& m1, float& m2) {
  m2 = lightness <= 0.5f ? (saturation + 1.0f) * lightness : (1.0f - lightness) * saturation + lightness;
  m1 = 2.0f * lightness - m2;
}

inline float HSLHueLevel(int32_t hueStep, float m1, float m2) {
  int32_t h = hueStep % HueStepsPerTurn;
  if (h < 0) h += HueStepsPerTurn;
  const float t = static_cast<float>(h) / 256.0f;
  if (h < 256) return m1 + (m2 - m1) * t;
  if (h < 768) return m2;
  if (h < 1024) return m1 + (m2 - m1) * (4.0f - t);
  return m1;
}

}  // namespace color_detail

// Trunc of the HSV conversion. Guarded: TruncToInt. Unguarded: a plain truncation, for callers
// that know neither saturation nor value is NaN; after the clamps every product then lies within
// -256..256, where the two agree.
template <bool Guarded>
inline int32_t HSVTrunc(double x) {
  if constexpr (Guarded) {
    return TruncToInt(x);
  } else {
    return static_cast<int32_t>(x);
  }
}

// The channels r, g, b (each holding the value's byte) of a colour whose hue step lies in sector
// Sector (0..5, 256 steps each; 5 takes every step from 1280), with cd the chroma s * v and f its
// byte.
template <bool Guarded, int Sector>
inline void HSVSectorBytes(int32_t h, double cd, uint8_t f, uint8_t& r, uint8_t& g, uint8_t& b) {
  if constexpr (Sector == 0) {
    g = static_cast<uint8_t>(g + HSVTrunc<Guarded>((h - 255) * cd - 0.5));
    b = static_cast<uint8_t>(b - f);
  } else if constexpr (Sector == 1) {
    r = static_cast<uint8_t>(r - HSVTrunc<Guarded>((h - 256) * cd + 0.5));
    b = static_cast<uint8_t>(b - f);
  } else if constexpr (Sector == 2) {
    r = static_cast<uint8_t>(r - f);
    b = static_cast<uint8_t>(b + HSVTrunc<Guarded>((h - 767) * cd - 0.5));
  } else if constexpr (Sector == 3) {
    r = static_cast<uint8_t>(r - f);
    g = static_cast<uint8_t>(g - HSVTrunc<Guarded>((h - 768) * cd + 0.5));
  } else if constexpr (Sector == 4) {
    r = static_cast<uint8_t>(r + HSVTrunc<Guarded>((h - 1279) * cd - 0.5));
    g = static_cast<uint8_t>(g - f);
  } else {
    g = static_cast<uint8_t>(g - f);
    b = static_cast<uint8_t>(b - HSVTrunc<Guarded>((h - 1280) * cd + 0.5));
  }
}

// The sector of a hue step as HSVSectorBytes takes it.
inline int32_t HSVSector(int32_t h) {
  return h < 256 ? 0 : (h < 512 ? 1 : (h < 768 ? 2 : (h < 1024 ? 3 : (h < 1280 ? 4 : 5))));
}

// The HSV conversion from a hue step 0..1535, guarded or not as HSVTrunc.
template <bool Guarded>
inline void HSVStepToRGBBytesT(int32_t hueStep, float saturation, float value, uint8_t& red, uint8_t& green,
                               uint8_t& blue) {
  using namespace color_detail;
  const float v = Clamp01(value);
  const float s = Clamp01(saturation);
  uint8_t r, g, b;
  r = g = b = static_cast<uint8_t>(HSVTrunc<Guarded>(static_cast<double>(v) * 255.0 + 0.5));
  if (!(saturation > 0.0f)) {
    red = r, green = g, blue = b;
    return;
  }
  const int32_t h = hueStep;
  const float c = s * v;
  const double cd = c;
  const uint8_t f = static_cast<uint8_t>(HSVTrunc<Guarded>(cd * 255.0 + 0.5));
  switch (HSVSector(h)) {
    case 0: HSVSectorBytes<Guarded, 0>(h, cd, f, r, g, b); break;
    case 1: HSVSectorBytes<Guarded, 1>(h, cd, f, r, g, b); break;
    case 2: HSVSectorBytes<Guarded, 2>(h, cd, f, r, g, b); break;
    case 3: HSVSectorBytes<Guarded, 3>(h, cd, f, r, g, b); break;
    case 4: HSVSectorBytes<Guarded, 4>(h, cd, f, r, g, b); break;
    default: HSVSectorBytes<Guarded, 5>(h, cd, f, r, g, b); break;
  }
  red = r, green = g, blue = b;
}

// One row of pixels (0xAARRGGBB with the alpha byte) at a fixed hue step and value, the
// saturation running along it: HSVStepToRGBBytes of each, for a value and saturations that are
// not NaN. The hue's sector is chosen once for the row.
void HSVSaturationRow(int32_t hueStep, const float* saturations, int32_t count, float value, uint8_t alpha,
                      uint32_t* out);

// HSVToRGBBytes with the hue given as its step (HueToStep of the hue): fields whose hue is fixed
// along a row or column find the step once.
inline void HSVStepToRGBBytes(int32_t hueStep, float saturation, float value, uint8_t& red, uint8_t& green,
                              uint8_t& blue) {
  HSVStepToRGBBytesT<true>(hueStep, saturation, value, red, green, blue);
}

// HSLToRGBBytes with the hue given as its raw step (HueToRawStep of the hue).
inline void HSLRawStepToRGBBytes(int32_t rawHueStep, float saturation, float lightness, uint8_t& red,
                                 uint8_t& green, uint8_t& blue) {
  using namespace color_detail;
  if (!(saturation > 0.0f)) {
    red = green = blue = SaturateByte(ToByteValue(lightness));
    return;
  }
  float m1, m2;
  HSLMixes(saturation, lightness, m1, m2);
  const int32_t hs = rawHueStep;
  red = SaturateByte(ToByteValue(HSLHueLevel(hs + 512, m1, m2)));
  green = SaturateByte(ToByteValue(HSLHueLevel(hs, m1, m2)));
  blue = SaturateByte(ToByteValue(HSLHueLevel(hs - 512, m1, m2)));
}

}  // namespace tf

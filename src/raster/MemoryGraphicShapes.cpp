// The antialiased shapes and colour fields of TMemoryGraphic.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Memory.h"
#include "raster/ColorConvert.h"
#include "raster/MemoryGraphic.h"
#include "raster/MemoryGraphicPaint.h"

namespace tf {

using graphic::ColourWeight;
using graphic::FullWeightOps;
using graphic::WithOps;

namespace {

// One full hue turn in radians. AxisValue spreads it over an axis's pixels, and DrawDisc adds
// atan2 angles of the same unit to the start hue.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The pixel of a hue, saturation and value (or lightness) with the alpha byte.
uint32_t ModelPixel(float hue, float saturation, float value, uint8_t alpha, bool hsv) {
  uint8_t r, g, b;
  // HSL takes the third component as lightness, so one signature serves both models.
  if (hsv) {
    HSVToRGBBytes(hue, saturation, value, r, g, b);
  } else {
    HSLToRGBBytes(hue, saturation, value, r, g, b);
  }
  return PackBGRA(b, g, r, alpha);
}

// The hue as the step its conversion takes: HueToStep for HSV, HueToRawStep for HSL.
int32_t ModelHueStep(float hue, bool hsv) { return hsv ? HueToStep(hue) : HueToRawStep(hue); }

// ModelPixel with the hue as its ModelHueStep, the model chosen outside the pixel loops. NoNaN:
// the caller knows neither saturation nor value is NaN (the HSV conversion then needs no guard).
template <bool Hsv, bool NoNaN = false>
[[gnu::always_inline]] inline uint32_t ModelPixelAtStep(int32_t hueStep, float saturation, float value,
                                                        uint8_t alpha) {
  uint8_t r, g, b;
  if constexpr (Hsv) {
    // The NaN guard is compiled in unless the caller passed NoNaN = true.
    HSVStepToRGBBytesT<!NoNaN>(hueStep, saturation, value, r, g, b);
  } else {
    HSLRawStepToRGBBytes(hueStep, saturation, value, r, g, b);
  }
  return PackBGRA(b, g, r, alpha);
}

uint8_t AlphaByte(float alpha) {
  // Rounds half up and clamps to a byte. 1.0 gives 255.5, which becomes 255; 0.5 gives 128; -0.1
  // gives -25, which clamps to 0. Infinite and NaN alpha are turned away by the callers first.
  return static_cast<uint8_t>(std::clamp(TruncToInt(alpha * 255.0 + 0.5), 0, 255));
}

// Down and up ramps change from row to row, so each row is one colour; right and left ramps change
// along the row.
bool Vertical(uint8_t direction) { return direction == kDirDown || direction == kDirUp; }

// The value of an axis at index i of n: a hue turn from the start, or 0..1 (1..0 for the
// directions that run up or left). An axis one pixel long holds its start value.
float AxisValue(int axis, uint8_t direction, int32_t i, int32_t n, float startHue) {
  // Up and left run the axis backwards: the hue turns the other way and the 0..1 components count
  // down from 1.
  const bool backwards = direction == kDirUp || direction == kDirLeft;
  if (axis == 0) {
    // The hue covers the turn without repeating its start at the far end. For n = 4 the hues are
    // start, +pi/2, +pi and +3pi/2. n is a clipped size, so it is at least 1.
    float step = static_cast<float>(kTwoPi / n);
    if (backwards) step = -step;
    return startHue + static_cast<float>(i) * step;
  }
  // The 0..1 axes include both ends. For n = 5 they are 0, 0.25, 0.5, 0.75 and 1. With n = 1 the
  // step is 0, so the single pixel holds 0, or 1 when backwards.
  const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
  return backwards ? 1.0f - static_cast<float>(i) * step : static_cast<float>(i) * step;
}

bool Finite(float a) { return std::isfinite(a); }

// LerpPixel(a, b, t) between two fixed pixels for t in 0..1: the byte differences are found once,
// and no product leaves the byte range, so Trunc needs no guard.
struct SLerpPixels {
  int32_t start[4];
  // Kept as doubles so that At multiplies in double, the same way the channel operations do.
  double difference[4];
  SLerpPixels(uint32_t a, uint32_t b) {
    for (int c = 0; c < 4; ++c) {
      start[c] = static_cast<int32_t>(a >> (8 * c) & 0xFF);
      difference[c] = static_cast<int32_t>(b >> (8 * c) & 0xFF) - start[c];
    }
  }
  // Channels from the lowest up to (not including) Channels; the bytes above stay 0.
  template <int Channels = 4>
  uint32_t At(float t) const {
    const double td = t;
    uint32_t out = 0;
    for (int c = 0; c < Channels; ++c) {
      // t lies in 0..1, so start + Trunc(difference * t) stays between the two bytes and fits the
      // uint8_t with no clamp.
      out |= uint32_t{static_cast<uint8_t>(start[c] + static_cast<int32_t>(difference[c] * td))} << (8 * c);
    }
    return out;
  }
};

}  // namespace

// ---- Ramps and planes -----------------------------------------------------------------------------

// axis: 0 hue, 1 saturation, 2 value; the other two components are fixed.
bool TMemoryGraphic::FillRamp(const TRect& rect, uint8_t direction, int axis, float hue, float saturation,
                              float value, float alpha, SChannelOps ops, bool hsv) {
  int32_t x, y, w, h;
  // A bad direction, non-finite alpha or an empty clip returns false before anything is drawn.
  if (direction > kDirLeft || !Finite(alpha) || !ClipRect(rect, x, y, w, h)) return false;
  const uint8_t ab = AlphaByte(alpha);
  // The fixed components are copied, and the one on the ramp's axis is replaced by its value at i
  // of n, with hue as the start hue.
  auto colourAt = [&](int32_t i, int32_t n) {
    float c[3] = {hue, saturation, value};
    c[axis] = AxisValue(axis, direction, i, n, hue);
    return ModelPixel(c[0], c[1], c[2], ab, hsv);
  };
  if (Vertical(direction)) {
    // Put is called with alpha weight 1 and colour weight alpha, so FullWeightOps turns alpha
    // Blend into Copy, and colour Blend into Copy when alpha is exactly 1.
    WithOps(FullWeightOps(ops, alpha), [&](auto painter) {
      using P = decltype(painter);
      for (int32_t j = 0; j < h; ++j) {
        // Vertical ramps convert once per row, h conversions in all.
        const uint32_t colour = colourAt(j, h);
        uint32_t* p = PixelAddress(x, y + j);
        for (int32_t i = 0; i < w; ++i) P::Put(p + i, colour, alpha, 1.0f);
      }
    });
    return true;
  }
  uint32_t* row = nullptr;
  // Horizontal ramps convert the w colours once into a row buffer that every row reuses. A failed
  // allocation returns false with the surface untouched.
  if (!TryGetMem(row, int64_t{w} * 4)) return false;
  for (int32_t i = 0; i < w; ++i) row[i] = colourAt(i, w);
  WithOps(FullWeightOps(ops, alpha), [&](auto painter) {
    using P = decltype(painter);
    for (int32_t j = 0; j < h; ++j) {
      uint32_t* p = PixelAddress(x, y + j);
      for (int32_t i = 0; i < w; ++i) P::Put(p + i, row[i], alpha, 1.0f);
    }
  });
  FreeMem(row);
  return true;
}

bool TMemoryGraphic::FillHueRamp(const TRect& rect, uint8_t direction, float startHue, float saturation,
                                 float value, float alpha, SChannelOps ops, bool hsv) {
  return FillRamp(rect, direction, 0, startHue, saturation, value, alpha, ops, hsv);
}

bool TMemoryGraphic::FillSaturationRamp(const TRect& rect, uint8_t direction, float hue, float value, float alpha,
                                        SChannelOps ops, bool hsv) {
  // The 0 saturation is only a placeholder: FillRamp overwrites the axis component for every
  // pixel. The same holds for the value ramp's 0.
  return FillRamp(rect, direction, 1, hue, 0.0f, value, alpha, ops, hsv);
}

bool TMemoryGraphic::FillValueRamp(const TRect& rect, uint8_t direction, float hue, float saturation, float alpha,
                                   SChannelOps ops, bool hsv) {
  return FillRamp(rect, direction, 2, hue, saturation, 0.0f, alpha, ops, hsv);
}

bool TMemoryGraphic::FillPlane(const TRect& rect, uint8_t firstDirection, int firstAxis, uint8_t secondDirection,
                               int secondAxis, float hue, float saturation, float value, float alpha,
                               SChannelOps ops, bool hsv) {
  int32_t x, y, w, h;
  // Both directions must be valid, alpha finite and the clip non-empty.
  if (firstDirection > kDirLeft || secondDirection > kDirLeft || !Finite(alpha) || !ClipRect(rect, x, y, w, h)) {
    return false;
  }
  const uint8_t ab = AlphaByte(alpha);
  // Each axis's values by column and by row, found once; a hue axis keeps its conversion step.
  std::vector<float> across[3], down[3];
  std::vector<int32_t> stepAcross, stepDown;
  std::vector<uint32_t> rowPixels;
  // Every allocation happens inside this try, so running out of memory returns false before any
  // pixel is touched.
  try {
    rowPixels.resize(static_cast<size_t>(w));
    for (const auto& [axis, direction] :
         {std::pair{firstAxis, firstDirection}, std::pair{secondAxis, secondDirection}}) {
      const bool vertical = Vertical(direction);
      std::vector<float>& values = vertical ? down[axis] : across[axis];
      const int32_t n = vertical ? h : w;
      values.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = AxisValue(axis, direction, i, n, hue);
      // The hue axis also keeps each value's conversion step, so the pixel loops never convert a
      // hue again.
      if (axis == 0) {
        std::vector<int32_t>& steps = vertical ? stepDown : stepAcross;
        steps.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
          steps[static_cast<size_t>(i)] = ModelHueStep(values[static_cast<size_t>(i)], hsv);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The step used when hue is not on either axis.
  const int32_t fixedStep = ModelHueStep(hue, hsv);
  // The painter and the model both arrive as types, so kHsv is a constant and each pixel loop is
  // compiled once per (operation pair, model) with no branch on either.
  auto fill = [&](auto painter, auto model) {
    using P = decltype(painter);
    constexpr bool kHsv = decltype(model)::value;
    for (int32_t j = 0; j < h; ++j) {
      uint32_t* p = PixelAddress(x, y + j);
      // First the fixed components, then any axis that runs down, whose value is fixed for this
      // row j.
      float c[3] = {hue, saturation, value};
      int32_t step = fixedStep;
      for (int a = 0; a < 3; ++a) {
        if (!down[a].empty()) c[a] = down[a][static_cast<size_t>(j)];
      }
      if (!stepDown.empty()) step = stepDown[static_cast<size_t>(j)];
      // The axes that run across the row: none, one (the loops below) or both.
      int a = 0, count = 0;
      // Counting down leaves a at the lowest-numbered axis that runs across. count says whether
      // zero, one or two axes run across.
      for (int k = 2; k >= 0; --k) {
        if (!across[k].empty()) a = k, ++count;
      }
      if (count == 0) {
        // Nothing varies along the row, so one conversion serves all w pixels.
        const uint32_t colour = ModelPixelAtStep<kHsv>(step, c[1], c[2], ab);
        for (int32_t i = 0; i < w; ++i) P::Put(p + i, colour, alpha, 1.0f);
      } else if (count == 2) {
        for (int32_t i = 0; i < w; ++i) {
          float ci[3] = {c[0], c[1], c[2]};
          for (int k = 0; k < 3; ++k) {
            if (!across[k].empty()) ci[k] = across[k][static_cast<size_t>(i)];
          }
          // With two axes across, the hue, when it is one of them, comes from stepAcross.
          // Otherwise the row's step is used.
          const int32_t si = stepAcross.empty() ? step : stepAcross[static_cast<size_t>(i)];
          P::Put(p + i, ModelPixelAtStep<kHsv>(si, ci[1], ci[2], ab), alpha, 1.0f);
        }
      } else if (a == 0) {
        const int32_t* steps = stepAcross.data();
        const float s1 = c[1], s2 = c[2];
        for (int32_t i = 0; i < w; ++i) P::Put(p + i, ModelPixelAtStep<kHsv>(steps[i], s1, s2, ab), alpha, 1.0f);
      } else if (a == 1) {
        // Saturation across (its values are never NaN): the fields' most common row.
        const float* values = across[1].data();
        const float s2 = c[2];
        // A NaN value, whether given or fixed for the row, takes the guarded conversion.
        if (std::isnan(s2)) {
          for (int32_t i = 0; i < w; ++i) P::Put(p + i, ModelPixelAtStep<kHsv>(step, values[i], s2, ab), alpha, 1.0f);
        } else if constexpr (kHsv) {
          // HSV writes the whole row's pixels into rowPixels in one call, and the painter then
          // puts them.
          HSVSaturationRow(step, values, w, s2, ab, rowPixels.data());
          for (int32_t i = 0; i < w; ++i) P::Put(p + i, rowPixels[static_cast<size_t>(i)], alpha, 1.0f);
        } else {
          for (int32_t i = 0; i < w; ++i) {
            P::Put(p + i, ModelPixelAtStep<kHsv, true>(step, values[i], s2, ab), alpha, 1.0f);
          }
        }
      } else {
        const float* values = across[2].data();
        const float s1 = c[1];
        // As in the saturation branch: a NaN saturation keeps the guard, and the value axis itself
        // never holds NaN.
        if (std::isnan(s1)) {
          for (int32_t i = 0; i < w; ++i) P::Put(p + i, ModelPixelAtStep<kHsv>(step, s1, values[i], ab), alpha, 1.0f);
        } else {
          for (int32_t i = 0; i < w; ++i) {
            P::Put(p + i, ModelPixelAtStep<kHsv, true>(step, s1, values[i], ab), alpha, 1.0f);
          }
        }
      }
    }
  };
  // The operation pair is chosen once and the model once, outside every pixel loop.
  WithOps(FullWeightOps(ops, alpha), [&](auto painter) {
    if (hsv) {
      fill(painter, std::true_type{});
    } else {
      fill(painter, std::false_type{});
    }
  });
  return true;
}

bool TMemoryGraphic::FillHueValuePlane(const TRect& rect, uint8_t hueDirection, float startHue, float saturation,
                                       float alpha, uint8_t valueDirection, SChannelOps ops, bool hsv) {
  // The 0 placeholder is overwritten by the value axis. The two other planes do the same with
  // their placeholders.
  return FillPlane(rect, hueDirection, 0, valueDirection, 2, startHue, saturation, 0.0f, alpha, ops, hsv);
}

bool TMemoryGraphic::FillHueSaturationPlane(const TRect& rect, uint8_t hueDirection, float startHue, float value,
                                            float alpha, uint8_t saturationDirection, SChannelOps ops, bool hsv) {
  return FillPlane(rect, hueDirection, 0, saturationDirection, 1, startHue, 0.0f, value, alpha, ops, hsv);
}

bool TMemoryGraphic::FillSaturationValuePlane(const TRect& rect, uint8_t saturationDirection, float hue,
                                              float alpha, uint8_t valueDirection, SChannelOps ops, bool hsv) {
  return FillPlane(rect, saturationDirection, 1, valueDirection, 2, hue, 0.0f, 0.0f, alpha, ops, hsv);
}

// ---- Discs and rings in a square --------------------------------------------------------------------

namespace {

enum DiscKind { kDot, kRing, kHueDisc, kHueSaturationDisc, kHueValueDisc, kHueRing };

}  // namespace

bool TMemoryGraphic::DrawDisc(int32_t x, int32_t y, int32_t size, int32_t lineWidth, int kind, uint32_t colour,
                              float startHue, float saturation, float value, float alpha, SChannelOps ops,
                              bool hsv) {
  int32_t w = size, h = size;
  // ClipBounds may shorten either side. The disc then uses the smaller side d, so it is inscribed
  // in the square's visible part and starts at its clipped top-left.
  if (!Finite(alpha) || !ClipBounds(x, y, w, h)) return false;
  const int32_t d = std::min(w, h);
  // Pixel centres run 0..d-1, so the middle sits at (d - 1) / 2. For d = 10, r = 4.5 and the
  // centre falls between pixels 4 and 5.
  const double r = (d - 1) / 2.0;
  const double centre = r;
  // With lineWidth 2 and r = 4.5, the hole's radius is 2.5.
  const double inner = r - lineWidth;
  const bool ring = kind == kRing || kind == kHueRing;
  // A ring with no hole (inner at most 0) is drawn as the filled shape of the same colouring:
  // kRing becomes kDot and kHueRing becomes kHueDisc.
  if (ring && !(inner > 0.0)) kind = kind == kRing ? kDot : kHueDisc;
  // At d <= 1, r is 0 and the saturation or value level has no radius to run along, so these two
  // kinds return false.
  if ((kind == kHueSaturationDisc || kind == kHueValueDisc) && d <= 1) return false;
  // Relies on the enum order: kHueDisc and every kind after it take their colours from the hue
  // model.
  const bool hued = kind >= kHueDisc;
  const uint8_t ab = AlphaByte(alpha);
  // Hued discs use the alpha argument as their colour weight; plain ones use the colour's own
  // alpha / 255.
  const float cw = hued ? alpha : ColourWeight(colour);
  // The hue angle is measured about (d / 2, d / 2). For d = 10 that is (5, 5), while the coverage
  // centre is (4.5, 4.5).
  const double half = d / 2.0;
  // Recomputed after the fallback above, which may have changed kind.
  const bool isRing = kind == kRing || kind == kHueRing;
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    for (int32_t j = 0; j < d; ++j) {
      uint32_t* row = PixelAddress(x, y + j);
      for (int32_t i = 0; i < d; ++i) {
        const double dist = std::hypot(i - centre, j - centre);
        double k;
        if (isRing) {
          if (dist < inner) {
            // The hole: continue past this pixel's mirror image.
            i = d - i - 1;
            continue;
          }
          // e is the coverage past the inner edge, u the coverage inside the outer edge. Past the
          // inner edge by more than a pixel, only u counts. Where both edges fall in one pixel,
          // the product e * u is used.
          const double e = dist - inner;
          const double u = r - dist + 1.0;
          if (e > 1.0) {
            k = u;
          } else if (u < 0.0) {
            continue;
          } else {
            k = u <= 1.0 ? e * u : e;
          }
        } else {
          // Full coverage inside radius r, falling to 0 one pixel beyond it. For d = 10 the pixel
          // (0, 4) lies at 4.53 and gets 0.97; the corner (0, 0) at 6.36 is skipped.
          k = r - dist + 1.0;
        }
        // Also skips a NaN coverage.
        if (!(k > 0.0)) continue;
        uint32_t c = colour;
        if (hued) {
          // Rows run downwards, so half - j flips y, and the hue grows counterclockwise from the
          // rightward direction, in -pi..pi around the start hue.
          const float hue = startHue + static_cast<float>(std::atan2(half - j, i - half));
          float s = saturation, v = value;
          // 0 at the centre and 1 at the rim. r is 0 only when d = 1, and that case is guarded
          // here.
          const float level = r > 0.0 ? static_cast<float>(std::clamp(dist / r, 0.0, 1.0)) : 0.0f;
          if (kind == kHueSaturationDisc) s = level;
          if (kind == kHueValueDisc) v = level;
          c = ModelPixel(hue, s, v, ab, hsv);
        }
        P::Cover(row + i, c, cw, static_cast<float>(k));
      }
    }
  });
  return true;
}

bool TMemoryGraphic::FillDot(int32_t x, int32_t y, int32_t size, uint32_t colour, SChannelOps ops) {
  // A kDot ignores hue, saturation, value and model. Its alpha of 1 only has to pass the
  // finiteness check.
  return DrawDisc(x, y, size, 0, kDot, colour, 0, 0, 0, 1.0f, ops, true);
}

bool TMemoryGraphic::FrameDot(int32_t x, int32_t y, int32_t size, int32_t lineWidth, uint32_t colour,
                              SChannelOps ops) {
  return DrawDisc(x, y, size, lineWidth, kRing, colour, 0, 0, 0, 1.0f, ops, true);
}

bool TMemoryGraphic::FillHueDisc(int32_t x, int32_t y, int32_t size, float startHue, float saturation,
                                 float value, float alpha, SChannelOps ops, bool hsv) {
  return DrawDisc(x, y, size, 0, kHueDisc, 0, startHue, saturation, value, alpha, ops, hsv);
}

bool TMemoryGraphic::FillHueSaturationDisc(int32_t x, int32_t y, int32_t size, float startHue, float value,
                                           float alpha, SChannelOps ops, bool hsv) {
  return DrawDisc(x, y, size, 0, kHueSaturationDisc, 0, startHue, 0, value, alpha, ops, hsv);
}

bool TMemoryGraphic::FillHueValueDisc(int32_t x, int32_t y, int32_t size, float startHue, float saturation,
                                      float alpha, SChannelOps ops, bool hsv) {
  return DrawDisc(x, y, size, 0, kHueValueDisc, 0, startHue, saturation, 0, alpha, ops, hsv);
}

bool TMemoryGraphic::FrameHueRing(int32_t x, int32_t y, int32_t size, int32_t lineWidth, float startHue,
                                  float saturation, float value, float alpha, SChannelOps ops, bool hsv) {
  return DrawDisc(x, y, size, lineWidth, kHueRing, 0, startHue, saturation, value, alpha, ops, hsv);
}

// ---- Circles and ellipses ---------------------------------------------------------------------------

namespace {

// The square box of a shape of radius r about (cx, cy), clipped in double to the surface so
// that no huge coordinate turns into an out-of-range integer. False when nothing is left.
bool ShapeBox(double cx, double cy, double r, int32_t surfaceWidth, int32_t surfaceHeight, int32_t& x0,
              int32_t& y0, int32_t& x1, int32_t& y1) {
  // Half a pixel of margin plus the one-pixel coverage ramp. For cx = 10 and r = 3: left = 6, side
  // = 8 and right = 14 (exclusive), so columns 6..13. The pixels at distance 4 = r + 1 would get
  // coverage 0.
  const double left = std::floor(cx - r - 0.5), top = std::floor(cy - r - 0.5);
  const double side = std::ceil(2.0 * r) + 2.0;
  // The box is clipped while still in double, so the casts below only ever see values between 0
  // and the surface size.
  const double right = std::min(left + side, static_cast<double>(surfaceWidth));
  const double bottom = std::min(top + side, static_cast<double>(surfaceHeight));
  const double l = std::max(left, 0.0), t = std::max(top, 0.0);
  // The negated tests also reject NaN and a box that collapses to nothing.
  if (!(right > l) || !(bottom > t)) return false;
  x0 = static_cast<int32_t>(l), y0 = static_cast<int32_t>(t);
  x1 = static_cast<int32_t>(right), y1 = static_cast<int32_t>(bottom);
  return true;
}

}  // namespace

bool TMemoryGraphic::FillCircle(SPointF centre, uint32_t colour, float radius, SChannelOps ops) {
  int32_t x0, y0, x1, y1;
  // The surface must be valid, and the centre and radius finite.
  if (!IsValid() || !Finite(centre.x) || !Finite(centre.y) || !Finite(radius) ||
      !ShapeBox(centre.x, centre.y, radius, width_, height_, x0, y0, x1, y1)) {
    return false;
  }
  const float cw = ColourWeight(colour);
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    for (int32_t y = y0; y < y1; ++y) {
      uint32_t* row = PixelAddress(0, y);
      for (int32_t x = x0; x < x1; ++x) {
        // The same rule as DrawDisc, with the radius measured from the real-valued centre. For
        // radius 3, a pixel at distance 3.4 gets 0.6.
        const double k =
            radius - std::hypot(x - static_cast<double>(centre.x), y - static_cast<double>(centre.y)) + 1.0;
        P::Cover(row + x, colour, cw, static_cast<float>(k));
      }
    }
  });
  return true;
}

float FalloffValue(const FalloffFunction& falloff, float rho, float inner, float floor) {
  // The centre, an inner part or floor reaching 1, and an empty function all give full density
  // without calling the function.
  if (rho == 0.0f || inner >= 1.0f || floor >= 1.0f || !falloff) return 1.0f;
  // Past inner, rho is rescaled so that inner maps to 0 and 1 stays 1; rho below inner clamps to
  // 0. With inner 0.5, rho 0.75 becomes 0.5. At inner 0, rho is passed as it is.
  float f = inner == 0.0f ? falloff(rho) : falloff(std::clamp((rho - inner) / (1.0f - inner), 0.0f, 1.0f));
  // The floor lifts the curve. With floor 0.2 and f 0.5, the result is 0.2 + 0.8 * 0.5 = 0.6.
  if (floor != 0.0f) f = floor + (1.0f - floor) * f;
  return std::clamp(f, 0.0f, 1.0f);
}

namespace {

enum EllipseKind { kEllipse, kFalloff, kRing2 };

}  // namespace

bool TMemoryGraphic::DrawEllipse(SPointF centre, float radiusX, float radiusY, float angle, int kind,
                                 uint32_t colour, uint32_t outerColour, float innerScale,
                                 const FalloffFunction* falloff, float inner, float floor, SChannelOps ops) {
  // Zero, negative and NaN radii all fail the > 0 tests.
  if (!IsValid() || !Finite(centre.x) || !Finite(centre.y) || !Finite(radiusX) || !Finite(radiusY) ||
      !Finite(angle) || !Finite(innerScale) || !(radiusX > 0.0f) || !(radiusY > 0.0f)) {
    return false;
  }
  // A is the longer radius whatever its axis, which is why the angle always gives the direction of
  // the longer radius.
  const double A = std::max(radiusX, radiusY), B = std::min(radiusX, radiusY);
  int32_t x0, y0, x1, y1;
  // A square box of radius A holds the ellipse at any rotation.
  if (!ShapeBox(centre.x, centre.y, A, width_, height_, x0, y0, x1, y1)) return false;
  const double ca = std::cos(static_cast<double>(angle)), sa = std::sin(static_cast<double>(angle));
  // The foci lie at +-c along the angle's direction.
  const double c = std::sqrt(A * A - B * B);
  const double cx = centre.x, cy = centre.y;
  // On the minor axis, a step of one pixel changes the focal sum by about 2B / A. This scale turns
  // the sum's shortfall into pixels there. For a circle (A = B, c = 0), e reduces to A - dist + 1,
  // the same rule as FillCircle.
  const double edgeScale = A / (2.0 * B);
  // FalloffValue would return 1 everywhere, so these are painted as a plain ellipse without
  // calling the function.
  const bool plainFalloff = kind == kFalloff && (inner >= 1.0f || floor >= 1.0f);
  // Stretching the minor coordinate by this ratio maps the ellipse with semi-axes A + 2 and B + 2
  // onto a circle of radius A + 2, so rho reaches 1 two pixels beyond the edge.
  const double stretch = (A + 2.0) / (B + 2.0);
  const double s = innerScale;
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    for (int32_t y = y0; y < y1; ++y) {
      uint32_t* row = PixelAddress(0, y);
      for (int32_t x = x0; x < x1; ++x) {
        const double px = x - cx, py = y - cy;
        const double d1 = std::hypot(px - c * ca, py - c * sa), d2 = std::hypot(px + c * ca, py + c * sa);
        const double e = std::min(1.0, (2.0 * A - d1 - d2) * edgeScale + 1.0);
        if (!(e > 0.0)) continue;
        if (kind == kEllipse || plainFalloff) {
          P::Cover(row + x, colour, ColourWeight(colour), static_cast<float>(e));
        } else if (kind == kFalloff) {
          const double u = px * ca + py * sa;
          const double v = (-px * sa + py * ca) * stretch;
          const float rho = static_cast<float>(std::sqrt(u * u + v * v) / (A + 2.0));
          // The density is scaled by the edge coverage, so the outer edge stays antialiased.
          const float k = FalloffValue(*falloff, rho, inner, floor) * static_cast<float>(e);
          P::Cover(row + x, colour, ColourWeight(colour), k);
        } else {
          // An inner ellipse scaled by s: foci at s * c and focal sum 2sA, which gives semi-axes
          // sA and sB. q is its coverage with the same edge scale.
          const double g1 = std::hypot(px - s * c * ca, py - s * c * sa);
          const double g2 = std::hypot(px + s * c * ca, py + s * c * sa);
          const double q = (2.0 * s * A - g1 - g2) * edgeScale + 1.0;
          // The pixel's colour is outerColour outside the inner ellipse and colour inside it.
          // Across the inner edge, colour is put into outerColour with the call's own operations
          // at weight q. The mixed colour is then composited with its own alpha and the outer
          // coverage e.
          uint32_t mix = outerColour;
          if (q >= 1.0) {
            mix = colour;
          } else if (q > 0.0) {
            P::Put(&mix, colour, static_cast<float>(q), static_cast<float>(q));
          }
          P::Cover(row + x, mix, ColourWeight(mix), static_cast<float>(e));
        }
      }
    }
  });
  return true;
}

bool TMemoryGraphic::FillEllipse(SPointF centre, float radiusX, float radiusY, float angle, uint32_t colour,
                                 SChannelOps ops) {
  return DrawEllipse(centre, radiusX, radiusY, angle, kEllipse, colour, 0, 0, nullptr, 0, 0, ops);
}

bool TMemoryGraphic::FillEllipseFalloff(SPointF centre, float radiusX, float radiusY, float angle,
                                        uint32_t colour, const FalloffFunction& falloff, float inner, float floor,
                                        SChannelOps ops) {
  // Only inner and floor are checked here; DrawEllipse checks the rest.
  if (!Finite(inner) || !Finite(floor)) return false;
  return DrawEllipse(centre, radiusX, radiusY, angle, kFalloff, colour, 0, 0, &falloff, inner, floor, ops);
}

bool TMemoryGraphic::FillEllipseRing(SPointF centre, float radiusX, float radiusY, float innerScale, float angle,
                                     uint32_t innerColour, uint32_t outerColour, SChannelOps ops) {
  if (!Finite(innerScale)) return false;
  // An inner ellipse at least as large as the whole covers it, so only innerColour shows.
  if (innerScale >= 1.0f) return FillEllipse(centre, radiusX, radiusY, angle, innerColour, ops);
  // An inner minor radius below 1/255 of a pixel leaves only the outer colour. For radius 10 and
  // scale 0.0003 the product is 0.003. Zero and negative scales also take this branch.
  if (innerScale * std::min(radiusX, radiusY) < 1.0f / 255.0f) {
    return FillEllipse(centre, radiusX, radiusY, angle, outerColour, ops);
  }
  return DrawEllipse(centre, radiusX, radiusY, angle, kRing2, innerColour, outerColour, innerScale, nullptr, 0, 0,
                     ops);
}

// ---- Triangles --------------------------------------------------------------------------------------

namespace {

// Coverage factors of one triangle: coverage = ((2a + 1) sx + (2b + 1) sy + c0) / 4.
struct STriangle {
  double sx, sy, c0;
  float Coverage(int32_t a, int32_t b) const {
    // A linear function of the pixel centre (a + 0.5, b + 0.5), worked in double and handed out as
    // a Single.
    return static_cast<float>(((2.0 * a + 1.0) * sx + (2.0 * b + 1.0) * sy + c0) / 4.0);
  }
};

// Pointing right or left: a is the distance from the apex column's side (w - 1 - n), b the row
// counted from the nearer edge.
STriangle HorizontalTriangle(int32_t w, int32_t h) {
  // h rows, with the apex on the middle row. The first form is for triangles longer than half
  // their height, the second for short ones.
  const int32_t half = h / 2;
  const double m = h / 2.0;
  // For w = h = 10: sx = 0.5, sy = 1 and c0 = -8. The base pixel of the top row (a = 9, b = 0)
  // gets (9.5 + 1 - 8) / 4 = 0.625.
  if (half < w) return {m / w, 1.0, 2.0 - h};
  return {1.0, w / m, 2.0 - 2.0 * w};
}

// Pointing down or up: a is the step v from the outer column, b the row from the apex.
STriangle VerticalTriangle(int32_t w, int32_t h) {
  const int32_t half = w / 2;
  const double m = w / 2.0;
  // For w = h = 10, the second form gives sx = 1, sy = 0.5 and c0 = -8. The apex row's centre
  // pixels (v = 4, r = 0) get 0.375; the base row's outer pixel (v = 0, r = 9) gets 0.625.
  if (h < half) return {h / m, 1.0, 2.0 - 2.0 * h};
  return {1.0, m / h, 2.0 - w};
}

}  // namespace

bool TMemoryGraphic::FillTriangle(const TRect& rect, uint32_t colour, uint8_t direction, SChannelOps ops) {
  // Any other direction goes to the vertical form, which rejects values above kDirLeft.
  if (direction == kDirRight || direction == kDirLeft) return FillTriangleH(rect, colour, direction, ops);
  return FillTriangleV(rect, colour, direction, ops);
}

bool TMemoryGraphic::FillGradientTriangle(const TRect& rect, uint32_t cornerA, uint32_t apex, uint32_t cornerB,
                                          uint8_t direction, SChannelOps ops) {
  if (direction == kDirRight || direction == kDirLeft) {
    return FillGradientTriangleH(rect, cornerA, apex, cornerB, direction, ops);
  }
  return FillGradientTriangleV(rect, cornerA, apex, cornerB, direction, ops);
}

bool TMemoryGraphic::FillTriangleH(const TRect& rect, uint32_t colour, uint8_t direction, SChannelOps ops) {
  int32_t x, y, w, h;
  if (direction > kDirLeft || !ClipRect(rect, x, y, w, h)) return false;
  const STriangle t = HorizontalTriangle(w, h);
  const float cw = ColourWeight(colour);
  const int32_t half = h / 2;
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    auto row = [&](int32_t k, int32_t rowY) {
      uint32_t* p = PixelAddress(0, rowY);
      for (int32_t n = 0; n < w; ++n) {
        // Coverage falls as n moves from the base toward the apex column, so the first
        // non-positive value ends the row.
        const float cov = t.Coverage(w - 1 - n, k);
        if (!(cov > 0.0f)) break;
        // n counts from the base: from the left edge for kDirRight, from the right edge for
        // kDirLeft.
        P::Cover(p + (direction == kDirRight ? x + n : x + w - 1 - n), colour, cw, cov);
      }
    };
    // The top and bottom rows are mirror images and share k; an odd height adds the middle row
    // once.
    for (int32_t k = 0; k < half; ++k) {
      row(k, y + k);
      row(k, y + h - 1 - k);
    }
    if (h % 2 != 0) row(half, y + half);
  });
  return true;
}

bool TMemoryGraphic::FillTriangleV(const TRect& rect, uint32_t colour, uint8_t direction, SChannelOps ops) {
  int32_t x, y, w, h;
  if (direction > kDirLeft || !ClipRect(rect, x, y, w, h)) return false;
  const STriangle t = VerticalTriangle(w, h);
  const float cw = ColourWeight(colour);
  const int32_t half = w / 2;
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    for (int32_t r = 0; r < h; ++r) {
      // r counts from the apex row, which is the bottom row for kDirDown and the top row
      // otherwise.
      uint32_t* p = PixelAddress(x, direction == kDirDown ? y + h - 1 - r : y + r);
      // v runs from the middle outward, and coverage falls with it, so the first non-positive
      // value ends the row. Each value paints a pixel and its mirror.
      for (int32_t v = half - 1; v >= 0; --v) {
        const float cov = t.Coverage(v, r);
        if (!(cov > 0.0f)) break;
        P::Cover(p + v, colour, cw, cov);
        P::Cover(p + w - 1 - v, colour, cw, cov);
      }
      // An odd width's centre column uses v = half; Cover ignores a non-positive coverage.
      if (w % 2 != 0) P::Cover(p + half, colour, cw, t.Coverage(half, r));
    }
  });
  return true;
}

bool TMemoryGraphic::FillGradientTriangleH(const TRect& rect, uint32_t cornerA, uint32_t apex, uint32_t cornerB,
                                           uint8_t direction, SChannelOps ops) {
  int32_t x, y, w, h;
  // Both sides must exceed 1, because the colour fractions divide by w - 1 and h - 1.
  if (direction > kDirLeft || !ClipRect(rect, x, y, w, h) || w <= 1 || h <= 1) return false;
  const STriangle t = HorizontalTriangle(w, h);
  const int32_t half = h / 2;
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    // One row: k from the nearer edge, the base and edge colours, and the colour fraction of the
    // pixel at offset n from the base.
    // Between two opaque colours every colour is opaque: its weight is 1, and a whole pixel takes
    // the full-weight painter (the same bytes).
    using PF = graphic::FullWeightPainter<P>;
    auto row = [&](int32_t k, int32_t rowY, uint32_t base, uint32_t edge, auto fraction) {
      // p starts at the base column, and step walks toward the apex.
      uint32_t* p = PixelAddress(0, rowY) + (direction == kDirRight ? x : x + w - 1);
      const ptrdiff_t step = direction == kDirRight ? 1 : -1;
      const SLerpPixels lerp(base, edge);
      if ((base >> 24) == 0xFF && (edge >> 24) == 0xFF) {
        // Alpha stays 255 (a difference of 0 adds Trunc(0) to it).
        const float cw = ColourWeight(BGRABlack);
        for (int32_t n = 0; n < w; ++n, p += step) {
          const float cov = t.Coverage(w - 1 - n, k);
          if (!(cov > 0.0f)) break;
          const double f = fraction(n);
          // The fraction is clamped to the base and edge colours. Between them only the three
          // colour bytes are interpolated, and alpha is set to 255.
          const uint32_t c = f <= 0.0 ? base : (f >= 1.0 ? edge : lerp.At<3>(static_cast<float>(f)) | 0xFF000000u);
          // Fully covered pixels take the full-weight painter; edge pixels are composited by
          // coverage.
          if (cov >= 1.0f) {
            PF::Put(p, c, 1.0f, 1.0f);
          } else {
            P::Cover(p, c, cw, cov);
          }
        }
        return;
      }
      for (int32_t n = 0; n < w; ++n, p += step) {
        const float cov = t.Coverage(w - 1 - n, k);
        if (!(cov > 0.0f)) break;
        const double f = fraction(n);
        const uint32_t c = f <= 0.0 ? base : (f >= 1.0 ? edge : lerp.At(static_cast<float>(f)));
        // A general row weights each pixel by its own interpolated alpha.
        P::Cover(p, c, ColourWeight(c), cov);
      }
    };
    const double halfHeight = h / 2.0;
    for (int32_t k = 0; k < half; ++k) {
      // s runs from 0 at the outer row toward 1 near the middle; for h = 11, k = 4 gives 0.8. The
      // base colour moves from the corner toward the midpoint of the base, and the edge colour
      // moves from the corner toward the apex.
      const float s = static_cast<float>(2.0 * k / (h - 1));
      const double across = static_cast<double>(k) * (w - 1);
      // Row 0 takes the base colour throughout, which also keeps the division away from across =
      // 0. For w = h = 11 and k = 2: across = 20, so n = 4 gives 1.1, which clamps to the edge
      // colour.
      auto fraction = [&](int32_t n) { return k == 0 ? 0.0 : n * halfHeight / across; };
      row(k, y + k, LerpPixel(cornerA, cornerB, s / 2.0f), LerpPixel(cornerA, apex, s), fraction);
      // The bottom rows mirror the top ones, starting from cornerB.
      row(k, y + h - 1 - k, LerpPixel(cornerB, cornerA, s / 2.0f), LerpPixel(cornerB, apex, s), fraction);
    }
    if (h % 2 != 0) {
      // The middle row runs linearly from the base midpoint to the apex. For w = 5 the fractions
      // are 0, 0.25, 0.5, 0.75 and 1.
      row(half, y + half, LerpPixel(cornerA, cornerB, 0.5f), apex,
          [&](int32_t n) { return static_cast<double>(n) / (w - 1); });
    }
  });
  return true;
}

bool TMemoryGraphic::FillGradientTriangleV(const TRect& rect, uint32_t cornerA, uint32_t apex, uint32_t cornerB,
                                           uint8_t direction, SChannelOps ops) {
  int32_t x, y, w, h;
  // h must exceed 1, because tr divides by h - 1.
  if (direction > kDirLeft || !ClipRect(rect, x, y, w, h) || w <= 1 || h <= 1) return false;
  const STriangle t = VerticalTriangle(w, h);
  const int32_t half = w / 2;
  const uint32_t baseMix = LerpPixel(cornerA, cornerB, 0.5f);
  WithOps(ops, [&](auto painter) {
    using P = decltype(painter);
    for (int32_t r = 0; r < h; ++r) {
      // tr is 0 on the apex row and 1 on the base row. The two edge colours and the centre-line
      // colour are each interpolated from the apex along it.
      const float tr = static_cast<float>(r) / static_cast<float>(h - 1);
      const uint32_t left = LerpPixel(apex, cornerA, tr);
      const uint32_t right = LerpPixel(apex, cornerB, tr);
      const uint32_t middle = LerpPixel(apex, baseMix, tr);
      uint32_t* p = PixelAddress(x, direction == kDirDown ? y + h - 1 - r : y + r);
      auto colourOf = [&](uint32_t edge, double f) {
        return f <= 0.0 ? middle : (f >= 1.0 ? edge : LerpPixel(middle, edge, static_cast<float>(f)));
      };
      for (int32_t v = half - 1; v >= 0; --v) {
        const float cov = t.Coverage(v, r);
        if (!(cov > 0.0f)) break;
        // The distance from the centre column over the row's half-width r * (w / 2) / h. For w = h
        // = 10 and r = 5: v = 4 gives 0.4, v = 3 gives 0.8, and v = 2 gives 1.2, which takes the
        // edge colour.
        const double f = r == 0 ? 0.0 : (w / 2.0 - v) * h / (r * (w / 2.0));
        // The left half shades toward the cornerA edge and the right half toward the cornerB edge.
        const uint32_t cl = colourOf(left, f), cr = colourOf(right, f);
        P::Cover(p + v, cl, ColourWeight(cl), cov);
        P::Cover(p + w - 1 - v, cr, ColourWeight(cr), cov);
      }
      // An odd width's centre column keeps the centre-line colour.
      if (w % 2 != 0) P::Cover(p + half, middle, ColourWeight(middle), t.Coverage(half, r));
    }
  });
  return true;
}

}  // namespace tf

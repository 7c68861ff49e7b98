// The faster samplers and distortion loops against the forms they replaced (kept here as the
// reference), byte for byte: random pictures with transparent pixels, positions over and past
// the edges, odd sizes, selections, cut work rectangles, alpha protection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/ColourAdjust.h"
#include "filters/Convolve.h"
#include "filters/rows/DistortionRows.h"
#include "filters/rows/FilterBands.h"
#include "filters/Distortions.h"
#include "filters/FilterContext.h"
#include "filters/rows/FilterLoops.h"
#include "filters/FiltersLegacy.h"
#include "filters/FilterBlocks.h"
#include "filters/Floor.h"
#include "filters/PointEffects.h"
#include "filters/OlderFilterWalk.h"
#include "filters/rows/Samplers.h"
#include "filters/FiltersV1.h"
#include "filters/rows/HueSaturationRows.h"
#include "filters/Vectors.h"
#include "platform/AddressSpace.h"
#include "platform/Processor.h"
#include "raster/Composite.h"
#include "raster/PixelOps.h"
#include "raster/BlockVMTC.h"
#include "raster/ColorMath.h"
#include "filters/FilterScenes.h"

// A named namespace of its own: the test files are built together in one unit.
namespace tf::test::distortion_paths {

using scenes::Built;
using scenes::Name;
using scenes::Next;

// Sets the sampler switches for body (0 the widest the processor runs, 1 AVX2, 2 the baseline) and
// checks first that they took effect: SamplePoints then takes the body named (a switch that stopped
// working would leave the AVX2 body untried on a processor with AVX-512).
void SwitchSamplerBody(int body) {
  gForceAvx2Samplers = body == 1;
  gForceBaselineSamplers = body == 2;
  SamplerBody want = SamplerBody::kBaseline;
  if (body != 2 && ProcessorHasAvx2())
    want = body == 0 && ProcessorHasAvx512() ? SamplerBody::kAvx512 : SamplerBody::kAvx2;
  EXPECT_EQ(SamplePointsBody(), want) << "sampler body " << body;
}

// A picture of random pixels: some transparent (with colour), some opaque, some of alpha 1 or 2.
void RandomPicture(TMTC& image, uint64_t seed) {
  const int32_t w = image.Width(), h = image.Height();
  uint64_t r = seed * 0x9e3779b97f4a7c15ull + 7;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = static_cast<uint32_t>(Next(r));
      switch (Next(r) % 8) {
        case 0: p &= 0x00FFFFFFu; break;
        case 1: p |= 0xFF000000u; break;
        case 2: p = (p & 0x00FFFFFFu) | (static_cast<uint32_t>(Next(r) % 3) << 24); break;
        case 3: p = 0xFFFFFFFFu; break;
        default: break;
      }
      *image.Pixel(x, y) = p;
    }
}

// ---- The samplers as they were: integer quotients, PositiveMod at every wrap.

namespace old {

inline uint32_t Ch(uint32_t p, int32_t shift) { return (p >> shift) & 0xFFu; }

uint32_t Bilinear(const TMTC& image, int32_t x, int32_t y, bool wrap) {
  const int32_t width = image.Width(), height = image.Height();
  int32_t x0 = x / 65536, y0 = y / 65536;
  const uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xFFu;
  const uint32_t fy = (static_cast<uint32_t>(y) >> 8) & 0xFFu;
  int32_t x1, y1;
  if (wrap) {
    x0 = PositiveMod(x0, width);
    y0 = PositiveMod(y0, height);
    x1 = x0 + 1 >= width ? 0 : x0 + 1;
    y1 = y0 + 1 >= height ? 0 : y0 + 1;
  } else {
    x1 = x0 + 1;
    y1 = y0 + 1;
  }
  uint32_t sums[4] = {0, 0, 0, 0};
  uint32_t total = 0;
  const auto take = [&](int32_t px, int32_t py, uint32_t w) {
    if (!PointWithinSize(width, height, px, py)) return;
    const uint32_t p = image.GetPixel(px, py);
    for (int32_t c = 0; c < 4; ++c) sums[c] += w * Ch(p, 8 * c);
    total += w;
  };
  take(x0, y0, (255 - fx) * (255 - fy));
  take(x1, y0, fx * (255 - fy));
  take(x0, y1, (255 - fx) * fy);
  take(x1, y1, fx * fy);
  if (total == 0) return 0;
  return (sums[0] / total) | (sums[1] / total) << 8 | (sums[2] / total) << 16 | (sums[3] / total) << 24;
}

struct Sums {
  uint32_t b = 0, g = 0, r = 0, alpha = 0, total = 0;
};

void Accumulate(const TMTC& image, int32_t x, int32_t y, uint32_t w, Sums& s) {
  const uint32_t p = image.GetPixel(x, y);
  const uint32_t alpha = p >> 24;
  if (alpha == 0) return;
  const uint32_t a = w * alpha;
  s.alpha += a;
  uint32_t r = (a >> 8) + (a >> 16) + (a >> 24);
  r += r >> 23;
  s.b += r * Ch(p, 0);
  s.g += r * Ch(p, 8);
  s.r += r * Ch(p, 16);
  s.total += r;
}

uint32_t Fraction(int32_t v) {
  uint32_t f = (static_cast<uint32_t>(v) >> 4) & 4095u;
  return f >= 2048 ? f + 1 : f;
}

// kind: 0 clamped, 1 wrapped, 2 powers of two; sat: 0 plain, 1 colour, 2 all.
uint32_t Sample(const TMTC& image, int32_t x, int32_t y, int kind, int sat) {
  int32_t x1 = (x >> 16) + 1, y1 = (y >> 16) + 1;
  if (kind == 0) {
    x1 = std::min(x1, image.Width() - 1);
    y1 = std::min(y1, image.Height() - 1);
  } else if (kind == 1) {
    if (x1 >= image.Width()) x1 -= image.Width();
    if (y1 >= image.Height()) y1 -= image.Height();
  } else {
    x1 &= image.Width() - 1;
    y1 &= image.Height() - 1;
  }
  const int32_t x0 = x >> 16, y0 = y >> 16;
  const uint32_t fx = Fraction(x), fy = Fraction(y);
  Sums s;
  Accumulate(image, x0, y0, (4096 - fx) * (4096 - fy), s);
  Accumulate(image, x1, y0, fx * (4096 - fy), s);
  Accumulate(image, x0, y1, (4096 - fx) * fy, s);
  Accumulate(image, x1, y1, fx * fy, s);
  if (s.total == 0) return 0x00FFFFFFu;
  uint32_t b = (s.b + 0x800000u) / s.total, g = (s.g + 0x800000u) / s.total, r = (s.r + 0x800000u) / s.total;
  uint32_t a = (s.alpha + 0x800000u) >> 24;
  if (sat != 0) {
    b = std::min(b, 255u);
    g = std::min(g, 255u);
    r = std::min(r, 255u);
    if (sat == 2) a = std::min(a, 255u);
  }
  return b | g << 8 | r << 16 | a << 24;
}

}  // namespace old

// Every sampler gives what it gave with integer quotients: random positions inside, on the last
// row and column, exactly on pixels, over pictures of every kind of alpha (a lone pixel of alpha
// 1 among transparent ones gives the smallest totals, opaque white the largest sums).
TEST(DistortionFastPathsTest, SamplersWithoutIntegerDivisionsGiveTheSamePixels) {
  const int32_t sizes[][2] = {{1, 1}, {2, 3}, {16, 16}, {37, 29}, {64, 8}};
  uint64_t r = 99;
  for (const auto& size : sizes)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      const int32_t w = size[0], h = size[1];
      TMTC image(w, h);
      RandomPicture(image, seed + static_cast<uint64_t>(w));
      if (seed == 3) {
        // Transparent but for single pixels of alpha 1 and 255.
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) *image.Pixel(x, y) = (x + y) % 5 == 0 ? 0x01FFFFFFu : (x + y) % 7 == 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
      }
      const bool pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
      std::vector<int32_t> xs, ys;
      for (int32_t i = 0; i < 6000; ++i) {
        int32_t x = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(w) * 65536));
        int32_t y = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(h) * 65536));
        if (i % 10 == 0) x &= ~0xFFFF;
        if (i % 10 == 1) y = (h - 1) * 65536 + (y & 0xFFFF);
        if (i % 10 == 2) x = (w - 1) * 65536 + static_cast<int32_t>(Next(r) % 65536);
        if (i % 10 == 3) x = (x & ~0xFFFF) | 0x7FF0 | static_cast<int32_t>(Next(r) % 32);
        if (i % 10 == 4 || i % 10 == 5) {
          // Within a few steps of a pixel: one weight near the whole, where its colour weight
          // passes 2^23 and takes the shift sum's last correction.
          x = (x & ~0xFFFF) | static_cast<int32_t>(Next(r) % 48);
          y = (y & ~0xFFFF) | static_cast<int32_t>(Next(r) % 48);
        }
        xs.push_back(x);
        ys.push_back(y);
      }
      // A row of points at a time: sixteen at once (AVX-512), eight at once (AVX2) where the
      // processor can, and the baseline form, with counts that leave every remainder of both.
      std::vector<uint32_t> batch(xs.size());
      for (const int body : {0, 1, 2})
        for (const SampleKind kind : {SampleKind::kClamped, SampleKind::kClampedSat, SampleKind::kWrapped,
                                      SampleKind::kWrappedSat, SampleKind::kPow2WrappedSat}) {
          if (kind == SampleKind::kPow2WrappedSat && !pow2) continue;
          SwitchSamplerBody(body);
          const auto count = static_cast<int32_t>(xs.size() - static_cast<size_t>(seed * 5 + static_cast<uint64_t>(w)) % 16);
          SamplePoints(image, kind, xs.data(), ys.data(), count, batch.data());
          gForceBaselineSamplers = false;
          gForceAvx2Samplers = false;
          const int k = kind == SampleKind::kClamped || kind == SampleKind::kClampedSat ? 0
                        : kind == SampleKind::kPow2WrappedSat                              ? 2
                                                                                          : 1;
          const int sat = kind == SampleKind::kClampedSat || kind == SampleKind::kPow2WrappedSat ? 2
                          : kind == SampleKind::kWrappedSat                                     ? 1
                                                                                                : 0;
          for (size_t i = 0; i < static_cast<size_t>(count); ++i)
            ASSERT_EQ(batch[i], old::Sample(image, xs[i], ys[i], k, sat)) << i << " body " << body;
        }
      // The wrapped 8-bit bilinear a row at a time: points inside and, every few, far outside
      // (eight at once only where all eight lie inside).
      std::vector<int32_t> wx(xs), wy(ys);
      for (size_t i = 0; i < wx.size(); i += 13) {
        wx[i] = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * w) * 65536)) - 2 * w * 65536;
        wy[i] = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * h) * 65536)) - 2 * h * 65536;
      }
      for (const bool baseline : {false, true}) {
        gForceBaselineSamplers = baseline;
        const auto count = static_cast<int32_t>(wx.size() - seed);
        SampleImageBilinearWrappedPoints(image, wx.data(), wy.data(), count, batch.data());
        gForceBaselineSamplers = false;
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
          ASSERT_EQ(batch[i], old::Bilinear(image, wx[i], wy[i], true)) << i << (baseline ? " baseline" : "");
      }
      for (size_t i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " point " + std::to_string(i));
        const int32_t x = xs[i], y = ys[i];
        ASSERT_EQ(SampleClamped(image, x, y), old::Sample(image, x, y, 0, 0));
        ASSERT_EQ(SampleClampedSat(image, x, y), old::Sample(image, x, y, 0, 2));
        ASSERT_EQ(SampleWrapped(image, x, y), old::Sample(image, x, y, 1, 0));
        ASSERT_EQ(SampleWrappedSat(image, x, y), old::Sample(image, x, y, 1, 1));
        if (pow2) {
          ASSERT_EQ(SamplePow2Wrapped(image, x, y), old::Sample(image, x, y, 2, 0));
          ASSERT_EQ(SamplePow2WrappedSat(image, x, y), old::Sample(image, x, y, 2, 2));
        }
        // The 8-bit bilinear reads anywhere: far outside, negative, wrapped.
        const int32_t fx = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * w) * 65536)) - 2 * w * 65536;
        const int32_t fy = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * h) * 65536)) - 2 * h * 65536;
        for (const bool wrap : {false, true}) {
          ASSERT_EQ(SampleImageBilinear(image, x, y, wrap), old::Bilinear(image, x, y, wrap));
          ASSERT_EQ(SampleImageBilinear(image, fx, fy, wrap), old::Bilinear(image, fx, fy, wrap));
        }
      }
    }
}

// The quotients at the edges of their range: every total a single pixel of any alpha gives at
// every weight, with colour bytes 0, 1, 254 and 255.
TEST(DistortionFastPathsTest, SampleQuotientsHoldForEveryAlphaAndWeight) {
  TMTC image(2, 2);
  for (uint32_t alpha = 1; alpha < 256; ++alpha)
    for (const uint32_t colour : {0x000000u, 0x0001FEu, 0xFEFF01u, 0xFFFFFFu}) {
      *image.Pixel(0, 0) = alpha << 24 | colour;
      *image.Pixel(1, 0) = 0x00FFFFFFu;
      *image.Pixel(0, 1) = (alpha / 2) << 24 | (colour ^ 0x00FFFFu);
      *image.Pixel(1, 1) = 0x00000000u;
      std::vector<int32_t> xs, ys;
      for (int32_t f = 0; f < 65536; f += 97) {
        ASSERT_EQ(SampleClampedSat(image, f, f / 3), old::Sample(image, f, f / 3, 0, 2)) << alpha << " " << f;
        ASSERT_EQ(SampleClamped(image, f / 5, f), old::Sample(image, f / 5, f, 0, 0)) << alpha << " " << f;
        xs.push_back(f);
        ys.push_back(f / 3);
      }
      std::vector<uint32_t> batch(xs.size());
      for (const bool avx2 : {false, true}) {
        SwitchSamplerBody(avx2 ? 1 : 0);
        SamplePoints(image, SampleKind::kClamped, xs.data(), ys.data(), static_cast<int32_t>(xs.size()), batch.data());
        gForceAvx2Samplers = false;
        for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(batch[i], old::Sample(image, xs[i], ys[i], 0, 0)) << alpha << avx2;
      }
    }
}

// Sums that are whole multiples of their total, where a quotient through a reciprocal can come
// out one short (49 x (1 / 49) is just below 1): two neighbours of alphas 1..8 and 1..255 weighted
// by a last row fraction of 1 or 2 steps give small totals, and on the first row alone totals of
// 2^16 and more (those the AVX-512 body divides in floats); every position whose blue, green or
// red sum is such a multiple is sampled by every body, sixteen, eight and one at a time.
TEST(DistortionFastPathsTest, SampleQuotientsOfWholeMultiplesHoldInEveryBody) {
  const uint32_t blue[2] = {0, 255}, green[2] = {255, 0}, red[2] = {17, 200};
  const auto shiftSum = [](uint32_t w, uint32_t alpha) {
    const uint32_t a = w * alpha;
    uint32_t r = (a >> 8) + (a >> 16) + (a >> 24);
    return r + (r >> 23);
  };
  int64_t oneShort = 0, largeTotals = 0;
  TMTC image(2, 2);
  for (uint32_t a1 = 1; a1 <= 8; ++a1)
    for (uint32_t a2 = 1; a2 < 256; ++a2)
      for (const uint32_t gy : {1u, 2u, 4096u}) {
        std::vector<int32_t> xs, ys;
        for (uint32_t f = 1; f < 4096; ++f) {
          const uint32_t fx = f >= 2048 ? f + 1 : f;
          const uint32_t r1 = shiftSum((4096 - fx) * gy, a1), r2 = shiftSum(fx * gy, a2), t = r1 + r2;
          bool multiple = false;
          for (const uint32_t* c : {blue, green, red}) {
            const uint32_t n = r1 * c[0] + r2 * c[1] + 0x800000u;
            if (t == 0 || n % t != 0) continue;
            multiple = true;
            if (static_cast<uint32_t>(static_cast<double>(n) * (1.0 / static_cast<double>(t))) < n / t) ++oneShort;
            if (t >= 65536) ++largeTotals;
          }
          if (!multiple) continue;
          xs.push_back(static_cast<int32_t>(f << 4));
          ys.push_back(gy == 4096 ? 0 : static_cast<int32_t>((4095 - gy) << 4));  // its fraction 4096 - gy
        }
        if (xs.empty()) continue;
        for (size_t found = xs.size(), i = 0; xs.size() < 37; ++i) {
          const int32_t again = xs[i % found];
          xs.push_back(again);
          ys.push_back(ys.front());
        }
        *image.Pixel(0, 0) = a1 << 24 | red[0] << 16 | green[0] << 8 | blue[0];
        *image.Pixel(1, 0) = a2 << 24 | red[1] << 16 | green[1] << 8 | blue[1];
        *image.Pixel(0, 1) = 0x00FFFFFFu;
        *image.Pixel(1, 1) = 0;
        std::vector<uint32_t> got(xs.size());
        for (const int body : {0, 1, 2})
          for (const SampleKind kind : {SampleKind::kClamped, SampleKind::kWrapped}) {
            SwitchSamplerBody(body);
            SamplePoints(image, kind, xs.data(), ys.data(), static_cast<int32_t>(xs.size()), got.data());
            gForceAvx2Samplers = false;
            gForceBaselineSamplers = false;
            for (size_t i = 0; i < xs.size(); ++i)
              ASSERT_EQ(got[i], old::Sample(image, xs[i], ys[i], kind == SampleKind::kClamped ? 0 : 1, 0))
                  << a1 << " " << a2 << " " << gy << " x " << xs[i] << " body " << body;
          }
      }
  // The search reached sums whose reciprocal quotient comes out one short, and large totals.
  EXPECT_GT(oneShort, 0);
  EXPECT_GT(largeTotals, 0);
}

// Groups of sixteen points as a wave or a slight turn lays them out: within 32 columns on one row
// or two (each row's neighbours picked from its columns read whole), and groups that leave that
// (three rows, 32 columns and 33, backwards, across the wrap), on the last column and row and
// near the right edge, where the columns read stop at the picture's end; every kind, both wide
// bodies, against the one-point form.
TEST(DistortionFastPathsTest, SamplersPickingFromRowSpansGiveTheSamePixels) {
  const int32_t sizes[][2] = {{70, 21}, {64, 16}, {33, 5}, {16, 2}, {1, 3}};
  uint64_t r = 4242;
  for (const auto& size : sizes) {
    const int32_t w = size[0], h = size[1];
    TMTC image(w, h);
    RandomPicture(image, static_cast<uint64_t>(w * 31 + h));
    const bool pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    std::vector<int32_t> xs, ys;
    for (int32_t g = 0; g < 480; ++g) {
      const int32_t shape = g % 8;
      const auto start = static_cast<int32_t>(g % 3 == 0 ? w - 1 - static_cast<int32_t>(Next(r) % 20) : Next(r) % static_cast<uint64_t>(w));
      const auto row = static_cast<int32_t>(Next(r) % static_cast<uint64_t>(h));
      const auto turn = static_cast<int32_t>(Next(r) % 17);
      for (int32_t k = 0; k < 16; ++k) {
        int32_t col = start + k, y = row;
        switch (shape) {
          case 1: y = k < turn ? row : row + 1; break;
          case 2: col = start + 15 - k; y = k < turn ? row : row - 1; break;
          case 3: y = row + k % 3 - 1; break;
          case 4: col = start + (k == 15 ? 30 : k); break;
          case 5: col = start + (k == 15 ? 31 : k); break;
          case 6: col = w - 1 - k % 4; y = h - 1 - k % 2; break;
          case 7: col = start + k / 3; break;
          default: break;
        }
        const auto fraction = [&] { return g % 5 == 0 ? 0 : static_cast<int32_t>(Next(r) % 65536); };
        xs.push_back(PositiveMod(col, w) * 65536 + fraction());
        ys.push_back(PositiveMod(y, h) * 65536 + fraction());
      }
    }
    const auto count = static_cast<int32_t>(xs.size() - 7);
    std::vector<uint32_t> batch(xs.size());
    for (const int body : {0, 1})
      for (const SampleKind kind : {SampleKind::kClamped, SampleKind::kClampedSat, SampleKind::kWrapped,
                                    SampleKind::kWrappedSat, SampleKind::kPow2WrappedSat}) {
        if (kind == SampleKind::kPow2WrappedSat && !pow2) continue;
        SwitchSamplerBody(body);
        SamplePoints(image, kind, xs.data(), ys.data(), count, batch.data());
        gForceAvx2Samplers = false;
        const int k = kind == SampleKind::kClamped || kind == SampleKind::kClampedSat ? 0
                      : kind == SampleKind::kPow2WrappedSat                              ? 2
                                                                                        : 1;
        const int sat = kind == SampleKind::kClampedSat || kind == SampleKind::kPow2WrappedSat ? 2
                        : kind == SampleKind::kWrappedSat                                     ? 1
                                                                                              : 0;
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
          ASSERT_EQ(batch[i], old::Sample(image, xs[i], ys[i], k, sat))
              << w << "x" << h << " point " << i << " (" << xs[i] << ", " << ys[i] << ") body " << body;
      }
  }
}

// The wrapped bilinear read from a store's tiles in place: odd sizes (partial tiles at the right
// and bottom), points inside, on tile edges and far outside, both bodies, against the one-point
// form over the flat copy; a store with a tile left at its fill is not read in place.
TEST(DistortionFastPathsTest, TiledWrappedBilinearGivesTheFlatCopysPixels) {
  const int32_t sizes[][2] = {{1, 1}, {33, 65}, {37, 29}, {64, 8}, {70, 45}, {96, 33}};
  uint64_t r = 4242;
  for (const auto& size : sizes) {
    const int32_t w = size[0], h = size[1];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TMTC image(w, h);
    RandomPicture(image, static_cast<uint64_t>(w * 31 + h));
    CBlockVMTC store(w, h);
    ASSERT_TRUE(store.CopyAllFromImage(image, 0, 0, 255));
    STiledPixels tiles;
    ASSERT_TRUE(TiledPixelsOf(store, tiles));
    std::vector<int32_t> xs, ys;
    for (int32_t i = 0; i < 4000; ++i) {
      int32_t x = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(w) * 65536));
      int32_t y = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(h) * 65536));
      // Every third run of eight gets last-column points (pairs split across tiles); the others
      // mostly do not, so the paired reads are reached too.
      if ((i / 8) % 3 == 0 && i % 7 == 0) x = static_cast<int32_t>((Next(r) % static_cast<uint64_t>((w + 31) / 32)) * 32 + 31) * 65536 + (x & 0xFFFF);
      if (i % 11 == 0) y = static_cast<int32_t>((Next(r) % static_cast<uint64_t>((h + 31) / 32)) * 32 + 31) * 65536 + (y & 0xFFFF);
      if (i % 13 == 0) {
        x = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * w) * 65536)) - 2 * w * 65536;
        y = static_cast<int32_t>(Next(r) % (static_cast<uint64_t>(5 * h) * 65536)) - 2 * h * 65536;
      }
      xs.push_back(x);
      ys.push_back(y);
    }
    std::vector<uint32_t> want(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) want[i] = old::Bilinear(image, xs[i], ys[i], true);
    std::vector<uint32_t> got(xs.size());
    for (const bool baseline : {false, true})
      for (int32_t less = 0; less < 8; ++less) {  // every remainder after the runs of eight
        std::fill(got.begin(), got.end(), 0x5A5A5A5Au);
        gForceBaselineSamplers = baseline;
        const auto count = static_cast<int32_t>(xs.size()) - less;
        SampleTilesBilinearWrappedPoints(tiles, xs.data(), ys.data(), count, got.data());
        gForceBaselineSamplers = false;
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
          ASSERT_EQ(got[i], want[i]) << i << " less " << less << (baseline ? " baseline" : "");
        for (size_t i = static_cast<size_t>(count); i < xs.size(); ++i) ASSERT_EQ(got[i], 0x5A5A5A5Au) << i;
      }
    if (w > 32) {
      CBlockVMTC partial(w, h);
      partial.SetPixel(0, 0, 0xFF102030u);  // the first tile only
      EXPECT_FALSE(TiledPixelsOf(partial, tiles));
    }
  }
}

// ---- Scenes for whole filters: a store with some tiles committed (random pixels) and one column
// of tiles left at a fill, a selection or none, Work cut or whole.

struct Scene {
  int32_t width, height;
  uint64_t seed;
  bool select, cutWork, keepAlpha;
};

std::unique_ptr<Built> Build(const Scene& s) {
  auto b = scenes::NewStore(s.width, s.height, s.seed % 2 == 0 ? 0x80204060u : CBlockVMTC::kDefaultFill);
  TMTC picture(s.width, s.height);
  RandomPicture(picture, s.seed);
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      if ((x >> 5) != 1) b->store->SetPixel(x, y, picture.GetPixel(x, y));
  uint64_t r = s.seed + 12345;
  scenes::Frame(*b, s.select, s.cutWork, s.keepAlpha, r);
  return b;
}

// The scene's column of tiles left at the fill given pixels too, in the store and the backup alike.
void CommitAllTiles(Built& b, const Scene& s) {
  uint64_t r = s.seed * 77 + 5;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 32; x < std::min(64, s.width); ++x) {
      const uint32_t p = static_cast<uint32_t>(Next(r)) | (x % 3 == 0 ? 0xFF000000u : 0u);
      b.store->SetPixel(x, y, p);
      b.backup->SetPixel(x, y, p);
    }
}

std::vector<Scene> Scenes() {
  const int32_t sizes[][2] = {{1, 1}, {2, 7}, {37, 29}, {70, 45}, {130, 9}, {5, 140}, {161, 97}};
  return scenes::Grid<Scene>(sizes, 1, [](int32_t w, int32_t h, uint64_t seed, bool select, bool cut, bool keep, int32_t) {
    return Scene{w, h, seed, select, cut, keep};
  });
}

// The scene as Build makes it, drawn once a process: a copy of it for every run.
std::unique_ptr<Built> Made(const Scene& s) {
  static std::map<std::tuple<int32_t, int32_t, uint64_t, bool, bool, bool>, std::unique_ptr<Built>> made;
  std::unique_ptr<Built>& kept = made[std::tuple{s.width, s.height, s.seed, s.select, s.cutWork, s.keepAlpha}];
  if (!kept) kept = Build(s);
  return scenes::Duplicate(*kept);
}

// Runs fast and reference over every scene; the stores must agree on every pixel and both must
// answer alike.
void ExpectSame(const std::function<bool(FilterContext&)>& fast, const std::function<bool(FilterContext&)>& reference,
                const std::string& what, const std::vector<Scene>& scenes = Scenes()) {
  for (const Scene& s : scenes) {
    SCOPED_TRACE(what + ", " + Name(s));
    auto a = Made(s), b = Made(s);
    const bool okA = fast(a->context), okB = reference(b->context);
    ASSERT_EQ(okA, okB);
    ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(*a->store), scenes::Pixels(*b->store), s.width));
  }
}

// ---- The wave as it was: a 64-bit modulus and a sampler call at every covered pixel.

bool ReferenceWave(FilterContext& context, const uint8_t block[8], int32_t variant) {
  const int32_t hCount = block[0], vCount = block[1], hStrength = block[2], vStrength = block[3];
  float phaseSingle;
  std::memcpy(&phaseSingle, block + 4, 4);
  const double phase = phaseSingle;
  if (!((hCount != 0 && hStrength != 0) || (vCount != 0 && vStrength != 0))) return true;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  const TRect& b = context.Bounds;
  const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
  const double m1 = variant == 0 ? W : H, m2 = variant == 0 ? H : W;
  std::vector<int32_t> colDx(static_cast<size_t>(bw)), colDy(static_cast<size_t>(bw)), rowDx(static_cast<size_t>(bh)),
      rowDy(static_cast<size_t>(bh));
  const double twoPi = 2.0 * 3.14159265358979323846;
  for (int32_t i = 0; i < bw; ++i) {
    const double step = bw > 1 ? i * twoPi / (bw - 1) : 0.0;
    const double e = FloatMod(step * hCount + phase, twoPi);
    colDx[static_cast<size_t>(i)] = FixOfDouble(FloatMod(std::sin(e) * hStrength, W));
    colDy[static_cast<size_t>(i)] = FixOfDouble(FloatMod(std::cos(e) * hStrength, m1));
  }
  for (int32_t j = 0; j < bh; ++j) {
    const double step = bh > 1 ? j * twoPi / (bh - 1) : 0.0;
    const double f = FloatMod(step * vCount + phase, twoPi);
    rowDx[static_cast<size_t>(j)] = FixOfDouble(FloatMod(std::cos(f) * vStrength, m2));
    rowDy[static_cast<size_t>(j)] = FixOfDouble(FloatMod(std::sin(f) * vStrength, H));
  }
  const int64_t modX = int64_t{W} * 65536, modY = int64_t{H} * 65536;
  const TMTC& source = *context.Source;
  return ForEachCoveredPixel(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    const size_t i = static_cast<size_t>(x - b.left), j = static_cast<size_t>(y - b.top);
    int64_t sx = (int64_t{x} * 65536 + colDx[i] + rowDx[j]) % modX;
    int64_t sy = (int64_t{y} * 65536 + colDy[i] + rowDy[j]) % modY;
    if (sx < 0) sx += modX;
    if (sy < 0) sy += modY;
    return variant == 2 ? SampleWrappedSat(source, static_cast<int32_t>(sx), static_cast<int32_t>(sy))
                        : SampleWrapped(source, static_cast<int32_t>(sx), static_cast<int32_t>(sy));
  });
}

// Every variant, strong and weak waves (offsets past the store's width on the small scenes, so
// that sums pass twice the modulus), phases that make offsets negative before their FloatMod.
TEST(DistortionFastPathsTest, WaveByRowsGivesTheSamePixels) {
  struct Case {
    uint8_t hCount, vCount, hStrength, vStrength;
    float phase;
  };
  const Case cases[] = {{3, 2, 6, 4, 0.0f}, {1, 0, 255, 0, 2.5f}, {0, 7, 0, 200, -1.25f}, {9, 9, 99, 130, 3.9f}};
  for (const Case& k : cases)
    for (int32_t variant = 0; variant < 3; ++variant) {
      uint8_t block[8] = {k.hCount, k.vCount, k.hStrength, k.vStrength};
      std::memcpy(block + 4, &k.phase, 4);
      bool (*const fast)(FilterContext&, const void*, int32_t) = variant == 0 ? &WaveFilterV0 : variant == 1 ? &WaveFilterV1 : &WaveFilterV2;
      ExpectSame([&](FilterContext& c) { return fast(c, block, 8); },
                 [&](FilterContext& c) { return ReferenceWave(c, block, variant); },
                 "wave " + std::to_string(variant) + " strength " + std::to_string(k.hStrength));
    }
}

// ---- Hue/saturation: the quotients of its colour model in doubles, against PixelToHSL and
// HSLToPixel (the per-pixel forms), over every colour whose channels fall in one order (all
// three orders of one colour share their quotients) and a spread of the others.
TEST(DistortionFastPathsTest, HueSaturationQuotientsInDoublesGiveTheSamePixelsForEveryColour) {
  std::vector<uint32_t> colours;
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t g = 0; g <= r; ++g)
      for (uint32_t b = 0; b <= g; ++b) colours.push_back(0xFF000000u | r << 16 | g << 8 | b);
  for (uint32_t i = 0; i < 60000; ++i) colours.push_back(0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu));
  const int32_t width = 2048;
  const auto height = static_cast<int32_t>((colours.size() + width - 1) / width);
  TMTC picture(width, height);
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
    *picture.Pixel(static_cast<int32_t>(i % width), static_cast<int32_t>(i / width)) =
        i < colours.size() ? colours[i] : 0xFF123456u;
  // Hue and saturation tables that keep the model's own values where they can: every hue, every
  // saturation, so that a quotient one off shows in the result.
  int32_t hues[360], saturations[256], curve[256];
  BuildHueTable(7, false, hues);
  BuildSaturationTable(0, false, saturations);
  BuildLightnessCurve(0, curve);
  // The filter itself on a whole store (curve variant, hue 7), against the per-pixel forms.
  CBlockVMTC store(width, height);
  store.CopyAllFromImage(picture, 0, 0, 255);
  CBlockVMTC backup(store);
  TChannel channel(1, 1);
  CMaskData mask;
  FilterContext c;
  c.Store = &store;
  c.Backup = &backup;
  c.Source = &picture;
  c.SourceMask = &channel;
  c.Mask = &mask;
  c.Bounds = c.Work = TRect{0, 0, width, height};
  c.Coverage = &FullCoverage;
  uint8_t block[16] = {};
  const int32_t hue = 7;
  std::memcpy(block, &hue, 4);
  // The per-pixel forms' pixels, row by row.
  std::vector<uint32_t> expected(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = picture.GetPixel(x, y);
      SHSLFix hsl;
      PixelToHSL(&p, hsl);
      hsl.hue = hues[std::min(hsl.hue >> 16, 359)];
      hsl.saturation = saturations[std::clamp(hsl.saturation >> 16, 0, 255)];
      hsl.lightness = curve[std::clamp(hsl.lightness >> 16, 0, 255)];
      HSLToPixel(hsl, &p);
      expected[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = p;
    }
  // Both builds of the row body (the filter takes it where nothing is masked).
  for (const bool baseline : {false, true}) {
    hue_saturation_rows::gForceBaselineHueSaturation = baseline;
    store.CopyAllFromImage(picture, 0, 0, 255);
    const bool ran = HueSaturationFilter(c, block, 16);
    hue_saturation_rows::gForceBaselineHueSaturation = false;
    ASSERT_TRUE(ran);
    ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(store), expected, width)) << (baseline ? "baseline" : "avx2");
  }
}

// ---- Hue/saturation eight pixels at a time: the row body in both builds, with its tables
// looked up and (where their form allows) worked out in the lanes, against PixelToHSL and
// HSLToPixel with the same tables, over every colour whose channels fall in one order (in the
// first two settings; every fifth in the others) and a spread of the others, alpha of every
// value, runs of every length up to 37 (the tails through the same lanes). Each setting and build
// a test of its own, the tables looked up and worked out apart in the first two (every colour).
struct HueSaturationSetting {
  int32_t hue, saturation, lightness;
  bool monotone, linear;
};

constexpr HueSaturationSetting kHueSaturationSettings[] = {
    {270, 0, 0, false, true},    {7, 0, 0, false, false},       {30, -40, 25, false, true},
    {200, 60, -30, false, false}, {0, 100, 0, false, true},      {100, -100, 50, false, false},
    {50, 40, 0, true, true},      {123, 100, -70, true, false}, {359, 55, 100, false, false},
    {1, 0, -100, false, true}};

struct HueSaturationCase {
  int32_t setting;  // in kHueSaturationSettings
  bool baseline;
  int32_t lookedUp;  // 0 worked out, 1 looked up, -1 both
  friend void PrintTo(const HueSaturationCase& c, std::ostream* out) {
    *out << "setting " << c.setting << (c.baseline ? ", baseline" : ", widest build")
         << (c.lookedUp == 0 ? ", worked out" : c.lookedUp == 1 ? ", looked up" : "");
  }
};

class HueSaturationRowsGiveThePerPixelRoundTripInBothBuilds : public ::testing::TestWithParam<HueSaturationCase> {
 protected:
  void TearDown() override { hue_saturation_rows::gForceBaselineHueSaturation = false; }
};

TEST_P(HueSaturationRowsGiveThePerPixelRoundTripInBothBuilds, BySettingAndBuild) {
  const size_t k = static_cast<size_t>(GetParam().setting);
  const bool baseline = GetParam().baseline;
  const int32_t onlyLookedUp = GetParam().lookedUp;
  const HueSaturationSetting& set = kHueSaturationSettings[k];
  int32_t hues[360], saturations[256], curve[256];
  uint8_t lights[256];
  BuildHueTable(set.hue, set.monotone, hues);
  BuildSaturationTable(set.saturation, set.monotone, saturations);
  BuildLightnessCurve(set.lightness, curve);
  BuildLightnessTable(set.lightness, lights);
  // The colours and their round trips, made once for the tests of a setting that run one after
  // another.
  static size_t madeFor = std::size(kHueSaturationSettings);
  static std::vector<uint32_t> colours, expected;
  if (madeFor != k) {
    madeFor = std::size(kHueSaturationSettings);
    // Written in place, not pushed: a call a colour is dear in the checked build.
    colours.assign(2829056 + 60000, 0u);
    uint32_t* colour = colours.data();
    uint32_t n = 0;
    for (uint32_t r = 0; r < 256; ++r)
      for (uint32_t g = 0; g <= r; ++g)
        for (uint32_t b = 0; b <= g; ++b, ++n)
          if (k < 2 || n % 5 == 0) *colour++ = (n * 37u) << 24 | r << 16 | g << 8 | b;
    ASSERT_EQ(n, 2829056u);
    for (uint32_t i = 0; i < 60000; ++i) *colour++ = i * 2654435761u;
    colours.resize(static_cast<size_t>(colour - colours.data()));
    expected.resize(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      uint32_t p = colours[i];
      SHSLFix hsl;
      PixelToHSL(&p, hsl);
      hsl.hue = hues[std::min(hsl.hue >> 16, 359)];
      hsl.saturation = saturations[std::clamp(hsl.saturation >> 16, 0, 255)];
      if (!set.linear) hsl.lightness = curve[std::clamp(hsl.lightness >> 16, 0, 255)];
      HSLToPixel(hsl, &p);
      if (set.linear)
        p = (p & 0xFF000000u) | lights[p & 0xFFu] | uint32_t{lights[(p >> 8) & 0xFFu]} << 8 |
            uint32_t{lights[(p >> 16) & 0xFFu]} << 16;
      expected[i] = p;
    }
    madeFor = k;
  }
  const auto described =
      hue_saturation_rows::DescribeTables(hues, saturations, set.linear ? nullptr : curve, set.linear ? lights : nullptr);
  // The settings reach both forms of the hue table and of the saturation table.
  if (k == 0) {
    EXPECT_TRUE(described.hueShift == 270 && described.plainSaturations);
  }
  if (k == 6) {
    EXPECT_TRUE(described.hueShift < 0 && !described.plainSaturations);
  }
  for (const bool lookedUp : {false, true}) {
    if (onlyLookedUp >= 0 && lookedUp != (onlyLookedUp == 1)) continue;
    hue_saturation_rows::SHueSaturationTables tables = described;
    if (lookedUp) {
      tables.hueShift = -1;
      tables.plainSaturations = false;
    }
    std::vector<uint32_t> out = colours;
    hue_saturation_rows::gForceBaselineHueSaturation = baseline;
    for (size_t i = 0, len = 1; i < out.size(); i += len, len = len % 37 + 1)
      hue_saturation_rows::Run(out.data() + i, static_cast<int32_t>(std::min(len, out.size() - i)), tables);
    hue_saturation_rows::gForceBaselineHueSaturation = false;
    if (out == expected) continue;
    const auto differs = std::mismatch(out.begin(), out.end(), expected.begin());
    FAIL()
        << std::hex << *differs.first << " against " << *differs.second << " from " << colours[static_cast<size_t>(differs.first - out.begin())]
        << " setting " << std::dec << k << (baseline ? " baseline" : " avx2") << (lookedUp ? " looked up" : " worked out");
  }
}

std::vector<HueSaturationCase> HueSaturationCases() {
  std::vector<HueSaturationCase> out;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kHueSaturationSettings)); ++k)
    for (const bool baseline : {false, true})
      if (k < 2) {
        out.push_back(HueSaturationCase{k, baseline, 0});
        out.push_back(HueSaturationCase{k, baseline, 1});
      } else {
        out.push_back(HueSaturationCase{k, baseline, -1});
      }
  return out;
}

INSTANTIATE_TEST_SUITE_P(DistortionFastPathsTest, HueSaturationRowsGiveThePerPixelRoundTripInBothBuilds,
                         ::testing::ValuesIn(HueSaturationCases()),
                         [](const ::testing::TestParamInfo<HueSaturationCase>& info) {
                           const int32_t lookedUp = info.param.lookedUp;
                           return "setting" + std::to_string(info.param.setting) +
                                  (info.param.baseline ? "_baseline" : "_widest") +
                                  (lookedUp == 0 ? "_worked_out" : lookedUp == 1 ? "_looked_up" : "");
                         });

// ---- The twirl as it was: every covered pixel's distance, turn and sample worked out alone.

bool ReferenceTwirl(FilterContext& context, int16_t angle, bool sat) {
  if (!CheckFilterContext(context)) return false;
  const double t = -angle * 3.14159265358979323846 / 180.0;
  if (t == 0.0) return true;
  const TRect& b = context.Bounds;
  const int64_t cx = int64_t{FixOfDouble((b.left + b.right) / 2.0)} - 32768;
  const int64_t cy = int64_t{FixOfDouble((b.top + b.bottom) / 2.0)} - 32768;
  const int64_t rx = FixOfDouble((b.right - b.left) / 2.0), ry = FixOfDouble((b.bottom - b.top) / 2.0);
  const int64_t kx = FixOfDouble(static_cast<double>(rx) / static_cast<double>(ry));
  const int64_t ky = FixOfDouble(static_cast<double>(ry) / static_cast<double>(rx));
  const int64_t maxX = int64_t{context.Store->Width() - 1} * 65536;
  const int64_t maxY = int64_t{context.Store->Height() - 1} * 65536;
  const TMTC& source = *context.Source;
  return ForEachCoveredPixelMaybe(context, context.KeepAlpha != 0,
                                  [&](int32_t x, int32_t y, uint32_t) -> std::optional<uint32_t> {
    const int64_t dx = int64_t{x} * 65536 - cx, dy = int64_t{y} * 65536 - cy;
    if (std::llabs(dy) >= ry || std::llabs(dx) >= rx) return std::nullopt;
    const double ux = static_cast<double>(dx) / static_cast<double>(rx);
    const double uy = static_cast<double>(dy) / static_cast<double>(ry);
    const double d = std::sqrt(ux * ux + uy * uy);
    if (!(d > 0.0 && d < 1.0)) return std::nullopt;
    const double a = t * (1.0 - d) * (1.0 - d);
    const double ca = std::cos(a), sa = std::sin(a);
    const double px = static_cast<double>(dx) * ca - static_cast<double>((dy * kx) >> 16) * sa;
    const double py = static_cast<double>((dx * ky) >> 16) * sa + static_cast<double>(dy) * ca;
    const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>(std::nearbyint(px)) + cx, 0, maxX);
    const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>(std::nearbyint(py)) + cy, 0, maxY);
    return sat ? SampleClampedSat(source, static_cast<int32_t>(sx), static_cast<int32_t>(sy))
               : SampleClamped(source, static_cast<int32_t>(sx), static_cast<int32_t>(sy));
  });
}

// The column values worked out once a run, the distances and turned positions two at a time:
// angles small and large (many whole turns, the extremes of the recorded angle), both samplers
// and both sampler bodies, over scenes with odd widths, selections, cut work and tall or wide
// bounds (the ellipse's axes far apart). Each angle a test of its own.
class TwirlByColumnValuesGivesTheSamePixels : public ::testing::TestWithParam<int16_t> {
 protected:
  void TearDown() override { gForceBaselineSamplers = false; }
};

TEST_P(TwirlByColumnValuesGivesTheSamePixels, ByAngle) {
  std::vector<Scene> scenes = Scenes();
  scenes.push_back(Scene{203, 11, 91, false, false, false});
  scenes.push_back(Scene{9, 187, 92, true, false, true});
  scenes.push_back(Scene{121, 120, 93, false, true, false});
  const int16_t angle = GetParam();
  for (const bool sat : {false, true})
    for (const bool baseline : {false, true}) {
      uint8_t block[8] = {};
      std::memcpy(block, &angle, 2);
      block[2] = sat ? 1 : 0;
      gForceBaselineSamplers = baseline;
      ExpectSame([&](FilterContext& c) { return TwirlFilter(c, block, 8); },
                 [&](FilterContext& c) { return ReferenceTwirl(c, angle, sat); },
                 "twirl " + std::to_string(angle) + (sat ? " sat" : "") + (baseline ? " baseline" : ""), scenes);
      gForceBaselineSamplers = false;
    }
}

INSTANTIATE_TEST_SUITE_P(DistortionFastPathsTest, TwirlByColumnValuesGivesTheSamePixels,
                         ::testing::Values(int16_t{150}, int16_t{-33}, int16_t{7}, int16_t{-1080}, int16_t{32767},
                                           int16_t{-32768}),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                           return (info.param < 0 ? "minus" : "") + std::to_string(std::abs(int32_t{info.param}));
                         });

// ---- Polar coordinates: each pixel's one-pixel area averaged from the source's rows against the
// same area through CScaleImageTMTC (the form it replaced): both directions, areas cut by the
// clip at every edge (selections, cut work), alpha protection.
TEST(DistortionFastPathsTest, PolarAreasFromRowsGiveTheScalersPixels) {
  std::vector<Scene> scenes = Scenes();
  scenes.push_back(Scene{203, 11, 94, false, false, false});
  scenes.push_back(Scene{9, 187, 95, true, true, true});
  for (const uint8_t direction : {uint8_t{0}, uint8_t{1}})
    for (const bool keep : {false, true}) {
      std::vector<Scene> cases = scenes;
      for (Scene& s : cases) s.keepAlpha = keep;
      const uint8_t block[8] = {direction, static_cast<uint8_t>(keep ? 1 : 0), 0, 0, 0, 0, 0, 0};
      ExpectSame([&](FilterContext& c) { return PolarFilter(c, block, 8); },
                 [&](FilterContext& c) {
                   gDirectPolarAreas = false;
                   const bool ok = PolarFilter(c, block, 8);
                   gDirectPolarAreas = true;
                   return ok;
                 },
                 std::string("polar ") + (direction != 0 ? "back" : "to polar") + (keep ? " keep alpha" : ""), cases);
    }
}

// A commit refused part way (the scenes leave their second column of tiles at a fill): the rows
// made a band at a time leave the same pixels written as the pixel-by-pixel loop, and both fail.
TEST(DistortionFastPathsTest, PolarWithARefusedCommitStopsWhereThePixelLoopStops) {
  for (const Scene& s : {Scene{70, 45, 3, false, false, false}, Scene{161, 97, 5, true, false, true},
                         Scene{130, 9, 8, false, true, false}})
    for (const uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(Name(s) + (direction != 0 ? " back" : " to polar"));
      const uint8_t block[8] = {direction, static_cast<uint8_t>(s.keepAlpha ? 1 : 0), 0, 0, 0, 0, 0, 0};
      auto a = Build(s), b = Build(s);
      SetCommitBudget(CommittedBytesTotal());
      const bool okA = PolarFilter(a->context, block, 8);
      gDirectPolarAreas = false;
      const bool okB = PolarFilter(b->context, block, 8);
      gDirectPolarAreas = true;
      SetCommitBudget(0);
      EXPECT_FALSE(okA);
      ASSERT_EQ(okA, okB);
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          ASSERT_EQ(a->store->GetPixel(x, y), b->store->GetPixel(x, y)) << "pixel " << x << "," << y;
    }
}

// ---- The wide rows (AVX-512): positions from polynomials kept only where every value within
// their margin rounds alike, the rest from the library.

// The polynomials lie far inside their margin of the library's values (and of the true ones, in
// long double): arc tangents over every quadrant, ratios near 0.66 and 1 (where the forms change),
// the polar filter's own arguments for a few sizes; sines and cosines over the twirl's whole range
// of angles (|a| below 572) and near multiples of pi/4.
TEST(DistortionFastPathsTest, WidePolynomialsLieFarInsideTheirMargin) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  constexpr double kWithin = distortion_rows::kTrigMargin / 1000;
  std::vector<double> ys, xs;
  uint64_t r = 77;
  const auto unit = [&] { return static_cast<double>(Next(r) >> 11) * 0x1.0p-53; };
  for (int32_t i = 0; i < 200000; ++i) {
    const double m = std::ldexp(1.0, static_cast<int>(Next(r) % 40) - 20);
    const double y = (unit() * 2 - 1) * m, x = (unit() * 2 - 1) * m * std::ldexp(1.0, static_cast<int>(Next(r) % 20) - 10);
    if (y == 0 || x == 0) continue;
    ys.push_back(y);
    xs.push_back(x);
    const double ratio = (i % 3 == 0 ? 0.66 : 1.0) * (1 + (unit() - 0.5) * 1e-6);
    ys.push_back(ratio * x * (i % 2 == 0 ? 1 : -1));
    xs.push_back(i % 5 == 0 ? -x : x);
  }
  for (const int32_t side : {2, 9, 640, 4096, 32767}) {
    const double h = side / 2.0;
    for (int32_t k = 0; k < side; k += std::max(1, side / 700))
      for (int32_t j = 0; j < side; j += std::max(1, side / 300)) {
        const double dx = (k - (h - 0.5)) / h, dy = (j - (h - 0.5)) / h;
        if (dx == 0 || dy == 0) continue;
        ys.push_back(dx);
        xs.push_back(dy);
      }
  }
  std::vector<double> got(ys.size());
  distortion_rows::Atan2Wide(ys.data(), xs.data(), got.data(), static_cast<int32_t>(ys.size()));
  for (size_t i = 0; i < ys.size(); ++i) {
    ASSERT_LE(std::fabs(got[i] - std::atan2(ys[i], xs[i])), kWithin) << ys[i] << ", " << xs[i];
    ASSERT_LE(std::fabs(static_cast<long double>(got[i]) - std::atan2(static_cast<long double>(ys[i]), static_cast<long double>(xs[i]))), kWithin) << ys[i] << ", " << xs[i];
  }
  std::vector<double> as;
  for (int32_t i = 0; i < 400000; ++i) as.push_back((unit() * 2 - 1) * (i % 2 == 0 ? 572.0 : 4.0));
  for (int32_t k = -728; k <= 728; ++k)
    for (const double e : {0.0, 1e-17, -1e-9, 3e-6})
      as.push_back(k * (3.14159265358979323846 / 4) + e);
  std::vector<double> sines(as.size()), cosines(as.size());
  distortion_rows::SinCosWide(as.data(), sines.data(), cosines.data(), static_cast<int32_t>(as.size()));
  for (size_t i = 0; i < as.size(); ++i) {
    ASSERT_LE(std::fabs(sines[i] - std::sin(as[i])), kWithin) << as[i];
    ASSERT_LE(std::fabs(cosines[i] - std::cos(as[i])), kWithin) << as[i];
    ASSERT_LE(std::fabs(sines[i] - std::sin(static_cast<long double>(as[i]))), kWithin) << as[i];
    ASSERT_LE(std::fabs(cosines[i] - std::cos(static_cast<long double>(as[i]))), kWithin) << as[i];
  }
  // Arguments the bodies leave to the library.
  const double zeros[] = {0.0, -0.0, 1.0}, ones[] = {1.0, 1.0, 0.0}, far[] = {2e5, -1e6, 1e5};
  double out[3], c[3];
  distortion_rows::Atan2Wide(zeros, ones, out, 3);
  for (const double v : out) EXPECT_TRUE(std::isnan(v));
  distortion_rows::SinCosWide(far, out, c, 3);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(c[1]));
  EXPECT_FALSE(std::isnan(out[2]));
}

// The polar filter's area averages skip the fade of an average toward itself: every fraction an
// area cut by the clip can leave (k / 65536, k from a quarter to the whole) gives each channel back.
TEST(DistortionFastPathsTest, FadingAnAverageTowardItselfLeavesIt) {
  for (int32_t k = 16384; k <= 65536; ++k)
    for (uint32_t c = 0; c < 256; c += (k % 64 == 0 ? 1 : 51)) {
      const uint32_t v = c | (255 - c) << 8 | (c ^ 0x5A) << 16 | (k & 0xFF) << 24;
      uint32_t faded = v;
      FadeTowardColour(faded, faded, static_cast<double>(k) / 65536.0);
      ASSERT_EQ(faded, v) << k << " " << c;
    }
}

// Wide rows against the one-pixel forms over the scenes and a larger picture, with the margins as
// they are and widened so that some or every position is unsure and taken from the library; the
// wave's wide sums (strong waves pass twice the modulus on the small scenes). Each part a test of
// its own: the twirl, then the polar filter, at each number of threads and margin; the wave.
struct WidePart {
  int32_t threads;
  double scale;  // the margins widened this many times
  enum Filter { kTwirl, kPolar, kWave } filter;
  friend void PrintTo(const WidePart& part, std::ostream* out) {
    if (part.filter == kWave)
      *out << "wave";
    else
      *out << (part.filter == kTwirl ? "twirl, " : "polar, ") << part.threads << " threads, margin x " << part.scale;
  }
};

class WideTwirlPolarAndWaveRowsGiveTheOnePixelFormsPixels : public ::testing::TestWithParam<WidePart> {
 protected:
  void TearDown() override {
    distortion_rows::gMarginScale = 1.0;
    SetFilterThreads(0);
  }
};

TEST_P(WideTwirlPolarAndWaveRowsGiveTheOnePixelFormsPixels, ByPart) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  std::vector<Scene> scenes = Scenes();
  scenes.push_back(Scene{203, 11, 94, false, false, false});
  scenes.push_back(Scene{9, 187, 95, true, true, true});
  scenes.push_back(Scene{613, 451, 96, false, false, false});
  // Blocks of 16 .. 31 columns after the whole ones of 32; alpha kept with nothing selected (the
  // twirl's tiles written whole).
  scenes.push_back(Scene{56, 23, 97, false, false, false});
  scenes.push_back(Scene{52, 40, 98, true, true, false});
  scenes.push_back(Scene{70, 45, 99, false, false, true});
  const auto forced = [](std::function<bool(FilterContext&)> f) {
    return [f](FilterContext& c) {
      distortion_rows::gForceBaseline = true;
      const bool ok = f(c);
      distortion_rows::gForceBaseline = false;
      return ok;
    };
  };
  const WidePart part = GetParam();
  if (part.filter != WidePart::kWave) {
    SetFilterThreads(part.threads);
    distortion_rows::gMarginScale = part.scale;
    const std::string widened = " margin x " + std::to_string(part.scale) + ", threads " + std::to_string(part.threads);
    for (const int16_t angle : {int16_t{150}, int16_t{-1080}, int16_t{32767}}) {
      if (part.filter != WidePart::kTwirl) continue;
      uint8_t block[8] = {};
      std::memcpy(block, &angle, 2);
      block[2] = 1;
      const auto twirl = [&](FilterContext& c) { return TwirlFilter(c, block, 8); };
      ExpectSame(twirl, forced(twirl), "twirl " + std::to_string(angle) + widened, scenes);
    }
    for (const uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
      if (part.filter != WidePart::kPolar) continue;
      const uint8_t block[8] = {direction, 0, 0, 0, 0, 0, 0, 0};
      std::vector<Scene> cases = scenes;
      for (Scene& s : cases) s.keepAlpha = false;
      const auto polar = [&](FilterContext& c) { return PolarFilter(c, block, 8); };
      ExpectSame(polar, forced(polar), std::string("polar ") + (direction != 0 ? "back" : "to polar") + widened, cases);
    }
    return;
  }
  for (const int32_t threads : {1, 3})
    for (const uint8_t strength : {uint8_t{6}, uint8_t{255}}) {
      SetFilterThreads(threads);
      const float phase = -1.25f;
      uint8_t block[8] = {3, 2, strength, 4};
      std::memcpy(block + 4, &phase, 4);
      const auto wave = [&](FilterContext& c) { return WaveFilterV1(c, block, 8); };
      ExpectSame(wave, forced(wave), "wave strength " + std::to_string(strength) + ", threads " + std::to_string(threads),
                 scenes);
    }
}

std::vector<WidePart> WideParts() {
  std::vector<WidePart> out;
  for (const WidePart::Filter filter : {WidePart::kTwirl, WidePart::kPolar})
    for (const int32_t threads : {1, 3})
      for (const double scale : {1.0, 300.0, 3000.0, 1e10})
        if (threads == 1 || scale == 1.0 || scale == 1e10) out.push_back(WidePart{threads, scale, filter});
  out.push_back(WidePart{0, 1.0, WidePart::kWave});
  return out;
}

std::string WidePartName(const ::testing::TestParamInfo<WidePart>& info) {
  const WidePart& part = info.param;
  if (part.filter == WidePart::kWave) return "wave";
  return std::string(part.filter == WidePart::kTwirl ? "twirl" : "polar") + "_threads" + std::to_string(part.threads) +
         "_margin_x" + (part.scale == 1e10 ? std::string("1e10") : std::to_string(static_cast<int64_t>(part.scale)));
}

INSTANTIATE_TEST_SUITE_P(DistortionFastPathsTest, WideTwirlPolarAndWaveRowsGiveTheOnePixelFormsPixels,
                         ::testing::ValuesIn(WideParts()), WidePartName);

// The wave's row of positions against the 64-bit modulus, for sums in each band of the modulus
// the row takes off (0 .. m up to 3m .. 4m: offsets up to the modulus each, as the filter's lie,
// and more) and beyond it (negative, 4m and past), where the position is left to the caller and marked;
// counts that leave every remainder of eight, stores of one pixel and of the widest side.
TEST(DistortionFastPathsTest, WaveRowPositionsWrapEverySumTheOffsetsReach) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  struct Case {
    const char* name;
    int32_t width, height, x0, y, lowOffset, highOffset;  // offsets in pixels of 65536 (either end included)
  };
  const Case cases[] = {
      {"inside", 64, 40, 0, 5, 0, 1},
      {"up to the modulus each", 64, 64, 3, 63, 0, 64},
      {"both offsets at the modulus", 67, 67, 0, 66, 67, 67},
      {"one pixel", 1, 1, 0, 0, 0, 1},
      {"negative", 50, 30, 0, 0, -120, 10},
      {"past four times", 20, 20, 10, 19, 25, 40},
      {"the widest side", 32767, 32767, 32700, 32766, 0, 32767},
  };
  uint64_t r = 77;
  for (const Case& k : cases)
    for (const int32_t n : {1, 7, 8, 9, 16, 61}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(n) + " points");
      const int64_t modX = int64_t{k.width} * 65536, modY = int64_t{k.height} * 65536;
      const int64_t low = int64_t{k.lowOffset} * 65536, span = int64_t{k.highOffset - k.lowOffset} * 65536 + 1;
      const auto offset = [&](int32_t i) {
        // The ends of the range first, then anywhere in it.
        const int64_t pick = i % 5 == 0 ? 0 : i % 5 == 1 ? span - 1 : static_cast<int64_t>(Next(r) % static_cast<uint64_t>(span));
        return static_cast<int32_t>(std::clamp<int64_t>(low + pick, INT32_MIN, INT32_MAX));
      };
      std::vector<int32_t> colDx(static_cast<size_t>(n)), colDy(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        colDx[static_cast<size_t>(i)] = offset(i);
        colDy[static_cast<size_t>(i)] = offset(i + 3);
      }
      const int32_t rowDx = offset(1), rowDy = offset(static_cast<int32_t>(Next(r) % 5));
      std::vector<int32_t> xs(static_cast<size_t>(n) + 1, -7), ys(static_cast<size_t>(n) + 1, -7);
      std::vector<uint8_t> far(static_cast<size_t>(n) + 1, 9);
      distortion_rows::WaveRow(colDx.data(), colDy.data(), rowDx, rowDy, k.x0, k.y, modX, modY, n, xs.data(), ys.data(),
                               far.data());
      int32_t marked = 0;
      for (int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<size_t>(i);
        const int64_t sx = (int64_t{k.x0} + i) * 65536 + colDx[u] + rowDx, sy = int64_t{k.y} * 65536 + colDy[u] + rowDy;
        const bool outside = sx < 0 || sx >= 4 * modX || sy < 0 || sy >= 4 * modY;
        ASSERT_EQ(far[u], outside ? 1 : 0) << "point " << i;
        marked += far[u];
        if (outside) continue;
        ASSERT_EQ(xs[u], sx % modX) << "point " << i;
        ASSERT_EQ(ys[u], sy % modY) << "point " << i;
      }
      // Nothing written past the row.
      EXPECT_EQ(xs.back(), -7);
      EXPECT_EQ(ys.back(), -7);
      EXPECT_EQ(far.back(), 9);
      // Store columns and offsets within the modulus never leave the sum to the caller.
      if (std::strcmp(k.name, "negative") == 0 || std::strcmp(k.name, "past four times") == 0) {
        EXPECT_GT(marked, 0);
      } else if (k.x0 + n <= k.width) {
        EXPECT_EQ(marked, 0);
      }
    }
}

// A commit refused part way: the wide twirl (a row of tiles at a time, its tiles committed first)
// leaves the same pixels written as the pixel-by-pixel loop, and both fail.
TEST(DistortionFastPathsTest, WideTwirlWithARefusedCommitStopsWhereThePixelLoopStops) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  const int16_t angle = 150;
  uint8_t block[8] = {};
  std::memcpy(block, &angle, 2);
  for (const int32_t threads : {1, 3})
  for (const Scene& s : {Scene{70, 45, 3, false, false, false}, Scene{161, 97, 5, true, false, true},
                         Scene{130, 9, 8, false, true, false}, Scene{100, 100, 9, false, false, false}}) {
    SCOPED_TRACE(Name(s) + ", threads " + std::to_string(threads));
    SetFilterThreads(threads);
    auto a = Build(s), b = Build(s);
    SetCommitBudget(CommittedBytesTotal());
    const bool okA = TwirlFilter(a->context, block, 8);
    const bool okB = ReferenceTwirl(b->context, angle, false);
    SetCommitBudget(0);
    SetFilterThreads(0);
    EXPECT_FALSE(okA);
    ASSERT_EQ(okA, okB);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        ASSERT_EQ(a->store->GetPixel(x, y), b->store->GetPixel(x, y)) << "pixel " << x << "," << y;
  }
}

// The twirl over a with the sampler body (0 the chosen one, 1 AVX2, 2 the baseline), the margin
// widened by scale, on the threads, and over b wholly in the baseline (its rows and its samplers):
// both succeed with the same pixels.
void ExpectTwirlAsBaseline(Built& a, Built& b, const uint8_t* block, const Scene& scene, int32_t threads, int body,
                           double scale) {
  SetFilterThreads(threads);
  SwitchSamplerBody(body);
  distortion_rows::gMarginScale = scale;
  const bool okA = TwirlFilter(a.context, block, 8);
  distortion_rows::gMarginScale = 1.0;
  gForceAvx2Samplers = false;
  gForceBaselineSamplers = false;
  distortion_rows::gForceBaseline = true;
  gForceBaselineSamplers = true;
  const bool okB = TwirlFilter(b.context, block, 8);
  gForceBaselineSamplers = false;
  distortion_rows::gForceBaseline = false;
  SetFilterThreads(0);
  ASSERT_TRUE(okA);
  ASSERT_TRUE(okB);
  for (int32_t y = 0; y < scene.height; ++y)
    for (int32_t x = 0; x < scene.width; ++x)
      ASSERT_EQ(a.store->GetPixel(x, y), b.store->GetPixel(x, y)) << "pixel " << x << "," << y;
}

// Whole tiles left of the centre column made with their mirror images (the same turns): bounds
// whose mirror sum is odd and even, bounds that start inside a tile, work cut so that some images
// fall outside it or only partly cover a tile (their columns then made alone), a selection with
// alpha kept; each against the one-pixel forms and baseline samplers, with every sampler body
// under the wide rows and on one thread and three.
TEST(DistortionFastPathsTest, WideTwirlWithMirroredTilesGivesTheOnePixelFormsPixels) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  struct Case {
    const char* name;
    Scene scene;
    TRect bounds, work;  // empty: as the scene frames them
  };
  const Case cases[] = {
      {"whole, odd mirror sum", {200, 70, 11, false, false, false}, {}, {}},
      {"whole, even mirror sum", {201, 37, 12, false, false, true}, {0, 0, 201, 37}, {}},
      {"bounds inside a tile", {203, 40, 13, false, false, false}, {5, 2, 203, 39}, {}},
      {"work cut on both sides", {250, 60, 14, false, false, false}, {0, 0, 250, 60}, {40, 3, 230, 50}},
      {"work short of the images", {256, 64, 15, false, false, false}, {0, 0, 256, 64}, {0, 0, 180, 64}},
      {"work right of the centre", {256, 33, 16, false, false, false}, {0, 0, 256, 33}, {100, 0, 256, 33}},
      {"selected, alpha kept", {300, 50, 17, true, false, true}, {}, {}},
      {"selected and cut", {290, 45, 18, true, true, false}, {}, {}},
  };
  for (const int16_t angle : {int16_t{150}, int16_t{-1080}})
    for (const int32_t threads : {1, 3})
      for (const int body : {0, 1, 2})
        for (const Case& k : cases) {
          SCOPED_TRACE(std::string(k.name) + ", angle " + std::to_string(angle) + ", threads " +
                       std::to_string(threads) + ", sampler body " + std::to_string(body));
          uint8_t block[8] = {};
          std::memcpy(block, &angle, 2);
          block[2] = k.scene.seed % 2 == 0 ? 1 : 0;
          auto a = Build(k.scene), b = Build(k.scene);
          for (Built* built : {a.get(), b.get()}) {
            if (k.bounds.right > k.bounds.left) built->context.Bounds = built->context.Work = k.bounds;
            if (k.work.right > k.work.left) built->context.Work = k.work;
          }
          ExpectTwirlAsBaseline(*a, *b, block, k.scene, threads, body, 1.0);
        }
}

// Every tile of Work committed: rows of tiles whose mirror rows about the centre row make up a
// later row of tiles are made together with those rows (the same turns), with and without the
// mirror columns. Bands paired from Bounds' first rows or from inside it, one band left alone in
// the middle, bounds whose rows pair with none, mirror rows cut off by Work, alpha kept; each
// against the one-pixel forms and baseline samplers, with every sampler body.
TEST(DistortionFastPathsTest, WideTwirlWithMirroredRowsOfTilesGivesTheOnePixelFormsPixels) {
  if (!distortion_rows::Wide()) GTEST_SKIP() << "no AVX-512 here";
  struct Case {
    const char* name;
    Scene scene;
    TRect bounds, work;  // empty: the whole picture
  };
  const Case cases[] = {
      {"whole, two pairs of rows", {200, 128, 21, false, false, false}, {}, {}},
      {"whole, odd width, alpha kept", {201, 96, 22, false, false, true}, {}, {}},
      {"narrow, no mirror columns", {40, 128, 23, false, false, false}, {}, {}},
      {"bounds from row 16", {150, 170, 24, false, false, false}, {0, 16, 150, 144}, {}},
      {"bounds whose rows pair with none", {130, 100, 25, false, false, false}, {3, 0, 127, 97}, {}},
      {"mirror rows past work", {140, 128, 26, false, false, false}, {0, 0, 140, 128}, {0, 0, 140, 100}},
  };
  // Margins widened: many positions, the mirror rows' among them, left unsure and worked out
  // with the library.
  for (const double scale : {1.0, 3000.0})
  for (const int16_t angle : {int16_t{150}, int16_t{-1080}})
    for (const int body : {0, 1, 2})
      for (const Case& k : cases) {
        if (scale > 1.0 && body != 0) continue;
        SCOPED_TRACE(std::string(k.name) + ", angle " + std::to_string(angle) + ", sampler body " +
                     std::to_string(body) + ", margin x " + std::to_string(scale));
        uint8_t block[8] = {};
        std::memcpy(block, &angle, 2);
        block[2] = k.scene.seed % 2 == 0 ? 1 : 0;
        auto a = Build(k.scene), b = Build(k.scene);
        for (Built* built : {a.get(), b.get()}) {
          // The column of tiles the scene leaves at its fill committed too.
          for (int32_t y = 0; y < k.scene.height; y += 32) ASSERT_NE(built->store->WritePtr(32, y), nullptr);
          if (k.bounds.right > k.bounds.left) built->context.Bounds = built->context.Work = k.bounds;
          if (k.work.right > k.work.left) built->context.Work = k.work;
        }
        ExpectTwirlAsBaseline(*a, *b, block, k.scene, 1, body, scale);
      }
}

// The twirl on two, three and eight threads gives the one-thread bytes: every tile of Work
// committed (rows of tiles made with their mirror rows where bounds pair them, each run of
// blocks made on whichever thread takes it), the column of tiles at the fill left uncommitted
// (rows of tiles on the threads), selections, cut work, bounds whose rows pair with none, tall
// pictures of many rows of tiles; a normal and an alpha-kept layer.
TEST(DistortionFastPathsTest, TwirlGivesTheOneThreadBytesOnAnyThreads) {
  struct Case {
    const char* name;
    Scene scene;
    bool commitAll;
    TRect bounds;  // empty: as the scene frames it
  };
  const Case cases[] = {
      {"whole, committed", {200, 256, 31, false, false, false}, true, {}},
      {"odd width, alpha kept, committed", {203, 192, 32, false, false, true}, true, {}},
      {"bounds from row 16, committed", {150, 272, 38, false, false, false}, true, {0, 16, 150, 256}},
      {"bounds whose rows pair with none, committed", {170, 230, 33, false, false, false}, true, {3, 0, 167, 227}},
      {"one column of tiles at its fill", {200, 256, 34, false, false, false}, false, {}},
      {"selected and cut", {190, 250, 35, true, true, false}, false, {}},
      {"selected, alpha kept, committed", {150, 200, 36, true, false, true}, true, {}},
      {"one row of tiles", {300, 20, 37, false, false, false}, true, {}},
  };
  const auto build = [](const Case& k) {
    auto built = Build(k.scene);
    if (k.commitAll) {
      for (int32_t y = 0; y < k.scene.height; y += 32) EXPECT_NE(built->store->WritePtr(32, y), nullptr);
    }
    if (k.bounds.right > k.bounds.left) built->context.Bounds = built->context.Work = k.bounds;
    return built;
  };
  for (const int16_t angle : {int16_t{150}, int16_t{-1080}})
    for (const Case& k : cases) {
      uint8_t block[8] = {};
      std::memcpy(block, &angle, 2);
      block[2] = k.scene.seed % 2 == 0 ? 1 : 0;
      auto one = build(k);
      SetFilterThreads(1);
      const bool okOne = TwirlFilter(one->context, block, 8);
      SetFilterThreads(0);
      ASSERT_TRUE(okOne) << k.name;
      const std::vector<uint32_t> expected = StorePixels(*one->store);
      for (const int32_t threads : {2, 3, 8}) {
        SCOPED_TRACE(std::string(k.name) + ", angle " + std::to_string(angle) + ", " + std::to_string(threads) +
                     " threads");
        auto many = build(k);
        SetFilterThreads(threads);
        const bool ok = TwirlFilter(many->context, block, 8);
        SetFilterThreads(0);
        ASSERT_TRUE(ok);
        ASSERT_EQ(StorePixels(*many->store), expected);
      }
    }
}

// ---- The older twirl as it was: every pixel's turn through TVector2, its length worked out twice.

bool ReferenceLegacyTwirl(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float centreYFraction,
                          float centreXFraction, uint8_t radiusFlag, float turns) {
  TRect r{};
  if (layer.Store() == nullptr || !GetMaskedLayerRect(layer, mask, r)) return false;
  CBlockVMTC& store = *layer.Store();
  if (turns == 0) return store.CopyAllFrom(backup);
  const int32_t W = store.Width(), H = store.Height();
  int32_t cx, cy;
  if (!older::TruncInt32(double(W) * centreXFraction, cx) || !older::TruncInt32(double(H) * centreYFraction, cy))
    return false;
  store.CopyAllFrom(backup);
  const double u = W / 2 + std::fabs(double(cx) - W / 2), v = H / 2 + std::fabs(double(cy) - H / 2);
  const double D = radiusFlag != 0 ? std::min(u, v) : std::sqrt(u * u + v * v);
  TMTC flat(W, H);
  backup.CopyAllToImage(flat, 0, 0, 255, false);
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  bool ok = true;
  for (int32_t y = r.top; y < r.bottom && ok; ++y)
    older::WalkRow(
        store, cov, y, r.left, r.right,
        [&](int32_t x, int32_t yy, uint32_t) {
          const double ddx = double(x) - cx, ddy = double(yy) - cy;
          if (radiusFlag != 0 && (std::fabs(ddx) >= D || std::fabs(ddy) >= D)) return false;
          TVector2 w;
          w.x = static_cast<float>(ddx);
          w.y = static_cast<float>(ddy);
          return w.Length() < D;
        },
        [&](int32_t x, uint32_t* p, int32_t c) {
          if (!ok) return;
          TVector2 w;
          w.x = static_cast<float>(double(x) - cx);
          w.y = static_cast<float>(double(y) - cy);
          const float d = w.Length();
          w.Rotate(double{turns} * 6.28318 * (1 - d / D));
          int32_t sx, sy;
          if (!older::TruncInt32((cx + double{w.x}) * 65536, sx) || !older::TruncInt32((cy + double{w.y}) * 65536, sy)) {
            ok = false;
            return;
          }
          const uint32_t sample = SampleImageBilinear(flat, sx, sy, true);
          if (protect)
            BlendColor(p, sample, c);
          else
            *p = sample;
        });
  return ok;
}

// The scene of a form of the older twirl's test, made once a process: 0 and 1 as Build makes it,
// 2 with every tile committed, 3 as 2 with the layer holding other pixels than the backup.
std::unique_ptr<Built> MadeForOlderTwirl(const Scene& s, int32_t form) {
  if (form < 2) return Made(s);
  static std::map<std::tuple<int32_t, int32_t, uint64_t, bool, bool, bool, int32_t>, std::unique_ptr<Built>> made;
  std::unique_ptr<Built>& kept = made[std::tuple{s.width, s.height, s.seed, s.select, s.cutWork, s.keepAlpha, form}];
  if (!kept) {
    kept = Made(s);
    CommitAllTiles(*kept, s);
    if (form == 3)
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) kept->store->SetPixel(x, y, ~kept->store->GetPixel(x, y) ^ uint32_t(x * 7 + y));
  }
  return scenes::Duplicate(*kept);
}

// Centres inside, on the edge and outside the store (mirrored pixels then fall outside the row),
// both radius rules, turns both ways. Each form a test of its own:
// 0 and 1: the backup with a column of tiles at its fill (read from a flat copy), in both
// sampler bodies; 2: every tile committed (read in place); 3: as 2 with the layer holding
// other pixels than the backup, as after an earlier run (whole rows written need no copy
// back first, the rest must read as the backup).
class OlderTwirlWithSharedTurnsGivesTheSamePixels : public ::testing::TestWithParam<int32_t> {};

TEST_P(OlderTwirlWithSharedTurnsGivesTheSamePixels, ByForm) {
  struct Case {
    float cy, cx;
    uint8_t radiusFlag;
    float turns;
  };
  // Also centres far outside (the shared turns keyed from the nearest column's distance), and
  // centres near 32767 pixels, where some points leave int32 part way along a row and end the
  // filter there. Centres inside made with the rows they mirror: left of the middle column (the
  // mirrored row's right columns made themselves) and right of it (its left columns).
  const Case cases[] = {{0.5f, 0.5f, 0, 0.7f},      {0.3f, 0.61f, 1, -1.3f},  {0.0f, 1.0f, 0, 2.0f},
                        {1.4f, -0.2f, 1, 0.25f},    {0.5f, 30.0f, 0, -0.6f},  {-12.0f, 0.4f, 0, 5.5f},
                        {0.5f, 203.52f, 0, 250.0f}, {338.0f, 0.5f, 0, -300.0f}, {0.55f, 0.27f, 1, -0.9f},
                        {0.62f, 0.35f, 0, 1.7f}};
  const int32_t form = GetParam();
  const bool baseline = form == 1;
  int32_t refusedPartWay = 0;  // refused after some pixels were written
  for (const Case& k : cases)
    for (const Scene& s : Scenes()) {
      SCOPED_TRACE("older twirl " + std::to_string(k.turns) + " at " + std::to_string(k.cx) + ", " +
                   std::to_string(k.cy) + ", " + Name(s) + (baseline ? " baseline" : "") + (form >= 2 ? " in place" : "") +
                   (form == 3 ? " over other pixels" : ""));
      auto a = MadeForOlderTwirl(s, form), b = MadeForOlderTwirl(s, form);
      CLayerData la(0), lb(0);
      la.SwapStore(std::move(a->store));
      lb.SwapStore(std::move(b->store));
      la.alphaProtect = lb.alphaProtect = s.keepAlpha ? 1 : 0;
      la.offsetX = lb.offsetX = a->context.OffsetX;
      la.offsetY = lb.offsetY = a->context.OffsetY;
      const CMaskData* ma = s.select ? a->mask.get() : nullptr;
      const CMaskData* mb = s.select ? b->mask.get() : nullptr;
      gForceBaselineSamplers = baseline;
      const bool okA = LegacyTwirl(*a->backup, la, ma, k.cy, k.cx, k.radiusFlag, k.turns);
      gForceBaselineSamplers = false;
      ASSERT_EQ(okA, ReferenceLegacyTwirl(*b->backup, lb, mb, k.cy, k.cx, k.radiusFlag, k.turns));
      const std::vector<uint32_t> got = scenes::Pixels(*la.Store());
      ASSERT_TRUE(scenes::SamePixels(got, scenes::Pixels(*lb.Store()), s.width));
      const bool changed = got != scenes::Pixels(*a->backup);
      refusedPartWay += !okA && changed ? 1 : 0;
    }
  EXPECT_GT(refusedPartWay, 0);
}

std::string OlderTwirlFormName(const ::testing::TestParamInfo<int32_t>& info) {
  const char* const names[] = {"flat_copy", "flat_copy_baseline", "in_place", "in_place_over_other_pixels"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(DistortionFastPathsTest, OlderTwirlWithSharedTurnsGivesTheSamePixels, ::testing::Range(0, 4),
                         OlderTwirlFormName);

// ---- The older wave as it was: a 64-bit modulus for every position.

int32_t ReferenceWrapFixed(int64_t v, int32_t size) {
  const int64_t m = int64_t{size} * 65536;
  if (v >= 0) return static_cast<int32_t>(v % m);
  return static_cast<int32_t>(-((-v) % m));
}

bool ReferenceLegacyWave(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float phase,
                         float rowFrequency, float columnFrequency, float rowAmplitude, float columnAmplitude) {
  TRect r{};
  if (layer.Store() == nullptr || !GetMaskedLayerRect(layer, mask, r)) return false;
  CBlockVMTC& store = *layer.Store();
  const int32_t W = store.Width(), H = store.Height();
  const auto table = [&](int32_t n, float frequency, float amplitude, std::vector<int32_t>& dx,
                         std::vector<int32_t>& dy) {
    dx.resize(static_cast<size_t>(n));
    dy.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      const double a = (double(j) / n * 2 * 3.14159 + phase) * frequency;
      if (!older::TruncInt32(std::cos(a) * amplitude * 65536, dx[static_cast<size_t>(j)]) ||
          !older::TruncInt32(std::sin(a) * amplitude * 65536, dy[static_cast<size_t>(j)]))
        return false;
    }
    return true;
  };
  std::vector<int32_t> cdx, cdy, rdx, rdy;
  if (!table(W, columnFrequency, columnAmplitude, cdx, cdy) || !table(H, rowFrequency, rowAmplitude, rdx, rdy))
    return false;
  TMTC flat(W, H);
  backup.CopyAllToImage(flat, 0, 0, 255, false);
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    older::WalkRow(store, cov, y, r.left, r.right, older::NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      const size_t i = static_cast<size_t>(x), k = static_cast<size_t>(y);
      const int64_t sx = int64_t{x} * 65536 + cdx[i] + rdx[k];
      const int64_t sy = int64_t{y} * 65536 + cdy[i] + rdy[k];
      const uint32_t sample = SampleImageBilinear(flat, ReferenceWrapFixed(sx, W), ReferenceWrapFixed(sy, H), true);
      if (protect)
        BlendColor(p, sample, c);
      else
        *p = sample;
    });
  return true;
}

// Amplitudes beyond the small scenes' sides (positions past one and two moduli, both signs).
TEST(DistortionFastPathsTest, OlderWaveWithoutModuliInsideGivesTheSamePixels) {
  const float cases[][5] = {{0.3f, 2.0f, 3.0f, 4.0f, 3.0f}, {-1.0f, 0.5f, 7.0f, 150.0f, 0.0f}, {2.0f, 9.0f, 1.0f, 33.0f, 260.0f}};
  for (const auto& k : cases)
    for (const Scene& s : Scenes())
      for (const bool baseline : {false, true}) {
      SCOPED_TRACE("older wave " + std::to_string(k[3]) + ", " + Name(s) + (baseline ? " baseline" : ""));
      auto a = Build(s), b = Build(s);
      CLayerData la(0), lb(0);
      la.SwapStore(std::move(a->store));
      lb.SwapStore(std::move(b->store));
      la.alphaProtect = lb.alphaProtect = s.keepAlpha ? 1 : 0;
      la.offsetX = lb.offsetX = a->context.OffsetX;
      la.offsetY = lb.offsetY = a->context.OffsetY;
      const CMaskData* ma = s.select ? a->mask.get() : nullptr;
      const CMaskData* mb = s.select ? b->mask.get() : nullptr;
      gForceBaselineSamplers = baseline;
      const bool okA = LegacyWave(*a->backup, la, ma, k[0], k[1], k[2], k[3], k[4]);
      gForceBaselineSamplers = false;
      ASSERT_EQ(okA, ReferenceLegacyWave(*b->backup, lb, mb, k[0], k[1], k[2], k[3], k[4]));
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          ASSERT_EQ(la.Store()->GetPixel(x, y), lb.Store()->GetPixel(x, y)) << "pixel " << x << "," << y;
    }
}

// ---- The floor: its texture samples a row at a time against the pixel-by-pixel form.

// Fog near and far (its distance and opacity), with and without infinite distance, colour and
// transparent fog, keeping or replacing the picture, both textures or one, tilted both ways.
TEST(DistortionFastPathsTest, FloorSamplesByRowsGiveTheSamePixels) {
  TMTC ceiling(kFloorTextureSide, kFloorTextureSide), floor(kFloorTextureSide, kFloorTextureSide);
  RandomPicture(ceiling, 5);
  RandomPicture(floor, 6);
  struct Case {
    float tilt, eye;
    int32_t fogOpacity;
    uint8_t keep, transparent, used, infinite, fogDistance;
  };
  const Case cases[] = {{0.2f, 50.0f, 100, 0, 0, 3, 1, 50}, {-0.4f, 20.0f, 30, 1, 0, 3, 0, 10},
                        {0.0f, 70.0f, 0, 0, 1, 1, 1, 0},    {0.7f, 40.0f, 60, 1, 1, 2, 0, 100},
                        {-0.1f, 90.0f, 100, 1, 0, 2, 1, 5}};
  for (const Case& k : cases) {
    SFltFloor block;
    InitFloorBlock(block);
    block.ceiling.image = &ceiling;
    block.floor.image = &floor;
    uint8_t* v = block.values;
    const int32_t shift = 37, depth = 61, proj = 120, height = 100;
    const float heading = 0.3f;
    std::memcpy(v + 0, &shift, 4);
    std::memcpy(v + 4, &k.eye, 4);
    std::memcpy(v + 8, &depth, 4);
    std::memcpy(v + 12, &heading, 4);
    std::memcpy(v + 16, &k.tilt, 4);
    std::memcpy(v + 24, &proj, 4);
    std::memcpy(v + 28, &height, 4);
    std::memcpy(v + 32, &k.fogOpacity, 4);
    const uint32_t fogColour = 0x11C08040u;
    std::memcpy(v + 36, &fogColour, 4);
    v[40] = k.keep;
    v[41] = k.transparent;
    v[42] = k.used;
    v[44] = k.infinite;
    v[45] = 2;
    v[46] = k.fogDistance;
    const int16_t sides[4] = {256, 200, 97, 256};
    std::memcpy(v + 47, sides, 8);
    ExpectSame(
        [&](FilterContext& c) { return FloorFilter(c, &block, 87); },
        [&](FilterContext& c) {
          gFloorSamplesByRows = false;
          const bool ok = FloorFilter(c, &block, 87);
          gFloorSamplesByRows = true;
          return ok;
        },
        "floor tilt " + std::to_string(k.tilt));
  }
}

// ---- Invert and solarize worked out by runs against their tables through MapByChannelTables.

TEST(DistortionFastPathsTest, InvertAndSolarizeByRunsGiveTheirTablesPixels) {
  uint8_t invert[1024], solarize[1024];
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      invert[4 * i + c] = static_cast<uint8_t>(255 - i);
      solarize[4 * i + c] = static_cast<uint8_t>(std::min(i, 255 - i));
    }
    invert[4 * i + 3] = solarize[4 * i + 3] = static_cast<uint8_t>(i);
  }
  ExpectSame([](FilterContext& c) { return InvertFilter(c, nullptr, 0); },
             [&](FilterContext& c) { return CheckFilterContext(c) && MapByChannelTables(c, invert, true); }, "invert");
  ExpectSame([](FilterContext& c) { return SolarizeFilter(c, nullptr, 0); },
             [&](FilterContext& c) { return CheckFilterContext(c) && MapByChannelTables(c, solarize, true); },
             "solarize");
}

}  // namespace tf::test::distortion_paths

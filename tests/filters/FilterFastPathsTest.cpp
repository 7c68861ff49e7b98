// The fast row paths of the filters against the per-pixel forms they replaced (kept here as the
// reference), byte for byte, over odd sizes, tile edges, selections, cut work rectangles,
// transparent and uncommitted pixels, with and without alpha protection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/ColourAdjust.h"
#include "filters/Convolve.h"
#include "filters/rows/ConvolveRows.h"
#include "filters/Distortions.h"
#include "filters/rows/EmbossRows.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterContext.h"
#include "filters/rows/Samplers.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/FilterTileRuns.h"
#include "filters/FiltersLegacy.h"
#include "filters/FiltersV1.h"
#include "filters/rows/RotateAreaRuns.h"
#include "filters/ScaleImageFilter.h"
#include "document/BlendMode.h"
#include "filters/OlderFilterWalk.h"
#include "filters/Patterns.h"
#include "filters/rows/MedianRows.h"
#include "filters/NoiseDiffuseMedian.h"
#include "filters/rows/WeightedTaps.h"
#include "platform/AddressSpace.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/ColorMath.h"
#include "raster/Composite.h"
#include "raster/PixelOps.h"
#include "filters/FilterScenes.h"

namespace tf::test {
namespace {

using scenes::Built;
using scenes::Name;
using scenes::Next;

// One input: a store with some tiles committed (random pixels, a quarter transparent, some alpha
// 0 with colour), others left uncommitted with a fill; a selection or none; a work rectangle.
struct Scene {
  int32_t width, height;
  uint64_t seed;
  bool select;       // a selection of varied values (some 0) at an offset
  bool cutWork;      // Work a part of Bounds (a preview)
  bool keepAlpha;
  uint32_t fill;     // the uncommitted tiles' fill
};

std::unique_ptr<Built> Build(const Scene& s) {
  return scenes::RandomTilesScene(s.width, s.height, s.seed, s.fill, false, s.select, s.cutWork, s.keepAlpha);
}

std::vector<Scene> Scenes() {
  const int32_t sizes[][2] = {{1, 1}, {2, 7}, {37, 29}, {70, 45}, {96, 33}, {130, 9}, {5, 140}};
  return scenes::Grid<Scene>(sizes, 1, [](int32_t w, int32_t h, uint64_t seed, bool select, bool cut, bool keep,
                                          int32_t variant) {
    return Scene{w, h, seed, select, cut, keep, variant == 2 ? 0x80204060u : CBlockVMTC::kDefaultFill};
  });
}

// The scene as Build makes it, drawn once a process: a copy of it for every run.
std::unique_ptr<Built> Made(const Scene& s) {
  static std::map<std::tuple<int32_t, int32_t, uint64_t, bool, bool, bool, uint32_t>, std::unique_ptr<Built>> made;
  std::unique_ptr<Built>& kept = made[std::tuple{s.width, s.height, s.seed, s.select, s.cutWork, s.keepAlpha, s.fill}];
  if (!kept) kept = Build(s);
  return scenes::Duplicate(*kept);
}

// Runs fast and reference over the same scene; the stores must agree on every pixel and both
// must answer alike.
void ExpectSame(const std::function<bool(FilterContext&)>& fast, const std::function<bool(FilterContext&)>& reference,
                const std::string& what) {
  for (const Scene& s : Scenes()) {
    SCOPED_TRACE(what + ", " + Name(s));
    auto a = Made(s), b = Made(s);
    const bool okA = fast(a->context), okB = reference(b->context);
    ASSERT_EQ(okA, okB);
    ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(*a->store), scenes::Pixels(*b->store), s.width));
  }
}

// ---- The Gaussian blur as it was: a tiled-store read per tap, the vertical pass by columns.

bool ReferenceGaussian(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  float sigma;
  std::memcpy(&sigma, block, 4);
  if (!(sigma > 0)) return true;
  const CBlockVMTC& store = *context.Store;
  const int32_t W = store.Width(), H = store.Height();
  std::vector<int32_t> kx(static_cast<size_t>(W)), ky(static_cast<size_t>(H));
  int32_t ex = 0, ey = 0;
  BuildGaussianKernels(kx.data(), ky.data(), W, std::isinf(sigma) ? 1e30 : sigma, H, ex, ey);
  const TRect& work = context.Work;
  const int32_t u = std::max(0, work.left - ex), uw = std::min(W, work.right + ex);
  const int32_t rows = work.bottom - work.top;
  if (uw <= u) return true;
  TMTC inter(uw - u, rows);
  if (!inter.IsValid()) return false;
  inter.FillAll(0x00FFFFFFu);
  auto taps = [](const int32_t* kernel, int32_t n, int32_t radius, int32_t centre,
                 auto&& read) -> std::optional<uint32_t> {
    uint32_t sb = 0, sg = 0, sr = 0, sw = 0, sa = 0, count = 0;
    for (int32_t t = 0; t <= 2 * radius; ++t) {
      const int32_t pos = centre - radius + t, ki = n / 2 - radius + t;
      if (ki < 0 || ki >= n || pos < 0 || pos >= n) continue;
      const uint32_t* q = read(pos);
      if (q == nullptr) continue;
      const uint32_t p = *q;
      const uint32_t a = p >> 24, k = a * static_cast<uint32_t>(kernel[ki] >> 5);
      sb += k * (p & 0xFFu);
      sg += k * ((p >> 8) & 0xFFu);
      sr += k * ((p >> 16) & 0xFFu);
      sw += k;
      sa += a;
      ++count;
    }
    if (sw == 0 || count == 0) return std::nullopt;
    return (sa / count) << 24 | (sr / sw) << 16 | (sg / sw) << 8 | sb / sw;
  };
  uint32_t read = 0;
  for (int32_t x = u; x < uw; ++x)
    for (int32_t y = work.top; y < work.bottom; ++y) {
      const std::optional<uint32_t> v = taps(ky.data(), H, ey, y, [&](int32_t row) -> const uint32_t* {
        if (!PointInStore(store, x, row)) return nullptr;
        read = store.GetPixel(x, row);
        return &read;
      });
      if (v) *inter.Pixel(x - u, y - work.top) = *v;
    }
  return ForEachCoveredPixelMaybe(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    return taps(kx.data(), W, ex, x, [&](int32_t col) -> const uint32_t* {
      return PointInImage(inter, col - u, y - work.top) ? inter.Pixel(col - u, y - work.top) : nullptr;
    });
  });
}

std::vector<uint8_t> SigmaBlock(float sigma) {
  std::vector<uint8_t> b(8, 0);
  std::memcpy(b.data(), &sigma, 4);
  return b;
}

TEST(FilterFastPathsTest, GaussianRowsGiveTheSamePixelsAsTheTapByTapForm) {
  for (const bool baseline : {false, true}) {
    taps::gForceBaselineTaps = baseline;
    for (const float sigma : {0.4f, 1.0f, 3.0f, 10.0f, 40.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
      const std::vector<uint8_t> block = SigmaBlock(sigma);
      ExpectSame([&](FilterContext& c) { return GaussianBlurFilter(c, block.data(), 8); },
                 [&](FilterContext& c) { return ReferenceGaussian(c, block.data(), 8); },
                 "sigma " + std::to_string(sigma) + (baseline ? " baseline" : ""));
    }
  }
  taps::gForceBaselineTaps = false;
}

// The exact quotients hold at the edges of their range: every sum of full-weight opaque white or
// black and half-transparent taps.
TEST(FilterFastPathsTest, WeightedMeansDivideExactlyAtTheEdgesOfTheRange) {
  for (const bool baseline : {false, true}) {
    taps::gForceBaselineTaps = baseline;
    const int32_t n = 13, stride = n + 8;
    std::vector<uint32_t> pixels(n), planes(4 * stride * 3);
    std::vector<const uint32_t*> rows(3);
    const uint32_t weights[3] = {2048, 2047, 1};
    uint64_t r = 99;
    for (int32_t round = 0; round < 2000; ++round) {
      for (int32_t t = 0; t < 3; ++t) {
        for (int32_t i = 0; i < n; ++i) {
          const uint32_t kind = static_cast<uint32_t>(Next(r) % 4);
          pixels[i] = kind == 0 ? 0xFFFFFFFFu : kind == 1 ? 0xFF000000u : static_cast<uint32_t>(Next(r));
        }
        taps::Premultiply(pixels.data(), n, planes.data() + 4 * stride * t, stride);
        rows[t] = planes.data() + 4 * stride * t;
      }
      std::vector<uint32_t> counts(n + 8, 3), out(n);
      std::vector<uint8_t> written(n);
      taps::WeightedMeans(rows.data(), weights, 3, n, stride, counts.data(), 7, out.data(), written.data());
      for (int32_t i = 0; i < n; ++i) {
        uint32_t s[5] = {};
        for (int32_t t = 0; t < 3; ++t) {
          const uint32_t* p = rows[t] + i;
          for (int32_t c = 0; c < 3; ++c) s[c] += weights[t] * p[c * stride];
          s[3] += weights[t] * p[3 * stride];
          s[4] += p[3 * stride];
        }
        const uint32_t want = s[3] == 0 ? 7u : (s[4] / 3) << 24 | (s[2] / s[3]) << 16 | (s[1] / s[3]) << 8 | s[0] / s[3];
        ASSERT_EQ(out[i], want) << round << " " << i;
        ASSERT_EQ(written[i], s[3] != 0 ? 1 : 0);
      }
    }
  }
  taps::gForceBaselineTaps = false;
}

// The raised reciprocals give the exact quotients the Gaussian's pair means take: the alpha
// means (divisor 1 .. 512, every numerator up to 255 times it) without a correction, the colour
// means (divisors up to 2^23) after the one step on the remainder. The same float steps as the
// eight-lane forms.
TEST(FilterFastPathsTest, RaisedReciprocalsGiveExactQuotients) {
  for (uint32_t c = 1; c <= 512; ++c) {
    const float up = taps::RaisedReciprocal(c);
    for (uint32_t a = 0; a <= 255 * c; ++a) {
      const uint32_t q = static_cast<uint32_t>(static_cast<float>(a) * up);
      if (q != a / c) FAIL() << a << " / " << c << " gave " << q;
    }
  }
  const auto exact = [](uint32_t a, uint32_t b) {
    const float up = taps::RaisedReciprocal(b);
    const int32_t q = static_cast<int32_t>(static_cast<float>(a) * up);
    const int32_t r = static_cast<int32_t>(a) - q * static_cast<int32_t>(b);
    return static_cast<uint32_t>(q + (r >> 31));
  };
  std::vector<uint32_t> divisors;
  for (uint32_t b = 1; b <= 6000; ++b) divisors.push_back(b);
  uint64_t r = 5;
  for (int32_t i = 0; i < 3000; ++i) divisors.push_back(1 + static_cast<uint32_t>(Next(r) % ((1u << 23) - 1)));
  divisors.push_back((1u << 23) - 1);
  for (const uint32_t b : divisors)
    for (uint32_t k = 0; k <= 255; ++k)
      for (const uint32_t a : {k * b, k * b + b - 1, k * b + (b - 1) / 2, k * b - 1}) {
        if (a > 255 * b) continue;
        if (exact(a, b) != a / b) FAIL() << a << " / " << b << " gave " << exact(a, b);
      }
}

// The pair means against WeightedMeans over the same taps, both as pairs of rows and as
// neighbouring columns of one row: random pixels with extremes (opaque white and black, alpha 0
// with colour, alpha 128), random weights with the largest and 0, odd and even tap counts, counts
// up to 512, widths that are not a multiple of eight.
TEST(FilterFastPathsTest, PairMeansGiveTheQuotientsOfWeightedMeans) {
  uint64_t r = 1234;
  for (const bool baseline : {false, true}) {
    taps::gForceBaselineTaps = baseline;
    for (int32_t round = 0; round < 300; ++round) {
      const int32_t n = 1 + static_cast<int32_t>(Next(r) % 40), taps = 1 + static_cast<int32_t>(Next(r) % 15);
      const int32_t width = n + taps + 8, stride = width + 16;
      std::vector<uint32_t> weights(static_cast<size_t>(taps));
      for (uint32_t& w : weights) {
        const uint32_t kind = static_cast<uint32_t>(Next(r) % 4);
        w = kind == 0 ? 0u : kind == 1 ? 2048u / static_cast<uint32_t>(taps) : static_cast<uint32_t>(Next(r) % 2049);
      }
      if (!taps::PairMeansFit(weights.data(), taps)) continue;
      // taps rows of width pixels.
      std::vector<uint32_t> pixels(static_cast<size_t>(taps) * static_cast<size_t>(width));
      for (uint32_t& p : pixels) {
        const uint32_t kind = static_cast<uint32_t>(Next(r) % 6);
        p = kind == 0 ? 0xFFFFFFFFu : kind == 1 ? 0xFF000000u : kind == 2 ? static_cast<uint32_t>(Next(r)) & 0x00FFFFFFu
            : kind == 3 ? (static_cast<uint32_t>(Next(r)) & 0x00FFFFFFu) | 0x80000000u : static_cast<uint32_t>(Next(r));
      }
      std::vector<uint32_t> counts(static_cast<size_t>(n) + 8);
      std::vector<float> recips(static_cast<size_t>(n) + 8);
      for (int32_t i = 0; i < n + 8; ++i) {
        counts[static_cast<size_t>(i)] = static_cast<uint32_t>(taps) + static_cast<uint32_t>(Next(r) % (513 - taps));
        recips[static_cast<size_t>(i)] = taps::RaisedReciprocal(counts[static_cast<size_t>(i)]);
      }
      // The reference: WeightedMeans over the rows' premultiplied planes.
      std::vector<uint32_t> planes(static_cast<size_t>(taps) * 4 * static_cast<size_t>(stride), 0u);
      std::vector<const uint32_t*> rows;
      for (int32_t t = 0; t < taps; ++t) {
        uint32_t* plane = planes.data() + static_cast<size_t>(t) * 4 * static_cast<size_t>(stride);
        taps::Premultiply(pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(width), width, plane, stride);
        rows.push_back(plane);
      }
      std::vector<uint32_t> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
      std::vector<uint8_t> wantFlags(static_cast<size_t>(n)), gotFlags(static_cast<size_t>(n));
      taps::WeightedMeans(rows.data(), weights.data(), taps, n, stride, counts.data(), 0x00FFFFFFu, want.data(),
                          wantFlags.data());
      // Pairs of rows: row t with row t + 1 (the last alone, its partner a row of noise).
      std::vector<int32_t> single(static_cast<size_t>(taps + 1) * 4 * static_cast<size_t>(stride), 0);
      std::vector<uint32_t> noise(static_cast<size_t>(width));
      for (uint32_t& p : noise) p = static_cast<uint32_t>(Next(r));
      for (int32_t t = 0; t <= taps; ++t)
        taps::OffsetPlanes(t < taps ? pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(width) : noise.data(),
                           width, single.data() + static_cast<size_t>(t) * 4 * static_cast<size_t>(stride), stride);
      const int32_t pairCount = (taps + 1) / 2;
      std::vector<uint32_t> pairPlanes(static_cast<size_t>(pairCount) * 4 * static_cast<size_t>(stride), 0u);
      std::vector<const uint32_t*> pairs;
      std::vector<uint32_t> pairWeights, masks;
      for (int32_t j = 0; j < pairCount; ++j) {
        uint32_t* q = pairPlanes.data() + static_cast<size_t>(j) * 4 * static_cast<size_t>(stride);
        const int32_t* lo = single.data() + static_cast<size_t>(2 * j) * 4 * static_cast<size_t>(stride);
        taps::PairPlanes(lo, lo + 4 * static_cast<size_t>(stride), stride, stride, width, q, stride);
        // The same pairs straight from the two rows' pixels.
        std::vector<uint32_t> straight(4 * static_cast<size_t>(stride), 0u);
        const uint32_t* hi = 2 * j + 1 < taps ? pixels.data() + static_cast<size_t>(2 * j + 1) * static_cast<size_t>(width)
                                              : noise.data();
        taps::RowPairPlanes(pixels.data() + static_cast<size_t>(2 * j) * static_cast<size_t>(width), hi, width,
                            straight.data(), stride);
        for (int32_t c = 0; c < 4; ++c)
          for (int32_t i = 0; i < width; ++i)
            ASSERT_EQ(straight[static_cast<size_t>(c * stride + i)], q[static_cast<size_t>(c * stride + i)])
                << "row pairs, plane " << c << " element " << i;
        pairs.push_back(q);
        const bool both = 2 * j + 1 < taps;
        pairWeights.push_back(weights[static_cast<size_t>(2 * j)] | (both ? weights[static_cast<size_t>(2 * j + 1)] << 16 : 0u));
        masks.push_back(both ? 0xFFFFFFFFu : 0xFFFFu);
      }
      taps::PairMeans(pairs.data(), pairWeights.data(), masks.data(), pairCount, n, stride, recips.data(), 0x00FFFFFFu,
                      got.data(), gotFlags.data());
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i], want[i]) << "rows, round " << round << " pixel " << i << (baseline ? " baseline" : "");
        ASSERT_EQ(gotFlags[i], wantFlags[i]) << "rows, round " << round << " pixel " << i;
      }
      // Neighbouring columns of one row: tap t of output x is pixel x + t of row 0.
      std::vector<const uint32_t*> columns;
      for (int32_t t = 0; t < taps; ++t) columns.push_back(planes.data() + t);
      taps::WeightedMeans(columns.data(), weights.data(), taps, n, stride, counts.data(), 0x00FFFFFFu, want.data(),
                          wantFlags.data());
      taps::PairPlanes(single.data(), single.data() + 1, stride, stride, width - 1, pairPlanes.data(), stride);
      std::vector<uint32_t> straight(4 * static_cast<size_t>(stride), 0u);
      taps::PixelPairPlanes(pixels.data(), width - 1, straight.data(), stride);
      for (int32_t c = 0; c < 4; ++c)
        for (int32_t i = 0; i < width - 1; ++i)
          ASSERT_EQ(straight[static_cast<size_t>(c * stride + i)], pairPlanes[static_cast<size_t>(c * stride + i)])
              << "pixel pairs, plane " << c << " element " << i;
      std::vector<const uint32_t*> across;
      for (int32_t j = 0; j < pairCount; ++j) across.push_back(pairPlanes.data() + 2 * j);
      taps::PairMeans(across.data(), pairWeights.data(), masks.data(), pairCount, n, stride, recips.data(), 0x00FFFFFFu,
                      got.data(), gotFlags.data());
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i], want[i]) << "columns, round " << round << " pixel " << i << (baseline ? " baseline" : "");
        ASSERT_EQ(gotFlags[i], wantFlags[i]) << "columns, round " << round << " pixel " << i;
      }
    }
  }
  taps::gForceBaselineTaps = false;
}

// Stretches of like alphas (opaque, 128, transparent) shared by all rows, with a stray pixel here
// and there: the weight sums repeat over many eight-pixel steps and then change in a single lane,
// so a reciprocal kept past the change shows. Rows paired with rows and columns with columns,
// against WeightedMeans.
TEST(FilterFastPathsTest, PairMeansKeepAReciprocalOnlyWhileItsDivisorsRepeat) {
  uint64_t r = 4321;
  for (const bool baseline : {false, true}) {
    taps::gForceBaselineTaps = baseline;
    for (int32_t round = 0; round < 200; ++round) {
      const int32_t taps = 1 + static_cast<int32_t>(Next(r) % 15), n = 8 + static_cast<int32_t>(Next(r) % 120);
      const int32_t width = n + taps + 8, stride = width + 16;
      std::vector<uint32_t> weights(static_cast<size_t>(taps));
      for (uint32_t& w : weights) w = 1 + static_cast<uint32_t>(Next(r) % (2048 / static_cast<uint32_t>(taps)));
      std::vector<uint32_t> alphaOf(static_cast<size_t>(width));
      for (int32_t x = 0; x < width;) {
        const int32_t len = 1 + static_cast<int32_t>(Next(r) % 40);
        const uint32_t kind = static_cast<uint32_t>(Next(r) % 3), a = kind == 0 ? 255u : kind == 1 ? 128u : 0u;
        for (int32_t i = 0; i < len && x < width; ++i, ++x) alphaOf[static_cast<size_t>(x)] = a;
      }
      std::vector<uint32_t> pixels(static_cast<size_t>(taps + 1) * static_cast<size_t>(width));
      for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = (static_cast<uint32_t>(Next(r)) & 0x00FFFFFFu) | alphaOf[i % static_cast<size_t>(width)] << 24;
        if (Next(r) % 50 == 0) pixels[i] = static_cast<uint32_t>(Next(r));
      }
      const bool evenCounts = round % 2 == 0;
      std::vector<uint32_t> counts(static_cast<size_t>(n) + 8, static_cast<uint32_t>(taps));
      std::vector<float> recips(static_cast<size_t>(n) + 8);
      for (size_t i = 0; i < counts.size(); ++i) {
        if (!evenCounts) counts[i] += static_cast<uint32_t>(Next(r) % 3);
        recips[i] = taps::RaisedReciprocal(counts[i]);
      }
      const auto row = [&](int32_t t) { return pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(width); };
      std::vector<uint32_t> planes(static_cast<size_t>(taps) * 4 * static_cast<size_t>(stride), 0u);
      std::vector<const uint32_t*> rows, columns;
      for (int32_t t = 0; t < taps; ++t) {
        uint32_t* plane = planes.data() + static_cast<size_t>(t) * 4 * static_cast<size_t>(stride);
        taps::Premultiply(row(t), width, plane, stride);
        rows.push_back(plane);
        columns.push_back(planes.data() + t);
      }
      const int32_t pairCount = (taps + 1) / 2;
      std::vector<uint32_t> pairWeights, masks;
      for (int32_t j = 0; j < pairCount; ++j) {
        const bool both = 2 * j + 1 < taps;
        pairWeights.push_back(weights[static_cast<size_t>(2 * j)] |
                              (both ? weights[static_cast<size_t>(2 * j + 1)] << 16 : 0u));
        masks.push_back(both ? 0xFFFFFFFFu : 0xFFFFu);
      }
      std::vector<uint32_t> rowPairs(static_cast<size_t>(pairCount) * 4 * static_cast<size_t>(stride), 0u);
      std::vector<uint32_t> columnPairs(4 * static_cast<size_t>(stride), 0u);
      std::vector<const uint32_t*> down, across;
      for (int32_t j = 0; j < pairCount; ++j) {
        uint32_t* q = rowPairs.data() + static_cast<size_t>(j) * 4 * static_cast<size_t>(stride);
        taps::RowPairPlanes(row(2 * j), row(2 * j + 1), width, q, stride);
        down.push_back(q);
        across.push_back(columnPairs.data() + 2 * j);
      }
      taps::PixelPairPlanes(row(0), width - 1, columnPairs.data(), stride);
      for (const bool vertical : {true, false}) {
        std::vector<uint32_t> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
        std::vector<uint8_t> wantFlags(static_cast<size_t>(n)), gotFlags(static_cast<size_t>(n));
        taps::WeightedMeans(vertical ? rows.data() : columns.data(), weights.data(), taps, n, stride, counts.data(),
                            0x00FFFFFFu, want.data(), wantFlags.data());
        taps::PairMeans(vertical ? down.data() : across.data(), pairWeights.data(), masks.data(), pairCount, n, stride,
                        recips.data(), 0x00FFFFFFu, got.data(), gotFlags.data());
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)])
              << (vertical ? "rows" : "columns") << ", round " << round << " pixel " << i << (baseline ? " baseline" : "");
          ASSERT_EQ(gotFlags[static_cast<size_t>(i)], wantFlags[static_cast<size_t>(i)]) << "round " << round;
        }
      }
    }
  }
  taps::gForceBaselineTaps = false;
}

// The Gaussian over pair planes (in batches of rows and strips of columns) on one thread and in
// bands, and the plain rows it keeps for kernels too wide for pairs, against the tap-by-tap form.
TEST(FilterFastPathsTest, GaussianPairRowsGiveTheSamePixelsOnOneThreadAndInBands) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  std::vector<Scene> scenes = Scenes();
  scenes.push_back(Scene{300, 70, 501, true, true, false, CBlockVMTC::kDefaultFill});
  scenes.push_back(Scene{263, 41, 502, false, false, true, 0x80204060u});
  scenes.push_back(Scene{600, 3, 503, false, false, false, CBlockVMTC::kDefaultFill});  // 601 taps: no pairs
  scenes.push_back(Scene{300, 40, 504, false, false, false, 0xFF336699u});  // an opaque column of tiles
  for (const int32_t threads : {1, 3}) {
    Threads use(threads);
    for (const float sigma : {0.05f, 0.7f, 1.0f, 2.5f, 3.0f, 10.0f, 1e9f}) {
      const std::vector<uint8_t> block = SigmaBlock(sigma);
      for (const Scene& s : scenes) {
        if (s.width > 200 && sigma != 1.0f && sigma != 1e9f) continue;
        SCOPED_TRACE("sigma " + std::to_string(sigma) + ", " + std::to_string(threads) + " threads, " + Name(s));
        auto a = Build(s), b = Build(s);
        ASSERT_EQ(GaussianBlurFilter(a->context, block.data(), 8), ReferenceGaussian(b->context, block.data(), 8));
        const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
        for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
      }
    }
  }
}

// ---- The median as it was: a histogram walked down and up the columns.

int32_t ReferenceTwoEndedMedian(const uint32_t histogram[256], uint32_t threshold) {
  uint32_t low = 0, high = 0;
  for (int32_t i = 0; i < 256; ++i) {
    low += histogram[i];
    if (low >= threshold) return i;
    high += histogram[255 - i];
    if (high >= threshold) return 255 - i;
  }
  return 0;
}

struct ReferenceMedianWindow {
  uint32_t a[256]{}, r[256]{}, g[256]{}, b[256]{};
  uint32_t count = 0;
  void Add(uint32_t p, int32_t sign) {
    const uint32_t s = static_cast<uint32_t>(sign);
    a[p >> 24] += s;
    if ((p >> 24) == 0) return;
    r[(p >> 16) & 0xFF] += s;
    g[(p >> 8) & 0xFF] += s;
    b[p & 0xFF] += s;
    count += s;
  }
};

bool ReferenceMedian(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t r = bytes[0];
  const bool keepAlpha = bytes[1] != 0 || context.KeepAlpha != 0;
  const TMTC& source = *context.Source;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  auto at = [&](int32_t x, int32_t y) { return source.GetPixel(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)); };
  auto row = [&](ReferenceMedianWindow& w, int32_t cx, int32_t y, int32_t sign) {
    for (int32_t x = cx - r; x <= cx + r; ++x) w.Add(at(x, y), sign);
  };
  auto column = [&](ReferenceMedianWindow& w, int32_t x, int32_t cy, int32_t sign) {
    for (int32_t y = cy - r; y <= cy + r; ++y) w.Add(at(x, y), sign);
  };
  ReferenceMedianWindow win;
  const TRect& work = context.Work;
  for (int32_t y = work.top - r; y <= work.top + r; ++y) row(win, work.left, y, 1);
  const uint32_t side = 2u * static_cast<uint32_t>(r) + 1u;
  const uint32_t alphaThreshold = ((side * side) >> 1) + 1;
  auto visit = [&](int32_t x, int32_t y) {
    const int32_t cov = CoverageAt(context, x, y);
    if (cov <= 0) return true;
    const uint32_t t = (win.count + 1) / 2;
    uint32_t v = static_cast<uint32_t>(ReferenceTwoEndedMedian(win.a, alphaThreshold)) << 24;
    if (win.count != 0)
      v |= static_cast<uint32_t>(ReferenceTwoEndedMedian(win.r, t)) << 16 |
           static_cast<uint32_t>(ReferenceTwoEndedMedian(win.g, t)) << 8 |
           static_cast<uint32_t>(ReferenceTwoEndedMedian(win.b, t));
    return WriteCovered(context, x, y, v, cov, keepAlpha);
  };
  for (int32_t x = work.left; x < work.right; ++x) {
    const bool down = ((x - work.left) & 1) == 0;
    if (x > work.left) {
      const int32_t y = down ? work.top : work.bottom - 1;
      column(win, x - 1 - r, y, -1);
      column(win, x + r, y, 1);
    }
    if (down) {
      for (int32_t y = work.top; y < work.bottom; ++y) {
        if (y > work.top) {
          row(win, x, y - 1 - r, -1);
          row(win, x, y + r, 1);
        }
        if (!visit(x, y)) return false;
      }
    } else {
      for (int32_t y = work.bottom - 1; y >= work.top; --y) {
        if (y < work.bottom - 1) {
          row(win, x, y + 1 + r, -1);
          row(win, x, y - r, 1);
        }
        if (!visit(x, y)) return false;
      }
    }
  }
  return true;
}

TEST(FilterFastPathsTest, MedianOfRadiusOneByRowsGivesTheHistogramWalksPixels) {
  for (const bool baseline : {false, true}) {
    median::gForceBaselineMedian = baseline;
    for (const uint8_t keep : {0, 1}) {
      const uint8_t block[8] = {1, keep, 0, 0, 0, 0, 0, 0};
      ExpectSame([&](FilterContext& c) { return MedianFilter(c, block, 8); },
                 [&](FilterContext& c) { return ReferenceMedian(c, block, 8); },
                 std::string("median 1") + (keep ? " keep" : "") + (baseline ? " baseline" : ""));
    }
  }
  median::gForceBaselineMedian = false;
}

// The radius-1 median sorts each column once over chunks of a row: rows wider than a chunk, Work
// starting and ending inside one, both builds, against the histogram walk.
TEST(FilterFastPathsTest, MedianOfRadiusOneGivesTheHistogramWalksPixelsAcrossChunks) {
  const Scene scenes[] = {{1037, 5, 801, false, false, false, CBlockVMTC::kDefaultFill},
                          {1600, 4, 802, true, true, false, CBlockVMTC::kDefaultFill},
                          {523, 6, 803, false, true, true, 0x80204060u}};
  for (const bool baseline : {false, true}) {
    median::gForceBaselineMedian = baseline;
    const uint8_t block[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    for (const Scene& s : scenes) {
      SCOPED_TRACE(Name(s) + (baseline ? " baseline" : ""));
      auto a = Build(s), b = Build(s);
      ASSERT_EQ(MedianFilter(a->context, block, 8), ReferenceMedian(b->context, block, 8));
      const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
      for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
    }
  }
  median::gForceBaselineMedian = false;
}

// Windows of few counted pixels and values at both ends (ties of 0 and 255, even counts whose two
// middle values add to 255 and to 256), where the choice between the two middles shows.
TEST(FilterFastPathsTest, MedianOfRadiusOneChoosesBetweenTheTwoMiddlesAsTheWalkDoes) {
  uint64_t r = 7;
  for (int32_t round = 0; round < 40; ++round) {
    Scene s{35, 6, 1000u + static_cast<uint64_t>(round), false, false, round % 2 == 1, CBlockVMTC::kDefaultFill};
    auto a = Build(s), b = Build(s);
    for (Built* built : {a.get(), b.get()}) {
      uint64_t q = r;
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
          const uint32_t pick = static_cast<uint32_t>(Next(q) % 6);
          const uint32_t values[6] = {0x00000000u, 0xFF000000u, 0xFFFFFFFFu, 0x80808080u, 0x407F7F7Fu, 0x10000000u};
          uint32_t p = values[pick];
          if (Next(q) % 3 == 0) p = static_cast<uint32_t>(Next(q)) & (Next(q) % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu);
          *built->source->Pixel(x, y) = p;
        }
    }
    Next(r);
    const uint8_t block[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(MedianFilter(a->context, block, 8));
    ASSERT_TRUE(ReferenceMedian(b->context, block, 8));
    ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store)) << round;
  }
}


// Windows all of whose alphas are above 0 take the medians straight from the pixels; a few
// transparent pixels scattered over them send their neighbours' blocks back to the planes. Widths
// around the blocks of 8 and 32 pixels, a single column, work cut inside the picture.
TEST(FilterFastPathsTest, MedianOfRadiusOneOverPixelsWithAlphaGivesTheHistogramWalksPixels) {
  const int32_t widths[] = {1, 2, 7, 8, 9, 31, 33, 70};
  uint64_t r = 99;
  for (const bool baseline : {false, true}) {
    median::gForceBaselineMedian = baseline;
    for (const int32_t width : widths)
      for (int32_t variant = 0; variant < 4; ++variant) {
        Scene s{width, 9, 500u + static_cast<uint64_t>(width) * 4 + static_cast<uint64_t>(variant), variant == 1,
                variant == 2 && width > 3, variant == 3, CBlockVMTC::kDefaultFill};
        SCOPED_TRACE(Name(s) + (baseline ? " baseline" : ""));
        auto a = Build(s), b = Build(s);
        const uint64_t start = r;
        for (Built* built : {a.get(), b.get()}) {
          uint64_t q = start;
          for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
              uint32_t p = static_cast<uint32_t>(Next(q));
              if ((p >> 24) == 0) p |= 0x01000000u;
              if (variant != 0 && Next(q) % 29 == 0) p &= 0x00FFFFFFu;  // a few transparent pixels
              *built->source->Pixel(x, y) = p;
            }
        }
        Next(r);
        const uint8_t block[8] = {1, static_cast<uint8_t>(variant == 3), 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(MedianFilter(a->context, block, 8), ReferenceMedian(b->context, block, 8));
        ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
      }
  }
  median::gForceBaselineMedian = false;
}

// The wider radii walk one window along the rows, each channel's lower median followed from the
// last: every radius from 0, over the scenes (a radius wider than the picture too).
TEST(FilterFastPathsTest, MedianOfWiderRadiiByRowsGivesTheHistogramWalksPixels) {
  for (const uint8_t radius : {0, 2, 3, 8, 40})
    for (const uint8_t keep : {0, 1}) {
      const uint8_t block[8] = {radius, keep, 0, 0, 0, 0, 0, 0};
      ExpectSame([&](FilterContext& c) { return MedianFilter(c, block, 8); },
                 [&](FilterContext& c) { return ReferenceMedian(c, block, 8); },
                 "median " + std::to_string(radius) + (keep ? " keep" : ""));
    }
}

// An opaque picture (one alpha throughout) leaves the alphas out of the windows until a row of
// another alpha comes into reach; then the window is made again with them, mid-row or at once.
TEST(FilterFastPathsTest, MedianOfWiderRadiiOverOneAlphaGivesTheHistogramWalksPixels) {
  const int32_t breakRows[] = {-1, 0, 5, 17, 28};
  for (const uint32_t alpha : {0xFFu, 0x30u})
    for (const int32_t breakRow : breakRows)
      for (int32_t variant = 0; variant < 3; ++variant) {
        Scene s{26, 30, 3000u + static_cast<uint64_t>(breakRow + 1) * 3 + static_cast<uint64_t>(variant), variant == 1,
                variant == 2, false, CBlockVMTC::kDefaultFill};
        SCOPED_TRACE(Name(s) + " alpha " + std::to_string(alpha) + " break " + std::to_string(breakRow));
        auto a = Build(s), b = Build(s);
        for (Built* built : {a.get(), b.get()}) {
          uint64_t q = 5 + static_cast<uint64_t>(breakRow);
          for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
              uint32_t p = (static_cast<uint32_t>(Next(q)) & 0x00FFFFFFu) | alpha << 24;
              if (y == breakRow && x == 11) p &= 0x00FFFFFFu;
              if (y == breakRow + 1 && x == 3) p = (p & 0x00FFFFFFu) | 0x05000000u;
              *built->source->Pixel(x, y) = p;
            }
        }
        const uint8_t block[8] = {3, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(MedianFilter(a->context, block, 8), ReferenceMedian(b->context, block, 8));
        ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
      }
}

// Few values, at both ends, and windows of few counted pixels: the lower and upper middles and
// which of them the walk meets first, followed as the window moves.
TEST(FilterFastPathsTest, MedianOfWiderRadiiChoosesBetweenTheTwoMiddlesAsTheWalkDoes) {
  uint64_t r = 17;
  for (int32_t round = 0; round < 24; ++round) {
    Scene s{23 + round % 5, 14, 2000u + static_cast<uint64_t>(round), round % 3 == 1, round % 3 == 2, round % 2 == 1,
            CBlockVMTC::kDefaultFill};
    auto a = Build(s), b = Build(s);
    for (Built* built : {a.get(), b.get()}) {
      uint64_t q = r;
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
          const uint32_t values[6] = {0x00000000u, 0xFF000000u, 0xFFFFFFFFu, 0x80808080u, 0x407F7F7Fu, 0x10000000u};
          uint32_t p = values[Next(q) % 6];
          if (Next(q) % 4 == 0) p = static_cast<uint32_t>(Next(q)) & (Next(q) % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu);
          *built->source->Pixel(x, y) = p;
        }
    }
    Next(r);
    const uint8_t block[8] = {static_cast<uint8_t>(2 + round % 3), 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(MedianFilter(a->context, block, 8), ReferenceMedian(b->context, block, 8));
    ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store)) << round;
  }
}

// The wider radii by column counts make a block of rows strip by strip: Work wider than a strip
// (a last strip of one column too) and taller than a block, on one thread and in bands, every
// body; pictures of every alpha, of one alpha, of few values at both ends (even counts whose two
// middles lie in different sixteens) and of a ramp whose medians cross the sixteens along a row;
// the widest radius counted by columns and the next, which walks the window. Each scene and kind
// of picture a test of its own.
class MedianOfWiderRadiiOverStripsAndBlocksGivesTheHistogramWalksPixels
    : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(MedianOfWiderRadiiOverStripsAndBlocksGivesTheHistogramWalksPixels, BySceneAndKind) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  const Scene scenes[] = {{600, 41, 801, true, true, false, CBlockVMTC::kDefaultFill},
                          {257, 70, 802, false, false, true, CBlockVMTC::kDefaultFill},
                          {530, 23, 803, false, true, false, 0x80204060u}};
  const auto paint = [](Built& built, const Scene& s, int32_t kind) {
    uint64_t q = s.seed + static_cast<uint64_t>(kind);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        uint32_t& p = *built.source->Pixel(x, y);
        if (kind == 1) p = static_cast<uint32_t>(Next(q)) | 0xFF000000u;
        if (kind == 2) {
          const uint32_t values[5] = {0x00000000u, 0xFF000000u, 0xFFFFFFFFu, 0x80808080u, 0x407F7F7Fu};
          p = values[Next(q) % 5];
          if (Next(q) % 3 == 0) p = static_cast<uint32_t>(Next(q)) & 0x00FFFFFFu;
        }
        if (kind == 3) {
          p = 0xFF000000u | static_cast<uint32_t>((x * 5 + y) & 0xFF) * 0x010101u;
          if (Next(q) % 9 == 0) p = static_cast<uint32_t>(Next(q)) | 0x01000000u;
        }
      }
  };
  struct BaselineOff {
    ~BaselineOff() { median::gForceBaselineMedian = false; }
  } off;
  const Scene& s = scenes[std::get<0>(GetParam())];
  const int32_t kind = std::get<1>(GetParam());
  // The painted scene made once, each run over a copy of it.
  auto painted = Made(s);
  paint(*painted, s, kind);
  for (const uint8_t radius : {2, 8, 127, 128}) {
    const uint8_t block[8] = {radius, 0, 0, 0, 0, 0, 0, 0};
    // The reference once, then each body and number of threads.
    std::optional<std::pair<bool, std::vector<uint32_t>>> want;
    for (const bool baseline : {false, true})
      for (const int32_t threads : {1, 3}) {
        // The baseline body on one thread; the widest radii on one picture, one thread (their
        // windows cover it from everywhere).
        if (baseline && threads == 3) continue;
        if (radius >= 127 && (kind % 2 == 1 || threads == 3 || baseline || &s != &scenes[0])) continue;
        SCOPED_TRACE(Name(s) + " kind " + std::to_string(kind) + " radius " + std::to_string(radius) + ", " +
                     std::to_string(threads) + " threads" + (baseline ? " baseline" : ""));
        if (!want) {
          auto b = scenes::Duplicate(*painted);
          const bool ok = ReferenceMedian(b->context, block, 8);
          want.emplace(ok, scenes::Pixels(*b->store));
        }
        auto a = scenes::Duplicate(*painted);
        median::gForceBaselineMedian = baseline;
        bool ok = false;
        {
          Threads use(threads);
          ok = MedianFilter(a->context, block, 8);
        }
        median::gForceBaselineMedian = false;
        ASSERT_EQ(ok, want->first);
        ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(*a->store), want->second, s.width));
      }
  }
}

INSTANTIATE_TEST_SUITE_P(FilterFastPathsTest, MedianOfWiderRadiiOverStripsAndBlocksGivesTheHistogramWalksPixels,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info) {
                           return "scene" + std::to_string(std::get<0>(info.param)) + "_kind" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- The older Gaussian as it was: every column's sums in arrays, a tap at a time.

bool ReferenceLegacyGaussian(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float sigma) {
  TRect r{};
  if (layer.Store() == nullptr || !GetMaskedLayerRect(layer, mask, r) || !std::isfinite(sigma)) return false;
  if (sigma <= 0) return layer.Store()->CopyAllFrom(backup);
  CBlockVMTC& store = *layer.Store();
  const int32_t W = store.Width(), H = store.Height();
  std::vector<float> kh(static_cast<size_t>(W)), kv(static_cast<size_t>(H));
  int32_t rh = 0, rv = 0;
  BuildGaussianKernelsFloat(kh.data(), kv.data(), W, std::fabs(double{sigma}), H, rh, rv);
  const int32_t bw = r.right - r.left, bh = r.bottom - r.top;
  const size_t n = static_cast<size_t>(bw);
  constexpr uint32_t kClear = 0x00FFFFFFu;
  std::vector<uint32_t> temp(n * static_cast<size_t>(bh), kClear);
  const int32_t cv = H / 2, ch = W / 2;
  const int32_t y0 = std::max(0, r.top - rv), y1 = std::min(H, r.bottom + rv);
  std::vector<uint32_t> source(n * static_cast<size_t>(y1 - y0));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      source[n * static_cast<size_t>(y - y0) + static_cast<size_t>(x - r.left)] = backup.GetPixel(x, y);
  std::vector<double> t(n), sb(n), sg(n), sr(n), m(n);
  std::vector<uint64_t> sa(n);
  std::vector<int64_t> used(n);
  const auto result = [&](size_t i, uint32_t& out) {
    if (m[i] == 0 || sa[i] == 0 || used[i] == 0 || t[i] == 0) return false;
    const auto channel = [&](double v) {
      return static_cast<uint32_t>(std::clamp<double>(std::trunc(v / t[i]), 0, 255));
    };
    out = channel(sb[i]) | channel(sg[i]) << 8 | channel(sr[i]) << 16 |
          static_cast<uint32_t>(std::min<uint64_t>(sa[i] / static_cast<uint64_t>(used[i]), 255)) << 24;
    return true;
  };
  const auto clear = [&] {
    std::fill(t.begin(), t.end(), 0.0);
    std::fill(sb.begin(), sb.end(), 0.0);
    std::fill(sg.begin(), sg.end(), 0.0);
    std::fill(sr.begin(), sr.end(), 0.0);
    std::fill(m.begin(), m.end(), 0.0);
    std::fill(sa.begin(), sa.end(), 0);
    std::fill(used.begin(), used.end(), 0);
  };
  const auto add = [&](size_t i, float w, uint32_t p) {
    const uint32_t a = p >> 24;
    const double wa = double{w} * a;
    m[i] += w;
    sa[i] += a;
    ++used[i];
    t[i] += wa;
    sb[i] += wa * (p & 0xFFu);
    sg[i] += wa * ((p >> 8) & 0xFFu);
    sr[i] += wa * ((p >> 16) & 0xFFu);
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    clear();
    for (int32_t k = -rv; k <= rv; ++k) {
      const int32_t index = k + cv, sy = y + k;
      if (index < 0 || index >= H || sy < 0 || sy >= H) continue;
      const float w = kv[static_cast<size_t>(index)];
      const uint32_t* row = source.data() + n * static_cast<size_t>(sy - y0);
      for (size_t i = 0; i < n; ++i) add(i, w, row[i]);
    }
    uint32_t* out = temp.data() + n * static_cast<size_t>(y - r.top);
    for (size_t i = 0; i < n; ++i) {
      uint32_t v;
      if (result(i, v)) out[i] = v;
    }
  }
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  std::vector<uint32_t> lit(n);
  std::vector<uint8_t> has(n);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    clear();
    const uint32_t* row = temp.data() + n * static_cast<size_t>(y - r.top);
    for (int32_t k = -rh; k <= rh; ++k) {
      const int32_t index = k + ch;
      if (index < 0 || index >= W) continue;
      const float w = kh[static_cast<size_t>(index)];
      const int32_t from = std::max(r.left, -k), to = std::min(r.right, r.right - k);
      for (int32_t x = from; x < to; ++x) {
        const int32_t sx = x + k;
        add(static_cast<size_t>(x - r.left), w, sx < r.left ? kClear : row[sx - r.left]);
      }
    }
    for (size_t i = 0; i < n; ++i) has[i] = result(i, lit[i]) ? 1 : 0;
    older::WalkRow(store, cov, y, r.left, r.right, older::NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      const size_t i = static_cast<size_t>(x - r.left);
      if (has[i]) older::WriteByFlag(p, lit[i], c, protect);
    });
  }
  return true;
}

TEST(FilterFastPathsTest, OlderGaussianByRowsGivesTheSamePixelsAsTheArrayForm) {
  struct BaselineOff {
    ~BaselineOff() { taps::gForceBaselineTaps = false; }
  } off;
  // The older blur over a layer holding a copy of the scene's store.
  const auto run = [](const Scene& s, const std::function<bool(const CBlockVMTC&, CLayerData&, const CMaskData*)>& blur,
                      bool& ok) {
    auto b = Made(s);
    CLayerData layer(0);
    layer.SwapStore(std::move(b->store));
    layer.alphaProtect = s.keepAlpha ? 1 : 0;
    layer.offsetX = b->context.OffsetX;
    layer.offsetY = b->context.OffsetY;
    ok = blur(*b->backup, layer, s.select ? b->mask.get() : nullptr);
    return scenes::Pixels(*layer.Store());
  };
  for (const float sigma : {0.3f, 0.45f, 0.5f, 1.0f, 3.0f, 12.0f, 80.0f})
    for (const Scene& s : Scenes()) {
      // The array form once, then each build.
      bool wantOk = false;
      const std::vector<uint32_t> want = run(
          s, [&](const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask) {
            return ReferenceLegacyGaussian(backup, layer, mask, sigma);
          },
          wantOk);
      for (const bool baseline : {false, true}) {
        SCOPED_TRACE("older sigma " + std::to_string(sigma) + ", " + Name(s) + (baseline ? " baseline" : ""));
        taps::gForceBaselineTaps = baseline;
        bool ok = false;
        const std::vector<uint32_t> got = run(
            s, [&](const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask) {
              return LegacyGaussianBlur(backup, layer, mask, sigma);
            },
            ok);
        taps::gForceBaselineTaps = false;
        ASSERT_EQ(ok, wantOk);
        ASSERT_TRUE(scenes::SamePixels(got, want, s.width));
      }
    }
}


// ---- The older sharpen as it was: each pixel's nine taps gathered and convolved alone.

bool ReferenceLegacySharpen(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float strength) {
  TRect r{};
  if (layer.Store() == nullptr || !GetMaskedLayerRect(layer, mask, r) || !std::isfinite(strength)) return false;
  if (strength <= 0) return true;
  const double c = std::pow(3.0, 1.0 - double{strength}) * 15.9 + 4.1;
  const double k[9] = {0, -1, 0, -1, c, -1, 0, -1, 0};
  double kernel[9];
  NormalizeKernel3x3(kernel, k);
  CBlockVMTC& store = *layer.Store();
  const OldCoverage cov(layer, mask);
  older::SRowWindow window;
  const auto& rows = window.rows;
  for (int32_t y = 0; y < store.Height(); ++y) {
    window.MoveTo(backup, y);
    older::WalkRow(store, cov, y, 0, store.Width(), older::NoGate{}, [&](int32_t x, uint32_t* p, int32_t weight) {
      uint32_t nine[9];
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) nine[3 * j + i] = rows[j][static_cast<size_t>(x + i)];
      BlendColor(p, Convolve3x3(kernel, nine), weight);
    });
  }
  return true;
}

TEST(FilterFastPathsTest, OlderSharpenByRowsGivesTheSamePixelsAsThePixelForm) {
  for (const bool baseline : {false, true}) {
    taps::gForceBaselineTaps = baseline;
    convolve::gForceBaselineRows = baseline;
    for (const float strength : {0.05f, 1.0f, 2.5f, 9.0f}) {
      for (const Scene& s : Scenes()) {
        SCOPED_TRACE("older sharpen " + std::to_string(strength) + ", " + Name(s) + (baseline ? " baseline" : ""));
        auto a = Build(s), b = Build(s);
        CLayerData la(0), lb(0);
        la.SwapStore(std::move(a->store));
        lb.SwapStore(std::move(b->store));
        la.offsetX = lb.offsetX = a->context.OffsetX;
        la.offsetY = lb.offsetY = a->context.OffsetY;
        const CMaskData* ma = s.select ? a->mask.get() : nullptr;
        const CMaskData* mb = s.select ? b->mask.get() : nullptr;
        ASSERT_EQ(LegacySharpen(*a->backup, la, ma, strength), ReferenceLegacySharpen(*b->backup, lb, mb, strength));
        ASSERT_EQ(StorePixels(*la.Store()), StorePixels(*lb.Store()));
      }
    }
  }
  taps::gForceBaselineTaps = false;
  convolve::gForceBaselineRows = false;
}


// ---- The mirror turns as they were: Bounds copied (alpha by the coverage), then a pixel at a time.

bool ReferenceMirrorTurn(FilterContext& context, bool horizontal, bool vertical) {
  if (!CheckFilterContext(context)) return false;
  const TRect& b = context.Bounds;
  const int32_t w = b.right - b.left, h = b.bottom - b.top;
  std::vector<uint32_t> masked(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = context.Source->GetPixel(b.left + x, b.top + y);
      const uint32_t c = static_cast<uint32_t>(CoverageAt(context, b.left + x, b.top + y));
      masked[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          (p & 0x00FFFFFFu) | (((p >> 24) * c / 255u) << 24);
    }
  return ForEachCoveredPixel(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    const int32_t mx = horizontal ? b.left + b.right - 1 - x : x;
    const int32_t my = vertical ? b.top + b.bottom - 1 - y : y;
    return masked[static_cast<size_t>(my - b.top) * static_cast<size_t>(w) + static_cast<size_t>(mx - b.left)];
  });
}

TEST(FilterFastPathsTest, MirrorTurnsByRowsGiveTheSamePixels) {
  struct Turn {
    const char* name;
    FilterProc proc;
    bool horizontal, vertical;
  };
  for (const Turn& t : {Turn{"flip horizontal", &FlipHorizontalFilter, true, false},
                        Turn{"flip vertical", &FlipVerticalFilter, false, true},
                        Turn{"half turn", &Rotate180Filter, true, true}})
    ExpectSame([&](FilterContext& c) { return t.proc(c, nullptr, 0); },
               [&](FilterContext& c) { return ReferenceMirrorTurn(c, t.horizontal, t.vertical); }, t.name);
}

// Without a whole copy (Backup the layer's store itself, as the runner leaves it when the working
// copy holds the layer), a blank tile whose mirrored place is blank at its fill is passed over: the
// same pixels as the turn that writes every tile, with fewer tiles committed. On a large blank
// store with one painted place only its tiles and their images are committed.
TEST(FilterFastPathsTest, MirrorTurnsLeaveBlankTilesOverBlankPlacesUncommitted) {
  struct Turn {
    const char* name;
    FilterProc proc;
    bool horizontal, vertical;
  };
  const Turn turns[] = {Turn{"flip horizontal", &FlipHorizontalFilter, true, false},
                        Turn{"flip vertical", &FlipVerticalFilter, false, true},
                        Turn{"half turn", &Rotate180Filter, true, true}};
  int32_t passedOver = 0;
  for (const Turn& t : turns)
    for (const Scene& s : Scenes()) {
      SCOPED_TRACE(std::string(t.name) + ", " + Name(s));
      auto a = Build(s), b = Build(s);
      a->context.Backup = a->context.Store;
      ASSERT_EQ(t.proc(a->context, nullptr, 0), ReferenceMirrorTurn(b->context, t.horizontal, t.vertical));
      ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
      EXPECT_LE(a->store->CommittedTileCount(), b->store->CommittedTileCount());
      passedOver += b->store->CommittedTileCount() - a->store->CommittedTileCount();
    }
  EXPECT_GT(passedOver, 0);
  // A band of blank tiles at another fill (two columns of tiles at the left) is no blank place
  // for the tiles it turns onto: they are written.
  for (const Turn& t : turns)
    for (const uint32_t fill : {CBlockVMTC::kDefaultFill, 0xFFFFFFFFu})
      for (const bool band : {false, true}) {
        SCOPED_TRACE(std::string(t.name) + (band ? ", band" : ""));
        auto a = scenes::NewStore(640, 480, fill), b = scenes::NewStore(640, 480, fill);
        for (auto* built : {a.get(), b.get()}) {
          for (int32_t y = 40; y < 70; ++y)
            for (int32_t x = 100; x < 120; ++x)
              ASSERT_TRUE(built->store->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * y)));
          SRectWH left{0, 0, 64, 480};
          if (band) {
            ASSERT_TRUE(built->store->FillRect(left, 0xFF336699u));
          }
          ASSERT_EQ(built->store->CommittedTileCount(), 2);
          scenes::Attach(*built, false);
          built->mask = std::make_unique<CMaskData>();
          built->context.Mask = built->mask.get();
        }
        a->context.Backup = a->context.Store;
        ASSERT_TRUE(t.proc(a->context, nullptr, 0));
        ASSERT_TRUE(ReferenceMirrorTurn(b->context, t.horizontal, t.vertical));
        ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
        EXPECT_EQ(a->store->CommittedTileCount(), 2 * 2 + (band && t.horizontal ? 2 * 2 * 15 : 0));
      }
}

// A commit refused part way (the scenes leave their second column of tiles at a fill): the turns
// written a row of tiles at a time leave the tiles before the refused one (rows of tiles top to
// bottom, each left to right) as the whole turn makes them and every other pixel as it was, and
// fail.
TEST(FilterFastPathsTest, MirrorTurnsWithARefusedCommitLeaveTheTilesBeforeItTurned) {
  struct Turn {
    const char* name;
    FilterProc proc;
    bool horizontal, vertical;
  };
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  int32_t refusedInsideARow = 0;  // refusals after some tiles of the same row of tiles
  for (const Turn& t : {Turn{"flip horizontal", &FlipHorizontalFilter, true, false},
                        Turn{"flip vertical", &FlipVerticalFilter, false, true},
                        Turn{"half turn", &Rotate180Filter, true, true}})
    for (const Scene& s : Scenes()) {
      if (s.select) continue;  // the whole-coverage walk only
      SCOPED_TRACE(std::string(t.name) + ", " + Name(s));
      auto a = Build(s), whole = Build(s), before = Build(s);
      ASSERT_TRUE(ReferenceMirrorTurn(whole->context, t.horizontal, t.vertical));
      // The first tile of the walk over Work that still has to be committed.
      const TRect& work = a->context.Work;
      int32_t refusedColumn = -1, refusedRow = -1;
      for (int32_t ty = work.top & ~(kTile - 1); ty < work.bottom && refusedRow < 0; ty += kTile)
        for (int32_t tx = work.left & ~(kTile - 1); tx < work.right; tx += kTile)
          if (!a->store->TileCommittedAt(tx / kTile, ty / kTile)) {
            refusedColumn = tx / kTile;
            refusedRow = ty / kTile;
            break;
          }
      if (refusedRow < 0) continue;  // nothing left to commit
      refusedInsideARow += refusedColumn > (work.left & ~(kTile - 1)) / kTile ? 1 : 0;
      SetCommitBudget(CommittedBytesTotal());
      const bool ok = t.proc(a->context, nullptr, 0);
      SetCommitBudget(0);
      EXPECT_FALSE(ok);
      EXPECT_TRUE(a->note.commitRefused);
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
          const bool turned = y / kTile < refusedRow || (y / kTile == refusedRow && x / kTile < refusedColumn);
          const uint32_t expected = turned ? whole->store->GetPixel(x, y) : before->store->GetPixel(x, y);
          ASSERT_EQ(a->store->GetPixel(x, y), expected) << "pixel " << x << "," << y;
        }
    }
  EXPECT_GT(refusedInsideARow, 0);
}

// ---- The table filters' loop as it was: a pixel at a time through the covered loop.

bool ReferenceMapByChannelTables(FilterContext& context, const uint8_t table[1024], bool keepAlpha) {
  return ForEachCoveredPixelAnyOrder(context, keepAlpha, [table](int32_t, int32_t, uint32_t p) {
    return static_cast<uint32_t>(table[4 * (p & 0xFFu)]) | static_cast<uint32_t>(table[4 * ((p >> 8) & 0xFFu) + 1]) << 8 |
           static_cast<uint32_t>(table[4 * ((p >> 16) & 0xFFu) + 2]) << 16 |
           static_cast<uint32_t>(table[4 * (p >> 24) + 3]) << 24;
  });
}

TEST(FilterFastPathsTest, ChannelTablesByWholeTilesGiveTheSamePixels) {
  // Random tables, one whose alpha entries are often 0 (the old colour kept under alpha 0), and
  // the identity.
  uint64_t r = 77;
  std::vector<std::vector<uint8_t>> tables;
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::vector<uint8_t> t(1024);
    for (int32_t i = 0; i < 1024; ++i) {
      const auto v = static_cast<uint8_t>(Next(r));
      t[static_cast<size_t>(i)] = kind == 2 ? static_cast<uint8_t>(i / 4) : (kind == 1 && i % 4 == 3 && v < 128 ? 0 : v);
    }
    tables.push_back(t);
  }
  for (const auto& table : tables)
    for (const bool keep : {true, false}) {
      const auto fast = [&](FilterContext& c) { return MapByChannelTables(c, table.data(), keep); };
      const auto reference = [&](FilterContext& c) { return ReferenceMapByChannelTables(c, table.data(), keep); };
      ExpectSame(fast, reference, keep ? "tables, alpha kept" : "tables");
      // A layer large enough for the table of blue and green pairs, its right and bottom tiles cut.
      for (const bool cut : {false, true}) {
        const Scene s{520, 516, 9, false, cut, false, 0x80204060u};
        SCOPED_TRACE(std::string(keep ? "tables, alpha kept, " : "tables, ") + Name(s));
        auto a = Build(s), b = Build(s);
        if (cut) a->context.Work = b->context.Work = TRect{3, 5, 519, 515};
        ASSERT_EQ(fast(a->context), reference(b->context));
        ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
      }
    }
}

// ---- The twirl as it was: its cosine and sine worked out at every pixel.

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

TEST(FilterFastPathsTest, TwirlWithSharedTurnsGivesTheSamePixels) {
  for (const int16_t angle : {int16_t{150}, int16_t{-90}, int16_t{1}, int16_t{720}})
    for (const bool sat : {false, true}) {
      uint8_t block[8] = {};
      std::memcpy(block, &angle, 2);
      block[2] = sat ? 1 : 0;
      ExpectSame([&](FilterContext& c) { return TwirlFilter(c, block, 8); },
                 [&](FilterContext& c) { return ReferenceTwirl(c, angle, sat); },
                 "twirl " + std::to_string(angle) + (sat ? " sat" : ""));
    }
}

// ---- Hue/saturation as it was: the pixel through PixelToHSL and HSLToPixel.

bool ReferenceHueSaturation(FilterContext& context, int32_t hue, int32_t saturation, int32_t lightness, bool monotone,
                            bool linear) {
  if (!CheckFilterContext(context)) return false;
  const int32_t h = ((hue % 360) + 360) % 360, l = std::clamp(lightness, -100, 100);
  if (h == 0 && saturation == 0 && l == 0 && !monotone) return CopySourceCovered(context, nullptr, 0);
  int32_t hues[360], saturations[256];
  BuildHueTable(h, monotone, hues);
  BuildSaturationTable(saturation, monotone, saturations);
  uint8_t lights[256];
  BuildLightnessTable(l, lights);
  int32_t curve[256];
  BuildLightnessCurve(l, curve);
  return ForEachCoveredPixelAnyOrder(context, true, [&](int32_t, int32_t, uint32_t p) {
    SHSLFix hsl;
    PixelToHSL(&p, hsl);
    hsl.hue = hues[std::min(hsl.hue >> 16, 359)];
    hsl.saturation = saturations[std::clamp(hsl.saturation >> 16, 0, 255)];
    if (!linear) hsl.lightness = curve[std::clamp(hsl.lightness >> 16, 0, 255)];
    HSLToPixel(hsl, &p);
    if (!linear) return p;
    return (p & 0xFF000000u) | static_cast<uint32_t>(lights[p & 0xFFu]) |
           static_cast<uint32_t>(lights[(p >> 8) & 0xFFu]) << 8 | static_cast<uint32_t>(lights[(p >> 16) & 0xFFu]) << 16;
  });
}

TEST(FilterFastPathsTest, HueSaturationWithoutBranchesGivesTheSamePixels) {
  struct Case {
    int32_t hue, saturation, lightness;
    bool monotone, linear;
  };
  const Case cases[] = {{-90, 0, 0, false, true},   {17, 45, 0, false, true},   {180, -37, 60, false, true},
                        {359, 100, -100, false, false}, {0, -100, 20, false, false}, {200, 70, 0, true, true},
                        {0, 0, 0, true, false},      {45, 250, 100, false, false}, {-400, -250, -20, false, true}};
  for (const Case& k : cases) {
    uint8_t block[16] = {};
    std::memcpy(block, &k.hue, 4);
    std::memcpy(block + 4, &k.saturation, 4);
    std::memcpy(block + 8, &k.lightness, 4);
    block[12] = k.monotone ? 1 : 0;
    block[13] = k.linear ? 1 : 0;
    const std::string what = "hue " + std::to_string(k.hue) + " saturation " + std::to_string(k.saturation) +
                             " lightness " + std::to_string(k.lightness);
    const auto fast = [&](FilterContext& c) { return HueSaturationFilter(c, block, 16); };
    const auto reference = [&](FilterContext& c) {
      return ReferenceHueSaturation(c, k.hue, k.saturation, k.lightness, k.monotone, k.linear);
    };
    ExpectSame(fast, reference, what);
    // Colours spread over the whole cube, greys and two-equal channels among them.
    Scene s{512, 256, 1, false, false, false, CBlockVMTC::kDefaultFill};
    auto a = Build(s), b = Build(s);
    for (auto* built : {a.get(), b.get()}) {
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
          const uint32_t i = static_cast<uint32_t>(y * s.width + x);
          uint32_t colour = (i * 131u + static_cast<uint32_t>(k.hue & 63)) & 0x00FFFFFFu;
          if (i % 7 == 0) colour = (i & 0xFFu) * 0x010101u;
          if (i % 11 == 0) colour = (colour & 0xFFFF00u) | ((colour >> 8) & 0xFFu);
          const uint32_t p = colour | (i % 5 == 0 ? 0u : 0xFF000000u);
          built->store->SetPixel(x, y, p);
          *built->source->Pixel(x, y) = p;
        }
    }
    SCOPED_TRACE(what + ", the colour cube");
    ASSERT_EQ(fast(a->context), reference(b->context));
    ASSERT_EQ(StorePixels(*a->store), StorePixels(*b->store));
  }
}


// ---- The covered convolutions as they were: a pixel at a time through the pixel forms.

bool ReferenceConvolveCovered(FilterContext& context, const int32_t* weights, const SKernelRect& k, int32_t divisor,
                              int32_t offset) {
  if (divisor == 0 || k.width <= 0 || k.height <= 0 || weights == nullptr || !CheckFilterContext(context))
    return false;
  const SSize size{context.Store->Width(), context.Store->Height()};
  return ForEachCoveredPixelAnyOrder(context, true, [&](int32_t x, int32_t y, uint32_t) {
    uint32_t v = 0;
    ConvolvePixel(v, *context.Source, size, offset, divisor, k, weights, y, x);
    return v;
  });
}

bool ReferenceConvolveCoveredAlpha(FilterContext& context, const int32_t* weights, const SKernelRect& k,
                                   int32_t offset) {
  if (!CheckFilterContext(context) || weights == nullptr || k.width < 0 || k.height < 0) return false;
  if (int64_t{k.width} * k.height > kMaxKernelWeights) return false;
  std::vector<int32_t> trimmed(static_cast<size_t>(std::max<int64_t>(int64_t{k.width} * k.height, 1)));
  SKernelRect t{};
  TrimKernel(trimmed.data(), t, weights, k);
  if (t.width <= 0 || t.height <= 0) return true;
  const SSize size{context.Store->Width(), context.Store->Height()};
  return ForEachCoveredPixelAnyOrder(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    uint32_t v = 0;
    ConvolvePixelAlpha(v, *context.Source, size, offset, t, trimmed.data(), y, x);
    return v;
  });
}

struct ConvolutionCase {
  const char* name;
  SKernelRect k;
  std::vector<int32_t> weights;
  int32_t divisor, offset;
};

// Both covered convolutions against their references, with the wide taps and with the baseline's;
// each case named by its name and its place in the list.
template <typename Cases>
void ExpectConvolutionsMatchTheirReferences(const Cases& cases, const std::vector<bool>& builds = {false, true}) {
  for (const bool baseline : builds) {
    taps::gForceBaselineTaps = baseline;
    convolve::gForceBaselineRows = baseline;
    size_t i = 0;
    for (const ConvolutionCase& c : cases) {
      const std::string suffix = std::string(c.name) + " " + std::to_string(i++) + (baseline ? " baseline" : "");
      ExpectSame([&](FilterContext& x) { return ConvolveCoveredAlpha(x, c.weights.data(), c.k, c.offset); },
                 [&](FilterContext& x) { return ReferenceConvolveCoveredAlpha(x, c.weights.data(), c.k, c.offset); },
                 "alpha " + suffix);
      ExpectSame([&](FilterContext& x) { return ConvolveCovered(x, c.weights.data(), c.k, c.divisor, c.offset); },
                 [&](FilterContext& x) { return ReferenceConvolveCovered(x, c.weights.data(), c.k, c.divisor, c.offset); },
                 "plain " + suffix);
    }
  }
  taps::gForceBaselineTaps = false;
  convolve::gForceBaselineRows = false;
}

// Each build a test of its own: the processor's and the baseline.
class CoveredConvolutionsByRowsGiveTheSamePixels : public ::testing::TestWithParam<bool> {};

TEST_P(CoveredConvolutionsByRowsGiveTheSamePixels, ByBuild) {
  const ConvolutionCase cases[] = {
      {"blur", {-1, -1, 3, 3}, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, 0},
      {"sharpen with offset", {-1, -1, 3, 3}, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 10},
      {"5x5 uneven, zeros inside", {-2, -2, 5, 5}, {1, 2, 0, -3, 4, 0, 5, 6, 0, 0, 7, -8, 9, 0, 1, 0, 0, 2, 0, 3, 1, 1, 1, 1, 1}, -7, -3},
      {"a window far left", {-40, 0, 2, 1}, {3, 1}, 4, 0},
      {"weights adding to 0", {-1, 0, 3, 1}, {1, 0, -1}, 1, 128},
      {"sums that wrap", {-1, -1, 3, 3}, {70000, -90000, 70000, 123457, 99999, -1, 5, 600000, 3}, -3, 7},
      {"all zero", {-1, -1, 2, 2}, {0, 0, 0, 0}, 1, 0},
      {"blur more", {-1, -1, 3, 3}, {1, 2, 1, 2, 2, 2, 1, 2, 1}, 14, 0},
      {"sharpen more", {-1, -1, 3, 3}, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0},
      {"custom sharpen at 1", {-1, -1, 3, 3}, {0, -240, 0, -240, 999, -240, 0, -240, 0}, 39, 0},
      {"5x5 of the custom filter", {-2, -2, 5, 5}, {-2, 0, 2, -1, 1, -2, 0, 2, -1, 1, -2, 0, 2, -1, 1, -2, 0, 2, -1, 1, -2, 0, 2, -1, 1}, 3, 10},
      {"sizes at the Single limit, alpha", {-1, 0, 2, 1}, {129, -128}, 1, 0},
      {"sizes past the Single limit, alpha", {-1, 0, 2, 1}, {130, -129}, 1, 0},
      {"plain divisor at the Single limit", {0, 0, 2, 1}, {32000, 895}, (1 << 24) - 1, -2048},
      {"plain divisor past the Single limit", {0, 0, 2, 1}, {32000, 897}, 1 << 24, 2048},
  };
  ExpectConvolutionsMatchTheirReferences(cases, {GetParam()});
}

INSTANTIATE_TEST_SUITE_P(FilterFastPathsTest, CoveredConvolutionsByRowsGiveTheSamePixels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "baseline" : "processors");
                         });


// Blur more by column sums works over chunks of a row: rows wider than a chunk, Work starting
// and ending inside one, an odd chunk tail, both builds, against the pixel form; its kernel with
// the middle over the pixel (the centre pixels read from the middle row) and moved off it.
TEST(FilterFastPathsTest, BlurMoreByColumnSumsGivesTheSamePixelsAcrossChunks) {
  const int32_t weights[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
  std::vector<Scene> scenes = Scenes();
  scenes.push_back(Scene{1037, 6, 701, false, false, false, CBlockVMTC::kDefaultFill});
  scenes.push_back(Scene{1600, 5, 702, true, true, false, CBlockVMTC::kDefaultFill});
  scenes.push_back(Scene{523, 4, 703, false, true, true, 0x80204060u});
  for (const bool baseline : {false, true}) {
    convolve::gForceBaselineRows = baseline;
    for (const int32_t offset : {0, 3, -2048}) {
      for (const Scene& s : scenes) {
        const SKernelRect k = offset == 3 ? SKernelRect{0, -2, 3, 3} : SKernelRect{-1, -1, 3, 3};
        SCOPED_TRACE(Name(s) + " offset " + std::to_string(offset) + (baseline ? " baseline" : ""));
        auto a = Build(s), b = Build(s);
        const bool okA = ConvolveCoveredAlpha(a->context, weights, k, offset);
        const bool okB = ReferenceConvolveCoveredAlpha(b->context, weights, k, offset);
        ASSERT_EQ(okA, okB);
        const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
        for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
      }
    }
  }
  convolve::gForceBaselineRows = false;
}

// The older Gaussian sums over planes in any order where its sums are exact: the small radii
// whose outer weights are tiny keep the taps' own order (both show in the test above).
TEST(FilterFastPathsTest, OlderGaussianSumsAreExactInAnyOrderOnlyForWeightsOfNearSize) {
  const auto exact = [](float sigma, int32_t side) {
    std::vector<float> k1(static_cast<size_t>(side)), k2(static_cast<size_t>(side));
    int32_t r1 = 0, r2 = 0;
    BuildGaussianKernelsFloat(k1.data(), k2.data(), side, sigma, side, r1, r2);
    std::vector<float> w;
    for (int32_t k = -r1; k <= r1; ++k)
      if (k + side / 2 >= 0 && k + side / 2 < side) w.push_back(k1[static_cast<size_t>(k + side / 2)]);
    return taps::DoubleSumsExact(w.data(), static_cast<int32_t>(w.size()));
  };
  EXPECT_TRUE(exact(3.0f, 140));
  EXPECT_TRUE(exact(80.0f, 4000));
  EXPECT_TRUE(exact(0.5f, 37));
  EXPECT_TRUE(exact(0.3f, 37));    // one tap each side, of 0.004
  EXPECT_FALSE(exact(0.45f, 37));  // two taps each side, the outer of 0.00004
  const float far[3] = {1e-30f, 0.5f, 1e-30f}, wild[2] = {1.0f, std::numeric_limits<float>::infinity()};
  EXPECT_FALSE(taps::DoubleSumsExact(far, 3));
  EXPECT_FALSE(taps::DoubleSumsExact(wild, 2));
}

// Small kernels (the sum of the weights' sizes up to 4096) take exact 32-bit quotients: random
// kernels of both signs with offsets and divisors at the edges of that path and past them.
TEST(FilterFastPathsTest, SmallKernelQuotientsGiveTheSamePixelsAsTheDoubleForm) {
  uint64_t r = 4242;
  std::vector<ConvolutionCase> cases;
  const int32_t offsets[] = {0, 255, -255, 2048, -2048, 2049, -2049, 1000000, -3000};
  const int32_t divisors[] = {1, -1, 3, 255, -4097, 1 << 23, -(1 << 23), (1 << 23) + 1, 7};
  for (int32_t i = 0; i < 9; ++i) {
    const int32_t side = 1 + static_cast<int32_t>(Next(r) % 5);
    std::vector<int32_t> w(static_cast<size_t>(side * side));
    const int32_t size = i < 3 ? 4 : (i < 6 ? 300 : 1600);
    for (int32_t& v : w) v = static_cast<int32_t>(Next(r) % static_cast<uint64_t>(2 * size + 1)) - size;
    if (i == 4) std::fill(w.begin(), w.end(), 4096 / (side * side));  // the sizes' sum at the limit
    cases.push_back({"random", {-side / 2, -side / 2, side, side}, w, divisors[i], offsets[i]});
  }
  // Sums past 2^24 whose quotient is whole (one tap: the pixel's own colour), where the float
  // sums round below or above the true ones.
  cases.push_back({"one tap of 4095", {0, 0, 1, 1}, {4095}, 4095, 0});
  cases.push_back({"one tap of -4095", {0, 0, 1, 1}, {-4095}, -4095, 3});
  cases.push_back({"a flat row of three", {-1, 0, 3, 1}, {1365, 1365, 1365}, 4095, -1});
  ExpectConvolutionsMatchTheirReferences(cases);
}

// ---- The emboss as it was: two area samples a pixel through the scaled reader.
bool ReferenceEmboss(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  if (!FitsFixedPositions(W, H)) return false;
  int32_t words[4];
  std::memcpy(words, block, 16);
  float height;
  std::memcpy(&height, static_cast<const uint8_t*>(block) + 4, 4);
  if (!std::isfinite(height)) return false;
  const float k = static_cast<float>(words[2]) / 100.0f;
  int32_t ox[2], oy[2];
  for (int32_t i = 0; i < 2; ++i) {
    const double a = static_cast<double>((int64_t{words[0]} + 180 * i) % 360) * 3.14159265358979323846 / 180.0;
    ox[i] = SingleToFix(static_cast<float>(std::cos(a) * height / 2)) + 32768;
    oy[i] = SingleToFix(static_cast<float>(std::sin(a) * height / 2)) + 32768;
  }
  CScaleImageTMTC scaler(context.Source, nullptr);
  const TRect clip{0, 0, W * 65536, H * 65536};
  for (int32_t y = context.Work.top; y < context.Work.bottom; ++y)
    for (int32_t x = context.Work.left; x < context.Work.right; ++x) {
      const int32_t cov = CoverageAt(context, x, y);
      if (cov <= 0) continue;
      uint32_t s0 = 0, s1 = 0;
      const int64_t fx = int64_t{x} * 65536, fy = int64_t{y} * 65536;
      auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
      if (!SamplePointInside(s0, scaler, &FadeTowardColour, clip, at(fx + ox[0]), at(fy + oy[0])) ||
          !SamplePointInside(s1, scaler, &FadeTowardColour, clip, at(fx + ox[1]), at(fy + oy[1])))
        return false;
      uint32_t v = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t diff = static_cast<int32_t>((s0 >> shift) & 0xFFu) - static_cast<int32_t>((s1 >> shift) & 0xFFu);
        const float f = static_cast<float>(diff) * k + 127.5f;
        const int32_t c = std::isfinite(f) ? static_cast<int32_t>(std::clamp(std::trunc(f), 0.0f, 255.0f)) : 0;
        v |= static_cast<uint32_t>(c) << shift;
      }
      if (!WriteCovered(context, x, y, v, cov, true)) return false;
    }
  return true;
}

std::vector<uint8_t> EmbossBlock(int32_t angle, float height, int32_t amount) {
  std::vector<uint8_t> b(16, 0);
  std::memcpy(b.data(), &angle, 4);
  std::memcpy(b.data() + 4, &height, 4);
  std::memcpy(b.data() + 8, &amount, 4);
  return b;
}

// Angles whose samples fall on pixel edges (0, 90, 180) and between them, heights from a
// fraction of a pixel to past the picture, amounts that clamp; the wide body and the baseline's,
// on threads and on one.
TEST(FilterFastPathsTest, EmbossByRowsGivesTheSamePixelsAsTheScaledReader) {
  const struct {
    int32_t angle;
    float height;
    int32_t amount;
  } cases[] = {{45, 3.0f, 100}, {0, 2.0f, 100}, {90, 1.0f, 250}, {-120, 3.0f, 150}, {180, 0.1f, 500},
               {33, 7.5f, 1},   {-359, 13.3f, 77}, {270, 100.0f, 100}, {1000, 0.75f, 300}};
  // The wide body's rows in bands over threads and on one thread (written a tile at a time), the
  // baseline's on one thread.
  const struct {
    bool baseline;
    int32_t threads;
  } modes[] = {{false, 0}, {false, 1}, {true, 1}};
  for (const auto& mode : modes) {
    emboss::gForceBaselineEmboss = mode.baseline;
    SetFilterThreads(mode.threads);
    for (const auto& c : cases) {
      const std::vector<uint8_t> block = EmbossBlock(c.angle, c.height, c.amount);
      ExpectSame([&](FilterContext& x) { return EmbossFilter(x, block.data(), 16); },
                 [&](FilterContext& x) { return ReferenceEmboss(x, block.data(), 16); },
                 "emboss " + std::to_string(c.angle) + " " + std::to_string(c.height) + " " +
                     std::to_string(c.amount) + (mode.baseline ? " baseline" : "") +
                     (mode.threads == 1 ? " one thread" : ""));
    }
  }
  emboss::gForceBaselineEmboss = false;
  SetFilterThreads(0);
}

// A commit refused part way (the scenes leave their second column of tiles at a fill): the emboss
// written a tile at a time on one thread leaves the pixels the pixel-by-pixel loop leaves, and
// both fail.
TEST(FilterFastPathsTest, EmbossWithARefusedCommitStopsWhereThePixelLoopStops) {
  SetFilterThreads(1);
  const std::vector<uint8_t> block = EmbossBlock(45, 3.0f, 100);
  for (const Scene& s : {Scene{70, 45, 3, false, false, false, CBlockVMTC::kDefaultFill},
                         Scene{161, 97, 5, false, true, true, CBlockVMTC::kDefaultFill},
                         Scene{130, 70, 8, false, false, false, 0x80204060u}}) {
    SCOPED_TRACE(Name(s));
    auto a = Build(s), b = Build(s);
    SetCommitBudget(CommittedBytesTotal());
    const bool okA = EmbossFilter(a->context, block.data(), 16);
    const bool okB = ReferenceEmboss(b->context, block.data(), 16);
    SetCommitBudget(0);
    EXPECT_FALSE(okA);
    ASSERT_EQ(okA, okB);
    EXPECT_EQ(a->note.commitRefused, b->note.commitRefused);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        ASSERT_EQ(a->store->GetPixel(x, y), b->store->GetPixel(x, y)) << "pixel " << x << "," << y;
  }
  SetFilterThreads(0);
}

// Rows written a band at a time, tile by tile, give the pixels of writing them a row at a time
// (new values with alpha 0 among them, both writers' rules, Work cut to a part of tiles, bands of
// one row, of a few, of a tile's height), also when a commit is refused part way.
TEST(FilterFastPathsTest, RowsWrittenByTilesGiveThePixelsOfRowsWrittenInTurn) {
  struct MadeRows {
    int32_t left, n;
    int32_t next = INT32_MIN;  // the row asked for next: rows come one after another
    void Row(int32_t y, uint32_t* out) {
      ASSERT_TRUE(next == INT32_MIN || y == next);
      next = y + 1;
      for (int32_t i = 0; i < n; ++i) {
        uint64_t h = static_cast<uint64_t>(left + i) * 0x9E3779B97F4A7C15u ^
                     static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Fu;
        const uint32_t v = static_cast<uint32_t>(Next(h));
        out[i] = (v & 3u) == 0 ? v & 0x00FFFFFFu : v;  // a quarter with alpha 0
      }
    }
  };
  for (const bool refuse : {false, true})
    for (const int32_t band : {1, 5, 32})
      for (const Scene& s : Scenes()) {
        if (s.select) continue;  // whole-coverage writes only
        SCOPED_TRACE(Name(s) + " band " + std::to_string(band) + (refuse ? " refused" : ""));
        auto a = Build(s), b = Build(s);
        const TRect& work = a->context.Work;
        const bool keep = s.keepAlpha;
        if (refuse) SetCommitBudget(CommittedBytesTotal());
        MadeRows rowsA{work.left, work.right - work.left};
        const bool okA = WriteFullCoverageRowsByTiles(a->context, rowsA, keep, band);
        MadeRows rowsB{work.left, work.right - work.left};
        std::vector<uint32_t> values(static_cast<size_t>(std::max(0, work.right - work.left)) + 8);
        bool okB = true;
        for (int32_t y = work.top; y < work.bottom && okB; ++y) {
          rowsB.Row(y, values.data());
          okB = WriteCoveredRow(b->context, y, values.data(), nullptr, keep);
        }
        FinishFullCoverageRuns();
        SetCommitBudget(0);
        ASSERT_EQ(okA, okB);
        EXPECT_EQ(a->note.commitRefused, b->note.commitRefused);
        for (int32_t y = 0; y < s.height; ++y)
          for (int32_t x = 0; x < s.width; ++x)
            ASSERT_EQ(a->store->GetPixel(x, y), b->store->GetPixel(x, y)) << "pixel " << x << "," << y;
      }
}

// In bands over threads, a chunk of rows at a time, the filters give what they give on one
// thread: pictures taller than several chunks, a Gaussian reaching over more than a chunk (the
// rows it reads above a chunk are the ones before the chunk above was written).
TEST(FilterFastPathsTest, RowBandsOnThreadsGiveTheSamePixels) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  const Scene scenes[] = {{45, 700, 71, false, false, false, CBlockVMTC::kDefaultFill},
                          {70, 333, 72, true, false, true, 0x80204060u},
                          {37, 400, 73, false, true, false, CBlockVMTC::kDefaultFill}};
  // The reference once a scene, the filter on each number of threads.
  const auto same = [&](const std::function<bool(FilterContext&)>& filter,
                        const std::function<bool(FilterContext&)>& reference, const std::string& what) {
    for (const Scene& s : scenes) {
      auto b = Made(s);
      const bool okB = reference(b->context);
      const std::vector<uint32_t> want = scenes::Pixels(*b->store);
      for (const int32_t threads : {2, 3, 5}) {
        SCOPED_TRACE(what + ", " + Name(s) + ", threads " + std::to_string(threads));
        auto a = Made(s);
        bool okA = false;
        {
          Threads t(threads);
          okA = filter(a->context);
        }
        ASSERT_EQ(okA, okB);
        ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(*a->store), want, s.width));
      }
    }
  };
  for (const float sigma : {1.0f, 3.0f, 20.0f}) {
    const std::vector<uint8_t> block = SigmaBlock(sigma);
    same([&](FilterContext& c) { return GaussianBlurFilter(c, block.data(), 8); },
         [&](FilterContext& c) { return ReferenceGaussian(c, block.data(), 8); }, "gaussian " + std::to_string(sigma));
  }
  for (const uint8_t radius : {1, 4}) {
    const uint8_t block[8] = {radius, 0, 0, 0, 0, 0, 0, 0};
    same([&](FilterContext& c) { return MedianFilter(c, block, 8); },
         [&](FilterContext& c) { return ReferenceMedian(c, block, 8); }, "median " + std::to_string(radius));
  }
  const ConvolutionCase blur{"blur", {-1, -1, 3, 3}, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, 0};
  same([&](FilterContext& x) { return ConvolveCoveredAlpha(x, blur.weights.data(), blur.k, blur.offset); },
       [&](FilterContext& x) { return ReferenceConvolveCoveredAlpha(x, blur.weights.data(), blur.k, blur.offset); },
       "blur alpha");
  same([&](FilterContext& x) { return ConvolveCovered(x, blur.weights.data(), blur.k, blur.divisor, blur.offset); },
       [&](FilterContext& x) { return ReferenceConvolveCovered(x, blur.weights.data(), blur.k, blur.divisor, blur.offset); },
       "blur plain");
}

// ---- The scale filter of the current engine as it was: every source sample of every area read
// through the scaled reader's virtual slots.

void ReferenceScaleSpan(int64_t o, int64_t f, int64_t centre, int64_t& lo, int64_t& hi) {
  if (std::llabs(f) <= 65535) {
    const int64_t m = ((o + 32768) * f) >> 16;
    lo = m + centre - 32768;
    hi = m + centre + 32768;
  } else {
    lo = ((o * f) >> 16) + centre;
    hi = (((o + 65536) * f) >> 16) + centre;
  }
  if (lo > hi) std::swap(lo, hi);
}

// The general case only (sizes that are neither the bounds' own nor their mirrors, nor 0).
bool ReferenceScale(FilterContext& context, int32_t nw, int32_t nh) {
  const TRect& b = context.Bounds;
  const int32_t w0 = b.right - b.left, h0 = b.bottom - b.top;
  const int64_t fx = FixOfDouble(static_cast<double>(w0) / nw), fy = FixOfDouble(static_cast<double>(h0) / nh);
  const int64_t cx = FixOfDouble(b.left + (b.right - b.left) / 2.0);
  const int64_t cy = FixOfDouble(b.top + (b.bottom - b.top) / 2.0);
  const int64_t hx = int64_t{FixOfDouble(std::abs(nw) / 2.0)} + 32768;
  const int64_t hy = int64_t{FixOfDouble(std::abs(nh) / 2.0)} + 32768;
  const bool keep = context.KeepAlpha != 0;
  const uint32_t fallback = (GetBlendModeNeutralColor(context.BlendMode) & 0x00FFFFFFu) | 0xFF000000u;
  const FadeOp fade = keep ? &FadeTowardColour : &FadeAlpha;
  CScaleImageFilter reader(context, 0, context.KeepAlpha);
  return ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
    const int64_t ox = int64_t{x} * 65536 - cx, oy = int64_t{y} * 65536 - cy;
    if (ox < -hx || ox >= hx || oy < -hy || oy >= hy) {
      uint32_t v = context.Source->GetPixel(x, y);
      fade(v, fallback, 0.0);
      return v;
    }
    int64_t x0, x1, y0, y1;
    ReferenceScaleSpan(ox, fx, cx, x0, x1);
    ReferenceScaleSpan(oy, fy, cy, y0, y1);
    uint32_t v = 0;
    reader.SampleRect(v, x0, y0, x1, y1);
    return v;
  });
}

std::vector<uint8_t> ScaleBlock(int32_t nw, int32_t nh, bool keepAlpha) {
  std::vector<uint8_t> block(16, 0);
  std::memcpy(block.data(), &nw, 4);
  std::memcpy(block.data() + 4, &nh, 4);
  block[8] = keepAlpha ? 1 : 0;
  block[9] = 1;
  return block;
}

TEST(FilterFastPathsTest, ScaleByRowsOfSamplesGivesTheSamePixelsAsTheReader) {
  // New sizes as shares of the bounds' own (numerator, denominator, plus a constant), both signs.
  struct Size {
    const char* name;
    int32_t numX, denX, addX, numY, denY, addY;
  };
  const Size sizes[] = {
      {"half", 1, 2, 0, 1, 2, 0},         {"double", 2, 1, 0, 2, 1, 0},     {"a third, odd", 1, 3, 1, 2, 5, 1},
      {"mirrored 70 %", -7, 10, -1, 7, 10, 1}, {"wide and flat", 3, 1, 1, 1, 4, 1}, {"upside down 150 %", 3, 2, 0, -3, 2, -1},
      {"one pixel", 0, 1, 1, 0, 1, 1},     {"tiny to large", 0, 1, 41, 1, 1, 3},
  };
  for (const Size& z : sizes)
    for (const Scene& s : Scenes()) {
      SCOPED_TRACE(std::string(z.name) + ", " + Name(s));
      auto a = Build(s), b = Build(s);
      const TRect& bd = a->context.Bounds;
      const int32_t w0 = bd.right - bd.left, h0 = bd.bottom - bd.top;
      const int32_t nw = w0 * z.numX / z.denX + z.addX, nh = h0 * z.numY / z.denY + z.addY;
      if (nw == 0 || nh == 0 || (std::abs(nw) == w0 && std::abs(nh) == h0)) continue;
      const std::vector<uint8_t> block = ScaleBlock(nw, nh, s.keepAlpha);
      const bool okA = ScaleFilter(a->context, block.data(), static_cast<int32_t>(block.size()));
      const bool okB = ReferenceScale(b->context, nw, nh);
      ASSERT_EQ(okA, okB);
      const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
      for (size_t i = 0; i < pa.size(); ++i)
        ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width << " size " << nw << "x" << nh;
    }
}

// ---- The rotation of the current engine as it was: a one-pixel area per pixel through the reader.

bool ReferenceRotate(FilterContext& context, double angle) {
  const double a = angle - std::trunc(angle / 360.0) * 360.0;
  const double t = -a * 3.14159265358979323846 / 180.0;
  const int32_t c = FixOfDouble(std::cos(t)), s = FixOfDouble(std::sin(t));
  const TRect& b = context.Bounds;
  const int32_t cx = FixOfDouble(b.left + (b.right - b.left) / 2.0);
  const int32_t cy = FixOfDouble(b.top + (b.bottom - b.top) / 2.0);
  CScaleImageFilter reader(context, 0, context.KeepAlpha);
  return ForEachCoveredPixel(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    const int32_t dx = x * 65536 + 32768 - cx, dy = y * 65536 + 32768 - cy;
    const int64_t sx = int64_t{FixMul(dx, c)} - FixMul(dy, s) + cx;
    const int64_t sy = int64_t{FixMul(dx, s)} + FixMul(dy, c) + cy;
    uint32_t v = 0;
    reader.SamplePoint(v, sx, sy);
    return v;
  });
}

TEST(FilterFastPathsTest, RotationFromKeptSampleRowsGivesTheSamePixelsAsTheReader) {
  std::vector<Scene> scenes = Scenes();
  // A store whose sample plane is large enough to be taken as whole resident pages.
  scenes.push_back(Scene{1030, 521, 99, true, false, false, CBlockVMTC::kDefaultFill});
  for (const float angle : {30.0f, -17.5f, 90.0f, 271.25f, 0.3f, 725.0f}) {
    for (const Scene& s : scenes) {
      if (s.width > 200 && angle != 30.0f) continue;
      SCOPED_TRACE(std::to_string(angle) + " degrees, " + Name(s));
      auto a = Build(s), b = Build(s);
      uint8_t block[8] = {};
      std::memcpy(block, &angle, 4);
      block[4] = s.keepAlpha ? 1 : 0;
      block[5] = 1;
      const bool okA = RotateFilter(a->context, block, 8);
      const bool okB = ReferenceRotate(b->context, angle);
      ASSERT_EQ(okA, okB);
      const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
      for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
    }
  }
}

// The rotation made a tile row at a time from the unfiltered pixels where nothing is masked:
// random sizes (tile edges and one-pixel sides), random angles, alpha kept or not, previews.
TEST(FilterFastPathsTest, RotationByTileRowsGivesTheSamePixelsAsTheReaderAtRandomAngles) {
  // Both vector bodies: AVX2 where the processor has it, and the SSE2 one.
  for (const bool baseline : {false, true}) {
  SCOPED_TRACE(baseline ? "SSE2 steps" : "processor's steps");
  ForceBaselineAreaRuns(baseline);
  struct SReset {
    ~SReset() { ForceBaselineAreaRuns(false); }
  } reset;
  uint64_t r = 7475;
  for (int32_t round = 0; round < 60; ++round) {
    const int32_t w = 1 + static_cast<int32_t>(Next(r) % 131), h = 1 + static_cast<int32_t>(Next(r) % 97);
    const bool keep = Next(r) % 2 == 0, cut = w > 3 && h > 4 && Next(r) % 3 == 0;
    const Scene s{w, h, 500 + static_cast<uint64_t>(round), false, cut, keep,
                  Next(r) % 2 == 0 ? 0x80204060u : CBlockVMTC::kDefaultFill};
    const float angle = static_cast<float>(static_cast<int64_t>(Next(r) % 144000) - 72000) / 100.0f;
    SCOPED_TRACE(std::to_string(angle) + " degrees, " + Name(s));
    auto a = Build(s), b = Build(s);
    uint8_t block[8] = {};
    std::memcpy(block, &angle, 4);
    block[4] = keep ? 1 : 0;
    block[5] = 1;
    const bool okA = RotateFilter(a->context, block, 8);
    const bool okB = ReferenceRotate(b->context, angle);
    ASSERT_EQ(okA, okB);
    const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
    for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
  }
  }
}

// The scale made a tile row at a time from the unfiltered pixels where nothing is masked:
// random sizes and random new sizes (reductions, enlargements, mirrored), alpha kept or not,
// previews.
TEST(FilterFastPathsTest, ScaleByTileRowsGivesTheSamePixelsAsTheReaderAtRandomSizes) {
  // Both vector bodies: AVX2 where the processor has it, and the SSE2 one.
  for (const bool baseline : {false, true}) {
  SCOPED_TRACE(baseline ? "SSE2 steps" : "processor's steps");
  ForceBaselineAreaRuns(baseline);
  struct SReset {
    ~SReset() { ForceBaselineAreaRuns(false); }
  } reset;
  uint64_t r = 7474;
  for (int32_t round = 0; round < 80; ++round) {
    const int32_t w = 1 + static_cast<int32_t>(Next(r) % 131), h = 1 + static_cast<int32_t>(Next(r) % 97);
    const bool keep = Next(r) % 2 == 0, cut = w > 3 && h > 4 && Next(r) % 3 == 0;
    const Scene s{w, h, 700 + static_cast<uint64_t>(round), false, cut, keep,
                  Next(r) % 2 == 0 ? 0x80204060u : CBlockVMTC::kDefaultFill};
    int32_t nw = 1 + static_cast<int32_t>(Next(r) % 300), nh = 1 + static_cast<int32_t>(Next(r) % 200);
    if (Next(r) % 4 == 0) nw = -nw;
    if (Next(r) % 4 == 0) nh = -nh;
    if (std::abs(nw) == w && std::abs(nh) == h) continue;
    SCOPED_TRACE(Name(s) + " to " + std::to_string(nw) + "x" + std::to_string(nh));
    auto a = Build(s), b = Build(s);
    const std::vector<uint8_t> block = ScaleBlock(nw, nh, keep);
    const bool okA = ScaleFilter(a->context, block.data(), static_cast<int32_t>(block.size()));
    const bool okB = ReferenceScale(b->context, nw, nh);
    ASSERT_EQ(okA, okB);
    const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
    for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
  }
  }
}

// Halving and doubling exactly (the two-tap vector steps over whole rows), wide enough for many
// steps and tiles, alpha kept or not, on both vector bodies.
TEST(FilterFastPathsTest, ScaleHalvingAndDoublingByVectorStepsGivesTheSamePixelsAsTheReader) {
  for (const bool baseline : {false, true}) {
    ForceBaselineAreaRuns(baseline);
    struct SReset {
      ~SReset() { ForceBaselineAreaRuns(false); }
    } reset;
    for (const bool keep : {false, true}) {
      const Scene s{204, 78, 991, false, false, keep, 0x80204060u};
      for (const int32_t factor : {-2, 2, 0}) {
        const int32_t nw = factor == 0 ? s.width / 2 : s.width * factor, nh = factor == 0 ? s.height / 2 : s.height * 2;
        SCOPED_TRACE(std::string(baseline ? "SSE2 " : "") + Name(s) + " to " + std::to_string(nw) + "x" +
                     std::to_string(nh));
        auto a = Build(s), b = Build(s);
        const std::vector<uint8_t> block = ScaleBlock(nw, nh, keep);
        const bool okA = ScaleFilter(a->context, block.data(), static_cast<int32_t>(block.size()));
        const bool okB = ReferenceScale(b->context, nw, nh);
        ASSERT_EQ(okA, okB);
        const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
        for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % s.width << "," << i / s.width;
      }
    }
  }
}

}  // namespace
}  // namespace tf::test

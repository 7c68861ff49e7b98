// The Gaussian blurs (current and older) give the same bytes from every build of their row sums
// the processor runs: the baseline, AVX2, and AVX-512 pair multiply-add with fused multiply-add.
// Wide and narrow pictures, tile edges, transparent and half-transparent pixels, selections, cut
// work rectangles and alpha protection; small kernels (pairs, batches and strips) and kernels too
// wide for pairs, and for the older blur both the exact-in-any-order sums and the in-order ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterContext.h"
#include "filters/rows/FilterLoops.h"
#include "filters/FiltersLegacy.h"
#include "filters/rows/OlderGaussRows.h"
#include "filters/rows/WeightedTaps.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "filters/FilterScenes.h"

namespace tf::test {
namespace {

using scenes::Built;
using scenes::Next;
using scenes::Pixels;
using scenes::SamePixels;

enum class Alpha { Mixed, Opaque, Half, Patches, Holes, Steps, MixedAbove };

struct Picture {
  int32_t width, height;
  Alpha alpha;
  bool select, cutWork, keepAlpha;
};

std::string Name(const Picture& p) {
  static const char* const kAlpha[] = {"mixed", "opaque", "half", "patches", "holes", "steps", "mixed above"};
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " " + kAlpha[static_cast<int>(p.alpha)] +
         (p.select ? " selected" : "") + (p.cutWork ? " cut" : "") + (p.keepAlpha ? " keep alpha" : "");
}

std::unique_ptr<Built> Build(const Picture& p) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(p.width, p.height);
  uint64_t r = 0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(p.width) << 20 | static_cast<uint64_t>(p.height));
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      uint32_t v = static_cast<uint32_t>(Next(r));
      switch (p.alpha) {
        case Alpha::Mixed: {
          const uint32_t kind = static_cast<uint32_t>(Next(r) % 4);
          if (kind == 0) v &= 0x00FFFFFFu;
          if (kind == 1) v |= 0xFF000000u;
          break;
        }
        case Alpha::Opaque:
          v |= 0xFF000000u;
          break;
        case Alpha::Half:
          v = (v & 0x00FFFFFFu) | 0x80000000u;
          break;
        case Alpha::Patches:  // opaque and clear blocks meeting inside and across tiles
          v = ((x / 13 + y / 11) & 1) != 0 ? v & 0x00FFFFFFu : v | 0xFF000000u;
          break;
        case Alpha::Holes:  // opaque but for a pixel or two in a few rows (one almost opaque)
          v |= 0xFF000000u;
          if ((y == 40 || y == 41 || y == 75 || y == 160) && x == (y * 7) % p.width) v &= 0x00FFFFFFu;
          if (y == 130 && x == p.width - 1) v = (v & 0x00FFFFFFu) | 0xFE000000u;
          break;
        case Alpha::Steps:  // one alpha a stretch of rows: 100, 200, then clear
          v = (v & 0x00FFFFFFu) | (y < 70 ? 100u << 24 : y < 140 ? 200u << 24 : 0u);
          break;
        case Alpha::MixedAbove:  // many alphas in the rows above 300 (more bands than are tried), opaque below
          if (y >= 300) v |= 0xFF000000u;
          break;
      }
      b->store->SetPixel(x, y, v);
    }
  scenes::Attach(*b, p.keepAlpha);
  FilterContext& c = b->context;
  if (p.select) {
    b->mask = CMaskData::Create(0, p.width, p.height);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const uint32_t v = static_cast<uint32_t>(Next(r) % 4);
        b->mask->Store()->SetPixel(x, y, static_cast<uint8_t>(v == 0 ? 0 : v == 1 ? 255 : Next(r) & 0xFF));
      }
    c.Coverage = &MaskCoverage;
  } else {
    b->mask = std::make_unique<CMaskData>();
  }
  c.Mask = b->mask.get();
  c.Work = c.Bounds;
  if (p.cutWork) c.Work = TRect{p.width / 3, 1, p.width - p.width / 4, std::max(2, p.height - 2)};
  return b;
}

std::vector<Picture> Pictures() {
  // Wide enough for several strips and chunks with a ragged end; narrow, tall and single rows;
  // tile edges at 32 and 64.
  const int32_t sizes[][2] = {{1100, 23}, {5, 90}, {64, 65}, {33, 31}, {300, 1}, {1, 40}, {531, 37}};
  std::vector<Picture> out;
  for (const auto& size : sizes)
    for (const Alpha alpha : {Alpha::Mixed, Alpha::Opaque, Alpha::Half, Alpha::Patches})
      for (int32_t variant = 0; variant < 3; ++variant)
        out.push_back(Picture{size[0], size[1], alpha, variant == 1, variant == 2 && size[0] > 3 && size[1] > 3,
                              variant == 2});
  return out;
}

// The builds this processor runs, the baseline first.
struct Body {
  const char* name;
  bool baseline, avx2Only;
};

std::vector<Body> Bodies() {
  std::vector<Body> out = {{"baseline", true, false}};
  if (taps::HasAvx2Body()) out.push_back({"avx2", false, true});
  if (taps::HasPairMultiplyAddBody()) out.push_back({"pair multiply-add", false, false});
  return out;
}

struct UseBody {
  explicit UseBody(const Body& b) {
    taps::gForceBaselineTaps = b.baseline;
    taps::gForceAvx2Taps = b.avx2Only;
  }
  ~UseBody() {
    taps::gForceBaselineTaps = false;
    taps::gForceAvx2Taps = false;
  }
};

struct OneThread {
  OneThread() { SetFilterThreads(1); }
  ~OneThread() { SetFilterThreads(0); }
};

std::vector<uint8_t> SigmaBlock(float sigma) {
  std::vector<uint8_t> block(8, 0);
  std::memcpy(block.data(), &sigma, 4);
  return block;
}

struct Ran {
  bool ok;
  std::vector<uint32_t> pixels;
};

// The Gaussian over a copy of the built picture's store (the picture is built once for all its runs).
Ran Gaussian(const Built& b, const std::vector<uint8_t>& block) {
  CBlockVMTC store(*b.store);
  FilterContext c = b.context;
  c.Store = &store;
  const bool ok = GaussianBlurFilter(c, block.data(), 8);
  return Ran{ok, Pixels(store)};
}

// The older Gaussian over a layer holding a copy of the built picture's store.
Ran OlderGaussian(const Built& b, const Picture& p, const CMaskData* mask, float sigma) {
  CLayerData layer(0);
  layer.SwapStore(std::make_unique<CBlockVMTC>(*b.store));
  layer.alphaProtect = p.keepAlpha ? 1 : 0;
  const bool ok = LegacyGaussianBlur(*b.backup, layer, mask, sigma);
  return Ran{ok, Pixels(*layer.Store())};
}

// A sigma for a test's name: 0_45, 1e30.
std::string SigmaName(float sigma) {
  std::ostringstream out;
  out << sigma;
  std::string name;
  for (const char ch : out.str())
    if (ch != '+') name.push_back(ch == '.' ? '_' : ch);
  return name;
}

// A case of a test over sigmas and pictures: a sigma and a size, and on large pictures one kind of
// alpha (-1: every kind).
const char* const kAlphaNames[] = {"mixed", "opaque", "half", "patches", "holes", "steps", "mixed_above"};

struct SigmaAndSize {
  float sigma;
  int32_t width, height;
  int32_t alpha = -1;  // an Alpha
  friend void PrintTo(const SigmaAndSize& c, std::ostream* out) {
    *out << "sigma " << c.sigma << ", " << c.width << "x" << c.height;
    if (c.alpha >= 0) *out << ", " << kAlphaNames[c.alpha];
  }
};

std::string SigmaAndSizeName(const ::testing::TestParamInfo<SigmaAndSize>& info) {
  return "sigma" + SigmaName(info.param.sigma) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height) + (info.param.alpha >= 0 ? std::string("_") + kAlphaNames[info.param.alpha] : "");
}

// Whether the case takes the picture.
bool Takes(const SigmaAndSize& c, const Picture& p) {
  return p.width == c.width && p.height == c.height && (c.alpha < 0 || static_cast<int32_t>(p.alpha) == c.alpha);
}

// The cases of a test over sigmas and pictures, one a sigma and a size that has pictures to run,
// and one a kind of alpha too on pictures of more than 20,000 pixels (the sanitizers make those dear).
template <class Runs>
std::vector<SigmaAndSize> CasesOf(const std::vector<float>& sigmas, const std::vector<Picture>& pictures, Runs&& runs) {
  std::vector<SigmaAndSize> out;
  for (const float sigma : sigmas)
    for (const Picture& p : pictures) {
      if (!runs(sigma, p)) continue;
      const SigmaAndSize c{sigma, p.width, p.height, p.width * p.height > 20000 ? static_cast<int32_t>(p.alpha) : -1};
      if (std::none_of(out.begin(), out.end(), [&](const SigmaAndSize& o) {
            return o.sigma == c.sigma && o.width == c.width && o.height == c.height && o.alpha == c.alpha;
          }))
        out.push_back(c);
    }
  return out;
}

// Every build's run of one picture against the baseline build's (which Bodies() gives first).
template <class Run>
void ExpectEveryBodyAsTheBaseline(const Picture& p, const std::string& trace, Run&& run) {
  Ran want{};
  for (const Body& body : Bodies()) {
    SCOPED_TRACE(trace + ", " + body.name);
    UseBody use(body);
    Ran got = run();
    if (body.baseline) {
      want = std::move(got);
      continue;
    }
    ASSERT_EQ(got.ok, want.ok);
    ASSERT_TRUE(SamePixels(got.pixels, want.pixels, p.width));
  }
}

// Each sigma a test of its own.
class EveryBuildGivesTheBaselinesPixels : public ::testing::TestWithParam<float> {};

TEST_P(EveryBuildGivesTheBaselinesPixels, BySigma) {
  OneThread one;
  const float sigma = GetParam();
  const std::vector<uint8_t> block = SigmaBlock(sigma);
  for (const Picture& p : Pictures()) {
    if (sigma == 10.0f && p.width * p.height > 20000) continue;
    const auto built = Build(p);
    ExpectEveryBodyAsTheBaseline(p, "sigma " + std::to_string(sigma) + ", " + Name(p),
                                 [&] { return Gaussian(*built, block); });
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(GaussianBodiesTest, EveryBuildGivesTheBaselinesPixels,
                         ::testing::Values(0.3f, 1.0f, 2.5f, 3.0f, 10.0f),
                         [](const ::testing::TestParamInfo<float>& info) { return "sigma" + SigmaName(info.param); });

// Each sigma a test of its own.
class EveryBuildGivesTheBaselinesPixelsForTheOlderBlur : public ::testing::TestWithParam<float> {};

// 0.45 and 80 sum in tap order; 1, 3 and 12 in any order over planes.
TEST_P(EveryBuildGivesTheBaselinesPixelsForTheOlderBlur, BySigma) {
  const float sigma = GetParam();
  for (const Picture& p : Pictures()) {
    if (p.cutWork) continue;  // the older blur takes the whole selection
    const auto built = Build(p);
    ExpectEveryBodyAsTheBaseline(p, "older sigma " + std::to_string(sigma) + ", " + Name(p), [&] {
      return OlderGaussian(*built, p, p.select ? built->mask.get() : nullptr, sigma);
    });
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(GaussianBodiesTest, EveryBuildGivesTheBaselinesPixelsForTheOlderBlur,
                         ::testing::Values(0.45f, 1.0f, 3.0f, 12.0f, 80.0f),
                         [](const ::testing::TestParamInfo<float>& info) { return "sigma" + SigmaName(info.param); });

// The pair sums divided at the top of their range, where the quotients need the most care: weights
// adding to the most pairs take (32767), alphas of 255, 254 and 1 and channels of 0, 1, 254 and
// 255, so that sums land on and just beside whole multiples of the weight sums. Every build's
// pair means, over rows paired with rows and columns with columns, against the baseline's
// WeightedMeans.
TEST(GaussianBodiesTest, PairMeansDivideExactlyAtTheTopOfTheirWeights) {
  uint64_t r = 0x9e3779b97f4a7c15ull;
  const uint32_t kAlphas[] = {255, 254, 1, 128}, kChannels[] = {0, 1, 254, 255};
  for (int32_t round = 0; round < 240; ++round) {
    const int32_t taps = 1 + round % 16, n = 1 + static_cast<int32_t>(Next(r) % 70);
    const int32_t width = n + taps + 8, stride = width + 16;
    // taps weights adding to 32767 (or one short of it, or one heavy tap and the rest 1).
    std::vector<uint32_t> weights(static_cast<size_t>(taps), 1u);
    uint32_t left = 32767u - static_cast<uint32_t>(round % 3 == 1) - static_cast<uint32_t>(taps);
    if (round % 3 == 2) {
      weights[static_cast<size_t>(Next(r) % static_cast<uint64_t>(taps))] += left;
    } else {
      for (int32_t t = 0; t < taps - 1; ++t) {
        const uint32_t w = static_cast<uint32_t>(Next(r) % (left / 2 + 1));
        weights[static_cast<size_t>(t)] += w;
        left -= w;
      }
      weights[static_cast<size_t>(taps - 1)] += left;
    }
    ASSERT_TRUE(taps::PairMeansFit(weights.data(), taps));
    std::vector<uint32_t> pixels(static_cast<size_t>(taps) * static_cast<size_t>(width));
    const bool opaque = round % 4 == 0;
    for (uint32_t& p : pixels) {
      const uint32_t a = opaque ? 255u : kAlphas[Next(r) % 4];
      p = a << 24 | kChannels[Next(r) % 4] << 16 | kChannels[Next(r) % 4] << 8 | kChannels[Next(r) % 4];
    }
    std::vector<uint32_t> counts(static_cast<size_t>(n) + 8, static_cast<uint32_t>(taps));
    std::vector<float> recips(static_cast<size_t>(n) + 8, taps::RaisedReciprocal(static_cast<uint32_t>(taps)));
    // The reference: the baseline's WeightedMeans over premultiplied planes, rows and columns.
    std::vector<uint32_t> planes(static_cast<size_t>(taps) * 4 * static_cast<size_t>(stride), 0u);
    std::vector<const uint32_t*> rows, columns;
    for (int32_t t = 0; t < taps; ++t) {
      uint32_t* plane = planes.data() + static_cast<size_t>(t) * 4 * static_cast<size_t>(stride);
      taps::Premultiply(pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(width), width, plane, stride);
      rows.push_back(plane);
      columns.push_back(planes.data() + t);
    }
    std::vector<uint32_t> wantRows(static_cast<size_t>(n)), wantColumns(static_cast<size_t>(n));
    std::vector<uint8_t> flags(static_cast<size_t>(n));
    {
      UseBody use(Bodies().front());
      taps::WeightedMeans(rows.data(), weights.data(), taps, n, stride, counts.data(), 0x00FFFFFFu, wantRows.data(),
                          flags.data());
      taps::WeightedMeans(columns.data(), weights.data(), taps, n, stride, counts.data(), 0x00FFFFFFu,
                          wantColumns.data(), flags.data());
    }
    const int32_t pairCount = (taps + 1) / 2;
    std::vector<uint32_t> pairWeights, masks;
    for (int32_t j = 0; j < pairCount; ++j) {
      const bool both = 2 * j + 1 < taps;
      pairWeights.push_back(weights[static_cast<size_t>(2 * j)] | (both ? weights[static_cast<size_t>(2 * j + 1)] << 16 : 0u));
      masks.push_back(both ? 0xFFFFFFFFu : 0xFFFFu);
    }
    for (const Body& body : Bodies()) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + body.name);
      UseBody use(body);
      std::vector<uint32_t> rowPairs(static_cast<size_t>(pairCount) * 4 * static_cast<size_t>(stride), 0u);
      std::vector<const uint32_t*> down;
      for (int32_t j = 0; j < pairCount; ++j) {
        uint32_t* q = rowPairs.data() + static_cast<size_t>(j) * 4 * static_cast<size_t>(stride);
        const uint32_t* lo = pixels.data() + static_cast<size_t>(2 * j) * static_cast<size_t>(width);
        taps::RowPairPlanes(lo, 2 * j + 1 < taps ? lo + width : nullptr, width, q, stride);
        down.push_back(q);
      }
      std::vector<uint32_t> got(static_cast<size_t>(n));
      taps::PairMeans(down.data(), pairWeights.data(), masks.data(), pairCount, n, stride, recips.data(), 0x00FFFFFFu,
                      got.data(), flags.data());
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], wantRows[static_cast<size_t>(i)]) << "rows, pixel " << i;
      std::vector<uint32_t> pixelPairs(4 * static_cast<size_t>(stride), 0u);
      taps::PixelPairPlanes(pixels.data(), width - 1, pixelPairs.data(), stride);
      std::vector<const uint32_t*> across;
      for (int32_t j = 0; j < pairCount; ++j) across.push_back(pixelPairs.data() + 2 * j);
      taps::PairMeans(across.data(), pairWeights.data(), masks.data(), pairCount, n, stride, recips.data(), 0x00FFFFFFu,
                      got.data(), flags.data());
      for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)], wantColumns[static_cast<size_t>(i)]) << "columns, pixel " << i;
    }
  }
}

// Whether the pair sums serve a set of weights: their weights go into 16-bit halves and their
// sums must stay below the bounds the pair means rest on, so the bound is asked at its edge (the
// blur's own weights never come near it): a sum of 32767 fits, 32768 does not, nor does a weight
// past 16 bits beside a small one, nor a count of taps beyond what the pairs hold.
TEST(GaussianBodiesTest, PairMeansFitOnlyWeightsWhoseSumFitsSixteenBits) {
  struct Case {
    std::vector<uint32_t> weights;
    bool fits;
  };
  std::vector<uint32_t> most(2 * taps::kMaxPairs, 1u), tooMany(2 * taps::kMaxPairs + 1, 1u);
  const Case cases[] = {
      {{32767}, true},
      {{32768}, false},
      {{16383, 16384}, true},
      {{16384, 16384}, false},
      {{32766, 1}, true},
      {{32767, 1}, false},
      {{40000, 1}, false},
      {{1, 65535}, false},
      {{1, 65536 + 1}, false},
      {{0xFFFFFFFFu, 1}, false},
      {{1, 2, 3, 32761}, true},
      {{1, 2, 3, 32762}, false},
      {most, true},
      {tooMany, false},
      {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(taps::PairMeansFit(c.weights.data(), static_cast<int32_t>(c.weights.size())), c.fits)
        << ::testing::PrintToString(c.weights);
}

// The opaque sums' float quotients are the exact ones for every weight sum they may take.
TEST(GaussianBodiesTest, OpaqueQuotientsAreExactForEveryWeightSum) {
  for (uint32_t w = 1; w <= taps::kOpaqueWeightLimit; ++w) ASSERT_TRUE(taps::OpaqueQuotientsExact(w)) << w;
  EXPECT_FALSE(taps::OpaqueQuotientsExact(0));
  EXPECT_FALSE(taps::OpaqueQuotientsExact(taps::kOpaqueWeightLimit + 1));
}

std::vector<Picture> OpaqueSumsPictures() {
  const int32_t sizes[][2] = {{200, 170}, {37, 100}, {5, 70}, {1100, 40}, {64, 65}, {3, 3}, {1, 90}, {90, 1}};
  std::vector<Picture> pictures;
  for (const auto& size : sizes)
    for (const Alpha alpha : {Alpha::Opaque, Alpha::Holes, Alpha::Half, Alpha::Steps})
      for (int32_t variant = 0; variant < 3; ++variant)
        pictures.push_back(Picture{size[0], size[1], alpha, variant == 1, variant == 2 && size[0] > 3 && size[1] > 3,
                                   variant == 2});
  pictures.push_back(Picture{45, 400, Alpha::MixedAbove, false, false, false});
  pictures.push_back(Picture{45, 400, Alpha::Steps, false, false, false});
  return pictures;
}

bool OpaqueSumsRun(float sigma, const Picture& p) {
  if (sigma == 10.0f && p.width * p.height > 20000) return false;
  return !((p.alpha == Alpha::Half || p.alpha == Alpha::Steps || p.alpha == Alpha::MixedAbove) && sigma != 1.0f &&
           sigma != 3.0f);
}

// The Gaussian over stretches of one alpha (straight from the pixels) gives the general sums'
// bytes, in every build, on one thread and in bands: pictures opaque or half transparent
// throughout, opaque but for a few rows and in stretches of different alphas and clear rows (bands
// that switch from one kind of sums to the other and back, a general band started below rows
// already written), of many alphas in more rows than are tried before the rest go to the general
// sums, near the picture's sides and corners where the taps are cut,
// narrower and shorter than the kernel, cut work, selections and alpha protection; kernels with
// outer weights of 0 and a kernel too flat for any weight.
// Each sigma and size a test of its own (and each kind of alpha on the large pictures).
class OpaqueSumsGiveTheGeneralSumsPixels : public ::testing::TestWithParam<SigmaAndSize> {};

TEST_P(OpaqueSumsGiveTheGeneralSumsPixels, BySigmaAndSize) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  struct NoOpaque {
    NoOpaque() { taps::gNoOpaqueMeans = true; }
    ~NoOpaque() { taps::gNoOpaqueMeans = false; }
  };
  const SigmaAndSize c = GetParam();
  const std::vector<uint8_t> block = SigmaBlock(c.sigma);
  for (const Picture& p : OpaqueSumsPictures()) {
    if (!Takes(c, p) || !OpaqueSumsRun(c.sigma, p)) continue;
    const auto built = Build(p);
    Ran want{};
    {
      NoOpaque general;
      Threads one(1);
      UseBody use(Bodies().front());
      want = Gaussian(*built, block);
    }
    for (const Body& body : Bodies())
      for (const int32_t threads : {1, 3}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma) + ", " + Name(p) + ", " + body.name + ", threads " +
                     std::to_string(threads));
        UseBody use(body);
        Threads t(threads);
        const Ran got = Gaussian(*built, block);
        ASSERT_EQ(got.ok, want.ok);
        ASSERT_TRUE(SamePixels(got.pixels, want.pixels, p.width));
      }
  }
}

INSTANTIATE_TEST_SUITE_P(GaussianBodiesTest, OpaqueSumsGiveTheGeneralSumsPixels,
                         ::testing::ValuesIn(CasesOf({0.2f, 0.3f, 1.0f, 3.0f, 10.0f, 1e30f}, OpaqueSumsPictures(),
                                                     OpaqueSumsRun)),
                         SigmaAndSizeName);

// The opaque sums against a plain model of their arithmetic: every build, tap counts with and
// without a partner for the last tap, weights mirrored about the centre and not, weights at the
// limit, channels at 0 and 255, alphas of 255, 128 and 1, ragged ends; and the common alpha.
TEST(GaussianBodiesTest, OpaqueMeansAreTheExactQuotients) {
  uint64_t r = 0x2545f4914f6cdd1dull;
  for (int32_t round = 0; round < 120; ++round) {
    const int32_t count = 1 + round % 23, n = 1 + static_cast<int32_t>(Next(r) % 90);
    std::vector<uint32_t> weights(static_cast<size_t>(count), 0u);
    uint32_t left = round % 2 == 0 ? taps::kOpaqueWeightLimit : 1 + static_cast<uint32_t>(Next(r) % 3000);
    for (int32_t t = 0; t < count; ++t) {
      const uint32_t w = t + 1 == count ? left : static_cast<uint32_t>(Next(r) % (left + 1));
      weights[static_cast<size_t>(t)] = w;
      left -= w;
    }
    weights[static_cast<size_t>(count / 2)] += left + 1;  // never all 0
    // Every other odd count mirrored about the centre tap (the sums of two taps added first).
    if (count % 2 == 1 && round % 2 == 0)
      for (int32_t t = 0; t < count / 2; ++t)
        weights[static_cast<size_t>(count - 1 - t)] = weights[static_cast<size_t>(t)] = weights[static_cast<size_t>(t)] / 2;
    uint32_t sum = 0;
    for (const uint32_t w : weights) sum += w;
    if (sum > taps::kOpaqueWeightLimit) {
      weights[static_cast<size_t>(count / 2)] -= sum - taps::kOpaqueWeightLimit;
      sum = taps::kOpaqueWeightLimit;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(count) * static_cast<size_t>(n + 16));
    const uint32_t kChannels[] = {0, 1, 254, 255}, kAlphas[] = {255, 128, 1};
    const uint32_t alpha = kAlphas[round % 3] << 24;
    for (uint32_t& p : pixels)
      p = alpha | kChannels[Next(r) % 4] << 16 | static_cast<uint32_t>(Next(r) & 0xFF) << 8 | kChannels[Next(r) % 4];
    std::vector<const uint32_t*> rows;
    for (int32_t t = 0; t < count; ++t) rows.push_back(pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(n + 16));
    std::vector<uint32_t> pairs;
    for (int32_t t = 0; t < count; t += 2)
      pairs.push_back(weights[static_cast<size_t>(t)] | (t + 1 < count ? weights[static_cast<size_t>(t + 1)] << 16 : 0u));
    for (const Body& body : Bodies()) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + body.name);
      UseBody use(body);
      std::vector<uint32_t> got(static_cast<size_t>(n) + 16, 0u);
      taps::OpaqueMeans(rows.data(), pairs.data(), count, n, taps::RaisedReciprocal(sum), got.data());
      for (int32_t x = 0; x < n; ++x) {
        uint32_t want = 0;
        for (int32_t shift = 0; shift < 32; shift += 8) {
          uint32_t s = 0;
          for (int32_t t = 0; t < count; ++t)
            s += weights[static_cast<size_t>(t)] * ((rows[static_cast<size_t>(t)][x] >> shift) & 0xFFu);
          want |= (s / sum) << shift;
        }
        ASSERT_EQ(got[static_cast<size_t>(x)], want) << "pixel " << x;
      }
      // Every length (the vectors' ends and the tails), a differing alpha anywhere.
      const int32_t m = 1 + round % 40;
      EXPECT_EQ(taps::CommonAlpha(pixels.data(), m), static_cast<int32_t>(alpha >> 24));
      std::vector<uint32_t> one(pixels.begin(), pixels.begin() + m);
      one[static_cast<size_t>(Next(r) % static_cast<uint64_t>(m))] ^= 0x01000000u;
      EXPECT_EQ(taps::CommonAlpha(one.data(), m), m == 1 ? static_cast<int32_t>(one[0] >> 24) : -1);
    }
  }
}

std::vector<Picture> OlderOneAlphaPictures() {
  const int32_t sizes[][2] = {{600, 70}, {200, 170}, {37, 100}, {5, 70}, {64, 65}, {3, 3}, {1, 90}, {90, 1}};
  std::vector<Picture> pictures;
  for (const auto& size : sizes)
    for (const Alpha alpha : {Alpha::Opaque, Alpha::Holes, Alpha::Half, Alpha::Steps, Alpha::Patches, Alpha::Mixed})
      for (int32_t variant = 0; variant < 3; ++variant)
        pictures.push_back(Picture{size[0], size[1], alpha, variant == 1, false, variant == 2});
  pictures.push_back(Picture{45, 400, Alpha::MixedAbove, false, false, false});
  return pictures;
}

bool OlderOneAlphaRun(float sigma, const Picture& p) { return !(sigma == 10.0f && p.width * p.height > 20000); }

// The older Gaussian over stretches of one alpha (straight from the pixels' bytes) gives the bytes
// of its general sums over premultiplied planes, in every build: opaque and half-transparent
// pictures, opaque with a few clear or almost opaque pixels, stretches of rows of different alphas
// and clear rows, opaque and clear blocks, many alphas above an opaque part; several strips and
// chunks with ragged ends, pictures narrower or shorter than the kernel, single rows and
// columns; selections everywhere and in a rectangle away from the sides (the taps left of it read
// the clear pixels the blur counts), alpha protection.
// Each sigma and size a test of its own (and each kind of alpha on the large pictures).
class OlderOneAlphaRowsGiveTheGeneralSumsPixels : public ::testing::TestWithParam<SigmaAndSize> {};

TEST_P(OlderOneAlphaRowsGiveTheGeneralSumsPixels, BySigmaAndSize) {
  struct General {
    General() { older_gauss::gNoOneAlphaRows = true; }
    ~General() { older_gauss::gNoOneAlphaRows = false; }
  };
  const SigmaAndSize c = GetParam();
  for (const Picture& p : OlderOneAlphaPictures()) {
    if (!Takes(c, p) || !OlderOneAlphaRun(c.sigma, p)) continue;
    const auto built = Build(p);
    for (const bool cut : {false, true}) {
      if (cut && (p.select || p.width < 30 || p.height < 30)) continue;
      // A selection in a rectangle inside the picture.
      std::unique_ptr<CMaskData> cutSelection;
      if (cut) {
        cutSelection = CMaskData::Create(0, p.width, p.height);
        for (int32_t y = p.height / 4; y < p.height - 3; ++y)
          for (int32_t x = p.width / 3; x < p.width - 5; ++x) cutSelection->Store()->SetPixel(x, y, 255);
      }
      const CMaskData* mask = cut ? cutSelection.get() : p.select ? built->mask.get() : nullptr;
      Ran want{};
      {
        General general;
        UseBody use(Bodies().front());
        want = OlderGaussian(*built, p, mask, c.sigma);
      }
      for (const Body& body : Bodies()) {
        SCOPED_TRACE("older sigma " + std::to_string(c.sigma) + ", " + Name(p) + (cut ? " cut selection" : "") + ", " +
                     body.name);
        UseBody use(body);
        const Ran got = OlderGaussian(*built, p, mask, c.sigma);
        ASSERT_EQ(got.ok, want.ok);
        ASSERT_TRUE(SamePixels(got.pixels, want.pixels, p.width));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GaussianBodiesTest, OlderOneAlphaRowsGiveTheGeneralSumsPixels,
                         ::testing::ValuesIn(CasesOf({1.0f, 3.0f, 10.0f}, OlderOneAlphaPictures(), OlderOneAlphaRun)),
                         SigmaAndSizeName);

// The one-alpha sums against the general sums in tap order (taps::DoubleMeans) and a plain model
// in whole numbers: Gaussian kernels of many sigmas (two and three weight pieces) and short binary
// kernels (one piece), every build (its colour planes too), channels at 0, 1, 254 and 255 beside
// random ones, alphas of 255, 128 and 1, ragged ends of every length against the vectors' steps;
// and the kernels not served.
TEST(GaussianBodiesTest, OlderOneAlphaMeansAreTheGeneralQuotients) {
  std::vector<std::vector<float>> kernels = {{1.0f}, {0.25f, 0.5f, 0.25f}, {0.125f, 0.75f, 0.125f},
                                             {0.0f, 0.0625f, 0.875f, 0.0625f, 0.0f}};
  for (const double sigma : {0.6, 0.8, 1.0, 1.7, 2.5, 3.0, 4.4, 7.0, 12.0, 20.0, 29.0}) {
    std::vector<float> k1(301), k2(301);
    int32_t r1 = 0, r2 = 0;
    BuildGaussianKernelsFloat(k1.data(), k2.data(), 301, sigma, 301, r1, r2);
    kernels.emplace_back(k1.begin() + 150 - r1, k1.begin() + 151 + r1);
  }
  bool seen[older_gauss::kMaxPieces + 1] = {};
  uint64_t r = 0x9e3779b97f4a7c15ull;
  const uint32_t kChannels[] = {0, 1, 254, 255}, kAlphas[] = {255, 128, 1};
  for (size_t kernelIndex = 0; kernelIndex < kernels.size(); ++kernelIndex) {
    const std::vector<float>& weights = kernels[kernelIndex];
    const auto count = static_cast<int32_t>(weights.size());
    older_gauss::SOneAlphaKernel kernel;
    ASSERT_TRUE(older_gauss::MakeOneAlphaKernel(weights.data(), count, kernel)) << "kernel " << kernelIndex;
    seen[kernel.pieces] = true;
    for (int32_t round = 0; round < 6; ++round) {
      const int32_t n = 1 + static_cast<int32_t>(Next(r) % 150), stride = n + 8;
      const uint32_t alpha = kAlphas[round % 3] << 24;
      std::vector<uint32_t> pixels(static_cast<size_t>(count) * static_cast<size_t>(stride));
      for (uint32_t& p : pixels) {
        const bool edge = Next(r) % 2 == 0;
        p = alpha | (edge ? kChannels[Next(r) % 4] << 16 | kChannels[Next(r) % 4] << 8 | kChannels[Next(r) % 4]
                          : static_cast<uint32_t>(Next(r) & 0xFFFFFF));
      }
      // Every channel of some pixel at its largest or smallest in every tap.
      for (int32_t t = 0; t < count; ++t) {
        pixels[static_cast<size_t>(t) * static_cast<size_t>(stride)] = alpha | 0xFFFFFF;
        if (n > 1) pixels[static_cast<size_t>(t) * static_cast<size_t>(stride) + 1] = alpha;
      }
      std::vector<const uint32_t*> rows;
      for (int32_t t = 0; t < count; ++t) rows.push_back(pixels.data() + static_cast<size_t>(t) * static_cast<size_t>(stride));
      std::vector<uint32_t> want(static_cast<size_t>(n) + 4, 0u), model(static_cast<size_t>(n), 0u);
      std::vector<uint32_t> used(static_cast<size_t>(n) + 4, static_cast<uint32_t>(count));
      std::vector<uint8_t> any(static_cast<size_t>(n) + 4, 1), written(static_cast<size_t>(n) + 4, 0);
      {
        UseBody use(Bodies().front());
        taps::DoubleMeans(rows.data(), weights.data(), count, n, used.data(), any.data(), want.data(), written.data());
      }
      // The taps as colour planes (split by the baseline here, by each build below).
      const int32_t planeStride = n + older_gauss::kSlack + 8;
      const auto split = [&](std::vector<uint8_t>& planes, std::vector<const uint8_t*>& planeTaps) {
        planes.assign(static_cast<size_t>(count) * 3 * static_cast<size_t>(planeStride), 0u);
        planeTaps.clear();
        for (int32_t t = 0; t < count; ++t) {
          uint8_t* p = planes.data() + static_cast<size_t>(t) * 3 * static_cast<size_t>(planeStride);
          older_gauss::SplitColours(rows[static_cast<size_t>(t)], n, p, planeStride);
          planeTaps.push_back(p);
        }
      };
      std::vector<uint8_t> planes;
      std::vector<const uint8_t*> planeTaps;
      {
        UseBody use(Bodies().front());
        split(planes, planeTaps);
      }
      older_gauss::OneAlphaMeansScalar(planeTaps.data(), kernel, n, planeStride, alpha >> 24, model.data());
      for (int32_t x = 0; x < n; ++x) {
        ASSERT_EQ(written[static_cast<size_t>(x)], 1);
        ASSERT_EQ(model[static_cast<size_t>(x)], want[static_cast<size_t>(x)]) << "kernel " << kernelIndex << ", pixel " << x;
      }
      for (const Body& body : Bodies()) {
        SCOPED_TRACE("kernel " + std::to_string(kernelIndex) + ", round " + std::to_string(round) + ", " + body.name);
        UseBody use(body);
        split(planes, planeTaps);
        std::vector<uint32_t> got(static_cast<size_t>(n) + older_gauss::kSlack, 0u);
        older_gauss::OneAlphaMeans(planeTaps.data(), kernel, n, planeStride, alpha >> 24, got.data());
        for (int32_t x = 0; x < n; ++x) ASSERT_EQ(got[static_cast<size_t>(x)], want[static_cast<size_t>(x)]) << "pixel " << x;
      }
    }
  }
  for (int32_t pieces = 1; pieces <= older_gauss::kMaxPieces; ++pieces) EXPECT_TRUE(seen[pieces]) << pieces;
  // Not served: even counts, weights that do not mirror, negative weights, weights too far apart
  // in size for exact sums, more taps than the body holds.
  older_gauss::SOneAlphaKernel kernel;
  const float even[] = {0.5f, 0.5f}, lopsided[] = {0.25f, 0.5f, 0.125f}, negative[] = {-0.25f, 1.5f, -0.25f},
              apart[] = {1e-20f, 1.0f, 1e-20f};
  EXPECT_FALSE(older_gauss::MakeOneAlphaKernel(even, 2, kernel));
  EXPECT_FALSE(older_gauss::MakeOneAlphaKernel(lopsided, 3, kernel));
  EXPECT_FALSE(older_gauss::MakeOneAlphaKernel(negative, 3, kernel));
  EXPECT_FALSE(older_gauss::MakeOneAlphaKernel(apart, 3, kernel));
  EXPECT_EQ(kernel.half, -1);
  const std::vector<float> wide(2 * older_gauss::kMaxHalf + 3, 1.0f / 256);
  EXPECT_FALSE(older_gauss::MakeOneAlphaKernel(wide.data(), static_cast<int32_t>(wide.size()), kernel));
}

// The rows in bands over threads against one thread: Work from a row inside a band to a row
// inside another, one row, two rows across the edge of two bands, fewer bands than threads;
// kernels reaching past one band above (the rows of several bands read as they were before
// those bands were written) and within one; opaque, mixed and stepped alphas.
TEST(GaussianBodiesTest, BandsOfRowsOfTilesGiveTheOneThreadPixels) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  const int32_t w = 24, h = 600;
  const TRect works[] = {{0, 0, w, h}, {3, 7, 20, 595}, {0, 300, w, 301}, {2, 127, w, 129}, {0, 40, w, 100}};
  for (const float sigma : {2.0f, 10.0f, 60.0f})
    for (const Alpha alpha : {Alpha::Opaque, Alpha::Mixed, Alpha::Steps})
      for (const TRect& work : works) {
        const std::vector<uint8_t> block = SigmaBlock(sigma);
        const Picture p{w, h, alpha, alpha == Alpha::Mixed, false, alpha == Alpha::Steps};
        std::vector<uint32_t> want;
        {
          Threads one(1);
          auto b = Build(p);
          b->context.Work = work;
          ASSERT_TRUE(GaussianBlurFilter(b->context, block.data(), 8));
          want = StorePixels(*b->store);
        }
        for (const int32_t threads : {2, 3, 64}) {
          SCOPED_TRACE("sigma " + std::to_string(sigma) + ", " + Name(p) + ", work rows " + std::to_string(work.top) +
                       " to " + std::to_string(work.bottom) + ", threads " + std::to_string(threads));
          Threads t(threads);
          auto b = Build(p);
          b->context.Work = work;
          ASSERT_TRUE(GaussianBlurFilter(b->context, block.data(), 8));
          const std::vector<uint32_t> got = StorePixels(*b->store);
          for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "pixel " << i % static_cast<size_t>(w) << "," << i / static_cast<size_t>(w);
        }
      }
}

// The bands read the store on several threads at once, so their reads must write nothing of it,
// not even a page of its tile table: the tiles only read (rows above and below the work, beside a
// committed tile, across page borders of the table) stay as untouched after the blur as before,
// and the pixels are those of one thread.
TEST(GaussianBodiesTest, BandsReadTheStoreWithoutTouchingItsTileTable) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  const int32_t W = 2112, H = 320;  // 66 tiles across: the table's pages of 64 tiles cut the tile rows
  const TRect work{1900, 128, 2100, 256};  // two bands of 64 rows; the reads reach tile rows 3 and 8
  const auto make = [&] {
    auto b = std::make_unique<Built>();
    b->store = std::make_unique<CBlockVMTC>(W, H);
    uint64_t r = 0x51ed270b27f1a3c5ull;
    // Bottom up: a walk down the table writes the pages ahead of it as well.
    for (int32_t y = work.bottom - 1; y >= work.top; --y)
      for (int32_t x = work.left; x < work.right; ++x) b->store->SetPixel(x, y, static_cast<uint32_t>(Next(r)));
    b->store->SetPixel(1890, 110, 0xFF102030u);  // a committed tile among the rows only read
    scenes::Attach(*b, false);
    b->mask = std::make_unique<CMaskData>();
    b->context.Mask = b->mask.get();
    b->context.Work = work;
    return b;
  };
  for (const float sigma : {2.0f, 9.0f}) {
    SCOPED_TRACE("sigma " + std::to_string(sigma));
    const std::vector<uint8_t> block = SigmaBlock(sigma);
    auto one = make();
    {
      Threads use(1);
      ASSERT_TRUE(GaussianBlurFilter(one->context, block.data(), 8));
    }
    auto banded = make();
    std::vector<bool> before(static_cast<size_t>(banded->store->TileCount()));
    for (int32_t i = 0; i < banded->store->TileCount(); ++i) before[static_cast<size_t>(i)] = banded->store->TileTouched(i);
    ASSERT_FALSE(banded->store->TileTouched(60, 8));  // read below the work, never written
    const int64_t tableBytes = banded->store->TableResidentBytes();
    {
      Threads use(4);
      ASSERT_TRUE(GaussianBlurFilter(banded->context, block.data(), 8));
    }
    for (int32_t i = 0; i < banded->store->TileCount(); ++i)
      ASSERT_EQ(banded->store->TileTouched(i), before[static_cast<size_t>(i)]) << "tile " << i;
    EXPECT_EQ(banded->store->TableResidentBytes(), tableBytes);
    const std::vector<uint32_t> a = StorePixels(*one->store), b = StorePixels(*banded->store);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "pixel " << i % W << "," << i / W;
  }
}

}  // namespace
}  // namespace tf::test

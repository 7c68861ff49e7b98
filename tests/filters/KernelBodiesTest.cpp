// The builds of the filters' row bodies (baseline, AVX2, AVX-512) give the same bytes: each wider
// body against the baseline, over the row routines (widths around every lane count, tails,
// transparent pixels) and over whole filters (edges, selections, work cut inside the picture).
// A body the processor cannot run is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/ColourAdjust.h"
#include "filters/Convolve.h"
#include "filters/rows/ConvolveRows.h"
#include "filters/rows/EmbossRows.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterContext.h"
#include "filters/FiltersLegacy.h"
#include "filters/rows/HueSaturationRows.h"
#include "filters/rows/KernelBodies.h"
#include "filters/rows/MedianRows.h"
#include "filters/NoiseDiffuseMedian.h"
#include "filters/Patterns.h"
#include "filters/Sharpen.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "filters/FilterScenes.h"

namespace tf::test {
namespace {

using kernel_bodies::Body;

using scenes::Built;
using scenes::Next;

// Runs f with the routines held to body (and the baseline flags off), then lets them choose again.
template <class F>
void WithBody(Body body, F&& f) {
  kernel_bodies::gLimit = body;
  f();
  kernel_bodies::gLimit = Body::kAvx512;
}

// A picture for the whole filters: random pixels (an eighth transparent with colour, an eighth
// opaque), a column of tiles left at a fill, a selection of varied values or none, Work the whole
// picture or a part of it.
struct Scene {
  int32_t width, height;
  uint64_t seed;
  bool select, cutWork, keepAlpha;
};

std::unique_ptr<Built> Build(const Scene& s) {
  return scenes::RandomTilesScene(s.width, s.height, s.seed, 0x80204060u, true, s.select, s.cutWork, s.keepAlpha);
}

std::vector<Scene> Scenes() {
  const int32_t sizes[][2] = {{1, 1}, {2, 5}, {17, 9}, {47, 13}, {70, 21}, {129, 7}, {5, 40}};
  return scenes::Grid<Scene>(sizes, 11, [](int32_t w, int32_t h, uint64_t seed, bool select, bool cut, bool keep, int32_t) {
    return Scene{w, h, seed, select, cut, keep};
  });
}

class KernelBodiesTest : public ::testing::TestWithParam<Body> {
 protected:
  void SetUp() override {
    if (static_cast<int>(kernel_bodies::Widest()) < static_cast<int>(GetParam()))
      GTEST_SKIP() << "the processor does not run this body";
  }
  void TearDown() override { kernel_bodies::gLimit = Body::kAvx512; }

  // Every scene through run with the body under test and with the baseline: the same answer and
  // the same pixels.
  void ExpectFilterSame(const std::string& what, const std::function<bool(FilterContext&)>& run) {
    for (const Scene& s : Scenes()) {
      SCOPED_TRACE(what + ", " + std::to_string(s.width) + "x" + std::to_string(s.height) + " seed " +
                   std::to_string(s.seed));
      auto a = Build(s), b = Build(s);
      bool okA = false, okB = false;
      WithBody(GetParam(), [&] { okA = run(a->context); });
      WithBody(Body::kBaseline, [&] { okB = run(b->context); });
      ASSERT_EQ(okA, okB);
      const std::vector<uint32_t> pa = StorePixels(*a->store), pb = StorePixels(*b->store);
      for (size_t i = 0; i < pa.size(); ++i)
        ASSERT_EQ(pa[i], pb[i]) << "pixel " << i % static_cast<size_t>(s.width) << "," << i / static_cast<size_t>(s.width);
    }
  }
};

// ---- Hue/saturation: every colour whose channels fall in one order (every third in the later
// settings) and a spread of others, alpha of every value, runs of every length up to 37, the
// tables looked up and worked out. Each setting and body a test of its own (and in the first
// setting, of every colour, the tables looked up and worked out apart).
struct HueSaturationCase {
  int32_t setting;
  int32_t lookedUp;  // 0 worked out, 1 looked up, -1 both
  Body body;
  friend void PrintTo(const HueSaturationCase& c, std::ostream* out) {
    *out << "setting " << c.setting << (c.lookedUp == 0 ? ", worked out" : c.lookedUp == 1 ? ", looked up" : "")
         << (c.body == Body::kAvx2 ? ", AVX2" : ", AVX-512");
  }
};

class HueSaturationRowsGiveTheBaselinesBytes : public ::testing::TestWithParam<HueSaturationCase> {
 protected:
  void SetUp() override {
    if (static_cast<int>(kernel_bodies::Widest()) < static_cast<int>(GetParam().body))
      GTEST_SKIP() << "the processor does not run this body";
  }
  void TearDown() override { kernel_bodies::gLimit = Body::kAvx512; }
};

TEST_P(HueSaturationRowsGiveTheBaselinesBytes, BySettingAndBody) {
  struct Setting {
    int32_t hue, saturation, lightness;
    bool monotone, linear;
  };
  const Setting settings[] = {{270, 0, 0, false, true}, {7, 0, 0, false, false}, {200, 60, -30, false, false},
                              {50, 40, 0, true, true}, {123, 100, -70, true, false}, {1, -100, 100, false, true}};
  const HueSaturationCase c = GetParam();
  const auto k = static_cast<size_t>(c.setting);
  const Setting& set = settings[k];
  int32_t hues[360], saturations[256], curve[256];
  uint8_t lights[256];
  BuildHueTable(set.hue, set.monotone, hues);
  BuildSaturationTable(set.saturation, set.monotone, saturations);
  BuildLightnessCurve(set.lightness, curve);
  BuildLightnessTable(set.lightness, lights);
  const auto described = hue_saturation_rows::DescribeTables(hues, saturations, set.linear ? nullptr : curve,
                                                              set.linear ? lights : nullptr);
  for (const bool lookedUp : {false, true}) {
    if (c.lookedUp >= 0 && lookedUp != (c.lookedUp == 1)) continue;
    hue_saturation_rows::SHueSaturationTables tables = described;
    if (lookedUp) {
      tables.hueShift = -1;
      tables.plainSaturations = false;
    }
    const auto runs = [&](std::vector<uint32_t>& v) {
      for (size_t i = 0, len = 1; i < v.size(); i += len, len = len % 37 + 1)
        hue_saturation_rows::Run(v.data() + i, static_cast<int32_t>(std::min(len, v.size() - i)), tables);
    };
    // The colours and the baseline's bytes, made once for the bodies' tests of a setting, which
    // run one after the other.
    static size_t madeFor = std::size(settings);
    static std::vector<uint32_t> colours, bases[2];
    if (madeFor != k) {
      madeFor = std::size(settings);
      bases[0].clear();
      bases[1].clear();
      // Written in place, not pushed: a call a colour is dear in the checked build.
      colours.assign(2829056 + 30000, 0u);
      uint32_t* colour = colours.data();
      uint32_t n = 0;
      for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t g = 0; g <= r; ++g)
          for (uint32_t b = 0; b <= g; ++b, ++n)
            if (k == 0 || n % 3 == 0) *colour++ = (n * 37u) << 24 | r << 16 | g << 8 | b;
      ASSERT_EQ(n, 2829056u);
      for (uint32_t i = 0; i < 30000; ++i) *colour++ = i * 2654435761u;
      colours.resize(static_cast<size_t>(colour - colours.data()));
      madeFor = k;
    }
    std::vector<uint32_t>& base = bases[lookedUp ? 1 : 0];
    if (base.empty()) {
      base = colours;
      WithBody(Body::kBaseline, [&] { runs(base); });
    }
    std::vector<uint32_t> wide = colours;
    WithBody(c.body, [&] { runs(wide); });
    if (wide == base) continue;
    const auto differs = std::mismatch(wide.begin(), wide.end(), base.begin());
    FAIL() << std::hex << colours[static_cast<size_t>(differs.first - wide.begin())] << " gives " << *differs.first
           << " against " << *differs.second << ", setting " << std::dec << k
           << (lookedUp ? " looked up" : " worked out");
  }
}

std::vector<HueSaturationCase> HueSaturationCases() {
  std::vector<HueSaturationCase> out;
  for (int32_t k = 0; k < 6; ++k)
    for (const int32_t lookedUp : k == 0 ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{-1})
      for (const Body body : {Body::kAvx2, Body::kAvx512}) out.push_back(HueSaturationCase{k, lookedUp, body});
  return out;
}

INSTANTIATE_TEST_SUITE_P(KernelBodiesTest, HueSaturationRowsGiveTheBaselinesBytes, ::testing::ValuesIn(HueSaturationCases()),
                         [](const ::testing::TestParamInfo<HueSaturationCase>& info) {
                           const int32_t lookedUp = info.param.lookedUp;
                           return "setting" + std::to_string(info.param.setting) +
                                  (lookedUp == 0 ? "_worked_out" : lookedUp == 1 ? "_looked_up" : "") +
                                  (info.param.body == Body::kAvx2 ? "_Avx2" : "_Avx512");
                         });

TEST_P(KernelBodiesTest, HueSaturationFilterGivesTheBaselinesBytes) {
  for (const int32_t hue : {270, 33}) {
    const int32_t words[4] = {hue, hue == 33 ? 20 : 0, 0, 0x0100};
    ExpectFilterSame("hue/saturation " + std::to_string(hue),
                     [&](FilterContext& c) { return HueSaturationFilter(c, words, 16); });
  }
}

// ---- The radius-1 median over whole pixels: widths around 8, 16 and 32 lanes, rows with no
// transparent pixel, a few and many, values at both ends.
TEST_P(KernelBodiesTest, MedianOfRadiusOneRowsGiveTheBaselinesBytes) {
  uint64_t r = 77;
  for (int32_t n = 1; n <= 70; ++n)
    for (int32_t kind = 0; kind < 4; ++kind) {
      std::vector<uint32_t> rows[3];
      for (auto& row : rows) {
        row.resize(static_cast<size_t>(n) + 2 + 8);
        for (uint32_t& p : row) {
          p = static_cast<uint32_t>(Next(r));
          if (kind == 0) p |= 0x01000000u;
          if (kind == 1 && Next(r) % 23 == 0) p &= 0x00FFFFFFu;
          if (kind == 2) p = static_cast<uint32_t>(Next(r) % 3) * 0x7F7F7F7Fu + (Next(r) % 2 ? 0x01000000u : 0);
          if (kind == 3 && Next(r) % 2 == 0) p &= 0x00FFFFFFu;
        }
      }
      const uint32_t* three[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
      std::vector<uint32_t> wide(static_cast<size_t>(n) + 8, 0xDEADBEEFu), base(static_cast<size_t>(n) + 8, 0xDEADBEEFu);
      std::vector<uint8_t> wideFlags(static_cast<size_t>(n) + 8), baseFlags(static_cast<size_t>(n) + 8);
      bool anyWide = false, anyBase = false;
      WithBody(GetParam(), [&] { anyWide = median::MedianOf3x3Pixels(three, n, wide.data(), wideFlags.data()); });
      WithBody(Body::kBaseline, [&] { anyBase = median::MedianOf3x3Pixels(three, n, base.data(), baseFlags.data()); });
      SCOPED_TRACE("width " + std::to_string(n) + " kind " + std::to_string(kind));
      ASSERT_EQ(anyWide, anyBase);
      for (int32_t x = 0; x < n; ++x) {
        ASSERT_EQ(wide[static_cast<size_t>(x)], base[static_cast<size_t>(x)]) << x;
        if (anyBase) {
          ASSERT_EQ(wideFlags[static_cast<size_t>(x)], baseFlags[static_cast<size_t>(x)]) << x;
        }
      }
      ASSERT_EQ(wide[static_cast<size_t>(n)], 0xDEADBEEFu);  // nothing written past the row
    }
}

TEST_P(KernelBodiesTest, MedianFilterGivesTheBaselinesBytes) {
  for (const uint8_t radius : {1, 2, 8})
    for (const uint8_t keep : {0, 1}) {
      const uint8_t block[8] = {radius, keep, 0, 0, 0, 0, 0, 0};
      ExpectFilterSame("median " + std::to_string(radius),
                       [&](FilterContext& c) { return MedianFilter(c, block, 8); });
    }
}

// ---- The emboss's row sums and values: widths around 8 and 16 lanes, weights of both kinds, and
// weights that take the sums and values out of 0 .. 255 (where the values must be held).
TEST_P(KernelBodiesTest, EmbossRowsGiveTheBaselinesBytes) {
  uint64_t r = 5;
  const emboss::SSampleWeights pairs[][2] = {{{0.25f, 0.75f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.1f, 0.9f}},
                                             {{1.5f, -0.5f, 1.25f, -0.25f}, {0.75f, 0.25f, 1.0f, 0.0f}},
                                             {{0.6f, 0.6f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.7f, 0.7f}}};
  for (const float k : {2.7f, 1.0f})  // 1: the values straight from the samples' bytes
  for (const auto& weights : pairs)
  for (int32_t n = 1; n <= 40; ++n) {
    const size_t stride = static_cast<size_t>(n) + 7;
    std::vector<uint32_t> rows[4];
    for (auto& row : rows) {
      row.resize(static_cast<size_t>(n) + 1);
      for (uint32_t& p : row) p = static_cast<uint32_t>(Next(r));
    }
    std::vector<uint32_t> outs[2];
    for (int32_t which = 0; which < 2; ++which)
      WithBody(which == 0 ? GetParam() : Body::kBaseline, [&] {
        std::vector<float> sums[4];
        for (int32_t k = 0; k < 4; ++k) {
          sums[k].assign(3 * stride, 0.0f);
          const emboss::SSampleWeights& w = weights[k / 2];
          emboss::RowSums(rows[k].data(), w.lead, w.trail, n, sums[k].data(), stride);
        }
        const float* four[4] = {sums[0].data(), sums[1].data(), sums[2].data(), sums[3].data()};
        outs[which].assign(static_cast<size_t>(n), 0);
        emboss::FromRowSums(four, stride, weights[0], weights[1], k, n, outs[which].data());
      });
    ASSERT_EQ(outs[0], outs[1]) << "width " << n << ", k " << k;
  }
}

TEST_P(KernelBodiesTest, EmbossFilterGivesTheBaselinesBytes) {
  for (const float height : {3.0f, 1.3f}) {
    std::vector<uint8_t> block(16, 0);
    const int32_t angle = height == 3.0f ? 45 : 200, amount = 100;
    std::memcpy(block.data(), &angle, 4);
    std::memcpy(block.data() + 4, &height, 4);
    std::memcpy(block.data() + 8, &amount, 4);
    ExpectFilterSame("emboss", [&](FilterContext& c) { return EmbossFilter(c, block.data(), 16); });
  }
}

// ---- The double rows of the older 3 x 3 convolutions: widths around 4 and 8 lanes.
TEST_P(KernelBodiesTest, DoubleConvolutionRowsGiveTheBaselinesBytes) {
  uint64_t r = 9;
  const double kernel[9] = {0.1, -0.25, 0, -0.25, 2.3, -0.25, 0, -0.25, 0.05};
  for (int32_t n = 1; n <= 40; ++n) {
    const size_t stride = static_cast<size_t>(n) + 2 + 4;
    std::vector<uint32_t> rows[3];
    for (auto& row : rows) {
      row.resize(static_cast<size_t>(n) + 2 + 4);
      for (uint32_t& p : row) p = static_cast<uint32_t>(Next(r));
    }
    const uint32_t* three[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    std::vector<uint32_t> outs[2], crosses[2];
    for (int32_t which = 0; which < 2; ++which)
      WithBody(which == 0 ? GetParam() : Body::kBaseline, [&] {
        outs[which].assign(static_cast<size_t>(n), 0);
        convolve::Doubles3x3(three, kernel, n, outs[which].data());
        std::vector<double> arms[3];
        for (int32_t j = 0; j < 3; ++j) {
          arms[j].assign(3 * stride, 0.0);
          convolve::ScaledDoublePlanes(three[j], n + 2, -0.3, arms[j].data(), stride);
        }
        crosses[which].assign(static_cast<size_t>(n), 0);
        convolve::CrossSums(arms[0].data() + 1, arms[1].data(), three[1] + 1, 2.2, arms[2].data() + 1, stride, n,
                            crosses[which].data());
      });
    ASSERT_EQ(outs[0], outs[1]) << "width " << n;
    ASSERT_EQ(crosses[0], crosses[1]) << "width " << n;
  }
}

// The cross from the pixels in Singles, where its weights make every sum exact, against the
// baseline's double sums; and which weights allow it.
TEST_P(KernelBodiesTest, CrossInSinglesGivesTheDoubleSumsBytes) {
  EXPECT_TRUE(convolve::CrossSinglesExact(-0.0625, 1.25));
  EXPECT_TRUE(convolve::CrossSinglesExact(-3.0, 13.0));
  EXPECT_FALSE(convolve::CrossSinglesExact(-0.036179963398044815, 1.1447198535921792));
  EXPECT_TRUE(convolve::CrossSinglesExact(-4096.0, 16385.0));
  EXPECT_FALSE(convolve::CrossSinglesExact(-40000.0, 160001.0));  // sums past 2^24
  EXPECT_FALSE(convolve::CrossSinglesExact(-1.0 / 3.0, 7.0 / 3.0));
  uint64_t r = 21;
  const double weights[][2] = {{-0.0625, 1.25}, {-1.0, 5.0}, {-3.0, 13.0}, {-1.0 / 1024, 1.0 + 4.0 / 1024}};
  for (const auto& w : weights)
    for (int32_t n = 1; n <= 40; ++n) {
      const size_t stride = static_cast<size_t>(n) + 2 + 4;
      std::vector<uint32_t> rows[3];
      for (auto& row : rows) {
        row.resize(static_cast<size_t>(n) + 2 + 4);
        for (uint32_t& p : row) p = static_cast<uint32_t>(Next(r));
      }
      const uint32_t* three[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
      std::vector<uint32_t> singles(static_cast<size_t>(n)), doubles(static_cast<size_t>(n));
      WithBody(GetParam(), [&] {
        convolve::CrossSingles(three, static_cast<float>(w[0]), static_cast<float>(w[1]), n, singles.data());
      });
      WithBody(Body::kBaseline, [&] {
        std::vector<double> arms[3];
        for (int32_t j = 0; j < 3; ++j) {
          arms[j].assign(3 * stride, 0.0);
          convolve::ScaledDoublePlanes(three[j], n + 2, w[0], arms[j].data(), stride);
        }
        convolve::CrossSums(arms[0].data() + 1, arms[1].data(), three[1] + 1, w[1], arms[2].data() + 1, stride, n,
                            doubles.data());
      });
      ASSERT_EQ(singles, doubles) << "weights " << w[0] << " " << w[1] << " width " << n;
    }
}

TEST_P(KernelBodiesTest, OlderSharpenGivesTheBaselinesBytes) {
  for (const float strength : {1.0f, 0.05f})
    for (const Scene& s : Scenes()) {
      SCOPED_TRACE("older sharpen " + std::to_string(strength) + ", " + std::to_string(s.width) + "x" +
                   std::to_string(s.height));
      auto a = Build(s), b = Build(s);
      CLayerData la(0), lb(0);
      la.SwapStore(std::move(a->store));
      lb.SwapStore(std::move(b->store));
      la.offsetX = lb.offsetX = a->context.OffsetX;
      la.offsetY = lb.offsetY = a->context.OffsetY;
      const CMaskData* ma = s.select ? a->mask.get() : nullptr;
      const CMaskData* mb = s.select ? b->mask.get() : nullptr;
      bool okA = false, okB = false;
      WithBody(GetParam(), [&] { okA = LegacySharpen(*a->backup, la, ma, strength); });
      WithBody(Body::kBaseline, [&] { okB = LegacySharpen(*b->backup, lb, mb, strength); });
      ASSERT_EQ(okA, okB);
      ASSERT_EQ(StorePixels(*la.Store()), StorePixels(*lb.Store()));
    }
}

// ---- The covered 3 x 3 convolutions of blur and sharpen.
TEST_P(KernelBodiesTest, BlurAndSharpenGiveTheBaselinesBytes) {
  ExpectFilterSame("blur", [](FilterContext& c) { return BlurFilter(c, nullptr, 0); });
  ExpectFilterSame("sharpen", [](FilterContext& c) { return SharpenFilter(c, nullptr, 0); });
  ExpectFilterSame("sharpen more", [](FilterContext& c) { return SharpenMoreFilter(c, nullptr, 0); });
}

// ---- The table filters (looked up in byte permutes where the AVX-512 body has them).
TEST_P(KernelBodiesTest, LevelsAndPosterizeGiveTheBaselinesBytes) {
  std::vector<uint8_t> levels(kLevelsBlock, 0);
  const uint8_t master[5] = {12, 80, 240, 3, 250}, red[5] = {40, 130, 200, 0, 255};
  for (int32_t c = 0; c < 4; ++c) {
    const uint8_t plain[5] = {0, 100, 255, 0, 255};
    for (int32_t f = 0; f < 5; ++f) levels[4 * f + c] = c == 0 ? master[f] : c == 1 ? red[f] : plain[f];
  }
  ExpectFilterSame("levels", [&](FilterContext& c) { return LevelsFilter(c, levels.data(), kLevelsBlock); });
  for (const int32_t steps : {5, 2, 255}) {
    const int32_t words[2] = {steps, 0};
    ExpectFilterSame("posterize " + std::to_string(steps), [&](FilterContext& c) { return PosterizeFilter(c, words, 8); });
  }
  uint8_t contrast[kBrightnessContrastBlock] = {};
  const int32_t bc[2] = {-30, 45};
  std::memcpy(contrast, bc, 8);
  ExpectFilterSame("brightness/contrast",
                   [&](FilterContext& c) { return BrightnessContrastFilter(c, contrast, kBrightnessContrastBlock); });
}

// ---- Rows in bands on threads, written in order on the calling thread while later bands are
// computed: every row once, in order, with its own values; a refused write stops the run, a
// band that throws is raised again on the calling thread (nothing hangs).
struct ThreadsFor {
  explicit ThreadsFor(int32_t n) { SetFilterThreads(n); }
  ~ThreadsFor() { SetFilterThreads(0); }
};

// Regression: on two threads the calling thread only wrote and waited while the one worker
// computed every band, so a banded filter on two processors ran slower than on one. Here a
// worker holds its band until the calling thread has computed a later one; the calling thread
// must take that band rather than wait for the held one (a worker gives up after a few seconds,
// so the fault shows as a failure, not a hang).
TEST(RowBandsTest, TheCallingThreadComputesLaterBandsWhileAWorkerHoldsOne) {
  ThreadsFor use(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable changed;
  int32_t callerBand = -1;  // the latest band the calling thread computed
  bool workerHolds = false;  // a worker has taken a band
  bool heldTooLong = false;
  const int32_t n = 3;
  constexpr int32_t kBands = 12;
  const bool ok = PipelinedRows(
      0, 16 * kBands, n,
      [&](int32_t first, int32_t last, uint32_t* values) {
        const int32_t band = first / 16;
        std::unique_lock<std::mutex> hold(lock);
        if (std::this_thread::get_id() == caller) {
          callerBand = std::max(callerBand, band);
          changed.notify_all();
          // The calling thread's first band lasts until a worker holds the next one.
          changed.wait_for(hold, std::chrono::seconds(5), [&] { return workerHolds; });
        } else if (band + 1 < kBands) {  // the last band has none after it to wait for
          workerHolds = true;
          changed.notify_all();
          if (!heldTooLong && !changed.wait_for(hold, std::chrono::seconds(5), [&] { return callerBand > band; }))
            heldTooLong = true;
        }
        hold.unlock();
        for (int32_t y = first; y < last; ++y)
          for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(y - first) * n + static_cast<size_t>(i)] = static_cast<uint32_t>(y + i);
      },
      [&](int32_t y, const uint32_t* values) {
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(values[i], static_cast<uint32_t>(y + i));
        return true;
      });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(heldTooLong) << "the calling thread waited for a band a worker held instead of computing a later one";
  EXPECT_GT(callerBand, 0);
}


TEST(RowBandsTest, PipelinedRowsWriteEveryRowOnceInOrder) {
  const int32_t n = 5;
  const auto value = [](int32_t y, int32_t i) { return static_cast<uint32_t>(y) * 131u + static_cast<uint32_t>(i); };
  const auto compute = [&](int32_t first, int32_t last, uint32_t* values) {
    for (int32_t y = first; y < last; ++y)
      for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(y - first) * n + static_cast<size_t>(i)] = value(y, i);
  };
  const int32_t ranges[][2] = {{0, 1}, {3, 18}, {0, 16}, {7, 24}, {-5, 28}, {10, 243}, {0, 1000}};
  for (const int32_t threads : {1, 2, 3, 8, 40})
    for (const auto& range : ranges)
      for (const int32_t refuse : {INT32_MAX, range[0], range[0] + 17, range[1] - 1}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, rows " + std::to_string(range[0]) + ".." +
                     std::to_string(range[1]) + ", refused at " + std::to_string(refuse));
        ThreadsFor use(threads);
        std::vector<int32_t> order;
        const bool ok = PipelinedRows(range[0], range[1], n, compute, [&](int32_t y, const uint32_t* values) {
          for (int32_t i = 0; i < n; ++i) EXPECT_EQ(values[i], value(y, i));
          order.push_back(y);
          return y != refuse;
        });
        const int32_t end = refuse < range[1] ? refuse + 1 : range[1];
        EXPECT_EQ(ok, refuse >= range[1]);
        ASSERT_EQ(order.size(), static_cast<size_t>(end - range[0]));
        for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], range[0] + static_cast<int32_t>(i));
      }
  for (const int32_t threads : {1, 4}) {
    ThreadsFor use(threads);
    int32_t written = 0;
    EXPECT_THROW(PipelinedRows(
                     0, 300, n,
                     [&](int32_t first, int32_t last, uint32_t* values) {
                       if (first <= 100 && 100 < last) throw std::runtime_error("band");
                       compute(first, last, values);
                     },
                     [&](int32_t y, const uint32_t*) {
                       EXPECT_LT(y, 100);
                       ++written;
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_LE(written, 100);
    EXPECT_THROW(PipelinedRows(0, 300, n, compute,
                               [&](int32_t y, const uint32_t*) -> bool {
                                 if (y == 50) throw std::runtime_error("write");
                                 return true;
                               }),
                 std::runtime_error);
  }
}

// Shared tasks: every task run once, each by a thread index below the threads taken, each
// thread's end called once by that thread after its last task; a task that throws stops the run
// and is raised again on the calling thread.
TEST(RowBandsTest, SharedTasksRunEveryTaskOnceAndEndEachThread) {
  for (const int32_t threads : {1, 2, 3, 8})
    for (const int32_t tasks : {0, 1, 2, 7, 500}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(tasks) + " tasks");
      ThreadsFor use(threads);
      const int32_t taken = TaskThreads(tasks);
      EXPECT_EQ(taken, std::max(1, std::min(threads, tasks)));
      std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(tasks));
      std::vector<std::atomic<int32_t>> ends(static_cast<size_t>(taken)), after(static_cast<size_t>(taken));
      std::vector<std::thread::id> owner(static_cast<size_t>(taken));
      std::mutex lock;
      bool badIndex = false, wrongThread = false;
      SharedTasks(
          tasks, taken,
          [&](int32_t k, int32_t thread) {
            if (thread < 0 || thread >= taken) {
              badIndex = true;
              return;
            }
            runs[static_cast<size_t>(k)].fetch_add(1);
            std::lock_guard<std::mutex> hold(lock);
            auto& id = owner[static_cast<size_t>(thread)];
            if (id == std::thread::id()) id = std::this_thread::get_id();
            wrongThread = wrongThread || id != std::this_thread::get_id();
            if (ends[static_cast<size_t>(thread)].load() != 0) after[static_cast<size_t>(thread)].fetch_add(1);
          },
          [&](int32_t thread) { ends[static_cast<size_t>(thread)].fetch_add(1); });
      EXPECT_FALSE(badIndex);
      EXPECT_FALSE(wrongThread);
      for (int32_t k = 0; k < tasks; ++k) ASSERT_EQ(runs[static_cast<size_t>(k)].load(), 1) << "task " << k;
      if (tasks > 0)
        for (int32_t t = 0; t < taken; ++t) {
          EXPECT_LE(ends[static_cast<size_t>(t)].load(), 1) << "thread " << t;
          EXPECT_EQ(after[static_cast<size_t>(t)].load(), 0) << "thread " << t;
        }
      if (tasks > 0) {
        EXPECT_EQ(ends[0].load(), 1);
      }
      std::atomic<int32_t> ran{0};
      if (tasks > 0) {
        EXPECT_THROW(SharedTasks(
                         tasks, taken,
                         [&](int32_t k, int32_t) {
                           ran.fetch_add(1);
                           if (k == tasks / 2) throw std::runtime_error("task");
                         },
                         [](int32_t) {}),
                     std::runtime_error);
      }
      EXPECT_LE(ran.load(), tasks);
    }
}

// The banded filters on several threads give the one-thread bytes: heights of one band, one row
// over, odd heights over many bands, selections and work cut inside the picture.
TEST(RowBandsTest, BandedFiltersGiveTheOneThreadBytes) {
  const Scene scenes[] = {{33, 1, 81, false, false, false},  {40, 16, 82, true, false, false},
                          {45, 17, 83, false, true, true},   {70, 97, 84, true, true, false},
                          {37, 130, 85, false, false, true}, {129, 61, 86, true, false, true}};
  std::vector<uint8_t> emboss(16, 0);
  const int32_t angle = 45, amount = 100;
  const float height = 3.0f;
  std::memcpy(emboss.data(), &angle, 4);
  std::memcpy(emboss.data() + 4, &height, 4);
  std::memcpy(emboss.data() + 8, &amount, 4);
  const int32_t hue[4] = {270, 20, 0, 0x0100};
  std::vector<int32_t> five(25);
  for (int32_t i = 0; i < 25; ++i) five[static_cast<size_t>(i)] = (i * 7) % 5 - (i == 12 ? 0 : 1) + (i == 12 ? 20 : 0);
  const std::pair<std::string, std::function<bool(FilterContext&)>> filters[] = {
      {"median 1", [](FilterContext& c) { const uint8_t b[8] = {1}; return MedianFilter(c, b, 8); }},
      {"median 3", [](FilterContext& c) { const uint8_t b[8] = {3, 1}; return MedianFilter(c, b, 8); }},
      {"blur", [](FilterContext& c) { return BlurFilter(c, nullptr, 0); }},
      {"sharpen more", [](FilterContext& c) { return SharpenMoreFilter(c, nullptr, 0); }},
      {"5 x 5", [&](FilterContext& c) { return ConvolveCovered(c, five.data(), SKernelRect{-2, -2, 5, 5}, 37, 3); }},
      {"5 x 5 alpha", [&](FilterContext& c) { return ConvolveCoveredAlpha(c, five.data(), SKernelRect{-2, -2, 5, 5}, 3); }},
      {"emboss", [&](FilterContext& c) { return EmbossFilter(c, emboss.data(), 16); }},
      {"hue/saturation", [&](FilterContext& c) { return HueSaturationFilter(c, hue, 16); }},
  };
  for (const auto& [name, run] : filters)
    for (const Scene& s : scenes) {
      auto one = Build(s);
      bool okOne = false;
      {
        ThreadsFor use(1);
        okOne = run(one->context);
      }
      const std::vector<uint32_t> expected = StorePixels(*one->store);
      for (const int32_t threads : {2, 3, 8}) {
        SCOPED_TRACE(name + ", " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " +
                     std::to_string(threads) + " threads");
        auto many = Build(s);
        ThreadsFor use(threads);
        ASSERT_EQ(run(many->context), okOne);
        ASSERT_EQ(StorePixels(*many->store), expected);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, KernelBodiesTest, ::testing::Values(Body::kAvx2, Body::kAvx512),
                         [](const ::testing::TestParamInfo<Body>& info) {
                           return info.param == Body::kAvx2 ? std::string("Avx2") : std::string("Avx512");
                         });

}  // namespace
}  // namespace tf::test

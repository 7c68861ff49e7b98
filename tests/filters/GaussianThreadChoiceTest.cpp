// Which Gaussian runs take threads: a kernel of few taps a pixel (sigma 1) is made on the calling
// thread whatever the number of threads, as handing its bands over between threads costs as
// much as making them (two threads were slower than one); wider kernels go in bands. The
// picture is the same byte for byte either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/FilterContext.h"
#include "filters/FilterScenes.h"
#include "filters/rows/FilterBands.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

using test::scenes::Built;
using test::scenes::Pixels;

// The noise of a side, made once (the store is filled from it for every run).
const TMTC& NoisePicture(int32_t side) {
  static std::map<int32_t, std::unique_ptr<TMTC>> made;
  std::unique_ptr<TMTC>& picture = made[side];
  if (!picture) {
    picture = std::make_unique<TMTC>(side, side);
    // scenes::Next written out: a call a pixel is dear in the checked build.
    uint64_t r = 0x9e3779b97f4a7c15ull;
    for (int32_t y = 0; y < side; ++y) {
      uint32_t* row = picture->Pixel(0, y);
      for (int32_t x = 0; x < side; ++x) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        row[x] = static_cast<uint32_t>(r) | 0xFF000000u;
      }
    }
  }
  return *picture;
}

std::unique_ptr<Built> Noise(int32_t side) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(side, side);
  EXPECT_TRUE(b->store->CopyAllFromImage(NoisePicture(side), 0, 0, 255));
  test::scenes::Attach(*b, false);
  b->mask = std::make_unique<CMaskData>();
  b->context.Mask = b->mask.get();
  return b;
}

struct Case {
  int32_t side;
  float sigma;
  bool bands;  // on two threads
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.side << " pixels a side, sigma " << c.sigma; }
};

class FewTapsAPixelStayOnTheCallingThreadAndWideKernelsGoInBands : public ::testing::TestWithParam<Case> {};

// Each side and sigma a test of its own: the 2048-pixel side is dear under the sanitizers.
TEST_P(FewTapsAPixelStayOnTheCallingThreadAndWideKernelsGoInBands, BySideAndSigma) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  const Case c = GetParam();
  std::vector<uint8_t> block(8, 0);
  std::memcpy(block.data(), &c.sigma, 4);
  // Both runs on copies of one store of noise.
  const auto noise = Noise(c.side);
  const auto run = [&](int32_t threads, bool& started) {
    Threads t(threads);
    CBlockVMTC store(*noise->store);
    FilterContext context = noise->context;
    context.Store = &store;
    const int64_t before = FilterWorkersStarted();
    EXPECT_TRUE(GaussianBlurFilter(context, block.data(), 8));
    started = FilterWorkersStarted() > before;
    return Pixels(store);
  };
  bool started = false;
  const std::vector<uint32_t> one = run(1, started);
  EXPECT_FALSE(started);
  const std::vector<uint32_t> two = run(2, started);
  EXPECT_EQ(started, c.bands);
  EXPECT_TRUE(test::scenes::SamePixels(two, one, c.side));
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  // 2048 x 2048 is where sigma 1 on two threads was measured slower than on one.
  for (const int32_t side : {512, 2048})
    for (const auto& [sigma, bands] : {std::pair{0.5f, false}, {1.0f, false}, {3.0f, true}, {10.0f, true}})
      out.push_back(Case{side, sigma, bands});
  return out;
}

INSTANTIATE_TEST_SUITE_P(GaussianThreadChoice, FewTapsAPixelStayOnTheCallingThreadAndWideKernelsGoInBands,
                         ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string sigma = std::to_string(info.param.sigma);
                           sigma = sigma.substr(0, sigma.find_last_not_of('0') + 1);
                           if (sigma.back() == '.') sigma.pop_back();
                           std::replace(sigma.begin(), sigma.end(), '.', '_');
                           return std::to_string(info.param.side) + "_sigma" + sigma;
                         });

// The choice is the work's: few taps a pixel never pay, nor a run too small to start threads for.
TEST(GaussianThreadChoice, BandsPayForManyTapsOverEnoughPixels) {
  EXPECT_FALSE(BandsPayFor(int64_t{2048} * 2048, 14));  // sigma 1
  EXPECT_TRUE(BandsPayFor(int64_t{2048} * 2048, 30));   // sigma 3
  EXPECT_TRUE(BandsPayFor(int64_t{2048} * 2048, 70));   // sigma 10
  EXPECT_FALSE(BandsPayFor(0, 70));
  EXPECT_FALSE(BandsPayFor(10, 70));
}

}  // namespace
}  // namespace tf

// Which Gaussian runs take threads: a kernel of few taps a pixel (sigma 1) is made on the calling
// thread whatever the number of threads, as handing its bands over between threads costs as
// much as making them (two threads were slower than one); wider kernels go in bands. The
// picture is the same byte for byte either way.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/FilterContext.h"
#include "filters/FilterScenes.h"
#include "filters/rows/FilterBands.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using test::scenes::Built;

std::unique_ptr<Built> Noise(int32_t side) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(side, side);
  uint64_t r = 0x9e3779b97f4a7c15ull;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) b->store->SetPixel(x, y, static_cast<uint32_t>(test::scenes::Next(r)) | 0xFF000000u);
  test::scenes::Attach(*b, false);
  b->mask = std::make_unique<CMaskData>();
  b->context.Mask = b->mask.get();
  return b;
}

std::vector<uint32_t> Pixels(const CBlockVMTC& store) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x) out.push_back(store.GetPixel(x, y));
  return out;
}

TEST(GaussianThreadChoice, FewTapsAPixelStayOnTheCallingThreadAndWideKernelsGoInBands) {
  struct Threads {
    explicit Threads(int32_t n) { SetFilterThreads(n); }
    ~Threads() { SetFilterThreads(0); }
  };
  struct Case {
    float sigma;
    bool bands;  // on two threads
  };
  // 2048 x 2048 is where sigma 1 on two threads was measured slower than on one.
  for (const int32_t side : {512, 2048})
    for (const Case c : {Case{0.5f, false}, Case{1.0f, false}, Case{3.0f, true}, Case{10.0f, true}}) {
      SCOPED_TRACE("side " + std::to_string(side) + ", sigma " + std::to_string(c.sigma));
      std::vector<uint8_t> block(8, 0);
      std::memcpy(block.data(), &c.sigma, 4);
      std::vector<uint32_t> one;
      {
        Threads t(1);
        auto b = Noise(side);
        const int64_t before = FilterWorkersStarted();
        ASSERT_TRUE(GaussianBlurFilter(b->context, block.data(), 8));
        EXPECT_EQ(FilterWorkersStarted(), before);
        one = Pixels(*b->store);
      }
      Threads t(2);
      auto b = Noise(side);
      const int64_t before = FilterWorkersStarted();
      ASSERT_TRUE(GaussianBlurFilter(b->context, block.data(), 8));
      EXPECT_EQ(FilterWorkersStarted() > before, c.bands);
      EXPECT_TRUE(Pixels(*b->store) == one);
    }
}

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

// Writing back the changes of a working copy whose pages hold fills: parts of rows on pages known
// to hold a pattern are taken from it without being read. The store must come out exactly as
// from a plain copy of the same pixels, with the same tiles committed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/PageBlock.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

std::vector<uint32_t> PixelsOf(const CBlockVMTC& store) {
  TMTC image(store.Width(), store.Height());
  image.FillAll(0x12345678u);
  store.CopyAllToImage(image, 0, 0, 255, false);
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < image.Height(); ++y) pixels.insert(pixels.end(), image.Pixel(0, y), image.Pixel(0, y) + image.Width());
  return pixels;
}

std::vector<bool> CommittedOf(const CBlockVMTC& store) {
  std::vector<bool> committed;
  for (int32_t i = 0; i < store.TileCount(); ++i) committed.push_back(store.TileCommittedAt(i));
  return committed;
}

TEST(LazyImageChanges, ChangesFromMappedPagesAreTheChangesOfThePixels) {
  constexpr int32_t kW = 1501, kH = 333;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::unique_ptr<TMTC> lazy;
    {
      PageBlockScope pages;
      lazy = std::make_unique<TMTC>(kW, kH);
    }
    ASSERT_TRUE(lazy->IsValid());
    ASSERT_TRUE(SetPageBlockLazyFills(lazy->Bits(), true));
    // The store's fill mapped over everything, a band of another fill, pixels and runs written.
    SRectWH all{0, 0, kW, kH};
    ASSERT_TRUE(lazy->FillRect(all, 0x00FFFFFFu));
    SRectWH band{0, 100 + static_cast<int32_t>(seed), kW, 90};
    ASSERT_TRUE(lazy->FillRect(band, seed == 2 ? 0x00FFFFFFu : 0x80336699u));
    std::mt19937 random(seed * 131);
    for (int32_t i = 0; i < 60; ++i) {
      const int32_t x = static_cast<int32_t>(random() % kW), y = static_cast<int32_t>(random() % kH);
      SRectWH run{x, y, 1 + static_cast<int32_t>(random() % 50), 1 + static_cast<int32_t>(random() % 4)};
      ASSERT_TRUE(lazy->FillRect(run, (i & 3) == 0 ? 0x00FFFFFFu : static_cast<uint32_t>(random())));
    }
    ASSERT_TRUE(PagePatterns(lazy->Bits(), size_t{4} * kW * kH).Any());
    TMTC plain(kW, kH);
    for (int32_t y = 0; y < kH; ++y) std::memcpy(plain.Pixel(0, y), lazy->Pixel(0, y), size_t{4} * kW);

    CBlockVMTC fromLazy(kW, kH), fromPlain(kW, kH);
    // Some tiles committed and filled beforehand, on both.
    for (CBlockVMTC* store : {&fromLazy, &fromPlain}) {
      SRectWH painted{64 * static_cast<int32_t>(seed), 20, 100, 200};
      ASSERT_TRUE(store->FillRect(painted, 0xFF000000u | seed));
    }
    const int32_t left = static_cast<int32_t>(random() % 40) - 20;
    TPoint a{left, 3}, b{left, 3};
    SRectWH ra{0, 0, kW - 7, kH - 5}, rb = ra;
    EXPECT_EQ(fromLazy.CopyChangesFromImage(*lazy, a, ra), fromPlain.CopyChangesFromImage(plain, b, rb));
    EXPECT_EQ(PixelsOf(fromLazy), PixelsOf(fromPlain));
    EXPECT_EQ(CommittedOf(fromLazy), CommittedOf(fromPlain));
  }
}

}  // namespace
}  // namespace tf

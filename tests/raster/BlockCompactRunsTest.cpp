// Compaction gives neighbouring uniform tiles back in one system call: the stores it leaves are
// those the tile-by-tile compaction left (kept here as the reference), and the calls are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/TilePagePool.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"
#include "support/GuardModeTest.h"

namespace tf {
namespace {

class BlockCompactRunsTest : public test::GuardModeTest {
 protected:
  void SetUp() override {
    InitCompositeTables();
    GuardModeTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Guard, BlockCompactRunsTest, ::testing::Bool(), test::GuardModeName("On", "Off"));

// The compaction as it was: each uniform tile given back on its own.
template <class Store, class Uniform>
int32_t CompactTileByTile(Store& store, Uniform uniform) {
  int32_t released = 0;
  store.ForEachTouchedTile([&](STileInfo& t) {
    if (!t.committed) return;
    uint32_t value = 0;
    if (!uniform(t, value)) return;
    const uint32_t oldFill = t.fill;
    t.fill = value;
    if (store.DecommitTile(t))
      ++released;
    else
      t.fill = oldFill;
  });
  return released;
}

bool UniformPixels(const STileInfo& t, uint32_t& value) {
  const auto* p = reinterpret_cast<const uint32_t*>(t.block);
  for (int32_t i = 1; i < t.byteSize() / 4; ++i)
    if (p[i] != p[0]) return false;
  value = p[0];
  return true;
}

bool UniformBytes(const STileInfo& t, uint32_t& value) {
  for (int32_t i = 1; i < t.byteSize(); ++i)
    if (t.block[i] != t.block[0]) return false;
  value = t.block[0];
  return true;
}

// Every tile's state and every pixel of two stores of one size.
template <class Store>
void ExpectSameStores(const Store& a, const Store& b) {
  ASSERT_EQ(a.TileCount(), b.TileCount());
  EXPECT_EQ(a.CommittedTileCount(), b.CommittedTileCount());
  for (int32_t i = 0; i < a.TileCount(); ++i) {
    ASSERT_EQ(a.TileCommittedAt(i), b.TileCommittedAt(i)) << "tile " << i;
    ASSERT_EQ(a.TileFillAt(i), b.TileFillAt(i)) << "tile " << i;
  }
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

// Paints a store with uniform rectangles of a few values and scattered single pixels, so that its
// tiles are uniform in runs of all lengths, some uniform at a value other than their fill, some not.
template <class Store>
void PaintRandomly(Store& store, std::mt19937& rng, uint32_t valueMask) {
  const int32_t w = store.Width(), h = store.Height();
  const uint32_t values[] = {0u, 0x00FFFFFFu & valueMask, 0x80402010u & valueMask, 0xFF0000FFu & valueMask};
  const int32_t rects = static_cast<int32_t>(rng() % 12);
  for (int32_t k = 0; k < rects; ++k) {
    SRectWH r{static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h),
              1 + static_cast<int32_t>(rng() % w), 1 + static_cast<int32_t>(rng() % h)};
    store.FillRect(r, values[rng() % 4]);
  }
  const int32_t dots = static_cast<int32_t>(rng() % 40);
  for (int32_t k = 0; k < dots; ++k)
    store.SetPixel(static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h), rng() & valueMask);
}

TEST_P(BlockCompactRunsTest, CompactLeavesThePixelStoreTheTileByTileCompactionLeft) {
  std::mt19937 rng(75);
  const SSize sizes[] = {{1, 1}, {31, 33}, {32, 32}, {200, 70}, {257, 129}, {640, 480}};
  for (int32_t round = 0; round < 40; ++round) {
    const SSize size = sizes[round % 6];
    const uint32_t seed = rng();
    CBlockVMTC a(size.width, size.height), b(size.width, size.height);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    std::mt19937 paintA(seed), paintB(seed);
    PaintRandomly(a, paintA, 0xFFFFFFFFu);
    PaintRandomly(b, paintB, 0xFFFFFFFFu);
    const int32_t expected = CompactTileByTile(b, UniformPixels);
    b.UpdateContentRects();
    EXPECT_EQ(a.Compact(), expected) << "round " << round;
    ExpectSameStores(a, b);
    EXPECT_EQ(a.CommittedBytes(), b.CommittedBytes());
    // The content rectangles follow the new fills as well.
    const SRegionList& ra = a.ContentRects();
    const SRegionList& rb = b.ContentRects();
    ASSERT_EQ(ra.count, rb.count);
    for (int32_t k = 0; k < ra.count; ++k) {
      EXPECT_EQ(ra.rects[k].left, rb.rects[k].left);
      EXPECT_EQ(ra.rects[k].top, rb.rects[k].top);
      EXPECT_EQ(ra.rects[k].right, rb.rects[k].right);
      EXPECT_EQ(ra.rects[k].bottom, rb.rects[k].bottom);
    }
  }
}

TEST_P(BlockCompactRunsTest, CompactLeavesTheMaskStoreTheTileByTileCompactionLeft) {
  std::mt19937 rng(76);
  const SSize sizes[] = {{1, 1}, {63, 65}, {64, 64}, {300, 90}, {513, 257}};
  for (int32_t round = 0; round < 40; ++round) {
    const SSize size = sizes[round % 5];
    const uint32_t seed = rng();
    CBlockVCH a, b;
    ASSERT_TRUE(a.Create(size.width, size.height) && b.Create(size.width, size.height));
    std::mt19937 paintA(seed), paintB(seed);
    PaintRandomly(a, paintA, 0xFFu);
    PaintRandomly(b, paintB, 0xFFu);
    const int32_t expected = CompactTileByTile(b, UniformBytes);
    EXPECT_EQ(a.Compact(), expected) << "round " << round;
    ExpectSameStores(a, b);
  }
}

// Every pixel written one by one: every tile committed, whatever a fill of whole tiles would do.
template <class Store, class Value>
void PaintEveryPixel(Store& store, Value value) {
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x) ASSERT_TRUE(store.SetPixel(x, y, value));
}

// A whole store painted one value: its tiles lie one after another and go back in one call, where
// they took one call each before.
TEST_P(BlockCompactRunsTest, NeighbouringUniformTilesGoBackInOneCall) {
  SetTilePoolBytes(0);  // the pages go back to the system, not to the pool
  CBlockVMTC store(256, 256);
  ASSERT_TRUE(store.IsValid());
  PaintEveryPixel(store, 0xFF336699u);
  ASSERT_EQ(store.CommittedTileCount(), 64);
  const uint64_t before = DecommitSystemCalls();
  EXPECT_EQ(store.Compact(), 64);
  EXPECT_EQ(DecommitSystemCalls() - before, 1u);
  EXPECT_EQ(store.CommittedTileCount(), 0);
  EXPECT_EQ(store.GetPixel(255, 255), 0xFF336699u);

  // A varying tile in the middle splits the run in two.
  PaintEveryPixel(store, 0x10203040u);
  ASSERT_EQ(store.CommittedTileCount(), 64);
  ASSERT_TRUE(store.SetPixel(100, 100, 0x11111111u));
  const uint64_t split = DecommitSystemCalls();
  EXPECT_EQ(store.Compact(), 63);
  EXPECT_EQ(DecommitSystemCalls() - split, 2u);
  EXPECT_EQ(store.GetPixel(100, 100), 0x11111111u);
  EXPECT_EQ(store.GetPixel(101, 100), 0x10203040u);
}

// The mask stores' tiles as well.
TEST_P(BlockCompactRunsTest, NeighbouringUniformMaskTilesGoBackInOneCall) {
  SetTilePoolBytes(0);
  CBlockVCH store;
  ASSERT_TRUE(store.Create(256, 128));
  PaintEveryPixel(store, uint8_t{7});
  ASSERT_EQ(store.CommittedTileCount(), 8);
  const uint64_t before = DecommitSystemCalls();
  EXPECT_EQ(store.Compact(), 8);
  EXPECT_EQ(DecommitSystemCalls() - before, 1u);
  EXPECT_EQ(store.GetPixel(255, 127), 7);
  EXPECT_EQ(store.CommittedTileCount(), 0);
}

}  // namespace
}  // namespace tf

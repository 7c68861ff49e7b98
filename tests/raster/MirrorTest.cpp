// The flips and the half turn of a tiled store, done tile by tile in place, against the same
// mirror done through a whole flat copy written back as one commit-first write and compacted:
// every tile must come out the same (committed or not, fill, all 1024 pixels). The stores hold
// committed and uncommitted tiles of few values at both ends of every mirrored pair, so that
// a pair where only one end holds pixels to move is met often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/AddressSpace.h"
#include "raster/BlockTileWrite.h"
#include "raster/BlockVMTC.h"
#include "raster/BlockVMTCRows.h"
#include "raster/FlatImage.h"
#include "support/GuardModeTest.h"
#include "support/TestStores.h"

namespace tf {
namespace {

class MirrorTest : public test::GuardModeTest {};

INSTANTIATE_TEST_SUITE_P(Modes, MirrorTest, ::testing::Bool(), test::GuardModeName("Guard", "Plain"));

enum class Mirror { kHorizontal, kVertical, kHalfTurn };

const char* Name(Mirror m) {
  return m == Mirror::kHorizontal ? "flip left-right" : m == Mirror::kVertical ? "flip top-bottom" : "half turn";
}

bool Apply(CBlockVMTC& store, SRectWH& rect, Mirror m) {
  switch (m) {
    case Mirror::kHorizontal: return store.FlipHorizontal(rect);
    case Mirror::kVertical: return store.FlipVertical(rect);
    case Mirror::kHalfTurn: return store.Rotate180(rect);
  }
  return false;
}

// What one tile holds: uncommitted with one of two values as its fill, committed all of one of
// them, or committed with a few pixels of the other value (or of any value).
enum TileKind { kFillA, kFillB, kCommittedA, kCommittedB, kVaried, kKinds };
constexpr uint32_t kValueA = CBlockVMTC::kDefaultFill;
constexpr uint32_t kValueB = 0xFF3366CCu;

void SetTile(CBlockVMTC& store, int32_t column, int32_t row, TileKind kind, std::mt19937& rng) {
  SRectWH tile{column * 32, row * 32, 32, 32};
  const bool b = kind == kFillB || kind == kCommittedB;
  store.FillRect(tile, b ? kValueB : kValueA);
  if (kind == kCommittedA || kind == kCommittedB) store.GetTile(column, row, true);
  if (kind == kVaried) {
    const int32_t w = std::min(32, store.Width() - tile.left), h = std::min(32, store.Height() - tile.top);
    for (int k = 0; k < 3; ++k)
      store.SetPixel(tile.left + static_cast<int32_t>(rng() % static_cast<uint32_t>(w)),
                     tile.top + static_cast<int32_t>(rng() % static_cast<uint32_t>(h)),
                     rng() % 2 == 0 ? kValueB : static_cast<uint32_t>(rng()));
  }
}

TEST_P(MirrorTest, EveryTileComesOutAsTheWholeCopyLeftIt) {
  // Odd and even sides, sides that end on a tile border and that do not, a rectangle of the
  // whole store and rectangles that end inside tiles (so a band of tile rows mirrors onto parts
  // of two).
  struct Case {
    int32_t w, h;
    SRectWH rect;
  };
  const Case cases[] = {{96, 96, {0, 0, 96, 96}},     {80, 80, {0, 0, 80, 80}},      {97, 83, {0, 0, 97, 83}},
                        {64, 160, {0, 0, 64, 160}},   {128, 80, {0, 0, 128, 80}},    {96, 96, {5, 7, 80, 70}},
                        {128, 128, {16, 16, 96, 95}}, {101, 99, {33, 1, 67, 97}},    {64, 64, {0, 0, 64, 63}},
                        {33, 65, {0, 0, 33, 65}},     {160, 112, {10, 20, 131, 81}}, {40, 200, {1, 3, 39, 190}}};
  const Mirror mirrors[] = {Mirror::kHorizontal, Mirror::kVertical, Mirror::kHalfTurn};
  int checked = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    for (Mirror m : mirrors) {
      for (uint32_t round = 0; round < 60; ++round) {
        const uint32_t seed = static_cast<uint32_t>(k) * 1000 + static_cast<uint32_t>(m) * 100 + round;
        SCOPED_TRACE(testing::Message() << Name(m) << " of " << c.w << "x" << c.h << " rect " << c.rect.left << ","
                                        << c.rect.top << " " << c.rect.width << "x" << c.rect.height << " seed "
                                        << seed);
        CBlockVMTC ours(c.w, c.h), reference(c.w, c.h);
        for (CBlockVMTC* store : {&ours, &reference}) {
          // Half the rows of tiles hold no committed tile, so that a band of rows with
          // nothing to move meets mirrored rows that have.
          std::mt19937 rng(seed);
          for (int32_t row = 0; row < store->TilesDown(); ++row) {
            const uint32_t kinds = rng() % 2 == 0 ? kFillB + 1 : kKinds;
            for (int32_t column = 0; column < store->TilesAcross(); ++column)
              SetTile(*store, column, row, static_cast<TileKind>(rng() % kinds), rng);
          }
        }
        ASSERT_EQ(test::TileDifference(ours, reference), "");
        SRectWH a = c.rect, b = c.rect;
        ASSERT_TRUE(Apply(ours, a, m));
        ASSERT_TRUE(test::FlatCopyMirror(reference, b, static_cast<int>(m)));
        EXPECT_EQ(a, b);
        ASSERT_EQ(test::TileDifference(ours, reference), "");
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(cases) * std::size(mirrors) * 60));
}

// A band of tile rows with no committed tile whose mirrored rows fall on two tile rows, and the
// nearer one holds the only committed tile: the half turn and the flip top to bottom must still
// move the band's pixels into it.
TEST_P(MirrorTest, ABandWithoutPixelsStillFillsACommittedTileAtItsMirroredRowsOtherEnd) {
  for (Mirror m : {Mirror::kVertical, Mirror::kHalfTurn}) {
    SCOPED_TRACE(Name(m));
    // 80 rows: rows 0..31 mirror onto 48..79, tile rows 1 and 2.
    CBlockVMTC ours(64, 80), reference(64, 80);
    for (CBlockVMTC* store : {&ours, &reference}) {
      std::mt19937 rng(1);
      for (int32_t column = 0; column < 2; ++column) {
        SetTile(*store, column, 0, kFillA, rng);
        SetTile(*store, column, 1, kCommittedB, rng);
        SetTile(*store, column, 2, kFillB, rng);
      }
    }
    SRectWH a{0, 0, 64, 80}, b{0, 0, 64, 80};
    ASSERT_TRUE(Apply(ours, a, m));
    ASSERT_TRUE(test::FlatCopyMirror(reference, b, static_cast<int>(m)));
    EXPECT_EQ(test::TileDifference(ours, reference), "");
    // Rows 48..63 take the value of rows 16..31, rows 0..31 that of rows 48..79.
    EXPECT_EQ(ours.GetPixel(5, 50), kValueA);
    EXPECT_EQ(ours.GetPixel(60, 63), kValueA);
    EXPECT_EQ(ours.GetPixel(5, 10), kValueB);
    EXPECT_EQ(ours.GetPixel(5, 40), kValueB);
  }
}

}  // namespace
}  // namespace tf

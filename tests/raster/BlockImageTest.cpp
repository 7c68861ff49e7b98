/*
 * Tests of the tiled store base: a store reserves one address range split into tiles, commits a
 * tile only when it is written, reads an uncommitted tile as its fill, and hands rectangles to
 * callbacks in pieces cut at tile borders. Most tests use CBlockVMTC stores with 32-pixel,
 * 4096-byte tiles, and TByteStore runs the same base with 64-pixel byte tiles. Refused commits and
 * commit budgets drive the failure paths, which must leave a store unchanged. Separate tests check
 * reservations past 31 bits, resident memory after Compact, and that pages reused from the tile
 * pool read exactly as fresh pages.
 */
#include "raster/BlockImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/TilePagePool.h"
#include "raster/BlockVMTC.h"
#include "support/GuardModeTest.h"

namespace tf {
namespace {

// Compile-time checks: narrowing either byte count to 32 bits breaks the build rather than
// overflowing at run time on a large store.
static_assert(std::is_same_v<decltype(std::declval<CBlockImage&>().CommittedBytes()), int64_t>,
              "committed bytes are counted in 64 bits");
static_assert(std::is_same_v<decltype(std::declval<CBlockImage&>().ReservedBytes()), uint64_t>,
              "the reservation is sized in 64 bits");

// A store of bytes with 64-pixel tiles, to see the base work with another geometry.
class TByteStore : public CBlockImage {
 public:
  // The geometry is set first because InitGeometry reads the tile fields; a call made in the
  // derived constructor body reaches TByteStore's override. With one byte per pixel a 64 x 64 tile
  // is 4096 bytes, which the CommittedBytes checks on byte stores count on.
  TByteStore(int32_t width, int32_t height) {
    SetTileGeometry();
    InitGeometry(width, height, 1);
    // A failed Allocate leaves valid_ false, so IsValid reports it and the tests stop there.
    valid_ = Allocate();
  }
  ~TByteStore() override { FreeAll(); }
  void SetTileGeometry() override {
    // The mask and shift must agree with the size: x >> 6 gives the tile column and x & 63 the
    // offset inside the tile.
    tileWidth_ = tileHeight_ = tileSize_ = 64;
    tileMask_ = 63;
    tileShift_ = 6;
  }
  // An already committed tile returns at once so its pixels are not overwritten; a newly committed
  // one is filled with its fill, so it reads as it did before the commit (fill 9 stays 9 in the
  // byte-store test).
  bool CommitTile(STileInfo& tile) override {
    if (tile.committed) return true;
    if (!CBlockImage::CommitTile(tile)) return false;
    FillTileMemory(tile, tile.fill);
    return true;
  }
  // Fresh byte tiles get fill 0, which is why an unwritten byte store reads 0 everywhere.
  bool MakeTileView(STileInfo& tile) override {
    tile.fill = 0;
    tile.view = nullptr;  // no views needed here
    return true;
  }
  // Null for a pixel outside the grid or in a tile still uncommitted when commit is false. Rows
  // are 64 bytes apart, so (100, 10) lies in column 1 at offset 10 * 64 + 36 = 676.
  uint8_t* PixelPtr(int32_t x, int32_t y, bool commit) override {
    STileInfo* t = TileAt(x, y, commit);
    if (!t || !t->committed) return nullptr;
    return t->block + (y & 63) * 64 + (x & 63);
  }
  // Negative coordinates are rejected before shifting, since shifting them would give negative
  // columns; columns or rows past the grid are left to GetTile.
  STileInfo* TileAt(int32_t x, int32_t y, bool commit) override {
    if (x < 0 || y < 0) return nullptr;
    return GetTile(x >> 6, y >> 6, commit);
  }
  uint8_t Read(int32_t x, int32_t y) {
    STileInfo* t = TileAt(x, y, false);
    if (!t) return 0;
    // Outside the grid reads 0; an uncommitted tile reads its fill truncated to a byte.
    return t->committed ? *PixelPtr(x, y, false) : static_cast<uint8_t>(t->fill);
  }
};

// Every store test runs with and without guard pages, so a touch of uncommitted memory faults.
class BlockImageTest : public test::GuardModeTest {};

// Each TEST_P runs twice, once per guard mode, named On and Off.
INSTANTIATE_TEST_SUITE_P(Guard, BlockImageTest, ::testing::Bool(), test::GuardModeName("On", "Off"));

// 100 x 50 with 32-pixel tiles gives ceil(100/32) = 4 columns and ceil(50/32) = 2 rows; the edge
// tiles are clipped to 100 - 96 = 4 and 50 - 32 = 18 pixels but keep full 4096-byte blocks, laid
// out row by row from the reserved base.
TEST_P(BlockImageTest, GeometryOfEdgeTiles) {
  CBlockVMTC store(100, 50);
  ASSERT_TRUE(store.IsValid());
  EXPECT_EQ(store.TilesAcross(), 4);
  EXPECT_EQ(store.TilesDown(), 2);
  EXPECT_EQ(store.TileCount(), 8);
  EXPECT_EQ(store.TileByteSize(), 4096);
  EXPECT_EQ(store.ReservedBytes(), 8u * 4096u);
  for (int32_t i = 0; i < store.TileCount(); ++i) {
    const STileInfo& t = store.TileByIndex(i);
    EXPECT_EQ(t.column, i % 4);
    EXPECT_EQ(t.row, i / 4);
    EXPECT_EQ(t.pixelX(), t.column * 32);
    EXPECT_EQ(t.pixelY(), t.row * 32);
    EXPECT_EQ(t.tileWidth(), 32);
    EXPECT_EQ(t.tileHeight(), 32);
    EXPECT_EQ(t.clippedWidth, t.column == 3 ? 4 : 32);
    EXPECT_EQ(t.clippedHeight, t.row == 1 ? 18 : 32);
    EXPECT_EQ(t.byteSize(), 4096);
    EXPECT_EQ(t.block, store.ReservedBase() + size_t{4096} * i);
    EXPECT_EQ(t.fill, 0x00FFFFFFu);
    EXPECT_EQ(t.committed, 0);
    // The view is created the first time it is asked for and the same pointer is given back
    // afterwards.
    const TVMTC* view = store.TileView(t);  // made when first asked for
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(t.view, view);
    EXPECT_EQ(view->Width(), 32);
    EXPECT_EQ(view->Height(), 32);
    EXPECT_EQ(view->Bits(), t.block);
    EXPECT_EQ(view->GetImageSize(), 4096);
    EXPECT_EQ(store.TileView(t), view);
  }
}

// Reserving commits no memory at all, for this store or system-wide.
TEST_P(BlockImageTest, FreshStoreCommitsNothingAndReadsItsFill) {
  const uint64_t before = CommittedBytesTotal();
  CBlockVMTC store(300, 200);
  ASSERT_TRUE(store.IsValid());
  EXPECT_EQ(store.CommittedBytes(), 0);
  EXPECT_EQ(CommittedBytesTotal(), before);
  for (int32_t y = 0; y < 200; y += 7)
    for (int32_t x = 0; x < 300; x += 5) ASSERT_EQ(store.GetPixel(x, y), 0x00FFFFFFu);

  // 200 x 130 with 64-pixel tiles: ceil(200/64) = 4 across, ceil(130/64) = 3 down.
  TByteStore bytes(200, 130);
  ASSERT_TRUE(bytes.IsValid());
  EXPECT_EQ(bytes.TilesAcross(), 4);
  EXPECT_EQ(bytes.TilesDown(), 3);
  EXPECT_EQ(bytes.CommittedBytes(), 0);
  EXPECT_EQ(bytes.Read(199, 129), 0);
}

// Zero or negative sizes give invalid stores on which tile lookups, write pointers and fills all
// refuse.
TEST_P(BlockImageTest, InvalidSizesGiveInvalidStores) {
  for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {10, 0}, {-5, 10}, {0, 0}}) {
    CBlockVMTC store(w, h);
    EXPECT_FALSE(store.IsValid()) << w << "x" << h;
    EXPECT_EQ(store.GetTile(0, 0, true), nullptr);
    EXPECT_EQ(store.WritePtr(0, 0), nullptr);
    SRectWH rect{0, 0, 5, 5};
    EXPECT_FALSE(store.FillRect(rect, 1));
  }
}

// In a 4 x 2 grid column 4 and row 2 are one past the end; asking for a commit there commits
// nothing.
TEST_P(BlockImageTest, GetTileOutsideTheGridGivesNothing) {
  CBlockVMTC store(100, 50);
  EXPECT_EQ(store.GetTile(-1, 0, false), nullptr);
  EXPECT_EQ(store.GetTile(0, -1, false), nullptr);
  EXPECT_EQ(store.GetTile(4, 0, false), nullptr);
  EXPECT_EQ(store.GetTile(0, 2, true), nullptr);
  EXPECT_EQ(store.CommittedBytes(), 0);
}

// SetColorRect over the whole picture sets fills only, so nothing is committed until GetTile
// commits tile (3, 1).
TEST_P(BlockImageTest, GetTileWithCommitFillsAndChangesNoPixel) {
  CBlockVMTC store(100, 50);
  SRectWH rect{0, 0, 100, 50};
  store.SetColorRect(rect, 0x00123456u);  // fills only
  ASSERT_EQ(store.CommittedBytes(), 0);
  STileInfo* t = store.GetTile(3, 1, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->committed, 1);
  EXPECT_EQ(store.CommittedBytes(), 4096);
  // Every pixel of the tile, the overhang beyond the picture included, holds the fill.
  const uint32_t* p = reinterpret_cast<const uint32_t*>(t->block);
  // 1024 = 32 * 32 pixels: the commit fills the whole block, not only the 4 x 18 pixels the
  // picture covers.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(p[i], 0x00123456u);
  EXPECT_EQ(store.GetPixel(99, 49), 0x00123456u);
}

TEST_P(BlockImageTest, RefusedCommitIsReportedAndChangesNothing) {
  CBlockVMTC store(100, 50);
  // Exactly one commit is refused; the tile stays uncommitted and no content rectangle is added.
  RefuseNextCommits(1);
  EXPECT_EQ(store.GetTile(1, 1, true), nullptr);
  EXPECT_EQ(store.GetTile(1, 1, false)->committed, 0);
  EXPECT_EQ(store.CommittedBytes(), 0);
  EXPECT_EQ(store.ContentRects().count, 0);
  // The next commit goes through.
  EXPECT_NE(store.GetTile(1, 1, true), nullptr);
  EXPECT_EQ(store.CommittedBytes(), 4096);
}

TEST_P(BlockImageTest, CommitBudgetStopsCommitsAtTheLimit) {
  CBlockVMTC store(100, 50);
  // The budget is the current system-wide total plus two tiles, so the third commit is refused.
  SetCommitBudget(CommittedBytesTotal() + 2 * 4096);
  EXPECT_NE(store.GetTile(0, 0, true), nullptr);
  EXPECT_NE(store.GetTile(1, 0, true), nullptr);
  EXPECT_EQ(store.GetTile(2, 0, true), nullptr);
  EXPECT_EQ(store.CommittedBytes(), 2 * 4096);
}

struct Piece {
  int32_t x, y, w, h;
  // A defaulted equality lets whole vectors of pieces be compared in one EXPECT_EQ.
  bool operator==(const Piece&) const = default;
};

// Columns 30..70 are cut at 32 and 64 into widths 2, 32, 6, and rows 30..35 at 32 into heights 2
// and 3; the pieces come row by row, left to right.
TEST_P(BlockImageTest, WalkRectCutsAtTileBordersInOrder) {
  CBlockVMTC store(70, 35);
  std::vector<Piece> pieces;
  SRectWH rect{30, 30, 40, 5};
  ASSERT_TRUE(store.WalkRectWith(rect, [&](const SRectWH& p) {
    pieces.push_back({p.left, p.top, p.width, p.height});
  }));
  const std::vector<Piece> expected{{30, 30, 2, 2}, {32, 30, 32, 2}, {64, 30, 6, 2},
                                    {30, 32, 2, 3}, {32, 32, 32, 3}, {64, 32, 6, 3}};
  EXPECT_EQ(pieces, expected);

  // The byte store cuts at 64.
  TByteStore bytes(200, 100);
  std::vector<Piece> bytePieces;
  SRectWH byteRect{60, 60, 10, 10};
  bytes.WalkRectWith(byteRect, [&](const SRectWH& p) {
    bytePieces.push_back({p.left, p.top, p.width, p.height});
  });
  // The byte store cuts 60..70 only at 64, giving widths and heights of 4 and 6.
  EXPECT_EQ(bytePieces, (std::vector<Piece>{{60, 60, 4, 4}, {64, 60, 6, 4}, {60, 64, 4, 6}, {64, 64, 6, 6}}));
}

// Each rectangle is fully outside or has zero or negative size; every walker must return false
// without calling back.
TEST_P(BlockImageTest, WalkersCallNothingForRectanglesOutside) {
  CBlockVMTC store(70, 35);
  CBlockVMTC other(70, 35);
  TMTC image(50, 50);
  int calls = 0;
  // A callback taking any arguments serves all four walkers, whose callbacks have different
  // signatures.
  auto count = [&](auto&&...) { ++calls; };
  for (SRectWH outside : {SRectWH{70, 0, 10, 10}, SRectWH{-20, 0, 20, 10}, SRectWH{0, 35, 5, 5},
                          SRectWH{5, 5, 0, 4}, SRectWH{5, 5, 3, -1}}) {
    // The rectangle and point are reset before each walker because the walkers clip them in place.
    SRectWH r = outside;
    EXPECT_FALSE(store.WalkRectWith(r, count));
    TPoint p{0, 0};
    r = outside;
    EXPECT_FALSE(store.WalkToImageWith(image.Size(), p, r, count));
    p = {0, 0};
    r = outside;
    EXPECT_FALSE(store.WalkFromImageWith(SSize{20, 20}, p, r, count));
    p = {0, 0};
    r = outside;
    EXPECT_FALSE(store.WalkFromBlockWith(other, p, r, count));
  }
  // A destination point that puts everything off the destination.
  TPoint far{100, 0};
  SRectWH all{0, 0, 70, 35};
  // Destination x 100 is past the 70-pixel width, so even the full source rectangle lands nowhere.
  EXPECT_FALSE(store.WalkFromBlockWith(other, far, all, count));
  EXPECT_EQ(calls, 0);
}

// Each piece of the two-sided walkers lies in one tile on both sides, and the pieces cover the
// clipped rectangle exactly once.
TEST_P(BlockImageTest, TwoSidedWalkersCutBothSidesAtTileBorders) {
  CBlockVMTC dest(150, 120);
  CBlockVMTC source(130, 140);
  const TPoint points[] = {{0, 0}, {5, 7}, {-13, 40}, {31, 33}, {64, -3}, {100, 90}};
  const SRectWH rects[] = {{0, 0, 130, 140}, {3, 9, 70, 61}, {31, 31, 2, 2}, {90, 100, 60, 60}};
  for (const TPoint& point : points) {
    for (const SRectWH& rect : rects) {
      TPoint p = point;
      SRectWH r = rect;
      std::vector<int> covered(130 * 140, 0);
      // After clipping, p and r hold the clipped point and rectangle; clipping moves both by the
      // same amount, so p - r is the offset every piece must keep between its two sides.
      const bool any = dest.WalkFromBlockWith(source, p, r, [&](const TPoint& dp, const SRectWH& sp) {
        // First and last pixel of a piece shifted by 5 must land in the same 32-pixel tile, on
        // each side.
        EXPECT_EQ(sp.left >> 5, (sp.left + sp.width - 1) >> 5);
        EXPECT_EQ(sp.top >> 5, (sp.top + sp.height - 1) >> 5);
        EXPECT_EQ(dp.x >> 5, (dp.x + sp.width - 1) >> 5);
        EXPECT_EQ(dp.y >> 5, (dp.y + sp.height - 1) >> 5);
        EXPECT_EQ(dp.x - sp.left, p.x - r.left);
        EXPECT_EQ(dp.y - sp.top, p.y - r.top);
        for (int32_t y = sp.top; y < sp.top + sp.height; ++y)
          for (int32_t x = sp.left; x < sp.left + sp.width; ++x) ++covered[y * 130 + x];
      });
      // When the walk finds nothing to copy, r may describe nothing, so the coverage check is
      // skipped.
      if (!any) continue;
      for (int32_t y = 0; y < 140; ++y)
        for (int32_t x = 0; x < 130; ++x) {
          const bool inside = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
          // Every source pixel inside the clipped rectangle is covered exactly once and none
          // outside.
          ASSERT_EQ(covered[y * 130 + x], inside ? 1 : 0) << x << "," << y;
        }

      // From a flat image: cut at the store's borders in store coordinates.
      p = point;
      r = rect;
      // A flat image has no tiles, so only the store side is checked for cuts at tile borders.
      dest.WalkFromImageWith(SSize{130, 140}, p, r, [&](const TPoint& dp, const SRectWH& sp) {
        EXPECT_EQ(dp.x >> 5, (dp.x + sp.width - 1) >> 5);
        EXPECT_EQ(dp.y >> 5, (dp.y + sp.height - 1) >> 5);
        EXPECT_EQ(dp.x - sp.left, p.x - r.left);
      });
      // Into a flat image: cut at the store's borders in store coordinates.
      p = point;
      r = rect;
      source.WalkToImageWith(SSize{150, 120}, p, r, [&](const TPoint& dp, const SRectWH& sp) {
        EXPECT_EQ(sp.left >> 5, (sp.left + sp.width - 1) >> 5);
        EXPECT_EQ(sp.top >> 5, (sp.top + sp.height - 1) >> 5);
        EXPECT_EQ(dp.y - sp.top, p.y - r.top);
      });
    }
  }
}

// Edges move outward to multiples of 32: {40, 5, 100, 27} spans x 40..140 and y 5..32, which
// widens to 32..160 and 0..32, that is {32, 0, 128, 32}.
TEST_P(BlockImageTest, AlignRectToTilesWidensOutward) {
  struct Case {
    SRectWH in, out;
  };
  for (const Case& c : {Case{{0, 0, 1, 1}, {0, 0, 32, 32}}, Case{{31, 31, 2, 2}, {0, 0, 64, 64}},
                        Case{{32, 64, 32, 32}, {32, 64, 32, 32}}, Case{{40, 5, 100, 27}, {32, 0, 128, 32}}}) {
    SRectWH r = c.in;
    AlignRectToTiles(r);
    EXPECT_EQ(r, c.out);
  }
}

// Source tile 0 is committed by its pixel, source tile 1 stays a fill; destination tile 1 is
// committed by its own pixel so the copy must release it.
TEST_P(BlockImageTest, CopyTileMovesPixelsOrFill) {
  CBlockVMTC source(64, 32);
  CBlockVMTC dest(64, 32);
  ASSERT_TRUE(source.SetPixel(3, 4, 0xFF112233u));
  ASSERT_TRUE(dest.SetPixel(40, 4, 0xFF445566u));
  STileInfo& s0 = *source.GetTile(0, 0, false);
  STileInfo& s1 = *source.GetTile(1, 0, false);
  s1.fill = 0x80ABCDEFu;
  STileInfo& d0 = *dest.GetTile(0, 0, false);
  STileInfo& d1 = *dest.GetTile(1, 0, false);

  // Committed source onto an uncommitted tile: committed and copied.
  ASSERT_TRUE(dest.CopyTile(d0, s0));
  EXPECT_EQ(d0.committed, 1);
  EXPECT_EQ(dest.GetPixel(3, 4), 0xFF112233u);
  // The whole tile is copied, so the neighbouring pixel reads the source's default fill.
  EXPECT_EQ(dest.GetPixel(4, 4), 0x00FFFFFFu);
  // Uncommitted source onto a committed tile: released, reads the source's fill.
  ASSERT_TRUE(dest.CopyTile(d1, s1));
  EXPECT_EQ(d1.committed, 0);
  EXPECT_EQ(d1.fill, 0x80ABCDEFu);
  EXPECT_EQ(dest.GetPixel(40, 4), 0x80ABCDEFu);
  // Only destination tile 0 remains committed.
  EXPECT_EQ(dest.CommittedBytes(), 4096);
}

// With the commit refused the copy reports false and the destination tile keeps its fill and stays
// uncommitted.
TEST_P(BlockImageTest, CopyTileWithRefusedCommitLeavesTheDestination) {
  CBlockVMTC source(64, 32);
  CBlockVMTC dest(64, 32);
  ASSERT_TRUE(source.SetPixel(3, 4, 0xFF112233u));
  STileInfo& d0 = *dest.GetTile(0, 0, false);
  d0.fill = 0x11223344u;
  RefuseNextCommits(1);
  EXPECT_FALSE(dest.CopyTile(d0, *source.GetTile(0, 0, false)));
  EXPECT_EQ(d0.committed, 0);
  EXPECT_EQ(d0.fill, 0x11223344u);
  EXPECT_EQ(dest.GetPixel(3, 4), 0x11223344u);
  EXPECT_EQ(dest.CommittedBytes(), 0);
}

// Source 100 x 40 is 4 x 2 tiles and destination 60 x 70 is 2 x 3; only the 2 x 2 tiles both grids
// hold are copied, so pixels at x 60 and beyond are not checked.
TEST_P(BlockImageTest, CopyAllTilesCopiesTheSharedGrid) {
  CBlockVMTC source(100, 40);
  CBlockVMTC dest(60, 70);
  for (int32_t x = 0; x < 100; x += 10) source.SetPixel(x, 35, 0xFF000000u | static_cast<uint32_t>(x));
  SRectWH rect{0, 0, 32, 32};
  source.FillRect(rect, 0x40404040u);  // a whole tile: fill only
  ASSERT_TRUE(dest.CopyAllTiles(source));
  for (int32_t x = 0; x < 60; x += 10) EXPECT_EQ(dest.GetPixel(x, 35), 0xFF000000u | static_cast<uint32_t>(x));
  EXPECT_EQ(dest.GetPixel(5, 5), 0x40404040u);
  EXPECT_EQ(dest.CommittedBytes(), 2 * 4096);  // tiles (0,1) and (1,1)
}

// {45, 70, 50, 20} spans x 45..95 and y 70..90, which aligns to 32..96 and 64..96, so the undo
// store is 64 x 32.
TEST_P(BlockImageTest, CopyTilesRectRoundTripsAnAlignedRectangle) {
  // The pixel undo pattern: save the aligned rectangle at (0, 0), copy it back later.
  CBlockVMTC layer(200, 150);
  for (int32_t y = 0; y < 150; y += 3)
    for (int32_t x = 0; x < 200; x += 7) layer.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 256 + y));
  SRectWH changed{45, 70, 50, 20};
  SRectWH aligned = changed;
  AlignRectToTiles(aligned);
  CBlockVMTC undo(aligned.width, aligned.height);
  TPoint origin{0, 0};
  SRectWH saveRect = aligned;
  ASSERT_TRUE(undo.CopyTilesFrom(layer, origin, saveRect));
  EXPECT_EQ(saveRect, aligned);

  SRectWH wipe{0, 0, 200, 150};
  // The wipe sets every pixel to 0, so after the copy back only the aligned rectangle reads the
  // saved pixels, unwritten ones there reading the default fill.
  layer.FillRect(wipe, 0x00000000u);
  TPoint back{aligned.left, aligned.top};
  SRectWH all{0, 0, aligned.width, aligned.height};
  ASSERT_TRUE(layer.CopyTilesFrom(undo, back, all));
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const bool inside = x >= aligned.left && x < aligned.left + aligned.width && y >= aligned.top &&
                          y < aligned.top + aligned.height;
      const uint32_t want =
          !inside ? 0u
                  : (y % 3 == 0 && x % 7 == 0 ? 0xFF000000u | static_cast<uint32_t>(x * 256 + y) : 0x00FFFFFFu);
      ASSERT_EQ(layer.GetPixel(x, y), want) << x << "," << y;
    }
}

// Destination x 5 and source x 0 sit at different offsets inside their tiles, so whole tiles
// cannot be moved and nothing is done.
TEST_P(BlockImageTest, CopyTilesRectRefusesAnUnalignedDestination) {
  CBlockVMTC source(64, 64);
  CBlockVMTC dest(64, 64);
  source.SetPixel(1, 1, 0xFF0000FFu);
  TPoint point{5, 0};
  SRectWH rect{0, 0, 32, 32};
  EXPECT_FALSE(dest.CopyTilesFrom(source, point, rect));
  EXPECT_EQ(dest.CommittedBytes(), 0);
  // Same phase on both sides is fine: (37, 0) from (5, 0) moves tile 0 onto tile 1.
  point = {37, 0};
  rect = {5, 0, 10, 10};
  // 37 and 5 are both 5 past a tile border; the rectangle aligns to {0, 0, 32, 32} and the point
  // moves by the same 5 to 32, so source (1, 1) lands at (33, 1).
  EXPECT_TRUE(dest.CopyTilesFrom(source, point, rect));
  EXPECT_EQ(dest.GetPixel(33, 1), 0xFF0000FFu);
  EXPECT_EQ(point, (TPoint{32, 0}));
}

TEST_P(BlockImageTest, CopyTilesRectSkipsTilesOutsideTheDestinationGrid) {
  // A source larger than the destination: only the tiles both grids hold are copied.
  CBlockVMTC source(96, 96);
  CBlockVMTC dest(40, 40);  // 2 x 2 tiles
  for (int32_t y = 0; y < 96; y += 16)
    for (int32_t x = 0; x < 96; x += 16) source.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x + y));
  TPoint point{32, 32};
  // The 8 x 8 rectangle aligns to source tile 0, moved onto destination tile (1, 1); source pixel
  // (16, 16), value 32, lands at (48, 48).
  SRectWH rect{0, 0, 8, 8};  // aligned to one whole tile
  ASSERT_TRUE(dest.CopyTilesFrom(source, point, rect));
  EXPECT_EQ(dest.GetPixel(32, 32), 0xFF000000u);
  EXPECT_EQ(dest.GetPixel(48, 48), 0xFF000000u | 32u);
  // From the origin: clipped to 40 x 40, aligned to 2 x 2 tiles.
  point = {0, 0};
  rect = {0, 0, 96, 96};
  ASSERT_TRUE(dest.CopyTilesFrom(source, point, rect));
  EXPECT_EQ(dest.GetPixel(16, 16), 0xFF000000u | 32u);
  EXPECT_EQ(dest.CommittedBytes(), 4 * 4096);
}

// Moving tiles one column right within the same store: each tile must end up with its left
// neighbour's old pixels, so every tile is read before it is overwritten; tile 0 is outside the
// destination and keeps its own.
TEST_P(BlockImageTest, CopyTilesRectWithinOneStoreReadsBeforeWriting) {
  CBlockVMTC store(128, 32);
  for (int32_t c = 0; c < 4; ++c) store.SetPixel(c * 32, 0, 0xFF000000u | static_cast<uint32_t>(c));
  TPoint point{32, 0};
  SRectWH rect{0, 0, 96, 32};
  ASSERT_TRUE(store.CopyTilesFrom(store, point, rect));
  EXPECT_EQ(store.GetPixel(0, 0), 0xFF000000u);
  for (int32_t c = 1; c < 4; ++c)
    EXPECT_EQ(store.GetPixel(c * 32, 0), 0xFF000000u | static_cast<uint32_t>(c - 1));
}

// Moving tiles within one store: committed and uncommitted tiles alternate, so a destination's
// source is itself a destination. Without memory for the move nothing changes.
TEST_P(BlockImageTest, CopyTilesRectWithinOneStoreMovesFillsAndPixels) {
  // Tiles 0 and 2 are committed by pixels, tiles 1 and 3 hold only fills.
  CBlockVMTC store(128, 32);
  ASSERT_TRUE(store.SetPixel(1, 1, 0xFF000001u));
  ASSERT_TRUE(store.SetPixel(65, 1, 0xFF000003u));
  store.GetTile(1, 0, false)->fill = 0x80000002u;
  store.GetTile(3, 0, false)->fill = 0x80000004u;
  std::vector<uint32_t> before;
  for (int32_t x = 0; x < 128; ++x) before.push_back(store.GetPixel(x, 1));
  for (const bool refuse : {true, false}) {
    // The move needs two new commits, for tiles 1 and 3 whose sources are committed, and the first
    // budget allows one, so nothing may change; the second pass, with budget 0, goes through as
    // its success shows.
    SetCommitBudget(refuse ? CommittedBytesTotal() + 4096 : 0);
    TPoint point{32, 0};
    SRectWH rect{0, 0, 96, 32};
    EXPECT_EQ(store.CopyTilesFrom(store, point, rect), !refuse);
    if (refuse) {
      for (int32_t x = 0; x < 128; ++x) ASSERT_EQ(store.GetPixel(x, 1), before[x]) << x;
      EXPECT_EQ(store.CommittedBytes(), 2 * 4096);
    }
  }
  EXPECT_EQ(store.GetPixel(33, 1), 0xFF000001u);
  EXPECT_EQ(store.GetPixel(65, 1), 0x80000002u);
  EXPECT_EQ(store.GetTile(2, 0, false)->committed, 0);  // its source was a fill
  EXPECT_EQ(store.GetPixel(97, 1), 0xFF000003u);
  EXPECT_EQ(store.GetPixel(1, 1), 0xFF000001u);
  // Tiles 0, 1 and 3 are committed: tile 0 keeps its pixels, tile 2 took a fill and was released.
  EXPECT_EQ(store.CommittedBytes(), 3 * 4096);
}

TEST_P(BlockImageTest, SetSizeReleasesEverything) {
  CBlockVMTC store(100, 100);
  const uint64_t before = CommittedBytesTotal();
  // The diagonal pixels fall in tiles (0, 0) for 0..30, (1, 1) for 40..60 and (2, 2) for 70..90.
  for (int32_t i = 0; i < 100; i += 10) store.SetPixel(i, i, 0xFF000000u);
  EXPECT_EQ(store.CommittedBytes(), 3 * 4096);  // the diagonal tiles
  EXPECT_EQ(CommittedBytesTotal(), before + 3 * 4096);
  ASSERT_TRUE(store.SetSize(50, 70));
  EXPECT_EQ(store.CommittedBytes(), 0);
  EXPECT_EQ(CommittedBytesTotal(), before);
  EXPECT_EQ(store.Width(), 50);
  // 70 rows need ceil(70/32) = 3 tile rows.
  EXPECT_EQ(store.TilesDown(), 3);
  EXPECT_EQ(store.GetPixel(10, 10), 0x00FFFFFFu);
  EXPECT_FALSE(store.SetSize(0, 5));
  EXPECT_FALSE(store.IsValid());
}

TEST_P(BlockImageTest, ByteStoreFillsAndCopiesWithItsOwnGeometry) {
  TByteStore a(130, 70);
  TByteStore b(130, 70);
  // The fill set before the commit is written into the new memory by TByteStore's CommitTile.
  a.GetTile(1, 0, false)->fill = 9;
  ASSERT_NE(a.GetTile(1, 0, true), nullptr);
  EXPECT_EQ(a.Read(100, 10), 9);
  *a.PixelPtr(100, 10, false) = 200;
  ASSERT_TRUE(b.CopyAllTiles(a));
  EXPECT_EQ(b.Read(100, 10), 200);
  EXPECT_EQ(b.Read(101, 10), 9);
  // Only tile 1 of the source is committed, so the copy commits one 4096-byte byte tile.
  EXPECT_EQ(b.CommittedBytes(), 4096);
}

// Tile copies align the rectangle to the store's own tiles: a 64-pixel tile whose rectangle
// starts inside its second half is still copied.
TEST_P(BlockImageTest, CopyTilesRectAlignsToTheStoresOwnTiles) {
  TByteStore a(200, 100);
  TByteStore b(200, 100);
  for (int32_t c = 0; c < 4; ++c) {
    // Each tile gets fill 10 + c and, once committed, one pixel 100 + c at (c * 64 + 1, 1).
    a.GetTile(c, 0, false)->fill = static_cast<uint32_t>(10 + c);
    ASSERT_NE(a.GetTile(c, 0, true), nullptr);
    *a.PixelPtr(c * 64 + 1, 1, false) = static_cast<uint8_t>(100 + c);
  }
  TPoint point{70, 0};
  SRectWH rect{70, 0, 10, 10};  // inside tile 1, at 6 past its border
  // 70..80 lies inside tile 1, which aligns to 64..128; the point moves back by the same 6 to 64.
  ASSERT_TRUE(b.CopyTilesRect(a, point, rect));
  EXPECT_EQ(rect, (SRectWH{64, 0, 64, 64}));
  EXPECT_EQ(point, (TPoint{64, 0}));
  EXPECT_EQ(b.Read(65, 1), 101);
  EXPECT_EQ(b.Read(127, 63), 11);
  EXPECT_EQ(b.Read(1, 1), 0);  // tile 0 untouched
  point = {40, 0};
  rect = {40, 0, 50, 10};  // from tile 0 into tile 1
  ASSERT_TRUE(b.CopyTilesRect(a, point, rect));
  // 40..90 crosses the border at 64, so both tiles 0 and 1 are copied.
  EXPECT_EQ(rect, (SRectWH{0, 0, 128, 64}));
  EXPECT_EQ(b.Read(1, 1), 100);
  EXPECT_EQ(b.CommittedBytes(), 2 * 4096);
}

// A copy of tiles whose commits are refused part-way changes nothing.
TEST_P(BlockImageTest, TileCopiesAreAllOrNothing) {
  CBlockVMTC source(96, 64);
  CBlockVMTC dest(96, 64);
  // One pixel in each of the source's 3 x 2 tiles commits all six.
  for (int32_t y = 0; y < 64; y += 32)
    for (int32_t x = 0; x < 96; x += 32)
      ASSERT_TRUE(source.SetPixel(x + 1, y + 1, 0xFF000000u | static_cast<uint32_t>(x + y)));
  SRectWH left{0, 0, 32, 64};
  // The left column's two tiles take fills only; SetPixel(90, 60) commits tile (2, 1).
  ASSERT_TRUE(dest.FillRect(left, 0x80102030u));  // fills only
  ASSERT_TRUE(dest.SetPixel(90, 60, 0xFF0000FFu));
  auto snapshot = [&] {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 96; ++x) pixels.push_back(dest.GetPixel(x, y));
    return pixels;
  };
  const std::vector<uint32_t> before = snapshot();
  const int64_t committed = dest.CommittedBytes();

  // The five destination tiles not yet committed would each need a commit, and the budget allows
  // two; both copies must fail without changing any pixel or fill.
  SetCommitBudget(CommittedBytesTotal() + 2 * 4096);  // two of the five commits go through
  EXPECT_FALSE(dest.Assign(source));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(dest.CommittedBytes(), committed);
  EXPECT_EQ(dest.GetTile(0, 1, false)->fill, 0x80102030u);
  TPoint point{0, 0};
  SRectWH rect{0, 0, 96, 64};
  EXPECT_FALSE(dest.CopyTilesFrom(source, point, rect));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(dest.CommittedBytes(), committed);
  SetCommitBudget(0);

  ASSERT_TRUE(dest.Assign(source));
  // Pixel (65, 33) is the one written at x + 1, y + 1 for x = 64, y = 32, so it holds 64 + 32 =
  // 96.
  EXPECT_EQ(dest.GetPixel(65, 33), 0xFF000000u | 96u);
  EXPECT_EQ(dest.CommittedBytes(), 6 * 4096);
}

// The reservation of a store beyond about 23170 x 23170 pixels needs more than 31 bits.
TEST(BlockImageLargeTest, ReservationBeyondInt32) {
  ResetAddressSpaceSettings();
  // 23200 / 32 = 725 tiles each way, and 725 * 725 * 4096 bytes exceeds INT32_MAX.
  CBlockVMTC store(23200, 23200);
  ASSERT_TRUE(store.IsValid());
  const uint64_t tiles = 725ull * 725ull;
  EXPECT_EQ(store.ReservedBytes(), tiles * 4096ull);
  EXPECT_GT(store.ReservedBytes(), uint64_t{INT32_MAX});
  EXPECT_EQ(store.CommittedBytes(), 0);
  ASSERT_TRUE(store.SetPixel(23199, 23199, 0xFF010203u));
  const STileInfo* last = store.GetTile(724, 724);
  // The block address is computed in 64 bits: the last tile starts (tiles - 1) * 4096 bytes past
  // the base.
  EXPECT_EQ(last->block, store.ReservedBase() + (tiles - 1) * 4096ull);
  EXPECT_EQ(store.GetPixel(23199, 23199), 0xFF010203u);
  EXPECT_EQ(store.CommittedBytes(), 4096);
}

// Resident memory really drops when Compact releases tiles.
int64_t ResidentBytes() {
  // The second field of /proc/self/statm is resident pages; -1 means the count could not be read.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<int64_t>(resident) * static_cast<int64_t>(SystemPageSize()) : -1;
}

TEST(BlockImageResidentTest, CompactGivesMemoryBack) {
  ResetAddressSpaceSettings();
  // With the pool at zero, released pages go back to the system, so resident memory can be seen to
  // drop.
  SetTilePoolBytes(0);  // the pages go back to the system, not to the pool
  if (ResidentBytes() < 0) GTEST_SKIP() << "no /proc/self/statm";
  // 2048 / 32 = 64 tiles each way, 4096 tiles of 4096 bytes.
  CBlockVMTC store(2048, 2048);  // 4096 tiles, 16 MB when all committed
  ASSERT_TRUE(store.IsValid());
  const int64_t empty = ResidentBytes();
  // One pixel per 32-pixel step puts one write in every tile, committing all of them.
  for (int32_t y = 0; y < 2048; y += 32)
    for (int32_t x = 0; x < 2048; x += 32)
      ASSERT_TRUE(store.SetPixel(x + 1, y + 2, 0xFF000000u | static_cast<uint32_t>(x)));
  EXPECT_EQ(store.CommittedBytes(), int64_t{16} << 20);
  const int64_t full = ResidentBytes();
  // At least 12 MiB of the 16 MiB committed must show up as resident.
  EXPECT_GE(full - empty, int64_t{12} << 20);  // the pages are really there
  for (int32_t y = 0; y < 2048; y += 32)
    for (int32_t x = 0; x < 2048; x += 32) store.SetPixel(x + 1, y + 2, 0x00FFFFFFu);
  EXPECT_EQ(store.Compact(), 4096);
  EXPECT_EQ(store.CommittedBytes(), 0);
  const int64_t after = ResidentBytes();
  EXPECT_GE(full - after, int64_t{12} << 20);
  ResetAddressSpaceSettings();
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// Pages from the pool (a store compacted, a store freed) read exactly as fresh ones: every byte
// of every committed tile, the parts past the picture's edge included (the file writer packs
// whole tiles), is what a store on fresh memory holds after the same writes.
class PooledPagesTest : public ::testing::Test {
 protected:
  // The pool starts empty for each test, and a junk pattern is set for retired tiles so any stale
  // bytes left on reused pages would differ from fresh ones in the comparison.
  void SetUp() override {
    ResetAddressSpaceSettings();
    ReleaseKeptTileRanges();
    SetRetiredTileJunk(0xDEADBEEFu);
  }
  void TearDown() override {
    ResetAddressSpaceSettings();
    ReleaseKeptTileRanges();
  }
  // A few pixels written into every other tile, and a whole row of one colour.
  static void Paint(CBlockVMTC& store) {
    // Steps of 64 put a pixel in every other 32-pixel tile; the bottom row is written pixel by
    // pixel.
    for (int32_t y = 3; y < store.Height(); y += 64)
      for (int32_t x = 5; x < store.Width(); x += 64) ASSERT_TRUE(store.SetPixel(x, y, 0x80102030u + uint32_t(x)));
    for (int32_t x = 0; x < store.Width(); ++x) ASSERT_TRUE(store.SetPixel(x, store.Height() - 1, 0xFF00FF00u));
  }
  // For each tile its committed flag and, when committed, its whole block, the overhang past the
  // picture included.
  static std::vector<uint8_t> Bytes(const CBlockVMTC& store) {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < store.TileCount(); ++i) {
      const STileInfo& t = store.TileByIndex(i);
      out.push_back(t.committed);
      if (t.committed) out.insert(out.end(), t.block, t.block + t.byteSize());
    }
    return out;
  }
};

TEST_F(PooledPagesTest, StoresOnPooledPagesHoldTheBytesOfStoresOnFreshOnes) {
  struct Shape {
    int32_t width, height;
  };
  for (const Shape freed : {Shape{300, 200}, Shape{100, 70}}) {
    for (const Shape made : {Shape{300, 200}, Shape{130, 90}, Shape{500, 333}}) {
      SCOPED_TRACE(testing::Message() << freed.width << "x" << freed.height << " -> " << made.width << "x"
                                      << made.height);
      // With the pool off the fresh store's pages come straight from the system.
      SetTilePoolBytes(0);
      CBlockVMTC fresh(made.width, made.height);
      ASSERT_TRUE(fresh.IsValid());
      Paint(fresh);
      // The pool is turned on before the old store is freed, so its range is kept.
      SetTilePoolBytes(kTilePoolDefaultBytes);
      {
        CBlockVMTC old(freed.width, freed.height);
        ASSERT_TRUE(old.IsValid());
        // Writing every pixel commits every tile of the old store, so the whole range carries its
        // bytes into the pool.
        for (int32_t y = 0; y < freed.height; ++y)
          for (int32_t x = 0; x < freed.width; ++x) ASSERT_TRUE(old.SetPixel(x, y, 0x12345678u));
      }
      ASSERT_EQ(KeptTileRanges(), 1);
      const uint64_t reused = ReusedTilePages();
      CBlockVMTC pooled(made.width, made.height);
      ASSERT_TRUE(pooled.IsValid());
      // A range cut for a smaller store keeps its rest (the old store's tiles past the cut).
      const auto tiles = [](const Shape& s) { return ((s.width + 31) / 32) * ((s.height + 31) / 32); };
      // Freed 300 x 200 holds 10 * 7 = 70 tiles: made 130 x 90 needs 5 * 3 = 15 and leaves a rest,
      // while 300 x 200 uses it all and 500 x 333 needs 16 * 11 = 176, too many, so nothing is
      // left kept.
      EXPECT_EQ(KeptTileRanges(), tiles(freed) > tiles(made) ? 1 : 0);
      Paint(pooled);
      // The reuse counter rising shows the pooled store really got pages from the pool.
      EXPECT_GT(ReusedTilePages(), reused);
      EXPECT_EQ(Bytes(pooled), Bytes(fresh));
      // Compacted in place: the blank tiles' pages retired, then written again.
      for (CBlockVMTC* s : {&fresh, &pooled}) {
        // Clearing the bottom row to 0 changes tiles that then go back through Compact before
        // Paint writes again.
        for (int32_t x = 0; x < made.width; ++x) ASSERT_TRUE(s->SetPixel(x, made.height - 1, 0));
        s->Compact();
        Paint(*s);
      }
      EXPECT_EQ(Bytes(pooled), Bytes(fresh));
      // Emptying the pool makes each combination start without kept ranges.
      ReleaseKeptTileRanges();
    }
  }
}

}  // namespace
}  // namespace tf

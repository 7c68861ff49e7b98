// The tile table written page by page: blank stores hold almost nothing, whole-store work leaves
// untouched pages untouched, and tiles first seen late read exactly as if they had been there.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/Stream.h"
#include "raster/BlockChunk.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/BlockVMTCRows.h"
#include "raster/FlatImage.h"
#include "support/GuardModeTest.h"

namespace tf {
namespace {

// A blank store's table: the page of memory holding the first page of records, the one holding
// its directory word, and the first views.
constexpr int64_t kBlankTableBytes = 16 * 1024 + 2 * 4096;

class BlockTableTest : public test::GuardModeTest {};

INSTANTIATE_TEST_SUITE_P(Guard, BlockTableTest, ::testing::Bool(), test::GuardModeName("On", "Off"));

// The first tile (column, row) of every page of the table, in page order.
std::vector<TPoint> PageCorners(const CBlockImage& store) {
  std::vector<TPoint> corners;
  for (int32_t r = 0; r < store.TilesDown(); r += kPageDown)
    for (int32_t c = 0; c < store.TilesAcross(); c += kPageAcross) corners.push_back({c, r});
  return corners;
}

// The view of a table record, made when first asked for.
const CDibCore* ViewOf(const CBlockImage& store, const STileInfo& t) {
  if (const auto* layer = dynamic_cast<const CBlockVMTC*>(&store)) return layer->TileView(t);
  if (const auto* mask = dynamic_cast<const CBlockVCH*>(&store)) return mask->TileView(t);
  return nullptr;
}

// Pages of the table written so far.
int32_t TouchedPages(const CBlockImage& store) {
  int32_t pages = 0;
  for (const TPoint p : PageCorners(store)) pages += store.TileTouched(p.x, p.y) ? 1 : 0;
  return pages;
}

TEST_P(BlockTableTest, BlankLargeStoresHoldNoTableUntilUsed) {
  struct Case {
    int32_t side;
    bool bytes;
  };
  for (const Case c : {Case{10000, false}, Case{10000, true}, Case{16384, false}, Case{20000, true}}) {
    SCOPED_TRACE(testing::Message() << c.side << (c.bytes ? " 8-bit" : " 32-bit"));
    std::unique_ptr<CBlockImage> store;
    if (c.bytes)
      store = std::make_unique<CBlockVCH>(c.side, c.side);
    else
      store = std::make_unique<CBlockVMTC>(c.side, c.side);
    ASSERT_TRUE(store->IsValid());
    EXPECT_EQ(TouchedPages(*store), 1);
    EXPECT_LE(store->TableResidentBytes(), kBlankTableBytes);

    // Whole-store walks answer for untouched pages without writing them.
    TRect bounds;
    if (c.bytes) {
      auto& mask = static_cast<CBlockVCH&>(*store);
      EXPECT_FALSE(mask.GetNonZeroBounds(bounds));
      EXPECT_FALSE(BlockContentBounds(mask, bounds));
      EXPECT_EQ(mask.Compact(), 0);
      CBlockVCH copy;
      ASSERT_TRUE(copy.CreateCopy(mask));
      EXPECT_LE(copy.TableResidentBytes(), kBlankTableBytes);
      MemoryStream stream;
      ASSERT_EQ(WriteMaskBlocks(stream, mask), 0);
      CBlockVCH read(c.side, c.side);
      ASSERT_TRUE(stream.SetPosition(0));
      ASSERT_EQ(ReadMaskBlocks(stream, read, read.TilesAcross(), read.TilesDown()), 0);
      EXPECT_LE(read.TableResidentBytes(), kBlankTableBytes);
      EXPECT_EQ(read.GetPixel(c.side - 1, c.side - 1), 0);
    } else {
      auto& layer = static_cast<CBlockVMTC&>(*store);
      EXPECT_EQ(layer.UpdateContentRects(), 0);
      EXPECT_FALSE(BlockVisibleBounds(layer, bounds));
      EXPECT_EQ(layer.Compact(), 0);
      CBlockVMTC copy(layer);
      ASSERT_TRUE(copy.IsValid());
      EXPECT_LE(copy.TableResidentBytes(), kBlankTableBytes);
      CBlockVMTC other(c.side, c.side);
      EXPECT_TRUE(other.CopyAllFrom(layer));  // fills onto fills
      EXPECT_LE(other.TableResidentBytes(), kBlankTableBytes);
      MemoryStream stream;
      ASSERT_EQ(WriteLayerBlocks(stream, layer), 0);
      CBlockVMTC read(c.side, c.side);
      ASSERT_TRUE(stream.SetPosition(0));
      ASSERT_EQ(ReadLayerBlocks(stream, read, read.TilesAcross(), read.TilesDown()), 0);
      EXPECT_LE(read.TableResidentBytes(), kBlankTableBytes);
      EXPECT_EQ(read.GetPixel(c.side - 1, c.side - 1), CBlockVMTC::kDefaultFill);
    }
    // So do reads.
    for (int32_t d = 0; d < c.side; d += 97) {
      if (c.bytes) {
        ASSERT_EQ(static_cast<CBlockVCH&>(*store).GetPixel(d, c.side - 1 - d), 0);
      } else {
        ASSERT_EQ(static_cast<CBlockVMTC&>(*store).GetPixel(d, c.side - 1 - d), CBlockVMTC::kDefaultFill);
      }
    }
    if (c.bytes) {
      TChannel part(300, 200);
      ASSERT_TRUE(static_cast<CBlockVCH&>(*store).CopyAllToChannel(part, -c.side + 300, -c.side + 200, false));
      EXPECT_EQ(part.GetPixel(0, 0), 0);
    } else {
      TMTC part(300, 200);
      ASSERT_TRUE(
          static_cast<CBlockVMTC&>(*store).CopyAllToImage(part, -c.side + 300, -c.side + 200, 255, false));
      EXPECT_EQ(*part.Pixel(0, 0), CBlockVMTC::kDefaultFill);
    }
    EXPECT_EQ(TouchedPages(*store), 1);
    EXPECT_LE(store->TableResidentBytes(), kBlankTableBytes);

    // A dab in the middle costs the pages of the tiles it meets, not the store's size.
    const int32_t middle = c.side / 2;
    for (int32_t y = middle - 40; y < middle + 40; y += 8)
      for (int32_t x = middle - 40; x < middle + 40; x += 8) {
        if (c.bytes)
          ASSERT_TRUE(static_cast<CBlockVCH&>(*store).SetPixel(x, y, 0x80));
        else
          ASSERT_TRUE(static_cast<CBlockVMTC&>(*store).SetPixel(x, y, 0xFF102030u));
      }
    EXPECT_LE(TouchedPages(*store), 1 + 16);
    EXPECT_LE(store->TableResidentBytes(), kBlankTableBytes + 16 * 16 * 1024);
  }
}

TEST_P(BlockTableTest, TilesFirstSeenLateReadAsBuilt) {
  // 94 x 4 tiles: 24 pages, the last ones short of columns; the right and bottom tiles clipped.
  // The mask: 47 x 4 tiles of 64 pixels, 12 pages, the last ones short of columns.
  CBlockVMTC layer(3000, 100);
  CBlockVCH mask(3000, 200);
  ASSERT_TRUE(layer.IsValid());
  ASSERT_TRUE(mask.IsValid());
  for (CBlockImage* store : std::vector<CBlockImage*>{&layer, &mask}) {
    const uint32_t fill = store == &layer ? CBlockVMTC::kDefaultFill : 0u;
    const int32_t side = store->TileSize();
    // Peeks never write a page.
    for (int32_t i = 0; i < store->TileCount(); ++i) {
      EXPECT_FALSE(store->TileCommittedAt(i));
      EXPECT_EQ(store->TileFillAt(i), fill);
    }
    EXPECT_EQ(TouchedPages(*store), 1);
    // Touch the tiles from the last backwards: every record as the table had built it at once.
    for (int32_t i = store->TileCount() - 1; i >= 0; --i) {
      const STileInfo& t = store->TileByIndex(i);
      const int32_t c = i % store->TilesAcross(), r = i / store->TilesAcross();
      ASSERT_EQ(t.column, c);
      ASSERT_EQ(t.row, r);
      ASSERT_EQ(t.pixelX(), c * side);
      ASSERT_EQ(t.pixelY(), r * side);
      ASSERT_EQ(t.tileWidth(), side);  // the full size at the edges too
      ASSERT_EQ(t.tileHeight(), side);
      ASSERT_EQ(t.byteSize(), 4096);
      ASSERT_EQ(t.clippedWidth, std::min(side, store->Width() - c * side));
      ASSERT_EQ(t.clippedHeight, std::min(side, store->Height() - r * side));
      ASSERT_EQ(t.block, store->ReservedBase() + size_t{4096} * i);
      ASSERT_EQ(t.fill, fill);
      ASSERT_EQ(t.committed, 0);
      ASSERT_NE(ViewOf(*store, t), nullptr);
      ASSERT_EQ(ViewOf(*store, t)->Bits(), t.block);
      ASSERT_EQ(store->GetTile(c, r, false), &t);
    }
  }
}

TEST_P(BlockTableTest, WholeStoreFillsReachUntouchedTiles) {
  CBlockVMTC layer(3000, 100);
  ASSERT_TRUE(layer.IsValid());
  ASSERT_TRUE(layer.SetPixel(40, 10, 0xFF000000u));  // one committed tile on page 0
  ASSERT_TRUE(layer.FillAll(0xFF112233u));
  EXPECT_EQ(TouchedPages(layer), 1);
  EXPECT_EQ(layer.ContentRects().count, 1);
  EXPECT_EQ(layer.ContentRects().rects[0], (TRect{0, 0, 3000, 100}));
  TRect bounds;
  ASSERT_TRUE(BlockVisibleBounds(layer, bounds));
  EXPECT_EQ(bounds, (TRect{0, 0, 3008, 128}));

  // A whole-store uniform write changes the untouched tiles' fill without their pages.
  ASSERT_TRUE(layer.SetAlphaAll(0x40));
  EXPECT_EQ(TouchedPages(layer), 1);
  // A part of the store: the tiles it covers wholly take the fill on their own pages.
  SRectWH part{1000, 0, 1001, 70};
  ASSERT_TRUE(layer.XorRect(part, 0x00FF0000u));
  for (int32_t y = 0; y < 100; y += 3)
    for (int32_t x = 0; x < 3000; x += 7) {
      const bool inPart = x >= 1000 && x < 2001 && y < 70;
      ASSERT_EQ(layer.GetPixel(x, y), inPart ? 0x40EE2233u : 0x40112233u) << x << "," << y;
    }
  // The file keeps what the untouched pages read as.
  MemoryStream stream;
  ASSERT_EQ(WriteLayerBlocks(stream, layer), 0);
  CBlockVMTC read(3000, 100);
  ASSERT_TRUE(stream.SetPosition(0));
  ASSERT_EQ(ReadLayerBlocks(stream, read, read.TilesAcross(), read.TilesDown()), 0);
  for (int32_t y = 0; y < 100; y += 5)
    for (int32_t x = 0; x < 3000; x += 11) ASSERT_EQ(read.GetPixel(x, y), layer.GetPixel(x, y)) << x << "," << y;

  CBlockVCH mask(3000, 200);
  ASSERT_TRUE(mask.XorAll(0xFF));
  EXPECT_EQ(TouchedPages(mask), 1);
  EXPECT_EQ(mask.GetPixel(2999, 199), 0xFF);
  ASSERT_TRUE(mask.GetNonZeroBounds(bounds));
  EXPECT_EQ(bounds, (TRect{0, 0, 3000, 200}));
  ASSERT_TRUE(BlockContentBounds(mask, bounds));
  EXPECT_EQ(bounds, (TRect{0, 0, 3008, 256}));
  EXPECT_EQ(mask.TileByIndex(mask.TileCount() - 1).fill, 0xFFu);
}

// Two stores read alike: every tile committed or not with the same fill, every pixel, the
// content rectangles.
void ExpectSameStores(const CBlockVMTC& a, const CBlockVMTC& b) {
  ASSERT_EQ(a.CommittedTileCount(), b.CommittedTileCount());
  for (int32_t r = 0; r < a.TilesDown(); ++r)
    for (int32_t c = 0; c < a.TilesAcross(); ++c) {
      ASSERT_EQ(a.TileCommittedAt(c, r), b.TileCommittedAt(c, r)) << c << "," << r;
      if (!a.TileCommittedAt(c, r)) {
        ASSERT_EQ(a.TileFillAt(c, r), b.TileFillAt(c, r)) << c << "," << r;
      }
    }
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
  ASSERT_EQ(a.ContentRects().count, b.ContentRects().count);
  for (int32_t i = 0; i < a.ContentRects().count; ++i) EXPECT_EQ(a.ContentRects().rects[i], b.ContentRects().rects[i]);
}

// A uniform write over the whole store goes by the touched pages alone (the untouched fill
// answers for the rest) and leaves the store as the same write in two parts, which walks every
// piece (cut at a tile border): committed tiles, tiles with their own fill, edge tiles, pages
// written ahead of a walk.
TEST_P(BlockTableTest, WholeStoreUniformWritesMatchTheSameWriteInParts) {
  constexpr int32_t kWidth = 700, kHeight = 300;  // edge tiles of 28 x 12 pixels
  const auto prepare = [](CBlockVMTC& s) {
    ASSERT_TRUE(s.IsValid());
    ASSERT_TRUE(s.SetPixel(5, 5, 0xFF102030u));
    ASSERT_TRUE(s.SetPixel(kWidth - 1, kHeight - 1, 0x80FFFFFFu));
    ASSERT_TRUE(s.SetPixel(kWidth - 1, 3, 0u));
    SRectWH part{96, 64, 200, 100};  // whole tiles take a fill, the rim's tiles are committed
    ASSERT_TRUE(s.XorRect(part, 0x44000000u));
    for (int32_t c = 0; c < s.TilesAcross(); ++c) ASSERT_NE(s.GetTile(c, 5, false), nullptr);
  };
  using Write = std::function<bool(CBlockVMTC&, SRectWH&)>;
  const std::pair<const char*, Write> writes[] = {
      {"fill", [](CBlockVMTC& s, SRectWH& r) { return s.FillRect(r, 0x80402010u); }},
      {"colour", [](CBlockVMTC& s, SRectWH& r) { return s.SetColorRect(r, 0x00A0B0C0u); }},
      {"alpha", [](CBlockVMTC& s, SRectWH& r) { return s.SetAlphaRect(r, 0x7F); }},
      {"clear alpha", [](CBlockVMTC& s, SRectWH& r) { return s.SetAlphaRect(r, 0); }},
      {"xor", [](CBlockVMTC& s, SRectWH& r) { return s.XorRect(r, 0x01020304u); }},
      {"masked", [](CBlockVMTC& s, SRectWH& r) { return s.MaskedFillRect(r, 0xFF00FF00u, 0x12345678u); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    CBlockVMTC whole(kWidth, kHeight), parts(kWidth, kHeight);
    prepare(whole);
    prepare(parts);
    SRectWH all{-10, -20, kWidth + 50, kHeight + 60};
    ASSERT_TRUE(write(whole, all));
    EXPECT_EQ(all, (SRectWH{0, 0, kWidth, kHeight}));  // clipped in place, as every walk does
    SRectWH top{0, 0, kWidth, 160}, bottom{0, 160, kWidth, kHeight - 160};  // cut at a tile border
    ASSERT_TRUE(write(parts, top));
    ASSERT_TRUE(write(parts, bottom));
    ExpectSameStores(whole, parts);
  }

  CBlockVCH whole(kWidth, kHeight), parts(kWidth, kHeight);
  for (CBlockVCH* s : {&whole, &parts}) {
    ASSERT_TRUE(s->SetPixel(kWidth - 1, kHeight - 1, 0x80));
    SRectWH part{100, 10, 300, 200};
    ASSERT_TRUE(s->FillRect(part, 0x33));
  }
  SRectWH all{0, 0, kWidth, kHeight};
  ASSERT_TRUE(whole.XorRect(all, 0xF0));
  SRectWH left{0, 0, 384, kHeight}, right{384, 0, kWidth - 384, kHeight};
  ASSERT_TRUE(parts.XorRect(left, 0xF0));
  ASSERT_TRUE(parts.XorRect(right, 0xF0));
  EXPECT_EQ(whole.CommittedTileCount(), parts.CommittedTileCount());
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(whole.GetPixel(x, y), parts.GetPixel(x, y)) << x << "," << y;
}

// The neutral fills of a new layer and the alpha a command gives it, over a store of the largest
// size with a few tiles written: the walks look at the tiles of the written pages, not at the
// half million tiles of the grid.
TEST_P(BlockTableTest, WholeStoreUniformWritesVisitTheWrittenPagesAlone) {
  constexpr int32_t kSide = 23000;
  CBlockVMTC layer(kSide, kSide);
  ASSERT_TRUE(layer.IsValid());
  ASSERT_TRUE(layer.SetPixel(40, 40, 0xFF000000u));
  ASSERT_TRUE(layer.SetPixel(kSide - 1, kSide - 1, 0xFF000000u));
  const int64_t before = TileVisits();
  ASSERT_TRUE(layer.SetColorAll(0x00808080u));
  ASSERT_TRUE(layer.SetAlphaAll(0));
  SRectWH canvas{0, 0, 640, 480};
  ASSERT_TRUE(layer.FillRect(canvas, 0x00808080u));
  ASSERT_TRUE(layer.XorAll(0xFF000000u));
  ASSERT_TRUE(layer.FillAll(0x00FFFFFFu));
  ASSERT_TRUE(layer.SetAlphaAll(0xFF));
  EXPECT_EQ(layer.UpdateContentRects(), 1);
  // One walk of the grid looks at 516,961 tiles; the written pages hold 16 each, and the content
  // rectangles of an opaque store are found along a row and a column of tiles (1,437).
  EXPECT_LT(TileVisits() - before, 10000);
  EXPECT_EQ(layer.GetPixel(kSide / 2, kSide / 3), 0xFFFFFFFFu);
  EXPECT_EQ(layer.GetPixel(kSide - 1, kSide - 1), 0xFFFFFFFFu);
  EXPECT_EQ(layer.ContentRects().rects[0], (TRect{0, 0, kSide, kSide}));

  CBlockVCH mask(kSide, kSide);
  ASSERT_TRUE(mask.SetPixel(kSide - 1, 0, 0x80));
  const int64_t maskBefore = TileVisits();
  ASSERT_TRUE(mask.XorAll(0xFF));
  EXPECT_LT(TileVisits() - maskBefore, 100);
  EXPECT_EQ(mask.GetPixel(kSide - 1, 0), 0x7F);
  EXPECT_EQ(mask.GetPixel(kSide / 2, kSide - 1), 0xFF);
}

TEST_P(BlockTableTest, ExchangeCarriesTheUntouchedFill) {
  CBlockVMTC red(3000, 100), painted(3000, 100);
  ASSERT_TRUE(red.FillAll(0xFFFF0000u));
  ASSERT_TRUE(painted.SetPixel(2000, 50, 0xFF00FF00u));
  ASSERT_TRUE(red.ExchangeStore(painted));
  EXPECT_EQ(red.GetPixel(2000, 50), 0xFF00FF00u);
  EXPECT_EQ(red.GetPixel(2900, 90), CBlockVMTC::kDefaultFill);
  EXPECT_EQ(painted.GetPixel(2900, 90), 0xFFFF0000u);
  // A page first touched after the exchange: its tiles and views belong to their new store.
  ASSERT_TRUE(painted.SetPixel(2990, 95, 0xFF0000FFu));
  EXPECT_EQ(painted.GetPixel(2991, 95), 0xFFFF0000u);
  const STileInfo* t = painted.GetTile(2990 >> 5, 95 >> 5, false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(painted.TileView(*t)->Bits(), t->block);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(painted.TileView(*t)->GetPixelPtr(2990 & 31, 95 & 31)),
            0xFF0000FFu);
  EXPECT_EQ(painted.ContentRects().count, 1);
}

TEST_P(BlockTableTest, CopiesWithAnUntouchedSideMatchTheSource) {
  struct Case {
    const char* name;
    uint32_t sourceFill;  // FillAll of the source first (0: none)
    bool paintSource;
    bool paintDest;
  };
  for (const Case c :
       {Case{"painted onto blank", 0, true, false}, Case{"filled onto painted", 0xFF445566u, false, true},
        Case{"blank onto painted", 0, false, true}, Case{"both painted", 0x80123456u, true, true}}) {
    SCOPED_TRACE(c.name);
    CBlockVMTC source(3000, 100), dest(3000, 100), merged(3000, 100);
    if (c.sourceFill != 0) {
      ASSERT_TRUE(source.FillAll(c.sourceFill));
    }
    for (int32_t x = 5; c.paintSource && x < 3000; x += 450)
      ASSERT_TRUE(source.SetPixel(x, x % 100, 0xFF000000u | x));
    for (int32_t x = 100; c.paintDest && x < 3000; x += 700) ASSERT_TRUE(dest.SetPixel(x, 60, 0xFFABCDEFu));
    ASSERT_TRUE(merged.CopyAllFrom(dest));
    ASSERT_TRUE(dest.Assign(source));
    TPoint at{0, 0};
    SRectWH all{0, 0, 3000, 100};
    ASSERT_TRUE(merged.CopyFrom(source, at, all));
    EXPECT_EQ(dest.CommittedTileCount(), source.CommittedTileCount());
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 3000; x += (y % 10 == 0 ? 1 : 37)) {
        ASSERT_EQ(dest.GetPixel(x, y), source.GetPixel(x, y)) << x << "," << y;
        ASSERT_EQ(merged.GetPixel(x, y), source.GetPixel(x, y)) << x << "," << y;
      }
  }
}

// A stroke's undo saves the stroke's whole rectangle from the layer before the stroke lands:
// tiles whose table pages the layer has written but which hold no pixels. Copied whole tiles
// (into a fresh store and back) and whole-store copies read as the source and write the
// destination's table only where a tile holds pixels or another fill.
TEST_P(BlockTableTest, BlankTilesOnWrittenPagesCopyWithoutWritingTheTable) {
  CBlockVMTC layer(4000, 4000);
  ASSERT_TRUE(layer.IsValid());
  // Pages written along a band of tiles, their pixels then taken back to the fill.
  for (int32_t x = 0; x < 4000; x += 31) ASSERT_TRUE(layer.SetPixel(x, 2000 + x % 300, 0xFF102030u));
  for (int32_t x = 0; x < 4000; x += 31) ASSERT_TRUE(layer.SetPixel(x, 2000 + x % 300, CBlockVMTC::kDefaultFill));
  layer.Compact();
  ASSERT_EQ(layer.CommittedTileCount(), 0);
  ASSERT_GT(TouchedPages(layer), 10);
  // One tile that holds pixels, one uncommitted tile of another fill.
  ASSERT_TRUE(layer.SetPixel(1000, 2100, 0xFF405060u));
  STileInfo* other = layer.GetTile(3000 >> 5, 2200 >> 5, false);
  ASSERT_NE(other, nullptr);
  other->fill = 0x80112233u;

  const SRectWH area{0, 1984, 4000, 352};  // whole tiles
  CBlockVMTC saved(area.width, area.height);
  ASSERT_TRUE(saved.IsValid());
  TPoint origin{0, 0};
  SRectWH source = area;
  ASSERT_TRUE(saved.CopyTilesFrom(layer, origin, source));
  EXPECT_LE(TouchedPages(saved), 3);  // the first page and the two tiles' pages
  CBlockVMTC whole(4000, 4000), copied(4000, 4000);
  ASSERT_TRUE(whole.Assign(layer));
  EXPECT_LE(TouchedPages(whole), 3);
  TPoint shifted{7, 5};  // pieces that cover part of a tile
  SRectWH band{0, 1990, 3990, 300};
  ASSERT_TRUE(copied.CopyFrom(layer, shifted, band));
  EXPECT_LE(TouchedPages(copied), 5);
  for (int32_t y = 0; y < area.height; y += 3)
    for (int32_t x = 0; x < area.width; x += 7) {
      ASSERT_EQ(saved.GetPixel(x, y), layer.GetPixel(x, area.top + y)) << x << "," << y;
      ASSERT_EQ(whole.GetPixel(x, area.top + y), layer.GetPixel(x, area.top + y)) << x << "," << y;
    }
  for (int32_t y = 0; y < 4000; y += 3)
    for (int32_t x = 0; x < 4000; x += 7) {
      const bool inside = x >= 7 && x < 7 + 3990 && y >= 5 && y < 5 + 300;
      ASSERT_EQ(copied.GetPixel(x, y), inside ? layer.GetPixel(x - 7, y - 5 + 1990) : CBlockVMTC::kDefaultFill)
          << x << "," << y;
    }
  // And back, as an undo restores it, onto a layer painted over the band since.
  CBlockVMTC painted(layer);
  for (int32_t x = 0; x < 4000; x += 13) ASSERT_TRUE(painted.SetPixel(x, 2050, 0xFF778899u));
  TPoint back{area.left, area.top};
  SRectWH all{0, 0, area.width, area.height};
  ASSERT_TRUE(painted.CopyTilesFrom(saved, back, all));
  for (int32_t y = 0; y < 4000; y += 5)
    for (int32_t x = 0; x < 4000; x += 11) ASSERT_EQ(painted.GetPixel(x, y), layer.GetPixel(x, y)) << x << "," << y;
}

TEST_P(BlockTableTest, AStoreMadeAfterAFreedOneStartsBlank) {
  // A freed store's table may serve the next store of its size: it must read as new.
  for (int round = 0; round < 3; ++round) {
    {
      CBlockVMTC used(3000, 100);
      CBlockVCH usedMask(3000, 200);
      ASSERT_TRUE(used.FillAll(0xFF123456u));
      ASSERT_TRUE(usedMask.XorAll(0x7F));
      for (int32_t x = 0; x < 3000; x += 40) {
        ASSERT_TRUE(used.SetPixel(x, x % 100, 0xFF000000u));
        ASSERT_TRUE(usedMask.SetPixel(x, x % 200, 0x01));
      }
      for (int32_t i = 0; i < used.TileCount(); ++i) used.TileByIndex(i).fill = 0xFFFFFFFFu;
    }
    CBlockVMTC layer(3000, 100);
    CBlockVCH mask(3000, 200);
    EXPECT_EQ(TouchedPages(layer), 1);
    EXPECT_EQ(TouchedPages(mask), 1);
    for (CBlockImage* store : std::vector<CBlockImage*>{&layer, &mask}) {
      const uint32_t fill = store == &layer ? CBlockVMTC::kDefaultFill : 0u;
      for (int32_t i = 0; i < store->TileCount(); ++i) {
        const STileInfo& t = store->TileByIndex(i);
        ASSERT_EQ(t.fill, fill) << i;
        ASSERT_EQ(t.committed, 0) << i;
        ASSERT_EQ(t.column, i % store->TilesAcross()) << i;
        ASSERT_NE(ViewOf(*store, t), nullptr) << i;
      }
    }
    EXPECT_EQ(layer.GetPixel(2999, 99), CBlockVMTC::kDefaultFill);
    EXPECT_EQ(mask.GetPixel(2999, 199), 0);
    EXPECT_EQ(layer.UpdateContentRects(), 0);
  }
}

// The pages of memory under the arena of a store's table records, as [begin, end): the arena
// begins with the page of tile 0 and has room for every page of records.
std::pair<uintptr_t, uintptr_t> RecordMemory(const CBlockImage& store) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(&store.TileByIndex(0));
  const size_t bytes = sizeof(STileInfo) * kTilesPerPage * static_cast<size_t>(store.TablePages());
  return {first / page * page, (first + bytes + page - 1) / page * page};
}

// Pages of memory of a table whose pages of records are all written.
int32_t RecordMemoryPages(const CBlockImage& store) {
  const auto [begin, end] = RecordMemory(store);
  return static_cast<int32_t>((end - begin) / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
}

// Resident pages of the store's table records.
int32_t ResidentRecordPages(const CBlockImage& store) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const auto [begin, end] = RecordMemory(store);
  const size_t bytes = end - begin;
  std::vector<unsigned char> resident(bytes / page);
  if (::mincore(reinterpret_cast<void*>(begin), bytes, resident.data()) != 0) return -1;
  int32_t n = 0;
  for (unsigned char r : resident) n += r & 1;
  return n;
}

TEST_P(BlockTableTest, AFreedLargeTableIsGivenBackBeforeTheNextStoreTakesIt) {
  // A large table kept for the next store of its size holds nothing resident: a store that
  // touches few pages of it pays for those alone, and still starts blank. (No table kept by an
  // earlier test: a small one of the same size is kept resident, ready to be written.)
  ReleaseKeptTables();
  for (const bool bytes : {false, true}) {
    SCOPED_TRACE(bytes ? "8-bit" : "32-bit");
    const int32_t width = 4096, height = bytes ? 4096 : 2048;  // 8192 tiles, 64 pages
    const auto make = [&] {
      std::unique_ptr<CBlockImage> store;
      if (bytes)
        store = std::make_unique<CBlockVCH>(width, height);
      else
        store = std::make_unique<CBlockVMTC>(width, height);
      return store;
    };
    for (int round = 0; round < 2; ++round) {
      {
        std::unique_ptr<CBlockImage> used = make();
        ASSERT_TRUE(used->IsValid());
        for (int32_t i = 0; i < used->TileCount(); ++i) used->TileByIndex(i).fill = 0xFFFFFFFFu;
        for (int32_t i = 0; i < used->TileCount(); i += 97)
          ASSERT_NE(used->GetTile(i % used->TilesAcross(), i / used->TilesAcross(), true), nullptr);
        ASSERT_EQ(ResidentRecordPages(*used), RecordMemoryPages(*used));
      }
      std::unique_ptr<CBlockImage> next = make();
      ASSERT_TRUE(next->IsValid());
      EXPECT_EQ(TouchedPages(*next), 1);
      EXPECT_LE(ResidentRecordPages(*next), 1);
      const uint32_t fill = bytes ? 0u : CBlockVMTC::kDefaultFill;
      for (int32_t i = 0; i < next->TileCount(); ++i) {
        const STileInfo& t = next->TileByIndex(i);
        ASSERT_EQ(t.fill, fill) << i;
        ASSERT_EQ(t.committed, 0) << i;
        ASSERT_EQ(t.row, i / next->TilesAcross()) << i;
        ASSERT_NE(ViewOf(*next, t), nullptr) << i;
      }
      EXPECT_EQ(next->CommittedTileCount(), 0);
    }
  }
}

TEST_P(BlockTableTest, RefusedCommitOnAFreshPageChangesNothing) {
  CBlockVMTC layer(3000, 100);
  CBlockVCH mask(3000, 200);
  RefuseNextCommits(1);
  EXPECT_FALSE(layer.SetPixel(2950, 90, 0xFF000000u));
  RefuseNextCommits(1);
  EXPECT_FALSE(mask.SetPixel(2950, 190, 0x80));
  RefuseNextCommits(1);
  SRectWH piece{2010, 10, 5, 5};
  EXPECT_FALSE(layer.FillRect(piece, 0xFF00FF00u));
  EXPECT_EQ(layer.GetPixel(2950, 90), CBlockVMTC::kDefaultFill);
  EXPECT_EQ(layer.GetPixel(2012, 12), CBlockVMTC::kDefaultFill);
  EXPECT_EQ(mask.GetPixel(2950, 190), 0);
  EXPECT_EQ(layer.CommittedTileCount(), 0);
  EXPECT_EQ(mask.CommittedTileCount(), 0);
  EXPECT_EQ(layer.ContentRects().count, 0);

  // A copy into a store whose pages are still untouched: all or nothing.
  CBlockVMTC painted(3000, 100);
  for (int32_t x = 0; x < 3000; x += 300) ASSERT_TRUE(painted.SetPixel(x, 70, 0xFF0000FFu));
  CBlockVMTC dest(3000, 100);
  RefuseNextCommits(3);
  EXPECT_FALSE(dest.Assign(painted));
  EXPECT_EQ(dest.CommittedTileCount(), 0);
  for (int32_t x = 0; x < 3000; x += 300) EXPECT_EQ(dest.GetPixel(x, 70), CBlockVMTC::kDefaultFill);
  RefuseNextCommits(0);
  // And the same store takes the copy once commits are allowed.
  EXPECT_TRUE(dest.Assign(painted));
  for (int32_t x = 0; x < 3000; x += 300) EXPECT_EQ(dest.GetPixel(x, 70), 0xFF0000FFu);
}

TEST_P(BlockTableTest, ReadersSkippingPagesDoNotMakeTheTableRunAhead) {
  // 20000 x 1000: 625 x 32 tiles, 157 x 8 pages. A reader that asks for the first page the table
  // has not written yet, again and again (a file whose tiles are sparse, a stroke), must not
  // make the table write longer and longer runs of pages it never asks for.
  CBlockVMTC layer(20000, 1000);
  ASSERT_TRUE(layer.IsValid());
  const std::vector<TPoint> corners = PageCorners(layer);
  const int32_t pages = static_cast<int32_t>(corners.size());
  ASSERT_EQ(pages, layer.TablePages());
  int32_t asked = 1;  // page 0, written when the store was made
  for (int32_t page = 1; page < pages && asked < 60; ++asked) {
    const int32_t column = std::min(corners[page].x + 5, layer.TilesAcross() - 1);
    ASSERT_NE(layer.GetTile(column, corners[page].y + 1, false), nullptr);
    while (page < pages && layer.TileTouched(corners[page].x, corners[page].y)) ++page;
  }
  EXPECT_LE(TouchedPages(layer), 2 * asked);

  // Pages written ahead read as built, and take writes and the untouched fill as any other.
  for (int32_t i = 0; i < layer.TileCount(); i += 61) {
    if (!layer.TileTouched(i)) continue;
    STileInfo scratch;
    const STileInfo& peeked = layer.TileRecord(i, scratch);
    ASSERT_EQ(peeked.fill, CBlockVMTC::kDefaultFill) << i;
    ASSERT_EQ(peeked.column, i % layer.TilesAcross()) << i;
    ASSERT_EQ(&layer.TileByIndex(i), &peeked) << i;
  }
  ASSERT_TRUE(layer.FillAll(0xFF203040u));
  for (int32_t x = 0; x < 20000; x += 997) ASSERT_EQ(layer.GetPixel(x, (x / 7) % 1000), 0xFF203040u) << x;

  // A walk asking for every page in order still has its pages written in runs.
  CBlockVMTC walked(20000, 1000);
  for (int32_t page = 1; page < 12; ++page)
    ASSERT_NE(walked.GetTile(corners[page].x, corners[page].y, false), nullptr);
  EXPECT_GT(TouchedPages(walked), 12);
}

TEST_P(BlockTableTest, ScaledDrawingsReadTheTableWithoutWritingIt) {
  // 12000 x 9000 with a few dabs far apart; a thumbnail reads every tile, and must leave the
  // untouched pages so, drawing exactly what it draws once every page is written.
  CBlockVMTC layer(12000, 9000);
  ASSERT_TRUE(layer.IsValid());
  for (const TPoint at : {TPoint{10, 10}, TPoint{11990, 20}, TPoint{6000, 4500}, TPoint{40, 8990}, TPoint{11999, 8999}})
    for (int32_t y = at.y - 30; y < at.y + 30; y += 3)
      for (int32_t x = at.x - 30; x < at.x + 30; x += 2)
        if (x >= 0 && y >= 0 && x < 12000 && y < 9000) {
          ASSERT_TRUE(layer.SetPixel(x, y, 0xFF000000u | (x * 7 + y)));
        }
  const int32_t before = TouchedPages(layer);
  EXPECT_LE(before, 1 + 5 * 6);
  for (const SSize size : {SSize{160, 120}, SSize{97, 61}}) {
    TMTC sparse(size.width, size.height), whole(size.width, size.height);
    ASSERT_TRUE(DrawBlockScaledTo(layer, sparse, 0, 0, size.width, size.height, 0, 0, 12000, 9000));
    EXPECT_EQ(TouchedPages(layer), before);
    CBlockVMTC written(layer);
    for (const TPoint p : PageCorners(written)) ASSERT_NE(written.GetTile(p.x, p.y, false), nullptr);
    ASSERT_TRUE(DrawBlockScaledTo(written, whole, 0, 0, size.width, size.height, 0, 0, 12000, 9000));
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) ASSERT_EQ(*sparse.Pixel(x, y), *whole.Pixel(x, y)) << x << "," << y;
  }
}

// Pages cover blocks of kPageAcross x kPageDown tiles. Stores whose tiles across or down
// are not a multiple of the block keep short blocks at the right and bottom: every tile has its
// own record, found the same way by place and by index, and touching one tile writes its block
// alone.
TEST_P(BlockTableTest, BlocksOfTilesAtEveryShape) {
  struct Case {
    int32_t width, height;
    bool bytes;
  };
  for (const Case shape :
       {Case{1, 1, false}, Case{32, 32, false}, Case{33, 33, false}, Case{256, 256, false}, Case{257, 300, false},
        Case{512, 256, false}, Case{513, 257, false}, Case{3000, 100, false}, Case{100, 3000, false},
        Case{1, 1, true}, Case{513, 700, true}, Case{64 * 16, 64 * 9 + 5, true}, Case{64 * 17, 64 * 8, true}}) {
    SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height
                                    << (shape.bytes ? " 8-bit" : " 32-bit"));
    std::unique_ptr<CBlockImage> store;
    if (shape.bytes)
      store = std::make_unique<CBlockVCH>(shape.width, shape.height);
    else
      store = std::make_unique<CBlockVMTC>(shape.width, shape.height);
    ASSERT_TRUE(store->IsValid());
    const int32_t across = store->TilesAcross(), down = store->TilesDown(), side = store->TileSize();
    const int32_t pagesAcross = (across + kPageAcross - 1) / kPageAcross;
    ASSERT_EQ(store->TablePages(), pagesAcross * ((down + kPageDown - 1) / kPageDown));
    // One tile far from the first block writes its own block and nothing else.
    const int32_t lastC = across - 1, lastR = down - 1;
    const bool ownBlock = lastC >= kPageAcross || lastR >= kPageDown;
    ASSERT_NE(store->GetTile(lastC, lastR, false), nullptr);
    EXPECT_EQ(TouchedPages(*store), ownBlock ? 2 : 1);
    for (int32_t r = 0; r < down; ++r)
      for (int32_t c = 0; c < across; ++c) {
        const bool inFirst = c < kPageAcross && r < kPageDown;
        const bool inLast = c / kPageAcross == lastC / kPageAcross && r / kPageDown == lastR / kPageDown;
        ASSERT_EQ(store->TileTouched(c, r), inFirst || inLast) << c << "," << r;
        ASSERT_EQ(store->TileTouched(c + r * across), inFirst || inLast) << c << "," << r;
      }
    // A distinct value in every tile, written by place; read back by index and by pixel.
    std::vector<const STileInfo*> records;
    for (int32_t r = 0; r < down; ++r)
      for (int32_t c = 0; c < across; ++c) {
        const int32_t x = std::min(c * side + 3, shape.width - 1), y = std::min(r * side + 2, shape.height - 1);
        const uint32_t value = 0xFF000000u | static_cast<uint32_t>(c * 977 + r * 131 + 1);
        if (shape.bytes)
          ASSERT_TRUE(static_cast<CBlockVCH&>(*store).SetPixel(x, y, static_cast<uint8_t>(value % 255 + 1)));
        else
          ASSERT_TRUE(static_cast<CBlockVMTC&>(*store).SetPixel(x, y, value));
        const STileInfo* t = store->GetTile(c, r, false);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(store->TileSlot(c, r) >> kTilePageShift, store->TilePage(c, r));
        ASSERT_LT(store->TileSlot(c, r), store->TablePages() * kTilesPerPage);
        records.push_back(t);
      }
    std::vector<const STileInfo*> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two tiles share a record";
    for (int32_t i = 0; i < store->TileCount(); ++i) {
      const int32_t col = i % across, row = i / across;
      const STileInfo& t = store->TileByIndex(i);
      ASSERT_EQ(&t, records[static_cast<size_t>(i)]) << i;
      ASSERT_EQ(t.column, col);
      ASSERT_EQ(t.row, row);
      ASSERT_EQ(t.block, store->ReservedBase() + static_cast<size_t>(store->TileByteSize()) * i);
      ASSERT_TRUE(store->TileCommittedAt(i));
      ASSERT_TRUE(store->TileCommittedAt(col, row));
      const int32_t x = std::min(col * side + 3, shape.width - 1), y = std::min(row * side + 2, shape.height - 1);
      const uint32_t value = 0xFF000000u | static_cast<uint32_t>(col * 977 + row * 131 + 1);
      if (shape.bytes)
        ASSERT_EQ(static_cast<CBlockVCH&>(*store).GetPixel(x, y), static_cast<uint8_t>(value % 255 + 1));
      else
        ASSERT_EQ(static_cast<CBlockVMTC&>(*store).GetPixel(x, y), value);
    }
    // Whole-store walks go in index order.
    int32_t expected = 0;
    store->ForEachTouchedTile([&](const STileInfo& t) {
      EXPECT_EQ(t.column + t.row * across, expected);
      ++expected;
    });
    EXPECT_EQ(expected, store->TileCount());
    // Taking every pixel back to the fill gives every tile back, rows of tiles together.
    for (int32_t i = 0; i < store->TileCount(); ++i) {
      const int32_t col = i % across, row = i / across;
      const int32_t x = std::min(col * side + 3, shape.width - 1), y = std::min(row * side + 2, shape.height - 1);
      if (shape.bytes)
        ASSERT_TRUE(static_cast<CBlockVCH&>(*store).SetPixel(x, y, 0));
      else
        ASSERT_TRUE(static_cast<CBlockVMTC&>(*store).SetPixel(x, y, CBlockVMTC::kDefaultFill));
    }
    const int32_t released =
        shape.bytes ? static_cast<CBlockVCH&>(*store).Compact() : static_cast<CBlockVMTC&>(*store).Compact();
    EXPECT_EQ(released, store->TileCount());
    EXPECT_EQ(store->CommittedTileCount(), 0);
    for (int32_t i = 0; i < store->TileCount(); ++i) ASSERT_FALSE(store->TileCommittedAt(i)) << i;
  }
}

// Tables are kept for the next store whose table has the same size, whatever its shape: a store
// 17 tiles wide and one 17 tiles high both have five pages. The next store reads blank and finds
// its own records; an exchange between stores of different shapes is refused and changes nothing.
TEST_P(BlockTableTest, KeptTablesAndExchangesBetweenShapes) {
  for (int round = 0; round < 2; ++round) {
    const SSize wide{17 * 32, 32}, tall{32, 17 * 32};
    const SSize first = round == 0 ? wide : tall, second = round == 0 ? tall : wide;
    {
      CBlockVMTC used(first.width, first.height);
      ASSERT_EQ(used.TablePages(), 5);
      ASSERT_TRUE(used.FillAll(0xFF123456u));
      for (int32_t i = 0; i < used.TileCount(); ++i) used.TileByIndex(i).fill = 0xFFFFFFFFu;
      ASSERT_TRUE(used.SetPixel(first.width - 1, first.height - 1, 0xFF000001u));
    }
    CBlockVMTC next(second.width, second.height);
    ASSERT_EQ(next.TablePages(), 5);
    EXPECT_EQ(TouchedPages(next), 1);
    for (int32_t i = 0; i < next.TileCount(); ++i) {
      const STileInfo& t = next.TileByIndex(i);
      ASSERT_EQ(t.fill, CBlockVMTC::kDefaultFill) << i;
      ASSERT_EQ(t.committed, 0) << i;
      ASSERT_EQ(t.column, i % next.TilesAcross()) << i;
      ASSERT_EQ(t.row, i / next.TilesAcross()) << i;
      ASSERT_NE(next.TileView(t), nullptr) << i;
      ASSERT_EQ(next.TileView(t)->Bits(), t.block) << i;
    }
    EXPECT_EQ(next.GetPixel(second.width - 1, second.height - 1), CBlockVMTC::kDefaultFill);

    CBlockVMTC other(first.width, first.height);
    ASSERT_TRUE(other.SetPixel(first.width - 1, 0, 0xFF00FF00u));
    EXPECT_FALSE(next.ExchangeTiles(other));
    EXPECT_EQ(other.GetPixel(first.width - 1, 0), 0xFF00FF00u);
    EXPECT_EQ(next.GetPixel(second.width - 1, 0), CBlockVMTC::kDefaultFill);
    EXPECT_EQ(other.CommittedTileCount(), 1);
    EXPECT_EQ(next.CommittedTileCount(), 0);
  }
}

// A stroke across a large store writes the table pages along its path: in proportion to its
// length, not to the rows of tiles it crosses (whose full width of tiles a page of one row of
// tiles would cover).
TEST_P(BlockTableTest, AStrokeTouchesPagesAlongItsLength) {
  CBlockVMTC layer(10000, 10000);
  ASSERT_TRUE(layer.IsValid());
  double length = 0;
  float lastX = 0, lastY = 0;
  const int32_t points = 3000;
  for (int32_t i = 0; i < points; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(points - 1);
    const float x = 50.0f + t * 9900.0f;
    const float y = 5000.0f + 1500.0f * std::sin(t * 12.0f);
    if (i > 0) {
      length += std::hypot(x - lastX, y - lastY);
      // A dab 9 pixels wide at every pixel of the segment.
      const int32_t steps = static_cast<int32_t>(std::ceil(std::max(std::fabs(x - lastX), std::fabs(y - lastY))));
      for (int32_t k = 0; k <= steps; ++k) {
        const float f = steps > 0 ? static_cast<float>(k) / static_cast<float>(steps) : 0.0f;
        const int32_t cx = static_cast<int32_t>(lastX + f * (x - lastX));
        const int32_t cy = static_cast<int32_t>(lastY + f * (y - lastY));
        for (int32_t d = -4; d <= 4; d += 4) {
          ASSERT_TRUE(layer.SetPixel(cx + d, cy, 0xFF204080u));
          ASSERT_TRUE(layer.SetPixel(cx, cy + d, 0xFF204080u));
        }
      }
    }
    lastX = x;
    lastY = y;
  }
  // A block is 128 pixels a side: a path crosses at most about two blocks per 128 pixels it goes.
  // The table holds the records of those blocks, one after another, and a page of memory of the
  // directory for each band of rows of blocks it meets (10000 pixels wide: a page of words covers
  // 12 rows of blocks), beside the views of the tiles it painted.
  const int32_t pages = TouchedPages(layer);
  SCOPED_TRACE(testing::Message() << "length " << length << ", " << layer.CommittedTileCount() << " tiles");
  EXPECT_LE(pages, 2 + static_cast<int32_t>(2.0 * length / 128.0));
  const int64_t records = (int64_t{pages} * 512 + 4095) / 4096 * 4096;
  EXPECT_LE(layer.TableResidentBytes(), records + 4 * 4096 + layer.CommittedTileCount() * 64 + 4096);
}

// A walk asking for the pages of a row of blocks in order (a row of tiles, the top of a rectangle)
// has them written ahead in runs, but no run goes past the end of the row of blocks: the walk
// may never ask for the next row of blocks, and its pages stay unwritten. A short walk (a stroke
// along a few blocks) has no run ahead at all.
TEST_P(BlockTableTest, AWalkAheadRunStopsAtTheEndOfARowOfBlocks) {
  for (const bool bytes : {false, true}) {
    SCOPED_TRACE(bytes ? "8-bit" : "32-bit");
    // 10000 x 10000: 313 tiles across, 79 pages; the mask 157 tiles across, 40 pages.
    std::unique_ptr<CBlockImage> store;
    if (bytes)
      store = std::make_unique<CBlockVCH>(10000, 10000);
    else
      store = std::make_unique<CBlockVMTC>(10000, 10000);
    ASSERT_TRUE(store->IsValid());
    const int32_t across = store->TilesAcross();
    const int32_t pagesAcross = (across + kPageAcross - 1) / kPageAcross;
    // A few blocks one after another along a row of blocks (a stroke that then turns away):
    // their pages alone, no run ahead.
    const int32_t strokeRow = 5 * kPageDown;
    for (int32_t block = 2; block < 2 + kWalkBeforeRun; ++block)
      ASSERT_NE(store->GetTile(block * kPageAcross + 1, strokeRow, false), nullptr);
    EXPECT_EQ(TouchedPages(*store), 1 + kWalkBeforeRun);
    EXPECT_FALSE(store->TileTouched((2 + kWalkBeforeRun) * kPageAcross, strokeRow));
    // Rows of tiles walked whole, a row of blocks apart.
    for (int32_t band = 0; band < 2; ++band) {
      const int32_t row = band * kPageDown + 3;
      for (int32_t c = 0; c < across; ++c) ASSERT_NE(store->GetTile(c, row, false), nullptr);
      EXPECT_EQ(TouchedPages(*store), kWalkBeforeRun + (band + 1) * pagesAcross);
      for (int32_t c = 0; c < across; c += kPageAcross) {
        EXPECT_TRUE(store->TileTouched(c, row)) << c;
        EXPECT_FALSE(store->TileTouched(c, row + kPageDown)) << c;
      }
    }
  }
}

// A write from another store reads the source's tiles where the destination's table is written:
// it peeks them, so the source's untouched pages stay unwritten, and the result is the source's.
TEST_P(BlockTableTest, WritesFromAStoreLeaveTheSourceTableUnwritten) {
  CBlockVCH source(4000, 4000), dest(4000, 4000);
  ASSERT_TRUE(source.IsValid());
  ASSERT_TRUE(dest.IsValid());
  ASSERT_TRUE(source.SetPixel(3900, 3900, 0x40));
  ASSERT_TRUE(source.SetPixel(1000, 2100, 0x41));  // under the destination's band
  for (int32_t x = 0; x < 4000; x += 60) ASSERT_TRUE(dest.SetPixel(x, 2000 + x % 700, 0xFF));
  const int32_t sourcePages = TouchedPages(source);
  ASSERT_GT(TouchedPages(dest), 10);
  TPoint at{0, 0};
  SRectWH all{0, 0, 4000, 4000};
  ASSERT_TRUE(dest.CopyFrom(source, at, all));
  EXPECT_EQ(TouchedPages(source), sourcePages);
  for (int32_t y = 0; y < 4000; y += 7)
    for (int32_t x = 0; x < 4000; x += 5) ASSERT_EQ(dest.GetPixel(x, y), source.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(dest.GetPixel(3900, 3900), 0x40);
  EXPECT_EQ(dest.GetPixel(1000, 2100), 0x41);
}

// A record keeps its place in the grid in 16 bits a side: the widest store has kMaxTilesPerSide
// tiles across, each found at its own place, and a wider one is refused.
TEST_P(BlockTableTest, TheWidestStoreKeepsEveryPlace) {
  const int32_t widest = kMaxTilesPerSide * 32;
  CBlockVMTC layer(widest, 40);
  ASSERT_TRUE(layer.IsValid());
  ASSERT_EQ(layer.TilesAcross(), kMaxTilesPerSide);
  const STileInfo* last = layer.GetTile(kMaxTilesPerSide - 1, 1, false);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->column, kMaxTilesPerSide - 1);
  EXPECT_EQ(last->row, 1);
  EXPECT_EQ(last->pixelX(), widest - 32);
  EXPECT_EQ(last->pixelY(), 32);
  EXPECT_EQ(last->clippedHeight, 8);
  EXPECT_EQ(last->block, layer.ReservedBase() + size_t{4096} * (2 * size_t{kMaxTilesPerSide} - 1));
  ASSERT_TRUE(layer.SetPixel(widest - 1, 39, 0xFF123456u));
  EXPECT_EQ(layer.GetPixel(widest - 1, 39), 0xFF123456u);
  EXPECT_EQ(layer.GetPixel(widest - 33, 39), CBlockVMTC::kDefaultFill);
  EXPECT_EQ(layer.GetPixel(widest - 1, 7), CBlockVMTC::kDefaultFill);
  CBlockVMTC wider(widest + 1, 40);
  EXPECT_FALSE(wider.IsValid());
  CBlockVCH taller(40, kMaxTilesPerSide * 64 + 1);
  EXPECT_FALSE(taller.IsValid());
}

// Tiles that are only looked up cost their page of records and no view: views are made when
// first asked for, a few at a time from the store's pool, and go with their tiles in an exchange.
// The directory that finds the pages of records is read for touched pages only: whole-store
// peeks and walks of a blank store, and reads of every tile, leave its pages unread (a read of a
// reserved page can make it resident as a written one is), so a blank store holds one page of
// memory of its table however large it is.
TEST_P(BlockTableTest, WholeStoreReadsLeaveTheDirectoryUnread) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (const bool bytes : {false, true}) {
    SCOPED_TRACE(bytes ? "8-bit" : "32-bit");
    // Tables of sizes no other store of the suite has, so that no table kept from one (with the
    // pages that store wrote still resident) is taken here.
    const int32_t side = (bytes ? 18000 : 15000) - (GetParam() ? 0 : 512);
    std::unique_ptr<CBlockImage> store;
    if (bytes)
      store = std::make_unique<CBlockVCH>(side, side);
    else
      store = std::make_unique<CBlockVMTC>(side, side);
    ASSERT_TRUE(store->IsValid());
    int64_t committed = 0;
    for (int32_t i = 0; i < store->TileCount(); ++i) committed += store->TileCommittedAt(i) ? 1 : 0;
    uint32_t fills = 0;
    for (int32_t r = 0; r < store->TilesDown(); ++r)
      for (int32_t c = 0; c < store->TilesAcross(); ++c) fills |= store->TileFillAt(c, r);
    int32_t walked = 0;
    store->ForEachTouchedTile([&](const STileInfo&) { ++walked; });
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(walked, kTilesPerPage);
    if (bytes) {
      EXPECT_EQ(fills, 0u);
      EXPECT_EQ(static_cast<CBlockVCH&>(*store).GetPixel(side - 1, side - 1), 0);
    } else {
      EXPECT_EQ(fills, CBlockVMTC::kDefaultFill);
      EXPECT_EQ(static_cast<CBlockVMTC&>(*store).UpdateContentRects(), 0);
      EXPECT_EQ(static_cast<CBlockVMTC&>(*store).GetPixel(side - 1, side - 1), CBlockVMTC::kDefaultFill);
    }
    // The directory's words lie below the first page of records (tile 0's), a word a page.
    const auto first = reinterpret_cast<uintptr_t>(&store->TileByIndex(0));
    const uintptr_t end = (first + page) / page * page;
    const uintptr_t begin = (first - sizeof(uint32_t) * static_cast<size_t>(store->TablePages())) / page * page;
    std::vector<unsigned char> resident((end - begin) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()), 0);
    int32_t pages = 0;
    for (unsigned char r : resident) pages += r & 1;
    EXPECT_EQ(pages, 1) << "of " << resident.size() << " pages of memory";
    EXPECT_LE(store->TableResidentBytes(), kBlankTableBytes + store->TablePages());
  }
}

TEST_P(BlockTableTest, ViewsAreMadeWhenAskedFor) {
  CBlockVMTC layer(10000, 10000), other(10000, 10000);
  ASSERT_TRUE(layer.IsValid());
  const int64_t blank = layer.TableResidentBytes();
  for (int32_t r = 80; r < 88; ++r)
    for (int32_t c = 160; c < 168; ++c) ASSERT_NE(layer.GetTile(c, r, false), nullptr);
  EXPECT_EQ(layer.TableResidentBytes(), blank + 4096);
  const STileInfo* tile = layer.GetTile(161, 82, true);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->view, nullptr);
  const TVMTC* view = layer.TileView(*tile);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Bits(), tile->block);
  EXPECT_EQ(layer.TileView(*tile), view);
  // The views of the whole page: a chunk of the pool more at most.
  for (int32_t r = 80; r < 88; ++r)
    for (int32_t c = 160; c < 168; ++c) ASSERT_NE(layer.TileView(*layer.GetTile(c, r, false)), nullptr);
  const int64_t withView = layer.TableResidentBytes();
  EXPECT_GT(withView, blank + 4096);
  EXPECT_LE(withView, blank + 4096 + 64 * 64);
  // A scratch record of an untouched page gets no view (it is no tile of the store).
  STileInfo scratch;
  const STileInfo& peeked = layer.TileRecord(100, 5, scratch);
  ASSERT_EQ(&peeked, &scratch);
  EXPECT_EQ(layer.TileView(peeked), nullptr);
  EXPECT_FALSE(layer.TileTouched(100, 5));

  ASSERT_TRUE(layer.SetPixel(161 * 32 + 4, 82 * 32 + 7, 0xFF336699u));
  ASSERT_TRUE(layer.ExchangeStore(other));
  const STileInfo* moved = other.GetTile(161, 82, false);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(other.TileView(*moved), view);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(other.TileView(*moved)->GetPixelPtr(4, 7)), 0xFF336699u);
  EXPECT_EQ(other.TableResidentBytes(), withView);
  EXPECT_EQ(layer.TableResidentBytes(), blank);
}

}  // namespace
}  // namespace tf

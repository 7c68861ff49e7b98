// The quarter turn of a layer built a tile at a time, against the turn as it was first written
// (every pixel written into a store committed whole, then compacted), and what a turn of a large
// blank or lightly painted layer commits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "platform/AddressSpace.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"
#include "raster/BlockVMTCRows.h"
#include "support/TestStores.h"

namespace tf {
namespace {

// The quarter turn as first written: the same placement, every pixel of the turned picture
// written into a store whose tiles under it were all committed first, then Compact.
std::unique_ptr<CLayerData> WholeStoreTurn(const SSize& canvas, const CLayerData& layer, bool clockwise) {
  const CBlockVMTC* store = layer.Store();
  const int32_t w = canvas.width, h = canvas.height;
  const int32_t w2 = w / 2, h2 = h / 2;
  const int32_t right = store->Width() - layer.offsetX;
  const int32_t bottom = store->Height() - layer.offsetY;
  int32_t ox = clockwise ? (bottom - h) + (h2 - w2) : layer.offsetY + (h2 - w2);
  int32_t oy = clockwise ? layer.offsetX + (w2 - h2) : (right - w) + (w2 - h2);
  TPoint shift{0, 0};
  if (ox < 0) {
    shift.x = -ox;
    ox = 0;
  }
  if (oy < 0) {
    shift.y = -oy;
    oy = 0;
  }
  const int32_t width = std::max({w, store->Height() + shift.x, w + ox});
  const int32_t height = std::max({h, store->Width() + shift.y, h + oy});
  std::unique_ptr<CLayerData> turned = NewLayerLike(layer, width, height, ox, oy);
  if (!turned) return nullptr;
  turned->canvasWidth = w;
  turned->canvasHeight = h;
  if (!RotateBlockToBlock(*store, shift, *turned->Store(), clockwise)) return nullptr;
  turned->Store()->Compact();
  turned->UpdateThumbnail();
  return turned;
}

// The layers as a whole: placement, attributes, store and thumbnail.
std::string LayerDifference(const CLayerData& a, const CLayerData& b) {
  if (a.StoreWidth() != b.StoreWidth() || a.StoreHeight() != b.StoreHeight()) return "store sizes differ";
  if (a.offsetX != b.offsetX || a.offsetY != b.offsetY) return "offsets differ";
  if (a.canvasWidth != b.canvasWidth || a.canvasHeight != b.canvasHeight) return "canvas sizes differ";
  if (a.index != b.index || a.blendMode != b.blendMode || a.opacity != b.opacity || a.visible != b.visible ||
      a.name != b.name)
    return "attributes differ";
  const std::string tiles = test::TileDifference(*a.Store(), *b.Store());
  if (!tiles.empty()) return tiles;
  const TMTC* ta = a.Thumbnail();
  const TMTC* tb = b.Thumbnail();
  if ((ta == nullptr) != (tb == nullptr)) return "thumbnails differ";
  if (ta != nullptr) {
    if (ta->Width() != tb->Width() || ta->Height() != tb->Height()) return "thumbnail sizes differ";
    for (int32_t y = 0; y < ta->Height(); ++y)
      for (int32_t x = 0; x < ta->Width(); ++x)
        if (ta->GetPixel(x, y) != tb->GetPixel(x, y)) return "thumbnail pixels differ";
  }
  return "";
}

// What the tiles of a source store hold.
enum class Content {
  kMixed,       // a tile each of: untouched, other fills, committed varied, committed uniform, one odd pixel
  kBlank,       // nothing written
  kFilled,      // every tile uncommitted with one colour
  kCommitted,   // every tile committed, distinct pixels
  kFewColours,  // tiles uniform in one of two colours, committed or not
};

void FillSource(CBlockVMTC& store, Content content, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t colours[] = {0xFF2040C0u, 0x00FFFFFFu, 0x80C02010u, 0x00000000u};
  const int32_t across = store.TilesAcross(), down = store.TilesDown();
  if (content == Content::kFilled) {
    store.FillAll(colours[0]);
    return;
  }
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c) {
      SRectWH tile{c * 32, r * 32, 32, 32};
      switch (content) {
        case Content::kBlank: break;
        case Content::kCommitted:
          for (int32_t y = tile.top; y < std::min(tile.top + 32, store.Height()); ++y)
            for (int32_t x = tile.left; x < std::min(tile.left + 32, store.Width()); ++x)
              store.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x << 12) | static_cast<uint32_t>(y));
          break;
        case Content::kFewColours: {
          store.FillRect(tile, colours[rng() % 2]);
          if (rng() % 2 == 0) store.GetTile(c, r, true);  // committed, still uniform
          break;
        }
        case Content::kMixed:
        default: {
          switch (rng() % 5) {
            case 0: break;
            case 1: store.FillRect(tile, colours[rng() % 4]); break;
            case 2:
              for (int k = 0; k < 40; ++k)
                store.SetPixel(tile.left + static_cast<int32_t>(rng() % 32), tile.top + static_cast<int32_t>(rng() % 32),
                               static_cast<uint32_t>(rng()));
              break;
            case 3:
              store.FillRect(tile, colours[rng() % 4]);
              store.GetTile(c, r, true);
              break;
            case 4: store.SetPixel(tile.left + 31, tile.top + 31, colours[rng() % 4]); break;
          }
          break;
        }
      }
    }
}

TEST(LayerTurn, TileByTileTurnLeavesTheLayerAsTheWholeStoreTurnDid) {
  InitCompositeTables();
  // Canvas, store and offset: the store equal to the canvas (the turned picture shifted right or
  // down), larger and offset either way, odd and even sides, sides below a tile.
  struct Case {
    int32_t w, h, storeW, storeH, ox, oy;
    uint8_t mode;
  };
  const Case cases[] = {{100, 60, 100, 60, 0, 0, 0},    {60, 100, 60, 100, 0, 0, 0},  {64, 64, 64, 64, 0, 0, 0},
                        {37, 53, 37, 53, 0, 0, 0},      {53, 37, 131, 77, 9, 5, 3},   {40, 30, 300, 97, 150, 20, 0},
                        {33, 95, 200, 257, 0, 101, 0},  {17, 9, 17, 9, 0, 0, 0},      {96, 32, 129, 65, 33, 31, 0},
                        {101, 103, 230, 190, 64, 2, 5}, {5, 200, 70, 260, 40, 30, 0}};
  const Content contents[] = {Content::kMixed, Content::kBlank, Content::kFilled, Content::kCommitted,
                              Content::kFewColours};
  int checked = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    for (Content content : contents) {
      for (bool clockwise : {true, false}) {
        SCOPED_TRACE(testing::Message() << "canvas " << c.w << "x" << c.h << " store " << c.storeW << "x"
                                        << c.storeH << " at " << c.ox << "," << c.oy << " content "
                                        << static_cast<int>(content) << (clockwise ? " clockwise" : " back"));
        CLayerData layer(2, false);
        ASSERT_TRUE(layer.Init(c.storeW, c.storeH, c.mode));
        layer.offsetX = c.ox;
        layer.offsetY = c.oy;
        layer.canvasWidth = c.w;
        layer.canvasHeight = c.h;
        layer.name = "turned";
        layer.opacity = 200;
        FillSource(*layer.Store(), content, static_cast<uint32_t>(k * 31 + static_cast<size_t>(content)));
        const SSize canvas{c.w, c.h};
        std::unique_ptr<CLayerData> ours = MakeRotated90Layer(canvas, layer, clockwise);
        std::unique_ptr<CLayerData> reference = WholeStoreTurn(canvas, layer, clockwise);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(reference);
        EXPECT_EQ(LayerDifference(*ours, *reference), "");
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(cases) * std::size(contents) * 2));
}

// Sets a commit budget for its lifetime: nothing past the bytes committed now and extra.
struct CommitAllowance {
  explicit CommitAllowance(uint64_t extra) { SetCommitBudget(CommittedBytesTotal() + extra + 1); }
  ~CommitAllowance() { ResetAddressSpaceSettings(); }
};

TEST(LayerTurn, ABlankLargeLayerTurnsWithoutCommittingATile) {
  InitCompositeTables();
  CLayerData layer(1, false);
  ASSERT_TRUE(layer.Init(23000, 23000, 0));
  layer.canvasWidth = 100;
  layer.canvasHeight = 100;
  CLayerData fresh(1, false);
  ASSERT_TRUE(fresh.Init(23000, 23000, 0));
  for (bool clockwise : {true, false}) {
    std::unique_ptr<CLayerData> turned;
    {
      CommitAllowance none(0);  // every commit is refused
      turned = MakeRotated90Layer(SSize{100, 100}, layer, clockwise);
    }
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->StoreWidth(), 23000);
    EXPECT_EQ(turned->StoreHeight(), 23000);
    EXPECT_EQ(turned->Store()->CommittedTileCount(), 0);
    // Not a record of its table written but what a new store writes.
    EXPECT_EQ(turned->Store()->TouchedPageCount(), fresh.Store()->TouchedPageCount());
    EXPECT_EQ(turned->Store()->GetPixel(11111, 22222), layer.Store()->GetPixel(0, 0));
  }
}

TEST(LayerTurn, ALargeLayerWithOneStrokeCommitsOnlyWhatItsTilesTurnInto) {
  InitCompositeTables();
  CLayerData layer(1, false);
  ASSERT_TRUE(layer.Init(23000, 23000, 0));
  layer.canvasWidth = 100;
  layer.canvasHeight = 100;
  // A short diagonal stroke over a few tiles, off the tile grid.
  CBlockVMTC& store = *layer.Store();
  for (int32_t i = 0; i < 120; ++i)
    for (int32_t d = -3; d <= 3; ++d) ASSERT_TRUE(store.SetPixel(12345 + i, 7001 + i / 2 + d, 0xFF3060A0u));
  const int32_t strokeTiles = store.CommittedTileCount();
  for (bool clockwise : {true, false}) {
    std::unique_ptr<CLayerData> turned;
    {
      // A stroke tile turns onto at most four tiles, none other is committed.
      CommitAllowance allowance(uint64_t{4096} * 4 * static_cast<uint64_t>(strokeTiles));
      turned = MakeRotated90Layer(SSize{100, 100}, layer, clockwise);
    }
    ASSERT_TRUE(turned);
    EXPECT_GT(turned->Store()->CommittedTileCount(), 0);
    EXPECT_LE(turned->Store()->CommittedTileCount(), 4 * strokeTiles);
    // The stroke's pixels turned about the canvas centre: (x, y) goes to (h - 1 - y, x) in the
    // turned picture clockwise, (y, w - 1 - x) the other way, placed at the new offset's shift.
    const CBlockVMTC& out = *turned->Store();
    for (int32_t i = 0; i < 120; i += 7) {
      const int32_t x = 12345 + i, y = 7001 + i / 2;
      const int32_t tx = clockwise ? 23000 - 1 - y : y;
      const int32_t ty = clockwise ? x : 23000 - 1 - x;
      EXPECT_EQ(out.GetPixel(tx, ty), 0xFF3060A0u) << i;
    }
  }
}

TEST(LayerTurn, ARefusedCommitGivesNoLayer) {
  InitCompositeTables();
  CLayerData layer(1, false);
  ASSERT_TRUE(layer.Init(300, 200, 0));
  layer.canvasWidth = 300;
  layer.canvasHeight = 200;
  FillSource(*layer.Store(), Content::kCommitted, 7);
  const int32_t before = layer.Store()->CommittedTileCount();
  {
    CommitAllowance some(4096 * 5);
    EXPECT_FALSE(MakeRotated90Layer(SSize{300, 200}, layer, true));
  }
  EXPECT_EQ(layer.Store()->CommittedTileCount(), before);
  EXPECT_TRUE(MakeRotated90Layer(SSize{300, 200}, layer, true));
}

// Whether the working copy reads as the store, over a sample of the store's pixels.
bool CopyReadsAs(TFlowImage& flow, const CBlockVMTC& store) {
  const TMTC& image = flow.Image();
  for (int32_t y = 0; y < store.Height(); y += 7)
    for (int32_t x = 0; x < store.Width(); x += 5)
      if (image.GetPixel(x, y) != store.GetPixel(x, y)) return false;
  return true;
}

// The Layer menu's turn of a large layer and its undo and redo: the layer put back in place of
// the turned one is read into the working copy when its pixels are asked for, not at once.
TEST(LayerTurn, UndoAndRedoOfATurnPutOffTheWorkingCopysLoad) {
  test::PaperTestScope scope;
  scope.host.settings.undoMax = 16;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
  ASSERT_TRUE(paper.NewDocument("t", &flow, false, false, 72, 100, 100));
  ASSERT_TRUE(paper.AddLayer(&flow, 1, true, true, 255, 0, 3000, 3000));
  CBlockVMTC& painted = *paper.GetLayer(1)->Store();
  for (int32_t i = 0; i < 300; ++i) ASSERT_TRUE(painted.SetPixel((i * 977) % 3000, (i * 613) % 3000, 0xFF000000u + i));
  paper.CommitFlowImage(&flow, 1, false);
  ASSERT_TRUE(CopyReadsAs(flow, painted));
  ASSERT_TRUE(paper.RotateLayer90(&flow, 1, true, true));
  const CBlockVMTC* turned = paper.GetLayer(1)->Store();
  ASSERT_NE(turned, &painted);
  EXPECT_TRUE(CopyReadsAs(flow, *turned));
  SRectWH rect{};
  ASSERT_TRUE(paper.Undo(&flow, 1, rect));
  ASSERT_EQ(paper.GetLayer(1)->Store(), &painted);
  EXPECT_TRUE(flow.LoadPutOffFor(1, painted));
  EXPECT_EQ(flow.WorkChannel().GetPixel(5, 5), 0);
  EXPECT_TRUE(CopyReadsAs(flow, painted));
  ASSERT_TRUE(paper.Redo(&flow, 1, rect));
  EXPECT_TRUE(CopyReadsAs(flow, *paper.GetLayer(1)->Store()));
}

}  // namespace
}  // namespace tf

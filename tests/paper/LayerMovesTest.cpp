// Moving layers, folder blocks and the selection on the canvas: stores grow to keep covering the
// canvas, every move records, undoes and redoes exactly, and refused distances change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using test::PaperTestScope;
using test::ReadPackets;
using test::StreamPacket;

// The move tests' canvas is kW wide and kH tall. NewDocument and AddLayer take height before
// width: layer 2's width assertion of kW + 20 depends on that order.
constexpr int32_t kW = 64;
constexpr int32_t kH = 40;

// Packs x from bit 12, the layer into bits 8 to 10 and y into the low byte, with full alpha. Every
// store here is under 256 on each side, so no field spills into another and each marked pixel is
// unique. For example, Marked(4, 2, 1) is 0xFF004102.
uint32_t Marked(int32_t x, int32_t y, int32_t layer) {
  return 0xFF000000u | static_cast<uint32_t>(x << 12) | static_cast<uint32_t>(y) |
         (static_cast<uint32_t>(layer) << 8);
}

// A snapshot of one layer: its store size, offsets, folder depth and every pixel. The defaulted ==
// compares all of it, so undo and redo must restore exactly.
struct LayerState {
  int32_t width = 0, height = 0, offsetX = 0, offsetY = 0, depth = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const LayerState&) const = default;
};

// Pixels are read row by row, so AtCanvas finds store pixel (sx, sy) at sy * width + sx.
LayerState ReadLayer(const CLayerData& layer) {
  LayerState s{layer.StoreWidth(), layer.StoreHeight(), layer.offsetX, layer.offsetY, layer.GroupDepth(), {}};
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) s.pixels.push_back(layer.Store()->GetPixel(x, y));
  return s;
}

// Holds each layer's snapshot and each mask's offset, so a selection move that leaves a mask
// behind fails the comparison.
struct DocState {
  std::vector<LayerState> layers;
  std::vector<TPoint> masks;
  bool operator==(const DocState&) const = default;
};

// Layer 0 background; layer 1 canvas-size; layer 2 a store 20 pixels wider than the canvas;
// layer 3 a folder row holding layers 4 (canvas-size) and 5 (wider and taller); one mask with
// pixels.
struct MoveFixture {
  // Every layer is added with record false, so building the fixture adds no undo entries or
  // packets.
  MoveFixture() {
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    EXPECT_TRUE(Paper().NewDocument("m", Flow(), false, false, 72, kH, kW));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, false, true, 255, 0, kH, kW));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 2, false, true, 255, 0, kH, kW + 20));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 3, false, true, 255, 0, kH, kW));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 4, false, true, 255, 0, kH, kW));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 5, false, true, 255, 0, kH + 30, kW + 30));
    Paper().GetLayer(2)->offsetX = 10;
    Paper().GetLayer(5)->offsetX = 15;
    Paper().GetLayer(5)->offsetY = 15;
    // Marks every second row and every third column from x = 1 in all five added layers. A shift
    // by any tested distance then changes what lands at a canvas point. UpdateContentRects follows
    // the direct SetPixel writes.
    for (int32_t i = 1; i < 6; ++i) {
      CLayerData& layer = *Paper().GetLayer(i);
      for (int32_t y = 0; y < layer.StoreHeight(); y += 2)
        for (int32_t x = 1; x < layer.StoreWidth(); x += 3) layer.Store()->SetPixel(x, y, Marked(x, y, i));
      layer.Store()->UpdateContentRects();
    }
    // Layers 4 and 5 sit one level under the folder row at 3. The depth array is rebuilt after the
    // depths are set directly.
    Paper().GetLayer(4)->SetGroupDepth(1);
    Paper().GetLayer(5)->SetGroupDepth(1);
    Paper().Layers().EnsureDepthArray(true);
    CMaskMngr* masks = Paper().MaskMngr();
    CMaskData* mask = masks->GetMask(0);
    // The mask has selection pixels only in x 6 to 29 and y 4 to 19.
    EXPECT_TRUE(mask->createMask(kW, kH));
    for (int32_t y = 4; y < 20; ++y)
      for (int32_t x = 6; x < 30; ++x) mask->Store()->SetPixel(x, y, 200);
    // Layer 1 is made active, so the working copy starts out holding it.
    Paper().SetActiveLayer(Flow(), 1);
  }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  DocState Read() {
    DocState d;
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i) d.layers.push_back(ReadLayer(*Paper().GetLayer(i)));
    CMaskMngr* masks = Paper().MaskMngr();
    for (int32_t i = 0; i < masks->GetCount(); ++i)
      d.masks.push_back(TPoint{masks->GetMask(i)->offsetX, masks->GetMask(i)->offsetY});
    return d;
  }
  // Undo and Redo act on the active layer. The changed rectangle they fill in is thrown away.
  bool Undo() {
    SRectWH rect{};
    return Paper().Undo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  bool Redo() {
    SRectWH rect{};
    return Paper().Redo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  // Decodes the recorded stream each time it is called. Last is the most recent packet.
  std::vector<StreamPacket> Packets() { return ReadPackets(*Paper().EventMngr()); }
  StreamPacket Last() { return Packets().back(); }

  PaperTestScope scope;
  std::unique_ptr<HeadlessDocumentWindow> window;
};

// The layer's pixel at a canvas point (default fill outside the store).
uint32_t AtCanvas(const LayerState& s, int32_t x, int32_t y) {
  // Store coordinates are canvas coordinates plus the offset. For layer 2, with offset 10, canvas
  // x 0 is store x 10.
  const int32_t sx = x + s.offsetX;
  const int32_t sy = y + s.offsetY;
  // A point off the store reads as the default fill, so points outside both the old and the new
  // store compare equal.
  if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) return CBlockVMTC::kDefaultFill;
  return s.pixels[static_cast<size_t>(sy * s.width + sx)];
}

// The moved layer shows at canvas (x, y) what it showed at (x - dx, y - dy), content outside the
// canvas included, and its store covers the canvas.
void ExpectMoved(const LayerState& before, const LayerState& after, int32_t dx, int32_t dy) {
  // After any move the store must still cover the whole canvas: offsets no lower than zero, and
  // offset plus canvas size within the store.
  EXPECT_GE(after.offsetX, 0);
  EXPECT_GE(after.offsetY, 0);
  EXPECT_LE(after.offsetX + kW, after.width);
  EXPECT_LE(after.offsetY + kH, after.height);
  // The scan runs 60 pixels past each canvas edge. That is more than any distance these tests
  // pass, so content pushed off the canvas is checked as well.
  for (int32_t y = -60; y < kH + 60; ++y)
    for (int32_t x = -60; x < kW + 60; ++x)
      ASSERT_EQ(AtCanvas(after, x, y), AtCanvas(before, x - dx, y - dy)) << x << "," << y;
}

// Bit 1 means the x axis would leave the canvas uncovered, bit 2 the y axis. A canvas-size store
// reports a bit for any nonzero distance. The wide layer has 10 spare pixels on each side, so plus
// or minus 10 still covers and 11 does not. INT_MIN sets both bits.
TEST(LayerMoves, OverflowBitsNameTheUncoveredAxes) {
  MoveFixture f;
  const CLayerData& canvasSize = *f.Paper().GetLayer(1);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(canvasSize, 0, 0), 0);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(canvasSize, 1, 0), 1);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(canvasSize, -1, 0), 1);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(canvasSize, 0, 3), 2);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(canvasSize, -2, 3), 3);
  const CLayerData& wide = *f.Paper().GetLayer(2);  // 20 wider, offset 10
  EXPECT_EQ(f.Paper().GetOffsetOverflow(wide, 10, 0), 0);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(wide, -10, 0), 0);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(wide, 11, 0), 1);
  EXPECT_EQ(f.Paper().GetOffsetOverflow(wide, INT_MIN, INT_MIN), 3);
}

// Each axis grows by the distance's size. On a negative distance the offset takes that size, so
// the old pixels keep their canvas place. For example, dx = -10 gives width 74 and offsetX 10.
TEST(LayerMoves, ACanvasSizeLayerGrowsByTheDistance) {
  struct Case {
    int32_t dx, dy, width, height, offsetX, offsetY;
  };
  const Case cases[] = {{10, 0, kW + 10, kH, 0, 0},    {-10, 0, kW + 10, kH, 10, 0},
                        {0, 7, kW, kH + 7, 0, 0},      {0, -7, kW, kH + 7, 0, 7},
                        {-5, 9, kW + 5, kH + 9, 5, 0}, {33, -21, kW + 33, kH + 21, 0, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    MoveFixture f;
    const DocState before = f.Read();
    // OffsetLayer takes dy before dx.
    ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 1, true, c.dy, c.dx));
    const DocState after = f.Read();
    const LayerState& moved = after.layers[1];
    EXPECT_EQ(moved.width, c.width);
    EXPECT_EQ(moved.height, c.height);
    EXPECT_EQ(moved.offsetX, c.offsetX);
    EXPECT_EQ(moved.offsetY, c.offsetY);
    ExpectMoved(before.layers[1], moved, c.dx, c.dy);
    const StreamPacket last = f.Last();
    // A grown move records class 4, code 7. Its payload is the layer, 0, the overflow bits, 1,
    // then dy and dx.
    EXPECT_EQ(last.cls, 4);
    EXPECT_EQ(last.code, 7);
    const uint8_t bits = static_cast<uint8_t>((c.dx != 0 ? 1 : 0) | (c.dy != 0 ? 2 : 0));
    std::vector<uint8_t> payload{1, 0, bits, 1};
    test::AppendI32(payload, c.dy);
    test::AppendI32(payload, c.dx);
    EXPECT_EQ(last.payload, payload);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Read(), before);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Read(), after);
  }
}

// A tile of the grown store that cannot be committed fails the move: the layer stays as it was
// and nothing is recorded.
TEST(LayerMoves, AGrowingMoveWithARefusedTileFailsAndKeepsTheLayer) {
  // Both directions are tried, since growing right and growing left place the old pixels
  // differently in the new store.
  for (const int32_t dx : {10, -10}) {
    SCOPED_TRACE(dx);
    MoveFixture f;
    const DocState before = f.Read();
    const int32_t steps = f.Paper().EventMngr()->stepCount();
    // Only the next tile commit is refused. The settings are reset straight after the move, so the
    // snapshot read afterwards is unaffected.
    RefuseNextCommits(1);
    EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 1, true, 3, dx));
    ResetAddressSpaceSettings();
    EXPECT_EQ(f.Read(), before);
    EXPECT_EQ(f.Paper().EventMngr()->stepCount(), steps);
  }
}

// The offset becomes 10 - dx, which stays within 0 to 20 for plus or minus 10, so the store is not
// grown or copied.
TEST(LayerMoves, AWiderStoreOnlyChangesItsOffset) {
  for (const int32_t dx : {10, -10}) {
    MoveFixture f;
    const DocState before = f.Read();
    ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 2, true, 0, dx));
    const DocState after = f.Read();
    EXPECT_EQ(after.layers[2].width, kW + 20);
    EXPECT_EQ(after.layers[2].offsetX, 10 - dx);
    EXPECT_EQ(after.layers[2].pixels, before.layers[2].pixels);
    // An offset-only move records code 6, with dx written before dy in its payload.
    EXPECT_EQ(f.Last().code, 6);
    std::vector<uint8_t> payload{2, 0, 0, 0};
    test::AppendI32(payload, dx);
    test::AppendI32(payload, 0);
    EXPECT_EQ(f.Last().payload, payload);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Read(), before);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Read(), after);
  }
}

TEST(LayerMoves, AFolderRowMovesItsWholeBlock) {
  MoveFixture f;
  const DocState before = f.Read();
  // Layers 3 and 4 are canvas-size (grown); layer 5 is 30 larger (offset only).
  ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 3, true, 6, -8));
  const DocState after = f.Read();
  for (int32_t i = 3; i <= 5; ++i)
    ExpectMoved(before.layers[static_cast<size_t>(i)], after.layers[static_cast<size_t>(i)], -8, 6);
  EXPECT_EQ(after.layers[3].width, kW + 8);
  EXPECT_EQ(after.layers[5].width, kW + 30);
  EXPECT_EQ(after.layers[5].offsetX, 15 + 8);
  // The move keeps folder depths, and layer 1 outside the block is untouched.
  EXPECT_EQ(after.layers[4].depth, 1);
  EXPECT_EQ(after.layers[1], before.layers[1]);
  const StreamPacket last = f.Last();
  // A folder-block move records class 5, code 9.
  EXPECT_EQ(last.cls, 5);
  EXPECT_EQ(last.code, 9);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Read(), before);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Read(), after);
}

TEST(LayerMoves, MovingWithTheSelectionMovesTheMaskToo) {
  // Layer 2 stays offset-only for dx 5. For dx -12 its offset would be 22 and 22 + 64 passes its
  // width of 84, so it grows.
  for (const int32_t dx : {5, -12}) {  // a wider store: offset only; then grown
    SCOPED_TRACE(dx);
    for (const int32_t layer : {2, 1, 3}) {
      SCOPED_TRACE(layer);
      MoveFixture f;
      const DocState before = f.Read();
      ASSERT_TRUE(f.Paper().OffsetLayerInMask(f.Flow(), layer, true, TPoint{dx, 0}, -1));
      const DocState after = f.Read();
      ExpectMoved(before.layers[static_cast<size_t>(layer)], after.layers[static_cast<size_t>(layer)], dx, 0);
      // The mask offset changes by -dx, the same sign as a layer offset.
      EXPECT_EQ(after.masks[0], (TPoint{before.masks[0].x - dx, before.masks[0].y}));
      const uint8_t code = f.Last().code;
      EXPECT_EQ(f.Last().cls, layer == 3 ? 5 : 4);
      if (layer == 3) {
        EXPECT_EQ(code, 10);
      } else {
        // With the selection, a folder block records code 10, an offset-only layer move code 12
        // and a grown one code 13.
        EXPECT_EQ(code, (layer == 1 || dx < -10) ? 13 : 12);
      }
      ASSERT_TRUE(f.Undo());
      EXPECT_EQ(f.Read(), before);
      ASSERT_TRUE(f.Redo());
      EXPECT_EQ(f.Read(), after);
    }
  }
}

TEST(LayerMoves, MovingOtherLayersLeavesTheWorkingCopyWithTheActiveLayer) {
  MoveFixture f;
  ASSERT_EQ(f.Paper().GetActiveLayerIndex(), 1);
  ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 2, true, 0, 4));   // offset only
  // Moves layer 2, the block under row 3, and the two layers from 4. None of these includes active
  // layer 1.
  ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 3, true, 5, -9));  // a grown folder block
  ASSERT_TRUE(f.Paper().OffsetGroup(f.Flow(), 4, true, TPoint{2, 2}, 2));
  const CLayerData& active = *f.Paper().GetLayer(1);
  // The working copy must still match layer 1 pixel for pixel after all three moves.
  const TMTC& copy = f.Flow()->Image();
  for (int32_t y = 0; y < active.StoreHeight(); ++y)
    for (int32_t x = 0; x < active.StoreWidth(); ++x)
      ASSERT_EQ(copy.GetPixel(x, y), active.Store()->GetPixel(x, y)) << x << "," << y;
}

// A block moved with the selection far enough that its stores grow past the largest one: the
// working copy takes the active layer's store size, and holds the active layer.
TEST(LayerMoves, AGrowingBlockMoveWithTheSelectionGivesTheWorkingCopyTheActiveStoresSize) {
  struct Case {
    int32_t index, count;
    TPoint d;
  };
  // Each case gives a block start, a layer count and a distance. Every distance passes 30, the
  // spare size of the largest store, on one axis.
  const Case cases[] = {{1, 2, {45, 0}},  {1, 2, {0, 38}},  {3, 3, {-50, 33}},
                        {3, 3, {31, -40}}, {1, 2, {-52, 1}}, {3, 3, {2, 45}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.count << " " << c.d.x << "," << c.d.y);
    MoveFixture f;
    ASSERT_TRUE(f.Paper().OffsetGroupInMask(f.Flow(), c.index, true, c.d, c.count, 0));
    int32_t width = 0, height = 0;
    for (int32_t i = 0; i < f.Paper().GetLayerCount(); ++i) {
      width = std::max(width, f.Paper().GetLayer(i)->StoreWidth());
      height = std::max(height, f.Paper().GetLayer(i)->StoreHeight());
    }
    // Guards that the case really grew a store past the largest from before. Otherwise the size
    // checks below would prove nothing.
    ASSERT_TRUE(width > kW + 30 || height > kH + 30);  // a store grew past the largest before
    const TMTC& copy = f.Flow()->Image();
    const CLayerData& active = *f.Paper().GetLayer(f.Paper().GetActiveLayerIndex());
    // The copy takes the active layer's store size, not the size of the largest store.
    EXPECT_EQ(copy.Width(), active.StoreWidth());
    EXPECT_EQ(copy.Height(), active.StoreHeight());
    for (int32_t y = 0; y < active.StoreHeight(); ++y)
      for (int32_t x = 0; x < active.StoreWidth(); ++x)
        ASSERT_EQ(copy.GetPixel(x, y), active.Store()->GetPixel(x, y)) << x << "," << y;
  }
}

TEST(LayerMoves, WithoutSelectionPixelsTheSelectionMoveIsAPlainMove) {
  MoveFixture f;
  // With the mask's store removed there are no selection pixels, so layer 2 moved by 4 records the
  // plain offset-only packet.
  f.Paper().MaskMngr()->GetMask(0)->SetStore(nullptr);
  ASSERT_TRUE(f.Paper().OffsetLayerInMask(f.Flow(), 2, true, TPoint{4, 0}, -1));
  EXPECT_EQ(f.Last().cls, 4);
  EXPECT_EQ(f.Last().code, 6);
}

TEST(LayerMoves, RefusedDistancesAndIndexesChangeAndRecordNothing) {
  MoveFixture f;
  const DocState before = f.Read();
  const size_t packets = f.Packets().size();
  // Refused in turn: a zero distance, indexes 9 and -1 beyond the six layers, distances of INT_MIN
  // and INT_MAX, a folder block by INT_MIN, and OffsetLayerEx with INT_MIN or start 9. Also
  // refused: a selection move by INT_MIN, a group of 4 from row 3 running past layer 5, an empty
  // group, and a block moved 1 << 20.
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 1, true, 0, 0));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 9, true, 0, 5));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), -1, true, 0, 5));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 1, true, 0, INT_MIN));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 1, true, INT_MIN, INT_MIN));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 2, false, 0, INT_MAX));
  EXPECT_FALSE(f.Paper().OffsetLayer(f.Flow(), 3, true, 0, INT_MIN));  // a folder block
  EXPECT_FALSE(f.Paper().OffsetLayerEx(f.Flow(), 1, false, 1, 1, 0, INT_MIN));
  EXPECT_FALSE(f.Paper().OffsetLayerEx(f.Flow(), 1, false, 9, 1, 0, 5));
  EXPECT_FALSE(f.Paper().OffsetLayerInMask(f.Flow(), 1, true, TPoint{INT_MIN, 0}, -1));
  EXPECT_FALSE(f.Paper().OffsetGroup(f.Flow(), 3, true, TPoint{1, 1}, 4));  // past the top
  EXPECT_FALSE(f.Paper().OffsetGroup(f.Flow(), 3, true, TPoint{1, 1}, 0));
  EXPECT_FALSE(f.Paper().OffsetGroupInMask(f.Flow(), 1, true, TPoint{1 << 20, 1}, 2, -1));
  // No refusal may change a layer or mask, or add a packet.
  EXPECT_EQ(f.Read(), before);
  EXPECT_EQ(f.Packets().size(), packets);
}

}  // namespace
}  // namespace tf

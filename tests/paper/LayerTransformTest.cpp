// Layer transforms against independent references: mirrors, the turns by 90 and 180 degrees and
// the free rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerMngr.h"
#include "paper/CanvasLayers.h"
#include "paper/LayerBuild.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/Stream.h"
#include "raster/BlockChunk.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "raster/ScaleImage.h"
#include "support/TestRng.h"

namespace tf {
namespace {

using test::PaperTestScope;
using test::ReadPackets;
using test::StreamPacket;

// A recording document whose second layer has a store of storeW x storeH at (ox, oy), filled with
// distinct opaque pixels.
struct TransformFixture {
  // Builds a w x h document, adds the layer read back as index 1, and moves its store so that
  // store pixel (x + ox, y + oy) lies over canvas pixel (x, y). Each pixel is opaque and packs x
  // from bit 12 up and y in the low bits, so pixels stay distinct while y stays below 4096. For
  // example, (3, 5) gives 0xFF003005.
  TransformFixture(int32_t w, int32_t h, int32_t storeW, int32_t storeH, int32_t ox, int32_t oy) {
    // The undo limit is raised before the document is made, so each test's command can be undone
    // and redone.
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    EXPECT_TRUE(Paper().NewDocument("t", &window->Flow(), false, false, 72, h, w));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, false, true, 255, 0, storeH, storeW));
    CLayerData& layer = Layer();
    layer.offsetX = ox;
    layer.offsetY = oy;
    for (int32_t y = 0; y < storeH; ++y)
      for (int32_t x = 0; x < storeW; ++x)
        layer.Store()->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x << 12) | static_cast<uint32_t>(y));
  }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  // Looks the layer up again on every call rather than caching a reference, because the turns and
  // the free rotation put a new layer object in slot 1, and undo puts the old one back.
  CLayerData& Layer() { return *Paper().Layers().Get(1); }
  // Undo and Redo act on layer 1 and discard the rectangle the call reports.
  bool Undo() {
    SRectWH rect{};
    return Paper().Undo(Flow(), 1, rect);
  }
  bool Redo() {
    SRectWH rect{};
    return Paper().Redo(Flow(), 1, rect);
  }
  // Reads every packet the event manager holds and keeps the newest one, which is the record of
  // the command just run.
  StreamPacket Last() { return ReadPackets(*Paper().EventMngr()).back(); }

  // Declared before the window, so the window is destroyed first and the scope outlives it.
  PaperTestScope scope;
  std::unique_ptr<HeadlessDocumentWindow> window;
};

// Row-major copy of a store: pixel (x, y) sits at index y * width + x. The defaulted equality
// compares the size as well as every pixel.
struct Grid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  bool operator==(const Grid&) const = default;
};

// Copies the store row by row through GetPixel, so a Grid can be compared after the layer has
// changed.
Grid Read(const CLayerData& layer) {
  Grid g{layer.StoreWidth(), layer.StoreHeight(), {}};
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) g.pixels.push_back(layer.Store()->GetPixel(x, y));
  return g;
}

// ---------------------------------------------------------------------------------------------
// Mirrors and the half turn

TEST(LayerTransform, MirrorKeepsTheOffsetInStepAndTwiceRestores) {
  // The 64-wide store starts 10 columns left of the 40-wide canvas. A mirror keeps the canvas
  // window at the mirrored place in the store: 64 - 10 - 40 = 14, and 64 - 14 - 40 = 10 on the way
  // back.
  TransformFixture f(40, 30, 64, 30, 10, 0);
  const Grid before = Read(f.Layer());
  ASSERT_TRUE(f.Paper().FlipLayerHorizontal(f.Flow(), 1, true));
  EXPECT_EQ(f.Layer().offsetX, 14);
  // The same class and code that the command table below expects for command 7.
  EXPECT_EQ(f.Last().cls, 4);
  EXPECT_EQ(f.Last().code, 32);
  const Grid after = Read(f.Layer());
  // The whole store is reversed column by column, including the parts outside the canvas.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(after.at(x, y), before.at(63 - x, y)) << x << "," << y;
  ASSERT_TRUE(f.Paper().FlipLayerHorizontal(f.Flow(), 1, true));
  EXPECT_EQ(f.Layer().offsetX, 10);
  EXPECT_EQ(Read(f.Layer()), before);
}

// Each command is checked against its own reference for every store pixel. The references are a
// left-right mirror (7), a top-bottom mirror (8), the colour bytes flipped with alpha kept (9) and
// a half turn (10). Each command is paired with the event code it must record.
TEST(LayerTransform, ReversibleCommandsMatchReferencesAndUndoExactly) {
  struct Case {
    uint8_t code;
    uint8_t event;
  };
  // A fresh fixture for each case, so no command sees another's result or undo history.
  for (const Case c : {Case{7, 32}, Case{8, 33}, Case{9, 35}, Case{10, 34}}) {
    SCOPED_TRACE(static_cast<int>(c.code));
    TransformFixture f(40, 30, 45, 37, 3, 5);
    const Grid before = Read(f.Layer());
    ASSERT_TRUE(f.Paper().ApplyLayerCommand(f.Flow(), 1, true, c.code));
    EXPECT_EQ(f.Last().code, c.event);
    // The first payload byte must be 1, the layer number the command was given.
    EXPECT_EQ(f.Last().payload[0], 1);
    const Grid after = Read(f.Layer());
    for (int32_t y = 0; y < 37; ++y) {
      for (int32_t x = 0; x < 45; ++x) {
        uint32_t want = 0;
        switch (c.code) {
          case 7: want = before.at(44 - x, y); break;
          case 8: want = before.at(x, 36 - y); break;
          // XOR with 0x00FFFFFF inverts red, green and blue and leaves the alpha byte unchanged.
          case 9: want = before.at(x, y) ^ 0x00FFFFFFu; break;
          default: want = before.at(44 - x, 36 - y); break;
        }
        ASSERT_EQ(after.at(x, y), want) << x << "," << y;
      }
    }
    // The commands that reverse columns move the canvas window to the mirrored place in the store:
    // 45 - 3 - 40 = 2. Rows work the same way: 37 - 5 - 30 = 2. Command 9 leaves both offsets at 3
    // and 5.
    const int32_t ox = c.code == 7 || c.code == 10 ? 45 - 3 - 40 : 3;
    const int32_t oy = c.code == 8 || c.code == 10 ? 37 - 5 - 30 : 5;
    EXPECT_EQ(f.Layer().offsetX, ox);
    EXPECT_EQ(f.Layer().offsetY, oy);
    // Undo must give back the exact pixels and both offsets. Redo must then give the mirrored
    // pixels again.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(Read(f.Layer()), before);
    EXPECT_EQ(f.Layer().offsetX, 3);
    EXPECT_EQ(f.Layer().offsetY, 5);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(Read(f.Layer()), after);
  }
}

// ---------------------------------------------------------------------------------------------
// Quarter turns

TEST(LayerTransform, QuarterTurnOfACanvasSizedLayerAboutTheCanvasCentre) {
  // A canvas-sized 100 x 60 layer turned clockwise about the canvas centre. The turned picture is
  // 60 wide and 100 tall and spans canvas rows -20 to 79. The store therefore grows to 100 x 100,
  // and offsetY 20 keeps the rows above the canvas.
  TransformFixture f(100, 60, 100, 60, 0, 0);
  const Grid before = Read(f.Layer());
  // The address is kept so the test can check that undo reinstates this very object.
  CLayerData* former = &f.Layer();
  ASSERT_TRUE(f.Paper().RotateLayer90(f.Flow(), 1, true, true));
  EXPECT_EQ(f.Last().code, 36);
  CLayerData& turned = f.Layer();
  ASSERT_EQ(turned.StoreWidth(), 100);
  ASSERT_EQ(turned.StoreHeight(), 100);
  EXPECT_EQ(turned.offsetX, 0);
  EXPECT_EQ(turned.offsetY, 20);
  // Canvas pixel (cx, cy) goes to (79 - cy, cx - 20): a clockwise turn about (50, 30).
  const Grid after = Read(turned);
  for (int32_t sy = 0; sy < 60; ++sy) {
    for (int32_t sx = 0; sx < 100; ++sx) {
      // Adding the offsets turns canvas coordinates into store coordinates. For example, source
      // (0, 0) goes to canvas (79, -20), which is store (79, 0).
      const int32_t nx = 79 - sy + turned.offsetX;
      const int32_t ny = sx - 20 + turned.offsetY;
      ASSERT_EQ(after.at(nx, ny), before.at(sx, sy)) << sx << "," << sy;
    }
  }
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(&f.Layer(), former);
  EXPECT_EQ(Read(f.Layer()), before);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(Read(f.Layer()), after);
}

// A clockwise turn followed by an anticlockwise one. The store may have grown on the way, so only
// the canvas window is compared. The two checks below make sure that window lies inside the store.
TEST(LayerTransform, QuarterTurnsBackAndForthRestoreThePixels) {
  TransformFixture f(64, 48, 64, 48, 0, 0);
  const Grid before = Read(f.Layer());
  ASSERT_TRUE(f.Paper().RotateLayer90(f.Flow(), 1, true, true));
  ASSERT_TRUE(f.Paper().RotateLayer90(f.Flow(), 1, true, false));
  const CLayerData& back = f.Layer();
  ASSERT_GE(back.StoreWidth() - back.offsetX, 64);
  ASSERT_GE(back.StoreHeight() - back.offsetY, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(back.Store()->GetPixel(x + back.offsetX, y + back.offsetY), before.at(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------------------------
// Free rotation

// The rotation's arithmetic written out per pixel (no stepping): 16.16 sine and cosine, products
// of values shifted right by 8, the floor of the sampling position.
Grid ModelRotation(const Grid& source, uint32_t fill, int32_t W, int32_t H, int32_t ox, int32_t oy,
                   const SRotatedGeometry& g) {
  // Each 16.16 factor loses its low 8 bits before the product, so the product is again 16.16. For
  // example, 65536 (1.0) times 65536 gives 256 * 256 = 65536.
  auto mul = [](int64_t a, int64_t b) { return (a >> 8) * (b >> 8); };
  // The output has the size the geometry gives, not the source's size.
  Grid out{g.width, g.height, std::vector<uint32_t>(static_cast<size_t>(g.width) * g.height)};
  const int64_t s = g.sine;
  const int64_t c = g.cosine;
  for (int32_t j = 0; j < g.height; ++j) {
    for (int32_t i = 0; i < g.width; ++i) {
      // The vector from the rotation centre to the centre of destination pixel (i, j). The centre
      // is the canvas middle, W/2 and H/2, expressed in destination store coordinates by adding
      // the new offsets.
      const int64_t vx = int64_t{i} * 65536 + 32768 - (int64_t{W} * 32768 + int64_t{g.offsetX} * 65536);
      const int64_t vy = int64_t{j} * 65536 + 32768 - (int64_t{H} * 32768 + int64_t{g.offsetY} * 65536);
      // Maps backwards from destination to source: the vector is turned by the matrix [c s; -s c]
      // and added to the canvas middle in source store coordinates.
      const int64_t px = int64_t{W} * 32768 + int64_t{ox} * 65536 + mul(c, vx) + mul(s, vy);
      const int64_t py = int64_t{H} * 32768 + int64_t{oy} * 65536 + mul(-s, vx) + mul(c, vy);
      // Pixel centres lie at k + 0.5. Removing half a pixel makes the whole part the left or upper
      // neighbour of the sample, and the fraction the weight toward the next one.
      const int64_t ux = px - 32768;
      const int64_t uy = py - 32768;
      // A true floor keeps positions just left of or above the store negative. For example, ux =
      // -16384 gives ix = -1 and fx = 49152, not ix = 0.
      const int64_t ix = static_cast<int64_t>(std::floor(static_cast<double>(ux) / 65536.0));
      const int64_t iy = static_cast<int64_t>(std::floor(static_cast<double>(uy) / 65536.0));
      const int64_t fx = ux - ix * 65536;
      const int64_t fy = uy - iy * 65536;
      // Bilinear weights in 16.16: a is the upper-left neighbour, b the upper-right and d the
      // lower-left. The lower-right weight e takes the remainder, so the four always sum to
      // exactly 65536 despite the truncating shifts. For example, fx = fy = 0 gives a = 65536 and
      // the other three 0.
      const int64_t a = ((65536 - fx) * (65536 - fy)) >> 16;
      const int64_t b = (fx * (65536 - fy)) >> 16;
      const int64_t d = ((65536 - fx) * fy) >> 16;
      const int64_t e = 65536 - a - b - d;
      // Neighbours outside the store read the given fill instead of a store pixel.
      auto px_at = [&](int64_t x, int64_t y) {
        return x < 0 || y < 0 || x >= source.width || y >= source.height
                   ? fill
                   : source.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
      };
      uint32_t value = 0;
      // Each of the four bytes is blended on its own and clamped to 0 to 255 in 16.16. The shift
      // by 16 then truncates the result to a byte.
      for (int sh = 0; sh < 32; sh += 8) {
        int64_t sum = a * ((px_at(ix, iy) >> sh) & 255) + b * ((px_at(ix + 1, iy) >> sh) & 255) +
                      d * ((px_at(ix, iy + 1) >> sh) & 255) + e * ((px_at(ix + 1, iy + 1) >> sh) & 255);
        sum = std::min<int64_t>(std::max<int64_t>(sum, 0), 255 * 65536);
        value |= static_cast<uint32_t>(sum >> 16) << sh;
      }
      out.pixels[static_cast<size_t>(j * g.width + i)] = value;
    }
  }
  return out;
}

// A layer of random opaque and translucent pixels.
std::unique_ptr<CLayerData> RandomLayer(int32_t W, int32_t H, int32_t sw, int32_t sh, int32_t ox, int32_t oy) {
  // The generator has a fixed seed, so every call with the same sizes yields the same pixels. Each
  // pixel takes all 32 random bits, alpha included.
  auto layer = std::make_unique<CLayerData>(0, false);
  EXPECT_TRUE(layer->Init(sw, sh, 0));
  layer->canvasWidth = W;
  layer->canvasHeight = H;
  layer->offsetX = ox;
  layer->offsetY = oy;
  test::XorShiftRng rng(7);
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) layer->Store()->SetPixel(x, y, rng.Next());
  return layer;
}

// With angle 0 the cosine is 65536 and the sine is 0, so each sample lands exactly on a source
// pixel centre with weight a = 65536. The copy must match bit for bit, with the offsets unchanged.
TEST(LayerTransform, FreeRotationByZeroReproducesTheLayer) {
  for (const int32_t ox : {0, 7}) {
    auto layer = RandomLayer(50, 40, 61, 45, ox, 3);
    std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{50, 40}, *layer, 0.0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->offsetX, ox);
    EXPECT_EQ(turned->offsetY, 3);
    EXPECT_EQ(Read(*turned), Read(*layer));
  }
}

TEST(LayerTransform, FreeRotationMatchesTheModelExactly) {
  // The angles cover both signs, angles past 180 degrees and an angle just off a quarter turn.
  for (const double angle : {30.0, -45.0, 90.5, 200.0, 1.0}) {
    SCOPED_TRACE(angle);
    auto layer = RandomLayer(50, 40, 57, 44, 4, 2);
    SRotatedGeometry g;
    // The geometry is computed on its own first. The rotation must agree with it on the offsets
    // and must match the model built from it for every pixel.
    ASSERT_TRUE(RotatedLayerGeometry(SSize{50, 40}, 57, 44, 4, 2, angle, g));
    std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{50, 40}, *layer, angle);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->offsetX, g.offsetX);
    EXPECT_EQ(turned->offsetY, g.offsetY);
    const Grid want = ModelRotation(Read(*layer), layer->Store()->DefaultFill(), 50, 40, 4, 2, g);
    EXPECT_EQ(Read(*turned), want);
  }
}

TEST(LayerTransform, FreeRotationMatchesTheModelOnLargerPartlyUniformStores) {
  // Stores over several tiles with partial edge tiles, untouched tiles, a uniform block and
  // random pixels: every run of a row (outside, edge, inside) and both kinds of written tile.
  for (const double angle : {33.3, -90.0, 180.0, 0.001, 359.9, 271.0}) {
    SCOPED_TRACE(angle);
    auto layer = std::make_unique<CLayerData>(0, false);
    // The store is larger than the canvas in both directions and starts 11 columns and 9 rows left
    // of and above it.
    ASSERT_TRUE(layer->Init(150, 97, 3));
    layer->canvasWidth = 120;
    layer->canvasHeight = 80;
    layer->offsetX = 11;
    layer->offsetY = 9;
    test::XorShiftRng rng(11);
    SRectWH block{70, 5, 70, 60};
    layer->Store()->FillRect(block, 0xFF204060u);
    for (int32_t y = 40; y < 97; ++y)
      for (int32_t x = 0; x < 60; ++x) layer->Store()->SetPixel(x, y, rng.Next());
    SRotatedGeometry g;
    ASSERT_TRUE(RotatedLayerGeometry(SSize{120, 80}, 150, 97, 11, 9, angle, g));
    std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{120, 80}, *layer, angle);
    ASSERT_TRUE(turned);
    const Grid want = ModelRotation(Read(*layer), layer->Store()->DefaultFill(), 120, 80, 11, 9, g);
    // Checked separately so that a size mismatch fails before the whole-grid comparison.
    ASSERT_EQ(turned->StoreWidth(), g.width);
    EXPECT_TRUE(Read(*turned) == want);
  }
}

// The turned store's bottom row of tiles lies partly below the picture. Where no sample reaches it
// the rotation writes the source's fill (0x00FFFFFF) over tiles that hold the layer's own neutral
// colour (0 for a screen layer): the rows below the picture must keep that colour, as in a layer
// painted pixel by pixel, since a save by tiles writes a changed tile whole. A later canvas grow
// copies by pixels and shows the rows that lay below as the grown layer's neutral colour.
TEST(LayerTransform, FreeRotationLeavesTheRowsBelowThePictureAsPaintingWould) {
  // A layer mode whose neutral colour differs from the store's fill, so rows left at the fill can
  // be told apart from rows left at the neutral colour.
  constexpr int32_t W = 100, H = 70;
  constexpr uint8_t kScreen = 4;
  const uint32_t neutral = GetBlendModeNeutralColor(kScreen);
  auto layer = std::make_unique<CLayerData>(0, false);
  ASSERT_TRUE(layer->Init(24, 20, kScreen));
  layer->canvasWidth = W;
  layer->canvasHeight = H;
  // Negative offsets place the 24 x 20 store inside the canvas, well above its lower edge.
  layer->offsetX = -10;  // the store at (10, 5) of the canvas, far above its bottom tile row
  layer->offsetY = -5;
  test::XorShiftRng rng(95);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 24; ++x) layer->Store()->SetPixel(x, y, rng.Next());
  const uint32_t fill = layer->Store()->DefaultFill();
  // Without this difference the checks below could not tell the fill from the neutral colour.
  ASSERT_NE(fill, neutral);
  for (const double angle : {10.0, -7.5}) {
    SCOPED_TRACE(angle);
    SRotatedGeometry g;
    ASSERT_TRUE(RotatedLayerGeometry(SSize{W, H}, 24, 20, -10, -5, angle, g));
    // A bottom tile row of a few rows, unreached.
    ASSERT_GT(g.height, 64);
    ASSERT_LT(g.height, 96);
    std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{W, H}, *layer, angle);
    ASSERT_TRUE(turned);
    const Grid pixels = Read(*turned);
    EXPECT_EQ(pixels, ModelRotation(Read(*layer), fill, W, H, -10, -5, g));
    // Every pixel in that band holds the source's fill, exactly as the model gives.
    for (int32_t y = 64; y < g.height; ++y)
      for (int32_t x = 0; x < g.width; ++x) ASSERT_EQ(pixels.at(x, y), fill) << x << "," << y;

    // A save by tiles: the same bytes as the layer painted pixel by pixel (both compacted, as a
    // saved layer is read back).
    CLayerData painted(0, false);
    // The same size and mode as the turned layer, written pixel by pixel from the turned pixels.
    ASSERT_TRUE(painted.Init(g.width, g.height, kScreen));
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t x = 0; x < g.width; ++x) painted.Store()->SetPixel(x, y, pixels.at(x, y));
    // Both stores are compacted before the save, since a saved layer is read back in compacted
    // form.
    turned->Store()->Compact();
    painted.Store()->Compact();
    MemoryStream saved, want;
    // The write must return 0 for both stores. The byte streams must then match exactly.
    ASSERT_EQ(WriteLayerBlocks(saved, *turned->Store()), 0);
    ASSERT_EQ(WriteLayerBlocks(want, *painted.Store()), 0);
    EXPECT_TRUE(saved.Bytes() == want.Bytes()) << "the tiles saved differ from a painted layer's";

    // The canvas grown downward by two tile rows from the top left (the store's corner stays where
    // it was): the rows that lay below the picture now read as the neutral colour, the picture as
    // it was.
    CLayerMngr stack;
    stack.SetCanvasSize(W, H);
    ASSERT_EQ(stack.InsertAt(0, turned), 0);
    // The canvas grows 64 rows downward, anchored at the top left, and the last argument is true.
    // The store's corner stays where it was.
    std::unique_ptr<CLayerMngr> grown = MakeResizeLayerEx(stack, TPoint{0, 0}, SSize{W, H + 64}, true);
    ASSERT_TRUE(grown);
    const CLayerData& tall = *grown->Get(0);
    // The store now spans the grown canvas plus the rows above it kept by the offset.
    ASSERT_EQ(tall.StoreHeight(), H + 64 + g.offsetY);
    ASSERT_EQ(tall.offsetY, g.offsetY);
    for (int32_t y = 0; y < H + 64; ++y)
      for (int32_t x = 0; x < tall.StoreWidth(); ++x)
        ASSERT_EQ(tall.Store()->GetPixel(x, y), y < g.height && x < g.width ? pixels.at(x, y) : neutral)
            << x << "," << y;
  }
}

TEST(LayerTransform, FreeRotationInteriorIsWithinTwoOfAPlainBilinearSampler) {
  const double angle = 30.0;
  // Smooth content: the 16.16 products place samples within a fraction of a pixel of the exact
  // position, which a gentle gradient turns into at most a level or two.
  auto layer = RandomLayer(64, 64, 64, 64, 0, 0);
  // The random pixels are overwritten with gradients that change by at most 3 levels per pixel.
  // For example, the blue byte is 2x + y. A small error in the sampling position therefore moves
  // each byte by only a level or two.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      layer->Store()->SetPixel(
          x, y, static_cast<uint32_t>((255 - y) << 24 | (200 - 2 * x) << 16 | (3 * y) << 8 | (2 * x + y)));
  std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{64, 64}, *layer, angle);
  ASSERT_TRUE(turned);
  const Grid src = Read(*layer);
  const double t = angle * M_PI / 180.0;
  int checked = 0;
  for (int32_t j = 0; j < turned->StoreHeight(); ++j) {
    for (int32_t i = 0; i < turned->StoreWidth(); ++i) {
      const double vx = i + 0.5 - (32.0 + turned->offsetX);
      const double vy = j + 0.5 - (32.0 + turned->offsetY);
      const double ux = 32.0 + std::cos(t) * vx + std::sin(t) * vy - 0.5;
      const double uy = 32.0 - std::sin(t) * vx + std::cos(t) * vy - 0.5;
      // Only samples at least one pixel inside the source are checked, so all four neighbours
      // exist and no fill enters the blend.
      if (ux < 1 || uy < 1 || ux > 61 || uy > 61) continue;
      const int ix = static_cast<int>(std::floor(ux));
      const int iy = static_cast<int>(std::floor(uy));
      const double fx = ux - ix;
      const double fy = uy - iy;
      const uint32_t got = turned->Store()->GetPixel(i, j);
      for (int sh = 0; sh < 32; sh += 8) {
        auto ch = [&](int x, int y) { return static_cast<double>((src.at(x, y) >> sh) & 255); };
        const double v = ch(ix, iy) * (1 - fx) * (1 - fy) + ch(ix + 1, iy) * fx * (1 - fy) +
                         ch(ix, iy + 1) * (1 - fx) * fy + ch(ix + 1, iy + 1) * fx * fy;
        ASSERT_NEAR(static_cast<double>((got >> sh) & 255), v, 2.0) << i << "," << j << " byte " << sh / 8;
      }
      ++checked;
    }
  }
  // Guards against the bounds above skipping nearly every pixel.
  EXPECT_GT(checked, 1000);
}

// Sampling positions in the half-pixel band left of column 0 read column -1 (outside: the fill)
// and column 0, not columns 0 and 1.
TEST(LayerTransform, FreeRotationLeftEdgeBandBlendsWithOutsideNotAMirroredColumn) {
  // Column 0 is opaque blue and every other column opaque green. Red can therefore only come from
  // outside the store.
  auto layer = std::make_unique<CLayerData>(0, false);
  ASSERT_TRUE(layer->Init(40, 40, 0));
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) layer->Store()->SetPixel(x, y, x == 0 ? 0xFF0000FFu : 0xFF00FF00u);
  SRotatedGeometry g;
  // A slight turn, so many destination pixels sample close to the left edge.
  ASSERT_TRUE(RotatedLayerGeometry(SSize{40, 40}, 40, 40, 0, 0, 3.0, g));
  std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{40, 40}, *layer, 3.0);
  ASSERT_TRUE(turned);
  const int64_t s = g.sine;
  const int64_t c = g.cosine;
  auto mul = [](int64_t a, int64_t b) { return (a >> 8) * (b >> 8); };
  int banded = 0;
  for (int32_t j = 0; j < g.height; ++j) {
    for (int32_t i = 0; i < g.width; ++i) {
      // The same mapping as the model with W = H = 40 and offsets 0. Here the canvas middle is 20
      // in both axes.
      const int64_t vx = int64_t{i} * 65536 + 32768 - (20 * 65536 + int64_t{g.offsetX} * 65536);
      const int64_t vy = int64_t{j} * 65536 + 32768 - (20 * 65536 + int64_t{g.offsetY} * 65536);
      const int64_t ux = 20 * 65536 + mul(c, vx) + mul(s, vy) - 32768;
      const int64_t uy = 20 * 65536 + mul(-s, vx) + mul(c, vy) - 32768;
      // Keeps only samples whose position lies strictly between column -1 and column 0. Rows are
      // limited to between 1 and 37, so the upper and lower neighbours are still inside the store.
      if (ux <= -65536 || ux >= 0 || uy < 65536 || uy > 37 * 65536) continue;
      // Column 0 (blue, opaque) blends with the transparent white outside: red comes in and
      // alpha drops. Columns 0 and 1 would give neither.
      const uint32_t got = turned->Store()->GetPixel(i, j);
      // For example, ux = -16384 puts a quarter of the weight on the transparent white outside and
      // three quarters on column 0. Red comes out about 63 and alpha about 191.
      EXPECT_GT((got >> 16) & 0xFF, 0u) << i << "," << j;
      EXPECT_LT(got >> 24, 255u) << i << "," << j;
      ++banded;
    }
  }
  // Guards against the band check passing on too few pixels.
  EXPECT_GT(banded, 10);
}

TEST(LayerTransform, FreeRotationRecordsTheAngleBitsAndUndoes) {
  TransformFixture f(40, 30, 40, 30, 0, 0);
  const Grid before = Read(f.Layer());
  CLayerData* former = &f.Layer();
  const float angle = 12.5f;
  // The angle is a float, and the test compares the recorded bits with those of this float.
  ASSERT_TRUE(f.Paper().RotateLayerFree(f.Flow(), 1, true, angle));
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 4);
  EXPECT_EQ(packet.code, 38);
  ASSERT_EQ(packet.payload.size(), 12u);
  uint32_t bits = 0;
  // The bit patterns are compared rather than the float values, so any change to the recorded
  // float is caught.
  std::memcpy(&bits, &angle, 4);
  uint32_t recorded = 0;
  std::memcpy(&recorded, packet.payload.data() + 4, 4);
  EXPECT_EQ(recorded, bits);
  const Grid after = Read(f.Layer());
  // The rotation installs a new layer object. Undo must reinstate the original one.
  EXPECT_NE(&f.Layer(), former);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(&f.Layer(), former);
  EXPECT_EQ(Read(f.Layer()), before);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(Read(f.Layer()), after);
}

// ---------------------------------------------------------------------------------------------
// Scaling

TEST(LayerTransform, HalvingAveragesEachTwoByTwoBlock) {
  auto layer = RandomLayer(64, 48, 64, 48, 0, 0);
  // A 64 x 48 layer scaled to 32 x 24 on a 64 x 48 canvas.
  std::unique_ptr<CLayerData> half = MakeScaledLayer(SSize{64, 48}, *layer, 32, 24);
  ASSERT_TRUE(half);
  // The store keeps covering the canvas; the scaled content lies at (0, 0).
  EXPECT_EQ(half->StoreWidth(), 64);
  EXPECT_EQ(half->StoreHeight(), 48);
  const Grid src = Read(*layer);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x)
      for (int sh = 0; sh < 32; sh += 8) {
        double sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += (src.at(2 * x + dx, 2 * y + dy) >> sh) & 255;
        // Each output byte must be within 1 of the mean of its 2 x 2 source block.
        ASSERT_NEAR(static_cast<double>((half->Store()->GetPixel(x, y) >> sh) & 255), sum / 4, 1.0)
            << x << "," << y << " byte " << sh / 8;
      }
}

TEST(LayerTransform, ScaledOffsetAndStoreFollowTheScale) {
  // The store is 100 x 60 and starts 20 columns and 10 rows left of and above a 40 x 30 canvas.
  auto layer = RandomLayer(40, 30, 100, 60, 20, 10);
  std::unique_ptr<CLayerData> scaled = MakeScaledLayer(SSize{40, 30}, *layer, 61, 37);
  ASSERT_TRUE(scaled);
  // The offset scales with the width and rounds down: 61 * 20 / 100 = 12 and 37 * 10 / 60 = 6.
  EXPECT_EQ(scaled->offsetX, 61 * 20 / 100);
  EXPECT_EQ(scaled->offsetY, 37 * 10 / 60);
  // The store reaches from the scaled offset to whichever is further, the canvas edge or the
  // scaled picture's edge: 12 + max(40, 49) = 61 and 6 + max(30, 31) = 37.
  EXPECT_EQ(scaled->StoreWidth(), 12 + std::max(40, 61 - 12));
  EXPECT_EQ(scaled->StoreHeight(), 6 + std::max(30, 37 - 6));
}

TEST(LayerTransform, TiledScalerMatchesTheFlatScaler) {
  auto layer = RandomLayer(64, 48, 90, 70, 0, 0);
  // The whole 90 x 70 store is scaled straight into a 55 x 43 tiled store. With offset 0 the
  // scaled layer's content also starts at (0, 0), so the two can be compared pixel for pixel.
  CBlockVMTC dest(55, 43);
  ASSERT_TRUE(ScaleStore(*layer->Store(), dest));
  std::unique_ptr<CLayerData> scaled = MakeScaledLayer(SSize{40, 30}, *layer, 55, 43);
  ASSERT_TRUE(scaled);
  for (int32_t y = 0; y < 43; ++y)
    for (int32_t x = 0; x < 55; ++x)
      ASSERT_EQ(dest.GetPixel(x, y), scaled->Store()->GetPixel(x, y)) << x << "," << y;
}

// The scaling as it was: the store copied to a flat picture, scaled flat, copied into the new
// store and compacted.
std::unique_ptr<CLayerData> FormerScaledLayer(const SSize& canvas, const CLayerData& layer, int32_t width,
                                              int32_t height) {
  const CBlockVMTC* store = layer.Store();
  // The offsets scale the same way as the size. The products are taken in 64 bits so they cannot
  // overflow before the division.
  const int32_t ox = static_cast<int32_t>(int64_t{width} * layer.offsetX / store->Width());
  const int32_t oy = static_cast<int32_t>(int64_t{height} * layer.offsetY / store->Height());
  // The same store extent rule as MakeScaledLayer checks above: offset plus the larger of the
  // canvas edge and the scaled picture's edge.
  const int32_t storeWidth = ox + std::max(canvas.width, width - ox);
  const int32_t storeHeight = oy + std::max(canvas.height, height - oy);
  TMTC source(store->Width(), store->Height());
  TMTC scaled(width, height);
  // Any failed step returns null, and the caller's ASSERT then stops the case.
  if (!layer.CopyStoreToImage(source)) return nullptr;
  CScaleImageTMTC scaler(&source, &scaled);
  if (!scaler.Scale(SRectWH{0, 0, source.Width(), source.Height()}, SRectWH{0, 0, width, height})) return nullptr;
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, storeWidth, storeHeight, ox, oy);
  if (!result) return nullptr;
  TPoint at{0, 0};
  SRectWH all{0, 0, width, height};
  // The scaled picture is copied in at (0, 0) with the last argument 255. The store is then
  // compacted, so its tile states can be compared with the tiled scaler's result.
  if (!result->Store()->CopyFromImage(scaled, at, all, 255)) return nullptr;
  result->Store()->Compact();
  return result;
}

// Every tile's state: committed, or its fill.
std::vector<uint64_t> TileStates(const CBlockVMTC& store) {
  // Walks the tiles row by row. A committed tile is recorded as 1 << 32, which no 32-bit fill can
  // equal, so committed and filled tiles never compare equal.
  std::vector<uint64_t> out;
  for (int32_t row = 0; row < store.TilesDown(); ++row)
    for (int32_t column = 0; column < store.TilesAcross(); ++column) {
      const STileInfo* t = store.GetTile(column, row);
      out.push_back(t->committed ? (uint64_t{1} << 32) : t->fill);
    }
  return out;
}

TEST(LayerTransform, ScalingTileByTileGivesTheFormerFlatScalingsBytesAndTiles) {
  // Layers with random, uniform and untouched tiles, partial edge tiles and offsets, scaled
  // down, up, unevenly, to one pixel and by whole ratios.
  test::XorShiftRng rng(61);
  struct Case {
    int32_t sw, sh, ox, oy, w, h;
  };
  // Each case lists the store size, the offset and the target size. The cases cover halving,
  // doubling, one-row and one-pixel targets, one-pixel-wide and one-pixel-tall sources and a 65 x
  // 65 store scaled to 64 x 64.
  const Case cases[] = {{150, 97, 11, 9, 91, 59}, {150, 97, 0, 0, 300, 200}, {64, 64, 3, 5, 39, 39},
                        {97, 130, 0, 7, 60, 1},   {33, 33, 0, 0, 1, 1},      {40, 70, 2, 2, 123, 45},
                        {128, 96, 0, 0, 64, 48},  {96, 96, 0, 0, 32, 32},    {70, 1, 0, 0, 140, 33},
                        {1, 50, 0, 0, 77, 100},   {200, 64, 9, 0, 61, 200},  {65, 65, 1, 1, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
    auto layer = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(layer->Init(c.sw, c.sh, 3));
    layer->canvasWidth = 60;
    layer->canvasHeight = 50;
    layer->offsetX = c.ox;
    layer->offsetY = c.oy;
    // For 150 x 97 this fills columns 50 to 125 of rows 0 to 48 with one colour.
    SRectWH block{c.sw / 3, 0, c.sw / 2 + 1, c.sh / 2 + 1};
    layer->Store()->FillRect(block, 0xFF204060u);
    // For 150 x 97 this clears columns 0 to 50 of rows 48 to 96 to transparent black.
    SRectWH clear{0, c.sh / 2, c.sw / 3 + 1, c.sh - c.sh / 2};
    layer->Store()->FillRect(clear, 0x00000000u);
    // For 150 x 97 random pixels go in columns 75 to 149 of rows 64 to 96. Other tiles stay
    // untouched.
    for (int32_t y = c.sh * 2 / 3; y < c.sh; ++y)
      for (int32_t x = c.sw / 2; x < c.sw; ++x) layer->Store()->SetPixel(x, y, rng.Next());
    std::unique_ptr<CLayerData> now = MakeScaledLayer(SSize{60, 50}, *layer, c.w, c.h);
    std::unique_ptr<CLayerData> former = FormerScaledLayer(SSize{60, 50}, *layer, c.w, c.h);
    ASSERT_TRUE(now);
    ASSERT_TRUE(former);
    EXPECT_EQ(now->offsetX, former->offsetX);
    EXPECT_EQ(now->offsetY, former->offsetY);
    EXPECT_TRUE(Read(*now) == Read(*former));
    // Beyond equal pixels, the same tiles must be committed or uniform, and uniform tiles must
    // hold the same fill.
    EXPECT_EQ(TileStates(*now->Store()), TileStates(*former->Store()));
  }
}

TEST(LayerTransform, ScaleLayerRecordsBothSizesAndUndoes) {
  TransformFixture f(40, 30, 40, 30, 0, 0);
  const Grid before = Read(f.Layer());
  // Scales the 40 x 30 layer to 24 x 18.
  ASSERT_TRUE(f.Paper().ScaleLayer(f.Flow(), 1, true, 24, 18));
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 4);
  EXPECT_EQ(packet.code, 39);
  ASSERT_EQ(packet.payload.size(), 12u);
  // Only the first byte of the width and of the height is checked, and each value fits in one
  // byte.
  EXPECT_EQ(packet.payload[4], 24);
  EXPECT_EQ(packet.payload[8], 18);
  const Grid after = Read(f.Layer());
  // Undo and redo must restore the pixels on both sides exactly.
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(Read(f.Layer()), before);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(Read(f.Layer()), after);
}

}  // namespace
}  // namespace tf

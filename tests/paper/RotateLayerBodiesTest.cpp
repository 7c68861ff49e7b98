// The free rotation of a layer, both sampling builds (baseline and AVX2 where the processor has
// it), against the arithmetic written out per pixel: stores of several sizes and offsets with
// partial edge tiles, translucent and transparent pixels, uniform tiles of another fill,
// untouched tiles, and many angles (samples crossing source tile edges in every direction).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "document/LayerData.h"
#include "paper/Paper.h"
#include "paper/TransformBodies.h"
#include "platform/AddressSpace.h"
#include "platform/Processor.h"
#include "platform/TilePagePool.h"
#include "raster/BlockVMTC.h"
#include "support/TestRng.h"

namespace tf {
namespace {

struct Grid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Grid Read(const CBlockVMTC& store) {
  Grid g{store.Width(), store.Height(), {}};
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) g.pixels.push_back(store.GetPixel(x, y));
  return g;
}

// 16.16 sine and cosine, products of values shifted right by 8, the floor of the position, the
// four weights from w00 = (wx0 * wy0) >> 16, the store's fill outside it.
uint32_t ModelPixel(const Grid& source, uint32_t fill, int32_t W, int32_t H, int32_t ox, int32_t oy,
                    const SRotatedGeometry& g, int32_t i, int32_t j) {
  auto mul = [](int64_t a, int64_t b) { return (a >> 8) * (b >> 8); };
  const int64_t s = g.sine;
  const int64_t c = g.cosine;
  const int64_t vx = int64_t{i} * 65536 + 32768 - (int64_t{W} * 32768 + int64_t{g.offsetX} * 65536);
  const int64_t vy = int64_t{j} * 65536 + 32768 - (int64_t{H} * 32768 + int64_t{g.offsetY} * 65536);
  const int64_t ux = int64_t{W} * 32768 + int64_t{ox} * 65536 + mul(c, vx) + mul(s, vy) - 32768;
  const int64_t uy = int64_t{H} * 32768 + int64_t{oy} * 65536 + mul(-s, vx) + mul(c, vy) - 32768;
  const int64_t ix = static_cast<int64_t>(std::floor(static_cast<double>(ux) / 65536.0));
  const int64_t iy = static_cast<int64_t>(std::floor(static_cast<double>(uy) / 65536.0));
  const int64_t fx = ux - ix * 65536;
  const int64_t fy = uy - iy * 65536;
  const int64_t a = ((65536 - fx) * (65536 - fy)) >> 16;
  const int64_t b = (fx * (65536 - fy)) >> 16;
  const int64_t d = ((65536 - fx) * fy) >> 16;
  const int64_t e = 65536 - a - b - d;
  auto at = [&](int64_t x, int64_t y) {
    return x < 0 || y < 0 || x >= source.width || y >= source.height
               ? fill
               : source.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
  };
  uint32_t value = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int64_t sum = a * ((at(ix, iy) >> sh) & 255) + b * ((at(ix + 1, iy) >> sh) & 255) +
                  d * ((at(ix, iy + 1) >> sh) & 255) + e * ((at(ix + 1, iy + 1) >> sh) & 255);
    sum = std::clamp<int64_t>(sum, 0, 255 * 65536);
    value |= static_cast<uint32_t>(sum >> 16) << sh;
  }
  return value;
}

struct Case {
  int32_t W, H;    // canvas
  int32_t sw, sh;  // store
  int32_t ox, oy;
  bool blankSquare = false;  // a large part left blank and a large part of one other value
};

// Random pixels (a quarter fully transparent, some translucent), a uniform block of whole tiles
// left uncommitted with its own fill, and a band of tiles never written.
std::unique_ptr<CLayerData> MakeLayer(const Case& c, uint64_t seed) {
  auto layer = std::make_unique<CLayerData>(0, false);
  EXPECT_TRUE(layer->Init(c.sw, c.sh, 0));
  layer->canvasWidth = c.W;
  layer->canvasHeight = c.H;
  layer->offsetX = c.ox;
  layer->offsetY = c.oy;
  test::XorShiftRng rng(seed);
  CBlockVMTC& store = *layer->Store();
  for (int32_t y = 0; y < c.sh; ++y) {
    if (y >= 64 && y < 96) continue;  // untouched by writes
    for (int32_t x = 0; x < c.sw; ++x) {
      if (c.blankSquare && x >= 128 && x < 288 && y >= 128 && y < 288) continue;
      uint32_t v = rng.Next();
      if ((v & 3) == 0) v &= 0x00FFFFFFu;
      store.SetPixel(x, y, v);
    }
  }
  SRectWH block{32, 0, 64, 32};
  store.FillRect(block, 0x80102030u);
  if (c.blankSquare) {
    SRectWH other{0, 160, 128, 128};
    store.FillRect(other, 0x40506070u);
  }
  store.Compact();
  return layer;
}

TEST(RotateLayerBodies, EveryBuildMatchesTheArithmeticPerPixel) {
  const Case cases[] = {
      {120, 80, 150, 97, 11, 9}, {64, 64, 64, 64, 0, 0}, {40, 30, 33, 130, 0, 50},
      {50, 50, 1, 70, 0, 0},     {30, 20, 97, 1, 40, 0}, {200, 150, 129, 161, 0, 3},
      {300, 280, 330, 320, 17, 21, true},
  };
  const double angles[] = {0.0, 30.0, -45.0, 90.0, 137.3, 180.0, 200.0, 271.0, 359.9, 0.001, 7.5, -63.0};
  std::vector<bool> builds{true};
  if (ProcessorHasAvx2()) builds.push_back(false);
  uint64_t seed = 1;
  for (const Case& c : cases) {
    auto layer = MakeLayer(c, ++seed);
    const Grid source = Read(*layer->Store());
    const uint32_t fill = layer->Store()->DefaultFill();
    for (const double angle : angles) {
      SRotatedGeometry g;
      ASSERT_TRUE(RotatedLayerGeometry(SSize{c.W, c.H}, c.sw, c.sh, c.ox, c.oy, angle, g));
      for (const bool baseline : builds) {
        SCOPED_TRACE(::testing::Message()
                     << c.sw << "x" << c.sh << " at " << angle << (baseline ? " baseline" : " avx2"));
        gForceBaselineRotation = baseline;
        std::unique_ptr<CLayerData> turned = MakeRotatedLayer(SSize{c.W, c.H}, *layer, angle);
        gForceBaselineRotation = false;
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->offsetX, g.offsetX);
        EXPECT_EQ(turned->offsetY, g.offsetY);
        const CBlockVMTC& out = *turned->Store();
        ASSERT_EQ(out.Width(), g.width);
        ASSERT_EQ(out.Height(), g.height);
        for (int32_t j = 0; j < g.height; ++j)
          for (int32_t i = 0; i < g.width; ++i)
            ASSERT_EQ(out.GetPixel(i, j), ModelPixel(source, fill, c.W, c.H, c.ox, c.oy, g, i, j))
                << i << "," << j;
        // A whole tile holds memory exactly when its pixels are not all one value.
        for (int32_t ty = 0; ty < out.TilesDown(); ++ty) {
          for (int32_t tx = 0; tx < out.TilesAcross(); ++tx) {
            if ((tx + 1) * 32 > g.width || (ty + 1) * 32 > g.height) continue;
            bool uniform = true;
            const uint32_t v = out.GetPixel(tx * 32, ty * 32);
            for (int32_t y = 0; y < 32 && uniform; ++y)
              for (int32_t x = 0; x < 32 && uniform; ++x) uniform = out.GetPixel(tx * 32 + x, ty * 32 + y) == v;
            EXPECT_EQ(out.TileCommittedAt(tx + ty * out.TilesAcross()), !uniform) << tx << "," << ty;
          }
        }
      }
    }
  }
}

// The turn and the scale write their new stores a row of tiles at a time, whole tiles into pages
// the tile page pool serves (filled with junk while retired) or into fresh ones: the new layer is
// the same either way, every pixel and which tiles hold memory.
TEST(RotateLayerBodies, NewStoresOnPooledPagesEqualThoseOnFreshPages) {
  ResetAddressSpaceSettings();
  ReleaseKeptTileRanges();
  SetRetiredTileJunk(0xDEADBEEFu);
  const Case c{300, 280, 330, 320, 17, 21, true};
  auto layer = MakeLayer(c, 77);
  using Build = std::function<std::unique_ptr<CLayerData>()>;
  const Build builds[] = {
      [&] { return MakeRotatedLayer(SSize{c.W, c.H}, *layer, 30.0); },
      [&] { return MakeRotatedLayer(SSize{c.W, c.H}, *layer, -107.0); },
      [&] { return MakeScaledLayer(SSize{c.W, c.H}, *layer, 413, 97); },
  };
  for (size_t k = 0; k < std::size(builds); ++k) {
    SCOPED_TRACE(k);
    SetTilePoolBytes(0);
    std::unique_ptr<CLayerData> fresh = builds[k]();
    ASSERT_TRUE(fresh);
    SetTilePoolBytes(kTilePoolDefaultBytes);
    {
      // A store as large with every tile committed, then freed: its pages go to the pool.
      CBlockVMTC old(fresh->StoreWidth(), fresh->StoreHeight());
      for (int32_t y = 0; y < old.Height(); y += 32)
        for (int32_t x = 0; x < old.Width(); x += 32) ASSERT_TRUE(old.SetPixel(x, y, 0x9ABCDEF0u));
    }
    const uint64_t reused = ReusedTilePages();
    std::unique_ptr<CLayerData> pooled = builds[k]();
    ASSERT_TRUE(pooled);
    EXPECT_GT(ReusedTilePages(), reused);
    const CBlockVMTC& a = *fresh->Store();
    const CBlockVMTC& b = *pooled->Store();
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int32_t i = 0; i < a.TileCount(); ++i) ASSERT_EQ(a.TileCommittedAt(i), b.TileCommittedAt(i)) << i;
    const Grid ga = Read(a), gb = Read(b);
    EXPECT_TRUE(ga.pixels == gb.pixels);
  }
  ResetAddressSpaceSettings();
  ReleaseKeptTileRanges();
}

}  // namespace
}  // namespace tf

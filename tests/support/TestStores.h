#pragma once

// Tiled stores with known contents, and every pixel of a store's tile grid, for the tests of
// what records and restores them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/BlockTileWrite.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf::test {

// A store with a pattern in some tiles (committed) and the default fill in the others.
inline std::unique_ptr<CBlockVMTC> PatternStore(int32_t width, int32_t height, uint32_t seed) {
  auto store = std::make_unique<CBlockVMTC>(width, height);
  uint32_t state = seed;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (((x >> 5) + (y >> 5)) % 3 == 0) continue;  // some tiles stay uncommitted
      state = state * 134775813u + 1u;
      store->SetPixel(x, y, state);
    }
  return store;
}

// Every tile of the store committed, its pixels reading as before; false when a commit was
// refused.
inline bool CommitEveryTile(CBlockVMTC& store) {
  for (int32_t y = 0; y < store.Height(); y += 32)
    for (int32_t x = 0; x < store.Width(); x += 32)
      if (store.WritePtr(x, y) == nullptr) return false;
  store.UpdateContentRects();
  return true;
}

// Every pixel of the tile grid (overhang included).
inline std::vector<uint32_t> GridPixels(const CBlockVMTC& store) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < store.TilesDown() * 32; ++y)
    for (int32_t x = 0; x < store.TilesAcross() * 32; ++x) pixels.push_back(store.GetPixel(x, y));
  return pixels;
}

// The first tile where two stores differ (committed or not, fill, any of the 1024 pixels of a
// committed tile, overhang included), their content rectangles, or "".
inline std::string TileDifference(const CBlockVMTC& a, const CBlockVMTC& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
  if (a.CommittedTileCount() != b.CommittedTileCount())
    return "committed tiles " + std::to_string(a.CommittedTileCount()) + " / " +
           std::to_string(b.CommittedTileCount());
  for (int32_t i = 0; i < a.TilesAcross() * a.TilesDown(); ++i) {
    const std::string where = "tile " + std::to_string(i % a.TilesAcross()) + "," + std::to_string(i / a.TilesAcross());
    const bool ca = a.TileCommittedAt(i), cb = b.TileCommittedAt(i);
    if (ca != cb) return where + ": committed " + std::to_string(ca) + " / " + std::to_string(cb);
    if (!ca) {
      if (a.TileFillAt(i) != b.TileFillAt(i)) return where + ": fills differ";
      continue;
    }
    const uint32_t* pa = reinterpret_cast<const uint32_t*>(a.TileByIndex(i).block);
    const uint32_t* pb = reinterpret_cast<const uint32_t*>(b.TileByIndex(i).block);
    if (!std::equal(pa, pa + 1024, pb)) return where + ": pixels differ";
  }
  const SRegionList& ra = a.ContentRects();
  const SRegionList& rb = b.ContentRects();
  if (ra.count != rb.count) return "content rectangle counts differ";
  for (int32_t i = 0; i < ra.count; ++i)
    if (!(ra.rects[i] == rb.rects[i])) return "content rectangles differ";
  return "";
}

// The flips and the half turn as they were first written: the rectangle copied flat, mirrored
// there (kind 0 left to right, 1 top to bottom, 2 the half turn) and written back as one
// commit-first write, then Compact. The tile-by-tile mirrors must leave every tile as this does.
inline bool FlatCopyMirror(CBlockVMTC& store, SRectWH& rect, int kind) {
  if (!store.IsValid() || !store.ClipRect(rect)) return false;
  TMTC image(rect.width, rect.height);
  TPoint origin{0, 0};
  SRectWH source = rect;
  store.CopyToImage(image, origin, source, 255, false);
  SRectWH all{0, 0, rect.width, rect.height};
  if (kind == 0) image.FlipHorizontal(all);
  if (kind == 1) image.FlipVertical(all);
  if (kind == 2) image.Rotate180(all);
  const bool written =
      WriteTilesAtomic<uint32_t>(store, rect, [&](const SRectWH& piece, uint32_t* out, int32_t stride) {
        for (int32_t j = 0; j < piece.height; ++j)
          std::memcpy(out + static_cast<std::ptrdiff_t>(j) * stride,
                      image.Pixel(piece.left - rect.left, piece.top - rect.top + j), 4 * size_t(piece.width));
      });
  if (!written) {
    store.UpdateContentRects();
    return false;
  }
  store.Compact();
  return true;
}

}  // namespace tf::test

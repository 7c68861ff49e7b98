// Writing made pixels into a new tiled store a row of tiles at a time, uniform tiles kept as fills.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/AddressSpace.h"
#include "platform/TilePagePool.h"
#include "raster/BlockVMTC.h"

namespace tf {

// Whether writing the w x h pixels (stride apart) at the top left of the tile leaves it all one
// value, the rest of it (keeping the fill) included, while it is uncommitted.
bool StaysFill(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, const STileInfo& t, bool whole);

// Writes the w x h pixels (stride apart) at the top left of an uncommitted tile: a tile whose
// pixels, the rest of it included, are all one value only takes that value as its fill (as
// Compact leaves it); any other tile is committed and the pixels copied, the rest keeping the
// fill. A tile written whole is committed without its fill being written first.
bool WritePixelsToTile(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t column,
                       int32_t tileRow, CBlockVMTC& store);

// Ahead of writing a tile row: the whole tiles of columns 0 .. columns - 1 whose pixels (at
// pixelsOf(column), stride apart) do not leave them one value are committed without their fill,
// and the memory of each run of neighbouring ones made resident in one call rather than a page
// fault per tile (a page the tile page pool serves is resident already). The pixels are then
// copied into them (WritePixelsToTile, or any writer that copies into a committed tile). The
// content rectangles are left to the caller.
template <class PixelsOf>
bool CommitVaryingTiles(CBlockVMTC& store, int32_t tileRow, int32_t columns, PixelsOf pixelsOf, int32_t stride) {
  const int32_t tw = store.TileWidth();
  const int32_t th = store.TileHeight();
  uint8_t* runStart = nullptr;
  size_t runBytes = 0;
  for (int32_t column = 0; column <= columns; ++column) {
    STileInfo* t = nullptr;
    if (column < columns) {
      const uint64_t reused = ReusedTilePages();
      t = store.GetTile(column, tileRow, false);
      if (t == nullptr) return false;
      const uint32_t* pixels = pixelsOf(column);  // none: the tile keeps its fill
      if (pixels == nullptr || t->committed || StaysFill(pixels, stride, tw, th, *t, true))
        t = nullptr;
      else if (!store.CBlockImage::CommitTile(*t))  // the content rectangles are rebuilt after
        return false;
      else if (ReusedTilePages() != reused)  // a page of the pool: resident already
        t = nullptr;
    }
    if (t != nullptr && runStart != nullptr && t->block == runStart + runBytes) {
      runBytes += static_cast<size_t>(t->byteSize());
      continue;
    }
    if (runBytes > 0) PrepareZeroedPages(runStart, runBytes);
    runStart = t != nullptr ? t->block : nullptr;
    runBytes = t != nullptr ? static_cast<size_t>(t->byteSize()) : 0;
  }
  return true;
}

}  // namespace tf

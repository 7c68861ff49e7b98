#include "paper/TileRowWrites.h"

#include <cstring>

namespace tf {

// Whether writing the w x h pixels (stride apart) at the top left of the tile leaves it all one
// value, the rest of it (keeping the fill) included, while it is uncommitted.
bool StaysFill(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, const STileInfo& t, bool whole) {
  const uint32_t v = pixels[0];
  bool uniform = !t.committed && (whole || v == t.fill);  // the rest keeps the fill
  for (int32_t y = 0; uniform && y < h; ++y) {
    const uint32_t* p = pixels + int64_t{y} * stride;
    uint32_t differs = 0;
    for (int32_t x = 0; x < w; ++x) differs |= p[x] ^ v;
    uniform = differs == 0;
  }
  return uniform;
}

// Writes the w x h pixels (stride apart) at the top left of an uncommitted tile: a tile whose
// pixels, the rest of it included, are all one value only takes that value as its fill (as
// Compact leaves it); any other tile is committed and the pixels copied, the rest keeping the
// fill. A tile written whole is committed without its fill being written first.
bool WritePixelsToTile(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t column,
                       int32_t tileRow, CBlockVMTC& store) {
  const int32_t tw = store.TileWidth();
  const int32_t th = store.TileHeight();
  STileInfo* t = store.GetTile(column, tileRow, false);
  if (t == nullptr || w < 1 || h < 1 || w > tw || h > th) return false;
  const bool whole = w == tw && h == th;
  const uint32_t v = pixels[0];
  const bool uniform = StaysFill(pixels, stride, w, h, *t, whole);
  if (uniform) {
    t->fill = v;
    return true;
  }
  if (whole && !t->committed) {
    if (!store.CBlockImage::CommitTile(*t)) return false;  // the content rectangles are rebuilt after
  } else if (!store.CommitTile(*t)) {
    return false;
  }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(t->block + size_t{4} * static_cast<size_t>(y * tw), pixels + int64_t{y} * stride,
                size_t{4} * static_cast<size_t>(w));
  return true;
}

}  // namespace tf

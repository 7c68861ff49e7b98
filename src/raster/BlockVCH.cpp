/*
 * Keeps an 8-bit picture in 64×64 tiles: an uncommitted tile is described by a single fill byte, a
 * committed one holds real bytes reached through a TVChannel view built over the shared row-offset
 * table. Reads go through TileTouched or TouchedRecord so that looking at an untouched page leaves
 * it untouched and reads as the untouched fill. Writes that span several tiles commit every tile
 * they need first, through PrepareRect or PendingCommits, and only then change bytes, so a refused
 * commit leaves the picture as it was. Rectangle, row, channel, morphology, 32-bit conversion and
 * scaling routines all walk the picture in pieces that never cross a tile edge. Compact turns
 * committed tiles whose bytes are all equal back into fills.
 */
#include "raster/BlockVCH.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Memory.h"
#include "raster/BlockAverage.h"
#include "raster/BlockVMTC.h"
#include "raster/PixelOpDispatch.h"

namespace tf {

namespace {

// A coordinate splits into a tile index (x >> kShift) and an offset inside the tile (x & kMask): x
// = 130 gives tile 2, offset 2.
constexpr int32_t kTile = 64;
constexpr int32_t kMask = 63;
constexpr int32_t kShift = 6;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Content bounds of any store

bool BlockContentBounds(const CBlockImage& store, TRect& bounds) {
  // Only the low byte of a 1-byte store's fill is meaningful. A tile counts as content when it is
  // committed, even if all its bytes are zero, or when its fill is nonzero.
  const uint32_t fillMask = store.BytesPerPixel() == 1 ? 0xFFu : 0xFFFFFFFFu;
  return TileSquaresBounds(store, bounds,
                           [fillMask](const STileInfo& t) { return t.committed || (t.fill & fillMask) != 0; });
}

// ---------------------------------------------------------------------------------------------
// Construction and slots

CBlockVCH::CBlockVCH() {
  // View slots must be large enough for the TVChannel that MakeView places in them.
  viewBytes_ = static_cast<int32_t>(sizeof(TVChannel));
  DynArrayInit(rowTable_);
  CBlockVCH::SetTileGeometry();
}

CBlockVCH::CBlockVCH(int32_t width, int32_t height) : CBlockVCH() { Create(width, height); }

CBlockVCH::~CBlockVCH() {
  FreeAll();
  DynArrayFree(rowTable_);
}

// FreeAll runs first so that re-creating the store drops the old tiles. The row table is rebuilt
// before the size check, so a zero or negative size still leaves a table and returns false.
bool CBlockVCH::Create(int32_t width, int32_t height) {
  FreeAll();
  SetTileGeometry();
  InitGeometry(width, height, 1);
  if (!DynArrayAlloc(rowTable_, sizeof(int32_t), tileHeight_)) return false;
  int32_t* rows = DynArrayItems<int32_t>(rowTable_);
  // Byte offset of each row inside a tile: row 3 starts at 3 * 64 = 192.
  for (int32_t i = 0; i < tileHeight_; ++i) rows[i] = i * tileWidth_;
  if (width <= 0 || height <= 0) return false;
  valid_ = Allocate();
  return IsValid();
}

bool CBlockVCH::CreateCopy(const CBlockVCH& source) {
  if (&source == this) return IsValid();  // Create would free what it is to copy
  // Create has already freed this store's old contents, so from here on a failure leaves it empty.
  if (!Create(source.Width(), source.Height())) return false;
  if (CopyAllTiles(source)) return true;
  // A partial copy would pass for the source: hold nothing instead.
  FreeAll();
  return false;
}

// Views are created with the row table, so a store without one is not usable even when its tiles
// exist.
bool CBlockVCH::IsValid() const { return CBlockImage::IsValid() && rowTable_.data != nullptr; }

void CBlockVCH::SetTileGeometry() {
  tileWidth_ = kTile;
  tileHeight_ = kTile;
  tileSize_ = kTile;
  tileMask_ = kMask;
  tileShift_ = kShift;
}

bool CBlockVCH::CommitTile(STileInfo& tile) {
  // The early return matters: refilling an already committed tile would overwrite its bytes with a
  // stale fill.
  if (tile.committed) return true;
  if (!CBlockImage::CommitTile(tile)) return false;
  // Fresh memory reads as zero, so the usual fill 0 needs no writing.
  if ((tile.fill & 0xFFu) != 0)
    std::memset(tile.block, static_cast<uint8_t>(tile.fill), static_cast<size_t>(tile.byteSize()));
  return true;
}

bool CBlockVCH::MakeTileView(STileInfo& tile) {
  // The tile's previous fill is discarded before the view is made.
  tile.fill = kDefaultFill;
  return MakeView(tile);
}

TVChannel* CBlockVCH::MadeTileView(const STileInfo& tile) const {
  if (!IsTableRecord(tile)) return nullptr;  // a scratch record of an untouched page has no view
  // Creates the view lazily on first request. When allocation fails tile.view stays null and null
  // is returned; when the view's own Create fails, the view is still returned.
  const_cast<CBlockVCH*>(this)->MakeView(const_cast<STileInfo&>(tile));
  return static_cast<TVChannel*>(tile.view);
}

// Idempotent. It uses the store's slot when NewViewSlot provides one, and otherwise falls back to
// a nothrow heap allocation.
bool CBlockVCH::MakeView(STileInfo& tile) {
  if (tile.view != nullptr) return true;
  void* slot = NewViewSlot(tile);
  auto* view = slot != nullptr ? new (slot) TVChannel() : new (std::nothrow) TVChannel();
  if (view == nullptr) return false;
  // Kept even when Create fails: the store frees it with the table.
  tile.view = view;
  return view->Create(tile, DynArrayItems<int32_t>(rowTable_));
}

// Null for a point outside the grid, and for a tile that is not committed, either because commit
// is false or because the commit was refused.
uint8_t* CBlockVCH::PixelPtr(int32_t x, int32_t y, bool commit) {
  if (!PointInGrid(x, y)) return nullptr;
  STileInfo* tile = GetTile(x >> kShift, y >> kShift, commit);
  if (tile == nullptr || !tile->committed) return nullptr;
  return PixelAddr8(TileView(*tile)->View(), x & kMask, y & kMask);
}

STileInfo* CBlockVCH::TileAt(int32_t x, int32_t y, bool commit) {
  return GetTile(x >> kShift, y >> kShift, commit);
}

// ---------------------------------------------------------------------------------------------
// Rectangle operations

bool CBlockVCH::FillRect(SRectWH& rect, uint8_t value) {
  // ClipRect trims rect in place, so the caller sees the area actually filled. Pieces covering a
  // whole uncommitted tile only change its fill, and the others are written through the view.
  if (!IsValid() || !ClipRect(rect)) return false;
  return WriteUniformPieces(
      *this, rect, [value](uint32_t& fill) { fill = value; },
      [value](TVChannel& view, SRectWH& local) { view.FillRect(local, value); });
}

bool CBlockVCH::XorRect(SRectWH& rect, uint8_t value) {
  if (!IsValid() || !ClipRect(rect)) return false;
  // Masking keeps the fill a single byte: a fill of 0x0F xored with 0xFF becomes 0xF0.
  return WriteUniformPieces(
      *this, rect, [value](uint32_t& fill) { fill = (fill ^ value) & 0xFFu; },
      [value](TVChannel& view, SRectWH& local) { view.XorRect(local, value); });
}

bool CBlockVCH::XorAll(uint8_t value) {
  SRectWH r{0, 0, Width(), Height()};
  return XorRect(r, value);
}

bool CBlockVCH::CombineFrom(const CBlockVCH& source, TPoint& destPoint, SRectWH& sourceRect, ByteOp op) {
  if (op == nullptr) return false;
  // A null op is refused. WithByteOp hands the combine loop a specialised function for op instead
  // of calling through the pointer for each byte.
  return WithByteOp(op, [&](auto fn) { return CombineFromWith(source, destPoint, sourceRect, fn); });
}

bool CBlockVCH::CopyFrom(const CBlockVCH& source, TPoint& destPoint, SRectWH& sourceRect) {
  return CombineFromWith(source, destPoint, sourceRect, ByteOpFn<SetByteOp>{});
}

bool CBlockVCH::CopyAllFrom(const CBlockVCH& source, int32_t x, int32_t y) {
  TPoint point{x, y};
  SRectWH rect{0, 0, source.Width(), source.Height()};
  return CopyFrom(source, point, rect);
}

// ---------------------------------------------------------------------------------------------
// Flat channels

bool CBlockVCH::CopyFromChannel(const TChannel& channel, TPoint& destPoint, SRectWH& sourceRect) {
  if (!IsValid() || !channel.IsValid()) return false;
  // ClipBlit trims destPoint and sourceRect together, so both stay aligned with the part that fits
  // in both pictures.
  if (!ClipBlit(Size(), channel.Size(), destPoint, sourceRect)) return false;
  const SRectWH destRect{destPoint.x, destPoint.y, sourceRect.width, sourceRect.height};
  if (!PrepareRect(destRect, false)) return false;
  bool allDone = true;
  TPoint point = destPoint;
  SRectWH rect = sourceRect;
  WalkFromImageWith(channel.Size(), point, rect, [&](const TPoint& dp, const SRectWH& sp) {
    STileInfo* t = GetTile(dp.x >> kShift, dp.y >> kShift, false);
    // PrepareRect committed the tiles, so this only catches a tile that is still uncommitted. Its
    // piece is skipped, and the method reports false without undoing the pieces already copied.
    if (!t->committed) {
      allDone = false;
      return;
    }
    TPoint local = dp;
    // Converts store coordinates to coordinates inside the tile before the view copy.
    TileLocalOrigin64(local);
    SRectWH piece = sp;
    channel.CopyRectTo(*TileView(*t), local, piece);
  });
  return allDone;
}

bool CBlockVCH::CopyToChannel(TChannel& channel, TPoint& destPoint, SRectWH& sourceRect,
                              bool skipZeroFill) const {
  if (!IsValid() || !channel.IsValid()) return false;
  return WalkToImageWith(channel.Size(), destPoint, sourceRect, [&](const TPoint& dp, const SRectWH& sp) {
    // An untouched tile reads as the untouched fill; its page stays untouched.
    const bool touched = TileTouched(sp.left >> kShift, sp.top >> kShift);
    const STileInfo* t = touched ? GetTile(sp.left >> kShift, sp.top >> kShift) : nullptr;
    if (t != nullptr && t->committed) {
      TPoint point = dp;
      SRectWH local = sp;
      TileLocalOrigin64(local);
      TileView(*t)->CopyRectTo(channel, point, local);
      return;
    }
    const uint8_t fill = static_cast<uint8_t>(t != nullptr ? t->fill : UntouchedFill());
    // With skipZeroFill, zero-filled areas are left as they are in the channel instead of being
    // written.
    if (skipZeroFill && fill == 0) return;
    SRectWH area{dp.x, dp.y, sp.width, sp.height};
    channel.FillRect(area, fill);
  });
}

bool CBlockVCH::CopyAllToChannel(TChannel& channel, int32_t x, int32_t y, bool skipZeroFill) const {
  TPoint point{x, y};
  SRectWH rect{0, 0, Width(), Height()};
  return CopyToChannel(channel, point, rect, skipZeroFill);
}

// ---------------------------------------------------------------------------------------------
// Outside a rectangle

bool CBlockVCH::FillOutside(const TRect& bounds, uint8_t value) {
  if (!IsValid()) return false;
  const int32_t w = Width();
  const int32_t h = Height();
  SRectWH areas[4];
  int32_t count = 0;
  // Top and bottom bands span the full width, and left and right bands the full height, so the
  // corners are covered twice with the same value. For a 100×80 picture with bounds {10,20,90,70}
  // the bands are {0,0,100,20}, {0,70,100,10}, {0,0,10,80} and {90,0,10,80}.
  if (bounds.top > 0) areas[count++] = {0, 0, w, bounds.top};
  if (bounds.bottom < h) areas[count++] = {0, bounds.bottom, w, SubSat(h, bounds.bottom)};
  if (bounds.left > 0) areas[count++] = {0, 0, bounds.left, h};
  if (bounds.right < w) areas[count++] = {bounds.right, 0, SubSat(w, bounds.right), h};
  // Every tile any area needs is committed before the first byte changes.
  PendingCommits batch(*this);
  for (int32_t i = 0; i < count; ++i) {
    SRectWH r = areas[i];
    batch.CommitRect(r, true);
  }
  if (batch.Failed()) {
    batch.Rollback();
    return false;
  }
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    SRectWH r = areas[i];
    any |= FillRect(r, value);
  }
  // False when bounds cover the whole picture (no bands) or when no FillRect changed anything.
  return any;
}

bool CBlockVCH::FillOutsideRect(SRectWH& rect, uint8_t value) {
  TRect bounds;
  RectToBounds(rect, bounds);
  return FillOutside(bounds, value);
}

// ---------------------------------------------------------------------------------------------
// Bounds

bool CBlockVCH::GetNonZeroBounds(TRect& bounds) const {
  if (!IsValid()) return false;
  bool any = false;
  TRect result{0, 0, 0, 0};
  auto include = [&](const TRect& b) {
    if (!any) {
      result = b;
      any = true;
    } else {
      UnionBounds(result, b);
    }
  };
  // Untouched tiles with a zero fill add nothing: skip their pages.
  const bool untouchedShows = (UntouchedFill() & 0xFFu) != 0;
  // Record used by TileRecord for tiles that have no record of their own in the table.
  STileInfo scratch;
  for (int32_t r = 0; r < TilesDown(); ++r)
    for (int32_t c = 0; c < TilesAcross(); ++c) {
      if (!untouchedShows && !TileTouched(c, r)) {
        // Sets c to the page's last column, so the loop's ++c lands on the first tile of the next
        // page. This relies on kPageAcross being a power of two.
        c |= kPageAcross - 1;  // the rest of the page's row
        continue;
      }
      const STileInfo& t = TileRecord(c, r, scratch);
      if (!t.committed) {
        if ((t.fill & 0xFFu) != 0)
          include({t.pixelX(), t.pixelY(), t.pixelX() + t.clippedWidth, t.pixelY() + t.clippedHeight});
        continue;
      }
      const SDibView& view = TileView(t)->View();
      // minX starts past the last column and maxX at -1, so the first nonzero byte sets both; minY
      // stays -1 until a nonzero row is found.
      int32_t minX = t.clippedWidth, maxX = -1, minY = -1, maxY = -1;
      for (int32_t y = 0; y < t.clippedHeight; ++y) {
        const uint8_t* row = PixelAddr8(view, 0, y);
        int32_t first = 0;
        while (first < t.clippedWidth && row[first] == 0) ++first;
        if (first == t.clippedWidth) continue;
        int32_t last = t.clippedWidth - 1;
        while (row[last] == 0) --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY < 0) minY = y;
        maxY = y;
      }
      if (maxX >= 0)
        include({t.pixelX() + minX, t.pixelY() + minY, t.pixelX() + maxX + 1, t.pixelY() + maxY + 1});
    }
  if (any) bounds = result;
  return any;
}

// ---------------------------------------------------------------------------------------------
// Pixels

uint8_t CBlockVCH::GetPixel(int32_t x, int32_t y) const {
  // Returns 0 when no tile table exists yet.
  if (!PointInGrid(x, y) || tiles_.entries == nullptr) return 0;
  // A read leaves an untouched page untouched.
  const STileInfo* record = TouchedRecord(TileSlot(x >> kShift, y >> kShift));
  if (record == nullptr) return static_cast<uint8_t>(UntouchedFill());
  const STileInfo& t = *record;
  if (!t.committed) return static_cast<uint8_t>(t.fill);
  // Committed tiles are 64 bytes per row, so the byte sits at localY * 64 + localX.
  return t.block[(y & kMask) * kTile + (x & kMask)];
}

uint8_t CBlockVCH::GetPixelClamped(int32_t x, int32_t y) const {
  if (!IsValid()) return 0;
  TPoint p{x, y};
  // A point outside is moved to the nearest edge pixel, so reads past the border repeat the edge.
  ClampPointToImage(p, Size());
  return GetPixel(p.x, p.y);
}

uint8_t CBlockVCH::GetPixelSafe(int32_t x, int32_t y) const {
  // Unlike GetPixelClamped, a point outside reads as 0.
  if (!PointInSize(x, y, Width(), Height())) return 0;
  return GetPixel(x, y);
}

bool CBlockVCH::SetPixel(int32_t x, int32_t y, uint8_t value) {
  // Commits the tile, so writing into a fill-only tile turns it into real bytes holding the old
  // fill. Returns false outside the picture or when the commit is refused.
  uint8_t* p = PixelPtr(x, y, true);
  if (p == nullptr) return false;
  *p = value;
  return true;
}

uint8_t* CBlockVCH::WritePtr(int32_t x, int32_t y) { return PixelPtr(x, y, true); }

uint8_t* CBlockVCH::WritePtrClamped(int32_t x, int32_t y) {
  if (!IsValid()) return nullptr;
  TPoint p{x, y};
  ClampPointToImage(p, Size());
  return PixelPtr(p.x, p.y, true);
}

// ---------------------------------------------------------------------------------------------
// Rows

int32_t CBlockVCH::WriteRow(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) {
  if (!IsValid() || bytes == nullptr || y < 0 || y >= Height()) return 0;
  int32_t start = 0, length = 0, skip = 0;
  // skip counts the leading source bytes that fall left of the picture, so the copy starts at
  // bytes + skip.
  if (!ClipRun(x, count, Width(), start, length, skip)) return 0;
  if (!PrepareRect(SRectWH{start, y, length, 1}, false)) return 0;
  const uint8_t* source = bytes + skip;
  int32_t done = 0;
  while (done < length) {
    const int32_t px = start + done;
    // Each memcpy stops at the tile edge: px = 60 allows 64 - 60 = 4 bytes before moving to the
    // next tile.
    const int32_t piece = std::min(kTile - (px & kMask), length - done);
    uint8_t* dest = PixelPtr(px, y, false);
    if (dest == nullptr) return done;  // cannot happen: committed above
    std::memcpy(dest, source + done, static_cast<size_t>(piece));
    done += piece;
  }
  // Number of bytes written, not counting the clipped-off start.
  return done;
}

int32_t CBlockVCH::ReadRow(int32_t x, int32_t y, uint8_t* bytes, int32_t count) {
  if (!IsValid() || bytes == nullptr || y < 0 || y >= Height()) return 0;
  int32_t start = 0, length = 0, skip = 0;
  if (!ClipRun(x, count, Width(), start, length, skip)) return 0;
  uint8_t* out = bytes + skip;
  int32_t done = 0;
  while (done < length) {
    const int32_t px = start + done;
    const int32_t piece = std::min(kTile - (px & kMask), length - done);
    // Reading commits the tile; one that cannot be committed reads as its fill.
    const uint8_t* source = PixelPtr(px, y, true);
    if (source != nullptr) {
      std::memcpy(out + done, source, static_cast<size_t>(piece));
    } else {
      // The whole piece lies in one tile, so a single GetPixel gives the fill for all of it.
      std::memset(out + done, GetPixel(px, y), static_cast<size_t>(piece));
    }
    done += piece;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// Morphology

void CBlockVCH::ReadRowClamped(int32_t x0, int32_t y, int32_t count, uint8_t* out) const {
  // Fills count bytes of row y starting at x0, repeating the edge pixels for columns and rows
  // outside the picture, without touching untouched pages.
  const int32_t w = Width();
  const int32_t h = Height();
  y = ClampInt(y, 0, h - 1);
  int32_t i = 0;
  // Left of the picture: column 0.
  if (x0 < 0) {
    // Computed in 64 bits so that negating a very negative x0 cannot overflow.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(-int64_t{x0}, count));
    std::memset(out, GetPixel(0, y), static_cast<size_t>(n));
    i = n;
  }
  while (i < count) {
    const int64_t x = int64_t{x0} + i;
    if (x >= w) {
      std::memset(out + i, GetPixel(w - 1, y), static_cast<size_t>(count - i));
      break;
    }
    const int32_t px = static_cast<int32_t>(x);
    // A run stops at the tile edge, at the end of the request or at the picture's right edge,
    // whichever comes first.
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>({kTile - (px & kMask), count - i, w - x}));
    const STileInfo* t = TileTouched(px >> kShift, y >> kShift) ? GetTile(px >> kShift, y >> kShift) : nullptr;
    if (t != nullptr && t->committed) {
      std::memcpy(out + i, PixelAddr8(TileView(*t)->View(), px & kMask, y & kMask), static_cast<size_t>(piece));
    } else {
      std::memset(out + i, static_cast<uint8_t>(t != nullptr ? t->fill : UntouchedFill()),
                  static_cast<size_t>(piece));
    }
    i += piece;
  }
}

// A 3×3 maximum (kMax, growing) or minimum (shrinking) done in two passes. Each source row is
// reduced horizontally into one of three rotating buffers, and each output row takes the vertical
// pick of rows y-1, y and y+1. Rows and columns outside the source repeat its edges.
template <bool kMax>
bool CBlockVCH::Morphology(const CBlockVCH& source, TRect bounds) {
  if (!IsValid() || !source.IsValid()) return false;
  if (!ClipBounds(bounds)) return false;
  const int32_t width = bounds.right - bounds.left;
  // Three row buffers and one source line with a pixel either side.
  uint8_t* block = nullptr;
  // Three horizontal rows of width bytes plus a source line of width + 2 for the neighbour on each
  // side.
  if (!TryGetMem(block, int64_t{width} * 4 + 2)) return false;
  uint8_t* a = block;
  uint8_t* b = a + width;
  uint8_t* c = b + width;
  uint8_t* line = c + width;
  SRectWH area;
  BoundsToRect(bounds, area);
  if (!PrepareRect(area, false)) {
    FreeMem(block);
    return false;
  }
  // With kMax, the pick of 3, 9 and 5 is 9; otherwise it is 3.
  auto pick = [](uint8_t p, uint8_t q) -> uint8_t { return kMax ? std::max(p, q) : std::min(p, q); };
  auto horizontal = [&](int32_t row, uint8_t* out) {
    source.ReadRowClamped(bounds.left - 1, row, width + 2, line);
    for (int32_t i = 0; i < width; ++i) out[i] = pick(pick(line[i], line[i + 1]), line[i + 2]);
  };
  // Primes the buffers with rows top-1, top and top+1, so that the first output row has all three
  // neighbours.
  horizontal(bounds.top - 1, a);
  horizontal(bounds.top, b);
  horizontal(bounds.top + 1, c);
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    if (y > bounds.top) {
      // Rotation: the oldest buffer is reused for the new row y+1, so each source row is reduced
      // only once.
      uint8_t* old = a;
      a = b;
      b = c;
      c = old;
      horizontal(y + 1, c);
    }
    int32_t i = 0;
    while (i < width) {
      const int32_t px = bounds.left + i;
      const int32_t piece = std::min(kTile - (px & kMask), width - i);
      uint8_t* dest = PixelPtr(px, y, false);
      if (dest != nullptr) {
        for (int32_t k = 0; k < piece; ++k) dest[k] = pick(pick(a[i + k], b[i + k]), c[i + k]);
      }
      i += piece;
    }
  }
  FreeMem(block);
  // Returns true even when a destination tile was not committed and its row pieces were skipped.
  return true;
}

bool CBlockVCH::GrowFrom(const CBlockVCH& source, const TRect& bounds) {
  return Morphology<true>(source, bounds);
}

bool CBlockVCH::GrowInsideContent(const CBlockVCH& source) {
  TRect bounds;
  if (!BlockContentBounds(source, bounds) || !ClipBounds(bounds)) return false;
  return GrowFrom(source, bounds);
}

bool CBlockVCH::GrowAroundContent(const CBlockVCH& source) {
  TRect bounds;
  if (!BlockContentBounds(source, bounds)) return false;
  // One pixel wider than the content, so that growing can spread into the ring just outside it.
  GrowBounds(bounds, 1);
  if (!ClipBounds(bounds)) return false;
  return GrowFrom(source, bounds);
}

bool CBlockVCH::ShrinkFrom(const CBlockVCH& source) {
  TRect bounds;
  if (!BlockContentBounds(source, bounds) || !ClipBounds(bounds)) return false;
  // Only pixels inside the source's content bounds are rewritten; everything outside is left as it
  // was.
  return Morphology<false>(source, bounds);
}

// ---------------------------------------------------------------------------------------------
// From a 32-bit store

template <class Compute>
bool CBlockVCH::FromBlock(CBlockVMTC& source, Compute compute) {
  if (!IsValid() || !source.IsValid()) return false;
  // Only the overlap of the two pictures is converted.
  const int32_t w = std::min(Width(), source.Width());
  const int32_t h = std::min(Height(), source.Height());
  if (w <= 0 || h <= 0) return false;
  const SRectWH area{0, 0, w, h};
  // Both stores' tiles of the area are committed first (the source is read through its write
  // pointers); a refusal gives everything back.
  PendingCommits sourceBatch(source);
  SRectWH r = area;
  sourceBatch.CommitRect(r, false);
  if (sourceBatch.Failed() || !PrepareRect(area, false)) {
    sourceBatch.Rollback();
    // Recomputes the source's content rectangles after the rollback changed its tiles.
    source.UpdateContentRects();
    return false;
  }
  for (int32_t y = 0; y < h; ++y) {
    int32_t x = 0;
    while (x < w) {
      // Each run stays within one 32-pixel column block of the source and one 64-pixel tile of
      // this store, so both pointers stay valid for the whole run.
      const int32_t piece = std::min({32 - (x & 31), kTile - (x & kMask), w - x});
      const uint32_t* s = reinterpret_cast<const uint32_t*>(source.PixelPtr(x, y, false));
      uint8_t* d = PixelPtr(x, y, false);
      if (s != nullptr && d != nullptr) {
        for (int32_t i = 0; i < piece; ++i) d[i] = compute(s[i]);
      }
      x += piece;
    }
  }
  return true;
}

bool CBlockVCH::FromLuminance(CBlockVMTC& source, bool invert) {
  if (invert) {
    return FromBlock(source, [](uint32_t p) -> uint8_t {
      // Luminance is scaled by alpha, so a transparent pixel gives 0 whether inverted or not. For
      // l = 200 and alpha 128, the value is 200 * 128 / 255 = 100.
      const uint32_t l = 255u - static_cast<uint32_t>(PixelLuminance(&p));
      return static_cast<uint8_t>(l * (p >> 24) / 255u);
    });
  }
  return FromBlock(source, [](uint32_t p) -> uint8_t {
    const uint32_t l = static_cast<uint32_t>(PixelLuminance(&p));
    return static_cast<uint8_t>(l * (p >> 24) / 255u);
  });
}

bool CBlockVCH::FromAlpha(CBlockVMTC& source) {
  // Takes the top byte of each pixel as the result.
  return FromBlock(source, [](uint32_t p) -> uint8_t { return static_cast<uint8_t>(p >> 24); });
}

// ---------------------------------------------------------------------------------------------
// Scaled output

bool CBlockVCH::DrawScaledTo(TMTC& image, int32_t destLeft, int32_t destTop, int32_t destWidth,
                             int32_t destHeight, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                             int32_t sourceHeight) const {
  if (!IsValid()) return false;
  const int64_t width = Width();
  const int64_t height = Height();
  // Each destination pixel averages a box of (bw + 1) × (bh + 1) source pixels starting at (ox,
  // oy).
  return DrawBoxAverageTo(image, destLeft, destTop, destWidth, destHeight, sourceX, sourceY, sourceWidth,
                          sourceHeight, [&](int64_t ox, int64_t oy, int64_t bw, int64_t bh) {
                            // GetPixelSafe: 0 outside the picture.
                            SBoxSums<uint8_t> sums;
                            const int64_t first = std::max<int64_t>(ox, 0);
                            const int64_t end = std::min<int64_t>(ox + bw + 1, width);
                            const int64_t top = std::max<int64_t>(oy, 0);
                            const int64_t bottom = std::min<int64_t>(oy + bh + 1, height);
                            // The box is clipped to the picture, but the sum is still divided by
                            // the full box area, so pixels outside count as 0.
                            if (first < end && top < bottom) AddBoxToSums(*this, first, end, top, bottom, sums);
                            // Repeats the gray into the three low bytes and leaves the top byte 0:
                            // 0x80 becomes 0x808080.
                            return uint32_t{sums.Average((bw + 1) * (bh + 1))} * 0x010101u;
                          });
}

bool CBlockVCH::ScaleTo(CBlockVCH& dest) const {
  // Scaling into itself is refused, because the destination is written while samples are still
  // being read from the source.
  if (!IsValid() || !dest.IsValid() || &dest == this) return false;
  if (!ResampleInto<uint8_t>(dest, Width(), Height(),
                             [this](int32_t x, int32_t y) { return GetPixelSafe(x, y); }))
    return false;
  // Resampling commits tiles; compacting afterwards turns uniform ones back into fills.
  dest.Compact();
  return true;
}

// ---------------------------------------------------------------------------------------------

int32_t CBlockVCH::Compact() {
  // Collects tiles whose bytes are all one value together with that value. Flush releases them,
  // and Released reports how many.
  ReleaseRun run(*this);
  ForEachTouchedTile([&](STileInfo& t) {
    if (!t.committed) return;
    const uint8_t* p = t.block;
    const size_t n = static_cast<size_t>(t.byteSize());
    // All bytes equal exactly when every byte equals the next.
    if (n > 1 && std::memcmp(p, p + 1, n - 1) != 0) return;
    run.Add(t, p[0]);
  });
  run.Flush();
  return run.Released();
}

}  // namespace tf

// The 32-bit tiled store: construction, tile views, content rectangles, pixel access and
// compaction. Rectangle operations and copies are in BlockVMTCOps.cpp.
#include "raster/BlockVMTC.h"

#include <algorithm>
#include <new>

#include "raster/ColorMath.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// Region lists

void RegionListClear(SRegionList& list) {
  // Zeroes every slot, not just the count, so slots past the count always read as empty
  // rectangles; RegionListMergeAt keeps this by clearing the slot it vacates.
  list.count = 0;
  for (TRect& r : list.rects) r = {0, 0, 0, 0};
}

// The size kept here is what RegionListAdd clips each new rectangle to, so it must match the
// store's current size.
void RegionListInit(SRegionList& list, const SSize& size) {
  RegionListClear(list);
  list.size = size;
}

// Returns the first listed rectangle whose BoundsGapSq to rect is 0, or -1 when there is none,
// including for an empty list.
int32_t RegionListFindTouching(const SRegionList& list, const TRect& rect) {
  for (int32_t i = 0; i < list.count; ++i)
    if (BoundsGapSq(list.rects[i], rect) == 0) return i;
  return -1;
}

// Picks the smallest gap, and on equal gaps the smaller area; the comparisons are strict, so on a
// full tie the earlier entry wins. For example, gaps 4 and 4 with areas 100 and 50 pick the
// second. Returns -1 on an empty list.
int32_t RegionListFindNearest(const SRegionList& list, const TRect& rect) {
  int32_t best = -1;
  int64_t bestGap = 0, bestArea = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const int64_t gap = BoundsGapSq(list.rects[i], rect);
    const int64_t area = BoundsArea(list.rects[i]);
    if (best < 0 || gap < bestGap || (gap == bestGap && area < bestArea)) {
      best = i;
      bestGap = gap;
      bestArea = area;
    }
  }
  return best;
}

// Merges only the first later rectangle at gap 0 into rects[index], then shifts the rest down so
// their order is kept. Returns whether a merge happened.
bool RegionListMergeAt(SRegionList& list, int32_t index) {
  for (int32_t j = index + 1; j < list.count; ++j) {
    if (BoundsGapSq(list.rects[index], list.rects[j]) != 0) continue;
    UnionBounds(list.rects[index], list.rects[j]);
    for (int32_t k = j; k + 1 < list.count; ++k) list.rects[k] = list.rects[k + 1];
    --list.count;
    list.rects[list.count] = {0, 0, 0, 0};
    return true;
  }
  return false;
}

// Makes at most one merge per call. Every pair (i, j > i) is tested, so once this returns false no
// two listed rectangles are at gap 0.
bool RegionListMergeAll(SRegionList& list) {
  if (list.count < 2) return false;
  for (int32_t i = 0; i + 1 < list.count; ++i)
    if (RegionListMergeAt(list, i)) return true;
  return false;
}

// An index of -1 means "the nearest one", and on an empty list rect becomes the only entry. The
// loop that follows is needed because the grown rectangle may now touch others; they are folded in
// until no pair touches.
bool RegionListMergeInto(SRegionList& list, int32_t index, const TRect& rect) {
  if (index == -1) {
    index = RegionListFindNearest(list, rect);
    if (index < 0) {
      list.rects[0] = rect;
      list.count = 1;
      return true;
    }
  }
  if (index < 0 || index >= list.count) return false;
  UnionBounds(list.rects[index], rect);
  while (RegionListMergeAll(list)) {
  }
  return true;
}

// The rectangle is clipped to the list's size and dropped if nothing remains. A touching entry
// absorbs it; otherwise it takes a free slot while fewer than four are used; a fifth is merged
// into the nearest, so the list never holds more than four.
bool RegionListAdd(SRegionList& list, const TRect& rect) {
  TRect r = rect;
  if (!ClipBoundsToSize(r, list.size)) return false;
  const int32_t touching = RegionListFindTouching(list, r);
  if (touching >= 0) return RegionListMergeInto(list, touching, r);
  if (list.count < 4) {
    list.rects[list.count++] = r;
    return true;
  }
  return RegionListMergeInto(list, -1, r);
}

// Narrows sourceRect to its overlap with content rectangle index and moves destPoint by as much as
// the left and top moved. For example, source left 10 and content left 32 give dest.x + 22, so the
// piece lands where the full blit would put it. Returns false when they do not overlap.
bool ContentRectPiece(const CBlockVMTC& store, int32_t index, TPoint& destPoint, SRectWH& sourceRect) {
  const SRegionList& list = store.ContentRects();
  if (index < 0 || index >= list.count) return false;
  TRect bounds;
  RectToBounds(sourceRect, bounds);
  if (!IntersectBounds(bounds, list.rects[index])) return false;
  destPoint.x = AddSat(destPoint.x, int64_t{bounds.left} - sourceRect.left);
  destPoint.y = AddSat(destPoint.y, int64_t{bounds.top} - sourceRect.top);
  BoundsToRect(bounds, sourceRect);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

CBlockVMTC::CBlockVMTC() {
  viewBytes_ = static_cast<int32_t>(sizeof(TVMTC));
  DynArrayInit(rowTable_);
  RegionListInit(content_, SSize{0, 0});
}

// Delegates first so the row table and region list are initialised before Create frees and
// rebuilds them; the result of Create is not checked here.
CBlockVMTC::CBlockVMTC(int32_t width, int32_t height) : CBlockVMTC() { Create(width, height); }

CBlockVMTC::CBlockVMTC(const CBlockVMTC& source) : CBlockVMTC() { CreateCopy(source); }

CBlockVMTC::~CBlockVMTC() {
  FreeAll();
  DynArrayFree(rowTable_);
  RegionListClear(content_);
}

// The order matters: the tile geometry must be set before the row table is sized by tileHeight_.
// Row i starts at byte i*tileWidth_*4; with 32-pixel tiles, row 3 starts at byte 384.
bool CBlockVMTC::Create(int32_t width, int32_t height) {
  FreeAll();
  SetTileGeometry();
  InitGeometry(width, height, 4);
  defaultFill_ = kDefaultFill;
  ResetContentRects();
  grown_ = SGrownBlank{};
  if (!DynArrayAlloc(rowTable_, 4, tileHeight_)) {
    FreeAll();
    return false;
  }
  int32_t* rows = static_cast<int32_t*>(rowTable_.data);
  for (int32_t i = 0; i < tileHeight_; ++i) rows[i] = i * tileWidth_ * 4;
  valid_ = Allocate();
  if (!IsValid()) FreeAll();  // size 0, nothing held
  return IsValid();
}

// Any old content rectangles described the old size, so they are dropped and the list is
// re-clipped to the new size.
bool CBlockVMTC::SetSize(int32_t width, int32_t height) {
  const bool valid = CBlockImage::SetSize(width, height);
  ResetContentRects();
  return valid && IsValid();
}

bool CBlockVMTC::CreateCopy(const CBlockVMTC& source) {
  if (&source == this) return IsValid();  // Create would free what it is to copy
  if (!Create(source.Width(), source.Height())) return false;
  if (Assign(source)) return true;  // the grown blank comes with the pixels
  // A partial copy would pass for the source: hold nothing instead.
  FreeAll();
  ResetContentRects();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Slots

bool CBlockVMTC::IsValid() const { return CBlockImage::IsValid() && DynArrayAssigned(rowTable_); }

// Once committed, the tile counts as content whatever its bytes, so it is added to the content
// rectangles.
bool CBlockVMTC::CommitTile(STileInfo& tile) {
  if (tile.committed) return true;
  if (!CBlockImage::CommitTile(tile)) return false;
  // Fresh memory reads as zero, so a zero fill needs no writing.
  if (tile.fill != 0) FillTileMemory(tile, tile.fill);
  AddTileToContent(tile);
  return true;
}

// Unlike MakeView, this resets the tile's fill to the default before building the view.
bool CBlockVMTC::MakeTileView(STileInfo& tile) {
  tile.fill = defaultFill_;
  return MakeView(tile);
}

// The view goes into a slot from NewViewSlot when one is given, otherwise onto the heap without
// throwing; an allocation failure answers false and leaves tile.view null.
bool CBlockVMTC::MakeView(STileInfo& tile) {
  if (tile.view) return true;
  void* slot = NewViewSlot(tile);
  TVMTC* view = slot != nullptr ? new (slot) TVMTC() : new (std::nothrow) TVMTC();
  if (!view) return false;
  tile.view = view;
  return view->Create(tile, static_cast<int32_t*>(rowTable_.data));
}

// Views are made lazily from const readers, which is why the const is cast away; a scratch record
// gets no view and yields null.
TVMTC* CBlockVMTC::MadeTileView(const STileInfo& tile) const {
  if (!IsTableRecord(tile)) return nullptr;  // a scratch record of an untouched page has no view
  const_cast<CBlockVMTC*>(this)->MakeView(const_cast<STileInfo&>(tile));
  return static_cast<TVMTC*>(tile.view);
}

// Negative coordinates are refused before the shift, because an arithmetic shift would turn them
// into negative tile indexes.
STileInfo* CBlockVMTC::TileAt(int32_t x, int32_t y, bool commit) {
  if (x < 0 || y < 0) return nullptr;
  return GetTile(x >> 5, y >> 5, commit);
}

// Byte offset within the 32x32 tile at 4 bytes per pixel: (35, 2) lies in tile column 1 at
// ((2*32)+3)*4 = 268.
uint8_t* CBlockVMTC::PixelPtr(int32_t x, int32_t y, bool commit) {
  STileInfo* tile = TileAt(x, y, commit);
  if (!tile || !tile->committed) return nullptr;
  return tile->block + ((y & 31) * 32 + (x & 31)) * 4;
}

// ---------------------------------------------------------------------------------------------
// Content rectangles

void CBlockVMTC::ResetContentRects() { RegionListInit(content_, size_); }

// A tile counts when it is committed or when the top byte of its fill is nonzero. Its rectangle
// uses the clipped size, so edge tiles do not reach past the picture.
bool CBlockVMTC::AddTileToContent(const STileInfo& tile) {
  if (!tile.committed && (tile.fill >> 24) == 0) return false;
  const TRect rect{tile.pixelX(), tile.pixelY(), tile.pixelX() + tile.clippedWidth,
                   tile.pixelY() + tile.clippedHeight};
  return RegionListAdd(content_, rect);
}

int32_t CBlockVMTC::UpdateContentRects() {
  ResetContentRects();
  if (TileCount() == 0) return 0;
  // Untouched tiles with a clear fill add nothing: skip their pages, rows of blocks with no
  // touched page at once, and everything after the last touched page.
  const bool untouchedShows = (UntouchedFill() >> 24) != 0;
  STileInfo scratch;
  int64_t visits = 0;
  // Counts down the touched pages not yet passed; when it reaches 0 at the start of a band,
  // nothing later can add content.
  int32_t pagesLeft = TouchedPageCount();  // in the rows of blocks not reached yet
  for (int32_t row = 0; row < tilesDown_; ++row) {
    const int32_t rowPages = TilePage(0, row);
    const int32_t rowEnd = rowPages + tiles_.pagesAcross;
    // At the first row of each band of kPageDown tile rows, the touched pages of the band are
    // subtracted from pagesLeft.
    if (!untouchedShows && (row & (kPageDown - 1)) == 0) {
      if (pagesLeft == 0) break;
      int32_t first = NextTouchedPage(rowPages, rowEnd);
      if (first == rowEnd) {
        // Sets row to the band's last row, so the loop's increment lands on the first row of the
        // next band.
        row |= kPageDown - 1;
        continue;
      }
      for (; first < rowEnd; first = NextTouchedPage(first + 1, rowEnd)) --pagesLeft;
    }
    for (int32_t column = 0; column < tilesAcross_; ++column) {
      const bool touched = TileTouched(column, row);
      if (!untouchedShows && !touched) {
        // On to the next touched page of the row.
        const int32_t next = NextTouchedPage(TilePage(column, row) + 1, rowEnd);
        // Moves column to just before the first tile of the next touched page of this row.
        column = ((next - rowPages) << kPageAcrossShift) - 1;
        continue;
      }
      ++visits;
      // A touched tile that is uncommitted with a clear fill adds nothing, though it still counts
      // as visited.
      if (touched && !SlotCommitted(TileSlot(column, row)) && (SlotFill(TileSlot(column, row)) >> 24) == 0)
        continue;
      // A tile inside the rectangle last grown needs no merging work.
      const int32_t x = column * tileWidth_, y = row * tileHeight_;
      // Slot 0 is only a placeholder when the list is empty; the count test guards its use. The
      // containment test uses the clipped tile size at the picture's edge.
      const TRect& last = content_.rects[content_.count > 0 ? content_.count - 1 : 0];
      if (content_.count > 0 && x >= last.left && y >= last.top &&
          x + std::min(tileWidth_, size_.width - x) <= last.right &&
          y + std::min(tileHeight_, size_.height - y) <= last.bottom) {
        // So do the tiles after it in this row up to the rectangle's right side, whatever their
        // state: pass them all at once.
        const int32_t lastInside = last.right >= size_.width ? tilesAcross_ - 1 : last.right / tileWidth_ - 1;
        if (lastInside > column) column = lastInside;
        continue;
      }
      AddTileToContent(TileRecord(column, row, scratch));
    }
  }
  t_tileVisits += visits;
  return content_.count;
}

// ---------------------------------------------------------------------------------------------
// Pixel access

uint32_t CBlockVMTC::GetPixel(int32_t x, int32_t y) const {
  // Points are refused against the tile grid, not the picture, so overhang pixels of edge tiles
  // can still be read.
  if (!PointInGrid(x, y) || tiles_.entries == nullptr) return 0;
  const STileInfo* record = TouchedRecord(TileSlot(x >> 5, y >> 5));
  // A read does not touch the page, so every pixel of an untouched page reads UntouchedFill.
  if (record == nullptr) return UntouchedFill();  // a read leaves the page untouched
  const STileInfo& tile = *record;
  if (!tile.committed) return tile.fill;
  return *reinterpret_cast<const uint32_t*>(tile.block + ((y & 31) * 32 + (x & 31)) * 4);
}

uint32_t CBlockVMTC::GetPixelClamped(int32_t x, int32_t y) const {
  TPoint p{x, y};
  ClampPointToImage(p, size_);
  return GetPixel(p.x, p.y);
}

uint32_t CBlockVMTC::GetPixelOrDefault(int32_t x, int32_t y) const {
  // Unlike GetPixel, overhang points in the grid but outside the picture read defaultFill_ here.
  if (!PointInSize(x, y, size_.width, size_.height)) return defaultFill_;
  return GetPixel(x, y);
}

int32_t CBlockVMTC::GetLuminance(int32_t x, int32_t y) const {
  const uint32_t pixel = GetPixel(x, y);
  return PixelLuminance(&pixel);
}

bool CBlockVMTC::SetPixel(int32_t x, int32_t y, uint32_t value) {
  uint32_t* p = WritePtr(x, y);
  if (!p) return false;
  *p = value;
  return true;
}

uint32_t* CBlockVMTC::WritePtr(int32_t x, int32_t y) { return reinterpret_cast<uint32_t*>(PixelPtr(x, y, true)); }

// For tile row y >> 5 and the span [left, right), writes one pointer per tile: to pixel left in
// the first tile and to the tile's first column in the others. For example, left 40, right 100, y
// 5 gives tiles 1..3 at word offsets 168, 160 and 160. The span is cut at the grid's last column,
// and out needs room for one pointer per tile.
int32_t CBlockVMTC::WriteTileRowPtrs(int32_t left, int32_t y, int32_t right, uint32_t** out) {
  if (left < 0 || y < 0 || right <= left || tiles_.entries == nullptr) return 0;
  const int32_t row = y >> 5;
  if (row >= tilesDown_) return 0;
  const int32_t first = left >> 5;
  const int32_t last = std::min((right - 1) >> 5, tilesAcross_ - 1);
  const int32_t down = (y & 31) * 32;
  int32_t n = 0;
  for (int32_t column = first; column <= last;) {
    // The records of one page of the table lie side by side.
    const int32_t slot = TileSlot(column, row);
    STileInfo* record = &TouchSlot(slot);
    // Records within a page are contiguous, so only the tiles up to the page's end, or up to last,
    // are walked by incrementing the pointer.
    const int32_t inPage = std::min(last + 1, (column | (kPageAcross - 1)) + 1) - column;
    for (int32_t k = 0; k < inPage; ++k, ++record, ++column) {
      // Stops at the first tile that cannot be committed and returns the pointers gathered so far;
      // tiles committed earlier stay committed.
      if (!record->committed && (!CommitTile(*record) || !record->committed)) return n;
      const int32_t x = column == first ? left : column << 5;
      out[n++] = reinterpret_cast<uint32_t*>(record->block) + down + (x & 31);
    }
  }
  return n;
}

uint32_t* CBlockVMTC::WritePtrClamped(int32_t x, int32_t y) {
  TPoint p{x, y};
  ClampPointToImage(p, size_);
  return WritePtr(p.x, p.y);
}

// ---------------------------------------------------------------------------------------------
// Compaction

bool TileIsUniform(const uint32_t* p, int32_t count) {
  // Differences are ORed over chunks of 32 words so each chunk is checked once; the first chunk
  // with a difference ends the scan. p[0] is always read.
  const uint32_t first = p[0];
  for (int32_t start = 0; start < count; start += 32) {
    uint32_t diff = 0;
    const int32_t end = std::min(start + 32, count);
    for (int32_t i = start; i < end; ++i) diff |= p[i] ^ first;
    if (diff != 0) return false;
  }
  return true;
}

// Uniform committed tiles are handed to ReleaseRun with their value and released at Flush. The
// content rectangles are then rebuilt, since a released tile with a clear fill no longer counts.
int32_t CBlockVMTC::Compact() {
  ReleaseRun run(*this);
  ForEachTouchedTile([&](STileInfo& t) {
    if (!t.committed) return;
    const uint32_t* p = reinterpret_cast<const uint32_t*>(t.block);
    if (!TileIsUniform(p, t.byteSize() / 4)) return;
    run.Add(t, p[0]);
  });
  run.Flush();
  UpdateContentRects();
  return run.Released();
}

// ---------------------------------------------------------------------------------------------
// Grown blank

void CBlockVMTC::AddGrownBlankValue(uint32_t value) {
  // Only values whose top byte is 0 are kept. Duplicates are ignored, and once two are held any
  // further value is dropped.
  if ((value >> 24) != 0) return;
  for (int32_t i = 0; i < grown_.count; ++i)
    if (grown_.values[i] == value) return;
  // Two at most: the neutral colours of the modes that draw transparent pixels are white and
  // black.
  if (grown_.count < 2) grown_.values[grown_.count++] = value;
}

namespace {

// Plain intersection, with an empty result made all zero. For example, {0,0,10,10} and {5,5,10,10}
// give {5,5,5,5}.
SRectWH CommonRect(const SRectWH& a, const SRectWH& b) {
  const int32_t left = std::max(a.left, b.left);
  const int32_t top = std::max(a.top, b.top);
  const int32_t right = std::min(a.left + a.width, b.left + b.width);
  const int32_t bottom = std::min(a.top + a.height, b.top + b.height);
  return right > left && bottom > top ? SRectWH{left, top, right - left, bottom - top} : SRectWH{0, 0, 0, 0};
}

}  // namespace

void CBlockVMTC::RecordGrownBlank(const SRectWH& held, uint32_t value) {
  if (!IsValid() || (value >> 24) != 0) return;
  SRectWH rect = held;
  // A held rectangle wholly outside the store becomes empty rather than being kept.
  if (!ClipRect(rect)) rect = SRectWH{0, 0, 0, 0};
  // The first value sets the held area; each later record can only narrow it to the part common to
  // both.
  grown_.held = grown_.count == 0 ? rect : CommonRect(grown_.held, rect);
  AddGrownBlankValue(value);
}

void CBlockVMTC::KeepGrownBlank(const SGrownBlank& earlier, const TPoint& shift) {
  const SRectWH moved{AddSat(earlier.held.left, shift.x), AddSat(earlier.held.top, shift.y), earlier.held.width,
                      earlier.held.height};
  // Records go through RecordGrownBlank, so the shifted area is clipped and intersected with
  // anything already held.
  for (int32_t i = 0; i < earlier.count; ++i) RecordGrownBlank(moved, earlier.values[i]);
}

void CBlockVMTC::TurnGrownBlank(const CBlockVMTC& source, bool clockwise) {
  const SGrownBlank& g = source.grown_;
  if (g.count == 0 || &source == this) return;
  // Clockwise (x, y) goes to (height - 1 - y, x); counter-clockwise to (y, width - 1 - x).
  const SRectWH& h = g.held;
  // For example, source height 100 and held {10,20,30,40} turned clockwise give {40,10,40,30}.
  const SRectWH turned = clockwise ? SRectWH{source.Height() - h.top - h.height, h.left, h.height, h.width}
                                   : SRectWH{h.top, source.Width() - h.left - h.width, h.height, h.width};
  for (int32_t i = 0; i < g.count; ++i) RecordGrownBlank(turned, g.values[i]);
}

void CBlockVMTC::ScaleGrownBlank(const CBlockVMTC& source) {
  const SGrownBlank& g = source.grown_;
  if (g.count == 0 || &source == this || source.Width() < 1 || source.Height() < 1) return;
  const int64_t sw = source.Width(), sh = source.Height(), dw = Width(), dh = Height();
  const SRectWH& h = g.held;
  // Inward: first edges rounded up, far edges down.
  const int64_t left = (int64_t{h.left} * dw + sw - 1) / sw;
  const int64_t top = (int64_t{h.top} * dh + sh - 1) / sh;
  const int64_t right = (int64_t{h.left + h.width} * dw) / sw;
  const int64_t bottom = (int64_t{h.top + h.height} * dh) / sh;
  const SRectWH scaled = right > left && bottom > top
                             ? SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                       static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)}
                             : SRectWH{0, 0, 0, 0};
  for (int32_t i = 0; i < g.count; ++i) RecordGrownBlank(scaled, g.values[i]);
}

bool CBlockVMTC::CommitBlankTilesMeetingHeld() {
  if (grown_.count == 0) return true;
  const SRectWH& h = grown_.held;
  if (h.width <= 0 || h.height <= 0) return true;
  const int32_t right = h.left + h.width, bottom = h.top + h.height;
  for (int32_t y = h.top & ~31; y < bottom; y += 32) {
    for (int32_t x = h.left & ~31; x < right; x += 32) {
      // An uncommitted tile reads the same at every pixel, so its top-left pixel, possibly outside
      // the held area, stands for the whole tile.
      if (TileCommittedAt(x >> 5, y >> 5) || !IsGrownBlankValue(GetPixel(x, y))) continue;
      // A refused commit answers false, and the tiles committed before it stay committed.
      if (WritePtr(x, y) == nullptr) return false;
    }
  }
  UpdateContentRects();
  return true;
}

void CBlockVMTC::MirrorGrownBlank(const SRectWH& rect, bool horizontal, bool vertical) {
  if (grown_.count == 0) return;
  const SRectWH h = grown_.held;
  SRectWH mirrored = h;
  // Reflects the held span inside rect. For example, rect left 0 and width 100 map held [10,30) to
  // [70,100).
  if (horizontal) mirrored.left = 2 * rect.left + rect.width - (h.left + h.width);
  if (vertical) mirrored.top = 2 * rect.top + rect.height - (h.top + h.height);
  if (rect.left == 0 && rect.top == 0 && rect.width == Width() && rect.height == Height()) {
    grown_.held = mirrored;  // the whole store: the held pixels went with the rest
    return;
  }
  // Part of the store: a pixel held before and whose mirror was held too is held after.
  grown_.held = CommonRect(h, mirrored);
}

void CBlockVMTC::XorGrownBlank(const SRectWH& rect, uint32_t value) {
  if (grown_.count == 0) return;
  const SGrownBlank before = grown_;
  const bool whole = rect.left == 0 && rect.top == 0 && rect.width == Width() && rect.height == Height();
  // The whole store: every blank changed with the pixels; part of it: either may be met.
  grown_.count = 0;
  for (int32_t i = 0; i < before.count; ++i) {
    if (!whole) AddGrownBlankValue(before.values[i]);
    AddGrownBlankValue(before.values[i] ^ value);
  }
  // When no value survives, the held area is reset as well.
  if (grown_.count == 0) grown_ = SGrownBlank{};
}

}  // namespace tf

#include "raster/BlockImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/Debug.h"

namespace tf {

namespace {

// The unit the table's memory is made resident in: a page of memory.
constexpr size_t kTableAlign = 4096;

// Widens the rectangle outward to whole tiles of mask + 1 pixels.
void AlignRectToGrid(SRectWH& rect, int64_t mask) {
  const int64_t left = rect.left & ~mask;
  const int64_t top = rect.top & ~mask;
  const int64_t width = (int64_t{rect.left} + rect.width - left + mask) & ~mask;
  const int64_t height = (int64_t{rect.top} + rect.height - top + mask) & ~mask;
  rect = {SaturateInt32(left), SaturateInt32(top), SaturateInt32(width), SaturateInt32(height)};
}

// Table memory of stores freed lately, kept for the next store of the same size. Fresh pages cost
// far more to fault in than to clear, and a document makes and frees stores of one size again
// and again (undo snapshots, filter buffers, scratch layers). The pages a store touched are
// cleared when it is freed, so a kept table reads as zero like a fresh reservation; at most
// kKeptTableBytes of them stay resident, in at most kKeptTables tables. A table that grew past
// kKeptClearedBytes is given back to the system instead of cleared (kept holding nothing): the
// next store of its size may touch few of its pages (a sparse document opened after a painted one
// was closed), and the rest would stay resident for nothing. The stores are used from one thread,
// so is this.
struct SKeptTable {
  void* entries = nullptr;
  size_t entryBytes = 0;
  size_t residentBytes = 0;
};
constexpr size_t kKeptTables = 8;
constexpr size_t kKeptTableBytes = size_t{16} << 20;
// A freed table with at most this much resident is cleared and kept resident, ready to be
// written again without faulting its pages in; a larger one is given back (DiscardZeroedPages).
constexpr size_t kKeptClearedBytes = size_t{64} << 10;

struct SKeptTables {
  SKeptTable tables[kKeptTables];
  size_t count = 0;
  size_t residentBytes = 0;
  ~SKeptTables() { ReleaseAll(); }
  void ReleaseAll() {
    for (size_t i = 0; i < count; ++i) {
      ReleaseZeroedPages(tables[i].entries, tables[i].entryBytes);
      tables[i] = SKeptTable{};
    }
    count = 0;
    residentBytes = 0;
  }
};

SKeptTables& KeptTables() {
  static SKeptTables kept;
  return kept;
}

// A kept table of exactly this size, taken out of the list; false when there is none.
bool TakeKeptTable(size_t entryBytes, void*& entries) {
  SKeptTables& kept = KeptTables();
  for (size_t i = 0; i < kept.count; ++i) {
    SKeptTable& t = kept.tables[i];
    if (t.entryBytes != entryBytes) continue;
    entries = t.entries;
    kept.residentBytes -= t.residentBytes;
    t = kept.tables[--kept.count];
    kept.tables[kept.count] = SKeptTable{};
    return true;
  }
  return false;
}

// Keeps a table whose touched pages are cleared (residentBytes of them), or releases it when the
// list is full.
void KeepTable(void* entries, size_t entryBytes, size_t residentBytes) {
  SKeptTables& kept = KeptTables();
  if (kept.count == kKeptTables || kept.residentBytes + residentBytes > kKeptTableBytes) {
    ReleaseZeroedPages(entries, entryBytes);
    return;
  }
  kept.tables[kept.count++] = SKeptTable{entries, entryBytes, residentBytes};
  kept.residentBytes += residentBytes;
}

}  // namespace

void ReleaseKeptTables() { KeptTables().ReleaseAll(); }

void AlignRectToTiles(SRectWH& rect) { AlignRectToGrid(rect, 31); }

bool ClipRun(int32_t x, int32_t count, int32_t width, int32_t& start, int32_t& length, int32_t& skip) {
  if (count <= 0) return false;
  const int64_t first = std::max<int64_t>(x, 0);
  const int64_t end = std::min<int64_t>(int64_t{x} + count, width);
  if (first >= end) return false;
  start = static_cast<int32_t>(first);
  length = static_cast<int32_t>(end - first);
  skip = static_cast<int32_t>(first - x);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Construction and size

CBlockImage::CBlockImage() = default;

CBlockImage::~CBlockImage() { FreeAll(); }

bool CBlockImage::IsValid() const { return valid_ && range_.base != nullptr; }

void CBlockImage::SetTileGeometry() {
  tileWidth_ = 32;
  tileHeight_ = 32;
  tileSize_ = 32;
  tileMask_ = 31;
  tileShift_ = 5;
}

void CBlockImage::InitGeometry(int32_t width, int32_t height, int32_t bytesPerPixel) {
  valid_ = false;
  bytesPerPixel_ = bytesPerPixel;
  pixelShift_ = bytesPerPixel == 4 ? 2 : bytesPerPixel == 2 ? 1 : 0;
  tileByteSize_ = tileWidth_ * tileHeight_ * bytesPerPixel;
  size_ = {width > 0 ? width : 0, height > 0 ? height : 0};
  tilesAcross_ = static_cast<int32_t>((int64_t{size_.width} + tileWidth_ - 1) / tileWidth_);
  tilesDown_ = static_cast<int32_t>((int64_t{size_.height} + tileHeight_ - 1) / tileHeight_);
  tiles_ = STileTable{};
  reservedBytes_ = 0;
  committedTiles_ = 0;
}

bool CBlockImage::Allocate() { return Reserve() && BuildTiles(); }

bool CBlockImage::SetSize(int32_t width, int32_t height) {
  const int32_t bytesPerPixel = bytesPerPixel_;
  FreeAll();
  InitGeometry(width, height, bytesPerPixel);
  valid_ = Allocate();
  return IsValid();
}

void CBlockImage::FreeAll() {
  FreeTiles();
  ReleaseReserve();
  size_ = {0, 0};
  tilesAcross_ = 0;
  tilesDown_ = 0;
  valid_ = false;
}

bool CBlockImage::Reserve() {
  ReleaseReserve();
  const uint64_t tiles = uint64_t(static_cast<uint32_t>(tilesAcross_)) * static_cast<uint32_t>(tilesDown_);
  if (tiles == 0 || tileByteSize_ <= 0) return false;
  // The table holds an int32 count of tiles, and a record its place in 16 bits a side.
  if (tiles > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || tilesAcross_ > kMaxTilesPerSide ||
      tilesDown_ > kMaxTilesPerSide) {
    DebugOutF("CBlockImage: %d x %d is too large\n", size_.width, size_.height);
    return false;
  }
  const uint64_t bytes = tiles * static_cast<uint64_t>(tileByteSize_);
  if (bytes > std::numeric_limits<size_t>::max()) return false;
  range_ = ReserveAddressSpace(static_cast<size_t>(bytes));
  if (!range_) {
    DebugOutF("CBlockImage: cannot reserve %llu bytes\n", static_cast<unsigned long long>(bytes));
    return false;
  }
  reservedBytes_ = bytes;
  return true;
}

bool CBlockImage::ReleaseReserve() {
  if (!range_) return true;
  ReleaseAddressSpace(range_);
  reservedBytes_ = 0;
  return true;
}

bool CBlockImage::BuildTiles() {
  const int32_t count = tilesAcross_ * tilesDown_;  // checked by Reserve
  if (count <= 0 || !range_) return false;
  STileTable table;
  table.count = count;
  table.pagesAcross = (tilesAcross_ + kPageAcross - 1) >> kPageAcrossShift;
  const int64_t pages = int64_t{table.pagesAcross} * ((tilesDown_ + kPageDown - 1) >> kPageDownShift);
  if (pages > std::numeric_limits<int32_t>::max() / kTilesPerPage) {
    DebugOut("CBlockImage: the tile table is too large\n");
    return false;
  }
  table.pages = static_cast<int32_t>(pages);
  table.slotCount = table.pages * kTilesPerPage;
  // ceil(2^63 / tiles across): (index * this) >> 63 is index / tiles across for every index
  // below 2^63 / tiles across, which the int32 count keeps them below.
  table.rowReciprocal = ((uint64_t{1} << 63) - 1) / static_cast<uint64_t>(tilesAcross_) + 1;
  table.viewStride = (viewBytes_ + 15) & ~15;
  // The directory, then the arena, on a boundary of its pages of records but never on one of a
  // page of memory: the first pages' words lie in the page of memory of the first records.
  constexpr size_t kRecordPageBytes = sizeof(STileInfo) * kTilesPerPage;
  size_t directoryBytes =
      (sizeof(uint32_t) * static_cast<size_t>(table.pages) + kRecordPageBytes - 1) / kRecordPageBytes * kRecordPageBytes;
  if (directoryBytes % kTableAlign == 0) directoryBytes += kRecordPageBytes;
  const size_t tableBytes = directoryBytes + sizeof(STileInfo) * static_cast<size_t>(table.slotCount);
  void* base = nullptr;
  if (!TakeKeptTable(tableBytes, base)) base = ReserveZeroedPages(tableBytes);
  if (base != nullptr) {
    table.base = base;
    table.entries = reinterpret_cast<STileInfo*>(static_cast<uint8_t*>(base) + directoryBytes);
    table.directory = reinterpret_cast<uint32_t*>(table.entries);
    table.reservedBytes = tableBytes;
  }
  table.touched = new (std::nothrow) uint8_t[static_cast<size_t>(table.pages)]();
  tiles_ = table;
  if (table.touched == nullptr || table.entries == nullptr) {
    DebugOut("CBlockImage: no memory for the tile table\n");
    FreeTiles();
    return false;
  }
  // The first tile tells what a fresh tile reads as (MakeTileView sets the default fill); the
  // rest of its page and the pages not yet touched read the same.
  TouchPage(0);
  STileInfo& first = tiles_.entries[0];
  if (!MakeTileView(first)) DebugOut("CBlockImage: cannot create a tile view\n");
  tiles_.untouchedFill = first.fill;
  for (int32_t slot = 1; slot < kTilesPerPage; ++slot)
    if (tiles_.entries[slot].block != nullptr) tiles_.entries[slot].fill = first.fill;
  return true;
}

void CBlockImage::InitTileRecord(STileInfo& t, int32_t c, int32_t r) const {
  const int32_t index = c + r * tilesAcross_;
  t.block = range_.base + static_cast<size_t>(index) * static_cast<size_t>(tileByteSize_);
  t.view = nullptr;
  t.fill = tiles_.untouchedFill;
  t.column = static_cast<uint16_t>(c);
  t.row = static_cast<uint16_t>(r);
  t.clippedWidth = static_cast<uint8_t>(std::min(size_.width - c * tileWidth_, tileWidth_));
  t.clippedHeight = static_cast<uint8_t>(std::min(size_.height - r * tileHeight_, tileHeight_));
  t.committed = 0;
  t.pooledView = 0;
  t.tileShift = static_cast<uint8_t>(tileShift_);
  t.pixelShift = static_cast<uint8_t>(pixelShift_);
}

void CBlockImage::TouchPage(int32_t page) {
  uint8_t* touched = tiles_.touched;
  if (touched[page] == kPageAhead) {  // written ahead of a walk: now asked for
    touched[page] = kPageAsked;
    return;
  }
  // A page right after the last one first touched, when every page of that run was asked for:
  // this is a walk through the store, which will want the pages ahead as well. Faulting each
  // page in on its own costs far more than writing it, so once the walk has gone on for
  // kWalkBeforeRun pages, runs of pages are prepared in one call; a run ends at a page already
  // touched. A walk that left a page of the run unasked passes over pages, and starts again
  // from a run of one. (A stroke crosses a few blocks one after another along a row of blocks
  // now and then, and turns away: those are no walk.)
  bool walking = page > 0 && page == tiles_.lastTouched + 1 && tiles_.runFirst >= 0;
  for (int32_t p = tiles_.runFirst; walking && p <= tiles_.lastTouched; ++p)
    walking = touched[p] != kPageAhead;
  tiles_.walkLength = walking ? tiles_.walkLength + 1 : 0;
  tiles_.touchRun =
      walking && tiles_.walkLength >= kWalkBeforeRun ? std::min(tiles_.touchRun * 2, kMaxTouchRun) : 1;
  // A run ends with its row of blocks too: a walk through a band of the store (a tile row, a
  // rectangle) may never ask for the next row of blocks.
  const int32_t rowEnd = (page / tiles_.pagesAcross + 1) * tiles_.pagesAcross;
  int32_t end = page + 1;
  while (end < page + tiles_.touchRun && end < rowEnd && touched[end] == kPageUntouched) ++end;
  // The pages of the run take the next places of the arena, one after another.
  const int32_t first = tiles_.placed << kTilePageShift;
  const int32_t last = (tiles_.placed + end - page) << kTilePageShift;
  if (end - page > 1) {
    PrepareZeroedPages(tiles_.entries + first, sizeof(STileInfo) * static_cast<size_t>(last - first));
  }
  for (int32_t p = page; p < end; ++p) {
    const int32_t place = tiles_.placed++;
    STileInfo* records = tiles_.entries + (static_cast<size_t>(place) << kTilePageShift);
    const int32_t c0 = (p % tiles_.pagesAcross) << kPageAcrossShift;
    const int32_t r0 = (p / tiles_.pagesAcross) << kPageDownShift;
    const int32_t across = std::min(kPageAcross, tilesAcross_ - c0);
    const int32_t down = std::min(kPageDown, tilesDown_ - r0);
    for (int32_t j = 0; j < down; ++j)
      for (int32_t k = 0; k < across; ++k) {
        // The slots of tiles outside the grid stay zero.
        InitTileRecord(records[(j << kPageAcrossShift) | k], c0 + k, r0 + j);
      }
    PlaceOf(p) = static_cast<uint32_t>(place);
    touched[p] = p == page ? kPageAsked : kPageAhead;
  }
  tiles_.runFirst = page;
  tiles_.lastTouched = end - 1;
}

const STileInfo& CBlockImage::TileRecord(int32_t index, STileInfo& scratch) const {
  const int32_t row = IndexRow(index);
  return TileRecord(index - row * tilesAcross_, row, scratch);
}

const STileInfo& CBlockImage::TileRecord(int32_t column, int32_t row, STileInfo& scratch) const {
  if (const STileInfo* record = TouchedRecord(TileSlot(column, row))) return *record;
  InitTileRecord(scratch, column, row);
  return scratch;
}

int32_t CBlockImage::NextTouchedPage(int32_t page, int32_t end) const {
  const uint8_t* touched = tiles_.touched;
  for (; page < end && (page & 7) != 0; ++page)
    if (touched[page] != kPageUntouched) return page;
  for (; page + 8 <= end; page += 8) {
    uint64_t eight;
    std::memcpy(&eight, touched + page, sizeof eight);
    if (eight != 0) break;
  }
  while (page < end && touched[page] == kPageUntouched) ++page;
  return page;
}

void CBlockImage::AskTouchedPages() {
  if (TileCount() == 0) return;
  const int32_t pages = tiles_.pages;
  int32_t left = tiles_.placed;
  for (int32_t page = NextTouchedPage(0, pages); left > 0 && page < pages; page = NextTouchedPage(page + 1, pages)) {
    if (tiles_.touched[page] == kPageAhead) tiles_.touched[page] = kPageAsked;
    --left;
  }
}

bool CBlockImage::PieceOnUntouchedTiles(const CBlockImage& source, const TPoint& dp, const SRectWH& sp) const {
  const int32_t column = dp.x >> tileShift_, row = dp.y >> tileShift_;
  if (source.TileTouched(sp.left >> source.tileShift_, sp.top >> source.tileShift_) || TileTouched(column, row))
    return false;
  return PieceIsWholeTile(SRectWH{dp.x, dp.y, sp.width, sp.height});
}

int64_t CBlockImage::TableResidentBytes() const {
  if (tiles_.entries == nullptr || tiles_.touched == nullptr) return 0;
  return RecordPageBytes() + int64_t{tiles_.viewChunkCount} * kViewsPerChunk * tiles_.viewStride + tiles_.pages;
}

int64_t CBlockImage::RecordPageBytes() const {
  if (tiles_.entries == nullptr || tiles_.touched == nullptr) return 0;
  // The pages of memory holding the arena up to the last page placed, or a touched page's word.
  const auto memoryPage = [&](const void* p) {
    return (reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(tiles_.base)) / kTableAlign;
  };
  const uintptr_t arenaFirst = memoryPage(tiles_.entries);
  const uintptr_t arenaEnd =
      tiles_.placed > 0 ? memoryPage(tiles_.entries + (static_cast<size_t>(tiles_.placed) << kTilePageShift) - 1) + 1
                        : arenaFirst;
  int64_t pages = static_cast<int64_t>(arenaEnd - arenaFirst);
  uintptr_t counted = arenaFirst;  // the directory's pages lie below the arena's: counted backwards
  for (int32_t page = 0; page < tiles_.pages; ++page) {
    if (tiles_.touched[page] == kPageUntouched) continue;
    const uintptr_t at = memoryPage(&PlaceOf(page));
    if (at >= counted || (tiles_.placed > 0 && at == arenaFirst)) continue;
    counted = at;
    ++pages;
  }
  return pages * static_cast<int64_t>(kTableAlign);
}

void* CBlockImage::NewViewSlot(STileInfo& tile) {
  STileTable& t = tiles_;
  if (t.viewStride == 0) return nullptr;
  if (t.viewChunkCount == 0 || t.viewsInLast == kViewsPerChunk) {
    if (t.viewChunkCount == t.viewChunkRoom) {
      const int32_t room = std::max(16, t.viewChunkRoom * 2);
      auto* chunks = new (std::nothrow) uint8_t*[static_cast<size_t>(room)];
      if (chunks == nullptr) return nullptr;
      for (int32_t i = 0; i < t.viewChunkCount; ++i) chunks[i] = t.viewChunks[i];
      delete[] t.viewChunks;
      t.viewChunks = chunks;
      t.viewChunkRoom = room;
    }
    auto* chunk =
        new (std::nothrow) uint8_t[static_cast<size_t>(kViewsPerChunk) * static_cast<size_t>(t.viewStride)];
    if (chunk == nullptr) return nullptr;
    t.viewChunks[t.viewChunkCount++] = chunk;
    t.viewsInLast = 0;
  }
  tile.pooledView = 1;
  return t.viewChunks[t.viewChunkCount - 1] +
         static_cast<size_t>(t.viewsInLast++) * static_cast<size_t>(t.viewStride);
}

void CBlockImage::FreeTiles() {
  if (tiles_.entries != nullptr && tiles_.touched != nullptr) {
    // Runs of committed tiles (in index order) are neighbours in the range: give each run back
    // in one call. Committed tiles lie in touched pages only.
    int32_t runFirst = 0, runCount = 0;  // tile indexes
    const auto flush = [&] {
      if (runCount == 0) return;
      const size_t offset = static_cast<size_t>(runFirst) * static_cast<size_t>(tileByteSize_);
      const size_t bytes = static_cast<size_t>(runCount) * static_cast<size_t>(tileByteSize_);
      const bool released = DecommitTileMemory(range_, offset, bytes);
      for (int32_t k = runFirst; k < runFirst + runCount; ++k) {
        STileInfo& t = PlacedRecord(IndexSlot(k));
        if (!released) {
          DecommitTile(t);
        } else {
          t.committed = 0;
          --committedTiles_;
        }
      }
      runCount = 0;
    };
    ForEachTouchedTile([&](const STileInfo& t) {
      const int32_t index = t.column + t.row * tilesAcross_;
      if (!t.committed || (runCount > 0 && index != runFirst + runCount)) flush();
      if (!t.committed) return;
      if (runCount == 0) runFirst = index;
      ++runCount;
    });
    flush();
    ForEachTouchedTile([&](const STileInfo& t) {
      CDibCore* view = t.view;
      if (view == nullptr) return;
      if (t.pooledView)
        view->~CDibCore();  // built in the pool
      else
        delete view;
    });
  }
  for (int32_t i = 0; i < tiles_.viewChunkCount; ++i) delete[] tiles_.viewChunks[i];
  delete[] tiles_.viewChunks;
  const size_t tableBytes = tiles_.reservedBytes;
  const bool keepable = tiles_.entries != nullptr && tiles_.touched != nullptr;
  const size_t recordBytes = keepable ? static_cast<size_t>(RecordPageBytes()) : 0;
  if (keepable && recordBytes > kKeptClearedBytes) {
    // A table that grew large goes back to the system whole and is kept holding nothing: the
    // next store of its size may touch far fewer of its pages, and cleared pages it never
    // touches would stay resident for nothing.
    DiscardZeroedPages(tiles_.base, tableBytes);
    KeepTable(tiles_.base, tableBytes, 0);
  } else if (keepable) {
    // Clear the directory's words and the placed pages, and keep the table for the next store.
    for (int32_t page = 0; page < tiles_.pages; ++page)
      if (tiles_.touched[page] != kPageUntouched) PlaceOf(page) = 0;
    std::memset(static_cast<void*>(tiles_.entries), 0,
                sizeof(STileInfo) * (static_cast<size_t>(tiles_.placed) << kTilePageShift));
    KeepTable(tiles_.base, tableBytes, recordBytes);
  } else if (tiles_.base != nullptr) {
    ReleaseZeroedPages(tiles_.base, tableBytes);
  }
  delete[] tiles_.touched;
  tiles_ = STileTable{};
  committedTiles_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Tile memory

bool CBlockImage::CommitTile(STileInfo& tile) {
  if (tile.committed) return true;
  if (!tile.block || !range_) return false;
  const size_t offset = static_cast<size_t>(tile.block - range_.base);
  if (!CommitTileMemory(range_, offset, static_cast<size_t>(tile.byteSize()))) return false;
  tile.committed = 1;
  ++committedTiles_;
  return true;
}

bool CBlockImage::DecommitTile(STileInfo& tile) {
  if (!tile.block || !tile.committed) return true;
  const size_t offset = static_cast<size_t>(tile.block - range_.base);
  if (!DecommitTileMemory(range_, offset, static_cast<size_t>(tile.byteSize()))) return false;
  tile.committed = 0;
  --committedTiles_;
  return true;
}

void CBlockImage::ReleaseRun::Add(STileInfo& tile, uint32_t fill) {
  if (!tile.committed || !tile.block) return;
  const int32_t index = tile.column + tile.row * store_.tilesAcross_;
  if (first_ >= 0 && index != first_ + static_cast<int32_t>(fills_.size())) Flush();
  if (first_ < 0) first_ = index;
  fills_.push_back(fill);
}

void CBlockImage::ReleaseRun::Flush() {
  if (first_ < 0) return;
  const size_t count = fills_.size();
  const size_t offset = static_cast<size_t>(first_) * static_cast<size_t>(store_.tileByteSize_);
  const auto record = [&](size_t k) -> STileInfo& {
    return store_.PlacedRecord(store_.IndexSlot(first_ + static_cast<int32_t>(k)));
  };
  if (DecommitTileMemory(store_.range_, offset, count * static_cast<size_t>(store_.tileByteSize_))) {
    for (size_t k = 0; k < count; ++k) {
      record(k).committed = 0;
      record(k).fill = fills_[k];
    }
    store_.committedTiles_ -= static_cast<int32_t>(count);
    released_ += static_cast<int32_t>(count);
  } else {
    for (size_t k = 0; k < count; ++k) {
      if (!store_.DecommitTile(record(k))) continue;
      record(k).fill = fills_[k];
      ++released_;
    }
  }
  first_ = -1;
  fills_.clear();
}

void CBlockImage::FillTileMemory(STileInfo& tile, uint32_t value) {
  if (!tile.committed) return;
  if (bytesPerPixel_ == 4) {
    uint32_t* p = reinterpret_cast<uint32_t*>(tile.block);
    const int32_t n = tile.byteSize() / 4;
    for (int32_t i = 0; i < n; ++i) p[i] = value;
  } else {
    std::memset(tile.block, static_cast<int>(value & 0xFFu), static_cast<size_t>(tile.byteSize()));
  }
}

// ---------------------------------------------------------------------------------------------
// Queries

STileInfo* CBlockImage::GetTile(int32_t column, int32_t row, bool commit) {
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(tilesDown_) || !tiles_.entries)
    return nullptr;
  STileInfo& tile = TouchSlot(TileSlot(column, row));
  if (commit && !CommitTile(tile)) return nullptr;
  return &tile;
}

const STileInfo* CBlockImage::GetTile(int32_t column, int32_t row) const {
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(tilesDown_) || !tiles_.entries)
    return nullptr;
  return &TouchSlot(TileSlot(column, row));
}

bool CBlockImage::ClipBounds(TRect& bounds) const { return ClipBoundsToSize(bounds, size_); }

bool CBlockImage::ClipRect(SRectWH& rect) const { return ClipRectToSize(rect, size_); }

// ---------------------------------------------------------------------------------------------
// Tile copies

bool CBlockImage::CopyTile(STileInfo& dest, const STileInfo& source) {
  if (&dest == &source) return true;
  if (dest.byteSize() != source.byteSize() || !dest.block) return false;
  if (source.committed) {
    if (!CommitTile(dest)) return false;  // dest stays as it was
    std::memcpy(dest.block, source.block, static_cast<size_t>(dest.byteSize()));
  } else if (!DecommitTile(dest)) {
    // The system kept the memory: make the pixels read as the source's fill instead.
    FillTileMemory(dest, source.fill);
  }
  dest.fill = source.fill;
  return true;
}

bool CBlockImage::CopyAllTiles(const CBlockImage& source) {
  if (!IsValid() || !source.IsValid()) return false;
  if (source.tileByteSize_ != tileByteSize_ || source.tileWidth_ != tileWidth_) return false;
  if (&source == this) return true;
  const int32_t across = std::min(tilesAcross_, source.tilesAcross_);
  const int32_t down = std::min(tilesDown_, source.tilesDown_);
  // A commit-first write: every tile that takes bytes is committed before the first tile changes.
  return WriteCommitFirst(
      *this,
      [&](auto visit) {
        for (int32_t r = 0; r < down; ++r)
          for (int32_t c = 0; c < across; ++c) visit(c, r);
        return true;
      },
      [&](int32_t c, int32_t r) -> STileNeed {
        if (!source.TileCommittedAt(c + r * source.tilesAcross_)) return {};
        return {GetTile(c, r, false), true};
      },
      [&](int32_t c, int32_t r) {
        // An uncommitted source tile onto an untouched tile that reads the same: nothing to do,
        // and neither table page is touched.
        const int32_t s = c + r * source.tilesAcross_;
        if (!TileTouched(c, r) && !source.TileCommittedAt(s) && source.TileFillAt(s) == UntouchedFill())
          return true;
        STileInfo scratch;
        return CopyTile(*GetTile(c, r, false), source.TileRecord(s, scratch));
      });
}

bool CBlockImage::ExchangeTiles(CBlockImage& other) {
  if (&other == this || !IsValid() || !other.IsValid()) return false;
  if (size_ != other.size_ || bytesPerPixel_ != other.bytesPerPixel_ || tileByteSize_ != other.tileByteSize_ ||
      tileWidth_ != other.tileWidth_ || tileHeight_ != other.tileHeight_ || tilesAcross_ != other.tilesAcross_ ||
      tilesDown_ != other.tilesDown_)
    return false;
  std::swap(tiles_, other.tiles_);
  std::swap(range_, other.range_);
  std::swap(reservedBytes_, other.reservedBytes_);
  std::swap(committedTiles_, other.committedTiles_);
  return true;
}

bool CBlockImage::CopyTilesRect(const CBlockImage& source, TPoint& destPoint, SRectWH& sourceRect) {
  if (!IsValid() || !source.IsValid()) return false;
  if (source.tileByteSize_ != tileByteSize_ || source.tileWidth_ != tileWidth_) return false;
  if (!ClipBlit(size_, source.size_, destPoint, sourceRect)) return false;
  // The destination must sit on a tile border where the aligned source origin does.
  const int64_t dx = int64_t{destPoint.x} - sourceRect.left;
  const int64_t dy = int64_t{destPoint.y} - sourceRect.top;
  if ((dx & tileMask_) != 0 || (dy & tileMask_) != 0) return false;
  const int32_t phaseX = sourceRect.left & tileMask_;
  const int32_t phaseY = sourceRect.top & tileMask_;
  AlignRectToGrid(sourceRect, tileMask_);
  destPoint.x -= phaseX;
  destPoint.y -= phaseY;
  const int32_t sc0 = sourceRect.left >> tileShift_, sr0 = sourceRect.top >> tileShift_;
  const int32_t dc0 = destPoint.x >> tileShift_, dr0 = destPoint.y >> tileShift_;
  const int32_t across = sourceRect.width >> tileShift_, down = sourceRect.height >> tileShift_;
  const bool self = &source == this;

  // Within one store, note which source tiles hold pixels before anything is committed here.
  std::vector<uint8_t> wasCommitted;
  if (self) {
    try {
      wasCommitted.assign(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int32_t j = 0; j < down; ++j)
      for (int32_t i = 0; i < across; ++i) {
        const STileInfo* s = GetTile(sc0 + i, sr0 + j);
        wasCommitted[static_cast<size_t>(j) * across + i] = s && s->committed;
      }
  }

  // A commit-first write of every destination tile that may take bytes. Within one store a
  // source tile can itself be a destination: such destinations are committed too (with their
  // fill, so the picture does not change; the copy releases them again when their source held a
  // fill). Within one store the tiles are visited backwards when the destination lies after the
  // source, so that no tile is overwritten before it is read.
  const bool back = self && (dr0 > sr0 || (dr0 == sr0 && dc0 > sc0));
  // Between two stores, an uncommitted source tile that reads as this store's untouched fill,
  // onto an untouched tile, changes nothing: neither table page is written. (A stroke's undo
  // saves a wide rectangle of mostly blank tiles this way without writing its table.)
  const auto untouchedAlike = [&](int32_t i, int32_t j) {
    const int32_t sc = sc0 + i, sr = sr0 + j, dc = dc0 + i, dr = dr0 + j;
    if (self || sc < 0 || sr < 0 || dc < 0 || dr < 0 || sc >= source.tilesAcross_ || sr >= source.tilesDown_ ||
        dc >= tilesAcross_ || dr >= tilesDown_ || TileTouched(dc, dr))
      return false;
    const int32_t s = sc + sr * source.tilesAcross_;
    return !source.TileCommittedAt(s) && source.TileFillAt(s) == UntouchedFill();
  };
  // The source tile, null outside its grid. Between two stores it is only read: a tile of an
  // untouched page is peeked (scratch), so the source's table is not written.
  const auto sourceTile = [&](int32_t c, int32_t r, STileInfo& scratch) -> const STileInfo* {
    if (self) return source.GetTile(c, r);
    if (static_cast<uint32_t>(c) >= static_cast<uint32_t>(source.tilesAcross_) ||
        static_cast<uint32_t>(r) >= static_cast<uint32_t>(source.tilesDown_))
      return nullptr;
    return &source.TileRecord(c, r, scratch);
  };
  return WriteCommitFirst(
      *this,
      [&](auto visit) {
        for (int32_t jj = 0; jj < down; ++jj) {
          const int32_t j = back ? down - 1 - jj : jj;
          for (int32_t ii = 0; ii < across; ++ii) visit(back ? across - 1 - ii : ii, j);
        }
        return true;
      },
      [&](int32_t i, int32_t j) -> STileNeed {
        if (untouchedAlike(i, j)) return {};
        STileInfo scratch;
        const STileInfo* s = sourceTile(sc0 + i, sr0 + j, scratch);
        STileInfo* d = GetTile(dc0 + i, dr0 + j, false);
        if (!s || !d) return {};
        const bool sourceIsDest =
            self && sc0 + i - dc0 >= 0 && sc0 + i - dc0 < across && sr0 + j - dr0 >= 0 && sr0 + j - dr0 < down;
        if (!s->committed && !sourceIsDest) return {};
        return {d, !self};
      },
      [&](int32_t i, int32_t j) {
        if (untouchedAlike(i, j)) return true;
        STileInfo scratch;
        const STileInfo* s = sourceTile(sc0 + i, sr0 + j, scratch);
        STileInfo* d = GetTile(dc0 + i, dr0 + j, false);
        if (!s || !d) return true;  // outside either grid
        if (self && !wasCommitted[static_cast<size_t>(j) * across + i] && s->committed) {
          // Committed above only to be written: it still reads as its fill, so pass the fill.
          STileInfo fill = *s;
          fill.committed = 0;
          return CopyTile(*d, fill);
        }
        return CopyTile(*d, *s);
      });
}

// ---------------------------------------------------------------------------------------------
// Commits ahead of a write

bool CBlockImage::PrepareRect(const SRectWH& rect, bool wholeTilesStay) {
  PendingCommits batch(*this);
  SRectWH r = rect;
  batch.CommitRect(r, wholeTilesStay);
  if (batch.Failed()) {
    batch.Rollback();
    return false;
  }
  return true;
}

bool CBlockImage::PendingCommits::Commit(STileInfo& tile, bool overwrite) {
  if (tile.committed) return true;
  if (failed_) return false;
  // Room first, so that a tile is never committed without being listed for the rollback.
  try {
    fresh_.push_back(&tile);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
  const bool committed = overwrite ? store_.CBlockImage::CommitTile(tile) : store_.CommitTile(tile);
  if (!committed) {
    fresh_.pop_back();
    failed_ = true;
    return false;
  }
  return true;
}

bool CBlockImage::PendingCommits::CommitRect(SRectWH& rect, bool wholeTilesStay) {
  const int32_t shift = store_.TileShift();
  const int32_t mask = store_.TileMask();
  return store_.WalkRectWith(rect, [&](const SRectWH& piece) {
    STileInfo* tile = store_.GetTile(piece.left >> shift, piece.top >> shift, false);
    if (wholeTilesStay && !tile->committed && TileRectIsWhole(*tile, piece, mask)) return;
    Commit(*tile, false);
  });
}

void CBlockImage::PendingCommits::PrepareForWrite() const {
  if (fresh_.size() * static_cast<size_t>(store_.tileByteSize_) < kDenseTileSpan) return;
  const size_t tileBytes = static_cast<size_t>(store_.tileByteSize_);
  size_t i = 0;
  while (i < fresh_.size()) {
    const uint8_t* start = fresh_[i]->block;
    size_t j = i + 1;
    while (j < fresh_.size() && fresh_[j]->block == start + (j - i) * tileBytes) ++j;
    const size_t bytes = (j - i) * tileBytes;
    if (start != nullptr && bytes >= kDenseTileSpan)
      PrepareDenseTileMemory(store_.range_, static_cast<size_t>(start - store_.range_.base), bytes);
    i = j;
  }
}

void CBlockImage::PendingCommits::Rollback() {
  for (auto it = fresh_.rbegin(); it != fresh_.rend(); ++it) {
    STileInfo& tile = **it;
    if (!store_.DecommitTile(tile)) store_.FillTileMemory(tile, tile.fill);
  }
  fresh_.clear();
}

}  // namespace tf

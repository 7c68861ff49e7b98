#include "platform/AddressSpace.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/Debug.h"

namespace tf {
namespace {

// A range given back with retired pages in it, kept for the next reservation of its size.
struct KeptRange {
  uint8_t* base = nullptr;
  size_t size = 0;
  uint64_t* reused = nullptr;
  size_t reusedBytes = 0;
  uint64_t age = 0;
};
constexpr int kKeptRanges = 16;

struct Settings {
  bool guard = false;
  int refuse = 0;
  uint64_t budget = 0;
  uint64_t committed = 0;
  uint64_t decommitCalls = 0;
  // Retired pages held by kept ranges and ranges in use.
  uint64_t retained = 0;
  KeptRange kept[kKeptRanges];
  int keptCount = 0;
  uint64_t clock = 0;
};

Settings& State() {
  static Settings s;
  return s;
}

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

void FreeReused(uint64_t*& reused, size_t& reusedBytes) {
  Settings& s = State();
  s.retained = s.retained >= reusedBytes ? s.retained - reusedBytes : 0;
  delete[] reused;
  reused = nullptr;
  reusedBytes = 0;
}

// Gives the kept range at index k back to the system.
void DropKept(int k) {
  Settings& s = State();
  KeptRange& r = s.kept[k];
  FreeReused(r.reused, r.reusedBytes);
  munmap(r.base, r.size);
  r = s.kept[--s.keptCount];
  s.kept[s.keptCount] = KeptRange{};
}

// Gives the oldest kept range back; false when none is kept.
bool DropOldestKept() {
  Settings& s = State();
  if (s.keptCount == 0) return false;
  int oldest = 0;
  for (int k = 1; k < s.keptCount; ++k)
    if (s.kept[k].age < s.kept[oldest].age) oldest = k;
  DropKept(oldest);
  return true;
}

// Clears the retired tiles among [offset, offset + size) of the range: they read as zero, as
// fresh memory does.
void ClearReused(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  const size_t first = offset / kTileBytes;
  const size_t end = (offset + size + kTileBytes - 1) / kTileBytes;
  for (size_t k = first; k < end; ++k) {
    uint64_t& word = range.reused[k >> 6];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((word & bit) == 0) continue;
    word &= ~bit;
    std::memset(range.base + k * kTileBytes, 0, kTileBytes);
    range.reusedBytes -= kTileBytes;
    s.retained -= kTileBytes;
  }
  if (range.reusedBytes == 0) FreeReused(range.reused, range.reusedBytes);
}

}  // namespace

size_t SystemPageSize() {
  static const size_t page = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return page;
}

AddressRange ReserveAddressSpace(size_t size) {
  AddressRange range;
  if (size == 0) return range;
  size_t bytes = RoundUp(size, SystemPageSize());
  if (bytes < size) return range;  // overflow
  bool guard = State().guard;
  if (!guard) {
    // The newest range of this size given back: its retired pages are written again first.
    Settings& s = State();
    int found = -1;
    for (int k = 0; k < s.keptCount; ++k)
      if (s.kept[k].size == bytes && (found < 0 || s.kept[k].age > s.kept[found].age)) found = k;
    if (found >= 0) {
      KeptRange& r = s.kept[found];
      range.base = r.base;
      range.size = r.size;
      range.reused = r.reused;
      range.reusedBytes = r.reusedBytes;
      r = s.kept[--s.keptCount];
      s.kept[s.keptCount] = KeptRange{};
      return range;
    }
  }
  int prot = guard ? PROT_NONE : (PROT_READ | PROT_WRITE);
  void* p = mmap(nullptr, bytes, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    DebugOutF("ReserveAddressSpace: cannot reserve %zu bytes\n", bytes);
    return range;
  }
  range.base = static_cast<uint8_t*>(p);
  range.size = bytes;
  range.guarded = guard;
  return range;
}

void ReleaseAddressSpace(AddressRange& range) {
  if (!range.base) return;
  // Whatever is still committed (a decommit the system refused) goes with the range.
  Settings& s = State();
  s.committed = s.committed >= range.committed ? s.committed - range.committed : 0;
  if (range.reused != nullptr && range.committed == 0 && !range.guarded) {
    // Kept for the next reservation of its size, its retired pages resident.
    if (s.keptCount == kKeptRanges) DropOldestKept();
    s.kept[s.keptCount++] = KeptRange{range.base, range.size, range.reused, range.reusedBytes, ++s.clock};
    range = AddressRange{};
    return;
  }
  if (range.reused != nullptr) FreeReused(range.reused, range.reusedBytes);
  munmap(range.base, range.size);
  range = AddressRange{};
}

uint64_t RetainedTileBytes() { return State().retained; }
int32_t KeptRangeCount() { return State().keptCount; }

void ReleaseKeptRanges() {
  while (DropOldestKept()) {
  }
}

void* ReserveZeroedPages(size_t size) {
  if (size == 0) return nullptr;
  const size_t bytes = RoundUp(size, SystemPageSize());
  if (bytes < size) return nullptr;  // overflow
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    DebugOutF("ReserveZeroedPages: cannot reserve %zu bytes\n", bytes);
    return nullptr;
  }
  return p;
}

void ReleaseZeroedPages(void* base, size_t size) {
  if (base == nullptr || size == 0) return;
  munmap(base, RoundUp(size, SystemPageSize()));
}

void PrepareZeroedPages(void* base, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (base == nullptr || size == 0) return;
  const size_t page = SystemPageSize();
  const uintptr_t start = reinterpret_cast<uintptr_t>(base) / page * page;
  const uintptr_t end = RoundUp(reinterpret_cast<uintptr_t>(base) + size, page);
  (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)base;
  (void)size;
#endif
}

void DiscardZeroedPages(void* base, size_t size) {
  if (base == nullptr || size == 0) return;
  const size_t bytes = RoundUp(size, SystemPageSize());
  // Should the system decline, the memory is cleared instead: it reads as zero either way.
  if (madvise(base, bytes, MADV_DONTNEED) != 0) std::memset(base, 0, bytes);
}

bool CommitTileMemory(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  if (!range.base || offset > range.size || size > range.size - offset) return false;
  if (s.refuse > 0) {
    --s.refuse;
    return false;
  }
  if (s.budget != 0 && s.committed + size > s.budget) return false;
  if (range.guarded) {
    // Guard ranges open the whole pages that hold the tile.
    size_t page = SystemPageSize();
    size_t start = offset / page * page;
    size_t end = RoundUp(offset + size, page);
    if (mprotect(range.base + start, end - start, PROT_READ | PROT_WRITE) != 0) return false;
  }
  // Memory given back with MADV_DONTNEED reads as zero; a fresh reservation does too. Writing
  // the tile now would fault the pages in, which the caller does anyway when it fills the tile.
  // A retired tile's page is resident still: cleared, it reads the same.
  if (range.reused != nullptr) ClearReused(range, offset, size);
  s.committed += size;
  range.committed += size;
  return true;
}

bool RetireTileMemory(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  if (!range.base || offset > range.size || size > range.size - offset) return false;
  if (range.guarded || offset % kTileBytes != 0 || size % kTileBytes != 0 || SystemPageSize() != kTileBytes)
    return DecommitTileMemory(range, offset, size);
  // Within the bound: the oldest kept ranges make room, else the pages go back to the system.
  while (s.retained + size > kKeptRangeBytes && DropOldestKept()) {
  }
  if (s.retained + size > kKeptRangeBytes) return DecommitTileMemory(range, offset, size);
  if (range.reused == nullptr) {
    const size_t words = (range.size / kTileBytes + 63) / 64;
    range.reused = new (std::nothrow) uint64_t[words]();
    if (range.reused == nullptr) return DecommitTileMemory(range, offset, size);
  }
  for (size_t k = offset / kTileBytes, end = (offset + size) / kTileBytes; k < end; ++k) {
    uint64_t& word = range.reused[k >> 6];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((word & bit) != 0) continue;  // (never: a committed tile is not a retired one)
    word |= bit;
    range.reusedBytes += kTileBytes;
    s.retained += kTileBytes;
  }
  s.committed = s.committed >= size ? s.committed - size : 0;
  range.committed = range.committed >= size ? range.committed - size : 0;
  return true;
}

bool DecommitTileMemory(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  if (!range.base || offset > range.size || size > range.size - offset) return false;
  size_t page = SystemPageSize();
  if (offset % page == 0 && size % page == 0) {
    // Close a guarded tile before discarding it, so that a refusal leaves its pixels intact.
    if (range.guarded && mprotect(range.base + offset, size, PROT_NONE) != 0) return false;
    ++s.decommitCalls;
    if (madvise(range.base + offset, size, MADV_DONTNEED) != 0) {
      if (range.guarded) mprotect(range.base + offset, size, PROT_READ | PROT_WRITE);
      return false;
    }
  } else {
    // A page larger than a tile holds other tiles too: keep it, clear the tile so that a later
    // commit still finds zeros.
    std::memset(range.base + offset, 0, size);
  }
  s.committed = s.committed >= size ? s.committed - size : 0;
  range.committed = range.committed >= size ? range.committed - size : 0;
  return true;
}

void PrepareDenseTileMemory(const AddressRange& range, size_t offset, size_t size) {
#if defined(MADV_HUGEPAGE) || defined(MADV_POPULATE_WRITE)
  if (!range.base || range.guarded || size < kDenseTileSpan) return;
  if (offset > range.size || size > range.size - offset) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(range.base + offset);
  const uintptr_t end = start + size;
#if defined(MADV_HUGEPAGE)
  // Only the large pages wholly inside the span: memory outside it may belong to sparse tiles.
  const uintptr_t hugeStart = (start + kDenseTileSpan - 1) / kDenseTileSpan * kDenseTileSpan;
  const uintptr_t hugeEnd = end / kDenseTileSpan * kDenseTileSpan;
  if (hugeEnd > hugeStart) (void)madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  const size_t page = SystemPageSize();
  const uintptr_t pageStart = (start + page - 1) / page * page;
  const uintptr_t pageEnd = end / page * page;
  if (pageEnd > pageStart)
    (void)madvise(reinterpret_cast<void*>(pageStart), pageEnd - pageStart, MADV_POPULATE_WRITE);
#endif
#else
  (void)range;
  (void)offset;
  (void)size;
#endif
}

uint64_t CommittedBytesTotal() { return State().committed; }
uint64_t DecommitSystemCalls() { return State().decommitCalls; }

void SetAddressSpaceGuardMode(bool on) { State().guard = on; }
bool AddressSpaceGuardMode() { return State().guard; }
void RefuseNextCommits(int count) { State().refuse = count > 0 ? count : 0; }
void SetCommitBudget(uint64_t bytes) { State().budget = bytes; }
uint64_t CommitBudget() { return State().budget; }

void ResetAddressSpaceSettings() {
  Settings& s = State();
  s.guard = false;
  s.refuse = 0;
  s.budget = 0;
}

}  // namespace tf

#include "platform/AddressSpace.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Debug.h"
#include "platform/Memory.h"
#include "platform/TilePagePool.h"

#if defined(__SANITIZE_ADDRESS__)
#define TF_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TF_CHECKED_BUILD 1
#endif
#endif
#ifndef TF_CHECKED_BUILD
#define TF_CHECKED_BUILD 0
#endif

namespace tf {
namespace {

// The checked build fills retired pages with junk in every process (its tests, its fuzz replays,
// its program): a read of an uncommitted tile's memory shows in any test as junk, rather than as
// the zeros or old pixels the page happened to hold.
constexpr uint32_t kDefaultJunk = TF_CHECKED_BUILD ? 0xDEADBEEFu : 0u;

// The retired tiles of one range (TilePagePool.h): a bit a tile.
struct PoolEntry {
  uint8_t* base = nullptr;
  size_t size = 0;
  std::vector<uint64_t> bits;
  uint64_t bytes = 0;  // retired bytes
  bool kept = false;   // given back by its store, waiting for the next reservation
  uint64_t age = 0;
};

struct Settings {
  bool guard = false;
  int refuse = 0;
  int64_t reservationsGranted = -1;  // below 0: every reservation is made
  uint64_t budget = 0;
  uint64_t committed = 0;
  uint64_t decommitCalls = 0;
  // The pool of retired pages.
  std::vector<PoolEntry> pool;
  size_t lastEntry = 0;
  uint64_t pooled = 0;
  uint64_t poolLimit = kTilePoolDefaultBytes;
  uint32_t junk = kDefaultJunk;
  uint64_t clock = 0;
  uint64_t reused = 0;
  uint64_t retired = 0;
  int32_t kept = 0;
};

// The pool's bound from TF_TILE_POOL_MB (megabytes, 0: no pool) when it is set.
uint64_t PoolBytesFromEnvironment() {
  return MegabytesFromEnvironment("TF_TILE_POOL_MB", kTilePoolDefaultBytes);
}

// Never destroyed: a store held by a static object (made before the pool was first used, so
// destroyed after it would be) gives its tiles back after the static destructors ran. Made in
// storage of its own, so that what it holds stays reachable to the leak checker.
Settings& State() {
  alignas(Settings) static unsigned char storage[sizeof(Settings)];
  static Settings* const s = [] {
    Settings* fresh = new (storage) Settings;
    fresh->poolLimit = PoolBytesFromEnvironment();
    return fresh;
  }();
  return *s;
}

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// The pool's entry of the range at base (kept ones only when asked), or null.
PoolEntry* FindEntry(const uint8_t* base, bool kept) {
  Settings& s = State();
  if (s.pool.empty()) return nullptr;
  if (s.lastEntry < s.pool.size() && s.pool[s.lastEntry].base == base && s.pool[s.lastEntry].kept == kept)
    return &s.pool[s.lastEntry];
  for (size_t i = 0; i < s.pool.size(); ++i)
    if (s.pool[i].base == base && s.pool[i].kept == kept) {
      s.lastEntry = i;
      return &s.pool[i];
    }
  return nullptr;
}

void EraseEntry(PoolEntry* e) {
  Settings& s = State();
  s.pooled = s.pooled >= e->bytes ? s.pooled - e->bytes : 0;
  if (e->kept) --s.kept;
  const size_t i = static_cast<size_t>(e - s.pool.data());
  s.pool[i] = std::move(s.pool.back());
  s.pool.pop_back();
  s.lastEntry = 0;
}

// Gives the oldest kept range back to the system; false when none is kept.
bool DropOldestKept() {
  Settings& s = State();
  PoolEntry* oldest = nullptr;
  for (PoolEntry& e : s.pool)
    if (e.kept && (oldest == nullptr || e.age < oldest->age)) oldest = &e;
  if (oldest == nullptr) return false;
  munmap(oldest->base, oldest->size);
  EraseEntry(oldest);
  return true;
}

// The retired bytes of an entry counted again from its bits (after a cut).
void Recount(PoolEntry& e) {
  Settings& s = State();
  uint64_t bytes = 0;
  for (const uint64_t w : e.bits) bytes += static_cast<uint64_t>(__builtin_popcountll(w)) * kTileBytes;
  s.pooled = s.pooled - e.bytes + bytes;
  e.bytes = bytes;
}

// Marks the tiles of [offset, offset + size) retired, their pages left resident; false (nothing
// done) when the pool may not take them.
bool RetireTiles(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  if (range.guarded || s.poolLimit == 0 || SystemPageSize() != kTileBytes || offset % kTileBytes != 0 ||
      size % kTileBytes != 0 || size == 0)
    return false;
  while (s.pooled + size > s.poolLimit && DropOldestKept()) {
  }
  if (s.pooled + size > s.poolLimit) return false;
  PoolEntry* e = FindEntry(range.base, false);
  if (e == nullptr) {
    PoolEntry fresh;
    fresh.base = range.base;
    fresh.size = range.size;
    try {
      fresh.bits.assign((range.size / kTileBytes + 63) / 64, 0);
      s.pool.push_back(std::move(fresh));
    } catch (...) {
      return false;
    }
    s.lastEntry = s.pool.size() - 1;
    e = &s.pool.back();
  }
  for (size_t k = offset / kTileBytes, end = (offset + size) / kTileBytes; k < end; ++k) {
    uint64_t& word = e->bits[k >> 6];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((word & bit) != 0) continue;  // (never: a committed tile is not a retired one)
    word |= bit;
    e->bytes += kTileBytes;
    s.pooled += kTileBytes;
    ++s.retired;
  }
  if (s.junk != 0) {
    uint32_t* p = reinterpret_cast<uint32_t*>(range.base + offset);
    std::fill(p, p + size / 4, s.junk);
  }
  return true;
}

// Clears the retired tiles among [offset, offset + size) of the range: they read as zero, as
// fresh memory does.
void ReuseTiles(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  PoolEntry* e = FindEntry(range.base, false);
  if (e == nullptr) return;
  const size_t end = std::min((offset + size + kTileBytes - 1) / kTileBytes, e->bits.size() * 64);
  for (size_t k = offset / kTileBytes; k < end; ++k) {
    uint64_t& word = e->bits[k >> 6];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((word & bit) == 0) continue;
    word &= ~bit;
    std::memset(range.base + k * kTileBytes, 0, kTileBytes);
    e->bytes -= kTileBytes;
    s.pooled -= kTileBytes;
    ++s.reused;
  }
  if (e->bytes == 0) EraseEntry(e);
}

// A kept range made the reservation of bytes (cut or grown to it); false when none is kept or
// the system refused the change.
bool TakeKeptRange(size_t bytes, AddressRange& range) {
  Settings& s = State();
  if (s.kept == 0) return false;
  // The smallest kept range that holds the size, else the largest.
  PoolEntry* best = nullptr;
  for (PoolEntry& e : s.pool) {
    if (!e.kept) continue;
    if (best == nullptr) {
      best = &e;
    } else if (best->size >= bytes) {
      if (e.size >= bytes && (e.size < best->size || (e.size == best->size && e.age > best->age))) best = &e;
    } else if (e.size > best->size) {
      best = &e;
    }
  }
  if (best == nullptr) return false;
  // Room for the rest of a range cut below, made first: the pool's entries do not move after.
  const size_t bestIndex = static_cast<size_t>(best - s.pool.data());
  bool roomForRest = false;
  if (best->size > bytes && bytes % kTileBytes == 0) {
    try {
      s.pool.reserve(s.pool.size() + 1);
      roomForRest = true;
    } catch (...) {
    }
  }
  PoolEntry& e = s.pool[bestIndex];
  const size_t tiles = (bytes + kTileBytes - 1) / kTileBytes;
  if (e.size > bytes) {
    // The rest stays kept as a range of its own, its retired pages with it: giving it back would
    // flush the address translations and lose the pages.
    PoolEntry rest;
    bool keepRest = false;
    if (roomForRest) {
      try {
        rest.base = e.base + bytes;
        rest.size = e.size - bytes;
        rest.bits.assign((rest.size / kTileBytes + 63) / 64, 0);
        for (size_t k = tiles; k < e.bits.size() * 64; ++k)
          if (((e.bits[k >> 6] >> (k & 63)) & 1u) != 0 && k - tiles < rest.bits.size() * 64)
            rest.bits[(k - tiles) >> 6] |= uint64_t{1} << ((k - tiles) & 63);
        rest.kept = true;
        rest.age = e.age;
        keepRest = true;
      } catch (...) {
        keepRest = false;
      }
    }
    if (!keepRest) munmap(e.base + bytes, e.size - bytes);
    e.size = bytes;
    for (size_t k = tiles; k < e.bits.size() * 64; ++k) e.bits[k >> 6] &= ~(uint64_t{1} << (k & 63));
    e.bits.resize((tiles + 63) / 64);
    Recount(e);
    if (keepRest) {
      // (The pool holds room for it: the push moves no entry, e stays valid.)
      s.pool.push_back(std::move(rest));
      ++s.kept;
      Recount(s.pool.back());
      if (s.pool.back().bytes == 0) {
        munmap(s.pool.back().base, s.pool.back().size);
        EraseEntry(&s.pool.back());
      }
    }
  } else if (e.size < bytes) {
    void* p = mremap(e.base, e.size, bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    e.base = static_cast<uint8_t*>(p);
    e.size = bytes;
    try {
      e.bits.resize((tiles + 63) / 64, 0);
    } catch (...) {
      // No room for the bits of the grown part: the range goes to its store without any, so its
      // retired pages are cleared now (the bits are as they were), and a commit finds zeros.
      for (size_t w = 0; w < e.bits.size(); ++w)
        for (uint64_t word = e.bits[w]; word != 0; word &= word - 1)
          std::memset(e.base + (w * 64 + static_cast<size_t>(__builtin_ctzll(word))) * kTileBytes, 0, kTileBytes);
      e.bits.clear();
      Recount(e);
    }
  }
  range.base = e.base;
  range.size = e.size;
  range.guarded = false;
  e.kept = false;
  --s.kept;
  if (e.bytes == 0) EraseEntry(&e);
  return true;
}

}  // namespace

uint64_t PooledTileBytes() { return State().pooled; }
int32_t KeptTileRanges() { return State().kept; }
void ReleaseKeptTileRanges() {
  while (DropOldestKept()) {
  }
}
void SetTilePoolBytes(uint64_t bytes) {
  Settings& s = State();
  s.poolLimit = bytes;
  while (s.pooled > s.poolLimit && DropOldestKept()) {
  }
}
uint64_t TilePoolBytes() { return State().poolLimit; }
void SetRetiredTileJunk(uint32_t pattern) { State().junk = pattern; }
uint64_t ReusedTilePages() { return State().reused; }
uint64_t RetiredTilePages() { return State().retired; }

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
  if (int64_t& granted = State().reservationsGranted; granted >= 0) {
    if (granted == 0) {
      DebugOutF("ReserveAddressSpace: cannot reserve %zu bytes\n", bytes);
      return range;
    }
    --granted;
  }
  bool guard = State().guard;
  if (!guard && TakeKeptRange(bytes, range)) return range;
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
  if (PoolEntry* e = FindEntry(range.base, false)) {
    if (range.committed == 0 && !range.guarded && e->bytes > 0) {
      // Kept, its retired pages resident, for the next reservation.
      e->kept = true;
      e->age = ++s.clock;
      ++s.kept;
      range = AddressRange{};
      return;
    }
    EraseEntry(e);
  }
  munmap(range.base, range.size);
  range = AddressRange{};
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
  // A retired tile's page is resident still: cleared, it reads the same, for far less.
  if (s.pooled != 0) ReuseTiles(range, offset, size);
  s.committed += size;
  range.committed += size;
  return true;
}

bool DecommitTileMemory(const AddressRange& range, size_t offset, size_t size) {
  Settings& s = State();
  if (!range.base || offset > range.size || size > range.size - offset) return false;
  size_t page = SystemPageSize();
  if (RetireTiles(range, offset, size)) {
    // Kept resident for the next commit here or the next reservation (TilePagePool.h).
  } else if (offset % page == 0 && size % page == 0) {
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
void RefuseReservationsAfter(int64_t granted) { State().reservationsGranted = granted >= 0 ? granted : -1; }
void SetCommitBudget(uint64_t bytes) { State().budget = bytes; }
uint64_t CommitBudget() { return State().budget; }

void ResetAddressSpaceSettings() {
  Settings& s = State();
  s.guard = false;
  s.refuse = 0;
  s.reservationsGranted = -1;
  s.budget = 0;
  s.junk = kDefaultJunk;
  s.poolLimit = PoolBytesFromEnvironment();
}

}  // namespace tf

#include "platform/PageBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <new>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/Debug.h"
#include "platform/Memory.h"

namespace tf {
namespace {

// The shared pages one pattern is mapped from: a sealed memory file of this many bytes, mapped
// again and again over a long span.
constexpr size_t kPatternBytes = size_t{1} << 20;
constexpr int kPatternFiles = 4;
// A block's bytes begin this far into its first page: pictures whose rows all began on page
// boundaries, like the tiles they are composed from, would alias in the processor's store
// forwarding and run far slower.
constexpr size_t kBlockOffset = 64;
// A fill maps at most this many separate runs of pages; beyond, each run's mapping would cost
// more than it saves (and the system limits a process's mappings).
constexpr size_t kMaxRuns = 64;

// Records of pages still to be refused (RefuseNextPageRecords).
std::atomic<int32_t> g_recordRefusals{0};

bool TakeRecordRefusal() {
  int32_t left = g_recordRefusals.load(std::memory_order_relaxed);
  while (left > 0 && !g_recordRefusals.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  return left > 0;
}

// An array of zero entries on pages of its own: making it writes nothing, and a long run of it
// is made zero again by giving its pages back, so a fill of a whole block costs its record a
// call or two rather than a write of every page's entry.
template <typename T>
class PageArray {
 public:
  PageArray() = default;
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  PageArray(PageArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  PageArray& operator=(PageArray&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~PageArray() { Release(); }

  // count zero entries; false (empty) when the system refuses (RefuseNextPageRecords).
  bool Make(size_t count) {
    Release();
    if (count == 0 || TakeRecordRefusal()) return false;
    const size_t bytes = RoundUpTo(count * sizeof(T), SystemPageSize());
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<T*>(p);
    bytes_ = bytes;
    return true;
  }
  bool Empty() const { return data_ == nullptr; }
  T* Data() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }
  // Entries [from, from + count) := 0. Entries may be stored by others without the lock (a
  // writer's marks): each is stored whole.
  void Zero(size_t from, size_t count) {
    const size_t page = SystemPageSize();
    uint8_t* const begin = reinterpret_cast<uint8_t*>(data_ + from);
    uint8_t* const end = reinterpret_cast<uint8_t*>(data_ + from + count);
    uint8_t* inner = reinterpret_cast<uint8_t*>(RoundUpTo(reinterpret_cast<uintptr_t>(begin), page));
    uint8_t* innerEnd = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) / page * page);
    // Pages of a private anonymous mapping given back read as zero.
    if (innerEnd <= inner || madvise(inner, static_cast<size_t>(innerEnd - inner), MADV_DONTNEED) != 0)
      inner = innerEnd = end;
    for (T* e = data_ + from; reinterpret_cast<uint8_t*>(e) < inner; ++e) __atomic_store_n(e, T{0}, __ATOMIC_RELAXED);
    for (T* e = reinterpret_cast<T*>(innerEnd); e < data_ + from + count; ++e) __atomic_store_n(e, T{0}, __ATOMIC_RELAXED);
  }

 private:
  static size_t RoundUpTo(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }
  void Release() {
    if (data_ != nullptr) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
  }

  T* data_ = nullptr;
  size_t bytes_ = 0;
};

struct Block {
  size_t bytes = 0;
  // The address space the block holds from its base: its bytes, then room it can grow into in
  // place (inaccessible, costing nothing until the block grows; ResizePageBlock).
  size_t reserved = 0;
  bool lazy = false;
  // Fills write the pages the process owns already instead of mapping over them
  // (SetPageBlockWritesOwnPages).
  bool writesOwn = false;
  // For a block taking lazy fills: the pattern each page was last mapped from (0: fresh zero
  // pages). A page holds its pattern for as long as it is not written, which the system's page
  // table answers (PageKnown).
  PageArray<uint32_t> patterns;
  // Some page was mapped from a pattern other than zero while there was no record of it (the
  // record was refused): which ones nobody knows, so clearing the block maps all of it afresh.
  bool unrecorded = false;
  // A byte a page: 1 once a PageWriteAhead made the page the writer's own (written, not the
  // pattern's shared page); 0 again when a fill maps the page anew.
  PageArray<uint8_t> owned;
};

struct PatternFile {
  uint32_t pattern = 0;
  int fd = -1;
  uint64_t used = 0;
};

// A freed block kept mapped for the next block of its size (KeptPageBlockBytes).
struct KeptBlock {
  uintptr_t base = 0;
  Block block;
  uint64_t age = 0;
};

// The bound of kept blocks from TF_BLOCK_POOL_MB (megabytes, 0: none kept) when it is set.
uint64_t KeptBytesFromEnvironment() {
  return MegabytesFromEnvironment("TF_BLOCK_POOL_MB", kKeptPageBlockDefaultBytes);
}

struct State {
  std::mutex lock;
  std::map<uintptr_t, Block> blocks;  // by base address
  PatternFile files[kPatternFiles];
  uint64_t clock = 0;
  int64_t mappings = 0;
  std::vector<KeptBlock> kept;
  uint64_t keptBytes = 0;
  uint64_t keptLimit = KeptBytesFromEnvironment();
  uint64_t reused = 0;
};

std::atomic<int64_t> g_entriesRead{0};

State& Global() {
  static State* s = new State;  // never destroyed: blocks may outlive static destructors
  return *s;
}

std::atomic<int32_t> g_live{0};
thread_local int32_t t_scopes = 0;

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

bool SameBytes(uint32_t pattern) { return pattern == (pattern & 0xFFu) * 0x01010101u; }

// Writes the pattern over the span as a plain fill does.
void WriteSpan(uint8_t* at, size_t size, uint32_t pattern) {
  if (size == 0) return;
  if (SameBytes(pattern)) {
    std::memset(at, static_cast<int>(pattern & 0xFFu), size);
    return;
  }
  std::fill_n(reinterpret_cast<uint32_t*>(at), size / 4, pattern);
}

// The block holding [at, at + size), or null; base takes its first page.
Block* Find(State& s, const uint8_t* at, size_t size, uint8_t** base = nullptr) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(at);
  auto it = s.blocks.upper_bound(a);
  if (it == s.blocks.begin()) return nullptr;
  --it;
  if (a - it->first > it->second.bytes || size > it->second.bytes - (a - it->first)) return nullptr;
  if (base != nullptr) *base = reinterpret_cast<uint8_t*>(it->first);
  return &it->second;
}

// A sealed memory file of kPatternBytes holding the pattern; -1 when none can be made.
int PatternFd(State& s, uint32_t pattern) {
  ++s.clock;
  PatternFile* oldest = nullptr;  // an empty slot, else the least recently used
  for (PatternFile& f : s.files) {
    if (f.fd >= 0 && f.pattern == pattern) {
      f.used = s.clock;
      return f.fd;
    }
    if (oldest == nullptr || (oldest->fd >= 0 && (f.fd < 0 || f.used < oldest->used))) oldest = &f;
  }
  const int fd = memfd_create("tf-pattern", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  static uint32_t chunk[16384];
  std::fill_n(chunk, 16384, pattern);
  bool ok = ftruncate(fd, static_cast<off_t>(kPatternBytes)) == 0;
  for (size_t done = 0; ok && done < kPatternBytes; done += sizeof chunk)
    ok = pwrite(fd, chunk, sizeof chunk, static_cast<off_t>(done)) == static_cast<ssize_t>(sizeof chunk);
  // Sealed: the pages every mapping reads can never change.
  ok = ok && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  if (oldest->fd >= 0) ::close(oldest->fd);  // its mappings keep the file they map
  *oldest = PatternFile{pattern, fd, s.clock};
  return fd;
}

// Fresh zero pages over [at, at + size) (page-aligned); false when the system refused.
bool MapZero(uint8_t* at, size_t size) {
  return mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}

// Copy-on-write views of the pattern's pages over [at, at + size) (page-aligned).
bool MapPattern(State& s, uint8_t* at, size_t size, uint32_t pattern) {
  if (pattern == 0) return MapZero(at, size);
  const int fd = PatternFd(s, pattern);
  if (fd < 0) return false;
  for (size_t done = 0; done < size; done += kPatternBytes) {
    const size_t piece = std::min(kPatternBytes, size - done);
    if (mmap(at + done, piece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) return false;
    ++s.mappings;
  }
  return true;
}

// The process's page table entries (/proc/self/pagemap), opened once; -1 when it cannot be read.
int PageMapFd() {
  static const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  return fd;
}

constexpr uint64_t kEntryPresent = uint64_t{1} << 63;
constexpr uint64_t kEntrySwapped = uint64_t{1} << 62;
constexpr uint64_t kEntryFilePage = uint64_t{1} << 61;
constexpr uint64_t kEntryExclusive = uint64_t{1} << 56;

// Whether a page is the process's own: present, anonymous and mapped here alone (written, or a
// private copy of a pattern page). Writing it costs no fault.
bool OwnPage(uint64_t entry) {
  constexpr uint64_t kBits = kEntryPresent | kEntrySwapped | kEntryFilePage | kEntryExclusive;
  return (entry & kBits) == (kEntryPresent | kEntryExclusive);
}

// The page table entries of the pages [first, first + count * page); false when unreadable or
// when there is no room for them.
bool ReadPageEntries(const uint8_t* first, size_t count, std::vector<uint64_t>& entries) {
  const int fd = PageMapFd();
  if (fd < 0) return false;
  try {
    entries.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  g_entriesRead.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
  const size_t page = SystemPageSize();
  const off_t offset = static_cast<off_t>(reinterpret_cast<uintptr_t>(first) / page * sizeof(uint64_t));
  const size_t bytes = count * sizeof(uint64_t);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fd, reinterpret_cast<uint8_t*>(entries.data()) + done, bytes - done,
                              offset + static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Whether a page still holds the pattern it was last mapped from: never written since. Fresh zero
// pages count only while never touched (a read maps the system's zero page, which the table does
// not tell from a written one); pattern pages while they are the shared file's.
bool PageKnown(uint64_t entry, uint32_t pattern) {
  if ((entry & kEntrySwapped) != 0) return false;
  if ((entry & kEntryPresent) == 0) return true;
  return pattern != 0 && (entry & kEntryFilePage) != 0;
}

// Writes value | (word & keep) over every 32-bit word of [at, at + size) (4-aligned).
void WriteMaskedSpan(uint8_t* at, size_t size, uint32_t set, uint32_t keep) {
  uint32_t* p = reinterpret_cast<uint32_t*>(at);
  for (size_t i = 0, n = size / 4; i < n; ++i) p[i] = set | (p[i] & keep);
}

// Maps the pattern over whole pages [first, first + size) of the block and records it; when the
// system refuses, the pages are made plain again and written.
void MapRun(State& s, Block& block, uint8_t* base, uint8_t* first, size_t size, uint32_t pattern) {
  const size_t page = SystemPageSize();
  if (!MapPattern(s, first, size, pattern)) {
    // A refused mapping may have left part of the span unmapped: plain pages again, written.
    if (!MapZero(first, size)) {
      DebugOut("PageBlock: the pages of a picture are lost\n");
      std::abort();
    }
    WriteSpan(first, size, pattern);
  }
  const size_t from = static_cast<size_t>(first - base) / page;
  if (!block.owned.Empty()) block.owned.Zero(from, size / page);
  if (block.patterns.Empty()) {
    if (pattern != 0) block.unrecorded = true;
    return;
  }
  if (pattern == 0)
    block.patterns.Zero(from, size / page);
  else
    std::fill_n(block.patterns.Data() + from, size / page, pattern);
}

// The whole pages of [at, at + size) as [first, last), with the block's base; false when the
// span holds no whole page.
bool WholePages(const uint8_t* at, size_t size, uint8_t*& first, uint8_t*& last) {
  const size_t page = SystemPageSize();
  first = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(at), page));
  last = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + size) / page * page);
  return last > first;
}

// Gives the oldest kept block back to the system (under the lock); false when none is kept.
bool DropOldestKept(State& s) {
  if (s.kept.empty()) return false;
  size_t oldest = 0;
  for (size_t i = 1; i < s.kept.size(); ++i)
    if (s.kept[i].age < s.kept[oldest].age) oldest = i;
  KeptBlock& k = s.kept[oldest];
  munmap(reinterpret_cast<void*>(k.base), k.block.reserved);
  s.keptBytes -= k.block.bytes;
  s.kept[oldest] = std::move(s.kept.back());
  s.kept.pop_back();
  return true;
}

// Makes every byte of a kept block zero again, as a fresh one reads: the pages the process owns
// are written (no fault), pages mapped from a pattern get fresh zero pages, untouched pages read
// zero already. With ownPages, a page mapped from a pattern and written since is written too:
// it stays the process's own (for the block's own user, who writes those pages again); without,
// it goes back with the pattern's pages (a block for another user costs only what it writes).
// False when that could not be done. The whole block, also past the bytes a smaller caller asks
// for: its record starts afresh.
bool ClearKeptBlock(uint8_t* base, const Block& block, bool ownPages) {
  const size_t page = SystemPageSize();
  const size_t count = block.bytes / page;
  // A page mapped from a pattern and never touched since looks untouched in the page table; only
  // the record tells it from a fresh one. Without the record every page is mapped afresh.
  if (block.unrecorded) return MapZero(base, block.bytes);
  const bool patterns = !block.patterns.Empty();
  std::vector<uint64_t> entries;
  constexpr size_t kChunk = 4096;  // pages read at a time
  for (size_t at = 0; at < count; at += kChunk) {
    const size_t n = std::min(kChunk, count - at);
    if (!ReadPageEntries(base + at * page, n, entries)) return false;
    const auto mapped = [&](size_t k) {
      return patterns && block.patterns[at + k] != 0 && !(ownPages && OwnPage(entries[k]));
    };
    for (size_t k = 0; k < n;) {
      const uint64_t e = entries[k];
      if (mapped(k)) {
        size_t end = k + 1;
        while (end < n && mapped(end)) ++end;
        if (!MapZero(base + (at + k) * page, (end - k) * page)) return false;
        k = end;
      } else if ((e & (kEntryPresent | kEntrySwapped)) != 0) {
        size_t end = k + 1;
        while (end < n && !mapped(end) && (entries[end] & (kEntryPresent | kEntrySwapped)) != 0) ++end;
        std::memset(base + (at + k) * page, 0, (end - k) * page);
        k = end;
      } else {
        ++k;
      }
    }
  }
  return true;
}

// A kept block of the size, or of up to twice the size (the smallest such, the latest among
// equals), made a live one, every byte zero; null when none fits. The block keeps its whole size.
uint8_t* TakeKeptBlock(State& s, size_t size) {
  KeptBlock taken;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    size_t best = s.kept.size();
    for (size_t i = 0; i < s.kept.size(); ++i) {
      const size_t bytes = s.kept[i].block.bytes;
      if (bytes < size || bytes / 2 > size) continue;
      if (best == s.kept.size() || bytes < s.kept[best].block.bytes ||
          (bytes == s.kept[best].block.bytes && s.kept[i].age > s.kept[best].age))
        best = i;
    }
    if (best == s.kept.size()) return nullptr;
    taken = std::move(s.kept[best]);
    s.kept[best] = std::move(s.kept.back());
    s.kept.pop_back();
    s.keptBytes -= taken.block.bytes;
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(taken.base);
  const size_t whole = taken.block.bytes;
  const size_t reserved = taken.block.reserved;
  if (!ClearKeptBlock(base, taken.block, false)) {
    munmap(base, reserved);
    return nullptr;
  }
  Block fresh;
  fresh.bytes = whole;
  fresh.reserved = reserved;
  try {
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks[taken.base] = std::move(fresh);
    ++s.reused;
  } catch (...) {
    munmap(base, reserved);
    return nullptr;
  }
  return base;
}

// Room a fresh block of size bytes reserves past its end to grow into in place: as much again,
// at least kMinRoom and at most kMaxRoom (address space only).
constexpr size_t kMinRoom = size_t{16} << 20;
constexpr size_t kMaxRoom = size_t{256} << 20;
size_t RoomFor(size_t size) { return std::clamp(size, kMinRoom, kMaxRoom); }

}  // namespace

uint8_t* AllocPageBlock(int64_t bytes) { return AllocPageBlockNear(nullptr, bytes); }

uint8_t* AllocPageBlockNear(const void* near, int64_t bytes) {
  if (!AllocationAllowed(bytes)) return nullptr;
  const size_t size = RoundUp(static_cast<size_t>(bytes) + kBlockOffset, SystemPageSize());
  State& s = Global();
  // A kept block serves only callers that ask for no place of their own.
  if (near == nullptr) {
    if (uint8_t* base = TakeKeptBlock(s, size)) {
      g_live.fetch_add(1, std::memory_order_relaxed);
      return base + kBlockOffset;
    }
  }
  void* hint = near == nullptr ? nullptr
                               : reinterpret_cast<void*>(RoundUp(reinterpret_cast<uintptr_t>(near), size_t{1} << 21));
  // The block's pages, then its room to grow: reserved, not accessible. A block asked for near
  // another takes no room (the room would only make the place asked for harder to find).
  const size_t reserved = size + (near == nullptr ? RoomFor(size) : 0);
  void* p = mmap(hint, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (!MapZero(static_cast<uint8_t*>(p), size)) {
    munmap(p, reserved);
    return nullptr;
  }
  try {
    std::lock_guard<std::mutex> guard(s.lock);
    Block& block = s.blocks[reinterpret_cast<uintptr_t>(p)];
    block.bytes = size;
    block.reserved = reserved;
  } catch (...) {
    munmap(p, reserved);
    return nullptr;
  }
  g_live.fetch_add(1, std::memory_order_relaxed);
  return static_cast<uint8_t*>(p) + kBlockOffset;
}

bool FreePageBlock(void* block) {
  // Heap blocks are almost never page-aligned, and none are looked up while no page block lives.
  if (block == nullptr || g_live.load(std::memory_order_relaxed) == 0 ||
      (reinterpret_cast<uintptr_t>(block) & (SystemPageSize() - 1)) != kBlockOffset)
    return false;
  State& s = Global();
  uint8_t* base = static_cast<uint8_t*>(block) - kBlockOffset;
  size_t size = 0;
  size_t reserved = 0;
  bool kept = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.blocks.find(reinterpret_cast<uintptr_t>(base));
    if (it == s.blocks.end()) return false;
    size = it->second.bytes;
    reserved = it->second.reserved;
    // Kept for the next block of its size while the bound allows, the oldest given back first.
    if (size <= s.keptLimit) {
      while (s.keptBytes + size > s.keptLimit && DropOldestKept(s)) {
      }
      try {
        s.kept.push_back(KeptBlock{reinterpret_cast<uintptr_t>(base), std::move(it->second), ++s.clock});
        s.keptBytes += size;
        kept = true;
      } catch (...) {
      }
    }
    s.blocks.erase(it);
  }
  if (!kept) munmap(base, reserved);
  g_live.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

uint8_t* ResizePageBlock(void* block, int64_t bytes, bool* refused) {
  if (refused != nullptr) *refused = false;
  if (block == nullptr || bytes <= 0 || g_live.load(std::memory_order_relaxed) == 0 ||
      (reinterpret_cast<uintptr_t>(block) & (SystemPageSize() - 1)) != kBlockOffset)
    return nullptr;
  const size_t size = RoundUp(static_cast<size_t>(bytes) + kBlockOffset, SystemPageSize());
  State& s = Global();
  uint8_t* base = static_cast<uint8_t*>(block) - kBlockOffset;
  // The block is the caller's alone: its record is read without the lock while the map's other
  // entries change (which leaves this one where it is).
  const Block* record = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.blocks.find(reinterpret_cast<uintptr_t>(base));
    if (it == s.blocks.end()) return nullptr;
    record = &it->second;
  }
  const size_t whole = record->bytes;
  const size_t reserved = record->reserved;
  // A smaller block of more than half its size: the block as it is (as a kept one would serve
  // it). Larger: the block grown in place when its room allows. Otherwise nothing.
  const bool keep = size <= whole && whole / 2 <= size;
  if (!keep && (size < whole || size > reserved)) return nullptr;
  // Served: asked of AllocationAllowed as an allocation of the size is.
  if (!AllocationAllowed(bytes)) {
    if (refused != nullptr) *refused = true;
    return nullptr;
  }
  // Every byte zero, the pages written rather than given back (all of them given back when that
  // fails: the record must not outlive what it tells of); the room taken up by fresh pages.
  if (!ClearKeptBlock(base, *record, true) && !MapZero(base, whole)) {
    DebugOut("PageBlock: the pages of a picture are lost\n");
    std::abort();
  }
  const bool grown = !keep && MapZero(base + whole, size - whole);
  Block fresh;
  fresh.bytes = grown ? size : whole;
  fresh.reserved = reserved;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks[reinterpret_cast<uintptr_t>(base)] = std::move(fresh);
  }
  if (!keep && !grown) return nullptr;
  return static_cast<uint8_t*>(block);
}

void SetKeptPageBlockBytes(uint64_t bytes) {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keptLimit = bytes;
  while (s.keptBytes > s.keptLimit && DropOldestKept(s)) {
  }
}

uint64_t KeptPageBlockBytes() {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.keptBytes;
}

int64_t ReusedPageBlocks() {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return static_cast<int64_t>(s.reused);
}

bool SetPageBlockLazyFills(void* block, bool on) {
  if (block == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.blocks.find(reinterpret_cast<uintptr_t>(block) - kBlockOffset);
  if (it == s.blocks.end()) return false;
  Block& b = it->second;
  b.lazy = on;
  // Without the record every fill maps all its pages and masked fills are written: the same
  // bytes, only more work and memory (and the block is cleared by mapping it all afresh).
  if (on && b.patterns.Empty()) b.patterns.Make(b.bytes / SystemPageSize());
  if (on && b.owned.Empty()) b.owned.Make(b.bytes / SystemPageSize());
  return true;
}

namespace {
bool MapPatternPages(uint8_t* at, size_t size, uint32_t pattern, bool release);
}  // namespace

bool FillPagesLazily(uint8_t* at, size_t size, uint32_t pattern) {
  if (size < kLazyFillMinBytes) return false;
  return MapPatternPages(at, size, pattern, false);
}

bool FillPagesGivingBack(uint8_t* at, size_t size, uint32_t pattern) {
  if (size < kLazyFillMinBytes) return false;
  return MapPatternPages(at, size, pattern, true);
}

bool ReleasePages(uint8_t* at, size_t size) {
  if (size < SystemPageSize()) return false;
  return MapPatternPages(at, size, 0, true);
}

namespace {

// Whether every page [from, from + count) of the block is marked the writer's own: each was
// written since the last mapping over it, so the page table need not be read to tell.
bool AllPagesOwned(const Block& block, size_t from, size_t count) {
  if (block.owned.Empty()) return false;
  for (size_t k = from; k < from + count; ++k)
    if (__atomic_load_n(&block.owned[k], __ATOMIC_RELAXED) == 0) return false;
  return true;
}

// A fill of the whole pages [first, first + count pages) of a block that writes its own pages:
// own pages are written and stay the process's, pages holding the pattern already are left, and
// the runs of the others (untouched, or another pattern's shared pages) are mapped. False,
// nothing done, when the page table cannot be read.
bool WriteOwnPages(State& s, Block& block, uint8_t* base, uint8_t* first, size_t count, uint32_t pattern) {
  if (block.patterns.Empty() || block.owned.Empty()) return false;
  const size_t page = SystemPageSize();
  const size_t from = static_cast<size_t>(first - base) / page;
  if (AllPagesOwned(block, from, count)) {
    WriteSpan(first, count * page, pattern);
    std::fill_n(block.patterns.Data() + from, count, pattern);
    return true;
  }
  std::vector<uint64_t> entries;
  if (!ReadPageEntries(first, count, entries)) return false;
  size_t runs = 0;
  for (size_t k = 0; k < count;) {
    if (OwnPage(entries[k])) {
      size_t end = k + 1;
      while (end < count && OwnPage(entries[end])) ++end;
      WriteSpan(first + k * page, (end - k) * page, pattern);
      for (size_t j = k; j < end; ++j) {
        block.patterns[from + j] = pattern;
        __atomic_store_n(&block.owned[from + j], uint8_t{1}, __ATOMIC_RELAXED);
      }
      k = end;
      continue;
    }
    const auto held = [&](size_t j) {
      const uint32_t mapped = block.patterns[from + j];
      return mapped == pattern && PageKnown(entries[j], mapped);
    };
    if (held(k)) {
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < count && !OwnPage(entries[end]) && !held(end)) ++end;
    // Many runs would each cost a mapping of its own: the rest of the span is mapped at once.
    if (++runs == kMaxRuns) end = count;
    MapRun(s, block, base, first + k * page, (end - k) * page, pattern);
    k = end;
  }
  return true;
}

bool MapPatternPages(uint8_t* at, size_t size, uint32_t pattern, bool release) {
  if (at == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  if (!SameBytes(pattern) && (reinterpret_cast<uintptr_t>(at) & 3) != 0) return false;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  uint8_t* base = nullptr;
  Block* block = Find(s, at, size, &base);
  if (block == nullptr || !block->lazy) return false;
  uint8_t* first = nullptr;
  uint8_t* last = nullptr;
  if (!WholePages(at, size, first, last)) return false;
  WriteSpan(at, static_cast<size_t>(first - at), pattern);
  WriteSpan(last, static_cast<size_t>(at + size - last), pattern);
  const size_t page = SystemPageSize();
  const size_t count = static_cast<size_t>(last - first) / page;
  if (block->writesOwn && !release && WriteOwnPages(s, *block, base, first, count, pattern)) return true;
  const size_t from = static_cast<size_t>(first - base) / page;
  // Fresh zero pages over the whole span are one call, whatever its pages hold: those that hold
  // zero already are untouched and cost nothing to map again. Nor is the page table read when
  // the record tells that no page of the span was mapped from the pattern.
  bool known = !block->patterns.Empty() && pattern != 0 &&
               std::find(block->patterns.Data() + from, block->patterns.Data() + from + count, pattern) !=
                   block->patterns.Data() + from + count;
  std::vector<uint64_t> entries;
  known = known && ReadPageEntries(first, count, entries);
  if (!known) {
    MapRun(s, *block, base, first, static_cast<size_t>(last - first), pattern);
    return true;
  }
  // Pages that hold the pattern already stay as they are; the runs between them are mapped. Many
  // short runs would each cost a mapping of its own: then the whole span is mapped at once.
  const auto holds = [&](size_t k) {
    const uint32_t mapped = block->patterns[from + k];
    return mapped == pattern && PageKnown(entries[k], mapped);
  };
  std::pair<size_t, size_t> runs[kMaxRuns];
  size_t runCount = 0;
  for (size_t k = 0; k < count && runCount <= kMaxRuns;) {
    if (holds(k)) {
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < count && !holds(end)) ++end;
    if (runCount == kMaxRuns) {
      runCount = kMaxRuns + 1;
      break;
    }
    runs[runCount++] = {k, end};
    k = end;
  }
  if (runCount > kMaxRuns) {
    runs[0] = {0, count};
    runCount = 1;
  }
  for (size_t r = 0; r < runCount; ++r)
    MapRun(s, *block, base, first + runs[r].first * page, (runs[r].second - runs[r].first) * page, pattern);
  return true;
}

}  // namespace

bool MaskedFillPagesLazily(uint8_t* at, size_t size, uint32_t mask, uint32_t value) {
  if (size < kLazyFillMinBytes || at == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  if ((reinterpret_cast<uintptr_t>(at) & 3) != 0 || (size & 3) != 0) return false;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  uint8_t* base = nullptr;
  Block* block = Find(s, at, size, &base);
  if (block == nullptr || !block->lazy || block->patterns.Empty()) return false;
  uint8_t* first = nullptr;
  uint8_t* last = nullptr;
  if (!WholePages(at, size, first, last)) return false;
  const size_t page = SystemPageSize();
  const size_t count = static_cast<size_t>(last - first) / page;
  const uint32_t set = value & mask;
  const uint32_t keep = ~mask;
  if (AllPagesOwned(*block, static_cast<size_t>(first - base) / page, count)) {
    // No page holds a pattern: every one is written, as below.
    WriteMaskedSpan(at, size, set, keep);
    return true;
  }
  std::vector<uint64_t> entries;
  if (!ReadPageEntries(first, count, entries)) return false;
  // A page still holding its pattern P holds set | (P & keep) afterwards: one pattern again,
  // mapped (or left as it is when it does not change). Written pages are written. Many short
  // runs to map would each cost a mapping of its own: then the caller writes the span.
  const size_t from = static_cast<size_t>(first - base) / page;
  const auto result = [&](size_t k, uint32_t& pattern) {
    const uint32_t mapped = block->patterns[from + k];
    if (!PageKnown(entries[k], mapped)) return false;
    pattern = set | (mapped & keep);
    return true;
  };
  struct Run {
    size_t begin, end;
    uint32_t pattern;
  };
  Run runs[kMaxRuns];
  size_t runCount = 0;
  for (size_t k = 0; k < count;) {
    uint32_t pattern = 0;
    if (!result(k, pattern) || pattern == block->patterns[from + k]) {
      ++k;
      continue;
    }
    size_t end = k + 1;
    uint32_t next = 0;
    while (end < count && result(end, next) && next == pattern && next != block->patterns[from + end]) ++end;
    if (runCount == kMaxRuns) return false;
    runs[runCount++] = Run{k, end, pattern};
    k = end;
  }
  WriteMaskedSpan(at, static_cast<size_t>(first - at), set, keep);
  WriteMaskedSpan(last, static_cast<size_t>(at + size - last), set, keep);
  for (size_t k = 0; k < count; ++k) {
    uint32_t pattern = 0;
    if (!result(k, pattern)) WriteMaskedSpan(first + k * page, page, set, keep);
  }
  for (size_t r = 0; r < runCount; ++r)
    MapRun(s, *block, base, first + runs[r].begin * page, (runs[r].end - runs[r].begin) * page, runs[r].pattern);
  return true;
}

bool SetPageBlockWritesOwnPages(void* block, bool on) {
  if (block == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.blocks.find(reinterpret_cast<uintptr_t>(block) - kBlockOffset);
  if (it == s.blocks.end() || !it->second.lazy) return false;
  it->second.writesOwn = on;
  return true;
}

PagePatterns::PagePatterns(const uint8_t* at, size_t size) {
  if (at == nullptr || size == 0 || g_live.load(std::memory_order_relaxed) == 0) return;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  uint8_t* base = nullptr;
  Block* block = Find(s, at, size, &base);
  if (block == nullptr || !block->lazy || block->patterns.Empty()) return;
  const size_t page = SystemPageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) / page * page;
  const uintptr_t end = RoundUp(reinterpret_cast<uintptr_t>(at) + size, page);
  const size_t count = (end - first) / page;
  const size_t from = (first - reinterpret_cast<uintptr_t>(base)) / page;
  if (from + count > block->bytes / page) return;
  try {
    std::vector<uint64_t> entries;
    if (!ReadPageEntries(reinterpret_cast<const uint8_t*>(first), count, entries)) return;
    patterns_.assign(block->patterns.Data() + from, block->patterns.Data() + from + count);
    known_.resize(count);
    for (size_t k = 0; k < count; ++k) known_[k] = PageKnown(entries[k], patterns_[k]) ? 1 : 0;
    first_ = first;
  } catch (const std::bad_alloc&) {
    patterns_.clear();
    known_.clear();
  }
}

bool PagePatterns::Hold(const uint8_t* p, size_t n, uint32_t pattern) const {
  if (known_.empty() || n == 0) return false;
  const size_t page = SystemPageSize();
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < first_) return false;
  const size_t begin = (a - first_) / page;
  const size_t end = (a + n - 1 - first_) / page + 1;
  if (end > known_.size()) return false;
  for (size_t k = begin; k < end; ++k)
    if (known_[k] == 0 || patterns_[k] != pattern) return false;
  return true;
}

bool PagePatterns::PatternAt(const uint8_t* p, uint32_t& pattern) const {
  if (known_.empty()) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < first_) return false;
  const size_t k = (a - first_) / SystemPageSize();
  if (k >= known_.size() || known_[k] == 0) return false;
  pattern = patterns_[k];
  return true;
}

PageWriteAhead::PageWriteAhead(const uint8_t* at, size_t size) {
  if (at == nullptr || size == 0 || g_live.load(std::memory_order_relaxed) == 0) return;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  uint8_t* base = nullptr;
  Block* block = Find(s, at, size, &base);
  if (block == nullptr || !block->lazy || block->owned.Empty()) return;
  const size_t page = SystemPageSize();
  while ((size_t{1} << pageShift_) < page) ++pageShift_;
  base_ = reinterpret_cast<uintptr_t>(base);
  end_ = base_ + block->bytes;
  owned_ = block->owned.Data();
}

void PageWriteAhead::OwnPages(uint8_t* p, size_t n) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < base_ || n > end_ - a) return;
  const size_t first = (a - base_) >> pageShift_;
  const size_t last = (a + n - 1 - base_) >> pageShift_;
  for (size_t k = first; k <= last; ++k) {
    if (__atomic_load_n(&owned_[k], __ATOMIC_RELAXED) != 0) continue;
    // A locked or of zero is a write to the processor: the page faults in as a private copy of
    // what it held, without being read first. The byte touched lies inside the span.
    uint8_t* touch = k == first ? p : reinterpret_cast<uint8_t*>(base_ + (k << pageShift_));
    __atomic_fetch_or(reinterpret_cast<volatile uint8_t*>(touch), uint8_t{0}, __ATOMIC_RELAXED);
    __atomic_store_n(&owned_[k], 1, __ATOMIC_RELAXED);
  }
}

PageBlockScope::PageBlockScope() { ++t_scopes; }
PageBlockScope::~PageBlockScope() { --t_scopes; }

bool WantsPageBlock(int64_t bytes) {
  return bytes >= kPageBlockMinBytes || (t_scopes > 0 && bytes >= static_cast<int64_t>(kLazyFillMinBytes));
}

void RefuseNextPageRecords(int32_t count) {
  g_recordRefusals.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int32_t LivePageBlocks() { return g_live.load(std::memory_order_relaxed); }

int64_t PageTableEntriesRead() { return g_entriesRead.load(std::memory_order_relaxed); }

int64_t PatternMappingsMade() {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.mappings;
}

bool ResidentPageBytes(const void* at, size_t size, int64_t& own, int64_t& shared) {
  own = shared = 0;
  if (at == nullptr || size == 0) return PageMapFd() >= 0;
  const size_t page = SystemPageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + size + page - 1) / page * page;
  std::vector<uint64_t> entries;
  constexpr size_t kChunk = 4096;  // pages read at a time
  for (uintptr_t a = first; a < end; a += kChunk * page) {
    const size_t n = std::min(kChunk, static_cast<size_t>((end - a) / page));
    if (!ReadPageEntries(reinterpret_cast<const uint8_t*>(a), n, entries)) {
      own = shared = 0;
      return false;
    }
    for (const uint64_t e : entries) {
      if ((e & kEntryPresent) == 0) continue;
      (((e & kEntryFilePage) != 0) ? shared : own) += static_cast<int64_t>(page);
    }
  }
  return true;
}

}  // namespace tf

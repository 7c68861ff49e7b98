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

struct Block {
  size_t bytes = 0;
  bool lazy = false;
};

struct PatternFile {
  uint32_t pattern = 0;
  int fd = -1;
  uint64_t used = 0;
};

struct State {
  std::mutex lock;
  std::map<uintptr_t, Block> blocks;  // by base address
  PatternFile files[kPatternFiles];
  uint64_t clock = 0;
  int64_t mappings = 0;
};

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

// The block holding [at, at + size), or null.
Block* Find(State& s, const uint8_t* at, size_t size) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(at);
  auto it = s.blocks.upper_bound(a);
  if (it == s.blocks.begin()) return nullptr;
  --it;
  if (a - it->first > it->second.bytes || size > it->second.bytes - (a - it->first)) return nullptr;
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

}  // namespace

uint8_t* AllocPageBlock(int64_t bytes) {
  if (!AllocationAllowed(bytes)) return nullptr;
  const size_t size = RoundUp(static_cast<size_t>(bytes) + kBlockOffset, SystemPageSize());
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  State& s = Global();
  try {
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks[reinterpret_cast<uintptr_t>(p)] = Block{size, false};
  } catch (...) {
    munmap(p, size);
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
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.blocks.find(reinterpret_cast<uintptr_t>(base));
    if (it == s.blocks.end()) return false;
    size = it->second.bytes;
    s.blocks.erase(it);
  }
  munmap(base, size);
  g_live.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool SetPageBlockLazyFills(void* block, bool on) {
  if (block == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.blocks.find(reinterpret_cast<uintptr_t>(block) - kBlockOffset);
  if (it == s.blocks.end()) return false;
  it->second.lazy = on;
  return true;
}

bool FillPagesLazily(uint8_t* at, size_t size, uint32_t pattern) {
  if (size < kLazyFillMinBytes || at == nullptr || g_live.load(std::memory_order_relaxed) == 0) return false;
  if (!SameBytes(pattern) && (reinterpret_cast<uintptr_t>(at) & 3) != 0) return false;
  const size_t page = SystemPageSize();
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  const Block* block = Find(s, at, size);
  if (block == nullptr || !block->lazy) return false;
  uint8_t* first = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(at), page));
  uint8_t* last = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + size) / page * page);
  if (last <= first) return false;
  WriteSpan(at, static_cast<size_t>(first - at), pattern);
  WriteSpan(last, static_cast<size_t>(at + size - last), pattern);
  if (!MapPattern(s, first, static_cast<size_t>(last - first), pattern)) {
    // A refused mapping may have left part of the span unmapped: plain pages again, written.
    if (!MapZero(first, static_cast<size_t>(last - first))) {
      DebugOut("FillPagesLazily: the pages of a picture are lost\n");
      std::abort();
    }
    WriteSpan(first, static_cast<size_t>(last - first), pattern);
  }
  return true;
}

PageBlockScope::PageBlockScope() { ++t_scopes; }
PageBlockScope::~PageBlockScope() { --t_scopes; }

bool WantsPageBlock(int64_t bytes) {
  return bytes >= kPageBlockMinBytes || (t_scopes > 0 && bytes >= static_cast<int64_t>(kLazyFillMinBytes));
}

int32_t LivePageBlocks() { return g_live.load(std::memory_order_relaxed); }

int64_t PatternMappingsMade() {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.mappings;
}

}  // namespace tf

#include "platform/BlockArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define TF_ARENA_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TF_ARENA_PLAIN 1
#endif
#endif
#ifndef TF_ARENA_PLAIN
#define TF_ARENA_PLAIN 0
#endif

namespace tf {
namespace {

constexpr size_t kChunk = static_cast<size_t>(kArenaChunkBytes);
// The chunks on small pages before any takes a large page: until the arena holds this much, its
// memory follows what the streams wrote to the block; after, a large page's 2 MB at once is at
// most as much as the arena holds. (More small pages cost a fresh recording more: 8 MB made a
// fresh 40 MB recording 1.13 times slower.)
constexpr size_t kSmallPagesBytes = kChunk;

bool g_forceCarving = false;

bool Carved(int64_t size) {
  return (!TF_ARENA_PLAIN || g_forceCarving) && size >= 4096 && size <= kArenaChunkBytes &&
         (size & (size - 1)) == 0;
}

struct Chunk {
  uint8_t* base = nullptr;
  size_t blockSize = 0;
  bool large = false;  // advised to take a large page
  std::vector<uint8_t> used;   // per block
  std::vector<uint8_t> dirty;  // per block: written since the chunk was mapped
  int32_t freeCount = 0;
};

struct Arena {
  std::mutex lock;
  std::unordered_map<uintptr_t, Chunk> chunks;  // by base address
};

Arena& TheArena() {
  static Arena* arena = new Arena();  // lives to the end of the process
  return *arena;
}

// A fresh chunk, 2 MB aligned: map twice the size and trim the ends. A large page makes the
// whole chunk resident at its first write: only a chunk mapped while the arena holds
// kSmallPagesBytes takes one.
uint8_t* MapChunk(bool large) {
  void* p = mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kChunk - 1) / kChunk * kChunk;
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = start + 2 * kChunk;
  if (end > aligned + kChunk) munmap(reinterpret_cast<void*>(aligned + kChunk), end - (aligned + kChunk));
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  (void)madvise(reinterpret_cast<void*>(aligned), kChunk, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)large;
#endif
  return reinterpret_cast<uint8_t*>(aligned);
}

// A fresh block of a chunk on small pages is made resident in one call as it is handed out: the
// stream writes it from its start anyway, and one call costs far less than a fault a page.
// Nothing changes when the system declines (the pages then come one fault at a time).
void PopulateBlock(uint8_t* block, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  (void)madvise(block, size, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

bool TryGetArenaBlock(void*& pointer, int64_t size) {
  if (!Carved(size)) return TryGetZeroMem(pointer, size);
  pointer = nullptr;
  if (!AllocationAllowed(size)) return false;

  Arena& arena = TheArena();
  std::lock_guard<std::mutex> hold(arena.lock);
  const size_t blockSize = static_cast<size_t>(size);
  Chunk* chunk = nullptr;
  for (auto& [base, c] : arena.chunks)
    if (c.blockSize == blockSize && c.freeCount > 0) {
      chunk = &c;
      break;
    }
  if (chunk == nullptr) {
    const bool large = arena.chunks.size() * kChunk >= kSmallPagesBytes;
    uint8_t* base = MapChunk(large);
    if (base == nullptr) return false;
    try {
      Chunk c;
      c.base = base;
      c.blockSize = blockSize;
      c.large = large;
      const size_t blocks = kChunk / blockSize;
      c.used.assign(blocks, 0);
      c.dirty.assign(blocks, 0);
      c.freeCount = static_cast<int32_t>(blocks);
      chunk = &arena.chunks.emplace(reinterpret_cast<uintptr_t>(base), std::move(c)).first->second;
    } catch (const std::bad_alloc&) {
      munmap(base, kChunk);
      return false;
    }
  }
  for (size_t i = 0; i < chunk->used.size(); ++i) {
    if (chunk->used[i]) continue;
    uint8_t* block = chunk->base + i * blockSize;
    if (chunk->dirty[i])
      std::memset(block, 0, blockSize);  // a fresh chunk reads as zero
    else if (!chunk->large)
      PopulateBlock(block, blockSize);
    chunk->used[i] = 1;
    chunk->dirty[i] = 1;
    --chunk->freeCount;
    pointer = block;
    return true;
  }
  return false;  // not reached: freeCount said there was room
}

void FreeArenaBlock(void* pointer, int64_t size) {
  if (pointer == nullptr) return;
  if (!Carved(size)) {
    FreeMem(pointer);
    return;
  }
  Arena& arena = TheArena();
  std::lock_guard<std::mutex> hold(arena.lock);
  const uintptr_t base = reinterpret_cast<uintptr_t>(pointer) / kChunk * kChunk;
  auto it = arena.chunks.find(base);
  if (it == arena.chunks.end()) return;
  Chunk& chunk = it->second;
  const size_t index = (reinterpret_cast<uintptr_t>(pointer) - base) / chunk.blockSize;
  if (index >= chunk.used.size() || !chunk.used[index]) return;
  chunk.used[index] = 0;
  if (++chunk.freeCount == static_cast<int32_t>(chunk.used.size())) {
    munmap(chunk.base, kChunk);
    arena.chunks.erase(it);
  }
}

void ForceArenaCarving(bool force) { g_forceCarving = force; }

int32_t ArenaBlockPages(const void* pointer) {
  Arena& arena = TheArena();
  std::lock_guard<std::mutex> hold(arena.lock);
  const auto it = arena.chunks.find(reinterpret_cast<uintptr_t>(pointer) / kChunk * kChunk);
  if (it == arena.chunks.end()) return 0;
  return it->second.large ? 2 : 1;
}

int32_t ArenaChunkCount() {
  Arena& arena = TheArena();
  std::lock_guard<std::mutex> hold(arena.lock);
  return static_cast<int32_t>(arena.chunks.size());
}

}  // namespace tf

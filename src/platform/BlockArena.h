// Zeroed fixed-size blocks carved from large-page chunks (TryGetArenaBlock, FreeArenaBlock).
#pragma once
// Streams that grow by many equal blocks (the event recorder's 64 KB blocks) take them here: a
// chunk of 2 MB, aligned, holds 32 such blocks. The first chunk stays on small pages, a fresh
// block made resident in one call as it is handed out, so that the memory of a stream follows
// what it holds a block at a time; once the arena holds a chunk, the next ones are backed by a
// large page where the system offers it (fresh memory then costs one fault per chunk, and the
// 2 MB it makes resident at once is at most what is held already). A block comes zeroed; a
// chunk whose blocks are all free goes back to the system.
//
// Only sizes that are a power of two from 4 KB up to the chunk size are carved; any other size,
// and builds under the address sanitizer (which watches heap blocks one by one), take calloc.
// The memory refusal hook of platform/Memory.h applies as to TryGetZeroMem. Thread safe.
#include <cstdint>

namespace tf {

constexpr int64_t kArenaChunkBytes = int64_t{2} << 20;

// A zeroed block of size bytes; false (pointer null) when refused or out of memory.
bool TryGetArenaBlock(void*& pointer, int64_t size);
// Gives back a block from TryGetArenaBlock with the same size; null does nothing.
void FreeArenaBlock(void* pointer, int64_t size);

// Tests: chunks held by the arena now; carve also in sanitizer builds (true) or as built (false);
// the pages asked for the chunk of a carved block: 1 small, 2 large, 0 not carved.
int32_t ArenaChunkCount();
void ForceArenaCarving(bool force);
int32_t ArenaBlockPages(const void* pointer);

}  // namespace tf

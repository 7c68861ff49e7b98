// Large pixel blocks on pages of their own, and fills that map pages instead of writing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Memory.h"
#include "platform/PageBlock.h"

namespace tf {
namespace {

constexpr int64_t kBytes = int64_t{3} << 20;

// The bytes a plain fill of [at, at + size) with the pattern writes, checked against the block.
bool HoldsPattern(const uint8_t* at, size_t size, uint32_t pattern) {
  for (size_t i = 0; i < size; ++i)
    if (at[i] != static_cast<uint8_t>(pattern >> (8 * ((reinterpret_cast<uintptr_t>(at) + i) & 3)))) return false;
  return true;
}

struct Block {
  Block() : bytes(AllocPageBlock(kBytes)) {}
  ~Block() { FreePageBlock(bytes); }
  uint8_t* bytes;
};

TEST(PageBlock, ABlockIsZeroAndOnlyItsOwnPointerFreesIt) {
  Block b;
  ASSERT_NE(b.bytes, nullptr);
  EXPECT_TRUE(HoldsPattern(b.bytes, kBytes, 0));
  void* heap = nullptr;
  ASSERT_TRUE(TryGetMem(heap, 64));
  EXPECT_FALSE(FreePageBlock(heap));
  FreeMem(heap);
  EXPECT_FALSE(FreePageBlock(b.bytes + 4096));
  EXPECT_FALSE(FreePageBlock(nullptr));
}

TEST(PageBlock, ARefusedAllocationGivesNull) {
  SetMemoryRefusals(1);
  EXPECT_EQ(AllocPageBlock(kBytes), nullptr);
  SetMemoryRefusals(0);
}

TEST(PageBlock, LazyFillsGiveThePlainFillsBytesAndWritesStayPrivate) {
  Block a, b;
  ASSERT_NE(a.bytes, nullptr);
  ASSERT_NE(b.bytes, nullptr);
  // Without the mark nothing is mapped: the caller writes.
  EXPECT_FALSE(FillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu));
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  ASSERT_TRUE(SetPageBlockLazyFills(b.bytes, true));
  std::memset(a.bytes, 0x5A, kBytes);
  std::memset(b.bytes, 0x5A, kBytes);
  const int64_t before = PatternMappingsMade();
  // A span that starts and ends inside pages: the partial pages are written, the rest mapped.
  const size_t head = 4096 * 3 + 12, size = 2 * 1024 * 1024 + 4096 * 7 + 20;
  ASSERT_TRUE(FillPagesLazily(a.bytes + head, size, 0x00FFFFFFu));
  ASSERT_TRUE(FillPagesLazily(b.bytes + head, size, 0x00FFFFFFu));
  EXPECT_GT(PatternMappingsMade(), before);
  EXPECT_TRUE(HoldsPattern(a.bytes + head, size, 0x00FFFFFFu));
  EXPECT_TRUE(HoldsPattern(a.bytes, head, 0x5A5A5A5Au));
  EXPECT_TRUE(HoldsPattern(a.bytes + head + size, kBytes - head - size, 0x5A5A5A5Au));
  // A write into one mapped page changes that block only.
  a.bytes[head + 8192] = 1;
  EXPECT_EQ(b.bytes[head + 8192], 0xFF);
  EXPECT_TRUE(HoldsPattern(b.bytes + head, size, 0x00FFFFFFu));
  // Zero, another pattern, and the same again over what was mapped and written.
  ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, 0));
  EXPECT_TRUE(HoldsPattern(a.bytes, kBytes, 0));
  ASSERT_TRUE(FillPagesLazily(a.bytes + 4, kBytes - 8, 0x80402010u));
  EXPECT_TRUE(HoldsPattern(a.bytes + 4, kBytes - 8, 0x80402010u));
  EXPECT_TRUE(HoldsPattern(a.bytes, 4, 0));
  // Small spans are left to the caller.
  EXPECT_FALSE(FillPagesLazily(a.bytes, 4096 * 4, 0));
}

}  // namespace
}  // namespace tf

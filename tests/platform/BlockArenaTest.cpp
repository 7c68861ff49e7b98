// Blocks carved from 2 MB chunks: zeroed every time they are handed out, distinct while held,
// the chunk given back once all of its blocks are, large pages only once the arena holds a chunk,
// other sizes served by the heap, and the memory refusal hook honoured.
#include "platform/BlockArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/Memory.h"

namespace tf {
namespace {

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

class BlockArena : public testing::Test {
 protected:
  void SetUp() override { ForceArenaCarving(true); }
  void TearDown() override { ForceArenaCarving(false); }
};

TEST_F(BlockArena, BlocksComeZeroedDistinctAndChunksGoBack) {
  constexpr int64_t kSize = 65536;
  const int32_t chunksBefore = ArenaChunkCount();
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) {  // more than one chunk's worth
    void* p = nullptr;
    ASSERT_TRUE(TryGetArenaBlock(p, kSize));
    ASSERT_TRUE(AllZero(p, kSize)) << i;
    std::memset(p, 0xA5, kSize);  // dirty it; the next taker must still get zeros
    blocks.push_back(p);
  }
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  // 32 blocks of 64 KB to a chunk.
  EXPECT_EQ(ArenaChunkCount(), chunksBefore + 2);
  // A freed block is handed out again zeroed.
  FreeArenaBlock(blocks[3], kSize);
  void* again = nullptr;
  ASSERT_TRUE(TryGetArenaBlock(again, kSize));
  EXPECT_TRUE(AllZero(again, kSize));
  blocks[3] = again;
  for (void* p : blocks) FreeArenaBlock(p, kSize);
  EXPECT_EQ(ArenaChunkCount(), chunksBefore);
  FreeArenaBlock(nullptr, kSize);  // nothing
}

// A freed block handed out again must come zeroed: with exactly one chunk, full, the block freed
// is the only one the arena can give, so the taker gets that very block back (a test of zeroing
// that took a fresh block of another chunk would never see a stale one).
TEST_F(BlockArena, AFreedBlockOfAFullChunkComesBackZeroed) {
  constexpr int64_t kSize = 65536;
  constexpr int32_t kPerChunk = static_cast<int32_t>(kArenaChunkBytes / kSize);
  ASSERT_EQ(ArenaChunkCount(), 0);
  std::vector<void*> blocks;
  for (int32_t i = 0; i < kPerChunk; ++i) {
    void* p = nullptr;
    ASSERT_TRUE(TryGetArenaBlock(p, kSize));
    std::memset(p, 0x5A, kSize);
    blocks.push_back(p);
  }
  ASSERT_EQ(ArenaChunkCount(), 1);
  for (const size_t freed : {size_t{0}, size_t{17}, blocks.size() - 1}) {
    FreeArenaBlock(blocks[freed], kSize);
    void* again = nullptr;
    ASSERT_TRUE(TryGetArenaBlock(again, kSize));
    EXPECT_EQ(again, blocks[freed]) << freed;
    EXPECT_EQ(ArenaChunkCount(), 1);
    EXPECT_TRUE(AllZero(again, kSize)) << freed;
    std::memset(again, 0x5A, kSize);
  }
  for (void* p : blocks) FreeArenaBlock(p, kSize);
  EXPECT_EQ(ArenaChunkCount(), 0);
}

// The kernel's advice flags of the mapping that holds p ("hg" large pages asked, "nh" refused);
// empty when the system shows none.
std::string AdviceFlags(const void* p) {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const auto at = reinterpret_cast<uintptr_t>(p);
  while (std::getline(maps, line)) {
    unsigned long first = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &first, &end) == 2 && line.find(':') > line.find(' ')) {
      inside = at >= first && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::string flags;
      for (const char* flag : {" hg", " nh"})
        if ((line + " ").find(std::string(flag) + " ") != std::string::npos) flags += flag + 1;
      return flags;
    }
  }
  return "";
}

// A growing stream must not make 2 MB resident at once while it holds little: the first chunk
// stays on small pages and hands out all of its blocks, the chunks after it take large pages.
TEST_F(BlockArena, ChunksAskForLargePagesOnlyOnceTheFirstIsHandedOut) {
  constexpr int64_t kSize = 65536;
  ASSERT_EQ(ArenaChunkCount(), 0);
  std::vector<void*> blocks;
  for (int i = 0; i < 32 + 1; ++i) {
    void* p = nullptr;
    ASSERT_TRUE(TryGetArenaBlock(p, kSize));
    blocks.push_back(p);
  }
  EXPECT_EQ(ArenaChunkCount(), 2);
  for (size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(ArenaBlockPages(blocks[i]), 1) << i;
  EXPECT_EQ(ArenaBlockPages(blocks.back()), 2);
  // Where the system shows its advice flags, they say the same.
  const std::string first = AdviceFlags(blocks.front()), last = AdviceFlags(blocks.back());
  if (!first.empty()) {
    EXPECT_EQ(first, "nh");
  }
  if (!last.empty()) {
    EXPECT_EQ(last, "hg");
  }
  for (void* p : blocks) FreeArenaBlock(p, kSize);
  EXPECT_EQ(ArenaChunkCount(), 0);
  // Emptied, the arena starts again on small pages.
  void* again = nullptr;
  ASSERT_TRUE(TryGetArenaBlock(again, kSize));
  EXPECT_EQ(ArenaBlockPages(again), 1);
  FreeArenaBlock(again, kSize);
  EXPECT_EQ(ArenaBlockPages(reinterpret_cast<void*>(4096)), 0);
}

TEST_F(BlockArena, OddSizesUseTheHeapAndRefusalsAreHonoured) {
  for (int64_t size : {int64_t{1000}, int64_t{65536}, int64_t{3} << 20}) {
    void* p = nullptr;
    ASSERT_TRUE(TryGetArenaBlock(p, size)) << size;
    EXPECT_TRUE(AllZero(p, static_cast<size_t>(size)));
    FreeArenaBlock(p, size);
  }
  SetMemoryRefusals(1);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_FALSE(TryGetArenaBlock(p, 65536));
  EXPECT_EQ(p, nullptr);
  SetMemoryRefusals(0);
  EXPECT_FALSE(TryGetArenaBlock(p, 0));
}

}  // namespace
}  // namespace tf

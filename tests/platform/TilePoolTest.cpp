// The tile page pool at the edges: stores (and page blocks) that give their memory back at exit, a kept range grown
// without room for its record, and the junk retired pages hold in the checked build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/AddressSpace.h"
#include "platform/PageBlock.h"
#include "platform/TilePagePool.h"
#include "support/CountingNew.h"

#if defined(__SANITIZE_ADDRESS__)
#define TF_POOL_TEST_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TF_POOL_TEST_CHECKED 1
#endif
#endif
#ifndef TF_POOL_TEST_CHECKED
#define TF_POOL_TEST_CHECKED 0
#endif

namespace tf {
namespace {

constexpr size_t kExitTiles = 4;

// The tiles of a store held by a static object made at start-up, before the pool is first used:
// its destructor runs after anything made later, and gives its tiles back to the pool then.
// (A picture on a page block of its own likewise.)
struct StaticTiles {
  AddressRange range;
  size_t first = 0;  // tiles [first, kExitTiles) are committed
  uint8_t* block = nullptr;
  ~StaticTiles() {
    FreePageBlock(block);
    if (!range) return;
    for (size_t k = first; k < kExitTiles; ++k) DecommitTileMemory(range, k * kTileBytes, kTileBytes);
    ReleaseAddressSpace(range);
  }
};
StaticTiles g_staticTiles;

bool ReadsZero(const uint8_t* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

class TilePoolEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAddressSpaceSettings();
    ReleaseKeptTileRanges();
  }
  void TearDown() override {
    ResetAddressSpaceSettings();
    ReleaseKeptTileRanges();
  }
};

// A fresh process (the test program started again) whose static store gives its tiles to the
// pool, which holds tiles already, while the program exits (and its static picture its page
// block to the kept ones): it exits with 0, the sanitizers quiet (no use of the pools' state
// after it was destroyed, nothing reported as leaked).
TEST_F(TilePoolEdgeTest, AStaticStoreFreedAtExitFindsThePoolAlive) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetTilePoolBytes(kTilePoolDefaultBytes);
        g_staticTiles.range = ReserveAddressSpace(16 * kTileBytes);
        if (!g_staticTiles.range) std::_Exit(3);
        for (size_t k = 0; k < kExitTiles; ++k) {
          if (!CommitTileMemory(g_staticTiles.range, k * kTileBytes, kTileBytes)) std::_Exit(4);
          std::memset(g_staticTiles.range.base + k * kTileBytes, 0x77, kTileBytes);
        }
        // One tile given back before the exit: the pool holds it then.
        if (!DecommitTileMemory(g_staticTiles.range, 0, kTileBytes) || PooledTileBytes() == 0) std::_Exit(5);
        g_staticTiles.first = 1;
        // Likewise a picture freed before the exit is kept, and another is freed after.
        SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
        uint8_t* kept = AllocPageBlock(int64_t{1} << 20);
        g_staticTiles.block = AllocPageBlock(int64_t{1} << 20);
        if (kept == nullptr || g_staticTiles.block == nullptr || !FreePageBlock(kept) || KeptPageBlockBytes() == 0)
          std::_Exit(6);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// A kept range grown for a larger reservation when there is no room for the bits of its grown
// part: the range holds another store's pixels in its retired pages, and every tile of it still
// reads zero once committed.
TEST_F(TilePoolEdgeTest, AGrownKeptRangeWithoutRoomForItsBitsReadsZero) {
  SetTilePoolBytes(kTilePoolDefaultBytes);
  SetRetiredTileJunk(0);  // the retired pages keep the pixels painted
  const uint64_t pooledBefore = PooledTileBytes();
  AddressRange r = ReserveAddressSpace(6 * kTileBytes);
  ASSERT_TRUE(r);
  for (size_t k = 0; k < 6; ++k) {
    ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
    std::memset(r.base + k * kTileBytes, 0x77, kTileBytes);
  }
  ASSERT_TRUE(DecommitTileMemory(r, 0, 6 * kTileBytes));
  ReleaseAddressSpace(r);
  ASSERT_EQ(KeptTileRanges(), 1);
  AddressRange grown;
  {
    test::ScopedNewFailure refuse(0);
    grown = ReserveAddressSpace(200 * kTileBytes);  // more bits than the kept range had
    EXPECT_TRUE(test::NewFailureHappened());
  }
  ASSERT_TRUE(grown);
  EXPECT_EQ(KeptTileRanges(), 0);
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  for (size_t k = 0; k < 200; ++k) {
    ASSERT_TRUE(CommitTileMemory(grown, k * kTileBytes, kTileBytes));
    ASSERT_TRUE(ReadsZero(grown.base + k * kTileBytes, kTileBytes)) << "tile " << k;
  }
  ASSERT_TRUE(DecommitTileMemory(grown, 0, 200 * kTileBytes));
  ReleaseAddressSpace(grown);
}

// In the checked build every test starts with retired pages filled with junk, and a reset brings
// the junk back after a test turned it off: a read of an uncommitted tile's memory shows.
TEST_F(TilePoolEdgeTest, RetiredPagesHoldJunkInTheCheckedBuild) {
  if (!TF_POOL_TEST_CHECKED) GTEST_SKIP() << "not the checked build";
  if (TilePoolBytes() == 0) GTEST_SKIP() << "no pool (TF_TILE_POOL_MB=0)";
  for (const bool turnedOff : {false, true}) {
    SCOPED_TRACE(turnedOff ? "after a reset" : "from the start");
    if (turnedOff) {
      SetRetiredTileJunk(0);
      ResetAddressSpaceSettings();
    }
    AddressRange r = ReserveAddressSpace(2 * kTileBytes);
    ASSERT_TRUE(r);
    ASSERT_TRUE(CommitTileMemory(r, 0, kTileBytes));
    std::memset(r.base, 0x77, kTileBytes);
    ASSERT_TRUE(DecommitTileMemory(r, 0, kTileBytes));
    bool painted = false, zero = true;
    for (size_t i = 0; i < kTileBytes; ++i) {
      painted = painted || r.base[i] == 0x77;
      zero = zero && r.base[i] == 0;
    }
    EXPECT_FALSE(painted);
    EXPECT_FALSE(zero);
    ASSERT_TRUE(CommitTileMemory(r, 0, kTileBytes));
    EXPECT_TRUE(ReadsZero(r.base, kTileBytes));
    ASSERT_TRUE(DecommitTileMemory(r, 0, kTileBytes));
    ReleaseAddressSpace(r);
    ReleaseKeptTileRanges();
  }
}

}  // namespace
}  // namespace tf

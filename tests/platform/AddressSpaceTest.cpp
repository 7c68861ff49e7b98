#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/AddressSpace.h"
#include "platform/TilePagePool.h"

namespace tf {
namespace {

class AddressSpaceTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetAddressSpaceSettings(); }
};

TEST_F(AddressSpaceTest, CommitCountsAndDecommitGivesZerosBack) {
  uint64_t before = CommittedBytesTotal();
  AddressRange r = ReserveAddressSpace(16 * kTileBytes);
  ASSERT_TRUE(r);
  ASSERT_TRUE(CommitTileMemory(r, 3 * kTileBytes, kTileBytes));
  EXPECT_EQ(CommittedBytesTotal(), before + kTileBytes);
  std::memset(r.base + 3 * kTileBytes, 0xAB, kTileBytes);
  ASSERT_TRUE(DecommitTileMemory(r, 3 * kTileBytes, kTileBytes));
  EXPECT_EQ(CommittedBytesTotal(), before);
  ASSERT_TRUE(CommitTileMemory(r, 3 * kTileBytes, kTileBytes));
  EXPECT_EQ(r.base[3 * kTileBytes + 100], 0);
  DecommitTileMemory(r, 3 * kTileBytes, kTileBytes);
  ReleaseAddressSpace(r);
  EXPECT_FALSE(r);
}

TEST_F(AddressSpaceTest, RefusalsAndBudgetFailCommitsCleanly) {
  AddressRange r = ReserveAddressSpace(8 * kTileBytes);
  ASSERT_TRUE(r);
  RefuseNextCommits(2);
  EXPECT_FALSE(CommitTileMemory(r, 0, kTileBytes));
  EXPECT_FALSE(CommitTileMemory(r, 0, kTileBytes));
  EXPECT_TRUE(CommitTileMemory(r, 0, kTileBytes));
  SetCommitBudget(CommittedBytesTotal() + kTileBytes);
  EXPECT_TRUE(CommitTileMemory(r, kTileBytes, kTileBytes));
  EXPECT_FALSE(CommitTileMemory(r, 2 * kTileBytes, kTileBytes));
  SetCommitBudget(0);
  EXPECT_TRUE(CommitTileMemory(r, 2 * kTileBytes, kTileBytes));
  for (size_t i = 0; i < 3; ++i) DecommitTileMemory(r, i * kTileBytes, kTileBytes);
  ReleaseAddressSpace(r);
}

TEST_F(AddressSpaceTest, OutOfRangeRequestsAreRefused) {
  AddressRange r = ReserveAddressSpace(2 * kTileBytes);
  ASSERT_TRUE(r);
  EXPECT_FALSE(CommitTileMemory(r, 2 * kTileBytes, kTileBytes));
  EXPECT_FALSE(CommitTileMemory(r, kTileBytes, SIZE_MAX));
  AddressRange empty;
  EXPECT_FALSE(CommitTileMemory(empty, 0, kTileBytes));
  EXPECT_FALSE(ReserveAddressSpace(0));
  ReleaseAddressSpace(r);
}

TEST_F(AddressSpaceTest, HugeReservationCostsNoMemory) {
  // A 16384 x 16384 32-bit picture: 1 GiB of address space, nothing committed.
  uint64_t before = CommittedBytesTotal();
  AddressRange r = ReserveAddressSpace(size_t{16384} * 16384 * 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(CommittedBytesTotal(), before);
  ReleaseAddressSpace(r);
}

TEST_F(AddressSpaceTest, GuardModeFaultsOnAnUncommittedTile) {
  SetAddressSpaceGuardMode(true);
  AddressRange r = ReserveAddressSpace(4 * kTileBytes);
  ASSERT_TRUE(r);
  ASSERT_TRUE(CommitTileMemory(r, 0, kTileBytes));
  r.base[10] = 1;  // committed: fine
  EXPECT_DEATH({ r.base[kTileBytes + 10] = 1; }, "");
  ASSERT_TRUE(DecommitTileMemory(r, 0, kTileBytes));
  EXPECT_DEATH({ r.base[10] = 1; }, "");
  ReleaseAddressSpace(r);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST(AddressSpaceRelease, ReleasingARangeGivesBackWhatItStillHeld) {
  uint64_t before = CommittedBytesTotal();
  AddressRange r = ReserveAddressSpace(4 * kTileBytes);
  ASSERT_TRUE(r);
  ASSERT_TRUE(CommitTileMemory(r, 0, kTileBytes));
  ASSERT_TRUE(CommitTileMemory(r, kTileBytes, kTileBytes));
  EXPECT_EQ(r.committed, 2 * kTileBytes);
  ReleaseAddressSpace(r);  // without decommitting first
  EXPECT_EQ(CommittedBytesTotal(), before);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// Given-back tile pages stay resident in a pool: the next commit of the tile, or a store that
// takes the kept range again, reads zero as from fresh memory, whatever the page held.
class TilePagePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseKeptTileRanges();
    SetRetiredTileJunk(0x5AA5C33Cu);
    // The pool at its default bound, whatever TF_TILE_POOL_MB the process was started with.
    SetTilePoolBytes(kTilePoolDefaultBytes);
  }
  void TearDown() override {
    ResetAddressSpaceSettings();
    ReleaseKeptTileRanges();
  }
  static bool ReadsZero(const AddressRange& r, size_t tile) {
    const uint8_t* p = r.base + tile * kTileBytes;
    for (size_t i = 0; i < kTileBytes; ++i)
      if (p[i] != 0) return false;
    return true;
  }
};

TEST_F(TilePagePoolTest, ARetiredTileCommittedAgainInItsRangeReadsZero) {
  const uint64_t pooledBefore = PooledTileBytes(), committedBefore = CommittedBytesTotal();
  AddressRange r = ReserveAddressSpace(8 * kTileBytes);
  ASSERT_TRUE(r);
  for (size_t k : {size_t{1}, size_t{2}, size_t{5}}) {
    ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
    std::memset(r.base + k * kTileBytes, 0xEE, kTileBytes);
  }
  ASSERT_TRUE(DecommitTileMemory(r, kTileBytes, 2 * kTileBytes));
  ASSERT_TRUE(DecommitTileMemory(r, 5 * kTileBytes, kTileBytes));
  EXPECT_EQ(PooledTileBytes(), pooledBefore + 3 * kTileBytes);
  EXPECT_EQ(CommittedBytesTotal(), committedBefore);
  EXPECT_EQ(r.base[kTileBytes], 0x3C);  // the junk of the test aid, not the pixels
  const uint64_t reusedBefore = ReusedTilePages();
  for (size_t k = 0; k < 8; ++k) {
    ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
    EXPECT_TRUE(ReadsZero(r, k)) << k;
  }
  EXPECT_EQ(ReusedTilePages(), reusedBefore + 3);
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  for (size_t k = 0; k < 8; ++k) ASSERT_TRUE(DecommitTileMemory(r, k * kTileBytes, kTileBytes));
  ReleaseAddressSpace(r);
  EXPECT_EQ(KeptTileRanges(), 1);
  ReleaseKeptTileRanges();
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  EXPECT_EQ(CommittedBytesTotal(), committedBefore);
}

// A kept range serves the next reservation whatever its size: cut to a smaller one, grown to a
// larger one (its pages moving with it), and every tile of it reads zero once committed.
TEST_F(TilePagePoolTest, AKeptRangeServesTheNextReservationOfAnySize) {
  struct Case {
    size_t keptTiles, askedTiles;
  };
  for (const Case c : {Case{16, 16}, Case{16, 6}, Case{6, 40}}) {
    SCOPED_TRACE(testing::Message() << c.keptTiles << " -> " << c.askedTiles);
    const uint64_t pooledBefore = PooledTileBytes();
    AddressRange r = ReserveAddressSpace(c.keptTiles * kTileBytes);
    ASSERT_TRUE(r);
    for (size_t k = 0; k < c.keptTiles; ++k) {
      ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
      std::memset(r.base + k * kTileBytes, 0x77, kTileBytes);
    }
    ASSERT_TRUE(DecommitTileMemory(r, 0, c.keptTiles * kTileBytes));
    ReleaseAddressSpace(r);
    ASSERT_EQ(KeptTileRanges(), 1);
    AddressRange again = ReserveAddressSpace(c.askedTiles * kTileBytes);
    ASSERT_TRUE(again);
    // A cut range's rest stays kept with its retired pages.
    const bool cut = c.keptTiles > c.askedTiles;
    EXPECT_EQ(KeptTileRanges(), cut ? 1 : 0);
    EXPECT_EQ(again.size, c.askedTiles * kTileBytes);
    EXPECT_EQ(PooledTileBytes(), pooledBefore + (cut ? c.keptTiles : std::min(c.keptTiles, c.askedTiles)) * kTileBytes);
    for (size_t k = 0; k < c.askedTiles; ++k) {
      ASSERT_TRUE(CommitTileMemory(again, k * kTileBytes, kTileBytes));
      ASSERT_TRUE(ReadsZero(again, k)) << k;
      std::memset(again.base + k * kTileBytes, 0x11, kTileBytes);  // the whole range is writable
    }
    EXPECT_EQ(PooledTileBytes(), pooledBefore + (cut ? c.keptTiles - c.askedTiles : 0) * kTileBytes);
    for (size_t k = 0; k < c.askedTiles; ++k) ASSERT_TRUE(DecommitTileMemory(again, k * kTileBytes, kTileBytes));
    ReleaseAddressSpace(again);
    ReleaseKeptTileRanges();
  }
}

// A range cut for a smaller reservation keeps its rest, retired pages and all, for the next one:
// the next reservation of the rest's size takes exactly those addresses (nothing given back to
// the system), and its tiles read zero once committed, junk before; a rest without retired pages
// goes back to the system.
TEST_F(TilePagePoolTest, TheRestOfACutRangeServesTheNextReservation) {
  const uint64_t pooledBefore = PooledTileBytes();
  AddressRange r = ReserveAddressSpace(16 * kTileBytes);
  ASSERT_TRUE(r);
  // Tiles 0..12 painted and retired; 13..15 never committed.
  for (size_t k = 0; k < 13; ++k) {
    ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
    std::memset(r.base + k * kTileBytes, 0x77, kTileBytes);
  }
  ASSERT_TRUE(DecommitTileMemory(r, 0, 13 * kTileBytes));
  uint8_t* const base = r.base;
  ReleaseAddressSpace(r);
  AddressRange first = ReserveAddressSpace(6 * kTileBytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.base, base);
  EXPECT_EQ(KeptTileRanges(), 1);
  EXPECT_EQ(PooledTileBytes(), pooledBefore + 13 * kTileBytes);
  AddressRange rest = ReserveAddressSpace(10 * kTileBytes);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest.base, base + 6 * kTileBytes);
  EXPECT_EQ(KeptTileRanges(), 0);
  EXPECT_EQ(rest.base[0], 0x3C);  // a retired page, resident, its junk not yet cleared
  for (AddressRange* range : {&first, &rest})
    for (size_t k = 0; k < range->size / kTileBytes; ++k) {
      ASSERT_TRUE(CommitTileMemory(*range, k * kTileBytes, kTileBytes));
      ASSERT_TRUE(ReadsZero(*range, k)) << k;
    }
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  for (AddressRange* range : {&first, &rest}) {
    ASSERT_TRUE(DecommitTileMemory(*range, 0, range->size));
    ReleaseAddressSpace(*range);
  }
  ReleaseKeptTileRanges();
  // Retired pages only in the part taken: the rest goes back.
  AddressRange again = ReserveAddressSpace(16 * kTileBytes);
  ASSERT_TRUE(again);
  ASSERT_TRUE(CommitTileMemory(again, 0, 4 * kTileBytes));
  ASSERT_TRUE(DecommitTileMemory(again, 0, 4 * kTileBytes));
  ReleaseAddressSpace(again);
  AddressRange cut = ReserveAddressSpace(8 * kTileBytes);
  ASSERT_TRUE(cut);
  EXPECT_EQ(KeptTileRanges(), 0);
  ASSERT_TRUE(CommitTileMemory(cut, 0, 8 * kTileBytes));
  for (size_t k = 0; k < 8; ++k) ASSERT_TRUE(ReadsZero(cut, k)) << k;
  ASSERT_TRUE(DecommitTileMemory(cut, 0, 8 * kTileBytes));
  ReleaseAddressSpace(cut);
  ReleaseKeptTileRanges();
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
}

// The bound holds: past it the oldest kept range goes back first, then decommits are real; with
// no bound and in guard mode nothing is kept.
TEST_F(TilePagePoolTest, TheBoundAndGuardModeKeepThePoolSmall) {
  const uint64_t pooledBefore = PooledTileBytes();
  SetTilePoolBytes(pooledBefore + 4 * kTileBytes);
  AddressRange a = ReserveAddressSpace(4 * kTileBytes);
  AddressRange b = ReserveAddressSpace(4 * kTileBytes);
  ASSERT_TRUE(a && b);
  for (size_t k = 0; k < 4; ++k) {
    ASSERT_TRUE(CommitTileMemory(a, k * kTileBytes, kTileBytes));
    ASSERT_TRUE(CommitTileMemory(b, k * kTileBytes, kTileBytes));
  }
  ASSERT_TRUE(DecommitTileMemory(a, 0, 3 * kTileBytes));
  ReleaseAddressSpace(a);  // (its tile 3 still committed: given back whole, not kept)
  EXPECT_EQ(KeptTileRanges(), 0);
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  ASSERT_TRUE(DecommitTileMemory(b, 0, 3 * kTileBytes));
  EXPECT_EQ(PooledTileBytes(), pooledBefore + 3 * kTileBytes);
  ASSERT_TRUE(DecommitTileMemory(b, 3 * kTileBytes, kTileBytes));  // within the bound
  EXPECT_EQ(PooledTileBytes(), pooledBefore + 4 * kTileBytes);
  ReleaseAddressSpace(b);
  EXPECT_EQ(KeptTileRanges(), 1);
  AddressRange c = ReserveAddressSpace(2 * kTileBytes);  // takes b's range, cut to 2 tiles
  ASSERT_TRUE(c);
  EXPECT_EQ(PooledTileBytes(), pooledBefore + 4 * kTileBytes);  // the rest kept, 2 retired tiles
  EXPECT_EQ(KeptTileRanges(), 1);
  ASSERT_TRUE(CommitTileMemory(c, 0, 2 * kTileBytes));
  std::memset(c.base, 1, 2 * kTileBytes);
  SetTilePoolBytes(0);
  ASSERT_TRUE(DecommitTileMemory(c, 0, 2 * kTileBytes));  // given back: reads zero untouched
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  EXPECT_TRUE(ReadsZero(c, 0) && ReadsZero(c, 1));
  ReleaseAddressSpace(c);
  EXPECT_EQ(KeptTileRanges(), 0);

  SetTilePoolBytes(kTilePoolDefaultBytes);
  SetAddressSpaceGuardMode(true);
  AddressRange g = ReserveAddressSpace(2 * kTileBytes);
  SetAddressSpaceGuardMode(false);
  ASSERT_TRUE(g);
  ASSERT_TRUE(CommitTileMemory(g, 0, kTileBytes));
  g.base[0] = 7;
  ASSERT_TRUE(DecommitTileMemory(g, 0, kTileBytes));
  EXPECT_EQ(PooledTileBytes(), pooledBefore);
  ReleaseAddressSpace(g);
  EXPECT_EQ(KeptTileRanges(), 0);
}

}  // namespace
}  // namespace tf

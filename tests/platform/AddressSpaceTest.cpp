#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "platform/AddressSpace.h"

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

// Tiles retired when their store is freed keep their pages with the range; the next reservation
// of that size takes the range again, and a commit there reads zero, as fresh memory does.
TEST(AddressSpaceReuse, ARetiredRangeIsTakenAgainAndItsTilesReadAsFreshOnes) {
  ReleaseKeptRanges();
  constexpr size_t kTiles = 40;
  const uint64_t committedBefore = CommittedBytesTotal();
  AddressRange r = ReserveAddressSpace(kTiles * kTileBytes);
  ASSERT_TRUE(r);
  uint8_t* const base = r.base;
  // Tiles 2..9 and 33 written over, then retired as a freed store does.
  for (const size_t k : {size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{6}, size_t{7}, size_t{8}, size_t{9}, size_t{33}}) {
    ASSERT_TRUE(CommitTileMemory(r, k * kTileBytes, kTileBytes));
    std::memset(r.base + k * kTileBytes, 0xA5, kTileBytes);
  }
  ASSERT_TRUE(RetireTileMemory(r, 2 * kTileBytes, 8 * kTileBytes));
  ASSERT_TRUE(RetireTileMemory(r, 33 * kTileBytes, kTileBytes));
  EXPECT_EQ(r.committed, 0u);
  EXPECT_EQ(CommittedBytesTotal(), committedBefore);
  EXPECT_EQ(RetainedTileBytes(), 9 * kTileBytes);
  ReleaseAddressSpace(r);
  EXPECT_EQ(KeptRangeCount(), 1);
  // Another size does not take it; this size does.
  AddressRange other = ReserveAddressSpace((kTiles + 1) * kTileBytes);
  ASSERT_TRUE(other);
  EXPECT_NE(other.base, base);
  ReleaseAddressSpace(other);
  AddressRange again = ReserveAddressSpace(kTiles * kTileBytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.base, base);
  EXPECT_EQ(KeptRangeCount(), 0);
  // Every tile committed reads zero: retired ones are cleared, the others never held anything.
  for (size_t k = 0; k < kTiles; ++k) {
    ASSERT_TRUE(CommitTileMemory(again, k * kTileBytes, kTileBytes)) << k;
    const uint8_t* p = again.base + k * kTileBytes;
    for (size_t i = 0; i < kTileBytes; ++i) ASSERT_EQ(p[i], 0) << k << " " << i;
  }
  EXPECT_EQ(RetainedTileBytes(), 0u);
  for (size_t k = 0; k < kTiles; ++k) ASSERT_TRUE(DecommitTileMemory(again, k * kTileBytes, kTileBytes));
  ReleaseAddressSpace(again);  // nothing retired: given back to the system
  EXPECT_EQ(KeptRangeCount(), 0);
  EXPECT_EQ(CommittedBytesTotal(), committedBefore);
}

// In guard mode a retired tile is decommitted: it faults again when touched, and the range is not
// kept.
TEST(AddressSpaceReuse, GuardModeRetiresNothing) {
  ReleaseKeptRanges();
  SetAddressSpaceGuardMode(true);
  AddressRange r = ReserveAddressSpace(8 * kTileBytes);
  SetAddressSpaceGuardMode(false);
  ASSERT_TRUE(r);
  ASSERT_TRUE(CommitTileMemory(r, kTileBytes, kTileBytes));
  r.base[kTileBytes] = 7;
  ASSERT_TRUE(RetireTileMemory(r, kTileBytes, kTileBytes));
  EXPECT_EQ(RetainedTileBytes(), 0u);
  ReleaseAddressSpace(r);
  EXPECT_EQ(KeptRangeCount(), 0);
}

}  // namespace
}  // namespace tf

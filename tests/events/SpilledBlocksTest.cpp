// The stream's full blocks held in the scratch file instead of memory: the same script of writes,
// undos, redos, drops, overwrites and put-back redo parts gives the same bytes with every full
// block moved out as with none; saving and loading give them too; a scratch file that cannot be
// made or written keeps the blocks in memory and loses nothing; a large step holds no more than
// the bound in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "events/EventStream.h"
#include "platform/ByteOrder.h"
#include "platform/SpillFile.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "support/StreamBytes.h"

namespace tf {
namespace {

constexpr uint32_t kBlock = 65536;

using test::AppendInfo;
using test::HeldBytes;
using test::Pattern;
using test::StreamBytes;

std::vector<uint8_t> Saved(const CEventMngr& m) {
  MemoryStream out;
  EXPECT_EQ(m.writeStreamTo(out), static_cast<uint32_t>(m.committed()));
  return out.Bytes();
}

class SpilledBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override { previousHost_ = SetWarningHost(&warnings_); }
  void TearDown() override {
    SetSpillFaultForTests(SpillFault::kNone);
    SetWarningHost(previousHost_);
  }
  RecordingWarningHost warnings_;
  WarningHost* previousHost_ = nullptr;
};

// Two streams, one holding every full block in memory and one holding none, driven by the same
// seeded script of steps of any size (many of several blocks), undos, redos, drops, commands
// that write over undone steps and then keep or drop their step (putting the redo part back).
TEST_F(SpilledBlocksTest, StreamWithEveryFullBlockInTheFileMatchesOneHoldingThemInMemory) {
  CEventMngr kept(kBlock, 1 << 24), spilled(kBlock, 1 << 24);
  spilled.setMemoryBound(0);
  CEventMngr* both[] = {&kept, &spilled};
  for (CEventMngr* m : both) {
    ASSERT_TRUE(m->setupRecording(nullptr, nullptr, 200, 200));
    ASSERT_TRUE(m->commitStep());
  }
  std::mt19937 rng(0x5b111);
  size_t mostSpilled = 0;
  for (int op = 0; op < 400; ++op) {
    SCOPED_TRACE("op " + std::to_string(op));
    const int choice = static_cast<int>(rng() % 12);
    const size_t size = rng() % 4 == 0 ? rng() % 300000 : rng() % 3000;
    const std::vector<uint8_t> data = Pattern(size, static_cast<uint32_t>(op));
    bool results[2];
    for (int i = 0; i < 2; ++i) {
      CEventMngr& m = *both[i];
      switch (choice) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: results[i] = AppendInfo(m, data) && m.commitStep(); break;
        case 5:
        case 6:
        case 7: results[i] = m.undoStep(); break;
        case 8: results[i] = m.redoStep(); break;
        case 9: results[i] = m.dropLastStep(); break;
        default: {
          // A command over undone steps that keeps no step: the redo part comes back.
          const int32_t redo = m.getRedoSteps();
          results[i] = AppendInfo(m, data) && m.commitStep() && m.dropLastStep() && m.putBackRedo(redo);
          break;
        }
      }
    }
    ASSERT_EQ(results[0], results[1]);
    ASSERT_EQ(kept.committed(), spilled.committed());
    ASSERT_EQ(kept.writePos(), spilled.writePos());
    ASSERT_EQ(kept.stepCount(), spilled.stepCount());
    ASSERT_EQ(kept.getRedoSteps(), spilled.getRedoSteps());
    mostSpilled = std::max(mostSpilled, spilled.blocksSpilled());
    if (op % 25 == 0 || op == 399) {
      ASSERT_TRUE(HeldBytes(kept) == HeldBytes(spilled)) << "the blocks differ";
      EXPECT_TRUE(spilled
                      .walkPackets(0, static_cast<uint32_t>(spilled.committed()),
                                   [](const SPacketFrame&) { return true; })
                      .ok);
    }
  }
  EXPECT_EQ(kept.blocksSpilled(), 0u);
  EXPECT_GT(mostSpilled, 10u);
  // Only the block written now and those after it stay in memory.
  EXPECT_LE(spilled.blocksInMemory(), spilled.blockCountHeld() - spilled.writePos() / kBlock);
  // Redo every undone step still held, then save and load into a third stream that spills too.
  while (kept.redoStep()) ASSERT_TRUE(spilled.redoStep());
  ASSERT_GT(kept.committed(), static_cast<int32_t>(4 * kBlock));
  const std::vector<uint8_t> saved = Saved(kept);
  ASSERT_TRUE(Saved(spilled) == saved);
  CEventMngr loaded(kBlock, 1 << 24);
  loaded.setMemoryBound(0);
  ASSERT_TRUE(loaded.setupStream(nullptr, nullptr, 200, 200));
  MemoryStream in(saved);
  ASSERT_EQ(loaded.loadRawStream(in, static_cast<int32_t>(saved.size()), kept.stepCount()), saved.size());
  EXPECT_GT(loaded.blocksSpilled(), 0u);
  EXPECT_TRUE(StreamBytes(loaded, static_cast<uint32_t>(saved.size())) == saved);
  EXPECT_TRUE(Saved(loaded) == saved);
  // Trimmed and reset: what is left reads back, and a stream set up again starts in memory.
  loaded.setWritePosition(static_cast<uint32_t>(saved.size() / 2), static_cast<int32_t>(saved.size() / 2), 0);
  loaded.trimBlocks();
  EXPECT_TRUE(StreamBytes(loaded, static_cast<uint32_t>(saved.size() / 2)) ==
              std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2)));
  EXPECT_TRUE(warnings_.Texts().empty());
}

// A scratch file that cannot be made, or that stores only part of a block (a full disk), from
// the start or after blocks went out: the blocks stay in memory, every byte reads back and saves,
// and nothing is shown.
TEST_F(SpilledBlocksTest, ScratchFileThatFailsKeepsTheBlocksInMemory) {
  struct Case {
    const char* name;
    SpillFault fault;
    size_t bytesBefore;  // written before the fault
  };
  const Case cases[] = {
      {"no file can be made", SpillFault::kCannotMake, 0},
      {"the first write is short", SpillFault::kShortWrite, 0},
      {"a write is short after blocks went out", SpillFault::kShortWrite, 600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSpillFaultForTests(SpillFault::kNone);
    CEventMngr m(kBlock, 1 << 24);
    m.setMemoryBound(0);
    ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
    ASSERT_TRUE(m.commitStep());
    if (c.bytesBefore > 0) {
      ASSERT_TRUE(AppendInfo(m, Pattern(c.bytesBefore, 1)) && m.commitStep());
      ASSERT_GT(m.blocksSpilled(), 0u);
    }
    const size_t spilledBefore = m.blocksSpilled();
    SetSpillFaultForTests(c.fault);
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(AppendInfo(m, Pattern(150000, 2 + i)) && m.commitStep());
    EXPECT_EQ(m.blocksSpilled(), spilledBefore) << "no block goes out once the file refused one";
    // An undo and a write over the undone step, the redo part put back.
    ASSERT_TRUE(m.undoStep());
    ASSERT_TRUE(AppendInfo(m, Pattern(200000, 50)) && m.commitStep() && m.dropLastStep() && m.putBackRedo(1));
    ASSERT_TRUE(m.redoStep());
    SetSpillFaultForTests(SpillFault::kNone);

    std::vector<uint8_t> expected = StreamBytes(m, 14);
    if (c.bytesBefore > 0) {
      const std::vector<uint8_t> first = Pattern(c.bytesBefore, 1);
      expected.insert(expected.end(), {kPcInfo, 3, 0, 0, 0, 0});
      StoreU32(expected.data() + expected.size() - 4, static_cast<uint32_t>(first.size()));
      expected.insert(expected.end(), first.begin(), first.end());
    }
    for (uint32_t i = 0; i < 6; ++i) {
      const std::vector<uint8_t> data = Pattern(150000, 2 + i);
      expected.insert(expected.end(), {kPcInfo, 3, 0, 0, 0, 0});
      StoreU32(expected.data() + expected.size() - 4, static_cast<uint32_t>(data.size()));
      expected.insert(expected.end(), data.begin(), data.end());
    }
    ASSERT_EQ(m.committed(), static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(StreamBytes(m, static_cast<uint32_t>(expected.size())) == expected);
    EXPECT_TRUE(Saved(m) == expected);
    EXPECT_FALSE(m.isBroken());
    EXPECT_TRUE(warnings_.Texts().empty());
  }
}

// A step of hundreds of blocks (a pasted picture) holds no more than the bound in memory; the
// stream reads back whole, and undoing and redoing it moves no block back in.
TEST_F(SpilledBlocksTest, RegressionALargeStepHoldsOnlyTheBoundInMemory) {
  CEventMngr m(kBlock, 1 << 24);
  ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
  ASSERT_TRUE(m.commitStep());
  const uint64_t bound = CEventMngr::kDefaultMemoryBound;
  const std::vector<uint8_t> picture = Pattern(static_cast<size_t>(bound) + (8u << 20), 7);
  ASSERT_TRUE(AppendInfo(m, picture) && m.commitStep());
  EXPECT_LE(m.blocksInMemory() * kBlock, bound + 2 * kBlock);
  EXPECT_GT(m.blocksSpilled(), 0u);
  const size_t inMemory = m.blocksInMemory();
  ASSERT_TRUE(m.undoStep());
  ASSERT_TRUE(m.redoStep());
  EXPECT_EQ(m.blocksInMemory(), inMemory);
  std::vector<uint8_t> back(picture.size());
  ASSERT_EQ(m.readSpan(14 + 6, back.data(), static_cast<uint32_t>(back.size())), back.size());
  EXPECT_TRUE(back == picture);
}

}  // namespace
}  // namespace tf

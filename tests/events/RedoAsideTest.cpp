// The redo part kept aside while a command writes over undone steps: the blocks it changes go
// aside whole, and what comes back (or stays) is byte for byte what a copy of the overwritten
// bytes would give: after a put back the undone steps' bytes written over, and everything else
// as the stream wrote it; after the command keeps its step, the stream as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "events/EventStream.h"
#include "platform/BlockArena.h"
#include "platform/ByteOrder.h"
#include "platform/Memory.h"
#include "platform/Warning.h"
#include "support/StreamBytes.h"

namespace tf {
namespace {

constexpr uint32_t kBlock = 65536;

using test::AppendInfo;
using test::HeldBytes;
using test::Pattern;
using test::StreamBytes;

// A class-1 information packet of the data: int32 n, then the bytes.
std::vector<uint8_t> InfoPacket(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packet(6 + data.size());
  packet[0] = kPcInfo;
  packet[1] = 3;
  StoreU32(packet.data() + 2, static_cast<uint32_t>(data.size()));
  if (!data.empty()) std::memcpy(packet.data() + 6, data.data(), data.size());
  return packet;
}

enum class Over : uint8_t { kDifferent, kSame, kSameThenDifferent };
enum class Outcome : uint8_t { kPutBack, kStepKept, kDroppedNotPutBack };

struct Case {
  const char* name;
  size_t prefix;               // data bytes of the step before the undone ones: where they start
  std::vector<size_t> undone;  // data bytes of each undone step
  size_t over;                 // data bytes of the step written over them
  Over content;
};

// The stream as the command leaves it, against a model of the blocks: the bytes held before,
// the packet written over them, and after a put back the undone bytes it covered.
TEST(RedoAside, BlocksWrittenOverComeBackOrStayByteForByte) {
  const Case cases[] = {
      {"starts and ends mid-block, inside one block", 1000, {700, 900}, 300, Over::kDifferent},
      {"one whole block written over", 65536 - 20, {65530}, 65530, Over::kDifferent},
      {"many blocks, the command shorter", 5000, {100000, 200000, 30000}, 150000, Over::kDifferent},
      {"many blocks, the command longer: the stream grew", 5000, {70000, 3}, 400000, Over::kDifferent},
      {"ends at a block boundary", 65536 - 20, {65536 - 6, 10}, 65536 - 6, Over::kDifferent},
      {"the same bytes again", 3000, {200000, 50}, 200000, Over::kSame},
      {"the same bytes, then others", 3000, {200000, 50}, 200000, Over::kSameThenDifferent},
      {"a small step over a large one", 60000, {300000}, 10, Over::kDifferent},
  };
  const Outcome outcomes[] = {Outcome::kPutBack, Outcome::kStepKept, Outcome::kDroppedNotPutBack};
  // Every full block in memory, and every full block in the scratch file.
  const uint64_t bounds[] = {CEventMngr::kKeepBlocksInMemory, 0};
  for (const Case& c : cases) {
    for (const Outcome outcome : outcomes) {
      for (const uint64_t bound : bounds) {
        SCOPED_TRACE(std::string(c.name) + " / outcome " + std::to_string(static_cast<int>(outcome)) +
                     (bound == 0 ? " / blocks in the file" : ""));
        CEventMngr m(kBlock, 1048576);
        m.setMemoryBound(bound);
        ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
        ASSERT_TRUE(m.commitStep());
        ASSERT_TRUE(AppendInfo(m, Pattern(c.prefix, 1)));
        ASSERT_TRUE(m.commitStep());
        const uint32_t base = static_cast<uint32_t>(m.committed());
        std::vector<std::vector<uint8_t>> undone;
        for (size_t i = 0; i < c.undone.size(); ++i) {
          undone.push_back(Pattern(c.undone[i], 10 + static_cast<uint32_t>(i)));
          ASSERT_TRUE(AppendInfo(m, undone.back()));
          ASSERT_TRUE(m.commitStep());
        }
        const uint32_t end = static_cast<uint32_t>(m.committed());
        const std::vector<uint8_t> whole = StreamBytes(m, end);
        std::vector<uint8_t> model = HeldBytes(m);
        const std::vector<uint8_t> before = model;
        const int32_t steps = static_cast<int32_t>(c.undone.size());
        for (int32_t i = 0; i < steps; ++i) ASSERT_TRUE(m.undoStep());
        ASSERT_EQ(m.committed(), static_cast<int32_t>(base));

        std::vector<uint8_t> data = Pattern(c.over, 99);
        if (c.content != Over::kDifferent) {
          const size_t same = c.content == Over::kSame ? c.over : c.undone[0] / 2;
          std::memcpy(data.data(), undone[0].data(), same);
        }
        ASSERT_TRUE(AppendInfo(m, data));
        EXPECT_EQ(m.redoStepsAside(), steps);
        ASSERT_TRUE(m.commitStep());
        const std::vector<uint8_t> packet = InfoPacket(data);
        const uint32_t reach = base + static_cast<uint32_t>(packet.size());
        std::vector<uint8_t> written(whole.begin(), whole.begin() + base);
        written.insert(written.end(), packet.begin(), packet.end());
        EXPECT_TRUE(StreamBytes(m, reach) == written);

        if (model.size() < m.allocated() - 1) model.resize(m.allocated() - 1, 0);
        std::memcpy(model.data() + base, packet.data(), packet.size());
        switch (outcome) {
          case Outcome::kPutBack:
            ASSERT_TRUE(m.dropLastStep());
            ASSERT_TRUE(m.putBackRedo(steps));
            std::memcpy(model.data() + base, before.data() + base, std::min(reach, end) - base);
            break;
          case Outcome::kStepKept: EXPECT_FALSE(m.putBackRedo(steps)); break;
          case Outcome::kDroppedNotPutBack:
            ASSERT_TRUE(m.dropLastStep());
            EXPECT_FALSE(m.putBackRedo(steps + 1));
            break;
        }
        EXPECT_EQ(m.redoStepsAside(), 0);
        EXPECT_TRUE(HeldBytes(m) == model) << "the blocks differ from the model";
        if (outcome == Outcome::kPutBack) {
          EXPECT_EQ(m.getRedoSteps(), steps);
          for (int32_t i = 0; i < steps; ++i) ASSERT_TRUE(m.redoStep());
          EXPECT_EQ(m.committed(), static_cast<int32_t>(end));
          EXPECT_TRUE(StreamBytes(m, end) == whole);
          EXPECT_FALSE(m.redoStep());
        } else {
          EXPECT_EQ(m.getRedoSteps(), 0);
        }
      }
    }
  }
}

// A write that goes back over bytes the command already wrote (a patched field) into a block
// whose undone bytes were so far written over with the same bytes.
TEST(RedoAside, PatchBehindTheFurthestWriteKeepsWhatWasWritten) {
  for (const bool putBack : {true, false}) {
    SCOPED_TRACE(putBack);
    CEventMngr m(kBlock, 1048576);
    ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
    ASSERT_TRUE(m.commitStep());
    const uint32_t base = static_cast<uint32_t>(m.committed());
    const std::vector<uint8_t> first = Pattern(150000, 3);
    ASSERT_TRUE(AppendInfo(m, first));
    ASSERT_TRUE(m.commitStep());
    const uint32_t end = static_cast<uint32_t>(m.committed());
    const std::vector<uint8_t> whole = StreamBytes(m, end);
    std::vector<uint8_t> model = HeldBytes(m);
    ASSERT_TRUE(m.undoStep());
    // The same packet again up to 100,000 bytes in, a patch at 80,000 (the second block), then
    // the rest of the packet.
    ASSERT_TRUE(m.appendPacket(kPcInfo, 3, whole.data() + base + 2, 4, first.data(), 100000));
    const uint8_t patch[3] = {0xAB, 0xCD, 0xEF};
    const uint32_t at = base + 80000;
    ASSERT_EQ(m.writeAt(at, patch, 3), 3u);
    ASSERT_EQ(m.writeSpan(m.writePos(), first.data() + 100000, 50000), 50000u);
    std::vector<uint8_t> written = whole;
    std::memcpy(written.data() + at, patch, 3);
    EXPECT_TRUE(StreamBytes(m, m.writePos()) == written);
    ASSERT_TRUE(m.commitStep());
    std::memcpy(model.data() + at, patch, 3);
    if (putBack) {
      ASSERT_TRUE(m.dropLastStep());
      ASSERT_TRUE(m.putBackRedo(1));
      ASSERT_TRUE(m.redoStep());
      EXPECT_TRUE(StreamBytes(m, end) == whole);
      std::memcpy(model.data() + at, whole.data() + at, 3);
    } else {
      m.forgetRedoAside();
    }
    EXPECT_TRUE(HeldBytes(m) == model);
  }
}

// The blocks set aside go back to the arena when the command ends, whether they come back into
// the stream or not.
TEST(RedoAside, BlocksAsideAreFreedWhenTheCommandEnds) {
  ForceArenaCarving(true);
  {
    for (const bool putBack : {true, false}) {
      SCOPED_TRACE(putBack);
      CEventMngr m(kBlock, 1048576);
      ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
      ASSERT_TRUE(m.commitStep());
      ASSERT_TRUE(AppendInfo(m, Pattern(100 * kBlock, 5)));  // a little more than three chunks
      ASSERT_TRUE(m.commitStep());
      const size_t blocks = m.blockCountHeld();
      ASSERT_TRUE(m.undoStep());
      const int32_t chunks = ArenaChunkCount();
      ASSERT_TRUE(AppendInfo(m, Pattern(100 * kBlock, 6)));
      ASSERT_TRUE(m.commitStep());
      EXPECT_EQ(m.blockCountHeld(), blocks);
      EXPECT_GE(ArenaChunkCount(), chunks + 3) << "the fresh blocks";
      if (putBack) {
        ASSERT_TRUE(m.dropLastStep());
      }
      EXPECT_EQ(m.putBackRedo(1), putBack);
      EXPECT_EQ(ArenaChunkCount(), chunks);
      EXPECT_EQ(m.blockCountHeld(), blocks);
    }
  }
  ForceArenaCarving(false);
}

// A fresh block refused while the command writes over the undone steps: the redo part is
// given up, the command's bytes are recorded as they are.
TEST(RedoAside, RefusedFreshBlockGivesTheRedoPartUp) {
  RecordingWarningHost warnings;
  WarningHost* previous = SetWarningHost(&warnings);
  CEventMngr m(kBlock, 1048576);
  ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 200, 200));
  ASSERT_TRUE(m.commitStep());
  const uint32_t base = static_cast<uint32_t>(m.committed());
  ASSERT_TRUE(AppendInfo(m, Pattern(300000, 7)));
  ASSERT_TRUE(m.commitStep());
  std::vector<uint8_t> model = HeldBytes(m);
  ASSERT_TRUE(m.undoStep());
  const std::vector<uint8_t> data = Pattern(200000, 8);
  SetMemoryRefusals(1);
  ASSERT_TRUE(AppendInfo(m, data));
  SetMemoryRefusals(0);
  EXPECT_EQ(m.redoStepsAside(), 0);
  EXPECT_FALSE(m.isBroken());
  ASSERT_TRUE(m.commitStep());
  ASSERT_TRUE(m.dropLastStep());
  EXPECT_FALSE(m.putBackRedo(1));
  const std::vector<uint8_t> packet = InfoPacket(data);
  std::memcpy(model.data() + base, packet.data(), packet.size());
  EXPECT_TRUE(HeldBytes(m) == model);
  EXPECT_TRUE(warnings.Texts().empty());
  SetWarningHost(previous);
}

// With the ring of checkpoints full, the undone steps put back keep every checkpoint behind:
// undo then reaches as deep as where no command was written over them.
TEST(RedoAside, PutBackWithTheRingFullKeepsEveryCheckpointBehind) {
  auto fullRing = [](CEventMngr& m) {
    ASSERT_TRUE(m.setupRecording(nullptr, nullptr, 8, 8));
    ASSERT_TRUE(m.commitStep());
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(AppendInfo(m, Pattern(30000, 20 + static_cast<uint32_t>(i))));
      ASSERT_TRUE(m.commitStep());
    }
    ASSERT_EQ(m.getUndoSteps(), m.ring().SlotCount());
    ASSERT_TRUE(m.undoStep());
    ASSERT_TRUE(m.undoStep());
  };
  CEventMngr m(kBlock, 0), untouched(kBlock, 0);
  fullRing(m);
  fullRing(untouched);
  ASSERT_TRUE(AppendInfo(m, Pattern(100000, 77)));
  ASSERT_TRUE(m.commitStep());
  ASSERT_TRUE(m.dropLastStep());
  ASSERT_TRUE(m.putBackRedo(2));
  EXPECT_EQ(m.getUndoSteps(), untouched.getUndoSteps());
  EXPECT_EQ(m.getRedoSteps(), 2);
  for (CEventMngr* each : {&m, &untouched}) {
    ASSERT_TRUE(each->redoStep());
    ASSERT_TRUE(each->redoStep());
  }
  EXPECT_EQ(m.committed(), untouched.committed());
  const uint32_t end = static_cast<uint32_t>(untouched.committed());
  EXPECT_TRUE(StreamBytes(m, end) == StreamBytes(untouched, end));
  int32_t undone = 0, undoneUntouched = 0;
  while (m.undoStep()) ++undone;
  while (untouched.undoStep()) ++undoneUntouched;
  EXPECT_EQ(undone, undoneUntouched);
  EXPECT_GT(undone, 2);
}

}  // namespace
}  // namespace tf

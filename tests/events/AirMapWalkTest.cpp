// The air-map table a recording leaves in force (the kind of the last pen-dynamics record whose kind
// builds a table), as the recording's walk with its memory of earlier answers gives it, against a
// walk of the whole recording from the start: the same answer after every write, undo, redo, drop
// and putting back of a redo part, wherever the answer is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "events/EventStream.h"
#include "platform/ByteOrder.h"
#include "platform/Warning.h"

namespace tf {
namespace {

// Small blocks: packets and steps cross block boundaries often.
constexpr uint32_t kBlock = 4096;

// The whole walk, written out here: 3 (the table a player starts with) unless a pen-dynamics record
// of a kind 0..4 (low 7 bits) stands whole before end.
int32_t WholeWalk(const CEventMngr& m, uint32_t end) {
  end = std::min(end, m.writePos());
  int32_t kind = 3;
  m.walkPackets(0, end, [&](const SPacketFrame& f) {
    SPenDynamicsRecord r{};
    if (f.header.cls == kPcState && f.header.code == kStPenDynamics && f.length >= static_cast<int32_t>(sizeof r) &&
        m.readAt(f.payloadPos, &r, sizeof r) == sizeof r && (r.mapSelector & 0x7F) <= 4)
      kind = r.mapSelector & 0x7F;
    return true;
  });
  return kind;
}

class AirMapWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { previousHost_ = SetWarningHost(&warnings_); }
  void TearDown() override { SetWarningHost(previousHost_); }

  static bool Start(CEventMngr& m) { return m.setupRecording(nullptr, nullptr, 60, 10) && m.commitStep(); }
  // The pen-dynamics record of the kind (written only when it differs from the last one written).
  static bool PenDynamics(CEventMngr& m, uint8_t kind) {
    SPenDynamicsRecord r{};
    r.mapSelector = kind;
    return m.writeStateRecord(kStPenDynamics, &r, sizeof r) != StateWrite::kFailed;
  }
  // A class-1 information packet of n data bytes.
  static bool Info(CEventMngr& m, uint32_t n, uint8_t fill) {
    const std::vector<uint8_t> data(n, fill);
    uint8_t count[4];
    StoreU32(count, n);
    return m.appendPacket(kPcInfo, 3, count, 4, data.data(), n);
  }
  // One step as a stroke records it: its pen state, then its points.
  static bool Step(CEventMngr& m, uint8_t kind, uint32_t bytes) {
    return PenDynamics(m, kind) && Info(m, bytes, kind) && m.commitStep();
  }

  RecordingWarningHost warnings_;
  WarningHost* previousHost_ = nullptr;
};

// The walk on from an earlier answer, at every end a stroke or a player asks about (the write
// position, the last closed step, a step start, any byte), after recordings made at random of
// steps with every kind, undone, redone, dropped and written over, their redo part put back, and
// left open: always the whole walk's answer. The first part records many steps, each asked
// about, so that the oldest answers remembered are thinned out before the undos begin.
TEST_F(AirMapWalkTest, EveryAnswerIsTheWholeWalksAfterWritesUndosRedosAndPutBacks) {
  static const uint8_t kKinds[] = {0, 1, 2, 3, 4, 127, 255, 128 + 2};
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto kind = [&] { return kKinds[below(sizeof kKinds)]; };
    CEventMngr m(kBlock, 1 << 24);
    ASSERT_TRUE(Start(m));
    int32_t op = 0, putBacks = 0;
    auto check = [&](uint32_t end, const char* what) {
      ASSERT_EQ(m.airMapTableBefore(end), WholeWalk(m, end))
          << what << " at " << end << " of " << m.writePos() << ", operation " << op;
    };
    for (const uint8_t none : {uint8_t{255}, uint8_t{127}, uint8_t{255}}) {  // no table yet
      ASSERT_TRUE(Step(m, none, below(60)));
      check(m.writePos(), "after a step of no table");
    }
    for (int32_t i = 0; i < 600; ++i) {
      ASSERT_TRUE(Step(m, kind(), below(60)));
      check(m.writePos(), "after a step");
    }
    for (op = 0; op < 700; ++op) {
      switch (below(9)) {
        case 0:
        case 1: {  // a stroke: asked about when it begins and when it ends
          ASSERT_TRUE(PenDynamics(m, kind()));
          check(m.writePos(), "a stroke begun");
          ASSERT_TRUE(Info(m, below(5) == 0 ? 3000 + below(6000) : below(200), 7));
          ASSERT_TRUE(m.commitStep());
          check(m.writePos(), "a stroke ended");
          break;
        }
        case 2: {  // undos, each followed by the next stroke's question
          for (uint32_t k = 1 + below(4); k > 0 && m.getUndoSteps() > 0; --k) {
            if (!m.undoStep()) break;
            check(m.writePos(), "after an undo");
          }
          break;
        }
        case 3: {
          for (uint32_t k = 1 + below(4); k > 0 && m.redoStep(); --k) check(m.writePos(), "after a redo");
          break;
        }
        case 4: {  // a command over undone steps that keeps no step: its redo part comes back
          if (m.getUndoSteps() <= 0 || !m.undoStep()) break;
          if (below(2) == 0 && m.getUndoSteps() > 0) m.undoStep();
          const int32_t redo = m.getRedoSteps();
          ASSERT_TRUE(PenDynamics(m, kind()));
          ASSERT_TRUE(Info(m, below(300), 9));
          ASSERT_TRUE(m.commitStep());
          check(m.writePos(), "a step written over undone ones");
          ASSERT_TRUE(m.dropLastStep());
          check(m.writePos(), "the step dropped");
          if (below(4) != 0 && m.putBackRedo(redo)) ++putBacks;
          check(m.writePos(), "the redo part put back");
          for (uint32_t k = below(3); k > 0 && m.redoStep(); --k) check(m.writePos(), "after a redo put back");
          break;
        }
        case 5: {  // packets of a step not yet closed, then dropped by an undo
          ASSERT_TRUE(PenDynamics(m, kind()));
          ASSERT_TRUE(Info(m, below(100), 5));
          check(m.writePos(), "an open step");
          check(static_cast<uint32_t>(m.committed()), "the last closed step");
          if (below(2) == 0) {
            ASSERT_TRUE(m.commitStep());
          } else if (m.getUndoSteps() > 0 && m.undoStep()) {
            check(m.writePos(), "the open step undone");
          }
          break;
        }
        case 6: {  // a player asking at any byte
          for (int32_t k = 0; k < 4; ++k) check(below(m.writePos() + 1), "any byte");
          check(below(std::min<uint32_t>(m.writePos(), 300) + 1), "a byte near the start");
          break;
        }
        case 7: {  // a player at step starts: forward from the start of the recording
          int32_t value = 0;
          for (int32_t k = 1 - m.ring().BackCount(); k <= 0; k += 1 + static_cast<int32_t>(below(6)))
            if (m.ring().Peek(k, value)) check(static_cast<uint32_t>(value), "a step start");
          break;
        }
        default: {  // a stroke of no table and one that builds its own, in a row
          ASSERT_TRUE(Step(m, static_cast<uint8_t>(127 + 128 * below(2)), below(80)));
          check(m.writePos(), "after a stroke of no table");
          ASSERT_TRUE(Step(m, static_cast<uint8_t>(below(5)), below(80)));
          check(m.writePos(), "after a stroke of its own table");
          break;
        }
      }
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(putBacks, 10);
  }
}

// A stroke of a kind that builds no table asks after recording its step's first packets (its pen
// state, its first point); an undo winds back to the step's start. The stroke painted again after
// the undo walks only its own step's packets, whatever kinds the recording's earlier strokes had,
// those that built their own table and never asked included.
TEST_F(AirMapWalkTest, RegressionAStrokeAfterAnUndoWalksOnlyItsOwnStep) {
  struct Ground {
    const char* name;
    std::vector<uint8_t> kinds;  // the earlier strokes' kinds, in turn
  };
  const Ground grounds[] = {{"kind 3", {3}}, {"kind 255", {255}}, {"mixed", {3, 255, 1, 127, 0, 4, 3, 2, 255}}};
  for (const Ground& ground : grounds) {
    SCOPED_TRACE(ground.name);
    CEventMngr m(kBlock, 1 << 24);
    ASSERT_TRUE(Start(m));
    // A stroke as it records itself: its pen state and first point, the question if its kind builds
    // no table, the rest of its points, its step closed.
    auto stroke = [&](uint8_t kind, uint32_t n) {
      if (!PenDynamics(m, kind) || !Info(m, 12, kind)) return false;
      if ((kind & 0x7F) > 4) m.airMapTableBefore(m.writePos());
      return Info(m, 20 + n % 50, kind) && m.commitStep();
    };
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(stroke(ground.kinds[i % ground.kinds.size()], i));
    ASSERT_TRUE(stroke(255, 1));
    for (uint32_t round = 0; round < 8; ++round) {
      SCOPED_TRACE("after undo " + std::to_string(round));
      ASSERT_TRUE(m.undoStep());
      const uint32_t stepStart = m.writePos();
      ASSERT_TRUE(PenDynamics(m, round % 2 == 0 ? 255 : 127));
      ASSERT_TRUE(Info(m, 12, 1));
      const uint64_t walked = m.airMapBytesWalked();
      EXPECT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos()));
      EXPECT_LE(m.airMapBytesWalked() - walked, m.writePos() - stepStart)
          << "of a recording of " << m.writePos() << " bytes";
      ASSERT_TRUE(Info(m, 30, 1));
      ASSERT_TRUE(m.commitStep());
    }
  }
}

// Strokes that build their own table never ask, so no walk went over them. The first stroke of a
// kind that builds no table, painted after one undo or several, walks its own step only, not the
// recording before it.
TEST_F(AirMapWalkTest, RegressionTheFirstQuestionAfterUndosOverStrokesThatNeverAskedWalksOnlyItsOwnStep) {
  struct Ground {
    const char* name;
    std::vector<uint8_t> kinds;  // the earlier strokes' kinds, in turn
  };
  const Ground grounds[] = {
      {"kind 3", {3}}, {"kinds 0 to 4", {0, 1, 2, 3, 4}}, {"asked now and then", {1, 3, 255, 4, 2, 0}}};
  for (const Ground& ground : grounds) {
    for (const uint32_t undos : {1u, 3u}) {
      SCOPED_TRACE(std::string(ground.name) + ", " + std::to_string(undos) + " undos");
      CEventMngr m(kBlock, 1 << 24);
      ASSERT_TRUE(Start(m));
      for (uint32_t i = 0; i < 1000; ++i) {
        const uint8_t kind = ground.kinds[i % ground.kinds.size()];
        ASSERT_TRUE(PenDynamics(m, kind) && Info(m, 12, kind));
        if ((kind & 0x7F) > 4) m.airMapTableBefore(m.writePos());
        ASSERT_TRUE(Info(m, 20 + i % 50, kind) && m.commitStep());
      }
      for (uint32_t k = 0; k < undos; ++k) ASSERT_TRUE(m.undoStep());
      const uint32_t stepStart = m.writePos();
      ASSERT_TRUE(PenDynamics(m, 255));
      ASSERT_TRUE(Info(m, 12, 1));
      const uint64_t walked = m.airMapBytesWalked();
      EXPECT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos()));
      EXPECT_LE(m.airMapBytesWalked() - walked, m.writePos() - stepStart)
          << "of a recording of " << m.writePos() << " bytes";
    }
  }
}

// The recorder knows the packets it appends: closing a step reads none of them again, whatever
// kinds the strokes before had and whether they asked. Only the first step closed after an undo
// (whose start the recorder wound back to) may walk, and no more than that step; the table
// remembered at each step's end is still the whole walk's.
TEST_F(AirMapWalkTest, RegressionClosingARecordedStepWalksNoneOfItsPackets) {
  struct Ground {
    const char* name;
    std::vector<uint8_t> kinds;  // the strokes' kinds, in turn
  };
  const Ground grounds[] = {{"kind 3", {3}}, {"kind 255", {255}}, {"mixed", {3, 255, 1, 127, 0, 4, 3, 2, 255, 128 + 1}}};
  for (const Ground& ground : grounds) {
    SCOPED_TRACE(ground.name);
    CEventMngr m(kBlock, 1 << 24);
    ASSERT_TRUE(Start(m));
    for (uint32_t i = 0; i < 1200; ++i) {
      const uint8_t kind = ground.kinds[i % ground.kinds.size()];
      ASSERT_TRUE(PenDynamics(m, kind) && Info(m, 12, kind));
      if ((kind & 0x7F) > 4) m.airMapTableBefore(m.writePos());
      ASSERT_TRUE(Info(m, 20 + i % 50, kind));
      const uint64_t walked = m.airMapBytesWalked();
      ASSERT_TRUE(m.commitStep());
      ASSERT_EQ(m.airMapBytesWalked(), walked) << "step " << i << " ending at " << m.writePos();
      if (i % 97 == 0) {
        ASSERT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos())) << "step " << i;
      }
    }
    for (uint32_t round = 0; round < 6; ++round) {
      SCOPED_TRACE("after undo " + std::to_string(round));
      for (uint32_t k = 0; k <= round % 3; ++k) ASSERT_TRUE(m.undoStep());
      for (uint32_t step = 0; step < 3; ++step) {
        const uint32_t stepStart = m.writePos();
        ASSERT_TRUE(PenDynamics(m, static_cast<uint8_t>((round + step) % 5)) && Info(m, 40, 1));
        const uint64_t walked = m.airMapBytesWalked();
        ASSERT_TRUE(m.commitStep());
        if (step == 0) {
          EXPECT_LE(m.airMapBytesWalked() - walked, m.writePos() - stepStart);
        } else {
          EXPECT_EQ(m.airMapBytesWalked(), walked) << "step " << step << " after the undo";
        }
        // Answered from the mark the step's close left, before any other walk.
        ASSERT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos())) << "step " << step;
      }
    }
  }
}

// A player patches the payload of packets already in the stream. A pen-dynamics record of the open
// step whose kind is written over after it was appended is read with its new kind when the step
// closes, as are the steps after it.
TEST_F(AirMapWalkTest, AKindWrittenOverInTheOpenStepIsTheOneTheStepLeaves) {
  struct Case {
    uint8_t appended, written;  // the kind appended, the kind written over it
    int32_t left;               // the table the step leaves (the one before: 2)
  };
  const Case cases[] = {{1, 4, 4}, {1, 255, 2}, {255, 0, 0}, {127, 3, 3}, {3, 128 + 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("appended " + std::to_string(c.appended) + ", written " + std::to_string(c.written));
    CEventMngr m(kBlock, 1 << 20);
    ASSERT_TRUE(Start(m));
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(Step(m, static_cast<uint8_t>(i % 2 == 0 ? 255 : 2), 30));
    const uint32_t record = m.writePos();
    ASSERT_TRUE(PenDynamics(m, c.appended));
    ASSERT_TRUE(Info(m, 25, 1));
    const uint8_t written = c.written;
    ASSERT_EQ(m.writeAt(record + 2 + offsetof(SPenDynamicsRecord, mapSelector), &written, 1), 1u);
    ASSERT_TRUE(Info(m, 25, 1));
    ASSERT_TRUE(m.commitStep());
    EXPECT_EQ(WholeWalk(m, m.writePos()), c.left);
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), c.left);
    ASSERT_TRUE(Step(m, 255, 10));
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), c.left);
  }
}

// A pen-dynamics packet that reaches the stream as bytes (written at the write position, or the
// bytes a step is closed with) and not through the recorder's appends is read all the same: the
// table the step leaves is the packet's.
TEST_F(AirMapWalkTest, APenDynamicsPacketWrittenAsBytesIsReadWhenTheStepCloses) {
  SPenDynamicsRecord r{};
  r.mapSelector = 4;
  std::vector<uint8_t> packet = {kPcState, kStPenDynamics};
  packet.insert(packet.end(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "the bytes closing the step" : "bytes written at the write position");
    CEventMngr m(kBlock, 1 << 20);
    ASSERT_TRUE(Start(m));
    for (int32_t i = 0; i < 10; ++i) ASSERT_TRUE(Step(m, static_cast<uint8_t>(i % 2 == 0 ? 255 : 2), 30));
    ASSERT_TRUE(Info(m, 20, 1));
    if (closing) {
      ASSERT_TRUE(m.commitStep(packet.data(), static_cast<uint32_t>(packet.size())));
    } else {
      ASSERT_EQ(m.writeSpan(m.writePos(), packet.data(), static_cast<uint32_t>(packet.size())), packet.size());
      ASSERT_TRUE(Info(m, 20, 1));
      ASSERT_TRUE(m.commitStep());
    }
    ASSERT_EQ(WholeWalk(m, m.writePos()), 4);
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), 4);
    ASSERT_TRUE(Step(m, 255, 10));
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), 4);
  }
}

// A pen-dynamics packet appended with bytes after it that read as a second pen-dynamics packet, of
// another kind: the step leaves the table of the packets as they read, the second one's where its
// kind builds one, not the one appended alone would leave.
TEST_F(AirMapWalkTest, BytesAppendedAfterAPenDynamicsPacketAreReadAsThePacketsTheyHold) {
  struct Case {
    uint8_t appended, following;  // the kind appended, the kind of the packet in the bytes after it
    int32_t left;                 // the table the step leaves (the one before: 2)
  };
  const Case cases[] = {{1, 4, 4}, {255, 0, 0}, {3, 127, 3}, {4, 128 + 1, 1}, {127, 255, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("appended " + std::to_string(c.appended) + ", following " + std::to_string(c.following));
    CEventMngr m(kBlock, 1 << 20);
    ASSERT_TRUE(Start(m));
    for (int32_t i = 0; i < 10; ++i) ASSERT_TRUE(Step(m, static_cast<uint8_t>(i % 2 == 0 ? 255 : 2), 30));
    SPenDynamicsRecord appended{}, following{};
    appended.mapSelector = c.appended;
    following.mapSelector = c.following;
    std::vector<uint8_t> after = {kPcState, kStPenDynamics};
    after.insert(after.end(), reinterpret_cast<const uint8_t*>(&following),
                 reinterpret_cast<const uint8_t*>(&following) + sizeof following);
    ASSERT_TRUE(m.appendPacket(kPcState, kStPenDynamics, &appended, sizeof appended, after.data(),
                               static_cast<uint32_t>(after.size())));
    ASSERT_TRUE(Info(m, 20, 1));
    ASSERT_TRUE(m.commitStep());
    ASSERT_EQ(WholeWalk(m, m.writePos()), c.left);
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), c.left);
    ASSERT_TRUE(Step(m, 255, 10));
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), c.left);
  }
}

// A recording with no record of a kind that builds a table leaves the table a player starts
// with, 3, whatever kinds without a table it holds.
TEST_F(AirMapWalkTest, WithoutATableBuildingRecordTheStartingTableIsInForce) {
  CEventMngr m(kBlock, 1 << 20);
  ASSERT_TRUE(Start(m));
  EXPECT_EQ(m.airMapTableBefore(m.writePos()), 3);
  ASSERT_TRUE(Step(m, 255, 10));
  EXPECT_EQ(m.airMapTableBefore(m.writePos()), 3);
  ASSERT_TRUE(Step(m, 127, 10));
  EXPECT_EQ(m.airMapTableBefore(m.writePos()), 3);
  const uint32_t before = m.writePos();
  ASSERT_TRUE(Step(m, 1, 10));
  EXPECT_EQ(m.airMapTableBefore(m.writePos()), 1);
  EXPECT_EQ(m.airMapTableBefore(before), 3);
}

// An undone step written over by a step of the same length, dropped again, and the undone step
// put back: an answer remembered at the dropped step's end must not stand for the bytes put back.
TEST_F(AirMapWalkTest, PuttingBackARedoPartForgetsTheAnswersPastWhereItStarts) {
  CEventMngr m(kBlock, 1 << 20);
  ASSERT_TRUE(Start(m));
  ASSERT_TRUE(Step(m, 1, 20));
  ASSERT_TRUE(Step(m, 4, 20));
  const uint32_t end = m.writePos();
  EXPECT_EQ(m.airMapTableBefore(end), 4);
  ASSERT_TRUE(m.undoStep());
  const int32_t redo = m.getRedoSteps();
  ASSERT_TRUE(Step(m, 2, 20));  // the same bytes but for the kind
  ASSERT_EQ(m.writePos(), end);
  EXPECT_EQ(m.airMapTableBefore(end), 2);
  ASSERT_TRUE(m.dropLastStep());
  ASSERT_TRUE(m.putBackRedo(redo));
  ASSERT_TRUE(m.redoStep());
  ASSERT_EQ(m.writePos(), end);
  EXPECT_EQ(m.airMapTableBefore(end), 4);
}

// The same, with the table the dropped step left carried to its end: the redone step ends where
// the dropped one did, and the recording goes on from there. A packet appended, a question at the
// open step's start, the step closed: the table at its end is the redone step's, as are those after.
TEST_F(AirMapWalkTest, PuttingBackARedoPartForgetsTheTableCarriedPastWhereItStarts) {
  struct Case {
    uint8_t undone, dropped;  // the kinds of the undone step and of the step written over it
    uint8_t next;             // the kind of the pen-dynamics packet appended after the redo (0: none)
  };
  const Case cases[] = {{4, 2, 0}, {255, 2, 0}, {127, 0, 255}, {2, 255, 0}, {0, 4, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE("undone " + std::to_string(c.undone) + ", dropped " + std::to_string(c.dropped) + ", next " +
                 std::to_string(c.next));
    CEventMngr m(kBlock, 1 << 20);
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(Step(m, 1, 20));
    ASSERT_TRUE(Step(m, c.undone, 20));
    const uint32_t end = m.writePos();
    ASSERT_TRUE(m.undoStep());
    const int32_t redo = m.getRedoSteps();
    ASSERT_TRUE(Step(m, c.dropped, 20));  // the same bytes but for the kind
    ASSERT_EQ(m.writePos(), end);
    ASSERT_TRUE(m.dropLastStep());
    ASSERT_TRUE(m.putBackRedo(redo));
    ASSERT_TRUE(m.redoStep());
    ASSERT_EQ(m.writePos(), end);
    if (c.next != 0) {
      ASSERT_TRUE(PenDynamics(m, c.next));
    } else {
      ASSERT_TRUE(Info(m, 16, 1));
    }
    ASSERT_GT(m.writePos(), end);
    EXPECT_EQ(m.airMapTableBefore(end), WholeWalk(m, end));
    ASSERT_TRUE(m.commitStep());
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos()));
    ASSERT_TRUE(Step(m, 255, 10));
    EXPECT_EQ(m.airMapTableBefore(m.writePos()), WholeWalk(m, m.writePos()));
  }
}

}  // namespace
}  // namespace tf

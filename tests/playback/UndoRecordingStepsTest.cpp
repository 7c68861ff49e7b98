// A command that changes the document while its recording fails keeps an undo record that
// stands for no step of the recording: undoing and redoing it must leave the recording's steps
// alone, so that every other undo still cuts its own command's step and the recording plays to
// the document it was recorded beside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/Memory.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

// The replay of the document's recording; empty when it plays to the end and gives the
// recorded document, else how it differs.
std::string ReplayFault(RecordingDocument& d) {
  const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
  HeadlessPlaybackWindow b;
  if (!LoadStreamBytes(b.Paper(), bytes)) return "the stream was not loaded";
  CPlayer player(b.Paper(), &b);
  if (player.startLoaded() != kStartPlayStarted) return "the replay does not start";
  PlayToEnd(player);
  if (static_cast<size_t>(b.Paper().EventMngr()->readPos) != bytes.size())
    return "the replay stopped at step " + std::to_string(b.Paper().EventMngr()->playStepCount);
  const std::vector<std::string> recorded = Fingerprint(d.Paper()), played = Fingerprint(b.Paper());
  std::string text;
  for (size_t i = 0; i < std::max(recorded.size(), played.size()); ++i) {
    const std::string x = i < recorded.size() ? recorded[i] : "", y = i < played.size() ? played[i] : "";
    if (x != y) text += "\n  recorded: " + x + "\n  played:   " + y;
  }
  return text;
}

bool Undo(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Undo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

bool Redo(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Redo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

bool PaintedStroke(RecordingDocument& d, uint64_t seed) {
  SceneRng rng(seed);
  SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
  return RecordStroke(d, rng, 24) > 0;
}

// The unrecorded commands of the table, each run between two recorded strokes.
struct UnrecordedCase {
  const char* name;
  // Runs the command so that it changes the document but its recording fails.
  bool (*run)(RecordingDocument&);
};

bool FillWithoutItsDocument(RecordingDocument& d) {
  // The recorder cannot read the document's state: the fill paints, its step is never written.
  CEventMngr& events = d.Events();
  IRecordedDocument* document = events.attachedDocument();
  events.attachDocument(nullptr);
  const bool filled = d.Paper().FillLayer(d.Flow(), 0, true, true, 0x80C04020u);
  events.attachDocument(document);
  return filled;
}

bool StrokeWithoutItsSource(RecordingDocument& d) {
  // The recorder has no stroke to read the pen from: the stroke paints, its step never opens.
  CEventMngr& events = d.Events();
  auto* source = events.stroke;
  events.stroke = nullptr;
  const bool painted = PaintedStroke(d, 0x51u);
  events.stroke = source;
  return painted;
}

TEST(UndoRecordingSteps, AnUnrecordedCommandsUndoAndRedoLeaveTheOtherStepsInPlace) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const UnrecordedCase& c : {UnrecordedCase{"fill without its document", &FillWithoutItsDocument},
                                  UnrecordedCase{"stroke without its source", &StrokeWithoutItsSource}}) {
    SCOPED_TRACE(c.name);
    RecordingDocument d(64, 48);
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(PaintedStroke(d, 0x11u));
    const int32_t afterFirst = d.Events().stepCount();
    const std::vector<std::string> first = Fingerprint(d.Paper());
    const std::vector<uint8_t> firstBytes = RecordedBytes(d.Events());

    ASSERT_TRUE(c.run(d));
    ASSERT_NE(Fingerprint(d.Paper()), first) << "the command changed nothing";
    ASSERT_EQ(d.Events().stepCount(), afterFirst) << "the command was recorded after all";
    ASSERT_TRUE(PaintedStroke(d, 0x22u));

    // Undo the second stroke and the unrecorded command: the first stroke's step stays.
    ASSERT_TRUE(Undo(d));
    ASSERT_TRUE(Undo(d));
    EXPECT_EQ(Fingerprint(d.Paper()), first);
    EXPECT_EQ(d.Events().stepCount(), afterFirst);
    EXPECT_EQ(RecordedBytes(d.Events()), firstBytes);
    EXPECT_EQ(ReplayFault(d), "");

    // Redone, the unrecorded command again adds no step; the second stroke gets its own back.
    ASSERT_TRUE(Redo(d));
    EXPECT_EQ(d.Events().stepCount(), afterFirst);
    ASSERT_TRUE(Redo(d));
    EXPECT_EQ(d.Events().stepCount(), afterFirst + 1);

    // All the way back: the recording is the new document alone, and plays.
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Undo(d)) << i;
    EXPECT_FALSE(d.Paper().CanUndo(d.Paper().GetActiveLayerIndex()));
    EXPECT_EQ(ReplayFault(d), "");
    EXPECT_EQ(d.Events().stepCount(), afterFirst - 1);
  }
}

TEST(UndoRecordingSteps, AClickWhoseStepNeverOpenedDropsNoStepOfAnother) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(PaintedStroke(d, 0x33u));
  const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
  const int32_t steps = d.Events().stepCount();
  // A click without a point paints nothing and pushes no record; with the recorder unable to
  // read the pen it opened no step either, so there is none of its own to take back.
  CEventMngr& events = d.Events();
  auto* source = events.stroke;
  events.stroke = nullptr;
  SceneRng rng(0x44u);
  SetScenePen(d, ScenePens()[1], 0x102030u, rng);
  RecordStroke(d, rng, 1);
  events.stroke = source;
  EXPECT_EQ(d.Events().stepCount(), steps);
  EXPECT_EQ(RecordedBytes(d.Events()), bytes);
  EXPECT_EQ(ReplayFault(d), "");
}

// A stroke whose step never opened and whose undo cannot be saved is taken back: the step it
// drops is its own or none, never the one of the command before it.
TEST(UndoRecordingSteps, AStrokeTakenBackWithoutAStepOfItsOwnDropsNoStepOfAnother) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(PaintedStroke(d, 0x55u));
  const std::vector<std::string> first = Fingerprint(d.Paper());
  const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
  CEventMngr& events = d.Events();
  auto* source = events.stroke;
  events.stroke = nullptr;
  TPaper& paper = d.Paper();
  SceneRng rng(0x66u);
  SetScenePen(d, ScenePens()[1], 0x20C040u, rng);
  ASSERT_TRUE(paper.BeginStrokeMngr(d.Flow(), d.stroke, true, 5.0f, 5.0f, 0.8f));
  for (int32_t i = 1; i < 8; ++i)
    paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, 5.0f + 7.0f * static_cast<float>(i), 9.0f + 4.0f * static_cast<float>(i),
                       0.7f);
  // Memory for the undo record and the merge is refused at the end.
  RefuseNextCommits(1);
  SetMemoryRefusals(1);
  SRectWH rect{};
  paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0);
  RefuseNextCommits(0);
  SetMemoryRefusals(0);
  events.stroke = source;
  ASSERT_EQ(Fingerprint(paper), first) << "the stroke was not taken back";
  EXPECT_EQ(RecordedBytes(d.Events()), bytes);
  EXPECT_EQ(ReplayFault(d), "");
}

}  // namespace
}  // namespace tf::test

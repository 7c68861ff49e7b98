// The document's undo and redo and its recording move together: every undo cuts its own
// command's step, every redo gives it back, and the recording plays to the document it was
// recorded beside. A command that changes the document while its recording fails keeps an undo
// record that stands for no step (its undo and redo leave the recording's steps alone); a command
// run inside another is part of that one; a command that changed nothing leaves both redo lists
// as they were; a command that failed keeps no record; nothing moves while a stroke is open.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "filters/OlderFilterRunners.h"
#include "paint/Gradient.h"
#include "paint/Text.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/Memory.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/TextCommit.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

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
  // The document gets a mask first (recorded), for a command that selects.
  bool mask = false;
  bool text = false;
};

// Runs the command with the recorder unable to read the document's state: the command changes
// the document, its step is never written.
template <class Command>
bool WithoutItsDocument(RecordingDocument& d, Command&& command) {
  CEventMngr& events = d.Events();
  IRecordedDocument* document = events.attachedDocument();
  events.attachDocument(nullptr);
  const bool done = command(d.Paper());
  events.attachDocument(document);
  return done;
}

bool FillWithoutItsDocument(RecordingDocument& d) {
  return WithoutItsDocument(d, [&](TPaper& p) { return p.FillLayer(d.Flow(), 0, true, true, 0x80C04020u); });
}

bool GradientFillWithoutItsDocument(RecordingDocument& d) {
  static CColorSlotGroup stops{4};
  stops.SetStop(0, 0x000000u, 65536, 255);
  stops.SetStop(1, 0x20E040u, 65536, 255);
  d.Paper().Gradation().SetSlotGroup(&stops);
  return WithoutItsDocument(d, [&](TPaper& p) {
    return p.GradientFillLayer(d.Flow(), 0, true, false, TPoint{4, 4}, SPointF{50.0f, 40.0f});
  });
}

bool RectFillWithoutItsDocument(RecordingDocument& d) {
  return WithoutItsDocument(d, [&](TPaper& p) {
    return p.FillRect(d.Flow(), 0, true, true, TPoint{6, 5}, SPointF{40.0f, 33.0f});
  });
}

bool PolygonFillWithoutItsDocument(RecordingDocument& d) {
  const TPoint points[4] = {{3, 4}, {50, 9}, {41, 40}, {8, 30}};
  return WithoutItsDocument(d, [&](TPaper& p) { return p.FillPolygon(d.Flow(), 0, true, 4, points); });
}

bool EllipseFillWithoutItsDocument(RecordingDocument& d) {
  return WithoutItsDocument(d, [&](TPaper& p) {
    return p.FillEllipse(d.Flow(), 0, true, TPoint{10, 8}, SPointF{52.0f, 38.0f}, true);
  });
}

bool GreyscaleWithoutItsDocument(RecordingDocument& d) {
  return WithoutItsDocument(d, [&](TPaper& p) {
    BackupRef backup;
    return ReplayGrayscale(p, d.Flow(), 0, backup, true);
  });
}

bool TextWithoutItsDocument(RecordingDocument& d, bool asSelection) {
  return WithoutItsDocument(d,
                            [&](TPaper&) { return CommitTextAt(d, "Tx", 30, asSelection, TPoint{4, 36}) > 0; });
}

bool TextDrawnWithoutItsDocument(RecordingDocument& d) { return TextWithoutItsDocument(d, false); }
bool TextSelectedWithoutItsDocument(RecordingDocument& d) { return TextWithoutItsDocument(d, true); }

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
  // Every command that settles its own undo records against the recording: the stroke, the
  // fills (the gradient fill runs the layer fill, which runs the rectangle fill), the text (its
  // commit runs the stroke's or the selection's command) and the older filters.
  const UnrecordedCase cases[] = {
      {"fill without its document", &FillWithoutItsDocument},
      {"gradient fill without its document", &GradientFillWithoutItsDocument},
      {"rectangle fill without its document", &RectFillWithoutItsDocument},
      {"polygon fill without its document", &PolygonFillWithoutItsDocument},
      {"ellipse fill without its document", &EllipseFillWithoutItsDocument},
      {"greyscale without its document", &GreyscaleWithoutItsDocument},
      {"text drawn without its document", &TextDrawnWithoutItsDocument, false, true},
      {"text selected without its document", &TextSelectedWithoutItsDocument, true, true},
      {"stroke without its source", &StrokeWithoutItsSource},
  };
  for (const UnrecordedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text && !HaveTextFace()) continue;  // the text cases need DejaVu Sans (scripts/deps.sh)
    RecordingDocument d(64, 48);
    ASSERT_TRUE(d.ok);
    if (c.mask) {
      ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
    }
    const int32_t prepared = d.Events().stepCount();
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
    EXPECT_EQ(RecordingReplayFault(d), "");

    // Redone, the unrecorded command again adds no step; the second stroke gets its own back.
    ASSERT_TRUE(Redo(d));
    EXPECT_EQ(d.Events().stepCount(), afterFirst);
    ASSERT_TRUE(Redo(d));
    EXPECT_EQ(d.Events().stepCount(), afterFirst + 1);

    // All the way back: the recording is the new document alone (with its mask), and plays.
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Undo(d)) << i;
    EXPECT_EQ(RecordingReplayFault(d), "");
    EXPECT_EQ(d.Events().stepCount(), prepared);
    if (c.mask) {
      ASSERT_TRUE(Undo(d));
    }
    EXPECT_FALSE(d.Paper().CanUndo(d.Paper().GetActiveLayerIndex()));
    EXPECT_EQ(RecordingReplayFault(d), "");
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
  EXPECT_EQ(RecordingReplayFault(d), "");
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
    paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, 5.0f + 7.0f * static_cast<float>(i),
                       9.0f + 4.0f * static_cast<float>(i), 0.7f);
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
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// The text is one command, its step the one its undo takes out: the commit that draws it (or makes
// it the selection) runs a command of its own inside the text's, and that inner command must not
// settle the text's undo record against the recording as if it were a command alone.
TEST(UndoRecordingSteps, TextUndoneLeavesTheRecording) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace())
    GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  for (const bool asSelection : {false, true}) {
    // Text alone, undone once; paper colour then text, undone twice (the second undo must take
    // out the paper colour's step, not what is left of the text's).
    for (const bool paperFirst : {false, true}) {
      SCOPED_TRACE(std::string(asSelection ? "text selected" : "text drawn") +
                   (paperFirst ? ", after a paper colour" : ""));
      RecordingDocument d(200, 80);
      ASSERT_TRUE(d.ok);
      if (asSelection) {
        ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
      }
      const std::vector<std::string> blank = Fingerprint(d.Paper());
      const std::vector<uint8_t> blankBytes = RecordedBytes(d.Events());
      if (paperFirst) {
        ASSERT_TRUE(d.Paper().SetPaperColor(0x30A0E0u, true));
      }
      const std::vector<std::string> before = Fingerprint(d.Paper());
      ASSERT_GT(CommitTextAt(d, "Tinta", 48, asSelection, TPoint{6, 60}), 0);
      const std::vector<std::string> written = Fingerprint(d.Paper());
      ASSERT_NE(written, before) << "the text changed nothing";
      EXPECT_EQ(RecordingReplayFault(d), "");

      ASSERT_TRUE(Undo(d));
      EXPECT_EQ(Fingerprint(d.Paper()), before);
      EXPECT_EQ(RecordingReplayFault(d), "") << "the text undone";
      if (paperFirst) {
        ASSERT_TRUE(Undo(d));
        EXPECT_EQ(Fingerprint(d.Paper()), blank);
        EXPECT_EQ(RecordedBytes(d.Events()), blankBytes);
        EXPECT_EQ(RecordingReplayFault(d), "") << "the paper colour undone too";
        ASSERT_TRUE(Redo(d));
      }
      ASSERT_TRUE(Redo(d));
      EXPECT_EQ(Fingerprint(d.Paper()), written);
      EXPECT_EQ(RecordingReplayFault(d), "") << "redone";
    }
  }
}

// A stroke wholly beside the layer (in the grey margin of a zoomed-out view): it paints nothing.
bool StrokeBesideTheLayer(RecordingDocument& d) {
  TPaper& paper = d.Paper();
  SceneRng rng(0x77u);
  SetScenePen(d, ScenePens()[0], 0x208040u, rng);
  if (!paper.BeginStrokeMngr(d.Flow(), d.stroke, true, -60.0f, 10.0f, 0.8f)) return false;
  for (int32_t i = 1; i < 20; ++i)
    paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, -60.0f + static_cast<float>(i), 10.0f + static_cast<float>(i),
                       0.8f);
  SRectWH rect{};
  paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0);
  return true;
}

// A click: the pen down and up again with no point between.
bool ClickWithoutAPoint(RecordingDocument& d) {
  SceneRng rng(0x78u);
  SetScenePen(d, ScenePens()[1], 0x804020u, rng);
  return RecordStroke(d, rng, 1) == 1;
}

// A command that records its step and then fails, pushing nothing.
bool CommandRefusedAfterItsRecord(RecordingDocument& d) {
  bool recorded = false;
  const bool done = d.Paper().RunCommand(
      true, [] { return true; },
      [&](PaperCommand& command) {
        command.Record([&](CEventMngr& events) { events.writePaperColor(0x102030u); });
        recorded = command.RecordedSteps() == 1;
        return false;
      });
  return !done && recorded;
}

// A command that records, pushes its undo record and then fails (memory refused in its body): the
// record stands for no change and no step, so it goes too.
bool CommandFailedAfterItsUndo(RecordingDocument& d, bool throws) {
  TPaper& paper = d.Paper();
  bool pushed = false;
  const bool done = paper.RunCommand(
      true, [] { return true; },
      [&](PaperCommand& command) {
        command.Record([&](CEventMngr& events) { events.writePaperColor(0x102030u); });
        pushed =
            command.Undo([&] { return paper.UndoMngr()->PushAttribute(nullptr, 0x405060, 0, kUndoPaperColor); });
        if (pushed && throws) throw std::bad_alloc();
        return !pushed;
      });
  return !done && pushed;
}

struct UndoneCase {
  const char* name;
  bool (*run)(RecordingDocument&);
};

bool PaperColour(RecordingDocument& d) { return d.Paper().SetPaperColor(0xC08030u, true); }
bool SecondStroke(RecordingDocument& d) { return PaintedStroke(d, 0x23u); }

// A command that ends having changed nothing leaves both redo lists as they were: what was undone
// before it can be redone, in the document and in its recording alike.
TEST(UndoRecordingSteps, ACommandThatChangedNothingLeavesBothRedoListsAsTheyWere) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const UnrecordedCase nothings[] = {
      {"a stroke beside the layer", &StrokeBesideTheLayer},
      {"a click without a point", &ClickWithoutAPoint},
      {"a command refused after its record", &CommandRefusedAfterItsRecord},
  };
  const UndoneCase undones[] = {{"a stroke undone", &SecondStroke}, {"a paper colour undone", &PaperColour}};
  for (const UndoneCase& undone : undones) {
    for (const UnrecordedCase& nothing : nothings) {
      SCOPED_TRACE(std::string(undone.name) + ", then " + nothing.name);
      RecordingDocument d(64, 48);
      ASSERT_TRUE(d.ok);
      ASSERT_TRUE(PaintedStroke(d, 0x11u));
      ASSERT_TRUE(undone.run(d));
      const std::vector<std::string> done = Fingerprint(d.Paper());
      const std::vector<uint8_t> doneBytes = RecordedBytes(d.Events());
      const int32_t doneSteps = d.Events().stepCount();
      ASSERT_TRUE(Undo(d));
      const std::vector<std::string> undoneFingerprint = Fingerprint(d.Paper());
      const std::vector<uint8_t> undoneBytes = RecordedBytes(d.Events());

      ASSERT_TRUE(nothing.run(d));
      EXPECT_EQ(Fingerprint(d.Paper()), undoneFingerprint) << "it changed something";
      EXPECT_EQ(RecordedBytes(d.Events()), undoneBytes) << "it kept a step";
      EXPECT_EQ(d.Events().getRedoSteps(), 1);
      ASSERT_TRUE(d.Paper().CanRedo(0));

      scope.warnings.Clear();
      ASSERT_TRUE(Redo(d));
      EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
      EXPECT_EQ(Fingerprint(d.Paper()), done);
      EXPECT_EQ(d.Events().stepCount(), doneSteps);
      EXPECT_EQ(RecordedBytes(d.Events()), doneBytes);
      EXPECT_EQ(RecordingReplayFault(d), "");
    }
  }
}

// A command whose body fails after it pushed its undo record keeps no record: the next undo takes
// back the command before it, with its step.
TEST(UndoRecordingSteps, ACommandThatFailedAfterItsUndoKeepsNoRecord) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "out of memory" : "refused");
    PaperTestScope scope;
    scope.host.settings.undoMax = 20;
    RecordingDocument d(64, 48);
    ASSERT_TRUE(d.ok);
    const std::vector<std::string> blank = Fingerprint(d.Paper());
    ASSERT_TRUE(PaintedStroke(d, 0x11u));
    const std::vector<std::string> painted = Fingerprint(d.Paper());
    const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
    const int32_t records = d.Paper().UndoMngr()->UndoCount();

    ASSERT_TRUE(CommandFailedAfterItsUndo(d, throws));
    EXPECT_EQ(d.Paper().UndoMngr()->UndoCount(), records);
    EXPECT_EQ(Fingerprint(d.Paper()), painted);
    EXPECT_EQ(RecordedBytes(d.Events()), bytes);

    scope.warnings.Clear();
    ASSERT_TRUE(Undo(d));
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Fingerprint(d.Paper()), blank);
    EXPECT_EQ(RecordingReplayFault(d), "");
    ASSERT_TRUE(Redo(d));
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Fingerprint(d.Paper()), painted);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}

// A fill that paints nothing takes back the undo record it saved: that record is no push of its
// command any more, so no record of another command is taken for one of its own.
TEST(UndoRecordingSteps, AFillThatPaintedNothingLeavesTheOtherRecordsAlone) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  const std::vector<std::string> blank = Fingerprint(d.Paper());
  ASSERT_TRUE(PaintedStroke(d, 0x11u));
  const int32_t steps = d.Events().stepCount();
  const int32_t records = d.Paper().UndoMngr()->UndoCount();
  // A polygon without area: bounds of a line, no row filled.
  const TPoint line[3] = {{4, 10}, {30, 10}, {50, 10}};
  ASSERT_FALSE(d.Paper().FillPolygon(d.Flow(), 0, true, 3, line));
  EXPECT_EQ(d.Paper().UndoMngr()->UndoCount(), records);
  EXPECT_EQ(d.Events().stepCount(), steps);
  ASSERT_TRUE(Undo(d));
  EXPECT_EQ(Fingerprint(d.Paper()), blank);
  EXPECT_EQ(d.Events().stepCount(), steps - 1);
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// While a stroke is open its pixels are in the working copy only and its step is not closed:
// the document refuses undo and redo (and says so to the Edit menu).
TEST(UndoRecordingSteps, NoUndoOrRedoWhileAStrokeIsOpen) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(PaintedStroke(d, 0x11u));
  ASSERT_TRUE(PaperColour(d));
  ASSERT_TRUE(Undo(d));
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.CanUndo(0));
  ASSERT_TRUE(paper.CanRedo(0));

  SceneRng rng(0x99u);
  SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
  ASSERT_TRUE(paper.BeginStrokeMngr(d.Flow(), d.stroke, true, 10.0f, 10.0f, 0.8f));
  for (int32_t i = 1; i < 10; ++i) paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, 10.0f + 3.0f * i, 12.0f, 0.8f);
  const std::vector<std::string> open = Fingerprint(paper);
  const std::vector<uint8_t> openBytes = RecordedBytes(d.Events());
  EXPECT_FALSE(paper.CanUndo(0));
  EXPECT_FALSE(paper.CanRedo(0));
  EXPECT_FALSE(Undo(d));
  EXPECT_FALSE(Redo(d));
  EXPECT_EQ(Fingerprint(paper), open);
  EXPECT_EQ(RecordedBytes(d.Events()), openBytes);

  SRectWH rect{};
  ASSERT_TRUE(paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0));
  EXPECT_TRUE(paper.CanUndo(0));
  EXPECT_FALSE(paper.CanRedo(0));
  EXPECT_EQ(RecordingReplayFault(d), "");
  ASSERT_TRUE(Undo(d));
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// A command that changed nothing over a redo list that holds a stepless record (a command whose
// recording failed, undone) puts back the recording's redo steps too: only the records that stand
// for a step are weighed against them, and every record can be redone again.
TEST(UndoRecordingSteps, ACommandThatChangedNothingKeepsARedoListHoldingSteplessRecords) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const UnrecordedCase nothings[] = {
      {"a stroke beside the layer", &StrokeBesideTheLayer},
      {"a click without a point", &ClickWithoutAPoint},
      {"a command refused after its record", &CommandRefusedAfterItsRecord},
  };
  for (const UnrecordedCase& nothing : nothings) {
    SCOPED_TRACE(nothing.name);
    RecordingDocument d(64, 48);
    ASSERT_TRUE(d.ok);
    CUndoMngrEx& undo = *d.Paper().UndoMngr();
    ASSERT_TRUE(PaintedStroke(d, 0x11u));
    ASSERT_TRUE(FillWithoutItsDocument(d));
    ASSERT_TRUE(PaperColour(d));
    const std::vector<std::string> done = Fingerprint(d.Paper());
    const std::vector<uint8_t> doneBytes = RecordedBytes(d.Events());
    ASSERT_TRUE(Undo(d));
    ASSERT_TRUE(Undo(d));
    ASSERT_EQ(undo.RedoCount(), 2);
    ASSERT_EQ(undo.SteppedRedoCount(), 1);
    ASSERT_EQ(d.Events().getRedoSteps(), 1);

    ASSERT_TRUE(nothing.run(d));
    EXPECT_EQ(undo.RedoCount(), 2);
    EXPECT_EQ(d.Events().getRedoSteps(), 1);
    scope.warnings.Clear();
    ASSERT_TRUE(Redo(d));
    ASSERT_TRUE(Redo(d));
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Fingerprint(d.Paper()), done);
    // The recording as it was (the fill, never recorded, is not in its replay).
    EXPECT_EQ(RecordedBytes(d.Events()), doneBytes);
  }
}

// The stroke is open from the pen going down, before any point is added to it: undo and redo wait
// for its end there too.
TEST(UndoRecordingSteps, NoUndoOrRedoBetweenPenDownAndTheFirstPoint) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(PaintedStroke(d, 0x11u));
  ASSERT_TRUE(PaperColour(d));
  ASSERT_TRUE(Undo(d));
  TPaper& paper = d.Paper();
  const std::vector<std::string> before = Fingerprint(paper);

  SceneRng rng(0x9Au);
  SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
  ASSERT_TRUE(paper.BeginStrokeMngr(d.Flow(), d.stroke, true, 10.0f, 10.0f, 0.8f));
  EXPECT_FALSE(paper.CanUndo(0));
  EXPECT_FALSE(paper.CanRedo(0));
  EXPECT_FALSE(Undo(d));
  EXPECT_FALSE(Redo(d));
  EXPECT_EQ(Fingerprint(paper), before);

  SRectWH rect{};
  paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0);
  EXPECT_TRUE(paper.CanUndo(0));
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// Undo and redo weigh the recording's checkpoints against the records that stand for a step:
// records whose command closed no step are not counted, however many there are.
TEST(UndoRecordingSteps, SteplessRecordsDoNotCountAgainstTheCheckpoints) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  CUndoMngrEx& undo = *d.Paper().UndoMngr();
  // Fills whose recording fails until the stepless records outnumber the checkpoints.
  for (int32_t i = 0; i < 8 && undo.UndoCount() <= d.Events().getUndoSteps(); ++i)
    ASSERT_TRUE(FillWithoutItsDocument(d));
  ASSERT_GT(undo.UndoCount(), d.Events().getUndoSteps());
  ASSERT_GE(undo.UndoCount(), 2);
  const int32_t records = undo.UndoCount();
  scope.warnings.Clear();
  ASSERT_TRUE(Undo(d));
  EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
  EXPECT_EQ(undo.UndoCount(), records - 1);
  ASSERT_TRUE(Redo(d));
  EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
  EXPECT_EQ(undo.UndoCount(), records);
}

// A recording that stopped (its steps still held) records nothing more: a click then closes no
// step, and none of the recording's steps may go for it.
TEST(UndoRecordingSteps, AClickAfterTheRecordingStoppedDropsNoStep) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  RecordingDocument d(64, 48);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(PaintedStroke(d, 0x11u));
  CEventMngr& events = d.Events();
  events.state = kEventIdle;  // as a stream that broke leaves it
  const int32_t steps = events.stepCount();
  const uint32_t length = events.writePos();
  ASSERT_TRUE(ClickWithoutAPoint(d));
  EXPECT_EQ(events.stepCount(), steps);
  EXPECT_EQ(events.writePos(), length);
}

// The text's commit saved its undo, then memory for the layer's pixels was refused: the text
// is not drawn, and neither its record nor its step stays.
TEST(UndoRecordingSteps, ATextWhosePixelsAreRefusedKeepsNoRecord) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace())
    GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  bool tried = false;
  // The smallest budget of pages past what is held that lets the undo be saved.
  for (int32_t pages = 0; pages <= 64 && !tried; ++pages) {
    SCOPED_TRACE(pages);
    RecordingDocument d(200, 80);
    ASSERT_TRUE(d.ok);
    const std::vector<std::string> blank = Fingerprint(d.Paper());
    ASSERT_TRUE(PaintedStroke(d, 0x11u));
    ASSERT_TRUE(PaintedStroke(d, 0x12u));
    ASSERT_TRUE(Undo(d));
    const std::vector<std::string> first = Fingerprint(d.Paper());
    const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
    const int32_t records = d.Paper().UndoMngr()->UndoCount();
    scope.debugLines.clear();
    SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(pages) * 4096);
    const int32_t glyphs = CommitTextAt(d, "Tinta", 48, false, TPoint{6, 60});
    SetCommitBudget(0);
    ASSERT_NE(glyphs, 0);
    if (glyphs > 0) break;  // memory enough for all of it: the case was not reached
    if (scope.DebugSaid("the layer's undo could not be saved")) continue;
    tried = true;
    EXPECT_EQ(d.Paper().UndoMngr()->UndoCount(), records);
    EXPECT_EQ(Fingerprint(d.Paper()), first);
    EXPECT_EQ(RecordedBytes(d.Events()), bytes);
    // The redo lists agree (the text's undo save ended the document's: the recording's went too).
    EXPECT_EQ(d.Events().getRedoSteps(), d.Paper().UndoMngr()->SteppedRedoCount());
    scope.warnings.Clear();
    ASSERT_TRUE(Undo(d));
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Fingerprint(d.Paper()), blank);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
  EXPECT_TRUE(tried) << "no budget refused the pixels alone";
}

}  // namespace
}  // namespace tf::test

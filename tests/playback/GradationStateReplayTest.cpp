// What a gradient fill leaves behind and a text without ink inside the layer, against the replay
// of the recording: the recording must carry everything a later command paints with, and a
// command that changes nothing records nothing and leaves both redo lists as they were.
//
// The gradient tool takes the tool's options and then sets its line, so the document's circular
// scale pair is the one of the options in force. A fill undone (or a line set alone) leaves that
// line and those options for the next gradation stroke, whose state group then carries both; the
// replay sets the line first and the options after it, and must paint as the document did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/Gradient.h"
#include "paint/Text.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/TextCommit.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// The tool's gradient in force for the document.
void UseThreeStops(RecordingDocument& d) {
  d.window.gradientStops = &ThreeFixedStops(255);
  d.Paper().UpdateGradation();
}

// The gradient tool's release: the tool's gradient and options, then the line (and the fill
// unless only the line is set).
bool GradientTool(RecordingDocument& d, bool onlySet) {
  d.Paper().UpdateGradation();
  return d.Paper().GradientFillLayer(d.Flow(), 0, true, onlySet, TPoint{20, 30}, SPointF{250.0f, 170.0f});
}

struct GradationPen {
  int engine;
  uint8_t penType;  // the first engine's
};

const GradationPen kGradationPens[] = {{1, 5}, {1, 0}, {2, 0}};

// One stroke with the gradation on, across the layer.
void GradationStroke(RecordingDocument& d, const GradationPen& pen) {
  TPaper& paper = d.Paper();
  SRectWH rect{};
  if (pen.engine == 1) {
    ASSERT_TRUE(paper.SelectStrokeEngine(1));
    d.stroke.SetPenType(pen.penType);
    d.stroke.SetWidth(14);
    d.stroke.SetColor(0x2050C0u);
    d.stroke.SetLayerIndex(0);
    d.stroke.SetUseGradation(true, true);
    ASSERT_TRUE(paper.BeginStroke(d.Flow(), d.stroke, true, 30.0f, 40.0f, 0.8f));
    for (int32_t i = 1; i < 30; ++i)
      paper.StrokeTo(d.Flow(), d.stroke, true, 0, 30.0f + 8.0f * i, 40.0f + 4.0f * i, 0.8f);
    ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, true, rect, 0));
  } else {
    SceneRng rng(3);
    SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
    d.stroke.SetUseGradation(true, true);
    ASSERT_TRUE(paper.BeginStrokeMngr(d.Flow(), d.stroke, true, 30.0f, 40.0f, 0.8f));
    for (int32_t i = 1; i < 30; ++i)
      paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, 30.0f + 8.0f * i, 40.0f + 4.0f * i, 0.8f);
    ASSERT_TRUE(paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0));
  }
}

const SGradOption kLinear{0, kGradLinear, 0, 0, 1};
const SGradOption kCircular{0, kGradCircular, 0, 0, 1};

// The documents are made while the tool's gradient is linear; the gradient tool then runs with
// it circular. The replay is made while the tool's gradient is linear again (a fresh process
// starts with whatever the tool holds).
TEST(GradationStateReplay, AGradationStrokeAfterAnUndoneGradientFillReplaysAsPainted) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const GradationPen& pen : kGradationPens) {
    for (const bool onlyTheLine : {false, true}) {
      SCOPED_TRACE("engine " + std::to_string(pen.engine) + ", pen type " + std::to_string(pen.penType) +
                   (onlyTheLine ? ", the line set alone" : ", the fill undone"));
      scope.host.gradOptions = kLinear;
      RecordingDocument d(300, 200);
      ASSERT_TRUE(d.ok);
      UseThreeStops(d);
      scope.host.gradOptions = kCircular;
      ASSERT_TRUE(GradientTool(d, onlyTheLine));
      if (!onlyTheLine) {
        const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
        SRectWH rect{};
        ASSERT_TRUE(d.Paper().Undo(d.Flow(), 0, rect));
        ASSERT_LT(RecordedBytes(d.Events()).size(), bytes.size());
      }
      GradationStroke(d, pen);
      scope.host.gradOptions = kLinear;
      EXPECT_EQ(RecordingReplayFault(d), "");
      ExpectSavedRecordingReplays(d.Paper());
    }
  }
}

// A gradient fill in one open document, then a gradation stroke in another: the stroke paints
// with its own document's gradient, as its recording replays it.
TEST(GradationStateReplay, AGradientFillInAnotherDocumentLeavesTheStrokeAsItsRecording) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const GradationPen& pen : kGradationPens) {
    SCOPED_TRACE("engine " + std::to_string(pen.engine) + ", pen type " + std::to_string(pen.penType));
    scope.host.gradOptions = kLinear;
    RecordingDocument other(300, 200);
    RecordingDocument d(300, 200);
    ASSERT_TRUE(other.ok && d.ok);
    UseThreeStops(other);
    UseThreeStops(d);
    // The document's own line, set while its gradient was linear.
    ASSERT_TRUE(GradientTool(d, true));
    const std::vector<std::string> before = Fingerprint(d.Paper());
    scope.host.gradOptions = kCircular;
    ASSERT_TRUE(GradientTool(other, false));
    EXPECT_EQ(Fingerprint(d.Paper()), before);
    GradationStroke(d, pen);
    scope.host.gradOptions = kLinear;
    EXPECT_EQ(RecordingReplayFault(d), "");
    // The same stroke in a document that never saw the other's fill.
    scope.host.gradOptions = kLinear;
    RecordingDocument alone(300, 200);
    ASSERT_TRUE(alone.ok);
    UseThreeStops(alone);
    ASSERT_TRUE(GradientTool(alone, true));
    GradationStroke(alone, pen);
    EXPECT_EQ(Fingerprint(d.Paper()), Fingerprint(alone.Paper()));
  }
}

// ---------------------------------------------------------------------------------------------
// Texts whose glyphs put no ink inside the layer

// A place at the right edge of a layer of the size where "Tinta" in the size counts glyphs drawn
// (their boxes reach the layer) while none of them puts ink inside it; false when none is found.
bool InklessPlace(int32_t width, int32_t height, int32_t points, TPoint& at) {
  TChannel channel(width, height);
  for (int32_t x = width - 16; x <= width + 2; ++x) {
    for (int32_t y = 20; y <= height + 40; y += 2) {
      STextJob job;
      job.font.face = kTextFace;
      job.font.pointSize = points;
      job.text = "Tinta";
      job.target = &channel;
      job.x = x;
      job.y = y;
      TRect ink{};
      if (RenderText(job) > 0 && !channel.GetNonZeroBounds(ink)) {
        at = TPoint{x, y};
        return true;
      }
    }
  }
  return false;
}

bool UndoOnce(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Undo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

bool RedoOnce(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Redo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

// A text at the right edge whose glyphs (their boxes reaching the layer) leave no ink inside the layer, as the selection, then a
// fill: the text selects nothing and the fill fills what it fills in the replay too.
TEST(GradationStateReplay, ATextWithoutInkInsideTheLayerSelectsNothing) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace()) GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  TPoint at{};
  ASSERT_TRUE(InklessPlace(300, 200, 60, at));
  RecordingDocument d(300, 200);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
  const std::vector<std::string> before = Fingerprint(d.Paper());
  const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
  const uint8_t enabled = d.Paper().selectionEnabled;
  EXPECT_EQ(CommitTextAt(d, "Tinta", 60, true, at), 0);
  EXPECT_EQ(Fingerprint(d.Paper()), before);
  EXPECT_EQ(d.Paper().selectionEnabled, enabled);
  EXPECT_EQ(RecordedBytes(d.Events()), bytes);
  ASSERT_TRUE(d.Paper().FillLayer(d.Flow(), 0, true, true, 0x80C04020u));
  EXPECT_NE(Fingerprint(d.Paper()), before) << "the fill changed nothing";
  EXPECT_EQ(RecordingReplayFault(d), "");
  ExpectSavedRecordingReplays(d.Paper());
}

// The same text drawn, after a command undone: nothing changes, nothing is recorded, and what was
// undone can be redone in the document and in its recording alike.
TEST(GradationStateReplay, ATextWithoutInkInsideTheLayerLeavesBothRedoLists) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace()) GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  TPoint at{};
  ASSERT_TRUE(InklessPlace(300, 200, 60, at));
  for (const bool asSelection : {false, true}) {
    SCOPED_TRACE(asSelection ? "as the selection" : "drawn");
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok);
    if (asSelection) {
      ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
    }
    ASSERT_TRUE(d.Paper().SetPaperColor(0xC08030u, true));
    const std::vector<std::string> done = Fingerprint(d.Paper());
    const std::vector<uint8_t> doneBytes = RecordedBytes(d.Events());
    ASSERT_TRUE(UndoOnce(d));
    const std::vector<std::string> undone = Fingerprint(d.Paper());
    const std::vector<uint8_t> undoneBytes = RecordedBytes(d.Events());

    EXPECT_EQ(CommitTextAt(d, "Tinta", 60, asSelection, at), 0);
    EXPECT_EQ(Fingerprint(d.Paper()), undone);
    EXPECT_EQ(RecordedBytes(d.Events()), undoneBytes);
    EXPECT_EQ(d.Events().getRedoSteps(), 1);
    ASSERT_TRUE(d.Paper().CanRedo(0));
    scope.warnings.Clear();
    ASSERT_TRUE(RedoOnce(d));
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Fingerprint(d.Paper()), done);
    EXPECT_EQ(RecordedBytes(d.Events()), doneBytes);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}

// A narrow layer: texts at many places, as the selection and drawn, each followed by a fill
// inside what it selected (or the layer); every painting replays as it was painted.
TEST(GradationStateReplay, TextsAtTheEdgesOfANarrowLayerReplayAsPainted) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace()) GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  int32_t empty = 0;
  for (const bool asSelection : {false, true}) {
    for (int32_t x = -40; x <= 20; x += 6) {
      for (const int32_t y : {-20, 10, 150, 320, 345}) {
        SCOPED_TRACE(std::string(asSelection ? "selection" : "drawn") + " at " + std::to_string(x) + "," +
                     std::to_string(y));
        RecordingDocument d(17, 300);
        ASSERT_TRUE(d.ok);
        if (asSelection) {
          ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
        }
        const std::vector<std::string> before = Fingerprint(d.Paper());
        const int32_t glyphs = CommitTextAt(d, "Tinta", 40, asSelection, TPoint{x, y});
        if (glyphs == 0) {
          ++empty;
          EXPECT_EQ(Fingerprint(d.Paper()), before);
        }
        d.Paper().FillLayer(d.Flow(), 0, true, true, 0x80C04020u);
        EXPECT_EQ(RecordingReplayFault(d), "");
      }
    }
  }
  EXPECT_GT(empty, 0) << "no place left the layer without ink";
}

}  // namespace
}  // namespace tf::test

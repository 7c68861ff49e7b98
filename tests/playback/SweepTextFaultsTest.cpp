// Text drawn by the text tool, in the two ways the wider undo and redo sweep found it parting from
// its replay: drawn after the document that last painted a stroke went away (another document's
// replay), and drawn over a working copy larger than the layer's store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/Text.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/SweepCommands.h"

namespace tf::test {
namespace {

// The recording played into a fresh document, closed with the end marker; empty when the replay
// ends cleanly and equals the recorded document (its first line, with the active layer, aside).
std::string SweepTextReplayFault(RecordingDocument& a) {
  std::vector<uint8_t> bytes = RecordedBytes(a.Events());
  bytes.push_back(kPcPaper);
  bytes.push_back(kPaperEndMarker);
  HeadlessPlaybackWindow b;
  if (!LoadStreamBytes(b.Paper(), bytes)) return "not loaded";
  CPlayer player(b.Paper(), &b);
  if (player.startLoaded() != kStartPlayStarted) return "does not start";
  if (PlayToEnd(player) != kPlayStepEnded)
    return "the replay stopped at step " + std::to_string(b.Paper().EventMngr()->playStepCount);
  std::vector<std::string> x = Fingerprint(a.Paper()), y = Fingerprint(b.Paper());
  std::string text;
  for (size_t i = 1; i < std::min(x.size(), y.size()); ++i)
    if (x[i] != y[i]) text += "\n  recorded: " + x[i] + "\n  played:   " + y[i];
  return text;
}

int32_t SweepDrawText(RecordingDocument& d, int32_t x, int32_t y, int32_t points) {
  STextJob job;
  job.font.face = kSweepFace;
  job.font.pointSize = points;
  job.font.bold = true;
  job.text = "Tg";
  job.x = x;
  job.y = y;
  return d.Paper().CommitText(d.Flow(), d.stroke, job, false, true);
}

// The text took the opacity of whichever document painted the last stroke: with none (that
// document closed, or another document's replay ended), it was drawn opaque, and its replay at
// the stroke's opacity.
TEST(SweepTextFaults, TextDrawnAfterAnotherDocumentWentAwayReplaysAsRecorded) {
  if (!HaveSweepFace()) GTEST_SKIP() << kSweepFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  PaperTestScope scope;
  RecordingDocument a(80, 50);
  ASSERT_TRUE(a.ok);
  SceneRng rng(5);
  ASSERT_GT(RecordStroke(a, rng, 12), 0);
  {
    // Another document paints a stroke and goes.
    RecordingDocument other(30, 20);
    ASSERT_TRUE(other.ok);
    ASSERT_GT(RecordStroke(other, rng, 5), 0);
  }
  a.stroke.SetColor(0x2050A0u);
  a.stroke.SetOpacity(0.45f);
  ASSERT_GT(SweepDrawText(a, 6, 30, 18), 0);
  EXPECT_EQ(SweepTextReplayFault(a), "");
}

// A turned layer turned back leaves the working copy taller than the store: text drawn across
// the store's bottom edge recorded a channel reaching past the store, which the player refuses,
// so the replay lost the text the recording kept.
TEST(SweepTextFaults, TextOverAWorkingCopyLargerThanTheLayerReplaysAsRecorded) {
  if (!HaveSweepFace()) GTEST_SKIP() << kSweepFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  RecordingDocument a(64, 40);
  ASSERT_TRUE(a.ok);
  TPaper& paper = a.Paper();
  ASSERT_TRUE(paper.RotateLayer90(a.Flow(), 0, true, true));
  SRectWH area{};
  ASSERT_TRUE(paper.Undo(a.Flow(), 0, area));
  a.stroke.SetColor(0x804020u);
  ASSERT_GT(SweepDrawText(a, 4, 44, 22), 0);
  EXPECT_EQ(SweepTextReplayFault(a), "");
}

}  // namespace
}  // namespace tf::test

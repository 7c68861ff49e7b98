// A stroke right after an undo paints what the replay of the recording paints. The working copy
// keeps the size of the largest store it held: a pasted layer larger than the canvas, undone,
// leaves the copy larger than the layer painted next, with the pasted pixels lying beyond that
// layer's store. The replay of the recording never pasted that layer (the undone step is cut out
// of it), so its copy is as large as the layer's store. A watercolour stroke along the layer's
// bottom edge samples around its dabs: what it reads past the store's edge must not tell the
// two documents apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Pastes a layer of width x height (red, opaque) onto a 64x40 canvas, undoes it, then paints a
// stroke of the pen (plain or watercolour) along y on layer 0; the recorded document against
// the replay of its recording.
void ExpectStrokeAfterUndoneWideLayerReplays(const ScenePen& pen, int32_t width, int32_t height, float y) {
  SCOPED_TRACE("pen type " + std::to_string(pen.type) + ", pasted " + std::to_string(width) + "x" +
               std::to_string(height) + ", stroke at y " + std::to_string(y));
  RecordingDocument a(64, 40);
  ASSERT_TRUE(a.ok);
  TPaper& paper = a.Paper();
  TMTC pasted(width, height);
  pasted.FillAll(0xFFE01010u);
  ASSERT_TRUE(paper.AddImageLayer(a.Flow(), pasted, true, "pasted", nullptr));
  SRectWH rect{};
  ASSERT_TRUE(paper.Undo(a.Flow(), paper.GetActiveLayerIndex(), rect));
  ASSERT_EQ(paper.GetLayerCount(), 1);

  SceneRng rng(7);
  SetScenePen(a, pen, 0x3060C0u, rng);
  ASSERT_TRUE(paper.BeginStrokeMngr(a.Flow(), a.stroke, true, 6.0f, y, 0.8f));
  for (int32_t i = 1; i <= 12; ++i)
    ASSERT_TRUE(paper.StrokeToMngr(a.Flow(), a.stroke, true, 0, 6.0f + 4.0f * i, y, 0.8f));
  ASSERT_TRUE(paper.EndStrokeMngr(a.Flow(), a.stroke, true, rect, 0));

  const std::vector<uint8_t> bytes = RecordedBytes(a.Events());
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), bytes));
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  PlayToEnd(player);
  ASSERT_EQ(static_cast<size_t>(b.Paper().EventMngr()->readPos), bytes.size());
  const std::vector<std::string> recorded = Fingerprint(paper);
  const std::vector<std::string> played = Fingerprint(b.Paper());
  EXPECT_EQ(recorded, played) << "recorded:" << Lines(recorded) << "\nplayed:" << Lines(played);
}

TEST(UndoThenStroke, StrokeAlongTheEdgeAfterAnUndoneLargerLayerReplaysAsRecorded) {
  PaperTestScope scope;
  const ScenePen watercolour{kRenderWatercolour, 0, 0, 60, 40, 30, 7.0f};
  const ScenePen fingertip{kRenderFingertip, 0, 0, 0, 0, 0, 6.0f};
  const ScenePen spread{kRenderSpread, 0, 0, 0, 0, 0, 5.0f};
  // Past the bottom edge, past the right edge (a stroke along the bottom reaches the corner).
  for (const ScenePen& pen : {watercolour, fingertip, spread}) {
    ExpectStrokeAfterUndoneWideLayerReplays(pen, 40, 60, 37.0f);
    ExpectStrokeAfterUndoneWideLayerReplays(pen, 90, 50, 38.5f);
  }
}

}  // namespace
}  // namespace tf::test

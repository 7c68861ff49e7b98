// A stroke painting coverage leaves none in the work channel, also where its dabs reach past the
// edge of a layer's store into a working copy larger than the store (a turned layer turned back:
// the copy keeps the size of the largest store it held). Coverage left there read as a stroke's
// when the copy next showed those pixels, and a copy is to hold none between strokes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

TEST(StrokeCoverageBeyondStore, TheStrokeEndClearsAllTheCoverageItPainted) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  struct Case {
    const char* name;
    int32_t engine;
  } cases[] = {{"the stroke manager", 2}, {"the stepping engine's pen", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingDocument d(64, 40);
    ASSERT_TRUE(d.ok);
    TPaper& paper = d.Paper();
    TFlowImage& flow = *d.Flow();
    // Turned and turned back: the store is 64x40 again, and so is the copy (it held 64 rows).
    ASSERT_TRUE(paper.RotateLayer90(&flow, 0, true, true));
    SRectWH area{};
    ASSERT_TRUE(paper.Undo(&flow, 0, area));
    const CBlockVMTC& store = *paper.GetLayer(0)->Store();
    ASSERT_EQ(store.Height(), 40);
    paper.SyncFlowImage(&flow, 0, false);
    ASSERT_EQ(flow.ImageAsHeld().Size(), store.Size());
    // A wide stroke along the bottom edge: its dabs reach rows 40 and below.
    SRectWH rect{};
    if (k.engine == 2) {
      SceneRng rng(7);
      SetScenePen(d, ScenePens()[0], 0x2040C0u, rng);  // a paint pen through the channel
      ASSERT_TRUE(paper.BeginStrokeMngr(&flow, d.stroke, true, 4, 38, 1));
      for (float x = 8; x <= 60; x += 4) paper.StrokeToMngr(&flow, d.stroke, true, 0, x, 38.5f, 1);
      ASSERT_TRUE(paper.EndStrokeMngr(&flow, d.stroke, true, rect, 0));
    } else {
      ASSERT_TRUE(paper.SelectStrokeEngine(1));
      d.stroke.SetPenType(0);
      d.stroke.SetWidth(10);
      d.stroke.SetLayerIndex(0);
      ASSERT_TRUE(paper.StrokeUsesChannel(d.stroke));
      ASSERT_TRUE(paper.BeginStroke(&flow, d.stroke, true, 4, 38, 1));
      for (float x = 8; x <= 60; x += 4) paper.StrokeTo(&flow, d.stroke, true, 0, x, 38.5f, 1);
      ASSERT_TRUE(paper.EndStroke(&flow, d.stroke, true, rect, 0));
    }
    ASSERT_GT(rect.top + rect.height, store.Height()) << "the stroke does not reach past the store";
    // The stroke is in the layer.
    int32_t painted = 0;
    for (int32_t x = 0; x < 64; ++x) painted += store.GetPixel(x, 39) != paper.GetLayer(0)->Store()->GetPixel(x, 0);
    EXPECT_GT(painted, 0);
    TRect covered{};
    EXPECT_FALSE(flow.WorkChannel().GetNonZeroBounds(covered))
        << "coverage left in " << covered.left << "," << covered.top << "-" << covered.right << ","
        << covered.bottom;
  }
}

}  // namespace
}  // namespace tf::test

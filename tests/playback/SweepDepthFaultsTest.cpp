// A fault the wider undo and redo sweep found in the stack's folder depths: a canvas resampled
// without its attributes and without undo (as a replay resamples) set every layer's depth to 0
// behind the stack's back, and the next move of a layer read the old folders from the stack's
// cached depths, moving the layers of a folder that no longer was.
#include <gtest/gtest.h>

#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

TEST(SweepDepthFaults, LayerMovedAfterItsFolderWasResampledAwayMovesAlone) {
  PaperTestScope scope;
  RecordingDocument d(60, 40);
  ASSERT_TRUE(d.ok);
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.AddLayer(d.Flow(), 1, false, true, 255, 3, 40, 60));
  // Layer 1 goes into the folder of layer 0.
  ASSERT_TRUE(paper.ChangeGroupDepth(d.Flow(), 1, false, true));
  ASSERT_EQ(paper.Layers().GetGroupSpan(0, false), 1);
  // Resampled in place, attributes dropped: no folder is left.
  ASSERT_TRUE(paper.ChangeResolutionSampled(d.Flow(), 72, false, false, 48));
  ASSERT_EQ(paper.GetLayer(1)->GroupDepth(), 0);
  EXPECT_EQ(paper.Layers().GetGroupSpan(0, false), 0);
  const int32_t x = paper.GetLayer(1)->offsetX, y = paper.GetLayer(1)->offsetY;
  paper.OffsetLayer(d.Flow(), 0, false, 2, 3);
  EXPECT_EQ(paper.GetLayer(1)->offsetX, x);
  EXPECT_EQ(paper.GetLayer(1)->offsetY, y);
}

}  // namespace
}  // namespace tf::test

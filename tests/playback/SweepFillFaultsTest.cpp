// A fill the undo and redo sweep found leaving something behind when the platform refused its
// pages: the seed fill's coverage stayed in the work channel after the fill took its step back,
// and the next command that reads the channel found it there.
#include <gtest/gtest.h>

#include <string>

#include "paper/PaperTestSupport.h"
#include "platform/AddressSpace.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

// A bucket fill, of the layer and of the composed picture, under every budget of tiles from
// none to enough: refused or done, it leaves no coverage in the work channel.
TEST(SweepFillFaults, BucketFillRefusedUnderACommitBudgetLeavesNoCoverageBehind) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  int32_t refused = 0;
  for (const bool composed : {false, true}) {
    for (int32_t tiles = 0; tiles <= 24; ++tiles) {
      SCOPED_TRACE(std::string(composed ? "composed picture" : "layer") + ", a budget of " + std::to_string(tiles) +
                   " tiles");
      RecordingDocument d(257, 129);
      ASSERT_TRUE(d.ok);
      SceneRng rng(0x5eedf111u);
      SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
      ASSERT_GT(RecordStroke(d, rng, 20), 0);
      scope.host.settings.fillTarget = composed;
      scope.host.settings.fillLimit = 10;
      SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(tiles) * 4096u);
      const bool done = d.Paper().BucketFill(d.Flow(), 0, true, false, true, TPoint{200, 100});
      SetCommitBudget(0);
      refused += done ? 0 : 1;
      TRect covered{};
      EXPECT_FALSE(d.Flow()->WorkChannel().GetNonZeroBounds(covered))
          << "coverage left at " << covered.left << "," << covered.top << " - " << covered.right << ","
          << covered.bottom << (done ? " (the fill done)" : " (the fill refused)");
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tf::test

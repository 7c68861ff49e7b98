// A selection command the wider undo and redo sweep found answering by the store's tiles rather
// than by its pixels: the recording and its replay hold the same pixels in differently committed
// tiles, so the command recorded a step that its replay then refused.
#include <gtest/gtest.h>

#include "document/Mask.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "raster/BlockVCH.h"

namespace tf::test {
namespace {

// Growing or shrinking a selection by one pixel inside its store, where the selection is
// allocated but selects nothing: refused alike, nothing recorded, whether a tile of the store was
// written (holding zeros) or none was.
TEST(SweepSelectionFaults, EmptySelectionGrownOrShrunkInItsStoreIsRefusedWhateverItsTilesHold) {
  PaperTestScope scope;
  for (const bool grow : {false, true}) {
    for (const bool written : {false, true}) {
      SCOPED_TRACE(std::string(grow ? "grow" : "shrink") + (written ? ", a tile written" : ", no tile written"));
      RecordingDocument d(80, 60);
      ASSERT_TRUE(d.ok);
      CMaskData& mask = *d.Paper().GetActiveMask();
      ASSERT_TRUE(mask.createMask(80, 60));
      if (written) {
        mask.Store()->SetPixel(10, 10, 200);
        mask.Store()->SetPixel(10, 10, 0);
      }
      const int32_t steps = d.Events().stepCount();
      EXPECT_FALSE(d.Paper().GrowSelectionOnePixelInStore(d.Flow(), 0, true, grow, -1));
      EXPECT_EQ(d.Events().stepCount(), steps);
    }
  }
}

}  // namespace
}  // namespace tf::test

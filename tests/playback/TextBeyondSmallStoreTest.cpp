// A text on a layer beside the canvas, where another layer's store reaches but the written layer's
// does not: its glyphs put no ink inside the layer, so the text draws and records nothing; inside
// the layer the same text draws and replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/Stroke.h"
#include "paint/Text.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/TextCommit.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

TEST(TextBeyondSmallStore, GlyphsInTheChannelBeyondTheLayersStoreDrawAndRecordNothing) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  if (!HaveTextFace()) GTEST_SKIP() << kTextFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  for (const bool asSelection : {false, true}) {
    SCOPED_TRACE(asSelection ? "as the selection" : "drawn");
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok);
    // Layer 0 moved up and to the left: its store grows beyond the canvas. Layer 1, the one
    // written on, keeps a store of the canvas's size.
    TPaper& p = d.Paper();
    ASSERT_TRUE(p.FillLayer(d.Flow(), 0, true, true, 0xFF3060A0u));
    const int32_t bits = p.GetOffsetOverflow(*p.GetLayer(0), -160, -110);
    ASSERT_TRUE(p.OffsetLayerGrow(d.Flow(), 0, true, -110, -160, bits));
    ASSERT_TRUE(p.AddLayer(d.Flow(), 1, true, true, 255, 3, p.canvasHeight, p.canvasWidth));
    ASSERT_TRUE(p.SetActiveLayer(d.Flow(), 1));
    const CLayerData& layer = *p.GetLayer(1);
    ASSERT_EQ(layer.offsetX, 0);
    ASSERT_EQ(layer.offsetY, 0);
    const int32_t right = layer.StoreWidth(), bottom = layer.StoreHeight();
    if (asSelection) {
      ASSERT_TRUE(p.NewMask(d.Flow(), 0, true, -1));
    }
    ASSERT_GE(p.GetLayer(0)->StoreWidth(), right + 150);
    ASSERT_GE(p.GetLayer(0)->StoreHeight(), bottom + 100);
    const std::vector<std::string> before = Fingerprint(p);
    const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
    const uint8_t enabled = p.selectionEnabled;
    // Right of the store, and below it: beside the canvas, where layer 0's store reaches.
    for (const TPoint at : {TPoint{right + 20, 40}, TPoint{4, bottom + 40}}) {
      SCOPED_TRACE("at " + std::to_string(at.x) + "," + std::to_string(at.y));
      EXPECT_EQ(CommitTextAt(d, "Tinta", 24, asSelection, at), 0);
      EXPECT_EQ(Fingerprint(p), before);
      EXPECT_EQ(p.selectionEnabled, enabled);
      EXPECT_TRUE(RecordedBytes(d.Events()) == bytes) << "the recording changed";
    }
    // Inside the store the same text draws.
    EXPECT_GT(CommitTextAt(d, "Tinta", 24, asSelection, TPoint{4, 30}), 0);
    EXPECT_NE(Fingerprint(p), before);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}

}  // namespace
}  // namespace tf::test

// Strokes of the stepping engine (the older-compatible pens) replay to the pixels they painted,
// with pressure driving the size or not: the recording's player paints with a stroke of its own,
// which must size its dabs from the recorded settings exactly as the live stroke did.
#include <gtest/gtest.h>

#include <string>

#include "document/LayerData.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/SteppingStroke.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// Each case paints on a fresh 200x120 document a filled rectangle, then one stroke of the
// stepping engine: width 12, minimum 25 %.
TEST(OlderEngineStrokeReplay, PressureSizedStrokesOfEveryPenTypeReplayAsPainted) {
  PaperTestScope scope;
  for (uint8_t type = 0; type <= 8; ++type) {
    for (const bool ifSize : {false, true}) {
      SCOPED_TRACE("pen type " + std::to_string(type) + (ifSize ? ", pressure drives size" : ", fixed size"));
      RecordingDocument d(200, 120);
      ASSERT_TRUE(d.ok);
      PaintSteppingStroke(d, type, 12, 25, ifSize, false);
      ExpectSavedRecordingReplays(d.Paper());
    }
  }
}

// The pens whose first point picks up colour (watercolour, fingertip) on a layer moved on the
// canvas: the store lies elsewhere than the canvas, and both roads pick up at the same place.
TEST(OlderEngineStrokeReplay, StrokesOnAMovedLayerReplayAsPainted) {
  PaperTestScope scope;
  for (uint8_t type = 0; type <= 8; ++type) {
    SCOPED_TRACE("pen type " + std::to_string(type));
    RecordingDocument d(200, 120);
    ASSERT_TRUE(d.ok);
    PaintSteppingStroke(d, type, 12, 25, true, true);
    ExpectSavedRecordingReplays(d.Paper());
  }
}

}  // namespace
}  // namespace tf::test

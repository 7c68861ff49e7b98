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
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// A fresh 200x120 document with a filled rectangle, then one stroke of the stepping engine:
// width 12, 31 points with pressure rising from 0.1 to 1.0 across the rectangle's edge.
void PaintOlderStroke(RecordingDocument& d, uint8_t penType, bool ifSize, bool layerMoved) {
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.FillRect(d.Flow(), 0, true, true, TPoint{40, 30}, SPointF{120.0f, 90.0f}));
  if (layerMoved) {
    const int32_t bits = paper.GetOffsetOverflow(*paper.GetLayer(0), 17, -11);
    ASSERT_TRUE(paper.OffsetLayerGrow(d.Flow(), 0, true, -11, 17, bits));
    ASSERT_TRUE(paper.GetLayer(0)->offsetX != 0 || paper.GetLayer(0)->offsetY != 0);
  }
  ASSERT_TRUE(paper.SelectStrokeEngine(1));
  d.stroke.SetPenType(penType);
  d.stroke.SetWidth(12);
  d.stroke.SetMin(25);
  d.stroke.SetIfSize(ifSize);
  d.stroke.SetIfTransparency(false);
  d.stroke.SetEffect(60);
  d.stroke.SetEnv(40);
  d.stroke.SetSpeed(30);
  d.stroke.SetColor(0x2050C0u);
  d.stroke.SetLayerIndex(0);
  constexpr int32_t kPoints = 31;
  // On the moved layer the stroke begins just by the rectangle's corner, where what the first
  // point picks up depends on where in the store it looks.
  const float x0 = layerMoved ? 42.0f : 20.0f, y0 = layerMoved ? 24.0f : 20.0f;
  auto at = [&](int32_t i) {
    return SStrokePoint{x0 + 5.0f * static_cast<float>(i), y0 + 2.5f * static_cast<float>(i),
                        0.1f + 0.9f * static_cast<float>(i) / (kPoints - 1)};
  };
  const SStrokePoint first = at(0);
  ASSERT_TRUE(paper.BeginStroke(d.Flow(), d.stroke, true, first.x, first.y, first.pressure));
  for (int32_t i = 1; i < kPoints; ++i) {
    const SStrokePoint p = at(i);
    paper.StrokeTo(d.Flow(), d.stroke, true, 0, p.x, p.y, p.pressure);
  }
  SRectWH rect{};
  ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, true, rect, 0));
}

TEST(OlderEngineStrokeReplay, PressureSizedStrokesOfEveryPenTypeReplayAsPainted) {
  PaperTestScope scope;
  for (uint8_t type = 0; type <= 8; ++type) {
    for (const bool ifSize : {false, true}) {
      SCOPED_TRACE("pen type " + std::to_string(type) + (ifSize ? ", pressure drives size" : ", fixed size"));
      RecordingDocument d(200, 120);
      ASSERT_TRUE(d.ok);
      PaintOlderStroke(d, type, ifSize, false);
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
    PaintOlderStroke(d, type, true, true);
    ExpectSavedRecordingReplays(d.Paper());
  }
}

}  // namespace
}  // namespace tf::test

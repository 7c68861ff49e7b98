// Strokes of the stepping engine (the older-compatible pens) replay to the pixels they painted,
// with pressure driving the size or not: the recording's player paints with a stroke of its own,
// which must size its dabs from the recorded settings exactly as the live stroke did.
#include <gtest/gtest.h>

#include <string>

#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// A fresh 200x120 document with a filled rectangle, then one stroke of the stepping engine:
// width 12, 31 points with pressure rising from 0.1 to 1.0 across the rectangle's edge.
void PaintOlderStroke(RecordingDocument& d, uint8_t penType, bool ifSize) {
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.FillRect(d.Flow(), 0, true, true, TPoint{40, 30}, SPointF{120.0f, 90.0f}));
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
  auto at = [](int32_t i) {
    return SStrokePoint{20.0f + 5.0f * static_cast<float>(i), 20.0f + 2.5f * static_cast<float>(i),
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
  for (uint8_t type = 0; type <= 6; ++type) {
    for (const bool ifSize : {false, true}) {
      SCOPED_TRACE("pen type " + std::to_string(type) + (ifSize ? ", pressure drives size" : ", fixed size"));
      RecordingDocument d(200, 120);
      ASSERT_TRUE(d.ok);
      PaintOlderStroke(d, type, ifSize);
      ExpectSavedRecordingReplays(d.Paper());
    }
  }
}

}  // namespace
}  // namespace tf::test

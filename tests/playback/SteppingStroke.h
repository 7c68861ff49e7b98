// One stroke of the stepping engine (the older-compatible pens) across a filled rectangle, for the
// tests that pin its pixels or replay its recording.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "playback/PaintedStrokes.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {

// Fills the rectangle (40, 30)-(120, 90) of layer 0, moves the layer by (17, -11) when
// layerMoved, then paints one stroke of the stepping engine: the pen type, width and minimum
// given, 31 points with pressure rising from 0.1 to 1.0 across the rectangle's edge, the size
// following the pressure when ifSize. On the moved layer the stroke begins just by the
// rectangle's corner, where what the first point picks up depends on where in the store it looks.
inline void PaintSteppingStroke(RecordingDocument& d, uint8_t penType, float width, float minimum, bool ifSize,
                                bool layerMoved) {
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.FillRect(d.Flow(), 0, true, true, TPoint{40, 30}, SPointF{120.0f, 90.0f}));
  if (layerMoved) {
    const int32_t bits = paper.GetOffsetOverflow(*paper.GetLayer(0), 17, -11);
    ASSERT_TRUE(paper.OffsetLayerGrow(d.Flow(), 0, true, -11, 17, bits));
    ASSERT_TRUE(paper.GetLayer(0)->offsetX != 0 || paper.GetLayer(0)->offsetY != 0);
  }
  ASSERT_TRUE(paper.SelectStrokeEngine(1));
  UseOlderPen(d.stroke, penType, width, 0x2050C0u, 1.0f, 0);
  d.stroke.SetMin(minimum);
  d.stroke.SetIfSize(ifSize);
  d.stroke.SetIfTransparency(false);
  d.stroke.SetEffect(60);
  d.stroke.SetEnv(40);
  d.stroke.SetSpeed(30);
  constexpr int32_t kPoints = 31;
  const float x0 = layerMoved ? 42.0f : 20.0f, y0 = layerMoved ? 24.0f : 20.0f;
  PaintStrokePoints(d, StrokeAlong(kPoints, [&](int32_t i) {
                      return SStrokePoint{x0 + 5.0f * static_cast<float>(i), y0 + 2.5f * static_cast<float>(i),
                                          0.1f + 0.9f * static_cast<float>(i) / (kPoints - 1)};
                    }));
}

}  // namespace tf::test

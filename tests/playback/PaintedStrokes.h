// Strokes painted into a recording document from their points, through the stroke road of the
// document's engine, for the tests that paint beside other documents and replay what they painted.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {

// The pen of an older engine's stroke: its type, width, colour, opacity and layer.
inline void UseOlderPen(TStroke& stroke, uint8_t type, float width, uint32_t colour, float opacity, int32_t layer) {
  stroke.SetPenType(type);
  stroke.SetWidth(width);
  stroke.SetColor(colour);
  stroke.SetOpacity(opacity);
  stroke.SetLayerIndex(layer);
}

// The points of a stroke: at(i) for i from 0 to count - 1.
inline std::vector<SStrokePoint> StrokeAlong(int32_t count, const std::function<SStrokePoint(int32_t)>& at) {
  std::vector<SStrokePoint> points;
  for (int32_t i = 0; i < count; ++i) points.push_back(at(i));
  return points;
}

// One stroke of the document's stroke through the points: begun at the first, drawn to each of
// the others, ended (the stroke manager's road with the newest engine, else the first engine's),
// recorded when record. between runs before every point after the first and before the end (what
// another document does while the stroke is open).
inline void PaintStrokePoints(RecordingDocument& d, const std::vector<SStrokePoint>& points, bool record = true,
                              const std::function<void()>& between = {}) {
  ASSERT_FALSE(points.empty());
  TPaper& paper = d.Paper();
  const bool manager = paper.engineLevelInUse == 2;
  const SStrokePoint& first = points.front();
  if (manager)
    ASSERT_TRUE(paper.BeginStrokeMngr(d.Flow(), d.stroke, record, first.x, first.y, first.pressure));
  else
    ASSERT_TRUE(paper.BeginStroke(d.Flow(), d.stroke, record, first.x, first.y, first.pressure));
  for (size_t i = 1; i < points.size(); ++i) {
    if (between) between();
    const SStrokePoint& p = points[i];
    if (manager)
      paper.StrokeToMngr(d.Flow(), d.stroke, record, 0, p.x, p.y, p.pressure);
    else
      paper.StrokeTo(d.Flow(), d.stroke, record, 0, p.x, p.y, p.pressure);
  }
  if (between) between();
  SRectWH rect{};
  if (manager)
    ASSERT_TRUE(paper.EndStrokeMngr(d.Flow(), d.stroke, record, rect, 0));
  else
    ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, record, rect, 0));
}

}  // namespace tf::test

// The stepping engine sizes a pressure-driven stroke between the stroke's own minimum (MIN / 100
// of its width) and its width, for every pen type: the watercolour, the blur and the eraser too,
// which once had minimums of their own. Recordings rely on it, so the pixels of such strokes are
// pinned: a stroke with a minimum other than its default paints to a fixed checksum.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// A filled rectangle, then one stroke of the stepping engine: width 14, 31 points with pressure
// rising from 0.1 to 1.0 across the rectangle's edge, the size following the pressure.
void PaintStroke(RecordingDocument& d, uint8_t penType, float minimum) {
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.FillRect(d.Flow(), 0, true, true, TPoint{40, 30}, SPointF{120.0f, 90.0f}));
  ASSERT_TRUE(paper.SelectStrokeEngine(1));
  d.stroke.SetPenType(penType);
  d.stroke.SetWidth(14);
  d.stroke.SetMin(minimum);
  d.stroke.SetIfSize(true);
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

uint64_t LayerChecksum(TPaper& paper, int32_t index) {
  const CBlockVMTC& store = *paper.GetLayer(index)->Store();
  Fnv f;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x) f.Value(store.GetPixel(x, y));
  return f.h;
}

TEST(SteppingEngineMinimum, StrokesSizedFromTheirOwnMinimumPaintTheirPinnedPixels) {
  PaperTestScope scope;
  const struct {
    const char* name;
    uint8_t penType;
    float minimum;
    uint64_t pinned;
  } cases[] = {
      {"watercolour, minimum 70 %", 1, 70.0f, 0x27f01543d0421278ull},
      {"watercolour, minimum 10 %", 1, 10.0f, 0x9dbdad8e5acaca1aull},
      {"blur, minimum 40 %", 2, 40.0f, 0x54898281fb20ee6full},
      {"eraser, minimum 40 %", 3, 40.0f, 0x37dacbbdd2fb858eull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDocument d(200, 120);
    ASSERT_TRUE(d.ok);
    PaintStroke(d, c.penType, c.minimum);
    const uint64_t checksum = LayerChecksum(d.Paper(), 0);
    EXPECT_EQ(checksum, c.pinned) << std::hex << "0x" << checksum;
    // The recording carries the minimum: the replay paints the same pixels.
    ExpectSavedRecordingReplays(d.Paper());
  }
}

}  // namespace
}  // namespace tf::test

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
#include "playback/SteppingStroke.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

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
    // A filled rectangle, then one stroke of width 14, the size following the pressure.
    PaintSteppingStroke(d, c.penType, 14, c.minimum, true, false);
    const uint64_t checksum = LayerChecksum(d.Paper(), 0);
    EXPECT_EQ(checksum, c.pinned) << std::hex << "0x" << checksum;
    // The recording carries the minimum: the replay paints the same pixels.
    ExpectSavedRecordingReplays(d.Paper());
  }
}

}  // namespace
}  // namespace tf::test

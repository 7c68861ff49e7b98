// Keeping a document's writer binding after a point: the binding takes whatever was written
// since it was last kept, through any road that writes the state or the plot hooks, and stays as
// it is when nothing was written.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "paint/PaintFakes.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "raster/ChannelShapes.h"
#include "raster/Drawing.h"

namespace tf {
namespace {

using test::FakeDocument;

void OtherColourWriter(uint32_t* pixel, uint32_t colour, int32_t /*value*/) { *pixel = colour; }
void OtherImageStage(uint32_t* pixel, int32_t, int32_t, int32_t, uint32_t colour) { *pixel = colour; }
void OtherChannelStage1(uint8_t* pixel, int32_t, int32_t, int32_t value, int32_t) {
  *pixel = static_cast<uint8_t>(value);
}
void OtherChannelStage2(uint8_t* pixel, int32_t, int32_t value) { *pixel = static_cast<uint8_t>(value); }
bool OtherDotPlotter(TChannel&, int32_t, int32_t, int32_t, int32_t) { return true; }
void OtherSoftDotPlotter(TMTC&, int32_t, int32_t, uint32_t, int32_t) {}

class WriterBindingKeepTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPixelWriters(); }
  void TearDown() override {
    SetCurrentDrawWindow(nullptr);
    ResetPixelWriters();
  }
};

struct WriteCase {
  std::string name;
  std::function<void(PaintDocument&)> write;
  std::function<bool(const SWriterBinding&)> took;  // the binding holds the write
};

TEST_F(WriterBindingKeepTest, AKeptBindingTakesEveryWriteMadeSinceAndNothingElse) {
  const WriteCase cases[] = {
      {"colour writer", [](PaintDocument&) { SetColourWriter(&OtherColourWriter); },
       [](const SWriterBinding& b) { return b.colourWriter == &OtherColourWriter; }},
      {"image stage", [](PaintDocument&) { SetImageStage1(&OtherImageStage); },
       [](const SWriterBinding& b) { return b.imageStage1 == &OtherImageStage; }},
      {"channel stage 1", [](PaintDocument&) { SetChannelStage1(&OtherChannelStage1); },
       [](const SWriterBinding& b) { return b.channelStage1 == &OtherChannelStage1; }},
      {"channel stage 2", [](PaintDocument&) { SetChannelStage2(&OtherChannelStage2); },
       [](const SWriterBinding& b) { return b.channelStage2 == &OtherChannelStage2; }},
      {"lock", [](PaintDocument&) { SetWriterLock(true); }, [](const SWriterBinding& b) { return b.locked; }},
      {"air map", [](PaintDocument&) { SetAirMap(nullptr, 1, false); },
       [](const SWriterBinding& b) { return b.airMapKind == 1 && b.airMapTable == 1; }},
      {"lightness curve", [](PaintDocument&) { BuildLightnessCurve(2.5f); },
       [](const SWriterBinding& b) { return !b.lightnessStart && b.lightnessK == 2.5f; }},
      {"draw window", [](PaintDocument& other) { SetCurrentDrawWindow(&other); },
       [](const SWriterBinding& b) { return b.window != nullptr; }},
      // The plot hooks are written below the writer state, straight into the raster slots.
      {"channel plot hook", [](PaintDocument&) { SetDotPlotter(&OtherDotPlotter); },
       [](const SWriterBinding& b) { return b.channelPlot == &OtherDotPlotter; }},
      {"image plot hook", [](PaintDocument&) { SetSoftDotPlotter(&OtherSoftDotPlotter); },
       [](const SWriterBinding& b) { return b.imagePlot == &OtherSoftDotPlotter; }},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPixelWriters();
    SetCurrentDrawWindow(nullptr);
    TStroke stroke(2);
    BindStrokeToPaper(stroke, nullptr);
    SWriterBinding binding;
    KeepWriterBinding(binding);
    ASSERT_TRUE(binding.kept);
    ASSERT_FALSE(c.took(binding));
    // Kept again with nothing written between: the same binding, the same mark.
    const uint64_t mark = binding.mark;
    KeepWriterBinding(binding);
    EXPECT_EQ(binding.mark, mark);
    EXPECT_FALSE(c.took(binding));

    FakeDocument other;
    c.write(other);
    EXPECT_NE(WriterMark(), mark);
    KeepWriterBinding(binding);
    EXPECT_TRUE(c.took(binding));
    EXPECT_EQ(binding.mark, WriterMark());
    SetDotPlotter(nullptr);
    SetSoftDotPlotter(nullptr);
  }
}

}  // namespace
}  // namespace tf

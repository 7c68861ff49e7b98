// After a filter the picture is repainted over the selection's bounds in canvas coordinates: a
// layer moved on the canvas (its store offset from the canvas) repaints where its changed pixels
// show, not where they lie in its store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/FilterTestSupport.h"

namespace tf::test {
namespace {

std::vector<uint32_t> DisplayPixels(TPaper& paper) {
  const TMTC& display = paper.DisplayBuffer();
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x) out.push_back(display.GetPixel(x, y));
  return out;
}

TEST(FilterRepaintOffset, TheFilteredSelectionOfAMovedLayerIsRepaintedWhereItShows) {
  FilterTestScope scope;
  struct Case {
    const char* name;
    bool record;  // the runner's own run (its backup taken as it goes) or a run kept whole
    bool select;
  };
  const Case cases[] = {{"a recorded run, a selection", true, true},
                        {"a run over a whole copy, a selection", false, true},
                        {"a recorded run, no selection", true, false}};
  for (const Case& c : cases) {
    for (const TPoint& move : {TPoint{-37, -21}, TPoint{-12, -30}}) {
      SCOPED_TRACE(std::string(c.name) + ", the layer moved by " + std::to_string(move.x) + "," +
                   std::to_string(move.y));
      RecordingDocument d(160, 120);
      ASSERT_TRUE(d.ok);
      TPaper& p = d.Paper();
      ASSERT_TRUE(p.FillLayer(d.Flow(), 0, true, true, 0xFF306090u));
      ASSERT_TRUE(p.AddLayer(d.Flow(), 1, true, true, 255, 3, p.canvasHeight, p.canvasWidth));
      ASSERT_TRUE(p.FillRect(d.Flow(), 1, true, true, TPoint{20, 15}, SPointF{140.0f, 105.0f}));
      const int32_t bits = p.GetOffsetOverflow(*p.GetLayer(1), move.x, move.y);
      ASSERT_TRUE(p.OffsetLayerGrow(d.Flow(), 1, true, move.y, move.x, bits));
      ASSERT_TRUE(p.GetLayer(1)->offsetX != 0 || p.GetLayer(1)->offsetY != 0) << "the layer's store was not offset";
      if (c.select) {
        ASSERT_TRUE(p.SelectRect(d.Flow(), 0, true, 0, TPoint{50, 40}, TPoint{120, 95}));
      }
      ASSERT_TRUE(p.SetActiveLayer(d.Flow(), 1));
      p.RedrawAll(true);
      {
        CFlt4Core core(p, d.Flow(), 1, &InvertProc, c.record);
        ASSERT_TRUE(core.IsValid());
        if (c.record) {
          ASSERT_TRUE(core.Run0(81));
        } else {
          ASSERT_TRUE(core.Execute(nullptr, 0, nullptr));
          RefreshAfterFilter(d.Flow(), p, 1);
        }
      }
      const std::vector<uint32_t> shown = DisplayPixels(p);
      p.RedrawAll(true);
      EXPECT_TRUE(shown == DisplayPixels(p)) << "the picture shown is not the document's";
    }
  }
}

}  // namespace
}  // namespace tf::test

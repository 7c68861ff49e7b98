// A layer added at the index the working copy holds (at the bottom of the stack, under the held
// layer): the copy then holds another layer's store under that index, and the new layer's load
// is put off as an add on top puts it off, rather than read whole at once. What the copy reads
// and what undo restores stay the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/LayerData.h"
#include "paper/FlowImage.h"
#include "paper/PaperTestSupport.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using test::PaperTestScope;

constexpr int32_t kCanvas = 100;
constexpr int32_t kSide = 3000;

// Whether the copy reads as the layer's store, pixel for pixel over the store.
bool CopyReadsAs(TFlowImage& flow, const CBlockVMTC& store) {
  const TMTC& image = flow.Image();
  for (int32_t y = 0; y < store.Height(); y += 7)
    for (int32_t x = 0; x < store.Width(); x += 5)
      if (image.GetPixel(x, y) != store.GetPixel(x, y)) return false;
  return true;
}

TEST(LayerAddBelow, AnAddUnderTheHeldLayerPutsOffItsLoadAsAnAddOnTopDoes) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 16;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
  ASSERT_TRUE(paper.NewDocument("b", &flow, false, false, 72, kCanvas, kCanvas));
  // The bottom layer painted and held by the copy, read whole.
  ASSERT_TRUE(paper.AddLayer(&flow, 0, true, true, 255, 0, kSide, kSide));
  CBlockVMTC& painted = *paper.GetLayer(0)->Store();
  for (int32_t i = 0; i < 500; ++i) ASSERT_TRUE(painted.SetPixel((i * 977) % kSide, (i * 613) % kSide, 0xFF000000u + i));
  paper.CommitFlowImage(&flow, 0, false);
  ASSERT_EQ(flow.layer, 0);
  ASSERT_TRUE(CopyReadsAs(flow, painted));
  ASSERT_FALSE(flow.HasPutOff());

  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int32_t count = paper.GetLayerCount();
    ASSERT_TRUE(paper.AddLayer(&flow, 0, true, true, 255, 0, kSide, kSide));
    ASSERT_EQ(paper.GetLayerCount(), count + 1);
    ASSERT_EQ(paper.GetActiveLayerIndex(), 0);
    const CBlockVMTC& added = *paper.GetLayer(0)->Store();
    // Nothing read yet: the load of the new layer is put off, and nothing of the layer the copy
    // held before under that index is read either.
    EXPECT_TRUE(flow.LoadPutOffFor(0, added));
    EXPECT_EQ(flow.layer, 0);
    EXPECT_EQ(flow.valid, 1);
    EXPECT_EQ(flow.WorkChannel().GetPixel(3, 3), 0);
    // Asked for, the pixels are the new layer's, not those painted under them.
    EXPECT_TRUE(CopyReadsAs(flow, added));
    EXPECT_EQ(flow.Image().GetPixel(0, 0), added.GetPixel(0, 0));
  }
  // The painted layer kept its pixels.
  const int32_t paintedIndex = paper.GetLayerCount() - 2;
  ASSERT_EQ(paper.GetLayer(paintedIndex)->Store(), &painted);
  EXPECT_EQ(painted.GetPixel(977, 613), 0xFF000001u);
  ASSERT_TRUE(paper.AddLayer(&flow, 0, true, true, 255, 0, kSide, kSide));
  // Undo of the add: the layer that was held there before is held again and read whole.
  SRectWH rect{};
  ASSERT_TRUE(paper.Undo(&flow, 0, rect));
  ASSERT_TRUE(paper.SetActiveLayer(&flow, paintedIndex));
  EXPECT_TRUE(CopyReadsAs(flow, painted));
  EXPECT_EQ(flow.Image().GetPixel(977, 613), 0xFF000001u);
}

}  // namespace
}  // namespace tf

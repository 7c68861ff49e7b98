// An ellipse fill leaves the working copy and the layer it painted alike, its last row included
// (the row C.y + E, which the ellipse touches below its exact rectangle): the layer kept a pixel
// less than the copy held, so a later command that read the copy painted otherwise than its
// replay once undo steps had reloaded the copy from the layer.
#include <gtest/gtest.h>

#include <memory>

#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"

namespace tf {
namespace {

using test::PaperTestScope;

// The pixels of layer 1's store that the working copy holds otherwise.
int32_t CopyDiffers(TPaper& paper, TFlowImage& flow) {
  const CBlockVMTC& store = *paper.GetLayer(1)->Store();
  if (flow.layer != 1) return -1;
  const TMTC& copy = flow.Image();
  int32_t differ = 0;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x)
      if (copy.GetPixel(x, y) != store.GetPixel(x, y)) ++differ;
  return differ;
}

TEST(EllipseFillCopy, TheLayerTakesTheLastRowTheCopyWasPainted) {
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "newer ellipse" : "older ellipse");
    ResetPixelWriters();
    PaperTestScope scope;
    scope.host.settings.undoMax = 8;
    auto window = std::make_unique<HeadlessDocumentWindow>();
    TStroke stroke{1};
    window->stroke = &stroke;
    stroke.SetColor(0x000000FFu);
    TPaper& paper = window->Paper();
    TFlowImage* flow = &window->Flow();
    ASSERT_TRUE(paper.NewDocument("t", flow, false, false, 72, 30, 40));
    ASSERT_TRUE(paper.AddLayer(flow, 1, false, true, 255, 0, 30, 40));
    paper.GetLayer(1)->Store()->FillAll(0xFFFFFFFFu);
    paper.SyncFlowImage(flow, 1, true);
    const uint32_t white = paper.GetLayer(1)->Store()->GetPixel(17, 21);
    // From (4, 4) to (30, 20): C.y + E = 21, and the row 21 takes a pixel at column 17.
    ASSERT_TRUE(paper.FillEllipse(flow, 1, true, TPoint{4, 4}, SPointF{30, 20}, newer));
    EXPECT_EQ(CopyDiffers(paper, *flow), 0);
    EXPECT_NE(paper.GetLayer(1)->Store()->GetPixel(17, 21), white);
    // The undo gives the row back as well.
    SRectWH rect{};
    ASSERT_TRUE(paper.Undo(flow, 1, rect));
    EXPECT_EQ(paper.GetLayer(1)->Store()->GetPixel(17, 21), white);
    paper.SyncFlowImage(flow, 1, false);
    EXPECT_EQ(CopyDiffers(paper, *flow), 0);
    window.reset();
    ResetPixelWriters();
  }
}

}  // namespace
}  // namespace tf

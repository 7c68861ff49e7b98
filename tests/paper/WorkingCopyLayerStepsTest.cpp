// The working copy after an undo or redo of a layer step: it reads as the active layer's store,
// and painting written back from it keeps the layer's own pixels. A step that puts another layer
// under the index the copy held (an add below it, the bottom layer deleted or put back) must not
// leave the copy on the store it held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/PaperTestSupport.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using test::PaperTestScope;

constexpr int32_t kCanvas = 64;
// The painted square of each layer: where a 20 x 20 write-back lands.
constexpr SRectWH kSquare{10, 12, 20, 20};

// Paints the square of the layer's store in its own colour, and reads it into the copy.
void PaintSquare(TPaper& paper, TFlowImage& flow, int32_t index, uint32_t colour) {
  CBlockVMTC& store = *paper.GetLayer(index)->Store();
  for (int32_t y = kSquare.top; y < kSquare.top + kSquare.height; ++y)
    for (int32_t x = kSquare.left; x < kSquare.left + kSquare.width; ++x) ASSERT_TRUE(store.SetPixel(x, y, colour));
  if (flow.layer == index) paper.CommitFlowImage(&flow, index, false);
}

// The pixels of the store that differ from the copy, over the store.
int32_t CopyDiffers(TFlowImage& flow, const CBlockVMTC& store) {
  const TMTC& image = flow.Image();
  int32_t differ = 0;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x)
      if (y >= image.Height() || x >= image.Width() || image.GetPixel(x, y) != store.GetPixel(x, y)) ++differ;
  return differ;
}

// A stroke's road over the square of the active layer: the copy loaded for the layer, one pixel
// painted into it, the square written back. The pixels of the square that lost the colour they
// held (all but the one painted over should keep it).
int32_t WriteBackLoses(TPaper& paper, TFlowImage& flow) {
  const int32_t index = paper.GetActiveLayerIndex();
  CBlockVMTC& store = *paper.GetLayer(index)->Store();
  std::vector<uint32_t> before;
  for (int32_t y = kSquare.top; y < kSquare.top + kSquare.height; ++y)
    for (int32_t x = kSquare.left; x < kSquare.left + kSquare.width; ++x) before.push_back(store.GetPixel(x, y));
  paper.SyncFlowImage(&flow, index, false);
  *flow.Image().Pixel(kSquare.left, kSquare.top) = 0xFF123456u;
  paper.SyncFlowRect(&flow, index, true,
                     TRect{kSquare.left, kSquare.top, kSquare.left + kSquare.width, kSquare.top + kSquare.height});
  int32_t lost = 0;
  size_t i = 0;
  for (int32_t y = kSquare.top; y < kSquare.top + kSquare.height; ++y)
    for (int32_t x = kSquare.left; x < kSquare.left + kSquare.width; ++x, ++i)
      if ((x != kSquare.left || y != kSquare.top) && store.GetPixel(x, y) != before[i]) ++lost;
  return lost;
}

struct Case {
  const char* name;
  // Builds the document from one painted layer and runs the layer step (recorded).
  std::function<bool(TPaper&, TFlowImage&)> step;
  int32_t undos = 1;
};

TEST(WorkingCopyLayerSteps, UndoAndRedoOfALayerStepLeaveTheCopyOnTheActiveStore) {
  const Case cases[] = {
      {"a layer added under the held one",
       [](TPaper& paper, TFlowImage& flow) {
         return paper.AddLayer(&flow, 0, true, true, 255, 3, paper.canvasHeight, paper.canvasWidth);
       }},
      {"the bottom layer deleted while the upper one is held",
       [](TPaper& paper, TFlowImage& flow) {
         if (!paper.AddLayer(&flow, 1, true, true, 255, 3, paper.canvasHeight, paper.canvasWidth)) return false;
         PaintSquare(paper, flow, 1, 0xFF00C000u);
         return paper.DeleteLayer(&flow, 0, true);
       }},
      {"the bottom layer deleted while held (the upper one made active)",
       [](TPaper& paper, TFlowImage& flow) {
         if (!paper.AddLayer(&flow, 1, true, true, 255, 3, paper.canvasHeight, paper.canvasWidth)) return false;
         PaintSquare(paper, flow, 1, 0xFF00C000u);
         return paper.SetActiveLayer(&flow, 0) && paper.DeleteLayer(&flow, 0, true);
       }},
      {"a user's session: the bottom layer deleted, the layer above filled, both undone",
       [](TPaper& paper, TFlowImage& flow) {
         if (!paper.AddLayer(&flow, 1, true, true, 255, 3, paper.canvasHeight, paper.canvasWidth)) return false;
         PaintSquare(paper, flow, 1, 0xFF00C000u);
         return paper.SetActiveLayer(&flow, 0) && paper.DeleteLayer(&flow, 0, true) &&
                paper.FillLayer(&flow, 0, true, true, 0xFF0000C0u);
       },
       2},
      {"the held layer moved to the bottom",
       [](TPaper& paper, TFlowImage& flow) {
         if (!paper.AddLayer(&flow, 1, true, true, 255, 3, paper.canvasHeight, paper.canvasWidth)) return false;
         PaintSquare(paper, flow, 1, 0xFF00C000u);
         return paper.MoveLayer(&flow, 1, true, 0);
       }},
  };
  for (const Case& c : cases) {
    for (const bool redo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (redo ? ", then redone" : ", undone"));
      PaperTestScope scope;
      scope.host.settings.undoMax = 16;
      HeadlessDocumentWindow window;
      TStroke stroke(2);
      window.stroke = &stroke;  // the fills paint with it
      TPaper& paper = window.Paper();
      TFlowImage& flow = window.Flow();
      ASSERT_TRUE(paper.NewDocument("w", &flow, false, false, 72, kCanvas, kCanvas));
      PaintSquare(paper, flow, 0, 0xFFC00000u);
      ASSERT_TRUE(c.step(paper, flow));
      // Something reads the copy (the view, a stroke's first dab).
      ASSERT_EQ(CopyDiffers(flow, *paper.GetLayer(paper.GetActiveLayerIndex())->Store()), 0);
      SRectWH rect{};
      for (int32_t k = 0; k < c.undos; ++k) ASSERT_TRUE(paper.Undo(&flow, paper.GetActiveLayerIndex(), rect));
      if (redo) {
        ASSERT_EQ(CopyDiffers(flow, *paper.GetLayer(paper.GetActiveLayerIndex())->Store()), 0);
        ASSERT_TRUE(paper.Redo(&flow, paper.GetActiveLayerIndex(), rect));
      }
      const CLayerData* active = paper.GetLayer(paper.GetActiveLayerIndex());
      ASSERT_NE(active, nullptr);
      EXPECT_EQ(flow.layer, paper.GetActiveLayerIndex());
      EXPECT_EQ(CopyDiffers(flow, *active->Store()), 0);
      EXPECT_EQ(WriteBackLoses(paper, flow), 0);
    }
  }
}

// A load put off for the layer now under the index the copy held (another store) clears the work
// channel, as every load does: coverage left there from the layer held before would be painted
// into the new one by the next fill or stroke that reads it.
TEST(WorkingCopyLayerSteps, AMovedLayersPutOffLoadClearsTheWorkChannel) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
  ASSERT_TRUE(paper.NewDocument("w", &flow, false, false, 72, kCanvas, kCanvas));
  PaintSquare(paper, flow, 0, 0xFFC00000u);
  ASSERT_EQ(CopyDiffers(flow, *paper.GetLayer(0)->Store()), 0);
  // A layer put under the held one behind the copy's back: the copy holds index 0, another store.
  ASSERT_TRUE(paper.AddLayer(nullptr, 0, false, true, 255, 3, kCanvas, kCanvas));
  CBlockVMTC& added = *paper.GetLayer(0)->Store();
  ASSERT_EQ(flow.layer, 0);
  EXPECT_FALSE(flow.Holds(0));
  flow.WorkChannel().Fill(0x5A);
  ASSERT_TRUE(flow.PutOffLoadOfMovedLayer(0, added));
  TRect covered{};
  EXPECT_FALSE(flow.WorkChannel().GetNonZeroBounds(covered))
      << covered.left << "," << covered.top << " - " << covered.right << "," << covered.bottom;
  EXPECT_TRUE(flow.Holds(0));
  EXPECT_EQ(CopyDiffers(flow, added), 0);
}

// The copy holds index 0 from the painted layer's store; a layer is put under it behind the copy's
// back (no copy given to the command), so the index names another store now.
struct MovedUnderCopy {
  MovedUnderCopy() {
    EXPECT_TRUE(paper.NewDocument("w", &flow, false, false, 72, kCanvas, kCanvas));
    PaintSquare(paper, flow, 0, 0xFFC00000u);
    EXPECT_EQ(CopyDiffers(flow, *paper.GetLayer(0)->Store()), 0);
    EXPECT_TRUE(paper.AddLayer(nullptr, 0, false, true, 255, 3, kCanvas, kCanvas));
  }
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
};

// A load of the index asks whether the copy holds that very store, and reads the new one.
TEST(WorkingCopyLayerSteps, ALoadOfAnIndexHeldFromAnotherStoreReadsTheLayersStore) {
  MovedUnderCopy m;
  EXPECT_FALSE(m.flow.Holds(0));
  EXPECT_TRUE(m.paper.SyncFlowImage(&m.flow, 0, false));
  EXPECT_TRUE(m.flow.Holds(0));
  EXPECT_EQ(CopyDiffers(m.flow, *m.paper.GetLayer(0)->Store()), 0);
  EXPECT_EQ(WriteBackLoses(m.paper, m.flow), 0);
}

// A write-back from a copy that does not hold the layer's store writes nothing: the painted
// square of the layer held before does not land in the new layer.
TEST(WorkingCopyLayerSteps, AWriteBackFromACopyOfAnotherStoreWritesNothing) {
  MovedUnderCopy m;
  const CBlockVMTC& added = *m.paper.GetLayer(0)->Store();
  const uint32_t blank = added.GetPixel(kSquare.left + 3, kSquare.top + 3);
  m.paper.SyncFlowRect(&m.flow, 0, true,
                       TRect{kSquare.left, kSquare.top, kSquare.left + kSquare.width, kSquare.top + kSquare.height});
  EXPECT_EQ(added.GetPixel(kSquare.left + 3, kSquare.top + 3), blank);
  m.paper.CommitFlowImage(&m.flow, 0, true);
  EXPECT_EQ(added.GetPixel(kSquare.left + 3, kSquare.top + 3), blank);
  // Read back instead, the copy takes the layer whole.
  m.paper.SyncFlowRect(&m.flow, 0, false, TRect{0, 0, 4, 4});
  EXPECT_TRUE(m.flow.Holds(0));
  EXPECT_EQ(CopyDiffers(m.flow, added), 0);
}

// A put-off load whose store left the document before it was read leaves the copy holding no
// layer (not valid), so that the next load of any layer reads it whole.
TEST(WorkingCopyLayerSteps, APutOffLoadOfAStoreThatLeftTheDocumentLeavesTheCopyInvalid) {
  MovedUnderCopy m;
  ASSERT_TRUE(m.paper.SetActiveLayer(&m.flow, 0));  // the new layer's load, put off
  ASSERT_TRUE(m.flow.LoadPutOffFor(0, *m.paper.GetLayer(0)->Store()));
  ASSERT_TRUE(m.paper.DeleteLayer(nullptr, 0, false));  // freed, never read
  m.flow.Materialise();
  EXPECT_EQ(m.flow.valid, 0);
  EXPECT_FALSE(m.flow.Holds(0));
  EXPECT_TRUE(m.paper.SyncFlowImage(&m.flow, 0, false));
  EXPECT_EQ(CopyDiffers(m.flow, *m.paper.GetLayer(0)->Store()), 0);
}

// An undo or a redo ends with the copy on the active layer's store whatever the step reloaded: an
// opacity step reloads nothing, and the copy held another store under the index before it.
TEST(WorkingCopyLayerSteps, AnUndoThatReloadsNothingStillLeavesTheCopyOnTheActiveStore) {
  MovedUnderCopy m;
  ASSERT_TRUE(m.paper.SetLayerOpacity(0, 100, true));
  ASSERT_FALSE(m.flow.Holds(0));
  SRectWH rect{};
  for (const bool undoing : {true, false}) {
    ASSERT_TRUE(undoing ? m.paper.Undo(&m.flow, 0, rect) : m.paper.Redo(&m.flow, 0, rect));
    EXPECT_TRUE(m.flow.Holds(m.paper.GetActiveLayerIndex())) << (undoing ? "undo" : "redo");
  }
}

}  // namespace
}  // namespace tf

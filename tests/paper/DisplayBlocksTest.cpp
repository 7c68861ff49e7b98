// The display buffer composed where it is read: whatever order compositions are asked for and
// parts are read, given back and composed again, the buffer reads as the compositions written
// at once, in order, into a plain picture; a view, the navigator and the pixels read from it are
// the same bytes; and a view of the whole of a large canvas keeps no more than the budget
// composed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paper/DisplayBlocks.h"
#include "paper/PaperTestSupport.h"
#include "paper/ViewRender.h"
#include "support/TestRng.h"

namespace tf {
namespace {

using test::PaperTestScope;

// Rows of blocks of this width are large enough for their pages to be given back.
constexpr int32_t kW = 2600;
constexpr int32_t kH = 700;

// A document of a few layers with rectangles of colour and transparency, blend modes, an
// offset layer and a hidden one.
void PaintLayers(TPaper& paper) {
  uint32_t seed = 0x1234567u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t i = 1; i < 5; ++i) paper.Layers().AddLayer(kW, kH, true, 255, false, 3);
  const uint8_t modes[] = {0, 1, 3, 5, 9};
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    CLayerData& layer = *paper.GetLayer(i);
    layer.blendMode = modes[i % 5];
    layer.opacity = static_cast<uint8_t>(255 - 30 * i);
    for (int32_t k = 0; k < 12; ++k) {
      SRectWH r{static_cast<int32_t>(next() % kW), static_cast<int32_t>(next() % kH),
                static_cast<int32_t>(50 + next() % 900), static_cast<int32_t>(20 + next() % 300)};
      const uint32_t alpha = k % 3 == 0 ? 0xFFu : next() & 0xFFu;
      layer.Store()->FillRect(r, (alpha << 24) | (next() & 0xFFFFFFu));
    }
  }
  paper.GetLayer(2)->offsetX = 37;
  paper.GetLayer(2)->offsetY = -19;
  paper.GetLayer(3)->visible = 0;
}

// The compositions replayed at once into a plain picture that starts as the buffer does.
struct Eager {
  // The picture starts as the buffer stands.
  explicit Eager(TPaper& p) : paper(p), picture(kW, kH) { picture.CopyAllFrom(0, 0, paper.DisplayBuffer()); }
  void Compose(const SRectWH& rect, bool grid) {
    SComposeSettings settings;
    settings.showCanvasColor = paper.showCanvasColor != 0;
    settings.paperColor = paper.paperColor;
    settings.modernEngine = paper.HasModernEngine();
    settings.grid = SGridSettings{paper.gridVisible != 0, paper.gridStepX, paper.gridStepY, PaperSettings().gridColor};
    ComposeRect(picture, paper.Layers(), settings, rect, grid, SComposeRange{});
    ASSERT_TRUE(paper.ComposeRect(rect, grid));
  }
  // The whole buffer against the picture (composing what it still owes).
  void ExpectSame(const char* step) {
    SCOPED_TRACE(step);
    const TMTC& display = paper.DisplayBuffer();
    for (int32_t y = 0; y < kH; ++y)
      if (std::memcmp(display.Pixel(0, y), picture.Pixel(0, y), size_t{4} * kW) != 0) {
        for (int32_t x = 0; x < kW; ++x)
          if (*display.Pixel(x, y) != *picture.Pixel(x, y)) {
            ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex << *display.Pixel(x, y)
                          << " instead of " << *picture.Pixel(x, y);
            return;
          }
      }
  }
  // A part read alone.
  void ExpectSameRect(const SRectWH& rect) {
    const TMTC& display = paper.DisplayRect(rect);
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
      ASSERT_EQ(0, std::memcmp(display.Pixel(rect.left, y), picture.Pixel(rect.left, y), size_t{4} * rect.width))
          << "row " << y;
  }
  TPaper& paper;
  TMTC picture;
};

struct Document {
  // A budget below the buffer's bytes: it is composed where it is read.
  Document() {
    window.Paper().SetDisplayBudget(int64_t{1} << 20);
    EXPECT_TRUE(window.Paper().NewDocument("t", &window.Flow(), true, false, 72, kH, kW));
    PaintLayers(window.Paper());
    window.clientSize = SSize{400, 300};
  }
  // A view of a small part composes it and gives the other rows back past the budget.
  void ViewAPart() {
    TPaper& paper = window.Paper();
    const TZoomRatio zoom = paper.zoom;
    paper.SetZoomRatio(3, 2);
    EXPECT_TRUE(paper.RenderView());
    EXPECT_FALSE(paper.DisplayBlocks().AllComposed());
    paper.SetZoomRatio(zoom.numerator, zoom.denominator);
  }
  PaperTestScope scope;
  HeadlessDocumentWindow window;
};

// Rows composed from fills alone (a blank document's: their pages mapped, costing nothing) that
// a later composition past the budget covers whole were composed again at once, every page of
// the buffer made its own before anything read it (a picture opened into a large blank document
// composed its whole display). They are noted as stale rows are: composed where read. A
// composition asked for now, or one over part of a block, composes them at once as before.
TEST(DisplayBlocks, RegressionRowsComposedFromFillsAreNotedNotComposedAgainAtOnce) {
  CDisplayBlocks blocks;
  blocks.Reset(1000, 80);
  int64_t composedPixels = 0;
  const auto compose = [&](const SRectWH& r, const SComposeKey&) { composedPixels += int64_t{r.width} * r.height; };
  SComposeKey key;
  blocks.Compose(SRectWH{0, 0, 1000, 80}, key, true, compose, true);
  ASSERT_TRUE(blocks.AllComposed());
  EXPECT_EQ(blocks.ComposedBytes(), 0);  // free
  composedPixels = 0;
  blocks.Compose(SRectWH{0, 0, 1000, 80}, key, false, compose);
  EXPECT_EQ(composedPixels, 0);
  EXPECT_FALSE(blocks.AllComposed());
  // Read in part: that part alone is composed.
  blocks.Ensure(SRectWH{0, 0, 10, 10}, compose);
  EXPECT_GT(composedPixels, 0);
  EXPECT_LE(composedPixels, int64_t{2} * CDisplayBlocks::kBlockWidth * CDisplayBlocks::kBlockHeight);
  blocks.Ensure(SRectWH{0, 0, 1000, 80}, compose);
  EXPECT_TRUE(blocks.AllComposed());
  EXPECT_EQ(composedPixels, 1000 * 80);
  // Asked for now: composed at once.
  blocks.Compose(SRectWH{0, 0, 1000, 80}, key, true, compose, true);
  composedPixels = 0;
  blocks.Compose(SRectWH{0, 0, 1000, 80}, key, true, compose);
  EXPECT_EQ(composedPixels, 1000 * 80);
  EXPECT_TRUE(blocks.AllComposed());
}

// The bookkeeping alone: the cells a composition or a writer changes are unread until read, and
// rows that go are given back in runs of neighbouring rows, a run that cannot go row by row.
TEST(DisplayBlocks, CellsChangedAndRowsGivenBackInRuns) {
  CDisplayBlocks blocks;
  blocks.Reset(1000, 80);  // 16 cells x 10 rows of blocks
  const auto compose = [](const SRectWH&, const SComposeKey&) {};
  ASSERT_EQ(blocks.CellColumns(), 16);
  ASSERT_EQ(blocks.Rows(), 10);
  const auto unread = [&] {
    std::vector<int32_t> cells;
    for (int32_t r = 0; r < blocks.Rows(); ++r)
      for (int32_t c = 0; c < blocks.CellColumns(); ++c)
        if (blocks.Unread(c, r)) cells.push_back(r * 100 + c);
    return cells;
  };
  EXPECT_EQ(unread().size(), size_t{160});  // every cell after Reset
  for (int32_t r = 0; r < blocks.Rows(); ++r)
    for (int32_t c = 0; c < blocks.CellColumns(); ++c) blocks.SetRead(c, r);
  SComposeKey key;
  blocks.Compose(SRectWH{0, 0, 1000, 80}, key, true, compose);
  for (int32_t r = 0; r < blocks.Rows(); ++r)
    for (int32_t c = 0; c < blocks.CellColumns(); ++c) blocks.SetRead(c, r);
  // A composition of (63..64, 15..16) touches two cells in two rows; a writer of one pixel one.
  blocks.Compose(SRectWH{63, 15, 2, 2}, key, false, compose);
  blocks.Write(SRectWH{999, 79, 1, 1}, true, compose);
  EXPECT_EQ(unread(), (std::vector<int32_t>{100, 101, 200, 201, 915}));
  // Giving rows back and composing them again changes nothing.
  std::vector<std::pair<int32_t, int32_t>> calls;
  const auto release = [&](int32_t top, int32_t height) {
    calls.push_back({top, height});
    return height > 8 || top == 0;  // single rows cannot go, but the first
  };
  blocks.Trim(0, 24, 16, release);  // rows 3 and 4 of blocks are kept, row 9 holds a writer's block
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 24}, {40, 32}}));
  blocks.Ensure(SRectWH{0, 0, 1000, 80}, compose);
  EXPECT_EQ(unread(), (std::vector<int32_t>{100, 101, 200, 201, 915}));
  // A run that cannot go is tried row by row; rows that cannot go stay from then on.
  calls.clear();
  const auto rowsOnly = [&](int32_t top, int32_t height) {
    calls.push_back({top, height});
    return height == 8 && top != 8;
  };
  blocks.Trim(0, 0, 0, rowsOnly);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 72}, {0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 8},
                                                             {40, 8}, {48, 8}, {56, 8}, {64, 8}}));
  // Rows 1 and 9 of blocks stay composed.
  EXPECT_EQ(blocks.ComposedBytes(), int64_t{4} * CDisplayBlocks::kBlockWidth * CDisplayBlocks::kBlockHeight * 4);
  // Row 1 is no longer tried.
  calls.clear();
  blocks.Ensure(SRectWH{0, 0, 1000, 80}, compose);
  blocks.Trim(0, 0, 0, rowsOnly);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {16, 56}, {16, 8}, {24, 8}, {32, 8}, {40, 8},
                                                             {48, 8}, {56, 8}, {64, 8}}));
}


TEST(DisplayBlocks, ComposedWhereReadReadsAsEveryCompositionWrittenAtOnce) {
  Document doc;
  TPaper& paper = doc.window.Paper();
  Eager eager(paper);
  eager.Compose(SRectWH{0, 0, kW, kH}, false);
  doc.ViewAPart();
  eager.Compose(SRectWH{0, 0, kW, kH}, false);
  eager.ExpectSameRect(SRectWH{700, 100, 300, 50});
  eager.ExpectSameRect(SRectWH{kW - 5, kH - 3, 5, 3});
  // A grid over a part, another paper colour, then the same parts again.
  paper.gridVisible = 1;
  paper.paperColor = 0x00336699u;
  eager.Compose(SRectWH{650, 90, 1000, 200}, true);
  eager.ExpectSameRect(SRectWH{0, 0, 800, 120});
  // Over transparent white and back: the canvas colour keeps the alpha bytes it finds.
  paper.showCanvasColor = 0;
  eager.Compose(SRectWH{100, 300, 2000, 150}, false);
  paper.showCanvasColor = 1;
  eager.Compose(SRectWH{0, 280, kW, 400}, true);
  eager.Compose(SRectWH{1999, 0, 3, kH}, false);
  eager.ExpectSame("after the compositions");

  // A view of the whole canvas with a small budget gives rows back; they are composed again
  // when read.
  paper.SetDisplayBudget(int64_t{2} << 20);
  eager.Compose(SRectWH{0, 0, kW, kH}, true);
  // A view of a part gives back rows outside it; then the whole canvas in view.
  paper.SetZoomRatio(2, 3);
  ASSERT_TRUE(paper.RenderView());
  EXPECT_FALSE(paper.DisplayBlocks().AllComposed());
  paper.SetZoomRatio(1, 8);
  ASSERT_TRUE(paper.RenderView());
  EXPECT_FALSE(paper.DisplayBlocks().AllComposed());
  EXPECT_LE(paper.DisplayBlocks().ComposedBytes(), (int64_t{2} << 20) + int64_t{kW} * 4 * 200);
  paper.showCanvasColor = 0;
  eager.Compose(SRectWH{300, 10, 900, 600}, false);
  ASSERT_TRUE(paper.RenderView());
  eager.ExpectSame("after the view gave rows back");
}

// The view rendered a band at a time, rows given back behind, against the view rendered from a
// buffer composed whole; for each resampler, both backgrounds and a turned view, a case a test.
struct BandedViewCase {
  const char* name;
  bool smooth, canvasColour;
  int32_t n, d;
  float degrees;
};
class DisplayBlocksViews : public testing::TestWithParam<BandedViewCase> {};

TEST_P(DisplayBlocksViews, AViewInBandsIsTheViewOfTheWholeBuffer) {
  const BandedViewCase& c = GetParam();
  Document doc;
  TPaper& paper = doc.window.Paper();
  doc.window.smoothDrawing = c.smooth;
  paper.showCanvasColor = c.canvasColour ? 1 : 0;
  paper.backgroundPattern = 1;
  paper.SetZoomRatio(c.n, c.d);
  if (c.degrees != 0.0f) {
    paper.SetRotationCenter(kW / 2.0f + 100.0f, kH / 2.0f - 40.0f);
    paper.SetRotationDegrees(c.degrees);
  }
  paper.SetDisplayBudget(int64_t{1} << 20);
  paper.RedrawAll(false);
  doc.ViewAPart();
  paper.RedrawAll(false);
  ASSERT_TRUE(paper.RenderView());
  EXPECT_FALSE(paper.DisplayBlocks().AllComposed());
  TMTC banded(paper.ViewBuffer().Width(), paper.ViewBuffer().Height());
  ASSERT_TRUE(banded.CopyAllFrom(0, 0, paper.ViewBuffer()));
  // A part repainted, as a stroke repaints it.
  paper.PaintRotated(SRectWH{1200, 300, 40, 30});
  paper.SetDisplayBudget(int64_t{1} << 40);
  paper.DisplayBuffer();
  paper.ViewBuffer().FillAll(0x01020304u);
  ASSERT_TRUE(paper.RenderView());
  for (int32_t y = 0; y < banded.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(banded.Pixel(0, y), paper.ViewBuffer().Pixel(0, y), size_t{4} * banded.Width()))
        << "view row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayBlocksViews,
    testing::Values(BandedViewCase{"SmoothOneEighthOverTheCanvasColour", true, true, 1, 8, 0.0f},
                    BandedViewCase{"OneEighthOverTheCanvasColour", false, true, 1, 8, 0.0f},
                    BandedViewCase{"OneEighthOverThePattern", false, false, 1, 8, 0.0f},
                    BandedViewCase{"SmoothThreeSeventhsOverThePattern", true, false, 3, 7, 0.0f},
                    BandedViewCase{"SmoothOneSixthTurned30", true, true, 1, 6, 30.0f},
                    BandedViewCase{"OneFifthTurnedMinus20", false, true, 1, 5, -20.0f},
                    BandedViewCase{"TwoNinthsOverThePatternTurned75", false, false, 2, 9, 75.0f},
                    BandedViewCase{"SmoothTwiceTurned10", true, true, 2, 1, 10.0f}),
    [](const testing::TestParamInfo<BandedViewCase>& info) { return std::string(info.param.name); });

TEST(DisplayBlocks, TheNavigatorInBandsIsTheNavigatorOfTheWholeBuffer) {
  for (const bool canvasColour : {true, false}) {
    Document doc;
    TPaper& paper = doc.window.Paper();
    paper.showCanvasColor = canvasColour ? 1 : 0;
    paper.SetDisplayBudget(int64_t{1} << 20);
    paper.RedrawAll(true);
    doc.ViewAPart();
    paper.RedrawAll(true);
    TMTC* navigator = paper.NavigatorImage();
    ASSERT_NE(navigator, nullptr);
    ASSERT_TRUE(navigator->Resize(173, 61));
    ASSERT_TRUE(paper.UpdateNavigatorRect(SRectWH{0, 0, 173, 61}));
    EXPECT_FALSE(paper.DisplayBlocks().AllComposed());
    TMTC banded(173, 61);
    ASSERT_TRUE(banded.CopyAllFrom(0, 0, *navigator));
    paper.DisplayBuffer();
    navigator->FillAll(0);
    ASSERT_TRUE(paper.UpdateNavigatorRect(SRectWH{0, 0, 173, 61}));
    for (int32_t y = 0; y < 61; ++y)
      ASSERT_EQ(0, std::memcmp(banded.Pixel(0, y), navigator->Pixel(0, y), size_t{4} * 173)) << "row " << y;
  }
}

// Writers other than composing (a stroke's view drawn from the working copy, a grid drawn over,
// a range of layers) find the picture under what they leave, and what they wrote stays.
TEST(DisplayBlocks, WritersFindThePictureAndKeepWhatTheyWrote) {
  Document doc;
  TPaper& paper = doc.window.Paper();
  Eager eager(paper);
  eager.Compose(SRectWH{0, 0, kW, kH}, false);
  paper.gridVisible = 1;
  const SRectWH gridRect{513, 31, 700, 70};
  ASSERT_TRUE(paper.DrawGridRect(gridRect));
  const SGridSettings grid{true, paper.gridStepX, paper.gridStepY, PaperSettings().gridColor};
  DrawGridRect(eager.picture, gridRect, grid, true);
  const SRectWH range{900, 400, 600, 200};
  SComposeSettings settings;
  settings.paperColor = paper.paperColor;
  settings.modernEngine = paper.HasModernEngine();
  ASSERT_TRUE(paper.ComposeLayerRange(range, 2, INT32_MAX, false, false));
  ComposeRect(eager.picture, paper.Layers(), settings, range, false, SComposeRange{2, INT32_MAX, false});
  // Rows given back by a view of the whole canvas never take what the writers left.
  paper.SetDisplayBudget(int64_t{1} << 20);
  paper.SetZoomRatio(1, 8);
  ASSERT_TRUE(paper.RenderView());
  eager.ExpectSame("after the writers and a view");
}

// A painted canvas seen whole keeps a budget's worth composed at most, and reading a pixel
// composes its block, not the canvas.
TEST(DisplayBlocks, AWholeViewOfAPaintedCanvasKeepsTheBudget) {
  Document doc;
  TPaper& paper = doc.window.Paper();
  paper.SetDisplayBudget(int64_t{3} << 20);
  paper.RedrawAll(false);
  doc.ViewAPart();
  paper.SetZoomRatio(1, 8);
  paper.RedrawAll(false);
  ASSERT_TRUE(paper.RenderView());
  EXPECT_LE(paper.DisplayBlocks().ComposedBytes(), int64_t{3} << 20);
  EXPECT_GT(paper.DisplayBlocks().StaleBlocks(), 0);
  // Reading one pixel composes its block only.
  const int64_t before = paper.DisplayBlocks().ComposedBytes();
  paper.DisplayAt(kW - 1, 0);
  EXPECT_LE(paper.DisplayBlocks().ComposedBytes(),
            before + int64_t{4} * CDisplayBlocks::kBlockWidth * CDisplayBlocks::kBlockHeight);
}

}  // namespace
}  // namespace tf

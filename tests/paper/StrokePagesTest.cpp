// A stroke across a large blank document and the navigator after it: the pages they touch are
// about the pages the stroke paints, and every picture is what it was when the pages were read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "paper/ViewRender.h"
#include "platform/PageBlock.h"
#include "raster/Drawing.h"
#include "support/TestRng.h"

namespace tf {
namespace {

using test::PaperTestScope;

// Resident bytes of a picture's block (its pages present in the page table, its own or shared
// pages mapped in); -1 when the page table cannot be read.
int64_t ResidentBytesOf(const CDibCore& image) {
  int64_t own = 0, shared = 0;
  if (!ResidentPageBytes(image.Bits(), static_cast<size_t>(image.GetImageSize()), own, shared)) return -1;
  return own + shared;
}

// A display buffer as the document makes it: a page block taking lazy fills.
std::unique_ptr<TMTC> LazyPicture(int32_t width, int32_t height) {
  PageBlockScope pages;
  auto picture = std::make_unique<TMTC>(width, height);
  if (!picture->IsValid() || !SetPageBlockLazyFills(picture->Bits(), true)) return nullptr;
  return picture;
}

std::unique_ptr<TMTC> PlainCopy(const TMTC& source) {
  auto copy = std::make_unique<TMTC>(source.Width(), source.Height());
  for (int32_t y = 0; y < source.Height(); ++y)
    std::memcpy(copy->Pixel(0, y), source.Pixel(0, y), size_t{4} * static_cast<size_t>(source.Width()));
  return copy;
}

// The navigator over pages that hold fills, pages written and pages across both: what the box
// average gives reading every pixel, for boxes that run past the far edges too.
TEST(StrokePages, TheNavigatorOverMappedPagesIsTheBoxAverageOfThePixels) {
  PaperTestScope scope;
  constexpr int32_t kW = 2999, kH = 1501;
  std::unique_ptr<TMTC> lazy = LazyPicture(kW, kH);
  ASSERT_TRUE(lazy != nullptr);
  SRectWH all{0, 0, kW, kH};
  ASSERT_TRUE(lazy->FillRect(all, 0xFFFFFFFFu));
  SRectWH band{0, 500, kW, 400};
  ASSERT_TRUE(lazy->FillRect(band, 0x80336699u));
  test::XorShiftRng rng(0x5EEDu);
  for (int32_t i = 0; i < 300; ++i) {
    const int32_t x = static_cast<int32_t>(rng.Next() % kW), y = static_cast<int32_t>(rng.Next() % kH);
    *lazy->Pixel(x, y) = static_cast<uint32_t>(rng.Next());
  }
  for (int32_t y = 1000; y < 1004; ++y) std::memset(lazy->Pixel(0, y), 0x41, size_t{4} * kW);
  ASSERT_TRUE(PagePatterns(lazy->Bits(), size_t{4} * kW * kH).Any());
  std::unique_ptr<TMTC> plain = PlainCopy(*lazy);
  const struct {
    int32_t width, height;
    SRectWH rect;
  } cases[] = {{200, 100, {0, 0, 200, 100}}, {173, 211, {0, 0, 173, 211}}, {200, 100, {37, 20, 50, 41}},
               {64, 64, {-5, -5, 300, 300}}, {3100, 1600, {0, 0, 3100, 1600}}};
  for (const auto& c : cases) {
    TMTC ours(c.width, c.height), reference(c.width, c.height);
    ours.FillAll(0x12345678u);
    reference.FillAll(0x12345678u);
    ASSERT_TRUE(UpdateNavigatorRect(ours, *lazy, c.rect, true, false));
    ASSERT_TRUE(BoxScaleTo(*plain, reference, c.rect.left, c.rect.top, c.rect.width, c.rect.height));
    for (int32_t y = 0; y < c.height; ++y)
      ASSERT_EQ(std::memcmp(ours.Pixel(0, y), reference.Pixel(0, y), size_t{4} * c.width), 0)
          << c.width << "x" << c.height << " row " << y;
  }
}

// One stroke across a blank document shown whole: its dabs, the composing of its rectangles, the
// view's updates around them, the merge and the navigator bring in about the pages the stroke
// paints (a page a row of the working copy and of the display for a stroke crossing rows), not
// the runs of the fill's shared pages a first read maps around each. The layer is what the
// same stroke paints into a working copy of plain memory.
TEST(StrokePages, AStrokeAcrossABlankDocumentBringsInAboutThePagesItPaints) {
  PaperTestScope scope;
  ResetPixelWriters();
  constexpr int32_t kWidth = 8192, kHeight = 2048;
  HeadlessDocumentWindow window;
  TStroke stroke(2);
  CPenRender renderer(&stroke);
  window.stroke = &stroke;
  window.penRender = &renderer;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kHeight, kWidth));
  window.clientSize = SSize{800, 600};
  paper.SetZoomRatio(1, 11);
  paper.RedrawAll(false);
  ASSERT_TRUE(paper.RenderView());
  ASSERT_TRUE(paper.NavigatorImage() != nullptr && paper.NavigatorImage()->Resize(150, 150));
  paper.UpdateNavigatorRect(SRectWH{0, 0, 150, 150});
  ASSERT_TRUE(paper.CreateStrokeMngr());
  stroke.SetColor(0x00204080u);
  test::UsePlainRoundNib(paper, renderer, 12.0f);
  TFlowImage* flow = &window.Flow();
  const auto resident = [&] { return ResidentBytesOf(paper.DisplayPixels()) + ResidentBytesOf(window.Flow().Image()); };
  const int64_t before = resident();
  if (ResidentBytesOf(paper.DisplayPixels()) < 0) GTEST_SKIP() << "no /proc/self/pagemap";
  // Up and down across the document: every row of the band is crossed twice.
  constexpr int32_t kPoints = 800;
  for (int32_t i = 0; i < kPoints; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(kPoints - 1);
    const float x = 40.0f + t * static_cast<float>(kWidth - 80);
    const float y = 1024.0f + 700.0f * std::sin(t * 6.2831853f);
    if (i == 0)
      ASSERT_TRUE(paper.BeginStrokeMngr(flow, stroke, false, x, y, 0.8f));
    else
      paper.StrokeToMngr(flow, stroke, false, 0, x, y, 0.8f);
  }
  SRectWH rect{};
  ASSERT_TRUE(paper.EndStrokeMngr(flow, stroke, false, rect, 0));
  paper.UpdateThumbnailsRect(false, paper.GetActiveLayerIndex(), rect);
  const int64_t after = resident();
  // The stroke's rectangle spans 1400 rows of 8 pages in the working copy and the display
  // (88 MB); the stroke crosses each row twice, a page or two a crossing. Reading the pictures
  // over the rectangle brings it all in.
  const int64_t rectangle = int64_t{2} * 1424 * kWidth * 4;
  EXPECT_LT(after - before, rectangle * 2 / 5) << "the pictures' resident bytes grew by " << (after - before);

  // The layer holds exactly what the working copy holds.
  TMTC layer(kWidth, kHeight);
  ASSERT_TRUE(paper.GetLayer(0)->Store()->CopyAllToImage(layer, 0, 0, 255, false));
  for (int32_t y = 0; y < kHeight; ++y)
    ASSERT_EQ(std::memcmp(layer.Pixel(0, y), flow->Image().Pixel(0, y), size_t{4} * kWidth), 0) << "row " << y;
}

}  // namespace
}  // namespace tf

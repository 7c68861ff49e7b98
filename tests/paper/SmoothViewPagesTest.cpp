// The smooth view over a display buffer whose pages hold fills: squares of the view whose source
// lies on pages known to hold one value read a one-row picture of it instead of the buffer. The
// view must be byte for byte what the resampler gives reading the buffer itself, and a blank
// buffer seen whole must not be brought into memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "paper/ViewRender.h"
#include "platform/PageBlock.h"
#include "raster/Composite.h"
#include "raster/ScaleImage.h"
#include "support/ProcessMemory.h"
#include "support/TestRng.h"

namespace tf {
namespace {

using test::PaperTestScope;

constexpr int32_t kSmoothW = 3000;
constexpr int32_t kSmoothH = 2000;
constexpr int32_t kSmoothClientW = 640;
constexpr int32_t kSmoothClientH = 400;

// A display buffer as the document makes it: a page block taking lazy fills.
std::unique_ptr<TMTC> LazySmoothSource(int32_t width, int32_t height) {
  PageBlockScope pages;
  auto picture = std::make_unique<TMTC>(width, height);
  if (!picture->IsValid() || !SetPageBlockLazyFills(picture->Bits(), true)) return nullptr;
  return picture;
}

// A heap copy (below the page-block size): the buffer as plain written memory.
std::unique_ptr<TMTC> PlainSmoothSource(const TMTC& source) {
  auto copy = std::make_unique<TMTC>(source.Width(), source.Height());
  for (int32_t y = 0; y < source.Height(); ++y)
    std::memcpy(copy->Pixel(0, y), source.Pixel(0, y), size_t{4} * static_cast<size_t>(source.Width()));
  return copy;
}

struct SmoothPagesCase {
  float zoom;
  float degrees;
  TPoint centre;
  bool canvasColour;
  bool pattern;
};

SViewGeometry SmoothPagesGeometry(const SmoothPagesCase& c) {
  SViewGeometry view;
  view.zoomNumerator = 1;
  view.zoomDenominator = 1;
  view.angle = c.degrees * 3.14159265f / 180.0f;
  view.sine = std::sin(view.angle);
  view.cosine = std::cos(view.angle);
  view.clientWidth = kSmoothClientW;
  view.clientHeight = kSmoothClientH;
  return view;
}

// The view through RenderRotatedSmooth and through the resampler reading the plain copy whole
// (what the view read before), over the destination rectangle; both views start alike. The plain
// copy is made once: the renderings only read the buffer.
void ExpectSameSmoothView(TMTC& lazy, TMTC& plain, const SmoothPagesCase& c, const SRectWH& rect) {
  SViewGeometry view = SmoothPagesGeometry(c);
  // SViewGeometry's zoom is a ratio; the zoom of the case is set through a large denominator.
  view.zoomDenominator = 100000;
  view.zoomNumerator = static_cast<int32_t>(c.zoom * 100000.0f);
  TMTC ours(kSmoothClientW, kSmoothClientH), reference(kSmoothClientW, kSmoothClientH);
  ours.FillAll(0x12345678u);
  reference.FillAll(0x12345678u);
  CScaleImageTMTC scaler(&lazy, &ours), plainScaler(&plain, &reference);
  ASSERT_TRUE(RenderRotatedSmooth(ours, lazy, scaler, rect, c.centre, view, c.canvasColour, c.pattern, 0x00808080u));
  const SFlattenBackground bg = ViewBackground(c.canvasColour, c.pattern);
  ASSERT_TRUE(ScaleRotateInto(reference, plain, plainScaler, c.centre, rect, view.angle, view.Zoom(), 0x00808080u,
                              &bg));
  for (int32_t y = 0; y < kSmoothClientH; ++y) {
    if (std::memcmp(ours.Pixel(0, y), reference.Pixel(0, y), size_t{4} * kSmoothClientW) == 0) continue;
    for (int32_t x = 0; x < kSmoothClientW; ++x)
      if (ours.GetPixel(x, y) != reference.GetPixel(x, y)) {
        ADD_FAILURE() << "zoom " << c.zoom << " angle " << c.degrees << " first difference at " << x << "," << y
                      << ": " << std::hex << ours.GetPixel(x, y) << " instead of " << reference.GetPixel(x, y);
        return;
      }
  }
  // The resampler stays bound to the buffer, as one whole rendering leaves it.
  EXPECT_EQ(scaler.GetSourceSize().width, lazy.Width());
}

TEST(SmoothViewPages, TheViewOverMappedAndWrittenPagesIsTheViewOfTheWrittenBuffer) {
  PaperTestScope scope;
  InitCompositeTables();
  std::unique_ptr<TMTC> lazy = LazySmoothSource(kSmoothW, kSmoothH);
  ASSERT_TRUE(lazy != nullptr);
  // Three fills mapped in bands, then written pixels and rows over them: squares of one value,
  // of two values, of written pages, and squares that straddle them.
  SRectWH all{0, 0, kSmoothW, kSmoothH};
  ASSERT_TRUE(lazy->FillRect(all, 0x00FFFFFFu));
  SRectWH band{0, 600, kSmoothW, 500};
  ASSERT_TRUE(lazy->FillRect(band, 0x80336699u));
  SRectWH band2{0, 1500, kSmoothW, 300};
  ASSERT_TRUE(lazy->FillRect(band2, 0xFF102030u));
  test::XorShiftRng rng(0x5EEDu);
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t x = static_cast<int32_t>(rng.Next() % kSmoothW), y = static_cast<int32_t>(rng.Next() % kSmoothH);
    *lazy->Pixel(x, y) = static_cast<uint32_t>(rng.Next());
  }
  for (int32_t y = 1200; y < 1210; ++y) std::memset(lazy->Pixel(0, y), 0x41, size_t{4} * kSmoothW);
  ASSERT_TRUE(PagePatterns(lazy->Bits(), size_t{4} * kSmoothW * kSmoothH).Any());

  const SmoothPagesCase cases[] = {
      {0.2f, 0.0f, TPoint{1500, 1000}, true, false},    // the whole canvas, unturned
      {0.2f, 0.0f, TPoint{1600, 1000}, false, true},    // over the checker
      {0.21f, 0.0f, TPoint{2900, 100}, false, false},   // past two edges, over white
      {0.5f, 0.0f, TPoint{700, 1300}, true, false},
      {1.0f / 3.0f, 30.0f, TPoint{1500, 1000}, true, false},  // turned
      {0.25f, -90.0f, TPoint{1500, 900}, false, true},
      {1.5f, 0.0f, TPoint{300, 650}, true, false},      // magnified: two taps an axis
      {3.0f, 12.5f, TPoint{1000, 1500}, false, true},
      {0.0625f, 0.0f, TPoint{-3000, 1000}, true, false},  // most of the view outside the canvas
  };
  const SRectWH rects[] = {{0, 0, kSmoothClientW, kSmoothClientH}, {37, 11, 203, 301}, {-20, -20, 100, 50}};
  const std::unique_ptr<TMTC> plain = PlainSmoothSource(*lazy);
  for (const SmoothPagesCase& c : cases)
    for (const SRectWH& rect : rects) ExpectSameSmoothView(*lazy, *plain, c, rect);
}

TEST(SmoothViewPages, ABlankLargeDocumentSeenWholeIsNotBroughtIntoMemory) {
  PaperTestScope scope;
  const int64_t rssBefore = test::ProcessResidentBytes();
  if (rssBefore < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
  constexpr int32_t kSide = 4096;
  const int64_t displayBytes = int64_t{4} * kSide * kSide;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kSide, kSide));
  window.clientSize = SSize{kSmoothClientW, kSmoothClientH};
  paper.SetZoomRatio(1, 11);
  paper.RedrawAll(false);
  const int64_t composed = test::ProcessResidentBytes();
  ASSERT_TRUE(paper.RenderView());
  const int64_t shown = test::ProcessResidentBytes();
  // Reading the buffer would bring in every page of it (64 MB).
  EXPECT_LT(shown - composed, displayBytes / 8);

  // What the window shows is what the resampler makes of the buffer written out in full.
  std::unique_ptr<TMTC> plain = PlainSmoothSource(paper.DisplayBuffer());
  TMTC reference(kSmoothClientW, kSmoothClientH);
  CScaleImageTMTC scaler(plain.get(), &reference);
  TPoint centre;
  paper.GetViewCenter(kSmoothClientW, kSmoothClientH, centre.x, centre.y);
  const SFlattenBackground bg = ViewBackground(true, false);
  ASSERT_TRUE(ScaleRotateInto(reference, *plain, scaler, centre, SRectWH{0, 0, kSmoothClientW, kSmoothClientH}, 0.0f,
                              paper.GetZoom(), GetViewOutsideColour(), &bg));
  TMTC& view = paper.ViewBuffer();
  ASSERT_EQ(view.Width(), kSmoothClientW);
  for (int32_t y = 0; y < kSmoothClientH; ++y)
    ASSERT_EQ(std::memcmp(view.Pixel(0, y), reference.Pixel(0, y), size_t{4} * kSmoothClientW), 0) << "row " << y;
}

}  // namespace
}  // namespace tf

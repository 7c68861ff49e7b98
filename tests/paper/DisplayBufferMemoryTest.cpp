// The display buffer of a large document: what composing leaves at the background costs no pages
// of the process's own, and every byte reads as a picture composed by writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paper/PaperTestSupport.h"
#include "paper/ViewRender.h"
#include "platform/PageBlock.h"
#include "support/ProcessMemory.h"

namespace tf {
namespace {

using test::PaperTestScope;

// A page block an earlier test freed is kept for the next block of its size with the pages the
// process owns already (written zero), and a display made from it writes them rather than map
// its background: what a fresh document costs and maps shows only on fresh blocks. Each test
// starts with none kept.
class DisplayBufferMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKeptPageBlockBytes(0);
    SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
  }
};

constexpr int32_t kDisplayWidth = 4096;
constexpr int32_t kDisplayHeight = 2600;
constexpr int64_t kDisplayBytes = int64_t{4} * kDisplayWidth * kDisplayHeight;


// The document's composing, replayed into a plain picture on the heap that starts as the display
// buffer starts (every byte zero): what the display buffer must read as.
struct PlainComposing {
  explicit PlainComposing(TPaper& p) : paper(p), picture(kDisplayWidth, kDisplayHeight) { picture.FillAll(0); }
  void Compose(const SRectWH& rect) {
    SComposeSettings settings;
    settings.showCanvasColor = paper.showCanvasColor != 0;
    settings.paperColor = paper.paperColor;
    settings.modernEngine = paper.HasModernEngine();
    ASSERT_TRUE(ComposeRect(picture, paper.Layers(), settings, rect, false, SComposeRange{}));
  }
  bool Matches() {
    TMTC& display = paper.DisplayBuffer();
    for (int32_t y = 0; y < kDisplayHeight; ++y)
      if (std::memcmp(display.Pixel(0, y), picture.Pixel(0, y), size_t{4} * kDisplayWidth) != 0) {
        for (int32_t x = 0; x < kDisplayWidth; ++x)
          if (*display.Pixel(x, y) != *picture.Pixel(x, y)) {
            ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex << *display.Pixel(x, y)
                          << " instead of " << *picture.Pixel(x, y);
            break;
          }
        return false;
      }
    return true;
  }
  TPaper& paper;
  TMTC picture;
};

TEST_F(DisplayBufferMemory, ABlankLargeDocumentComposesWithoutPagesOfItsOwnAndReadsAsWritten) {
  for (const bool canvasColour : {true, false}) {
    SCOPED_TRACE(canvasColour);
    PaperTestScope scope;
    HeadlessDocumentWindow window;
    TPaper& paper = window.Paper();
    PlainComposing reference(paper);
    const int64_t before = test::ProcessAnonymousBytes();
    if (before < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
    ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kDisplayHeight, kDisplayWidth));
    paper.showCanvasColor = canvasColour ? 1 : 0;
    paper.StorePaperColor(0x00336699u);
    const SRectWH whole{0, 0, kDisplayWidth, kDisplayHeight};
    paper.RedrawAll(false);
    const int64_t composed = test::ProcessAnonymousBytes();
    reference.Compose(whole);
    // The layer's store, working copy and channel cost nothing either while blank. (Without the
    // canvas colour every layer piece is combined into the picture, which writes it.)
    if (canvasColour) {
      EXPECT_LT(composed, before + kDisplayBytes / 8);
    }
    EXPECT_TRUE(reference.Matches());

    // Painted pixels, a recomposed rectangle, another paper colour over what was written and
    // what was mapped, and the canvas colour switched: each composed as the plain picture is.
    CBlockVMTC& store = *paper.GetLayer(0)->Store();
    for (int32_t i = 0; i < 300; ++i)
      store.SetPixel((i * 977) % kDisplayWidth, (i * 613) % kDisplayHeight, 0x80000000u + static_cast<uint32_t>(i) * 4099u);
    paper.RedrawAll(false);
    reference.Compose(whole);
    EXPECT_TRUE(reference.Matches());
    const SRectWH part{100, 200, 1500, 700};
    paper.StorePaperColor(0x00102030u);
    paper.ComposeRect(part, false);
    reference.Compose(part);
    EXPECT_TRUE(reference.Matches());
    paper.RedrawAll(false);
    reference.Compose(whole);
    EXPECT_TRUE(reference.Matches());
    for (int32_t y = 1000; y < 1010; ++y) {  // the display buffer's rows run bottom-up
      std::memset(paper.DisplayBuffer().Pixel(0, y), 0x77, size_t{4} * kDisplayWidth);
      std::memset(reference.picture.Pixel(0, y), 0x77, size_t{4} * kDisplayWidth);
    }
    paper.showCanvasColor = canvasColour ? 0 : 1;
    paper.RedrawAll(false);
    reference.Compose(whole);
    EXPECT_TRUE(reference.Matches());
  }
}

// Over the checker every layer is blended into the picture; a blank layer over rows that still
// hold a mapped fill is passed over when its blend gives the fill back. A stack of blank,
// painted, offset, dissolving and hidden layers in several modes composes as the plain picture
// does, and a blank transparent document costs no pages of its own.
TEST_F(DisplayBufferMemory, RegressionATransparentCanvasComposedOverTheCheckerWroteTheWholeBuffer) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  PlainComposing reference(paper);
  const int64_t before = test::ProcessAnonymousBytes();
  if (before < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
  ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kDisplayHeight, kDisplayWidth));
  paper.showCanvasColor = 0;
  paper.backgroundPattern = 1;
  const SRectWH whole{0, 0, kDisplayWidth, kDisplayHeight};
  paper.RedrawAll(false);
  const int64_t composed = test::ProcessAnonymousBytes();
  EXPECT_LT(composed, before + kDisplayBytes / 8);
  reference.Compose(whole);
  EXPECT_TRUE(reference.Matches());

  // Layers over the first: blank ones in several modes and opacities, a blank one whose store
  // is smaller and moved, painted ones, a dissolving one and a hidden one.
  const uint8_t modes[] = {3, 0, 5, 9, 14, 21};
  for (size_t i = 0; i < sizeof modes; ++i)
    ASSERT_GE(paper.Layers().AddLayer(kDisplayWidth, kDisplayHeight, true, static_cast<uint8_t>(255 - 30 * i), false,
                                      modes[i]),
              0);
  ASSERT_GE(paper.Layers().AddLayer(1000, 700, true, 200, false, 3), 0);
  CLayerData* moved = paper.GetLayer(paper.GetLayerCount() - 1);
  moved->offsetX = -300;
  moved->offsetY = -900;
  CBlockVMTC& painted = *paper.GetLayer(2)->Store();
  for (int32_t i = 0; i < 500; ++i)
    painted.SetPixel((i * 977) % kDisplayWidth, (i * 613) % kDisplayHeight, 0x40000000u * (i % 4) + i * 7919u);
  SRectWH band{0, 1200, kDisplayWidth, 64};
  paper.GetLayer(4)->Store()->FillRect(band, 0x80FF0000u);
  paper.GetLayer(5)->dissolve = 1;
  paper.GetLayer(5)->Store()->SetPixel(10, 10, 0xFF00FF00u);
  paper.GetLayer(6)->visible = 0;
  paper.GetLayer(6)->Store()->SetPixel(20, 20, 0xFF0000FFu);
  paper.RedrawAll(false);
  reference.Compose(whole);
  EXPECT_TRUE(reference.Matches());
  for (const SRectWH part : {SRectWH{100, 200, 1500, 700}, SRectWH{0, 1100, kDisplayWidth, 300},
                             SRectWH{4000, 2500, 96, 100}}) {
    paper.ComposeRect(part, false);
    reference.Compose(part);
    EXPECT_TRUE(reference.Matches());
  }
}

// A layer of one opaque colour keeps that colour as the fill of its tiles. Loading it into the
// working copy and composing it mapped the colour only where the store's own fill was; now the
// colour most tiles hold is mapped, and the display takes the layer's one value over whole rows
// the same way. Both read as the plain copy and the plain composing write them.
TEST_F(DisplayBufferMemory, RegressionALayerOfOneColourWasWrittenOutInTheWorkingCopyAndTheDisplay) {
  for (const bool canvasColour : {true, false}) {
    SCOPED_TRACE(canvasColour);
    PaperTestScope scope;
    HeadlessDocumentWindow window;
    TPaper& paper = window.Paper();
    PlainComposing reference(paper);
    TMTC plainCopy(kDisplayWidth, kDisplayHeight);
    ASSERT_TRUE(plainCopy.IsValid());
    const int64_t before = test::ProcessAnonymousBytes();
    if (before < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
    ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kDisplayHeight, kDisplayWidth));
    paper.showCanvasColor = canvasColour ? 1 : 0;
    CBlockVMTC& store = *paper.GetLayer(0)->Store();
    SRectWH all{0, 0, kDisplayWidth, kDisplayHeight};
    ASSERT_TRUE(store.FillRect(all, 0xFF336699u));
    // A few tiles of other values: painted pixels and a band of another fill.
    SRectWH band{0, 640, kDisplayWidth, 64};
    ASSERT_TRUE(store.FillRect(band, 0x80102030u));
    // (Each painted tile costs the pages of its 32 rows in both flat pictures.)
    for (int32_t i = 0; i < 12; ++i)
      store.SetPixel((i * 977) % kDisplayWidth, (i * 613) % kDisplayHeight, 0xC0000000u + static_cast<uint32_t>(i) * 4099u);
    store.Compact();
    ASSERT_TRUE(paper.SyncFlowImage(&window.Flow(), 0, true));
    paper.RedrawAll(false);
    const int64_t after = test::ProcessAnonymousBytes();
    // Written out, the working copy and the display would cost twice kDisplayBytes; the painted
    // tiles' rows and the band cost a few MB.
    EXPECT_LT(after, before + kDisplayBytes / 2);

    store.CopyAllToImage(plainCopy, 0, 0, 255, false);
    const TMTC& copy = window.Flow().Image();
    for (int32_t y = 0; y < kDisplayHeight; ++y)
      ASSERT_EQ(std::memcmp(copy.Pixel(0, y), plainCopy.Pixel(0, y), size_t{4} * kDisplayWidth), 0) << "row " << y;
    reference.Compose(SRectWH{0, 0, kDisplayWidth, kDisplayHeight});
    EXPECT_TRUE(reference.Matches());
  }
}

TEST_F(DisplayBufferMemory, RecomposingABlankDocumentMapsNothingAgain) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kDisplayHeight, kDisplayWidth));
  paper.RedrawAll(false);
  const int64_t mapped = PatternMappingsMade();
  paper.RedrawAll(false);
  EXPECT_EQ(PatternMappingsMade(), mapped);
  TMTC& display = paper.DisplayBuffer();
  const auto bytes = [&](int32_t y) { return reinterpret_cast<const uint8_t*>(display.Pixel(0, y)); };
  const PagePatterns known(bytes(kDisplayHeight - 1), static_cast<size_t>(kDisplayBytes));
  EXPECT_TRUE(known.Hold(bytes(kDisplayHeight / 2), size_t{4} * kDisplayWidth, display.GetPixel(0, kDisplayHeight / 2)));
}

}  // namespace
}  // namespace tf

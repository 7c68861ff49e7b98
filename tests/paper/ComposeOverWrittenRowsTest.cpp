// Composing the layers from one up over part of the display buffer, as a layer move's drag step
// does after copying its backdrop there: the part's pages are written while the rest of their
// rows may still hold the mapped background. Every byte reads as a picture composed by writing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paper/PaperTestSupport.h"
#include "paper/ViewRender.h"

namespace tf {
namespace {

using test::PaperTestScope;

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = 1600;

// The first difference between the display buffer and the plain picture, or "" when none.
std::string FirstDifference(TMTC& display, TMTC& picture) {
  for (int32_t y = 0; y < kHeight; ++y)
    if (std::memcmp(display.Pixel(0, y), picture.Pixel(0, y), size_t{4} * kWidth) != 0)
      for (int32_t x = 0; x < kWidth; ++x)
        if (*display.Pixel(x, y) != *picture.Pixel(x, y))
          return std::to_string(x) + "," + std::to_string(y);
  return "";
}

// The part written with a backdrop of its own (a pattern of its coordinates) in both pictures.
void WriteBackdrop(TMTC& a, TMTC& b, const SRectWH& part) {
  for (int32_t y = part.top; y < part.top + part.height; ++y)
    for (int32_t x = part.left; x < part.left + part.width; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
      *a.Pixel(x, y) = v;
      *b.Pixel(x, y) = v;
    }
}

// Over the canvas colour, and over transparency: a test each.
class ComposeOverWrittenRows : public testing::TestWithParam<bool> {};

TEST_P(ComposeOverWrittenRows, LayersFromOneUpOverABackdropReadAsThePlainComposing) {
  const bool canvasColour = GetParam();
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("d", &window.Flow(), true, false, 72, kHeight, kWidth));
  paper.showCanvasColor = canvasColour ? 1 : 0;
  paper.StorePaperColor(0x00336699u);
  // Over the bottom layer: blank ones in several modes, one of a single colour (a fill of its
  // tiles), one painted in a band, one moved off the canvas's corner.
  const uint8_t modes[] = {3, 5, 3, 0, 3};
  for (size_t i = 0; i < sizeof modes; ++i)
    ASSERT_GE(paper.Layers().AddLayer(kWidth, kHeight, true, static_cast<uint8_t>(255 - 40 * i), false, modes[i]), 0);
  SRectWH all{0, 0, kWidth, kHeight};
  paper.GetLayer(3)->Store()->FillRect(all, 0x80A0B0C0u);
  SRectWH band{0, 700, kWidth, 64};
  paper.GetLayer(4)->Store()->FillRect(band, 0xC0FF0000u);
  for (int32_t i = 0; i < 400; ++i)
    paper.GetLayer(2)->Store()->SetPixel((i * 977) % kWidth, (i * 613) % kHeight, 0x40000000u * (i % 4) + i * 7919u);
  paper.GetLayer(5)->offsetX = -2000;
  paper.GetLayer(5)->offsetY = -900;
  paper.GetLayer(5)->Store()->SetPixel(2100, 1000, 0xFF00FF00u);
  paper.RedrawAll(false);

  SComposeSettings settings;
  settings.showCanvasColor = paper.showCanvasColor != 0;
  settings.paperColor = paper.paperColor;
  settings.modernEngine = paper.HasModernEngine();
  TMTC picture(kWidth, kHeight);
  picture.FillAll(0);
  ASSERT_TRUE(ComposeRect(picture, paper.Layers(), settings, all, false, SComposeRange{}));
  ASSERT_EQ(FirstDifference(paper.DisplayBuffer(), picture), "");

  // Backdrop over the whole part (nothing of it known), over part of it (known pages inside
  // too), over full rows, and the layers from 1 or 3 up composed over it.
  struct Case {
    SRectWH written, composed;
    int32_t first;
  };
  const Case cases[] = {
      {{300, 200, 1500, 900}, {300, 200, 1500, 900}, 1},
      {{600, 400, 700, 300}, {300, 200, 1500, 900}, 1},
      {{0, 650, kWidth, 200}, {0, 650, kWidth, 200}, 3},
      {{0, 0, 0, 0}, {2000, 0, 2096, kHeight}, 3},
      {{3000, 1200, 1096, 400}, {2500, 1000, 1596, 600}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed.left + 10000 * c.composed.top);
    WriteBackdrop(paper.DisplayBuffer(), picture, c.written);
    ASSERT_TRUE(paper.ComposeLayerRange(c.composed, c.first, INT32_MAX, false, false));
    ASSERT_TRUE(ComposeRect(picture, paper.Layers(), settings, c.composed, false,
                            SComposeRange{c.first, INT32_MAX, false}));
    EXPECT_EQ(FirstDifference(paper.DisplayBuffer(), picture), "");
  }
  // And the whole composed again over what was written and what is still mapped.
  paper.RedrawAll(false);
  ASSERT_TRUE(ComposeRect(picture, paper.Layers(), settings, all, false, SComposeRange{}));
  EXPECT_EQ(FirstDifference(paper.DisplayBuffer(), picture), "");
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, ComposeOverWrittenRows, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OverTheCanvasColour" : "OverTransparency");
                         });

}  // namespace
}  // namespace tf

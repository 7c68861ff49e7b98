// Parts of the display buffer given back below 1:1 (after a view has read them, after a stroke
// has been merged into its layer) and composed again when read: the same document worked the same
// way with nothing ever given back reads the same bytes in its display buffer, its view and its
// navigator, at every step, for every zoom and both backgrounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/DisplayBlocks.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "paper/ViewRender.h"

namespace tf {
namespace display_release {

using test::PaperTestScope;

constexpr int32_t kW = 1600;
constexpr int32_t kH = 640;

struct Case {
  int32_t n, d;  // zoom
  bool smooth, canvasColour, legacy, grid;
};

// One document shown in a window, with a pen, and a display budget (-1: the window's); kept
// gives nothing back (a budget past its bytes).
constexpr int64_t kKept = int64_t{1} << 40;
struct Shown {
  Shown(const Case& c, int64_t budget) : stroke(2), renderer(&stroke) {
    ResetPixelWriters();
    window.stroke = &stroke;
    window.penRender = &renderer;
    window.smoothDrawing = c.smooth;
    window.clientSize = SSize{400, 260};
    TPaper& paper = window.Paper();
    if (budget >= 0) paper.SetDisplayBudget(budget);
    EXPECT_TRUE(paper.NewDocument("t", &window.Flow(), true, false, 72, kH, kW));
    paper.showCanvasColor = c.canvasColour ? 1 : 0;
    paper.backgroundPattern = 1;
    paper.gridVisible = c.grid ? 1 : 0;
    // Layers of rectangles, blend modes and opacities; the active layer is the second.
    for (int32_t i = 1; i < 4; ++i) paper.Layers().AddLayer(kW, kH, true, 255, false, 3);
    const uint8_t modes[] = {0, 1, 0, 5};
    uint32_t seed = 0xC0FFEEu;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
      CLayerData& layer = *paper.GetLayer(i);
      layer.blendMode = modes[i];
      layer.opacity = static_cast<uint8_t>(255 - 40 * i);
      for (int32_t k = 0; k < 8; ++k) {
        SRectWH r{static_cast<int32_t>(next() % kW), static_cast<int32_t>(next() % kH),
                  static_cast<int32_t>(60 + next() % 700), static_cast<int32_t>(30 + next() % 250)};
        const uint32_t alpha = k % 3 == 0 ? 0xFFu : next() & 0xFFu;
        layer.Store()->FillRect(r, (alpha << 24) | (next() & 0xFFFFFFu));
      }
    }
    paper.GetLayer(2)->offsetX = 41;
    paper.GetLayer(2)->offsetY = -23;
    paper.SelectLayer(&window.Flow(), 1);
    paper.SetZoomRatio(c.n, c.d);
    paper.RedrawAll(false);
    paper.RenderView();
    EXPECT_TRUE(paper.NavigatorImage() != nullptr && paper.NavigatorImage()->Resize(120, 60));
    paper.UpdateNavigatorRect(SRectWH{0, 0, 120, 60});
    EXPECT_TRUE(paper.CreateStrokeMngr());
    // The older engine's composing (the stroke still drawn by the manager).
    if (c.legacy) paper.strokeRoutine = StrokeRoutine::kLegacy;
    test::UsePlainRoundNib(paper, renderer, 9.0f);
  }
  // A wave across the canvas, the view painted as it goes, then the navigator.
  void Stroke(uint32_t colour, float phase) {
    TPaper& paper = window.Paper();
    stroke.SetColor(colour);
    TFlowImage* flow = &window.Flow();
    constexpr int32_t kPoints = 90;
    for (int32_t i = 0; i < kPoints; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(kPoints - 1);
      const float x = 30.0f + t * static_cast<float>(kW - 60);
      const float y = kH / 2.0f + 0.4f * kH * std::sin(t * 9.0f + phase);
      const float pressure = 0.5f + 0.4f * std::sin(t * 23.0f);
      if (i == 0)
        ASSERT_TRUE(paper.BeginStrokeMngr(flow, stroke, false, x, y, pressure));
      else
        paper.StrokeToMngr(flow, stroke, false, 0, x, y, pressure);
    }
    SRectWH rect{};
    ASSERT_TRUE(paper.EndStrokeMngr(flow, stroke, false, rect, 0));
    // The navigator draws again only its pixels over cells that changed since it last read them:
    // it must read as the navigator it held with every pixel of the stroke's part drawn again
    // from the whole display (composed whole when nothing is given back).
    TMTC& navigator = *paper.NavigatorImage();
    TMTC expected(navigator.Width(), navigator.Height());
    if (checkNavigator) {
      ASSERT_TRUE(expected.CopyAllFrom(0, 0, navigator));
    }
    paper.UpdateThumbnailsRect(false, paper.GetActiveLayerIndex(), rect);
    if (!checkNavigator) return;
    const TTC& display = paper.DisplayBuffer();
    const SRectWH part = ScaledThumbnailRect(rect, navigator.Width(), navigator.Height(), display.Width(), display.Height());
    ASSERT_TRUE(UpdateNavigatorRect(expected, display, part, paper.showCanvasColor != 0, paper.backgroundPattern != 0));
    for (int32_t row = 0; row < navigator.Height(); ++row)
      ASSERT_EQ(0, std::memcmp(expected.Pixel(0, row), navigator.Pixel(0, row), size_t{4} * navigator.Width()))
          << "navigator row " << row;
  }
  bool checkNavigator = false;
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TStroke stroke;
  CPenRender renderer;
};

void ExpectSamePictures(Shown& given, Shown& kept, const char* step) {
  SCOPED_TRACE(step);
  TPaper& a = given.window.Paper();
  TPaper& b = kept.window.Paper();
  const auto same = [](const TMTC& x, const TMTC& y, const char* what) {
    ASSERT_EQ(x.Width(), y.Width());
    ASSERT_EQ(x.Height(), y.Height());
    for (int32_t row = 0; row < x.Height(); ++row) {
      if (std::memcmp(x.Pixel(0, row), y.Pixel(0, row), size_t{4} * x.Width()) == 0) continue;
      for (int32_t col = 0; col < x.Width(); ++col)
        ASSERT_EQ(*x.Pixel(col, row), *y.Pixel(col, row)) << what << " at " << col << "," << row;
    }
  };
  same(a.ViewBuffer(), b.ViewBuffer(), "view");
  same(*a.NavigatorImage(), *b.NavigatorImage(), "navigator");
  // Reading the whole buffer composes what was given back.
  same(a.DisplayBuffer(), b.DisplayBuffer(), "display");
  a.RenderView();
}

// A zoom and view with one budget a test, so that the packing of the test processes can spread
// them: the window's budget holds this document whole; a small one gives rows back between
// reads, and the navigator reads those through rows of its own.
using ZoomAndBudget = std::tuple<Case, int64_t>;
class DisplayReleaseZooms : public testing::TestWithParam<ZoomAndBudget> {};

std::string CaseName(const Case& c) {
  std::string name = "Zoom" + std::to_string(c.n) + "in" + std::to_string(c.d);
  if (c.smooth) name += "Smooth";
  name += c.canvasColour ? "OverTheCanvasColour" : "OverThePattern";
  if (c.legacy) name += "OlderEngine";
  if (c.grid) name += "Grid";
  return name;
}

TEST_P(DisplayReleaseZooms, PartsGivenBackAndComposedAgainReadAsNeverGivenBack) {
  const Case& c = std::get<0>(GetParam());
  const int64_t budget = std::get<1>(GetParam());
  SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " smooth " << c.smooth << " canvas colour "
                                  << c.canvasColour << " legacy " << c.legacy << " grid " << c.grid << " budget "
                                  << budget);
  Shown given(c, budget), kept(c, kKept);
  kept.checkNavigator = true;
  const bool below = c.n < c.d;
  ExpectSamePictures(given, kept, "shown");
  for (Shown* s : {&given, &kept}) s->Stroke(0x00204080u, 0.0f);
  // Below 1:1 the stroke's part of the display goes back once read, past the budget.
  if (below && !c.legacy && !c.grid) {
    EXPECT_LE(given.window.Paper().DisplayBlocks().ComposedBytes(), given.window.Paper().DisplayBudget());
  }
  ExpectSamePictures(given, kept, "after a stroke");
  // Below 1:1, once the whole window is rendered (as ExpectSamePictures ends), a few rows stay.
  if (below && !c.legacy && !c.grid && budget < 0) {
    EXPECT_LE(given.window.Paper().DisplayBlocks().ComposedBytes(), int64_t{2} << 20);
  }
  // A second stroke crossing the first, then another layer changed and painted.
  for (Shown* s : {&given, &kept}) s->Stroke(0x00A0C020u, 1.3f);
  ExpectSamePictures(given, kept, "after a second stroke");
  for (Shown* s : {&given, &kept}) {
    TPaper& p = s->window.Paper();
    p.GetLayer(3)->opacity = 90;
    p.RedrawAll(false);
    p.RenderView();
    p.SelectLayer(&s->window.Flow(), 2);
    s->Stroke(0x00FF3010u, 2.1f);
  }
  ExpectSamePictures(given, kept, "after a layer change and a stroke on another layer");
  // A selection, and a stroke inside it.
  for (Shown* s : {&given, &kept}) {
    TPaper& p = s->window.Paper();
    p.SelectRect(&s->window.Flow(), p.GetActiveLayerIndex(), false, 0, TPoint{400, 150}, TPoint{1200, 500});
    p.RenderView();
    s->Stroke(0x00102030u, 0.7f);
  }
  ExpectSamePictures(given, kept, "after a selection and a stroke in it");
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayReleaseZooms,
                         testing::Combine(testing::Values(Case{1, 6, true, true, false, false},
                                                          Case{1, 3, false, true, false, false},
                                                          Case{1, 5, true, false, false, false},
                                                          Case{2, 3, false, false, false, true},
                                                          Case{1, 4, true, true, true, false},
                                                          Case{3, 2, true, true, false, false}),
                                          testing::Values(int64_t{-1}, int64_t{640} << 10)),
                         [](const testing::TestParamInfo<ZoomAndBudget>& info) {
                           return CaseName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) < 0 ? "_WindowsBudget" : "_SmallBudget");
                         });

// A pause in the work gives back every row the display composed for the view (a view painted
// straight from the display keeps the rows it shows); each reader then reads what a display
// composed at once and never given back holds: the colour pick, the loupe, the navigator, the
// view scrolled and at another zoom, the whole picture (save, copy, thumbnails), a stroke after.
// One zoom and view a test, so that the packing spreads them.
class DisplayRelease : public testing::TestWithParam<Case> {};

TEST_P(DisplayRelease, APauseGivesBackTheViewsRowsAndEveryReaderReadsAsComposedAtOnce) {
  const auto sameRect = [](const TMTC& x, const TMTC& y, const SRectWH& r, const char* what) {
    for (int32_t row = r.top; row < r.top + r.height; ++row)
      ASSERT_EQ(0, std::memcmp(x.Pixel(r.left, row), y.Pixel(r.left, row), size_t{4} * r.width))
          << what << " row " << row;
  };
  const auto sameWhole = [&](const TMTC& x, const TMTC& y, const char* what) {
    ASSERT_EQ(x.Width(), y.Width());
    ASSERT_EQ(x.Height(), y.Height());
    sameRect(x, y, SRectWH{0, 0, x.Width(), x.Height()}, what);
  };
  // What the window shows: the view or pattern buffer, or the display itself at a whole-number
  // zoom over the canvas colour.
  const auto sameShown = [&](TPaper& a, TPaper& b) {
    if (!a.IsWholeZoomView() || a.IsRotated())
      sameWhole(a.ViewBuffer(), b.ViewBuffer(), "view");
    else if (a.showCanvasColor == 0)
      sameWhole(a.PatternBuffer(), b.PatternBuffer(), "pattern");
    else
      sameWhole(a.DisplayBuffer(), b.DisplayBuffer(), "display shown");
  };
  struct Reader {
    const char* name;
    std::function<void(Shown&, Shown&)> read;
  };
  const Reader readers[] = {
      {"colour pick",
       [&](Shown& g, Shown& k) {
         for (const TPoint p : {TPoint{3, 5}, TPoint{801, 333}, TPoint{kW - 1, kH - 1}, TPoint{600, 120}})
           ASSERT_EQ(g.window.Paper().DisplayAt(p.x, p.y).GetPixel(p.x, p.y),
                     k.window.Paper().DisplayAt(p.x, p.y).GetPixel(p.x, p.y))
               << p.x << "," << p.y;
       }},
      {"loupe",
       [&](Shown& g, Shown& k) {
         const SRectWH r{700, 290, 33, 33};
         sameRect(g.window.Paper().DisplayRect(r), k.window.Paper().DisplayRect(r), r, "loupe");
       }},
      {"navigator",
       [&](Shown& g, Shown& k) {
         for (Shown* s : {&g, &k}) s->window.Paper().UpdateNavigatorRect(SRectWH{0, 0, 120, 60});
         sameWhole(*g.window.Paper().NavigatorImage(), *k.window.Paper().NavigatorImage(), "navigator");
       }},
      {"scroll",
       [&](Shown& g, Shown& k) {
         for (Shown* s : {&g, &k}) {
           s->window.Paper().SetViewOffset(1100, 420);
           s->window.Paper().RenderView();
         }
         sameShown(g.window.Paper(), k.window.Paper());
       }},
      {"another zoom",
       [&](Shown& g, Shown& k) {
         for (Shown* s : {&g, &k}) {
           TPaper& p = s->window.Paper();
           p.SetZoomRatio(1, p.zoom.numerator < p.zoom.denominator ? 2 : 4);
           p.RenderView();
         }
         sameShown(g.window.Paper(), k.window.Paper());
       }},
      {"whole picture",
       [&](Shown& g, Shown& k) {
         sameWhole(g.window.Paper().DisplayBuffer(), k.window.Paper().DisplayBuffer(), "display");
       }},
      {"a stroke after",
       [&](Shown& g, Shown& k) {
         for (Shown* s : {&g, &k}) {
           s->Stroke(0x00A0C020u, 1.3f);
           s->window.Paper().RenderView();
         }
         sameShown(g.window.Paper(), k.window.Paper());
         sameWhole(g.window.Paper().DisplayBuffer(), k.window.Paper().DisplayBuffer(), "display");
       }},
  };
  const Case& c = GetParam();
  SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " smooth " << c.smooth << " canvas colour "
                                  << c.canvasColour << " legacy " << c.legacy << " grid " << c.grid);
  Shown given(c, -1), kept(c, kKept);
  for (Shown* s : {&given, &kept}) {
    s->Stroke(0x00204080u, 0.0f);
    s->window.Paper().RenderView();
  }
  TPaper& paper = given.window.Paper();
  // A pause before each reader; the readers go on from where the one before left the view.
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    const TTC& view = paper.ViewBuffer();
    const auto pixels = [&view] {
      return std::vector<uint8_t>(view.Bits(), view.Bits() + (view.IsValid() ? view.GetImageSize() : 0));
    };
    const std::vector<uint8_t> before = pixels();
    paper.GiveBackDisplay();
    // The view keeps its picture; below 1:1 nothing stays composed (the older engine's
    // compositions over the canvas colour and the grid's rows apart).
    EXPECT_EQ(before, pixels());
    if (c.n < c.d && !c.legacy && !c.grid) {
      EXPECT_EQ(paper.DisplayBlocks().ComposedBytes(), 0);
    }
    // At a whole-number zoom over the canvas colour the window paints from the display: the
    // rows it shows stay.
    if (paper.IsWholeZoomView() && paper.showCanvasColor != 0) {
      EXPECT_GT(paper.DisplayBlocks().ComposedBytes(), 0);
    }
    reader.read(given, kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayRelease,
                         testing::Values(Case{1, 6, true, true, false, false}, Case{1, 3, false, true, false, false},
                                         Case{1, 5, true, false, false, false}, Case{2, 3, false, false, false, true},
                                         Case{1, 4, true, true, true, false}, Case{1, 1, false, true, false, false},
                                         Case{2, 1, false, false, false, false}, Case{3, 2, true, true, false, false}),
                         [](const testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

}  // namespace display_release
}  // namespace tf

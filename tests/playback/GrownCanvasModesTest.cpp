// A canvas made larger off the tile grid leaves the grown part blank (the neutral colour at alpha
// 0) in the edge tiles the old picture shares with it, committed, and in whole tiles that stay
// uncommitted. The older drawing of modes 0 to 2 runs over transparent pixels of committed
// tiles: once a layer's mode changes, the blank would draw as a colour in committed tiles and
// not in the others (blocks the shape of tiles). The grown blank draws nothing in every mode,
// however its tiles are held.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/BlendMode.h"
#include "events/OldEventPacket.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "playback/OldPlayer.h"
#include "playback/OlderEngineDocument.h"
#include "playback/PlaybackTestSupport.h"
#include "support/OldStreamBuilder.h"
#include "support/TestStores.h"

namespace tf::test {
namespace {

// A first-version stream played with the older engine kept (the older drawing composes).
struct Played : OlderEngineDocument {
  void Play(const std::vector<uint8_t>& bytes) { OlderEngineDocument::Play(bytes, false); }
};

// The composed picture, whole.
std::vector<uint32_t> Composed(TPaper& paper) {
  paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
  const TTC& display = paper.DisplayBuffer();
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(display.Width()) * display.Height());
  for (int32_t y = 0; y < display.Height(); ++y)
    for (int32_t x = 0; x < display.Width(); ++x) out.push_back(display.GetPixel(x, y) & 0xFFFFFFu);
  return out;
}

// Every tile of every layer committed, the pixels as they read before.
void CommitEveryTile(TPaper& paper) {
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
    ASSERT_TRUE(test::CommitEveryTile(*paper.GetLayer(i)->Store()));
}

// Every tile of one value released.
void CompactEveryLayer(TPaper& paper) {
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) paper.GetLayer(i)->Store()->Compact();
}

// Pixels that differ between two pictures of the canvas, where the region says.
using Region = std::function<bool(int32_t x, int32_t y)>;
bool Everywhere(int32_t, int32_t) { return true; }
int32_t Differing(const TPaper& paper, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                  const Region& region = Everywhere) {
  if (a.size() != b.size()) return -1;
  int32_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<int32_t>(i % static_cast<size_t>(paper.canvasWidth));
    const auto y = static_cast<int32_t>(i / static_cast<size_t>(paper.canvasWidth));
    if (a[i] != b[i] && region(x, y)) ++n;
  }
  return n;
}

// The picture does not follow how the tiles are held: the same with every tile committed and
// with every uniform tile released. Returns the pixels of the region that differed (0 when it
// holds).
int32_t TileShapedPixels(TPaper& paper, const Region& region = Everywhere) {
  const std::vector<uint32_t> before = Composed(paper);
  CommitEveryTile(paper);
  int32_t n = Differing(paper, before, Composed(paper), region);
  CompactEveryLayer(paper);
  return std::max(n, Differing(paper, before, Composed(paper), region));
}

// Pixels of the region that do not show the paper colour.
int32_t NotPaperIn(TPaper& paper, const Region& region) {
  const std::vector<uint32_t> picture = Composed(paper);
  int32_t n = 0;
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x)
      if (region(x, y) && picture[static_cast<size_t>(y) * paper.canvasWidth + x] != paper.paperColor) ++n;
  return n;
}

// Pixels where every layer holds alpha 0 (the grown part and what was painted there after the
// growth, when nothing was merged), outside the rectangle painted, that do not show the paper
// colour.
int32_t GrownPartNotPaper(TPaper& paper, const SRectWH& painted = SRectWH{0, 0, 0, 0}) {
  return NotPaperIn(paper, [&](int32_t x, int32_t y) {
    if (x >= painted.left && y >= painted.top && x < painted.left + painted.width &&
        y < painted.top + painted.height)
      return false;
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
      const CLayerData& layer = *paper.GetLayer(i);
      if ((layer.Store()->GetPixel(x + layer.offsetX, y + layer.offsetY) >> 24) != 0) return false;
    }
    return true;
  });
}

// A 100 x 60 canvas (off the tile grid), layer 0 filled, a layer of mode 0 painted; the canvas
// grown to 150 x 90 at the anchor; then, after it, what more tells.
OldStreamBuilder PaintedCanvas() {
  OldStreamBuilder b;
  b.NewCanvas(100, 60).Code(513).Colour(0x8090A0);
  b.Code(293).U8(0).Colour(0x506070);
  b.Code(256).U8(0);
  b.Code(296).U8(1).I16(10).I16(8).I16(50).I16(30).Colour(0x30A0F0);
  b.Stroke(0, 1, 0x20E060, 6, {{5, 50, 1}, {60, 20, 0.75f}, {95, 55, 1}});
  return b;
}

OldStreamBuilder GrownCanvas(uint8_t anchor) {
  OldStreamBuilder b = PaintedCanvas();
  b.Code(514).U16(150).U16(90).U8(anchor);
  return b;
}

// Both layers given the mode.
void ModeOfBoth(OldStreamBuilder& b, uint8_t mode) { b.Code(276).U8(0).U8(mode).Code(276).U8(1).U8(mode); }

TEST(GrownCanvasModes, RegressionAGrownCanvasWhoseModeChangesShowsNoTileShapedBlocks) {
  PaperTestScope scope;
  // Anchors of the older stream: the grown part right and below, all round, left and above.
  for (const uint8_t anchor : {0, 4, 8}) {
    for (uint8_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE("anchor " + std::to_string(anchor) + " mode " + std::to_string(mode));
      OldStreamBuilder b = GrownCanvas(anchor);
      // Painted after the growth, across the old edge into the grown part.
      b.Code(296).U8(1).I16(80).I16(45).I16(50).I16(30).Colour(0x402080);
      ModeOfBoth(b, mode);
      b.End();
      Played p;
      p.Play(b.bytes);
      ASSERT_EQ(p.Paper().canvasWidth, 150);
      // The rectangle keeps the alpha under it: painted at alpha 0 in the grown part, it shows.
      EXPECT_EQ(GrownPartNotPaper(p.Paper(), SRectWH{80, 45, 50, 30}), 0);
      EXPECT_EQ(TileShapedPixels(p.Paper()), 0);
    }
  }
}

TEST(GrownCanvasModes, AGrownCanvasInItsOwnModeDrawsAsBefore) {
  PaperTestScope scope;
  // The blank is the neutral colour of the mode it was grown in: passed over or drawn, the same
  // picture.
  OldStreamBuilder b = GrownCanvas(4);
  b.Code(296).U8(1).I16(80).I16(45).I16(50).I16(30).Colour(0x402080);
  b.End();
  Played p;
  p.Play(b.bytes);
  const std::vector<uint32_t> kept = Composed(p.Paper());
  for (int32_t i = 0; i < p.Paper().GetLayerCount(); ++i) {
    ASSERT_TRUE(p.Paper().GetLayer(i)->Store()->HasGrownBlank());
    p.Paper().GetLayer(i)->Store()->ForgetGrownBlank();
  }
  EXPECT_EQ(Differing(p.Paper(), kept, Composed(p.Paper())), 0);
}

// Grown all round (anchor 4), and to the left and above only (8: a flip then moves the grown part);
// a test each.
class GrownCanvasModes : public ::testing::TestWithParam<uint8_t> {};

TEST_P(GrownCanvasModes, TheGrownBlankFollowsFlipsTurnsShiftsCopiesAndUndo) {
  PaperTestScope scope;
  const uint8_t anchor = GetParam();
  struct Case {
    const char* name;
    void (*after)(OldStreamBuilder&);
  } cases[] = {
      {"layer flipped vertically", [](OldStreamBuilder& b) { b.Code(kOldFlipLayerVertical).U8(1); }},
      {"layer flipped horizontally", [](OldStreamBuilder& b) { b.Code(kOldFlipLayerVertical + 1).U8(0); }},
      {"layer turned half", [](OldStreamBuilder& b) { b.Code(kOldFlipLayerVertical + 2).U8(1); }},
      {"layer inverted", [](OldStreamBuilder& b) { b.Code(kOldFlipLayerVertical + 3).U8(1); }},
      {"canvas turned right", [](OldStreamBuilder& b) { b.Code(kOldRotateRight); }},
      {"canvas turned left", [](OldStreamBuilder& b) { b.Code(kOldRotateRight + 1); }},
      {"visible layers flipped", [](OldStreamBuilder& b) { b.Code(kOldFlipVisibleVertical + 1); }},
      {"layer shifted", [](OldStreamBuilder& b) { b.Code(kOldShiftLayer).U8(1).I16(7).I16(-5); }},
      {"grown once more", [](OldStreamBuilder& b) { b.Code(kOldCanvasSize).U16(171).U16(97).U8(8); }},
      {"grown again in another mode",
       [](OldStreamBuilder& b) {
         b.Code(kOldLayerMode).U8(1).U8(1).Code(kOldCanvasSize).U16(171).U16(97).U8(8);
       }},
      {"resampled", [](OldStreamBuilder& b) { b.Code(kOldCanvasSize + 1).U16(201).U16(133); }},
      {"layer copied", [](OldStreamBuilder& b) { b.Code(259).U8(1); }},
      {"layer flipped, then undone",
       [](OldStreamBuilder& b) { b.Code(kOldFlipLayerHorizontal).U8(1).Code(kOldUndoLayer).U8(1); }},
      {"painting undone",
       [](OldStreamBuilder& b) {
         b.Code(296).U8(1).I16(90).I16(50).I16(40).I16(30).Colour(0x204060).Code(kOldUndoLayer).U8(1);
       }},
  };
  for (const Case& k : cases) {
    for (uint8_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(k.name) + ", anchor " + std::to_string(anchor) + ", mode " + std::to_string(mode));
      OldStreamBuilder b = GrownCanvas(anchor);
      k.after(b);
      for (uint8_t l = 0; l < 3; ++l) b.Code(kOldLayerMode).U8(l).U8(mode);
      b.End();
      Played p;
      p.Play(b.bytes);
      EXPECT_EQ(GrownPartNotPaper(p.Paper()), 0);
      EXPECT_EQ(TileShapedPixels(p.Paper()), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Anchors, GrownCanvasModes, ::testing::Values(uint8_t{4}, uint8_t{8}),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           return std::to_string(info.param);
                         });

TEST(GrownCanvasModes, MergesOfAGrownCanvasLeaveTheGrownPartBlank) {
  PaperTestScope scope;
  struct Case {
    const char* name;
    void (*after)(OldStreamBuilder&);
    bool grownPartBlank;  // false: a layer made after the growth covers it (opaque)
  } cases[] = {
      {"layer merged down", [](OldStreamBuilder& b) { b.Code(kOldMergeDown).U8(1); }, true},
      {"visible layers merged", [](OldStreamBuilder& b) { b.Code(kOldMergeVisible); }, true},
      {"merged in add mode",
       [](OldStreamBuilder& b) {
         ModeOfBoth(b, 1);
         b.Code(kOldMergeVisible);
       },
       true},
      {"merged twice in two modes",
       [](OldStreamBuilder& b) {
         ModeOfBoth(b, 2);
         b.Code(kOldMergeVisible).Code(256).U8(0).Code(kOldLayerMode).U8(0).U8(0).Code(kOldMergeVisible);
       },
       true},
      {"a new layer merged down", [](OldStreamBuilder& b) { b.Code(256).U8(0).Code(kOldMergeDown).U8(2); },
       false},
  };
  for (const Case& k : cases) {
    for (uint8_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(k.name) + ", mode " + std::to_string(mode));
      OldStreamBuilder b = GrownCanvas(0);  // the old canvas stays at the top left
      k.after(b);
      for (uint8_t l = 0; l < 3; ++l) b.Code(kOldLayerMode).U8(l).U8(mode);
      b.End();
      Played p;
      p.Play(b.bytes);
      if (k.grownPartBlank) {
        EXPECT_EQ(NotPaperIn(p.Paper(), [](int32_t x, int32_t y) { return x >= 100 || y >= 60; }), 0);
      }
      // Only the grown part: the merged layer leaves its painting at alpha 0 over the old canvas,
      // where a uniform tile released draws nothing (as the older version's drawing did).
      EXPECT_EQ(TileShapedPixels(p.Paper(), [](int32_t x, int32_t y) { return x >= 100 || y >= 60; }), 0);
    }
  }
}

TEST(GrownCanvasModes, TheCanvasSizeCommandKeepsTheGrownPartBlankThroughUndoRedoAndTurns) {
  PaperTestScope scope;
  for (const bool withUndo : {false, true}) {
    for (uint8_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(withUndo ? "a new layer stack, undone and redone" : "in place") + ", mode " +
                   std::to_string(mode));
      OldStreamBuilder b = PaintedCanvas();
      b.End();
      Played p;
      p.Play(b.bytes);
      TPaper& paper = p.Paper();
      TFlowImage* flow = &p.window.Flow();
      // The older engine plays without document undo: the command changes the layers in place.
      // With one, it builds a new layer stack and undo exchanges the stacks.
      if (withUndo) {
        ASSERT_TRUE(paper.CreateUndoMngr());
      }
      const auto modes = [&](uint8_t m) {
        for (int32_t l = 0; l < paper.GetLayerCount(); ++l) ASSERT_TRUE(paper.SetLayerBlendMode(l, m, true));
      };
      const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(GrownPartNotPaper(paper), 0);
        EXPECT_EQ(TileShapedPixels(paper), 0);
      };
      const uint8_t changed = mode == 0 ? 1 : mode;
      ASSERT_TRUE(paper.ResizeCanvas(flow, 150, true, true, 4, 90));
      ASSERT_EQ(paper.canvasWidth, 150);
      modes(changed);
      check("grown");
      if (withUndo) {
        // The mode changes and the growth undone, then done again.
        SRectWH rect{};
        for (int32_t i = 0; i < 3; ++i) paper.Undo(flow, paper.GetActiveLayerIndex(), rect);
        EXPECT_EQ(paper.canvasWidth, 100);
        for (int32_t i = 0; i < 3; ++i) paper.Redo(flow, paper.GetActiveLayerIndex(), rect);
        EXPECT_EQ(paper.canvasWidth, 150);
        EXPECT_EQ(paper.GetLayer(1)->blendMode, changed);
        check("undone and redone");
      }
      ASSERT_TRUE(paper.RotateCanvas90(flow, true, true));
      modes(mode);
      check("turned");
      ASSERT_TRUE(paper.FlipLayerHorizontal(flow, 1, true));
      check("flipped");
    }
  }
}

TEST(GrownCanvasModes, AStrokeOverTheGrownPartShowsWhatTheLayerDraws) {
  PaperTestScope scope;
  // While a stroke is open its layer is drawn from the working copy, blank included.
  for (uint8_t mode = 1; mode < 3; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    OldStreamBuilder b = GrownCanvas(0);
    ModeOfBoth(b, mode);
    b.Stroke(0, 1, 0x2060A0, 5, {{60, 30, 1}, {140, 80, 1}, {120, 20, 1}});
    b.End();
    Played p;
    p.Play(b.bytes);
    // The view as the stroke left it, against the picture composed afresh.
    const TTC& display = p.Paper().DisplayBuffer();
    std::vector<uint32_t> shown;
    for (int32_t y = 0; y < display.Height(); ++y)
      for (int32_t x = 0; x < display.Width(); ++x) shown.push_back(display.GetPixel(x, y) & 0xFFFFFFu);
    EXPECT_EQ(Differing(p.Paper(), shown, Composed(p.Paper())), 0);
  }
}

}  // namespace
}  // namespace tf::test

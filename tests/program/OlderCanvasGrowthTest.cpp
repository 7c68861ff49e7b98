// The older engine's canvas growth (off the tile grid, on canvases that are not square) under two
// commands that meet the grown part afterwards: a layer's own undo saved before the canvas grew,
// and a merge down of a layer whose canvas grew. Each is checked against the same recording in the
// order where the growth cannot matter (the undone step left out; the merge made before the
// growth): the layers hold the same pixels, alpha included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "playback/OlderEngineDocument.h"
#include "support/OldStreamBuilder.h"
#include "support/TestStores.h"

namespace tf::test {
namespace {

// A first-version stream played with the older engine kept (the older drawing merges).
struct Played : OlderEngineDocument {
  void Play(const std::vector<uint8_t>& bytes) { OlderEngineDocument::Play(bytes, false); }
};

// Every pixel of the layer over the canvas, alpha included.
std::vector<uint32_t> LayerPixels(TPaper& paper, int32_t index) {
  const CLayerData& layer = *paper.GetLayer(index);
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(paper.canvasWidth) * paper.canvasHeight);
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x)
      out.push_back(layer.Store()->GetPixel(x + layer.offsetX, y + layer.offsetY));
  return out;
}

int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int32_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

// The undo record of a painting saved before the canvas grew holds whole tiles: past the old
// canvas they hold what the old store's overhang held. Put back into the grown layer, only the old
// canvas takes the record's pixels; past it, the band to the right and the band below keep the
// layer's own (the grown blank, or what was merged there since).
TEST(OlderCanvasGrowth, RegressionAnUndoSavedBeforeTheCanvasGrewPutsBackTheOldCanvasOnly) {
  PaperTestScope scope;
  struct Case {
    const char* name;
    uint16_t width, height, grownWidth, grownHeight;
    int16_t undoneFrom;        // the step undone covers the canvas from here (0: the whole canvas)
    bool mergedIntoGrownPart;  // a layer painted in the grown part merged down before the undo
  };
  const Case cases[] = {
      {"wide, grown both ways, the whole canvas undone", 100, 60, 150, 90, 0, false},
      {"tall, grown both ways, a part undone", 60, 100, 90, 150, 37, false},
      {"wide, grown to the right only, a part undone", 100, 60, 150, 60, 37, false},
      {"tall, grown below only, the whole canvas undone", 60, 100, 60, 150, 0, false},
      {"wide, painting merged into the grown part, a part undone", 100, 60, 150, 90, 37, true},
      {"tall, painting merged into the grown part, the whole canvas undone", 60, 100, 90, 150, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = static_cast<int16_t>(c.width), h = static_cast<int16_t>(c.height);
    const auto gw = static_cast<int16_t>(c.grownWidth), gh = static_cast<int16_t>(c.grownHeight);
    const auto stream = [&](bool withUndoneStep) {
      OldStreamBuilder b;
      b.NewCanvas(c.width, c.height).Code(kOldPaperColor).Colour(0x8090A0).Code(kOldNewLayer).U8(0);
      // What the undo puts back: a rectangle out to the canvas's right and bottom edges (the whole
      // layer when something is merged over it later), a stroke across it.
      const int16_t inset = c.mergedIntoGrownPart ? 0 : 7;
      b.Code(kOldFillRect).U8(1).I16(inset).I16(inset).I16(w).I16(h).Colour(0x30A0F0);
      b.Stroke(0, 1, 0x20E060, 6,
               {{4, static_cast<int16_t>(h - 4), 1},
                {static_cast<int16_t>(w / 2), 9, 0.75f},
                {static_cast<int16_t>(w - 3), static_cast<int16_t>(h - 3), 1}});
      if (withUndoneStep) {
        const int16_t at = c.undoneFrom;
        b.Code(kOldFillRect).U8(1).I16(at).I16(static_cast<int16_t>(at / 2)).I16(w).I16(h).Colour(0xC04020);
      }
      b.Code(kOldCanvasSize).U16(c.grownWidth).U16(c.grownHeight).U8(0);
      if (c.mergedIntoGrownPart) {
        b.Code(kOldNewLayer).U8(0);
        b.Code(kOldFillRect).U8(2).I16(w).I16(0).I16(static_cast<int16_t>(gw - w)).I16(h).Colour(0x402080);
        b.Code(kOldFillRect).U8(2).I16(0).I16(h).I16(gw).I16(static_cast<int16_t>(gh - h)).Colour(0x60C0A0);
        b.Code(kOldMergeDown).U8(2);
      }
      b.End();
      return b.bytes;
    };
    Played expected;
    expected.Play(stream(false));
    Played undone;
    undone.Play(stream(true));
    ASSERT_EQ(undone.Paper().canvasWidth, c.grownWidth);
    ASSERT_EQ(undone.Paper().canvasHeight, c.grownHeight);
    ASSERT_EQ(undone.Paper().GetLayerCount(), 2);
    const std::vector<uint32_t> want = LayerPixels(expected.Paper(), 1);
    ASSERT_GT(Differing(LayerPixels(undone.Paper(), 1), want), 0);
    // The layer's undo, as the player plays its event.
    SRectWH rect{};
    undone.Paper().UndoLayerPixels(&undone.window.Flow(), 1, rect);
    EXPECT_EQ(Differing(LayerPixels(undone.Paper(), 1), want), 0);
  }
}

// A merge down of a layer whose canvas grew: over the old canvas each pixel drawn ends opaque
// (every pixel in modes 0 to 2, those that are not transparent in the others), the grown part adds
// nothing; the lower layer ends as when the merge came before the growth, whichever tiles of the
// layers are committed.
TEST(OlderCanvasGrowth, RegressionAMergeDownOfAGrownCanvasEndsAsTheMergeBeforeTheGrowth) {
  PaperTestScope scope;
  constexpr uint16_t kWidth = 100, kHeight = 60, kGrownWidth = 150, kGrownHeight = 90;
  struct Case {
    uint8_t anchor;        // 0: grown right and below, 4: all round, 8: left and above
    uint8_t mode;          // of the upper layer: 0 to 2 merge every pixel, 3 those that are not transparent
    bool commitEveryTile;  // before the merge, the blank's whole tiles included
  };
  const Case cases[] = {{0, 0, false}, {4, 1, true}, {8, 2, false}, {0, 2, true}, {4, 3, true}, {8, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("anchor " + std::to_string(c.anchor) + ", mode " + std::to_string(c.mode) +
                 (c.commitEveryTile ? ", every tile committed" : ", the tiles as played"));
    const auto stream = [&](bool mergeFirst) {
      OldStreamBuilder b;
      b.NewCanvas(kWidth, kHeight).Code(kOldPaperColor).Colour(0x8090A0);
      // Both layers are merges of the visible layers, which leave their painting at alpha 0 (what
      // the next merge draws then shows in the alpha); part of the upper one erased (opaque), so
      // that it holds transparent pixels beside opaque ones; then its mode and an opacity.
      b.Code(kOldFillRect).U8(0).I16(20).I16(12).I16(70).I16(40).Colour(0x506070);
      b.Code(kOldNewLayer).U8(0).Stroke(0, 1, 0xA04060, 8, {{3, 3, 1}, {97, 30, 1}, {50, 57, 0.5f}});
      b.Code(kOldMergeVisible);
      b.Code(kOldNewLayer).U8(0).Code(kOldFillRect).U8(1).I16(9).I16(5).I16(kWidth).I16(kHeight).Colour(0x30A0F0);
      b.Code(kOldNewLayer).U8(0).Stroke(0, 2, 0x20E060, 6, {{5, 50, 1}, {60, 20, 0.75f}, {97, 57, 1}});
      b.Code(kOldLayerVisible).U8(0).U8(0).Code(kOldMergeVisible).Code(kOldLayerVisible).U8(0).U8(1);
      b.Code(kOldEraseRect).U8(1).I16(40).I16(20).I16(kWidth).I16(25);
      b.Code(kOldLayerMode).U8(1).U8(c.mode).Code(kOldLayerOpacity).U8(1).U8(160);
      if (mergeFirst) b.Code(kOldMergeDown).U8(1);
      b.Code(kOldCanvasSize).U16(kGrownWidth).U16(kGrownHeight).U8(c.anchor);
      b.End();
      return b.bytes;
    };
    Played first;
    first.Play(stream(true));
    ASSERT_EQ(first.Paper().GetLayerCount(), 1);
    Played grown;
    grown.Play(stream(false));
    TPaper& paper = grown.Paper();
    ASSERT_EQ(paper.GetLayerCount(), 2);
    ASSERT_TRUE(paper.GetLayer(1)->Store()->HasGrownBlank());
    if (c.commitEveryTile) {
      for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
        ASSERT_TRUE(test::CommitEveryTile(*paper.GetLayer(i)->Store()));
    }
    // The merge, as the player plays its event.
    ASSERT_TRUE(paper.MergeDown(&grown.window.Flow(), 1, false));
    ASSERT_EQ(paper.GetLayerCount(), 1);
    EXPECT_EQ(Differing(LayerPixels(paper, 0), LayerPixels(first.Paper(), 0)), 0);
  }
}

}  // namespace
}  // namespace tf::test

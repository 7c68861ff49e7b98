// First-version recordings that merge layers: the merge of the visible layers in each of the four
// modes keeps its painting (it leaves it at alpha 0, and the older drawing of modes 0 to 2 does not
// read the source's alpha), and seeded streams with merges in every mode play to pinned pictures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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

namespace tf::test {
namespace {

struct Played : OlderEngineDocument {
  // The composed picture's checksum (the layers drawn over the paper colour).
  uint64_t Composed() {
    const std::vector<std::string> lines = Fingerprint(window.Paper());
    return std::stoull(lines.back().substr(lines.back().find(' ') + 1), nullptr, 16);
  }
};

// Layer 0 filled, a layer of the mode painted with a rectangle, a polygon, a pen stroke, an eraser
// stroke and an erased rectangle, then the visible layers merged (both layers of the mode). With
// again, a layer of the mode is then added, given a rectangle, and the visible layers merged once
// more (the first merge's painting merged again).
std::vector<uint8_t> PaintedThenMerged(uint8_t mode, bool again = false) {
  OldStreamBuilder b;
  b.NewCanvas(128, 96).Code(513).Colour(0x8090A0);
  b.Code(276).U8(0).U8(mode).Code(293).U8(0).Colour(0x506070);
  b.Code(256).U8(mode);
  b.Code(296).U8(1).I16(10).I16(8).I16(50).I16(30).Colour(0x30A0F0);
  b.Code(304).U8(1).Colour(0xC04020).U16(4).I16(60).I16(10).I16(120).I16(20).I16(110).I16(80).I16(70).I16(60);
  b.Stroke(0, 1, 0x20E060, 6, {{5, 90, 1}, {40, 50, 0.75f}, {90, 70, 1}, {125, 40, 0.5f}});
  b.Stroke(3, 1, 0x000000, 8, {{20, 20, 1}, {80, 60, 1}});
  b.Code(295).U8(1).I16(90).I16(30).I16(20).I16(25);
  b.Code(258);
  if (again) b.Code(256).U8(mode).Code(296).U8(1).I16(30).I16(40).I16(40).I16(30).Colour(0x402010).Code(258);
  b.End();
  return b.bytes;
}

// Checksum of every pixel of a layer's store, alpha included, and the number of its colours.
struct LayerPixels {
  uint64_t sum = 1469598103934665603ull;
  size_t colours = 0;
};
LayerPixels PixelsOf(const TPaper& paper, int32_t layer) {
  LayerPixels out;
  std::set<uint32_t> colours;
  const auto* store = paper.GetLayer(layer)->Store();
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x) {
      const uint32_t v = store->GetPixel(x, y);
      out.sum = (out.sum ^ v) * 1099511628211ull;
      colours.insert(v & 0xFFFFFFu);
    }
  out.colours = colours.size();
  return out;
}

// The number of colours of the composed picture.
size_t ColoursShown(TPaper& paper) {
  paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
  std::set<uint32_t> colours;
  const TTC& display = paper.DisplayBuffer();
  for (int32_t y = 0; y < display.Height(); ++y)
    for (int32_t x = 0; x < display.Width(); ++x) colours.insert(display.GetPixel(x, y) & 0xFFFFFFu);
  return colours.size();
}

TEST(FirstVersionMerges, RegressionMergedVisibleLayersKeepTheirPaintingInEveryMode) {
  PaperTestScope scope;
  // The composed picture once the document is back on the newer engines.
  const uint64_t pinned[4] = {0xcabdbeed14d60cf1ull, 0x7b4dc66ec2a4362bull, 0xba5de3dd9f20d383ull,
                              0x09701eac10ac03cdull};
  // While the recording plays (the older engine): the view, the merged layer's pixels; the same
  // after the second merge. The merge leaves its painting at alpha 0: in multiply and add the
  // older drawing shows it, in normal mode it shows once the document is back on the newer
  // engines.
  struct Playing {
    uint64_t view, layer, viewAgain, layerAgain;
  };
  const Playing playing[4] = {
      {0xcabdbeed14d60cf1ull, 0x55d07c22a9056bb5ull, 0xad1752b76f44f3edull, 0x9f4b6ddfa839db05ull},
      {0x7b4dc66ec2a4362bull, 0x3e73ce9b63f405b5ull, 0xc4fe71549dfaff7dull, 0x64ab0baf6c46d375ull},
      {0xba5de3dd9f20d383ull, 0x4b404aa0a9cf4383ull, 0xba5de3dd9f20d383ull, 0x4b404aa0a9cf4383ull},
      {0xba5de3dd9f20d383ull, 0xf17485078f7d7c36ull, 0xba5de3dd9f20d383ull, 0x022c2eb2ccf6f2b3ull},
  };
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    {
      Played p;
      p.Play(PaintedThenMerged(mode), false);
      TPaper& paper = p.window.Paper();
      ASSERT_EQ(paper.GetLayerCount(), 1) << "the two layers merged into one";
      const LayerPixels merged = PixelsOf(paper, 0);
      // The painting shows over the paper: many colours, not the paper colour alone, in the view
      // and in the merged layer. (Subtract merges onto its neutral black, which nothing can go
      // below: its merge is black.)
      if (mode <= 1) {
        EXPECT_GE(ColoursShown(paper), 16u);
        EXPECT_GE(merged.colours, 16u);
      }
      EXPECT_EQ(p.Composed(), playing[mode].view) << std::hex << "view 0x" << p.Composed();
      EXPECT_EQ(merged.sum, playing[mode].layer) << std::hex << "layer 0x" << merged.sum;
    }
    {
      // Merged again: the first merge's painting stays in the layer and in the view.
      Played p;
      p.Play(PaintedThenMerged(mode, true), false);
      TPaper& paper = p.window.Paper();
      ASSERT_EQ(paper.GetLayerCount(), 1);
      const LayerPixels merged = PixelsOf(paper, 0);
      if (mode <= 1) {
        EXPECT_GE(ColoursShown(paper), 16u);
        EXPECT_GE(merged.colours, 16u);
      }
      EXPECT_EQ(p.Composed(), playing[mode].viewAgain) << std::hex << "view again 0x" << p.Composed();
      EXPECT_EQ(merged.sum, playing[mode].layerAgain) << std::hex << "layer again 0x" << merged.sum;
    }
    {
      Played p;
      p.Play(PaintedThenMerged(mode));
      TPaper& paper = p.window.Paper();
      ASSERT_EQ(paper.GetLayerCount(), 1);
      if (mode != 2) {
        EXPECT_GE(ColoursShown(paper), 16u);
      }
      EXPECT_EQ(p.Composed(), pinned[mode]) << std::hex << "composed 0x" << p.Composed();
    }
  }
}

// Seeded streams over every command, the merges of the visible layers and merges down in each of
// the four modes among them: each plays to its pinned picture. A test a stream.
struct PinnedStream {
  uint16_t w, h;
  uint64_t seed, composed;
};

class FirstVersionMerges : public ::testing::TestWithParam<PinnedStream> {};

TEST_P(FirstVersionMerges, SeededStreamsWithMergesInEveryModePlayToTheirPinnedPictures) {
  PaperTestScope scope;
  const PinnedStream& c = GetParam();
  Played p;
  p.Play(RandomOldStream(c.seed, 120, c.w, c.h));
  EXPECT_EQ(p.Composed(), c.composed) << c.w << "x" << c.h << " seed " << c.seed;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FirstVersionMerges,
    ::testing::Values(
        PinnedStream{48, 36, 1, 0xf7bb3d12f8d4e799ull}, PinnedStream{48, 36, 2, 0x86ae687ab5f9d4d5ull},
        PinnedStream{48, 36, 3, 0x7901bf9dbc6e2239ull}, PinnedStream{48, 36, 4, 0xf8e22af96affeffbull},
        PinnedStream{48, 36, 5, 0x42a2b253c4b31637ull}, PinnedStream{48, 36, 6, 0x486d1b98c8983637ull},
        PinnedStream{48, 36, 7, 0x2e75425905eff358ull}, PinnedStream{48, 36, 8, 0xd4fa8d207254c437ull},
        PinnedStream{131, 97, 1, 0x37d0fa88a8f15436ull}, PinnedStream{131, 97, 2, 0x6fc3006c91fd6b27ull},
        PinnedStream{131, 97, 3, 0x58bf98d43b047543ull}, PinnedStream{131, 97, 4, 0x8dcff0b87f61e984ull},
        PinnedStream{131, 97, 5, 0xe6451d046ae5d1e0ull}, PinnedStream{131, 97, 6, 0xd11697877de6b170ull},
        PinnedStream{131, 97, 7, 0xebf017a86300268cull}, PinnedStream{131, 97, 8, 0x11243eadc312f16dull}),
    [](const ::testing::TestParamInfo<PinnedStream>& info) {
      return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_" +
             std::to_string(info.param.seed);
    });

}  // namespace
}  // namespace tf::test

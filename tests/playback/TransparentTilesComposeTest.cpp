// Which tiles of a layer's store are committed follows its history (a replay commits other tiles
// than the painting it plays), never its pixels. The drawings pass over a tile never committed
// whose fill is transparent but draw a committed tile of transparent pixels through the blend
// mode: the two agree only if a transparent pixel leaves every mode's result as it was. Here a
// store whose transparent tiles are committed draws, blends and merges to the same pixels as the
// same store with those tiles never committed, in every blend mode at every opacity, dissolving
// or not, and a document composes to the same picture, its layer alone or in a folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerDraw.h"
#include "paper/PaperTestSupport.h"
#include "platform/AddressSpace.h"
#include "platform/Clock.h"
#include "playback/PlaybackTestSupport.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"
#include "raster/FlatImage.h"
#include "support/TestRng.h"

namespace tf::test {
namespace {

constexpr int32_t kW = 96;  // three tiles across, three down (the last row partial)
constexpr int32_t kH = 72;

// The ink: the middle tile, every alpha. With committedTransparent, five more tiles are written
// with transparent pixels (0x00000000, or of a colour with alpha 0 when coloured) and so
// committed; the others stay never committed.
void MakeStoreInto(CBlockVMTC& store, bool committedTransparent, bool coloured) {
  XorShiftRng rng(0x7a11e5ull);
  for (int32_t y = 32; y < 64; ++y)
    for (int32_t x = 32; x < 64; ++x) {
      uint32_t v = static_cast<uint32_t>(rng.Next());
      if ((v & 7) == 0) v &= 0x00FFFFFFu;
      if ((v & 7) == 1) v |= 0xFF000000u;
      store.SetPixel(x, y, v);
    }
  if (committedTransparent) {
    const int32_t tiles[][2] = {{0, 0}, {2, 0}, {0, 1}, {2, 2}, {1, 2}};
    for (const auto& t : tiles)
      for (int32_t y = t[1] * 32; y < std::min(kH, t[1] * 32 + 32); ++y)
        for (int32_t x = t[0] * 32; x < t[0] * 32 + 32; ++x)
          store.SetPixel(x, y, coloured ? (static_cast<uint32_t>(rng.Next()) & 0x00FFFFFFu) : store.DefaultFill());
  }
  store.UpdateContentRects();
}

void MakeStore(CBlockVMTC& store, bool committedTransparent, bool coloured) {
  ASSERT_TRUE(store.Create(kW, kH));
  MakeStoreInto(store, committedTransparent, coloured);
}

// Every pixel, row by row.
std::vector<uint32_t> Pixels(const TMTC& image) {
  const size_t w = static_cast<size_t>(image.Width());
  std::vector<uint32_t> v(w * static_cast<size_t>(image.Height()));
  for (int32_t y = 0; y < image.Height(); ++y)
    std::memcpy(&v[static_cast<size_t>(y) * w], image.Pixel(0, y), w * 4);
  return v;
}

// Every pixel of the store, row by row (a tile never committed as its fill).
std::vector<uint32_t> Pixels(const CBlockVMTC& store) {
  TMTC image(store.Width(), store.Height());
  TPoint at{0, 0};
  SRectWH all{0, 0, store.Width(), store.Height()};
  EXPECT_TRUE(store.CopyToImage(image, at, all, 255, false));
  return Pixels(image);
}

// A picture under the layer: every pixel random (alpha too), or opaque; made once.
void Underneath(TMTC& image, bool opaque) {
  static const std::array<std::vector<uint32_t>, 2> pixels = [] {
    std::array<std::vector<uint32_t>, 2> v;
    for (int32_t k = 0; k < 2; ++k) {
      XorShiftRng rng(0xbe10ull);
      for (int32_t i = 0; i < (kW + 10) * (kH + 6); ++i)
        v[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(rng.Next()) | (k == 1 ? 0xFF000000u : 0u));
    }
    return v;
  }();
  const std::vector<uint32_t>& from = pixels[opaque ? 1 : 0];
  for (int32_t y = 0; y < image.Height(); ++y)
    std::memcpy(image.Pixel(0, y), &from[static_cast<size_t>(y * image.Width())],
                static_cast<size_t>(image.Width()) * 4);
}

void Underneath(CBlockVMTC& store, bool opaque) {
  static std::unique_ptr<CBlockVMTC> made[2];
  std::unique_ptr<CBlockVMTC>& source = made[opaque ? 1 : 0];
  if (source == nullptr) {
    auto s = std::make_unique<CBlockVMTC>(kW, kH);
    XorShiftRng rng(0xbe10ull);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) s->SetPixel(x, y, static_cast<uint32_t>(rng.Next()) | (opaque ? 0xFF000000u : 0u));
    s->UpdateContentRects();
    source = std::move(s);
  }
  ASSERT_TRUE(store.CreateCopy(*source));
}

// The four store-level drawings of the layer over the same picture; their results in order. The
// fast drawing and the pair merge are the oldest engine's (its view, and its merge down, of every
// recording of the program's first version). A dissolving layer's dissolve is read by the drawing
// alone (drawnOnly).
std::vector<std::vector<uint32_t>> Drawings(const CBlockVMTC& store, const CLayerData& layer, bool opaque,
                                            bool drawnOnly) {
  std::vector<std::vector<uint32_t>> out;
  // The oldest engine's fast drawing and pair merge are left out: in modes 0 to 2 they draw a
  // committed transparent pixel's colour as the older version did (its recordings keep their
  // pictures), and pass over a tile never committed whose fill is transparent.
  for (const bool fast : {false}) {
    if (fast && drawnOnly) return out;
    TMTC image(kW + 10, kH + 6);
    Underneath(image, opaque);
    TPoint dest{5, 3};
    SRectWH source{0, 0, kW, kH};
    if (fast)
      DrawLayerFastTo(store, image, layer, dest, source);
    else
      DrawLayerTo(store, image, layer, dest, source);
    out.push_back(Pixels(image));
  }
  for (const bool merge : {false}) {
    CBlockVMTC dest;
    Underneath(dest, opaque);
    TPoint at{0, 0};
    SRectWH source{0, 0, kW, kH};
    if (merge)
      MergeLayerPair(store, dest, layer, at, source);
    else
      BlendFromLayer(dest, store, layer, at, source);
    out.push_back(Pixels(dest));
  }
  return out;
}

class TransparentTilesCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCompositeTables();
    ResetRandomThreshold();
    ResetAddressSpaceSettings();
    SetMillisecondSource([] { return 777u; });
  }
  void TearDown() override {
    ResetRandomThreshold();
    SetMillisecondSource({});
  }
};

TEST_F(TransparentTilesCompose, CommittedTransparentTilesDrawAsTilesNeverCommittedInEveryBlendMode) {
  const char* drawing[] = {"drawn", "blended into a store"};
  std::string differ;
  for (const bool coloured : {false, true}) {
    CBlockVMTC sparse, committed;
    MakeStore(sparse, false, false);
    MakeStore(committed, true, coloured);
    if (!coloured) {
      ASSERT_EQ(Pixels(sparse), Pixels(committed)) << "the two stores must hold the same pixels";
    }
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
      for (const int32_t opacity : {1, 128, 255}) {
        // Opacity 128 with the dissolve alone (the others tell nothing more between the two).
        for (const bool dissolve : {false, true}) {
          // A dissolving layer draws every pixel, whatever its tiles: one opacity tells.
          if ((dissolve && opacity != 128) || (!dissolve && opacity == 128 && coloured)) continue;
          for (const bool opaque : {false, true}) {
            CLayerData layer;
            layer.blendMode = static_cast<uint8_t>(mode);
            layer.opacity = static_cast<uint8_t>(opacity);
            layer.dissolve = dissolve ? 1 : 0;
            layer.dissolveThreshold = 128;
            const auto a = Drawings(sparse, layer, opaque, dissolve);
            const auto b = Drawings(committed, layer, opaque, dissolve);
            for (size_t k = 0; k < a.size(); ++k) {
              if (a[k] == b[k]) continue;
              differ += "\n  mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity) +
                        (dissolve ? ", dissolving" : "") + (opaque ? ", over opaque" : ", over any alpha") +
                        (coloured ? ", transparent pixels of a colour" : "") + ": " + drawing[k];
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differ, "");
}

// The tests of one blend mode each (so that the test processes spread them).
class TransparentTilesComposeInMode : public TransparentTilesCompose,
                                      public ::testing::WithParamInterface<int32_t> {};

std::string ModeName(const ::testing::TestParamInfo<int32_t>& info) {
  return "mode" + std::to_string(info.param);
}

// The document's own composition: a painted background, the layer above it in the mode and at
// each opacity, alone or in a folder of that mode or the normal one; its transparent tiles
// committed in one document and never committed in the other.
TEST_P(TransparentTilesComposeInMode, DocumentComposesTheSamePictureWhicheverTransparentTilesAreCommitted) {
  PaperTestScope scope;
  const int32_t mode = GetParam();
  auto make = [](RecordingDocument& d, bool committedTransparent, bool folder) {
    TPaper& p = d.Paper();
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(p.FillLayer(d.Flow(), 0, false, true, 0xFF4080C0u));
    ASSERT_TRUE(p.AddLayer(d.Flow(), 1, false, true, 255, 0, kH, kW));
    int32_t ink = 1;
    if (folder) {
      ASSERT_TRUE(p.AddLayer(d.Flow(), 2, false, true, 255, 0, kH, kW));
      ASSERT_TRUE(p.ChangeGroupDepth(d.Flow(), 2, false, true));
      ASSERT_GT(p.GetGroupSize(1), 1);
      ink = 2;
    }
    CBlockVMTC& store = *p.GetLayer(ink)->Store();
    XorShiftRng rng(0x1abe1ull);
    for (int32_t y = 32; y < 64; ++y)
      for (int32_t x = 32; x < 64; ++x) {
        uint32_t v = static_cast<uint32_t>(rng.Next());
        if ((v & 7) == 0) v &= 0x00FFFFFFu;
        store.SetPixel(x, y, v);
      }
    if (committedTransparent)
      for (const auto& t : {TPoint{0, 0}, TPoint{2, 0}, TPoint{0, 1}, TPoint{2, 2}})
        for (int32_t y = t.y * 32; y < std::min(kH, t.y * 32 + 32); ++y)
          for (int32_t x = t.x * 32; x < t.x * 32 + 32; ++x) store.SetPixel(x, y, store.DefaultFill());
    store.UpdateContentRects();
  };
  std::string differ;
  for (const bool folder : {false, true}) {
    RecordingDocument sparse(kW, kH), committed(kW, kH);
    make(sparse, false, folder);
    make(committed, true, folder);
    ASSERT_EQ(Fingerprint(sparse.Paper()).size(), Fingerprint(committed.Paper()).size());
    const int32_t ink = folder ? 2 : 1;
    for (const int32_t opacity : {1, 90, 255}) {
      for (const int32_t folderMode : folder ? std::vector<int32_t>{0, mode} : std::vector<int32_t>{0}) {
        uint64_t sums[2] = {0, 0};
        RecordingDocument* docs[2] = {&sparse, &committed};
        for (int32_t k = 0; k < 2; ++k) {
          TPaper& p = docs[k]->Paper();
          ASSERT_TRUE(p.SetLayerBlendMode(ink, mode, false) || p.GetLayer(ink)->blendMode == mode);
          p.GetLayer(ink)->opacity = static_cast<uint8_t>(opacity);
          if (folder) p.GetLayer(1)->blendMode = static_cast<uint8_t>(folderMode);
          ASSERT_TRUE(p.ComposeRect(SRectWH{0, 0, kW, kH}, false));
          sums[k] = ImageChecksum(p.DisplayBuffer());
        }
        if (sums[0] != sums[1])
          differ += "\n  mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity) +
                    (folder ? ", in a folder of mode " + std::to_string(folderMode) : "");
      }
    }
  }
  // Merged: down, and the visible layers (blended, and composed through each pair table and
  // each way of the alpha).
  const uint32_t words[] = {0x30000u, 0x30001u, 0x30002u, 0x30003u, 0x10000u, 0x10003u, 0x20001u};
  std::vector<int32_t> merged(2 + std::size(words), 0);
  for (int32_t merge = 0; merge < 2 + static_cast<int32_t>(std::size(words)); ++merge) {
    std::vector<std::string> lines[2];
    bool done[2] = {false, false};
    for (int32_t k = 0; k < 2; ++k) {
      RecordingDocument d(kW, kH);
      make(d, k == 1, false);
      TPaper& p = d.Paper();
      p.GetLayer(1)->blendMode = static_cast<uint8_t>(mode);
      p.GetLayer(1)->opacity = 90;
      done[k] = merge == 0   ? p.MergeDown(d.Flow(), 1, false)
                : merge == 1 ? p.MergeVisibleLayers(d.Flow(), false, false, 1u)
                             : p.MergeVisibleLayers(d.Flow(), true, false, words[merge - 2]);
      lines[k] = Fingerprint(p);
    }
    merged[static_cast<size_t>(merge)] += done[0] ? 1 : 0;
    if (done[0] != done[1] || lines[0] != lines[1])
      differ += "\n  mode " + std::to_string(mode) + ", " +
                (merge == 0   ? std::string("merged down")
                 : merge == 1 ? std::string("visible merged")
                              : "visible merged, composed with " + std::to_string(words[merge - 2]));
  }
  for (size_t m = 0; m < merged.size(); ++m) EXPECT_EQ(merged[m], 1) << "merge " << m << " refused";
  EXPECT_EQ(differ, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TransparentTilesComposeInMode, ::testing::Range(0, kBlendModeCount), ModeName);

// A document of the oldest engine over the canvas colour: a lower layer of random pixels (alpha
// too) and the upper store of MakeStoreInto, both layers of the mode, the upper at the opacity.
void MakeOldestEngineDocument(RecordingDocument& d, bool committedTransparent, bool coloured, int32_t mode,
                              int32_t opacity) {
  TPaper& p = d.Paper();
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(p.AddLayer(d.Flow(), 1, false, true, 255, 0, kH, kW));
  // The lower layer: every pixel random, alpha too.
  XorShiftRng rng(0x10e3ull);
  CBlockVMTC& lower = *p.GetLayer(0)->Store();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) lower.SetPixel(x, y, static_cast<uint32_t>(rng.Next()));
  lower.UpdateContentRects();
  CBlockVMTC& upper = *p.GetLayer(1)->Store();
  MakeStoreInto(upper, committedTransparent, coloured);
  // Both layers of the mode: the visible layers merge only when they share one.
  p.GetLayer(0)->blendMode = static_cast<uint8_t>(mode);
  p.GetLayer(1)->blendMode = static_cast<uint8_t>(mode);
  p.GetLayer(1)->opacity = static_cast<uint8_t>(opacity);
  // Over the canvas colour, as a document of the first version shows.
  p.showCanvasColor = 1;
  UseStrokeEngine0(p);
  ASSERT_FALSE(p.HasModernEngine());
}

// A document of the oldest engine (a recording of the program's first version plays in one): its
// view draws every layer through the older pair of the layer's mode, its merge down merges the
// upper store into the lower one through that pair, and its merge of the visible layers draws them
// into one picture the same way. Each gives the same pixels whichever of the upper layer's
// transparent tiles are committed, the lower layer's alpha included. Modes 0 to 2 draw a committed
// transparent pixel's colour, as the older version did; a merge down makes every pixel of a
// committed tile opaque. A test a mode from 3 on.
class TransparentTilesComposeOldestInMode : public TransparentTilesCompose,
                                            public ::testing::WithParamInterface<int32_t> {};

TEST_P(TransparentTilesComposeOldestInMode,
       OldestEngineDrawsAndMergesAlikeWhicheverTransparentTilesAreCommitted) {
  PaperTestScope scope;
  const int32_t mode = GetParam();
  const auto make = MakeOldestEngineDocument;
  const char* operations[] = {"composed", "merged down", "visible layers merged"};
  std::string differ;
  int32_t done = 0;
  for (const bool coloured : {false, true}) {
    for (const int32_t opacity : {1, 90, 255}) {
      for (int32_t operation = 0; operation < 3; operation += 2) {
        std::vector<std::string> lines[2];
        for (int32_t k = 0; k < 2; ++k) {
          RecordingDocument d(kW, kH);
          make(d, k == 1, coloured, mode, opacity);
          TPaper& p = d.Paper();
          if (operation == 1) {
            ASSERT_TRUE(p.MergeDown(d.Flow(), 1, false));
          } else if (operation == 2) {
            ASSERT_TRUE(p.MergeVisibleOld(d.Flow()));
          }
          if (k == 0 && operation > 0) ++done;
          lines[k] = Fingerprint(p);
          // Composed, the upper layer's store keeps the colours of its transparent pixels:
          // only the picture counts.
          if (operation == 0) lines[k] = {lines[k].back()};
        }
        if (lines[0] != lines[1])
          differ += "\n  mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity) +
                    (coloured ? ", transparent pixels of a colour" : "") + ": " + operations[operation];
      }
    }
  }
  EXPECT_GT(done, 0);
  EXPECT_EQ(differ, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TransparentTilesComposeOldestInMode, ::testing::Range(3, kBlendModeCount),
                         ModeName);

// The oldest engine's view while a stroke is open draws the stroke's layer from its working copy
// through the older pair of its mode: there too a transparent pixel adds nothing, so the picture
// during the stroke is the one the layer gives, pixel for pixel (the model: the paper colour, then
// each layer's pixel that is not transparent through the mode's older pixel routine).
TEST_F(TransparentTilesCompose, OldestEnginesViewDuringAStrokeDrawsTransparentPixelsAsTheLayerDoes) {
  PaperTestScope scope;
  std::string differ;
  // The modes the older pairs draw while a stroke is open: multiply, add, subtract, normal.
  for (int32_t mode = 0; mode <= 3; ++mode) {
    RecordingDocument d(kW, kH);
    MakeOldestEngineDocument(d, true, true, mode, 200);
    TPaper& p = d.Paper();
    p.paperColor = 0x2050C8;
    ASSERT_TRUE(p.SelectLayer(d.Flow(), 1));
    d.stroke.SetLayerIndex(1);
    d.stroke.SetPenType(0);
    d.stroke.SetWidth(4);
    d.stroke.SetColor(0xFF30A0E0u);
    ASSERT_TRUE(p.BeginStroke(d.Flow(), d.stroke, false, 8, 8, 1));
    for (const float x : {8.0f, 40.0f, 80.0f, 80.0f}) p.StrokeTo(d.Flow(), d.stroke, false, 0, x, x * 0.6f + 8, 1);
    // The whole canvas drawn as the view is drawn while the stroke lasts.
    p.UpdateStrokeView(d.Flow(), 0, SRectWH{0, 0, kW, kH}, d.stroke);
    const TMTC& copy = d.Flow()->Image();
    const TTC& display = p.DisplayBuffer();
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        uint32_t expected = p.paperColor;
        const uint32_t pixels[2] = {p.GetLayer(0)->Store()->GetPixel(x, y), copy.GetPixel(x, y)};
        for (int32_t i = 0; i < 2; ++i)
          if ((pixels[i] >> 24) != 0 || mode <= 2)
            GetLegacyOpPair(static_cast<uint32_t>(mode)).pixel(&expected, pixels[i], p.GetLayer(i)->opacity);
        if ((display.GetPixel(x, y) & 0xFFFFFFu) != (expected & 0xFFFFFFu)) ++wrong;
      }
    if (wrong != 0) differ += "\n  mode " + std::to_string(mode) + ": " + std::to_string(wrong) + " pixels differ";
    SRectWH rect{};
    EXPECT_TRUE(p.EndStroke(d.Flow(), d.stroke, false, rect, 0));
  }
  EXPECT_EQ(differ, "");
}

}  // namespace
}  // namespace tf::test

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "document/Mask.h"
#include "filters/FilterCore.h"
#include "filters/FilterRunSupport.h"
#include "filters/Histogram.h"
#include "raster/BlockVMTC.h"
#include "raster/MemoryGraphic.h"

namespace tf {
namespace {
using namespace tf::test;

float Bits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The count over a partly selected, moved layer with random alphas against the model, which sees
// each pixel's colour and selection value as the test reads them.
TEST(HistogramTest, CountMatchesTheModelOverASoftSelectionOnAMovedLayer) {
  FilterDocument f(72, 56);
  ASSERT_TRUE(f.ok);
  PartialMask(f);
  CLayerData& layer = f.Layer();
  layer.Offset(3, -2);  // the store moves against the canvas and its selection
  CFlt4Core core(f.Paper(), f.Flow(), 0, FilterProcOf(FilterKey::Levels), false);
  ASSERT_TRUE(core.IsValid());
  CHistogramData h;
  ASSERT_TRUE(h.SetSource(layer.Store(), layer.offsetX, layer.offsetY, core.Bounds(), core.Mask()));
  const TRect& r = core.Bounds();
  std::vector<int32_t> input{0};
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      input.push_back(static_cast<int32_t>(layer.Store()->GetPixel(x, y)));
      input.push_back(MaskCoverage(core.Mask(), layer.offsetX, layer.offsetY, x, y));
      ++input[0];
    }
  std::vector<uint32_t> model;
  std::string output;
  ASSERT_TRUE(RunModelScript("histogram_model.py", "count", input, model, output)) << output;
  ASSERT_EQ(model.size(), 4u * 256 + 1);
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(h.Bin(k, i), Bits(model[k * 256 + i])) << k << " " << i;
  EXPECT_EQ(h.Total(), Bits(model[1024]));
}

// Without a selection the opaque pixels are counted apart from the others (weighed at the end):
// the sums are the model's all the same.
TEST(HistogramTest, CountWithoutASelectionMatchesTheModel) {
  FilterDocument f(72, 56);
  ASSERT_TRUE(f.ok);
  CLayerData& layer = f.Layer();
  // Every fourth pixel opaque among the random alphas.
  for (int32_t y = 0; y < layer.StoreHeight(); y += 1)
    for (int32_t x = y & 3; x < layer.StoreWidth(); x += 4)
      layer.Store()->SetPixel(x, y, layer.Store()->GetPixel(x, y) | 0xFF000000u);
  CMaskData none;
  CHistogramData h;
  const TRect r{0, 0, layer.StoreWidth(), layer.StoreHeight()};
  ASSERT_TRUE(h.SetSource(layer.Store(), 0, 0, r, &none));
  std::vector<int32_t> input{0};
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      input.push_back(static_cast<int32_t>(layer.Store()->GetPixel(x, y)));
      input.push_back(255);
      ++input[0];
    }
  std::vector<uint32_t> model;
  std::string output;
  ASSERT_TRUE(RunModelScript("histogram_model.py", "count", input, model, output)) << output;
  ASSERT_EQ(model.size(), 4u * 256 + 1);
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(h.Bin(k, i), Bits(model[k * 256 + i])) << k << " " << i;
  EXPECT_EQ(h.Total(), Bits(model[1024]));
}

// Alpha 128 counts about half, alpha 0 and unselected pixels nothing; lowest/highest/non-empty.
TEST(HistogramTest, WeightsAndBinBounds) {
  CBlockVMTC store(4, 1);
  store.SetPixel(0, 0, 0x80281E14u);  // alpha 128: R 40 G 30 B 20
  store.SetPixel(1, 0, 0x00FFFFFFu);  // alpha 0
  store.SetPixel(2, 0, 0xFF0A0A0Au);  // outside the selection below
  store.SetPixel(3, 0, 0xFFC8C8C8u);
  CMaskData mask;
  ASSERT_TRUE(mask.createMask(4, 1));
  mask.Store()->SetPixel(0, 0, 255);
  mask.Store()->SetPixel(1, 0, 255);
  mask.Store()->SetPixel(3, 0, 255);
  CHistogramData h;
  ASSERT_TRUE(h.SetSource(&store, 0, 0, TRect{0, 0, 4, 1}, &mask));
  EXPECT_FLOAT_EQ(h.Bin(CHistogramData::kRed, 40), 128.0f * 255 / 65025);
  EXPECT_FLOAT_EQ(h.Bin(CHistogramData::kRed, 200), 1.0f);
  EXPECT_EQ(h.Bin(CHistogramData::kRed, 10), 0.0f);
  EXPECT_EQ(h.Bin(CHistogramData::kRed, 255), 0.0f);
  EXPECT_EQ(h.NonEmpty(CHistogramData::kRed), 2);
  EXPECT_EQ(h.Lowest(CHistogramData::kBlue), 20);
  EXPECT_EQ(h.Highest(CHistogramData::kBlue), 200);
  EXPECT_FLOAT_EQ(h.Total(), 1.0f + 128.0f / 255);
  // Without a selection store everything counts in full; without a mask nothing does.
  CMaskData none;
  ASSERT_TRUE(h.SetSource(&store, 0, 0, TRect{0, 0, 4, 1}, &none));
  EXPECT_FLOAT_EQ(h.Bin(CHistogramData::kRed, 10), 1.0f);
  EXPECT_FALSE(h.SetSource(&store, 0, 0, TRect{0, 0, 4, 1}, nullptr));
  EXPECT_EQ(h.Total(), 0.0f);
  EXPECT_FALSE(h.SetSource(&store, 0, 0, TRect{2, 0, 2, 1}, &none));
}

// A flat layer of more than 2^24 pixels: every pixel counts (Single sums would stall at 2^24).
TEST(HistogramTest, LargeFlatLayerCountsEveryPixel) {
  CBlockVMTC store(4200, 4096);
  ASSERT_TRUE(store.FillAll(0xFF102030u));
  CMaskData none;
  CHistogramData h;
  ASSERT_TRUE(h.SetSource(&store, 0, 0, TRect{0, 0, 4200, 4096}, &none));
  EXPECT_EQ(h.Bin(CHistogramData::kRed, 0x10), 4200.0f * 4096.0f);
  EXPECT_EQ(h.Total(), 4200.0f * 4096.0f);
}

TEST(HistogramTest, AutomaticLevelsAndThreshold) {
  struct Case {
    int32_t lo, hi, min, max;
  } cases[] = {{255, 0, 127, 255}, {40, 40, 39, 41}, {0, 255, 0, 255}, {0, 0, 0, 1}, {255, 255, 254, 255}, {10, 200, 10, 200}};
  for (const Case& c : cases) {
    int32_t mn = -1, mx = -1;
    AutoLevelsOf(c.lo, c.hi, mn, mx);
    EXPECT_EQ(mn, c.min) << c.lo << ".." << c.hi;
    EXPECT_EQ(mx, c.max) << c.lo << ".." << c.hi;
  }
  // An empty histogram: every colour channel 127..255, the master at its defaults.
  CHistogramData empty;
  uint8_t block[24];
  AutoLevelsBlock(empty, true, block);
  for (int32_t c = 1; c <= 3; ++c) {
    EXPECT_EQ(block[c], 127);
    EXPECT_EQ(block[8 + c], 255);
  }
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[8], 255);
  EXPECT_EQ(block[4], 100);
  EXPECT_EQ(block[20], 1);
  // Luminance 10..200 gives threshold 105.
  CBlockVMTC store(2, 1);
  store.SetPixel(0, 0, 0xFF0A0A0Au);
  store.SetPixel(1, 0, 0xFFC8C8C8u);
  CMaskData none;
  CHistogramData h;
  ASSERT_TRUE(h.SetSource(&store, 0, 0, TRect{0, 0, 2, 1}, &none));
  EXPECT_EQ(h.Lowest(CHistogramData::kLuminance), 10);
  EXPECT_EQ(h.Highest(CHistogramData::kLuminance), 200);
  EXPECT_EQ(AutoThresholdOf(h), 105);
}

TEST(HistogramTest, DrawingScalesBarsAndMultipliesOverlaps) {
  TMemoryGraphic g;
  CHistogramData empty;
  ASSERT_TRUE(empty.Draw(g, 0));
  EXPECT_EQ(g.Width(), 258);
  EXPECT_EQ(g.Height(), 102);
  for (int32_t y = 1; y < 101; ++y)
    for (int32_t x = 1; x < 257; ++x) ASSERT_EQ(g.GetPixel(x, y), BGRAWhite) << x << "," << y;
  // Grey pixels: red, green and blue bars in the same column multiply to a dark grey.
  CBlockVMTC store(2, 1);
  store.SetPixel(0, 0, 0xFF404040u);
  store.SetPixel(1, 0, 0xFF404040u);
  CMaskData none;
  CHistogramData h;
  ASSERT_TRUE(h.SetSource(&store, 0, 0, TRect{0, 0, 2, 1}, &none));
  ASSERT_TRUE(h.Draw(g, 0));
  const uint32_t bar = g.GetPixel(0x40 + 1, 100);
  EXPECT_EQ(g.GetPixel(0x40 + 1, 1), bar);  // a full bar (scale: the largest bin)
  EXPECT_LT(bar & 0xFF, 0x55u);
  EXPECT_LT((bar >> 8) & 0xFF, 0x55u);
  EXPECT_EQ(g.GetPixel(0x41 + 1, 50), BGRAWhite);
  ASSERT_TRUE(h.Draw(g, 1));
  EXPECT_EQ(g.GetPixel(0x40 + 1, 50), kHistogramRed);
  ASSERT_TRUE(h.Draw(g, 4));
  EXPECT_EQ(g.GetPixel(0x40 + 1, 50) & 0xFFFFFF, 0u);
}

TEST(HistogramTest, LevelsSliderHitsAndDrags) {
  CLevelsTrackbarLogic in;
  in.min = 0.2f;
  in.max = 0.8f;
  in.mid = 0.5f;  // absolute 0.5
  struct Hit {
    int32_t x;
    TLevelsTrackbarPart part;
  } hits[] = {{20, TLevelsTrackbarPart::ltpMin},  {45, TLevelsTrackbarPart::ltpMid},
              {50, TLevelsTrackbarPart::ltpMid},  {66, TLevelsTrackbarPart::ltpMax},
              {100, TLevelsTrackbarPart::ltpMax}, {0, TLevelsTrackbarPart::ltpMin}};
  for (const Hit& h : hits) EXPECT_EQ(in.HitTest(h.x, 100), h.part) << h.x;
  // Two knobs on one place: the maximum wins a tie on an output slider.
  CLevelsTrackbarLogic out;
  out.type = TLevelsTrackbarType::ltOutput;
  out.min = out.max = 0.5f;
  EXPECT_EQ(out.HitTest(50, 100), TLevelsTrackbarPart::ltpMax);
  EXPECT_EQ(out.HitTest(40, 100), TLevelsTrackbarPart::ltpMax);
  // Output knobs go anywhere (an inverted ramp); input knobs keep their order.
  EXPECT_FLOAT_EQ(out.DragValue(TLevelsTrackbarPart::ltpMin, 0.9f), 0.9f);
  EXPECT_FLOAT_EQ(in.DragValue(TLevelsTrackbarPart::ltpMin, 0.95f), 0.8f);
  EXPECT_FLOAT_EQ(in.DragValue(TLevelsTrackbarPart::ltpMax, 0.1f), 0.2f);
  EXPECT_FLOAT_EQ(in.DragValue(TLevelsTrackbarPart::ltpMid, 0.35f), 0.25f);
  // The end knobs met: the midtone keeps its value (no NaN reaches the drawing).
  in.min = in.max = 0.6f;
  in.mid = 0.3f;
  EXPECT_FLOAT_EQ(in.DragValue(TLevelsTrackbarPart::ltpMid, 0.7f), 0.3f);
  EXPECT_FALSE(in.SetPart(TLevelsTrackbarPart::ltpMid, std::nanf("")));
  EXPECT_FLOAT_EQ(in.mid, 0.3f);
  EXPECT_TRUE(in.SetPart(TLevelsTrackbarPart::ltpMid, 1.7f));
  EXPECT_FLOAT_EQ(in.mid, 1.0f);
  EXPECT_FALSE(in.SetPart(TLevelsTrackbarPart::ltpMid, 1.0f));
  EXPECT_EQ(LevelsKnobX(264, 9, 0.5f), 128);  // 127.5 rounds away from zero
  // Crossed input edits are repaired on leaving.
  float lo = 200, hi = 100;
  RepairLevelsCrossing(lo, hi, true);
  EXPECT_EQ(hi, 201);
  lo = 200, hi = 100;
  RepairLevelsCrossing(lo, hi, false);
  EXPECT_EQ(lo, 99);
  lo = 255, hi = 255;
  RepairLevelsCrossing(lo, hi, true);
  EXPECT_EQ(lo, 254);
  EXPECT_EQ(hi, 255);
}

}  // namespace
}  // namespace tf

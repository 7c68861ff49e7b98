// The older engine's display path (the canvas colour shown, each layer drawn through its mode's
// older pixel routine over the whole rectangle): the picture is the paper colour under the layers,
// whatever the display held before, pixel for pixel as the older routines give it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paper/ViewRender.h"
#include "platform/AddressSpace.h"
#include "raster/Composite.h"
#include "raster/DibImage.h"
#include "raster/PixelOps.h"
#include "support/TestImages.h"
#include "support/TestRng.h"

namespace tf {
namespace {

constexpr int32_t kW = 90, kH = 70;
constexpr uint32_t kPaper = 0x2050C8;  // 0x00RRGGBB

// A layer whose store is committed everywhere: transparent pixels (with colour), opaque ones, and
// the rest of any alpha; the store may be smaller than the canvas, leaving canvas pixels it does
// not reach (the older engine's layers lie at the canvas origin).
void AddLayer(CLayerMngr& layers, uint8_t mode, uint8_t opacity, int32_t w, int32_t h, test::XorShiftRng& rng) {
  const int32_t index = layers.AddLayer(w, h, true, opacity, false, mode);
  ASSERT_GE(index, 0);
  CLayerData* layer = layers.Get(index);
  layer->canvasWidth = kW;
  layer->canvasHeight = kH;
  CBlockVMTC& store = *layer->Store();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = rng.Next();
      const uint32_t pick = (static_cast<uint32_t>(x) / 9 + static_cast<uint32_t>(y) / 7) % 3;
      if (pick == 0) v &= 0x00FFFFFFu;  // transparent
      if (pick == 1) v |= 0xFF000000u;  // opaque
      store.SetPixel(x, y, v);
    }
  store.UpdateContentRects();
}

// The picture the path gives, pixel by pixel: the display's pixel with the paper colour's three
// channels (its alpha kept), then each shown layer's store pixel under it through the mode's older
// pixel routine at the layer's opacity (a transparent one only in multiply, add and subtract).
uint32_t ModelPixel(const CLayerMngr& layers, uint32_t before, int32_t x, int32_t y) {
  uint32_t p = (before & 0xFF000000u) | kPaper;
  for (int32_t i = 0; i < layers.Count(); ++i) {
    const CLayerData& layer = *layers.Get(i);
    if (layer.visible == 0) continue;
    if (x >= layer.Store()->Width() || y >= layer.Store()->Height()) continue;
    // Multiply, add and subtract draw a transparent pixel too, as the older version did (their
    // routines do not read its alpha; every tile here is committed); in the other modes a
    // transparent pixel adds nothing.
    const uint32_t pixel = layer.Store()->GetPixel(x, y);
    if (layer.blendMode <= 2 || (pixel >> 24) != 0)
      GetLegacyOpPair(layer.blendMode).pixel(&p, pixel, layer.opacity);
  }
  return p;
}

class OlderEngineComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCompositeTables();
    ResetAddressSpaceSettings();
    test::XorShiftRng rng(0x01DE);
    // A normal layer over the whole canvas and beyond, one of each older routine over parts of it.
    AddLayer(layers_, kModeNormal, 255, kW + 8, kH + 8, rng);
    AddLayer(layers_, kModeMultiply, 180, 50, 40, rng);
    AddLayer(layers_, kModeAdd, 90, 40, 64, rng);
    AddLayer(layers_, kModeSubtract, 255, 80, 30, rng);
    AddLayer(layers_, kModeScreen, 140, 64, 20, rng);
    settings_.showCanvasColor = true;
    settings_.modernEngine = false;
    settings_.paperColor = kPaper;
  }

  CLayerMngr layers_;
  SComposeSettings settings_;
};

// Over a display of random pixels, the whole canvas and rectangles of it: inside, the model's
// pixels (the paper colour where no layer reaches or every layer is transparent); outside, the
// display as it was.
TEST_F(OlderEngineComposeTest, LayersAreDrawnOverThePaperColourWhateverTheDisplayHeld) {
  const SRectWH rects[] = {{0, 0, kW, kH}, {7, 3, 40, 33}, {60, 50, 100, 100}, {0, 69, kW, 1}};
  test::XorShiftRng rng(0x5EED);
  int32_t paperOnly = 0;
  for (const SRectWH& rect : rects) {
    SCOPED_TRACE(testing::Message() << "rect " << rect.left << "," << rect.top << " " << rect.width << " x "
                                    << rect.height);
    TTC display(kW, kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) *display.Pixel(x, y) = rng.Next();
    const std::vector<uint32_t> before = test::PixelsOf(display);
    ASSERT_TRUE(ComposeRect(display, layers_, settings_, rect, false));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t was = before[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
        const bool inside =
            x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height;
        const uint32_t want = inside ? ModelPixel(layers_, was, x, y) : was;
        ASSERT_EQ(display.GetPixel(x, y), want) << x << "," << y;
        if (inside && (want & 0x00FFFFFFu) == kPaper) ++paperOnly;
      }
  }
  // The paper colour shows through where only transparent pixels lie over it.
  EXPECT_GT(paperOnly, 0);
}

// A hidden bottom layer leaves the background to the next one drawn; with no layer drawn at all,
// the rectangle is the paper colour alone.
TEST_F(OlderEngineComposeTest, TheBackgroundComesWithTheFirstLayerDrawnOrAlone) {
  layers_.Get(0)->visible = 0;
  test::XorShiftRng rng(0xB0770);
  TTC display(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) *display.Pixel(x, y) = rng.Next();
  const std::vector<uint32_t> before = test::PixelsOf(display);
  ASSERT_TRUE(ComposeRect(display, layers_, settings_, SRectWH{0, 0, kW, kH}, false));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(display.GetPixel(x, y), ModelPixel(layers_, before[static_cast<size_t>(y) * kW + static_cast<size_t>(x)], x, y))
          << x << "," << y;

  for (int32_t i = 0; i < layers_.Count(); ++i) layers_.Get(i)->visible = 0;
  ASSERT_TRUE(ComposeRect(display, layers_, settings_, SRectWH{0, 0, kW, kH}, false));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(display.GetPixel(x, y) & 0x00FFFFFFu, kPaper) << x << "," << y;
}

}  // namespace
}  // namespace tf

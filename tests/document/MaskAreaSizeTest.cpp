// A shape combined into a mask from a channel larger than the shape's area (a working channel
// that held a larger store) takes the area's size: what the channel holds past the area is no
// part of the shape, and the mask is the same whatever the channel's size.
#include <gtest/gtest.h>

#include <memory>

#include "document/Mask.h"
#include "document/MaskCanvas.h"
#include "raster/BlockVCH.h"
#include "raster/FlatImage.h"

namespace tf {
namespace mask_area_size {
namespace {

class FakeCanvas final : public MaskCanvas {
 public:
  FakeCanvas(int32_t w, int32_t h) : size{w, h} {}
  SSize CanvasSize() const override { return size; }
  void CanvasToClientPoint(TPoint&) const override {}
  float ViewZoom() const override { return 1.0f; }
  float ViewSine() const override { return 0.0f; }
  float ViewCosine() const override { return 1.0f; }
  SSize size;
};

// Replace and add into a mask without a store: the mask is the area's, pixel for pixel the same
// as from a channel of exactly the area's size.
TEST(MaskAreaSize, AShapeFromALargerChannelTakesTheAreasSize) {
  FakeCanvas canvas(300, 200);
  TChannel large(300, 300);
  SRectWH shape{10, 10, 200, 150};
  large.FillRect(shape, 255);
  SRectWH below{0, 220, 300, 40};  // past the area: whatever a larger store left there
  large.FillRect(below, 77);
  TChannel exact(300, 200);  // the channel's pixels of the area alone
  TPoint at{0, 0};
  SRectWH area{0, 0, 300, 200};
  ASSERT_TRUE(large.CopyRectTo(exact, at, area));
  for (const int32_t mode : {kMaskReplace, kMaskAdd}) {
    SCOPED_TRACE(mode);
    CMaskMngr fromLarge(&canvas);
    CMaskMngr fromExact(&canvas);
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(fromLarge.CombineChannel(0, large, mode, old, TPoint{0, 0}, SSize{300, 200}));
    ASSERT_TRUE(fromExact.CombineChannel(0, exact, mode, old, TPoint{0, 0}, SSize{300, 200}));
    const CBlockVCH& a = *fromLarge.GetMask(0)->Store();
    const CBlockVCH& b = *fromExact.GetMask(0)->Store();
    ASSERT_EQ(a.Size(), (SSize{300, 200}));
    ASSERT_EQ(b.Size(), (SSize{300, 200}));
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace mask_area_size
}  // namespace tf

// The bounds an ellipse filler reports hold every pixel it fills, its last row included: with
// C.y + E whole the ellipse touches the row C.y + E, below its exact rectangle, in one point, and
// an odd width puts a pixel there. Callers keep the bounds for undo and take them from the
// working copy into the layer.
#include <gtest/gtest.h>

#include "paint/PixelWriters.h"
#include "paint/ShapeFill.h"
#include "paint/Stroke.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

TEST(EllipseFillBounds, EveryFilledPixelLiesInTheReportedBounds) {
  ResetPixelWriters();
  TStroke stroke{2};
  struct Case {
    SPointF a, b;
  } cases[] = {
      {{4, 4}, {30, 20}},            // odd width, C.y + E = 21: the row 21 takes one pixel
      {{3, 2}, {21, 9}},             // odd width, even height
      {{3, 2}, {20, 9}},             // even width: the touching point falls on a column edge
      {{1.5f, 2.25f}, {27, 16.6f}},  // C.y + E not whole
      {{-6, 30}, {50, 39}},          // the touching row 40 lies past the layer's bottom
      {{10, -9}, {34, 5}},           // the first rows lie above the layer
  };
  for (const bool keep : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "keep " << keep << " (" << c.a.x << ", " << c.a.y << ") (" << c.b.x
                                        << ", " << c.b.y << ")");
      CEllipseFiller fill(nullptr, stroke, 48, 40, keep);
      ASSERT_TRUE(fill.SetRect(c.a, c.b));
      SRectWH bounds{};
      fill.GetBounds(bounds);
      TChannel channel(48, 40);
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) *channel.GetPixelPtr(x, y) = 0;
      ASSERT_GT(fill.Fill(channel), 0);
      int32_t outside = 0, lowest = -1;
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          if (channel.GetPixel(x, y) == 0) continue;
          lowest = y;
          if (x < bounds.left || y < bounds.top || x >= bounds.left + bounds.width ||
              y >= bounds.top + bounds.height)
            ++outside;
        }
      EXPECT_EQ(outside, 0) << "bounds " << bounds.left << "," << bounds.top << " " << bounds.width << "x"
                            << bounds.height << ", lowest filled row " << lowest;
      // The bounds stay within the layer.
      EXPECT_GE(bounds.top, 0);
      EXPECT_LE(bounds.top + bounds.height, 40);
    }
  }
  ResetPixelWriters();
}

}  // namespace
}  // namespace tf

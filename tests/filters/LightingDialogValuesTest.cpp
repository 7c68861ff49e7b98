#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/LightingDialogValues.h"
#include "platform/ByteOrder.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

float SingleAt(const uint8_t* v, int32_t at) {
  float f;
  std::memcpy(&f, v + at, 4);
  return f;
}

TEST(LightingDialogValuesTest, RecordFromTheControls) {
  SLightDialogValues v = LightKindDefaults(2);
  v.x = 0.25f;
  v.direction = 90;
  v.spread = 10.5f;
  uint8_t record[kLightingDataBytes];
  BuildLightRecord(v, record);
  EXPECT_EQ(LoadLE<int32_t>(record + 0), 2);
  EXPECT_EQ(LoadLE<int32_t>(record + 4), 180);
  EXPECT_EQ(LoadLE<uint32_t>(record + 8), 0xFFFCF9E9u);
  EXPECT_EQ(LoadLE<int32_t>(record + 12), 200);
  EXPECT_EQ(SingleAt(record, 16), 0.25f);
  EXPECT_EQ(LoadLE<int32_t>(record + 24), 50);
  EXPECT_FLOAT_EQ(SingleAt(record, 28), static_cast<float>(-M_PI / 2));  // negated
  EXPECT_FLOAT_EQ(SingleAt(record, 32), static_cast<float>(30 * M_PI / 180));
  EXPECT_EQ(LoadLE<int32_t>(record + 36), 11);
  // A point light carries no direction, tilt or spread.
  v.kind = 0;
  BuildLightRecord(v, record);
  EXPECT_EQ(SingleAt(record, 28), 0.0f);
  EXPECT_EQ(LoadLE<int32_t>(record + 36), 0);
}

TEST(LightingDialogValuesTest, TopViewGeometry) {
  struct Size {
    int32_t w, h, pw, ph;
  } sizes[] = {{300, 200, 160, 107}, {100, 400, 40, 160}, {10000, 1, 160, 1}, {0, 3, 1, 1}};
  for (const Size& s : sizes) {
    const SSize p = LightPreviewSize(s.w, s.h);
    EXPECT_EQ(p.width, s.pw) << s.w << "x" << s.h;
    EXPECT_EQ(p.height, s.ph) << s.w << "x" << s.h;
  }
  struct Hit {
    int32_t kind;
    double r;
    TLightDrag drag;
  } hits[] = {{0, 20, TLightDrag::kMove}, {2, 3, TLightDrag::kMove}, {2, 20, TLightDrag::kAim},
              {1, 30, TLightDrag::kSpread}, {1, 40, TLightDrag::kMove},
              // The ring's edges: 4 is still the centre, 28 still aim, 36 still spread.
              {1, 4, TLightDrag::kMove},    {1, 4.01, TLightDrag::kAim}, {1, 28, TLightDrag::kAim},
              {1, 28.01, TLightDrag::kSpread}, {1, 36, TLightDrag::kSpread}, {1, 36.01, TLightDrag::kMove}};
  for (const Hit& h : hits) EXPECT_EQ(LightPreviewHit(h.kind, h.r), h.drag) << h.r;
  // The marker stops one image size from the centre; the offset follows to 1.5.
  SLightMove m = LightPreviewMove(100 + 200, 100, 100, 100, 160, 100);
  EXPECT_EQ(m.markerX, 100 + 160);
  EXPECT_DOUBLE_EQ(m.offsetX, 1.25);
  m = LightPreviewMove(100 - 400, 100 + 30, 100, 100, 160, 100);
  EXPECT_EQ(m.offsetX, -1.5);
  EXPECT_DOUBLE_EQ(m.offsetY, 0.3);
  // Aiming: to the right at the handle's radius is direction 0, tilt 90; at the marker tilt 0.
  double direction = 0, tilt = 0;
  LightPreviewAim(124 - 1, 50 - 1, 100, 50, direction, tilt);
  EXPECT_NEAR(direction, 0, 1e-9);
  EXPECT_NEAR(tilt, 90, 1e-9);
  LightPreviewAim(100 - 1, 50 - 1, 100, 50, direction, tilt);
  EXPECT_NEAR(tilt, 0, 1e-9);
  // Spread: 45 degrees off the direction gives 90; tiny angles clamp to 3.
  EXPECT_NEAR(LightPreviewSpread(100 + 19, 50 - 21, 100, 50, 0), 90, 1e-9);
  EXPECT_NEAR(LightPreviewSpread(130 - 1, 50 - 1, 100, 50, 0), 3, 1e-9);
}

TEST(LightingDialogValuesTest, SideViewGeometryAndPictures) {
  EXPECT_EQ(LightSideDistance(38, 100), 1.0);
  EXPECT_EQ(LightSideDistance(138, 100), 0.0);
  EXPECT_EQ(LightSideDistance(500, 100), 0.0);
  EXPECT_DOUBLE_EQ(LightSideDistance(88, 100), 0.5);
  // Straight below: 0; to the left: clamped to 90.
  EXPECT_NEAR(LightSideTilt(50, 100, 50, 50), 0, 1e-9);
  EXPECT_EQ(LightSideTilt(0, 50, 50, 50), 90);
  EXPECT_NEAR(LightSideTilt(100, 50, 50, 50), 90, 1e-9);  // to the right: the handle at 90
  EXPECT_EQ(LightSideHit(0, 24), TLightDrag::kMove);
  EXPECT_EQ(LightSideHit(1, 22), TLightDrag::kAim);
  EXPECT_EQ(LightSideHit(1, 33), TLightDrag::kSpread);
  // The lit preview brightens near the light; a record that cannot light fails.
  TMTC scaled(40, 20), out;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) *scaled.Pixel(x, y) = 0xFF404040u;
  SLightDialogValues v = LightKindDefaults(0);
  uint8_t record[kLightingDataBytes];
  BuildLightRecord(v, record);
  ASSERT_TRUE(RenderLitPreview(scaled, record, v.ambientColour, 0, out));
  EXPECT_GT(*out.Pixel(20, 10) & 0xFF, *out.Pixel(0, 0) & 0xFF);
  v.range = 0;
  BuildLightRecord(v, record);
  EXPECT_FALSE(RenderLitPreview(scaled, record, v.ambientColour, 0, out));
  ASSERT_TRUE(RenderLightSideView(92, 196, 2, 0.5, 1.8, 2.0, 30, 10, out));
  EXPECT_EQ(out.Width(), 92);
}

}  // namespace
}  // namespace tf

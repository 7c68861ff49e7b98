/*
 * Tests for the floor dialog's value block. The first test fills every control, builds the block
 * with BuildFloorValues and reads each field back at its fixed offset, as little-endian integers,
 * single floats and flag bytes. The second test checks that source sizes written into int16 fields
 * stay inside 1..32767. It also checks that a texture taken from a picture's rectangle is clipped
 * to the picture, scaled, and has its size recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/Floor.h"
#include "filters/FloorDialogValues.h"
#include "platform/ByteOrder.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

// Copies four bytes into a float rather than casting the pointer, so an unaligned offset is fine;
// the bytes are read in host order, not through LoadLE.
float SingleAt(const uint8_t* v, int32_t at) {
  float f;
  std::memcpy(&f, v + at, 4);
  return f;
}

TEST(FloorDialogValuesTest, ValuesFromTheControls) {
  SFloorDialogValues v;
  v.x = -3.5f;  // rounds away from zero: -4
  v.y = 20;
  v.z = 7;
  v.heading = 90;
  v.tilt = -45;
  v.projection = 150.5f;
  v.ceiling = 150;
  v.fogDistance = 30;
  v.fogOpacity = 70;
  v.fogColour = 0x00102030u;
  v.transparent = true;
  v.useFloor = false;
  v.ceilingFromFile = true;
  uint8_t values[kFloorValueBytes];
  // Pre-filling with 0xAB shows which bytes BuildFloorValues leaves untouched; byte 47 must still
  // hold it.
  std::memset(values, 0xAB, sizeof values);
  BuildFloorValues(v, values);
  EXPECT_EQ(LoadLE<int32_t>(values + 0), 46);
  EXPECT_EQ(SingleAt(values, 4), 120.0f * 150.0f / 200.0f);
  EXPECT_EQ(LoadLE<int32_t>(values + 8), 57);
  EXPECT_FLOAT_EQ(SingleAt(values, 12), static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(SingleAt(values, 16), static_cast<float>(-M_PI / 4));
  EXPECT_EQ(LoadLE<int32_t>(values + 20), 0);
  EXPECT_EQ(LoadLE<int32_t>(values + 24), 151);
  EXPECT_EQ(LoadLE<int32_t>(values + 28), 150);
  EXPECT_EQ(LoadLE<int32_t>(values + 32), 70);
  // The fog colour comes back with alpha forced to 0xFF, though it went in as 0x00.
  EXPECT_EQ(LoadLE<uint32_t>(values + 36), 0xFF102030u);
  const uint8_t flags[] = {1, 1, 1, 1, 1, 2, 30};  // keep, transparent, in use, from file, infinite, 2, D
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(values[40 + i], flags[i]) << 40 + i;
  EXPECT_EQ(values[47], 0xAB);  // the source sizes are the textures' own
}

// Source sizes come from rectangles up to 65536 wide: kept inside the int16 fields' 1..32767.
TEST(FloorDialogValuesTest, SourceSizesStayInsideTheirFields) {
  struct Case {
    int32_t w, h, ew, eh;
  } cases[] = {{256, 100, 256, 100}, {65536, 40000, 32767, 32767}, {32768, 0, 32767, 1}, {-5, 1, 1, 1}};
  for (const Case& c : cases) {
    uint8_t values[kFloorValueBytes]{};
    SetFloorSourceSize(values, 1, c.w, c.h);
    EXPECT_EQ(LoadLE<int16_t>(values + 51), c.ew) << c.w;
    EXPECT_EQ(LoadLE<int16_t>(values + 53), c.eh) << c.h;
    EXPECT_EQ(LoadLE<int16_t>(values + 47), 0);
  }
  // A texture from a picture's rectangle: scaled to 256 x 256, the rectangle's size recorded.
  TMTC picture(600, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 600; ++x) *picture.Pixel(x, y) = 0xFF336699u;
  TMTC texture;
  SFltFloor block{};
  InitFloorBlock(block);
  block.floor.image = &texture;
  // The rectangle runs past the 600-wide picture, so it is clipped: 600 - 100 gives the recorded
  // 500.
  ASSERT_TRUE(SetFloorTextureFromImage(block, 1, picture, TRect{100, 0, 700, 30}, "/x.png", 72));
  EXPECT_EQ(texture.Width(), 256);
  EXPECT_EQ(*texture.Pixel(128, 128), 0xFF336699u);
  EXPECT_EQ(LoadLE<int16_t>(block.values + 51), 500);
  EXPECT_EQ(LoadLE<int16_t>(block.values + 53), 30);
  EXPECT_EQ(block.floor.path, "/x.png");
  EXPECT_EQ(block.floor.resolution, 72);
  // A rectangle wholly right of the picture leaves nothing to take, so the call fails.
  EXPECT_FALSE(SetFloorTextureFromImage(block, 1, picture, TRect{700, 0, 800, 30}, "", 0));
  EXPECT_FALSE(SetFloorTextureFromImage(block, 0, picture, TRect{0, 0, 10, 10}, "", 0));  // no ceiling picture
}

}  // namespace
}  // namespace tf

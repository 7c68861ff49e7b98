// The tone lists (the tool box's tone strip, the tone editor's list) draw their tones so that the
// dots show on the appearance's grounds, light or dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "controls/Appearance.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "raster/ColorConvert.h"
#include "raster/FlatImage.h"
#include "raster/MemoryGraphic.h"
#include "toolwindow/ListViewCore.h"
#include "toolwindow/ToneListCore.h"

namespace tf {
namespace {

struct ToneListLookTest : ::testing::Test {
  ToneListLookTest() {
    set.AddBuiltinTones();
    set.SetCurrent(0);
    list.SetOptions(kLvSelection);
    list.BindSet(&set);
  }
  ~ToneListLookTest() override {
    list.UnbindSet();
    ResetAppearanceManager(ClassicSystemColors());
  }
  // The strongest contrast a pixel of a tone drawn on ground has with the ground, and whether the
  // drawing left the ground somewhere (the tone is dots, not a fill).
  double DotContrast(uint32_t ground, uint32_t state, bool& groundShows) {
    TMemoryGraphic cell(32, 32, ground);
    list.DrawItemImage(cell, {0, 0, 32, 32}, state, 0);
    // Selected and pressed cells are laid on the window colour first.
    const bool onWindow = (state & (kItemSelected | kItemPressed)) != 0;
    const uint32_t drawnGround = (onWindow ? AppearanceColors[acWindow] : ground) | 0xFF000000u;
    double most = 1;
    groundShows = false;
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        const uint32_t p = cell.GetPixel(x, y) | 0xFF000000u;
        groundShows |= p == drawnGround;
        most = std::max(most, ContrastRatio(p, drawnGround));
      }
    }
    return most;
  }
  CToneMngr set;
  CToneListCore list;
};

// In a dark scheme the selected tone (the strip's only item) showed black dots on the near-black
// window colour, 1.25:1.
TEST_F(ToneListLookTest, RegressionDotsShowOnADarkSchemesGrounds) {
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; };
  SystemColorTable dark = ClassicSystemColors();
  dark[acWindow] = rgb(0x1B, 0x1E, 0x20);
  dark[acWindowText] = rgb(0xFC, 0xFC, 0xFC);
  dark[acBtnFace] = rgb(0x31, 0x36, 0x3B);
  dark[acHighlight] = rgb(0x1E, 0x5A, 0x7A);
  ResetAppearanceManager(dark);
  for (uint32_t ground : {AppearanceColors[acBtnFace], AppearanceColors[acHighlight]}) {
    for (uint32_t state : {uint32_t{0}, uint32_t{kItemSelected}, uint32_t{kItemPressed}}) {
      bool groundShows = false;
      EXPECT_GE(DotContrast(ground, state, groundShows), kReadableContrast) << std::hex << ground << " " << state;
      EXPECT_TRUE(groundShows);
    }
  }
}

// On light grounds the tone darkens the cell as it always did: black dots, the ground between.
TEST_F(ToneListLookTest, LightGroundsKeepDarkDots) {
  ResetAppearanceManager(ClassicSystemColors());
  TMemoryGraphic cell(32, 32, 0xFFD4D0C8u);
  list.DrawItemImage(cell, {0, 0, 32, 32}, 0, 0);
  bool black = false, ground = false, lighter = false;  // black: nearly
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t p = cell.GetPixel(x, y) & 0xFFFFFF;
      black |= (p & 0xFF) < 0x40 && (p >> 16) < 0x40;
      ground |= p == 0xD4D0C8;
      lighter |= (p & 0xFF) > 0xC8;
    }
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(ground);
  EXPECT_FALSE(lighter);
}

// On a dark ground the tone lightens the cell by as much as it darkens a light one: every pixel is
// the ground lightened toward white by the tone's darkness there (the ground itself where the tone
// is white, white where it is black), which is the cell drawn on the complement ground (light, so
// darkened as always) with every channel complemented. Compared pixel by pixel with the tone's own
// tile, not only by the dots' contrast.
TEST_F(ToneListLookTest, OnADarkGroundTheToneLightensTheCellPixelByPixel) {
  ResetAppearanceManager(ClassicSystemColors());
  const CPat8* pattern = list.GetPattern(0);
  ASSERT_NE(pattern, nullptr);
  TMTC tile(32, 32);
  ASSERT_TRUE(tile.IsValid());
  tile.FillAll(0xFFFFFFFFu);
  ASSERT_TRUE(pattern->Paint(tile, SRectWH{0, 0, 32, 32}));
  for (const uint32_t ground : {0xFF1B1E20u, 0xFF31363Bu, 0xFF000000u, 0xFF7A5A1Eu}) {
    SCOPED_TRACE(testing::Message() << std::hex << ground);
    ASSERT_FALSE(DarkInkReadsOn(ground));
    const uint32_t complement = (~ground & 0xFFFFFFu) | 0xFF000000u;
    ASSERT_TRUE(DarkInkReadsOn(complement));
    TMemoryGraphic cell(32, 32, ground), light(32, 32, complement);
    list.DrawItemImage(cell, {0, 0, 32, 32}, 0, 0);
    list.DrawItemImage(light, {0, 0, 32, 32}, 0, 0);
    int32_t groundKept = 0, dotsInTile = 0, whiteInTile = 0, mismatches = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const uint32_t p = cell.GetPixel(x, y) & 0xFFFFFFu, t = tile.GetPixel(x, y) & 0xFFFFFFu;
        const uint32_t mirrored = ~light.GetPixel(x, y) & 0xFFFFFFu;
        mismatches += p != mirrored;
        if (t == 0xFFFFFFu) {
          ++whiteInTile;
          groundKept += p == (ground & 0xFFFFFFu);
          EXPECT_EQ(p, ground & 0xFFFFFFu) << "where the tone is white, at (" << x << ", " << y << ")";
        } else {
          ++dotsInTile;
          for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t g = (ground >> shift) & 0xFF, c = (p >> shift) & 0xFF,
                           darkness = 255 - ((t >> shift) & 0xFF);
            // The ground lightened toward white by the tone's darkness (to within rounding).
            const double want = g + (255.0 - g) * darkness / 255.0;
            EXPECT_NEAR(static_cast<double>(c), want, 0.51)
                << "at (" << x << ", " << y << ") channel " << shift / 8;
          }
        }
      }
    EXPECT_EQ(mismatches, 0) << "pixels that are not the light ground's cell complemented";
    EXPECT_GT(dotsInTile, 0);
    EXPECT_GT(whiteInTile, 0);
    EXPECT_EQ(groundKept, whiteInTile);
  }
}

}  // namespace
}  // namespace tf

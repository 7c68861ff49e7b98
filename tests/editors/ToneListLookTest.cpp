// The tone lists (the tool box's tone strip, the tone editor's list) draw their tones so that the
// dots show on the appearance's grounds, light or dark.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/Appearance.h"
#include "paint/ToneSet.h"
#include "raster/ColorConvert.h"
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

}  // namespace
}  // namespace tf

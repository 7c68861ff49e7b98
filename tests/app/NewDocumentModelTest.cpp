// File > New's model: the preset list and its separators, presets in both orientations, the
// matching of typed sizes, the user presets, the resolution limits and the clipboard start.
#include <gtest/gtest.h>

#include "app/NewDocumentModel.h"

namespace tf {
namespace {

// Six identical user presets with a width of 640, so an edited one stands apart from the rest when
// they are stored back.
SPaperPreset kDefaults[6] = {{0, 72, 640, 480, false}, {0, 72, 640, 480, false}, {0, 72, 640, 480, false},
                             {0, 72, 640, 480, false}, {0, 72, 640, 480, false}, {0, 72, 640, 480, false}};

// Maps a table index to its list row, which is the table index plus the separators above it.
int32_t ListOf(int32_t table) { return NewPresetToList(table); }

TEST(NewDocumentModel, PositionsAndBothIndexMaps) {
  const int32_t expected[kNewPresetGroups] = {1, 7, 14, 18, 22, 26, 30, 34, 38, 42, 50};
  for (int32_t i = 0; i < kNewPresetGroups; ++i) EXPECT_EQ(NewPresetPositions()[i], expected[i]) << i;
  int32_t separators = 0;
  for (int32_t l = 0; l < kNewPresetListCount; ++l) {
    if (IsNewPresetSeparator(l)) {
      ++separators;
      EXPECT_TRUE(l == 1 || l == 7 || l == 14 || l == 18 || l == 22 || l == 26 || l == 30 || l == 34 || l == 38 ||
                  l == 42)
          << l;
    }
  }
  EXPECT_EQ(separators, 10);
  // Each table entry survives the round trip through its list row and never lands on a separator.
  for (int32_t t = 0; t < kNewPresetCount; ++t) {
    EXPECT_EQ(NewListToPreset(NewPresetToList(t)), t) << t;
    EXPECT_FALSE(IsNewPresetSeparator(NewPresetToList(t))) << t;
  }
  // Table 39 lies below all ten separators, so 39 + 10 gives row 49.
  EXPECT_EQ(NewPresetToList(39), 49);
  EXPECT_EQ(NewPresetName(14), "A4");
  EXPECT_EQ(NewPresetName(0), "カスタム");
  EXPECT_EQ(NewPresetName(39), "大四切り");
  EXPECT_EQ(NewPresetName(31), "レターサイズ");
}

TEST(NewDocumentModel, A4BothWaysAndTheCaption) {
  CNewDocumentModel m;
  m.Start(kDefaults, false, 0, 0);
  EXPECT_EQ(m.TableIndex(), 1);  // user preset "1" applied
  EXPECT_EQ(m.PixelWidth(), 640);
  EXPECT_FALSE(m.OrientationEnabled());
  // Selecting A4 switches both unit lists to 3 and fills in its millimetres and resolution.
  m.SelectListItem(ListOf(14));
  EXPECT_EQ(m.UnitWidth(), 3);
  EXPECT_EQ(m.UnitHeight(), 3);
  EXPECT_FLOAT_EQ(m.NumWidth.Value(), 297);
  EXPECT_FLOAT_EQ(m.NumHeight.Value(), 210);
  EXPECT_FLOAT_EQ(m.NumResolution.Value(), 150);
  // The caption's pixels come from millimetres at 150 dpi: 297 / 25.4 × 150 ≈ 1753.9 gives 1754,
  // and 210 gives 1240.2, so 1240.
  EXPECT_EQ(m.GroupCaption(), "画像サイズ ( 1754 × 1240 px )");
  EXPECT_TRUE(m.OrientationEnabled());
  // Turning A4 swaps width and height, and the caption follows.
  m.ClickOrientation(true);
  EXPECT_FLOAT_EQ(m.NumWidth.Value(), 210);
  EXPECT_FLOAT_EQ(m.NumHeight.Value(), 297);
  EXPECT_EQ(m.TableIndex(), 14);  // the turned entry still matches
  EXPECT_TRUE(m.Vertical());
  EXPECT_EQ(m.GroupCaption(), "画像サイズ ( 1240 × 1754 px )");
  TNewDocumentValue v;
  // The result is in pixels and already turned.
  m.FillResult(v);
  EXPECT_EQ(v.width, 1240);
  EXPECT_EQ(v.height, 1754);
  EXPECT_EQ(v.resolution, 150);
}

TEST(NewDocumentModel, TypedSizesMatchFixedPresetsButNotUserOnes) {
  CNewDocumentModel m;
  m.Start(kDefaults, false, 0, 0);
  m.SelectListItem(ListOf(0));  // カスタム: values stay, orientation off
  EXPECT_FLOAT_EQ(m.NumWidth.Value(), 640);
  EXPECT_FALSE(m.OrientationEnabled());
  m.NumWidth.SetValue(480);
  m.NumHeight.SetValue(640);
  EXPECT_EQ(m.TableIndex(), 7);  // VGA, turned
  EXPECT_TRUE(m.Vertical());
  // One pixel off every entry falls back to カスタム (0), which has no orientation.
  m.NumWidth.SetValue(641);
  EXPECT_EQ(m.TableIndex(), 0);
  EXPECT_FALSE(m.OrientationEnabled());
  // A length-unit entry matches at its own resolution only.
  m.SelectUnit(false, 3);
  // Both unit lists are set to 3, millimetres, before A4's size is typed at its resolution.
  m.SelectUnit(true, 3);
  m.NumResolution.SetValue(150);
  m.NumWidth.SetValue(297);
  m.NumHeight.SetValue(210);
  EXPECT_EQ(m.TableIndex(), 14);
  EXPECT_TRUE(m.Horizontal());
  m.NumResolution.SetValue(300);
  EXPECT_EQ(m.TableIndex(), 14) << "the same millimetres at another resolution are still A4";

  // A user preset keeps its selection and takes the typed size.
  CNewDocumentModel u;
  u.Start(kDefaults, false, 0, 0);
  // List row 2 is table 2, whose edits land in UserPreset(1).
  u.SelectListItem(ListOf(2));
  u.NumWidth.SetValue(320);
  u.NumHeight.SetValue(240);
  EXPECT_EQ(u.TableIndex(), 2);
  EXPECT_FLOAT_EQ(u.UserPreset(1).w, 320);
  EXPECT_FLOAT_EQ(u.UserPreset(1).h, 240);
  u.SetTransparent(true);
  EXPECT_TRUE(u.UserPreset(1).transparent);
  // Cancel or OK: the edit goes back to the settings.
  SPaperPreset back[6] = {};
  // Every slot is written back, and slot 0 was not edited, so it keeps the 640 it started with.
  u.StorePresets(back);
  EXPECT_FLOAT_EQ(back[1].w, 320);
  EXPECT_TRUE(back[1].transparent);
  EXPECT_FLOAT_EQ(back[0].w, 640);
}

TEST(NewDocumentModel, SeparatorsAreSkippedInTheDirectionOfTravel) {
  CNewDocumentModel m;
  m.Start(kDefaults, false, 0, 0);
  m.SelectListItem(6);  // user "5"
  m.SelectListItem(7);  // separator, moving down
  EXPECT_EQ(m.ListIndex(), 8);
  EXPECT_EQ(m.TableIndex(), 6);  // QVGA
  // Coming from row 8, row 7 is above, so the skip goes up to row 6, table 5.
  m.SelectListItem(7);  // moving up
  EXPECT_EQ(m.ListIndex(), 6);
  EXPECT_EQ(m.TableIndex(), 5);
}

TEST(NewDocumentModel, ResolutionLimitsFollowTheLongSide) {
  CNewDocumentModel m;
  m.Start(kDefaults, false, 0, 0);
  m.SelectListItem(ListOf(0));
  m.NumWidth.SetValue(4000);
  m.NumHeight.SetValue(3000);
  // At 4000 pixels on the long side the maximum resolution falls to 180, and a typed 500 is
  // clamped to it.
  EXPECT_FLOAT_EQ(m.NumResolution.ValueMax(), 180);
  m.NumResolution.SetValue(500);
  EXPECT_FLOAT_EQ(m.NumResolution.Value(), 180);
  CNewDocumentModel n;
  n.Start(kDefaults, false, 0, 0);
  n.SelectListItem(ListOf(0));
  n.SelectUnit(false, 1);
  n.SelectUnit(true, 1);
  // At 8 inches a side the resolution may range from 72 to 600.
  n.NumWidth.SetValue(8);
  n.NumHeight.SetValue(8);
  EXPECT_FLOAT_EQ(n.NumResolution.ValueMax(), 600);
  EXPECT_FLOAT_EQ(n.NumResolution.ValueMin(), 72);
}

TEST(NewDocumentModel, UnitListsReexpressTheRememberedSide) {
  CNewDocumentModel m;
  m.Start(kDefaults, false, 0, 0);
  m.SelectListItem(ListOf(0));
  m.NumResolution.SetValue(100);
  m.NumWidth.SetValue(200);
  m.SelectUnit(false, 1);  // inch
  // 200 pixels at 100 dpi is 2 inches.
  EXPECT_FLOAT_EQ(m.NumWidth.Value(), 2);
  m.SelectUnit(false, 3);  // mm from the remembered pixels
  // Millimetres come from the 200 pixels, not from the shown inches: 200 / 100 × 25.4 = 50.8.
  EXPECT_NEAR(m.NumWidth.Value(), 50.8f, 1e-4);
  TNewDocumentValue v;
  m.FillResult(v);
  EXPECT_EQ(v.width, 200);
  // Format 0 prints whole numbers, and format 2 prints up to six significant digits.
  EXPECT_EQ(std::string(NewSizeFormat(0)), "%1.0f");
  EXPECT_EQ(std::string(NewSizeFormat(2)), "%1.6g");
}

TEST(NewDocumentModel, ClipboardPictureSizeAndItemTexts) {
  CNewDocumentModel m;
  // A clipboard picture starts in カスタム at its size, and the negative height comes back as 200.
  m.Start(kDefaults, true, 300, -200);
  EXPECT_EQ(m.TableIndex(), 0);
  TNewDocumentValue v;
  m.FillResult(v);
  EXPECT_EQ(v.width, 300);
  EXPECT_EQ(v.height, 200);
  // Each entry's text is in its own unit, while カスタム (row 0) and the separator at row 1 have none.
  EXPECT_EQ(m.ItemSizeText(ListOf(14)), "297 × 210 mm");
  EXPECT_EQ(m.ItemSizeText(ListOf(31)), "11 × 8.5 in");
  EXPECT_EQ(m.ItemSizeText(ListOf(1)), "640 × 480 px");
  EXPECT_EQ(m.ItemSizeText(0), "");
  EXPECT_EQ(m.ItemSizeText(1), "");
}

}  // namespace
}  // namespace tf

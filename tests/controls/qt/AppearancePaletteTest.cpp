// The appearance taken from a desktop palette: every text of the table reads on its grounds in
// light and dark palettes, and a light palette's readable colours are taken as they are.
#include <gtest/gtest.h>

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"

namespace tf {
namespace {

// WCAG contrast of two window-system colours (red in the low byte), worked out here on its own.
double Luminance(uint32_t color) {
  auto channel = [](uint32_t byte) {
    const double c = static_cast<double>(byte & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color) + 0.7152 * channel(color >> 8) + 0.0722 * channel(color >> 16);
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t SystemColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

// A palette as colour-scheme files list it: the 21 roles in their order, for the active, disabled
// and inactive groups.
QPalette SchemePalette(const char* active, const char* disabled, const char* inactive) {
  QPalette palette;
  const std::pair<QPalette::ColorGroup, const char*> groups[] = {
      {QPalette::Active, active}, {QPalette::Disabled, disabled}, {QPalette::Inactive, inactive}};
  for (const auto& [group, list] : groups) {
    const QStringList colours = QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
    EXPECT_EQ(colours.size(), 21);
    for (int role = 0; role < colours.size(); ++role)
      palette.setColor(group, static_cast<QPalette::ColorRole>(role), QColor(colours[role].trimmed()));
  }
  return palette;
}

// A Breeze-like dark desktop: near-black lists, grey-blue faces, a light blue selection.
QPalette BreezeDark() {
  return SchemePalette(
      "#fcfcfc,#31363b,#464d54,#3a4045,#151719,#24282b,#fcfcfc,#ffffff,#fcfcfc,#1b1e20,#2a2e32,#0e0f10,#3daee9,"
      "#fcfcfc,#1d99f3,#9b59b6,#232629,#000000,#31363b,#fcfcfc,#a1a9b1",
      "#6e7173,#2f3338,#41474d,#363b40,#141618,#222528,#656768,#ffffff,#6e7173,#1a1d1f,#282c30,#0d0e0f,#282c30,"
      "#a1a9b1,#1a6b9c,#5a3c6b,#212427,#000000,#31363b,#fcfcfc,#55595c",
      "#fcfcfc,#31363b,#464d54,#3a4045,#151719,#24282b,#fcfcfc,#ffffff,#fcfcfc,#1b1e20,#2a2e32,#0e0f10,#2c5a73,"
      "#fcfcfc,#1d99f3,#9b59b6,#232629,#000000,#31363b,#fcfcfc,#a1a9b1");
}

// A dark scheme whose shadow is light and whose window is darker than its lists.
QPalette Darker() {
  const char* active =
      "#ffffff,#424245,#979797,#5e5c5b,#302f2e,#4a4947,#ffffff,#ffffff,#ffffff,#3d3d3d,#222020,#e7e4e0,#12608a,"
      "#f9f9f9,#0986d3,#a70b06,#5c5b5a,#ffffff,#3f3f36,#ffffff,#80ffffff";
  return SchemePalette(active,
                       "#808080,#424245,#979797,#5e5c5b,#302f2e,#4a4947,#808080,#ffffff,#808080,#3d3d3d,#222020,"
                       "#e7e4e0,#12608a,#808080,#0986d3,#a70b06,#5c5b5a,#ffffff,#3f3f36,#ffffff,#80ffffff",
                       active);
}

// A scheme of mid greys, where neither black nor white text reads everywhere as given.
QPalette MidGrey() {
  const char* active =
      "#505050,#808080,#a0a0a0,#909090,#606060,#707070,#5a5a5a,#ffffff,#606060,#8a8a8a,#7a7a7a,#404040,#7f8fa0,"
      "#a0a0a0,#0000ff,#ff00ff,#858585,#000000,#909080,#707070,#505050";
  return SchemePalette(active, active, active);
}

QPalette FusionLight() {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  EXPECT_NE(fusion, nullptr);
  return fusion ? fusion->standardPalette() : QPalette();
}

struct SPair {
  int32_t text;
  int32_t ground;
  const char* name;
};
// Every text the controls draw on a ground of the table.
const SPair kPairs[] = {
    {acBtnText, acBtnFace, "button text on button face"},
    {acWindowText, acWindow, "window text on window"},
    {acWindowText, acBtnFace, "window text on button face (labels, pickers)"},
    {acMenuText, acMenu, "menu text on menu"},
    {acInfoText, acInfoBk, "hint text on hint"},
    {acHighlightText, acHighlight, "selected text on selection"},
    {acCaptionText, acActiveCaption, "active caption text"},
    {acCaptionText, acGradientActiveCaption, "active caption text on its gradient"},
    {acInactiveCaptionText, acInactiveCaption, "inactive caption text"},
    {acInactiveCaptionText, acGradientInactiveCaption, "inactive caption text on its gradient"},
};

TEST(AppearancePaletteTest, EveryTextReadsOnItsGroundInLightAndDarkPalettes) {
  const std::pair<const char*, QPalette> palettes[] = {
      {"Fusion light", FusionLight()}, {"Breeze-like dark", BreezeDark()}, {"darker", Darker()},
      {"mid grey", MidGrey()}, {"dark from two colours", QPalette(QColor("#353535"), QColor("#2b2b2b"))},
  };
  for (const auto& [paletteName, palette] : palettes) {
    const SystemColorTable t = SystemColorsFromPalette(palette);
    for (const SPair& p : kPairs) {
      EXPECT_GE(Contrast(t[p.text], t[p.ground]), 4.5) << paletteName << ": " << p.name;
    }
  }
}

// The toggles of the tool box's gradient and tone strips lie over the strips' pictures. Their
// outline stands at least 3:1 against the rings on both its sides (which keep the picture
// away), off and on, at rest and under the pointer. Before, the outline was the shadow colour on
// the window colour: 1.2:1 on a dark palette.
TEST(AppearancePaletteTest, TheStripTogglesStandOutInLightAndDarkPalettes) {
  const std::pair<const char*, QPalette> palettes[] = {
      {"Fusion light", FusionLight()}, {"Breeze-like dark", BreezeDark()}, {"darker", Darker()},
      {"mid grey", MidGrey()}, {"dark from two colours", QPalette(QColor("#353535"), QColor("#2b2b2b"))},
  };
  auto system = [](uint32_t pixel) {  // BGRA pixel to a window-system colour
    return (pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16;
  };
  for (const auto& [paletteName, palette] : palettes) {
    TAppearanceManager& m = ResetAppearanceManager(SystemColorsFromPalette(palette));
    for (int32_t kind = 0; kind < TAppearanceManager::kListKindCount; ++kind) {
      for (const int32_t state : {int32_t{gsNone}, int32_t{gsActive}}) {
        const TMemoryGraphic& g = m.GetListGlyph(kind, state);
        ASSERT_EQ(g.Width(), 11);
        const uint32_t outside = system(g.GetPixel(0, 5)), outline = system(g.GetPixel(1, 5));
        const uint32_t inside = system(g.GetPixel(8, 8));
        const std::string what = std::string(paletteName) + ", toggle " + std::to_string(kind) + ", state " +
                                 std::to_string(state);
        EXPECT_GE(Contrast(outline, outside), 3.0) << what << ": outline on its outer ring";
        EXPECT_GE(Contrast(outline, inside), 3.0) << what << ": outline on the face";
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{9, 9}, std::pair{5, 9}, std::pair{9, 2}})
          EXPECT_EQ(system(g.GetPixel(x, y)), outline) << what << " at " << x << "," << y;
        if (kind == 1) {
          EXPECT_GE(Contrast(system(g.GetPixel(2, 5)), inside), 3.0) << what << ": the check mark";
        }
      }
    }
  }
  ResetAppearanceManager(ClassicSystemColors());
}

// Before, the inactive captions of a dark palette were the window colour on the mid tone: dark on
// dark.
TEST(AppearancePaletteTest, RegressionInactiveCaptionsOfADarkPaletteRead) {
  const QPalette dark = BreezeDark();
  const SystemColorTable t = SystemColorsFromPalette(dark);
  EXPECT_LT(Contrast(SystemColor(dark.color(QPalette::Inactive, QPalette::Window)),
                     SystemColor(dark.color(QPalette::Inactive, QPalette::Mid))),
            1.5);
  EXPECT_GE(Contrast(t[acInactiveCaptionText], t[acInactiveCaption]), 4.5);
  // Readable as the desktop gives them: the window text on the mid tone, untouched.
  EXPECT_EQ(t[acInactiveCaptionText], SystemColor(dark.color(QPalette::Inactive, QPalette::WindowText)));
  EXPECT_EQ(t[acInactiveCaption], SystemColor(dark.color(QPalette::Inactive, QPalette::Mid)));
}

// A light palette's colours that read already are the palette's own, so the program looks as it
// did; only the selection's blue, white text at 3.7:1, is deepened.
TEST(AppearancePaletteTest, ALightPaletteKeepsItsReadableColours) {
  const QPalette light = FusionLight();
  const SystemColorTable t = SystemColorsFromPalette(light);
  auto role = [&](QPalette::ColorRole r) { return SystemColor(light.color(QPalette::Active, r)); };
  const std::pair<int32_t, QPalette::ColorRole> kept[] = {
      {acBtnFace, QPalette::Button},       {acBtnText, QPalette::ButtonText}, {acWindow, QPalette::Base},
      {acWindowText, QPalette::Text},      {acMenu, QPalette::Window},        {acMenuText, QPalette::WindowText},
      {acInfoBk, QPalette::ToolTipBase},   {acInfoText, QPalette::ToolTipText},
      {acHighlightText, QPalette::HighlightedText}, {acCaptionText, QPalette::HighlightedText},
      {acInactiveCaption, QPalette::Mid},  {acBtnShadow, QPalette::Dark},     {acBtnHighlight, QPalette::Light},
  };
  for (const auto& [entry, r] : kept) EXPECT_EQ(t[entry], role(r)) << "entry " << entry;
  ASSERT_LT(Contrast(role(QPalette::HighlightedText), role(QPalette::Highlight)), 4.5);
  EXPECT_NE(t[acHighlight], role(QPalette::Highlight));
  EXPECT_LT(Luminance(t[acHighlight]), Luminance(role(QPalette::Highlight)));
}

}  // namespace
}  // namespace tf

// The places of the information, colour, swatch, layer, mask, event log and tool options panes'
// controls, and where they go when a pane grows.
#include <gtest/gtest.h>

#include <string>

#include "toolwindow/PanePlacement.h"

namespace tf {
namespace {

struct SExpected {
  const char* name;
  int32_t left, top, width, height;
};

void ExpectTable(std::span<const SPaneControlPlace> places, std::initializer_list<SExpected> expected) {
  ASSERT_EQ(places.size(), expected.size());
  size_t i = 0;
  for (const SExpected& e : expected) {
    const SPaneControlPlace& p = places[i++];
    EXPECT_STREQ(p.name, e.name);
    EXPECT_EQ(p.rect, (SRectWH{e.left, e.top, e.width, e.height})) << e.name;
    // At the design size every control is where the table puts it.
    EXPECT_EQ(PlaceInPane(p, 210, 96), p.rect) << e.name;
    // Inside a pane of the design size.
    EXPECT_GE(p.rect.left, 0) << e.name;
    EXPECT_GE(p.rect.top, 0) << e.name;
    EXPECT_LE(p.rect.left + p.rect.width, 210) << e.name;
    EXPECT_LE(p.rect.top + p.rect.height, 96) << e.name;
  }
}

TEST(PanePlacementTest, TheControlsLieWhereThePanesTableSays) {
  ExpectTable(InfoPanePlaces(), {{"PBoxInfCol", 5, 21, 14, 14},
                                 {"StaticInfCol1", 25, 5, 13, 13},
                                 {"StaticInfCol2", 25, 21, 13, 13},
                                 {"StaticInfCol3", 25, 37, 13, 13},
                                 {"StaticInfX", 25, 61, 13, 13},
                                 {"StaticInfY", 25, 77, 13, 13},
                                 {"StaticSelX", 130, 5, 13, 13},
                                 {"StaticSelY", 130, 19, 13, 13},
                                 {"StaticSelW", 130, 34, 13, 13},
                                 {"StaticSelH", 130, 48, 13, 13},
                                 {"StaticOpt1", 130, 63, 13, 13},
                                 {"StaticOpt2", 130, 77, 13, 13},
                                 {"LblInfCol1", 50, 5, 25, 13},
                                 {"LblInfCol2", 50, 21, 25, 13},
                                 {"LblInfCol3", 50, 37, 25, 13},
                                 {"LblInfX", 38, 61, 40, 13},
                                 {"LblInfY", 38, 77, 40, 13},
                                 {"LblSelX", 143, 5, 40, 13},
                                 {"LblSelY", 143, 19, 40, 13},
                                 {"LblSelW", 143, 34, 40, 13},
                                 {"LblSelH", 143, 48, 40, 13},
                                 {"LblOpt1", 143, 63, 40, 13},
                                 {"LblOpt2", 143, 77, 40, 13}});
  ExpectTable(ColourPanePlaces(), {{"LblCol1", 6, 5, 8, 12},
                                   {"LblCol2", 6, 24, 8, 12},
                                   {"LblCol3", 6, 43, 8, 12},
                                   {"EdtCol1", 16, 3, 28, 17},
                                   {"EdtCol2", 16, 22, 28, 17},
                                   {"EdtCol3", 16, 41, 28, 17},
                                   {"TTwinColorCell", 12, 61, 32, 32},
                                   {"ColorPicker", 46, 0, 136, 96},
                                   {"ColSampAreaS", 184, 2, 26, 16},
                                   {"ColSampCircleA", 184, 18, 26, 16},
                                   {"ColSampCircleS", 184, 34, 26, 16},
                                   {"ColSampSlider", 184, 50, 26, 16}});
  ExpectTable(SwatchPanePlaces(),
              {{"TSwatchListView", 0, 0, 210, 80}, {"FBtnSwtNew", 174, 80, 18, 16}, {"FBtnSwtDel", 192, 80, 18, 16}});
  ExpectTable(LayerPanePlaces(), {{"TBlendModeDropDwon", 2, 2, 115, 16},
                                  {"IcoLyrDens", 123, 2, 16, 16},
                                  {"EdtLyrDens", 141, 1, 37, 17},
                                  {"StaticLyrDens", 180, 4, 11, 13},
                                  {"FBtnLyrProtect", 192, 2, 18, 16},
                                  {"TLayerListView", 0, 20, 210, 59},
                                  {"FBtnLyrNew", 174, 80, 18, 16},
                                  {"FBtnLyrDel", 192, 80, 18, 16}});
  ExpectTable(MaskPanePlaces(),
              {{"TMaskListView", 0, 1, 210, 78}, {"FBtnMskNew", 174, 80, 18, 16}, {"FBtnMskDel", 192, 80, 18, 16}});
  // The event log pane holds its list alone: the playback controls are the options pane's.
  ExpectTable(EventLogPanePlaces(), {{"FLstEvent", 0, 0, 210, 80}});
}

// The options pane (210 by 144): the edit-mode controls, and what takes their places for the
// gradient tool and in playback.
TEST(PanePlacementTest, TheOptionsPanesControlsLieWhereItsTableSays) {
  const std::span<const SPaneControlPlace> places = OptionsPanePlaces();
  const std::initializer_list<SExpected> expected = {
      {"LstToolItem", 0, 2, 120, 32},      {"LstGradient", 0, 2, 120, 32},     {"TAspectRotation", 0, 36, 86, 88},
      {"TGradientPreview", 0, 36, 120, 88}, {"TSubPaintDropDown", 88, 36, 32, 26},
      // Playback's pen glyph in the drawing method's place; the two readouts at the right.
      {"FBtnPlayPen", 88, 36, 32, 26},     {"TAirMapDropDown", 88, 64, 32, 26}, {"TPressureGamma", 88, 92, 32, 32},
      {"FBtnGradUse", 184, 91, 26, 16},    {"FBtnToneUse", 184, 109, 26, 16},  {"FBtnOptSave", 0, 128, 18, 16},
      {"EdtToolName", 20, 127, 150, 17},   {"FBtnToolNew", 172, 128, 18, 16},  {"FBtnToolDel", 192, 128, 18, 16},
      {"TwcPlayback", 2, 2, 32, 32},       {"IcoEventLock", 0, 128, 18, 16},   {"FBtnEvtPlay", 152, 128, 18, 16},
      {"FBtnEvtStep", 172, 128, 18, 16},   {"FBtnEvtStop", 192, 128, 18, 16},  {"PrgEvent", 20, 127, 130, 17},
  };
  ASSERT_EQ(places.size(), expected.size());
  size_t i = 0;
  for (const SExpected& e : expected) {
    const SPaneControlPlace& p = places[i++];
    EXPECT_STREQ(p.name, e.name);
    EXPECT_EQ(p.rect, (SRectWH{e.left, e.top, e.width, e.height})) << e.name;
    EXPECT_EQ(PlaceInPane(p, 210, kOptionsPaneDesignHeight, kOptionsPaneDesignHeight), p.rect) << e.name;
    EXPECT_LE(p.rect.left + p.rect.width, 210) << e.name;
    EXPECT_LE(p.rect.top + p.rect.height, kOptionsPaneDesignHeight) << e.name;
  }
  // Only a control and what replaces it share room; the playback controls overlap nothing that
  // shows beside them.
  for (size_t a = 0; a < places.size(); ++a)
    for (size_t b = a + 1; b < places.size(); ++b) {
      const SRectWH x = places[a].rect, y = places[b].rect;
      const bool apart = x.left + x.width <= y.left || y.left + y.width <= x.left || x.top + x.height <= y.top ||
                         y.top + y.height <= x.top;
      if (!apart && !OptionsPlacesShare(static_cast<int32_t>(a), static_cast<int32_t>(b)))
        ADD_FAILURE() << places[a].name << " overlaps " << places[b].name;
    }
}

// The table's anchors alone, in a wider and higher options pane: the nib control and the gradient
// preview are anchored on every side; the bottom row keeps to the bottom; the rest keeps its place.
// (The pane stops the two where the controls beside them begin: PlaceOptionPieces.)
TEST(PanePlacementTest, AGrownOptionsPaneGrowsTheNibAndThePreviewBothWays) {
  struct SCase {
    int32_t index;
    SRectWH grown;  // in a pane of 260 by 170
  };
  const SCase cases[] = {
      {kOptNib, {0, 36, 136, 114}},     {kOptGradPreview, {0, 36, 170, 114}}, {kOptPlaybackPen, {88, 36, 32, 26}},
      {kOptGradUse, {184, 91, 26, 16}}, {kOptToneUse, {184, 109, 26, 16}},    {kOptItemList, {0, 2, 120, 32}},
      {kOptGamma, {88, 92, 32, 32}},    {kOptToolName, {20, 153, 150, 17}},   {kOptStop, {192, 154, 18, 16}},
      {kOptProgress, {20, 153, 130, 17}},
  };
  for (const SCase& c : cases) {
    const SPaneControlPlace& p = OptionsPanePlaces()[static_cast<size_t>(c.index)];
    EXPECT_EQ(PlaceInPane(p, 260, 170, kOptionsPaneDesignHeight), c.grown) << p.name;
  }
}

// Controls of a pane do not lie over each other at the design size.
TEST(PanePlacementTest, NoTwoControlsOfAPaneOverlap) {
  for (std::span<const SPaneControlPlace> pane : {InfoPanePlaces(), ColourPanePlaces(), SwatchPanePlaces(),
                                           LayerPanePlaces(), MaskPanePlaces(), EventLogPanePlaces()}) {
    for (size_t i = 0; i < pane.size(); ++i)
      for (size_t j = i + 1; j < pane.size(); ++j) {
        const SRectWH a = pane[i].rect, b = pane[j].rect;
        const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left || a.top + a.height <= b.top ||
                           b.top + b.height <= a.top;
        EXPECT_TRUE(apart) << pane[i].name << " overlaps " << pane[j].name;
      }
  }
}

// A larger pane: the colour picker grows on every side and the picker-kind buttons keep beside
// its right edge; the number column and the cell keep their places; the lists take the room and
// their buttons stay at the bottom right; the layer pane's top row keeps its place.
TEST(PanePlacementTest, AGrownPaneMovesOnlyWhatIsAnchored) {
  struct SCase {
    std::span<const SPaneControlPlace> pane;
    int32_t index;
    SRectWH grown;  // in a pane of 260 by 150
  };
  const SCase cases[] = {
      {ColourPanePlaces(), kColPicker, {46, 0, 186, 150}},
      {ColourPanePlaces(), kColKindAreaSlider, {234, 2, 26, 16}},
      {ColourPanePlaces(), kColKindSliders, {234, 50, 26, 16}},
      {ColourPanePlaces(), kColNumber2, {16, 22, 28, 17}},
      {ColourPanePlaces(), kColCell, {12, 61, 32, 32}},
      {SwatchPanePlaces(), kSwatchList, {0, 0, 260, 134}},
      {SwatchPanePlaces(), kSwatchDelete, {242, 134, 18, 16}},
      {LayerPanePlaces(), kLyrBlendMode, {2, 2, 115, 16}},
      {LayerPanePlaces(), kLyrProtect, {192, 2, 18, 16}},
      {LayerPanePlaces(), kLyrList, {0, 20, 260, 113}},
      {LayerPanePlaces(), kLyrNew, {224, 134, 18, 16}},
      {MaskPanePlaces(), kMskList, {0, 1, 260, 132}},
      {MaskPanePlaces(), kMskDelete, {242, 134, 18, 16}},
      {EventLogPanePlaces(), kLogList, {0, 0, 260, 134}},
      {InfoPanePlaces(), kInfSelH, {143, 48, 40, 13}},
  };
  for (const SCase& c : cases) {
    const SPaneControlPlace& p = c.pane[static_cast<size_t>(c.index)];
    EXPECT_EQ(PlaceInPane(p, 260, 150), c.grown) << p.name;
  }
  // A pane smaller than the design size never gives a negative size.
  const SRectWH tiny = PlaceInPane(ColourPanePlaces()[kColPicker], 10, 10);
  EXPECT_EQ(tiny.width, 0);
  EXPECT_EQ(tiny.height, 10);
}

TEST(PanePlacementTest, WidthToShowGrowsOnlyForALongerText) {
  EXPECT_EQ(WidthToShow(40, 30, 0), 40);
  EXPECT_EQ(WidthToShow(40, 40, 0), 40);
  EXPECT_EQ(WidthToShow(40, 45, 0), 45);
  EXPECT_EQ(WidthToShow(28, 22, 3), 28);
  EXPECT_EQ(WidthToShow(28, 25, 3), 31);
  EXPECT_EQ(WidthToShow(8, 9, -2), 9);
}

}  // namespace
}  // namespace tf

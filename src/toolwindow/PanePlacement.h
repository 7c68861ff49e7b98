// Where the controls of the information, colour, swatch, layer, mask, event log and tool options
// panes lie, and where they go when a pane is resized.
#pragma once
// Every place is given for a pane of the design size (210 by 96) as left, top, width, height in
// pane coordinates. A control anchored left and right grows with the pane's width, one anchored
// right only moves with the right edge; likewise top and bottom. The colour picker is anchored on
// all sides; the lists take the room a larger pane gives and their buttons stay at its bottom
// right; every other control keeps its place.
#include <cstdint>
#include <span>

#include "raster/Geometry.h"

namespace tf {

inline constexpr int32_t kPaneDesignWidth = 210;
inline constexpr int32_t kPaneDesignHeight = 96;

enum PaneAnchor : uint8_t {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
  kAnchorTopLeft = kAnchorLeft | kAnchorTop,
  kAnchorTopRight = kAnchorRight | kAnchorTop,
  kAnchorBottomRight = kAnchorRight | kAnchorBottom,
  kAnchorBottomLeft = kAnchorLeft | kAnchorBottom,
  kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
};

struct SPaneControlPlace {
  const char* name;  // the control's name on its pane
  SRectWH rect;      // at the design size
  uint8_t anchors;
};

// The place of a control in a pane of this size (never narrower or lower than 0), for a pane
// designed this high.
SRectWH PlaceInPane(const SPaneControlPlace& place, int32_t paneWidth, int32_t paneHeight,
                    int32_t designHeight = kPaneDesignHeight);

// The least width that shows a text of `needed` pixels in a control whose text starts `inset`
// pixels in from its left and stops `inset` from its right: the place's own width, or more.
int32_t WidthToShow(int32_t placeWidth, int32_t needed, int32_t inset);

// ---- information pane (fixed at the design size) ----
enum InfoPlace : int32_t {
  kInfColourBox,  // PBoxInfCol
  kInfColourCaption1, kInfColourCaption2, kInfColourCaption3,  // "R", "G", "B"
  kInfXCaption, kInfYCaption,                                  // "X", "Y"
  kInfSelXCaption, kInfSelYCaption, kInfSelWCaption, kInfSelHCaption,
  kInfOpt1Caption, kInfOpt2Caption,                            // empty, or "U", "V"
  kInfColour1, kInfColour2, kInfColour3,                       // LblInfCol1..3
  kInfX, kInfY,                                                // LblInfX, LblInfY
  kInfSelX, kInfSelY, kInfSelW, kInfSelH,                      // LblSelX..H
  kInfOpt1, kInfOpt2,                                          // LblOpt1, LblOpt2
  kInfoPlaceCount
};
std::span<const SPaneControlPlace> InfoPanePlaces();
// The separators the pane paints: a vertical line at x 104 from y 4 to 92 and a horizontal one at
// y 55 from x 4 to 100 (shadow), the same one pixel right and down (highlight).
inline constexpr int32_t kInfoSeparatorX = 104;
inline constexpr int32_t kInfoSeparatorY = 55;

// ---- colour pane ----
enum ColourPlace : int32_t {
  kColNumberCaption1, kColNumberCaption2, kColNumberCaption3,  // LblCol1..3
  kColNumber1, kColNumber2, kColNumber3,                       // EdtCol1..3
  kColCell,                                                    // the pane's twin colour cell
  kColPicker,
  kColKindAreaSlider, kColKindRingArea, kColKindRingSlider, kColKindSliders,  // pane order
  kColourPlaceCount
};
std::span<const SPaneControlPlace> ColourPanePlaces();

// ---- swatch pane ----
enum SwatchPlace : int32_t { kSwatchList, kSwatchNew, kSwatchDelete, kSwatchPlaceCount };
std::span<const SPaneControlPlace> SwatchPanePlaces();

// ---- layer pane ----
enum LayerPlace : int32_t {
  kLyrBlendMode,      // TBlendModeDropDwon
  kLyrDensityGlyph,   // tgDensity
  kLyrDensity,        // EdtLyrDens
  kLyrDensityUnit,    // StaticLyrDens "%"
  kLyrProtect,
  kLyrList,
  kLyrNew,
  kLyrDelete,
  kLayerPlaceCount
};
std::span<const SPaneControlPlace> LayerPanePlaces();

// ---- mask pane ----
enum MaskPlace : int32_t { kMskList, kMskNew, kMskDelete, kMaskPlaceCount };
std::span<const SPaneControlPlace> MaskPanePlaces();

// ---- event log pane ----
// The list alone: the playback controls are the tool options pane's.
enum EventLogPlace : int32_t { kLogList, kEventLogPlaceCount };
std::span<const SPaneControlPlace> EventLogPanePlaces();

// ---- tool options pane (designed 210 by 144) ----
// The controls that share a place are listed together: the edit-mode control first, then what
// takes its place (the gradient tool's, or playback's). The nib control and the gradient preview
// are anchored on all sides; the bottom row keeps to the pane's bottom edge.
inline constexpr int32_t kOptionsPaneDesignHeight = 144;
enum OptionsPlace : int32_t {
  kOptItemList,       // tool-item list
  kOptGradList,       // gradient list (gradient tool)
  kOptNib,            // nib aspect and rotation control
  kOptGradPreview,    // gradient preview (gradient tool)
  kOptSubPaint,       // drawing-method drop-down
  kOptPlaybackPen,    // the played pen's glyph (playback)
  kOptAirMap,         // density-range drop-down
  kOptGamma,          // pressure-gamma control
  kOptGradUse,        // gradient-use readout (playback)
  kOptToneUse,        // tone-use readout (playback)
  kOptSave,           // save-settings button
  kOptToolName,       // EdtToolName
  kOptNewItem,
  kOptDeleteItem,
  kOptPlaybackCell,   // playback colour cell
  kOptEventLock,      // event-lock glyph label
  kOptPlay,
  kOptStep,
  kOptStop,
  kOptProgress,
  kOptionsPlaceCount
};
std::span<const SPaneControlPlace> OptionsPanePlaces();
// Whether two places overlap by design: never shown together (a control and what replaces it).
bool OptionsPlacesShare(int32_t a, int32_t b);

}  // namespace tf

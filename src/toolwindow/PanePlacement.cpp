/*
 * Holds the design-size place and anchors of each control on the information, colour, swatch,
 * layer, mask, event log and tool options panes, and works out where each goes at other pane
 * sizes. PlaceInPane shifts or stretches a design rectangle by the difference between the pane's
 * size and its design size, as the anchor bits select. WidthToShow widens a place to fit its text.
 * The tables are private and reached through span accessors, and each is indexed by its pane's
 * place enum, so each table's row order must follow that enum. OptionsPlacesShare tells which tool
 * option controls occupy one place by design.
 */
#include "toolwindow/PanePlacement.h"

#include <algorithm>

namespace tf {

SRectWH PlaceInPane(const SPaneControlPlace& place, int32_t paneWidth, int32_t paneHeight, int32_t designHeight) {
  // dw and dh are signed. A pane smaller than its design shrinks stretched controls and moves
  // right- or bottom-anchored ones left or up.
  const int32_t dw = paneWidth - kPaneDesignWidth;
  const int32_t dh = paneHeight - designHeight;
  SRectWH r = place.rect;
  // Right alone moves the control, right with left stretches it, and no right anchor keeps it in
  // place. Example: FBtnSwtDel {192, 80, 18, 16}, anchored bottom right, in a 250 by 120 pane
  // gives dw 40 and dh 24, so it lands at 232, 104 with its size unchanged.
  if ((place.anchors & kAnchorRight) != 0) {
    if ((place.anchors & kAnchorLeft) != 0)
      r.width += dw;
    else
      r.left += dw;
  }
  // Example: ColorPicker {46, 0, 136, 96} is anchored on all sides, so in a 250 by 120 pane it
  // becomes 176 by 120 at the same corner.
  if ((place.anchors & kAnchorBottom) != 0) {
    if ((place.anchors & kAnchorTop) != 0)
      r.height += dh;
    else
      r.top += dh;
  }
  // Only the size is clamped. A moved control's left or top can still go below 0 when the pane is
  // far under its design size.
  r.width = std::max(r.width, 0);
  r.height = std::max(r.height, 0);
  return r;
}

int32_t WidthToShow(int32_t placeWidth, int32_t needed, int32_t inset) {
  // A negative inset counts as 0. Example: place 40, text 45 and inset 3 give max(40, 45 + 6) =
  // 51.
  return std::max(placeWidth, needed + 2 * std::max(inset, 0));
}

namespace {

// The rows follow InfoPlace order. Every entry is anchored top left, so nothing here moves or
// stretches.
constexpr SPaneControlPlace kInfo[kInfoPlaceCount] = {
    {"PBoxInfCol", {5, 21, 14, 14}, kAnchorTopLeft},
    {"StaticInfCol1", {25, 5, 13, 13}, kAnchorTopLeft},
    {"StaticInfCol2", {25, 21, 13, 13}, kAnchorTopLeft},
    {"StaticInfCol3", {25, 37, 13, 13}, kAnchorTopLeft},
    {"StaticInfX", {25, 61, 13, 13}, kAnchorTopLeft},
    {"StaticInfY", {25, 77, 13, 13}, kAnchorTopLeft},
    {"StaticSelX", {130, 5, 13, 13}, kAnchorTopLeft},
    {"StaticSelY", {130, 19, 13, 13}, kAnchorTopLeft},
    {"StaticSelW", {130, 34, 13, 13}, kAnchorTopLeft},
    {"StaticSelH", {130, 48, 13, 13}, kAnchorTopLeft},
    {"StaticOpt1", {130, 63, 13, 13}, kAnchorTopLeft},
    {"StaticOpt2", {130, 77, 13, 13}, kAnchorTopLeft},
    {"LblInfCol1", {50, 5, 25, 13}, kAnchorTopLeft},
    {"LblInfCol2", {50, 21, 25, 13}, kAnchorTopLeft},
    {"LblInfCol3", {50, 37, 25, 13}, kAnchorTopLeft},
    {"LblInfX", {38, 61, 40, 13}, kAnchorTopLeft},
    {"LblInfY", {38, 77, 40, 13}, kAnchorTopLeft},
    {"LblSelX", {143, 5, 40, 13}, kAnchorTopLeft},
    {"LblSelY", {143, 19, 40, 13}, kAnchorTopLeft},
    {"LblSelW", {143, 34, 40, 13}, kAnchorTopLeft},
    {"LblSelH", {143, 48, 40, 13}, kAnchorTopLeft},
    {"LblOpt1", {143, 63, 40, 13}, kAnchorTopLeft},
    {"LblOpt2", {143, 77, 40, 13}, kAnchorTopLeft},
};

// The picker grows with the pane; the picker-kind buttons stay beside its right edge.
constexpr SPaneControlPlace kColour[kColourPlaceCount] = {
    {"LblCol1", {6, 5, 8, 12}, kAnchorTopLeft},
    {"LblCol2", {6, 24, 8, 12}, kAnchorTopLeft},
    {"LblCol3", {6, 43, 8, 12}, kAnchorTopLeft},
    {"EdtCol1", {16, 3, 28, 17}, kAnchorTopLeft},
    {"EdtCol2", {16, 22, 28, 17}, kAnchorTopLeft},
    {"EdtCol3", {16, 41, 28, 17}, kAnchorTopLeft},
    {"TTwinColorCell", {12, 61, 32, 32}, kAnchorTopLeft},
    {"ColorPicker", {46, 0, 136, 96}, kAnchorAll},
    {"ColSampAreaS", {184, 2, 26, 16}, kAnchorTopRight},
    {"ColSampCircleA", {184, 18, 26, 16}, kAnchorTopRight},
    {"ColSampCircleS", {184, 34, 26, 16}, kAnchorTopRight},
    {"ColSampSlider", {184, 50, 26, 16}, kAnchorTopRight},
};

// The list fills the pane above y 80. Its two buttons sit side by side, ending exactly at the
// design's right and bottom edges (192 + 18 = 210, 80 + 16 = 96), so they follow that corner.
constexpr SPaneControlPlace kSwatch[kSwatchPlaceCount] = {
    {"TSwatchListView", {0, 0, 210, 80}, kAnchorAll},
    {"FBtnSwtNew", {174, 80, 18, 16}, kAnchorBottomRight},
    {"FBtnSwtDel", {192, 80, 18, 16}, kAnchorBottomRight},
};

// The list runs from y 20 to 79, under the top row and above the buttons at 80. The top row is
// anchored top left, so in a wider pane the protect button does not follow the right edge.
constexpr SPaneControlPlace kLayer[kLayerPlaceCount] = {
    {"TBlendModeDropDwon", {2, 2, 115, 16}, kAnchorTopLeft},
    {"IcoLyrDens", {123, 2, 16, 16}, kAnchorTopLeft},
    {"EdtLyrDens", {141, 1, 37, 17}, kAnchorTopLeft},
    {"StaticLyrDens", {180, 4, 11, 13}, kAnchorTopLeft},
    {"FBtnLyrProtect", {192, 2, 18, 16}, kAnchorTopLeft},
    {"TLayerListView", {0, 20, 210, 59}, kAnchorAll},
    {"FBtnLyrNew", {174, 80, 18, 16}, kAnchorBottomRight},
    {"FBtnLyrDel", {192, 80, 18, 16}, kAnchorBottomRight},
};

// The list starts one pixel lower than the swatch list and is two pixels shorter, so it still ends
// at y 79 above its buttons.
constexpr SPaneControlPlace kMaskPanePlaces[kMaskPlaceCount] = {
    {"TMaskListView", {0, 1, 210, 78}, kAnchorAll},
    {"FBtnMskNew", {174, 80, 18, 16}, kAnchorBottomRight},
    {"FBtnMskDel", {192, 80, 18, 16}, kAnchorBottomRight},
};

constexpr SPaneControlPlace kEventLog[kEventLogPlaceCount] = {
    {"FLstEvent", {0, 0, 210, 80}, kAnchorAll},
};

// Paired rows carry identical rects, for example LstToolItem and LstGradient. PlaceInPane must be
// given kOptionsPaneDesignHeight for these; with the default 96, a pane 144 high would push the
// bottom row down by 48, to y 176.
constexpr SPaneControlPlace kOptions[kOptionsPlaceCount] = {
    {"LstToolItem", {0, 2, 120, 32}, kAnchorTopLeft},
    {"LstGradient", {0, 2, 120, 32}, kAnchorTopLeft},
    {"TAspectRotation", {0, 36, 86, 88}, kAnchorAll},
    {"TGradientPreview", {0, 36, 120, 88}, kAnchorAll},
    {"TSubPaintDropDown", {88, 36, 32, 26}, kAnchorTopLeft},
    {"FBtnPlayPen", {88, 36, 32, 26}, kAnchorTopLeft},
    {"TAirMapDropDown", {88, 64, 32, 26}, kAnchorTopLeft},
    {"TPressureGamma", {88, 92, 32, 32}, kAnchorTopLeft},
    {"FBtnGradUse", {184, 91, 26, 16}, kAnchorTopLeft},
    {"FBtnToneUse", {184, 109, 26, 16}, kAnchorTopLeft},
    {"FBtnOptSave", {0, 128, 18, 16}, kAnchorBottomLeft},
    {"EdtToolName", {20, 127, 150, 17}, kAnchorBottomLeft},
    {"FBtnToolNew", {172, 128, 18, 16}, kAnchorBottomLeft},
    {"FBtnToolDel", {192, 128, 18, 16}, kAnchorBottomLeft},
    {"TwcPlayback", {2, 2, 32, 32}, kAnchorTopLeft},
    {"IcoEventLock", {0, 128, 18, 16}, kAnchorBottomLeft},
    {"FBtnEvtPlay", {152, 128, 18, 16}, kAnchorBottomLeft},
    {"FBtnEvtStep", {172, 128, 18, 16}, kAnchorBottomLeft},
    {"FBtnEvtStop", {192, 128, 18, 16}, kAnchorBottomLeft},
    {"PrgEvent", {20, 127, 130, 17}, kAnchorBottomLeft},
};

}  // namespace

// Each span covers its whole table, so its size is the pane's place count.
std::span<const SPaneControlPlace> InfoPanePlaces() { return kInfo; }
std::span<const SPaneControlPlace> ColourPanePlaces() { return kColour; }
std::span<const SPaneControlPlace> SwatchPanePlaces() { return kSwatch; }
std::span<const SPaneControlPlace> LayerPanePlaces() { return kLayer; }
std::span<const SPaneControlPlace> MaskPanePlaces() { return kMaskPanePlaces; }
std::span<const SPaneControlPlace> EventLogPanePlaces() { return kEventLog; }
std::span<const SPaneControlPlace> OptionsPanePlaces() { return kOptions; }

bool OptionsPlacesShare(int32_t a, int32_t b) {
  // Edit mode's control, and what shows there for the gradient tool or in playback (the gradient
  // preview spans the painting tools' drop-downs, which the gradient tool hides).
  static constexpr int32_t kShared[][2] = {
      {kOptItemList, kOptGradList},  {kOptNib, kOptGradPreview},        {kOptSubPaint, kOptPlaybackPen},
      {kOptSave, kOptEventLock},     {kOptToolName, kOptProgress},      {kOptNewItem, kOptStep},
      {kOptDeleteItem, kOptStop},    {kOptItemList, kOptPlaybackCell},  {kOptGradList, kOptPlaybackCell},
      {kOptToolName, kOptPlay},      {kOptGradPreview, kOptSubPaint},  {kOptGradPreview, kOptPlaybackPen},
      {kOptGradPreview, kOptAirMap}, {kOptGradPreview, kOptGamma},
  };
  // The 14 pairs are unordered and scanned linearly. No pair joins a place to itself, so
  // OptionsPlacesShare(a, a) is false.
  for (const auto& pair : kShared)
    if ((pair[0] == a && pair[1] == b) || (pair[0] == b && pair[1] == a)) return true;
  return false;
}

}  // namespace tf

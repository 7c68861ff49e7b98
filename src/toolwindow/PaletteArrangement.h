// Where the main window and the floating palettes go by default, and how a floating window's
// place is kept from one run to the next.
#pragma once
// The default arrangement fills the screen's work area without anything covering anything else:
// the tool window at the top left, the main window beside it, and at the right two columns of
// palettes: the loupe at the top of the inner one, and the navigator, options, colour and layer
// windows stacked down the outer one, the last reaching the bottom. All rectangles are outer
// rectangles (window frames) in screen coordinates, right and bottom exclusive.
#include <cstdint>

#include "raster/Geometry.h"

namespace tf {

// The windows of the arrangement, in the order of SPaletteArrangement::forms.
enum PaletteForm : int32_t {
  kPaletteNavigator = 0,  // navigator, information, event log
  kPaletteOptions,        // tool options
  kPaletteColour,         // colour, swatches, brushes
  kPaletteLayers,         // layers, masks: stretched down to the bottom
  kPaletteLoupe,
  kPaletteFormCount
};

// Outer sizes of the tool window and of the five palette windows as they are built; the layer
// window's height is the least it may have.
struct SPaletteSizes {
  SSize toolBox{60, 350};
  SSize forms[kPaletteFormCount] = {{214, 139}, {214, 183}, {214, 239}, {214, 179}, {214, 253}};
};

// The smallest main window the arrangement makes room for; a narrower work area lets the
// palettes overlap it rather than making it smaller.
inline constexpr int32_t kArrangedMainMinWidth = 320;
inline constexpr int32_t kArrangedMainMinHeight = 240;

struct SPaletteArrangement {
  TRect mainWindow{0, 0, 0, 0};
  TPoint toolBox{0, 0};
  TRect forms[kPaletteFormCount] = {};
};

// The arrangement in a work area.
SPaletteArrangement ArrangePalettes(const TRect& workArea, const SPaletteSizes& sizes);

// A floating window's place as it is saved: the top-left of its frame (the window manager's
// decoration included) and the size of its client area. Restoring moves the frame back to that
// point and gives the client that size, so a decoration of any size neither moves nor grows a
// window from one run to the next.
struct SFormPlace {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// The place to save, from the frame and client rectangles the window system reports.
SFormPlace SavedFormPlace(const TRect& frame, const TRect& client);

}  // namespace tf

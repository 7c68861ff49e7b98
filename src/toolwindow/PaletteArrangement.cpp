#include "toolwindow/PaletteArrangement.h"

#include <algorithm>

namespace tf {

SPaletteArrangement ArrangePalettes(const TRect& area, const SPaletteSizes& sizes) {
  SPaletteArrangement a;
  // The outer column: each window against the right edge, one below the other; the layer
  // window takes what is left down to the bottom (never less than its least height).
  int32_t columnWidth = 0;
  for (int32_t i = kPaletteNavigator; i <= kPaletteLayers; ++i) columnWidth = std::max(columnWidth, sizes.forms[i].width);
  int32_t y = area.top;
  for (int32_t i = kPaletteNavigator; i <= kPaletteLayers; ++i) {
    const SSize& s = sizes.forms[i];
    const int32_t height = i == kPaletteLayers ? std::max(SubSat(area.bottom, y), s.height) : s.height;
    a.forms[i] = TRect{SubSat(area.right, s.width), y, area.right, AddSat(y, height)};
    y = AddSat(y, height);
  }
  const int32_t columnLeft = SubSat(area.right, columnWidth);
  // The inner column: the loupe at the top.
  const SSize& loupe = sizes.forms[kPaletteLoupe];
  const int32_t loupeLeft = SubSat(columnLeft, loupe.width);
  a.forms[kPaletteLoupe] = TRect{loupeLeft, area.top, columnLeft, AddSat(area.top, loupe.height)};
  // The tool window at the top left, the main window between it and the palettes.
  a.toolBox = TPoint{area.left, area.top};
  const int32_t mainLeft = AddSat(area.left, sizes.toolBox.width);
  int32_t mainRight = loupeLeft;
  if (SubSat(mainRight, mainLeft) < kArrangedMainMinWidth) mainRight = AddSat(mainLeft, kArrangedMainMinWidth);
  const int32_t mainBottom = std::max(area.bottom, AddSat(area.top, kArrangedMainMinHeight));
  a.mainWindow = TRect{mainLeft, area.top, mainRight, mainBottom};
  return a;
}

SFormPlace SavedFormPlace(const TRect& frame, const TRect& client) {
  return SFormPlace{frame.left, frame.top, client.right - client.left, client.bottom - client.top};
}

}  // namespace tf

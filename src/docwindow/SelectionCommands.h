// Select > grow, shrink: the radius asked in a small dialog, then the document's grow or shrink.
#pragma once
// The asker is the window system's half (docwindow/qt/SelectionDialogs.h installs one over TFormSelExt);
// until one is installed, asking fails loudly on the developer output and the commands do nothing.
#include <cstdint>
#include <functional>

namespace tf {

class TPaper;

// Shows the radius dialog with the caption and the radius as value; OK stores the radius the
// dialog's value gives (trunc(v + 0.5)) and answers true; Cancel answers false.
using SelectionRadiusAsker = std::function<bool(int32_t& radius, const char* caption)>;
// Installs the asker (null takes it out again). Returns the one installed before.
SelectionRadiusAsker SetSelectionRadiusAsker(SelectionRadiusAsker asker);

bool AskSelectionRadius(int32_t& radius, const char* caption);
bool AskGrowRadius(int32_t& radius);    // "選択範囲の拡張"
bool AskShrinkRadius(int32_t& radius);  // "選択範囲の縮小"

// The radius the dialog's value gives: trunc(value + 0.5), at least 1 for a value that is not a
// finite number.
int32_t SelectionRadiusOf(float value);

// The menu commands over the document of a window: when the window accepts a command, ask the
// radius (starting at 1) and grow or shrink the selection of the mask given (-1 the active one) on
// the layer given, recorded, shape 0. Out of memory and exceptions are reported with the
// document's command reports. False when refused, cancelled or nothing changed.
bool GrowSelectionCommand(TPaper& paper, int32_t layer, int32_t mask);
bool ShrinkSelectionCommand(TPaper& paper, int32_t layer, int32_t mask);

}  // namespace tf

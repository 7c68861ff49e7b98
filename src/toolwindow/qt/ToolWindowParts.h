// The tool window's parts registered at start-up: the pane contents, the tool window itself and
// the gradient map dialog's gradient list.
#pragma once
#include <memory>

#include "docwindow/ToolCursors.h"

class QMenu;
class QWidget;

namespace tf {

class IGradientMapList;

// Registers the layer, mask and event log panes, the colour, swatch, information, navigator and
// loupe panes, the tool window (its cursor file loader puts a file into cursor slot 38) and the
// gradient list of the gradient map dialog. Called once before the main window makes the tool
// window.
void RegisterToolWindowParts(CursorFileLoader cursorLoader);

// The gradient map dialog's list: a TGradientListView over the given set (the popup is shown on
// a right click).
std::unique_ptr<IGradientMapList> MakeGradientMapList(QWidget* parent, QMenu* popup);

}  // namespace tf

// The text tool: handler group 9 of the document window. A left click opens the text window at
// the clicked canvas point (the text selection tool, mode 26, makes the text a selection); the
// window runs semi-modally and commits through TPaper::CommitText on OK.
#pragma once
#include "docwindow/ToolDispatch.h"

namespace tf {

namespace TextTools {
SToolHandler TextRecord();
// The click: the main window's text window at the canvas point; then the navigator, layer and
// mask panes refresh.
void TextClick(TDrawWindow& window, uint32_t shift, const TPoint& point);
}  // namespace TextTools

}  // namespace tf

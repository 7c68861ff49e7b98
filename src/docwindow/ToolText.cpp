/*
 * Routes a text-tool click to the owner's text tool and refreshes the panes afterwards, and
 * switches the document's preview source. TextClick stops when a text window is already open or
 * there is no active layer. Otherwise it hands the owner the clicked canvas point and whether mode
 * 26 makes the text a selection. Only a run that reports success, on a window not being destroyed,
 * refreshes the navigator, layer and mask panes.
 */
#include "docwindow/ToolText.h"

#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "platform/Debug.h"

namespace tf {

bool DrawWindowOwner::RunTextTool(TDrawWindow& window, const TPoint& canvas, bool asSelection) {
  (void)canvas;
  (void)asSelection;
  // The fallback beeps and returns false, so TextClick skips its pane refresh.
  window.Site().Beep();
  DebugOut("The document window: its owner has no text tool window; the text click did nothing.\n");
  return false;
}

void TDrawWindow::ShowPreviewSource(TMTC* image, const SRectWH& area) {
  TPaper& paper = Document();
  paper.SetViewSource(image);
  // A zero or negative width or height skips the repaint, but the whole client is invalidated
  // either way.
  if (area.width > 0 && area.height > 0)
    paper.PaintRect(Site().Handle(), area.left, area.top, area.left + area.width, area.top + area.height);
  Site().InvalidateClient(nullptr);
}

namespace TextTools {

void TextClick(TDrawWindow& w, uint32_t, const TPoint& point) {
  if (w.Owner().TextWindowOpen()) return;
  TPaper& paper = w.Document();
  if (paper.GetLayer(paper.GetActiveLayerIndex()) == nullptr) return;
  // One canvas point, not a layer-relative one: the commit adds the layer's offset itself.
  const TPoint canvas = w.ClientToCanvasInt(point.x, point.y);
  const bool asSelection = w.ToolMode() == 26;
  const bool ran = w.Owner().RunTextTool(w, canvas, asSelection);
  if (!ran || w.IsDestroying()) return;
  if (ToolWindow* tool = w.Owner().Tool()) {
    tool->UpdateNavigator();
    tool->UpdateLayerPane();
    tool->UpdateMaskPane();
  }
}

SToolHandler TextRecord() {
  using namespace ToolRoutines;
  SToolHandler h;
  h.leftDown = &TextClick;
  h.leftDouble = &GrabberReset;
  h.rightDown = &RightPick;
  h.hover = &TrackPointer;
  h.commit = &NoCommit;
  h.cancel = &Finish;
  return h;
}

}  // namespace TextTools

}  // namespace tf

// The tool window's entries the main window's Window menu and the document window's cursor-key
// move mode reach: the pane toggles and the move-OK button.
#include <QPushButton>

#include "docwindow/DrawWindow.h"
#include "toolwindow/GradientListCore.h"
#include "docwindow/MainFormCore.h"
#include "toolwindow/ToneListCore.h"
#include "paint/Gradient.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/PresetPreview.h"
#include "docwindow/ToolMoves.h"
#include "toolwindow/qt/ToolForm.h"
#include "platform/Debug.h"

namespace tf {

int32_t TToolForm::PaneViewState(int32_t pane) const {
  const PaneKind kind = PaneKindOfLayoutIndex(pane);
  if (kind == PaneKind::kCount) return 3;
  const TtFDockView* view = Pane(kind);
  return view != nullptr ? view->GetViewState() : 3;
}

bool TToolForm::TogglePane(int32_t pane, bool checked) {
  const PaneKind kind = PaneKindOfLayoutIndex(pane);
  TtFDockView* view = kind != PaneKind::kCount ? Pane(kind) : nullptr;
  if (view == nullptr) return false;
  // A pane out of every form (or in a hidden one) is brought back first: a toggle that changed
  // nothing visible would leave the menu's check as it was.
  TDockFloatForm* form = view->GetFloatForm();
  if (form == nullptr || view->Pane() == nullptr) {
    EnsureViewFloating(view);
    form = view->GetFloatForm();
    checked = false;
  } else if (!form->isVisible()) {
    if (TDockFloatManager* m = Manager(); m != nullptr && m->IsHidden()) m->SetHidden(false);
    form->ShowSiteKeepBounds();
    checked = false;
  }
  // The whole column rolls up or unrolls; an unrolled view shows and selects its tab.
  if (TDockViewManager* column = view->Pane()) {
    column->SetClosed(checked);
    if (form != nullptr) form->LayoutSite(true);
  }
  if (!view->Collapsed()) view->SetExpanded(true);
  return true;
}

void TToolForm::EnableMoveOk(bool enabled) {
  if (moveOK_ != nullptr) moveOK_->setEnabled(enabled);
}

void TToolForm::MoveOkClick() {
  MainFormChild* child = core_->DrawWindow();
  TDrawWindow* window = child != nullptr ? child->DrawWindow() : nullptr;
  if (window == nullptr || !window->IsInKeyMoveMode()) {
    EnableMoveOk(false);
    return;
  }
  MoveTools::FinishKeyMoveMode(*window, nullptr, true);
}

}  // namespace tf

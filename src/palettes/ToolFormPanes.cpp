// The tool window's entries the main window's Window menu and the document window's cursor-key
// move mode reach: the pane toggles and the move-OK button; the gradient and tone lists.
#include <QPushButton>

#include "app/DrawWindow.h"
#include "app/GradientListCore.h"
#include "app/MainFormCore.h"
#include "app/ToneListCore.h"
#include "paint/Gradient.h"
#include "palettes/GradientListView.h"
#include "palettes/ToneListView.h"
#include "ui/GlyphLabel.h"
#include "ui/ItemPicker.h"
#include "ui/NumEdits.h"
#include "ui/PresetPreview.h"
#include "app/ToolMoves.h"
#include "palettes/ToolForm.h"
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

// ---- gradient and tone lists ----

void TToolForm::BuildGradientLists(TtFDockView* optionsPane) {
  QWidget* client = Client();
  // The one-item strips of the tool box: the current gradient and the current tone.
  gradStrip_ = new TGradientListView(client);
  gradStrip_->setGeometry(1, 260, 54, 32);
  gradStrip_->Core().SetDisplayStyle(8);
  gradStrip_->Core().SetOptions(513);
  gradStrip_->Items().BindSet(&core_->GradientSet());
  toneStrip_ = new TToneListView(client);
  toneStrip_->setGeometry(1, 296, 54, 32);
  toneStrip_->Core().SetDisplayStyle(8);
  toneStrip_->Core().SetOptions(513);
  toneStrip_->Items().BindSet(&core_->ToneSet());
  // The options pane's gradient list (the gradient tool), where the tool-item list sits.
  gradList_ = new TGradientListView(optionsPane);
  gradList_->setGeometry(0, 2, 120, 32);
  gradList_->Core().SetDisplayStyle(9);
  gradList_->Core().SetOptions(513);
  gradList_->Items().BindSet(&core_->GradientSet());
  gradList_->hide();

  gradients_.Bind(&gradStrip_->Items(), &gradList_->Items(), &toneStrip_->Items());
  gradients_.refresh = [this] { core_->RefreshOptions(true); };
  gradients_.applyTool = [this] { core_->ApplyTool(); };
  gradients_.showAttr = [this](const SGradAttrControls& c, const CGradObj* gradient) {
    settingToggles_ = true;
    core_->numGradRep.SetValue(static_cast<float>(c.repeat));
    gradInfinity_->SetDown(c.infinite);
    for (int32_t i = 0; i < 3; ++i) gradShape_[static_cast<size_t>(i)]->SetDown(c.shape == i);
    gradReturn_->SetDown(c.roundTrip);
    gradRemind_->SetDown(c.own);
    settingToggles_ = false;
    SGradOption o;
    InitGradOption(o);
    o.ownOptions = c.own ? 1 : 0;
    o.repeatCount = c.repeat;
    o.endless = c.infinite ? 1 : 0;
    o.shape = static_cast<uint8_t>(c.shape);
    o.mirror = c.roundTrip ? 1 : 0;
    gradPreview_->SetGradient(gradient, o);
  };
  gradStrip_->Items().OnChange = [this](CListViewCore&) {
    if (!destroying_ && !core_->Playback()) gradients_.GradListChange(false);
  };
  gradList_->Items().OnChange = [this](CListViewCore&) {
    if (!destroying_ && !core_->Playback()) gradients_.GradListChange(true);
  };
  toneStrip_->Items().OnChange = [this](CListViewCore&) {
    if (!destroying_ && !core_->Playback()) gradients_.ToneListChange();
  };
  core_->numGradRep.OnChange = [this](TNumMngr*) { GradAttrFromControls(); };
  core_->stepGradientList = [this](int32_t delta) { gradients_.Step(delta); };
  core_->gradientLists = &gradients_;
  // The strips show the sets' current items as bound; nothing is selected here.
  gradients_.LoadGradAttr();
}

void TToolForm::UnbindGradientLists() {
  core_->gradientLists = nullptr;
  core_->stepGradientList = nullptr;
  core_->numGradRep.OnChange = nullptr;
  gradients_.Bind(nullptr, nullptr, nullptr);
  gradients_.showAttr = nullptr;
  gradients_.refresh = nullptr;
  gradients_.applyTool = nullptr;
  for (TGradientListView* list : {gradStrip_, gradList_})
    if (list != nullptr) {
      list->Items().OnChange = nullptr;
      list->Items().BindSet(nullptr);
    }
  if (toneStrip_ != nullptr) {
    toneStrip_->Items().OnChange = nullptr;
    toneStrip_->Items().BindSet(nullptr);
  }
}

void TToolForm::GradAttrFromControls() {
  if (settingToggles_ || destroying_ || core_->Playback()) return;
  SGradAttrControls c;
  c.own = gradRemind_->GetDown();
  c.repeat = static_cast<int32_t>(core_->numGradRep.Value());
  c.infinite = gradInfinity_->GetDown();
  c.shape = 3;
  for (int32_t i = 0; i < 3; ++i)
    if (gradShape_[static_cast<size_t>(i)]->GetDown()) {
      c.shape = i;
      break;
    }
  c.roundTrip = gradReturn_->GetDown();
  gradients_.GradAttrChange(c);
}

}  // namespace tf

// The layer and mask panes' logic.
#include "toolwindow/LayerPaneCore.h"

#include "docwindow/DrawWindow.h"
#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "platform/Clock.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"

namespace tf {

// Either list pointer may be null: Bind and RedrawLayerList check it, and the drag checks compare
// it with a non-null source before using it.
CLayerPaneCore::CLayerPaneCore(CLayerListCore* layers, CMaskListCore* masks) : layers_(layers), masks_(masks) {}

// Only restores the draw window's smoothing through EndSession; the layer's starting opacity is
// not put back and nothing is recorded.
CLayerPaneCore::~CLayerPaneCore() {
  if (session_.active) EndSession();
}

void CLayerPaneCore::Bind(DocumentWindow* window, TPaper* paper, TDrawWindow* drawWindow) {
  // A session of the window going away ends without recording; its preview goes back.
  if (session_.active && session_.window != window) {
    // This runs before binding_ is replaced, so SessionLayer still searches the old paper and the
    // starting byte goes back into the layer it was taken from.
    const int32_t index = SessionLayer();
    if (index >= 0) binding_.paper->StoreLayerOpacity(index, session_.startOpacity);
    EndSession();
  }
  // A pending opacity tick must not fire against the new document.
  timerRunning_ = false;
  binding_ = {window, paper};
  drawWindow_ = window != nullptr ? drawWindow : nullptr;
  if (layers_ != nullptr) {
    // The lists are bound only when both window and paper are set; a half binding leaves them
    // empty.
    if (binding_.Bound()) layers_->Bind(window, paper);
    else layers_->Unbind();
  }
  if (masks_ != nullptr) {
    if (binding_.Bound()) masks_->Bind(window, paper);
    else masks_->Unbind();
  }
}

bool CLayerPaneCore::RunAction(int32_t actionId) {
  // Both failures are logged and give false, so callers cannot tell a missing main window from a
  // refusal.
  if (!executeAction) {
    DebugOutF("Pane command %d did not run: the pane has no main window to run it\n", actionId);
    return false;
  }
  if (!executeAction(actionId)) {
    DebugOutF("Pane command %d did not run: the main window refused the action\n", actionId);
    return false;
  }
  return true;
}

void CLayerPaneCore::UpdateLayerPane() {
  if (onUpdateLayerPane) onUpdateLayerPane();
}
void CLayerPaneCore::UpdateMaskPane() {
  if (onUpdateMaskPane) onUpdateMaskPane();
}
void CLayerPaneCore::RedrawLayerList() {
  // The callback takes priority; without one, the list only scrolls its current row into view.
  if (onRedrawLayerList) onRedrawLayerList();
  else if (binding_.Bound() && layers_ != nullptr) layers_->EnsureCurrentVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Refresh

SLayerPaneState CLayerPaneCore::LayerPaneState() {
  // Without an active layer (or when unbound) the state shows standard blend at 100 percent, with
  // protect and delete off.
  SLayerPaneState s;
  s.bound = binding_.Bound();
  s.editable = binding_.Editable();
  const CLayerData* layer = s.bound ? binding_.paper->GetActiveLayer() : nullptr;
  if (layer != nullptr) {
    s.blendMode = LayerModeToBlendMode(layer->blendMode);
    s.opacityPercent = static_cast<float>(ByteToPercent(layer->opacity));
    s.protect = layer->alphaProtect != 0;
    s.deleteEnabled = s.editable && binding_.paper->CanDeleteLayer();
  } else {
    s.blendMode = bmStandard;
    s.opacityPercent = 100;
  }
  return s;
}

SLayerMenuState CLayerPaneCore::LayerMenuState() {
  SLayerMenuState s;
  // Every menu entry is off unless the window is editable; the alpha entry also needs
  // HasModernEngine.
  const bool open = binding_.Editable();
  s.alpha = open && binding_.paper->HasModernEngine();
  s.transform = open;
  s.visibility = open;
  return s;
}

SMaskPaneState CLayerPaneCore::MaskPaneState() {
  SMaskPaneState s;
  s.editable = binding_.Editable();
  // The last remaining mask can never be deleted from the pane.
  s.deleteEnabled = s.editable && binding_.paper->GetMaskCount() > 1;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Blend mode and protect transparency

bool CLayerPaneCore::BlendModeChanged(uint8_t blendMode) {
  // applyingBlend_ blocks re-entry while a change is being applied; a second call made during it
  // returns false and records nothing.
  if (applyingBlend_ || playbackMode_ || !Editable()) return false;
  applyingBlend_ = true;
  bool done = false;
  const int32_t index = binding_.paper->GetActiveLayerIndex();
  const CLayerData* layer = binding_.paper->GetActiveLayer();
  const uint8_t mode = BlendModeToLayerMode(blendMode);
  // Choosing the mode the layer already has records no command.
  if (layer != nullptr && mode != layer->blendMode && binding_.paper->SetLayerBlendMode(index, mode, true)) {
    binding_.Refresh(true, true);
    binding_.Modified();
    done = true;
  }
  // The guard is cleared before the list redraw, so a redraw that reports a blend change again is
  // handled normally.
  applyingBlend_ = false;
  if (done) RedrawLayerList();
  return done;
}

bool CLayerPaneCore::ProtectChanged(bool down) {
  if (playbackMode_ || !Editable()) return false;
  const CLayerData* layer = binding_.paper->GetActiveLayer();
  // SetLayerProtect toggles the flag, so a click whose state already matches the flag must stop
  // here or it would invert it.
  if (layer == nullptr || down == (layer->alphaProtect != 0)) return false;
  // The layer menu's protect command: the flag toggled as a recorded command.
  if (!binding_.paper->SetLayerProtect(-1, -1, true)) return false;
  binding_.Refresh(false, false);
  binding_.Modified();
  RedrawLayerList();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opacity

int32_t CLayerPaneCore::SessionLayer() const {
  // The layer is found by id rather than index, so it is still found after rows move; -1 when
  // there is no session, it belongs to another window, the pane is unbound, or the layer is gone.
  if (!session_.active || session_.window != binding_.window || !binding_.Bound()) return -1;
  TPaper& paper = *binding_.paper;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    if (layer != nullptr && layer->id == session_.layerId) return i;
  }
  return -1;
}

void CLayerPaneCore::EndSession() {
  timerRunning_ = false;
  // Read before session_ is reset, because the reset clears smoothingSuspended.
  const bool restore = session_.smoothingSuspended;
  session_ = {};
  if (restore && drawWindow_ != nullptr) drawWindow_->RestoreSmoothing();
}

void CLayerPaneCore::OpacityBegin() {
  // A second begin during a session is ignored, so the first starting value stays the one restored
  // or recorded.
  if (session_.active || !Editable()) return;
  const CLayerData* layer = binding_.paper->GetActiveLayer();
  if (layer == nullptr) return;
  session_.active = true;
  session_.changed = false;
  session_.window = binding_.window;
  session_.layerId = layer->id;
  session_.startOpacity = layer->opacity;
  // The percent is kept as well as the byte for OpacityEnd's "back at the start" test.
  session_.startPercent = ByteToPercent(layer->opacity);
  if (drawWindow_ != nullptr) {
    drawWindow_->SuspendSmoothing();
    session_.smoothingSuspended = true;
  }
}

void CLayerPaneCore::OpacityChanged() {
  if (playbackMode_ || !Editable()) return;
  // Each change restarts the quiet period, so OpacityTick previews only after the field stops
  // moving.
  lastChange_ = timeGetTime();
  timerRunning_ = true;
  if (session_.active) session_.changed = true;
}

bool CLayerPaneCore::OpacityTick(float percent) {
  if (!timerRunning_) return false;
  if (playbackMode_ || !session_.active || !Editable()) {
    timerRunning_ = false;
    return false;
  }
  // The clock wraps: the difference of two readings is the time between them.
  if (timeGetTime() - lastChange_ < kOpacityQuietMs) return false;
  timerRunning_ = false;
  const int32_t index = SessionLayer();
  if (index < 0) return false;
  WaitCursor wait;
  // The last argument false applies a preview; only OpacityEnd passes true and records.
  binding_.paper->SetLayerOpacity(index, PercentToByte(percent), false);
  binding_.Refresh(false, true);
  RedrawLayerList();
  return true;
}

bool CLayerPaneCore::OpacityEnd(float percent) {
  if (!session_.active) return false;
  WaitCursor wait;
  timerRunning_ = false;
  bool recorded = false;
  const int32_t index = SessionLayer();
  if (index >= 0) {
    TPaper& paper = *binding_.paper;
    const uint8_t v = PercentToByte(percent);
    // The field back at its starting percent (untouched, or restored by Escape) is no change,
    // even where that percent converts to another byte than the layer's.
    const bool same = v == session_.startOpacity || static_cast<int32_t>(percent) == session_.startPercent;
    if (!session_.changed || !Editable() || same) {
      // Nothing to record: the start value goes back where a preview changed it.
      if (paper.GetLayer(index)->opacity != session_.startOpacity) {
        // While editable the start value is applied like a preview; otherwise it is only stored.
        if (Editable()) paper.SetLayerOpacity(index, session_.startOpacity, false);
        else paper.StoreLayerOpacity(index, session_.startOpacity);
      }
    } else {
      // Putting the start byte back first makes the recorded command run from the session's start
      // to v, not from the last preview.
      paper.StoreLayerOpacity(index, session_.startOpacity);
      recorded = paper.SetLayerOpacity(index, v, true);
      if (recorded) binding_.Modified();
    }
    // The refresh runs whether or not anything was recorded, since a preview may have to be
    // undrawn.
    binding_.Refresh(false, true);
  }
  // The session ends even when its layer is gone (index -1), which restores smoothing.
  EndSession();
  UpdateLayerPane();
  return recorded;
}

// ---------------------------------------------------------------------------------------------
// Buttons

bool CLayerPaneCore::AskDelete(const char* what) {
  const std::string question = TxFormat(TextId::LayerPaneDeleteQuestion, what);
  // Only a Yes answer confirms; any other result counts as a refusal.
  return AskConfirm(question, kButtonsYesNo) == kResultYes;
}

bool CLayerPaneCore::NewLayerClick(bool alt) {
  if (!Editable()) return false;
  bool done;
  if (alt) {
    // With Alt the main window's new-layer action runs instead, and its refusal is logged by
    // RunAction.
    done = RunAction(kActLyrNew);
  } else {
    // A standard layer at once, as the main window's new standard layer command makes it.
    done = binding_.paper->AddLayerAboveActive(binding_.Flow(), kNewLayerMode, true);
    if (done) {
      binding_.Refresh(true, true);
      binding_.Modified();
    }
  }
  UpdateLayerPane();
  return done;
}

bool CLayerPaneCore::DuplicateActiveLayer() {
  // No editability check here; NewLayerDrop relies on the list's CanCopyFrom, and
  // DeleteActiveLayer likewise relies on its callers.
  if (!binding_.paper->DuplicateLayer(binding_.Flow(), binding_.paper->GetActiveLayerIndex(), true)) return false;
  binding_.Refresh(true, true);
  binding_.Modified();
  return true;
}

bool CLayerPaneCore::DeleteActiveLayer() {
  // A folder row goes with its folder command: its content moves one level up.
  if (!binding_.paper->DeleteLayerOrGroup(binding_.Flow(), binding_.paper->GetActiveLayerIndex(), true)) return false;
  binding_.Refresh(true, true);
  binding_.Modified();
  return true;
}

bool CLayerPaneCore::DeleteLayerClick(bool alt) {
  // Without Alt the user is asked first; a No still refreshes the pane and returns false.
  if (!Editable() || !binding_.paper->CanDeleteLayer()) return false;
  if (!alt && !AskDelete(Tx(TextId::LayerPaneLayerWord))) {
    UpdateLayerPane();
    return false;
  }
  const bool done = DeleteActiveLayer();
  UpdateLayerPane();
  return done;
}

bool CLayerPaneCore::NewMaskClick() {
  if (!Editable()) return false;
  // The mask is made for the active layer with -1 as the last argument, as in the duplicate and
  // delete calls below.
  const bool done = binding_.paper->NewMask(binding_.Flow(), binding_.paper->GetActiveLayerIndex(), true, -1);
  if (done) {
    binding_.Refresh(true, true);
    binding_.Modified();
  }
  UpdateMaskPane();
  return done;
}

bool CLayerPaneCore::DuplicateActiveMask() {
  TPaper& paper = *binding_.paper;
  if (!paper.DuplicateMask(binding_.Flow(), paper.GetActiveLayerIndex(), true, -1)) return false;
  binding_.Refresh(true, true);
  binding_.Modified();
  return true;
}

bool CLayerPaneCore::DeleteActiveMask() {
  TPaper& paper = *binding_.paper;
  if (!paper.DeleteMask(binding_.Flow(), paper.GetActiveLayerIndex(), true, -1)) return false;
  binding_.Refresh(true, true);
  binding_.Modified();
  return true;
}

bool CLayerPaneCore::DeleteMaskClick(bool alt) {
  // Mirrors MaskPaneState: the pane refuses to delete the only mask, before any question.
  if (!Editable() || binding_.paper->GetMaskCount() <= 1) return false;
  if (!alt && !AskDelete(Tx(TextId::LayerPaneMaskWord))) {
    UpdateMaskPane();
    return false;
  }
  const bool done = DeleteActiveMask();
  UpdateMaskPane();
  return done;
}

// ---------------------------------------------------------------------------------------------
// Drops on the buttons

bool CLayerPaneCore::NewLayerDragOver(CListViewCore* source) {
  // Accepts only drags from this pane's own layer list, and only when its selected row could be
  // copied to the end of the list.
  return source != nullptr && source == layers_ && layers_->CanCopyFrom(layers_->GetCount(), layers_, layers_->GetSelected());
}
bool CLayerPaneCore::NewLayerDrop(CListViewCore* source) {
  if (!NewLayerDragOver(source)) return false;
  const bool done = DuplicateActiveLayer();
  UpdateLayerPane();
  return done;
}
bool CLayerPaneCore::DeleteLayerDragOver(CListViewCore* source) {
  // The same source rule as the new-layer drop, asking the list whether the selected row may be
  // deleted.
  return source != nullptr && source == layers_ && layers_->CanDelete(layers_->GetSelected());
}
bool CLayerPaneCore::DeleteLayerDrop(CListViewCore* source) {
  // A drop never asks.
  if (!DeleteLayerDragOver(source)) return false;
  const bool done = DeleteActiveLayer();
  UpdateLayerPane();
  return done;
}
bool CLayerPaneCore::NewMaskDragOver(CListViewCore* source) {
  // The mask drops follow the layer rules, but test the mask list and act on the active mask.
  return source != nullptr && source == masks_ && masks_->CanCopyFrom(masks_->GetCount(), masks_, masks_->GetSelected());
}
bool CLayerPaneCore::NewMaskDrop(CListViewCore* source) {
  if (!NewMaskDragOver(source)) return false;
  const bool done = DuplicateActiveMask();
  UpdateMaskPane();
  return done;
}
bool CLayerPaneCore::DeleteMaskDragOver(CListViewCore* source) {
  return source != nullptr && source == masks_ && masks_->CanDelete(masks_->GetSelected());
}
bool CLayerPaneCore::DeleteMaskDrop(CListViewCore* source) {
  // Unlike DeleteMaskClick, no mask count is tested here; CanDelete on the selected row decides
  // alone.
  if (!DeleteMaskDragOver(source)) return false;
  const bool done = DeleteActiveMask();
  UpdateMaskPane();
  return done;
}

}  // namespace tf

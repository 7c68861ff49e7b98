/*
 * The widget-free side of the filter dialogs: handlers keep a current parameter block, which
 * follows the controls, and an applied block, which follows the previews, and push the current one
 * to the core's canvas preview either at once or after a delay. Guard keeps the first exception a
 * handler raises, and RunFilterDialogLogic raises it again once the modal loop has ended. The
 * Render functions draw one window of the layer into an image, either plain from the backup or
 * filtered, and leave the store as it was. Attach must come first, since ApplyPreviewNow and
 * RemovePreview return false without a core.
 */
#include "filters/FilterDialogLogic.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "filters/FilterBlocks.h"
#include "filters/FilterCore.h"
#include "document/LayerData.h"
#include "platform/Clock.h"
#include "raster/BlockVMTC.h"

namespace tf {

bool CFilterDialogLogic::NeedsUpdate() const {
  // A box state that the click handler has not recorded counts as a change even when both blocks
  // match.
  if (IsPreviewOn() != previewSeen_) return true;
  const int32_t size = GetParamSize();
  // The blocks are compared byte for byte over GetParamSize; a size of zero or less never counts
  // as a difference.
  return size > 0 && std::memcmp(GetParams(), GetAppliedParams(), static_cast<size_t>(size)) != 0;
}

bool CFilterDialogLogic::Attach(CFlt4Core* core) {
  if (core == nullptr || !core->IsValid()) return false;
  core_ = core;
  // Loading the controls fires their change handlers; under Busy ValueChange drops them, and
  // ReadControls then fills the current block once from the loaded values.
  BusyScope busy(*this);
  LoadControls();
  ReadControls();
  return true;
}

void CFilterDialogLogic::UpdatePreview(bool force) {
  if (!force && !NeedsUpdate()) return;
  // The applied block is updated even with the box off, so NeedsUpdate stays false until the next
  // edit.
  SetAppliedParams(GetParams());
  if (IsPreviewOn()) ApplyPreviewNow();
}

void CFilterDialogLogic::ValueChange(const void* sender) {
  // Drops changes that ControlChanged or ReadControls cause by setting controls themselves.
  if (busy_) return;
  int32_t r = 0;
  {
    BusyScope busy(*this);
    r = ControlChanged(sender);
    ReadControls();
    delay_.Changed(timeGetTime());
    // Answer 2 starts the delay timer; 0 or 1 stops it, so a pending delayed update is dropped
    // once a change asks for no delay.
    SetTimerEnabled(r == 2);
  }
  if (r == 1) UpdatePreview(false);
}

void CFilterDialogLogic::TimerTick() {
  // Ticks that come before the values have rested leave the timer running.
  if (!delay_.Due(timeGetTime())) return;
  SetTimerEnabled(false);
  UpdatePreview(false);
}

void CFilterDialogLogic::CheckBoxPreviewClick() {
  // Recorded before the Busy check, so a box set by LoadControls under Busy is still noted and
  // NeedsUpdate sees no change.
  previewSeen_ = IsPreviewOn();
  if (busy_) return;
  if (previewSeen_) {
    ApplyPreviewNow();
  } else {
    RemovePreview();
  }
}

bool CFilterDialogLogic::ApplyPreviewNow() {
  return core_ != nullptr && core_->ApplyPreview(GetParams(), GetParamSize());
}

bool CFilterDialogLogic::RemovePreview() { return core_ != nullptr && core_->RestorePreview(true); }

void CFilterDialogLogic::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    // Only the first exception is kept; each later one still stops the timer and cancels.
    if (!pending_) pending_ = std::current_exception();
    SetTimerEnabled(false);
    CancelDialog();
  }
}

namespace {

// Intersects w with the store's 0..width by 0..height; e.g. w (-10, 5, 30, 40) over a 20-wide,
// 100-high store gives {0, 5, 20, 35}. False without a layer, store or backup, or when nothing is
// left.
bool ClipToStore(const CFlt4Core& core, const TRect& w, SRectWH& out) {
  const CLayerData* layer = core.Layer();
  if (layer == nullptr || layer->Store() == nullptr || core.Backup() == nullptr) return false;
  const int32_t left = std::max(0, w.left), top = std::max(0, w.top);
  const int32_t right = std::min(layer->StoreWidth(), w.right), bottom = std::min(layer->StoreHeight(), w.bottom);
  if (right <= left || bottom <= top) return false;
  out = SRectWH{left, top, right - left, bottom - top};
  return true;
}

}  // namespace

bool RenderPlainWindow(const CFlt4Core& core, const TRect& w, TMTC& image) {
  SRectWH from{};
  if (!ClipToStore(core, w, from)) return false;
  // Where the clipped part lands in the image; in the example above (10, 0).
  TPoint at{from.left - w.left, from.top - w.top};
  return core.Backup()->CopyToImage(image, at, from, 255, false);
}

bool RenderFilteredWindow(CFlt4Core& core, const void* block, int32_t size, const TRect& w, TMTC& image) {
  SRectWH from{};
  if (!ClipToStore(core, w, from)) return false;
  CBlockVMTC& store = *core.Layer()->Store();
  const CBlockVMTC& backup = *core.Backup();
  // A canvas preview over w is kept aside and comes back with the rest, so that the canvas keeps
  // showing it; without one w goes back to the backup.
  std::unique_ptr<CBlockVMTC> canvas;
  // The canvas is saved only when the core reports its preview dirty; if allocation or the copy
  // fails, the window falls back to the backup.
  if (core.PreviewDirty()) {
    canvas = std::make_unique<CBlockVMTC>(from.width, from.height);
    TPoint origin{0, 0};
    SRectWH part = from;
    if (!canvas->IsValid() || !canvas->CopyFrom(store, origin, part)) canvas.reset();
  }
  auto putBack = [&] {
    TPoint at{from.left, from.top};
    SRectWH part = from;
    store.CopyFrom(backup, at, part);
  };
  auto putCanvasBack = [&] {
    TPoint at{from.left, from.top};
    SRectWH part{0, 0, from.width, from.height};
    if (canvas == nullptr || !store.CopyFrom(*canvas, at, part)) putBack();
  };
  // Its destructor runs putCanvasBack on every way out, including a false Execute and an
  // exception.
  struct PutBack {
    decltype(putCanvasBack)& f;
    ~PutBack() { f(); }
  };
  // The filter must run on unfiltered pixels, so the window first takes the backup.
  putBack();
  PutBack guard{putCanvasBack};
  const TRect clip{from.left, from.top, from.left + from.width, from.top + from.height};
  if (!core.Execute(block, size, &clip)) return false;
  TPoint at{from.left - w.left, from.top - w.top};
  SRectWH part = from;
  // The copy into the image happens before guard restores the store.
  return store.CopyToImage(image, at, part, 255, false);
}

bool RunFilterDialogLogic(CFilterDialogLogic& dialog, CFlt4Core& core, const std::function<int32_t()>& showModal,
                          void* blockOut) {
  if (!dialog.Attach(&core)) return false;
  // Without a modal function the result is 2, which counts as cancelled.
  const int32_t result = showModal ? showModal() : 2;
  const bool ok = result == 1 && !dialog.PendingException();
  core.RestorePreview(!ok);
  if (dialog.PendingException()) std::rethrow_exception(dialog.PendingException());
  if (ok && blockOut != nullptr && dialog.GetParamSize() == kBlock50) {
    // A 50-byte block is 46 bytes and the address of its data: the caller's block keeps its own
    // address (a copy of the 50 bytes would take part of the dialog's), and its data takes the
    // dialog's, as much as the caller's length holds.
    auto& out = *static_cast<SFilterParam50*>(blockOut);
    const auto& in = *static_cast<const SFilterParam50*>(dialog.GetParams());
    // Read before out.bytes is overwritten. If the caller's data holds 100 bytes and the dialog's
    // 120, 100 are copied.
    const int32_t room = out.DataLength();
    std::memcpy(out.bytes, in.bytes, sizeof out.bytes);
    const int32_t n = std::min<int32_t>(in.DataLength(), room);
    if (n > 0 && out.data != nullptr && in.data != nullptr) std::memcpy(out.data, in.data, static_cast<size_t>(n));
  } else if (ok && blockOut != nullptr && dialog.GetParamSize() > 0) {
    // Any other size is copied whole, so blockOut must hold GetParamSize bytes.
    std::memcpy(blockOut, dialog.GetParams(), static_cast<size_t>(dialog.GetParamSize()));
  }
  return ok;
}

}  // namespace tf

// The nib list's logic.
#include "toolwindow/NibListCore.h"

#include <algorithm>

#include "toolwindow/PresetPopupCore.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/Appearance.h"

namespace tf {

namespace {

// There is one set of services for every nib list. It stays null until SetNibListServices installs
// one.
NibListServices* g_nibServices = nullptr;

// This looks up the platform colour by the enum's index into AppearanceColors.
uint32_t Colour(TAppearanceColor c) { return AppearanceColors[static_cast<size_t>(c)]; }
// kCopy copies both channels. It is used to blit the preview into the item image and to draw the
// selection frame.
constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};

}  // namespace

// The former services are returned so a caller can put them back.
NibListServices* SetNibListServices(NibListServices* services) {
  NibListServices* former = g_nibServices;
  g_nibServices = services;
  return former;
}

NibListServices* GetNibListServices() { return g_nibServices; }

// The minimum ratio is shown in percent, so 0.25 appears as 25.
std::string NibItemText(const CPenShapeObj& nib) {
  return TxFormat(TextId::NibItemText, static_cast<double>(nib.GetRadius()), static_cast<double>(nib.GetMinRatio()) * 100.0);
}

// The preview buffer starts with the button-face background. DrawItemImage resizes it for each
// cell.
CPenNibListCore::CPenNibListCore()
    : ownNib_(std::make_unique<CPenShapeObj>()), preview_(TMemoryGraphic::CreateColor(Colour(acBtnFace))) {
  ownNib_->ResetToDefaultShape();
  allowedStyles_ = 694;  // styles 1, 2, 4, 5, 7 and 9
  SetDisplayStyle(kStyleIconNormal);
}

CPenNibListCore::~CPenNibListCore() {
  ListPopup* popup = popup_;
  popup_ = nullptr;
  // popup_ is cleared before the free, so the list no longer refers to the popup while it is being
  // freed.
  FreePresetPopup(*this, popup);
}

// ---------------------------------------------------------------------------------------------
// Positions

bool CPenNibListCore::IsValidIndex(int32_t position) {
  // The own-nib item is valid whenever the own nib exists, even with no set bound.
  if (ownNibItem_ != 0 && position == 0) return ownNib_ != nullptr;
  return set_ != nullptr && set_->IsValidIndex(SetIndexOf(position));
}

// For example, a set of 5 nibs with the own-nib item shown gives 6.
int32_t CPenNibListCore::GetCount() { return (set_ != nullptr ? set_->Count() : 0) + ownNibItem_; }

uint32_t CPenNibListCore::GetItemFlags(int32_t position) {
  if (ownNibItem_ != 0 && position == 0) return 15u;
  return kItemNoRename;
}

std::string CPenNibListCore::GetItemText(int32_t position) {
  // Item texts are code page 932 bytes.
  if (set_ == nullptr) return Utf8ToCp932(Tx(TextId::ListUndefinedName));
  const CPenShapeObj* nib = GetShape(position);
  // An unknown position gives an empty text.
  return nib != nullptr ? Utf8ToCp932(NibItemText(*nib)) : std::string();
}

CPenShapeObj* CPenNibListCore::GetShape(int32_t position) {
  if (ownNibItem_ != 0 && position == 0) return ownNib_.get();
  return set_ != nullptr ? set_->GetItem(SetIndexOf(position)) : nullptr;
}

CPenShapeObj* CPenNibListCore::GetCurrentShape() {
  // Without the selection option, the own nib is always the one answered.
  if ((options_ & kLvSelection) != 0 && !ownNibInUse_ && set_ != nullptr && set_->GetCurrent() != nullptr)
    return set_->GetCurrent();
  return ownNib_.get();
}

int32_t CPenNibListCore::GetSelected() {
  if ((options_ & kLvSelection) == 0 || ownNibInUse_) return 0;
  if (set_ == nullptr) return -1;
  // The set's current index is shifted by the own-nib item, so set index 2 becomes position 3.
  return set_->GetCurrentIndex() + ownNibItem_;
}

void CPenNibListCore::SetSelected(int32_t position) {
  // Invalid positions change nothing and send no notice.
  if (!IsValidIndex(position)) return;
  if ((options_ & kLvSelection) != 0) {
    if (ownNibItem_ != 0) {
      ownNibInUse_ = position == 0;
      // With the item shown, position 3 makes set index 2 current.
      if (position > 0) set_->SetCurrent(position - 1);
    } else {
      // Without its item the own nib is never the one in use: a set bound while it had no
      // current nib would otherwise answer position 0 for every later selection.
      ownNibInUse_ = false;
      set_->SetCurrent(position);
    }
  } else if (ownNibItem_ != 0) {
    ownNibInUse_ = true;
  }
  current_ = position;
  NotifyChange();
}

// ---------------------------------------------------------------------------------------------
// Items

bool CPenNibListCore::CanDelete(int32_t position) {
  // The set keeps at least one nib.
  return CListViewCore::CanDelete(position) && GetCount() > 1 + ownNibItem_;
}

bool CPenNibListCore::DeleteItem(int32_t position, bool redraw) {
  if (!CanDelete(position)) return false;
  // The selection is read before the delete, because the delete shifts the positions after the
  // deleted one.
  const int32_t s = GetSelected();
  if (!set_->Delete(SetIndexOf(position))) return false;
  ReselectAfterDelete(position, s, redraw);
  return true;
}

bool CPenNibListCore::NewItem(bool redraw) {
  // Without services, nothing is added, and the list is left as it was.
  if (g_nibServices == nullptr) {
    DebugOut("No nib editor is installed: no nib was added.\n");
    return false;
  }
  const bool ok = g_nibServices->EditNewPenNib(*this);
  // The list reselects its current selection, so it shows whatever the editor left current.
  SelectItem(GetSelected(), redraw);
  return ok;
}

bool CPenNibListCore::EditItem(int32_t) {
  if (g_nibServices == nullptr) {
    DebugOut("No nib editor is installed: the nib was not edited.\n");
    return false;
  }
  const bool ok = g_nibServices->ShowNibEditor(*this);
  SelectItem(GetSelected(), true);
  return ok;
}

bool CPenNibListCore::InsertCopy(CListViewCore* destination, int32_t index, int32_t sourcePosition, bool redraw) {
  // The destination must itself be a nib list. The source nib is copied through Assign, and the
  // copy is owned by the target.
  auto* target = dynamic_cast<CPenNibListCore*>(destination);
  const CPenShapeObj* source = IsValidIndex(sourcePosition) ? GetShape(sourcePosition) : nullptr;
  if (target == nullptr || source == nullptr || !target->CanCopyFrom(index, this, sourcePosition)) return false;
  auto copy = std::make_unique<CPenShapeObj>();
  if (!copy->Assign(*source)) return false;
  return target->PutShape(index, std::move(copy), redraw);
}

bool CPenNibListCore::AddShape(std::unique_ptr<CPenShapeObj> nib, bool redraw) {
  if (set_ == nullptr || nib == nullptr) return false;
  const int32_t at = set_->Add(std::move(nib));
  // A negative result from Add means the set refused the nib.
  if (at < 0) return false;
  SetModified(true);
  UpdateScrollBar();
  // The set index is shifted to a position, so set index 4 with the own-nib item becomes position
  // 5.
  const int32_t position = at + ownNibItem_;
  if (IsValidIndex(position)) SelectItem(position, redraw);
  return true;
}

bool CPenNibListCore::PutShape(int32_t position, std::unique_ptr<CPenShapeObj> nib, bool redraw) {
  // A position past the list appends the nib instead of inserting it.
  if (!IsValidIndex(position)) return AddShape(std::move(nib), redraw);
  if ((GetItemFlags(position) & kItemFixed) != 0 || set_ == nullptr || nib == nullptr) return false;
  const int32_t at = set_->Insert(SetIndexOf(position), std::move(nib));
  if (!set_->IsValidIndex(at)) return false;
  SetModified(true);
  UpdateScrollBar();
  // The new nib now occupies the position and is selected there.
  SelectItem(position, redraw);
  return true;
}

bool CPenNibListCore::OpenPopup() {
  // Only one popup is open at a time. A second open answers false.
  if (popup_ != nullptr) return false;
  popup_ = OpenPresetPopup(*this);
  return popup_ != nullptr;
}

bool CPenNibListCore::ClosePopup() {
  ListPopup* popup = popup_;
  popup_ = nullptr;
  FreePresetPopup(*this, popup);
  return true;
}

// A bound set's own flag takes precedence over the list's flag.
bool CPenNibListCore::GetModified() { return set_ != nullptr ? set_->IsModified() : CListViewCore::GetModified(); }

void CPenNibListCore::SetModified(bool flag) {
  if (set_ != nullptr) set_->SetModified(flag);
  CListViewCore::SetModified(flag);
}

// ---------------------------------------------------------------------------------------------
// Binding and the own nib

void CPenNibListCore::BindSet(CPenShapeMngr* set) {
  set_ = set;
  // The own nib counts as in use when no set is bound or the set has no valid current nib.
  ownNibInUse_ = set_ == nullptr || !set_->IsValidIndex(set_->GetCurrentIndex());
  current_ = (options_ & kLvSelection) != 0 ? GetSelected() : 0;
  // If the selection is invalid, it falls back to position 0 when that exists, and otherwise to
  // -1.
  if (!IsValidIndex(current_)) current_ = IsValidIndex(0) ? 0 : -1;
  UpdateScrollBar();
  DrawPopupStrip();
  EnsureCurrentVisible(true);
  // The owner is told only after the scroll bar, popup strip and visible item have been brought up
  // to date.
  if (OnSetBound) OnSetBound(*this);
}

// The set is handed back to the caller; the list never owned it.
CPenShapeMngr* CPenNibListCore::UnbindSet() {
  CPenShapeMngr* former = set_;
  set_ = nullptr;
  current_ = -1;
  UpdateScrollBar();
  EnsureCurrentVisible(true);
  DrawPopupStrip();
  return former;
}

void CPenNibListCore::SetOwnNib(const CPenShapeObj& nib, bool select) {
  // Passing the own nib itself skips a self-assignment.
  if (&nib != ownNib_.get()) ownNib_->Assign(nib);
  if (select && ownNibItem_ != 0)
    SetSelected(0);
  else
    NotifyChange();
  Repaint();
}

void CPenNibListCore::SetOwnNibItem(bool flag) {
  const int32_t value = flag ? 1 : 0;
  if (value == ownNibItem_) return;
  // The selection is read before the flag changes, because GetSelected adds ownNibItem_. It is
  // then shifted by one, so selection 2 becomes 3 when the item is shown.
  const int32_t s = GetSelected();
  ownNibItem_ = value;
  ownNibInUse_ = false;
  if (set_ != nullptr) SetSelected(value != 0 ? s + 1 : s - 1);
  UpdateScrollBar();
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Painting

void CPenNibListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t position) {
  if (!IsValidIndex(position)) return;
  const CPenShapeObj* nib = GetShape(position);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  // This is half the cell's smaller side minus a margin, so a 40 × 32 cell gives 14.5. Cells below
  // 1 are left blank.
  const float r = static_cast<float>(std::min(w, h)) / 2.0f - 1.5f;
  if (nib == nullptr || r < 1.0f || !image.IsValid()) return;
  const bool marked = (state & (kItemSelected | kItemPressed)) != 0;
  // A selected or pressed item is drawn on the window colour instead of the button face.
  preview_.SetBackground(Colour(marked ? acWindow : acBtnFace));
  if (!preview_.SetSize(w, h)) return;
  preview_.Clear();
  SNibPreview p;
  InitNibPreview(p);
  NibPreviewFromShape(*nib, p);
  const float radius = nib->GetRadius();
  // A nib larger than the cell is shrunk to fit; a radius of 29 in 14.5 gives 0.5. Smaller nibs
  // are drawn at full size.
  const float scale = radius > r ? r / radius : 1.0f;
  DrawNibPreview(preview_, p, Colour(acWindowText), scale, true, Colour(acWindowText));
  // This frees the preview set up by InitNibPreview once it has been drawn.
  FreeNibPreview(p);
  if (scale < 1.0f && radiusLabel_) {
    const std::string text = TxFormat(TextId::NibRadiusLabel, static_cast<double>(radius));
    TRect box{0, 0, w, h};
    // The first call only measures the text into box. The box is then moved to the cell's
    // bottom-right corner.
    if (PaintText(preview_, text, box, kListTextCalcRect | kListTextSingleLine, Colour(acWindowText))) {
      const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
      box = {w - bw, h - bh, w, h};
      // This keeps the window colour's RGB and sets the top byte to 0xCC, so the ellipse blends
      // over the nib under the label.
      const uint32_t back = (Colour(acWindow) & 0x00FFFFFFu) | 0xCC000000u;
      preview_.FillEllipse({static_cast<float>(box.left + box.right) / 2.0f - 0.5f,
                            static_cast<float>(box.top + box.bottom) / 2.0f - 0.5f},
                           static_cast<float>(bw) / 2.0f, static_cast<float>(bh) / 2.0f, 0.0f, back,
                           SChannelOps{ChannelBlend, ChannelKeep});
      PaintText(preview_, text, box, kListTextSingleLine, Colour(acWindowText));
    }
  }
  image.DrawGraphic(rect.left, rect.top, w, h, preview_, 0, 0, kCopy);
  // The frame is drawn one pixel outside the cell, around selected or pressed items only.
  if (marked) image.FrameRect({rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1}, 1, Colour(acHighlight), kCopy);
}

}  // namespace tf

// The nib list's logic.
#include "app/NibListCore.h"

#include <algorithm>
#include <cstdio>

#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "raster/Appearance.h"

namespace tf {

namespace {
// The installed services. New, Edit and the popup refuse while this is null.
NibListServices* g_nibServices = nullptr;
uint32_t Colour(TAppearanceColor c) { return AppearanceColors[static_cast<size_t>(c)]; }
}  // namespace

// Installs the services and returns the previous ones so a caller can put them back; passing null
// uninstalls them.
NibListServices* SetNibListServices(NibListServices* services) {
  NibListServices* former = g_nibServices;
  g_nibServices = services;
  return former;
}

// preview_ is a scratch graphic that every DrawItemImage call resizes and reuses.
CPenNibListCore::CPenNibListCore() : own_(std::make_unique<CPenShapeObj>()), preview_(TMemoryGraphic::CreateColor(Colour(acBtnFace))) {
  allowedStyles_ = 694;  // styles 1, 2, 4, 5, 7 and 9
  SetDisplayStyle(kStyleIconNormal);
}

CPenNibListCore::~CPenNibListCore() {
  // An open popup is handed to the services to close. Without services the pointer is simply
  // dropped.
  if (popup_ != nullptr && g_nibServices != nullptr) g_nibServices->CloseNibPopup(*this, popup_);
  popup_ = nullptr;
}

// Offset adds the own-nib item at position 0 when it is shown, so with no set bound the count is 1
// or 0.
int32_t CPenNibListCore::GetCount() { return (set_ != nullptr ? set_->Count() : 0) + Offset(); }

bool CPenNibListCore::IsValidIndex(int32_t position) {
  if (ownItem_ && position == 0) return own_ != nullptr;
  // Set positions are shifted down by Offset to get the set's own index.
  return set_ != nullptr && set_->IsValidIndex(position - Offset());
}

uint32_t CPenNibListCore::GetItemFlags(int32_t position) {
  // The own-nib item cannot be dragged, renamed or edited and stays fixed in place; set items only
  // refuse renaming.
  return ownItem_ && position == 0 ? (kItemNoDrag | kItemFixed | kItemNoRename | kItemNoEdit) : kItemNoRename;
}

std::string CPenNibListCore::GetItemText(int32_t position) {
  // With no set bound, every position, the own item included, reads as the undefined-name text.
  if (set_ == nullptr) return Utf8ToCp932(Tx(TextId::ListUndefinedName));
  const CPenShapeObj* nib = GetShape(position);
  if (nib == nullptr) return {};
  return Utf8ToCp932(TxFormat(TextId::NibListItemText, static_cast<double>(nib->GetRadius()),
                              static_cast<double>(nib->GetMinRatio() * 100.0f)));
}

void CPenNibListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t position) {
  const CPenShapeObj* nib = GetShape(position);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (nib == nullptr || w <= 0 || h <= 0 || !image.IsValid()) return;
  // r is the largest radius that fits the item with a 1.5-pixel margin: a 20x16 rect gives 6.5.
  // Below 1, nothing is drawn.
  const float r = static_cast<float>(std::min(w, h)) / 2.0f - 1.5f;
  if (r < 1.0f) return;
  const bool selected = (state & (kItemSelected | kItemPressed)) != 0;
  if (!preview_.SetSize(w, h)) return;
  preview_.FillRect(TRect{0, 0, w, h}, Colour(selected ? acWindow : acBtnFace), SChannelOps{ChannelCopy, ChannelCopy});
  SNibPreview p;
  InitNibPreview(p);
  NibPreviewFromShape(*nib, p);
  const float radius = nib->GetRadius();
  // Nibs larger than r are shrunk to fit: radius 13 with r = 6.5 draws at scale 0.5. Smaller nibs
  // draw at their true size.
  const float scale = radius > r ? r / radius : 1.0f;
  DrawNibPreview(preview_, p, Colour(acWindowText), scale, true, Colour(acWindowText));
  FreeNibPreview(p);
  // A shrunk nib gets its true radius printed in the bottom-right corner, because the drawing no
  // longer shows it.
  if (scale < 1.0f && radiusLabel_) {
    char text[32];
    std::snprintf(text, sizeof text, "%1.0f", static_cast<double>(radius));
    TRect box{0, 0, w, h};
    // The first pass only measures the text, so the box can be moved into the corner before the
    // text is drawn.
    if (PaintText(preview_, text, box, kListTextCalcRect | kListTextSingleLine, Colour(acWindowText))) {
      const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
      box = TRect{w - bw, h - bh, w, h};
      // A translucent ellipse in the window colour sits behind the label to keep it readable over
      // the nib.
      preview_.FillEllipse(SPointF{(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f}, bw / 2.0f, bh / 2.0f,
                           0.0f, (Colour(acWindow) & 0x00FFFFFFu) | 0xCC000000u, SChannelOps{ChannelBlend, ChannelKeep});
      PaintText(preview_, text, box, kListTextSingleLine, Colour(acWindowText));
    }
  }
  image.DrawGraphic(rect.left, rect.top, w, h, preview_, 0, 0, SChannelOps{ChannelCopy, ChannelCopy});
  if (selected)
    image.FrameRect(TRect{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1}, 1, Colour(acHighlight),
                    SChannelOps{ChannelCopy, ChannelCopy});
}

int32_t CPenNibListCore::GetSelected() {
  // Without the selection option, or while the own nib is in use, position 0 is reported; with no
  // set bound, -1.
  if ((options_ & kLvSelection) == 0 || (ownItem_ && ownInUse_)) return 0;
  if (set_ == nullptr) return -1;
  return set_->GetCurrentIndex() + Offset();
}

void CPenNibListCore::SetSelected(int32_t position) {
  if (!IsValidIndex(position)) return;
  // With selection on, position 0 marks the own nib in use and any other position moves the set's
  // current nib to position-1. Without selection only the own-nib flag changes.
  if ((options_ & kLvSelection) != 0) {
    if (ownItem_) {
      ownInUse_ = position == 0;
      if (position > 0) set_->SetCurrent(position - 1);
    } else {
      set_->SetCurrent(position);
    }
  } else if (ownItem_) {
    ownInUse_ = true;
  }
  current_ = position;
  NotifyChange();
}

bool CPenNibListCore::CanDelete(int32_t position) {
  // At least one set nib must remain; with the own item shown, that item also counts, so the count
  // has to exceed 2.
  return CListViewCore::CanDelete(position) && GetCount() > (ownItem_ ? 2 : 1);
}

bool CPenNibListCore::DeleteItem(int32_t position, bool redraw) {
  if (!CanDelete(position)) return false;
  const int32_t s = GetSelected();
  if (!set_->Delete(position - Offset())) return false;
  SetModified(true);
  const int32_t count = GetCount();
  // The selection follows the deletion: deleting before it shifts it down by one; otherwise it
  // stays, clamped to the new last item. For example, with s=3, deleting 1 gives 2.
  SelectItem(position < s ? s - 1 : std::min(s, count - 1), redraw);
  // current_ may differ from the selection, so it is clamped separately.
  if (current_ >= count) current_ = count - 1;
  UpdateScrollBar();
  if (redraw) Repaint();
  return true;
}

bool CPenNibListCore::NewItem(bool redraw) {
  if (g_nibServices == nullptr) {
    DebugOut("The nib editor is not built yet: no nib was added.\n");
    return false;
  }
  const bool ok = g_nibServices->EditNewPenNib(*this);
  // Reselects, because the editor may have added a nib and changed the set's current one.
  SelectItem(GetSelected(), redraw);
  return ok;
}

bool CPenNibListCore::EditItem(int32_t) {
  if (g_nibServices == nullptr) {
    DebugOut("The nib editor is not built yet: the nib was not edited.\n");
    return false;
  }
  const bool ok = g_nibServices->ShowNibEditor(*this);
  SelectItem(GetSelected(), true);
  return ok;
}

bool CPenNibListCore::InsertCopy(CListViewCore* destination, int32_t index, int32_t sourcePosition, bool redraw) {
  // Copies only into another nib list, and the destination decides through CanCopyFrom. The copy
  // is a new object moved into the target.
  auto* target = dynamic_cast<CPenNibListCore*>(destination);
  const CPenShapeObj* source = GetShape(sourcePosition);
  if (target == nullptr || source == nullptr || !target->CanCopyFrom(index, this, sourcePosition)) return false;
  auto copy = std::make_unique<CPenShapeObj>();
  if (!copy->Assign(*source)) return false;
  return target->PutShape(index, std::move(copy), redraw);
}

bool CPenNibListCore::OpenPopup() {
  // Only one popup can be open, so a second open fails.
  if (popup_ != nullptr) return false;
  if (g_nibServices == nullptr) {
    DebugOut("The nib popup is not built yet.\n");
    return false;
  }
  popup_ = g_nibServices->OpenNibPopup(*this);
  return popup_ != nullptr;
}

bool CPenNibListCore::ClosePopup() {
  if (popup_ == nullptr) return true;
  ListPopup* popup = popup_;
  // popup_ is cleared before the services are called, so any close during that call returns true
  // at once.
  popup_ = nullptr;
  return g_nibServices == nullptr || g_nibServices->CloseNibPopup(*this, popup);
}

// While a set is bound, its own modified flag is the one reported.
bool CPenNibListCore::GetModified() { return set_ != nullptr ? set_->IsModified() : CListViewCore::GetModified(); }

void CPenNibListCore::SetModified(bool flag) {
  // Both flags are set, so the state survives unbinding the set.
  if (set_ != nullptr) set_->SetModified(flag);
  CListViewCore::SetModified(flag);
}

void CPenNibListCore::BindSet(CPenShapeMngr* set) {
  set_ = set;
  // The own nib counts as in use when there is no set or the set's current index is not valid.
  ownInUse_ = set_ == nullptr || !set_->IsValidIndex(set_->GetCurrentIndex());
  // Starts at the selected position when selection is on, otherwise at 0, falling back to 0 or -1.
  current_ = (options_ & kLvSelection) != 0 ? GetSelected() : 0;
  if (!IsValidIndex(current_)) current_ = IsValidIndex(0) ? 0 : -1;
  UpdateScrollBar();
  DrawPopupStrip();
  EnsureCurrentVisible(true);
  if (OnSetBound) OnSetBound(*this);
}

CPenShapeMngr* CPenNibListCore::UnbindSet() {
  CPenShapeMngr* former = set_;
  // Nothing is freed here; the former set goes back to the caller.
  set_ = nullptr;
  current_ = -1;
  UpdateScrollBar();
  EnsureCurrentVisible(true);
  DrawPopupStrip();
  return former;
}

void CPenNibListCore::SetOwnNib(const CPenShapeObj& nib, bool select) {
  // own_ keeps its object and only copies the nib, so pointers from GetShape(0) stay valid.
  own_->Assign(nib);
  if (select && ownItem_)
    SetSelected(0);
  else
    NotifyChange();
  Repaint();
}

CPenShapeObj* CPenNibListCore::GetShape(int32_t position) {
  if (ownItem_ && position == 0) return own_.get();
  return set_ != nullptr ? set_->GetItem(position - Offset()) : nullptr;
}

CPenShapeObj* CPenNibListCore::GetCurrentShape() {
  // The set's current nib is the tool's nib only with selection on and the own nib not in use;
  // otherwise own_ is.
  if ((options_ & kLvSelection) != 0 && !ownInUse_ && set_ != nullptr && set_->GetCurrent() != nullptr)
    return set_->GetCurrent();
  return own_.get();
}

void CPenNibListCore::SetOwnNibItem(bool flag) {
  // Showing or hiding the item shifts every position by one, so the selection moves with it and
  // the same nib stays selected.
  if (flag == ownItem_) return;
  const int32_t s = GetSelected();
  ownItem_ = flag;
  ownInUse_ = false;
  if (set_ != nullptr) SetSelected(flag ? s + 1 : s - 1);
  Repaint();
}

bool CPenNibListCore::AddShape(std::unique_ptr<CPenShapeObj> nib, bool redraw) {
  if (set_ == nullptr) return false;
  const int32_t at = set_->Add(std::move(nib));
  if (at < 0) return false;
  SetModified(true);
  // Add returns a set index, and Offset turns it into a list position.
  if (IsValidIndex(at + Offset())) SelectItem(at + Offset(), redraw);
  UpdateScrollBar();
  return true;
}

bool CPenNibListCore::PutShape(int32_t position, std::unique_ptr<CPenShapeObj> nib, bool redraw) {
  if (set_ == nullptr) return false;
  // A position past the end appends instead.
  if (!IsValidIndex(position)) return AddShape(std::move(nib), redraw);
  // Nothing can be put at the fixed own-nib position.
  if ((GetItemFlags(position) & kItemFixed) != 0) return false;
  const int32_t at = set_->Insert(position - Offset(), std::move(nib));
  if (!set_->IsValidIndex(at)) return false;
  SetModified(true);
  SelectItem(position, redraw);
  UpdateScrollBar();
  return true;
}

}  // namespace tf

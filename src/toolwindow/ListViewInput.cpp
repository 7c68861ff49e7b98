// The list view's answers to the mouse: clicks and their shortcuts, drags and drops between
// views, hover, hints, the popup link.
#include <algorithm>
#include <cstdlib>

#include "toolwindow/ListViewCore.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/Warning.h"

namespace tf {

// Only a press on the border or scroll bar returns true, which passes it to the parent. pressed_
// is cleared first, so a press that is not a plain click on an item leaves no drag armed for
// MouseMove.
bool CListViewCore::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  pressed_ = 0;
  const int32_t area = HitTestArea(x, y);
  if (area == kAreaOutside) return true;
  // The subclass's own area: no current index, selection, press or drag from here.
  if (area == kAreaSubclass) return false;
  if (area == kAreaToggle) {
    SetToggle(!toggle_);
    Repaint();
    return false;
  }
  // The popup strip opens the popup only when OpenPopup succeeds. Otherwise the press goes on and
  // is handled like any other press on the view.
  if (area == kAreaPopupStrip && OpenPopup()) {
    ShowOpenedPopup();
    return false;
  }
  // The point is kept so MouseMove can measure the drag threshold from it.
  mouseDown_ = {x, y};
  current_ = ItemAtPos(x, y);
  if (area == kAreaEmpty) {
    // With the append option, a click in the empty area puts the current item at the end (index
    // GetCount()). A failure shows a warning.
    if ((options_ & kLvAppendClick) != 0 && !PutCurrentAt(GetCount(), true)) {
      ShowWarning(Tx(TextId::ListOperationFailed));
    }
    return false;
  }
  if (!IsValidIndex(current_)) return false;
  // Modifier combinations must match exactly. For example, Ctrl+Alt+click matches no branch and
  // only repaints.
  const uint32_t keys = shift & (kKeyShift | kKeyCtrl | kKeyAlt);
  if (keys == (kKeyShift | kKeyCtrl)) {
    if ((options_ & kLvDuplicateClick) != 0) DuplicateItem(current_, true);
  } else if (keys == kKeyCtrl) {
    if ((options_ & kLvDeleteClick) != 0) DeleteItem(current_, true);
  } else if (keys == kKeyShift) {
    if ((options_ & kLvPutClick) != 0) PutCurrentAt(current_, true);
  } else if (keys == 0) {
    // A plain click arms a drag for MouseMove and selects the item. A click inside the text
    // rectangle of an item that allows renaming also starts a rename.
    pressed_ = 1;
    const int32_t item = current_;
    SelectItem(item, true);
    if ((GetItemFlags(item) & kItemNoRename) == 0) {
      const TRect r = GetTextRect(item);
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) BeginRename(item);
    }
  }
  Repaint();
  return false;
}

// Releasing the button ends any drag and its auto-scroll timer, and hides the drop marker.
void CListViewCore::MouseUp() {
  SetDragging(false);
  StopTimer();
  pressed_ = 0;
  dropShown_ = 0;
  Repaint();
}

void CListViewCore::MouseMove(int32_t x, int32_t y, bool leftDown, uint32_t shift) {
  // A drag starts only after a plain click on an item in a drag-source view. The button must still
  // be down, no drag may be running, no modifier may be held, the pointer must be over an item,
  // and that item must not be kItemNoDrag.
  if ((options_ & kLvDragSource) != 0 && leftDown && pressed_ && !dragging_ &&
      (shift & (kKeyShift | kKeyCtrl | kKeyAlt)) == 0 && HitTestArea(x, y) == kAreaItem &&
      (GetItemFlags(current_) & kItemNoDrag) == 0) {
    const TPoint threshold = host_ != nullptr ? host_->DragThreshold() : TPoint{4, 4};
    // Either axis reaching the threshold is enough. With {4, 4}, a press at (10, 10) and a move to
    // (14, 11) give |4| >= 4, so the drag begins.
    if (std::abs(x - mouseDown_.x) >= threshold.x || std::abs(y - mouseDown_.y) >= threshold.y) {
      dragPoint_ = {x, y};
      SetDragging(true);
      if (host_ != nullptr) host_->BeginDrag();
    }
  }
  UpdateHint(x, y);
  if (SetHoverFlags(x, y)) Repaint();
}

bool CListViewCore::SetHoverFlags(int32_t x, int32_t y) {
  bool changed = false;
  // The arrow hover flags exist only in the single, single-toggle and strip styles. They are set
  // while the pointer is over the first or last visible item.
  if (style_ >= kStyleSingle) {
    const int32_t item = ItemAtPos(x, y);
    const uint8_t first = item >= 0 && item == firstVisible_ ? 1 : 0;
    const uint8_t last = item >= 0 && item == GetLastVisible() ? 1 : 0;
    changed = first != hoverFirst_ || last != hoverLast_;
    hoverFirst_ = first;
    hoverLast_ = last;
  }
  if (style_ == kStyleSingleToggle) {
    // Toggle hover is tracked only in the single-toggle style.
    const uint8_t over = x >= toggleRect_.left && x < toggleRect_.right && y >= toggleRect_.top && y < toggleRect_.bottom;
    changed = changed || over != hoverToggle_;
    hoverToggle_ = over;
  }
  return changed;
}

void CListViewCore::MouseEnter(int32_t x, int32_t y) {
  SetHoverFlags(x, y);
  Repaint();
}

void CListViewCore::MouseLeave() {
  hoverFirst_ = hoverLast_ = hoverToggle_ = 0;
  Repaint();
}

void CListViewCore::DoubleClick(int32_t x, int32_t y, uint32_t shift) {
  if ((options_ & kLvEditDoubleClick) == 0) return;
  const int32_t item = ItemAtPos(x, y);
  if (item != current_ || (shift & (kKeyShift | kKeyCtrl)) != 0 || HitTestArea(x, y) != kAreaItem) return;
  if ((GetItemFlags(item) & kItemNoEdit) != 0) return;
  current_ = item;
  EditItem(item);
}

bool CListViewCore::ClaimsPoint(int32_t x, int32_t y, bool enabled) { return enabled && HitTestArea(x, y) != kAreaOutside; }

// Hints are switched off while dragging. The auto-scroll timer runs only while dragging.
void CListViewCore::SetDragging(bool flag) {
  dragging_ = flag ? 1 : 0;
  if (host_ != nullptr) host_->SetShowHint(!flag);
  if (flag) {
    // A running timer keeps its time: moves come every few milliseconds.
    if (!timerRunning_) {
      timerRunning_ = true;
      if (host_ != nullptr) host_->StartTimer(timerInterval_);
    }
  } else {
    StopTimer();
  }
}

bool CListViewCore::DragOver(CListViewCore* source, TPoint point, int32_t state) {
  // An accepting OnDragOver hook decides alone. Views of another class never accept.
  if (OnDragOver && OnDragOver(source, point, state)) return true;
  if (!SameClass(source)) return false;
  if ((options_ & kLvDropTarget) == 0) {
    dropShown_ = 0;
    return false;
  }
  const int32_t drop = InsertPosAt(point.x, point.y);
  // For a drag inside this view, CanDropTo checks the insert position against the current index.
  // Drags from other views are accepted without that check.
  const bool accept = state != kDragLeave && HitTestArea(point.x, point.y) != kAreaOutside &&
                      (source != this || CanDropTo(drop, source, source->CurrentIndex()));
  dropShown_ = accept ? 1 : 0;
  dragPoint_ = point;
  // Entering its own view restarts the drag state. In every other case dragging lasts only while
  // the pointer moves, so a leave stops the auto-scroll.
  if (source == this && state == kDragEnter) {
    SetDragging(true);
  } else {
    SetDragging(state == kDragMove);
  }
  Repaint();
  if (host_ != nullptr) host_->UpdateNow();
  return accept;
}

void CListViewCore::DragDrop(CListViewCore* source, TPoint point) {
  // The hook runs first, but it does not stop the list's own handling.
  if (OnDragDrop) OnDragDrop(source, point);
  if (SameClass(source)) {
    const int32_t from = source->CurrentIndex();
    const int32_t drop = InsertPosAt(point.x, point.y);
    if (source == this) {
      // Inside one view the item moves, but only when the drop is allowed and the position
      // differs. From another view, the source inserts a copy here.
      if (CanDropTo(drop, this, from) && drop != from) MoveItem(drop, from, true);
    } else {
      source->InsertCopy(this, drop, from, true);
    }
  }
  drop_ = -1;
  // The release goes to the source: the target's drag (and its auto-scroll) ends here.
  dropShown_ = 0;
  if (source != this) SetDragging(false);
  Repaint();
}

void CListViewCore::DragEnded() {
  SetDragging(false);
  dropShown_ = 0;
  drop_ = -1;
  Repaint();
}

// Leaving the items clears the hint once. Staying on the same item keeps the hint that is shown.
void CListViewCore::UpdateHint(int32_t x, int32_t y) {
  const int32_t item = ItemAtPos(x, y);
  if (!IsValidIndex(item)) {
    if (!hint_.empty()) {
      hint_.clear();
      if (host_ != nullptr) host_->SetHint(hint_);
    }
    return;
  }
  if (item == hintIndex_ && !hint_.empty()) return;
  hintIndex_ = item;
  if (host_ != nullptr) host_->CancelHint();
  std::string text;
  // If formatting fails, hint_ keeps its old text while hintIndex_ already names the new item.
  if (FormatItemHint(Tx(TextId::ListItemHint), Cp932ToUtf8(GetItemText(item)), text)) {
    hint_ = std::move(text);
    if (host_ != nullptr) host_->SetHint(hint_);
  }
}

// ---------------------------------------------------------------------------------------------
// The popup link

void CListViewCore::ShowOpenedPopup() {
  if (popup_ == nullptr) return;
  // The popup's top-left is placed at the control's bottom-left, and the whole control is the
  // rectangle to avoid. Without a host these stay in control coordinates; with height 40, below is
  // (0, 40).
  TPoint below{0, height_};
  TPoint topLeft{0, 0};
  if (host_ != nullptr) {
    below = host_->ClientToScreen(below);
    topLeft = host_->ClientToScreen(topLeft);
  }
  const TRect avoid{topLeft.x, topLeft.y, topLeft.x + width_, topLeft.y + height_};
  popup_->ShowPopup(below.x, below.y, avoid, [this] { PopupOpened(); }, [this] { PopupClosed(); });
}

// The popup view starts with this view's modified flag. Its change and modified callbacks are
// routed back to this view.
void CListViewCore::PopupOpened() {
  if (popup_ == nullptr || popup_->PopupView() == nullptr) return;
  CListViewCore* view = popup_->PopupView();
  view->modified_ = GetModified() ? 1 : 0;
  view->OnChange = [this](CListViewCore&) { PopupSelect(); };
  view->OnModified = [this](CListViewCore&) { PopupModified(); };
}

void CListViewCore::PopupSelect() {
  // The selection is re-applied, the current item is brought into view and listeners are told.
  SetSelected(GetSelected());
  EnsureCurrentVisible(true);
  NotifyChange();
}

void CListViewCore::PopupModified() {
  if (popup_ != nullptr && popup_->PopupView() != nullptr) modified_ = popup_->PopupView()->GetModified() ? 1 : 0;
}

void CListViewCore::PopupClosed() {
  if (popup_ == nullptr) return;
  // A result of 1 keeps the popup's choice. Any other result restores the index that was selected
  // when the popup opened.
  if (popup_->PopupResult() == 1) {
    NotifyChange();
  } else {
    SetSelected(popup_->OpenIndex());
  }
  EnsureCurrentVisible(true);
  // Only OnChange is disconnected, so later changes in the popup view no longer select here.
  // OnModified stays connected.
  if (popup_ != nullptr && popup_->PopupView() != nullptr) popup_->PopupView()->OnChange = nullptr;
  ClosePopup();
}

}  // namespace tf

// What the gradient and tone lists share (CPresetListCore): a preset set shown but not owned,
// whose current entry is the list's selection.
#pragma once
// Set is a preset set with Count, InRange, CurrentIndex, SetCurrent, Add, Insert, Delete,
// IsModified and SetModified (CGradMngr, CToneMngr).
#include <algorithm>
#include <memory>

#include "platform/Debug.h"
#include "toolwindow/ListViewCore.h"
#include "toolwindow/PresetPopupCore.h"

namespace tf {

template <class Set>
class CPresetListCore : public CListViewCore {
 public:
  int32_t GetCount() override { return set_ != nullptr ? set_->Count() : 0; }
  bool IsValidIndex(int32_t index) override { return set_ != nullptr && set_->InRange(index); }
  int32_t GetSelected() override {
    return set_ != nullptr && (options_ & kLvSelection) != 0 ? set_->CurrentIndex() : -1;
  }
  // The thumbnail margin and frame are always on.
  void SetOptions(uint16_t options) override {
    CListViewCore::SetOptions(options);
    margin_ = frame_ = 1;
  }
  // The last entry stays.
  bool CanDelete(int32_t index) override { return CListViewCore::CanDelete(index) && GetCount() > 1; }
  bool DeleteItem(int32_t index, bool redraw) override {
    if (!CanDelete(index)) return false;
    const int32_t s = GetSelected();
    if (!set_->Delete(index)) return false;
    ReselectAfterDelete(index, s, redraw);
    return true;
  }
  bool GetModified() override { return set_ != nullptr ? set_->IsModified() : CListViewCore::GetModified(); }
  void SetModified(bool flag) override {
    if (set_ != nullptr) set_->SetModified(flag);
    CListViewCore::SetModified(flag);
  }

  Set* Set_() const { return set_; }
  Set* UnbindSet() {
    Set* former = set_;
    set_ = nullptr;
    current_ = -1;
    UpdateScrollBar();
    EnsureCurrentVisible(true);
    DrawPopupStrip();
    return former;
  }

  Callback OnSetBound;

  // The selection is the set's current entry (when the list selects); the list's own current item
  // follows it.
  void SetSelected(int32_t index) override {
    if (!IsValidIndex(index)) return;
    if ((options_ & kLvSelection) != 0) set_->SetCurrent(index);
    AfterSelect();
    current_ = index;
    NotifyChange();
  }

  // The preset popup of the list (PresetPopupCore.h): one at a time.
  bool OpenPopup() override {
    if (popup_ != nullptr) return false;
    popup_ = OpenPresetPopup(*this);
    return popup_ != nullptr;
  }
  bool ClosePopup() override {
    FreePopup();
    return true;
  }

 protected:
  // What a list does between choosing the set's entry and showing it (the gradient list makes the
  // working copy).
  virtual void AfterSelect() {}

  // Frees the popup if one is open (the lists' destructors call it while they are whole).
  void FreePopup() {
    ListPopup* popup = popup_;
    popup_ = nullptr;
    FreePresetPopup(*this, popup);
  }

  // New and Edit through the editor's services when installed (else a developer line and
  // false), then the selection shown again.
  template <class Run>
  bool RunEditor(bool installed, const char* missing, bool redraw, Run run) {
    if (!installed) {
      DebugOut(missing);
      return false;
    }
    const bool ok = run();
    SelectItem(GetSelected(), redraw);
    return ok;
  }
  // The same through one routine of the editor's services (null while none is installed), which
  // takes the list as its own kind.
  template <class Services, class Core>
  bool RunEditorOf(Services* services, bool (Services::*routine)(Core&), const char* missing, bool redraw) {
    return RunEditor(services != nullptr, missing, redraw,
                     [&] { return (services->*routine)(static_cast<Core&>(*this)); });
  }

  // A copy of this list's item at sourceIndex (source, null when there is none) put at index of
  // destination, a list of the same kind: false when it is another kind, when there is no item,
  // when the destination refuses it or when the copy cannot be made. copy makes the copy; put
  // puts it into the destination list.
  template <class Core, class Item, class Copy, class Put>
  bool InsertCopyWith(CListViewCore* destination, int32_t index, int32_t sourceIndex, const Item* source, Copy copy,
                      Put put) {
    auto* target = dynamic_cast<Core*>(destination);
    if (target == nullptr || source == nullptr || !target->CanCopyFrom(index, this, sourceIndex)) return false;
    auto made = copy(*source);
    if (made == nullptr) return false;
    return put(*target, std::move(made));
  }

  // Stores the set and places the current index (the selection, else 0, else none).
  void StoreSet(Set* set) {
    set_ = set;
    current_ = (options_ & kLvSelection) != 0 ? GetSelected() : 0;
    if (!IsValidIndex(current_)) current_ = IsValidIndex(0) ? 0 : -1;
  }
  // The end of a binding: the bar, the strip, the current item shown, the owner told.
  void SetBound() {
    UpdateScrollBar();
    DrawPopupStrip();
    EnsureCurrentVisible(true);
    if (OnSetBound) OnSetBound(*this);
  }
  // Appends, or inserts at a valid index (not over a fixed item); selects where it landed.
  template <class Entry>
  bool PutEntry(int32_t index, std::unique_ptr<Entry> entry, bool redraw) {
    if (set_ == nullptr) return false;
    int32_t at = -1;
    if (!IsValidIndex(index)) {
      at = set_->Add(std::move(entry));
    } else {
      if ((GetItemFlags(index) & kItemFixed) != 0) return false;
      at = set_->Insert(index, std::move(entry));
    }
    if (at < 0) return false;
    SetModified(true);
    UpdateScrollBar();
    SelectItem(at, redraw);
    return true;
  }

  Set* set_ = nullptr;
};

}  // namespace tf

// The preset editors' common logic (CPresetEditorCore): the set menu, the set commands, Apply, the
// path label and the list style kept in the settings.
#pragma once
// A preset editor shows one preset set of the tool window (the set itself, not a copy) in a list
// view and edits a working copy of the selected item. Apply writes the working copy back; the set
// menu's list commands and set commands change the set at once. An editor derives from this class
// and supplies the list, the set's file name and modified flag, the set commands and the write of
// Apply; the window half (editors/qt/PresetEditorBase.h, TFormPresetEditor) builds the menu from
// MenuItemState and shows what OnPathLabel and OnApplyEnabled report.
//
// Apply writes first: when the write is refused the set, its modified mark and the Apply button
// stay as they were and the warning "操作に失敗しました！" shows.
#include <cstdint>
#include <functional>
#include <string>

namespace tf {

class CListViewCore;

// The set menu's items, in menu order (the separators are not items).
enum class PresetMenuItem : uint8_t {
  kDuplicate,
  kDelete,
  kDispText,
  kDispIconS,
  kDispIconM,
  kDispIconL,
  kDispListS,
  kDispListM,
  kDispListL,
  kSetRevert,
  kSetAppend,
  kSetSave,
  kSetOpen,
};
inline constexpr int32_t kPresetMenuItemCount = 13;

// The display style a display item sets (6, 0, 1, ... 5); -1 for the other items.
int32_t PresetMenuItemStyle(PresetMenuItem item);

struct SPresetMenuItemState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;
};

// Sets a flag for a scope and puts back what it held (the editors' busy flags).
class ScopedBusy {
 public:
  explicit ScopedBusy(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~ScopedBusy() { flag_ = was_; }
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;

 private:
  bool& flag_;
  bool was_;
};

class CPresetEditorCore {
 public:
  CPresetEditorCore() = default;
  virtual ~CPresetEditorCore() = default;
  CPresetEditorCore(const CPresetEditorCore&) = delete;
  CPresetEditorCore& operator=(const CPresetEditorCore&) = delete;

  // ---- what an editor supplies ----
  // The list shown (the one given to SetListView unless overridden); null: none.
  virtual CListViewCore* GetListView() { return listView_; }
  // The set's file name (empty: never saved).
  virtual std::string GetSetFileName() { return {}; }
  // The set's modified flag (the list's by default).
  virtual bool GetSetModified();
  // The set commands with the set's own operations; false when nothing was loaded or saved.
  // Until an editor supplies them they refuse and say so on the developer output.
  virtual bool RevertSet(const std::string& path);
  virtual bool LoadSetWithDialog(bool append);
  virtual bool SaveSetWithDialog();
  // Apply's write of the working copy into the selected item; false when it was refused (then
  // nothing of the set changed).
  virtual bool WriteWorkingCopy();
  // The path label from the set: its file name and modified flag. Runs after every set command
  // and on demand.
  virtual void UpdatePathLabel();

  void SetListView(CListViewCore* view) { listView_ = view; }

  // ---- the window's side ----
  // The path label's path and mark changed / Apply's enabled state changed.
  std::function<void()> OnPathLabel;
  std::function<void()> OnApplyEnabled;
  const std::string& LabelPath() const { return labelPath_; }
  bool LabelModified() const { return labelModified_; }
  bool ApplyEnabled() const { return applyEnabled_; }
  // An edit enables Apply; a load (another item selected) disables it.
  void SetApplyEnabled(bool enabled);

  // ---- the set menu ----
  // The item's state as the menu opens. fileExists answers whether a file of a name exists (the
  // revert item's test; by default the file system's).
  SPresetMenuItemState MenuItemState(PresetMenuItem item);
  // A click on the item; true when something was done.
  bool MenuClick(PresetMenuItem item);
  std::function<bool(const std::string&)> fileExists;

  // ---- Apply ----
  // Writes the working copy; on success marks the label modified, disables Apply and updates the
  // label from the set; on a refusal shows "操作に失敗しました！" and changes nothing. The
  // result of the write.
  bool Apply();

  // ---- the list style in the settings (low byte; -1 when absent) ----
  // Applies a stored style to the list when it is 0..15 and allowed; false when ignored.
  bool RestoreListStyle(int32_t stored);
  // The list's current style to store (the stored value unchanged without a list).
  int32_t ListStyleToStore(int32_t stored);

 protected:
  void SetLabel(const std::string& path, bool modified);

 private:
  bool RunSetCommand(PresetMenuItem item);

  CListViewCore* listView_ = nullptr;
  std::string labelPath_;
  bool labelModified_ = false;
  bool applyEnabled_ = false;
};

}  // namespace tf

/*
 * Holds the preset editors' shared menu, Apply and path label logic over a list view.
 * MenuItemState and MenuClick turn display items into list styles through PresetMenuItemStyle and
 * StyleAllowed, run duplicate and delete on the list itself, and hand the set commands to
 * RunSetCommand, which calls the virtual set operations and then refreshes the path label. The
 * base versions of those operations and of WriteWorkingCopy refuse and report on debug output, so
 * Apply fails until an editor overrides the write. SetLabel and SetApplyEnabled store their state
 * and tell the window through OnPathLabel and OnApplyEnabled.
 */
#include "editors/PresetEditorCore.h"

#include "toolwindow/ListViewCore.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "raster/SmallRoutines.h"

namespace tf {

// -1 tells MenuItemState and MenuClick that the item is not a display item and goes to the other
// branches.
int32_t PresetMenuItemStyle(PresetMenuItem item) {
  switch (item) {
    case PresetMenuItem::kDispText: return kStyleText;
    case PresetMenuItem::kDispIconS: return kStyleIconSmall;
    case PresetMenuItem::kDispIconM: return kStyleIconNormal;
    case PresetMenuItem::kDispIconL: return kStyleIconLarge;
    case PresetMenuItem::kDispListS: return kStyleListSmall;
    case PresetMenuItem::kDispListM: return kStyleListNormal;
    case PresetMenuItem::kDispListL: return kStyleListLarge;
    default: return -1;
  }
}

namespace {
// The style must name a bit of the allowed mask: style 3 passes only when bit 3 (value 8) is set;
// negative or above 15 never passes.
bool StyleAllowed(const CListViewCore& view, int32_t style) {
  return style >= 0 && style <= 15 && (view.AllowedStyles() & (1u << style)) != 0;
}
}  // namespace

bool CPresetEditorCore::GetSetModified() {
  CListViewCore* view = GetListView();
  return view != nullptr && view->GetModified();
}

bool CPresetEditorCore::RevertSet(const std::string&) {
  DebugOut("preset editor: this editor has no revert command; nothing changed");
  return false;
}

bool CPresetEditorCore::LoadSetWithDialog(bool) {
  DebugOut("preset editor: this editor cannot load a set; nothing changed");
  return false;
}

bool CPresetEditorCore::SaveSetWithDialog() {
  DebugOut("preset editor: this editor cannot save its set; nothing saved");
  return false;
}

bool CPresetEditorCore::WriteWorkingCopy() {
  DebugOut("preset editor: this editor has no Apply; nothing changed");
  return false;
}

void CPresetEditorCore::UpdatePathLabel() { SetLabel(GetSetFileName(), GetSetModified()); }

void CPresetEditorCore::SetLabel(const std::string& path, bool modified) {
  labelPath_ = path;
  labelModified_ = modified;
  if (OnPathLabel) OnPathLabel();
}

// Notifies only on a real change, so repeated enables during editing fire OnApplyEnabled once.
void CPresetEditorCore::SetApplyEnabled(bool enabled) {
  if (applyEnabled_ == enabled) return;
  applyEnabled_ = enabled;
  if (OnApplyEnabled) OnApplyEnabled();
}

SPresetMenuItemState CPresetEditorCore::MenuItemState(PresetMenuItem item) {
  SPresetMenuItemState state;
  CListViewCore* view = GetListView();
  const int32_t style = PresetMenuItemStyle(item);
  if (style >= 0) {
    state.visible = view != nullptr && StyleAllowed(*view, style);
    state.checked = view != nullptr && view->DisplayStyle() == style;
    return state;
  }
  switch (item) {
    case PresetMenuItem::kDuplicate:
      // Duplicate copies the selected item to index GetCount, after the last item.
      state.enabled = view != nullptr && view->CanCopyFrom(view->GetCount(), view, view->GetSelected());
      break;
    case PresetMenuItem::kDelete:
      state.enabled = view != nullptr && view->CanDelete(view->GetSelected());
      break;
    case PresetMenuItem::kSetRevert: {
      const std::string path = GetSetFileName();
      // Revert needs a saved file that still exists and a modified list; the fileExists hook, when
      // set, replaces the file system test.
      const bool exists = !path.empty() && (fileExists ? fileExists(path) : FileExists(path));
      state.enabled = view != nullptr && view->GetModified() && exists;
      break;
    }
    default:
      break;
  }
  return state;
}

// Display items fail when the list or the style is not allowed; duplicate and delete ask the list
// first and then act.
bool CPresetEditorCore::MenuClick(PresetMenuItem item) {
  CListViewCore* view = GetListView();
  const int32_t style = PresetMenuItemStyle(item);
  if (style >= 0) {
    if (view == nullptr || !StyleAllowed(*view, style)) return false;
    view->SetDisplayStyle(style);
    return true;
  }
  switch (item) {
    case PresetMenuItem::kDuplicate: {
      if (view == nullptr) return false;
      const int32_t n = view->GetCount();
      const int32_t s = view->GetSelected();
      return view->CanCopyFrom(n, view, s) && view->CopyItem(n, s, true);
    }
    case PresetMenuItem::kDelete: {
      if (view == nullptr) return false;
      const int32_t s = view->GetSelected();
      return view->CanDelete(s) && view->DeleteItem(s, true);
    }
    default:
      return RunSetCommand(item);
  }
}

// Revert and open select the first item afterwards, append keeps the current item in view. The
// path label is refreshed after each of the four commands whether it succeeded or not; other items
// return false without a refresh.
bool CPresetEditorCore::RunSetCommand(PresetMenuItem item) {
  bool done = false;
  switch (item) {
    case PresetMenuItem::kSetRevert: {
      // The menu enables it only with a file; a click that comes anyway still needs one.
      const std::string path = GetSetFileName();
      if (path.empty()) break;
      done = RevertSet(path);
      if (done && GetListView() != nullptr) GetListView()->SelectItem(0, true);
      break;
    }
    case PresetMenuItem::kSetAppend:
      done = LoadSetWithDialog(true);
      if (done && GetListView() != nullptr) GetListView()->EnsureCurrentVisible(true);
      break;
    case PresetMenuItem::kSetOpen:
      done = LoadSetWithDialog(false);
      if (done && GetListView() != nullptr) GetListView()->SelectItem(0, true);
      break;
    case PresetMenuItem::kSetSave:
      done = SaveSetWithDialog();
      break;
    default:
      return false;
  }
  UpdatePathLabel();
  return done;
}

// The label mark is set before UpdatePathLabel, which may replace it with the set's own flag; a
// failed write returns before any of this.
bool CPresetEditorCore::Apply() {
  if (!WriteWorkingCopy()) {
    ShowWarning(Tx(TextId::ListOperationFailed));
    return false;
  }
  labelModified_ = true;
  SetApplyEnabled(false);
  UpdatePathLabel();
  return true;
}

// Only the low byte counts: 0x0103 gives style 3, and -1 gives 255, which fails the allowed test.
bool CPresetEditorCore::RestoreListStyle(int32_t stored) {
  CListViewCore* view = GetListView();
  if (view == nullptr) return false;
  const int32_t style = stored & 0xFF;
  if (!StyleAllowed(*view, style)) return false;
  view->SetDisplayStyle(style);
  return true;
}

int32_t CPresetEditorCore::ListStyleToStore(int32_t stored) {
  CListViewCore* view = GetListView();
  return view != nullptr ? view->DisplayStyle() : stored;
}

}  // namespace tf

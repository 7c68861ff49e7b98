/*
 * Restores and saves the placement of the tool window, its floating windows and their panes,
 * working through the PaneLayoutDock interface and the CAppProfile records. RestorePaneLayout
 * first checks the saved values. It needs at least one floating window and a valid record for
 * every pane; without them it falls back to the default arrangement. Otherwise it places the tool
 * window and rebuilds each saved window column by column, finding each pane by its (form, column,
 * position) triple. Any pane still undocked then floats alone. SavePaneLayout writes the reverse:
 * window records, one flat run of column records shared by all windows, and each pane's layout.
 */
#include "toolwindow/PaneLayout.h"

#include <algorithm>

#include "platform/Debug.h"

namespace tf {

// Index 2 comes last. When two records claim the same place, FindSavedView returns the other pane,
// and EnsureViewFloating reaches index 2 after every other pane.
const int32_t kPaneSearchOrder[kDockViewCount] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 2};

bool IsValidViewLayout(const SViewLayout& v) {
  // A negative index or a width or height below 1 in any single record makes the whole saved
  // layout unusable (see SavedLayoutUsable).
  return v.ParentForm >= 0 && v.ParentPane >= 0 && v.ViewIndex >= 0 && v.Width >= 1 && v.Height >= 1;
}

int32_t FindSavedView(const CAppProfile& profile, int32_t form, int32_t column, int32_t view) {
  for (int32_t i : kPaneSearchOrder) {
    const SViewLayout& v = profile.views[i];
    // The first match in search order wins. A place matched by no record gives -1, which makes
    // DockSavedForms give up.
    if (v.ParentForm == form && v.ParentPane == column && v.ViewIndex == view) return i;
  }
  return -1;
}

namespace {

bool SavedLayoutUsable(const CAppProfile& profile) {
  if (profile.FloatFormCount <= 0) return false;
  return std::all_of(std::begin(profile.views), std::end(profile.views), IsValidViewLayout);
}

// Docks the saved windows; false when a column names a place no pane holds, or the column
// records run out.
bool DockSavedForms(const CAppProfile& profile, PaneLayoutDock& dock, std::vector<int32_t>& made) {
  // The count is clamped to the array size, so an oversized count reads only the stored records.
  const int32_t formCount = std::min(profile.FloatFormCount, static_cast<int32_t>(kFloatFormMax));
  int32_t nextColumn = 0;
  for (int32_t i = 0; i < formCount; ++i) {
    const SFloatFormLayout& f = profile.floatForms[i];
    // A window with no columns gets no form, but its index i still counts, because pane records
    // name their window by its saved index.
    if (f.PaneCount <= 0) continue;
    const int32_t form = dock.CreateFloatForm();
    made.push_back(form);
    dock.SetFormVisible(form, f.Visible);
    dock.SetFormBounds(form, f.X, f.Y, f.Width, f.Height);
    dock.KeepFormOnScreen(form);
    for (int32_t j = 0; j < f.PaneCount; ++j) {
      if (nextColumn >= kFloatPaneMax) {
        DebugOut("pane layout: more columns saved than the settings hold; using the default arrangement");
        return false;
      }
      // Column records run on across windows rather than restarting for each, so nextColumn keeps
      // counting from the previous window.
      const SFloatColumnLayout& c = profile.floatPanes[nextColumn++];
      for (int32_t k = 0; k < c.ViewCount; ++k) {
        const int32_t view = FindSavedView(profile, i, j, k);
        if (view < 0) return false;
        dock.DockView(view, form, j, profile.views[view]);
      }
      dock.SetActiveView(form, j, c.ActiveView);
      dock.SetColumnClosed(form, j, c.Collapse);
    }
    dock.SetFormVisible(form, f.Visible);
  }
  return true;
}

}  // namespace

bool RestorePaneLayout(const CAppProfile& profile, PaneLayoutDock& dock) {
  if (!SavedLayoutUsable(profile)) {
    dock.ResetPosition();
    return true;
  }
  dock.SetFormBounds(kToolFormId, profile.ToolFormX, profile.ToolFormY, -1, -1);
  dock.KeepFormOnScreen(kToolFormId);
  dock.SetFormVisible(kToolFormId, profile.ToolFormVisible);
  std::vector<int32_t> made;
  // Windows already made stay after a failure. The default arrangement is applied, and the loop
  // below frees the ones left empty.
  if (!DockSavedForms(profile, dock, made)) dock.ResetPosition();
  // A pane that the saved layout did not dock, such as one never matched, gets a floating window
  // of its own here.
  for (int32_t view : kPaneSearchOrder) dock.EnsureViewFloating(view);
  // A fallback can leave windows of the saved arrangement without a pane: they go.
  for (int32_t form : made)
    if (!dock.FormHasViews(form)) dock.FreeForm(form);
  return true;
}

void SavePaneLayout(const SDockState& state, CAppProfile& profile) {
  auto visibleOf = [&state](const SDockFormState& f) {
    // A window hidden only by hide-all is saved as visible, so it shows again on restore.
    return f.visible || (state.allHidden && f.visibleBeforeHideAll);
  };
  int32_t forms = 0;
  int32_t columns = 0;
  bool surplus = false;
  for (const SDockFormState& f : state.floatForms) {
    const auto count = static_cast<int32_t>(f.columns.size());
    // Example: with 14 columns stored, a window of 3 would reach 17 and end the loop, so every
    // later window is dropped even if it is smaller.
    if (forms >= kFloatFormMax || columns + count > kFloatPaneMax) {
      surplus = true;  // the panes of the forms left out name no saved place and float alone
      break;
    }
    SFloatFormLayout& out = profile.floatForms[forms];
    out.PaneCount = count;
    out.Visible = visibleOf(f);
    out.X = f.x;
    out.Y = f.y;
    out.Width = f.width;
    out.Height = f.height;
    for (int32_t k = 0; k < count; ++k) {
      SFloatColumnLayout& c = profile.floatPanes[columns++];
      c.ParentForm = forms;
      c.PaneIndex = k;
      c.ViewCount = f.columns[k].viewCount;
      c.ActiveView = f.columns[k].activeView;
      c.Collapse = f.columns[k].activeClosed;
    }
    ++forms;
  }
  if (surplus) DebugOut("pane layout: more floating windows or columns than the settings hold; the surplus is not saved");
  profile.FloatFormCount = forms;
  profile.ToolFormVisible = visibleOf(state.toolForm);
  profile.ToolFormX = state.toolForm.x;
  profile.ToolFormY = state.toolForm.y;
  profile.ToolFormWidth = state.toolForm.width;
  profile.ToolFormHeight = state.toolForm.height;
  for (int32_t i = 0; i < kDockViewCount; ++i) profile.views[i] = state.views[i];
}

}  // namespace tf

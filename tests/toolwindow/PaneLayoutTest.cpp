/*
 * Checks that RestorePaneLayout rebuilds saved float forms, their columns and the tool window
 * through a PaneLayoutDock, and that SavePaneLayout turns an SDockState into a CAppProfile.
 * RecordingDock stands in for the dock. It hands out form ids from zero, keeps which views each
 * form holds, and logs every bounds, on-screen, dock, active, closed, float and reset request as a
 * string for the tests to compare. SavedTwoForms builds a valid profile that each test may spoil
 * in one field. Restore must then either follow the record or fall back to a single reset.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolwindow/PaneLayout.h"
#include "platform/Debug.h"

namespace tf {
namespace {

// A float manager that records what a restore asks of it.
struct RecordingDock : PaneLayoutDock {
  // Id the next CreateFloatForm returns, so after a restore it equals the number of forms created.
  int32_t nextForm = 0;
  std::map<int32_t, std::vector<int32_t>> formViews;  // form -> panes docked in it
  std::map<int32_t, bool> visible;
  std::vector<std::string> calls;
  std::set<int32_t> freed;
  bool resetPutsPanesInForm = true;

  int32_t CreateFloatForm() override {
    // Touching the map entry gives a new form an empty view list, so it exists before any pane is
    // docked in it.
    formViews[nextForm];
    return nextForm++;
  }
  void SetFormVisible(int32_t form, bool v) override { visible[form] = v; }
  void SetFormBounds(int32_t form, int32_t x, int32_t y, int32_t w, int32_t h) override {
    calls.push_back("bounds " + std::to_string(form) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(w) + "x" + std::to_string(h));
  }
  void KeepFormOnScreen(int32_t form) override { calls.push_back("onscreen " + std::to_string(form)); }
  void TakeOut(int32_t view) {
    // A view sits in at most one form: docking or resetting first removes it from wherever it was,
    // so a move never leaves a duplicate.
    for (auto& [f, views] : formViews) std::erase(views, view);
  }
  void DockView(int32_t view, int32_t form, int32_t column, const SViewLayout&) override {
    TakeOut(view);
    formViews[form].push_back(view);
    calls.push_back("dock " + std::to_string(view) + " " + std::to_string(form) + ":" + std::to_string(column));
  }
  void SetActiveView(int32_t form, int32_t column, int32_t active) override {
    calls.push_back("active " + std::to_string(form) + ":" + std::to_string(column) + "=" + std::to_string(active));
  }
  void SetColumnClosed(int32_t form, int32_t column, bool closed) override {
    // Only closing is logged, so a test can look for "closed f:c" without open columns adding
    // entries.
    if (closed) calls.push_back("closed " + std::to_string(form) + ":" + std::to_string(column));
  }
  bool Docked(int32_t view) const {
    for (const auto& [f, views] : formViews)
      if (std::find(views.begin(), views.end(), view) != views.end()) return true;
    return false;
  }
  void EnsureViewFloating(int32_t view) override {
    // A view already in some form is left alone; otherwise it gets a fresh form of its own and a
    // "float v" entry.
    if (Docked(view)) return;
    const int32_t form = CreateFloatForm();
    formViews[form].push_back(view);
    calls.push_back("float " + std::to_string(view));
  }
  void ResetPosition() override {
    // Gathers every view into one newly created form, leaving the earlier forms empty for the
    // restore to free.
    calls.push_back("reset");
    const int32_t form = CreateFloatForm();
    for (int32_t v = 0; v < kDockViewCount; ++v) {
      TakeOut(v);
      formViews[form].push_back(v);
    }
  }
  // operator[] inserts an empty entry for an unknown form, which then reads as having no views.
  bool FormHasViews(int32_t form) override { return !formViews[form].empty(); }
  void FreeForm(int32_t form) override {
    freed.insert(form);
    // Erasing the entry lets the fallback test check that no empty form remains.
    formViews.erase(form);
  }
};

// Two forms: form 0 with columns {options, navigator} and {colour}; form 1 with everything else
// in one column, loupe included.
CAppProfile SavedTwoForms() {
  CAppProfile p;
  p.FloatFormCount = 2;
  // Form records: form 0 has two columns, is shown and sits at (10,20); form 1 has one column, is
  // hidden and sits at (400,20).
  p.floatForms[0] = {2, true, 10, 20, 200, 300};
  p.floatForms[1] = {1, false, 400, 20, 200, 500};
  // Column records name parent form, column, active entry, view count and collapsed: form 0's
  // first column holds two views with the second active, its second holds one and is collapsed,
  // form 1's holds seven.
  p.floatPanes[0] = {0, 0, 1, 2, false};
  p.floatPanes[1] = {0, 1, 0, 1, true};
  p.floatPanes[2] = {1, 0, 0, 7, false};
  auto place = [&p](int32_t view, int32_t form, int32_t col, int32_t idx) {
    p.views[view] = SViewLayout{form, col, idx, 180, 100, true};
  };
  place(0, 0, 0, 0);
  place(1, 0, 0, 1);
  place(4, 0, 1, 0);
  int32_t idx = 0;
  // Views 2, 3 and 5 to 9 take places 0 to 6 in form 1, matching its column's count of seven.
  for (int32_t v : {2, 3, 5, 6, 7, 8, 9}) place(v, 1, 0, idx++);
  p.ToolFormVisible = true;
  p.ToolFormX = 5;
  p.ToolFormY = 6;
  return p;
}

TEST(PaneLayout, RestoresFormsColumnsAndToolWindowPosition) {
  const CAppProfile p = SavedTwoForms();
  RecordingDock dock;
  EXPECT_TRUE(RestorePaneLayout(p, dock));
  EXPECT_EQ(dock.formViews[0], (std::vector<int32_t>{0, 1, 4}));
  EXPECT_EQ(dock.formViews[1], (std::vector<int32_t>{2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(dock.nextForm, 2);  // nothing left over for the final pass
  EXPECT_TRUE(dock.visible[0]);
  EXPECT_FALSE(dock.visible[1]);  // hidden at exit: rebuilt hidden, with its panes
  EXPECT_TRUE(dock.visible[kToolFormId]);
  const std::vector<std::string>& c = dock.calls;
  EXPECT_EQ(c[0], "bounds -1 5,6 -1x-1");  // the tool window keeps its size
  EXPECT_EQ(c[1], "onscreen -1");
  // Form 0's first column is told its entry 1 is active, from the record's third field.
  EXPECT_NE(std::find(c.begin(), c.end(), "active 0:0=1"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "closed 0:1"), c.end());
  // Restored float forms are kept on screen too, not only the tool window.
  EXPECT_NE(std::find(c.begin(), c.end(), "onscreen 1"), c.end());
}

TEST(PaneLayout, UnusableRecordsUseTheDefaultArrangement) {
  struct Case {
    const char* what;
    void (*spoil)(CAppProfile&);
  };
  const Case cases[] = {
      {"no forms", [](CAppProfile& p) { p.FloatFormCount = 0; }},
      {"zero width", [](CAppProfile& p) { p.views[6].Width = 0; }},
      {"zero height", [](CAppProfile& p) { p.views[2].Height = 0; }},
      {"negative place", [](CAppProfile& p) { p.views[9].ViewIndex = -1; }},
  };
  for (const Case& k : cases) {
    CAppProfile p = SavedTwoForms();
    k.spoil(p);
    RecordingDock dock;
    RestorePaneLayout(p, dock);
    // One spoiled field discards the whole record: the dock sees a lone reset, with no tool window
    // bounds before it, so checking comes before any call.
    EXPECT_EQ(dock.calls, (std::vector<std::string>{"reset"})) << k.what;
  }
}

TEST(PaneLayout, DuplicatePlaceDocksTheEarlierPaneAndFloatsTheOther) {
  CAppProfile p = SavedTwoForms();
  p.views[2] = SViewLayout{0, 0, 0, 100, 100, true};  // loupe claims the options place
  p.floatPanes[2].ViewCount = 6;                      // form 1 holds the others
  int32_t idx = 0;
  for (int32_t v : {3, 5, 6, 7, 8, 9}) p.views[v] = SViewLayout{1, 0, idx++, 100, 100, true};
  RecordingDock dock;
  RestorePaneLayout(p, dock);
  // View 0 comes first and keeps place (0,0,0); view 2, left without a place, is floated on its
  // own as the last step.
  EXPECT_EQ(dock.formViews[0], (std::vector<int32_t>{0, 1, 4}));
  EXPECT_EQ(dock.calls.back(), "float 2");
}

TEST(PaneLayout, FallbackFreesTheFormsItLeftEmpty) {
  CAppProfile p = SavedTwoForms();
  p.floatPanes[2].ViewCount = 8;  // names (1, 0, 7), which no pane holds
  RecordingDock dock;
  RestorePaneLayout(p, dock);
  ASSERT_NE(std::find(dock.calls.begin(), dock.calls.end(), "reset"), dock.calls.end());
  // Forms 0 and 1 were built before the gap was found; once the reset moves every view into form
  // 2, both are empty and freed.
  EXPECT_EQ(dock.freed, (std::set<int32_t>{0, 1}));
  // Every form still in the map holds a view, so the restore leaves no empty form behind.
  for (const auto& [form, views] : dock.formViews) EXPECT_FALSE(views.empty()) << form;
}

TEST(PaneLayout, SaveCountsHiddenTogetherOnlyWhileAllAreHidden) {
  SDockState s;
  SDockFormState form;
  form.visible = false;
  form.visibleBeforeHideAll = true;
  form.columns = {{2, 1, false}, {1, 0, true}};
  s.floatForms = {form};
  s.toolForm.visibleBeforeHideAll = true;
  // While everything is hidden, visibility is saved from visibleBeforeHideAll, so form 0 and the
  // tool window are saved as shown though form 0 is hidden now.
  s.allHidden = true;
  CAppProfile p;
  SavePaneLayout(s, p);
  EXPECT_EQ(p.FloatFormCount, 1);
  EXPECT_TRUE(p.floatForms[0].Visible);
  EXPECT_TRUE(p.ToolFormVisible);
  EXPECT_EQ(p.floatPanes[1].ParentForm, 0);
  EXPECT_EQ(p.floatPanes[1].PaneIndex, 1);
  // The second column of form 0 is saved as pane record 1 and keeps its collapsed flag.
  EXPECT_TRUE(p.floatPanes[1].Collapse);
  // Shown again and then closed by hand: the old mark no longer counts.
  s.allHidden = false;
  SavePaneLayout(s, p);
  EXPECT_FALSE(p.floatForms[0].Visible);
  EXPECT_FALSE(p.ToolFormVisible);
}

TEST(PaneLayout, SurplusFormsAndColumnsAreLeftOutAndSaid) {
  SDockState s;
  // Twenty one-column forms, more than the profile's sixteen form records.
  for (int32_t i = 0; i < 20; ++i) {
    SDockFormState f;
    f.visible = true;
    f.columns = {{1, 0, false}};
    s.floatForms.push_back(f);
  }
  std::vector<std::string> out;
  // Debug output is captured only around the save; the earlier sink goes back right after.
  DebugSink old = SetDebugSink([&out](std::string_view t) { out.emplace_back(t); });
  CAppProfile p;
  SavePaneLayout(s, p);
  SetDebugSink(old);
  // Only the first 16 forms are kept; pane 15 belongs to form 15 since each form has one column,
  // and the dropped forms are reported in a single debug line.
  EXPECT_EQ(p.FloatFormCount, 16);
  EXPECT_EQ(p.floatPanes[15].ParentForm, 15);
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace tf

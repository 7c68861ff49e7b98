/*
 * Tests the preset editor core over a real brush set and its list view. ScriptedEditor overrides
 * the file-side hooks so that each one records a command or counts a write instead of touching
 * files. The fixture's SetUp installs a recording warning host and a debug sink, and TearDown puts
 * back the former ones after unbinding the list. Each test drives MenuItemState and MenuClick,
 * Apply, or the list-style helpers, then checks the list, the set and the path label.
 */
#include "editors/PresetEditorCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolwindow/PenMethodListCore.h"
#include "paint/PenMethod.h"
#include "platform/Debug.h"
#include "platform/Warning.h"

namespace tf {
namespace {

// An editor over the brush list whose Apply answers as told and counts its writes.
class ScriptedEditor : public CPresetEditorCore {
 public:
  // The file name GetSetFileName reports; the revert cases set it per case, and the last case
  // leaves the path that LabelPath is checked against.
  std::string fileName;
  bool writeAnswers = true;
  int writes = 0;
  std::vector<std::string> commands;

  std::string GetSetFileName() override { return fileName; }
  // Every call is counted, but only a successful write marks the bound set modified, so a refused
  // Apply can be seen to leave the set and its label untouched.
  bool WriteWorkingCopy() override {
    ++writes;
    if (writeAnswers) GetListView()->SetModified(true);
    return writeAnswers;
  }
  // Each set command only records what it was asked to do, in call order, and reports success, so
  // the test can check which operation each menu item ran.
  bool RevertSet(const std::string& path) override {
    commands.push_back("revert " + path);
    return true;
  }
  bool LoadSetWithDialog(bool append) override {
    commands.push_back(append ? "append" : "replace");
    return true;
  }
  bool SaveSetWithDialog() override {
    commands.push_back("save");
    return true;
  }
};

struct PresetEditorCoreTest : ::testing::Test {
  CPenMethodMngr set;
  CPenMethodListCore list;
  ScriptedEditor editor;
  RecordingWarningHost warnings;
  WarningHost* formerHost = nullptr;
  std::vector<std::string> debug;
  DebugSink formerSink;

  // AddMissingKinds leaves nine entries, which the duplicate test counts on (ten after one copy).
  // Clearing the modified flag afterwards makes every test start from an unmodified set. The
  // small-list style set here is the one the first test expects checked.
  void SetUp() override {
    formerHost = SetWarningHost(&warnings);
    formerSink = SetDebugSink([this](std::string_view line) { debug.emplace_back(line); });
    ASSERT_TRUE(set.AddMissingKinds());
    set.SetModified(false);
    list.SetOptions(385);
    list.SetBounds(200, 300);
    list.SetShowAll(true);
    list.SetDisplayStyle(kStyleListSmall);
    editor.SetListView(&list);
  }
  // The list is unbound before the hosts are restored, while the set it points to still exists.
  void TearDown() override {
    list.UnbindSet();
    SetWarningHost(formerHost);
    SetDebugSink(formerSink);
  }
  SPresetMenuItemState State(PresetMenuItem item) { return editor.MenuItemState(item); }
};

// With no set bound there is no selection, so the item commands are disabled and clicking one
// returns false.
TEST_F(PresetEditorCoreTest, EmptyListDisablesItemCommandsButShowsTheStyles) {
  // Unbound: no items.
  EXPECT_FALSE(State(PresetMenuItem::kDuplicate).enabled);
  EXPECT_FALSE(State(PresetMenuItem::kDelete).enabled);
  EXPECT_FALSE(editor.MenuClick(PresetMenuItem::kDuplicate));
  // The brush list allows styles 0..7 and 9: every display item shows, the current one checked.
  for (PresetMenuItem item : {PresetMenuItem::kDispText, PresetMenuItem::kDispIconS, PresetMenuItem::kDispListL}) {
    EXPECT_TRUE(State(item).visible);
  }
  EXPECT_TRUE(State(PresetMenuItem::kDispListS).checked);
  EXPECT_FALSE(State(PresetMenuItem::kDispListM).checked);
  // Clicking a display item changes the list's style and moves the check mark to that item.
  EXPECT_TRUE(editor.MenuClick(PresetMenuItem::kDispIconL));
  EXPECT_EQ(list.DisplayStyle(), kStyleIconLarge);
  EXPECT_TRUE(State(PresetMenuItem::kDispIconL).checked);
  // A view that does not allow the text style hides its item and ignores it.
  list.SetAllowedStyles(0x3F);
  EXPECT_FALSE(State(PresetMenuItem::kDispText).visible);
  EXPECT_FALSE(editor.MenuClick(PresetMenuItem::kDispText));
  EXPECT_EQ(list.DisplayStyle(), kStyleIconLarge);
}

// Entry 2 is the only brush of its kind. Its copy is appended at index 9 and selected, and with
// two of that kind Delete becomes enabled.
TEST_F(PresetEditorCoreTest, DuplicateAppendsASelectedCopyAndDeleteKeepsTheLastOfAKind) {
  list.BindSet(&set, nullptr, nullptr);
  list.SelectItem(2, false);
  const std::string name = set.GetItem(2)->Name();
  ASSERT_TRUE(State(PresetMenuItem::kDuplicate).enabled);
  // The only brush of its kind cannot go.
  EXPECT_FALSE(State(PresetMenuItem::kDelete).enabled);
  ASSERT_TRUE(editor.MenuClick(PresetMenuItem::kDuplicate));
  ASSERT_EQ(set.Count(), 10);
  EXPECT_EQ(list.GetSelected(), 9);
  EXPECT_EQ(set.GetItem(9)->Name(), name);
  EXPECT_TRUE(State(PresetMenuItem::kDelete).enabled);
  ASSERT_TRUE(editor.MenuClick(PresetMenuItem::kDelete));
  EXPECT_EQ(set.Count(), 9);
}

TEST_F(PresetEditorCoreTest, RevertNeedsChangesAndAnExistingFile) {
  list.BindSet(&set, nullptr, nullptr);
  bool exists = false;
  // The hook captures the flag by reference, so each case decides what the existence check
  // answers.
  editor.fileExists = [&](const std::string&) { return exists; };
  struct Case {
    const char* file;
    bool modified;
    bool exists;
    bool enabled;
  } cases[] = {
      {"", true, true, false},           // never saved
      {"/a/brush.pmt", true, false, false},  // its file was deleted
      {"/a/brush.pmt", false, true, false},  // nothing to revert
      {"/a/brush.pmt", true, true, true},
  };
  // Revert is enabled only in the last case, where a file name is set, the set is modified and the
  // file exists. That case also leaves the state the later label checks read.
  for (const Case& c : cases) {
    editor.fileName = c.file;
    set.SetModified(c.modified);
    exists = c.exists;
    EXPECT_EQ(State(PresetMenuItem::kSetRevert).enabled, c.enabled) << c.file << c.modified << c.exists;
  }
  // The set commands run the editor's operations and then update the label from the set.
  EXPECT_TRUE(editor.MenuClick(PresetMenuItem::kSetRevert));
  EXPECT_TRUE(editor.MenuClick(PresetMenuItem::kSetAppend));
  EXPECT_TRUE(editor.MenuClick(PresetMenuItem::kSetOpen));
  EXPECT_TRUE(editor.MenuClick(PresetMenuItem::kSetSave));
  // The commands arrive in click order, and revert is passed the file name the editor reports.
  EXPECT_EQ(editor.commands, (std::vector<std::string>{"revert /a/brush.pmt", "append", "replace", "save"}));
  EXPECT_EQ(editor.LabelPath(), "/a/brush.pmt");
  EXPECT_TRUE(editor.LabelModified());
}

// A refused write leaves the set, its label and Apply as they were, and says so.
TEST_F(PresetEditorCoreTest, ApplyWritesFirstAndARefusalChangesNothing) {
  list.BindSet(&set, nullptr, nullptr);
  editor.fileName = "/a/brush.pmt";
  // The label is updated first, so it shows the path with the set unmodified before Apply runs.
  editor.UpdatePathLabel();
  int applyReports = 0;
  // Reports are counted: SetApplyEnabled(true) gives the first, the successful Apply turning Apply
  // off gives the second, and the refused Apply gives none, which makes two in all.
  editor.OnApplyEnabled = [&] { ++applyReports; };
  editor.SetApplyEnabled(true);
  editor.writeAnswers = false;
  // A refused write returns false, leaves Apply enabled, leaves the label and the set unmodified,
  // and raises exactly one warning with that text.
  EXPECT_FALSE(editor.Apply());
  EXPECT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(editor.LabelModified());
  EXPECT_FALSE(set.IsModified());
  ASSERT_EQ(warnings.Texts().size(), 1u);
  EXPECT_EQ(warnings.Texts()[0], "操作に失敗しました！");

  editor.writeAnswers = true;
  EXPECT_TRUE(editor.Apply());
  EXPECT_FALSE(editor.ApplyEnabled());
  EXPECT_TRUE(editor.LabelModified());
  // Both attempts reached the write, the refused one included.
  EXPECT_EQ(editor.writes, 2);
  EXPECT_EQ(applyReports, 2);
}

// RestoreListStyle takes the low byte of the stored value and applies it only when it is at most
// 15 and allowed by the mask. For example, -1 gives low byte 255 and is rejected, while 0x105
// gives 5. ListStyleToStore then reports the list's current style.
TEST_F(PresetEditorCoreTest, StoredListStyleAppliesOnlyWhenAllowed) {
  list.SetAllowedStyles(0x7F);  // styles 0..6
  struct Case {
    int32_t stored;
    bool applied;
    uint8_t style;
  } cases[] = {
      {-1, false, kStyleListSmall},     // absent: low byte 255
      {16, false, kStyleListSmall},     // over 15
      {7, false, kStyleListSmall},      // not allowed
      {0x105, true, kStyleListLarge},   // the low byte
      {kStyleText, true, kStyleText},
  };
  for (const Case& c : cases) {
    // The style is reset before each case, so a rejected value shows up as no change from small
    // list.
    list.SetDisplayStyle(kStyleListSmall);
    EXPECT_EQ(editor.RestoreListStyle(c.stored), c.applied) << c.stored;
    EXPECT_EQ(list.DisplayStyle(), c.style) << c.stored;
    EXPECT_EQ(editor.ListStyleToStore(c.stored), c.style);
  }
  // With no view, asking for -1 gives back -1 and a restore reports failure.
  editor.SetListView(nullptr);
  EXPECT_EQ(editor.ListStyleToStore(-1), -1);
  EXPECT_FALSE(editor.RestoreListStyle(3));
}

// ScopedBusy sets the flag and puts back the value it found. The inner guard found true, so the
// flag stays true until the outer guard ends.
TEST(ScopedBusyTest, PutsBackWhatTheFlagHeld) {
  bool busy = false;
  {
    ScopedBusy outer(busy);
    EXPECT_TRUE(busy);
    {
      ScopedBusy inner(busy);
    }
    EXPECT_TRUE(busy);
  }
  EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace tf

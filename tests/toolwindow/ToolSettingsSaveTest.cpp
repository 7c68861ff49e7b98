/*
 * Tests how tool-window settings pass between CAppProfile and a tool window, and how closing asks
 * about modified preset sets. FakeTarget records every call that ApplyToolSettings and
 * SaveToolSettings make, so the tests can check both the values and the order of the calls. A
 * temporary folder and CRegistry carry a saved profile into a fresh one. CloseQueryTest installs
 * scripted confirm and file-dialog hosts before each test and puts back the earlier hosts
 * afterwards. The last test covers preset page styles and the order in which the default preset
 * file is looked up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/ToolSettingsSave.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/Registry.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Compares field by field so the round-trip test can compare whole settings read back from the
// store; a field left out here goes unchecked.
bool operator==(const SToolSettings& a, const SToolSettings& b) {
  return a.navigatorLimit == b.navigatorLimit && a.navigatorWidth == b.navigatorWidth &&
         a.navigatorHeight == b.navigatorHeight && a.counterRotate == b.counterRotate &&
         a.listDoubleClick == b.listDoubleClick && a.pickerKind == b.pickerKind && a.pickerSpace == b.pickerSpace &&
         a.sliderColoured == b.sliderColoured && a.swatchStyle == b.swatchStyle && a.brushStyle == b.brushStyle &&
         a.layerStyle == b.layerStyle && a.maskStyle == b.maskStyle && a.eventCapacity == b.eventCapacity &&
         a.loupeMagnification == b.loupeMagnification && a.loupeGrid == b.loupeGrid;
}

// The tool window as values, with the calls in order.
struct FakeTarget : ToolSettingsTarget {
  std::vector<std::string> calls;
  // Sixteen zeroed group slots: SelectTool writes slot 0, SetGroupTool writes its group's slot,
  // and GroupTool reads them back for SaveToolSettings.
  std::array<uint8_t, 16> groups{};
  SToolSettings values;
  uint32_t fore = 0, back = 0;
  bool vertical = false;
  // SaveToolSettings copies the first name into brushFile and the last into toneFile when
  // UseLastFile is set.
  std::array<std::string, 5> files{"b.pmt", "n.psh", "s.tpl", "g.tgs", "t.tts"};

  void SelectTool(uint8_t kind) override {
    calls.push_back("select " + std::to_string(kind));
    groups[0] = kind;
  }
  void SetGroupTool(int32_t group, uint8_t kind) override {
    calls.push_back("group " + std::to_string(group) + " " + std::to_string(kind));
    groups[static_cast<size_t>(group)] = kind;
  }
  // The group must lie in 0..15 to index the array.
  uint8_t GroupTool(int32_t group) override { return groups[static_cast<size_t>(group)]; }
  void SetColours(uint32_t f, uint32_t b) override {
    calls.push_back("colours");
    fore = f;
    back = b;
  }
  void ApplyValues(const SToolSettings& s) override {
    calls.push_back("values");
    values = s;
  }
  SToolSettings ReadValues() override { return values; }
  void ApplySliderDirection(bool v) override {
    calls.push_back("sliders");
    vertical = v;
  }
  std::array<std::string, 5> PresetFileNames() override { return files; }
  void SavePaneLayout(CAppProfile&) override { calls.push_back("layout"); }
  void SavePenSettings() override { calls.push_back("pens"); }
};

TEST(ToolSettingsSave, ToolSubModeRestoresTheFirstSetBitOfEachGroup) {
  FakeTarget t;
  CAppProfile p(nullptr);
  // 0x22 sets bits 1 and 5; bit 0 is clear, so there is no select call, and the group calls come
  // before colours, values and sliders in that order.
  p.ToolSubMode = 0x22;  // kind 4 in group 1, kind 10 in group 4
  ApplyToolSettings(p, t);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"group 1 4", "group 4 10", "colours", "values", "sliders"}));
  // Bit 0 selects kind 1 like a click; two bits of one group: the lower one wins.
  t.calls.clear();
  // Bits 0, 1, 2 and 20: bit 0 gives select 1, bits 1 and 2 both belong to group 1 so only kind 4
  // from bit 1 is applied, and bit 20 is kind 32 of group 11.
  p.ToolSubMode = 0x1 | 0x2 | 0x4 | 0x100000;
  ApplyToolSettings(p, t);
  EXPECT_EQ(t.calls[0], "select 1");
  EXPECT_EQ(t.calls[1], "group 1 4");
  EXPECT_EQ(t.calls[2], "group 11 32");
  // Bit 2 maps to kind 3 when asked for group 1, and to -1 for any group it does not belong to.
  EXPECT_EQ(ToolSubModeKindOfGroup(0x4, 1), 3);
  EXPECT_EQ(ToolSubModeKindOfGroup(0x4, 2), -1);
}

TEST(ToolSettingsSave, ToolSubModeBitsRoundTripForEveryKindOfTheTable) {
  // Each table entry alone must encode to exactly its own bit and decode back to its kind.
  for (int32_t n = 0; n < kToolSubModeBitCount; ++n) {
    std::array<uint8_t, 16> kinds{};  // group defaults are never a kind of the table
    const SToolSubModeBit& b = kToolSubModeBits[static_cast<size_t>(n)];
    kinds[b.group] = b.kind;
    EXPECT_EQ(ToolSubModeFromGroups(kinds), 1u << n) << n;
    EXPECT_EQ(ToolSubModeKindOfGroup(1u << n, b.group), b.kind) << n;
  }
}

TEST(ToolSettingsSave, ProfileValuesAsTheToolWindowTakesThem) {
  struct Case {
    int32_t contains;
    bool on;
    int32_t w, h;
  };
  // A limit of 16 (the size dialog's smallest) comes back; 15 or unlimited stays off.
  for (const Case& c : {Case{-1, false, 0, 0}, Case{0x00100010, true, 16, 16}, Case{0x0010000F, false, 0, 0},
                        Case{0x000F0010, false, 0, 0}, Case{0x00400050, true, 80, 64}, Case{0x01000100, true, 256, 256}}) {
    // Height sits in the high 16 bits and width in the low 16: 0x00400050 gives 80 wide by 64
    // high, and a side below 16 or -1 turns the limit off.
    CAppProfile p(nullptr);
    p.NavigatorContains = c.contains;
    const SToolSettings s = ToolSettingsFromProfile(p);
    EXPECT_EQ(s.navigatorLimit, c.on) << std::hex << c.contains;
    if (c.on) {
      EXPECT_EQ(s.navigatorWidth, c.w);
      EXPECT_EQ(s.navigatorHeight, c.h);
    }
  }
  struct Loupe {
    int32_t saved;
    float magnification;
  };
  // A saved value n gives 1/n (1, 2 and 8 give 1, 0.5 and 0.125), while 0 and negatives fall back
  // to 0.5.
  for (const Loupe& l : {Loupe{0, 0.5f}, Loupe{-2, 0.5f}, Loupe{1, 1.0f}, Loupe{2, 0.5f}, Loupe{8, 0.125f}}) {
    CAppProfile p(nullptr);
    p.LoupeMagnification = l.saved;
    EXPECT_EQ(ToolSettingsFromProfile(p).loupeMagnification, l.magnification) << l.saved;
  }
  CAppProfile p(nullptr);
  // Expected mappings: capacity -1 reads as 5; 0x20005 splits into picker kind 2 (high half) and
  // space 5 (low half); a fixed bar means uncoloured sliders; list type -1 becomes 255.
  p.EventCapacity = -1;
  p.ColorSampler = 0x20005;
  p.rgbPalBarFixed = true;
  p.SwathListType = -1;
  p.BrushListType = 7;
  const SToolSettings s = ToolSettingsFromProfile(p);
  EXPECT_EQ(s.eventCapacity, 5);
  EXPECT_EQ(s.pickerKind, 2);
  EXPECT_EQ(s.pickerSpace, 5);
  EXPECT_FALSE(s.sliderColoured);
  EXPECT_EQ(s.swatchStyle, 255);
  EXPECT_EQ(s.brushStyle, 7);
}

TEST(ToolSettingsSave, SavedThroughTheStoreAFreshProfileGivesTheSameState) {
  // mkdtemp rewrites the XXXXXX in place, so the pattern becomes the new folder's path, or it
  // returns null on failure.
  char pattern[] = "/tmp/tf-toolsettings-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  {
    CRegistry store(folder);
    CAppProfile p(&store);
    // Loads first so the profile starts from what the empty store holds.
    p.LoadAll();
    p.UseLastFile = true;
    FakeTarget t;
    // Kind 3 in group 1 and kind 27 in group 8 encode as bits 2 and 18, that is 0x4 | 0x40000.
    t.groups[1] = 3;
    t.groups[8] = 27;
    t.values.navigatorLimit = true;
    t.values.navigatorWidth = 16;
    t.values.navigatorHeight = 200;
    t.values.counterRotate = true;
    t.values.listDoubleClick = false;
    t.values.pickerKind = 3;
    t.values.pickerSpace = 7;
    t.values.sliderColoured = true;
    t.values.swatchStyle = 5;
    t.values.brushStyle = 2;
    t.values.layerStyle = 1;
    t.values.maskStyle = 4;
    t.values.eventCapacity = 0;
    t.values.loupeMagnification = 0.25f;
    t.values.loupeGrid = false;
    SaveToolSettings(t, p);
    // Only layout and pens are recorded, in that order; values and kinds come through ReadValues
    // and GroupTool, which record nothing.
    EXPECT_EQ(t.calls, (std::vector<std::string>{"layout", "pens"}));
    EXPECT_EQ(p.ToolSubMode, 0x4 | 0x40000);
    EXPECT_EQ(p.brushFile, "b.pmt");
    EXPECT_EQ(p.toneFile, "t.tts");
    ASSERT_TRUE(p.SaveAll());

    // A second store on the same folder, loaded explicitly, makes the comparison go through the
    // written files rather than memory.
    CRegistry again(folder);
    ASSERT_TRUE(again.Load());
    CAppProfile q(&again);
    q.LoadAll();
    FakeTarget restored;
    ApplyToolSettings(q, restored);
    EXPECT_TRUE(restored.values == t.values);
    EXPECT_EQ(restored.groups[1], 3);
    EXPECT_EQ(restored.groups[8], 27);
  }
  // Without UseLastFile the file names stay as they were.
  CAppProfile p(nullptr);
  p.UseLastFile = false;
  p.brushFile = "kept.pmt";
  FakeTarget t;
  SaveToolSettings(t, p);
  EXPECT_EQ(p.brushFile, "kept.pmt");
  // The error_code overload keeps a failed cleanup from throwing.
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// ---- the close query ----

struct FakeSets : PresetSetsOnClose {
  // std::map operator[] inserts false or an empty name for unknown kinds, so only the kinds a test
  // sets count as modified.
  std::map<int32_t, bool> modified;
  std::map<int32_t, std::string> files;
  std::vector<std::pair<int32_t, std::string>> saves;
  bool saveWorks = true;
  bool Modified(int32_t kind) override { return modified[kind]; }
  std::string FileName(int32_t kind) override { return files[kind]; }
  // Every attempt is recorded, failed ones too, so the save counts include failures.
  bool SaveTo(int32_t kind, const std::string& path) override {
    saves.emplace_back(kind, path);
    return saveWorks;
  }
};

class CloseQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each setter returns the host it replaces; TearDown puts those back so later tests see the
    // original hosts.
    confirmBefore_ = SetConfirmHost(&confirm_);
    dialogBefore_ = SetFileDialogHost(&dialogs_);
    char pattern[] = "/tmp/tf-closequery-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    existing_ = folder_ + "/brush.pmt";
    // A real file on disk, for the cases where the set's own file should be found.
    std::ofstream(existing_) << "x";
  }
  void TearDown() override {
    SetConfirmHost(confirmBefore_);
    SetFileDialogHost(dialogBefore_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  ScriptedConfirmHost confirm_;
  ScriptedFileDialogHost dialogs_;
  ConfirmHost* confirmBefore_ = nullptr;
  FileDialogHost* dialogBefore_ = nullptr;
  std::string folder_, existing_;
};

TEST_F(CloseQueryTest, AskingSavingAndStoppingByTheSetting) {
  struct Case {
    const char* name;
    int32_t saveAsQuit;
    bool fileExists;
    std::vector<int32_t> answers;  // confirm answers
    bool dialogChooses;
    bool result;
    int32_t questions;
    int32_t dialogs;
    int32_t saves;
  };
  // saveAsQuit 2 neither asks nor saves; 1 saves over a file that exists and otherwise asks as 0
  // does; 0 asks. Yes with a chosen file saves, a cancelled dialog or Cancel stops, and No goes
  // on.
  const std::vector<Case> cases = {
      {"nothing: no question, no save", 2, true, {}, false, true, 0, 0, 0},
      {"save over an existing file", 1, true, {}, false, true, 0, 0, 1},
      {"save over a deleted file asks as with 0", 1, false, {kResultYes}, true, true, 1, 1, 1},
      {"ask: no goes on unsaved", 0, true, {kResultNo}, false, true, 1, 0, 0},
      {"ask: cancel stops", 0, true, {kResultCancel}, false, false, 1, 0, 0},
      {"ask: yes, dialog cancelled stops", 0, true, {kResultYes}, false, false, 1, 1, 0},
      {"ask: yes, saved to the chosen file", 0, true, {kResultYes}, true, true, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The hosts are shared by all cases, so answers and records are cleared each time.
    confirm_.Clear();
    dialogs_.Clear();
    for (int32_t a : c.answers) confirm_.Answer(a);
    if (c.dialogChooses) dialogs_.Choose(folder_ + "/chosen.pmt");
    FakeSets sets;
    sets.modified[11] = true;
    sets.files[11] = c.fileExists ? existing_ : folder_ + "/gone.pmt";
    EXPECT_EQ(QueryClosePresetSets(sets, c.saveAsQuit), c.result) << c.name;
    EXPECT_EQ(static_cast<int32_t>(confirm_.Questions().size()), c.questions) << c.name;
    EXPECT_EQ(static_cast<int32_t>(dialogs_.Requests().size()), c.dialogs) << c.name;
    EXPECT_EQ(static_cast<int32_t>(sets.saves.size()), c.saves) << c.name;
    if (!confirm_.Questions().empty()) {
      // The question text and buttons are compared literally.
      EXPECT_EQ(confirm_.Questions()[0].text, "\"ブラシ集\" は変更されています。\r保存しますか？") << c.name;
      EXPECT_EQ(confirm_.Questions()[0].buttons, kButtonsYesNoCancel) << c.name;
    }
    if (!dialogs_.Requests().empty()) {
      // The dialog request carries the set's kind.
      EXPECT_EQ(dialogs_.Requests()[0].kind, 11) << c.name;
    }
  }
}

TEST_F(CloseQueryTest, CancelToTheFirstSetLeavesTheSecondUnasked) {
  FakeSets sets;
  sets.modified[12] = true;
  sets.modified[15] = true;
  // Kind 12 is asked first; Cancel ends the query, so the scripted Yes is never used.
  confirm_.Script({kResultCancel, kResultYes});
  EXPECT_FALSE(QueryClosePresetSets(sets, 0));
  ASSERT_EQ(confirm_.Questions().size(), 1u);
  EXPECT_NE(confirm_.Questions()[0].text.find("ペン先集"), std::string::npos);
  // No to both: every modified set is asked, in order, and closing goes on.
  confirm_.Clear();
  confirm_.Script({kResultNo, kResultNo});
  EXPECT_TRUE(QueryClosePresetSets(sets, 0));
  ASSERT_EQ(confirm_.Questions().size(), 2u);
  EXPECT_NE(confirm_.Questions()[1].text.find("トーン集"), std::string::npos);
}

TEST_F(CloseQueryTest, AFailedSaveStopsTheClose) {
  FakeSets sets;
  sets.modified[11] = true;
  sets.files[11] = existing_;
  // With saving failing, mode 1 tries to save over the existing file, and the failure makes the
  // close return false.
  sets.saveWorks = false;
  EXPECT_FALSE(QueryClosePresetSets(sets, 1));
  // With these flags, QuerySavePresetSet returns false for kinds 10 and 16 even though neither is
  // marked modified.
  EXPECT_FALSE(QuerySavePresetSet(sets, 10, true, false));
  EXPECT_FALSE(QuerySavePresetSet(sets, 16, true, false));
}

}  // namespace
}  // namespace tf

#include "editors/PresetFileDialogCore.h"

namespace tf {
namespace {

TEST(PresetFileDialogCore, PageStylesAndTheReadOnlyDefaultLookup) {
  struct Case {
    int32_t page;
    uint8_t remembered, shown;
  };
  // Some remembered styles are replaced by a page default: nibs map 0 to 4, swatches map 0 and 1
  // to 5, while other values and the brushes page keep what was remembered.
  for (const Case& c : {Case{kPageNibs, 0, 4}, Case{kPageNibs, 1, 1}, Case{kPageSwatches, 0, 5},
                        Case{kPageSwatches, 1, 5}, Case{kPageSwatches, 3, 3}, Case{kPageBrushes, 0, 0}})
    EXPECT_EQ(PresetPageStyle(c.page, c.remembered), c.shown) << c.page << " " << int(c.remembered);

  char pattern[] = "/tmp/tf-lookup-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/program/preset");
  fs::create_directories(root + "/mine");
  std::ofstream(root + "/program/preset/default.tgs") << "x";
  // With no set file and nothing in the user folder, the lookup falls back to "preset/" under the
  // program folder, given with its trailing slash.
  EXPECT_EQ(LookUpDefaultPresetFile("", root + "/mine", root + "/program/", "default.tgs"),
            root + "/program/preset/default.tgs");
  std::ofstream(root + "/mine/default.tgs") << "x";
  // A set file that is gone is passed over in favour of the user folder's copy.
  EXPECT_EQ(LookUpDefaultPresetFile(root + "/gone.tgs", root + "/mine", root + "/program/", "default.tgs"),
            root + "/mine/default.tgs");
  std::ofstream(root + "/set.tgs") << "x";
  // A set file that exists wins over both folders.
  EXPECT_EQ(LookUpDefaultPresetFile(root + "/set.tgs", root + "/mine", root + "/program/", "default.tgs"),
            root + "/set.tgs");
  // When no place has the file, the result is an empty string.
  EXPECT_EQ(LookUpDefaultPresetFile("", root + "/none", root + "/none/", "default.tts"), "");
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tf

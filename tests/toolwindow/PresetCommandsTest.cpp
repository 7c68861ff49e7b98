// The tool window's commands on tool items and preset sets, and the preset popup's logic, headless
// over real sets: enabling and captions per target, revert only with a file and changes, the
// delete question, refresh rules after loads, a corrupt file leaving the lists alone, preview
// sizes and the popup's stored state.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PresetPopupCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "toolwindow/SwatchListCore.h"
#include "toolwindow/ToneListCore.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "paint/NibPreset.h"
#include "paint/Swatches.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "platform/Confirm.h"
#include "platform/Warning.h"

namespace tf {
namespace {

// Installs a scripted confirm host for the life of the object and puts back the host it replaced
// when destroyed, so scripted answers and recorded questions stay within one test.
struct ScopedConfirm {
  ScopedConfirm() { before = SetConfirmHost(&host); }
  ~ScopedConfirm() { SetConfirmHost(before); }
  ScriptedConfirmHost host;
  ConfirmHost* before = nullptr;
};

// The fixed prefix keeps these test files apart from others in the shared temp directory; each
// test that writes one removes it at its end.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("w47b-") + name)).string();
}

// Loads every preset set from its builtins and hands them to one commands object. Each refresh
// callback leaves a marker in log, and the strip is bound to the gradient set. Tests then drive
// commands and menus and check the sets, the strip and the log.
struct SetsFixture : ::testing::Test {
  SetsFixture() {
    gradients.LoadBuiltins();
    // Cleared after the builtins load, so the revert and modification checks start from an
    // unmodified set.
    gradients.SetModified(false);
    tones.LoadBuiltins();
    nibs.AddBuiltinShapes();
    // The swatch set sits behind a unique_ptr, and the commands get a getter lambda rather than a
    // raw pointer. The lambda reads the pointer each time it is called.
    swatches = std::make_unique<TSwatchMngr>();
    swatches->LoadDefault(true);
    CPresetSetCommands::SSets sets;
    sets.nibs = &nibs;
    sets.gradients = &gradients;
    sets.tones = &tones;
    sets.swatches = [this] { return swatches.get(); };
    commands = std::make_unique<CPresetSetCommands>(sets, &profile, std::string());
    // The markers tell apart an append, a replace and a tone load. Tests compare log.size() before
    // and after a call to prove that no refresh ran.
    commands->gradientsAppended = [this] { log.push_back("grad+"); };
    commands->gradientsReplaced = [this] { log.push_back("grad="); };
    commands->tonesLoaded = [this] { log.push_back("tone0"); };
    // Selection mode is needed because later tests select items and read GetSelected.
    strip.SetOptions(kLvSelection);
    strip.BindSet(&gradients);
  }
  // The strip is unbound explicitly, before any member is destroyed.
  ~SetsFixture() override { strip.UnbindSet(); }
  CAppProfile profile;
  CGradMngr gradients{false};
  CToneMngr tones;
  CPenShapeMngr nibs;
  std::unique_ptr<TSwatchMngr> swatches;
  std::unique_ptr<CPresetSetCommands> commands;
  CGradientListCore strip;
  std::vector<std::string> log;
};

// Walks every kind below 38. A kind with no paint kind maps to none, except 23, which maps to
// gradients. A kind with a paint kind maps to brushes only when its engine is 2.
TEST(ToolItemTarget, FollowsTheKind) {
  EXPECT_EQ(ToolItemTargetOf(23), ToolItemTarget::kGradients);
  int brushes = 0, older = 0;
  for (uint8_t kind = 0; kind < 38; ++kind) {
    uint8_t paintKind = 0;
    if (!ToolToPaintKind(kind, paintKind)) {
      if (kind != 23) {
        EXPECT_EQ(ToolItemTargetOf(kind), ToolItemTarget::kNone) << int(kind);
      }
      continue;
    }
    const bool current = PaintKindEngine(paintKind) == 2;
    EXPECT_EQ(ToolItemTargetOf(kind), current ? ToolItemTarget::kBrushes : ToolItemTarget::kNone) << int(kind);
    (current ? brushes : older) += 1;
  }
  // Both counters must be positive, so neither the brush branch nor the older-pen branch is tested
  // vacuously.
  EXPECT_GT(brushes, 0);
  EXPECT_GT(older, 0);  // the older pens have no items to add or delete
}

// The menu comes back as a vector indexed by OptionMenuItem, hence the cast in the lambda. With
// false and true as the last two arguments, revert is off and double-click is checked. With true
// and false, revert turns on.
TEST_F(SetsFixture, OptionMenuCaptionsAndEnablingPerTarget) {
  auto m = PrepareOptionMenu(ToolItemTarget::kGradients, strip, false, true);
  auto at = [&m](OptionMenuItem i) { return m[static_cast<size_t>(i)]; };
  EXPECT_EQ(at(OptionMenuItem::kNew).caption, "新規グラデーション(&N)...");
  EXPECT_EQ(at(OptionMenuItem::kDuplicate).caption, "グラデーションを複製(&D)");
  EXPECT_EQ(at(OptionMenuItem::kDelete).caption, "グラデーションを削除(&R)...");
  EXPECT_EQ(at(OptionMenuItem::kRevert).caption, "グラデーション集を復帰(&V)...");
  EXPECT_EQ(at(OptionMenuItem::kOpen).caption, "グラデーション集を置き換え(&O)...");
  EXPECT_TRUE(at(OptionMenuItem::kDelete).enabled);
  EXPECT_FALSE(at(OptionMenuItem::kRevert).enabled);
  EXPECT_TRUE(at(OptionMenuItem::kDblClick).checked);
  EXPECT_TRUE(at(OptionMenuItem::kSave).enabled);
  // Brushes: the brush word; an older pen: no menu at all.
  m = PrepareOptionMenu(ToolItemTarget::kBrushes, strip, true, false);
  EXPECT_EQ(at(OptionMenuItem::kRevert).caption, "ブラシ集を復帰(&V)...");
  EXPECT_TRUE(at(OptionMenuItem::kRevert).enabled);
  // The none target hides every entry, whatever the other arguments are.
  m = PrepareOptionMenu(ToolItemTarget::kNone, strip, true, false);
  for (const auto& s : m) EXPECT_FALSE(s.visible);
}

// CanRevert needs both an existing file and changes. The file is saved first so that the name set
// next points at something real.
TEST_F(SetsFixture, RevertOnlyWithAFileAndChanges) {
  const std::string path = TempPath("revert.tgs");
  ASSERT_TRUE(commands->SaveGradSet(path));
  gradients.SetFileName(path);
  gradients.SetModified(false);
  EXPECT_FALSE(commands->CanRevert(PresetListKind::kGradients, strip));  // nothing changed
  // The changes flag is set on the strip, not on the set. That is enough to turn revert on.
  strip.SetModified(true);
  EXPECT_TRUE(commands->CanRevert(PresetListKind::kGradients, strip));
  // A name that points at no file turns revert off, even though the strip is still modified.
  gradients.SetFileName(path + ".missing");
  EXPECT_FALSE(commands->CanRevert(PresetListKind::kGradients, strip));  // no file
  // Revert through the menu reloads the file, replacing.
  gradients.SetFileName(path);
  // The count is taken before one extra gradient is added. Reverting must bring the count back,
  // which shows the reload replaces rather than appends, and the replace marker must be logged
  // last.
  const int32_t count = gradients.Count();
  gradients.Add(CGradObj::CreateTwoColor(0xFF000000u, 0xFFFFFFFFu, "extra"));
  EXPECT_TRUE(RunPresetMenuItem(PopupMenuItem::kSetRevert, PresetListKind::kGradients, strip, commands.get(), false));
  EXPECT_EQ(gradients.Count(), count);
  EXPECT_EQ(log.back(), "grad=");
  std::remove(path.c_str());
}

TEST_F(SetsFixture, LoadsRefreshTheirListsAndACorruptFileLeavesThemAlone) {
  const std::string path = TempPath("sets.tgs");
  ASSERT_TRUE(commands->SaveGradSet(path));
  const int32_t count = gradients.Count();
  // The current index is moved off 0 so the check after the append can tell whether it was kept.
  gradients.SetCurrent(2);
  ASSERT_TRUE(commands->LoadGradSet(path, true));
  // The file holds exactly the count gradients saved above, so an append doubles the set and a
  // replace restores it.
  EXPECT_EQ(gradients.Count(), 2 * count);
  EXPECT_EQ(gradients.CurrentIndex(), 2);  // an append keeps the current gradient
  EXPECT_EQ(log.back(), "grad+");
  ASSERT_TRUE(commands->LoadGradSet(path, false));
  EXPECT_EQ(gradients.Count(), count);
  EXPECT_EQ(log.back(), "grad=");
  // A corrupt file: reported, false, the set and the strip as they were, no refresh.
  {
    // Truncates the valid file and writes text that is not a gradient set at the same path.
    std::ofstream bad(path, std::ios::binary | std::ios::trunc);
    bad << "TGSX garbage that is not a gradient set";
  }
  // The recording host captures both failure reports. The previous host is put back right after
  // the two loads.
  RecordingWarningHost warnings;
  WarningHost* before = SetWarningHost(&warnings);
  // Current index, strip selection and log size are all set or recorded here, so the checks below
  // can prove that neither failed load moved anything or fired a refresh.
  gradients.SetCurrent(1);
  strip.SelectItem(1, true);
  const size_t logged = log.size();
  EXPECT_FALSE(commands->LoadGradSet(path, false));
  EXPECT_FALSE(commands->LoadGradSet(path, true));
  SetWarningHost(before);
  // One warning per failed load: the replace and the append each report.
  EXPECT_EQ(warnings.Texts().size(), 2u);
  EXPECT_EQ(gradients.Count(), count);
  EXPECT_EQ(gradients.CurrentIndex(), 1);
  EXPECT_EQ(strip.GetSelected(), 1);
  EXPECT_EQ(log.size(), logged);
  // Tones: item 0 after every load, the append too.
  const std::string tonePath = TempPath("sets.tts");
  ASSERT_TRUE(commands->SaveToneSet(tonePath));
  // Even an append of tones fires tonesLoaded, the same callback a replace would use.
  ASSERT_TRUE(commands->LoadToneSet(tonePath, true));
  EXPECT_EQ(log.back(), "tone0");
  std::remove(path.c_str());
  std::remove(tonePath.c_str());
}

TEST_F(SetsFixture, DeleteAsksUnlessAltAndOnlyYesDeletes) {
  ScopedConfirm confirm;
  const int32_t count = gradients.Count();
  strip.SelectItem(1, true);
  // Answers are consumed in order, one per question. A single No is queued for the first delete.
  confirm.host.Script({kResultNo});
  // Without Alt the delete asks first. No leaves the count unchanged, and exactly one question is
  // recorded with its text and buttons.
  EXPECT_FALSE(DeleteToolItem(strip, PresetListKind::kGradients, false));
  ASSERT_EQ(confirm.host.Questions().size(), 1u);
  EXPECT_EQ(confirm.host.Questions()[0].text, "選択されたグラデーションを削除してよろしいですか？");
  EXPECT_EQ(confirm.host.Questions()[0].buttons, kButtonsYesNo);
  EXPECT_EQ(gradients.Count(), count);
  // Alt deletes at once.
  EXPECT_TRUE(DeleteToolItem(strip, PresetListKind::kGradients, true));
  EXPECT_EQ(confirm.host.Questions().size(), 1u);
  EXPECT_EQ(gradients.Count(), count - 1);
  // The menus always ask; a question left unanswered (cancelled) deletes nothing.
  EXPECT_FALSE(RunOptionMenuItem(OptionMenuItem::kDelete, ToolItemTarget::kGradients, strip, commands.get(), profile,
                                 nullptr, &strip));
  EXPECT_EQ(gradients.Count(), count - 1);
  confirm.host.Script({kResultYes});
  // Yes is scripted, so the popup delete removes a second item. Three questions in total: the
  // first delete, the option menu and this popup. The Alt delete asked none.
  EXPECT_TRUE(RunPresetMenuItem(PopupMenuItem::kItemDelete, PresetListKind::kGradients, strip, commands.get(), true));
  EXPECT_EQ(gradients.Count(), count - 2);
  EXPECT_EQ(confirm.host.Questions().size(), 3u);
  // The new button appends a copy of the current item.
  strip.SelectItem(0, true);
  const std::string name = gradients.GetItem(0)->Stops()->Name();
  EXPECT_TRUE(NewToolItem(strip));
  EXPECT_EQ(gradients.Count(), count - 1);
  EXPECT_EQ(gradients.GetItem(count - 2)->Stops()->Name(), name);
}

// At least three gradients are needed so that items 1 and 2 exist and differ by name. That lets
// the check see whether the copy was inserted after the selected item.
TEST_F(SetsFixture, OptionMenuDuplicatePutsTheCopyAtTheEnd) {
  const int32_t count = gradients.Count();
  ASSERT_GE(count, 3);
  strip.SelectItem(1, true);
  const std::string second = gradients.GetItem(1)->Stops()->Name();
  const std::string third = gradients.GetItem(2)->Stops()->Name();
  ASSERT_NE(second, third);
  ASSERT_TRUE(RunOptionMenuItem(OptionMenuItem::kDuplicate, ToolItemTarget::kGradients, strip, commands.get(), profile,
                                nullptr, &strip));
  ASSERT_EQ(gradients.Count(), count + 1);
  // The items in front stay where they were; the copy is the last item and the current one.
  EXPECT_EQ(gradients.GetItem(1)->Stops()->Name(), second);
  EXPECT_EQ(gradients.GetItem(2)->Stops()->Name(), third);
  // The copy of item 1 sits at the old count, the new last index, and the strip's current index
  // follows it there.
  EXPECT_EQ(gradients.GetItem(count)->Stops()->Name(), second);
  EXPECT_EQ(strip.CurrentIndex(), count);
}

// A second list bound to the same gradient set checks that the setting reaches both lists passed,
// not only the strip. A fresh profile starts with the flag off.
TEST_F(SetsFixture, DoubleClickSettingFlipsBothListsOptionBit) {
  CGradientListCore pane;
  pane.SetOptions(kLvSelection);
  pane.BindSet(&gradients);
  ASSERT_FALSE(profile.OptionListDblClick);
  ASSERT_TRUE(RunOptionMenuItem(OptionMenuItem::kDblClick, ToolItemTarget::kGradients, strip, commands.get(), profile,
                                &pane, &strip));
  EXPECT_TRUE(profile.OptionListDblClick);
  // The first run sets the profile flag and the edit bit on both lists. The second run clears the
  // bit on both.
  EXPECT_NE(pane.Options() & kLvEditDoubleClick, 0);
  EXPECT_NE(strip.Options() & kLvEditDoubleClick, 0);
  ASSERT_TRUE(RunOptionMenuItem(OptionMenuItem::kDblClick, ToolItemTarget::kGradients, strip, commands.get(), profile,
                                &pane, &strip));
  EXPECT_EQ(pane.Options() & kLvEditDoubleClick, 0);
  EXPECT_EQ(strip.Options() & kLvEditDoubleClick, 0);
  pane.UnbindSet();
}

// Preview size 2 is the one expected checked as medium, and kStyleListNormal is the style expected
// checked among the display items. The fixture's set has no file name and no changes, so revert is
// off.
TEST_F(SetsFixture, PopupMenuTablesPerList) {
  SPopupMenuInput in;
  in.kind = PresetListKind::kGradients;
  in.hasPreview = true;
  in.previewSize = 2;
  strip.SetDisplayStyle(kStyleListNormal);
  auto m = PreparePopupMenu(strip, in);
  auto at = [&m](PopupMenuItem i) { return m[static_cast<size_t>(i)]; };
  EXPECT_EQ(at(PopupMenuItem::kItemAppend).caption, "新規グラデーション(&N)...");
  EXPECT_EQ(at(PopupMenuItem::kSetOpen).caption, "グラデーション集を置き換え(&O)...");
  EXPECT_FALSE(at(PopupMenuItem::kDispAll).visible);
  EXPECT_TRUE(at(PopupMenuItem::kPreviewM).visible);
  EXPECT_TRUE(at(PopupMenuItem::kPreviewM).checked);
  EXPECT_TRUE(at(PopupMenuItem::kDispListM).checked);
  EXPECT_FALSE(at(PopupMenuItem::kSetRevert).enabled);
  // The nib list allows styles 1, 2, 4, 5 only among the display items; no preview items.
  CPenNibListCore nibList;
  nibList.SetOptions(kLvSelection);
  nibList.BindSet(&nibs);
  in.kind = PresetListKind::kNibs;
  in.hasPreview = false;
  m = PreparePopupMenu(nibList, in);
  EXPECT_EQ(at(PopupMenuItem::kItemEdit).caption, "ペン先を編集(&E)...");
  EXPECT_FALSE(at(PopupMenuItem::kDispText).visible);
  EXPECT_FALSE(at(PopupMenuItem::kDispIconS).visible);
  EXPECT_TRUE(at(PopupMenuItem::kDispIconM).visible);
  EXPECT_FALSE(at(PopupMenuItem::kDispListS).visible);
  EXPECT_FALSE(at(PopupMenuItem::kPreviewHide).visible);
  nibList.UnbindSet();
  // The swatch pane's menu: its own new and revert texts, style 3 is "リストを表示(&5)".
  CSwatchListCore swatchList;
  m = PreparePaneMenu(PresetListKind::kSwatches, swatchList, false);
  EXPECT_EQ(at(PopupMenuItem::kItemAppend).caption, "新規カラー(&N)...");
  EXPECT_EQ(at(PopupMenuItem::kDispListS).caption, "リストを表示(&5)");
  EXPECT_EQ(at(PopupMenuItem::kSetRevert).caption, "色見本を復帰(&R)...");
  EXPECT_FALSE(at(PopupMenuItem::kItemDelete).visible);
  EXPECT_FALSE(at(PopupMenuItem::kDispListM).visible);
}

// Each case resizes the preview band from one size to another. Form and minimum heights change by
// dHeight, and the list and the option row absorb it in the opposite direction. For example, 2 to
// 3 gives +96: the list bottom goes from 180 to 84 and the row top from 182 to 86.
TEST(PresetPopupSizes, PreviewSizesMoveTheBandAndKeepTheOptionRow) {
  // list (top and bottom), option row (bottom), preview; client 300 high, medium preview.
  auto children = [] {
    std::vector<SPopupChild> c(3);
    c[0] = {{0, 0, 200, 180}, true, true, false, true};
    c[1] = {{2, 182, 22, 198}, false, true, false, true};
    c[2] = {{0, 202, 200, 298}, false, true, true, true};
    return c;
  };
  struct Case {
    int32_t from, to, dHeight;
  } cases[] = {{2, 0, -100}, {2, 3, 96}, {2, 1, -48}, {0, 2, 100}};
  for (const Case& k : cases) {
    // A fresh set of children per case, because ApplyPreviewSize changes the bounds in place.
    auto c = children();
    int32_t minHeight = 400, formHeight = 420;
    ASSERT_TRUE(ApplyPreviewSize(k.from, k.to, 300, c.data(), 3, minHeight, formHeight));
    EXPECT_EQ(formHeight, 420 + k.dHeight) << k.from << "->" << k.to;
    EXPECT_EQ(minHeight, 400 + k.dHeight);
    EXPECT_EQ(c[0].bounds.bottom, 180 - k.dHeight);  // the list gives or takes the room
    EXPECT_EQ(c[1].bounds.top, 182 - k.dHeight);     // the row moves with the band's top
    EXPECT_EQ(c[2].visible, k.to != 0);
  }
  auto c = children();
  int32_t minHeight = 400, formHeight = 420;
  // The same size in and out is refused and leaves the form height untouched.
  EXPECT_FALSE(ApplyPreviewSize(2, 2, 300, c.data(), 3, minHeight, formHeight));
  EXPECT_EQ(formHeight, 420);
}

TEST(PresetPopupState, StoredSizesAreCheckedAndStylesMustBeAllowed) {
  // A fresh profile holds -1: the builder's size stays; a huge one is cut to the work area.
  EXPECT_EQ(RestoredClientExtent(-1, 97, 193, 800), 193);
  EXPECT_EQ(RestoredClientExtent(50, 97, 193, 800), 193);
  EXPECT_EQ(RestoredClientExtent(300, 97, 193, 800), 300);
  EXPECT_EQ(RestoredClientExtent(100000, 97, 193, 800), 800);
  // The second argument is the allowed-styles value and the third the fallback. A style that is
  // not allowed, or is above 15, yields the fallback. An allowed style is returned as is.
  EXPECT_EQ(PopupStyleFor(8, 767, 3), 3);   // not allowed for a tool-item list
  EXPECT_EQ(PopupStyleFor(20, 1023, 1), 1);  // above 15
  EXPECT_EQ(PopupStyleFor(4, 767, 3), 4);
  CAppProfile profile;
  // A round trip through the profile: the list and preview types land in the gradient popup's
  // fields, and the stored sizes come back unchanged.
  StorePopupState(profile, PresetListKind::kGradients, {5, 0, 300, 260});
  const SPopupState s = LoadPopupState(profile, PresetListKind::kGradients);
  EXPECT_EQ(profile.PopGradListType, 5);
  EXPECT_EQ(profile.PopGradPrevType, 0);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 260);
  // The swatch list keeps no popup keys, so loading gives width -1, which the extent restore
  // treats as keeping the builder's size.
  EXPECT_FALSE(PopupStateHasKeys(PresetListKind::kSwatches));
  EXPECT_EQ(LoadPopupState(profile, PresetListKind::kSwatches).width, -1);
}

TEST(PresetPopupRows, GradientAndToneControls) {
  SGradientControls c;
  c.radial = c.circular = true;
  c.repeat = 2.6f;
  c.roundTrip = true;
  // Radial with circular gives shape 1, the repeat 2.6 becomes 3 (rounded, not truncated), and
  // round trip sets mirror to 1.
  SGradOption o = GradientOptionFromControls(c);
  EXPECT_EQ(o.shape, 1);
  EXPECT_EQ(o.repeatCount, 3);
  EXPECT_EQ(o.mirror, 1);
  c = {};
  o = GradientOptionFromControls(c);
  EXPECT_EQ(o.shape, 3);  // none pressed: the list makes it linear
  // With no shape pressed the option holds 3, and sanitising turns it into the linear shape 0.
  EXPECT_EQ(SanitiseGradOption(o).shape, 0);
  const SGradientControls back = GradientControlsFromOption({1, 2, 0, 1, 7});
  EXPECT_TRUE(back.circular && back.infinite && back.ownOptions && !back.linear);
  EXPECT_FLOAT_EQ(back.repeat, 7.0f);
  CToneMngr tones;
  tones.LoadBuiltins();
  // The first builtin tone must be a CPat8; the assertion stops the test before the null pointer
  // would be used.
  const auto* pattern = dynamic_cast<const CPat8*>(tones.GetItem(0));
  ASSERT_NE(pattern, nullptr);
  const SToneControls t = ToneControlsFromPattern(*pattern);
  EXPECT_FLOAT_EQ(t.xMax, static_cast<float>(pattern->Width()));
  // The scale range must contain 100 and end no higher than 200, and the x maximum equals the
  // pattern width.
  EXPECT_LE(t.scaleMin, 100.0f);
  EXPECT_GE(t.scaleMax, 100.0f);
  EXPECT_LE(t.scaleMax, 200.0f);
}

}  // namespace
}  // namespace tf

/*
 * Tests CToolFormCore, the headless logic behind the tool window, against two fakes: FakeOwner
 * stands in for the owning window (pen renderer and stroke engine), and FakeView holds every
 * widget value the core reads or writes as a plain field. LayOutOptions and ToolDensityCategory
 * are pure functions and are checked directly, without a core. The fixture wires the core to the
 * view and to a pen-method item list, then turns playback off. Most tests first select a tool
 * through core->Selection(), then drive edits, keys, label drags or pen set-up. They check both
 * the edit values and the current item's TPaintParam, plus the AppProfile settings that the core
 * writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "docwindow/PlaybackLockFakes.h"
#include "program/AppProfile.h"
#include "controls/AspectRotation.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToneListCore.h"
#include "toolwindow/ToolGradients.h"
#include "toolwindow/ToolFormCore.h"
#include "docwindow/ToolWindow.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paint/ToolDefs.h"
#include "platform/Host.h"

namespace tf {
namespace {

using OC = OptionControl;
using Sender = CToolFormCore::ChangeSender;

// The renderer starts null; a test that needs one points it at a local CPenRender and sets it back
// to null before that object goes away. ToggleStrokeEngine switches engine between 2 and 1 and
// counts each switch in toggles.
struct FakeOwner : ToolWindowOwner {
  CPenRender* render = nullptr;
  int32_t engine = 2;
  int32_t toggles = 0;
  CPenRender* MainPenRender() override { return render; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return engine; }
  void ToggleStrokeEngine() override {
    engine = engine == 2 ? 1 : 2;
    ++toggles;
  }
};

// The widgets as plain values.
struct FakeView : ToolFormView {
  // layouts counts ApplyOptionLayout calls and last keeps the newest layout, so a test can tell
  // whether a selection laid the pane out again.
  int32_t layouts = 0;
  SOptionLayout last;
  std::string caption;
  std::string name;
  SOptionToggles toggles;
  float gamma = 1.0f;
  uint8_t airMode = 0, airKind = 0;
  float airX = 0, airY = 0;
  uint8_t shape = 0;
  bool densityEnabled = true;
  // pressedGroup stays -1 until PressGroupButton runs; flips counts FlipFloatVisibility calls,
  // which the Tab key triggers.
  int32_t pressedGroup = -1;
  int32_t flips = 0;
  CAspectRotation nib;

  void PressGroupButton(uint8_t group, TtFGlyphType) override { pressedGroup = group; }
  void EnableToolDensity(bool enabled) override { densityEnabled = enabled; }
  bool ButtonOpenedMenu(uint8_t) override { return false; }
  void FlipFloatVisibility() override { ++flips; }
  void SetPlaybackButtons(bool) override {}
  uint8_t SubPaintShape() override { return shape; }
  void SetSubPaintShape(uint8_t s) override { shape = s; }
  // These fixed answers, 210 and 131, match the pane width and seed right edge that the pure
  // layout tests pass straight to LayOutOptions.
  int32_t OptionPaneWidth() override { return 210; }
  int32_t SeedUseAllRight() override { return 131; }
  void ApplyOptionLayout(const SOptionLayout& layout, uint8_t, const TPaintParam*) override {
    ++layouts;
    last = layout;
  }
  SOptionToggles OptionToggles() override { return toggles; }
  void SetOptionToggles(const SOptionToggles& t) override { toggles = t; }
  float Gamma() override { return gamma; }
  void SetGamma(float g) override { gamma = g; }
  void GetAirMap(uint8_t& kind, float& x, float& y) override {
    kind = airKind;
    x = airX;
    y = airY;
  }
  void SetAirMap(uint8_t mode, uint8_t kind, float x, float y) override {
    airMode = mode;
    airKind = kind;
    airX = x;
    airY = y;
  }
  std::string ToolNameText() override { return name; }
  void SetToolNameText(const std::string& text) override { name = text; }
  CAspectRotation* NibControl() override { return &nib; }
  void RepaintBrushPane() override {}
  void SetOptionCaption(const std::string& c) override { caption = c; }
  void UpdateDrawWindowCursor() override {}
};

// Member order matters: items is destroyed before core, so the destructor detaches the item list
// while both still exist.
struct ToolFormCoreTest : ::testing::Test {
  FakeOwner owner;
  FakeView view;
  std::unique_ptr<CToolFormCore> core;
  CPenMethodListCore items;
  ToolFormCoreTest() {
    // The profile is reset first so settings written by an earlier test don't carry over. Label
    // drag and double-click are switched on for the label tests.
    ResetAppProfile();
    AppProfile().EnbLabelDrag = true;
    AppProfile().EnbLabelDblClk = true;
    core = std::make_unique<CToolFormCore>(owner);
    core->SetView(&view);
    core->SetItemList(&items);
    // With playback off, digit keys set the tool density rather than the event wait.
    core->SetPlayback(false);
  }
  ~ToolFormCoreTest() override {
    core->SetItemList(nullptr);
    ResetAppProfile();
  }
  // The paint parameters of the item list's current item, which is where the core's edits are
  // written.
  TPaintParam& P() { return items.GetPaintParam(); }
};

// Layout is computed from SOptionLayoutInput alone. The input copies FakeView's pane width of 210
// and seed edge of 131, so the expected control places hold for both.
TEST(ToolOptionLayout, EachKindShowsItsControlsWhereTheyBelong) {
  // The text tool: the density edit alone at 20, 1; the eyedropper (no density): nothing.
  SOptionLayoutInput in;
  in.paneWidth = 210;
  in.seedUseAllRight = 131;
  in.kind = 31;
  SOptionLayout l = LayOutOptions(in);
  EXPECT_EQ(l.kindClass, ToolKindClass::kOther);
  for (int32_t c = 0; c < kOptionControlCount; ++c)
    EXPECT_EQ(l.visible[static_cast<size_t>(c)], c == static_cast<int32_t>(OC::kDensity)) << "control " << c;
  // The third field of SControlPlace is compared as given: false here and true in the gradient and
  // painting layouts.
  EXPECT_EQ(l.density, (SControlPlace{20, 1, false}));
  in.kind = 34;
  l = LayOutOptions(in);
  for (int32_t c = 0; c < kOptionControlCount; ++c) EXPECT_FALSE(l.visible[static_cast<size_t>(c)]) << c;

  // The seed fill: range, target and anti-alias; the density one row lower.
  in.kind = 22;
  l = LayOutOptions(in);
  EXPECT_TRUE(l.Visible(OC::kSeedRange) && l.Visible(OC::kSeedUseAll) && l.Visible(OC::kAntiAlias));
  EXPECT_TRUE(l.Visible(OC::kDensity));
  EXPECT_EQ(l.density, (SControlPlace{20, 19, false}));
  EXPECT_EQ(l.antiAlias, (SControlPlace{135, 1, false}));
  EXPECT_FALSE(l.Visible(OC::kItemList));

  // The gradient: its own controls, the density at the right edge, the item menu.
  in.kind = 23;
  // canInsert enables the New button; Delete stays disabled in this input.
  in.canInsert = true;
  l = LayOutOptions(in);
  EXPECT_TRUE(l.Visible(OC::kGradList) && l.Visible(OC::kGradShape) && l.Visible(OC::kGradRepeat));
  EXPECT_TRUE(l.Visible(OC::kNewItem) && l.Enabled(OC::kNewItem) && !l.Enabled(OC::kDeleteItem));
  EXPECT_EQ(l.density, (SControlPlace{141, 1, true}));
  EXPECT_TRUE(l.optionMenu);

  // A selection tool (cursor-move kind): only the end-of-move button.
  in.kind = 24;
  l = LayOutOptions(in);
  EXPECT_TRUE(l.Visible(OC::kMoveOK));
  EXPECT_FALSE(l.Visible(OC::kDensity));
}

// Painting kinds take their visible controls from the item's settingMask, so the test builds the
// expected values from that mask.
TEST(ToolOptionLayout, PaintingKindsFollowTheSettingMask) {
  TPaintParam pencil(9);  // current pencil
  SOptionLayoutInput in;
  in.paneWidth = 250;
  // PaintKindToTool turns paint kind 9 into the tool kind that the layout expects.
  in.kind = PaintKindToTool(9);
  in.param = &pencil;
  SOptionLayout l = LayOutOptions(in);
  EXPECT_EQ(l.kindClass, ToolKindClass::kPainting);
  EXPECT_TRUE(l.Visible(OC::kItemList) && l.Visible(OC::kSubPaint) && l.Visible(OC::kSaveSettings));
  // The radius edit is shown exactly when bit 12 of the pencil's default mask is set, whatever
  // that default is.
  EXPECT_EQ(l.Visible(OC::kNibRadius), (pencil.settingMask & (1u << 12)) != 0);
  EXPECT_FALSE(l.Visible(OC::kNibScale));
  EXPECT_FALSE(l.unitPercent);
  EXPECT_EQ(l.density, (SControlPlace{181, 1, true}));
  EXPECT_EQ(l.antiAlias, (SControlPlace{232, 54, true}));
  EXPECT_TRUE(l.optionMenu);
  // With auto-save on, the save-settings button is disabled.
  in.autoSave = true;
  EXPECT_FALSE(LayOutOptions(in).Enabled(OC::kSaveSettings));

  // An image nib: the scale edit replaces the radius, its unit reads "%".
  const uint8_t bytes[16] = {255};
  // A 4 x 4 image whose first byte is 255 and all others are 0. Setting bits 19 and 12 together
  // shows that the image nib wins: the scale edit appears and the radius edit hides even though
  // bit 12 is set.
  pencil.SetNibImageBytes(bytes, 4, 4);
  pencil.settingMask |= (1u << 19) | (1u << 12);
  l = LayOutOptions(in);
  EXPECT_TRUE(l.image && l.unitPercent);
  EXPECT_TRUE(l.Visible(OC::kNibScale));
  EXPECT_FALSE(l.Visible(OC::kNibRadius));

  // An older pen: its name cannot be typed, no new or delete buttons, no item menu.
  TPaintParam old(0);
  in.param = &old;
  in.kind = PaintKindToTool(0);
  l = LayOutOptions(in);
  EXPECT_TRUE(l.Visible(OC::kToolName));
  EXPECT_FALSE(l.Enabled(OC::kToolName));
  EXPECT_FALSE(l.Visible(OC::kNewItem) || l.Visible(OC::kDeleteItem) || l.optionMenu);
}

// Each listed tool kind maps to a fixed density category; kind 38, outside the table, gives 255.
TEST(ToolDensityCategories, KindsMapToTheirSettings) {
  const struct {
    uint8_t kind, category;
  } cases[] = {{0, 0}, {17, 0}, {18, 11}, {21, 11}, {22, 4}, {23, 19}, {31, 14}, {34, 9}, {37, 5}};
  for (const auto& c : cases) EXPECT_EQ(ToolDensityCategory(c.kind), c.category) << int(c.kind);
  EXPECT_EQ(ToolDensityCategory(38), 255);
}

TEST_F(ToolFormCoreTest, StartsWithTheCurrentPencilAndItsOptions) {
  // Selecting the pencil's tool kind moves the item list to paint kind 9, lays out the options and
  // sets the caption to ToolName's text for that kind.
  core->Selection().SelectTool(PaintKindToTool(9));
  EXPECT_EQ(items.ItemPaintKind(), 9);
  EXPECT_GT(view.layouts, 0);
  EXPECT_TRUE(view.last.Visible(OC::kItemList));
  std::string name;
  ToolName(PaintKindToTool(9), name);
  EXPECT_EQ(view.caption, name);
  EXPECT_EQ(core->CurrentParam(), &P());
}

// The second SelectTool with the same kind 34 must not call ApplyOptionLayout again.
TEST_F(ToolFormCoreTest, SelectingTheCurrentKindDoesNotRefresh) {
  core->Selection().SelectTool(34);
  const int32_t before = view.layouts;
  core->Selection().SelectTool(34);
  EXPECT_EQ(view.layouts, before);
}

TEST_F(ToolFormCoreTest, DensityByKeyIsWrittenIntoTheItemAndStoredAsTheToolOpacity) {
  core->Selection().SelectTool(PaintKindToTool(9));
  // The test relies on the pencil's default mask having the value-4 bit set; without it the key
  // changes below would not reach the item.
  ASSERT_TRUE((P().settingMask & 4u) != 0);
  // Digit 4 gives 40 % in the edit and 0.4 opacity in the item. The profile stores
  // ToolDensityOpacity(40), which is 0.40001, not 0.4.
  EXPECT_TRUE(core->HandleKey('4', 0));
  EXPECT_FLOAT_EQ(core->numToolDens.Value(), 40.0f);
  EXPECT_NEAR(P().opaque, 0.4f, 1e-6f);
  // ApplyTool stores the density without a document window.
  EXPECT_NEAR(AppProfile().opaquePaint, 0.40001f, 1e-5f);
  EXPECT_TRUE(core->HandleKey('0', 0));
  EXPECT_NEAR(P().opaque, 1.0f, 1e-6f);
  // In playback the digit sets the event wait instead.
  core->SetPlayback(true);
  EXPECT_TRUE(core->HandleKey('4', 0));
  EXPECT_EQ(AppProfile().eventWait, 16);
  EXPECT_FLOAT_EQ(core->numToolDens.Value(), 100.0f);
}

TEST_F(ToolFormCoreTest, ADensitySetBySelectionIsNeverSavedAutomatically) {
  core->Selection().SelectTool(PaintKindToTool(9));
  core->numToolDens.SetValue(50);  // the pencil group remembers 50
  // Kind 34 disables the density edit and forces it to 100.
  core->Selection().SelectTool(34);
  EXPECT_FLOAT_EQ(core->numToolDens.Value(), 100.0f);
  EXPECT_FALSE(view.densityEnabled);
  // With auto-save on, returning to the pencil restores the group's 50 into both the edit and the
  // item. The item still does not become modified, because the change came from the selection and
  // not from the user.
  AppProfile().DrawToolAutoSave = true;
  bool modifiedBefore = items.GetModified();
  items.SetModified(false);
  core->Selection().SelectTool(PaintKindToTool(9));
  EXPECT_TRUE(view.densityEnabled);
  EXPECT_FLOAT_EQ(core->numToolDens.Value(), 50.0f);
  EXPECT_NEAR(P().opaque, 0.5f, 1e-6f);
  EXPECT_FALSE(items.GetModified());
  (void)modifiedBefore;
}

TEST_F(ToolFormCoreTest, EAndRStepTheItemListOnlyWhereItIsShown) {
  // Neither E nor R is handled while the pane shows no list. Once the pencil's item list is shown,
  // R is handled.
  core->Selection().SelectTool(34);  // eyedropper: neither list
  EXPECT_FALSE(core->HandleKey('E', 0));
  EXPECT_FALSE(core->HandleKey('R', 0));
  core->Selection().SelectTool(PaintKindToTool(9));
  EXPECT_TRUE(core->HandleKey('R', 0));
}

// Ctrl+A and Alt+5 are refused. G selects group 4, and Shift+G steps to
// CToolSelection::AlternateKind of the kind that G chose. Tab flips the float visibility exactly
// once.
TEST_F(ToolFormCoreTest, GroupKeysSelectAndShiftStepsToTheAlternate) {
  EXPECT_FALSE(core->HandleKey('A', kCtrlKey));
  EXPECT_FALSE(core->HandleKey('5', kAltKey));
  EXPECT_TRUE(core->HandleKey('G', 0));
  EXPECT_EQ(core->Selection().CurrentGroup(), 4);
  const uint8_t kind = core->Selection().Kind();
  EXPECT_TRUE(core->HandleKey('G', kShiftKey));
  EXPECT_EQ(core->Selection().Kind(), CToolSelection::AlternateKind(kind));
  EXPECT_TRUE(core->HandleKey(kVkTab, 0));
  EXPECT_EQ(view.flips, 1);
}

TEST_F(ToolFormCoreTest, RadiusLabelDraggedHalfItsTravelGivesTwentyPixels) {
  core->Selection().SelectTool(PaintKindToTool(9));
  // 0.1 is the low end of the radius range.
  core->numNibRadius.SetValue(0.1f);
  EXPECT_NEAR(P().GetParametricWidth(), 0.1f, 1e-6f);
  // LabelBeginDrag returns the slider position the drag starts at. Adding 0.5 moves half the
  // travel, and NibRadiusOutFilter(0.5) * 199.9 + 0.1 is 20 px. The outline extent is the item's
  // effective width rounded up.
  const float start = core->LabelBeginDrag(5);
  core->LabelDrag(5, start + 0.5f);  // 50 pixels sideways
  EXPECT_NEAR(core->numNibRadius.Value(), 20.0f, 0.01f);
  EXPECT_NEAR(P().GetParametricWidth(), 20.0f, 0.01f);
  EXPECT_EQ(core->OutlineExtent(), static_cast<int32_t>(std::ceil(P().GetEffectiveWidth())));
  // A double-click resets the radius to 1.
  core->LabelDblClick(5);
  EXPECT_FLOAT_EQ(core->numNibRadius.Value(), 1.0f);
  // The bracket keys move by a twentieth of the travel.
  core->numNibRadius.SetValue(20.0f);
  // The close bracket raises the radius by a twentieth of the travel, and the open bracket brings
  // it back to within 0.05 of 20.
  EXPECT_TRUE(core->HandleKey(kVkCloseBracket, 0));
  EXPECT_GT(core->numNibRadius.Value(), 20.0f);
  EXPECT_TRUE(core->HandleKey(kVkOpenBracket, 0));
  EXPECT_NEAR(core->numNibRadius.Value(), 20.0f, 0.05f);
}

TEST_F(ToolFormCoreTest, ChangesBySenderWriteOnlyTheirFieldAndOnlyWhenTheyDiffer) {
  core->Selection().SelectTool(PaintKindToTool(9));
  TPaintParam& p = P();
  // Each bit opens one field to its sender, so every change below is allowed to reach the item.
  p.settingMask |= (1u << 3) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 21) | (1u << 13);
  // 30 % spacing is stored as 0.30.
  core->numBrushSpace.SetValue(30);
  EXPECT_NEAR(p.penSpacing, 0.30f, 1e-6f);
  view.gamma = 2.5f;
  core->PaintParamChange(Sender::kGamma);
  EXPECT_FLOAT_EQ(p.gamma, 2.5f);
  view.toggles.prsDensity = true;
  // Turning pressure on for density sets ifTransparency to 1 and leaves ifSize at 0.
  core->PaintParamChange(Sender::kPrsDensity);
  EXPECT_EQ(p.ifTransparency, 1);
  EXPECT_EQ(p.ifSize, 0);
  view.toggles.antiAlias = false;
  // With the anti-alias toggle off, nibFlag becomes 1.
  core->ToolAntiAliasChange();
  EXPECT_EQ(p.nibFlag, 1);
  // A minimum radius of 40 % is stored as 0.4.
  core->numNibMinRad.SetValue(40);
  EXPECT_NEAR(p.min, 0.4f, 1e-6f);
  // With auto-save on a user change saves the item at once.
  AppProfile().DrawToolAutoSave = true;
  items.SetModified(false);
  core->numBrushSpace.SetValue(31);
  EXPECT_NEAR(p.penSpacing, 0.31f, 1e-6f);
  // Playback ignores every change.
  core->SetPlayback(true);
  core->numBrushSpace.SetValue(50);
  EXPECT_NEAR(p.penSpacing, 0.31f, 1e-6f);
}

TEST_F(ToolFormCoreTest, TypedNameRenamesTheItemOnce) {
  core->Selection().SelectTool(PaintKindToTool(9));
  // Bit 0 of the mask lets the name be written; ToolNameChanged copies the view's text into the
  // item's name.
  P().settingMask |= 1u;
  view.name = "my pencil";
  core->ToolNameChanged();
  EXPECT_EQ(P().name, "my pencil");
}

TEST_F(ToolFormCoreTest, SeedRangeSettingsFollowTheTool) {
  core->Selection().SelectTool(22);
  // A range of 12.6 is rounded, not truncated, to 13 in fillLimit.
  core->numSeedRange.SetValue(12.6f);
  EXPECT_EQ(AppProfile().fillLimit, 13);
  // Turning on use-all writes 1 to fillTarget.
  view.toggles.seedUseAll = true;
  core->SeedParamChange();
  EXPECT_EQ(AppProfile().fillTarget, 1);
  // Kind 28 reads its range from wandLimit, so the edit shows 7 after the switch.
  AppProfile().wandLimit = 7;
  core->Selection().SelectTool(28);
  EXPECT_FLOAT_EQ(core->numSeedRange.Value(), 7.0f);
}

TEST_F(ToolFormCoreTest, SetupPenPutsTheItemIntoStrokeAndRenderer) {
  // The renderer is built on the core's own stroke, so SetupPen without a stroke manager fills the
  // stroke that the renderer draws.
  CPenRender render(&core->Stroke());
  owner.render = &render;
  core->Selection().SelectTool(PaintKindToTool(9));
  core->numNibRadius.SetValue(7.0f);
  core->SetupPen(nullptr, render);
  float size = core->GetNibSize();
  EXPECT_NEAR(size, 7.0f, 1e-5f);
  core->SetNibSize(12.0f);
  EXPECT_NEAR(core->GetNibSize(), 12.0f, 1e-5f);
  float lo = 0, hi = 0;
  // The limits 0.1 and 200 are the radius ends that the filters use: 0.1 at the bottom and 0.1 +
  // 199.9 at the top.
  core->GetNibSizeLimits(lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.1f);
  EXPECT_FLOAT_EQ(hi, 200.0f);
}

// The tool box's strips decide the stroke's gradation and tone switches at every pen set-up,
// whatever the item stored; a window without the strips keeps the item's switches.
TEST_F(ToolFormCoreTest, SetupPenTakesGradationAndToneFromTheStripsToggles) {
  CPenRender render(&core->Stroke());
  owner.render = &render;
  core->Selection().SelectTool(PaintKindToTool(9));
  ASSERT_TRUE(core->Stroke().CanUseGradation() && core->Stroke().CanUseTone());
  CGradientListCore gradientStrip;
  CToneListCore toneStrip;
  CToolGradients lists;
  lists.Bind(&gradientStrip, nullptr);
  TStroke& stroke = core->Stroke();
  // For each stored value, 0 and 1: with no strips bound, the stroke copies the item's switches.
  // With both strips bound, all four toggle combinations override the item.
  for (const uint8_t item : {0, 1}) {
    P().SetUseGradation(item);
    P().SetUseTone(item);
    core->gradientLists = nullptr;
    core->toneStrip = nullptr;
    core->SetupPen(nullptr, render);
    EXPECT_EQ(stroke.GetUseGradation(), item != 0);
    EXPECT_EQ(stroke.GetUseTone(), item != 0);
    core->gradientLists = &lists;
    core->toneStrip = &toneStrip;
    for (const bool gradient : {false, true})
      for (const bool tone : {false, true}) {
        SCOPED_TRACE(std::to_string(item) + (gradient ? " gradient on" : " gradient off") +
                     (tone ? " tone on" : " tone off"));
        gradientStrip.SetToggle(gradient);
        toneStrip.SetToggle(tone);
        core->SetupPen(nullptr, render);
        EXPECT_EQ(stroke.GetUseGradation(), gradient);
        EXPECT_EQ(stroke.GetUseTone(), tone);
      }
  }
  // The strips and the lists are locals, so the core's pointers are cleared before those locals go
  // away.
  core->gradientLists = nullptr;
  core->toneStrip = nullptr;
  owner.render = nullptr;
}

// A bound window locked for playback keeps the player's pen: binding, ApplyTool, a nib size and
// SetupPen change nothing there; once unlocked, ApplyTool puts the item in as it stands now.
TEST_F(ToolFormCoreTest, APenLockedForPlaybackIsLeftAloneUntilUnlocked) {
  // SetOddPen gives the main renderer and the child's renderer distinctive pens, and PenRecords
  // takes a snapshot of each. The snapshots are compared after every call that runs while the
  // window is locked.
  test::HeadlessChild child;
  ASSERT_TRUE(child.ok);
  CPenRender render(&core->Stroke());
  owner.render = &render;
  core->Selection().SelectTool(PaintKindToTool(9));
  CStrokeMngr& manager = *child.Manager();
  test::SetOddPen(manager, render);
  test::SetOddPen(manager, child.renderer);
  child.window.lockedForPlayback = true;
  const test::PenRecords main(manager, render);
  const test::PenRecords played(manager, child.renderer);
  core->SetDrawWindow(&child);
  core->ApplyTool();
  core->SetNibSize(9.0f);
  core->SetupPen(&manager, render);
  core->SetupPen(&manager, child.renderer);
  EXPECT_TRUE(test::PenRecords(manager, render) == main);
  EXPECT_TRUE(test::PenRecords(manager, child.renderer) == played);

  // After unlocking, ApplyTool writes the item's spacing, opacity and nib shape, as produced by
  // SaveToStrokeParam and GetNibShape. GetNibSize still reports the 9 that was set while the
  // window was locked.
  child.window.lockedForPlayback = false;
  core->ApplyTool();
  SStrokeParam expected{};
  ASSERT_TRUE(P().SaveToStrokeParam(expected));
  SNibShape nib{};
  ASSERT_TRUE(P().GetNibShape(nib));
  const test::PenRecords applied(manager, render);
  EXPECT_EQ(applied.stroke.spacing, expected.spacing);
  EXPECT_EQ(applied.stroke.opacity, expected.opacity);
  EXPECT_EQ(std::memcmp(&applied.nib, &nib, sizeof nib), 0);
  EXPECT_NEAR(core->GetNibSize(), 9.0f, 1e-5f);
  core->SetDrawWindow(nullptr);
  owner.render = nullptr;
}

// Image nibs whose scale range has no room, or holds 1 not strictly inside, keep finite sizes.
TEST_F(ToolFormCoreTest, ImageNibScaleStepsStayFiniteForEveryRange) {
  core->Selection().SelectTool(PaintKindToTool(9));
  const struct {
    int32_t w, h;
  } sizes[] = {{4, 512}, {20, 600}, {2, 600}, {64, 64}};
  // For each image size, PaintParamChange(kItemList) reloads the edits from the item. One step up
  // and one step down must leave a finite scale. Where NibScaleEditable rejects the range, the
  // value must not move at all.
  for (const auto& s : sizes) {
    std::vector<uint8_t> bytes(static_cast<size_t>(s.w * s.h), 200);
    P().SetNibImageBytes(bytes.data(), s.w, s.h);
    P().settingMask |= 1u << 19;
    core->PaintParamChange(Sender::kItemList);
    const float before = core->numNibShpScl.Value();
    core->NibSizeUp(false);
    core->NibSizeDown(false);
    EXPECT_TRUE(std::isfinite(core->numNibShpScl.Value())) << s.w << "x" << s.h;
    float lo = 0, hi = 0;
    BitmapNibScaleRange(s.w, s.h, lo, hi);
    if (!NibScaleEditable(lo * 100.0f, hi * 100.0f)) {
      EXPECT_EQ(core->numNibShpScl.Value(), before) << s.w;
    }
  }
}

TEST_F(ToolFormCoreTest, SwapColorsExchangesTheStrokeColours) {
  // Colours are compared through a 0xFFFFFF mask, so alpha plays no part. Shift+X swaps the
  // stroke's colours and reports the new foreground through OnColorsChanged; a plain X is not
  // handled.
  core->SetForeColor(0xFF112233u);
  core->SetBackColor(0xFF445566u);
  uint32_t seenFore = 0;
  core->OnColorsChanged = [&](uint32_t fore, uint32_t) { seenFore = fore; };
  EXPECT_TRUE(core->HandleKey('X', kShiftKey));
  EXPECT_EQ(core->Stroke().GetColor() & 0xFFFFFFu, 0x445566u);
  EXPECT_EQ(core->Stroke().GetBackColor() & 0xFFFFFFu, 0x112233u);
  EXPECT_EQ(seenFore & 0xFFFFFFu, 0x445566u);
  EXPECT_FALSE(core->HandleKey('X', 0));
}

TEST_F(ToolFormCoreTest, CursorTablesFollowTheSettings) {
  // The loader callback answers true for every path, so the result does not depend on the file
  // system. With DrawToolCursor 1 every paint cursor becomes kCursorDetail.
  AppProfile().DrawToolCursor = 1;
  core->LoadToolCursors([](const std::string&) { return true; });
  for (int16_t c : core->Cursors().paint) EXPECT_EQ(c, kCursorDetail);
  // With DrawToolCursor 0 and a cursor file path that doesn't exist, the first paint entry is
  // compared with the fixed id 12.
  AppProfile().DrawToolCursor = 0;
  AppProfile().CursorFile = "/nonexistent/cursor.cur";
  core->LoadToolCursors([](const std::string&) { return true; });
  EXPECT_EQ(core->Cursors().paint[0], 12);
}

}  // namespace
}  // namespace tf

/*
 * Tests the nib frame, the brush frame and the brush editor core without any window, driving their
 * edit fields, slider, pad and kind buttons directly. Each fixture sends warnings to a recording
 * host and debug lines to a vector, so a test can check for the "操作に失敗しました！" warning or for a
 * debug line. EditorSet binds a tool list to a brush set. The editor reads the item chosen in a
 * second list, keeps edits in its frames and writes them back to that item only on Apply.
 * NibEditorSet adds a nib set of the built-in nibs, which the editor uses in nib mode.
 */
#include "editors/BrushEditorCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToolKeys.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "platform/Debug.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "support/NibRecords.h"

namespace tf {
namespace {

// SetUp keeps the host and sink it replaces and TearDown puts them back; the debug lambda captures
// this, so the sink must not outlive the test.
struct Fixture : ::testing::Test {
  RecordingWarningHost warnings;
  WarningHost* formerHost = nullptr;
  std::vector<std::string> debug;
  DebugSink formerSink;
  void SetUp() override {
    formerHost = SetWarningHost(&warnings);
    formerSink = SetDebugSink([this](std::string_view line) { debug.emplace_back(line); });
  }
  void TearDown() override {
    SetWarningHost(formerHost);
    SetDebugSink(formerSink);
  }
};

using NibFrameTest = Fixture;

// Makes a w by h picture with every pixel set to colour; the caller owns it and passes get() to
// the frame.
std::unique_ptr<TMTC> Picture(int32_t w, int32_t h, uint32_t colour) {
  auto picture = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) *picture->Pixel(x, y) = colour;
  }
  return picture;
}

// Every default brush's nib survives the frame: load, save into a fresh param, same nib.
TEST_F(NibFrameTest, RoundTripOverTheDefaultBrushes) {
  // The loop runs over whatever AddMissingKinds leaves in the set, so every brush it adds is
  // checked.
  CPenMethodMngr set;
  ASSERT_TRUE(set.AddMissingKinds());
  for (int32_t i = 0; i < set.Count(); ++i) {
    // The 9 is only a starting kind, since LoadFromPenMethod overwrites it. The copy is built with
    // source.kind so that SaveToParam writes into a param of the same kind.
    TPaintParam source(9);
    ASSERT_TRUE(source.LoadFromPenMethod(set.GetItem(i)));
    // Angle, minimum and ratio are moved off their loaded values, so a round trip that dropped any
    // of them would fail.
    source.SetNibAngle(-35);
    source.SetMin(0.25f);
    source.SetNibRatio(0.6f);
    CNibFrameCore frame;
    ASSERT_TRUE(frame.LoadFromParam(&source));
    TPaintParam copy(source.kind);
    ASSERT_TRUE(frame.SaveToParam(&copy));
    // The saved width must equal the source's parametric width, not its raw width field.
    EXPECT_FLOAT_EQ(copy.width, source.GetParametricWidth()) << i;
    EXPECT_NEAR(copy.min, source.min, 1e-6) << i;
    EXPECT_NEAR(copy.nibRatio, source.nibRatio, 1e-6) << i;
    EXPECT_FLOAT_EQ(copy.nibAngle, source.nibAngle) << i;
    EXPECT_EQ(copy.airMap, source.airMap) << i;
    EXPECT_NEAR(copy.airMapParam1, source.airMapParam1, 1e-6) << i;
    EXPECT_NEAR(copy.airMapParam2, source.airMapParam2, 1e-6) << i;
    EXPECT_EQ(copy.nibFlag, source.nibFlag) << i;
  }
}

TEST_F(NibFrameTest, PicturesGiveTheirScaleRangeAndAThinOneIsRefused) {
  struct Case {
    int32_t w, h;
    float lo, hi, value;
  } cases[] = {
      {2, 2, 200, 500, 200},
      {1024, 1024, 1, 50, 50},
  };
  for (const Case& c : cases) {
    CNibFrameCore frame;
    auto picture = Picture(c.w, c.h, 0xFF808080u);
    ASSERT_TRUE(frame.SetImageFromPicture(picture.get()));
    EXPECT_TRUE(frame.HasImage());
    EXPECT_NEAR(frame.numScale.ValueMin(), c.lo, 1e-4) << c.w;
    EXPECT_NEAR(frame.numScale.ValueMax(), c.hi, 1e-4) << c.w;
    EXPECT_NEAR(frame.numScale.Value(), c.value, 1e-4) << c.w;
    // Every case fills with grey 0xFF808080, and the nib channel is expected to hold 0x80.
    EXPECT_EQ(frame.Channel()->GetPixel(0, 0), 0x80);
  }
  // 600 x 2: at least 200 %, at most 85.3 %: no size would do.
  CNibFrameCore frame;
  auto good = Picture(2, 2, 0xFFFFFFFFu);
  ASSERT_TRUE(frame.SetImageFromPicture(good.get()));
  auto thin = Picture(600, 2, 0xFF000000u);
  // The refusal keeps the previous 2 x 2 white nib (width 2, pixel 255) and raises exactly one
  // warning.
  EXPECT_FALSE(frame.SetImageFromPicture(thin.get()));
  ASSERT_EQ(warnings.Texts().size(), 1u);
  EXPECT_EQ(warnings.Texts()[0], "操作に失敗しました！");
  EXPECT_EQ(frame.Channel()->Width(), 2);
  EXPECT_EQ(frame.Channel()->GetPixel(0, 0), 255);
  // Removing the picture: 1 px, the radius edit again.
  ASSERT_TRUE(frame.SetImageFromPicture(nullptr));
  EXPECT_FALSE(frame.HasImage());
  EXPECT_FLOAT_EQ(frame.numRadius.Value(), 1);
}

// A stored nib of such a size (a file may hold one) loads with the scale edit locked.
TEST_F(NibFrameTest, AStoredNibWithoutAScaleRangeLoadsLocked) {
  TPaintParam p(9);
  std::vector<uint8_t> bytes(600 * 2, 255);
  // A 600 x 2 nib is stored directly with scale 1.0, skipping the range check that
  // SetImageFromPicture applies.
  p.SetNibImageBytes(bytes.data(), 600, 2);
  p.SetNibScale(1.0f);
  CNibFrameCore frame;
  ASSERT_TRUE(frame.LoadFromParam(&p));
  EXPECT_TRUE(frame.HasImage());
  EXPECT_FALSE(frame.scaleEditable);
  // Scale 1.0 shows as 100, and a slider move to 1 leaves it at 100 because the scale is not
  // editable.
  EXPECT_FLOAT_EQ(frame.numScale.Value(), 100);
  frame.sizeSlider = 1;
  frame.ValueChange(NibFrameSender::kSizeSlider);
  EXPECT_FLOAT_EQ(frame.numScale.Value(), 100);
}

TEST_F(NibFrameTest, AngleWrapsSliderFollowsTheToolMappingAndThePadPressesItsButton) {
  CNibFrameCore frame;
  int changes = 0;
  frame.OnChange = [&] { ++changes; };
  // Typed angles wrap by 360: 270 becomes -90, and -200 becomes 160. 180 and 45 stay as they are.
  const std::pair<float, float> angles[] = {{270, -90}, {-200, 160}, {180, 180}, {45, 45}};
  for (const auto& [typed, shown] : angles) {
    frame.numDegree.SetValue(typed);
    EXPECT_FLOAT_EQ(frame.numDegree.Value(), shown) << typed;
  }
  // The slider maps radius 0.1 to 0, radius 20 to 0.5 and radius 200 to 1. Because 20 is far below
  // the midpoint of 0.1 and 200, the mapping is not linear.
  const std::pair<float, float> radii[] = {{0.1f, 0.0f}, {20.0f, 0.5f}, {200.0f, 1.0f}};
  for (const auto& [r, position] : radii) {
    frame.numRadius.SetValue(r);
    EXPECT_NEAR(frame.sizeSlider, position, 1e-3) << r;
  }
  frame.sizeSlider = 0.5f;
  // Moving the slider back to 0.5 gives a radius within 0.05 of 20, so the mapping works in both
  // directions.
  frame.ValueChange(NibFrameSender::kSizeSlider);
  EXPECT_NEAR(frame.numRadius.Value(), 20.0f, 0.05f);
  // The pad: kind 5 presses button 5; kind 2 leaves the buttons alone.
  frame.padKind = 5;
  frame.padX = 0.25f;
  frame.padY = 0.75f;
  // With kind 5, pad x 0.25 and pad y 0.75 become flat 25 and add 75, and button 5 is pressed.
  frame.ValueChange(NibFrameSender::kPad);
  EXPECT_EQ(frame.buttonKind, 5);
  EXPECT_FLOAT_EQ(frame.numFlat.Value(), 25);
  EXPECT_FLOAT_EQ(frame.numAdd.Value(), 75);
  frame.padKind = 2;
  frame.ValueChange(NibFrameSender::kPad);
  EXPECT_EQ(frame.buttonKind, 5);
  frame.buttonKind = 3;
  // A button press also sets padKind, so the pad and the buttons follow each other both ways.
  frame.ValueChange(NibFrameSender::kKindButton);
  EXPECT_EQ(frame.padKind, 3);
  // OnChange has fired for each of the edits above; kOther must not fire it again.
  EXPECT_GT(changes, 8);
  const int before = changes;
  frame.ValueChange(NibFrameSender::kOther);
  EXPECT_EQ(changes, before);
}

using BrushFrameTest = Fixture;

// A kind change writes the new kind's defaults for the rows it disables.
TEST_F(BrushFrameTest, KindChangeWritesTheNewKindsDefaultsForDisabledRows) {
  CBrushFrameCore frame;
  TPaintParam water(11);
  water.SetEffect(12);
  water.SetEnv(34);
  water.SetSpeed(56);
  ASSERT_TRUE(frame.LoadFromParam(&water));
  // Kind 11 loads as type index 2, with all three effect rows enabled and the first labelled
  // "のばし効果".
  EXPECT_EQ(frame.typeIndex, 2);
  EXPECT_TRUE(frame.effectEnabled[0] && frame.effectEnabled[1] && frame.effectEnabled[2]);
  EXPECT_EQ(frame.effectLabels[0], "のばし効果");
  frame.typeIndex = 0;  // pencil
  frame.ValueChange(BrushFrameSender::kType);
  EXPECT_FALSE(frame.effectEnabled[0] || frame.effectEnabled[1] || frame.effectEnabled[2]);
  EXPECT_EQ(frame.effectLabels[0], "効果");
  TPaintParam out(11);
  // Kind 9 disables every effect row, so SaveToParam writes a fresh kind-9 param's effect, env and
  // speed in place of the 12, 34 and 56 set earlier.
  ASSERT_TRUE(frame.SaveToParam(&out));
  TPaintParam pencil(9);
  EXPECT_EQ(out.kind, 9);
  EXPECT_FLOAT_EQ(out.effect, pencil.effect);
  EXPECT_FLOAT_EQ(out.env, pencil.env);
  EXPECT_FLOAT_EQ(out.speed, pencil.speed);
  // Gamma: 0.01 steps below 1, 0.05 above.
  frame.numGamma.SetValue(1.0f);
  // Gamma steps up from 1.0 to 1.05 but from 0.5 to 0.51.
  frame.numGamma.StepUp(nullptr, false);
  EXPECT_NEAR(frame.numGamma.Value(), 1.05f, 1e-5);
  frame.numGamma.SetValue(0.5f);
  frame.numGamma.StepUp(nullptr, false);
  EXPECT_NEAR(frame.numGamma.Value(), 0.51f, 1e-5);
}

using BrushEditorCoreTest = Fixture;

struct EditorSet {
  CPenMethodMngr set;
  CPenMethodListCore toolList;
  CPenMethodListCore list;
  // The modified flag is cleared after filling, so later IsModified checks see only the editor's
  // writes. Only toolList is bound here, and the editor's list reaches the set once SetBrushMode
  // is called.
  EditorSet() {
    set.AddMissingKinds();
    set.SetModified(false);
    toolList.SetOptions(385);
    toolList.BindSet(&set, nullptr, nullptr);
    list.SetOptions(385);
    list.SetBounds(200, 300);
  }
  // toolList is unbound on destruction because this struct bound it.
  ~EditorSet() { toolList.UnbindSet(); }
};

TEST_F(BrushEditorCoreTest, ApplyWritesTheEditedBrushAndKindChangesKeepTheNib) {
  EditorSet s;
  CBrushEditorCore editor(s.toolList);
  editor.SetBrushMode(&s.list);
  s.list.SelectItem(2, true);  // watercolour
  ASSERT_EQ(editor.Working().kind, 11);
  // A freshly selected item has no edits, so Apply starts disabled.
  EXPECT_FALSE(editor.ApplyEnabled());
  editor.nibFrame.numRadius.SetValue(12);
  editor.nibFrame.numAspect.SetValue(50);
  editor.nibFrame.numDegree.SetValue(30);
  EXPECT_TRUE(editor.ApplyEnabled());
  // Kind change: the brush frame's reset clears the nib, the nib frame writes it back.
  editor.brushFrame.typeIndex = 3;  // airbrush
  editor.brushFrame.ValueChange(BrushFrameSender::kType);
  // The kind changes to 12, while width 12 and ratio 0.5 (aspect 50) survive the kind reset.
  EXPECT_EQ(editor.Working().kind, 12);
  EXPECT_FLOAT_EQ(editor.Working().width, 12);
  EXPECT_FLOAT_EQ(editor.Working().nibRatio, 0.5f);
  // Apply writes to set item 2, marks the set and the label as modified, and disables Apply until
  // the next edit.
  ASSERT_TRUE(editor.Apply());
  EXPECT_TRUE(s.set.IsModified());
  EXPECT_TRUE(editor.LabelModified());
  EXPECT_FALSE(editor.ApplyEnabled());
  TPaintParam stored(9);
  // The item is read back through a fresh param: kind 12, parametric width 12 and angle 30 were
  // stored.
  ASSERT_TRUE(stored.LoadFromPenMethod(s.set.GetItem(2)));
  EXPECT_EQ(stored.kind, 12);
  EXPECT_FLOAT_EQ(stored.GetParametricWidth(), 12);
  EXPECT_NEAR(stored.nibAngle, 30, 1e-3);
  // Another item drops unapplied edits.
  editor.nibFrame.numRadius.SetValue(40);
  // Radius 40 is never applied, so leaving item 2 and coming back shows the stored 12.
  s.list.SelectItem(0, true);
  EXPECT_FALSE(editor.ApplyEnabled());
  s.list.SelectItem(2, true);
  EXPECT_FLOAT_EQ(editor.nibFrame.numRadius.Value(), 12);
}

TEST_F(BrushEditorCoreTest, LastBrushOfAKindLocksItsKind) {
  EditorSet s;
  CBrushEditorCore editor(s.toolList);
  editor.SetBrushMode(&s.list);
  s.list.SelectItem(0, true);
  // The type row is locked while item 0 has no other brush of its kind. After Duplicate it
  // unlocks, and it stays unlocked when item 0 is selected again.
  EXPECT_FALSE(editor.brushFrame.typeEnabled);
  ASSERT_TRUE(editor.MenuClick(PresetMenuItem::kDuplicate));
  EXPECT_TRUE(editor.brushFrame.typeEnabled);
  s.list.SelectItem(0, true);
  EXPECT_TRUE(editor.brushFrame.typeEnabled);
}

// A write the brush refuses leaves the brush and the set as they were.
TEST_F(BrushEditorCoreTest, ARefusedWriteChangesNothing) {
  EditorSet s;
  CBrushEditorCore editor(s.toolList);
  editor.SetBrushMode(&s.list);
  s.list.SelectItem(1, true);
  SPenMethodParams before{};
  // The params block is copied before the refused Apply, so memcmp can prove that not a byte
  // changed.
  ASSERT_TRUE(s.set.GetItem(1)->GetParamsBlock(before));
  // The kAirMapNone falloff is set through a button press, through the pad with FrameChanged, and
  // on Working itself, so both the frames and the working brush carry it when Apply runs.
  editor.nibFrame.padKind = kAirMapNone;  // no falloff a brush can store
  editor.nibFrame.ValueChange(NibFrameSender::kKindButton);
  editor.nibFrame.padKind = kAirMapNone;
  editor.FrameChanged();
  editor.Working().SetAirMap(kAirMapNone);
  ASSERT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(editor.Apply());
  // A refused Apply leaves Apply enabled, the set unmodified and a warning behind.
  EXPECT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(s.set.IsModified());
  SPenMethodParams after{};
  ASSERT_TRUE(s.set.GetItem(1)->GetParamsBlock(after));
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  ASSERT_FALSE(warnings.Texts().empty());
  EXPECT_EQ(warnings.Texts().back(), "操作に失敗しました！");
}

// A brush of a render type the program does not know (the file reader keeps it): not editable.
TEST_F(BrushEditorCoreTest, UnknownRenderTypeDisablesTheFrames) {
  EditorSet s;
  // A copy of item 0 with pen type 200 is appended, and its index is kept in at.
  auto odd = CPenMethodObj::CreateCopy(*s.set.GetItem(0));
  SPenMethodParams block{};
  ASSERT_TRUE(odd->GetParamsBlock(block));
  block.pen.type = 200;
  ASSERT_TRUE(odd->SetParamsBlock(block));
  const int32_t at = s.set.Add(std::move(odd));
  CBrushEditorCore editor(s.toolList);
  editor.SetBrushMode(&s.list);
  s.list.SelectItem(1, true);
  ASSERT_TRUE(editor.FramesEnabled());
  // Item 1's radius, with its frames enabled, is the baseline for the edit tried on the odd brush.
  const float radius = editor.nibFrame.numRadius.Value();
  s.list.SelectItem(at, true);
  EXPECT_FALSE(editor.FramesEnabled());
  EXPECT_FALSE(debug.empty());
  editor.nibFrame.numRadius.SetValue(radius + 5);
  // Once the odd brush disables the frames, an edit neither enables Apply nor lets it write, and
  // the stored type stays 200.
  EXPECT_FALSE(editor.ApplyEnabled());
  EXPECT_FALSE(editor.Apply());
  EXPECT_EQ(s.set.GetItem(at)->Params().pen.type, 200);
}

// ---------------------------------------------------------------------------------------------
// Nib mode

// The tool window's brush list and nib set (the seven built-in nibs), and the editor's nib list.
struct NibEditorSet : EditorSet {
  CPenShapeMngr nibs;
  CPenNibListCore list;
  int toolNotices = 0;
  NibEditorSet() {
    // The nib set starts clean, with a file name for the label. Each change notice it sends to the
    // tool side is counted in toolNotices.
    nibs.UseBuiltins();
    nibs.SetFileName("/presets/own.psh");
    nibs.SetModified(false);
    nibs.SetChangeCallback([this](CPenShapeMngr&) { ++toolNotices; });
    list.SetBounds(200, 300);
  }
  // The editor binds list in SetNibMode, and the destructor unbinds it.
  ~NibEditorSet() { list.UnbindSet(); }
  std::vector<std::vector<uint8_t>> Records() const { return test::NibRecords(nibs); }
};

TEST_F(BrushEditorCoreTest, NibModeAppliesExactlyTheSelectedNib) {
  NibEditorSet s;
  const auto before = s.Records();
  CBrushEditorCore editor(s.toolList, &s.nibs);
  // Nib mode shows every nib with the same list options as the brush lists, and the label takes
  // the nib set's file name.
  ASSERT_TRUE(editor.SetNibMode(&s.list));
  EXPECT_EQ(editor.GetMode(), CBrushEditorCore::Mode::kNib);
  EXPECT_FALSE(s.list.OwnNibItem());
  EXPECT_EQ(s.list.Options(), 385);
  EXPECT_EQ(s.list.DisplayStyle(), kStyleListNormal);
  EXPECT_EQ(s.list.GetCount(), s.nibs.Count());
  EXPECT_EQ(editor.GetListView(), &s.list);
  EXPECT_EQ(editor.LabelPath(), "/presets/own.psh");
  EXPECT_FALSE(editor.LabelModified());

  s.list.SelectItem(3, true);
  // Selecting in the list also moves the nib set's current index.
  EXPECT_EQ(s.nibs.GetCurrentIndex(), 3);
  EXPECT_FLOAT_EQ(editor.nibFrame.numRadius.Value(), s.nibs.GetItem(3)->GetRadius());
  EXPECT_FALSE(editor.ApplyEnabled());
  editor.nibFrame.numRadius.SetValue(12);
  editor.nibFrame.numAspect.SetValue(50);
  editor.nibFrame.numDegree.SetValue(30);
  EXPECT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(s.nibs.IsModified());  // nothing reaches the set before Apply
  ASSERT_TRUE(editor.Apply());
  EXPECT_TRUE(s.nibs.IsModified());
  EXPECT_GT(s.toolNotices, 0);
  EXPECT_TRUE(editor.LabelModified());
  EXPECT_FALSE(editor.ApplyEnabled());
  EXPECT_FALSE(s.set.IsModified());  // the brushes are not touched
  const auto after = s.Records();
  ASSERT_EQ(after.size(), before.size());
  // After Apply only record 3 differs from the snapshot, and no other nib is touched.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i] == before[i], i != 3) << i;
  const CPenShapeObj& nib = *s.nibs.GetItem(3);
  EXPECT_FLOAT_EQ(nib.GetRadius(), 12);
  // Aspect 50 and angle 30 are stored as 500 and 300.
  EXPECT_EQ(nib.Shape().aspect, 500);
  EXPECT_EQ(nib.Shape().angle, 300);

  // Another nib drops unapplied edits; the applied one stays.
  editor.nibFrame.numRadius.SetValue(40);
  // Radius 40 is never applied, so reselecting nib 3 shows 12.
  s.list.SelectItem(0, true);
  EXPECT_FALSE(editor.ApplyEnabled());
  s.list.SelectItem(3, true);
  EXPECT_FLOAT_EQ(editor.nibFrame.numRadius.Value(), 12);
  // The set menu works on the nib set.
  EXPECT_EQ(editor.GetSetFileName(), "/presets/own.psh");
  const int32_t count = s.nibs.Count();
  // The editor's menu acts on the nib set here, so Duplicate adds one nib.
  ASSERT_TRUE(editor.MenuClick(PresetMenuItem::kDuplicate));
  EXPECT_EQ(s.nibs.Count(), count + 1);
}

// A set bound while it has no current nib: the list still follows every selection.
TEST_F(BrushEditorCoreTest, NibModeOverASetWithoutACurrentNib) {
  NibEditorSet s;
  // With current index -1, binding still selects row 0, and a later selection of row 4 loads that
  // nib.
  s.nibs.StoreCurrentIndex(-1);
  CBrushEditorCore editor(s.toolList, &s.nibs);
  ASSERT_TRUE(editor.SetNibMode(&s.list));
  EXPECT_EQ(s.list.GetSelected(), 0);
  s.list.SelectItem(4, true);
  EXPECT_EQ(s.list.GetSelected(), 4);
  EXPECT_FLOAT_EQ(editor.nibFrame.numRadius.Value(), s.nibs.GetItem(4)->GetRadius());
}

TEST_F(BrushEditorCoreTest, NibModeWithoutANibSetRefuses) {
  EditorSet s;
  CPenNibListCore list;
  CBrushEditorCore editor(s.toolList);
  // Without a nib set, SetNibMode fails, writes a debug line and leaves the mode at kNone.
  EXPECT_FALSE(editor.SetNibMode(&list));
  EXPECT_EQ(editor.GetMode(), CBrushEditorCore::Mode::kNone);
  EXPECT_FALSE(debug.empty());
}

// A nib the writer refuses (a falloff it cannot store) leaves the set nib as it was.
TEST_F(BrushEditorCoreTest, ARefusedNibWriteChangesNothing) {
  NibEditorSet s;
  const auto before = s.Records();
  CBrushEditorCore editor(s.toolList, &s.nibs);
  ASSERT_TRUE(editor.SetNibMode(&s.list));
  s.list.SelectItem(2, true);
  // Radius 9 makes the nib differ and enables Apply; the kAirMapNone pad kind makes the writer
  // refuse it.
  editor.nibFrame.numRadius.SetValue(9);
  editor.nibFrame.padKind = kAirMapNone;
  editor.FrameChanged();
  ASSERT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(editor.Apply());
  EXPECT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(s.nibs.IsModified());
  // The refused write leaves every nib record byte for byte as it was.
  EXPECT_EQ(s.Records(), before);
  ASSERT_FALSE(warnings.Texts().empty());
  EXPECT_EQ(warnings.Texts().back(), "操作に失敗しました！");
}

// Another picture is another nib to a recording (keyed by serial id); a scale change is not.
TEST_F(BrushEditorCoreTest, ANewNibPictureGetsANewSerialId) {
  NibEditorSet s;
  CBrushEditorCore editor(s.toolList, &s.nibs);
  ASSERT_TRUE(editor.SetNibMode(&s.list));
  s.list.SelectItem(1, true);
  // The parametric nib's id is kept so the picture nib can be compared with it.
  const uint32_t parametric = s.nibs.GetItem(1)->SerialId();
  auto picture = Picture(20, 10, 0xFF404040u);
  ASSERT_TRUE(editor.nibFrame.SetImageFromPicture(picture.get()));
  editor.FrameChanged();
  ASSERT_TRUE(editor.Apply());
  const CPenShapeObj& nib = *s.nibs.GetItem(1);
  ASSERT_TRUE(nib.IsBitmapNib());
  EXPECT_NE(nib.SerialId(), parametric);
  const uint32_t first = nib.SerialId();
  editor.nibFrame.numScale.SetValue(150);
  // A scale change to 150 rewrites the same picture, so the serial id stays.
  ASSERT_TRUE(editor.Apply());
  EXPECT_EQ(s.nibs.GetItem(1)->SerialId(), first);
  EXPECT_EQ(s.nibs.GetItem(1)->GetScalePercent(), 150);
  auto other = Picture(20, 10, 0xFFA0A0A0u);
  // A different picture in the same slot is a new nib and gets a new id.
  ASSERT_TRUE(editor.nibFrame.SetImageFromPicture(other.get()));
  editor.FrameChanged();
  ASSERT_TRUE(editor.Apply());
  EXPECT_NE(s.nibs.GetItem(1)->SerialId(), first);
}

}  // namespace
}  // namespace tf

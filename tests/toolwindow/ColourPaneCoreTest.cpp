// The colour pane's synchronising and the information pane's read-outs, headless.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <numbers>

#include "program/AppProfile.h"
#include "toolwindow/ColourPaneCore.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/Stroke.h"

namespace tf {
namespace {

// The pane's controls as plain cores: a twin cell, a picker that can be replaced, three numbers.
class FakeControls : public ColourPaneControls {
 public:
  // Starts with an area-slider picker of 120 x 100, the same bounds ReplacePicker gives every
  // replacement. Each change notification of the cell is counted in cellChanges.
  FakeControls() : picker(CreateColorPickerCore(kPickerAreaSlider)) {
    picker->SetBounds(120, 100);
    cell.onChange = [this] { ++cellChanges; };
  }
  CTwinColorCellCore& PaneCell() override { return cell; }
  CColorPickerCore& Picker() override { return *picker; }
  // The colour manager is taken from the old picker before the assignment destroys it, so the new
  // picker works on the same colour. The count lets a test tell a replacement from a mere space
  // change.
  void ReplacePicker(int32_t kind, int32_t space) override {
    auto next = CreateColorPickerCore(kind);
    next->SetColorManager(picker->TakeColorManager());
    next->SetColorSpace(space);
    next->SetBounds(120, 100);
    picker = std::move(next);
    ++replaced;
  }
  void PressKindButton(int32_t kind) override { pressed = kind; }
  void ShowNumbers(const SColourNumbers& n) override {
    shown = n;
    ++numberShows;
  }
  // Hands back whatever the test put in typed, so a kNumber change reads those three values.
  void ReadNumbers(float values[3]) override {
    for (int i = 0; i < 3; ++i) values[i] = typed[i];
  }

  CTwinColorCellCore cell;
  std::unique_ptr<CColorPickerCore> picker;
  SColourNumbers shown;
  float typed[3] = {0, 0, 0};
  int32_t pressed = -1;
  int32_t replaced = 0;
  int32_t numberShows = 0;
  int32_t cellChanges = 0;
};

// Keeps only the last foreground and background handed on, and counts every call.
class RecordingTarget : public ColourPaneTarget {
 public:
  void DrawingColoursChanged(uint32_t f, uint32_t b) override {
    fore = f;
    back = b;
    ++calls;
  }
  uint32_t fore = 0, back = 0;
  int32_t calls = 0;
};

// Members are built in declaration order, so controls and target exist before core takes
// references to them.
struct ColourPaneFixture : ::testing::Test {
  FakeControls controls;
  RecordingTarget target;
  CColourPaneCore core{controls, target};
};

TEST_F(ColourPaneFixture, EachSenderRunsOneSynchronisingStep) {
  core.ChangeColor(ColourSender::kStroke, 0xFF102030u, 0xFFFFFFFFu);
  EXPECT_EQ(core.SyncCount(), 1);
  EXPECT_EQ(target.fore, 0xFF102030u);
  EXPECT_EQ(target.back, 0xFFFFFFFFu);
  // The picker holds the colour without its alpha: 0xFF102030 reads back as packed RGB 0x102030.
  EXPECT_EQ(controls.picker->Color().GetPackedRGB(), 0x102030u);

  // The picker: its colour becomes the active one.
  controls.picker->Color().SetRGB(0, 1, 0);
  // SetRGB(0, 1, 0) is full green on channels from 0 to 1, which reaches the target as 0xFF00FF00.
  core.ChangeColor(ColourSender::kPicker);
  EXPECT_EQ(core.SyncCount(), 2);
  EXPECT_EQ(target.fore, 0xFF00FF00u);

  // The numbers, in an RGB space, then in HSV (degrees and percent).
  controls.picker->SetColorSpace(cpRGB);
  // In an RGB space the typed numbers are channel values from 0 to 255: 255, 0, 255 is magenta.
  controls.typed[0] = 255, controls.typed[1] = 0, controls.typed[2] = 255;
  core.ChangeColor(ColourSender::kNumber);
  EXPECT_EQ(target.fore, 0xFFFF00FFu);
  controls.picker->SetColorSpace(cpHSV);
  // In HSV the hue is in degrees and the others in percent: 240, 100, 100 is pure blue. The
  // numbers shown afterwards echo the typed hue.
  controls.typed[0] = 240, controls.typed[1] = 100, controls.typed[2] = 100;
  core.ChangeColor(ColourSender::kNumber);
  EXPECT_EQ(target.fore, 0xFF0000FFu);
  EXPECT_EQ(controls.shown.values[0], 240);
  EXPECT_EQ(core.SyncCount(), 4);

  // The pane cell: the master takes its active cell and colours.
  controls.cell.SetActiveCell(2);
  core.ChangeColor(ColourSender::kPaneCell);
  EXPECT_EQ(core.Master().ActiveCell(), 2);
  EXPECT_EQ(core.SyncCount(), 5);
  // The change notifications of the step itself are ignored (the guard).
  controls.picker->onChange = [this] { core.ChangeColor(ColourSender::kPicker); };
  core.ChangeColor(ColourSender::kStroke, 0xFF000000u, 0xFF808080u);
  EXPECT_EQ(core.SyncCount(), 6);
}

TEST_F(ColourPaneFixture, NumbersFollowTheModelOfEverySpace) {
  // Labels, ranges and values by space; the axis order changes nothing.
  struct Case {
    int32_t space;
    const char* labels[3];
    int32_t min1, max1, step1, max2;
    bool wrap;
  };
  // The RGB orders read 0 to 255 in steps of 1 without wrapping. Every hue space reads -999 to 999
  // in steps of 3 with wrapping, and its second and third numbers end at 100.
  const Case cases[] = {
      {cpRGB, {"R", "G", "B"}, 0, 255, 1, 255, false}, {cpGRB, {"R", "G", "B"}, 0, 255, 1, 255, false},
      {cpBRG, {"R", "G", "B"}, 0, 255, 1, 255, false}, {cpHSV, {"H", "S", "V"}, -999, 999, 3, 100, true},
      {cpSHV, {"H", "S", "V"}, -999, 999, 3, 100, true}, {cpVHS, {"H", "S", "V"}, -999, 999, 3, 100, true},
      {cpHSL, {"H", "S", "L"}, -999, 999, 3, 100, true}, {cpSHL, {"H", "S", "L"}, -999, 999, 3, 100, true},
      {cpLHS, {"H", "S", "L"}, -999, 999, 3, 100, true},
  };
  SColorValue orange;
  // Orange 0xFFFF8000 has R 255, G 128 and B 0. Its hue is 60 x 128 / 255, about 30.1 degrees,
  // shown as 30, and its saturation is full.
  BGRAToColorValue(0xFFFF8000u, orange);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    const SColourNumbers n = ColourNumbersFor(c.space, orange);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(n.labels[i], c.labels[i]);
    EXPECT_EQ(n.minimum1, c.min1);
    EXPECT_EQ(n.maximum1, c.max1);
    EXPECT_EQ(n.step1, c.step1);
    EXPECT_EQ(n.maximum2, c.max2);
    EXPECT_EQ(n.maximum3, c.max2);
    EXPECT_EQ(n.wrap1, c.wrap);
    // The comparison picks the three RGB orders, so their constants must sort before every hue
    // space.
    if (c.space <= cpBRG) {
      EXPECT_EQ(n.values[0], 255);
      EXPECT_EQ(n.values[1], 128);
      EXPECT_EQ(n.values[2], 0);
    } else {
      EXPECT_EQ(n.values[0], 30);  // the hue of orange in degrees
      EXPECT_EQ(n.values[1], 100);
    }
  }
}

TEST_F(ColourPaneFixture, CellExchangeSwapsAndKeepsTheMainCellActive) {
  core.ChangeColor(ColourSender::kStroke, 0xFFFF0000u, 0xFF0000FFu);
  core.SetCellExchange(true);
  // The master cell's sub colour clicked.
  core.Master().SetActiveCell(2);
  // With exchange on, clicking the sub colour swaps the pair and leaves the main cell active. Red
  // over blue becomes blue over red.
  core.ChangeColor(ColourSender::kMasterCell);
  EXPECT_EQ(core.Master().ActiveCell(), 1);
  EXPECT_EQ(target.fore, 0xFF0000FFu);
  EXPECT_EQ(target.back, 0xFFFF0000u);
  // The pane cell's: the same rule on it, the master follows.
  controls.cell.SetActiveCell(2);
  // A second swap through the pane cell brings red back to the foreground, and the master ends on
  // cell 1 as well.
  core.ChangeColor(ColourSender::kPaneCell);
  EXPECT_EQ(controls.cell.ActiveCell(), 1);
  EXPECT_EQ(core.Master().ActiveCell(), 1);
  EXPECT_EQ(target.fore, 0xFFFF0000u);
  // Without the setting the sub colour simply becomes active.
  core.SetCellExchange(false);
  controls.cell.SetActiveCell(2);
  // Without exchange only the active cell moves to 2; the foreground handed on is still red.
  core.ChangeColor(ColourSender::kPaneCell);
  EXPECT_EQ(core.Master().ActiveCell(), 2);
  EXPECT_EQ(target.fore, 0xFFFF0000u);
}

// The master can be another cell (the tool box's): changes are made in it and read from it; the
// followed setting is read at every change.
TEST_F(ColourPaneFixture, AnOutsideMasterAndAFollowedExchangeSetting) {
  CTwinColorCellCore box;
  core.SetMasterCell(&box);
  EXPECT_EQ(&core.Master(), &box);
  core.ChangeColor(ColourSender::kStroke, 0xFFFF0000u, 0xFF0000FFu);
  bool exchange = false;
  // The core keeps the pointer and reads the flag at each change, so setting exchange below takes
  // effect with no further call.
  core.FollowCellExchange(&exchange);
  box.SetActiveCell(2);
  core.ChangeColor(ColourSender::kMasterCell);
  EXPECT_EQ(controls.cell.ActiveCell(), 2) << "the pane's cell follows the master";
  // With cell 2 active the active colour is the second one given, blue.
  EXPECT_EQ(core.ActiveColourPixel(), 0xFF0000FFu);
  // Cell 1 is made active again first, so that the next selection of 2 counts as a click on the
  // sub colour.
  box.SetActiveCell(1);
  exchange = true;
  box.SetActiveCell(2);
  core.ChangeColor(ColourSender::kMasterCell);
  EXPECT_EQ(box.ActiveCell(), 1);
  EXPECT_EQ(target.fore, 0xFF0000FFu);
  EXPECT_EQ(target.back, 0xFFFF0000u);
  // A null master sends the core back to its own cell.
  core.SetMasterCell(nullptr);
  EXPECT_NE(&core.Master(), &box);
}

TEST_F(ColourPaneFixture, KindsRememberTheirSpacesAndAltCycles) {
  EXPECT_EQ(core.RememberedSpace(0), cpHSV);
  EXPECT_EQ(core.RememberedSpace(1), cpRGB);
  EXPECT_EQ(core.RememberedSpace(2), cpHSL);
  EXPECT_EQ(core.RememberedSpace(3), cpSHL);
  // The space changes while the area-slider picker shows, so returning to that kind at 742
  // restores VHS instead of its remembered default.
  core.ColourSpaceChange(cpVHS);
  core.SetPickerKind(kPickerSliders, false, false, false);  // from the menu: the button follows
  EXPECT_EQ(controls.picker->GetPickerKind(), kPickerSliders);
  EXPECT_EQ(controls.picker->ColorSpace(), cpRGB);
  EXPECT_EQ(controls.pressed, kPickerSliders);
  core.SetPickerKind(kPickerAreaSlider, true, false, false);
  EXPECT_EQ(controls.picker->ColorSpace(), cpVHS);

  // Alt-clicks on the button of the kind shown.
  struct Cycle {
    int32_t kind, from, to;
  };
  // Each entry gives the kind shown, the space it starts in and the space one Alt-click leads to.
  // For example, kind 0 wraps from LHS round to RGB.
  const Cycle cycles[] = {{0, cpLHS, cpRGB}, {0, cpRGB, cpGRB}, {2, cpHSV, cpHSL}, {2, cpHSL, cpHSV},
                          {3, cpSHV, cpVHS}, {3, cpLHS, cpSHV}, {1, cpRGB, cpHSV}, {1, cpHSL, cpRGB}};
  for (const Cycle& c : cycles) {
    // Folds kind and starting space into one number, so a failure names its case.
    SCOPED_TRACE(c.kind * 10 + c.from);
    core.SetPickerKind(c.kind, true, false, false);
    controls.picker->SetColorSpace(c.from);
    // The third argument is the Alt-click, which cycles the space exactly once.
    core.SetPickerKind(c.kind, true, true, false);
    EXPECT_EQ(controls.picker->ColorSpace(), c.to);
    // On the drop-down part, or without Alt, nothing cycles.
    core.SetPickerKind(c.kind, true, true, true);
    core.SetPickerKind(c.kind, true, false, false);
    EXPECT_EQ(controls.picker->ColorSpace(), c.to);
  }
  // A space outside a kind's cycle stays.
  EXPECT_EQ(CyclePickerSpace(kPickerCircle, cpHSV), cpHSV);
  // A sender that is no space changes nothing.
  const int32_t before = core.SyncCount();
  // 9 names no colour space, so no synchronising step runs.
  core.ColourSpaceChange(9);
  EXPECT_EQ(core.SyncCount(), before);
}

TEST(ColourPaneMenus, CaptionsAndSeparatorsByKind) {
  // Area kinds write the split between axes with a slash, and every RGB order is captioned "RGB".
  // The true flag adds an accelerator in parentheses.
  EXPECT_EQ(PickerSpaceCaption(0, cpVHS, false), "V/HS");
  EXPECT_EQ(PickerSpaceCaption(3, cpLHS, false), "L/HS");
  EXPECT_EQ(PickerSpaceCaption(1, cpGRB, false), "RGB");
  EXPECT_EQ(PickerSpaceCaption(2, cpSHL, false), "HSL");
  EXPECT_EQ(PickerSpaceCaption(0, cpHSV, true), "H/SV(&U)");
  EXPECT_EQ(PickerSpaceCaption(1, cpBRG, true), "RGB(&B)");
  auto triangle = CreateColorPickerCore(kPickerTriangle);
  // The triangle picker offers HSV but not RGB. Neither menu separator shows for it.
  const SSpaceMenu m = BuildSpaceMenu(kPickerTriangle, triangle->GetColorSpaces(), cpHSL, false);
  EXPECT_TRUE(m.items[cpHSV].visible);
  EXPECT_TRUE(m.items[cpHSL].checked);
  EXPECT_FALSE(m.items[cpRGB].visible);
  EXPECT_FALSE(m.lightnessSeparator);
  EXPECT_FALSE(m.rgbSeparator);
  const SSpaceMenu a = BuildSpaceMenu(kPickerAreaSlider, kColorSpacesAll, cpRGB, true);
  EXPECT_TRUE(a.lightnessSeparator && a.rgbSeparator);
  EXPECT_EQ(a.items[cpSHL].caption, "S/HL(&T)");
}

// Pure red foreground: the gradients' foreground stops, the stroke and the settings.
TEST(ColourPaneColours, RedReachesStopsStrokeAndSettings) {
  CGradMngr gradients;
  // Each stop's top byte names where its colour comes from: the foreground for one stop, the
  // background for the other.
  gradients.AddTwoColor(uint32_t{kSourceForeground} << 24, uint32_t{kSourceBackground} << 24);
  TStroke stroke(0);
  CAppProfile profile;
  ApplyDrawingColours(0xFFFF0000u, 0xFF0000FFu, &gradients, &stroke, &profile);
  const CColorSlotGroup* stops = gradients.GetItem(0)->Stops();
  const SColorSlot* first = stops->GetSlot(stops->FirstStop());
  const SColorSlot* last = stops->GetSlot(stops->LastStop());
  // Red low, the sources kept.
  EXPECT_EQ(first->color, 0x000000FFu);
  EXPECT_EQ(last->color, 0x01FF0000u);
  auto compact = gradients.GetItem(0)->Stops()->CreateCompactCopy();
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(compact->ColorAt(0) & 0xFFFFFFu, 0x0000FFu);
  // The stroke holds the same reversed channels with a zero top byte.
  EXPECT_EQ(stroke.GetColor(), 0x00FF0000u);
  EXPECT_EQ(stroke.GetBackColor(), 0x000000FFu);
  // The profile stores colours reversed too. ProfileColourToPixel turns 0xFF0000FF back into the
  // pixel 0xFFFF0000.
  EXPECT_EQ(profile.fgCol, 0xFF0000FFu);
  EXPECT_EQ(profile.bgCol, 0xFFFF0000u);
  EXPECT_EQ(ProfileColourToPixel(profile.fgCol), 0xFFFF0000u);
}

class FakeInfoWindow : public InfoPaneSource {
 public:
  bool ColourAtClient(int32_t x, int32_t y, uint32_t& pixel) override {
    lastX = x, lastY = y;
    pixel = colour;
    return true;
  }
  void CurrentDocPoint(float& x, float& y) override { x = docX, y = docY; }
  // The channels 0x0A, 0x14 and 0x1E are the read-outs 10, 20 and 30.
  uint32_t colour = 0xFF0A141E;
  float docX = 12.25f, docY = 7.5f;
  int32_t lastX = 0, lastY = 0;
};

TEST(InfoPane, ReadOutsByKind) {
  // A locale with a decimal comma changes nothing.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  CInfoPaneCore info;
  FakeInfoWindow window;
  info.Update(&window, 1, 10.6f, 3.2f);
  // The point 10.6, 3.2 is rounded to the nearest client pixel, 11, 3. The document point is shown
  // with one decimal.
  EXPECT_EQ(window.lastX, 11);
  EXPECT_EQ(window.lastY, 3);
  EXPECT_EQ(info.Texts().infX, "12.2");
  EXPECT_EQ(info.Texts().infY, "7.5");
  EXPECT_EQ(info.Texts().col[0], "10");
  EXPECT_EQ(info.Texts().col[1], "20");
  EXPECT_EQ(info.Texts().col[2], "30");
  EXPECT_EQ(info.Repaints(), 1);
  // The same colour again: no repaint; another alpha alone neither.
  info.Update(&window, 1, 11, 3);
  // Only the alpha changes here, and the read-outs ignore alpha, so no repaint follows. A change
  // of one in blue does repaint.
  window.colour = 0x000A141E;
  info.Update(&window, 1, 12, 3);
  EXPECT_EQ(info.Repaints(), 1);
  window.colour = 0xFF0A141F;
  info.Update(&window, 1, 12, 3);
  EXPECT_EQ(info.Repaints(), 2);

  info.Update(&window, 2, 4, 5);
  EXPECT_EQ(info.Texts().selX, "4.0");
  EXPECT_EQ(info.Texts().infY, "5.0");
  info.Update(&window, 3, 100, 50);
  EXPECT_EQ(info.Texts().selW, "100.0");
  // 112.2 is 12.25 + 100 shown with one decimal.
  EXPECT_EQ(info.Texts().infX, "112.2");
  info.Update(&window, 4, -1.5f, 2);
  EXPECT_EQ(info.Texts().opt1Caption, "U");
  EXPECT_EQ(info.Texts().opt2Caption, "V");
  EXPECT_EQ(info.Texts().opt1, "-1.5");
  info.Update(&window, 7, 1, 2);
  EXPECT_EQ(info.Texts().opt1Caption, "");
  EXPECT_EQ(info.Texts().infX, "1.0");
  // With no window every read-out is blanked and the colour hidden, which counts as one repaint.
  info.Update(nullptr, 1, 0, 0);
  EXPECT_FALSE(info.ColourShown());
  EXPECT_EQ(info.Texts().infX, "");
  EXPECT_EQ(info.Texts().selW, "");
  EXPECT_EQ(info.Repaints(), 3);
  // The C locale is restored so that later tests format numbers as before.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace tf

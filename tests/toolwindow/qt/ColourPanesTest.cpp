// The information, colour and swatch panes as real widgets in a plain window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "docwindow/ToolWindow.h"
#include "paint/Stroke.h"
#include "paint/Swatches.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/SwatchListView.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/NumEdits.h"

namespace tf {
namespace {

class PaneOwner final : public ToolWindowOwner {
 public:
  CPenRender* MainPenRender() override { return nullptr; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}
};

// The tool window's colour entries, recorded.
class ColourTool final : public InterimToolWindow {
 public:
  explicit ColourTool(ToolWindowOwner& owner) : InterimToolWindow(owner) {}
  void SetForeColor(uint32_t c) override {
    InterimToolWindow::SetForeColor(c);
    fore = c;
  }
  void SetBackColor(uint32_t c) override {
    InterimToolWindow::SetBackColor(c);
    back = c;
  }
  uint32_t fore = 0, back = 0;
};

class ColourPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppProfile();
    RegisterColourPanes();
    tool = std::make_unique<ColourTool>(owner);
    context.toolWindow = tool.get();
    context.profile = &AppProfile();
    window.resize(640, 400);
    colourPane = new QWidget(&window);
    colourPane->setGeometry(0, 0, 200, 260);
    swatchPane = new QWidget(&window);
    swatchPane->setGeometry(210, 0, 210, 100);
    infoPane = new QWidget(&window);
    infoPane->setGeometry(210, 120, 210, 100);
    colour = Make(PaneKind::kColour, colourPane);
    swatches = Make(PaneKind::kSwatches, swatchPane);
    // The tool window lends the pane its swatch set; here the built-in colours.
    auto set = std::make_unique<TSwatchMngr>();
    set->LoadDefault(true);
    Swatches().List()->Items().BindSet(std::move(set));
    info = Make(PaneKind::kInformation, infoPane);
    colour->PaneResized(200, 260);
    swatches->PaneResized(210, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  std::unique_ptr<PaneContent> Make(PaneKind kind, QWidget* pane) {
    const PaneContentFactory* factory = FindPaneContent(kind);
    EXPECT_NE(factory, nullptr);
    return (*factory)(pane, context);
  }
  TColourPaneContent& Colour() { return static_cast<TColourPaneContent&>(*colour); }
  TSwatchPaneContent& Swatches() { return static_cast<TSwatchPaneContent&>(*swatches); }

  PaneOwner owner;
  std::unique_ptr<ColourTool> tool;
  PaneContext context;
  QWidget window;
  QWidget* colourPane = nullptr;
  QWidget* swatchPane = nullptr;
  QWidget* infoPane = nullptr;
  std::unique_ptr<PaneContent> colour, swatches, info;
};

TEST_F(ColourPanesTest, PickerNumbersAndKindButtonsReachTheToolWindow) {
  colour->ColorsChanged(0xFFFF0000u, 0xFFFFFFFFu);
  EXPECT_EQ(tool->GetStroke().GetColor(), 0x00FF0000u);
  EXPECT_EQ(AppProfile().fgCol, 0xFF0000FFu);
  // Area and slider in HSV: hue 0, saturation and value 100.
  EXPECT_EQ(Colour().NumberEdit(0)->text(), QStringLiteral("0"));
  EXPECT_EQ(Colour().NumberEdit(2)->text(), QStringLiteral("100"));

  // The sliders' button: RGB numbers.
  test::Click(Colour().KindButton(kPickerSliders), {8, 12});
  EXPECT_EQ(Colour().PickerWidget()->GetPickerKind(), kPickerSliders);
  EXPECT_EQ(Colour().NumberEdit(0)->text(), QStringLiteral("255"));
  // A number typed: green 128.
  TNumEdit* green = Colour().NumberEdit(1);
  green->setFocus();
  green->selectAll();
  QTest::keyClicks(green, "128");
  QTest::keyClick(green, Qt::Key_Return);
  EXPECT_EQ(tool->fore, 0xFFFF8000u);
  EXPECT_EQ(tool->GetStroke().GetColor(), 0x00FF8000u);

  // A click in the picker's spectrum picks a colour; the cell follows.
  TCustomColorPicker* picker = Colour().PickerWidget();
  const uint32_t before = tool->fore;
  test::Click(picker, {picker->width() / 2, picker->height() - 8});
  EXPECT_NE(tool->fore, before);
  SColorValue cell;
  Colour().Cell()->Core().GetMainColor(cell);
  EXPECT_EQ(ColorValueToBGRA(cell, 255), tool->fore);

  // Back to the area and slider: its space was remembered.
  test::Click(Colour().KindButton(kPickerAreaSlider), {8, 12});
  EXPECT_EQ(Colour().PickerWidget()->ColorSpace(), cpHSV);
  // The colour menu prepared for the sliders' kind lists model captions.
  Colour().PrepareColourMenu();
  EXPECT_TRUE(Colour().KindButton(kPickerAreaSlider)->isChecked());
}

TEST_F(ColourPanesTest, SwatchesAddTheDrawingColourAndGiveTheirs) {
  colour->ColorsChanged(0xFF102030u, 0xFFFFFFFFu);
  TSwatchListView* list = Swatches().List();
  const int32_t count = list->Items().GetCount();
  ASSERT_GT(count, 0);
  test::Click(Swatches().NewButton(), {8, 8});
  ASSERT_EQ(list->Items().GetCount(), count + 1);
  EXPECT_EQ(list->Items().GetColour(count), 0xFF102030u);
  EXPECT_EQ(list->Items().CurrentIndex(), count);
  // A click on the first swatch shown makes its colour the drawing colour.
  int32_t shown = 0;
  while (list->Core().GetItemRect(shown).top < 0) ++shown;
  ASSERT_NE(shown, count);
  const uint32_t first = list->Items().GetColour(shown);
  const TRect r = list->Core().GetItemRect(shown);
  const TRect content = list->Core().ContentRect();
  test::Click(list, {content.left + r.left + 3, content.top + r.top + 3});
  EXPECT_EQ(list->Items().GetCount(), count + 1);
  EXPECT_EQ(list->Items().CurrentIndex(), shown);
  EXPECT_EQ(tool->fore, first);
  EXPECT_EQ(Colour().Core().ForePixel(), first);
  EXPECT_FALSE(Swatches().DeleteButton()->isEnabled());
}

TEST_F(ColourPanesTest, InformationWithoutAWindowIsEmpty) {
  auto& pane = static_cast<TInfoPaneContent&>(*info);
  pane.SetDrawWindow(nullptr);
  // Without a window every read-out is empty and no colour is shown.
  pane.UpdateInfo(5, 3.25f, 4.0f);
  EXPECT_EQ(pane.Label(0)->text(), QString());
  EXPECT_FALSE(pane.Core().ColourShown());
}

}  // namespace
}  // namespace tf

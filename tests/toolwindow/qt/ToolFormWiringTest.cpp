// The tool window wired into the program: the Window menu's pane toggles, the panes' menu actions
// reaching the main window, the move-OK button, the gradient and tone lists, the older pens'
// slots kept across a restart, and the gradient map dialog's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "app/MainActions.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToneListCore.h"
#include "filters/qt/AdjustDialogs.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/PenSetting.h"
#include "paint/ToolDefs.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "toolwindow/qt/ToolForm.h"
#include "toolwindow/qt/ToolWindowParts.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/qt/QtHosts.h"
#include "support/TempFolder.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace tf {
namespace {

void FreeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct WiredOwner : ToolWindowOwner, DockFloatOwner {
  QWidget window;
  std::unique_ptr<TDockFloatManager> manager;
  std::vector<int32_t> actions;
  WiredOwner() {
    window.setGeometry(0, 0, 780, 580);
    window.show();
    manager = std::make_unique<TDockFloatManager>(this);
  }
  CPenRender* MainPenRender() override { return nullptr; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}
  TDockFloatManager* FloatManager() override { return manager.get(); }
  bool ExecuteAction(int32_t id) override {
    actions.push_back(id);
    return true;
  }
  QWidget* DockOwnerWindow() override { return &window; }
  bool DockOwnerDocumentArea(TRect& r) override {
    r = TRect{0, 0, 780, 580};
    return true;
  }
  bool DockOwnerAnswer(SDockMessage&) override { return false; }
  void DockOwnerFocus() override {}
};

struct ToolFormWiringTest : ::testing::Test {
  test::ScopedTempFolder folder{"tool-wiring"};
  std::unique_ptr<CRegistry> store = std::make_unique<CRegistry>(folder.Path());
  std::unique_ptr<WiredOwner> owner = std::make_unique<WiredOwner>();
  std::unique_ptr<TToolForm> tool;
  ToolFormWiringTest() {
    ResetAppProfile();
    AppProfile().SetRegistry(store.get());
    RegisterToolWindowParts([](const std::string&) { return false; });
    Make();
  }
  ~ToolFormWiringTest() override {
    tool.reset();
    owner->manager.reset();
    FreeLater();
    SetGradientMapListFactory({});
    ResetAppProfile();
  }
  void Make() {
    tool.reset();
    FreeLater();
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  }
};

// Pane numbers of the settings' order.
constexpr int32_t kOptions = 0, kNavigator = 1, kLoupe = 2, kInformation = 3, kColour = 4, kBrushes = 6,
                  kLayers = 7;

TEST_F(ToolFormWiringTest, PaneTogglesShowRollUpAndBringBackPanes) {
  tool->ResetPosition();
  FreeLater();
  // The default layout: options shown, the brushes a hidden tab behind the colour pane.
  EXPECT_EQ(tool->PaneViewState(kOptions), 0);
  EXPECT_EQ(tool->PaneViewState(kColour), 0);
  EXPECT_EQ(tool->PaneViewState(kBrushes), 1);
  EXPECT_EQ(tool->PaneViewState(-1), 3);
  EXPECT_EQ(tool->PaneViewState(10), 3);
  EXPECT_FALSE(tool->TogglePane(10, false));
  // Unchecked (not shown): its tab is selected.
  ASSERT_TRUE(tool->TogglePane(kBrushes, false));
  EXPECT_EQ(tool->PaneViewState(kBrushes), 0);
  EXPECT_EQ(tool->PaneViewState(kColour), 1);
  // Checked: the whole column rolls up, and unrolls again.
  ASSERT_TRUE(tool->TogglePane(kBrushes, true));
  EXPECT_EQ(tool->PaneViewState(kBrushes), 2);
  EXPECT_EQ(tool->PaneViewState(kColour), 2);
  ASSERT_TRUE(tool->TogglePane(kBrushes, false));
  EXPECT_EQ(tool->PaneViewState(kBrushes), 0);
  // A hidden form comes back shown.
  TDockFloatForm* loupeForm = tool->Pane(PaneKind::kLoupe)->GetFloatForm();
  ASSERT_NE(loupeForm, nullptr);
  loupeForm->hide();
  EXPECT_EQ(tool->PaneViewState(kLoupe), 3);
  ASSERT_TRUE(tool->TogglePane(kLoupe, false));
  EXPECT_EQ(tool->PaneViewState(kLoupe), 0);
  EXPECT_TRUE(loupeForm->isVisible());
  // Every pane number answers for its own pane.
  EXPECT_EQ(tool->Pane(PaneKindOfLayoutIndex(kNavigator))->Kind(), PaneKind::kNavigator);
  EXPECT_EQ(PaneKindOfLayoutIndex(kInformation), PaneKind::kInformation);
}

TEST_F(ToolFormWiringTest, PaneMenusRunTheMainWindowsActions) {
  // The registered contents fill the panes.
  for (PaneKind kind : {PaneKind::kNavigator, PaneKind::kInformation, PaneKind::kColour, PaneKind::kSwatches,
                        PaneKind::kLayers, PaneKind::kMasks, PaneKind::kEventLog, PaneKind::kLoupe})
    EXPECT_NE(tool->Content(kind), nullptr) << static_cast<int>(kind);
  QMenu* menu = tool->Content(PaneKind::kLayers)->CaptionMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  menu->actions().front()->trigger();
  ASSERT_EQ(owner->actions.size(), 1u);
  EXPECT_EQ(owner->actions.front(), static_cast<int32_t>(kActLyrNew));
}

TEST_F(ToolFormWiringTest, MoveOkFollowsTheKeyMoveModeAndEndsNothingWithoutAWindow) {
  tool->ResetPosition();
  tool->Core().Selection().SelectTool(24);
  auto* ok = static_cast<QPushButton*>(tool->OptionControlWidget(OptionControl::kMoveOK));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isVisible());
  EXPECT_FALSE(ok->isEnabled());
  tool->EnableMoveOk(true);
  EXPECT_TRUE(ok->isEnabled());
  // No document window in the mode: the click turns the button off and changes nothing else.
  ok->click();
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(tool->Core().Selection().Kind(), 24);
}

TEST_F(ToolFormWiringTest, GradientStripAndPaneListFollowEachOtherAndCarryTheOptions) {
  tool->ResetPosition();
  CGradientListCore& strip = tool->GradientStrip()->Items();
  CGradientListCore& list = tool->GradientList()->Items();
  ASSERT_GE(strip.GetCount(), 2);
  EXPECT_NE(tool->GetGradientStops(), nullptr);
  EXPECT_GT(tool->ToneStrip()->Items().GetCount(), 0);
  tool->Core().Selection().SelectTool(23);
  EXPECT_TRUE(tool->GradientList()->isVisible());
  EXPECT_FALSE(tool->ItemListView()->isVisible());
  // The pane's list picks; the strip follows and the name shows.
  list.SelectItem(1, true);
  EXPECT_EQ(strip.CurrentIndex(), 1);
  EXPECT_EQ(tool->ToolNameText(), Cp932ToUtf8(strip.GetItemText(1)));
  // R and E step the pane's list; the strip follows.
  QTest::keyClick(tool.get(), Qt::Key_E);
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(strip.CurrentIndex(), 0);
  QTest::keyClick(tool.get(), Qt::Key_R);
  EXPECT_EQ(strip.CurrentIndex(), 1);
  // A shape button and the repeat count reach the gradient's options.
  auto* radial = static_cast<TtFGlyphButton*>(tool->OptionControlWidget(OptionControl::kGradShape));
  ASSERT_NE(radial, nullptr);
  tool->Core().numGradRep.SetValue(7);
  SGradOption o;
  strip.GetItemOptions(o);
  EXPECT_EQ(o.repeatCount, 7);
  // The loaded options come back into the controls when the list moves on and back.
  list.SelectItem(0, true);
  list.SelectItem(1, true);
  EXPECT_FLOAT_EQ(tool->Core().numGradRep.Value(), static_cast<float>(o.repeatCount));
}

TEST_F(ToolFormWiringTest, OlderPenSlotEditedSurvivesARestart) {
  // The older pencil's third slot gets a radius; saving the settings writes the 40 slots.
  CToolFormCore& core = tool->Core();
  core.Selection().SelectTool(1);
  CPenMethodListCore& items = tool->ItemListView()->Items();
  ASSERT_EQ(items.GetCount(), kPenSlotCount);
  items.SelectItem(2, true);
  core.numNibRadius.SetValue(33.0f);
  EXPECT_NEAR(tool->GetPaintParam()->GetParametricWidth(), 33.0f, 0.01f);
  EXPECT_EQ(items.GetSelected(), 2);
  core.OptionSave();
  const SPenSetting* slot = core.PenSettings().Slot(0, 2);
  ASSERT_NE(slot, nullptr);
  EXPECT_FLOAT_EQ(slot->width, 33.0f);
  // At exit the main window's hook runs the tool window's SaveSettings inside SaveAll.
  CAppProfile& profile = AppProfile();
  profile.storeToolWindowLayout = [this](CAppProfile& p) { tool->SaveSettings(p); };
  ASSERT_TRUE(profile.SaveAll());
  profile.storeToolWindowLayout = nullptr;
  // A fresh store on the same folder and a fresh tool window read it back.
  tool.reset();
  FreeLater();
  store = std::make_unique<CRegistry>(folder.Path());
  ASSERT_TRUE(store->Load());
  profile.SetRegistry(store.get());
  CPenSettingBlock fresh;
  ASSERT_TRUE(LoadPenSettings(*store, fresh));
  EXPECT_FLOAT_EQ(fresh.Slot(0, 2)->width, 33.0f);
  EXPECT_FLOAT_EQ(fresh.Slot(0, 1)->width, 1.0f);
  Make();
  EXPECT_FLOAT_EQ(tool->Core().PenSettings().Slot(0, 2)->width, 33.0f);
  tool->Core().Selection().SelectTool(1);
  tool->ItemListView()->Items().SelectItem(2, true);
  EXPECT_NEAR(tool->GetPaintParam()->GetParametricWidth(), 33.0f, 0.01f);
}

TEST_F(ToolFormWiringTest, GradientMapListIsTheGradientListView) {
  CGradMngr gradients(false);
  gradients.LoadDefault(true);
  ASSERT_GE(gradients.Count(), 2);
  auto* popup = new QMenu();
  std::unique_ptr<IGradientMapList> list = MakeGradientMapList(nullptr, popup);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(dynamic_cast<TGradientListView*>(list->Widget()), nullptr);
  list->BindSet(&gradients);
  list->SetOptions(1);
  list->SetDisplayStyle(3);
  EXPECT_EQ(list->DisplayStyle(), 3);
  int32_t changes = 0;
  list->OnChange = [&changes] { ++changes; };
  static_cast<TGradientListView*>(list->Widget())->Items().SelectItem(1, true);
  EXPECT_EQ(list->GetSelected(), 1);
  EXPECT_EQ(gradients.CurrentIndex(), 1);
  EXPECT_GE(changes, 1);
  // A parented widget is its parent's; the list leaves the set first.
  QWidget parent;
  list->Widget()->setParent(&parent);
  list.reset();
  EXPECT_EQ(parent.findChildren<TGradientListView*>().size(), 1);
  delete popup;
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(ToolFormWiringTest, EAndRStepTheBrushesOfTheOverlappedStrip) {
  tool->ResetPosition();
  tool->Core().Selection().SelectTool(PaintKindToTool(9));
  CPenMethodListCore& items = tool->ItemListView()->Items();
  EXPECT_EQ(items.DisplayStyle(), 9);
  // A second pencil brush (the default set may hold one).
  while (items.GetCount() < 3 && items.DuplicateItem(0, true)) {
  }
  ASSERT_GE(items.GetCount(), 2);
  items.SelectItem(0, true);
  QTest::keyClick(tool.get(), Qt::Key_R);
  EXPECT_EQ(items.CurrentIndex(), 1);
  EXPECT_EQ(tool->GetPaintParam()->kind & 0x7F, 9);
  QTest::keyClick(tool.get(), Qt::Key_E);
  EXPECT_EQ(items.CurrentIndex(), 0);
  // E at the first brush stays there.
  QTest::keyClick(tool.get(), Qt::Key_E);
  EXPECT_EQ(items.CurrentIndex(), 0);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// The settings are saved after the main window has closed, and its palettes were hidden with it:
// every form was saved hidden, and a restart showed none.
TEST_F(ToolFormWiringTest, FormsHiddenWithTheMainWindowAreSavedAsShown) {
  tool->ResetPosition();
  FreeLater();
  TDockFloatForm* loupe = tool->Pane(PaneKind::kLoupe)->GetFloatForm();
  ASSERT_NE(loupe, nullptr);
  loupe->hide();  // closed by the user
  owner->window.hide();
  CAppProfile& profile = AppProfile();
  tool->SaveSettings(profile);
  EXPECT_TRUE(profile.ToolFormVisible);
  int32_t shown = 0;
  for (int32_t i = 0; i < profile.FloatFormCount; ++i) shown += profile.floatForms[i].Visible ? 1 : 0;
  EXPECT_EQ(shown, profile.FloatFormCount - 1);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(ToolFormWiringTest, ToolsStillChangeAfterAStartWithSavedSettings) {
  tool->ResetPosition();
  tool->Core().Selection().SelectTool(1);
  CAppProfile& profile = AppProfile();
  tool->SaveSettings(profile);
  EXPECT_EQ(profile.ToolSubMode, 1);
  Make();
  tool->Startup();
  CToolSelection& sel = tool->Core().Selection();
  const uint8_t before = sel.Kind();
  QTest::keyClick(tool.get(), Qt::Key_D);
  EXPECT_EQ(sel.CurrentGroup(), 2) << int(before);
  QTest::keyClick(tool.get(), Qt::Key_A);
  EXPECT_EQ(sel.CurrentGroup(), 0);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// A click on a tool button activates the tool window; the focus went to its density edit, the
// tool keys were typed into it, and the main window's key routing did not know the tool window
// as its own (it compared another kind of handle).
TEST_F(ToolFormWiringTest, ActivatedToolWindowKeepsTheKeysAndIsKnownAsOwn) {
  tool->ResetPosition();
  EXPECT_TRUE(tool->OwnsWindow(HandleOfWidget(tool.get())));
  EXPECT_TRUE(tool->OwnsWindow(HandleOfWidget(tool->Pane(PaneKind::kLayers)->GetFloatForm())));
  EXPECT_FALSE(tool->OwnsWindow(HandleOfWidget(&owner->window)));
  tool->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tool.get()));
  EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(tool->ToolDensityEdit()));
  QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : tool.get();
  QTest::keyClick(focus, Qt::Key_D);
  EXPECT_EQ(tool->Core().Selection().CurrentGroup(), 2);
}

}  // namespace
}  // namespace tf

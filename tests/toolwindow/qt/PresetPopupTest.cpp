// The preset popups and the tool window's preset commands with real widgets, offscreen: a strip's
// popup opened by a click, a choice kept by the close button and undone by a click outside, the
// preview sizes, its menu and a question holding it open, stored sizes checked, and the new,
// delete and nib buttons of the options pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <memory>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/ToneSet.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/LayerPane.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/PresetPopup.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "toolwindow/qt/ToolForm.h"
#include "platform/Confirm.h"
#include "support/FakeKeyState.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/PressureGamma.h"

namespace tf {
namespace {

using namespace tf::test;

void FreeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// For its lifetime, makes the scripted host the one that answers confirmations, and puts the
// previous host back on destruction; tests queue answers with Script and read the questions asked
// through Questions.
struct ScopedConfirm {
  ScopedConfirm() { before = SetConfirmHost(&host); }
  ~ScopedConfirm() { SetConfirmHost(before); }
  ScriptedConfirmHost host;
  ConfirmHost* before = nullptr;
};

// A gradient strip on a plain host widget, bound to the built-in gradient set with item 0 current;
// changes counts how many times the strip's OnChange fires.
struct GradientStripFixture : ::testing::Test {
  GradientStripFixture() {
    ResetAppProfile();
    AppProfile().PopGradPrevType = -1;  // as a fresh registry gives it
    // The preset popups are installed before any strip can open one.
    InstallPresetPopups();
    set.LoadBuiltins();
    set.SetCurrent(0);
    host.setGeometry(100, 100, 300, 200);
    strip = new TGradientListView(&host);
    strip->setGeometry(10, 10, 60, 32);
    strip->Items().SetOptions(513);
    strip->Items().SetDisplayStyle(kStyleSingleToggle);
    strip->Items().BindSet(&set);
    strip->Items().OnChange = [this](CListViewCore&) { ++changes; };
    // EXPECT rather than ASSERT, because gtest ASSERT cannot be used in a constructor.
    EXPECT_TRUE(ShowWindow(&host));
  }
  // The destructor body runs before the members are destroyed, so the popup is closed and the
  // strip unbound while the host (which owns the strip as a child) and the set still exist.
  ~GradientStripFixture() override {
    strip->Items().ClosePopup();
    strip->Items().UnbindSet();
    FreeLater();
    ResetAppProfile();
  }
  // Clicks 4 pixels right of and below the top-right corner of the strip's content rectangle; the
  // result is null when no popup opened or it is not a TPresetPopupForm.
  TPresetPopupForm* OpenByClick() {
    const TRect s = strip->Core().ContentRect();
    Click(strip, QPoint(s.right + 4, s.top + 4));  // the popup strip
    return dynamic_cast<TPresetPopupForm*>(strip->Core().Popup());
  }
  CGradMngr set{false};
  QWidget host;
  TGradientListView* strip = nullptr;
  int changes = 0;
};

TEST_F(GradientStripFixture, ClickOutsideRestoresAndTheCloseButtonKeeps) {
  TPresetPopupForm* popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->IsShown());
  EXPECT_TRUE(popup->HasPreview());
  EXPECT_EQ(popup->OpenIndex(), 0);
  // A choice in the popup reaches the strip at once.
  popup->PopupView()->SelectItem(2, true);
  EXPECT_EQ(strip->Items().GetSelected(), 2);
  // A click elsewhere cancels: the strip goes back to where it was.
  Click(&host, QPoint(250, 150));
  EXPECT_EQ(strip->Core().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 0);
  // The cancelled popup is destroyed before a new one is opened.
  FreeLater();
  // Again, closed with its close button: the choice stays and the owner hears of it.
  popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  popup->PopupView()->SelectItem(3, true);
  // Taken after the selection, so the check below counts only what the close button adds.
  const int before = changes;
  const QRect close = popup->CloseButtonRect();
  Click(popup, close.center());
  EXPECT_EQ(strip->Core().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 3);
  EXPECT_GT(changes, before);
}

TEST_F(GradientStripFixture, PreviewSizesKeepTheOptionRowAndRadialScaleIsStored) {
  TPresetPopupForm* popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  // A popup opens at preview size 2, whose height is the reference for the other sizes.
  ASSERT_EQ(popup->PreviewSize(), 2);
  const int32_t medium = popup->height();
  const int32_t rowFromTop = popup->GradientButton(0)->y();
  popup->SetPreviewSize(0);
  // Size 0 hides the preview and takes 100 pixels off the height; size 3 adds 96 and makes the
  // preview 192 high. In both cases the gradient button row keeps its distance from the top.
  EXPECT_EQ(popup->height(), medium - 100);
  EXPECT_FALSE(popup->Preview()->isVisible());
  EXPECT_EQ(popup->GradientButton(0)->y(), rowFromTop);
  popup->SetPreviewSize(3);
  EXPECT_EQ(popup->height(), medium + 96);
  EXPECT_EQ(popup->GradientButton(0)->y(), rowFromTop);
  EXPECT_EQ(popup->Preview()->height(), 192);
  // Radial in the popup's row reaches the gradient's options (shared: the set's).
  Click(popup->GradientButton(1), QPoint(5, 5));
  SGradOption o;
  strip->Items().GetItemOptions(o);
  EXPECT_EQ(o.shape, 1);
  // Enlarged by 40 by 30 before closing; the size stored in the profile is the form's size less 4
  // in each direction, and the next popup below opens at the stored size plus 4.
  popup->resize(popup->width() + 40, popup->height() + 30);
  const int32_t w = popup->width() - 4, h = popup->height() - 4;
  Click(popup, popup->CloseButtonRect().center());
  EXPECT_EQ(AppProfile().PopGradPrevType, 3);
  EXPECT_EQ(AppProfile().PopGradListWidth, w);
  EXPECT_EQ(AppProfile().PopGradListHeight, h);
  FreeLater();
  // The next popup opens with them.
  popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->PreviewSize(), 3);
  EXPECT_EQ(popup->width(), w + 4);
  EXPECT_EQ(popup->height(), h + 4);
  Click(popup, popup->CloseButtonRect().center());
}

TEST_F(GradientStripFixture, StoredSizesAreCheckedWhenTheyAreRestored) {
  // A fresh profile holds -1: the builder's size stays.
  AppProfile().PopGradListWidth = -1;
  AppProfile().PopGradListHeight = -1;
  TPresetPopupForm* popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  // With -1 stored, the popup keeps its built size, 227 by 221.
  EXPECT_EQ(popup->width(), 227);
  EXPECT_EQ(popup->height(), 101 + 120);
  Click(&host, QPoint(250, 150));
  FreeLater();
  // Sizes far larger than any screen are stored; the reopened popup must still fit the primary
  // screen's available area.
  AppProfile().PopGradListWidth = 100000;
  AppProfile().PopGradListHeight = 100000;
  popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(popup->width(), work.width());
  EXPECT_LE(popup->height(), work.height());
  Click(&host, QPoint(250, 150));
}

TEST_F(GradientStripFixture, ItsMenuAndAQuestionKeepItOpen) {
  ScopedConfirm confirm;
  TPresetPopupForm* popup = OpenByClick();
  ASSERT_NE(popup, nullptr);
  popup->OpenMenu();
  ASSERT_TRUE(popup->MenuShowing());
  // A press outside the popup while its menu shows closes the menu only.
  Click(&host, QPoint(250, 150));
  EXPECT_TRUE(popup->IsShown());
  // The menu is hidden directly, without a click.
  popup->Menu()->hide();
  EXPECT_FALSE(popup->MenuShowing());
  // The delete item asks; No keeps the gradient and the popup.
  QAction* remove = nullptr;
  popup->OpenMenu();
  // Searches the menu's actions by their exact text; remove stays null if none matches.
  for (QAction* a : popup->Menu()->actions())
    if (a->text() == QString::fromUtf8("グラデーションを削除(&R)...")) remove = a;
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->isEnabled());
  // The menu is hidden before the action is triggered, so the question is asked with only the
  // popup shown.
  popup->Menu()->hide();
  const int32_t count = set.Count();
  confirm.host.Script({kResultNo});
  remove->trigger();
  EXPECT_EQ(confirm.host.Questions().size(), 1u);
  EXPECT_EQ(set.Count(), count);
  EXPECT_TRUE(popup->IsShown());
  // The second trigger is answered Yes: one gradient goes and the popup still stays open.
  confirm.host.Script({kResultYes});
  remove->trigger();
  EXPECT_EQ(set.Count(), count - 1);
  EXPECT_TRUE(popup->IsShown());
  Click(popup, popup->CloseButtonRect().center());
}

// Runs without a fixture, so it resets the profile and installs the popups itself and unbinds and
// flushes deletions at its end.
TEST(TonePopup, ScaleAndInvertReachTheTone) {
  ResetAppProfile();
  InstallPresetPopups();
  CToneMngr set;
  set.LoadBuiltins();
  set.SetCurrent(0);
  QWidget host;
  host.setGeometry(100, 100, 300, 200);
  auto* strip = new TToneListView(&host);
  strip->setGeometry(10, 10, 60, 32);
  strip->Items().SetOptions(513);
  strip->Items().SetDisplayStyle(kStyleSingleToggle);
  strip->Items().BindSet(&set);
  ASSERT_TRUE(ShowWindow(&host));
  const TRect s = strip->Core().ContentRect();
  Click(strip, QPoint(s.right + 4, s.top + 4));
  auto* popup = dynamic_cast<TPresetPopupForm*>(strip->Core().Popup());
  ASSERT_NE(popup, nullptr);
  // The first tone number is set directly, and the invert button is clicked; both must reach the
  // strip's current pattern.
  popup->ToneNumber(0).SetValue(150);
  Click(popup->InvertButton(), QPoint(5, 5));
  const CPat8* tone = strip->Items().GetCurrentPattern();
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->Scale(), 150);
  EXPECT_TRUE(tone->Inverted());
  // Preview size 0 is stored as the tone popup's preview type once the close button closes it.
  popup->SetPreviewSize(0);
  Click(popup, popup->CloseButtonRect().center());
  EXPECT_EQ(AppProfile().PopTonePrevType, 0);
  strip->Items().UnbindSet();
  FreeLater();
  ResetAppProfile();
}

// ---- the tool window ----

struct Owner : ToolWindowOwner, DockFloatOwner {
  // The owner's main window is shown at 780 by 580 before the dock manager is made with this
  // owner.
  QWidget window;
  std::unique_ptr<TDockFloatManager> manager;
  Owner() {
    window.setGeometry(0, 0, 780, 580);
    window.show();
    manager = std::make_unique<TDockFloatManager>(this);
  }
  CPenRender* MainPenRender() override { return nullptr; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}
  TDockFloatManager* FloatManager() override { return manager.get(); }
  QWidget* DockOwnerWindow() override { return &window; }
  // The document area is reported as the whole owner window, and the call always succeeds.
  bool DockOwnerDocumentArea(TRect& r) override {
    r = TRect{0, 0, 780, 580};
    return true;
  }
  // Every dock message goes unanswered.
  bool DockOwnerAnswer(SDockMessage&) override { return false; }
  void DockOwnerFocus() override {}
};

// Registers the colour and layer panes before building the tool form, then runs its Startup;
// teardown frees the form before the owner's manager.
struct ToolPresetsTest : ::testing::Test {
  std::unique_ptr<Owner> owner = std::make_unique<Owner>();
  std::unique_ptr<TToolForm> tool;
  ToolPresetsTest() {
    ResetAppProfile();
    RegisterColourPanes();
    RegisterLayerPanes();
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
    tool->Startup();
  }
  ~ToolPresetsTest() override {
    tool.reset();
    owner->manager.reset();
    FreeLater();
    ResetAppProfile();
  }
};

TEST_F(ToolPresetsTest, NewAndDeleteButtonsOnBrushesAndGradients) {
  ScopedConfirm confirm;
  FakeKeyState keys;
  // The first kind below 38 whose item target is the brush set; if none is found, kind 0 is used.
  uint8_t brushKind = 0;
  for (uint8_t k = 0; k < 38; ++k)
    if (ToolItemTargetOf(k) == ToolItemTarget::kBrushes) {
      brushKind = k;
      break;
    }
  tool->Core().Selection().SelectTool(brushKind);
  CPenMethodMngr& brushes = tool->Core().BrushSet();
  const int32_t count = brushes.Count();
  tool->ToolNewClick();
  EXPECT_EQ(brushes.Count(), count + 1);
  // The delete is answered No, so the count stays one above where it began, and exactly one
  // question must have been asked.
  confirm.host.Script({kResultNo});
  tool->ToolDeleteClick(false);
  EXPECT_EQ(brushes.Count(), count + 1);
  ASSERT_EQ(confirm.host.Questions().size(), 1u);
  EXPECT_EQ(confirm.host.Questions()[0].text, "選択されたブラシを削除してよろしいですか？");
  // With Alt no question is asked: the count drops back, and the question count is still one.
  tool->ToolDeleteClick(true);  // Alt: no question
  EXPECT_EQ(brushes.Count(), count);
  EXPECT_EQ(confirm.host.Questions().size(), 1u);
  EXPECT_NE(tool->Pane(PaneKind::kToolOptions)->PopupMenu(), nullptr);
  // The gradient tool: the strip's set; the caption menu names gradients.
  tool->Core().Selection().SelectTool(23);
  CGradMngr& gradients = tool->Core().GradientSet();
  const int32_t grads = gradients.Count();
  tool->ToolNewClick();
  EXPECT_EQ(gradients.Count(), grads + 1);
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->PopupMenu(), tool->OptionMenu());
  // aboutToShow is emitted by hand so the menu fills its actions before the first one is read.
  emit tool->OptionMenu()->aboutToShow();
  EXPECT_EQ(tool->OptionMenu()->actions()[0]->text(), QString::fromUtf8("新規グラデーション(&N)..."));
  EXPECT_NE(tool->GetGradientStops(), nullptr);
}

TEST_F(ToolPresetsTest, NibPopupGivesTheToolItemItsNib) {
  uint8_t brushKind = 0;
  for (uint8_t k = 0; k < 38; ++k)
    if (ToolItemTargetOf(k) == ToolItemTarget::kBrushes) {
      brushKind = k;
      break;
    }
  tool->Core().Selection().SelectTool(brushKind);
  tool->OpenNibPopup(200, 200);
  TPresetPopupForm* popup = tool->NibPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->IsShown());
  auto* nibs = dynamic_cast<CPenNibListCore*>(popup->PopupView());
  ASSERT_NE(nibs, nullptr);
  // The popup opens on item 0, the tool's own nib.
  EXPECT_EQ(nibs->GetSelected(), 0);  // the tool's own nib first
  ASSERT_GT(nibs->GetCount(), 3);
  nibs->SelectItem(3, true);
  const CPenShapeObj* chosen = nibs->GetCurrentShape();
  // Choosing item 3 sets the tool item's parametric width to that nib's radius.
  EXPECT_FLOAT_EQ(tool->Core().ItemList()->GetPaintParam().GetParametricWidth(), chosen->GetRadius());
  Click(popup, popup->CloseButtonRect().center());
  EXPECT_EQ(tool->NibPopup(), nullptr);
  FreeLater();
  // The next popup starts where this one was accepted.
  tool->OpenNibPopup(200, 200);
  ASSERT_NE(tool->NibPopup(), nullptr);
  // Reopened, the popup starts on item 3, the one accepted by the close button.
  EXPECT_EQ(tool->NibPopup()->PopupView()->GetSelected(), 3);
  // A click on the owner window at 700,500 dismisses the popup.
  Click(&owner->window, QPoint(700, 500));
  EXPECT_EQ(tool->NibPopup(), nullptr);
}

// Any option change sends the nib popup back to its first item.
TEST_F(ToolPresetsTest, NibPopupOpensAtItsFirstItemAfterAnOptionChange) {
  uint8_t brushKind = 0;
  for (uint8_t k = 0; k < 38; ++k)
    if (ToolItemTargetOf(k) == ToolItemTarget::kBrushes) {
      brushKind = k;
      break;
    }
  tool->Core().Selection().SelectTool(brushKind);
  tool->OpenNibPopup(200, 200);
  TPresetPopupForm* popup = tool->NibPopup();
  ASSERT_NE(popup, nullptr);
  auto* nibs = dynamic_cast<CPenNibListCore*>(popup->PopupView());
  ASSERT_NE(nibs, nullptr);
  ASSERT_GT(nibs->GetCount(), 3);
  nibs->SelectItem(3, true);
  Click(popup, popup->CloseButtonRect().center());
  ASSERT_EQ(tool->NibPopup(), nullptr);
  FreeLater();
  // Accepting item 3 with the close button leaves it as the core's nib popup index.
  ASSERT_EQ(tool->Core().NibPopupIndex(), 3);
  // The spacing changed: the next popup opens at item 0.
  TNumMngr& spacing = tool->Core().numBrushSpace;
  // Moving the brush spacing by 5 counts as an option change and sends the index back to 0.
  spacing.SetValue(spacing.Value() + 5.0f);
  EXPECT_EQ(tool->Core().NibPopupIndex(), 0);
  tool->OpenNibPopup(200, 200);
  ASSERT_NE(tool->NibPopup(), nullptr);
  EXPECT_EQ(tool->NibPopup()->PopupView()->GetSelected(), 0);
  Click(&owner->window, QPoint(700, 500));
  EXPECT_EQ(tool->NibPopup(), nullptr);
}

TEST_F(ToolPresetsTest, LayerAndMaskMenusSetTheListStyles) {
  auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
  auto* masks = dynamic_cast<MaskPaneContent*>(tool->Content(PaneKind::kMasks));
  ASSERT_NE(layers, nullptr);
  ASSERT_NE(masks, nullptr);
  // Returns the first action of the menu whose text is exactly the given string, or null.
  auto find = [](QMenu* menu, const char* text) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  };
  QAction* large = find(layers->CaptionMenu(), "リスト(大)を表示(&4)");
  ASSERT_NE(large, nullptr);
  large->trigger();
  EXPECT_EQ(layers->List()->Core().DisplayStyle(), 5);
  // After aboutToShow the chosen style's action shows as checked.
  emit layers->CaptionMenu()->aboutToShow();
  EXPECT_TRUE(large->isChecked());
  QAction* icons = find(masks->CaptionMenu(), "アイコン(大)を表示(&4)");
  ASSERT_NE(icons, nullptr);
  icons->trigger();
  EXPECT_EQ(masks->List()->Core().DisplayStyle(), 2);
  // The swatch pane's menu: style 3 is "リストを表示(&5)".
  auto* swatches = dynamic_cast<TSwatchPaneContent*>(tool->Content(PaneKind::kSwatches));
  ASSERT_NE(swatches, nullptr);
  // The swatch menu is shown first and only then searched for the style action.
  emit swatches->CaptionMenu()->aboutToShow();
  QAction* list = find(swatches->CaptionMenu(), "リストを表示(&5)");
  ASSERT_NE(list, nullptr);
  list->trigger();
  EXPECT_EQ(swatches->List()->Core().DisplayStyle(), 3);
}

}  // namespace
}  // namespace tf

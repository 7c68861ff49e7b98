// The layer, mask and event log panes as real widgets on the offscreen platform.
#include <gtest/gtest.h>

// Before Qt: the document test headers use names Qt defines as macros.
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "program/AppProfile.h"
#include "app/MainActions.h"
#include "docwindow/ToolWindow.h"
#include "app/qt/FormValue.h"
#include "document/LayerData.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/ItemDrag.h"
#include "toolwindow/qt/LayerPane.h"
#include "platform/Confirm.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/qt/ItemPicker.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace tf {
namespace {

using namespace test;

struct AltKey : InputHost {
  bool IsKeyDown(int32_t key) override { return alt && key == kVkMenu; }
  bool alt = false;
};

struct PaneWindow {
  PaneWindow() : d(64, 48) {
    scope.host.settings.undoMax = 32;
    previousConfirm = SetConfirmHost(&confirm);
    previousInput = SetInputHost(&keys);
    profile.LayerListType = -1;  // as a profile without the settings reads
    profile.MaskListType = -1;
    top.resize(460, 560);
    layerPane = new QWidget(&top);
    layerPane->setGeometry(0, 0, 220, 540);
    maskPane = new QWidget(&top);
    maskPane->setGeometry(230, 0, 220, 300);
    layers = std::make_unique<LayerPaneContent>(layerPane, context);
    masks = std::make_unique<MaskPaneContent>(maskPane, context);
    layers->PaneResized(220, 540);
    masks->PaneResized(220, 300);
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(Paper().AddLayerAboveActive(Flow(), 0, true));
    EXPECT_TRUE(Paper().AddLayerAboveActive(Flow(), 0, true));
    layers->BindDocument(&d.window, &Paper());
    masks->BindDocument(&d.window, &Paper());
  }
  ~PaneWindow() {
    layers.reset();
    masks.reset();
    SetInputHost(previousInput);
    SetConfirmHost(previousConfirm);
  }
  TPaper& Paper() { return d.Paper(); }
  TFlowImage* Flow() { return d.Flow(); }
  // A point of a row of a list (x from the row's left).
  static QPoint Row(TtFListView* list, int32_t index, int32_t x = 60) {
    const TRect r = list->Core().GetItemRect(index);
    return {list->Core().ContentRect().left + r.left + x, list->Core().ContentRect().top + (r.top + r.bottom) / 2};
  }
  void DragTo(TtFListView* from, QPoint start, QWidget* to, QPoint end) {
    Press(from, start);
    MoveTo(from, start + QPoint(0, 3));
    MoveTo(from, start + QPoint(0, QApplication::startDragDistance() + 2));
    const QPoint target = from->mapFromGlobal(to->mapToGlobal(end));
    MoveTo(from, (start + target) / 2);
    MoveTo(from, target);
    Release(from, target);
  }

  PaperTestScope scope;
  RecordingDocument d;
  ScriptedConfirmHost confirm;
  ConfirmHost* previousConfirm = nullptr;
  AltKey keys;
  InputHost* previousInput = nullptr;
  CAppProfile profile;
  PaneContext context{nullptr, nullptr, &profile, {}, {}};
  QWidget top;
  QWidget* layerPane = nullptr;
  QWidget* maskPane = nullptr;
  std::unique_ptr<LayerPaneContent> layers;
  std::unique_ptr<MaskPaneContent> masks;
};

TEST(LayerPanesWidget, DropsOnTheButtonsDuplicateAndDeleteWithoutAsking) {
  PaneWindow w;
  ASSERT_TRUE(ShowWindow(&w.top));
  TLayerListView* list = w.layers->List();
  EXPECT_TRUE(list->isEnabled());
  const QPoint centre(13, 13);
  w.DragTo(list, PaneWindow::Row(list, 2), w.layers->NewButton(), centre);
  EXPECT_FALSE(ItemDrag::Active());
  EXPECT_EQ(w.Paper().GetLayerCount(), 4);
  w.DragTo(list, PaneWindow::Row(list, 1), w.layers->DeleteButton(), centre);
  EXPECT_EQ(w.Paper().GetLayerCount(), 3);
  EXPECT_TRUE(w.confirm.Questions().empty());
  // A drag within the list reorders.
  w.Paper().GetLayer(0)->name = "bottom";
  w.DragTo(list, PaneWindow::Row(list, 0), list, PaneWindow::Row(list, 2, 60) - QPoint(0, 12));
  EXPECT_NE(w.Paper().GetLayer(0)->name, "bottom");
}

TEST(LayerPanesWidget, ButtonsAskUnlessAltAndTheEyeToggles) {
  PaneWindow w;
  ASSERT_TRUE(ShowWindow(&w.top));
  w.confirm.Answer(kResultNo);
  Click(w.layers->DeleteButton(), {13, 13});
  EXPECT_EQ(w.Paper().GetLayerCount(), 3);
  ASSERT_EQ(w.confirm.Questions().size(), 1u);
  w.keys.alt = true;
  Click(w.layers->DeleteButton(), {13, 13});
  w.keys.alt = false;
  EXPECT_EQ(w.Paper().GetLayerCount(), 2);
  EXPECT_EQ(w.confirm.Questions().size(), 1u);
  Click(w.layers->NewButton(), {13, 13});
  EXPECT_EQ(w.Paper().GetLayerCount(), 3);
  TLayerListView* list = w.layers->List();
  Click(list, PaneWindow::Row(list, 0, 6));
  EXPECT_EQ(w.Paper().GetLayer(0)->visible, 0);
  Click(list, PaneWindow::Row(list, 0, 6));
  EXPECT_EQ(w.Paper().GetLayer(0)->visible, 1);
  // Selecting a row makes its layer active.
  Click(list, PaneWindow::Row(list, 0, 80));
  EXPECT_EQ(w.Paper().GetActiveLayerIndex(), 0);
  // A busy window disables the list and the buttons.
  w.d.window.strokeActive = true;
  w.layers->UpdateLayerPane();
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(w.layers->DeleteButton()->isEnabled());
  w.d.window.strokeActive = false;
}

// The menus' items are the main window's actions: their captions (never the actions' names),
// hints, enabled and checked states as the main window's Update leaves them; the three submenus
// close while the window takes no commands.
TEST(LayerPanesWidget, MenuItemsShowTheMainWindowsActionsAndTheirStates) {
  PaneWindow w;
  std::vector<int32_t> described;
  w.context.describeAction = [&](int32_t id, SActionView& view) {
    described.push_back(id);
    view.caption = std::string(Tx(ActionRow(static_cast<ActionId>(id)).caption)) + "!";
    view.hint = "hint|long hint";
    view.enabled = id != kActLyrDel && id != kActMaskDup;
    view.checkable = id == kActLyrProtectA;
    view.checked = id == kActLyrProtectA;
    return true;
  };
  w.layers = std::make_unique<LayerPaneContent>(w.layerPane, w.context);
  w.masks = std::make_unique<MaskPaneContent>(w.maskPane, w.context);
  w.layers->BindDocument(&w.d.window, &w.Paper());
  w.masks->BindDocument(&w.d.window, &w.Paper());
  QMenu* menu = w.layers->CaptionMenu();
  ASSERT_NE(menu, nullptr);
  // Before the menu opens: the action table's captions.
  EXPECT_EQ(menu->actions().front()->text().toStdString(), "新規レイヤ(&N)...");
  EXPECT_EQ(w.masks->CaptionMenu()->actions().front()->text().toStdString(), "新規マスク(&N)");
  EXPECT_TRUE(described.empty());
  auto itemOf = [](QMenu* m, const std::string& caption) -> QAction* {
    for (QAction* a : m->actions())
      if (a->text().toStdString() == caption) return a;
    return nullptr;
  };
  emit menu->aboutToShow();
  QAction* del = itemOf(menu, "レイヤを削除(&E)!");
  ASSERT_NE(del, nullptr);
  EXPECT_FALSE(del->isEnabled());
  EXPECT_EQ(del->statusTip().toStdString(), "hint|long hint");
  EXPECT_EQ(del->toolTip().toStdString(), "hint");
  QAction* dup = itemOf(menu, "レイヤを複製(&D)!");
  ASSERT_NE(dup, nullptr);
  EXPECT_TRUE(dup->isEnabled());
  // The submenus' items too; protect transparency shows its check.
  QAction* protect = itemOf(w.layers->AlphaMenu(), "透明部分を保護(&L)!");
  ASSERT_NE(protect, nullptr);
  EXPECT_TRUE(protect->isCheckable() && protect->isChecked());
  EXPECT_NE(itemOf(w.layers->TransformMenu(), "拡大縮小(&S)...!"), nullptr);
  EXPECT_NE(itemOf(w.layers->VisibilityMenu(), "すべて隠す(&H)!"), nullptr);
  for (QMenu* sub : {w.layers->AlphaMenu(), w.layers->TransformMenu(), w.layers->VisibilityMenu()})
    EXPECT_TRUE(sub->menuAction()->isEnabled());
  // A window busy with a stroke takes no commands: the submenus close.
  w.d.window.strokeActive = true;
  emit menu->aboutToShow();
  for (QMenu* sub : {w.layers->AlphaMenu(), w.layers->TransformMenu(), w.layers->VisibilityMenu()})
    EXPECT_FALSE(sub->menuAction()->isEnabled());
  w.d.window.strokeActive = false;
  emit menu->aboutToShow();
  EXPECT_TRUE(w.layers->TransformMenu()->menuAction()->isEnabled());
  // The mask pane's menu the same way.
  QMenu* masks = w.masks->CaptionMenu();
  emit masks->aboutToShow();
  QAction* maskDup = itemOf(masks, "マスクを複製(&U)!");
  ASSERT_NE(maskDup, nullptr);
  EXPECT_FALSE(maskDup->isEnabled());
  EXPECT_TRUE(itemOf(masks, "新規マスク(&N)!")->isEnabled());
}

TEST(LayerPanesWidget, TypedOpacityIsOneRecordedChange) {
  PaneWindow w;
  ASSERT_TRUE(ShowWindow(&w.top));
  w.top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.top));
  const int32_t steps = w.d.Events().stepCount();
  TNumLabelEditPopup* field = w.layers->Opacity();
  Click(field, {10, 10});
  ASSERT_TRUE(SharedNumEdit()->isVisible());
  EXPECT_TRUE(field->InSession());
  SharedNumEdit()->selectAll();
  for (const char* c = "50"; *c != 0; ++c) QTest::keyClick(WindowOf(field), *c);
  QTest::keyClick(WindowOf(field), Qt::Key_Return);
  EXPECT_FALSE(field->InSession());
  EXPECT_EQ(w.Paper().GetActiveLayer()->opacity, 128);
  EXPECT_EQ(w.d.Events().stepCount(), steps + 1);
  // Entering and leaving by Escape changes nothing.
  Click(field, {10, 10});
  ASSERT_TRUE(SharedNumEdit()->isVisible());
  QTest::keyClick(WindowOf(field), '9');
  QTest::keyClick(WindowOf(field), Qt::Key_Escape);
  EXPECT_EQ(w.Paper().GetActiveLayer()->opacity, 128);
  EXPECT_EQ(w.d.Events().stepCount(), steps + 1);
}

TEST(LayerPanesWidget, MaskRightClickMenuAndModifierClick) {
  PaneWindow w;
  ASSERT_TRUE(w.Paper().SelectRect(w.Flow(), 0, true, 0, TPoint{2, 2}, TPoint{30, 30}));
  ASSERT_TRUE(w.masks->Core().NewMaskClick());
  ASSERT_TRUE(w.Paper().SelectRect(w.Flow(), 0, true, 0, TPoint{20, 10}, TPoint{60, 40}));
  ASSERT_TRUE(ShowWindow(&w.top));
  TMaskListView* list = w.masks->List();
  const int32_t active = w.Paper().GetActiveMaskIndex();
  const int32_t other = active == 0 ? 1 : 0;
  // The menu runs its own loop: a look posted before the click runs inside that loop when the
  // menu opens, else once the click is over and events are processed.
  // Over the active mask: no menu.
  bool looked = false;
  bool opened = false;
  QTimer::singleShot(0, [&] {
    looked = true;
    if (QMenu* m = list->OpenMenu()) {
      opened = true;
      m->close();
    }
  });
  QTest::mouseClick(WindowOf(list), Qt::RightButton, {}, InWindow(list, PaneWindow::Row(list, active)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }));
  EXPECT_FALSE(opened);
  // Over another: the four captions; the second adds.
  const int32_t steps = w.d.Events().stepCount();
  QStringList captions;
  looked = false;
  QTimer::singleShot(0, [&] {
    looked = true;
    if (QMenu* m = list->OpenMenu()) {
      for (QAction* a : m->actions()) captions << a->text();
      m->actions()[1]->trigger();
      m->close();
    }
  });
  QTest::mouseClick(WindowOf(list), Qt::RightButton, {}, InWindow(list, PaneWindow::Row(list, other)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }));
  ASSERT_EQ(captions.size(), 4);
  EXPECT_EQ(captions[0].toStdString(), "選択範囲をコピー(&C)");
  EXPECT_EQ(w.d.Events().stepCount(), steps + 1);
  EXPECT_EQ(w.Paper().GetActiveMaskIndex(), active);
  // Ctrl+click combines too, and keeps the active mask.
  Click(list, PaneWindow::Row(list, other), Qt::ControlModifier);
  EXPECT_EQ(w.d.Events().stepCount(), steps + 2);
  EXPECT_EQ(w.Paper().GetActiveMaskIndex(), active);
}

TEST(LayerPanesWidget, EventLogCapacityAndMenus) {
  CAppProfile profile;
  profile.EventCapacity = -1;
  PaneContext context{nullptr, nullptr, &profile, {}, {}};
  QWidget pane;
  pane.resize(200, 300);
  EventLogPaneContent log(&pane, context);
  EXPECT_EQ(log.List()->Log().GetCapacity(), 5);
  EXPECT_FALSE(log.List()->isEnabled());
  log.PrepareLogMenu();
  EXPECT_FALSE(log.ClearItem()->isEnabled());
  for (int32_t i = 0; i < 12; ++i) log.List()->Log().AddEvent(70);
  log.PrepareLogMenu();
  EXPECT_TRUE(log.ClearItem()->isEnabled());
  EXPECT_EQ(Cp932ToUtf8(log.List()->Log().GetItemText(0)), "ストローク × 12");
  auto previous = SetLogCountDialogHook([](TFormLogCount& form) {
    EXPECT_EQ(form.NumValue.Value(), 5);
    form.NumValue.SetValue(2.5f);
    return true;
  });
  log.EditCapacity();
  SetLogCountDialogHook(previous);
  EXPECT_EQ(log.List()->Log().GetCapacity(), 3);
  EXPECT_EQ(profile.EventCapacity, 3);
  // The playback menu without a playing window: nothing to pause, step or stop; "&2" for 3.
  profile.eventWait = 3;
  log.PreparePlaybackMenu();
  EXPECT_FALSE(log.PauseItem()->isEnabled());
  EXPECT_FALSE(log.StopItem()->isEnabled());
  EXPECT_TRUE(log.WaitItem(2)->isChecked());
  log.WaitItem(4)->trigger();
  EXPECT_EQ(profile.eventWait, 16);
  // In playback the pane still shows its list alone: the playback controls are the options pane's.
  log.SetPlaybackMode(1);
  for (QWidget* w : log.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(w == log.List() || w->isHidden()) << w->metaObject()->className();
}

}  // namespace
}  // namespace tf

#include <gtest/gtest.h>

#include <QMenu>
#include <QStatusTipEvent>
#include <QTest>
#include <vector>

#include "support/qt/MouseDriver.h"
#include "platform/qt/QtHosts.h"
#include "toolwindow/qt/ToolBox.h"
#include "support/FakeKeyState.h"

namespace tf {
namespace {

// The selection's host as far as the tool box goes: the buttons follow the selection.
struct BoxHost : ToolSelectionHost {
  TToolBox* box = nullptr;
  float density = 100.0f;
  float ToolDensity() override { return density; }
  void SetToolDensity(float p) override { density = p; }
  void EnableToolDensity(bool) override {}
  uint8_t SubPaintShape() override { return 0; }
  void SetSubPaintShape(uint8_t) override {}
  void PressGroupButton(uint8_t group, TtFGlyphType glyph) override { box->PressGroup(group, glyph); }
  void SetItemListPaintKind(uint8_t) override {}
  int32_t StrokeEngine() override { return 2; }
  void ToggleStrokeEngine() override {}
  bool AutoFreeHand() override { return false; }
  void RefreshOptions() override {}
  bool HasDrawWindow() override { return false; }
  void DropToolHandler(bool) override {}
  void UpdateToolCursorAtMouse() override {}
  void PickToolHandler() override {}
};

struct ToolBoxTest : ::testing::Test {
  BoxHost host;
  CToolSelection sel{host};
  TToolBox box{sel};
  ToolBoxTest() {
    host.box = &box;
    test::ShowWindow(&box);
  }
  void ClickGroup(int32_t group) { test::Click(box.ButtonOfGroup(group), QPoint(6, 10)); }
};

TEST_F(ToolBoxTest, ButtonsSitInTheirPlacesAndFollowTheSelection) {
  EXPECT_EQ(box.ButtonOfGroup(16), nullptr);
  EXPECT_EQ(box.ButtonOfGroup(128 + 3), box.ButtonOfGroup(3));
  EXPECT_EQ(box.ButtonOfGroup(4)->geometry(), QRect(1, 44, 27, 21));
  EXPECT_TRUE(box.ButtonOfGroup(0)->Down());
  EXPECT_FALSE(box.ButtonOfGroup(9)->HasMenu());
  ClickGroup(4);
  EXPECT_EQ(sel.Kind(), 9);
  EXPECT_TRUE(box.ButtonOfGroup(4)->Down());
  EXPECT_FALSE(box.ButtonOfGroup(0)->Down());
  ClickGroup(4);  // a pressed button stays pressed
  EXPECT_TRUE(box.ButtonOfGroup(4)->Down());
  EXPECT_EQ(sel.Kind(), 9);
}

TEST_F(ToolBoxTest, AltClickStepsTheGroupAndTheGlyphFollows) {
  ClickGroup(4);
  test::FakeKeyState keys;
  keys.Hold(false, false, true);
  for (int want : {10, 11, 12, 13, 9}) {
    ClickGroup(4);
    EXPECT_EQ(sel.Kind(), want);
    EXPECT_EQ(box.ButtonOfGroup(4)->GlyphType(), ToolToGlyph(want));
  }
  ClickGroup(14);  // another group: its last kind
  EXPECT_EQ(sel.Kind(), 35);
  ClickGroup(14);  // the hand stays the hand
  EXPECT_EQ(sel.Kind(), 35);
}

TEST_F(ToolBoxTest, MenuItemsSelectTheirKindsAndShowTheCurrentChecked) {
  QMenu* menu = box.ButtonOfGroup(3)->Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  QAction* older = menu->actions()[1];
  EXPECT_EQ(older->text(), QString::fromUtf8("エア-ブラシ - 3互換"));
  EXPECT_EQ(TToolBox::KindOfMenuItem(older), 8);
  older->trigger();
  EXPECT_EQ(sel.Kind(), 8);
  EXPECT_TRUE(box.ButtonOfGroup(3)->Down());
  emit menu->aboutToShow();
  EXPECT_TRUE(older->isChecked());
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  EXPECT_EQ(TToolBox::KindOfMenuItem(nullptr), -1);
}

TEST_F(ToolBoxTest, PlaybackLeavesOnlyHandAndZoom) {
  box.SetPlaybackMode(true);
  for (int32_t g = 0; g < kToolBoxGroupCount; ++g)
    EXPECT_EQ(box.ButtonOfGroup(g)->isEnabled(), g == 14 || g == 15) << g;
  box.SetPlaybackMode(false);
  EXPECT_TRUE(box.ButtonOfGroup(0)->isEnabled());
}

// What the main window gets as hints.
class HintSink : public QWidget {
 public:
  std::vector<QString> tips;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::StatusTip) return QWidget::event(e);
    tips.push_back(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
};

// Every kind item carries its hint; the item under the pointer shows it in the main window's
// hint panel, and the menu's closing clears it.
TEST_F(ToolBoxTest, MenuItemsCarryTheirHintsToTheMainWindow) {
  int items = 0;
  for (int32_t g = 0; g < kToolBoxGroupCount; ++g) {
    QMenu* menu = box.ButtonOfGroup(g)->Menu();
    if (menu == nullptr) continue;
    for (QAction* item : menu->actions()) {
      const int32_t kind = TToolBox::KindOfMenuItem(item);
      EXPECT_EQ(item->statusTip().toStdString(), ToolMenuHint(static_cast<uint8_t>(kind))) << kind;
      EXPECT_FALSE(item->statusTip().isEmpty()) << kind;
      ++items;
    }
  }
  EXPECT_EQ(items, 32);
  HintSink main;
  SetMainWindowWidget(&main);
  QMenu* pencils = box.ButtonOfGroup(0)->Menu();
  emit pencils->hovered(pencils->actions()[0]);
  ASSERT_EQ(main.tips.size(), 1u);
  EXPECT_EQ(main.tips[0], QString::fromUtf8("鉛筆|クリック: 鉛筆ツールを選択( A )"));
  emit pencils->aboutToHide();
  ASSERT_EQ(main.tips.size(), 2u);
  EXPECT_TRUE(main.tips[1].isEmpty());
  SetMainWindowWidget(nullptr);
}

// A press on a button's drop-down part selects its group (its last kind, never the alternate,
// Alt held or not) and opens the menu.
TEST_F(ToolBoxTest, APressThatOpensTheDropDownSelectsTheGroup) {
  ClickGroup(4);
  ASSERT_EQ(sel.Kind(), 9);
  TToolGroupButton* airbrush = box.ButtonOfGroup(3);
  const QPoint dropDown(airbrush->width() - 3, 10);
  test::Press(airbrush, dropDown);
  EXPECT_EQ(sel.Kind(), 7);
  EXPECT_TRUE(airbrush->Down());
  EXPECT_FALSE(box.ButtonOfGroup(4)->Down());
  EXPECT_TRUE(airbrush->OpenedMenu());
  EXPECT_TRUE(airbrush->Menu()->isVisible());
  airbrush->Menu()->hide();
  test::Release(airbrush, dropDown);  // a release that still reaches the button changes nothing
  EXPECT_EQ(sel.Kind(), 7);
  test::FakeKeyState keys;
  keys.Hold(false, false, true);
  test::Press(airbrush, dropDown);  // the current group: Alt does not step it
  EXPECT_EQ(sel.Kind(), 7);
  airbrush->Menu()->hide();
  test::Release(airbrush, dropDown);
  EXPECT_EQ(sel.Kind(), 7);
}

}  // namespace
}  // namespace tf

// The main window's actions and the real tool window's panes on one document: the layer and mask
// panes' menus show and run the main window's actions, and the View menu's canvas-colour and
// transparency-pattern switches reach the loupe at once.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "support/qt/ToolWindowFixture.h"
#include "app/MainActions.h"
#include "app/qt/MainMenus.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/LayerPane.h"
#include "controls/qt/LoupeControl.h"

namespace tf {
namespace {

class PaneActionsWiringTest : public ToolWindowFixture {
 protected:
  PaneActionsWiringTest() : ToolWindowFixture("pane-actions") {}
  void SetUp() override {
    ToolWindowFixture::SetUp();
    RegisterLayerPanes();
    RegisterColourPanes();
    AppProfile().paper[0] = SPaperPreset{0, 72, 320, 240, false};
  }
  static QAction* ItemOf(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
      if (a->text() == caption) return a;
    return nullptr;
  }
};

TEST_F(PaneActionsWiringTest, LayerAndMaskMenusAreTheMainWindowsActions) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(320, 240, "layers");
  ASSERT_NE(w, nullptr);
  auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
  auto* masks = dynamic_cast<MaskPaneContent*>(tool->Content(PaneKind::kMasks));
  ASSERT_NE(layers, nullptr);
  ASSERT_NE(masks, nullptr);
  TMainMenus& menus = *form_->Menus();
  QMenu* menu = layers->CaptionMenu();
  emit menu->aboutToShow();
  // Every bound item: the main window's caption without its keys, and its enabled state.
  const std::pair<ActionId, const char*> shown[] = {
      {kActLyrNew, "新規レイヤ(&N)..."},   {kActLyrDup, "レイヤを複製(&D)"},
      {kActLyrDel, "レイヤを削除(&E)"},    {kActLyrMergeD, "下のレイヤと結合(&M)"},
      {kActLyrSelDup, "選択部分を複製(&C)"}, {kActLyrOpt, "レイヤのプロパティ(&P)..."}};
  for (const auto& [id, caption] : shown) {
    SCOPED_TRACE(caption);
    QAction* item = ItemOf(menu, QString::fromUtf8(caption));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(menus.Action(id)->text().startsWith(QString::fromUtf8(caption)));
    EXPECT_EQ(item->isEnabled(), menus.Action(id)->isEnabled());
    EXPECT_EQ(item->statusTip(), menus.Action(id)->statusTip());
  }
  // One layer: delete and merge down are off, as in the Layer menu.
  QAction* del = ItemOf(menu, QStringLiteral("レイヤを削除(&E)"));
  EXPECT_FALSE(del->isEnabled());
  EXPECT_TRUE(ItemOf(menu, QStringLiteral("レイヤを複製(&D)"))->isEnabled());
  EXPECT_TRUE(layers->AlphaMenu()->menuAction()->isEnabled());
  EXPECT_NE(ItemOf(layers->TransformMenu(), QStringLiteral("拡大縮小(&S)...")), nullptr);
  // The duplicate item runs the main window's command: two layers, and delete comes on.
  TPaper& paper = *w->Paper();
  ItemOf(menu, QStringLiteral("レイヤを複製(&D)"))->trigger();
  EXPECT_EQ(paper.GetLayerCount(), 2);
  emit menu->aboutToShow();
  EXPECT_TRUE(del->isEnabled());
  // During a playback the window takes no commands: items and submenus are off.
  w->Core().SetPlaying(true);
  emit menu->aboutToShow();
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(layers->AlphaMenu()->menuAction()->isEnabled());
  EXPECT_FALSE(layers->TransformMenu()->menuAction()->isEnabled());
  EXPECT_FALSE(layers->VisibilityMenu()->menuAction()->isEnabled());
  w->Core().SetPlaying(false);
  // The mask pane's menu: new mask on, delete off with one mask.
  QMenu* maskMenu = masks->CaptionMenu();
  emit maskMenu->aboutToShow();
  ASSERT_NE(ItemOf(maskMenu, QStringLiteral("新規マスク(&N)")), nullptr);
  EXPECT_TRUE(ItemOf(maskMenu, QStringLiteral("新規マスク(&N)"))->isEnabled());
  EXPECT_FALSE(ItemOf(maskMenu, QStringLiteral("マスクを削除(&L)"))->isEnabled());
}

TEST_F(PaneActionsWiringTest, ViewSwitchesReachTheLoupeAtOnce) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(320, 240, "loupe");
  ASSERT_NE(w, nullptr);
  auto* loupe = dynamic_cast<TLoupePaneContent*>(tool->Content(PaneKind::kLoupe));
  ASSERT_NE(loupe, nullptr);
  TPaper& paper = *w->Paper();
  ASSERT_NE(paper.showCanvasColor, 0);
  EXPECT_EQ(loupe->Loupe()->Background(), lbCanvas);
  TMainMenus& menus = *form_->Menus();
  // Canvas colour off: nothing behind transparent pixels.
  ASSERT_TRUE(menus.ExecuteAction(kActViewCanvasCol));
  EXPECT_EQ(paper.showCanvasColor, 0);
  EXPECT_EQ(loupe->Loupe()->Background(), lbNone);
  // The pattern on, then off.
  ASSERT_TRUE(menus.ExecuteAction(kActViewBGPat));
  EXPECT_NE(paper.backgroundPattern, 0);
  EXPECT_EQ(loupe->Loupe()->Background(), lbTransparent);
  ASSERT_TRUE(menus.ExecuteAction(kActViewBGPat));
  EXPECT_EQ(loupe->Loupe()->Background(), lbNone);
  // Canvas colour on again.
  ASSERT_TRUE(menus.ExecuteAction(kActViewCanvasCol));
  EXPECT_EQ(loupe->Loupe()->Background(), lbCanvas);
}

}  // namespace
}  // namespace tf

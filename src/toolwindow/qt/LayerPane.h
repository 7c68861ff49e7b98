// The layer pane and the mask pane (LayerPaneContent, MaskPaneContent) with their lists
// (TLayerListView, TMaskListView): thin widgets over toolwindow/LayerPaneCore.h and toolwindow/LayerListCore.h.
#pragma once
// RegisterLayerPanes (toolwindow/qt/EventLogPane.h) registers both with the tool window. The buttons
// read Alt at the click (IsKeyDown), the lists take item drags from themselves, and the pane
// buttons take drops from their pane's list (toolwindow/qt/ItemDrag.h).
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "toolwindow/LayerListCore.h"
#include "toolwindow/LayerPaneCore.h"
#include "toolwindow/qt/ListView.h"
#include "toolwindow/qt/PaneContent.h"
#include "controls/NumMngr.h"

class QLabel;
class QMenu;

namespace tf {

class TBlendModeDropDwon;
class TNumLabelEditPopup;
class TtFGlyphButton;
class TtFGlyphLabel;

class TLayerListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TLayerListView(QWidget* parent = nullptr);
  CLayerListCore& Layers() { return static_cast<CLayerListCore&>(Core()); }
};

class TMaskListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TMaskListView(QWidget* parent = nullptr);
  CMaskListCore& Masks() { return static_cast<CMaskListCore&>(Core()); }
  // The combine menu of the last right click while it is open (tests).
  QMenu* OpenMenu() const { return menu_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<QMenu> menu_;
};

// A pane's glyph button with its hint ("tip|hint line").
TtFGlyphButton* MakePaneButton(QWidget* parent, int32_t glyph, const char* hint);

// Binds a pane core to the window a tool window hands over (null unbinds).
void BindPaneCore(CLayerPaneCore& core, MainFormChild* window);

class LayerPaneContent final : public PaneContent {
 public:
  LayerPaneContent(QWidget* pane, PaneContext& context);
  ~LayerPaneContent() override;

  QWidget* Widget() override { return root_; }
  void SetDrawWindow(MainFormChild* window) override;
  // Binds a document window that is not a main-window child (tests, tryouts).
  void BindDocument(DocumentWindow* window, TPaper* paper);
  QMenu* CaptionMenu() override { return menu_; }
  void SetPlaybackMode(int32_t mode) override;
  void SaveSettings(CAppProfile& profile) override;
  void UpdateLayerPane() override;
  void RedrawLayerList(int32_t layerIndex) override;
  int32_t LayerThumbnailSize() override;
  void PaneResized(int32_t width, int32_t height) override;
  void MoveSelectedLayer(bool up) override;
  void SelectVisibleLayer(bool next) override;
  void SetSliderDirection(bool vertical) override;

  CLayerPaneCore& Core() { return *core_; }
  TLayerListView* List() const { return list_; }
  TBlendModeDropDwon* BlendMode() const { return blend_; }
  TNumLabelEditPopup* Opacity() const { return opacity_; }
  TNumMngr& OpacityValue() { return numOpacity_; }
  TtFGlyphButton* ProtectButton() const { return protect_; }
  TtFGlyphLabel* DensityGlyph() const { return densityLabel_; }
  QLabel* DensityUnit() const { return percent_; }
  TtFGlyphButton* NewButton() const { return new_; }
  TtFGlyphButton* DeleteButton() const { return delete_; }
  QTimer& OpacityTimer() { return timer_; }
  // The menu's submenus "透明部分", "変形" and "表示".
  QMenu* AlphaMenu() const { return alphaMenu_; }
  QMenu* TransformMenu() const { return transformMenu_; }
  QMenu* VisibilityMenu() const { return visibilityMenu_; }

 private:
  void BuildMenu(PaneContext& context);
  void PrepareMenu(PaneContext& context);
  // Places the controls for the pane's size (toolwindow/PanePlacement.h).
  void Layout();

  QPointer<QWidget> root_;
  TBlendModeDropDwon* blend_ = nullptr;
  TtFGlyphLabel* densityLabel_ = nullptr;
  TNumLabelEditPopup* opacity_ = nullptr;
  QLabel* percent_ = nullptr;
  TtFGlyphButton* protect_ = nullptr;
  TLayerListView* list_ = nullptr;
  TtFGlyphButton* new_ = nullptr;
  TtFGlyphButton* delete_ = nullptr;
  QMenu* menu_ = nullptr;
  QMenu* alphaMenu_ = nullptr;
  QMenu* transformMenu_ = nullptr;
  QMenu* visibilityMenu_ = nullptr;
  TNumMngr numOpacity_;
  QTimer timer_;
  std::unique_ptr<CLayerPaneCore> core_;
  bool refreshing_ = false;
};

class MaskPaneContent final : public PaneContent {
 public:
  MaskPaneContent(QWidget* pane, PaneContext& context);
  ~MaskPaneContent() override;

  QWidget* Widget() override { return root_; }
  void SetDrawWindow(MainFormChild* window) override;
  void BindDocument(DocumentWindow* window, TPaper* paper);
  QMenu* CaptionMenu() override { return menu_; }
  void SaveSettings(CAppProfile& profile) override;
  void UpdateMaskPane() override;
  void RepaintMaskList() override;
  int32_t MaskThumbnailSize() override;
  void PaneResized(int32_t width, int32_t height) override;

  CLayerPaneCore& Core() { return *core_; }
  TMaskListView* List() const { return list_; }
  TtFGlyphButton* NewButton() const { return new_; }
  TtFGlyphButton* DeleteButton() const { return delete_; }

 private:
  void Layout();

  QPointer<QWidget> root_;
  TMaskListView* list_ = nullptr;
  TtFGlyphButton* new_ = nullptr;
  TtFGlyphButton* delete_ = nullptr;
  QMenu* menu_ = nullptr;
  std::unique_ptr<CLayerPaneCore> core_;
};

// The pane menus' item bound to a main-window action: the action table's caption until the menu
// opens, and the action's Execute through the context.
QAction* AddActionItem(QMenu* menu, PaneContext& context, int32_t actionId);
// Every bound item of the menu and its submenus takes the action's caption, hint, enabled and
// checked state as the main window's Update leaves them (called when the menu opens).
void RefreshActionItems(QMenu* menu, PaneContext& context);

}  // namespace tf

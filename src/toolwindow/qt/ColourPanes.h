// The contents of the navigator, information, colour, swatches and loupe panes of the tool window.
#pragma once
// The logic lives in tfcore (toolwindow/ColourPaneCore.h, toolwindow/SwatchListCore.h, toolwindow/NavigatorCore.h); these
// classes are the widgets and their wiring. RegisterColourPanes registers the five factories with
// the pane contract (toolwindow/qt/PaneContent.h).
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "toolwindow/ColourPaneCore.h"
#include "toolwindow/NavigatorCore.h"
#include "toolwindow/qt/PaneContent.h"
#include "controls/NumMngr.h"

class QLabel;
class QToolButton;

namespace tf {

class TCustomColorPicker;
class TDrawWindow;
class TNumEdit;
class TNumLabelEditPopup;
class TGrabberControl;
class TTwinColorCell;
class TSwatchListView;
class TPreviewControl;
class TLoupeControl;
class TtFGlyphLabel;
class TtFGlyphButton;

// Calls back when the watched widget's font changes (it is docked into a window of another font).
class ControlFontWatch final : public QObject {
 public:
  ControlFontWatch(QWidget* watched, std::function<void()> changed) : QObject(watched), changed_(std::move(changed)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FontChange && changed_) changed_();
    return false;
  }

 private:
  std::function<void()> changed_;
};

// The document window behind a pane's binding (the widget or the window itself), or null.
TDrawWindow* DrawWindowOf(MainFormChild* window);

// The colour pane the swatch pane reads its active colour from (one at a time).
class TColourPaneContent;
void LinkColourPane(TColourPaneContent* pane, bool linked);

// Registers the navigator, information, colour, swatches and loupe pane contents.
void RegisterColourPanes();
// The navigator and loupe panes' part of it (toolwindow/qt/NavigatorPanes.cpp).
void RegisterNavigatorPanes();

// ---- information pane ----

class TInfoPaneContent : public PaneContent {
 public:
  TInfoPaneContent(QWidget* pane, PaneContext& context);
  ~TInfoPaneContent() override;
  QWidget* Widget() override { return widget_; }
  void SetDrawWindow(MainFormChild* window) override;
  void UpdateInfoPane(int32_t kind, int32_t a, int32_t b) override;
  // Float form of the same call (the selection tools report fractions).
  void UpdateInfo(int32_t kind, float p, float q);
  const CInfoPaneCore& Core() const { return core_; }
  QLabel* Label(int32_t index) const;
  // The swatch box (PBoxInfCol).
  QWidget* SwatchBox() const { return swatch_; }

 private:
  void ShowTexts();
  // Places every control as the pane's table gives it; a value label grows to the right to show
  // its widest value whole in its font.
  void Layout();
  PaneContext& context_;
  QPointer<QWidget> widget_;
  MainFormChild* window_ = nullptr;
  CInfoPaneCore core_;
  QLabel* labels_[13] = {};
  // The fixed captions ("R", "G", "B", "X", "Y", ...) with their places.
  std::vector<std::pair<QLabel*, int32_t>> captions_;
  QWidget* swatch_ = nullptr;
  QPointer<ControlFontWatch> fontWatch_;
};

// ---- colour pane ----

class TColourPaneContent : public PaneContent, public ColourPaneControls, public ColourPaneTarget {
 public:
  TColourPaneContent(QWidget* pane, PaneContext& context);
  ~TColourPaneContent() override;
  QWidget* Widget() override { return widget_; }
  void SetDrawWindow(MainFormChild*) override {}
  QMenu* CaptionMenu() override { return popColor_; }
  void ColorsChanged(uint32_t fore, uint32_t back) override;
  void SaveSettings(CAppProfile& profile) override;
  void PaneResized(int32_t width, int32_t height) override;

  // ---- ColourPaneControls ----
  CTwinColorCellCore& PaneCell() override;
  CColorPickerCore& Picker() override;
  void ReplacePicker(int32_t kind, int32_t space) override;
  void PressKindButton(int32_t kind) override;
  void ShowNumbers(const SColourNumbers& numbers) override;
  void ReadNumbers(float values[3]) override;
  // ---- ColourPaneTarget ----
  void DrawingColoursChanged(uint32_t fore, uint32_t back) override;

  CColourPaneCore& Core() { return *core_; }
  TTwinColorCell* Cell() const { return cell_; }
  TCustomColorPicker* PickerWidget() const { return picker_; }
  QToolButton* KindButton(int32_t kind) const;
  TNumEdit* NumberEdit(int32_t i) const { return edits_[i]; }
  QLabel* NumberCaption(int32_t i) const { return labels_[i]; }
  QMenu* SpaceMenu() const { return popColSamp_; }
  QMenu* ColourMenu() const { return popColor_; }
  // Prepares the two menus as they are shown.
  void PrepareSpaceMenu();
  void PrepareColourMenu();

 private:
  void Layout();
  PaneContext& context_;
  QPointer<QWidget> widget_;
  std::unique_ptr<CColourPaneCore> core_;
  TTwinColorCell* cell_ = nullptr;
  TCustomColorPicker* picker_ = nullptr;
  QToolButton* buttons_[4] = {};  // pane order: kinds 0, 2, 3, 1
  TNumMngr numbers_[3];
  TNumEdit* edits_[3] = {};
  QLabel* labels_[3] = {};
  QPointer<QMenu> popColSamp_;
  QPointer<QMenu> popColor_;
  QAction* spaceActions_[2][kColorPickerSpaceCount] = {};
  QAction* kindActions_[4] = {};
  QAction* sliderColoured_ = nullptr;
  QAction* separators_[2][2] = {};
  bool showingNumbers_ = false;
  QPointer<ControlFontWatch> fontWatch_;
};

// ---- swatch pane ----

class TSwatchPaneContent : public PaneContent {
 public:
  TSwatchPaneContent(QWidget* pane, PaneContext& context);
  ~TSwatchPaneContent() override;
  QWidget* Widget() override { return widget_; }
  void SetDrawWindow(MainFormChild*) override {}
  QMenu* CaptionMenu() override { return menu_; }
  void PaneResized(int32_t width, int32_t height) override;

  TSwatchListView* List() const { return list_; }
  QToolButton* NewButton() const { return newButton_; }
  QToolButton* DeleteButton() const { return deleteButton_; }
  // The colour a click adds: the colour pane's active colour, else the tool window's foreground.
  uint32_t DrawingColour() const;

 private:
  void Layout();
  PaneContext& context_;
  QPointer<QWidget> widget_;
  TSwatchListView* list_ = nullptr;
  QToolButton* newButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  QPointer<QMenu> menu_;
};

// ---- navigator pane ----

class TNavigatorPaneContent : public PaneContent, public NavigatorControls {
 public:
  TNavigatorPaneContent(QWidget* pane, PaneContext& context);
  ~TNavigatorPaneContent() override;
  QWidget* Widget() override { return widget_; }
  void SetDrawWindow(MainFormChild* window) override;
  void PaneResized(int32_t width, int32_t height) override;
  // ---- ToolPaneHost ----
  void SetNaviImageSize(const void* sender, int32_t width, int32_t height) override;
  void UpdateNaviImage(const void* sender) override;
  void UpdateNavigator() override;

  // ---- NavigatorControls ----
  void NaviSetViewSize(int32_t width, int32_t height) override;
  void NaviSetImageSize(int32_t width, int32_t height) override;
  void NaviSetViewCenter(int32_t x, int32_t y) override;
  void NaviSetScale(float factor) override;
  void NaviSetRotation(float radians) override;
  void NaviFullUpdate() override;
  void SetScaleField(float percent) override;
  void SetRotationField(float degrees) override;
  float RotationField() override { return rotation_.Value(); }
  void SetGrabberScale(float factor) override;
  void SetGrabberRotation(float degrees) override;
  void GrabberChanged(float scale, float degrees) override;
  void SetControlsEnabled(bool enabled) override;
  void SetSliderDirection(bool vertical) override;

  CNavigatorCore& Core() { return core_; }
  TPreviewControl* Preview() const { return preview_; }
  TNumLabelEditPopup* ScaleEdit() const { return scaleEdit_; }
  TNumLabelEditPopup* RotationEdit() const { return rotationEdit_; }
  TtFGlyphButton* ZoomInButton() const { return zoomIn_; }
  TtFGlyphButton* ZoomOutButton() const { return zoomOut_; }
  TtFGlyphLabel* ScaleLabel() const { return scaleLabel_; }
  TtFGlyphLabel* RotationLabel() const { return rotationLabel_; }
  QLabel* ScaleUnit() const { return scaleUnit_; }
  QLabel* RotationUnit() const { return rotationUnit_; }
  float ScaleValue() const { return scale_.Value(); }
  float RotationValue() const { return rotation_.Value(); }

 private:
  void Layout();
  PaneContext& context_;
  QPointer<QWidget> widget_;
  std::unique_ptr<NavigatorWindow> adapter_;
  CNavigatorCore core_{*this};
  TPreviewControl* preview_ = nullptr;
  TNumMngr scale_;
  TNumMngr rotation_;
  TNumLabelEditPopup* scaleEdit_ = nullptr;
  // The tool window's grabber, or null.
  TGrabberControl* Grabber() const;
  TNumLabelEditPopup* rotationEdit_ = nullptr;
  TtFGlyphButton* zoomIn_ = nullptr;
  TtFGlyphButton* zoomOut_ = nullptr;
  TtFGlyphLabel* scaleLabel_ = nullptr;
  TtFGlyphLabel* rotationLabel_ = nullptr;
  QLabel* scaleUnit_ = nullptr;
  QLabel* rotationUnit_ = nullptr;
  MainFormChild* window_ = nullptr;
  bool settingFields_ = false;
  QPointer<ControlFontWatch> fontWatch_;
};

// ---- loupe pane ----

class TLoupePaneContent : public PaneContent {
 public:
  TLoupePaneContent(QWidget* pane, PaneContext& context);
  ~TLoupePaneContent() override;
  QWidget* Widget() override { return widget_; }
  void SetDrawWindow(MainFormChild* window) override;
  QMenu* CaptionMenu() override { return menu_; }
  void PaneResized(int32_t width, int32_t height) override;
  // The pointer moved over the bound window (kind 1): the loupe follows.
  void UpdateInfoPane(int32_t kind, int32_t a, int32_t b) override;
  void UpdateLoupeBackground() override;
  // The document's picture or its view changed (the notices the navigator gets): a loupe that
  // shows a point shows it again at once from the picture as it is now, without waiting for the
  // pointer to move.
  void UpdateNavigator() override { ShowAgain(); }
  void UpdateNaviImage(const void*) override { ShowAgain(); }
  // The loupe on a document point; drawing holds it still when LoupeStroking is on.
  void UpdateLoupe(int32_t x, int32_t y, bool drawing);
  TLoupeControl* Loupe() const { return loupe_; }
  const CLoupeFollow& Follow() const { return follow_; }
  void PrepareMenu();
  QAction* MenuAction(int32_t index) const { return actions_[index]; }

 private:
  // Samples the bound document's display image at the followed point; false when nothing was
  // drawn (no document, no picture, the pane hidden).
  bool Show();
  void ShowAgain();
  PaneContext& context_;
  QPointer<QWidget> widget_;
  TLoupeControl* loupe_ = nullptr;
  MainFormChild* window_ = nullptr;
  CLoupeFollow follow_;
  // The loupe shows the bound document at follow_'s point (not its cleared picture).
  bool showing_ = false;
  QPointer<QMenu> menu_;
  QAction* actions_[6] = {};
};

}  // namespace tf

// The tool window: TToolForm, the floating form of the 16 tool buttons, the colour cell and the
// tool density, which owns the ten panes (TtFDockView) and the tool options pane's controls.
#pragma once
// The logic is toolwindow/ToolFormCore.h; this file places and wires the widgets. The panes belong to the
// tool window (never to a form); the float manager is the main window's when it has one
// (ToolWindowOwner::FloatManager), else the tool window's own. Pane contents other than the tool
// options and the brushes come from the factories registered in toolwindow/qt/PaneContent.h.
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "toolwindow/PaneLayout.h"
#include "toolwindow/PlaybackPenView.h"
#include "toolwindow/ToolFormCore.h"
#include "toolwindow/ToolGradients.h"
#include "docwindow/ToolWindow.h"
#include "toolwindow/qt/PaneContent.h"
#include "controls/qt/DockFloat.h"
#include "controls/qt/GrabberControl.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tf {

class CListViewCore;
class CPresetSetCommands;
class TAirMapDropDown;
class TAspectRotation;
class TGradientListView;
class TPresetPopupForm;
class ViewGrabberHandle;
class TToneListView;
class TGradientPreview;
class TToneListView;
class TGraphicProgressBar;
class TNumLabelEditPopup;
class TPenMethodListView;
class TPressureGamma;
class TSubPaintDropDown;
class TToolBox;
class TTwinColorCell;
class TtFGlyphButton;
class TtFGlyphLabel;
class TCaptureEdit;
class EditorServicesInstall;

// One pane of the tool window.
class TtFDockView : public TCustomDockView {
  Q_OBJECT
 public:
  TtFDockView(PaneKind kind, QWidget* parent = nullptr);
  PaneKind Kind() const { return kind_; }
  // Width and height from the record (left and top kept), then expanded as the record says.
  void LoadLayout(const SViewLayout& layout);
  // ParentForm = the form's position in the manager - 1, ParentPane, ViewIndex, Visible, size.
  void SaveLayout(SViewLayout& layout) const;
  // The minimum size, left and top kept.
  void ResetSize();
  // Places the children again (the panes have no anchors) and tells the content.
  std::function<void(TtFDockView* view, int32_t width, int32_t height)> OnResized;
  // A wheel turn over a list of the pane scrolls it.
  intptr_t DockMessage(SDockMessage& message) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PaneKind kind_;
};

class TToolForm final : public TDockFloatForm,
                        public ToolWindow,
                        public ToolFormView,
                        public ToolPaneHost,
                        public PlaybackPenHost {
  Q_OBJECT
 public:
  TToolForm(ToolWindowOwner& owner, CursorFileLoader cursorLoader);
  ~TToolForm() override;

  bool IsSizable() const override { return false; }
  std::string BaseTitle() const override;
  CToolFormCore& Core() { return *core_; }
  TToolBox* ToolBox() const { return box_; }
  TTwinColorCell* ColorCell() const { return cell_; }
  TNumLabelEditPopup* ToolDensityEdit() const { return edtToolDens_; }
  TtFDockView* Pane(PaneKind kind) const { return panes_[static_cast<size_t>(kind)]; }
  PaneContent* Content(PaneKind kind) const { return contents_[static_cast<size_t>(kind)].get(); }
  TDockFloatManager* FloatManager() const { return Manager(); }

  // Option controls (tests drive them).
  TPenMethodListView* ItemListView() const { return itemList_; }
  TPenMethodListView* BrushListView() const { return brushList_; }
  TAspectRotation* NibView() const { return nib_; }
  TtFGlyphLabel* OptionLabel(int32_t label) const { return labels_[static_cast<size_t>(label)]; }
  TNumLabelEditPopup* OptionEdit(int32_t label) const { return edits_[static_cast<size_t>(label)]; }
  TNumLabelEditPopup* NibScaleEdit() const { return edtNibShpScl_; }
  TNumLabelEditPopup* SeedRangeEdit() const { return edtSeedRange_; }
  QWidget* OptionControlWidget(OptionControl control) const;
  TtFGlyphButton* AntiAliasToggle() const { return antiAlias_; }
  TSubPaintDropDown* SubPaint() const { return subPaint_; }
  // Preset strips, lists and commands (toolwindow/qt/ToolFormPresets.cpp).
  TGradientListView* GradientStrip() const { return gradStrip_; }
  TToneListView* ToneStrip() const { return toneStrip_; }
  TGradientListView* GradientList() const { return gradList_; }
  CPresetSetCommands& SetCommands() { return *setCommands_; }
  QMenu* OptionMenu() const { return optionMenu_; }
  QMenu* BrushMenu() const { return brushMenu_; }
  TPresetPopupForm* NibPopup() const { return nibPopup_; }
  // The nib control's list button: the nib popup at (x, y) (screen), clear of the nib control.
  void OpenNibPopup(int32_t x, int32_t y);
  // The new and delete buttons of the options pane (Alt held: no question).
  void ToolNewClick();
  void ToolDeleteClick(bool altDown);

  // ---- ToolWindow ----
  void Startup() override;
  bool QueryClose() override;
  void SaveSettings(CAppProfile& profile) override;
  void LoadToolCursors() override;
  void ApplySliderDirection() override;
  void ResetPosition() override;
  bool IsVisible() const override { return isVisible(); }
  void SetVisible(bool visible) override;
  bool OwnsWindow(WindowHandle window) const override;
  TStroke& GetStroke() override { return core_->Stroke(); }
  TPaintParam* GetPaintParam() override { return core_->CurrentParam(); }
  CPenShapeObj* GetPenShape() override { return &core_->PenShape(); }
  CToneMngr* GetToneMngr() override { return &core_->ToneSet(); }
  CGradMngr* GetGradMngr() override { return &core_->GradientSet(); }
  const CColorSlotGroup* GetGradientStops() override;
  void SetupPen(CStrokeMngr* manager, CPenRender& renderer) override { core_->SetupPen(manager, renderer); }
  void ApplyTool() override { core_->ApplyTool(); }
  void SetForeColor(uint32_t colour) override { core_->SetForeColor(colour); }
  void SetBackColor(uint32_t colour) override { core_->SetBackColor(colour); }
  CTwinColorCellCore* MasterColourCell() override;
  float GetNibSize() override { return core_->GetNibSize(); }
  void SetNibSize(float value) override { core_->SetNibSize(value); }
  void GetNibSizeLimits(float& minimum, float& maximum) override { core_->GetNibSizeLimits(minimum, maximum); }
  int32_t OutlineExtent() const override { return core_->OutlineExtent(); }
  int32_t ToolMode() const override { return core_->Selection().DrawMode(); }
  void SetToolMode(int32_t mode, bool refresh) override;
  int32_t ToolKind() const override { return core_->Selection().Kind(); }
  void SelectToolSet(int32_t set) override { core_->Selection().SelectToolSet(static_cast<uint8_t>(set & 1)); }
  bool HandleToolKey(int32_t key, int32_t shift) override { return core_->HandleKey(key, shift); }
  void SetDrawWindow(MainFormChild* window) override;
  MainFormChild* BoundDrawWindow() const override;
  ViewGrabberHandle* Grabber() override { return grabberHandle_.get(); }
  void SetPlaybackMode(int32_t mode) override;
  bool InPlaybackMode() const override { return core_->Playback(); }
  void UpdateLayerPane() override;
  void UpdateMaskPane() override;
  void UpdateNavigator() override;
  void UpdateNaviImage() override;
  void UpdateLoupeBackground() override;
  void UpdateInfoPane(int32_t kind, int32_t a, int32_t b) override;
  void ShowPlaybackColors(uint32_t fore, uint32_t back) override;
  void SetEventPaneCaption(const std::string& caption, int32_t glyph) override;
  void SetPlaybackProgress(int32_t done, int32_t total, uint32_t startTime) override;
  void AddEvent(uint8_t cls, uint8_t code) override;
  void ShowPlaybackStroke(const TStroke& stroke) override;
  void ShowPlaybackPen(const SPlaybackPen& pen) override;

  // ---- saved settings and the playback display (ToolFormSettings.cpp, ToolFormPlayback.cpp) ----
  // The saved tools, colours, navigator, picker, list styles, log capacity and loupe.
  void ApplySettings();
  CPlaybackPenView& PlaybackView() { return *playbackView_; }
  TtFGlyphButton* PlaybackPenGlyph() const { return playbackPen_; }
  TtFGlyphButton* GradientUseReadout() const { return gradUse_; }
  TtFGlyphButton* ToneUseReadout() const { return toneUse_; }
  TtFGlyphButton* PlaybackButton(int32_t i) const { return playButtons_[static_cast<size_t>(i)]; }
  TGraphicProgressBar* PlaybackProgressBar() const { return progress_; }
  TtFGlyphLabel* EventLockLabel() const { return eventLock_; }
  // ---- PlaybackPenHost ----
  void ApplyPlaybackLayout(const SOptionLayout& layout, const TPaintParam& played) override;
  void ShowUseReadouts(bool gradation, bool tone) override;
  void EnableMoveOk(bool enabled) override;
  const SToolCursorTables* CursorTables() const override { return &core_->Cursors(); }
  int32_t PaneViewState(int32_t pane) const override;
  bool TogglePane(int32_t pane, bool checked) override;
  // The options pane's move-OK button: ends the active document window's cursor-key move mode,
  // applying the move.
  void MoveOkClick();

  // ---- ToolPaneHost (forwarded to every content) ----
  void RedrawLayerList(int32_t layerIndex) override;
  void RepaintMaskList() override;
  int32_t LayerThumbnailSize() override;
  int32_t MaskThumbnailSize() override;
  void SetNaviImageSize(const void* sender, int32_t width, int32_t height) override;
  void UpdateNaviImage(const void* sender) override;

  // ---- ToolFormView ----
  void PressGroupButton(uint8_t group, TtFGlyphType glyph) override;
  void EnableToolDensity(bool enabled) override;
  bool ButtonOpenedMenu(uint8_t group) override;
  void FlipFloatVisibility() override;
  void SetPlaybackButtons(bool playback) override;
  uint8_t SubPaintShape() override;
  void SetSubPaintShape(uint8_t shape) override;
  int32_t OptionPaneWidth() override;
  int32_t SeedUseAllRight() override;
  void ApplyOptionLayout(const SOptionLayout& layout, uint8_t kind, const TPaintParam* param) override;
  SOptionToggles OptionToggles() override;
  void SetOptionToggles(const SOptionToggles& toggles) override;
  float Gamma() override;
  void SetGamma(float gamma) override;
  void GetAirMap(uint8_t& kind, float& x, float& y) override;
  void SetAirMap(uint8_t mode, uint8_t kind, float x, float y) override;
  std::string ToolNameText() override;
  void SetToolNameText(const std::string& text) override;
  CAspectRotation* NibControl() override;
  void RepaintBrushPane() override;
  void SetOptionCaption(const std::string& caption) override;
  void UpdateDrawWindowCursor() override;

  // ---- the view grabber (toolwindow/qt/ToolFormGrabber.cpp) ----
  // The rotate-and-zoom dial it owns; the bound document window shows it for the hand.
  TGrabberControl* GrabberControl() const { return grabber_; }
  // The bound window's smooth display off while a value is dragged, and back.
  void DisplayAntiOff();
  void DisplayAntiRestore();

  // The layout of the forms and panes now (for SaveSettings and tests).
  SDockState DockState() const;
  // Restores the saved arrangement (the default one when it does not fit).
  void RestoreLayout(const CAppProfile& profile);
  // Every pane not in a column of a form gets a form of its own.
  void EnsureViewFloating(TtFDockView* view);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class ToolFormLayoutDock;
  friend class ToolFormSettingsTarget;
  // The playback display's own controls, and what entering playback does besides.
  void BuildPlaybackDisplay(QWidget* pane);
  void EnterPlaybackDisplay();
  void PlaybackButtonClick(int32_t button);
  // The navigator pane's size menu (counter-rotation, no limit, four squares, a size asked for).
  void BuildNavigatorMenu();
  void BuildToolBox();
  // The tool box's cell changed (a colour, or which colour is active): the stroke and settings
  // take the colours, then the colour pane follows its master (the CellExchange rule included).
  void ToolBoxCellChanged();
  void BuildPanes();
  void BuildGrabber();
  void FreeGrabber();
  // Binding a window: the grabber is taken out (before the panes are bound) and put in (after).
  bool DetachGrabber(MainFormChild* window);
  void AttachGrabber(MainFormChild* window);
  void BuildOptionsPane(TtFDockView* pane);
  // The popup sliders of the number edits: vertical, or horizontal (the panes' edits too).
  void SetSliderOrientation(bool vertical);
  void PlaceOptions(int32_t width, int32_t height);
  // The control of each piece of the options pane (OptionPiece, toolwindow/ToolFormCore.h).
  QWidget* OptionPieceWidget(int32_t piece) const;
  void FillContent(PaneKind kind);
  // Preset strips, lists, menus and set commands (toolwindow/qt/ToolFormPresets.cpp).
  void BuildPresetLists(TtFDockView* optionsPane);
  void BuildPresetMenus();
  void FreePresetLists();
  void GradListChange(TGradientListView* sender);
  void LoadGradAttr();
  void GradAttrChange();
  void ToneListChange();
  void PrepareOptionMenu();
  void NibPopupClosed();
  CListViewCore* ToolItemList();
  template <class F>
  void EachContent(F f) {
    for (auto& c : contents_)
      if (c) f(*c);
  }

  ToolWindowOwner& owner_;
  CursorFileLoader cursorLoader_;
  std::unique_ptr<TDockFloatManager> ownManager_;
  std::unique_ptr<CToolFormCore> core_;
  PaneContext context_;
  ToolPaneHost* paneHostBefore_ = nullptr;
  bool paneHostInstalled_ = false;
  TToolBox* box_ = nullptr;
  TTwinColorCell* cell_ = nullptr;
  TNumLabelEditPopup* edtToolDens_ = nullptr;
  QLabel* staticToolDens_ = nullptr;
  std::array<TtFDockView*, static_cast<size_t>(PaneKind::kCount)> panes_{};
  std::array<std::unique_ptr<PaneContent>, static_cast<size_t>(PaneKind::kCount)> contents_;
  // Options pane.
  SOptionLayout layout_;
  TPenMethodListView* itemList_ = nullptr;
  TPenMethodListView* brushList_ = nullptr;
  TAspectRotation* nib_ = nullptr;
  TSubPaintDropDown* subPaint_ = nullptr;
  TAirMapDropDown* airMap_ = nullptr;
  TPressureGamma* gamma_ = nullptr;
  // Labels and edits: 0 density, 1 spacing, 2..4 effects, 5 radius, 6 minimum radius, 7 repeat.
  std::array<TtFGlyphLabel*, 8> labels_{};
  std::array<TNumLabelEditPopup*, 8> edits_{};
  TNumLabelEditPopup* edtNibShpScl_ = nullptr;
  TNumLabelEditPopup* edtSeedRange_ = nullptr;
  QLabel* unitDensity_ = nullptr;
  QLabel* unitRadius_ = nullptr;
  QLabel* unitMinRad_ = nullptr;
  QLabel* unitSpacing_ = nullptr;
  QLabel* unitRepeat_ = nullptr;
  TtFGlyphButton* prsDensity_ = nullptr;
  TtFGlyphButton* prsSize_ = nullptr;
  TtFGlyphButton* antiAlias_ = nullptr;
  TtFGlyphButton* btnSave_ = nullptr;
  TtFGlyphButton* btnNew_ = nullptr;
  TtFGlyphButton* btnDelete_ = nullptr;
  std::array<TtFGlyphButton*, 3> gradShape_{};
  TtFGlyphButton* gradReturn_ = nullptr;
  TtFGlyphButton* gradInfinity_ = nullptr;
  TtFGlyphButton* gradRemind_ = nullptr;
  TGradientPreview* gradPreview_ = nullptr;
  QWidget* toolName_ = nullptr;  // a TCustomEditEx
  QCheckBox* seedUseAll_ = nullptr;
  QPushButton* moveOK_ = nullptr;
  // Playback display.
  TTwinColorCell* playbackCell_ = nullptr;
  TtFGlyphLabel* eventLock_ = nullptr;
  std::array<TtFGlyphButton*, 3> playButtons_{};
  TGraphicProgressBar* progress_ = nullptr;
  TtFGlyphButton* playbackPen_ = nullptr;
  TtFGlyphButton* gradUse_ = nullptr;
  TtFGlyphButton* toneUse_ = nullptr;
  std::unique_ptr<CPlaybackPenView> playbackView_;
  // The arrangement as the close was agreed (the forms hide with the main window before the
  // settings are written).
  std::unique_ptr<SDockState> closingLayout_;
  bool settingToggles_ = false;
  bool destroying_ = false;
  // Preset strips and lists, menus, set commands, the nib popup.
  TGradientListView* gradStrip_ = nullptr;
  TToneListView* toneStrip_ = nullptr;
  TGradientListView* gradList_ = nullptr;
  // The gradient tool's name field and buttons read the lists through it.
  CToolGradients gradientNames_;
  QMenu* optionMenu_ = nullptr;
  QMenu* brushMenu_ = nullptr;
  std::unique_ptr<CPresetSetCommands> setCommands_;
  TPresetPopupForm* nibPopup_ = nullptr;
  bool inGradListChange_ = false;
  bool inGradAttr_ = false;
  bool inToneListChange_ = false;
  // The grabber and what the document windows reach of it.
  QPointer<TGrabberControl> grabber_;
  std::unique_ptr<ViewGrabberHandle> grabberHandle_;
  // The tone and gradient editors, opened from their lists.
  std::unique_ptr<EditorServicesInstall> editorServices_;
};

// A pane is never lower than its content's controls need (the content's least size, or its
// layout's): that height becomes the pane's least height, and so its default height.
void FitPaneToContent(TtFDockView* view, QWidget* content);

// The pane of a number in the settings' order (ToolWindow::PaneViewState); kCount for none.
PaneKind PaneKindOfLayoutIndex(int32_t index);

// Registers TToolForm as the program's tool window (CreateToolWindow makes it); the loader puts a
// cursor file into cursor slot 38.
void RegisterToolForm(CursorFileLoader cursorLoader);

}  // namespace tf

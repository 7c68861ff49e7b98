// The tool window as the rest of the program reaches it: the current stroke and pen, the preset
// sets, the tool mode, the panes, and its part in start-up, closing and saving.
#pragma once
// The main window makes it with CreateToolWindow at its creation and frees it with
// FreeToolWindow at its destruction. The palettes register the real tool window's factory
// (SetToolWindowFactory); without one (headless document windows and tests) CreateToolWindow makes
// InterimToolWindow and says so: no window, the pencil's settings and colours from the settings,
// tool mode 0, panes that do nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Window.h"

namespace tf {

class CAppProfile;
class CColorSlotGroup;
class CGradMngr;
class CPenRender;
class CPenShapeObj;
class CStrokeMngr;
class CToneMngr;
class CTwinColorCellCore;
class MainFormChild;
class TDockFloatManager;
class TPaintParam;
class TStroke;
class ViewGrabberHandle;
struct SPlaybackPen;
struct SToolCursorTables;

// A main-window action as a pane menu item shows it: the caption without a shortcut (the item's
// own shortcut is cleared), the hint, and the states of its Update.
struct SActionView {
  std::string caption;
  std::string hint;
  bool enabled = false;
  bool checkable = false;
  bool checked = false;
};

// What the tool window needs of the main window that owns it.
class ToolWindowOwner {
 public:
  virtual ~ToolWindowOwner() = default;
  // The main window's pen renderer (renders the tool window's stroke).
  virtual CPenRender* MainPenRender() = 0;
  // The document window the main window holds active, or null.
  virtual MainFormChild* ActiveChild() = 0;
  // 1 older engine, 2 current engine.
  virtual int32_t StrokeEngine() const = 0;
  virtual void ToggleStrokeEngine() = 0;
  // The float manager of the palettes' floating windows, or null (the tool window then makes
  // its own).
  virtual TDockFloatManager* FloatManager() { return nullptr; }
  // Runs one of the main window's menu actions by its id (the panes' menus); false when it did
  // not run or there are no menus.
  virtual bool ExecuteAction(int32_t actionId) {
    (void)actionId;
    return false;
  }
  // The action as its Update leaves it now; false when there are no menus.
  virtual bool DescribeAction(int32_t actionId, SActionView& view) {
    (void)actionId;
    (void)view;
    return false;
  }
};

class ToolWindow {
 public:
  virtual ~ToolWindow() = default;

  // ---- life ----
  // The tool window's own start-up after the main window's first activation.
  virtual void Startup() = 0;
  // Whether the program may close (asks about modified preset sets); false stops the close.
  virtual bool QueryClose() = 0;
  // Into the settings object, before the settings saver writes it.
  virtual void SaveSettings(CAppProfile& profile) = 0;
  // Reloads the tool cursors from the settings (after the preferences dialog).
  virtual void LoadToolCursors() = 0;
  // Applies UseVertSlider to the sliders of its number edits.
  virtual void ApplySliderDirection() = 0;
  // Puts the tool box and its panes back at their default places.
  virtual void ResetPosition() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // The handle is one of its floating windows.
  virtual bool OwnsWindow(WindowHandle window) const = 0;

  // ---- the current pen ----
  virtual TStroke& GetStroke() = 0;
  virtual TPaintParam* GetPaintParam() = 0;
  virtual CPenShapeObj* GetPenShape() = 0;
  // The tone set and the gradient set; null while it has none.
  virtual CToneMngr* GetToneMngr() = 0;
  virtual CGradMngr* GetGradMngr() = 0;
  virtual const CColorSlotGroup* GetGradientStops() = 0;
  // The settings into a document's stroke manager (may be null) and the main window's renderer;
  // nothing while the bound document window is locked for playback (PenLockedFor).
  virtual void SetupPen(CStrokeMngr* manager, CPenRender& renderer) = 0;
  // Hands the current settings to the bound document and stores the tool density.
  virtual void ApplyTool() = 0;
  // The colour cells (colours in pixel order, alpha in the high byte).
  virtual void SetForeColor(uint32_t colour) = 0;
  virtual void SetBackColor(uint32_t colour) = 0;
  // The tool box's twin colour cell, the master of the two drawing colours (the colour pane
  // follows it); null without one.
  virtual CTwinColorCellCore* MasterColourCell() { return nullptr; }
  // Nib size: an image nib's scale x 100, else the radius.
  virtual float GetNibSize() = 0;
  virtual void SetNibSize(float value) = 0;
  // The limits of the nib size of the current tool: 0.1 to 200 for a plain nib; an image nib's
  // scale range (BitmapNibScaleRange). The tool window with image nibs answers the latter.
  virtual void GetNibSizeLimits(float& minimum, float& maximum) {
    minimum = 0.1f;
    maximum = 200.0f;
  }
  // The brush outline's size in window pixels.
  virtual int32_t OutlineExtent() const = 0;

  // ---- tools ----
  virtual int32_t ToolMode() const = 0;
  virtual void SetToolMode(int32_t mode, bool refresh) = 0;
  // The current tool kind; -1 while it has none.
  virtual int32_t ToolKind() const { return -1; }
  // 0, or 1 for the eraser end of a pen.
  virtual void SelectToolSet(int32_t set) = 0;
  // Key code and shift bits (Shift 1, Alt 2, Ctrl 4); true when the key was used.
  virtual bool HandleToolKey(int32_t key, int32_t shift) = 0;

  // ---- binding and panes ----
  virtual void SetDrawWindow(MainFormChild* window) = 0;
  // The document window it is bound to (null: none), whichever road bound it.
  virtual MainFormChild* BoundDrawWindow() const = 0;
  // The rotate-and-zoom grabber it owns (docwindow/GrabberBinding.h); null while it has none.
  virtual ViewGrabberHandle* Grabber() { return nullptr; }
  // 0 edit, 1 playback.
  virtual void SetPlaybackMode(int32_t mode) = 0;
  // In playback mode it holds playback's own tool (the hand), not one the user picked.
  virtual bool InPlaybackMode() const { return false; }
  virtual void UpdateLayerPane() = 0;
  virtual void UpdateMaskPane() = 0;
  virtual void UpdateNavigator() = 0;
  virtual void UpdateNaviImage() = 0;
  // The loupe's backdrop follows the bound document's canvas colour and transparency pattern.
  virtual void UpdateLoupeBackground() = 0;
  // Kind 0 clears, 1 pointer position and colour, 2 start point, 3 size, 4 offset.
  virtual void UpdateInfoPane(int32_t kind, int32_t a, int32_t b) = 0;
  // The move-OK button of the options pane, enabled while a document window is in its cursor-key
  // move mode.
  virtual void EnableMoveOk(bool /*enabled*/) {}
  // The cursor slots of the paint kinds and the tool modes; null while it has none (the document
  // window then uses the standard cursors).
  virtual const SToolCursorTables* CursorTables() const { return nullptr; }
  // The panes by their number in the settings' order (0 options, 1 navigator, 2 loupe,
  // 3 information, 4 colour, 5 swatches, 6 brushes, 7 layers, 8 masks, 9 event log).
  // View state: 0 shown, 1 another tab of its pane is selected, 2 its pane is rolled up, 3 its
  // form is missing or hidden.
  virtual int32_t PaneViewState(int32_t pane) const {
    (void)pane;
    return 3;
  }
  // The Window menu's toggle: rolls the pane's column up when `checked` (the pane is shown), else
  // unrolls it and shows and selects the pane's tab; false when there is no such pane.
  virtual bool TogglePane(int32_t pane, bool checked) {
    (void)pane;
    (void)checked;
    return false;
  }

  // ---- playback (the palettes show what a playing recording uses; the interim ignores them) ----
  // The replayed foreground and background colours.
  virtual void ShowPlaybackColors(uint32_t fore, uint32_t back) {
    (void)fore;
    (void)back;
  }
  // Steps done of the total, and the playback's start time (milliseconds).
  virtual void SetPlaybackProgress(int32_t done, int32_t total, uint32_t startTime) {
    (void)done;
    (void)total;
    (void)startTime;
  }
  // The event log pane gets a played packet's kind.
  virtual void AddEvent(uint8_t cls, uint8_t code) {
    (void)cls;
    (void)code;
  }
  // The caption of the pane that shows the playback (paused or playing) with its glyph.
  virtual void SetEventPaneCaption(const std::string& caption, int32_t glyph) {
    (void)caption;
    (void)glyph;
  }
  // The same for an older version's event code.
  virtual void AddOldEvent(uint16_t code) { (void)code; }
  // The replayed stroke's tool settings, and the replayed pen (nib and gradation).
  virtual void ShowPlaybackStroke(const TStroke& stroke) { (void)stroke; }
  virtual void ShowPlaybackPen(const SPlaybackPen& pen) { (void)pen; }
};

// The tool box's gradient and tone strips' on/off toggles; a switch without its strip is empty.
struct SPenStripToggles {
  std::optional<bool> gradation;
  std::optional<bool> tone;
};

// SetupPen's steps: the settings into the stroke, whose gradation and tone switches then take the
// strips' toggles (each re-choosing the pixel writers; without a strip the item's switch stays),
// the nib object, the stroke manager (may be null) and the renderer, which takes the nib object
// last without copying its fields back.
void SetupPenFrom(const TPaintParam& param, TStroke& stroke, CPenShapeObj& nib, CStrokeMngr* manager,
                  CPenRender& renderer, const SPenStripToggles& toggles = {});

// The document window is locked for playback: a player paints with its own pen there, and the
// tool window's SetupPen leaves the stroke manager and the renderers alone until it is unbound.
// False for null or a window without a document.
bool PenLockedFor(MainFormChild* window);

using ToolWindowFactory = std::function<std::unique_ptr<ToolWindow>(ToolWindowOwner& owner)>;
// Returns the factory registered before; an empty function goes back to the interim window.
ToolWindowFactory SetToolWindowFactory(ToolWindowFactory factory);

// The registered tool window, else the interim one.
std::unique_ptr<ToolWindow> CreateToolWindow(ToolWindowOwner& owner);
void FreeToolWindow(std::unique_ptr<ToolWindow>& window);

// The tool window of headless document windows and tests: the current engine's pencil (paint kind 9) with
// the colours of the settings, its stroke, tool mode 0 (another mode while a document window's
// temporary tool holds it) and the pencil's outline radius; it closes without asking,
// and its panes do nothing.
class InterimToolWindow : public ToolWindow {
 public:
  explicit InterimToolWindow(ToolWindowOwner& owner);
  ~InterimToolWindow() override;

  void Startup() override;
  bool QueryClose() override { return true; }
  void SaveSettings(CAppProfile&) override {}
  void LoadToolCursors() override {}
  void ApplySliderDirection() override {}
  void ResetPosition() override {}
  bool IsVisible() const override { return false; }
  void SetVisible(bool) override {}
  bool OwnsWindow(WindowHandle) const override { return false; }

  TStroke& GetStroke() override { return *stroke_; }
  TPaintParam* GetPaintParam() override { return param_.get(); }
  CPenShapeObj* GetPenShape() override { return penShape_.get(); }
  CToneMngr* GetToneMngr() override { return nullptr; }
  CGradMngr* GetGradMngr() override { return nullptr; }
  const CColorSlotGroup* GetGradientStops() override { return nullptr; }
  void SetupPen(CStrokeMngr* manager, CPenRender& renderer) override;
  void ApplyTool() override;
  void SetForeColor(uint32_t colour) override;
  void SetBackColor(uint32_t colour) override;
  float GetNibSize() override;
  void SetNibSize(float value) override;
  int32_t OutlineExtent() const override { return outline_; }

  int32_t ToolMode() const override { return mode_; }
  void SetToolMode(int32_t mode, bool refresh) override;
  void SelectToolSet(int32_t) override {}
  bool HandleToolKey(int32_t, int32_t) override { return false; }

  void SetDrawWindow(MainFormChild* window) override { bound_ = window; }
  MainFormChild* BoundDrawWindow() const override { return bound_; }
  void SetPlaybackMode(int32_t) override {}
  void UpdateLayerPane() override {}
  void UpdateMaskPane() override {}
  void UpdateNavigator() override {}
  void UpdateNaviImage() override {}
  void UpdateLoupeBackground() override {}
  void UpdateInfoPane(int32_t, int32_t, int32_t) override {}

 private:
  ToolWindowOwner& owner_;
  std::unique_ptr<TStroke> stroke_;
  std::unique_ptr<TPaintParam> param_;
  std::unique_ptr<CPenShapeObj> penShape_;
  MainFormChild* bound_ = nullptr;
  int32_t outline_ = 1;
  int32_t mode_ = 0;
};

}  // namespace tf

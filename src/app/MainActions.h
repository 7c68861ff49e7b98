// The main window's actions without a window: their states and handlers over the action table
// (program/ActionTable.h), the enabling rules and the commands they run on the active document window.
#pragma once
// Every command of the menu bar, of the keys and of the panes' popups is an action here. An
// action has an Update (Enabled, Checked, caption) and an Execute; both are std::functions that
// can be replaced at run time (SetActionHandler), so the parts of the program that bring a
// command (dialogs, file commands, the tool window's panes) plug theirs in. The defaults run the
// document's own commands for real; the commands that need the main window's dialogs and windows
// have none until the main window installs them, and running one before refuses loudly (a
// developer-output line naming it, false). The Qt layer (app/qt/MainMenus.h) makes the QActions
// and menus from this table and calls Update and Execute.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/ActionTable.h"
#include "platform/Host.h"
#include "raster/Geometry.h"

namespace tf {

class TDrawWindow;
class ToolWindow;

// ---- state ----

struct SActionState {
  bool enabled = true;
  bool checked = false;
  bool visible = true;
  std::string caption;  // empty: the table's
};

// What the actions need of the main window beyond the active document window. Every answer here
// is cheap (flags and counts); the clipboard and printer answers are cached by the window.
class MainActionHost {
 public:
  virtual ~MainActionHost() = default;
  virtual TDrawWindow* ActiveWindow() = 0;
  virtual int32_t DocumentWindowCount() { return ActiveWindow() != nullptr ? 1 : 0; }
  // A tool window runs its own loop with the mouse captured.
  virtual bool CaptureActive() { return false; }
  virtual bool ClipboardHasImage() { return false; }
  virtual bool ClipboardHasBitmap() { return ClipboardHasImage(); }
  virtual bool PrinterInstalled() { return false; }
  virtual bool IsJapaneseUI() { return true; }
  virtual bool ActiveWindowMaximized() { return false; }
  virtual ToolWindow* Tool() { return nullptr; }
  // The pane's view state: 0 shown, 1 another tab, 2 rolled up, 3 missing or hidden. Until the
  // tool window's panes exist every pane is missing.
  virtual int32_t PaneViewState(ActionId pane) {
    (void)pane;
    return 3;
  }
  // The pane toggle: rolls the pane up when `checked`, else unrolls it and shows its tab; false
  // when there is no such pane.
  virtual bool TogglePane(ActionId pane, bool checked) {
    (void)pane;
    (void)checked;
    return false;
  }
  // The Alt key is held now (Filter > Repeat opens the dialog then).
  virtual bool AltKeyDown();
  // The refresh after an undo: the navigator's image size and the view grabber.
  virtual void AfterUndo(TDrawWindow& window) { (void)window; }
  virtual void SetStatusText(const std::string& text) { (void)text; }
};

class CMainActions {
 public:
  using ExecuteFn = std::function<bool()>;
  using UpdateFn = std::function<void(SActionState& state)>;

  // The default handlers over the host (which must outlive this).
  explicit CMainActions(MainActionHost& host);

  MainActionHost& Host() { return host_; }
  const SActionState& State(ActionId id) const { return states_[id]; }
  SActionState& MutableState(ActionId id) { return states_[id]; }

  // Replaces a handler; an empty function restores the default.
  void SetActionHandler(ActionId id, ExecuteFn execute);
  void SetUpdateHandler(ActionId id, UpdateFn update);
  bool SetActionHandler(std::string_view name, ExecuteFn execute);

  // Runs the action's Update into its state.
  void Update(ActionId id);
  void UpdateAll();
  // Update, then the Execute only while Enabled. False when refused or when the command did not
  // run.
  bool ExecuteAction(ActionId id);
  bool ExecuteAction(std::string_view name);
  // The Execute without the Update (the Qt layer has updated just before).
  bool RunExecute(ActionId id);

  // Actions without an Execute (the main window installs those of its dialogs and windows):
  // running one says so and refuses.
  std::vector<ActionId> ActionsWithoutCommand() const;

  // Called after a file save (the File menu's items are drawn again).
  std::function<void()> afterSave;

  // What the layer rules read of the active document that costs a walk over its layers (10000
  // layers are allowed): computed once and kept while the document, its layer count, active layer,
  // recorded and played steps, undo depth and the commands run here stay the same, for at most
  // kLayerFactsMaxAge ms (changes nobody records still show within that time).
  struct SLayerFacts {
    int32_t visibleCount = 0;
    bool activeVisible = false;
    bool canMergeDown = false;
    bool canMergeVisibleComposite = false;
    bool canMergeVisibleBackground = false;
  };
  static constexpr uint32_t kLayerFactsMaxAge = 250;
  const SLayerFacts& LayerFacts(TDrawWindow& window);
  // How many times the facts were walked (tests and the benchmark).
  int32_t LayerFactWalks() const { return factWalks_; }

 private:
  void InstallDefaults();
  struct SFactsKey {
    const void* paper = nullptr;
    int32_t layers = -1, active = -1, steps = -1, played = -1, undo = -1, commands = -1;
    bool operator==(const SFactsKey&) const = default;
  };
  SFactsKey factsKey_;
  SLayerFacts facts_;
  uint32_t factsTime_ = 0;
  int32_t factWalks_ = 0;
  int32_t commandSerial_ = 0;
  MainActionHost& host_;
  std::vector<SActionState> states_;
  std::vector<ExecuteFn> execute_;
  std::vector<UpdateFn> update_;
  std::vector<ExecuteFn> defaultExecute_;
  std::vector<UpdateFn> defaultUpdate_;
};

// ---- the rules the Update handlers share (the window may be null) ----

// The command gate without its side effect (Update reads only flags): the window exists, its
// document is ready, no unattended run, a current stream, no stroke, no key-move mode, no capture;
// playback refuses unless allowed (and, with onlyWhenPaused, unless paused).

bool GateAllows(const TDrawWindow* window, bool allowDuringPlayback, bool onlyWhenPaused, bool captureActive);
// The gate itself before a command runs (brings the stroke manager up to date).
bool GatePasses(TDrawWindow* window, bool allowDuringPlayback, bool onlyWhenPaused, bool captureActive);
bool IsUsable(const TDrawWindow* window);
bool CanSave(const TDrawWindow* window);
bool IsRecording(const TDrawWindow* window);
bool CanSaveEvents(const TDrawWindow* window);

// ---- commands of the document window that the actions run ----

// The image commands: 0 flip vertical, 1 flip horizontal, 2 turn clockwise, 3 turn 180,
// 4 turn counter-clockwise, 5 invert.
bool MenuTransformImage(TDrawWindow& window, int32_t kind, bool captureActive);
// The layer commands: 0 flip vertical, 1 flip horizontal, 3 turn 180.
bool TransformLayer(TDrawWindow& window, int32_t kind, bool captureActive);
// Crop to the selection's bounds (clipped to the canvas).
bool CropToSelection(TDrawWindow& window, bool captureActive);
// A new layer above the active one: kind 3 normal, 0 multiply, 1 add, 2 subtract.
bool NewLayerOfKind(TDrawWindow& window, int32_t kind, bool captureActive);
// Stop recording: asks, saves when answered Yes, and ends the recording only after a saved
// stream or a No; a failed or cancelled save keeps it recording. saveEvents saves the stream.
bool StopRecording(TDrawWindow& window, const std::function<bool(TDrawWindow&)>& saveEvents);
// One step of a playing window, whatever the wait, then paused.
bool StepPlayback(TDrawWindow& window);

// ---- arranging document windows (the toolkit cascades; the rest is ours) ----

// count windows tiled over the area: one above the other (rows) or side by side (columns); with
// more than three windows a grid, the columns (or rows) as even as the count allows.
std::vector<SRectWH> TileWindowRects(int32_t count, const SRectWH& area, bool oneAboveOther);
// Minimised windows of the given icon size placed in rows from the bottom-left of the area.
std::vector<SRectWH> ArrangeIconRects(int32_t count, const SRectWH& area, int32_t iconWidth, int32_t iconHeight);

}  // namespace tf

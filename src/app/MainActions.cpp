/*
 * Builds the main menu's action table: for every action id it keeps an enabled/visible/checked
 * state, an Update handler that recomputes that state, and an Execute handler that runs the
 * command. The constructor seeds the states from the action rows, InstallDefaults fills the
 * default handler tables, and those are copied into the live tables, which callers may override
 * per action. ExecuteAction always runs the action's Update first and refuses when it leaves the
 * action disabled; RunExecute skips that check. Most commands pass a shared command gate on the
 * active draw window, act on its document at the active layer, then mark it modified and refresh
 * it. Free helpers compute tiled and iconic window rectangles.
 */
#include "app/MainActions.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/PlaybackControl.h"
#include "program/ShellCalls.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "document/Mask.h"
#include "events/EventStream.h"
#include "filters/FilterCommands.h"
#include "filters/OlderFilterRunners.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"

namespace tf {

namespace {

// The filter actions of the catalogue: the row whose action name is the action's.
const SFilterCatalogueRow* FilterRowOfAction(ActionId id) {
  // The row is found by comparing string contents through string_view, so the two names need not
  // be the same pointer; a linear scan, nullptr when no row carries this action's name.
  const char* name = ActionRow(id).name;
  for (const SFilterCatalogueRow& row : FilterCatalogue()) {
    if (std::string_view(row.action) == name) return &row;
  }
  return nullptr;
}

uint32_t StrokeColour(TDrawWindow& window) {
  TStroke* stroke = window.MainStroke();
  // Without a main stroke the colour is 0, which the fill and canvas-colour commands then use as
  // given.
  return stroke != nullptr ? stroke->GetColor() : 0;
}

bool ActiveLayerKeepsAlpha(const TDrawWindow& window) {
  TDrawWindow& w = const_cast<TDrawWindow&>(window);
  const CLayerData* layer = w.Document().GetActiveLayer();
  // No active layer counts as not keeping alpha, which leaves the Dens2A action enabled under the
  // gate.
  return layer != nullptr && layer->alphaProtect != 0;
}

bool HasPixels(const TDrawWindow* window) {
  // True only for a non-null window whose document reports a selection; every caller relies on the
  // null check before dereferencing.
  return window != nullptr && const_cast<TDrawWindow*>(window)->Document().HasSelection();
}

}  // namespace

// Reads the key state when called, so the repeat-filter command sees the key as it is at execution
// time.
bool MainActionHost::AltKeyDown() { return IsKeyDown(kVkMenu); }

// ---- rules ----

bool GateAllows(const TDrawWindow* window, bool allowDuringPlayback, bool onlyWhenPaused, bool captureActive) {
  // A null window or an active capture closes the gate before any window state is read.
  if (window == nullptr || captureActive) return false;
  TDrawWindow& w = const_cast<TDrawWindow&>(*window);
  SCommandGateState state;
  state.documentReady = w.Paper() != nullptr && w.Document().ready != 0;
  state.unattendedMode = w.Owner().RenderOrViewerMode();
  // The engine is queried only for a ready document; otherwise it counts as absent.
  state.modernEngine = state.documentReady && w.Document().HasModernEngine();
  state.strokeActive = w.IsStrokeActive();
  state.keyMoveMode = w.IsInKeyMoveMode();
  state.textWindowOpen = w.Owner().TextWindowOpen();
  state.playing = w.IsPlaying();
  state.playbackPaused = w.IsPlaybackPaused();
  // Builds a snapshot and leaves the decision to CommandGateAllows without calling the window's
  // PrepareCommand, so the Update handlers use this form while the Execute paths use GatePasses.
  return CommandGateAllows(state, allowDuringPlayback, onlyWhenPaused);
}

bool GatePasses(TDrawWindow* window, bool allowDuringPlayback, bool onlyWhenPaused, bool captureActive) {
  if (window == nullptr || captureActive) return false;
  // The Execute-side gate: the decision is the window's PrepareCommand with the same two playback
  // flags, after the same null and capture checks as GateAllows.
  return window->PrepareCommand(allowDuringPlayback, onlyWhenPaused);
}

bool IsUsable(const TDrawWindow* window) {
  // Usable needs the window's own IsUsable and a document whose ready flag is set; a null window
  // is never usable.
  return window != nullptr && window->IsUsable() && const_cast<TDrawWindow*>(window)->Document().ready != 0;
}

bool CanSave(const TDrawWindow* window) {
  // Saving also needs an unprotected document and no playback in progress; IsUsable covers the
  // null window.
  return IsUsable(window) && const_cast<TDrawWindow*>(window)->Document().protectedDocument == 0 &&
         !window->IsPlaying();
}

bool IsRecording(const TDrawWindow* window) {
  // A window that is playing events never counts as recording, even if its event manager is
  // recording.
  if (window == nullptr || window->IsPlaying()) return false;
  CEventMngr* events = const_cast<TDrawWindow*>(window)->Document().EventMngr();
  return events != nullptr && events->isRecording();
}

bool CanSaveEvents(const TDrawWindow* window) {
  if (!IsRecording(window) || !IsUsable(window)) return false;
  // IsRecording has already checked EventMngr for null, so the dereference here relies on the two
  // checks staying in this order.
  return const_cast<TDrawWindow*>(window)->Document().EventMngr()->protectedStream == 0;
}

// ---- commands ----

bool MenuTransformImage(TDrawWindow& window, int32_t kind, bool captureActive) {
  // The gate is taken with allowDuringPlayback false and onlyWhenPaused true, as for every editing
  // command here.
  if (!GatePasses(&window, false, true, captureActive)) return false;
  TPaper& paper = window.Document();
  TFlowImage* flow = window.GetFlowImage();
  bool done = false;
  {
    // The inner block ends the WaitCursor's lifetime before the caption and refresh work; an
    // unknown kind returns from inside it.
    WaitCursor busy;
    switch (kind) {
      case 0: done = paper.FlipImageVertical(flow, true); break;
      case 1: done = paper.FlipImageHorizontal(flow, true); break;
      case 2: done = paper.RotateCanvas90(flow, true, true); break;
      case 3: done = paper.RotateImage180(flow, true); break;
      case 4: done = paper.RotateCanvas90(flow, false, true); break;
      case 5: done = paper.InvertImage(flow, true); break;
      default: return false;
    }
  }
  if (!done) return false;
  // Kinds 2 and 4 are the 90-degree canvas rotations, which swap width and height, so only they
  // refresh the caption and pass true as the first refresh argument.
  if (kind == 2 || kind == 4) window.UpdateCaption(false);
  window.SetModified(true);
  window.RefreshAfterEdit(kind == 2 || kind == 4, true, true);
  return true;
}

bool TransformLayer(TDrawWindow& window, int32_t kind, bool captureActive) {
  if (!GatePasses(&window, false, true, captureActive)) return false;
  TPaper& paper = window.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  bool done = false;
  {
    WaitCursor busy;
    // Only kinds 0, 1 and 3 do anything; any other kind leaves done false and the command reports
    // failure without touching the document.
    if (kind == 0) done = paper.FlipLayerVertical(window.GetFlowImage(), layer, true);
    else if (kind == 1) done = paper.FlipLayerHorizontal(window.GetFlowImage(), layer, true);
    else if (kind == 3) done = paper.RotateLayer180(window.GetFlowImage(), layer, true);
  }
  if (!done) return false;
  window.SetModified(true);
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool CropToSelection(TDrawWindow& window, bool captureActive) {
  // Needs both the gate and a selection on the document before the mask is read.
  if (!GatePasses(&window, false, true, captureActive) || !HasPixels(&window)) return false;
  TPaper& paper = window.Document();
  CMaskData* mask = paper.GetActiveMask();
  TRect bounds{0, 0, 0, 0};
  // An absent mask or one that reports no bounds ends the crop without changes.
  if (mask == nullptr || !mask->GetBounds(bounds)) return false;
  // The bounds are clipped to the canvas: on a 100x80 canvas, bounds {-10, 5, 120, 90} become left
  // 0, top 5, right 100, bottom 80, giving the rectangle {0, 5, 100, 75}.
  const int32_t left = std::max(bounds.left, 0);
  const int32_t top = std::max(bounds.top, 0);
  const int32_t right = std::min(bounds.right, paper.canvasWidth);
  const int32_t bottom = std::min(bounds.bottom, paper.canvasHeight);
  // A selection lying wholly off the canvas clips to an empty rectangle and is refused here.
  if (right <= left || bottom <= top) return false;
  const SRectWH rect{left, top, right - left, bottom - top};
  if (!paper.TrimCanvas(window.GetFlowImage(), paper.GetActiveLayerIndex(), true, true, rect)) return false;
  // With auto-fit on the window zooms to fit, passing true when the profile's AutoSizeAdjust value
  // has bit 4 clear; otherwise the view is only redrawn.
  if (window.IsAutoFitOn()) {
    window.ZoomToFit(false, (AppProfile().AutoSizeAdjust & 4) == 0);
  } else {
    window.RefreshView(true);
  }
  window.SetModified(true);
  // The first argument is true because trimming changes the canvas size.
  window.RefreshAfterEdit(true, true, true);
  return true;
}

bool NewLayerOfKind(TDrawWindow& window, int32_t kind, bool captureActive) {
  // The gate too: a new layer in the middle of a stroke would land among its points.
  if (!GatePasses(&window, false, true, captureActive)) return false;
  TPaper& paper = window.Document();
  // The capacity check comes before the kind check, so a full document refuses even a valid kind.
  if (!paper.CanAddLayer(-1)) return false;
  // The kinds are the layer modes: 0 multiply, 1 add, 2 subtract, 3 normal.
  if (kind < 0 || kind > 3) return false;
  const int32_t mode = kind;
  if (!paper.AddLayerAboveActive(window.GetFlowImage(), mode, true)) return false;
  window.SetModified(true);
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool StopRecording(TDrawWindow& window, const std::function<bool(TDrawWindow&)>& saveEvents) {
  if (!IsRecording(&window) || !IsUsable(&window)) return false;
  // Two questions: first OK/Cancel to stop at all, then Yes/No to save the events first;
  // cancelling the first keeps the recording untouched.
  if (AskConfirm(Tx(TextId::MenuStopRecordingQuestion), kButtonsOkCancel) != kResultOk) return false;
  const int32_t answer = AskConfirm(Tx(TextId::MenuSaveEventsQuestion), kButtonsYesNo);
  if (answer == kResultYes) {
    // The stream goes only once it is saved; a failed or cancelled save keeps the recording.
    if (!saveEvents || !saveEvents(window)) return false;
  } else if (answer != kResultNo) {
    return false;
  }
  CEventMngr* events = window.Document().EventMngr();
  if (events == nullptr) return false;
  // Reached after a successful save or a No: the recorded stream is discarded and the caption
  // updated.
  events->resetStream();
  window.UpdateCaption(false);
  return true;
}

bool StepPlayback(TDrawWindow& window) {
  if (!window.IsEventPlayback()) return false;
  // Playback is unpaused just for one step and paused again whatever the step returned, so the
  // user stays in step mode.
  window.SetPlaybackPause(false);
  const uint8_t answer = window.PlaybackStep(true);
  window.SetPlaybackPause(true);
  // Both a played step and reaching the end count as success; any other step answer is a failure.
  return answer == kStepPlayed || answer == kStepEnded;
}

// ---- arranging ----

std::vector<SRectWH> TileWindowRects(int32_t count, const SRectWH& area, bool oneAboveOther) {
  std::vector<SRectWH> rects;
  // An empty area or a non-positive count yields no rectangles.
  if (count <= 0 || area.width <= 0 || area.height <= 0) return rects;
  // Up to three windows share one row (side by side) or one column; beyond that a grid whose
  // lines hold count / lines windows, the last lines one more where the count does not divide.
  int32_t lines = 1;
  // The grid side is the largest n with n*n <= count: for 7 windows, 2*2=4 fits and 3*3=9 does
  // not, so 2 lines; for 10 windows, 3 lines.
  if (count > 3) {
    lines = 1;
    while ((lines + 1) * (lines + 1) <= count) ++lines;
  }
  const int32_t base = count / lines;
  const int32_t extra = count % lines;
  int32_t index = 0;
  for (int32_t line = 0; line < lines; ++line) {
    // A line gets one more window when it is among the last extra lines.
    const int32_t inLine = base + (line >= lines - extra ? 1 : 0);
    for (int32_t i = 0; i < inLine; ++i, ++index) {
      SRectWH r{};
      if (oneAboveOther) {
        // Lines are columns; the windows of a column stand one above the other.
        const int32_t x0 = area.left + area.width * line / lines;
        const int32_t x1 = area.left + area.width * (line + 1) / lines;
        const int32_t y0 = area.top + area.height * i / inLine;
        const int32_t y1 = area.top + area.height * (i + 1) / inLine;
        r = SRectWH{x0, y0, x1 - x0, y1 - y0};
      } else {
        // Here lines are rows and the windows of a row stand side by side.
        const int32_t y0 = area.top + area.height * line / lines;
        const int32_t y1 = area.top + area.height * (line + 1) / lines;
        const int32_t x0 = area.left + area.width * i / inLine;
        const int32_t x1 = area.left + area.width * (i + 1) / inLine;
        r = SRectWH{x0, y0, x1 - x0, y1 - y0};
      }
      rects.push_back(r);
    }
  }
  return rects;
}

std::vector<SRectWH> ArrangeIconRects(int32_t count, const SRectWH& area, int32_t iconWidth, int32_t iconHeight) {
  std::vector<SRectWH> rects;
  if (count <= 0 || iconWidth <= 0 || iconHeight <= 0) return rects;
  // At least one icon per row even when the area is narrower than an icon: an area 500 wide with
  // 160-wide icons gives 3 per row.
  const int32_t perRow = std::max(1, area.width / iconWidth);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t row = i / perRow;
    const int32_t column = i % perRow;
    // Rows fill from the bottom of the area upward: icon 4 with 3 per row is row 1, column 1, at x
    // = left + 160 and y = top + height - 320.
    rects.push_back(SRectWH{area.left + column * iconWidth, area.top + area.height - (row + 1) * iconHeight,
                            iconWidth, iconHeight});
  }
  return rects;
}

// ---- actions ----

CMainActions::CMainActions(MainActionHost& host)
    : host_(host),
      states_(kActionCount),
      execute_(kActionCount),
      update_(kActionCount),
      defaultExecute_(kActionCount),
      defaultUpdate_(kActionCount) {
  // Every action starts with the enabled and visible flags of its catalogue row; handlers may
  // change them later.
  for (int32_t i = 0; i < kActionCount; ++i) {
    const SActionRow& row = ActionRow(static_cast<ActionId>(i));
    states_[static_cast<size_t>(i)].enabled = row.startsEnabled;
    states_[static_cast<size_t>(i)].visible = row.visible;
  }
  // The defaults must be installed before they are copied into the live tables.
  InstallDefaults();
  execute_ = defaultExecute_;
  update_ = defaultUpdate_;
}

void CMainActions::SetActionHandler(ActionId id, ExecuteFn execute) {
  if (id < 0 || id >= kActionCount) return;
  // An empty handler restores the default for this action, so clearing an override never leaves an
  // action with less than its default.
  execute_[static_cast<size_t>(id)] = execute ? std::move(execute) : defaultExecute_[static_cast<size_t>(id)];
}

void CMainActions::SetUpdateHandler(ActionId id, UpdateFn update) {
  if (id < 0 || id >= kActionCount) return;
  update_[static_cast<size_t>(id)] = update ? std::move(update) : defaultUpdate_[static_cast<size_t>(id)];
}

bool CMainActions::SetActionHandler(std::string_view name, ExecuteFn execute) {
  const ActionId id = FindAction(name);
  // FindAction reports an unknown name as kActionCount, which is turned into a false result here.
  if (id == kActionCount) return false;
  SetActionHandler(id, std::move(execute));
  return true;
}

void CMainActions::Update(ActionId id) {
  if (id < 0 || id >= kActionCount) return;
  const UpdateFn& fn = update_[static_cast<size_t>(id)];
  // An empty Update handler leaves the state as it was, whether from the constructor or an earlier
  // update.
  if (fn) fn(states_[static_cast<size_t>(id)]);
}

void CMainActions::UpdateAll() {
  // Walks every action id in order; handlers that read the layer facts share the cached walk
  // within one pass.
  for (int32_t i = 0; i < kActionCount; ++i) Update(static_cast<ActionId>(i));
}

bool CMainActions::ExecuteAction(ActionId id) {
  if (id < 0 || id >= kActionCount) return false;
  // Update runs first so the enabled flag reflects the window as it is now, not as it was at the
  // last menu refresh.
  Update(id);
  if (!states_[static_cast<size_t>(id)].enabled) return false;
  return RunExecute(id);
}

// An unknown name becomes kActionCount, which the range check rejects.
bool CMainActions::ExecuteAction(std::string_view name) { return ExecuteAction(FindAction(name)); }

// Runs the command without consulting its Update; used internally, for example by the
// stop-recording save, so the command must do its own checks.
bool CMainActions::RunExecute(ActionId id) {
  if (id < 0 || id >= kActionCount) return false;
  const ExecuteFn& fn = execute_[static_cast<size_t>(id)];
  if (!fn) {
    // The commands that need the main window's dialogs and windows are installed by it.
    DebugOutF("%s: no command is installed for it (the main window installs it); nothing was done.\n",
              ActionRow(id).name);
    return false;
  }
  // The serial is bumped before and after the command, so layer facts cached before the command,
  // or while it runs, never match the key afterwards.
  ++commandSerial_;
  const bool done = fn();
  ++commandSerial_;
  return done;
}

// Returns layer facts cached under a key of document pointer, layer count, active layer, event
// counts and command serial; a cached copy is reused only while the key is equal and it is younger
// than kLayerFactsMaxAge.
const CMainActions::SLayerFacts& CMainActions::LayerFacts(TDrawWindow& window) {
  TPaper& paper = window.Document();
  SFactsKey key;
  key.paper = &paper;
  key.layers = paper.GetLayerCount();
  key.active = paper.GetActiveLayerIndex();
  if (const CEventMngr* events = paper.EventMngr()) {
    // Without an event manager the step, play and undo parts of the key keep their default values.
    key.steps = events->stepCount();
    key.played = events->playStepCount;
    key.undo = events->getUndoSteps();
  }
  key.commands = commandSerial_;
  const uint32_t now = timeGetTime();
  // The unsigned subtraction gives the elapsed milliseconds correctly even when the millisecond
  // clock wraps around.
  if (key == factsKey_ && now - factsTime_ < kLayerFactsMaxAge) return facts_;
  factsKey_ = key;
  factsTime_ = now;
  // factWalks_ counts the real recomputations, that is, the cache misses.
  ++factWalks_;
  const CLayerData* active = paper.GetActiveLayer();
  facts_.visibleCount = paper.GetVisibleLayerCount();
  facts_.activeVisible = active != nullptr && active->visible != 0;
  facts_.canMergeDown = paper.CanMergeDown(key.active);
  int32_t first = 0;
  // These modes and composite flags are the same ones the merge-visible commands pass, so the
  // cached answers match what the commands will check.
  facts_.canMergeVisibleComposite = paper.CanMergeVisible(first, true, 0x30003u);
  facts_.canMergeVisibleBackground = paper.CanMergeVisible(first, false, 1u);
  return facts_;
}

std::vector<ActionId> CMainActions::ActionsWithoutCommand() const {
  std::vector<ActionId> list;
  for (int32_t i = 0; i < kActionCount; ++i) {
    // Lists the ids whose live Execute is empty, the ones that still need the main window to
    // install a command.
    if (!execute_[static_cast<size_t>(i)]) list.push_back(static_cast<ActionId>(i));
  }
  return list;
}

void CMainActions::InstallDefaults() {
  // W and cap query the host each time a handler runs, so every handler acts on whichever window
  // is active then, not at install time.
  auto W = [this]() { return host_.ActiveWindow(); };
  auto cap = [this]() { return host_.CaptureActive(); };
  auto& ex = defaultExecute_;
  auto& up = defaultUpdate_;
  auto always = [](SActionState& s) { s.enabled = true; };
  // The default Update: the read-only gate with the editing flags, false for no window.
  auto gate = [W, cap](SActionState& s) { s.enabled = GateAllows(W(), false, true, cap()); };
  auto runOnActive = [W](SActionState& s) {
    TDrawWindow* w = W();
    // Enabled when there is no window at all, so these file actions work with no document open;
    // only key move mode disables them.
    s.enabled = w == nullptr || !w->IsInKeyMoveMode();
  };
  auto usable = [W](SActionState& s) { s.enabled = IsUsable(W()); };
  auto usableSelection = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    // GateAllows is false for a null window, so the && short-circuit guards the dereferences after
    // it; the same pattern protects many Update handlers below.
    s.enabled = GateAllows(w, false, true, cap()) && HasPixels(w) && !w->IsInKeyMoveMode();
  };
  // A document command: the gate, the command on the document, the refresh.
  auto paperCommand = [W, cap](std::function<bool(TPaper&, TFlowImage*, int32_t)> fn, bool sizeChanged = false) {
    return [W, cap, fn, sizeChanged]() {
      TDrawWindow* w = W();
      if (!GatePasses(w, false, true, cap())) return false;
      TPaper& p = w->Document();
      if (!fn(p, w->GetFlowImage(), p.GetActiveLayerIndex())) return false;
      w->SetModified(true);
      w->RefreshAfterEdit(sizeChanged, true, true);
      return true;
    };
  };
  // Every action's Update starts as the gate; an Execute only where one is given below (the
  // commands of the main window's dialogs and windows are left to it).
  for (int32_t i = 0; i < kActionCount; ++i) up[static_cast<size_t>(i)] = gate;

  // ---- File ----
  for (ActionId id : {kActFileNew, kActFileOpen, kActEventOpen, kActEventUpload}) up[id] = runOnActive;
  up[kActFileNewFromCB] = [this](SActionState& s) { s.enabled = host_.ClipboardHasImage(); };
  up[kActFileClose] = usable;
  up[kActFileSave] = [W](SActionState& s) {
    TDrawWindow* w = W();
    // Save needs both the document's file path and the window's path; an untitled document only
    // allows Save As.
    s.enabled = CanSave(w) && !w->Document().filePath.empty() && !w->DocumentPath().empty();
  };
  up[kActFileSaveAs] = [W](SActionState& s) { s.enabled = CanSave(W()); };
  up[kActEventSaveAs] = [W](SActionState& s) { s.enabled = CanSaveEvents(W()); };
  up[kActFileRevert] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = CanSave(w) && !w->DocumentPath().empty() && w->IsModified();
  };
  up[kActFileNewFromTwain32] = always;
  up[kActFileSaveAuto] = [W](SActionState& s) { s.enabled = CanSave(W()); };
  up[kActFilePrinterSetup] = always;
  auto printUpdate = [this, W, cap](SActionState& s) {
    // Printing needs an installed printer as well as the gate.
    s.enabled = host_.PrinterInstalled() && GateAllows(W(), false, true, cap());
  };
  up[kActFilePrintPreview] = printUpdate;
  up[kActFilePrint] = printUpdate;
  up[kActFileExit] = always;
  ex[kActEventUpload] = [] { return OpenUploadPage(); };

  // ---- Edit ----
  auto undoRedo = [W, cap, this](bool undo) {
    return [W, cap, this, undo]() {
      TDrawWindow* w = W();
      // The read-only gate and the stroke and undo checks come first, so an impossible undo is
      // refused before the window's PrepareCommand runs.
      if (!GateAllows(w, false, true, cap()) || w->IsStrokeActive()) return false;
      TPaper& p = w->Document();
      const int32_t layer = p.GetActiveLayerIndex();
      if (undo ? !p.CanUndo(layer) : !p.CanRedo(layer)) return false;
      if (!GatePasses(w, false, true, cap())) return false;
      // The size is kept to detect a canvas change: undoing a 90-degree rotation of a 640x480
      // canvas leaves it 480x640, so the refresh is told the size changed.
      const int32_t width = p.canvasWidth, height = p.canvasHeight;
      SRectWH rect{0, 0, 0, 0};
      const bool done = undo ? p.Undo(w->GetFlowImage(), layer, rect) : p.Redo(w->GetFlowImage(), layer, rect);
      if (!done) return false;
      w->SetModified(true);
      w->RefreshAfterEdit(width != p.canvasWidth || height != p.canvasHeight, true, true);
      // The host is told only after a successful undo or redo and after the refresh.
      host_.AfterUndo(*w);
      return true;
    };
  };
  up[kActEditUndo] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanUndo(w->Document().GetActiveLayerIndex());
  };
  up[kActEditRedo] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanRedo(w->Document().GetActiveLayerIndex());
  };
  ex[kActEditUndo] = undoRedo(true);
  ex[kActEditRedo] = undoRedo(false);
  auto streamProtected = [](TDrawWindow* w) {
    CEventMngr* events = w->Document().EventMngr();
    // A protected event stream disables cut and copy layer; no event manager counts as
    // unprotected.
    return events != nullptr && events->protectedStream != 0;
  };
  up[kActEditCut] = [W, cap, streamProtected](SActionState& s) {
    TDrawWindow* w = W();
    // Cut also needs selections to be enabled on the document and a selection present.
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().selectionEnabled != 0 && HasPixels(w) &&
                !streamProtected(w);
  };
  ex[kActEditCut] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.CutSelection(f, l, true, -1); });
  up[kActEditCopyLayer] = [W, cap, streamProtected](SActionState& s) {
    TDrawWindow* w = W();
    // Copying passes true for allowDuringPlayback, unlike the editing commands, since it does not
    // change the document.
    s.enabled = GateAllows(w, true, true, cap()) && !streamProtected(w);
  };
  ex[kActEditCopyLayer] = [W, cap] {
    TDrawWindow* w = W();
    if (!GatePasses(w, true, true, cap())) return false;
    return w->CopySelectionToClipboard(w->Document().GetActiveLayerIndex(), -1);
  };
  // Copy image relaxes onlyWhenPaused as well; it has no Execute here.
  up[kActEditCopyImage] = [W, cap](SActionState& s) { s.enabled = GateAllows(W(), true, false, cap()); };
  up[kActEditPasteNew] = [this, W, cap](SActionState& s) {
    s.enabled = GateAllows(W(), false, true, cap()) && host_.ClipboardHasImage();
  };
  ex[kActEditPasteNew] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t) { return p.PasteClipboardAsLayer(f, true); }, true);
  ex[kActEditFill] = [W, cap] {
    TDrawWindow* w = W();
    if (!GatePasses(w, false, true, cap())) return false;
    TPaper& p = w->Document();
    // The fill uses the main stroke's colour, 0 when there is no stroke.
    if (!p.FillLayer(w->GetFlowImage(), p.GetActiveLayerIndex(), true, true, StrokeColour(*w))) return false;
    w->SetModified(true);
    w->RefreshAfterEdit(false, true, true);
    return true;
  };
  // Delete: both branches pass the gate (a clear during playback would write into the stream
  // being played).
  up[kActEditDelete] = gate;
  ex[kActEditDelete] = [W, cap] {
    TDrawWindow* w = W();
    if (!GatePasses(w, false, true, cap())) return false;
    TPaper& p = w->Document();
    const int32_t layer = p.GetActiveLayerIndex();
    // The selected area is cleared as the Delete key clears it: through the selection's coverage.
    const bool done = CanClearSelection(*w) ? ClearSelection(*w, layer, p.paperColor, true)
                                            : p.ClearLayer(w->GetFlowImage(), layer, true);
    if (!done) return false;
    w->SetModified(true);
    w->RefreshAfterEdit(false, true, true);
    return true;
  };
  up[kActEditDens2A] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && !ActiveLayerKeepsAlpha(*w);
  };
  ex[kActEditDens2A] = [W] {
    TDrawWindow* w = W();
    // Only the window is checked here; the gate and the alpha-protect test come from the Update,
    // which ExecuteAction runs first.
    if (w == nullptr) return false;
    return CmdLuminanceToAlpha(w->Document(), w->GetFlowImage(), w->Document().GetActiveLayerIndex(), false);
  };
  up[kActEditUndoClear] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    const bool g = GateAllows(w, false, true, cap());
    // Enabled when the active layer has anything to undo or to redo.
    s.enabled = g && (w->Document().CanUndo(w->Document().GetActiveLayerIndex()) ||
                      w->Document().CanRedo(w->Document().GetActiveLayerIndex()));
  };
  ex[kActEditUndoClear] = [W] {
    TDrawWindow* w = W();
    // Clearing the history is refused while a stroke or playback is running, and needs an explicit
    // Yes.
    if (!IsUsable(w) || w->IsStrokeActive() || w->IsPlaying()) return false;
    if (AskConfirm(Tx(TextId::MenuClearUndoQuestion), kButtonsYesNo) != kResultYes) return false;
    w->Document().ClearUndo();
    // The history change does not mark the document modified, and all three refresh flags are
    // false.
    w->RefreshAfterEdit(false, false, false);
    return true;
  };
  up[kActEventRecStop] = [W](SActionState& s) { s.enabled = IsRecording(W()) && IsUsable(W()); };
  ex[kActEventRecStop] = [this, W] {
    TDrawWindow* w = W();
    // The save runs through RunExecute, skipping Save As's Update; without an installed Save As
    // command the save fails and the recording is kept.
    return w != nullptr && StopRecording(*w, [this](TDrawWindow&) { return RunExecute(kActEventSaveAs); });
  };
  up[kActEditPresetFile] = always;
  up[kActEditOpt] = always;

  // ---- Image ----
  up[kActImgTrim] = usableSelection;
  ex[kActImgTrim] = [W, cap] {
    TDrawWindow* w = W();
    return w != nullptr && CropToSelection(*w, cap());
  };
  up[kActImgCanvasCol] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().showCanvasColor != 0;
  };
  ex[kActImgCanvasCol] = [W, cap] {
    TDrawWindow* w = W();
    if (!GatePasses(w, false, true, cap()) || w->Document().showCanvasColor == 0) return false;
    if (!w->Document().SetPaperColor(StrokeColour(*w), true)) return false;
    w->SetModified(true);
    w->RefreshAfterEdit(false, true, true);
    return true;
  };
  // The int is the MenuTransformImage kind: FlipH 1, FlipV 0, Rot90 2, Rot270 4, Rot180 3, Invert
  // 5.
  const std::pair<ActionId, std::pair<int32_t, bool>> imageKinds[] = {
      {kActImgFlipH, {1, false}}, {kActImgFlipV, {0, false}}, {kActImgRot90, {2, true}},
      {kActImgRot270, {4, true}}, {kActImgRot180, {3, false}}, {kActImgInvert, {5, false}}};
  for (const auto& [id, kind] : imageKinds) {
    // The kind is copied so each lambda holds its own value rather than a reference into the local
    // array.
    const int32_t k = kind.first;
    ex[id] = [W, cap, k] {
      TDrawWindow* w = W();
      return w != nullptr && MenuTransformImage(*w, k, cap());
    };
  }

  // ---- Layer ----
  auto newLayerUpdate = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanAddLayer(-1);
  };
  up[kActLyrNew] = newLayerUpdate;
  const std::pair<ActionId, int32_t> newKinds[] = {
      {kactLyrNewStd, 3}, {kactLyrNewMul, 0}, {kactLyrNewAdd, 1}, {kactLyrNewSub, 2}};
  for (const auto& [id, kind] : newKinds) {
    const int32_t k = kind;
    up[id] = newLayerUpdate;
    ex[id] = [W, cap, k] {
      TDrawWindow* w = W();
      return w != nullptr && NewLayerOfKind(*w, k, cap());
    };
  }
  ex[kActLyrDup] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.DuplicateLayer(f, l, true); });
  up[kActLyrDel] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanDeleteLayer();
  };
  ex[kActLyrDel] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    // The Execute repeats the Update's check because RunExecute can reach it without an Update.
    return p.CanDeleteLayer() && p.DeleteLayerOrGroup(f, l, true);
  });
  auto selToLayerUpdate = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanSelectionToLayer();
  };
  up[kActLyrSelDup] = selToLayerUpdate;
  up[kActLyrSelNew] = selToLayerUpdate;
  ex[kActLyrSelDup] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.CanSelectionToLayer() && p.SelectionToNewLayer(f, l, true, true, 0, -1);
  });
  ex[kActLyrSelNew] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.CanSelectionToLayer() && p.SelectionToNewLayer(f, l, true, false, 0, -1);
  });
  for (bool deeper : {true, false}) {
    // deeper true is the group-in action, false the group-out one; both test the depth change
    // before making it.
    const ActionId id = deeper ? kActLyrGroupI : kActLyrGroupO;
    up[id] = [W, cap, deeper](SActionState& s) {
      TDrawWindow* w = W();
      s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanChangeGroupDepth(deeper, false);
    };
    ex[id] = paperCommand([deeper](TPaper& p, TFlowImage* f, int32_t l) {
      return p.CanChangeGroupDepth(deeper, false) && p.ChangeGroupDepth(f, l, true, deeper);
    });
  }
  up[kActLyrGroupDel] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanDeleteGroup(w->Document().GetActiveLayerIndex());
  };
  ex[kActLyrGroupDel] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    // The group is deleted with the active group's size read at execution time.
    return p.CanDeleteGroup(l) && p.DeleteGroup(f, l, true, p.GetActiveGroupSize());
  });
  // Alpha clear fills with 0 and alpha fill with 255 on the active layer.
  ex[kActLyrClearA] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.FillLayerAlpha(f, l, true, 0); });
  ex[kActLyrFillA] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.FillLayerAlpha(f, l, true, 255); });
  ex[kActLyrInvertA] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.InvertLayerAlpha(f, l, true); });
  ex[kActLyrSel2A] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.SelectionToLayerAlpha(f, l, true, -1); });
  up[kActLyrProtectA] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    TStroke* stroke = w != nullptr ? w->MainStroke() : nullptr;
    // The check mark follows the main stroke's keep-alpha setting, while enabling needs the modern
    // engine.
    s.checked = stroke != nullptr && stroke->GetKeepAlpha();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().HasModernEngine();
  };
  ex[kActLyrProtectA] = paperCommand([](TPaper& p, TFlowImage*, int32_t l) {
    // Toggles the active layer's protect value between 0 and 1.
    return p.HasModernEngine() && p.SetLayerProtect(l, p.GetLayerProtect(l) ? 0 : 1, true);
  });
  auto mergeDownUpdate = [this, W, cap](SActionState& s) {
    TDrawWindow* w = W();
    // Reads the cached layer facts, so several Update handlers in one pass share one walk of the
    // layers.
    s.enabled = GateAllows(w, false, true, cap()) && LayerFacts(*w).canMergeDown;
  };
  up[kActLyrMergeD] = mergeDownUpdate;
  up[kactLayerBindLower] = mergeDownUpdate;
  ex[kActLyrMergeD] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    // Both merge-down actions share the canMergeDown Update and re-check CanMergeDown before
    // acting.
    return p.CanMergeDown(l) && p.BindLowerLayer(f, l, true, 0x30003);
  });
  ex[kactLayerBindLower] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.CanMergeDown(l) && p.MergeDown(f, l, true); });
  up[kActLyrMergeG] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().CanMergeGroup(w->Document().GetActiveLayerIndex());
  };
  ex[kActLyrMergeG] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.CanMergeGroup(l) && p.MergeGroup(f, l, true, p.GetActiveGroupSize());
  });
  for (bool composite : {true, false}) {
    const ActionId id = composite ? kActLyrMergeV2 : kActLyrMergeV;
    // Composite merging uses mode 0x30003 and the background one mode 1, the same values
    // LayerFacts uses; the two must stay in step.
    const uint32_t mode = composite ? 0x30003u : 1u;
    up[id] = [this, W, cap, composite](SActionState& s) {
      TDrawWindow* w = W();
      s.enabled = GateAllows(w, false, true, cap()) &&
                  (composite ? LayerFacts(*w).canMergeVisibleComposite : LayerFacts(*w).canMergeVisibleBackground);
    };
    ex[id] = paperCommand([composite, mode](TPaper& p, TFlowImage* f, int32_t) {
      // CanMergeVisible writes into first, which the command does not use further.
      int32_t first = 0;
      return p.CanMergeVisible(first, composite, mode) && p.MergeVisibleLayers(f, composite, true, mode);
    });
  }
  // The kinds are TransformLayer's: left-right flip 1, top-bottom flip 0, 180-degree rotation 3.
  const std::pair<ActionId, int32_t> layerKinds[] = {{kactLyrFlipLR, 1}, {kactLyrFlipTB, 0}, {kactLyrRot180, 3}};
  for (const auto& [id, kind] : layerKinds) {
    const int32_t k = kind;
    ex[id] = [W, cap, k] {
      TDrawWindow* w = W();
      return w != nullptr && TransformLayer(*w, k, cap());
    };
  }
  // The 90 and 270 layer rotations go straight to RotateLayer90, with true for 90 and false for
  // 270, and refresh without a size change.
  ex[kActLyrRot90] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.RotateLayer90(f, l, true, true); });
  ex[kActLyrRot270] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.RotateLayer90(f, l, true, false); });
  up[kActViewCurLyr] = [this, W, cap](SActionState& s) {
    TDrawWindow* w = W();
    if (!GateAllows(w, false, true, cap())) {
      s.enabled = false;
      return;
    }
    const SLayerFacts& facts = LayerFacts(*w);
    // Disabled when the active layer is already the only visible one: with 3 layers and only the
    // active one shown, visibleCount is 1 and the action greys out.
    s.enabled = !(facts.activeVisible && facts.visibleCount <= 1);
  };
  ex[kActViewCurLyr] =
      paperCommand([](TPaper& p, TFlowImage*, int32_t l) { return p.ShowActiveLayerOnly(l, true); });
  up[kActViewAllLyr] = [this, W, cap](SActionState& s) {
    TDrawWindow* w = W();
    // Enabled while some layer is hidden, so the visible count is below the layer count.
    s.enabled = GateAllows(w, false, true, cap()) && LayerFacts(*w).visibleCount < w->Document().GetLayerCount();
  };
  up[kActViewNoLyr] = [this, W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && LayerFacts(*w).visibleCount > 0;
  };
  ex[kActViewAllLyr] =
      paperCommand([](TPaper& p, TFlowImage*, int32_t l) { return p.SetAllLayersVisible(l, true, true); });
  ex[kActViewNoLyr] =
      paperCommand([](TPaper& p, TFlowImage*, int32_t l) { return p.SetAllLayersVisible(l, false, true); });
  ex[kActViewFlipLyr] =
      paperCommand([](TPaper& p, TFlowImage*, int32_t l) { return p.InvertLayerVisibility(l, true); });
  up[kActLyrTrimOut] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    const CLayerData* layer = w != nullptr ? w->Document().GetActiveLayer() : nullptr;
    s.enabled = GateAllows(w, false, true, cap()) && layer != nullptr && layer->IsOversized();
  };
  // Trimming is offered only for an oversized active layer.
  ex[kActLyrTrimOut] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.TrimLayer(f, l, true); });

  // ---- Select ----
  ex[kActSelAll] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.SelectAll(f, l, true); });
  for (ActionId id : {kActSelCancel, kActSelInvert, kActSelExp1, kActSelCol1, kActSelExp, kActSelCol2})
    up[id] = usableSelection;
  ex[kActSelCancel] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.CancelSelection(f, l, true); });
  ex[kActSelInvert] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.InvertSelection(f, l, true); });
  ex[kActSelExp1] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    // The grow and shrink commands differ only in the bool after the record flag: true grows,
    // false shrinks by one pixel.
    return p.HasSelection() && p.GrowSelectionOnePixel(f, l, true, true, -1);
  });
  ex[kActSelCol1] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.HasSelection() && p.GrowSelectionOnePixel(f, l, true, false, -1);
  });
  ex[kActMaskNew] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.NewMask(f, l, true, -1); });
  ex[kActMaskNewFromLyrD] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.NewMaskFromLayer(f, l, true, 0, 0, -1); });
  ex[kActMaskNewFromLyrA] =
      paperCommand([](TPaper& p, TFlowImage* f, int32_t l) { return p.NewMaskFromLayer(f, l, true, 0, 1, -1); });
  up[kActMaskDup] = usableSelection;
  ex[kActMaskDup] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.HasSelection() && p.DuplicateMask(f, l, true, -1);
  });
  up[kActMaskDel] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    // At least one mask must remain, so delete needs more than one.
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().GetMaskCount() > 1;
  };
  ex[kActMaskDel] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.GetMaskCount() > 1 && p.DeleteMask(f, l, true, -1);
  });
  up[kActSelEnable] = [W, usableSelection](SActionState& s) {
    usableSelection(s);
    TDrawWindow* w = W();
    // The checked mark follows the document's selectionEnabled even when the action is disabled.
    s.checked = w != nullptr && w->Document().selectionEnabled != 0;
  };
  ex[kActSelEnable] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    // Toggles selectionEnabled; the call's result is turned into a bool.
    return p.SetSelectionEnabled(f, l, true, p.selectionEnabled == 0) != 0;
  });
  up[kActMaskTrimOut] = [W, usableSelection](SActionState& s) {
    usableSelection(s);
    // W() is dereferenced only when usableSelection left enabled true, which implies a window
    // exists.
    s.enabled = s.enabled && W()->Document().CanTrimOutMask();
  };
  ex[kActMaskTrimOut] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.HasSelection() && p.CanTrimOutMask() && p.TrimOutMask(f, l, true, -1);
  });
  up[kActMaskOption] = [W, cap](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = GateAllows(w, false, true, cap()) && w->Document().GetActiveMask() != nullptr;
  };

  // ---- Filter ----
  for (int32_t i = kactFilterLevels4; i <= kactFilterCustom55; ++i) {
    const ActionId id = static_cast<ActionId>(i);
    if (id == kactFilterMono) {
      ex[id] = [W] {
        TDrawWindow* w = W();
        return w != nullptr && CmdGrayscale(w->Document(), w->GetFlowImage(), w->Document().GetActiveLayerIndex());
      };
      continue;
    }
    const SFilterCatalogueRow* row = FilterRowOfAction(id);
    // An action without a catalogue row keeps an empty Execute and shows up in
    // ActionsWithoutCommand.
    if (row == nullptr) continue;
    const FilterKey key = row->key;
    ex[id] = [W, key] {
      TDrawWindow* w = W();
      return w != nullptr &&
             RunFilterCommand(key, w->Document(), w->GetFlowImage(), w->Document().GetActiveLayerIndex(), false);
    };
  }
  up[kActFilterRepeat] = [W, cap](SActionState& s) {
    s.enabled = GateAllows(W(), false, true, cap()) && CanRepeatFilter();
    // The caption names the last filter only when one is recorded; otherwise the caption stays as
    // it was.
    if (!RepeatFilterName().empty()) s.caption = TxFormat(TextId::MenuRepeatFormat, RepeatFilterName().c_str());
  };
  ex[kActFilterRepeat] = [W, this] {
    TDrawWindow* w = W();
    if (w == nullptr || !CanRepeatFilter()) return false;
    // Holding the key AltKeyDown reads passes false as the last argument.
    return RunRepeatFilter(w->Document(), w->GetFlowImage(), w->Document().GetActiveLayerIndex(), !host_.AltKeyDown());
  };

  // ---- View ----
  auto viewUsable = [W](SActionState& s) { s.enabled = IsUsable(W()); };
  for (ActionId id : {kActViewZoomI, kActViewZoomO}) up[id] = viewUsable;
  ex[kActViewZoomI] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    w->ZoomStep(true);
    return true;
  };
  ex[kActViewZoomO] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    w->ZoomStep(false);
    return true;
  };
  up[kActViewZoomCancel] = [W](SActionState& s) {
    TDrawWindow* w = W();
    // Returning to actual size is offered only when the zoom is not already 1:1.
    s.enabled = IsUsable(w) && !(w->Document().zoom == TZoomRatio{1, 1});
  };
  ex[kActViewZoomCancel] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w) || w->Document().zoom == TZoomRatio{1, 1}) return false;
    w->ZoomToActualSize(true);
    return true;
  };
  up[kActViewAtcualPixel] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = IsUsable(w) && w->CanZoomToFit();
  };
  ex[kActViewAtcualPixel] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    // This action's Update requires CanZoomToFit; the Execute then zooms to fit.
    w->ZoomToFit(false, true);
    return true;
  };
  // Fitting the window to the image is disabled while the host's active window is maximized.
  up[kActViewSizeFit] = [W, this](SActionState& s) { s.enabled = IsUsable(W()) && !host_.ActiveWindowMaximized(); };
  ex[kActViewSizeFit] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    // A minimized window is restored first so that it can be resized.
    if (w->Site().IsMinimized()) w->Site().RestoreMinimized();
    w->FitWindowToImage(false);
    return true;
  };
  const std::pair<ActionId, float> rotations[] = {
      {kActViewRot0, 0.0f}, {kActViewRot90, -90.0f}, {kActViewRot270, -270.0f}, {kActViewRot180, -180.0f}};
  for (const auto& [id, degrees] : rotations) {
    const float d = degrees;
    up[id] = [W](SActionState& s) { s.enabled = W() != nullptr; };
    ex[id] = [W, d] {
      TDrawWindow* w = W();
      if (w == nullptr) return false;
      w->SetViewRotation(true, d);
      return true;
    };
  }
  // The canvas colour and the transparency pattern: shown only while the paper is white, the
  // pattern only without the canvas colour; neither is recorded.
  for (bool pattern : {false, true}) {
    const ActionId id = pattern ? kActViewBGPat : kActViewCanvasCol;
    up[id] = [W, pattern](SActionState& s) {
      TDrawWindow* w = W();
      const TPaper* p = w != nullptr ? &w->Document() : nullptr;
      s.enabled = p != nullptr && (pattern ? p->showCanvasColor == 0 : p->paperColor == 0xFFFFFF);
      s.checked = p != nullptr && (pattern ? p->backgroundPattern != 0 : p->showCanvasColor != 0);
    };
    ex[id] = [W, pattern, this] {
      TDrawWindow* w = W();
      // These toggles skip the gate and do not mark the document modified.
      if (w == nullptr) return false;
      TPaper& p = w->Document();
      const bool done = pattern ? p.SetBackgroundPattern(p.backgroundPattern == 0)
                                : p.SetShowCanvasColor(p.showCanvasColor == 0);
      if (!done) return false;
      w->RefreshAfterEdit(false, false, true);
      // The tool window's loupe background is redrawn when a tool window exists.
      if (ToolWindow* tool = host_.Tool()) tool->UpdateLoupeBackground();
      return true;
    };
  }
  up[kActViewSel] = [W, usableSelection](SActionState& s) {
    usableSelection(s);
    s.checked = W() != nullptr && W()->Document().selectionVisible != 0;
  };
  ex[kActViewSel] = paperCommand([](TPaper& p, TFlowImage* f, int32_t l) {
    return p.SetSelectionVisible(f, l, true, p.selectionVisible == 0) != 0;
  });
  up[kActViewGrid] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = IsUsable(w);
    s.checked = w != nullptr && w->Document().GetGridVisible();
  };
  ex[kActViewGrid] = [W] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    const CAppProfile& profile = AppProfile();
    // The grid is toggled using the profile's grid width and height.
    w->Document().SetGrid(!w->Document().GetGridVisible(), profile.gridW, profile.gridH, true);
    w->RefreshAfterEdit(false, true, true);
    return true;
  };
  up[kActViewAA] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = IsUsable(w);
    s.checked = w != nullptr && w->SmoothSetting();
  };
  ex[kActViewAA] = [W, this] {
    TDrawWindow* w = W();
    if (!IsUsable(w)) return false;
    const bool on = !w->SmoothSetting();
    w->SetZoomAntialias(on);
    // The profile stores the setting read back from the window after the change, not the requested
    // value.
    AppProfile().useZoomAntialias = w->SmoothSetting();
    host_.SetStatusText(TxFormat(TextId::MenuAntialiasFormat, Tx(TextId::MenuAntialiasName),
                             Tx(on ? TextId::MenuAntialiasOn : TextId::MenuAntialiasOff)));
    return true;
  };
  up[kActEventPause] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = w != nullptr && w->IsEventPlayback();
    s.checked = w != nullptr && w->IsPlaybackPaused();
  };
  ex[kActEventPause] = [W] {
    TDrawWindow* w = W();
    if (w == nullptr || !w->IsEventPlayback()) return false;
    // Toggles the pause only during event playback.
    w->SetPlaybackPause(!w->IsPlaybackPaused());
    return true;
  };
  auto stepUpdate = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = w != nullptr && w->IsEventPlayback();
  };
  up[kActEventStep] = stepUpdate;
  up[kactEventPlayResume] = stepUpdate;
  ex[kActEventStep] = [W] {
    TDrawWindow* w = W();
    return w != nullptr && StepPlayback(*w);
  };
  ex[kactEventPlayResume] = [W] {
    TDrawWindow* w = W();
    if (w == nullptr) return false;
    // Resuming only clears the pause; its Update needs event playback, while this Execute checks
    // only for a window.
    w->SetPlaybackPause(false);
    return true;
  };
  // Ten wait items: 0 to 5 set the profile's event wait, and the check mark comes from
  // EventWaitChecks against the stored wait.
  for (int32_t item = 0; item < 10; ++item) {
    const ActionId id = static_cast<ActionId>(kActEventWait0 + item);
    if (item >= 6) {
      // The hidden items do nothing.
      up[id] = nullptr;
      ex[id] = [] { return true; };
      continue;
    }
    up[id] = [item](SActionState& s) {
      s.enabled = true;
      s.checked = EventWaitChecks(item, AppProfile().eventWait);
    };
    ex[id] = [item] {
      AppProfile().eventWait = EventWaitOfItem(item);
      return true;
    };
  }
  up[kActEventStop] = [W](SActionState& s) {
    TDrawWindow* w = W();
    s.enabled = w != nullptr && w->IsPlaying();
  };
  ex[kActEventStop] = [W] {
    TDrawWindow* w = W();
    if (w == nullptr || !w->IsPlaying()) return false;
    // Stopping is a request to the window; the command returns true once it is made.
    w->RequestPlaybackStop();
    return true;
  };

  // ---- Window ----
  auto arrangeUpdate = [this, W](SActionState& s) { s.enabled = host_.DocumentWindowCount() > 1 && IsUsable(W()); };
  for (ActionId id : {kactWindowCascade, kactWindowTileVertical, kactWindowTileHorizontal, kactWindowArrange})
    up[id] = arrangeUpdate;
  up[kactWindowMinimizeAll] = [W](SActionState& s) { s.enabled = IsUsable(W()); };
  up[kactShowToolBox] = [this](SActionState& s) {
    s.enabled = true;
    s.checked = host_.Tool() != nullptr && host_.Tool()->IsVisible();
  };
  ex[kactShowToolBox] = [this] {
    if (host_.Tool() == nullptr) return false;
    // Toggles the tool window's visibility; without a tool window the action fails.
    host_.Tool()->SetVisible(!host_.Tool()->IsVisible());
    return true;
  };
  for (int32_t i = kactShowCtrlWindow; i <= kActShowLoupeWindow; ++i) {
    const ActionId id = static_cast<ActionId>(i);
    up[id] = [this, id](SActionState& s) {
      s.enabled = true;
      // A pane counts as checked when its view state is 0.
      s.checked = host_.PaneViewState(id) == 0;
    };
    // The toggle receives the checked flag from the latest Update, which ExecuteAction refreshes
    // just before running this.
    ex[id] = [this, id] { return host_.TogglePane(id, states_[id].checked); };
  }
  up[kactWindowInitAllPos] = always;
  ex[kactWindowInitAllPos] = [this] {
    if (host_.Tool() == nullptr) return false;
    // Resetting positions acts on the tool window only and fails without one.
    host_.Tool()->ResetPosition();
    return true;
  };

  // ---- Help ----
  up[kactOpenHtmlHelp] = always;
  // The home page link is enabled unless the active window is in key move mode.
  up[kactWebHomePage] = runOnActive;
  ex[kactWebHomePage] = [] { return OpenHomePage(); };
  up[kactAboutBox] = always;

  // ---- No menu ----
  up[kactLayerPaste] = [this, W, cap](SActionState& s) {
    // Layer paste needs a bitmap on the clipboard in addition to the gate.
    s.enabled = GateAllows(W(), false, true, cap()) && host_.ClipboardHasBitmap();
  };
  up[kactFileSaveEventGuard] = [W](SActionState& s) { s.enabled = CanSaveEvents(W()); };
  up[kactLangJapanese] = [this](SActionState& s) {
    s.enabled = true;
    // The two language items show opposite checks from the same host flag.
    s.checked = host_.IsJapaneseUI();
  };
  up[kactLangEnglish] = [this](SActionState& s) {
    s.enabled = true;
    s.checked = !host_.IsJapaneseUI();
  };
  // The language switches and the obsolete actions have empty handlers: they do nothing.
  for (int32_t i = kactLangJapanese; i <= kactShowToneWindow; ++i) ex[static_cast<size_t>(i)] = [] { return true; };
  // A null Update keeps each of these actions in the state seeded from its row.
  for (int32_t i = kActImgDPI; i <= kactShowToneWindow; ++i) up[static_cast<size_t>(i)] = nullptr;

  // The printer set-up warns without a printer; with one it needs the page setup dialog.
  ex[kActFilePrinterSetup] = [this] {
    // Without a printer the user is warned; in both cases the action reports failure.
    if (!host_.PrinterInstalled()) {
      ShowWarning(Tx(TextId::MenuPrinterMissing));
      return false;
    }
    DebugOut("File > Page setup: no page setup dialog is installed (the main window installs it); nothing was done.\n");
    return false;
  };
  ex[kactFileSaveEventGuard] = [this, W] {
    TDrawWindow* w = W();
    if (!CanSaveEvents(w)) return false;
    // After a Yes nothing is saved here and the action reports failure.
    if (AskConfirm(TxFormat(TextId::MenuSaveLockQuestion, WebSiteName()), kButtonsYesNo) != kResultYes) return false;
    DebugOut("Save protected events: no save command is installed (the main window installs it); nothing was saved.\n");
    return false;
  };
}

}  // namespace tf

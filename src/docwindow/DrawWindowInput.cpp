// TDrawWindow: the tool input dispatch: buttons, drags, hover, keys, temporary tools, finishing,
// auto-scroll, the tool cursor and the right-button colour pick.
#include <algorithm>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "platform/ScopeExit.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/GrabberBinding.h"
#include "docwindow/ToolCursors.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "paint/PaintParam.h"
#include "paint/Stroke.h"
#include "paint/ToolDefs.h"
#include "platform/Debug.h"
#include "platform/Host.h"

namespace tf {

namespace {

// The middle button's tools by mouseMBtnFunc: (group, variant).
constexpr uint8_t kMiddleTools[11][2] = {{3, 0}, {3, 1}, {3, 2}, {5, 0}, {5, 3}, {7, 0},
                                         {7, 3}, {4, 2}, {8, 0}, {8, 3}, {4, 3}};

// Cursor slots of the tool modes (mode 0 is chosen by the paint kind).
constexpr int32_t kModeCursor[kDrawModeCount] = {
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  21, 13, 5,  5,  5,
    5,  26, 26, 22, 26, 26, 26, 26, 27, 27, 5,  28, 31, 31, 32, 33};

// Cursor slots of the current engine's paint kinds 9..17 (pencil, eraser, brush, airbrush, blur,
// fingertip, spread, burn, dodge); the older pens take the pencil.
int32_t PaintKindCursor(uint8_t kind) {
  // Kinds 9 to 17 map in order to slots 12 to 20, so kind 11 takes kKinds[2] = 14.
  constexpr int32_t kKinds[9] = {12, 13, 14, 15, 16, 17, 18, 19, 20};
  // The top bit is masked off before the range test, so 0x8B reads as kind 11 and takes slot 14;
  // any kind outside 9..17, such as 3, falls back to slot 12.
  kind &= 0x7F;
  return kind >= 9 && kind <= 17 ? kKinds[kind - 9] : 12;
}

// A handler may leave any routine empty; a null entry makes the event do nothing instead of
// calling through null.
void Call(ToolPointRoutine routine, TDrawWindow& window, uint32_t shift, const TPoint& point) {
  if (routine != nullptr) routine(window, shift, point);
}

}  // namespace

// The tool window holds the current mode, and without one the mode reads 0; the const_cast lets
// this const method reach Tool() on the owner.
int32_t TDrawWindow::ToolMode() const {
  const ToolWindow* tool = const_cast<DrawWindowOwner&>(owner_).Tool();
  return tool != nullptr ? tool->ToolMode() : 0;
}

// Outside playback every press is allowed; during playback only groups for which
// ToolGroupEditsDocument returns 0 may act, so a press never edits the document being played.
bool TDrawWindow::PressAllowed() const {
  if (!playing_) return true;
  return ToolGroupEditsDocument(DrawModeGroup(static_cast<uint8_t>(ToolMode()))) == 0;
}

// While a temporary tool is swapped in or out, cancelOld is forced off, so the press that began
// the swap goes on as the new tool's drag.
void TDrawWindow::SelectToolHandler(bool cancelOld) {
  if (switchingTempTool_) cancelOld = false;
  if (cancelOld) RunAbandonRoutine();
  // The cancel runs with kInCallback set, so while it runs KeyDown neither toggles the playback
  // pause nor passes keys to the handler.
  if (cancelOld && handler_ != nullptr && handler_->cancel != nullptr) {
    const TPoint mouse = site_.MousePosition();
    inputFlags_ |= kInCallback;
    handler_->cancel(*this, &mouse);
    inputFlags_ &= ~kInCallback;
  }
  // Once the idle handler is installed, it stays until handler_ is set by InstallIdleHandler's
  // callers or elsewhere; only the cancel above still runs.
  if (handler_ == &IdleToolHandler()) return;
  // The handler follows the group of the tool window's mode, which during a temporary tool is the
  // temporary mode set by BeginTempTool.
  handler_ = &ToolHandlerOf(DrawModeGroup(static_cast<uint8_t>(ToolMode())));
}

// OpenOlderEventFile's failure path installs this, so no tool routine acts after a stream that
// could not be played.
void TDrawWindow::InstallIdleHandler() { handler_ = &IdleToolHandler(); }

// ---- buttons ----

void TDrawWindow::FormMouseDown(MouseButton button, uint32_t shift, int32_t x, int32_t y) {
  // kInIgnoreMouse swallows every press until EndButton, FinishPending or Finish clears it.
  if ((inputFlags_ & kInIgnoreMouse) != 0) return;
  const TPoint point{x, y};
  const bool twice = (shift & kSsDouble) != 0;
  if (!twice) {
    // A second single press while left or right is held is ignored; double clicks go to their own
    // routines below.
    if ((inputFlags_ & (kInLeft | kInRight)) != 0) return;
    if ((inputFlags_ & kInMiddle) != 0) {
      // A press during a middle-button drag drops that drag without its up routine.
      inputFlags_ &= ~kInMiddle;
      StopAutoScroll();
      const bool overlay = (inputFlags_ & kInOverlay) != 0;
      inputFlags_ &= ~(kInIgnoreMouse | kInCollecting | kInOverlay);
      if (overlay) RefreshView(true);
      site_.Beep();
    }
  }
  // Marks the button held and dragging and clears kInChanged; while kInCollecting is set
  // pressPoint_ keeps the earlier press.
  auto begin = [&](uint16_t held) {
    inputFlags_ |= held | kInDrag;
    inputFlags_ &= ~kInChanged;
    if ((inputFlags_ & kInCollecting) == 0) pressPoint_ = point;
  };
  switch (button) {
    case MouseButton::kLeft: {
      if (twice) {
        if (PressAllowed()) {
          Call(handler_->leftDouble, *this, shift, point);
        } else {
          site_.Beep();
        }
        return;
      }
      begin(kInLeft);
      int32_t group = 0, variant = 0;
      // A temporary tool picked by the held keys is swapped in first, so leftDown goes to that
      // tool's handler.
      if (GetTempTool(group, variant, false)) BeginTempTool(group, variant);
      if (PressAllowed()) {
        Call(handler_->leftDown, *this, shift, point);
      } else {
        // A refused press is ended at once with no point: EndButton then runs the abandon routine,
        // skips the up routine and puts back any temporary tool.
        EndButton(MouseButton::kLeft, shift, nullptr);
        site_.Beep();
      }
      return;
    }
    case MouseButton::kRight: {
      if (twice) {
        if (PressAllowed()) {
          Call(handler_->rightDouble, *this, shift, point);
        } else {
          site_.Beep();
        }
        return;
      }
      begin(kInRight);
      int32_t group = 0, variant = 0;
      // The right button takes only temporary tools of groups 1 to 3; others, such as the (5, 1)
      // answered over a selection, leave the current tool in place.
      if (GetTempTool(group, variant, false) && group >= 1 && group <= 3) BeginTempTool(group, variant);
      if (PressAllowed()) {
        Call(handler_->rightDown, *this, shift, point);
      } else {
        EndButton(MouseButton::kRight, shift, nullptr);
        site_.Beep();
      }
      return;
    }
    case MouseButton::kMiddle: {
      if (twice || (inputFlags_ & kInMiddle) != 0) return;
      begin(kInMiddle);
      // Clamping keeps any profile value inside kMiddleTools: 12 becomes 10 and picks group 4,
      // variant 3; -1 becomes 0 and picks (3, 0).
      const int32_t function = std::clamp(AppProfile().mouseMBtnFunc, 0, 10);
      // The middle button always switches to a temporary tool and then drives it through the
      // left-button routines.
      BeginTempTool(kMiddleTools[function][0], kMiddleTools[function][1]);
      if (PressAllowed()) {
        Call(handler_->leftDown, *this, shift, point);
      } else {
        EndButton(MouseButton::kMiddle, shift, nullptr);
        site_.Beep();
      }
      return;
    }
  }
}

void TDrawWindow::FormMouseMove(uint32_t shift, int32_t x, int32_t y) {
  if ((inputFlags_ & kInIgnoreMouse) != 0) return;
  const TPoint point{x, y};
  // Right wins over left when both are set; a middle drag forwards only while its temporary tool
  // is in place, and hover is skipped for double-click moves.
  if ((inputFlags_ & kInRight) != 0) {
    Call(handler_->rightDrag, *this, shift, point);
  } else if ((inputFlags_ & kInLeft) != 0) {
    Call(handler_->leftDrag, *this, shift, point);
  } else if ((shift & kSsMiddle) != 0) {
    if ((inputFlags_ & kInMiddle) != 0 && (inputFlags_ & kInTempTool) != 0)
      Call(handler_->leftDrag, *this, shift, point);
  } else if ((shift & kSsDouble) == 0) {
    Call(handler_->hover, *this, shift, point);
  }
  // Every move that passes the ignore check, hover included, updates lastDrag_.
  lastDrag_ = point;
}

void TDrawWindow::FormMouseUp(MouseButton button, uint32_t shift, int32_t x, int32_t y) {
  const TPoint point{x, y};
  EndButton(button, shift, &point);
}

void TDrawWindow::EndButton(MouseButton button, uint32_t shift, const TPoint* point) {
  // A null point means the button is abandoned, not released: the abandon routine runs first and
  // the up routine is skipped.
  if (point == nullptr) RunAbandonRoutine();
  switch (button) {
    case MouseButton::kLeft:
      if ((inputFlags_ & kInLeft) != 0) {
        if (point != nullptr) Call(handler_->leftUp, *this, shift, *point);
        // The tool window is refreshed for the restored mode only on a real release.
        EndTempTool(point != nullptr);
        inputFlags_ &= ~(kInLeft | kInDrag | kInIgnoreMouse);
      }
      break;
    case MouseButton::kRight:
      if ((inputFlags_ & kInRight) != 0) {
        if (point != nullptr) Call(handler_->rightUp, *this, shift, *point);
        EndTempTool(point != nullptr);
        inputFlags_ &= ~(kInRight | kInDrag | kInIgnoreMouse);
      }
      break;
    case MouseButton::kMiddle:
      if ((inputFlags_ & kInMiddle) != 0) {
        if (point != nullptr) Call(handler_->leftUp, *this, shift, *point);
        EndTempTool(point != nullptr);
        inputFlags_ &= ~(kInMiddle | kInDrag | kInIgnoreMouse);
      }
      break;
  }
  // After a real release with no temporary tool left the cursor is recomputed at the release
  // point; auto-scroll stops in every case.
  if (point != nullptr && (inputFlags_ & kInTempTool) == 0) UpdateToolCursor(point->x, point->y);
  StopAutoScroll();
}

// The held button is ended as an abandon, checked in the order left, middle, right; with none
// held, a keyboard move (kInKeyMove) is cancelled through the handler with a null point.
void TDrawWindow::FinishPending() {
  bool ended = true;
  if ((inputFlags_ & kInLeft) != 0) {
    EndButton(MouseButton::kLeft, kSsLeft, nullptr);
  } else if ((inputFlags_ & kInMiddle) != 0) {
    EndButton(MouseButton::kMiddle, kSsMiddle, nullptr);
  } else if ((inputFlags_ & kInRight) != 0) {
    EndButton(MouseButton::kRight, kSsRight, nullptr);
  } else {
    ended = false;
    if ((inputFlags_ & kInKeyMove) != 0 && handler_->cancel != nullptr) {
      inputFlags_ |= kInCallback;
      handler_->cancel(*this, nullptr);
      inputFlags_ &= ~kInCallback;
    }
  }
  // Only an ended button drops the overlay and collecting flags; the key-move branch leaves them
  // set.
  if (ended) {
    const bool overlay = (inputFlags_ & kInOverlay) != 0;
    inputFlags_ &= ~(kInIgnoreMouse | kInCollecting | kInOverlay);
    if (overlay) RefreshView(true);
  }
}

// Unlike EndButton, no abandon routine runs and the temporary tool is always dropped without a
// tool-window refresh; with a point the held button's up routine runs, the middle one through
// leftUp as at its press.
void TDrawWindow::Finish(const TPoint* point) {
  if ((inputFlags_ & kInLeft) != 0) {
    if (point != nullptr) Call(handler_->leftUp, *this, kSsLeft, *point);
    inputFlags_ &= ~kInLeft;
  } else if ((inputFlags_ & kInRight) != 0) {
    if (point != nullptr) Call(handler_->rightUp, *this, kSsRight, *point);
    inputFlags_ &= ~kInRight;
  } else if ((inputFlags_ & kInMiddle) != 0) {
    if (point != nullptr) Call(handler_->leftUp, *this, kSsMiddle, *point);
    inputFlags_ &= ~kInMiddle;
  }
  EndTempTool(false);
  const bool overlay = (inputFlags_ & kInOverlay) != 0;
  // Every drag flag is cleared in one step, so the next press starts from a clear state.
  inputFlags_ &= ~(kInDrag | kInChanged | kInIgnoreMouse | kInCollecting | kInOverlay);
  StopAutoScroll();
  if (overlay) RefreshView(false);
  // Without a point the cursor is placed from the current mouse position.
  const TPoint at = point != nullptr ? *point : site_.MousePosition();
  UpdateToolCursor(at.x, at.y);
}

// ---- temporary tools ----

bool TDrawWindow::GetTempTool(int32_t& group, int32_t& variant, bool forHover) const {
  // The keys are read live, not from an event's shift mask, so hover and a press get the same
  // answer for the same keys.
  const bool alt = IsKeyDown(kVkMenu);
  const bool ctrl = IsKeyDown(kVkControl);
  const bool shift = IsKeyDown(kVkShift);
  const bool space = IsKeyDown(kVkSpace);
  const auto mode = static_cast<uint8_t>(ToolMode());
  const int32_t g = DrawModeGroup(mode);
  const int32_t v = DrawModeVariant(mode);
  // Group 8, or group 4 variant 3 while the document has an active mask, counts as selection-like;
  // such tools keep Ctrl+Alt and the group 2 shortcut for themselves.
  const bool selectionLike = g == 8 || (g == 4 && v == 3 && paper_ != nullptr && paper_->HasActiveMask());
  const int32_t scheme = AppProfile().ShortcutMode;
  auto answer = [&](int32_t a, int32_t b) {
    group = a;
    variant = b;
    return true;
  };
  // Only schemes 0 and 1 have shortcuts; any other scheme answers the current group and variant,
  // so no different tool is chosen.
  if (scheme != 0 && scheme != 1) return answer(g, v);
  // Ctrl+Space is tested first, so it wins over Space alone below: (1, 0), with Alt (1, 1).
  if (ctrl && space) return answer(1, alt ? 1 : 0);
  if (ctrl && alt && !space && !selectionLike) return answer(3, 2);
  if (space && !ctrl && !alt) return answer(3, 0);
  // Scheme 0 takes Alt+Space for (3, 1), scheme 1 Alt with no other key; under scheme 1 Alt+Shift
  // falls through.
  if (scheme == 0 ? (alt && space && !ctrl) : (alt && !ctrl && !shift && !space)) return answer(3, 1);
  // Group 2 is Alt alone under scheme 0 and Shift alone under scheme 1, skipped for selection-like
  // tools and group 1, and under scheme 1 also group 3.
  if (scheme == 0 ? (alt && !ctrl && !space && !selectionLike && g != 1)
                  : (shift && !ctrl && !alt && !space && !selectionLike && g != 1 && g != 3))
    return answer(2, 0);
  // Inside group 1, Alt (scheme 0) or Ctrl (scheme 1) switches to variant 1.
  if (g == 1 && (scheme == 0 ? alt : ctrl)) return answer(1, 1);
  // Only on a press: with group 8 and neither Shift nor the scheme's modifier, a press on a
  // selected pixel (value above 0) becomes (5, 1).
  if (!forHover && g == 8 && !shift && !(scheme == 0 ? alt : ctrl) && paper_ != nullptr) {
    const TPoint mouse = site_.MousePosition();
    if (paper_->SelectionValueAt(mouse.x, mouse.y) > 0) return answer(5, 1);
  }
  return false;
}

bool TDrawWindow::BeginTempTool(int32_t group, int32_t variant) {
  // Temporary tools do not nest; the first stays until EndTempTool.
  if ((inputFlags_ & kInTempTool) != 0) return false;
  // During playback a group that edits the document is refused even as a temporary tool.
  if (playing_ && ToolGroupEditsDocument(static_cast<uint8_t>(group)) != 0) return false;
  const uint8_t mode = DrawModeOfGroupVariant(static_cast<uint8_t>(group), static_cast<uint8_t>(variant));
  if (mode == kNotFound) return false;
  ToolWindow* tool = owner_.Tool();
  if (tool == nullptr) return false;
  // The tool window's mode is saved so EndTempTool can put exactly it back.
  savedToolMode_ = static_cast<uint8_t>(tool->ToolMode());
  {
    // The tool window re-installs the handler for the mode; the press that began the temporary
    // tool goes on as its drag (cancelled there, the hand under Space never moved the view).
    switchingTempTool_ = true;
    // The flag is reset when the block ends on every path out of SetToolMode.
    ScopeExit done([this] { switchingTempTool_ = false; });
    tool->SetToolMode(mode, false);
  }
  temporaryMode_ = mode;
  // Without a cancel, this installs the temporary mode's handler under the running drag.
  SelectToolHandler(false);
  inputFlags_ |= kInTempTool;
  return true;
}

void TDrawWindow::EndTempTool(bool refresh) {
  if ((inputFlags_ & kInTempTool) == 0) return;
  // The overlay flag goes with the temporary tool; the view is not refreshed here.
  inputFlags_ &= ~(kInTempTool | kInOverlay);
  temporaryMode_ = -1;
  if (ToolWindow* tool = owner_.Tool()) {
    // Its button's up routine has run (or the caller abandons it): the saved tool is put back
    // without a cancel that would end the drag a second time.
    switchingTempTool_ = true;
    ScopeExit done([this] { switchingTempTool_ = false; });
    tool->SetToolMode(savedToolMode_, refresh);
  }
  SelectToolHandler(false);
}

// ---- hover, cursor, outline ----

void TDrawWindow::TrackPointer(const TPoint& client) {
  // Nothing is tracked until the document is ready, so lastMouse_ and lastCanvas_ keep their old
  // values.
  if (paper_ == nullptr || paper_->ready == 0) return;
  lastMouse_ = client;
  float cx = 0, cy = 0;
  // The canvas point is kept in floats, so its fractional part survives the conversion.
  ClientToCanvasF(static_cast<float>(client.x), static_cast<float>(client.y), cx, cy);
  lastCanvas_ = SPointF{cx, cy};
  // The information pane reads the colour under the window point and the canvas point itself.
  if (ToolWindow* tool = owner_.Tool()) tool->UpdateInfoPane(1, client.x, client.y);
}

int32_t TDrawWindow::EffectiveToolMode() const {
  int32_t group = 0, variant = 0;
  // With no temporary tool active, the held keys preview the tool they would pick, so the cursor
  // changes before the press; forHover skips the selection-press rule.
  if ((inputFlags_ & kInTempTool) == 0 && GetTempTool(group, variant, true)) {
    const uint8_t mode = DrawModeOfGroupVariant(static_cast<uint8_t>(group), static_cast<uint8_t>(variant));
    if (mode != kNotFound) return mode;
  }
  return ToolMode();
}

void TDrawWindow::UpdateToolCursor(int32_t x, int32_t y) {
  const int32_t mode = EffectiveToolMode();
  const CAppProfile& profile = AppProfile();
  // The tool window's tables (chosen by the cursor settings) when it has them.
  ToolWindow* tool = owner_.Tool();
  // The grabber living here shows for the hand, hides for anything else.
  if (ViewGrabberHandle* grabber = GrabberHere()) {
    SGrabberCursorState state;
    state.mode = mode;
    state.toolWindowMode = tool->ToolMode();
    state.toolKind = tool->ToolKind();
    state.useGrabCtrl = profile.UseGrabCtrl;
    state.middleHeld = (inputFlags_ & kInMiddle) != 0 || IsKeyDown(kVkMiddleButton);
    // The tool window leaves playback mode after the end's box: until then its hand is
    // playback's, and the dial stays away.
    state.playing = playing_ || tool->InPlaybackMode();
    state.mouse = TPoint{x, y};
    state.client = site_.ClientSize();
    // A hidden grabber only clears outlineShown_; a newly shown one erases the brush outline.
    switch (UpdateGrabberForCursor(*grabber, state)) {
      case GrabberChange::kHidden: outlineShown_ = false; break;
      case GrabberChange::kShown: EraseBrushOutline(); break;
      case GrabberChange::kNone: break;
    }
  }
  const SToolCursorTables* tables = tool != nullptr ? tool->CursorTables() : nullptr;
  // A non-paint mode takes its slot from the tool window's table when it covers the mode, else
  // from kModeCursor; without tables mode 12 gives 21, and a mode outside 0..kDrawModeCount-1
  // gives 5.
  if (mode != 0) {
    int32_t slot = 5;
    if (mode >= 0 && mode < kDrawModeCount)
      slot = tables != nullptr && static_cast<size_t>(mode) < tables->mode.size() ? tables->mode[static_cast<size_t>(mode)]
                                                                                   : kModeCursor[mode];
    site_.SetCursorSlot(slot);
    // Mode 6 keeps the brush outline; every other non-paint mode erases it.
    if (mode != 6) EraseBrushOutline();
    return;
  }
  // With the brush ghost on and its centre hidden, slot 0 is used for paint tools.
  if (profile.BrushGhost && !profile.ShowGhostCenter) {
    site_.SetCursorSlot(0);
    return;
  }
  const TPaintParam* param = tool != nullptr ? tool->GetPaintParam() : nullptr;
  int32_t slot = 5;
  if (param != nullptr) {
    const uint8_t kind = param->kind & 0x7F;
    // The masked kind indexes the tool window's paint table when it covers it, else
    // PaintKindCursor; without tables kind 13 gives slot 16.
    slot = tables != nullptr && kind < tables->paint.size() ? tables->paint[kind] : PaintKindCursor(param->kind);
  }
  site_.SetCursorSlot(slot);
}

// ---- keys ----

bool TDrawWindow::KeyDown(int32_t key, bool autoRepeat, uint32_t shift) {
  const bool ctrl = (shift & kSsCtrl) != 0;
  const bool alt = (shift & kSsAlt) != 0;
  const bool shiftKey = (shift & kSsShift) != 0;
  bool handled = false;
  // Only first presses run the built-in shortcuts; auto-repeats go to the handler.
  if (!autoRepeat) {
    handled = true;
    if (key == kKeyBack || key == kKeyDelete) {
      // With a selection its area of the active layer is cleared, else the whole layer; both pass
      // the command gate (a clear during playback would write into the stream being played).
      if (paper_ != nullptr && CanClearSelection(*this)) {
        // PrepareCommand gates both branches, and the window is refreshed only when the clear
        // reports a change.
        if (PrepareCommand(false, false) &&
            ClearSelection(*this, paper_->GetActiveLayerIndex(), paper_->paperColor, true))
          RefreshAfterEdit(false, true, true);
      } else if (PrepareCommand(false, false)) {
        if (paper_->ClearLayer(flow_.get(), paper_->GetActiveLayerIndex(), true)) RefreshAfterEdit(false, true, true);
      }
    } else if ((key == kKeyEnter || key == kKeyEscape) && playing_ && !ctrl && (inputFlags_ & kInCallback) == 0) {
      SetPlaybackPause(!playbackPaused_);
    } else if (key == kKeyInsert) {
      // The active layer takes the drawing colour, with Shift the background colour.
      if (TStroke* stroke = MainStroke(); paper_ != nullptr && stroke != nullptr) {
        const uint32_t colour = shiftKey ? stroke->GetBackColor() : stroke->GetColor();
        if (FillLayer(*this, paper_->GetActiveLayerIndex(), colour, true)) RefreshAfterEdit(false, true, true);
      }
    } else if (ctrl && alt && !shiftKey && key == kKeyF) {
      owner_.RepeatFilter();
    } else if (ctrl && alt && shiftKey && key == kKeyN) {
      owner_.NewStandardLayer();
    } else if ((ctrl && (key == kKeyPadPlus || key == kKeyPlus) && !site_.IsMinimized()) || key == kKeyF5) {
      ZoomStep(true);
    } else if ((ctrl && (key == kKeyPadMinus || key == kKeyMinus) && !site_.IsMinimized()) ||
               (key == kKeyF6 && !ctrl)) {
      ZoomStep(false);
    } else if (key == kKeyF6 && ctrl) {
      owner_.ActivateNextWindow(shiftKey);
    } else {
      handled = false;
    }
  }
  // Unhandled keys, auto-repeats included, go to the handler's keyDown unless a callback runs; bit
  // 30 marks a repeat.
  if (!handled && (inputFlags_ & kInCallback) == 0 && handler_->keyDown != nullptr) {
    handler_->keyDown(*this, key, autoRepeat ? (1u << 30) : 0u);
    handled = true;
  }
  // The cursor is recomputed after everything but a handled repeat, so holding a key does not redo
  // it on every repeat.
  if (!handled || !autoRepeat) {
    const TPoint mouse = site_.MousePosition();
    UpdateToolCursor(mouse.x, mouse.y);
  }
  return handled;
}

// A released modifier can change the tool GetTempTool previews, so the cursor is recomputed.
void TDrawWindow::KeyUp() {
  const TPoint mouse = site_.MousePosition();
  UpdateToolCursor(mouse.x, mouse.y);
}

bool TDrawWindow::HandleCloseKey(int32_t key) {
  if (key != kKeyF4) return false;
  owner_.PostMainClose();
  return true;
}

// Pane refreshes wait while a group 5, 6 or 7 tool has changed something (kInChanged) during its
// drag.
bool TDrawWindow::CanRefreshPanes() const {
  const int32_t g = DrawModeGroup(static_cast<uint8_t>(ToolMode()));
  return !((g == 5 || g == 6 || g == 7) && (inputFlags_ & kInChanged) != 0);
}

// ---- auto-scroll ----

void TDrawWindow::PauseAfterWork() {
  if (paper_ == nullptr || IsStrokeActive()) return;
  // A filter's dialog reads the working copy's pixels through a view it keeps while it shows; a
  // played stroke may go on at the next step. The end of a playback refreshes the view, which
  // asks for the pause again.
  if (playing_) return;
  // While a modal dialog is open the pause is scheduled again after kPauseMilliseconds instead of
  // giving anything back now.
  if (site_.ModalDialogOpen()) {
    site_.SchedulePause(kPauseMilliseconds);
    return;
  }
  if (flow_ != nullptr) flow_->GiveBackWritten();
  // A drag (a layer or selection moved, a shape drawn) reads the display as it goes.
  if (paper_->ready != 0 && (inputFlags_ & (kInLeft | kInRight | kInMiddle)) == 0) paper_->GiveBackDisplay();
}

void TDrawWindow::TimerAutoScrollTimer() {
  if (!AppProfile().useAutoScroll || paper_ == nullptr || paper_->ready == 0) return;
  SSize client = site_.ClientSize();
  // The scroll bars' thickness is taken off, so the edge zone is measured against the visible
  // area.
  if (site_.ScrollBarsVisible()) {
    client.width -= site_.ScrollBarThickness(false);
    client.height -= site_.ScrollBarThickness(true);
  }
  const TPoint delta = AutoScrollDelta(site_.MousePosition(), client.width, client.height);
  if (delta.x == 0 && delta.y == 0) return;
  // Smoothing is suspended while scrolling; StopAutoScroll and PenUp restore it.
  SuspendSmoothing();
  autoScrolled_ = true;
  ScrollBy(delta.x, delta.y);
  // Stored points and the press point move by the scroll delta: a delta of (8, 0) moves
  // pressPoint_ from (100, 50) to (108, 50).
  for (TPoint& p : positions_) {
    p.x += delta.x;
    p.y += delta.y;
  }
  pressPoint_.x += delta.x;
  pressPoint_.y += delta.y;
  BuildCanvasRegion();
}

void TDrawWindow::StopAutoScroll() {
  // Only a scroll that leaves the view needing a rebuild restores smoothing and refreshes; the
  // timer stops in every case.
  if (autoScrolled_ && ViewNeedsRebuild()) {
    autoScrolled_ = false;
    RestoreSmoothing();
    RefreshView(true);
  }
  autoScrolled_ = false;
  site_.SetAutoScrollTimer(false);
}

// ---- colour pick ----

void TDrawWindow::PickColourAt(const TPoint& client, uint32_t shift) {
  if (IsStrokeActive() || paper_ == nullptr || paper_->ready == 0) return;
  const TPoint c = ClientToCanvasInt(client.x, client.y);
  uint32_t pixel = 0;
  // Ctrl reads the active layer's own store at the layer's offset; without Ctrl the composed
  // display is read.
  if ((shift & kSsCtrl) != 0) {
    const CLayerData* layer = paper_->GetLayer(paper_->GetActiveLayerIndex());
    if (layer == nullptr || layer->Store() == nullptr) return;
    pixel = layer->Store()->GetPixelClamped(c.x + layer->offsetX, c.y + layer->offsetY);
  } else {
    const TMTC& display = paper_->DisplayAt(c.x, c.y);
    if (!display.IsValid()) return;
    pixel = display.GetPixelClamped(c.x, c.y);
  }
  ToolWindow* tool = owner_.Tool();
  if (tool == nullptr) return;
  const TStroke& stroke = tool->GetStroke();
  // Alpha is forced opaque: pixel 0x40123456 gives colour 0xFF123456.
  const uint32_t colour = (pixel & 0xFFFFFFu) | 0xFF000000u;
  // A colour is set only when its RGB differs, so picking the same colour again leaves the tool
  // window alone.
  if ((shift & kSsRight) != 0) {
    if ((stroke.GetBackColor() & 0xFFFFFFu) != (pixel & 0xFFFFFFu)) tool->SetBackColor(colour);
  } else {
    if ((stroke.GetColor() & 0xFFFFFFu) != (pixel & 0xFFFFFFu)) tool->SetForeColor(colour);
  }
}

// ---- the common routines ----

namespace ToolRoutines {

void PenDown(TDrawWindow& window, uint32_t, const TPoint& point) {
  // While the tablet pen is in proximity, mouse presses add no stroke points.
  if (window.Owner().TabletPenInProximity()) return;
  if (TStroke* stroke = window.MainStroke())
    window.StrokeTo(*stroke, false, static_cast<float>(point.x), static_cast<float>(point.y), 1.0f);
}

void PenDrag(TDrawWindow& window, uint32_t, const TPoint& point) {
  window.TrackPointer(point);
  if (window.Owner().TabletPenInProximity()) return;
  if (TStroke* stroke = window.MainStroke())
    window.StrokeTo(*stroke, false, static_cast<float>(point.x), static_cast<float>(point.y), 1.0f);
  // Each drag step arms the auto-scroll timer.
  window.Site().SetAutoScrollTimer(true);
}

void PenUp(TDrawWindow& window, uint32_t, const TPoint& point) {
  if (TStroke* stroke = window.MainStroke())
    window.StrokeEnd(*stroke, false, static_cast<float>(point.x), static_cast<float>(point.y));
  window.RestoreSmoothing();
}

void GrabberReset(TDrawWindow& window, uint32_t, const TPoint&) { window.ResetGrabberScale(); }

void RightPick(TDrawWindow& window, uint32_t shift, const TPoint& point) {
  if (!AppProfile().useRBtnColPicker) return;
  // Without Shift the right flag is swapped for left, so the drawing colour is picked; with Shift
  // the background colour is.
  if ((shift & kSsShift) == 0) shift = (shift & ~kSsRight) | kSsLeft;
  window.PickColourAt(point, shift);
}

void TrackPointer(TDrawWindow& window, uint32_t, const TPoint& point) { window.TrackPointer(point); }

void Finish(TDrawWindow& window, const TPoint* point) { window.Finish(point); }

// A commit routine that always answers false.
bool NoCommit(TDrawWindow&, const TPoint&, const TPoint&) { return false; }

}  // namespace ToolRoutines

}  // namespace tf

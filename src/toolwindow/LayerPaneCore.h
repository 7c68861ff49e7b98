// The layer and mask panes' logic (CLayerPaneCore): what the pane controls show, the blend mode,
// the opacity edit with its live preview, protect transparency, the pane buttons and the drops
// on them. The widgets (toolwindow/qt/LayerPane.h, palettes/MaskPane.h) are thin over it.
#pragma once
// Every handler acts only when a document window is bound and takes commands now (its gate,
// PrepareCommand(false, true)); the blend mode, protect transparency and the opacity change and
// timer also refuse while the tool window is in playback mode. Each edit is one recorded command
// and one undo step.
//
// The opacity edit previews without recording: from its begin (entering the field or opening
// its popup) to its end, the layer follows the field after 500 ms of quiet (the timer's ticks on
// the millisecond clock, platform/Clock.h), and the end records one change from the start value.
// The session names its window and layer (by id): ticks and the end act on that layer, and when
// the window or the layer is gone the session ends without recording; a session in which the
// field never changed records nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "toolwindow/LayerListCore.h"
#include "program/ActionTable.h"

namespace tf {

class TDrawWindow;

// The main window's actions the panes' menus and Alt-clicks run, by id.
using PaneActionId = ActionId;

inline constexpr uint32_t kOpacityQuietMs = 500;

// What the layer pane's controls show.
struct SLayerPaneState {
  bool bound = false;      // drop-down, density label, field, "%" and protect button enabled
  bool editable = false;   // new-layer button and the list enabled
  bool deleteEnabled = false;
  uint8_t blendMode = 0;   // the drop-down's blend mode (bmStandard unbound)
  float opacityPercent = 100;
  bool protect = false;
};

// The layer pane menu's submenus: "透明部分" takes commands of the current stroke engines only,
// "変形" and "表示" whenever the window takes commands.
struct SLayerMenuState {
  bool alpha = false;
  bool transform = false;
  bool visibility = false;
};

struct SMaskPaneState {
  bool editable = false;  // new-mask button and the list
  bool deleteEnabled = false;
};

class CLayerPaneCore {
 public:
  // Either list may be null (the layer pane and the mask pane each have one).
  CLayerPaneCore(CLayerListCore* layers, CMaskListCore* masks);
  ~CLayerPaneCore();

  // Binds both lists and the panes; null unbinds. drawWindow, when the window is the program's
  // document window, lends the pause, smoothing and options.
  void Bind(DocumentWindow* window, TPaper* paper, TDrawWindow* drawWindow);
  const PaneBinding& Binding() const { return binding_; }
  bool Editable() const { return binding_.Editable(); }
  void SetPlaybackMode(bool on) { playbackMode_ = on; }
  bool PlaybackMode() const { return playbackMode_; }
  // The main window's actions (may be empty: the action then fails loudly).
  std::function<bool(int32_t actionId)> executeAction;
  bool RunAction(int32_t actionId);

  // ---- refresh ----
  SLayerPaneState LayerPaneState();
  SMaskPaneState MaskPaneState();
  SLayerMenuState LayerMenuState();
  // The pane refresh idles while an opacity edit lasts.
  bool RefreshAllowed() const { return !session_.active; }

  // ---- handlers ----
  // The drop-down's blend mode (a TBlendMode value).
  bool BlendModeChanged(uint8_t blendMode);
  bool ProtectChanged(bool down);
  void OpacityBegin();
  // The field changed: the timer starts.
  void OpacityChanged();
  // A timer tick with the field's percent; true when it previewed.
  bool OpacityTick(float percent);
  // The end with the field's (settled) percent; true when it recorded a change.
  bool OpacityEnd(float percent);
  bool OpacityTimerRunning() const { return timerRunning_; }
  bool OpacitySessionActive() const { return session_.active; }

  bool NewLayerClick(bool alt);
  bool DeleteLayerClick(bool alt);
  bool NewMaskClick();
  bool DeleteMaskClick(bool alt);

  // Drops on the buttons: accepted when, and what they do.
  bool NewLayerDragOver(CListViewCore* source);
  bool NewLayerDrop(CListViewCore* source);
  bool DeleteLayerDragOver(CListViewCore* source);
  bool DeleteLayerDrop(CListViewCore* source);
  bool NewMaskDragOver(CListViewCore* source);
  bool NewMaskDrop(CListViewCore* source);
  bool DeleteMaskDragOver(CListViewCore* source);
  bool DeleteMaskDrop(CListViewCore* source);

  // The pane refreshes the handlers ask for (the widgets fill them).
  std::function<void()> onUpdateLayerPane;
  std::function<void()> onUpdateMaskPane;
  std::function<void()> onRedrawLayerList;

 private:
  struct Session {
    bool active = false;
    bool changed = false;
    DocumentWindow* window = nullptr;
    int32_t layerId = 0;
    uint8_t startOpacity = 255;
    int32_t startPercent = 100;  // the field's value at the start
    bool smoothingSuspended = false;
  };
  // The session's layer index now; -1 when its window or layer is gone.
  int32_t SessionLayer() const;
  void EndSession();
  bool AskDelete(const char* what);
  void UpdateLayerPane();
  void UpdateMaskPane();
  void RedrawLayerList();
  bool DuplicateActiveLayer();
  bool DeleteActiveLayer();
  bool DuplicateActiveMask();
  bool DeleteActiveMask();

  CLayerListCore* layers_;
  CMaskListCore* masks_;
  PaneBinding binding_;
  TDrawWindow* drawWindow_ = nullptr;
  bool playbackMode_ = false;
  bool applyingBlend_ = false;
  bool timerRunning_ = false;
  uint32_t lastChange_ = 0;
  Session session_;
};

}  // namespace tf

// The tool window's playback display without widgets: while a document window plays a recording,
// the options pane shows the played tool read-only (which controls, where, what they read), with
// the played colours, the playback buttons and the gradient and tone readouts.
#pragma once
// The options pane's controls are the tool window's own (ToolFormView); the few controls only the
// playback display has are reached through PlaybackPenHost. The played settings live in the
// core's playback TPaintParam.
#include <cstdint>
#include <string>

#include "toolwindow/ToolFormCore.h"

namespace tf {

class TPaintParam;
class TStroke;
struct SPlaybackPen;

// Which option controls show the played settings, and where the density edit and the anti-alias
// toggle sit: the nib control, the density-range drop-down (enabled by bit 16 or 20) and the
// controls of the settings' mask bits; never the item list, names, buttons or gradient controls.
SOptionLayout LayOutPlaybackOptions(const TPaintParam& played, int32_t paneWidth);

// The playback buttons and the event-lock label on entering playback: play and step only while
// the window plays an event file; the lock while its stream is protected, and whenever no event
// file plays.
struct SPlaybackEntry {
  bool playEnabled = false;
  bool stepEnabled = false;
  bool lockEnabled = true;
};
SPlaybackEntry PlaybackEntryStates(bool playingEventFile, bool protectedStream);

// The options pane's caption in playback: "イベント - 一時停止" while paused, else "イベント - 再生".
std::string PlaybackPaneCaption(bool paused);

// Two settings that paint alike (every value a stroke reads; the icon aside).
bool SamePaintSettings(const TPaintParam& a, const TPaintParam& b);

class PlaybackPenHost {
 public:
  virtual ~PlaybackPenHost() = default;
  // The options pane shows the layout for the played pen's paint kind (glyphs of the kind).
  virtual void ApplyPlaybackLayout(const SOptionLayout& layout, const TPaintParam& played) = 0;
  // The gradient-use and tone-use readouts.
  virtual void ShowUseReadouts(bool gradation, bool tone) = 0;
};

class CPlaybackPenView {
 public:
  CPlaybackPenView(CToolFormCore& core, ToolFormView& view, PlaybackPenHost& host);

  // Entering playback: the remembered playback group becomes the hand unless it is the hand or
  // the zoom, the pane's caption "イベント - 再生" (or "イベント - 一時停止" while the window's
  // playback is paused, as the pause itself leaves it), then Refresh.
  SPlaybackEntry Enter(bool playingEventFile, bool protectedStream, bool paused = false);
  // The read-only display of the played settings: layout, then values.
  void Refresh();
  void LoadValues();
  // A stroke of an older engine (the document's engine below 2) or a recorded pen: the played
  // settings take it; the display is redrawn only when that changed anything. True when redrawn.
  bool ShowStroke(const TStroke& stroke, int32_t documentEngine);
  bool ShowPen(const SPlaybackPen& pen);
  int32_t Redraws() const { return redraws_; }
  bool UsesGradation() const { return useGradation_; }
  bool UsesTone() const { return useTone_; }

 private:
  bool Redraw(bool changed, bool gradation, bool tone);

  CToolFormCore& core_;
  ToolFormView& view_;
  PlaybackPenHost& host_;
  bool useGradation_ = false;
  bool useTone_ = false;
  int32_t redraws_ = 0;
};

}  // namespace tf

// TDrawWindow: opening a recording into the window and the ticks that play it.
#include <string>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/OlderPlayback.h"
#include "docwindow/PlaybackControl.h"
#include "program/RenderMode.h"
#include "program/Startup.h"
#include "docwindow/ToolWindow.h"
#include "platform/Debug.h"

namespace tf {
namespace {

// The window as its playback control sees it.
class DrawWindowPlaybackSite final : public PlaybackControlSite {
 public:
  // The site only keeps a reference to the window. The window owns it through playbackSite_, so
  // the reference stays valid while the window keeps the site.
  explicit DrawWindowPlaybackSite(TDrawWindow& window) : window_(window) {}
  TPaper& Paper() override { return window_.Document(); }
  PlaybackHost& Host() override { return window_; }
  DocumentWindow& Window() override { return window_; }
  // This may be null, so AddEventLog and SetEventPaneCaption drop their call when no tool window
  // exists.
  ToolWindow* Tool() override { return window_.Owner().Tool(); }
  bool RenderOrViewerMode() const override { return window_.Owner().RenderOrViewerMode(); }
  // Unlike RenderOrViewerMode, this is false in viewer mode, because TDrawWindow::RenderMode also
  // needs tf::ViewerMode to be off.
  bool RenderRun() const override { return window_.RenderMode(); }
  RunResultHost* ResultHost() override { return window_.Owner().RunResults(); }
  void ShowReport(const TEventReportParam& report) override { window_.Owner().ShowEventReport(report); }
  void AddEventLog(uint8_t cls, uint8_t code) override {
    if (ToolWindow* tool = Tool()) tool->AddEvent(cls, code);
  }
  void ShowProgress(int32_t done, int32_t total, uint32_t startTime, bool atEnd) override {
    window_.Owner().ShowPlaybackProgress(done, total, startTime, atEnd);
  }
  void SetSmoothing(bool on) override { window_.SetZoomAntialias(on); }
  void SetEventPaneCaption(const std::string& caption, int32_t glyph) override {
    if (ToolWindow* tool = Tool()) tool->SetEventPaneCaption(caption, glyph);
  }

 private:
  TDrawWindow& window_;
};

}  // namespace

// The report is discarded, and only a debug line is written.
void DrawWindowOwner::ShowEventReport(const TEventReportParam& report) {
  (void)report;
  DebugOut("The playback report was not shown: this window's owner shows no reports.\n");
}

bool TDrawWindow::RenderMode() const { return owner_.RenderOrViewerMode() && !tf::ViewerMode; }

// A non-null player marks the window as playing and selects source 1. Null clears playing_ but
// leaves playbackSource_ as it was. The owner's playing state is updated before the pen goes back,
// and the pen is reapplied only on the change from bound to unbound.
void TDrawWindow::BindPlayer(CPlayer* player) {
  const bool wasBound = boundPlayer_ != nullptr;
  boundPlayer_ = player;
  playing_ = player != nullptr;
  if (player != nullptr) playbackSource_ = 1;
  owner_.UpdatePlayingState();
  // The tool window left the pen alone while the player painted: the user's pen goes back in.
  if (wasBound && player == nullptr) ReapplyToolPen();
}

// Does nothing when the owner has no tool window.
void TDrawWindow::ShowPlaybackPen(const SPlaybackPen& pen) {
  if (ToolWindow* tool = owner_.Tool()) tool->ShowPlaybackPen(pen);
}

// The window is fitted with cascading first. Then it zooms to fit when it is maximized and
// auto-fit is on, with enlarging allowed unless bit 4 of AutoSizeAdjust is set; otherwise the
// canvas is placed by scroll position. Last, the view centres on the canvas middle, for example
// (400, 300) for an 800×600 canvas.
void TDrawWindow::SizeForNewCanvas() {
  FitWindowToImage(true);
  const int32_t adjust = AppProfile().AutoSizeAdjust;
  if (site_.IsMaximized() && IsAutoFitOn()) {
    ZoomToFit(false, (adjust & 4) == 0);
  } else {
    PlaceCanvas();
  }
  ScrollToCanvasPoint(false, static_cast<float>(paper_->canvasWidth) / 2.0f,
                      static_cast<float>(paper_->canvasHeight) / 2.0f);
  RefreshView(true);
}

// Refuses while a playback is still playing. The site is made once and reused, while each open
// makes a new control, and that destroys the previous one. When Open does not start, an idle
// handler goes in and the playing state is cleared before returning false.
bool TDrawWindow::OpenEventFile(const std::string& path) {
  if (playback_ != nullptr && playback_->IsPlaying()) return false;
  if (playbackSite_ == nullptr) playbackSite_ = std::make_unique<DrawWindowPlaybackSite>(*this);
  playback_ = std::make_unique<CPlaybackControl>(*playbackSite_);
  eventFilePath_ = path;
  if (playback_->Open(path) != kStartPlayStarted) {
    InstallIdleHandler();
    playing_ = false;
    owner_.UpdatePlayingState();
    return false;
  }
  playbackSource_ = 1;
  playing_ = true;
  playbackPaused_ = false;
  paper_->filePath = EventFileTitle(path);
  // The canvas exists once the stream's first step has run (else the first tick sizes it).
  if (paper_->ready != 0) {
    SizeForNewCanvas();
  } else {
    FitWindowToImage(true);
  }
  UpdateCaption(false);
  RefreshView(true);
  owner_.UpdatePlayingState();
  return true;
}

// Source 0 with an older player takes the older path. With nothing playing it answers
// kStepWaiting. readyBefore detects the one step that creates the canvas. The end-of-stream block
// runs once, because after it IsPlaying is false and the next call returns early.
uint8_t TDrawWindow::PlaybackStep(bool skipWait) {
  if (playbackSource_ == 0 && older_ != nullptr) return StepOlderPlayback();
  if (playback_ == nullptr || !playback_->IsPlaying()) return kStepWaiting;
  const bool readyBefore = paper_->ready != 0;
  const uint8_t answer = playback_->Step(skipWait);
  // The stream's first step makes the canvas: the window is sized for it now.
  if (!readyBefore && paper_->ready != 0) SizeForNewCanvas();
  if (!playback_->IsPlaying()) {
    playing_ = false;
    playbackPaused_ = false;
    RefreshAfterEdit(false, true, true);
    UpdateCaption(false);
    owner_.UpdatePlayingState();
  }
  return answer;
}

uint32_t TDrawWindow::PlaybackStartTime() const {
  // With no playback of the chosen source, the start time reads as 0.
  if (playbackSource_ == 0) return older_ != nullptr ? older_->startTime : 0;
  return playback_ != nullptr ? playback_->StartTime() : 0;
}

uint32_t TDrawWindow::PlaybackDelay(uint32_t now) const {
  if (playbackSource_ == 0 && older_ != nullptr) {
    // An older playback waits only while playing and when OlderStepWaits holds; the wait is
    // counted from its last step time by kOlderStepWait.
    return playing_ && OlderStepWaits() ? WaitLeft(now, older_->lastStepTime, kOlderStepWait) : 0;
  }
  if (playback_ == nullptr || !playback_->IsPlaying()) return 0;
  return playback_->NextStepDelay(now);
}

// Older steps wait only when the profile's eventWait is positive and the window is not rendering.
bool TDrawWindow::OlderStepWaits() const { return AppProfile().eventWait > 0 && !RenderMode(); }

// Ignored unless a playback is playing. playbackPaused_ is read back from the control rather than
// set from the request, so it follows whatever the control accepted.
void TDrawWindow::SetPlaybackPause(bool paused) {
  if (playback_ == nullptr || !playback_->IsPlaying()) return;
  playback_->SetPaused(paused);
  playbackPaused_ = playback_->IsPaused();
}

void TDrawWindow::RequestPlaybackStop() {
  // An older playback is stopped only through stopRequested_, while the control is asked directly;
  // both can apply in one call.
  if (playing_ && playbackSource_ == 0) stopRequested_ = true;
  if (playback_ != nullptr && playback_->IsPlaying()) playback_->RequestStop();
}

}  // namespace tf

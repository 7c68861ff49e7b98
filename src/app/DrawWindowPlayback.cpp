// TDrawWindow: opening a recording into the window and the ticks that play it.
#include <string>

#include "app/AppProfile.h"
#include "app/DrawWindow.h"
#include "app/PlaybackControl.h"
#include "app/RenderMode.h"
#include "app/Startup.h"
#include "app/ToolWindow.h"
#include "platform/Debug.h"

namespace tf {
namespace {

// The window as its playback control sees it.
class DrawWindowPlaybackSite final : public PlaybackControlSite {
 public:
  // Forwards each playback-control request to the window or its owner; it holds only a reference,
  // so the window must outlive it.
  explicit DrawWindowPlaybackSite(TDrawWindow& window) : window_(window) {}
  TPaper& Paper() override { return window_.Document(); }
  PlaybackHost& Host() override { return window_; }
  DocumentWindow& Window() override { return window_; }
  ToolWindow* Tool() override { return window_.Owner().Tool(); }
  bool RenderOrViewerMode() const override { return window_.Owner().RenderOrViewerMode(); }
  RunResultHost* ResultHost() override { return window_.Owner().RunResults(); }
  void ShowReport(const TEventReportParam& report) override { window_.Owner().ShowEventReport(report); }
  void AddEventLog(uint8_t cls, uint8_t code) override {
    // The event is dropped when there is no tool window.
    if (ToolWindow* tool = Tool()) tool->AddEvent(cls, code);
  }
  void ShowProgress(int32_t done, int32_t total, uint32_t startTime) override {
    window_.Owner().ShowPlaybackProgress(done, total, startTime);
  }
  void SetSmoothing(bool on) override { window_.SetZoomAntialias(on); }

 private:
  TDrawWindow& window_;
};

}  // namespace

void DrawWindowOwner::ShowEventReport(const TEventReportParam& report) {
  (void)report;
  DebugOut("The playback report was not shown: the main window does not show reports yet.\n");
}

// The owner's render-or-viewer mode, except while the global viewer mode is on.
bool TDrawWindow::RenderMode() const { return owner_.RenderOrViewerMode() && !tf::ViewerMode; }

void TDrawWindow::BindPlayer(CPlayer* player) {
  boundPlayer_ = player;
  // A null player ends playing; any other player also sets the playback source to 1.
  playing_ = player != nullptr;
  if (player != nullptr) playbackSource_ = 1;
  owner_.UpdatePlayingState();
}

void TDrawWindow::ShowPlaybackPen(const SPlaybackPen& pen) {
  (void)pen;
  // The tool window's pen display arrives with the palettes; its colours are shown by the
  // playback control.
}

bool TDrawWindow::OpenEventFile(const std::string& path) {
  // Opening is refused while a recording still plays, so a running control is never replaced.
  if (playback_ != nullptr && playback_->IsPlaying()) return false;
  // The site is made once and reused, but each file gets a new control, which drops the previous
  // one.
  if (playbackSite_ == nullptr) playbackSite_ = std::make_unique<DrawWindowPlaybackSite>(*this);
  playback_ = std::make_unique<CPlaybackControl>(*playbackSite_);
  eventFilePath_ = path;
  // On any answer but started, the idle handler is reinstalled and the window marked not playing,
  // so the owner's state stays in step.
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
  FitWindowToImage(true);
  UpdateCaption(false);
  RefreshView(true);
  owner_.UpdatePlayingState();
  return true;
}

uint8_t TDrawWindow::PlaybackStep(bool skipWait) {
  if (playback_ == nullptr || !playback_->IsPlaying()) return kStepWaiting;
  const uint8_t answer = playback_->Step(skipWait);
  // The step that ends playback clears the flags and refreshes the view, caption and owner state,
  // once, here.
  if (!playback_->IsPlaying()) {
    playing_ = false;
    playbackPaused_ = false;
    RefreshAfterEdit(false, true, true);
    UpdateCaption(false);
    owner_.UpdatePlayingState();
  }
  return answer;
}

void TDrawWindow::SetPlaybackPause(bool paused) {
  if (playback_ == nullptr || !playback_->IsPlaying()) return;
  playback_->SetPaused(paused);
  // The flag is read back from the control rather than copied from the argument.
  playbackPaused_ = playback_->IsPaused();
}

void TDrawWindow::RequestPlaybackStop() {
  // Only a request: the flags are cleared by PlaybackStep once the control reports it is no longer
  // playing.
  if (playback_ != nullptr && playback_->IsPlaying()) playback_->RequestStop();
}

}  // namespace tf

// TDrawWindow: recordings of the program's first version played into the window.
#include <algorithm>
#include <string>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/OlderPlayback.h"
#include "docwindow/PlaybackControl.h"
#include "program/RenderMode.h"
#include "program/Startup.h"
#include "docwindow/ToolWindow.h"
#include "events/EventNames.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "playback/OldPlayer.h"
#include "playback/Player.h"

namespace tf {

bool TDrawWindow::OpenOlderEventFile(const std::string& path) {
  // A second stream cannot be opened while one plays.
  if (playing_) return false;
  auto older = std::make_unique<COlderPlayback>();
  older->path = path;
  const bool unattended = owner_.RenderOrViewerMode();
  RunResultHost* host = owner_.RunResults();
  // A stream that cannot be played is said once, by the one who asked for it (the main window's
  // "イベントファイルとして開くことができません!"); unattended runs end with their marker.
  const auto failed = [&](uint8_t why) {
    if (unattended) TellRunRefused(path, why);
    if (unattended && host != nullptr) ViewerResult(path, kRunBadFile, *host);
    InstallIdleHandler();
    return false;
  };
  if (!older->packets.LoadFromFile(path, older->sealed)) return failed(kStartPlayFileError);
  // A sealed stream is not rendered: the run ends as protected and nothing plays.
  if (older->sealed && unattended && !tf::ViewerMode) {
    TellRunRefused(path, kStartPlayProtected);
    if (host != nullptr) ViewerResult(path, kRunProtected, *host);
    return true;
  }
  eventFilePath_ = path;
  playbackSource_ = 0;
  // Any recording is stopped without asking before playback starts.
  StopRecording(*this, false);
  playing_ = true;
  stopRequested_ = false;
  older->startTime = older->lastStepTime = timeGetTime();
  // Old streams play with stroke engine 0, read from the stream's start.
  UseStrokeEngine0(*paper_);
  older->packets.Memory().RewindRead();
  older_ = std::move(older);
  uint16_t code = 0;
  int32_t layersChanged = 0;
  // The first call plays the canvas; on failure playing_ and the held playback are undone.
  if (!PlayOldEvents(*paper_, flow_.get(), older_->packets, code, layersChanged, Handle(), *stroke_,
                     [] { return MakeUntitledName(); })) {
    playing_ = false;
    older_.reset();
    return failed(kStartPlayError);
  }
  if (older_->sealed) paper_->protectedDocument = 1;
  paper_->filePath = EventFileTitle(path);
  SizeForNewCanvas();
  UpdateCaption(false);
  if (ToolWindow* tool = owner_.Tool()) tool->SetPlaybackMode(1);
  owner_.UpdatePlayingState();
  return true;
}

uint8_t TDrawWindow::StepOlderPlayback() {
  // kStepWaiting comes back while nothing plays, another source plays, or a step is already
  // running (inStep_ prevents re-entry).
  if (older_ == nullptr || !playing_ || playbackSource_ != 0 || inStep_) return kStepWaiting;
  COlderPlayback& o = *older_;
  const uint32_t now = timeGetTime();
  // With step waits on, steps are at least kOlderStepWait apart.
  if (OlderStepWaits() && WaitLeft(now, o.lastStepTime, kOlderStepWait) > 0) return kStepWaiting;
  inStep_ = true;
  o.lastStepTime = now;
  // A step is counted only outside a stroke, so a stroke's events count once.
  if (!o.packets.InStroke()) ++o.stepCount;
  owner_.ShowPlaybackProgress(o.stepCount, o.packets.EventCount(), o.startTime);
  uint16_t code = o.lastCode;
  int32_t layersChanged = 0;
  const bool goOn = PlayOldEvents(*paper_, flow_.get(), o.packets, code, layersChanged, Handle(), *stroke_,
                                  [] { return MakeUntitledName(); });
  o.lastCode = code;
  ToolWindow* tool = owner_.Tool();
  if (tool != nullptr) tool->AddOldEvent(code);
  // The kind is clamped to 0..255 so it always indexes kindCounts.
  const int32_t kind = std::clamp(getOldEventKind(code), 0, 255);
  ++o.kindCounts[static_cast<size_t>(kind)];
  if (layersChanged != 0) RefreshAfterEdit(false, true, true);
  // For codes up to 3, the stroke is shown when changed and the colours when first shown or when
  // the drawing colour changed.
  if (tool != nullptr && code <= 3) {
    if (stroke_->IsChanged()) {
      tool->ShowPlaybackStroke(*stroke_);
      stroke_->SetChanged(false);
    }
    if (!o.colourShown || stroke_->GetColor() != o.lastColour) {
      o.colourShown = true;
      o.lastColour = stroke_->GetColor();
      tool->ShowPlaybackColors(stroke_->GetColor(), stroke_->GetBackColor());
    }
  }
  if (tool != nullptr && code == kOldActiveLayer) tool->UpdateLayerPane();
  uint8_t answer = kStepPlayed;
  const bool unattended = owner_.RenderOrViewerMode();
  RunResultHost* host = owner_.RunResults();
  if (!goOn) {
    // Only the end code ends the playback as finished; another refusal is an error.
    const bool finished = code == kOldEndCode;
    // ended is 1 for finished, 3 for failed, 2 for interrupted.
    o.ended = finished ? 1 : 3;
    answer = finished ? kStepEnded : kStepFailed;
    playing_ = false;
    o.packets.DropEndCode();
    // The end is always reported: a finished stream has played every event.
    owner_.ShowPlaybackProgress(finished ? o.packets.EventCount() : o.stepCount, o.packets.EventCount(),
                                o.startTime, true);
    paper_->UpdateThumbnailsAll(false, -1);
    paper_->ResetStrokeEngines();
    owner_.UpdatePlayingState();
    if (unattended) {
      if (!finished) {
        // No report is shown in a run: the reason goes where the run's other words go.
        SRunStop stop;
        stop.step = o.stepCount + 1;  // the canvas, played at the open, is not a step
        stop.steps = o.packets.EventCount();
        stop.oldEventCode = code;
        stop.layers = paper_->GetLayerCount();
        stop.layersFull = !paper_->CanAddLayer(-1);
        TellRunStopped(stop);
      }
      if (host != nullptr) {
        if (finished) {
          SRenderSource source;
          source.paper = paper_.get();
          source.eventPath = o.path;
          source.olderStream = &o.packets;
          RenderOutput(source, *host);
        } else {
          ViewerResult(o.path, kRunBadFile, *host);
        }
      }
    } else if (finished) {
      ShowInformation(Tx(TextId::ReportFinished));
    } else {
      ShowWarning(Tx(TextId::ReportStopped));
    }
    if (tool != nullptr) tool->SetPlaybackMode(0);
    RefreshAfterEdit(false, true, true);
  } else if (stopRequested_ && !o.packets.InStroke()) {
    stopRequested_ = false;
    o.ended = 2;
    answer = kStepEnded;
    o.packets.Memory().SkipRead(o.packets.Memory().GetUnreadSize());
    owner_.ShowPlaybackProgress(o.stepCount, o.packets.EventCount(), o.startTime, true);
    playing_ = false;
    paper_->ResetStrokeEngines();
    owner_.UpdatePlayingState();
    ShowInformation(Tx(TextId::ReportInterrupted));
    if (tool != nullptr) tool->SetPlaybackMode(0);
    RefreshAfterEdit(false, true, true);
  }
  // Cleared on both the played and ended paths, so the next step can run.
  inStep_ = false;
  return answer;
}

}  // namespace tf

#include "program/RenderMode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "program/Startup.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "document/UndoData.h"
#include "events/EventStream.h"
#include "events/OldEventPacket.h"
#include "files/FileKinds.h"
#include "paper/EventFileIO.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "paper/UndoRequests.h"
#include "playback/Player.h"
#include "raster/BmpData.h"
#include "raster/DibImage.h"
#include "raster/SmallRoutines.h"

namespace tf {

namespace {

int32_t g_markers = 0;
int32_t g_exitCode = 1;

void ToStandardError(const char* kind, std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "tintaframe4: %s: %s\n", kind, line.c_str());
  DebugOutF("%s: %s\n", kind, line.c_str());
}

// A run's report of what it could not do: on standard error, and on the developer output.
void TellRun(const std::string& text) {
  std::fprintf(stderr, "tintaframe4: %s\n", text.c_str());
  DebugOutF("%s\n", text.c_str());
}

// The warnings of a run: a warning is a box a person would have had to close, the program's word
// that something it was asked to do failed. Those shown while the file plays make the play a failed
// one when they lost painting (a layer that could not be made for memory, a command refused); an
// undo record that could not be kept costs the picture nothing, until an undo or redo is asked
// after it (the step it undoes is then not the recording's).
int32_t g_warningCount = 0;
int32_t g_warningsBeforePlay = -1;  // -1: no play has begun
int32_t g_losingWarnings = 0;
std::string g_firstLosingWarning;
int64_t g_undoRequestsAtLostRecord = -1;  // -1: every undo record of the play was kept

bool LeavesPictureWhole(std::string_view text) { return text == kUndoOutOfMemoryText; }

class UnattendedWarningHost final : public WarningHost {
 public:
  void ShowWarning(std::string_view text) override {
    ToStandardError("warning", text);
    if (g_warningCount < INT32_MAX) ++g_warningCount;
    if (g_warningsBeforePlay < 0) return;
    if (LeavesPictureWhole(text)) {
      if (g_undoRequestsAtLostRecord < 0) g_undoRequestsAtLostRecord = UndoRequestsSoFar();
      return;
    }
    if (g_losingWarnings == 0) g_firstLosingWarning.assign(text);
    if (g_losingWarnings < INT32_MAX) ++g_losingWarnings;
  }
  void ShowInformation(std::string_view text) override { ToStandardError("information", text); }
};

class UnattendedConfirmHost final : public ConfirmHost {
 public:
  int32_t AskConfirm(std::string_view text, int32_t buttons) override {
    const int32_t answer = CautiousAnswer(buttons);
    ToStandardError("question", std::string(text) + (answer == kResultCancel ? " (answered Cancel)"
                                                     : answer == kResultNo   ? " (answered No)"
                                                                             : " (answered OK)"));
    return answer;
  }
};

UnattendedWarningHost g_warnings;
UnattendedConfirmHost g_questions;
WarningHost* g_warningsBefore = nullptr;
ConfirmHost* g_questionsBefore = nullptr;
bool g_installed = false;

MonotonicSource& NowHook() {
  static MonotonicSource hook;
  return hook;
}
SleepFunction& SleepHook() {
  static SleepFunction hook;
  return hook;
}

uint64_t MonotonicNow() {
  if (NowHook()) return NowHook()();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SleepFor(uint64_t ms) {
  if (SleepHook()) return SleepHook()(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The output folder named by o may not exist yet (a batch names a fresh one): it is made on the
// first write, with the permissions of any folder the user makes.
std::string OutputPath(const std::string& eventPath, const std::string& extension) {
  const std::string folder = ResolveOutputFolder(eventPath);
  MakeFolders(folder, 0777);
  return JoinPath(folder, EventFileTitle(eventPath) + extension);
}

}  // namespace

std::string EventFileTitle(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ResolveOutputFolder(const std::string& eventPath) {
  if (OutputFolder.empty()) OutputFolder = FolderOf(eventPath);
  return OutputFolder;
}

std::string RunStopText(const SRunStop& stop) {
  std::string text =
      stop.oldEventCode >= 0
          ? FormatC("the playback stopped at event %d of %d: the event %d could not be played", stop.step, stop.steps,
                    stop.oldEventCode)
          : FormatC("the playback stopped at step %d of %d: the packet (%u, %u) could not be played", stop.step,
                    stop.steps, stop.packetClass, stop.packetCode);
  if (stop.layersFull) text += FormatC("; the document holds %d layers, as many as it can", stop.layers);
  return text;
}

void TellRunStopped(const SRunStop& stop) { TellRun(RunStopText(stop)); }

std::string RunRefusedText(const std::string& eventPath, uint8_t startResult) {
  const char* why = "it could not be played";
  switch (startResult) {
    case kStartPlayError: why = "its first step could not be played"; break;
    case kStartPlayFileError: why = "the file could not be read as an event file"; break;
    case kStartPlayPacketError: why = "its packets do not check"; break;
    case kStartPlayVersionError: why = "its stream version is not one this program plays"; break;
    case kStartPlayProtected: why = "the stream is protected and may not be rendered"; break;
    default: break;
  }
  return FormatC("the playback of \"%s\" could not start: %s", eventPath.c_str(), why);
}

void TellRunRefused(const std::string& eventPath, uint8_t startResult) {
  TellRun(RunRefusedText(eventPath, startResult));
}

const char* MarkerOfResult(int32_t code) {
  if (code == kRunBadFile) return ".bad";
  if (code == kRunProtected) return ".prt";
  return nullptr;
}

bool WriteMarker(const std::string& eventPath, const char* extension) {
  if (g_markers > 0 || extension == nullptr) return false;
  const std::string path = OutputPath(eventPath, extension);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ++g_markers;
  return true;
}

void InstallUnattendedHosts(bool on) {
  if (on == g_installed) return;
  g_installed = on;
  if (on) {
    g_warningsBefore = SetWarningHost(&g_warnings);
    g_questionsBefore = SetConfirmHost(&g_questions);
  } else {
    SetWarningHost(g_warningsBefore);
    SetConfirmHost(g_questionsBefore);
  }
}

void SetRunExitCode(int32_t code) { g_exitCode = code; }
int32_t RunExitCode() { return g_exitCode; }

int32_t MarkersWritten() { return g_markers; }

SUnattendedFiles PickUnattendedFile(const std::vector<std::string>& fileArguments) {
  SUnattendedFiles files;
  for (const std::string& argument : fileArguments) {
    if (files.file.empty()) {
      files.file = argument;
    } else {
      files.ignored.push_back(argument);
    }
  }
  return files;
}

bool IsPlayableEventFile(const std::string& path) {
  const int32_t kind = GetFileKind(path);
  return kind == kPathOldEvents || kind == kPathEvents2 || kind == kPathEvents3 || kind == kPathEvents4;
}

void StartUnattendedRun(const std::vector<std::string>& fileArguments, RunResultHost& host,
                        const std::function<bool(const std::string&)>& play) {
  const SUnattendedFiles files = PickUnattendedFile(fileArguments);
  for (const std::string& ignored : files.ignored)
    std::fprintf(stderr, "tintaframe4: only the first file is played; \"%s\" is ignored\n", ignored.c_str());
  if (files.file.empty()) {
    std::fprintf(stderr, "tintaframe4: no event file to play\n");
    ViewerResult(std::string(), kRunBadFile, host);
    return;
  }
  if (!IsPlayableEventFile(files.file)) {
    std::fprintf(stderr, "tintaframe4: \"%s\" is not an event file\n", files.file.c_str());
    ViewerResult(files.file, kRunBadFile, host);
    return;
  }
  g_warningsBeforePlay = g_warningCount;
  g_losingWarnings = 0;
  g_firstLosingWarning.clear();
  g_undoRequestsAtLostRecord = -1;
  // A file whose window could not even be made has no window to report it.
  if (!play(files.file)) ViewerResult(files.file, kRunBadFile, host);
}
void ResetRenderRun() {
  g_markers = 0;
  g_warningCount = 0;
  g_warningsBeforePlay = -1;
  g_losingWarnings = 0;
  g_firstLosingWarning.clear();
  g_undoRequestsAtLostRecord = -1;
}

int32_t WarningsDuringPlay() { return g_warningsBeforePlay < 0 ? 0 : g_warningCount - g_warningsBeforePlay; }

int32_t LosingWarningsDuringPlay() { return g_losingWarnings; }

bool UndoAskedAfterLostRecord() {
  return g_undoRequestsAtLostRecord >= 0 && UndoRequestsSoFar() > g_undoRequestsAtLostRecord;
}

std::string PlayFailureText(const std::string& eventPath) {
  if (g_losingWarnings > 0) return RunPlayFailedText(eventPath, g_losingWarnings, g_firstLosingWarning);
  if (UndoAskedAfterLostRecord())
    return RunPlayFailedText(eventPath, 1, std::string(kUndoOutOfMemoryText) + ", and an undo was played after it");
  return {};
}

std::string RunPlayFailedText(const std::string& eventPath, int32_t warnings, const std::string& first) {
  std::string what = first;
  for (char& c : what)
    if (c == '\r' || c == '\n') c = ' ';
  std::string text = FormatC("the playback of \"%s\" failed: %s", eventPath.c_str(), what.c_str());
  if (warnings > 1) text += FormatC(" (and %d more warnings)", static_cast<int>(warnings - 1));
  return text;
}

void WaitSeconds(int32_t seconds) {
  if (seconds <= 0) return;
  const uint64_t deadline = MonotonicNow() + static_cast<uint64_t>(seconds) * 1000u;
  for (uint64_t now = MonotonicNow(); now < deadline; now = MonotonicNow()) SleepFor(deadline - now);
}

void SetWaitClock(MonotonicSource now, SleepFunction sleep) {
  NowHook() = std::move(now);
  SleepHook() = std::move(sleep);
}

void ViewerResult(const std::string& eventPath, int32_t code, RunResultHost& host) {
  // A run without a file has nowhere to put a marker.
  if (!eventPath.empty()) WriteMarker(eventPath, MarkerOfResult(code));
  if (ViewerMode && ViewerWaitSeconds > 0) WaitSeconds(ViewerWaitSeconds);
  if (code >= 0) host.DeliverResult(code);
  host.CloseProgram();
}

std::string RunOutputFailedText(const char* output, const std::string& path, const std::string& reason) {
  return FormatC("the %s \"%s\" could not be written: %s", output, path.c_str(), reason.c_str());
}

void TellRunOutputFailed(const char* output, const std::string& path, const std::string& reason) {
  TellRun(RunOutputFailedText(output, path, reason));
}

std::string RunOutputNotWrittenText(const char* output, const std::string& path, const std::string& reason) {
  return FormatC("the %s \"%s\" was not written: %s", output, path.c_str(), reason.c_str());
}

void TellRunOutputNotWritten(const char* output, const std::string& path, const std::string& reason) {
  TellRun(RunOutputNotWrittenText(output, path, reason));
}

namespace {

// The system's reason for the last failed save, else what the caller knows of it.
std::string SaveFailureReason(const char* otherwise) {
  const int error = LastSaveError();
  return error != 0 ? SaveErrorText(error) : std::string(otherwise);
}

// The output folder as the run makes it, and the reason when it could not be made (empty when it
// is there): a file of that name, a folder the user may not write in.
std::string OutputFolderProblem(const std::string& eventPath) {
  const std::string folder = ResolveOutputFolder(eventPath);
  errno = 0;
  if (MakeFolders(folder, 0777)) return {};
  const int error = errno != 0 && errno != EEXIST ? errno : ENOTDIR;
  return FormatC("the output folder \"%s\" could not be made: %s", folder.c_str(), std::strerror(error));
}

// The composed picture as a 24-bit BMP, its display rows composed and written a band at a time
// and given back once written (composed again should anything read them later): the whole display
// never stands beside the document. Composing is per pixel, so the bytes are those of the whole
// display composed at once.
bool SaveComposedPicture(TPaper& paper, const std::string& path) {
  const TTC& display = paper.DisplayRect(SRectWH{0, 0, 0, 0});
  if (!display.IsValid()) return false;
  // A display within the budget was composed whole already: written in one piece, nothing is
  // composed twice.
  const int64_t bytes = int64_t{4} * display.Width() * display.Height();
  constexpr int64_t kBandBytes = int64_t{8} << 20;
  const int64_t rows = kBandBytes / std::max<int64_t>(int64_t{4} * display.Width(), 1);
  const int32_t band =
      bytes <= paper.DisplayBudget()
          ? std::max(display.Height(), 1)
          : static_cast<int32_t>(std::clamp<int64_t>(rows / 8 * 8, 8, std::max(display.Height(), 8)));
  return SaveBMP24Bands(
      display, path, 0, band,
      [&](int32_t top, int32_t height) {
        paper.DisplayRect(SRectWH{0, top, display.Width(), height});
        return true;
      },
      [&](int32_t, int32_t) {
        paper.GiveBackDisplay();
        return true;
      });
}

}  // namespace

int32_t WriteRenderOutputs(const SRenderSource& source) {
  TPaper* paper = source.paper;
  if (paper == nullptr || !paper->ready) {
    TellRun(FormatC("the render of \"%s\" wrote nothing: the document is not ready", source.eventPath.c_str()));
    return kRunOutputFailed;
  }
  // Each output that is not written says which and why (the system's reason where there is one).
  const std::string folderProblem = OutputFolderProblem(source.eventPath);
  const auto reason = [&](const char* otherwise) {
    return folderProblem.empty() ? SaveFailureReason(otherwise) : folderProblem;
  };
  const std::string picturePath = OutputPath(source.eventPath, ".bmp");
  // The copy of the recording, named before the picture is tried: when the picture fails, the
  // copy is not made, and the run says so.
  const char* copyOutput = "copy";
  std::string copyPath = OutputPath(source.eventPath, "");
  if (source.player != nullptr) {
    std::string extension;
    CPlayer::getFileExt(source.player->Events().version, extension);
    copyOutput = "protected copy";
    copyPath = OutputPath(source.eventPath, extension);
  } else if (source.olderStream != nullptr) {
    copyOutput = "sealed copy";
    copyPath = OutputPath(source.eventPath, ".wpe");
  }
  ClearLastSaveError();
  // The pause the window takes after work: the working copy gives back the rows its layers hold
  // again, before the picture is composed beside them.
  if (TFlowImage* flow = paper->GetFlowImage(); flow != nullptr) flow->GiveBackWritten();
  bool written = paper->ComposeRectXY(0, 0, paper->canvasWidth, paper->canvasHeight, false);
  if (!written) {
    TellRunOutputFailed("picture", picturePath, "the document could not be composed (out of memory)");
  } else if (!SaveComposedPicture(*paper, picturePath)) {
    written = false;
    TellRunOutputFailed("picture", picturePath, reason("the picture could not be encoded (out of memory)"));
  }
  if (!written) {
    // The copy marks the recording as rendered: it follows a picture that was written, never
    // stands in for one.
    TellRunOutputNotWritten(copyOutput, copyPath,
                            "the picture could not be written, and the copy is made only after it");
  } else {
    ClearLastSaveError();
    if (source.player != nullptr) {
      CEventMngr& events = source.player->Events();
      written = source.player->setProtected(FlagWalkMode::kSet, nullptr);
      if (!written) {
        TellRunOutputFailed("protected copy", copyPath, "its events could not be marked protected");
      } else if (!events.isRecording()) {
        written = false;
        TellRunOutputFailed("protected copy", copyPath, "the played recording was not kept to write again");
      } else {
        CPaperEventFileDocument document(*paper);
        document.SetRowsGivenBack(true);
        written = SaveEventFile(copyPath, document, true, events.fileFlags, events.version, true);
        if (!written) TellRunOutputFailed("protected copy", copyPath, reason("its events could not be written"));
      }
    } else if (source.olderStream != nullptr) {
      source.olderStream->AppendEndCode();
      if (source.olderStream->EventCount() < kOldSealMinEvents) {
        written = false;
        TellRunOutputFailed(
            "sealed copy", copyPath,
            FormatC("the recording holds %d events with its end, and a sealed copy needs at least %d",
                    static_cast<int>(source.olderStream->EventCount()), static_cast<int>(kOldSealMinEvents)));
      } else {
        written = source.olderStream->SaveToFile(copyPath, true);
        if (!written) TellRunOutputFailed("sealed copy", copyPath, reason("its events could not be sealed"));
      }
    } else {
      written = false;
      TellRunOutputFailed(copyOutput, copyPath, "no recording was played");
    }
  }
  if (paper->GetGridVisible()) paper->DrawGridAll();
  return written ? kRunRendered : kRunOutputFailed;
}

void RenderOutput(const SRenderSource& source, RunResultHost& host) {
  if (!RenderOrViewerMode) return;
  if (ViewerMode) {
    ViewerResult(source.eventPath, kRunViewerFinished, host);
    return;
  }
  // A play that lost painting is not what the recording holds (a layer missing for memory leaves a
  // blank picture): nothing is written for it.
  if (const std::string failure = PlayFailureText(source.eventPath); !failure.empty()) {
    TellRun(failure);
    ViewerResult(source.eventPath, kRunBadFile, host);
    return;
  }
  ViewerResult(source.eventPath, WriteRenderOutputs(source), host);
}

}  // namespace tf

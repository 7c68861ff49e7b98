// The unattended runs: render mode turns a recording into a picture, viewer mode plays it for
// watching; both report a result code and close the program.
#pragma once
// One run plays one event file. At its end (or at the first failure) the result goes to the
// starter: a marker file beside the output for the failures, the code through the result host
// (the exit status, and a pipe named by -w), then the program closes. The switches and their
// process-wide values are program/Startup.h's.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tf {

class CPlayer;
class TEventPacket;
class TPaper;

// Result codes of a run.
enum : int32_t {
  kRunRendered = 8,          // render finished and its outputs were written
  kRunOutputFailed = 9,      // render finished but writing an output failed
  kRunBadFile = 10,          // reading or playing the event file failed (marker ".bad")
  kRunProtected = 11,        // the stream is protected or sealed (marker ".prt")
  kRunViewerFinished = 13,   // viewer playback finished
};

// The event file's name without its folder and last extension ("a.b.te4" → "a.b").
std::string EventFileTitle(const std::string& path);
// OutputFolder when the o switch gave one; otherwise the event file's folder, kept in OutputFolder
// for the rest of the run.
std::string ResolveOutputFolder(const std::string& eventPath);
// The marker of a result (".bad" for 10, ".prt" for 11), or null.
const char* MarkerOfResult(int32_t code);
// Creates (or truncates) the empty marker file title + extension in the output folder, once a run:
// later calls do nothing. False when this call wrote nothing.
bool WriteMarker(const std::string& eventPath, const char* extension);
// How many markers this run wrote (0 or 1). The reset is for tests: it clears the markers and
// every warning count of the run, so each case starts as a fresh run.
int32_t MarkersWritten();
void ResetRenderRun();

// Waits the seconds on the monotonic clock without processing messages; 0 or less waits nothing.
// The deadline is formed in 64 bits, so long waits never wrap.
void WaitSeconds(int32_t seconds);
// Test hooks: the monotonic milliseconds and the sleep (empty functions restore the real ones).
using MonotonicSource = std::function<uint64_t()>;
using SleepFunction = std::function<void(uint64_t milliseconds)>;
void SetWaitClock(MonotonicSource now, SleepFunction sleep);

// The file a run plays: the first file argument. The later ones change nothing (they are named on
// standard error).
struct SUnattendedFiles {
  std::string file;
  std::vector<std::string> ignored;
};
SUnattendedFiles PickUnattendedFile(const std::vector<std::string>& fileArguments);
// Whether a file of this name can play in a run: an event file or an older event stream (by its
// extension, any case).
bool IsPlayableEventFile(const std::string& path);

class RunResultHost {
 public:
  virtual ~RunResultHost() = default;
  // The code to the starter (the exit status; the -w pipe when it names one).
  virtual void DeliverResult(int32_t code) = 0;
  // Asks the main window to close; the program then shuts down normally.
  virtual void CloseProgram() = 0;
};

// Why a run's playback stopped, on standard error (the run's only word on it: no report is shown
// unattended): the step that failed of how many, its packet (an older stream's event), and, when the document holds as many
// layers as it can, that count.
struct SRunStop {
  int32_t step = 0;   // 1-based
  int32_t steps = 0;
  uint8_t packetClass = 0;
  uint8_t packetCode = 0;
  int32_t layers = 0;
  bool layersFull = false;
  // An older stream names its event's code instead of a packet (-1: a current stream's packet).
  int32_t oldEventCode = -1;
};
std::string RunStopText(const SRunStop& stop);
void TellRunStopped(const SRunStop& stop);
// Why a run's event file did not begin to play, on standard error likewise: the file and the
// player's start result (kStartPlayError: its first step; kStartPlayFileError: it could not be
// read; kStartPlayPacketError, kStartPlayVersionError, kStartPlayProtected). The older streams say
// theirs with the same codes (a sealed stream is a protected one).
std::string RunRefusedText(const std::string& eventPath, uint8_t startResult);
void TellRunRefused(const std::string& eventPath, uint8_t startResult);

// The end of a run: the marker of codes 10 and 11, the viewer's wait (ViewerWaitSeconds), the code
// to the host when it is 0 or more, then the close request.
void ViewerResult(const std::string& eventPath, int32_t code, RunResultHost& host);

// The start of a render or viewer run over the command line's file arguments: only the first file
// plays (through `play`, which answers false when no window could be made for it). A run without a
// file, or with a file that cannot play (a picture, a document), ends at once with 10 (the ".bad"
// marker when there is a file): it would otherwise wait for ever.
void StartUnattendedRun(const std::vector<std::string>& fileArguments, RunResultHost& host,
                        const std::function<bool(const std::string&)>& play);

// The hosts of an unattended run: nobody is there to close a box, so warnings and information go
// to standard error and the developer output, and questions take their cautious answer (Cancel,
// else No, else OK) and say so. Installed at start-up in these modes; the result is what
// InstallUnattendedHosts(false) puts back.
void InstallUnattendedHosts(bool on);

// The run's result as the program's exit status: the code delivered, 1 when none was.
void SetRunExitCode(int32_t code);
int32_t RunExitCode();

// What a render writes at the end of playback.
struct SRenderSource {
  TPaper* paper = nullptr;
  std::string eventPath;
  // A current stream: the player that played it (its stream is protected and saved again).
  CPlayer* player = nullptr;
  // An older stream: the packet stream that played (its end code appended, saved sealed).
  TEventPacket* olderStream = nullptr;
};

// Why an output of a render was not written, on standard error (an exit 9 says it for each
// output it misses): which output ("picture", "protected copy", "sealed copy"), its path, and the
// reason, the system's where a save failed with one ("No space left on device", "File too large").
std::string RunOutputFailedText(const char* output, const std::string& path, const std::string& reason);
void TellRunOutputFailed(const char* output, const std::string& path, const std::string& reason);
// An output that was not tried, on standard error likewise: the copy of the recording when the
// picture before it failed.
std::string RunOutputNotWrittenText(const char* output, const std::string& path, const std::string& reason);
void TellRunOutputNotWritten(const char* output, const std::string& path, const std::string& reason);

// The outputs of a render: the whole picture as a 24-bit BMP (resolution 0) named after the event
// file in the output folder, then the protected recording beside it (.te4/.te3/.tes by its version,
// or a sealed .wpe for an older stream); the grid drawn again. 8 when everything was written, else 9,
// each output that was not written named on standard error with its reason. The copy follows only
// a picture that was written: when the picture fails, the copy is named as not written. An older stream of
// fewer than 48 events (its end code counted) gets no sealed copy: its picture is written, the
// run ends 9.
// Every file is written under a temporary name and put in place whole, so a failed write leaves
// what was there.
int32_t WriteRenderOutputs(const SRenderSource& source);

// The warnings shown since the run's file began to play (StartUnattendedRun); 0 before.
int32_t WarningsDuringPlay();
// Of those, the ones that lost painting: every warning but an undo record that could not be kept
// for memory (the change itself was made).
int32_t LosingWarningsDuringPlay();
// Whether an undo or redo was asked after the play lost an undo record: what it undid is then not
// the recording's step.
bool UndoAskedAfterLostRecord();
// Why a render's play failed, on standard error: the file and the first warning that lost
// painting, with how many more there were.
std::string RunPlayFailedText(const std::string& eventPath, int32_t warnings, const std::string& first);
// The play's failure as RunPlayFailedText says it, or empty when the picture is what the recording
// holds.
std::string PlayFailureText(const std::string& eventPath);

// The end of playback in these modes: viewer mode reports 13; render mode writes the outputs and
// reports 8 or 9, unless the play failed (PlayFailureText: a layer that could not be made for
// memory, a command refused, an undo over a lost record): then it writes nothing, says why and
// reports 10 with its marker. Nothing outside these modes.
void RenderOutput(const SRenderSource& source, RunResultHost& host);

}  // namespace tf

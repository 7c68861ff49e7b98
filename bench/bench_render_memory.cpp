// Memory of a render of a large recording (Release): a recording that opens a 10,000 x 10,000
// picture through the main window's road (its paste event holds the whole picture) and draws one
// pen stroke across it, saved as an event file and rendered
//  - by the program (-render, its own process): the process's peak resident bytes (RunProgram:
//    its own, not this bench's) beside the kept picture's bytes (w * h * 4);
//  - by the render road in a process of its own (the recording played to its end into a headless
//    window, then WriteRenderOutputs): peak resident above what the process held before, and the
//    settled resident with the played window still held, beside the same.
// The old code is the peer in the same run: --peer DIR names a build folder of the old tree (its
// tintaframe4, and bench/bench_render_memory: this source built there); each figure is given for
// both, and the outputs of old and new are compared byte for byte. Goal: the render's peak within 2.5 times the kept picture.
//
//   bench_render_memory [--peer DIR] [--keep DIR]   measure (DIR of --keep: the files stay there)
//   bench_render_memory --road FILE OUTDIR          the render road in this process, one line
//   bench_render_memory --write-wpe DIR             seeded older streams, for comparing outputs

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "BenchFilesHost.h"
#include "ChildMeasure.h"
#include "app/MainFormFiles.h"
#include "docwindow/PlaybackControl.h"
#include "paper/CanvasLayers.h"
#include "paper/EventFileIO.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "platform/Warning.h"
#include "program/AppProfile.h"
#include "program/RenderMode.h"
#include "program/Startup.h"
#include "../tests/docwindow/DrawWindowFakes.h"
#include "../tests/support/OldStreamBuilder.h"
#include "events/OldEventPacket.h"
#include "raster/MyStream.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/Player.h"

using namespace tf;
using namespace tf::bench;

namespace {

namespace fs = std::filesystem;

// The picture's side (TF_BENCH_SIDE: another, for a quicker look).
const int32_t kSide = [] {
  const char* side = std::getenv("TF_BENCH_SIDE");
  return side != nullptr && std::atoi(side) >= 1000 ? std::atoi(side) : 10000;
}();

// The textured pixel (blue, green, red) at (x, y): no uniform stretch a store could share.
void TexturedRow(int64_t y, uint8_t* bgr) {
  for (int64_t x = 0; x < kSide; ++x) {
    bgr[3 * x] = static_cast<uint8_t>((x ^ y) & 0xFF);
    bgr[3 * x + 1] = static_cast<uint8_t>((x * 5 + y * 11) % 241);
    bgr[3 * x + 2] = static_cast<uint8_t>((x * 7 + y * 3) % 251);
  }
}

// The picture opened through the main window's road, one pen stroke drawn across it with the
// tool window's pen, the recording saved.
bool WriteRecording(const std::string& picture, const std::string& path) {
  // The settings' defaults, as the program starts with (the tool window's pen among them).
  ResetAppProfile();
  AppProfile().LoadAll();
  QuietWarnings warnings;
  SetWarningHost(&warnings);
  SDocumentCommandHooks hooks;
  hooks.newFromImage = NewDocumentFromPictureCommand;
  hooks.newFromReadPicture = NewDocumentTakingPictureCommand;
  SetDocumentCommandHooks(hooks);
  BenchFilesHost host;
  CMainFormFiles files(host);
  TDrawWindow* window = files.OpenFile(picture);
  if (window == nullptr) {
    std::printf("the picture could not be opened: %s\n", warnings.last.c_str());
    return false;
  }
  constexpr int32_t kPoints = 200;
  for (int32_t i = 0; i < kPoints; ++i) {
    const double t = static_cast<double>(i) / (kPoints - 1);
    const TPoint canvas{static_cast<int32_t>(kSide / 20 + t * (kSide - kSide / 10)),
                        static_cast<int32_t>(kSide / 2 + kSide / 5 * std::sin(t * 6.0))};
    const TPoint client = window->CanvasToClient(canvas);
    if (i == 0)
      window->FormMouseDown(MouseButton::kLeft, kSsLeft, client.x, client.y);
    else
      window->FormMouseMove(kSsLeft, client.x, client.y);
    if (i == kPoints - 1) window->FormMouseUp(MouseButton::kLeft, 0, client.x, client.y);
  }
  TPaper& paper = window->Document();
  CEventMngr* events = paper.EventMngr();
  if (events == nullptr || !events->isRecording() || !paper.CanUndo(0)) {
    std::printf("no stroke was recorded (recording %d, undo %d, tool %d): %s\n",
                events != nullptr && events->isRecording() ? 1 : 0, paper.CanUndo(0) ? 1 : 0,
                host.owner.tool->ToolMode(), warnings.last.c_str());
    return false;
  }
  CPaperEventFileDocument document(paper);
  const bool saved = SaveEventFile(path, document, true, events->fileFlags, events->version, true);
  SetWarningHost(nullptr);
  return saved;
}

// The render road in this process: the recording played into a headless window, then the outputs
// written as the end of a render's play writes them.
int RoadInThisProcess(const std::string& file, const std::string& out) {
  QuietWarnings warnings;
  SetWarningHost(&warnings);
  OutputFolder = out;
  const int64_t before = test::ProcessStatusBytes("VmRSS:");
  test::ResetPeakResident();
  const auto start = std::chrono::steady_clock::now();
  int32_t code = -1;
  int32_t width = 0, height = 0;
  // Each stage's resident and peak bytes above the start, on standard error (what the render
  // holds as it goes: the recording loaded, each step played, the outputs written).
  const auto stage = [&](const char* what) {
    std::fprintf(stderr, "%-28s resident %8.1f MB, peak %8.1f MB\n", what,
                 MB(test::ProcessStatusBytes("VmRSS:") - before), MB(test::PeakResidentBytes() - before));
  };
  auto window = std::make_unique<HeadlessPlaybackWindow>();
  window->renderMode = true;
  auto player = std::make_unique<CPlayer>(window->Paper(), window.get());
  uint8_t end = player->startPlay(file) == kStartPlayStarted ? kPlayStepPlayed : kPlayStepError;
  stage("loaded, first step played");
  for (int32_t i = 0; i < 1000000 && end == kPlayStepPlayed; ++i) {
    end = player->playStep();
    stage("step played");
  }
  if (end == kPlayStepEnded && player->stopPlay(true)) {
    stage("play stopped");
    TPaper& paper = window->Paper();
    width = paper.canvasWidth;
    height = paper.canvasHeight;
    SRenderSource source;
    source.paper = &paper;
    source.eventPath = file;
    source.player = player.get();
    code = WriteRenderOutputs(source);
    stage("outputs written");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = MB(test::PeakResidentBytes() - before);
  const double settled = MB(test::ProcessStatusBytes("VmRSS:") - before);
  std::printf("%d %.1f %.1f %.1f %.2f\n", code, MB(int64_t{4} * width * height), peak, settled, seconds);
  return code == kRunRendered ? 0 : 1;
}

struct SideFigures {
  std::string name;
  double programPeakMB = 0, programSeconds = 0;
  double startedFromMB = 0;  // this bench's resident bytes when it started the program
  int programCode = -1;
  double keptMB = 0, roadPeakMB = 0, roadSettledMB = 0, roadSeconds = 0;
  int roadCode = -1;
};

SideFigures Measure(const std::string& name, const std::string& program, const std::string& bench,
                    const std::string& file, const std::string& out) {
  SideFigures f;
  f.name = name;
  int64_t peak = 0, from = 0;
  auto start = std::chrono::steady_clock::now();
  f.programCode = RunProgram({program, "-render", "-o:" + out + "/program", file}, nullptr, peak, from);
  f.programSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.programPeakMB = MB(peak);
  f.startedFromMB = MB(from);
  std::string line;
  if (RunProgram({bench, "--road", file, out + "/road"}, &line, peak, from) >= 0)
    std::sscanf(line.c_str(), "%d %lf %lf %lf %lf", &f.roadCode, &f.keptMB, &f.roadPeakMB, &f.roadSettledMB,
                &f.roadSeconds);
  return f;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (same) {
    const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    same = na == nb && std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin());
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

}  // namespace

// Seeded older event streams of many events, saved unsealed, for comparing the renders of old and
// new code (the outputs only; not measured).
int WriteOlderStreams(const std::string& dir) {
  fs::create_directories(dir);
  int written = 0;
  for (const uint64_t seed : {3u, 7u, 11u, 19u}) {
    const std::vector<uint8_t> bytes = test::RandomOldStream(seed, 400, 640, 480);
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    TEventPacket packets;
    bool sealed = false;
    if (packets.Validate(m, sealed) &&
        packets.SaveToFile(dir + "/older" + std::to_string(seed) + ".wpe", false))
      ++written;
  }
  std::printf("%d older streams written in %s\n", written, dir.c_str());
  return written == 4 ? 0 : 1;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--road") return RoadInThisProcess(args[1], args[2]);
  if (args.size() == 2 && args[0] == "--write-wpe") return WriteOlderStreams(args[1]);
  std::string peer, keep;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--peer") peer = args[i + 1];
    if (args[i] == "--keep") keep = args[i + 1];
  }
  char pattern[] = "/tmp/bench-render-memory-XXXXXX";
  if (keep.empty() && ::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = keep.empty() ? std::string(pattern) : keep;
  fs::create_directories(dir);
  // The program's settings stay in the folder.
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  fs::create_directories(dir + "/config");
  fs::create_directories(dir + "/runtime");
  fs::permissions(dir + "/runtime", fs::perms::owner_all);
  const std::string picture = dir + "/picture.bmp";
  const std::string recording = dir + "/open-and-stroke.te4";
  if (!fs::exists(recording)) {
    std::printf("writing the picture and the recording in %s ...\n", dir.c_str());
    std::fflush(stdout);
    // In a process of its own: what making it holds never stays in the process that starts the
    // programs (RunProgram's forked copy would hold it).
    const SChildFigure made = MeasureInChild([&](int32_t&, int32_t&, std::shared_ptr<void>&) {
      const bool written = WriteBmp24(picture, kSide, kSide, TexturedRow) && WriteRecording(picture, recording);
      std::fflush(stdout);
      return written;
    });
    if (made.ok == 0) {
      std::printf("the recording could not be made\n");
      return 1;
    }
  }
  std::error_code error;
  std::printf("recording %.1f MB\n", MB(static_cast<int64_t>(fs::file_size(recording, error))));
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<SideFigures> sides;
  sides.push_back(Measure("this build", TF_PROGRAM_PATH, self, recording, dir + "/new"));
  if (!peer.empty())
    sides.push_back(Measure("peer (old)", peer + "/tintaframe4", peer + "/bench/bench_render_memory", recording, dir + "/old"));
  std::printf("\n%-12s %9s | %10s %9s %6s %5s | %9s %9s %9s %9s %6s %5s\n", "code", "kept MB", "program MB",
              "peak/kept", "s", "exit", "road MB", "peak/kept", "settled", "sett/kept", "s", "code");
  for (const SideFigures& f : sides) {
    const double kept = f.keptMB > 0 ? f.keptMB : MB(int64_t{4} * kSide * kSide);
    std::printf("%-12s %9.1f | %10.1f %9.2f %6.2f %5d | %9.1f %9.2f %9.1f %9.2f %6.2f %5d\n", f.name.c_str(), kept,
                f.programPeakMB, f.programPeakMB / kept, f.programSeconds, f.programCode, f.roadPeakMB,
                f.roadPeakMB / kept, f.roadSettledMB, f.roadSettledMB / kept, f.roadSeconds, f.roadCode);
  }
  for (const SideFigures& f : sides) {
    if (f.programPeakMB <= f.startedFromMB)
      std::printf(
          "%s: the program's peak is not above the %.1f MB the bench held when it started it; "
          "it may be the bench's\n",
          f.name.c_str(), f.startedFromMB);
  }
  // The outputs are the same bytes, old and new, each road beside its own.
  const std::string title = "open-and-stroke";
  for (const char* road : {"program", "road"}) {
    for (const char* ext : {".bmp", ".te4"}) {
      const std::string mine = dir + "/new/" + road + "/" + title + ext;
      const std::string other = dir + "/old/" + road + "/" + title + ext;
      if (!fs::exists(other)) continue;
      std::printf("%s %s %s\n", SameFile(mine, other) ? "same:" : "DIFFERENT:", mine.c_str(), other.c_str());
    }
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}

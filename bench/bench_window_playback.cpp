// The document window at work: a long seeded painting played in the real program window (the main
// window's 50 ms timer and its idle timer, offscreen, eventWait 0) beside the bare player replaying
// the same recording into a headless window; and a 4096 x 4096 document of 20 layers saved as BMP
// and PNG through the window's save by kind beside the writer alone on the composed picture.
//
// The summary prints the window's time over the bare replay's (goal: within 1.5x), steps per
// second, the ratio to the recording's duration at a person's pace (100 points a second, one
// second a command; goal: at least 100x) and the save ratios (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/docwindow/DrawWindowFakes.h"
#include "../tests/playback/PlaybackTestSupport.h"
#include "BenchSupport.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "files/PngCodec.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Debug.h"
#include "platform/Memory.h"
#include "platform/Registry.h"
#include "platform/Warning.h"
#include "raster/BmpData.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kCommands = 3000;

class QuietWarnings final : public WarningHost {
 public:
  void ShowWarning(std::string_view) override {}
  void ShowInformation(std::string_view) override {}
};

// Made once, on the first call, by mkdtemp, which fills in the six X characters of the writable
// pattern in place. The recording, the saved pictures and the settings all live in this folder,
// and main removes it after the runs.
std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/bench-window-XXXXXX";
    return std::string(::mkdtemp(pattern.data()));
  }();
  return folder;
}

// personSeconds is derived from points and commands in TheRecording, as a person's pace: 100
// points a second plus one second a command.
struct Recording {
  std::string path;
  int64_t points = 0;
  int64_t commands = 0;
  int64_t steps = 0;
  double personSeconds = 0;
};

// Built on first use, then shared by both playback benchmarks and the reporter. It walks every
// committed packet. Points packets add their header code to points. A packet counts as a command
// unless it is a state, info, points or stroke-start packet. For example, 20000 points and 3000
// commands give 200 + 3000 = 3200 person-seconds.
const Recording& TheRecording() {
  static const Recording recording = [] {
    Recording r;
    test::RecordingDocument d(kWidth, kHeight);
    test::RecordPainting(d, 0x9e3779b9ull, kCommands, false);
    CEventMngr& m = d.Events();
    m.walkPackets(0, static_cast<uint32_t>(m.committed()), [&](const SPacketFrame& f) {
      const uint8_t cls = f.header.cls;
      if (cls == kPcPointsMore || cls == kPcPointsLast) r.points += f.header.code;
      if (cls != kPcState && cls != kPcInfo && cls != kPcPointsMore && cls != kPcPointsLast &&
          !IsStrokeStartClass(cls))
        ++r.commands;
      return true;
    });
    r.personSeconds = static_cast<double>(r.points) / 100.0 + static_cast<double>(r.commands);
    r.path = Folder() + "/painting.te4";
    CPaperEventFileDocument file(d.Paper());
    // A failed save is only printed; startPlay or OpenFile then fails and the benchmark skips with
    // an error.
    if (!SaveEventFile(r.path, file, false, -1, -1, true)) std::fprintf(stderr, "the recording was not saved\n");
    return r;
  }();
  return recording;
}

// Each benchmark calls this itself, so it still holds when a filter runs one benchmark alone.
void Quiet() {
  static QuietWarnings quiet;
  SetWarningHost(&quiet);
  SetDebugSink([](std::string_view) {});
}

// The bare player: the file loaded and played step by step into a headless window.
void BM_BarePlayerReplay(benchmark::State& state) {
  Quiet();
  const Recording& r = TheRecording();
  int64_t steps = 0;
  for (auto _ : state) {
    // A new headless window and player for each iteration, so every replay starts from a fresh
    // paper.
    HeadlessPlaybackWindow window;
    CPlayer player(window.Paper(), &window);
    if (player.startPlay(r.path) != kStartPlayStarted) {
      state.SkipWithError("the recording does not start");
      return;
    }
    uint8_t result = kPlayStepPlayed;
    // Plays on while a step reports played or paused. The step that ends the loop is counted too,
    // so steps is one more than the steps that played.
    while (result == kPlayStepPlayed || result == kPlayStepPaused) {
      player.setPointByPoint(false);
      result = player.playStep();
      ++steps;
    }
    benchmark::DoNotOptimize(window.Paper().GetLayerCount());
  }
  // With Iterations(1) this is the step count of the one replay.
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
// One replay per run, repeated three times; the reporter keeps the fastest repetition.
BENCHMARK(BM_BarePlayerReplay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The program's window: the main window opens the file and its timers play it to the report.
void BM_WindowPlayback(benchmark::State& state) {
  Quiet();
  const Recording& r = TheRecording();
  AppProfile().eventWait = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    SMainFormStart start;
    auto form = std::make_unique<TMainForm>(std::move(start));
    form->show();
    // Every millisecond this closes any modal dialog with done(0), so a dialog shown while the
    // file opens or plays cannot hold the event loop.
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(0);
    });
    closer.start();
    form->OpenFile(r.path);
    DrawWindowWidget* window = form->ActiveDrawWindow();
    // Playback must already be running when OpenFile returns, or there is nothing to time.
    if (window == nullptr || !window->Core().IsPlaying()) {
      state.SkipWithError("the window does not play");
      return;
    }
    while (window->Core().IsPlaying()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // The event manager's own step count, compared in the summary with the bare player's count.
    steps += window->Core().Document().EventMngr()->playStepCount;
    closer.stop();
    // The form is destroyed inside the timed loop, before the next repetition builds its own.
    form.reset();
  }
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WindowPlayback)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- saving a large document ----

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 20;

test::FakeWindow& LargeDocument() {
  // Built once and never freed, so the save benchmarks share one document. Layer 0 already exists,
  // so the loop adds layers 1 to 19. Each gets six walk strokes, and the one seed feeds both
  // colours and strokes, so the layers differ.
  static test::FakeWindow* window = [] {
    auto* w = new test::FakeWindow(kSide, kSide);
    TPaper& paper = w->Paper();
    uint64_t seed = 77;
    for (int32_t i = 1; i < kLayers; ++i) {
      paper.NewLayer(&w->window->Flow(), i, false, true, "", 0xFFFFFF, 200, 3, kSide, kSide);
      CBlockVMTC& store = *paper.GetLayer(i)->Store();
      for (int32_t s = 0; s < 6; ++s)
        PaintWalkStroke(store, kSide, seed, 0xFF000000u | static_cast<uint32_t>(XorShift64(seed)), 12, 900);
    }
    // Composes the layers so the first save starts from a drawn picture.
    paper.RedrawAll(false);
    return w;
  }();
  return *window;
}

void BM_SaveByKindBmp(benchmark::State& state) {
  Quiet();
  test::FakeWindow& w = LargeDocument();
  for (auto _ : state) {
    // The file's extension selects the format that SaveByKind writes.
    if (!SaveByKind(*w.window, Folder() + "/big.bmp", false)) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveByKindBmp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SaveBmpWriter_Peer(benchmark::State& state) {
  Quiet();
  test::FakeWindow& w = LargeDocument();
  // Composing happens once, outside the timed loop, so only the writer is timed against
  // SaveByKind.
  w.Paper().ComposeRect(SRectWH{0, 0, kSide, kSide}, false);
  for (auto _ : state) {
    if (!SaveBMP24(w.Paper().DisplayBuffer(), Folder() + "/peer.bmp", 72)) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveBmpWriter_Peer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SaveByKindPng(benchmark::State& state) {
  Quiet();
  test::FakeWindow& w = LargeDocument();
  for (auto _ : state) {
    if (!SaveByKind(*w.window, Folder() + "/big.png", false)) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveByKindPng)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SavePngWriter_Peer(benchmark::State& state) {
  Quiet();
  test::FakeWindow& w = LargeDocument();
  w.Paper().ComposeRect(SRectWH{0, 0, kSide, kSide}, false);
  SBitmapInfoHeader header{};
  uint8_t* bits = nullptr;
  // MakePackedDIB24 allocates bits, which is freed after the loop with FreeMem. The DIB only
  // borrows it, and pixelBytes is the padded row length times the height.
  MakePackedDIB24(w.Paper().DisplayBuffer(), 72, header, bits);
  SDib dib;
  dib.header = header;
  dib.borrowed = bits;
  dib.pixelBytes = static_cast<size_t>(DibRowLength(header.width, 24) * header.height);
  for (auto _ : state) {
    // Zero from pngSaveImage means the file was written.
    if (pngSaveImage(Folder() + "/peer.png", dib, -1) != 0) state.SkipWithError("not saved");
  }
  FreeMem(bits);
}
BENCHMARK(BM_SavePngWriter_Peer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

class WindowReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps, for each benchmark name, the best real time in seconds over its repetitions, and the
  // last steps counter it reported.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as the mean and median are skipped, so only single repetitions compete
      // for best.
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      // Cuts the name at the first slash, dropping the run arguments, so it matches the bare names
      // that Finalize looks up.
      if (name.find("/") != std::string::npos) name = name.substr(0, name.find("/"));
      // The adjusted real time is in the benchmark's unit, milliseconds here, so dividing by 1000
      // gives seconds.
      const double seconds = run.GetAdjustedRealTime() / 1000.0;
      auto& best = best_[name];
      // Zero means no time has been recorded yet for this name.
      if (best == 0 || seconds < best) best = seconds;
      auto it = run.counters.find("steps");
      if (it != run.counters.end()) steps_[name] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const Recording& r = TheRecording();
    // operator[] yields 0 for a benchmark that did not run, and each ratio below prints 0 instead
    // of dividing by it.
    const double window = best_["BM_WindowPlayback"], bare = best_["BM_BarePlayerReplay"];
    std::printf("\nrecording: %lld points, %lld commands; at a person's pace %.0f s\n",
                static_cast<long long>(r.points), static_cast<long long>(r.commands), r.personSeconds);
    std::printf("window playback %.3f s, bare player %.3f s: ratio %.2f (goal <= 1.5)\n", window, bare,
                bare > 0 ? window / bare : 0.0);
    std::printf("window: %.0f steps/s, %.0fx faster than real time (goal >= 100)\n",
                window > 0 ? steps_["BM_WindowPlayback"] / window : 0.0, window > 0 ? r.personSeconds / window : 0.0);
    const double bmp = best_["BM_SaveByKindBmp"], bmpPeer = best_["BM_SaveBmpWriter_Peer"];
    const double png = best_["BM_SaveByKindPng"], pngPeer = best_["BM_SavePngWriter_Peer"];
    std::printf("save 4096x4096, 20 layers: BMP %.3f s vs writer %.3f s ratio %.2f; PNG %.3f s vs writer %.3f s "
                "ratio %.2f (goal <= 1.2)\n",
                bmp, bmpPeer, bmpPeer > 0 ? bmp / bmpPeer : 0.0, png, pngPeer, pngPeer > 0 ? png / pngPeer : 0.0);
  }

 private:
  std::map<std::string, double> best_;
  std::map<std::string, double> steps_;
};

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  // Set before QApplication is constructed, so Qt starts with the offscreen platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tf::InstallUiHosts();
  const std::string settings = tf::Folder() + "/settings";
  std::filesystem::create_directories(settings);
  // The settings store lives under the scratch folder. It must outlive the benchmarks, because
  // AppProfile keeps a pointer to it.
  tf::CRegistry store(settings);
  tf::AppProfile().SetRegistry(&store);
  tf::AppProfile().LoadAll();
  // Set after LoadAll, so a loaded setting cannot override it.
  tf::AppProfile().mainWinMax = false;
  tf::WindowReporter reporter;
  const int result = tf::RunBenchmarks(argc, argv, reporter);
  std::error_code error;
  // The error code only keeps a failed removal from throwing; the benchmark result is still
  // returned.
  std::filesystem::remove_all(tf::Folder(), error);
  return result;
}

// Render runs of the Release program on the offscreen platform.
//  - A long seeded recording (the playback tests' painting on 2048 x 1536) rendered by the program,
//    beside the in-process replay of the same file into a headless window (goal: the process within
//    1.2 times the replay plus the start-up), and beside the time a person would take to paint it
//    (one second a command, 100 points a second; goal: at least 100 times faster).
//  - Start to first step: the render of a one-command recording beside a bare QApplication start.
//  - Batches: 16 recordings one process at a time, then 4, then as many as cores at a time; the
//    throughput per process (goal: at least 0.7 up to the cores), by the wall clock and by the
//    renders' own processor time (what a busy machine's other work leaves out).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../tests/playback/PlaybackTestSupport.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tf;

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLongCommands = 4000;
constexpr uint64_t kLongSeed = 0x51ed270bull;
constexpr int32_t kBatchCommands = 400;
constexpr int32_t kBatchFiles = 16;
// The painting's strokes have 2 to 60 points (31 on average); every other command is a stroke.
constexpr double kMeanStrokePoints = 31.0;

std::string g_folder;
std::string g_long;
std::string g_tiny;
std::vector<std::string> g_batch;
double g_personSeconds = 0;
// Processor milliseconds of one render of the batch (user and system), by renders at a time.
std::map<int, double> g_batchProcessorMs;

// Records a seeded painting and saves it as an event file.
bool WriteRecording(const std::string& path, uint64_t seed, int32_t commands, int32_t width, int32_t height) {
  test::RecordingDocument d(width, height);
  if (!d.ok) return false;
  test::RecordPainting(d, seed, commands, false);
  CPaperEventFileDocument document(d.Paper());
  CEventMngr& events = d.Events();
  return SaveEventFile(path, document, true, events.fileFlags, events.version, true);
}

// Runs the program to its end; its exit status (-1 when it did not end normally).
pid_t StartRender(const std::string& file, const std::string& out) {
  std::vector<std::string> args{TF_PROGRAM_PATH, "-render", "-o:" + out, file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, TF_PROGRAM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunFloor() {
  std::vector<std::string> args{TF_FLOOR_PATH};
  std::vector<char*> argv{args[0].data(), nullptr};
  // The floor has no switch telling it to choose the offscreen platform.
  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, TF_FLOOR_PATH, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return WaitFor(pid);
}

// The render's own processor time is reported beside the wall clock (user and system
// milliseconds a render): on a busy machine the wall clock also counts the others' work.
void BM_RenderLongRecordingProcess(benchmark::State& state) {
  double userMs = 0;
  double systemMs = 0;
  for (auto _ : state) {
    const pid_t pid = StartRender(g_long, g_folder + "/out-long");
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 8) {
      state.SkipWithError("the render did not end with 8");
      return;
    }
    userMs += usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
    systemMs += usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  }
  state.counters["user_ms"] = benchmark::Counter(userMs, benchmark::Counter::kAvgIterations);
  state.counters["sys_ms"] = benchmark::Counter(systemMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderLongRecordingProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReplayLongRecordingInProcess_Peer(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessPlaybackWindow window;
    window.renderMode = true;
    CPlayer player(window.Paper(), &window);
    if (player.startPlay(g_long) != kStartPlayStarted || test::PlayToEnd(player) != kPlayStepEnded) {
      state.SkipWithError("the replay failed");
      return;
    }
    benchmark::DoNotOptimize(window.Paper().canvasWidth);
  }
}
BENCHMARK(BM_ReplayLongRecordingInProcess_Peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RenderStartToFirstStep(benchmark::State& state) {
  for (auto _ : state) {
    if (WaitFor(StartRender(g_tiny, g_folder + "/out-tiny")) != 8) {
      state.SkipWithError("the render did not end with 8");
      return;
    }
  }
}
BENCHMARK(BM_RenderStartToFirstStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FloorQApplicationStart(benchmark::State& state) {
  for (auto _ : state) {
    if (RunFloor() != 0) {
      state.SkipWithError("the floor program failed");
      return;
    }
  }
}
BENCHMARK(BM_FloorQApplicationStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The batch with `parallel` processes at a time.
void BM_RenderBatch(benchmark::State& state, size_t parallel) {
  for (auto _ : state) {
    size_t next = 0;
    std::vector<pid_t> running;
    bool ok = true;
    double processorMs = 0;
    while (next < g_batch.size() || !running.empty()) {
      while (running.size() < parallel && next < g_batch.size()) {
        running.push_back(StartRender(g_batch[next], g_folder + "/out-batch"));
        ++next;
      }
      int status = 0;
      struct rusage usage {};
      const pid_t done = ::wait4(-1, &status, 0, &usage);
      if (done < 0) break;
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 8;
      processorMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
      std::erase(running, done);
    }
    if (!ok) {
      state.SkipWithError("a render of the batch did not end with 8");
      return;
    }
    g_batchProcessorMs[static_cast<int>(parallel)] = processorMs / static_cast<double>(g_batch.size());
  }
}

class RenderReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double process = Get("BM_RenderLongRecordingProcess/iterations:3/real_time");
    const double replay = Get("BM_ReplayLongRecordingInProcess_Peer/iterations:3/real_time");
    const double start = Get("BM_RenderStartToFirstStep/min_time:2.000/real_time");
    const double floor = Get("BM_FloorQApplicationStart/min_time:2.000/real_time");
    if (process > 0 && replay > 0 && start > 0) {
      std::printf("long recording: process %.0f ms, in-process replay %.0f ms + start %.0f ms: %.2fx (goal <= 1.2)\n",
                  process, replay, start, process / (replay + start));
      std::printf("person's pace %.0f s: rendered %.0fx faster (goal >= 100)\n", g_personSeconds,
                  g_personSeconds * 1000.0 / process);
    }
    if (start > 0 && floor > 0)
      std::printf("start to first step %.0f ms beside a bare QApplication start %.0f ms: %.2fx\n", start, floor,
                  start / floor);
    double one = 0;
    for (const auto& [name, ms] : ms_) {
      if (name.rfind("BM_RenderBatch/", 0) != 0) continue;
      const int parallel = std::atoi(name.c_str() + std::string("BM_RenderBatch/").size());
      if (parallel == 1) one = ms;
    }
    for (const auto& [name, ms] : ms_) {
      if (name.rfind("BM_RenderBatch/", 0) != 0 || one <= 0) continue;
      const int parallel = std::atoi(name.c_str() + std::string("BM_RenderBatch/").size());
      std::printf("batch of %d, %d at a time: %.0f ms, throughput per process %.2f (goal >= 0.7)\n", kBatchFiles,
                  parallel, ms, one / ms / parallel);
    }
    // The same by processor time: a render's own time one at a time over its time among the others.
    const auto alone = g_batchProcessorMs.find(1);
    for (const auto& [parallel, ms] : g_batchProcessorMs) {
      if (alone == g_batchProcessorMs.end() || ms <= 0) continue;
      std::printf(
          "batch, %d at a time: %.0f ms of processor time a render, throughput per process by processor "
          "time %.2f\n",
          parallel, ms, alone->second / ms);
    }
  }

 private:
  double Get(const std::string& name) const {
    const auto it = ms_.find(name);
    return it == ms_.end() ? 0 : it->second;
  }
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  // --write-long=PATH: only writes the long recording there (to profile the program's render of it).
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--write-long=", 0) != 0) continue;
    const std::string path = arg.substr(std::string("--write-long=").size());
    if (!WriteRecording(path, kLongSeed, kLongCommands, kWidth, kHeight)) {
      std::fprintf(stderr, "bench_render: %s could not be written\n", path.c_str());
      return 1;
    }
    return 0;
  }
  // No display: the program chooses the offscreen platform itself; the settings go to a folder of
  // the run's own.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  char pattern[] = "/tmp/tf-bench-render-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  g_folder = pattern;
  fs::create_directories(g_folder + "/config");
  fs::create_directories(g_folder + "/runtime");
  ::chmod((g_folder + "/runtime").c_str(), 0700);
  setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_folder + "/runtime").c_str(), 1);

  std::fprintf(stderr, "bench_render: recording the paintings...\n");
  g_long = g_folder + "/long.te4";
  g_tiny = g_folder + "/tiny.te4";
  if (!WriteRecording(g_long, kLongSeed, kLongCommands, kWidth, kHeight) ||
      !WriteRecording(g_tiny, 7, 1, 64, 64)) {
    std::fprintf(stderr, "bench_render: the recordings could not be written\n");
    return 1;
  }
  const double strokes = kLongCommands / 2.0;
  g_personSeconds = kLongCommands + strokes * kMeanStrokePoints / 100.0;
  for (int i = 0; i < kBatchFiles; ++i) {
    g_batch.push_back(g_folder + "/batch" + std::to_string(i) + ".te4");
    if (!WriteRecording(g_batch.back(), 1000 + static_cast<uint64_t>(i), kBatchCommands, kWidth, kHeight)) return 1;
  }
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> widths{1, 4};
  if (cores != 1 && cores != 4) widths.push_back(cores);
  for (int p : widths)
    benchmark::RegisterBenchmark(("BM_RenderBatch/" + std::to_string(p)).c_str(), BM_RenderBatch,
                                 static_cast<size_t>(p))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

  benchmark::Initialize(&argc, argv);
  RenderReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}

// Filters on two threads against one, and on two threads beside a busy core; the scale over a
// nearly empty layer against an opaque one (time and committed bytes). Rows of each kind are run
// in turn, round after round, so that a busy machine weighs on all of them alike; medians, the
// spread, and per round the two-thread time over the one-thread time.
//
//   bench_filter_threads threads [filter] [rounds] [side]
//     filter: gauss10 (default), gauss3, gauss2, gauss1, gauss (the four Gaussians), others (the
//     other filters on threads), all
//   bench_filter_threads scale [rounds] [side] [new side]   new side 0: the turn by 30 degrees
//
// Run the thread rows under `taskset -c A,B` (two allowed cores): the busy row spins a thread of
// its own for the whole measurement, so that the filter's two threads share the two cores with it.
// The row "2, all in bands" runs every filter in bands on two threads, also those that choose the
// calling thread alone for their work (a Gaussian of few taps a pixel): the choice beside its peer.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "BenchSupport.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/ColourAdjust.h"
#include "filters/Distortions.h"
#include "filters/FilterContext.h"
#include "filters/NoiseDiffuseMedian.h"
#include "filters/Patterns.h"
#include "filters/Sharpen.h"
#include "filters/rows/FilterBands.h"
#include "platform/AddressSpace.h"
#include "raster/BlockVMTC.h"

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return Spread{v[v.size() / 2], v.front(), v.back()};
}

// A layer and the context of a filter run over all of it at full coverage.
struct Layer {
  std::unique_ptr<tf::CBlockVMTC> store, backup;
  tf::TMTC source;
  tf::TChannel channel{1, 1};
  tf::CMaskData mask;
  tf::FilterContext context;

  // paint(x, y) is the pixel at (x, y), or 0 to leave it at the store's fill.
  template <class Paint>
  Layer(int32_t side, const Paint& paint) : source(side, side) {
    store = std::make_unique<tf::CBlockVMTC>(side, side);
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        const uint32_t p = paint(x, y);
        if (p != 0) store->SetPixel(x, y, p);
      }
    backup = std::make_unique<tf::CBlockVMTC>(*store);
    backup->CopyAllToImage(source, 0, 0, 255, false);
    context.Store = store.get();
    context.Mask = &mask;
    context.Backup = backup.get();
    context.Source = &source;
    context.SourceMask = &channel;
    context.Bounds = context.Work = tf::TRect{0, 0, side, side};
    context.Coverage = &tf::FullCoverage;
    context.KeepAlpha = 0;
  }
};

uint32_t Noise(uint64_t& s) { return static_cast<uint32_t>(tf::XorShift64(s)) | 0xFF000000u; }

std::vector<uint8_t> SigmaBlock(float sigma) {
  std::vector<uint8_t> b(8, 0);
  std::memcpy(b.data(), &sigma, 4);
  return b;
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> b(words.size() * 4);
  std::memcpy(b.data(), words.begin(), b.size());
  return b;
}

struct Filter {
  const char* name;
  tf::FilterProc proc;
  std::vector<uint8_t> block;
};

// A thread spinning until stopped.
class Busy {
 public:
  Busy() : thread_([this] {
      volatile uint64_t n = 0;
      while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
    }) {}
  ~Busy() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int Threads(const std::string& which, int rounds, int32_t side) {
  std::vector<Filter> filters;
  const bool gauss = which == "gauss" || which == "all";
  if (which == "gauss10" || gauss) filters.push_back({"Gaussian sigma 10", &tf::GaussianBlurFilter, SigmaBlock(10)});
  if (which == "gauss3" || gauss) filters.push_back({"Gaussian sigma 3", &tf::GaussianBlurFilter, SigmaBlock(3)});
  if (which == "gauss2" || gauss) filters.push_back({"Gaussian sigma 2", &tf::GaussianBlurFilter, SigmaBlock(2)});
  if (which == "gauss1" || gauss) filters.push_back({"Gaussian sigma 1", &tf::GaussianBlurFilter, SigmaBlock(1)});
  if (which == "all" || which == "others") {
    filters.push_back({"blur (3x3)", &tf::BlurFilter, {}});
    filters.push_back({"sharpen (3x3)", &tf::SharpenFilter, {}});
    std::vector<uint8_t> emboss = Words({45, 0, 100, 0});
    const float height = 3.0f;
    std::memcpy(emboss.data() + 4, &height, 4);
    filters.push_back({"emboss", &tf::EmbossFilter, emboss});
    filters.push_back({"median r 1", &tf::MedianFilter, Words({1, 0})});
    filters.push_back({"median r 8", &tf::MedianFilter, Words({8, 0})});
    filters.push_back({"hue/saturation", &tf::HueSaturationFilter, Words({-90, 0, 0, 0x0100})});
    filters.push_back({"twirl", &tf::TwirlFilter, Words({150 | 1 << 16, 0})});
    filters.push_back({"wave", &tf::WaveFilterV2, Words({3 | 2 << 8 | 6 << 16 | 4 << 24, 0})});
    filters.push_back({"polar", &tf::PolarFilter, Words({0, 0})});
    std::vector<uint8_t> turn(8, 0);
    const float angle = 30.0f;
    const int32_t flags = 1 << 8;
    std::memcpy(turn.data(), &angle, 4);
    std::memcpy(turn.data() + 4, &flags, 4);
    filters.push_back({"rotate 30", &tf::RotateFilter, turn});
    filters.push_back({"scale 50 %", &tf::ScaleFilter, Words({side / 2, side / 2, 1 << 8, 0})});
  }
  if (filters.empty()) {
    std::fprintf(stderr, "unknown filter %s\n", which.c_str());
    return 2;
  }
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  const Layer model(side, [&](int32_t, int32_t) { return Noise(seed); });
  std::printf("%d x %d opaque layer, %d rounds, processors allowed %d\n", side, side, rounds, tf::FilterThreads());
  std::printf("%-20s %-14s %28s %28s\n", "filter", "row", "wall ms: median (low-high)", "cpu ms: median (low-high)");
  for (const Filter& f : filters) {
    std::vector<double> wall[4], cpu[4], ratio, ratioBusy, ratioBands;
    int64_t workersTwoThreads = 0;  // the workers the "2 threads" row started, all rounds
    for (int r = 0; r < rounds; ++r) {
      for (int row = 0; row < 4; ++row) {
        Layer l(side, [&](int32_t x, int32_t y) { return model.store->GetPixel(x, y); });
        tf::SetFilterThreads(row == 0 ? 1 : 2);
        // The last row takes bands whatever the filter's choice (the choice's own peer).
        tf::SetBandMinTaps(row == 3 ? 1 : 0);
        std::unique_ptr<Busy> busy;
        if (row == 2) busy = std::make_unique<Busy>();
        const int64_t workers0 = tf::FilterWorkersStarted();
        const double p0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = Seconds(CLOCK_MONOTONIC);
        const bool ok = f.proc(l.context, f.block.data(), static_cast<int32_t>(f.block.size()));
        const double w1 = Seconds(CLOCK_MONOTONIC);
        const double p1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        if (row == 1) workersTwoThreads += tf::FilterWorkersStarted() - workers0;
        busy.reset();
        tf::SetBandMinTaps(0);
        if (!ok) std::fprintf(stderr, "%s failed\n", f.name);
        wall[row].push_back(w1 - w0);
        // Beside the busy thread, the process's time less the wall time (the busy thread's, as
        // it never waits): the filter's own time, roughly.
        cpu[row].push_back(row == 2 ? (p1 - p0) - (w1 - w0) : (p1 - p0));
      }
      ratio.push_back(wall[1].back() / wall[0].back());
      ratioBusy.push_back(wall[2].back() / wall[0].back());
      ratioBands.push_back(wall[3].back() / wall[0].back());
    }
    static const char* const kRows[] = {"1 thread", "2 threads", "2 + busy core", "2, all in bands"};
    for (int row = 0; row < 4; ++row) {
      const Spread w = SpreadOf(wall[row]), c = SpreadOf(cpu[row]);
      std::printf("%-20s %-14s %10.1f (%6.1f-%6.1f)   %10.1f (%6.1f-%6.1f)\n", f.name, kRows[row], w.median * 1e3,
                  w.low * 1e3, w.high * 1e3, c.median * 1e3, c.low * 1e3, c.high * 1e3);
    }
    const Spread a = SpreadOf(ratio), b = SpreadOf(ratioBusy);
    const auto above = [](const std::vector<double>& v) { return std::count_if(v.begin(), v.end(), [](double x) { return x > 1.0; }); };
    std::printf("%-20s 2t / 1t wall: %.2f (%.2f-%.2f), %ld of %d above 1; beside a busy core: %.2f (%.2f-%.2f), %ld above 1\n",
                f.name, a.median, a.low, a.high, static_cast<long>(above(ratio)), rounds, b.median, b.low, b.high,
                static_cast<long>(above(ratioBusy)));
    // A filter that chose the calling thread alone ran the "1 thread" row's code twice: its
    // ratio is the two runs' noise around 1.
    std::printf("%-20s on 2 threads: %s\n", f.name,
                workersTwoThreads == 0 ? "ran on the calling thread alone (no worker started)"
                                       : (std::to_string(workersTwoThreads / rounds) + " workers started a run").c_str());
    const Spread c = SpreadOf(ratioBands);
    std::printf("%-20s 2t all in bands / 1t wall: %.2f (%.2f-%.2f), %ld of %d above 1\n", f.name, c.median, c.low,
                c.high, static_cast<long>(above(ratioBands)), rounds);
  }
  return 0;
}

std::vector<uint8_t> ScaleBlock(int32_t nw, int32_t nh) {
  std::vector<uint8_t> b(16, 0);
  std::memcpy(b.data(), &nw, 4);
  std::memcpy(b.data() + 4, &nh, 4);
  b[9] = 1;
  return b;
}

// to > 0: the scale to that side; else the turn by 30 degrees.
int Scale(int rounds, int32_t side, int32_t to) {
  std::vector<uint8_t> block = ScaleBlock(to, to);
  tf::FilterProc proc = &tf::ScaleFilter;
  if (to <= 0) {
    block.assign(8, 0);
    const float angle = 30.0f;
    const int32_t flags = 1 << 8;
    std::memcpy(block.data(), &angle, 4);
    std::memcpy(block.data() + 4, &flags, 4);
    proc = &tf::RotateFilter;
    std::printf("turn %d x %d by 30 degrees", side, side);
  } else {
    std::printf("scale %d x %d to %d x %d", side, side, to, to);
  }
  std::printf(" at full coverage, %d rounds, %d filter threads\n", rounds, tf::FilterThreads());
  std::printf("%-32s %28s %28s %14s %10s\n", "layer", "wall ms: median (low-high)", "cpu ms: median (low-high)",
              "committed MB", "checksum");
  const int32_t a = side / 2 - 128, b = side / 2 + 128;
  for (const bool sparse : {true, false}) {
    std::vector<double> wall, cpu, bytes;
    uint64_t sum = 0;
    for (int r = 0; r < rounds; ++r) {
      uint64_t seed = 0x51ed270b27f1a3c5ull;
      Layer l(side, [&](int32_t x, int32_t y) {
        return !sparse || (x >= a && x < b && y >= a && y < b) ? Noise(seed) : 0u;
      });
      const uint64_t m0 = tf::CommittedBytesTotal();
      const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = Seconds(CLOCK_MONOTONIC);
      const bool ok = proc(l.context, block.data(), static_cast<int32_t>(block.size()));
      wall.push_back(Seconds(CLOCK_MONOTONIC) - w0);
      cpu.push_back(Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
      bytes.push_back(static_cast<double>(tf::CommittedBytesTotal() - m0));
      if (!ok) std::fprintf(stderr, "the run failed\n");
      uint64_t h = 1469598103934665603ull;
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) h = (h ^ l.store->GetPixel(x, y)) * 1099511628211ull;
      sum = h;
    }
    const Spread w = SpreadOf(wall), c = SpreadOf(cpu), m = SpreadOf(bytes);
    std::printf("%-32s %10.1f (%6.1f-%6.1f)   %10.1f (%6.1f-%6.1f) %14.1f   %016llx\n",
                sparse ? "one painted 256 x 256 square" : "opaque", w.median * 1e3, w.low * 1e3, w.high * 1e3,
                c.median * 1e3, c.low * 1e3, c.high * 1e3, m.median / 1048576.0, static_cast<unsigned long long>(sum));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "threads";
  using tf::bench_args::IntAt;
  if (mode == "scale")
    return Scale(IntAt(argc, argv, 2, 7), IntAt(argc, argv, 3, 4096), IntAt(argc, argv, 4, 2048));
  return Threads(argc > 2 ? argv[2] : "gauss10", IntAt(argc, argv, 3, 11), IntAt(argc, argv, 4, 2048));
}

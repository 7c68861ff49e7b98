// One distortion alone over a whole 4096 x 4096 layer on one thread (or the threads given), for
// profiling and for a quick check of the result's bytes: the median of the runs' processor and
// wall times and a checksum of the store afterwards. The ratios to OpenCV are in bench_filters'
// table (--table=twirl, --table=wave, --table=polar).
//
//   bench_distortions <twirl|twirl-older|twirl-small|twirl-neg|wave|wave0|wave1|polar|polar-back> [runs]
//                     [threads] [side] [baseline]
// "baseline" takes the one-pixel forms the wide rows replace.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchSupport.h"
#include "document/Mask.h"
#include "filters/rows/DistortionRows.h"
#include "filters/Distortions.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterContext.h"
#include "raster/BlockVMTC.h"

namespace {

// Returns the reading of the given clock in seconds as one double; the two calls around each run
// use the process's processor-time clock (summed over all its threads) and the monotonic wall
// clock.
double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes the vector by value so sorting leaves the caller's list alone; for an even count it picks
// the upper middle (four runs of 1, 2, 3, 4 ms give 3), and it gives 0 when runs is 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Copies the 32-bit words into a byte buffer in host byte order; the filter gets this buffer and
// its byte length (8 here) as its parameter block.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> b(words.size() * 4);
  std::memcpy(b.data(), words.begin(), b.size());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "twirl";
  using tf::bench_args::IntAt;
  const int runs = IntAt(argc, argv, 2, 5);
  const int threads = IntAt(argc, argv, 3, 1);
  const int32_t side = IntAt(argc, argv, 4, 4096);
  // Baseline is chosen only when a fifth argument is exactly "baseline"; it is a global switch,
  // set before any run.
  tf::distortion_rows::gForceBaseline = argc > 5 && std::string(argv[5]) == "baseline";
  tf::FilterProc proc = nullptr;
  std::vector<uint8_t> block;
  // The checks are separate ifs, not an else chain; a name that matches none leaves proc null and
  // ends at the error below.
  if (what == "twirl") proc = &tf::TwirlFilter, block = Words({150 | 1 << 16, 0});
  if (what == "twirl-older") proc = &tf::TwirlFilter, block = Words({150, 0});
  if (what == "twirl-small") proc = &tf::TwirlFilter, block = Words({1 | 1 << 16, 0});
  // -700 is 0xFFFFFD44 in two's complement; masking with 0xFFFF keeps 0xFD44, so bit 16 stays free
  // for the 1 << 16 beside it, as in the other twirl cases.
  if (what == "twirl-neg") proc = &tf::TwirlFilter, block = Words({(-700 & 0xFFFF) | 1 << 16, 0});
  if (what == "wave") proc = &tf::WaveFilterV2, block = Words({3 | 2 << 8 | 6 << 16 | 4 << 24, 0});
  if (what == "wave0") proc = &tf::WaveFilterV0, block = Words({3 | 2 << 8 | 6 << 16 | 4 << 24, 0x3F000000});
  if (what == "wave1") proc = &tf::WaveFilterV1, block = Words({7 | 1 << 8 | 60 << 16 | 9 << 24, 0x40400000});
  if (what == "polar") proc = &tf::PolarFilter, block = Words({0, 0});
  if (what == "polar-back") proc = &tf::PolarFilter, block = Words({1, 0});
  if (proc == nullptr) {
    std::fprintf(stderr, "unknown filter %s\n", what.c_str());
    return 2;
  }
  // The fixed seed makes the source the same on every start, so checksums from separate
  // invocations can be compared; every pixel gets alpha 0xFF.
  tf::TMTC source(side, side);
  uint64_t s = 0x9e3779b97f4a7c15ull;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) *source.Pixel(x, y) = static_cast<uint32_t>(tf::XorShift64(s)) | 0xFF000000u;
  tf::CBlockVMTC store(side, side), backup(side, side);
  store.CopyAllFromImage(source, 0, 0, 255);
  backup.CopyAllFromImage(source, 0, 0, 255);
  tf::TChannel channel{1, 1};
  tf::CMaskData mask;
  tf::FilterContext context;
  context.Store = &store;
  context.Mask = &mask;
  context.Backup = &backup;
  context.Source = &source;
  context.SourceMask = &channel;
  // The bounds and the work area both cover the whole layer.
  context.Bounds = context.Work = tf::TRect{0, 0, side, side};
  context.Coverage = &tf::FullCoverage;
  context.KeepAlpha = 0;
  tf::SetFilterThreads(threads);
  std::vector<double> cpu, wall;
  bool ok = true;
  // proc is called before ok is read, so every run executes even after a failure, and one failed
  // run is enough to leave ok false.
  for (int r = 0; r < runs; ++r) {
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = Seconds(CLOCK_MONOTONIC);
    ok = proc(context, block.data(), static_cast<int32_t>(block.size())) && ok;
    cpu.push_back(Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
    wall.push_back(Seconds(CLOCK_MONOTONIC) - w0);
  }
  // 64-bit FNV-1a offset basis and prime, folding in one whole 32-bit pixel per step rather than
  // byte by byte, row by row over the store as the last run left it.
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) h = (h ^ store.GetPixel(x, y)) * 1099511628211ull;
  std::printf("%-12s%s %d thread(s): %8.1f ms processor, %8.1f ms wall (median of %d)  checksum %016llx%s\n",
              what.c_str(), tf::distortion_rows::gForceBaseline ? " (baseline)" : "", threads, Median(cpu) * 1e3, Median(wall) * 1e3, runs, static_cast<unsigned long long>(h),
              ok ? "" : "  (failed)");
  // Exit code 0 when every run succeeded, 1 when any failed; 2 is returned above for an unknown
  // filter name.
  return ok ? 0 : 1;
}

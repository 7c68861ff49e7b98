// The levels dialog's histogram count on an 8192 x 8192 layer beside OpenCV's calcHist of the
// three colour channels with the selection as its mask (one thread): opaque and fully selected,
// and under a soft selection (reported).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "document/Mask.h"
#include "filters/Histogram.h"
#include "raster/BlockVMTC.h"

#ifdef TF_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace tf {
namespace {

// 8192 x 8192 is 67,108,864 pixels, at four bytes each 256 MiB for the layer alone.
constexpr int32_t kSide = 8192;

// The fixed seed gives the same pixels on every run, so each case and the OpenCV peer count
// identical data.
struct Layer {
  Layer() : store(kSide, kSide) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int32_t y = 0; y < kSide; ++y) {
      uint32_t* row = store.WritePtr(0, y);
      for (int32_t x = 0; x < kSide; ++x) {
        // The store is written through 32-pixel runs: a new pointer is fetched at each multiple of
        // 32, and x & 31 indexes inside the run. For example, x = 37 uses the run fetched at x =
        // 32, slot 5.
        if ((x & 31) == 0) row = store.WritePtr(x, y);
        // Setting the top byte makes every pixel opaque; the random low 24 bits supply the three
        // colours.
        row[x & 31] = static_cast<uint32_t>(XorShift64(seed)) | 0xFF000000u;
      }
    }
    // The soft mask ramps diagonally: x = 100, y = 200 gives (300 & 255) = 44.
    soft.createMask(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) soft.Store()->SetPixel(x, y, static_cast<uint8_t>((x + y) & 255));
  }
  CBlockVMTC store;
  // Left as constructed; Count passes it for the fully selected case.
  CMaskData none;
  CMaskData soft;
};

// Built on the first call and shared by all cases. Each case calls this before its timed loop, so
// the fill is never timed.
Layer& TheLayer() {
  static Layer layer;
  return layer;
}

void Count(benchmark::State& state, bool softSelection) {
  Layer& l = TheLayer();
  CHistogramData h;
  for (auto _ : state) {
    // SetSource performs the count, so it sits inside the loop; Total is read so the result is
    // used.
    h.SetSource(&l.store, 0, 0, TRect{0, 0, kSide, kSide}, softSelection ? &l.soft : &l.none);
    benchmark::DoNotOptimize(h.Total());
  }
  SetPixelRate(state, static_cast<double>(kSide) * kSide);
}

#ifdef TF_BENCH_HAVE_OPENCV
void OpenCvCalcHist(benchmark::State& state) {
  Layer& l = TheLayer();
  cv::setNumThreads(1);
  cv::Mat picture(kSide, kSide, CV_8UC4);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; x += 32) std::memcpy(picture.ptr(y) + 4 * x, l.store.WritePtr(x, y), 32 * 4);
  // A mask of 255 everywhere matches the fully selected case.
  cv::Mat mask(kSide, kSide, CV_8UC1, cv::Scalar(255));
  const int sizes[] = {256};
  // The upper bound 256 is exclusive, giving one bin per byte value across 256 bins.
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[3];
  for (auto _ : state) {
    // Channels 0 to 2 are counted, one calcHist call each; the fourth byte is not counted.
    for (int c = 0; c < 3; ++c) {
      const int channel = c;
      cv::calcHist(&picture, 1, &channel, mask, hist[c], 1, sizes, ranges);
    }
    benchmark::DoNotOptimize(hist[0].data);
  }
  SetPixelRate(state, static_cast<double>(kSide) * kSide);
}
#endif

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Histogram/Opaque/FullySelected", tf::Count, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Histogram/Opaque/SoftSelection", tf::Count, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#ifdef TF_BENCH_HAVE_OPENCV
  benchmark::RegisterBenchmark("Peer/calcHist/ThreeChannels", tf::OpenCvCalcHist)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif
  // The ratio compares the fully selected count with calcHist, with a goal of 1.
  tf::TimeRatioReporter reporter("Histogram/Opaque/FullySelected", "Peer/calcHist/ThreeChannels", 1.0, "ms");
  return tf::RunBenchmarks(argc, argv, reporter);
}

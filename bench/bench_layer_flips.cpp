// Flips and the half turn of a layer: a 4096x4096 layer of distinct opaque pixels mirrored left to
// right, top to bottom and turned by 180 degrees in its tiled store, beside OpenCV's flip and
// rotate of the same pixels on one thread in the same run; and the Layer menu's flip of a blank
// 10000x10000 layer (the whole command, recorded), its time and the memory it takes above the
// document at its peak.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

#if defined(TF_BENCH_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tf;

constexpr int kSide = 4096;
constexpr int kBlankSide = 10000;

struct Data {
  CBlockVMTC store{kSide, kSide};
  TMTC flat{kSide, kSide};
  Data() {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) *flat.Pixel(x, y) = static_cast<uint32_t>(XorShift64(s) >> 16) | 0xFF000000u;
    TPoint at{0, 0};
    SRectWH all{0, 0, kSide, kSide};
    store.CopyFromImage(flat, at, all, 255);
  }
};

Data& Get() {
  static Data data;
  return data;
}

void Mirror(benchmark::State& state, bool (CBlockVMTC::*op)(SRectWH&)) {
  Data& d = Get();
  for (auto _ : state) {
    SRectWH all{0, 0, kSide, kSide};
    benchmark::DoNotOptimize((d.store.*op)(all));
  }
  SetPixelRate(state, double{kSide} * kSide);
}

void BM_FlipHorizontal(benchmark::State& state) { Mirror(state, &CBlockVMTC::FlipHorizontal); }
void BM_FlipVertical(benchmark::State& state) { Mirror(state, &CBlockVMTC::FlipVertical); }
void BM_Rotate180(benchmark::State& state) { Mirror(state, &CBlockVMTC::Rotate180); }
BENCHMARK(BM_FlipHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipVertical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate180)->Unit(benchmark::kMillisecond);

#if defined(TF_BENCH_HAVE_OPENCV)
void OpenCvFlip(benchmark::State& state, int code, bool rotate) {
  cv::setNumThreads(1);
  Data& d = Get();
  // The picture's rows lie top-down without padding, so the wrapper is one continuous block, as a
  // cv::Mat of its own would be (the two take the same time).
  cv::Mat src(kSide, kSide, CV_8UC4, d.flat.Pixel(0, 0));
  if (!src.isContinuous()) state.SkipWithError("the wrapped picture is not one continuous block");
  // The output made and written once before timing: ours work in place in memory already in use,
  // and a first call into a fresh cv::Mat spends most of its time faulting the new pages in.
  cv::Mat dst(kSide, kSide, CV_8UC4);
  auto run = [&] {
    if (rotate) {
      cv::rotate(src, dst, cv::ROTATE_180);
    } else {
      cv::flip(src, dst, code);
    }
  };
  run();
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(dst.data);
  }
  SetPixelRate(state, double{kSide} * kSide);
}
void BM_OpenCvFlipHorizontal(benchmark::State& state) { OpenCvFlip(state, 1, false); }
void BM_OpenCvFlipVertical(benchmark::State& state) { OpenCvFlip(state, 0, false); }
void BM_OpenCvRotate180(benchmark::State& state) { OpenCvFlip(state, 0, true); }
BENCHMARK(BM_OpenCvFlipHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFlipVertical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvRotate180)->Unit(benchmark::kMillisecond);
#endif

// The Layer menu's flip (recorded, with its undo step, redraw and working copy) of a blank
// transparent layer over the background of a 10000x10000 document.
void BM_LayerMenuFlipBlank10000(benchmark::State& state) {
  static std::unique_ptr<HeadlessDocumentWindow> window;
  if (!window) {
    window = std::make_unique<HeadlessDocumentWindow>();
    TPaper& paper = window->Paper();
    paper.NewDocument("bench", &window->Flow(), false, false, 72, kBlankSide, kBlankSide);
    paper.AddLayer(&window->Flow(), 1, false, true, 255, 0, kBlankSide, kBlankSide);
  }
  TPaper& paper = window->Paper();
  const int32_t layer = paper.GetLayerCount() - 1;
  paper.FlipLayerHorizontal(&window->Flow(), layer, true);  // the first run's one-off costs
  const int64_t before = ResidentBytes();
  const bool peakKnown = ResetPeakResident();
  for (auto _ : state) benchmark::DoNotOptimize(paper.FlipLayerHorizontal(&window->Flow(), layer, true));
  const int64_t peak = PeakResidentBytes();
  if (peakKnown && peak > 0 && before > 0)
    state.counters["peak MB above"] = static_cast<double>(peak - before) / (1 << 20);
  state.counters["undo MB"] = static_cast<double>(paper.GetUndoMemory()) / (1 << 20);
}
BENCHMARK(BM_LayerMenuFlipBlank10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_FlipHorizontal", "BM_OpenCvFlipHorizontal", 0},
                                     {"BM_FlipVertical", "BM_OpenCvFlipVertical", 0},
                                     {"BM_Rotate180", "BM_OpenCvRotate180", 0}});
  return tf::RunBenchmarks(argc, argv, reporter);
}

// The image resized by area averaging: ten 4096x4096 layers of distinct opaque pixels made
// 2500x2500 (the new layer stack the command builds), beside ten OpenCV resizes (INTER_AREA) of
// the same pixels on one thread in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "paper/CanvasLayers.h"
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
constexpr int kNewSide = 2500;
constexpr int kLayers = 10;

struct Doc {
  std::unique_ptr<HeadlessDocumentWindow> window = std::make_unique<HeadlessDocumentWindow>();
  std::vector<std::unique_ptr<TMTC>> flats;
  Doc() {
    TPaper& paper = window->Paper();
    paper.NewDocument("bench", &window->Flow(), false, false, 72, kSide, kSide);
    while (paper.GetLayerCount() < kLayers)
      paper.AddLayer(&window->Flow(), paper.GetLayerCount(), false, true, 255, 0, kSide, kSide);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kLayers; ++i) {
      auto flat = std::make_unique<TMTC>(kSide, kSide);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          *flat->Pixel(x, y) = static_cast<uint32_t>(XorShift64(s) >> 16) | 0xFF000000u;
      TPoint at{0, 0};
      SRectWH all{0, 0, kSide, kSide};
      paper.GetLayer(i)->Store()->CopyFromImage(*flat, at, all, 255);
      flats.push_back(std::move(flat));
    }
  }
};

Doc& Get() {
  static Doc doc;
  return doc;
}

// The new stack of the resolution change: every layer resampled into a new store.
void BM_ImageResizeLayers(benchmark::State& state) {
  Doc& d = Get();
  for (auto _ : state) {
    std::unique_ptr<CLayerMngr> resized =
        MakeZoomLayer(d.window->Paper().Layers(), SSize{kNewSide, kNewSide}, 2, true, 0);
    benchmark::DoNotOptimize(resized.get());
  }
  SetPixelRate(state, double{kSide} * kSide * kLayers);
}
BENCHMARK(BM_ImageResizeLayers)->Unit(benchmark::kMillisecond);

#if defined(TF_BENCH_HAVE_OPENCV)
void BM_OpenCvResizeAreaLayers(benchmark::State& state) {
  cv::setNumThreads(1);
  Doc& d = Get();
  for (auto _ : state) {
    for (int i = 0; i < kLayers; ++i) {
      cv::Mat src(kSide, kSide, CV_8UC4, d.flats[static_cast<size_t>(i)]->Pixel(0, 0));
      cv::Mat dst;
      cv::resize(src, dst, cv::Size(kNewSide, kNewSide), 0, 0, cv::INTER_AREA);
      benchmark::DoNotOptimize(dst.data);
    }
  }
  SetPixelRate(state, double{kSide} * kSide * kLayers);
}
BENCHMARK(BM_OpenCvResizeAreaLayers)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_ImageResizeLayers", "BM_OpenCvResizeAreaLayers", 1.5}});
  return tf::RunBenchmarks(argc, argv, reporter);
}

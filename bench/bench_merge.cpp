// Whole-document merges and the gradient fill of a layer, each beside a peer in the same run.
//  - Merge visible (keeping transparency) of ten 4096x4096 layers of straight-alpha pixels (half
//    opaque, some transparent), the whole recorded command, beside pixman: a copy of the bottom
//    layer's premultiplied pixels and a chain of nine OVER composites of the others onto it.
//  - Flatten of the same ten layers (the opaque result over the paper), beside pixman: a white
//    buffer and a chain of ten OVER composites.
//  - The gradient fill of a 4096x4096 layer (the whole recorded command, two stops, corner to
//    corner), on a fresh document and once more on the same one, beside a plain fill of the same
//    bytes row by row.
// Each document is built outside the timing. Times are the process's processor time; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for interleaved medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

#ifdef TF_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace tf {
namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 10;
constexpr double kPixels = double{kSide} * kSide;

uint32_t Premultiply(uint32_t v) {
  const uint32_t a = v >> 24;
  auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (ch((v >> 16) & 0xFF) << 16) | (ch((v >> 8) & 0xFF) << 8) | ch(v & 0xFF);
}

// The layers' pixels, straight for our documents and premultiplied for pixman.
struct Sources {
  std::vector<std::unique_ptr<TMTC>> flats;
  std::vector<std::vector<uint32_t>> premultiplied;
  Sources() {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int32_t i = 0; i < kLayers; ++i) {
      auto flat = std::make_unique<TMTC>(kSide, kSide);
      std::vector<uint32_t> pre(static_cast<size_t>(kPixels));
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          // The bottom layer is opaque, as a document's background is.
          const uint32_t v = i == 0 ? RandomPixel(s) | 0xFF000000u : RandomPixel(s);
          *flat->Pixel(x, y) = v;
          pre[static_cast<size_t>(y) * kSide + x] = Premultiply(v);
        }
      flats.push_back(std::move(flat));
      premultiplied.push_back(std::move(pre));
    }
  }
};

Sources& Get() {
  static Sources sources;
  return sources;
}

// A recording document of the ten layers, all visible, normal mode, opacity 255.
std::unique_ptr<HeadlessDocumentWindow> MakeDocument() {
  Sources& src = Get();
  auto window = std::make_unique<HeadlessDocumentWindow>();
  TPaper& paper = window->Paper();
  if (!paper.NewDocument("bench", &window->Flow(), false, false, 72, kSide, kSide)) return nullptr;
  while (paper.GetLayerCount() < kLayers)
    if (!paper.AddLayer(&window->Flow(), paper.GetLayerCount(), false, true, 255, 0, kSide, kSide)) return nullptr;
  for (int32_t i = 0; i < kLayers; ++i)
    if (!paper.GetLayer(i)->Store()->CopyAllFromImage(*src.flats[static_cast<size_t>(i)], 0, 0, 255)) return nullptr;
  paper.RedrawAll(true);
  return window;
}

void MergeVisible(benchmark::State& state, bool composite, uint32_t modeWord) {
  Get();
  std::unique_ptr<HeadlessDocumentWindow> window;
  for (auto _ : state) {
    state.PauseTiming();
    window.reset();
    window = MakeDocument();
    if (!window) {
      state.ResumeTiming();
      state.SkipWithError("no document");
      break;
    }
    state.ResumeTiming();
    if (!window->Paper().MergeVisibleLayers(&window->Flow(), composite, true, modeWord)) {
      state.SkipWithError("the merge failed");
      break;
    }
  }
  // After the loop: nothing here is timed.
  if (window) {
    const CBlockVMTC& merged = *window->Paper().GetLayer(0)->Store();
    uint32_t hash = 2166136261u;  // FNV-1a over the rows, to compare builds
    for (int32_t y = 0; y < merged.Height(); y += 7)
      for (int32_t x = 0; x < merged.Width(); ++x) hash = (hash ^ merged.GetPixel(x, y)) * 16777619u;
    state.counters["layers after"] = window->Paper().GetLayerCount();
    state.counters["check"] = static_cast<double>(hash);
  }
  window.reset();
  SetPixelRate(state, kPixels * kLayers);
}

void BM_MergeVisible10(benchmark::State& state) { MergeVisible(state, true, 0x30003u); }
void BM_Flatten10(benchmark::State& state) { MergeVisible(state, false, 1); }
BENCHMARK(BM_MergeVisible10)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_Flatten10)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

#ifdef TF_BENCH_HAVE_PIXMAN
// The chain of OVER composites onto a destination made fresh in every iteration: a copy of the
// bottom layer (merge) or white (flatten), as our commands build a new layer.
void PixmanChain(benchmark::State& state, bool ontoWhite) {
  Sources& src = Get();
  std::vector<pixman_image_t*> layers;
  for (auto& pre : src.premultiplied)
    layers.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pre.data(), kSide * 4));
  for (auto _ : state) {
    std::vector<uint32_t> dest(static_cast<size_t>(kPixels));
    if (ontoWhite)
      std::fill(dest.begin(), dest.end(), 0xFFFFFFFFu);
    else
      std::memcpy(dest.data(), src.premultiplied[0].data(), dest.size() * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dest.data(), kSide * 4);
    for (int32_t i = ontoWhite ? 0 : 1; i < kLayers; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, layers[static_cast<size_t>(i)], nullptr, d, 0, 0, 0, 0, 0, 0, kSide,
                               kSide);
    pixman_image_unref(d);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* l : layers) pixman_image_unref(l);
  SetPixelRate(state, kPixels * kLayers);
}
void BM_PixmanOverChain10(benchmark::State& state) { PixmanChain(state, false); }
void BM_PixmanOverChainOnWhite10(benchmark::State& state) { PixmanChain(state, true); }
BENCHMARK(BM_PixmanOverChain10)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_PixmanOverChainOnWhite10)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
#endif

// The gradient tool's fill of layer 1 of a two-layer document, corner to corner, black to green.
// Again: the same fill once more on the same document (its working copy, display and store hold
// their pages from the first), so that the fill's own work shows apart from fresh memory.
void GradientFillLayer(benchmark::State& state, bool again) {
  ResetPixelWriters();
  TStroke stroke(1);
  stroke.SetColor(0x000000FFu);
  CColorSlotGroup stops(4);
  stops.SetStop(0, 0x000000u, 65536, 255);
  stops.SetStop(1, 0x00FF00u, 65536, 255);
  stops.Normalize();
  HeadlessDocumentWindow window;
  window.stroke = &stroke;
  TPaper& paper = window.Paper();
  if (!paper.NewDocument("bench", &window.Flow(), false, false, 72, kSide, kSide) ||
      !paper.AddLayer(&window.Flow(), 1, false, true, 255, 0, kSide, kSide)) {
    state.SkipWithError("no document");
    return;
  }
  paper.GetLayer(1)->Store()->FillAll(0xFFFFFFFFu);
  paper.SyncFlowImage(&window.Flow(), 1, true);
  paper.UpdateGradation();  // the options in force; the stops are the bench's own
  paper.Gradation().SetSlotGroup(&stops);
  const TPoint start{0, 0};
  const SPointF end{kSide - 1.0f, kSide - 1.0f};
  const SPointF otherEnd{0.0f, kSide - 1.0f};
  if (again && !paper.GradientFillLayer(&window.Flow(), 1, true, false, TPoint{kSide - 1, 0}, otherEnd)) {
    state.SkipWithError("the first fill failed");
    return;
  }
  for (auto _ : state)
    if (!paper.GradientFillLayer(&window.Flow(), 1, true, false, start, end)) {
      state.SkipWithError("the fill failed");
      break;
    }
  // The fill paints the layer's working picture; the store takes it at the next commit.
  const TMTC& filled = window.Flow().Image();
  std::fprintf(stderr, "gradient fill: %08x at the start, %08x at the middle, %08x at the end\n",
               filled.GetPixel(0, 0), filled.GetPixel(kSide / 2, kSide / 2), filled.GetPixel(kSide - 1, kSide - 1));
  SetPixelRate(state, kPixels);
  ResetPixelWriters();
}
void BM_GradientFillLayer(benchmark::State& state) { GradientFillLayer(state, false); }
void BM_GradientFillLayerAgain(benchmark::State& state) { GradientFillLayer(state, true); }
BENCHMARK(BM_GradientFillLayer)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_GradientFillLayerAgain)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

// The same bytes written as plain rows of one colour each (the rows' colour steps down the
// picture), into a picture made and written once before timing.
void BM_RowFillLayer(benchmark::State& state) {
  TMTC picture(kSide, kSide);
  picture.FillValue(0);
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y) {
      uint32_t* row = picture.Pixel(0, y);
      std::fill(row, row + kSide, 0xFF000000u | static_cast<uint32_t>(y * 255 / kSide) << 8);
    }
    benchmark::DoNotOptimize(picture.Pixel(0, 0));
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}
BENCHMARK(BM_RowFillLayer)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_MergeVisible10", "BM_PixmanOverChain10", 0},
                                     {"BM_Flatten10", "BM_PixmanOverChainOnWhite10", 0},
                                     {"BM_GradientFillLayer", "BM_RowFillLayer", 0},
                                     {"BM_GradientFillLayerAgain", "BM_RowFillLayer", 0}});
  return tf::RunBenchmarks(argc, argv, reporter);
}

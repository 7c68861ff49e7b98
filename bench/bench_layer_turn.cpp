// Quarter turns of layers and adds of large layers under the held one.
//
// Turns: a 4096x4096 layer of distinct opaque pixels, and a 23000x23000 layer with one stroke,
// built by the tile-by-tile turn beside the turn as first written (every tile of the turned
// picture committed, each pixel written, then the store compacted) in the same run; the Layer
// menu's turn of a blank 23000x23000 layer on a 100x100 canvas (the whole command, recorded), its
// time and the memory it takes above the document at its peak.
//
// Adds: 1000 blank 23000x23000 layers added at the bottom of the stack (each under the layer the
// working copy holds) beside 1000 added on top.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "paper/HeadlessWindow.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "raster/BlockVMTC.h"
#include "raster/BlockVMTCRows.h"
#include "raster/Composite.h"
#include "raster/FlatImage.h"

namespace {

using namespace tf;

// The turn as first written: the same placement, the turned picture written into a store whose
// tiles under it were all committed first, then Compact.
std::unique_ptr<CLayerData> WholeStoreTurn(const SSize& canvas, const CLayerData& layer, bool clockwise) {
  const CBlockVMTC* store = layer.Store();
  const int32_t w = canvas.width, h = canvas.height;
  const int32_t w2 = w / 2, h2 = h / 2;
  const int32_t right = store->Width() - layer.offsetX;
  const int32_t bottom = store->Height() - layer.offsetY;
  int32_t ox = clockwise ? (bottom - h) + (h2 - w2) : layer.offsetY + (h2 - w2);
  int32_t oy = clockwise ? layer.offsetX + (w2 - h2) : (right - w) + (w2 - h2);
  TPoint shift{std::max(0, -ox), std::max(0, -oy)};
  ox = std::max(ox, 0);
  oy = std::max(oy, 0);
  const int32_t width = std::max({w, store->Height() + shift.x, w + ox});
  const int32_t height = std::max({h, store->Width() + shift.y, h + oy});
  std::unique_ptr<CLayerData> turned = NewLayerLike(layer, width, height, ox, oy);
  if (!turned || !RotateBlockToBlock(*store, shift, *turned->Store(), clockwise)) return nullptr;
  turned->canvasWidth = w;
  turned->canvasHeight = h;
  turned->Store()->Compact();
  turned->UpdateThumbnail();
  return turned;
}

constexpr int32_t kPainted = 4096;
constexpr int32_t kLarge = 23000;

std::unique_ptr<CLayerData> NewLayer(int32_t side, int32_t canvas) {
  InitCompositeTables();
  auto layer = std::make_unique<CLayerData>(1, false);
  if (!layer->Init(side, side, 0)) return nullptr;
  layer->canvasWidth = canvas;
  layer->canvasHeight = canvas;
  return layer;
}

const CLayerData& PaintedLayer() {
  static std::unique_ptr<CLayerData> layer = [] {
    auto l = NewLayer(kPainted, kPainted);
    TMTC flat(kPainted, kPainted);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int32_t y = 0; y < kPainted; ++y)
      for (int32_t x = 0; x < kPainted; ++x)
        *flat.Pixel(x, y) = static_cast<uint32_t>(XorShift64(s) >> 16) | 0xFF000000u;
    l->Store()->CopyAllFromImage(flat, 0, 0, 255);
    return l;
  }();
  return *layer;
}

// A 23000x23000 layer on a 100x100 canvas with one stroke across a few hundred pixels.
const CLayerData& StrokeLayer() {
  static std::unique_ptr<CLayerData> layer = [] {
    auto l = NewLayer(kLarge, 100);
    uint64_t seed = 77;
    PaintWalkStroke(*l->Store(), 600, seed, 0x3060A0, 6, 400);
    return l;
  }();
  return *layer;
}

template <class Turn>
void RunTurn(benchmark::State& state, const CLayerData& layer, Turn turn) {
  bool clockwise = true;
  int32_t committed = 0;
  for (auto _ : state) {
    std::unique_ptr<CLayerData> turned = turn(SSize{layer.canvasWidth, layer.canvasHeight}, layer, clockwise);
    if (!turned) state.SkipWithError("the turn failed");
    if (turned) committed = turned->Store()->CommittedTileCount();
    clockwise = !clockwise;
    benchmark::DoNotOptimize(turned);
  }
  SetPixelRate(state, static_cast<double>(layer.StoreWidth()) * layer.StoreHeight());
  state.counters["tiles committed"] = committed;
}

void BM_TurnPainted4096(benchmark::State& state) { RunTurn(state, PaintedLayer(), MakeRotated90Layer); }
void BM_WholeStoreTurnPainted4096(benchmark::State& state) { RunTurn(state, PaintedLayer(), WholeStoreTurn); }
void BM_TurnOneStroke23000(benchmark::State& state) { RunTurn(state, StrokeLayer(), MakeRotated90Layer); }
void BM_WholeStoreTurnOneStroke23000(benchmark::State& state) { RunTurn(state, StrokeLayer(), WholeStoreTurn); }
BENCHMARK(BM_TurnPainted4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStoreTurnPainted4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnOneStroke23000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStoreTurnOneStroke23000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The Layer menu's turn (recorded, with its undo step and working copy) of a blank layer of
// 23000x23000 over the background of a 100x100 document; each turn is undone untimed.
void BM_LayerMenuTurnBlank23000(benchmark::State& state) {
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  paper.NewDocument("bench", &window.Flow(), false, false, 72, 100, 100);
  paper.AddLayer(&window.Flow(), 1, false, true, 255, 0, kLarge, kLarge);
  const int64_t before = ResidentBytes();
  const bool peakKnown = ResetPeakResident();
  bool clockwise = true;
  for (auto _ : state) {
    if (!paper.RotateLayer90(&window.Flow(), 1, true, clockwise)) state.SkipWithError("the turn failed");
    state.PauseTiming();
    SRectWH rect{};
    paper.Undo(&window.Flow(), 1, rect);
    clockwise = !clockwise;
    state.ResumeTiming();
  }
  const int64_t peak = PeakResidentBytes();
  if (peakKnown && peak > 0 && before > 0)
    state.counters["peak MB above"] = static_cast<double>(peak - before) / (1 << 20);
}
BENCHMARK(BM_LayerMenuTurnBlank23000)->Unit(benchmark::kMillisecond);

// 1000 adds of a blank 23000x23000 layer to a fresh 100x100 document, each at the bottom of the
// stack or on top.
void AddLayers(benchmark::State& state, bool bottom) {
  double seconds = 0;
  int64_t adds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<HeadlessDocumentWindow>();
    TPaper& paper = window->Paper();
    paper.NewDocument("bench", &window->Flow(), false, false, 72, 100, 100);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
      if (!paper.AddLayer(&window->Flow(), bottom ? 0 : paper.GetLayerCount(), true, true, 255, 0, kLarge, kLarge))
        state.SkipWithError("an add failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    adds += 1000;
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  if (adds > 0) state.counters["ms an add"] = 1000.0 * seconds / static_cast<double>(adds);
}
void BM_AddLayersAtTheBottom1000(benchmark::State& state) { AddLayers(state, true); }
void BM_AddLayersOnTop1000(benchmark::State& state) { AddLayers(state, false); }
BENCHMARK(BM_AddLayersAtTheBottom1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddLayersOnTop1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_TurnPainted4096", "BM_WholeStoreTurnPainted4096", 0},
                                     {"BM_TurnOneStroke23000", "BM_WholeStoreTurnOneStroke23000", 0},
                                     {"BM_AddLayersAtTheBottom1000", "BM_AddLayersOnTop1000", 2}});
  return tf::RunBenchmarks(argc, argv, reporter);
}

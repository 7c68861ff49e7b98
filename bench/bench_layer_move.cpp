// Moves that grow a layer: a 1000x1000 painted layer of a 1000x1000 document moved far off the
// canvas and back (the Layer menu's move, recorded, with its undo step and working copy), each
// move's time and the memory the process takes above the document at its peak.
//
// The grown store is mostly blank: a move should cost what its painted tiles cost, not what the
// grown store's area would. Peers in the same run: the same move of a layer that does not grow
// (by 10 px and back), and the far move followed by what the move did before, the whole grown
// store copied into the working copy (every blank tile's fill written).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"

namespace {

using namespace tf;

constexpr int32_t kSide = 1000;

// A document of kSide x kSide whose layer 1 is painted in full (distinct opaque pixels).
void MakeDocument(HeadlessDocumentWindow& window) {
  InitCompositeTables();
  TPaper& paper = window.Paper();
  paper.NewDocument("bench", &window.Flow(), false, false, 72, kSide, kSide);
  paper.AddLayer(&window.Flow(), 1, false, true, 255, 0, kSide, kSide);
  CBlockVMTC& store = *paper.GetLayer(1)->Store();
  uint64_t s = 0x9E3779B97F4A7C15ull;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      store.SetPixel(x, y, static_cast<uint32_t>(XorShift64(s) >> 16) | 0xFF000000u);
  paper.SelectLayer(&window.Flow(), 1);
}

// The whole store of layer 1 copied into the working copy, as a move read it back before.
void ReadBackWhole(HeadlessDocumentWindow& window) {
  CBlockVMTC& store = *window.Paper().GetLayer(1)->Store();
  TPoint dest{0, 0};
  SRectWH source{0, 0, store.Width(), store.Height()};
  store.CopyToImage(window.Flow().Image(), dest, source, 255, false);
}

// Every iteration moves layer 1 by (distance, distance) and back, two recorded moves (each
// followed by the whole read-back when asked).
void MoveAndBack(benchmark::State& state, int32_t distance, bool readBackWhole = false) {
  HeadlessDocumentWindow window;
  MakeDocument(window);
  TPaper& paper = window.Paper();
  const int64_t before = ResidentBytes();
  const bool peakKnown = ResetPeakResident();
  int64_t moves = 0;
  for (auto _ : state) {
    if (!paper.OffsetLayer(&window.Flow(), 1, true, distance, distance)) state.SkipWithError("the move failed");
    if (readBackWhole) ReadBackWhole(window);
    if (!paper.OffsetLayer(&window.Flow(), 1, true, -distance, -distance))
      state.SkipWithError("the move back failed");
    if (readBackWhole) ReadBackWhole(window);
    moves += 2;
  }
  const int64_t peak = PeakResidentBytes();
  if (peakKnown && peak > 0 && before > 0)
    state.counters["peak MB above"] = static_cast<double>(peak - before) / (1 << 20);
  state.counters["moves"] = static_cast<double>(moves);
  const CLayerData* layer = paper.GetLayer(1);
  state.counters["store side"] = layer != nullptr ? layer->StoreWidth() : 0;
}

void BM_MoveNear10(benchmark::State& state) { MoveAndBack(state, 10); }
void BM_MoveFar10000(benchmark::State& state) { MoveAndBack(state, 10000); }
void BM_MoveFar22168(benchmark::State& state) { MoveAndBack(state, 22168); }
void BM_MoveFar10000ReadBackWhole(benchmark::State& state) { MoveAndBack(state, 10000, true); }
void BM_MoveFar22168ReadBackWhole(benchmark::State& state) { MoveAndBack(state, 22168, true); }
BENCHMARK(BM_MoveNear10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFar10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MoveFar22168)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MoveFar10000ReadBackWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MoveFar22168ReadBackWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_MoveFar10000", "BM_MoveNear10", 0},
                                     {"BM_MoveFar10000", "BM_MoveFar10000ReadBackWhole", 0},
                                     {"BM_MoveFar22168", "BM_MoveFar22168ReadBackWhole", 0}});
  return tf::RunBenchmarks(argc, argv, reporter);
}

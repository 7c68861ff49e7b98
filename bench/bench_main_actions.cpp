// The main window's Update pass: the 207 actions' Update handlers over the active document window,
// with 20 documents open and the active one holding 10000 layers and a selection, idle and
// playing, beside the floor: the same number of calls to empty handlers, same run. The pass runs
// whenever the event loop is about to wait, so it must stay far below a tablet's 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchDrawOwner.h"
#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "app/MainActions.h"
#include "docwindow/ToolWindow.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"

namespace tf {
namespace {

class BenchSite final : public DrawWindowSite {
 public:
  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(this); }
  SSize ClientSize() const override { return {800, 600}; }
  int32_t ScrollBarThickness(bool) const override { return 16; }
  void SetScrollBar(bool, const SScrollBarGeometry&) override {}
  void SetScrollBarsVisible(bool) override {}
  bool ScrollBarsVisible() const override { return false; }
  int32_t ScrollPosition(bool) const override { return 0; }
  void SetScrollPosition(bool, int32_t) override {}
  void InvalidateClient(const TRect*) override {}
  void PaintNow() override {}
  void SetCursorSlot(int32_t) override {}
  void Beep() override {}
  void SetAutoScrollTimer(bool) override {}
  void SchedulePause(uint32_t) override {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  std::string Caption() const override { return caption_; }
  TPoint ClientOrigin() const override { return {0, 0}; }
  TPoint MousePosition() const override { return {0, 0}; }
  bool IsMinimized() const override { return false; }
  void RestoreMinimized() override {}
  bool IsMaximized() const override { return false; }
  SWindowFrame Frame() const override { return {4, 4, 20}; }
  TRect WindowRect() const override { return {0, 0, 800, 600}; }
  void SetWindowRect(const TRect&) override {}

 private:
  std::string caption_;
};


class BenchHost final : public MainActionHost {
 public:
  TDrawWindow* ActiveWindow() override { return active; }
  int32_t DocumentWindowCount() override { return count; }
  bool AltKeyDown() override { return false; }
  TDrawWindow* active = nullptr;
  int32_t count = 0;
};

struct Fixture {
  Fixture() {
    AppProfile().LoadAll();
    owner = std::make_unique<BenchOwner>();
    for (int32_t i = 0; i < 20; ++i) {
      windows.push_back(std::make_unique<TDrawWindow>(site[i], *owner));
      windows.back()->InitNewDocument("bench", 64, 64, false, 72, 0);
    }
    TDrawWindow& big = *windows.front();
    TPaper& paper = big.Document();
    while (paper.CanAddLayer(3)) paper.AddLayer(big.GetFlowImage(), paper.GetLayerCount(), false, true, 255, 3, 64, 64);
    paper.SelectRect(big.GetFlowImage(), paper.GetActiveLayerIndex(), false, 0, {4, 4}, {40, 40});
    paper.selectionEnabled = 1;
    host.active = &big;
    host.count = 20;
    actions = std::make_unique<CMainActions>(host);
  }
  BenchSite site[20];
  std::unique_ptr<BenchOwner> owner;
  std::vector<std::unique_ptr<TDrawWindow>> windows;
  BenchHost host;
  std::unique_ptr<CMainActions> actions;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_UpdatePassIdle(benchmark::State& state) {
  Fixture& f = Shared();
  if (getenv("TF_BENCH_PER_ACTION") != nullptr) {
    for (int32_t i = 0; i < kActionCount; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < 200; ++k) f.actions->Update(static_cast<ActionId>(i));
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 200;
      if (us > 0.5) std::printf("%s %.2f us\n", ActionRow(static_cast<ActionId>(i)).name, us);
    }
  }
  f.windows.front()->SetPlaying(false);
  state.counters["layers"] = f.windows.front()->Document().GetLayerCount();
  for (auto _ : state) {
    f.actions->UpdateAll();
    benchmark::DoNotOptimize(f.actions->State(kActLyrDup).enabled);
  }
}
BENCHMARK(BM_UpdatePassIdle)->Unit(benchmark::kMicrosecond);

void BM_UpdatePassPlaying(benchmark::State& state) {
  Fixture& f = Shared();
  f.windows.front()->SetPlaying(true);
  for (auto _ : state) {
    f.actions->UpdateAll();
    benchmark::DoNotOptimize(f.actions->State(kActLyrDup).enabled);
  }
  f.windows.front()->SetPlaying(false);
}
BENCHMARK(BM_UpdatePassPlaying)->Unit(benchmark::kMicrosecond);

// The worst case: a command ran before every pass, so the layer walks are done again each time.
void BM_UpdatePassAfterACommand(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.actions->RunExecute(kActImgDPI);  // an empty command: the facts are stale after it
    f.actions->UpdateAll();
    benchmark::DoNotOptimize(f.actions->State(kActLyrDup).enabled);
  }
}
BENCHMARK(BM_UpdatePassAfterACommand)->Unit(benchmark::kMicrosecond);

// The floor: as many handler calls, each empty.
void BM_UpdatePassEmptyHandlers(benchmark::State& state) {
  Fixture& f = Shared();
  BenchHost none;
  CMainActions empty(none);
  for (int32_t i = 0; i < kActionCount; ++i) empty.SetUpdateHandler(static_cast<ActionId>(i), [](SActionState&) {});
  (void)f;
  for (auto _ : state) {
    empty.UpdateAll();
    benchmark::DoNotOptimize(empty.State(kActLyrDup).enabled);
  }
}
BENCHMARK(BM_UpdatePassEmptyHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tf

BENCHMARK_MAIN();

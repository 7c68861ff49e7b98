// The tool window (Qt, offscreen): a tool switch by key (G, then A) up to the options pane rebuilt
// and the pen set up, beside SetupPen alone; one step of a radius-label drag up to the renderer set
// up, beside the renderer's SetNibShape and SetPenShape alone; the tool window made and its five
// saved forms restored, beside the same forms and panes made bare. Percentiles are printed after
// the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/PaneLayout.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "toolwindow/qt/ToolForm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Acts as the owner for both the tool window and the dock manager: it gives no main pen renderer
// and no active child, reports a document area of 1200 x 780 at the origin, and flips the stroke
// engine between 2 and 1.
struct Owner : tf::ToolWindowOwner, tf::DockFloatOwner {
  QWidget window;
  // The manager is built with this owner and keeps it as its owner, so the benchmarks reset it
  // before the owner goes out of scope and then deliver the deferred deletes.
  std::unique_ptr<tf::TDockFloatManager> manager = std::make_unique<tf::TDockFloatManager>(this);
  int32_t engine = 2;
  tf::CPenRender* MainPenRender() override { return nullptr; }
  tf::MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return engine; }
  void ToggleStrokeEngine() override { engine = engine == 2 ? 1 : 2; }
  tf::TDockFloatManager* FloatManager() override { return manager.get(); }
  QWidget* DockOwnerWindow() override { return &window; }
  bool DockOwnerDocumentArea(tf::TRect& r) override {
    r = tf::TRect{0, 0, 1200, 780};
    return true;
  }
  bool DockOwnerAnswer(tf::SDockMessage&) override { return false; }
  void DockOwnerFocus() override {}
};

// A cursor-file loader that answers false for every name it is given.
tf::CursorFileLoader NoFile() {
  return [](const std::string&) { return false; };
}

// Holds one tool window with its owner, plus a pen renderer bound to the tool window's stroke.
// Label drag is switched on in the profile before the tool window is built.
struct World {
  Owner owner;
  std::unique_ptr<tf::TToolForm> tool;
  std::unique_ptr<tf::CPenRender> render;
  World() {
    tf::AppProfile().EnbLabelDrag = true;
    tool = std::make_unique<tf::TToolForm>(owner, NoFile());
    tool->ResetPosition();
    render = std::make_unique<tf::CPenRender>(&tool->GetStroke());
  }
};

// Made on first use and never deleted. The same tool window therefore serves every benchmark and
// the percentile runs in main, and nothing destroys it after main's QApplication is gone.
World& TheWorld() {
  static World* world = new World;
  return *world;
}

// One iteration is two tool changes, each followed by pen setup, so one switch costs about half
// the reported time.
void SwitchTwice(World& w) {
  w.tool->HandleToolKey('G', 0);
  w.tool->SetupPen(nullptr, *w.render);
  w.tool->HandleToolKey('A', 0);
  w.tool->SetupPen(nullptr, *w.render);
}

void BM_SetupPenAlone(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) w.tool->SetupPen(nullptr, *w.render);
}

// Two switches per iteration (G then A).
void BM_ToolSwitchByKey(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) SwitchTwice(w);
}

// Selects tool A and reads its nib shape once, outside the loop, so only the renderer's two
// setters are timed.
void BM_RendererNibAlone(benchmark::State& state) {
  World& w = TheWorld();
  w.tool->HandleToolKey('A', 0);
  tf::SNibShape shape;
  w.tool->GetPaintParam()->GetNibShape(shape);
  for (auto _ : state) {
    w.render->SetNibShape(shape);
    w.render->SetPenShape(w.tool->GetPenShape(), false, false, false);
  }
}

void BM_RadiusDragStep(benchmark::State& state) {
  World& w = TheWorld();
  w.tool->HandleToolKey('A', 0);
  float p = 0.2f;
  for (auto _ : state) {
    // The drag value climbs in steps of 0.01 and wraps back to 0.2 once it passes 0.7 (0.2, 0.21 …
    // 0.71, 0.2). This keeps the label drag sweeping a band instead of settling at one end.
    p = p > 0.7f ? 0.2f : p + 0.01f;
    w.tool->Core().LabelDrag(5, p);
    w.tool->SetupPen(nullptr, *w.render);
  }
}

// A saved arrangement of five forms.
const tf::CAppProfile& SavedLayout() {
  // Built once and kept for every restore. A tool window is reset to its default position, its
  // settings are saved into a new profile, and then the window is destroyed and its deferred
  // deletes are delivered.
  static tf::CAppProfile* profile = [] {
    Owner owner;
    auto tool = std::make_unique<tf::TToolForm>(owner, NoFile());
    tool->ResetPosition();
    auto* p = new tf::CAppProfile;
    tool->SaveSettings(*p);
    tool.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return p;
  }();
  return *profile;
}

// The floor for the restore: ten bare dock views, one empty float form, and five forms with two
// views docked in each (views 0 to 9 in order), each laid out and shown.
void BM_BareForms(benchmark::State& state) {
  for (auto _ : state) {
    Owner owner;
    std::vector<std::unique_ptr<tf::TCustomDockView>> views;
    for (int i = 0; i < 10; ++i) views.push_back(std::make_unique<tf::TCustomDockView>());
    auto* tool = owner.manager->CreateFloatForm();
    tool->show();
    int v = 0;
    for (int f = 0; f < 5; ++f) {
      tf::TDockFloatForm* form = owner.manager->CreateFloatForm();
      for (int k = 0; k < 2; ++k) form->DockView(0, views[static_cast<size_t>(v++)].get());
      form->LayoutSite(true);
      form->show();
    }
    // The manager goes before the views are cleared, and the deferred deletes are sent inside the
    // timed loop, so each iteration pays for its own teardown.
    owner.manager.reset();
    views.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void BM_CreateAndRestore(benchmark::State& state) {
  const tf::CAppProfile& saved = SavedLayout();
  for (auto _ : state) {
    Owner owner;
    auto tool = std::make_unique<tf::TToolForm>(owner, NoFile());
    tool->RestoreLayout(saved);
    benchmark::DoNotOptimize(tool.get());
    tool.reset();
    owner.manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

BENCHMARK(BM_SetupPenAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolSwitchByKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererNibAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadiusDragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareForms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndRestore)->Unit(benchmark::kMillisecond);

// Times n calls with a steady clock, in microseconds, and sorts them. p50 is the sample at n/2 and
// p99 the sample at n*99/100, e.g. index 1000 and 1980 for n = 2000. The code requires n > 0.
template <class F>
void Percentiles(const char* what, int n, F f) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  std::printf("%-40s p50 %8.1f us  p99 %8.1f us\n", what, us[us.size() / 2], us[us.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used unless the environment already names one, and the QApplication
  // must exist before any widget is made.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The percentile runs reuse the world left by the benchmarks, so its last tool and pen state
  // carry over.
  World& w = TheWorld();
  Percentiles("SetupPen alone", 2000, [&] { w.tool->SetupPen(nullptr, *w.render); });
  bool g = false;
  Percentiles("tool switch by key (G or A) + pen", 2000, [&] {
    w.tool->HandleToolKey((g = !g) ? 'G' : 'A', 0);
    w.tool->SetupPen(nullptr, *w.render);
  });
  // Settles on tool A before reading its nib shape, as BM_RendererNibAlone does.
  w.tool->HandleToolKey('A', 0);
  tf::SNibShape shape;
  w.tool->GetPaintParam()->GetNibShape(shape);
  Percentiles("renderer SetNibShape + SetPenShape", 2000, [&] {
    w.render->SetNibShape(shape);
    w.render->SetPenShape(w.tool->GetPenShape(), false, false, false);
  });
  float p = 0.2f;
  Percentiles("radius-label drag step + pen", 2000, [&] {
    p = p > 0.7f ? 0.2f : p + 0.01f;
    w.tool->Core().LabelDrag(5, p);
    w.tool->SetupPen(nullptr, *w.render);
  });
  return 0;
}

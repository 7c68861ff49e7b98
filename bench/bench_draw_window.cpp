// The document window on a 4096 x 4096 document of 20 painted layers, a 30-pixel pencil:
//  - input to pixels: a mouse move (1 kHz pointer, left button held) sent to the window until its
//    back buffer holds the dab and the window is painted, as p50 and p99 per event, beside the
//    document's own StrokeToMngr with the recompose of that rectangle (the floor), same run;
//  - view repaint rate, 1920 x 1080 client: scrolling by 16 pixels at 100 %, at 25 % smoothed, at
//    400 % and turned by 30 degrees, beside QPainter::drawImage of a client-sized picture.
// The platform is the environment's (QT_QPA_PLATFORM=offscreen unless set).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "DrawWindowBench.h"
#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "document/LayerData.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/HeadlessWindow.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

struct Fixture {
  Fixture() {
    owner = std::make_unique<BenchOwner>();
    owner->tool->SetNibSize(30.0f);
    owner->tool->SetNibSize(30.0f);
    widget = std::make_unique<DrawWindowWidget>(*owner);
    widget->resize(1024, 768);
    widget->show();
    QApplication::processEvents();
    TDrawWindow& w = widget->Core();
    w.InitNewDocument("bench", kSide, kSide, false, 72, 0);
    PaintLayers(w.Document(), &w.Flow());
    owner->tool->SetDrawWindow(&w);
    owner->tool->ApplyTool();
    w.SetZoomRatio(1, 1, false);
    QApplication::processEvents();
  }
  std::unique_ptr<BenchOwner> owner;
  std::unique_ptr<DrawWindowWidget> widget;
};

// The fixture's widgets must go while the QApplication still exists: main drops it at the end.
std::unique_ptr<Fixture>& SharedSlot() {
  static std::unique_ptr<Fixture> fixture;
  return fixture;
}
Fixture& Shared() {
  if (!SharedSlot()) SharedSlot() = std::make_unique<Fixture>();
  return *SharedSlot();
}

// A point of the 1 kHz pointer path: a wandering circle around the client's middle.
QPoint PathPoint(int32_t i) {
  const double t = i * 0.004;
  return QPoint(512 + static_cast<int>(300 * std::cos(t) + 40 * std::sin(7 * t)),
                384 + static_cast<int>(250 * std::sin(t * 1.3)));
}

void BM_InputToPixels(benchmark::State& state) {
  Fixture& f = Shared();
  DrawWindowWidget& w = *f.widget;
  std::vector<double> ms;
  int32_t i = 0;
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  };
  send(QEvent::MouseButtonPress, PathPoint(i++), Qt::LeftButton, Qt::LeftButton);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    send(QEvent::MouseMove, PathPoint(i++), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();  // the paint of the dab's rectangle
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (i % 500 == 0) {
      state.PauseTiming();
      send(QEvent::MouseButtonRelease, PathPoint(i), Qt::LeftButton, Qt::NoButton);
      send(QEvent::MouseButtonPress, PathPoint(i++), Qt::LeftButton, Qt::LeftButton);
      state.ResumeTiming();
    }
  }
  send(QEvent::MouseButtonRelease, PathPoint(i), Qt::LeftButton, Qt::NoButton);
  Percentiles(state, ms);
}

// The floor: the same points straight into the document (its stroke road and the recompose of the
// rectangle), without a window to paint.
void BM_DocumentStrokeFloor(benchmark::State& state) {
  Fixture& f = Shared();
  TDrawWindow& w = f.widget->Core();
  TPaper& paper = w.Document();
  TStroke& stroke = f.owner->tool->GetStroke();
  std::vector<double> ms;
  int32_t i = 0;
  auto canvas = [&](int32_t k) {
    float x = 0, y = 0;
    const QPoint p = PathPoint(k);
    w.ClientToCanvasF(static_cast<float>(p.x()), static_cast<float>(p.y()), x, y);
    return std::pair{x, y};
  };
  auto begin = [&] {
    auto [x, y] = canvas(i++);
    paper.BeginStrokeMngr(&w.Flow(), stroke, true, x, y, 1.0f);
  };
  auto end = [&] {
    SRectWH rect{};
    paper.EndStrokeMngr(&w.Flow(), stroke, true, rect, 0);
  };
  begin();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto [x, y] = canvas(i++);
    paper.StrokeToMngr(&w.Flow(), stroke, true, 0, x, y, 1.0f);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (i % 500 == 0) {
      state.PauseTiming();
      end();
      begin();
      state.ResumeTiming();
    }
  }
  end();
  Percentiles(state, ms);
}

// ---- repaint rate ----

void ViewCase(benchmark::State& state, int32_t numerator, int32_t denominator, bool smooth, float degrees) {
  Fixture& f = Shared();
  DrawWindowWidget& w = *f.widget;
  TDrawWindow& core = w.Core();
  w.resize(1920, 1080);
  QApplication::processEvents();
  core.SetViewRotation(true, 0.0f);
  core.SetZoomAntialias(smooth);
  core.SetZoomRatio(numerator, denominator, false);
  if (degrees != 0.0f) core.SetViewRotation(true, degrees);
  int32_t step = 0;
  for (auto _ : state) {
    const int32_t d = (step++ / 8) % 2 == 0 ? 16 : -16;
    core.ScrollBy(d, d / 2);  // renders and repaints at once
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  core.SetViewRotation(true, 0.0f);
  core.SetZoomAntialias(false);
}

void BM_Scroll100(benchmark::State& state) { ViewCase(state, 1, 1, false, 0.0f); }
void BM_Scroll25Smoothed(benchmark::State& state) { ViewCase(state, 1, 4, true, 0.0f); }
void BM_Scroll400(benchmark::State& state) { ViewCase(state, 4, 1, false, 0.0f); }
void BM_ScrollTurned30(benchmark::State& state) { ViewCase(state, 1, 1, false, 30.0f); }

BENCHMARK(BM_InputToPixels)->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_DocumentStrokeFloor)->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_Scroll100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Scroll25Smoothed)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Scroll400)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScrollTurned30)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawImageFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// After the table: the input p50 and p99 against the floor's, and each view's frame rate against
// the drawImage floor's.
class DrawWindowReporter final : public CounterReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto v = [this](const std::string& k) { return Value(k); };
    for (const char* q : {"p50_ms", "p99_ms"}) {
      const double work = v(std::string("BM_InputToPixels.") + q), floor = v(std::string("BM_DocumentStrokeFloor.") + q);
      if (work > 0 && floor > 0)
        std::printf("input to pixels %s: %.3f ms, floor %.3f ms, ratio %.2f (goal: p99 under 8 ms, within 1.3x)\n", q,
                    work, floor, work / floor);
    }
    const double floorFps = v("BM_DrawImageFloor.fps");
    for (const char* name : {"BM_Scroll100", "BM_Scroll25Smoothed", "BM_Scroll400", "BM_ScrollTurned30"}) {
      const double fps = v(std::string(name) + ".fps");
      if (fps > 0 && floorFps > 0)
        std::printf("%-22s %7.1f frames/s, drawImage floor %7.1f, ratio %.2f (goal: at least 60)\n", name, fps,
                    floorFps, fps / floorFps);
    }
  }
};

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  tf::InstallUiHosts();
  tf::AppProfile().LoadAll();
  tf::AppProfile().useAutoScroll = false;
  tf::AppProfile().BrushGhost = false;
  tf::DrawWindowReporter reporter;
  const int result = tf::RunBenchmarks(argc, argv, reporter);
  tf::SharedSlot().reset();
  return result;
}

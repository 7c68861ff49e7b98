// The move and shape tools in the document window, 4096 x 4096 document of 20 painted layers, the
// 10th active (with a soft 800 x 600 shape in the middle of the view besides its stroke), client
// 1920 x 1080:
//  - layer move: a mouse move of the drag to the repainted back buffer (the moved layers composed
//    over the backdrop of the layers below), p50 and p99 per event at 100 % and 25 %, beside a
//    full compose of the visible rectangle (the peer, same run). Goal: 3x faster or more, p99
//    under 16 ms.
//  - rubber band: the repaint rate while a polygon of 2000 vertices collects (the pointer moving
//    with no button held), beside QPainter::drawImage of a client-sized picture (the floor). Goal:
//    60 frames a second or more, within 1.3x of the floor.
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
#include <map>
#include <memory>
#include <vector>

#include "DrawWindowBench.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

constexpr int32_t kLayerMoveMode = 21;
constexpr int32_t kPolygonMode = 5;

struct Fixture {
  Fixture() {
    owner = std::make_unique<BenchOwner>();
    widget = std::make_unique<DrawWindowWidget>(*owner);
    widget->resize(1920, 1080);
    widget->show();
    QApplication::processEvents();
    TDrawWindow& w = widget->Core();
    w.InitNewDocument("bench", kSide, kSide, false, 72, 0);
    PaintLayers(w.Document(), &w.Flow());
    w.Document().SetActiveLayer(&w.Flow(), 9);
    owner->tool->SetDrawWindow(&w);
    owner->tool->ApplyTool();
    // A new document sizes its window to the main window's client area, which this owner has not.
    widget->resize(1920, 1080);
    QApplication::processEvents();
    // What is moved lies in the view: a soft 800 x 600 shape on the active layer, in the middle
    // of what the window shows at 100 %.
    w.SetZoomRatio(1, 1, false);
    QApplication::processEvents();
    w.UpdateVisibleRect();
    const TRect view = w.VisibleCanvasRect();
    PaintSoftShape(*w.Document().GetLayer(9)->Store(), (view.left + view.right) / 2, (view.top + view.bottom) / 2,
                   400, 300, 0x3060A0u);
    w.Document().RedrawAll(false);
  }
  // An ellipse of radii (rx, ry) about (cx, cy), opaque inside and fading over its outer fifth.
  static void PaintSoftShape(CBlockVMTC& store, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour) {
    for (int32_t y = cy - ry; y <= cy + ry; ++y)
      for (int32_t x = cx - rx; x <= cx + rx; ++x) {
        const double u = double(x - cx) / rx, v = double(y - cy) / ry, d = std::sqrt(u * u + v * v);
        if (d > 1.0 || x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
        const uint32_t alpha = d < 0.8 ? 255u : uint32_t(255 * (1.0 - d) / 0.2);
        store.SetPixel(x, y, (colour & 0xFFFFFF) | alpha << 24);
      }
  }
  void Mode(int32_t mode) {
    owner->tool->SetToolMode(mode, false);
    widget->Core().SelectToolHandler(false);
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &e);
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

// A drag path around the client's middle.
QPoint DragPoint(int32_t i) {
  const double t = i * 0.01;
  return QPoint(960 + static_cast<int>(200 * std::cos(t)), 540 + static_cast<int>(150 * std::sin(t * 1.7)));
}

void ZoomTo(int32_t denominator) {
  Fixture& f = Shared();
  f.widget->Core().SetZoomRatio(1, denominator, false);
  QApplication::processEvents();
}

void LayerMove(benchmark::State& state, int32_t denominator) {
  Fixture& f = Shared();
  ZoomTo(denominator);
  f.Mode(kLayerMoveMode);
  std::vector<double> ms;
  int32_t i = 0;
  f.Send(QEvent::MouseButtonPress, DragPoint(i++), Qt::LeftButton, Qt::LeftButton);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.Send(QEvent::MouseMove, DragPoint(i++), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Escape ends the drag unrecorded, so that every case starts from the same document.
  f.widget->Core().KeyDown(kKeyEscape, false, 0);
  f.Send(QEvent::MouseButtonRelease, DragPoint(i), Qt::LeftButton, Qt::NoButton);
  Percentiles(state, ms);
}

// The peer: the visible rectangle composed whole, as the drag did without its backdrop.
void FullCompose(benchmark::State& state, int32_t denominator) {
  Fixture& f = Shared();
  ZoomTo(denominator);
  TDrawWindow& w = f.widget->Core();
  w.UpdateVisibleRect();
  SRectWH rect{};
  BoundsToRect(w.VisibleCanvasRect(), rect);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    w.Document().ComposeRect(rect, true);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Percentiles(state, ms);
}

void BM_LayerMove100(benchmark::State& state) { LayerMove(state, 1); }
void BM_LayerMove25(benchmark::State& state) { LayerMove(state, 4); }
void BM_FullCompose100_Peer(benchmark::State& state) { FullCompose(state, 1); }
void BM_FullCompose25_Peer(benchmark::State& state) { FullCompose(state, 4); }

void BM_RubberBand2000(benchmark::State& state) {
  Fixture& f = Shared();
  ZoomTo(4);
  f.Mode(kPolygonMode);
  // 2000 vertices, each a click.
  for (int32_t i = 0; i < 2000; ++i) {
    const QPoint p(200 + (i * 37) % 1500, 100 + (i * 53) % 850);
    f.Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    f.Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  QApplication::processEvents();
  int32_t i = 0;
  for (auto _ : state) {
    f.Send(QEvent::MouseMove, DragPoint(i++), Qt::NoButton, Qt::NoButton);
    f.widget->repaint();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  f.widget->Core().KeyDown(kKeyEscape, false, 0);
}

BENCHMARK(BM_LayerMove100)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FullCompose100_Peer)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_LayerMove25)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FullCompose25_Peer)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RubberBand2000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawImageFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class ToolsReporter final : public CounterReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto v = [this](const std::string& k) { return Value(k); };
    for (const char* zoom : {"100", "25"}) {
      for (const char* q : {"p50_ms", "p99_ms"}) {
        const double move = v(std::string("BM_LayerMove") + zoom + "." + q);
        const double full = v(std::string("BM_FullCompose") + zoom + "_Peer." + q);
        if (move > 0 && full > 0)
          std::printf("layer move at %s %%, %s: %.2f ms, full compose %.2f ms: %.2fx faster (goal >= 3, p99 < 16 ms)\n",
                      zoom, q, move, full, full / move);
      }
    }
    const double band = v("BM_RubberBand2000.fps"), floor = v("BM_DrawImageFloor.fps");
    if (band > 0 && floor > 0)
      std::printf("rubber band of 2000 vertices: %.1f frames/s, drawImage floor %.1f: %.2fx the floor's time (goal >= 60 "
                  "fps, within 1.3x)\n",
                  band, floor, floor / band);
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
  tf::ToolsReporter reporter;
  const int result = tf::RunBenchmarks(argc, argv, reporter);
  tf::SharedSlot().reset();
  return result;
}

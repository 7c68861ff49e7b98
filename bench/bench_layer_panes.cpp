// The layer pane over a large document: 200 layers of 2048 x 2048 in 20 folders (a tenth painted),
// the pane 210 x 800 in the large list style. One wheel row, one click and one drag-over step with
// the drop marker, each with a synchronous repaint, p50 and p99 in microseconds, beside a
// QListView of 200 41 x 41 icons with names doing the same (same run). A style switch that
// rebuilds the 200 thumbnails beside the layers' own thumbnail updates, and dropping a 20-layer
// folder to the repainted list beside the document's group move alone.
// The platform is the environment's (QT_QPA_PLATFORM=offscreen when unset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchDrawOwner.h"
#include "BenchSupport.h"
#include "QListViewPeer.h"
#include "program/AppProfile.h"
#include "document/LayerData.h"
#include "toolwindow/qt/LayerPane.h"
#include "paper/HeadlessWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kSide = 2048;
constexpr int32_t kLayers = 200;

// Holds "<name>.p50" and "<name>.p99" for every benchmark that reported. main reads it after all
// runs, and a key never set reads as 0 through operator[].
std::map<std::string, double> g_counters;

// Sorts the samples in place. p50 is the upper median, and p99 is at index min(n-1, n*99/100): for
// 400 samples that is index 396, and for 50 samples min(49, 49) = 49.
void Report(benchmark::State& state, const char* name, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  const double p50 = us[us.size() / 2];
  const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  g_counters[std::string(name) + ".p50"] = p50;
  g_counters[std::string(name) + ".p99"] = p99;
}

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// Folder sizes (row included): one of 20, seventeen of 10, two of 5: 20 folders, 200 layers.
std::vector<int32_t> FolderSizes() {
  // The sizes add up to 20 + 170 + 10 = 200 = kLayers; the constructor lays them out as
  // consecutive runs of layers.
  std::vector<int32_t> sizes{20};
  for (int32_t i = 0; i < 17; ++i) sizes.push_back(10);
  sizes.push_back(5);
  sizes.push_back(5);
  return sizes;
}

// The document and the pane, made once for every benchmark (the document is large).
struct Fixture {
  tf::BenchOwner owner;
  tf::HeadlessDocumentWindow window;
  tf::CAppProfile profile;
  tf::PaneContext context{nullptr, nullptr, &profile, {}, {}};
  std::unique_ptr<QWidget> top;
  QWidget* pane = nullptr;
  std::unique_ptr<tf::LayerPaneContent> layers;

  Fixture() {
    tf::TPaper& paper = window.Paper();
    paper.NewDocument("bench", &window.Flow(), false, false, 72, kSide, kSide);
    // Layers are added at the end until the count reaches kLayers, whatever number the new
    // document starts with.
    while (paper.GetLayerCount() < kLayers)
      paper.AddLayer(&window.Flow(), paper.GetLayerCount(), false, true, 255, 0, kSide, kSide);
    int32_t index = 0;
    for (int32_t size : FolderSizes()) {
      // The first layer of each run gets depth 0 and the rest get depth 1. The first folder is
      // therefore layers 0-19, the next 20-29, and so on.
      for (int32_t k = 0; k < size; ++k) paper.GetLayer(index + k)->SetGroupDepth(k == 0 ? 0 : 1);
      index += size;
    }
    uint64_t seed = 0x1a7e5;
    // Every tenth layer is painted (0, 10, ..., 190: 20 layers), and each one's colour steps by
    // 0x010203 times its index.
    for (int32_t i = 0; i < kLayers; i += 10)
      tf::PaintWalkStroke(*paper.GetLayer(i)->Store(), kSide, seed, 0x3060C0u + 0x010203u * uint32_t(i), 20, 1500);
    // The thumbnails are brought up to date before the pane binds the document.
    for (int32_t i = 0; i < kLayers; ++i) paper.GetLayer(i)->UpdateThumbnail();
    top = std::make_unique<QWidget>();
    top->resize(230, 820);
    // Owned by top through its Qt parent and inset 5 px. It is freed with top, so no separate
    // delete is needed.
    pane = new QWidget(top.get());
    pane->setGeometry(5, 5, 210, 800);
    layers = std::make_unique<tf::LayerPaneContent>(pane, context);
    layers->PaneResized(210, 800);
    layers->BindDocument(&window, &paper);
    List().SetDisplayStyle(tf::kStyleListLarge);
    top->show();
    // Handles the events of the first show here, so that none of them lands in a benchmark's first
    // timed sample.
    QApplication::processEvents();
  }
  tf::CLayerListCore& List() { return layers->List()->Layers(); }
};

Fixture& Shared() {
  // Never deleted. The first benchmark to call this builds it, and from then on its scroll
  // position, selection, style and layer order carry over from one benchmark to the next in run
  // order.
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_LayerPaneWheelRow(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<double> us = tf::bench::WheelRows(state, f.layers->List());
  Report(state, "LayerWheel", us);
}
BENCHMARK(BM_LayerPaneWheelRow)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_LayerPaneClick(benchmark::State& state) {
  Fixture& f = Shared();
  tf::CLayerListCore& list = f.List();
  std::vector<double> us;
  int32_t k = 0;
  for (auto _ : state) {
    const tf::TRect c = list.ContentRect();
    // x is 80 px in from the left, and y cycles through 8 rows 40 px apart starting 12 px below
    // the top: k=0 gives top+12, k=7 gives top+292, and k=8 wraps back to top+12.
    const int32_t x = c.left + 80, y = c.top + 12 + (k++ % 8) * 40;
    const auto t0 = Clock::now();
    list.MouseDown(x, y, 0);
    list.MouseUp();
    f.layers->List()->repaint();
    us.push_back(Since(t0));
  }
  Report(state, "LayerClick", us);
}
BENCHMARK(BM_LayerPaneClick)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_LayerPaneDragOverStep(benchmark::State& state) {
  Fixture& f = Shared();
  tf::CLayerListCore& list = f.List();
  const tf::TRect c = list.ContentRect();
  // The drag enters once before the loop and leaves after it, so each timed sample is a move step
  // only.
  list.DragOver(&list, tf::TPoint{c.left + 80, c.top + 10}, tf::kDragEnter);
  std::vector<double> us;
  int32_t k = 0;
  for (auto _ : state) {
    // y moves 7 px per step and wraps inside the content height less 20. max(1, ...) keeps the
    // modulo from dividing by zero when the content is 20 px tall or less.
    const tf::TPoint at{c.left + 80, c.top + 10 + (k++ * 7) % std::max(1, c.bottom - c.top - 20)};
    const auto t0 = Clock::now();
    list.DragOver(&list, at, tf::kDragMove);
    f.layers->List()->repaint();
    us.push_back(Since(t0));
  }
  list.DragOver(&list, tf::TPoint{c.left + 80, c.top + 10}, tf::kDragLeave);
  Report(state, "LayerDragOver", us);
}
BENCHMARK(BM_LayerPaneDragOverStep)->Unit(benchmark::kMicrosecond)->Iterations(400);

// The peer: 200 icons with names in a list view of the same size.
struct PeerList {
  QWidget top;
  QListView* view = nullptr;
  QStandardItemModel model;
  PeerList() {
    top.resize(230, 820);
    view = new QListView(&top);
    view->setGeometry(5, 5, 210, 800);
    view->setIconSize(QSize(41, 41));
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < kLayers; ++i) {
      QImage image(41, 41, QImage::Format_ARGB32);
      image.fill(QColor::fromHsv((i * 7) % 360, 120, 230));
      model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(image)), QStringLiteral("レイヤ %1").arg(i)));
    }
    view->setModel(&model);
    top.show();
    QApplication::processEvents();
  }
};

void BM_QListViewWheelRow(benchmark::State& state) {
  PeerList p;
  QScrollBar* bar = p.view->verticalScrollBar();
  // The step is one row's height, at least 1 px so that every step asks the bar to move.
  const int row = std::max(1, p.view->sizeHintForRow(0));
  std::vector<double> us;
  int step = row;
  for (auto _ : state) {
    const int before = bar->value();
    const auto t0 = Clock::now();
    bar->setValue(before + step);
    p.view->viewport()->repaint();
    us.push_back(Since(t0));
    // When the bar does not move, it is at one end, so the direction flips and the samples bounce
    // between the top and the bottom.
    if (bar->value() == before) step = -step;
  }
  Report(state, "PeerWheel", us);
}
BENCHMARK(BM_QListViewWheelRow)->Unit(benchmark::kMicrosecond)->Iterations(400);

// A click and a drag-over step in the peer: the current row moves and the view repaints.
void BM_QListViewClick(benchmark::State& state) {
  PeerList p;
  std::vector<double> us;
  int k = 0;
  for (auto _ : state) {
    // The current row cycles through the first 16 rows, all within the 800 px view at 41 px icons.
    const QModelIndex index = p.model.index(k++ % 16, 0);
    const auto t0 = Clock::now();
    p.view->setCurrentIndex(index);
    p.view->viewport()->repaint();
    us.push_back(Since(t0));
  }
  Report(state, "PeerClick", us);
}
BENCHMARK(BM_QListViewClick)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_LayerPaneStyleSwitch(benchmark::State& state) {
  Fixture& f = Shared();
  tf::CLayerListCore& list = f.List();
  std::vector<double> us;
  int k = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The style alternates between normal and large, so 20 iterations give 10 of each.
    list.SetDisplayStyle(k++ % 2 == 0 ? tf::kStyleListNormal : tf::kStyleListLarge);
    f.layers->List()->repaint();
    us.push_back(Since(t0));
  }
  // Large is restored so that the benchmarks run after this one see the same style as the ones
  // before it.
  list.SetDisplayStyle(tf::kStyleListLarge);
  Report(state, "StyleSwitch", us);
}
BENCHMARK(BM_LayerPaneStyleSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LayerThumbnailsAlone(benchmark::State& state) {
  Fixture& f = Shared();
  tf::TPaper& paper = f.window.Paper();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i) paper.GetLayer(i)->UpdateThumbnail();
    us.push_back(Since(t0));
  }
  Report(state, "ThumbnailsAlone", us);
}
BENCHMARK(BM_LayerThumbnailsAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

// The 20-layer folder at the bottom moved to the top and back, through the list (its move with
// the repaint) and through the document alone.
void BM_LayerPaneFolderDrop(benchmark::State& state) {
  Fixture& f = Shared();
  tf::TPaper& paper = f.window.Paper();
  tf::CLayerListCore& list = f.List();
  std::vector<double> us;
  for (auto _ : state) {
    const int32_t from = paper.GetLayerCount() - 20;  // where the folder ends up after a move
    // The check is true when the first layer is a folder row whose group has 20 layers, i.e. the
    // 20-layer folder sits at the top. Each iteration moves it to the other end, so with 40
    // iterations it ends at the top, where the fixture put it.
    const bool atStart = paper.GetLayer(0)->GroupDepth() == 0 && paper.GetGroupSize(0) == 20;
    const auto t0 = Clock::now();
    if (atStart) {
      list.MoveItem(paper.GetLayerCount(), 0, true);
    } else {
      list.MoveItem(0, from, true);
    }
    f.layers->List()->repaint();
    us.push_back(Since(t0));
  }
  Report(state, "FolderDrop", us);
}
BENCHMARK(BM_LayerPaneFolderDrop)->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_MoveLayerGroupAlone(benchmark::State& state) {
  Fixture& f = Shared();
  tf::TPaper& paper = f.window.Paper();
  std::vector<double> us;
  for (auto _ : state) {
    // Uses the same test as the folder drop. The folder drop's even iteration count leaves the
    // folder at the top, so the first move here goes top to bottom.
    const bool atStart = paper.GetLayer(0)->GroupDepth() == 0 && paper.GetGroupSize(0) == 20;
    const auto t0 = Clock::now();
    if (atStart) {
      paper.MoveLayerGroup(&f.window.Flow(), 0, true, paper.GetLayerCount(), 20);
    } else {
      paper.MoveLayerGroup(&f.window.Flow(), paper.GetLayerCount() - 20, true, 0, 20);
    }
    us.push_back(Since(t0));
  }
  Report(state, "MoveGroupAlone", us);
}
BENCHMARK(BM_MoveLayerGroupAlone)->Unit(benchmark::kMicrosecond)->Iterations(40);

// Returns 0 when the denominator is missing or zero, so a ratio from a benchmark that was filtered
// out prints as 0.
double Ratio(const char* a, const char* b) {
  const double x = g_counters[a], y = g_counters[b];
  return y > 0 ? x / y : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Turns off high-DPI scaling, so the fixed sizes of the pane and the peer are device pixels on
  // any screen.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("wheel row: layer pane p99 %.0f us, list view p99 %.0f us, ratio %.2f\n",
              g_counters["LayerWheel.p99"], g_counters["PeerWheel.p99"], Ratio("LayerWheel.p99", "PeerWheel.p99"));
  std::printf("click: layer pane p99 %.0f us, list view p99 %.0f us, ratio %.2f\n", g_counters["LayerClick.p99"],
              g_counters["PeerClick.p99"], Ratio("LayerClick.p99", "PeerClick.p99"));
  // The peer has no drag-over benchmark, so the drag-over step is set beside the peer's click.
  std::printf("drag-over step: layer pane p99 %.0f us, list view click p99 %.0f us, ratio %.2f\n",
              g_counters["LayerDragOver.p99"], g_counters["PeerClick.p99"], Ratio("LayerDragOver.p99", "PeerClick.p99"));
  std::printf("style switch beside the thumbnails alone (p50): %.2f\n", Ratio("StyleSwitch.p50", "ThumbnailsAlone.p50"));
  std::printf("folder drop beside the group move alone (p50): %.2f\n", Ratio("FolderDrop.p50", "MoveGroupAlone.p50"));
  benchmark::Shutdown();
  return 0;
}

// The colour and preset palettes, each beside its floor or peer in the same run:
// - a colour picker drag step with every view synced (the tool window's colour pane, the stroke,
//   the swatch and colour cells, 200 gradients recoloured), beside the same picker's own update
//   with nobody listening (the floor); p50 and p99 in microseconds;
// - one wheel row in a 300-gradient popup (large list, style 5) and in a 4096-swatch list, each
//   handled and repainted, beside a QListView in list mode over 300 pre-rendered 48 x 48 icons;
// - the navigator image from a 4096 x 4096 display (UpdateNaviImage's render) beside OpenCV's
//   resize with INTER_AREA to the same size (when OpenCV is present).
// The platform is the environment's (QT_QPA_PLATFORM=offscreen when unset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#if defined(TF_BENCH_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "BenchSupport.h"
#include "QListViewPeer.h"
#include "program/AppProfile.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/Swatches.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/PresetPopup.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToolForm.h"
#include "paper/ViewRender.h"
#include "raster/FlatImage.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/DockOwner.h"

namespace {

using namespace tf;
using Clock = std::chrono::steady_clock;

// Sorts the samples and reads the two percentiles by index. With the 2000 iterations used here,
// p50 is index 1000 and p99 is index 1980. The min keeps small runs in range: with 50 samples, 50
// * 99 / 100 = 49 is the last one. With no samples, no counters are set.
void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
  // A move carries Qt::NoButton as its causing button and the held buttons in the last field. A
  // press or release names the left button as its cause. The global point is mapped from the
  // widget, so the event is consistent wherever the widget sits.
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A drag across the picker: press, then moves between two points, each handled and repainted.
void DragSamples(benchmark::State& state, TCustomColorPicker* picker) {
  // The two points are a third and two thirds across, at half height. Pressing at a first makes
  // every following move a drag rather than a hover.
  const QPoint a(picker->width() / 3, picker->height() / 2), b(picker->width() * 2 / 3, picker->height() / 2);
  SendMouse(picker, QEvent::MouseButtonPress, a, Qt::LeftButton);
  std::vector<double> us;
  int k = 0;
  // k alternates the target, so the first move goes to b, the next to a, and so on. Each move
  // therefore changes the colour.
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SendMouse(picker, QEvent::MouseMove, (k++ & 1) ? a : b, Qt::LeftButton);
    // Each sample times the move's handling, a synchronous repaint and the posted events it
    // queued.
    picker->repaint();
    QApplication::processEvents();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // The release ends the drag, so the picker is not left pressed after the benchmark.
  SendMouse(picker, QEvent::MouseButtonRelease, a, Qt::NoButton);
  Report(state, us);
}

// A minimal owner for the tool window and its dock manager. It has a shown 900 x 700 window as the
// dock area, no pen render, no active child, and reports stroke engine 2.
struct Owner : ToolWindowOwner, DockFloatOwner {
  QWidget window;
  std::unique_ptr<TDockFloatManager> manager;
  Owner() {
    window.setGeometry(0, 0, 900, 700);
    window.show();
    manager = std::make_unique<TDockFloatManager>(this);
  }
  CPenRender* MainPenRender() override { return nullptr; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}
  TDockFloatManager* FloatManager() override { return manager.get(); }
  QWidget* DockOwnerWindow() override { return &window; }
  bool DockOwnerDocumentArea(TRect& r) override {
    r = TRect{0, 0, 900, 700};
    return true;
  }
  bool DockOwnerAnswer(SDockMessage&) override { return false; }
  void DockOwnerFocus() override {}
};

// The colour pane's picker: the floor takes a picker of the same kind and size.
QSize g_pickerSize(200, 200);
int32_t g_pickerKind = 0;

void BM_PickerDragStepSynced(benchmark::State& state) {
  RegisterColourPanes();
  Owner owner;
  auto tool = std::make_unique<TToolForm>(owner, [](const std::string&) { return false; });
  tool->Startup();
  CGradMngr& gradients = tool->Core().GradientSet();
  // Tops the set up to 200, so each colour step has 200 gradients to recolour.
  while (gradients.Count() < 200)
    gradients.Add(CGradObj::CreateTwoColor(uint32_t{kSourceForeground} << 24, uint32_t{kSourceBackground} << 24, "g"));
  auto* pane = dynamic_cast<TColourPaneContent*>(tool->Content(PaneKind::kColour));
  if (pane == nullptr) {
    state.SkipWithError("no colour pane");
    return;
  }
  tool->ResetPosition();
  tool->SetVisible(true);
  // The pane is made floating and shown, then events are processed, so its visibility has settled
  // before the check below.
  tool->EnsureViewFloating(tool->Pane(PaneKind::kColour));
  tool->Pane(PaneKind::kColour)->window()->show();
  tool->Pane(PaneKind::kColour)->show();
  QApplication::processEvents();
  TCustomColorPicker* picker = pane->PickerWidget();
  if (!picker->isVisible()) {
    state.SkipWithError("the colour pane's picker is not shown");
    return;
  }
  g_pickerSize = picker->size();
  g_pickerKind = picker->GetPickerKind();
  // Every step must reach the tool window's colours (and through them the gradients).
  int64_t reached = 0;
  // Wraps the existing handler: each call is counted, then passed on. The synced_steps counter can
  // then be compared with the 2000 iterations.
  auto colours = tool->Core().OnColorsChanged;
  tool->Core().OnColorsChanged = [&reached, colours](uint32_t fore, uint32_t back) {
    ++reached;
    if (colours) colours(fore, back);
  };
  DragSamples(state, picker);
  state.counters["synced_steps"] = static_cast<double>(reached);
  // The tool goes before the manager it was built against. Deferred deletions are then flushed
  // while the owner still exists.
  tool.reset();
  owner.manager.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_PickerDragStepSynced)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PickerDragStepFloor(benchmark::State& state) {
  QWidget top;
  top.resize(g_pickerSize.width() + 10, g_pickerSize.height() + 10);
  // Owned by top through its Qt parent, and deleted with it.
  auto* picker = new TCustomColorPicker(g_pickerKind, &top);
  picker->setGeometry(5, 5, g_pickerSize.width(), g_pickerSize.height());
  top.show();
  QApplication::processEvents();
  DragSamples(state, picker);
}
BENCHMARK(BM_PickerDragStepFloor)->Unit(benchmark::kMicrosecond)->Iterations(2000);

template <class List>
void WheelSamples(benchmark::State& state, List* list) {
  std::vector<double> us = tf::bench::WheelRows(state, list);
  Report(state, us);
}

void BM_GradientPopupWheelRow(benchmark::State& state) {
  ResetAppProfile();
  InstallPresetPopups();
  CGradMngr set(false);
  // The built-in gradients come first; the loop pads the set to 300 entries.
  set.LoadBuiltins();
  while (set.Count() < 300) set.Add(CGradObj::CreateTwoColor(0xFF2040C0u, 0xFFF0E020u, "gradient"));
  set.SetCurrent(0);
  QWidget host;
  host.resize(200, 100);
  auto* strip = new TGradientListView(&host);
  strip->setGeometry(5, 5, 60, 32);
  strip->Items().SetOptions(513);
  strip->Items().SetDisplayStyle(kStyleSingleToggle);
  strip->Items().BindSet(&set);
  host.show();
  // The popup is built from the strip's items and the set. It is then switched to the large-list
  // style the timing is about.
  TPresetPopupForm* popup = BuildGradientPopup(strip->Items(), &set);
  popup->resize(300, 500);
  popup->List()->Core().SetDisplayStyle(kStyleListLarge);
  popup->show();
  QApplication::processEvents();
  WheelSamples(state, popup->List());
  // The strip is unbound before the stack-local set it points to goes away at the end of scope.
  FreePresetPopupForm(popup);
  strip->Items().UnbindSet();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_GradientPopupWheelRow)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_SwatchListWheelRow(benchmark::State& state) {
  QWidget host;
  host.resize(240, 320);
  auto* list = new TSwatchListView(&host);
  list->setGeometry(5, 5, 220, 300);
  auto set = std::make_unique<TSwatchMngr>();
  // The product wraps modulo 2^32 and is masked to 24 bits, which spreads the colours apart. For
  // example, i = 1 gives 0x9E3779B1 & 0xFFFFFF = 0x3779B1.
  for (uint32_t i = 0; i < 4096; ++i) set->InsertColor(-1, (i * 2654435761u) & 0xFFFFFFu);
  list->Items().SetOptions(kLvSelection);
  // The set is moved in, so the list's items own it from here on.
  list->Items().BindSet(std::move(set));
  host.show();
  QApplication::processEvents();
  WheelSamples(state, list);
}
BENCHMARK(BM_SwatchListWheelRow)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_QListViewListWheelRow(benchmark::State& state) {
  QWidget top;
  top.resize(320, 520);
  // The peer is a QListView in list mode over 300 icons, scrolled by rows like the lists above.
  tf::bench::IconListView v = tf::bench::MakeIconListView(&top, QRect(5, 5, 300, 500), QListView::ListMode, 300);
  top.show();
  QApplication::processEvents();
  std::vector<double> us = tf::bench::ScrollRows(state, v.view);
  Report(state, us);
}
BENCHMARK(BM_QListViewListWheelRow)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// ---- the navigator image ----

constexpr int kSide = 4096;
constexpr int kNaviW = 192, kNaviH = 192;

// Built once on first use, as a function-local static, and shared by both navigator benchmarks, so
// they read identical pixels. Each pixel takes 32 bits of the shifted xorshift value with alpha
// forced opaque.
const TMTC& Display() {
  static const std::unique_ptr<TMTC> display = [] {
    auto d = std::make_unique<TMTC>(kSide, kSide);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) *d->Pixel(x, y) = static_cast<uint32_t>(XorShift64(s) >> 16) | 0xFF000000u;
    return d;
  }();
  return *display;
}

void BM_UpdateNaviImage(benchmark::State& state) {
  const TMTC& display = Display();
  TMTC navigator(kNaviW, kNaviH);
  for (auto _ : state)
    benchmark::DoNotOptimize(UpdateNavigatorRect(navigator, display, SRectWH{0, 0, kNaviW, kNaviH}, false, false));
  // The rate counts source pixels: 4096 * 4096 = 16,777,216 per iteration.
  SetPixelRate(state, double{kSide} * kSide);
}
BENCHMARK(BM_UpdateNaviImage)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(TF_BENCH_HAVE_OPENCV)
void BM_OpenCvResizeArea(benchmark::State& state) {
  const TMTC& display = Display();
  // OpenCV is held to one thread, so its figure is a single thread's.
  cv::setNumThreads(1);
  // The Mat wraps the display's pixels without copying. CV_8UC4 reads each 32-bit pixel as four
  // bytes. The const_cast only satisfies the constructor; resize only reads src.
  const cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint32_t*>(display.Pixel(0, 0)));
  cv::Mat dst;
  for (auto _ : state) {
    // INTER_AREA averages the source blocks behind each destination pixel, here a non-integer 4096
    // / 192 ≈ 21.3 per side.
    cv::resize(src, dst, cv::Size(kNaviW, kNaviH), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
  SetPixelRate(state, double{kSide} * kSide);
}
BENCHMARK(BM_OpenCvResizeArea)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used only when none is given. Turning off high-DPI scaling keeps the
  // pixel sizes set above unscaled.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  // QApplication is made first because the widgets need it. It takes Qt's own arguments before the
  // benchmark library reads its flags.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The filter dialogs' previews beside the bare filter in the same run:
//   - TPreviewFilter::Redraw of a Gaussian blur (radius 3) at 100 % (a 206 x 206 window of a
//     4096^2 layer), beside the Gaussian FilterProc alone over that window (aim: at most 1.3x its
//     time; a redraw while dragging under 5 ms);
//   - CFlt4Core::ApplyPreview of a 1920 x 1080 view of an 8192^2 layer, beside the FilterProc
//     alone over the same rectangle (aim: at most 1.15x);
//   - CFlt4Core::RestorePreview of that view, beside a memcpy of its bytes, tile by tile from the
//     backup over the layer in the state the removal meets them (aim: at most 1.5x); a memcpy of
//     two buffers kept in cache is shown too.
#include <QApplication>
#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "filters/FilterCommands.h"
#include "filters/FilterContext.h"
#include "filters/FilterCore.h"
#include "filters/qt/PreviewFrame.h"
#include "controls/qt/GraphicTrackbar.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"

namespace tf {
namespace {

struct Document {
  HeadlessDocumentWindow window;
  bool ok = false;
  explicit Document(int32_t side) {
    TPaper& paper = window.Paper();
    ok = paper.InitDocument("", &window.Flow(), false, false, 72, side, side, side, side);
    TMTC picture(side, side);
    uint64_t seed = 59;
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) *picture.Pixel(x, y) = static_cast<uint32_t>(XorShift64(seed)) | 0xFF000000u;
    ok = ok && paper.GetLayer(0)->Store()->CopyAllFromImage(picture, 0, 0, 255);
    paper.CommitFlowImage(&window.Flow(), 0, false);
  }
};

Document& Doc(int32_t side) {
  static std::unique_ptr<Document> d;
  static int32_t made = 0;
  if (made != side) {
    d.reset();
    d = std::make_unique<Document>(side);
    made = side;
  }
  return *d;
}

const uint8_t* GaussianBlock() {
  static uint8_t block[8]{};
  const float radius = 3.0f;
  std::memcpy(block, &radius, 4);
  return block;
}

FilterProc Gaussian() { return FilterProcOf(FilterKey::GaussianBlur); }

// The FilterProc alone over a rectangle of the core's layer, the store put back from the backup
// between runs (untimed).
void BareProc(benchmark::State& state, int32_t side, const TRect& rect) {
  Document& d = Doc(side);
  if (!d.ok) state.SkipWithError("no document");
  CFlt4Core core(d.window.Paper(), &d.window.Flow(), 0, Gaussian(), false);
  FilterContext context;
  if (!core.IsValid() || !BuildFilterContext(context, core, &rect)) state.SkipWithError("no context");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Gaussian()(context, GaussianBlock(), 8));
    state.PauseTiming();
    TPoint at{rect.left, rect.top};
    SRectWH part{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    core.Layer()->Store()->CopyFrom(*core.Backup(), at, part);
    state.ResumeTiming();
  }
  SetPixelRate(state, static_cast<double>(rect.right - rect.left) * (rect.bottom - rect.top));
}

// Redraws of the frame over a 206^2 window of the 4096^2 layer at 100 %, the magnification bar
// held (the unfiltered layer, fast) or not.
void FrameRedraws(benchmark::State& state, bool barHeld) {
  Document& d = Doc(4096);
  if (!d.ok) state.SkipWithError("no document");
  CFlt4Core core(d.window.Paper(), &d.window.Flow(), 0, Gaussian(), false);
  TPreviewFilter frame;
  frame.resize(208, 230);
  if (!core.IsValid() || !frame.Bind(&core, GaussianBlock(), 8)) state.SkipWithError("no frame");
  frame.Geometry().SetMagnification(100);
  frame.Track1()->SetDragging(barHeld);
  for (auto _ : state) frame.Redraw();
  frame.Track1()->SetDragging(false);
  SetPixelRate(state, static_cast<double>(frame.Geometry().WindowWidth()) * frame.Geometry().WindowHeight());
}

void BM_PreviewFilterRedraw(benchmark::State& state) { FrameRedraws(state, false); }
void BM_PreviewFrameDragRedraw(benchmark::State& state) { FrameRedraws(state, true); }

TRect FrameWindow() {
  // The window the frame shows at 100 %: 206 x 206 centred on the 4096^2 layer.
  const int32_t left = (4096 - 206) / 2;
  return {left, left, left + 206, left + 206};
}

void BM_GaussianWindowBare(benchmark::State& state) { BareProc(state, 4096, FrameWindow()); }

// The view of a 1920 x 1080 client at the top left of an 8192^2 layer (scale 1).
TRect ViewRect() { return {0, 0, 1920, 1080}; }

void BM_ApplyPreview(benchmark::State& state) {
  Document& d = Doc(8192);
  if (!d.ok) state.SkipWithError("no document");
  d.window.clientSize = SSize{1920, 1080};
  CFlt4Core core(d.window.Paper(), &d.window.Flow(), 0, Gaussian(), false);
  for (auto _ : state) benchmark::DoNotOptimize(core.ApplyPreview(GaussianBlock(), 8));
  state.counters["dirty_w"] = core.DirtyRect().right - core.DirtyRect().left;
  state.counters["dirty_h"] = core.DirtyRect().bottom - core.DirtyRect().top;
  core.RestorePreview(false);
  SetPixelRate(state, 1920.0 * 1080.0);
}

void BM_GaussianViewBare(benchmark::State& state) { BareProc(state, 8192, ViewRect()); }

// The removal does not depend on the filter: a cheap one puts the preview on between runs.
void BM_RestorePreview(benchmark::State& state) {
  Document& d = Doc(8192);
  if (!d.ok) state.SkipWithError("no document");
  d.window.clientSize = SSize{1920, 1080};
  CFlt4Core core(d.window.Paper(), &d.window.Flow(), 0, FilterProcOf(FilterKey::Invert), false);
  for (auto _ : state) {
    state.PauseTiming();
    core.ApplyPreview(nullptr, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(core.RestorePreview(false));
  }
  SetPixelRate(state, 1920.0 * 1080.0);
}

// The floor of the removal: a memcpy of its bytes, the backup's tiles over the layer's, in the
// state the removal meets them (the preview put on between runs, untimed). The memcpy of two
// buffers that stay in cache (BM_MemcpyView) is shown beside it.
void BM_RestoreBytesMemcpy(benchmark::State& state) {
  Document& d = Doc(8192);
  if (!d.ok) state.SkipWithError("no document");
  d.window.clientSize = SSize{1920, 1080};
  CFlt4Core core(d.window.Paper(), &d.window.Flow(), 0, FilterProcOf(FilterKey::Invert), false);
  const CBlockVMTC* backup = core.Backup();
  CBlockVMTC* layer = core.Layer() != nullptr ? core.Layer()->Store() : nullptr;
  if (backup == nullptr || layer == nullptr) state.SkipWithError("no backup");
  const TRect view = ViewRect();
  for (auto _ : state) {
    state.PauseTiming();
    core.ApplyPreview(nullptr, 0);
    state.ResumeTiming();
    for (int32_t row = view.top >> 5; row <= (view.bottom - 1) >> 5; ++row) {
      for (int32_t column = view.left >> 5; column <= (view.right - 1) >> 5; ++column) {
        const STileInfo* from = backup->GetTile(column, row);
        const STileInfo* to = layer->GetTile(column, row, false);
        if (from == nullptr || to == nullptr || from->block == nullptr || to->block == nullptr) continue;
        std::memcpy(to->block, from->block, 4096);
      }
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    core.RestorePreview(false);
    state.ResumeTiming();
  }
  SetPixelRate(state, 1920.0 * 1080.0);
}

void BM_MemcpyView(benchmark::State& state) {
  std::vector<uint32_t> from(1920u * 1080u, 1), to(1920u * 1080u);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1920.0 * 1080.0);
}

BENCHMARK(BM_PreviewFilterRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_GaussianWindowBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ApplyPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_GaussianViewBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RestorePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30)->Repetitions(3);
BENCHMARK(BM_RestoreBytesMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30)->Repetitions(3);
BENCHMARK(BM_PreviewFrameDragRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_MemcpyView)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

class DialogReporter : public RateReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto rate = [&](const std::string& name) {
      for (const auto& [key, value] : rates_)
        if (key.rfind(name + "/", 0) == 0) return value;
      return 0.0;
    };
    const auto ratio = [&](const char* what, const char* ours, const char* floor, double pixels, double aim) {
      const double a = rate(ours), b = rate(floor);
      if (a <= 0 || b <= 0) return;
      std::printf("%-58s %.3f ms, %.2fx the floor's time (aim <= %.2fx)\n", what, pixels / a / 1e3, b / a, aim);
    };
    std::printf("\n");
    ratio("TPreviewFilter::Redraw, Gaussian r3, 206^2 at 100%:", "BM_PreviewFilterRedraw", "BM_GaussianWindowBare",
          206.0 * 206.0, 1.3);
    ratio("ApplyPreview, Gaussian r3, 1920x1080 of 8192^2:", "BM_ApplyPreview", "BM_GaussianViewBare", 1920.0 * 1080.0,
          1.15);
    ratio("RestorePreview, 1920x1080 of 8192^2:", "BM_RestorePreview", "BM_RestoreBytesMemcpy", 1920.0 * 1080.0,
          1.5);
    ratio("  (beside a memcpy of two buffers kept in cache:", "BM_RestorePreview", "BM_MemcpyView", 1920.0 * 1080.0,
          1.5);
    const double drag = rate("BM_PreviewFrameDragRedraw");
    if (drag > 0) std::printf("a redraw while the bar is dragged: %.3f ms (aim < 5 ms)\n", 206.0 * 206.0 / drag / 1e3);
  }
};

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tf::DialogReporter reporter;
  return tf::RunBenchmarks(argc, argv, reporter);
}

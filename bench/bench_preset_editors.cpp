// The tone and gradient editors' live edits against their floors in the same run:
//   - a tone slider step (line distance 4, 32, 128 px at 0 and 45 degrees, stepping by one) to the
//     rebuilt working pattern and the 200 x 106 preview, beside CToneMngr::NewTone of the same
//     steps alone (aim: within 1.2x, under 16 ms: a 60 Hz drag);
//   - a stop drag in a 32-stop gradient (the bar's move, the working copy written, the preview
//     drawn again), beside DrawGradientSample of the preview's picture alone (aim: within 1.5x,
//     under 2 ms).
// One "pixel" of the rate is one step, so the rates compare directly.
#include <memory>

#include "BenchSupport.h"
#include "editors/GradEditorCore.h"
#include "toolwindow/GradientListCore.h"
#include "controls/GradientStops.h"
#include "controls/PresetPreview.h"
#include "editors/ToneEditorCore.h"
#include "toolwindow/ToneListCore.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"

namespace tf {
namespace {

SToneAttr Tone(float width, float angle) {
  SToneAttr a;
  InitToneAttr(a);
  a.resolution = width * 40.0f;
  a.ruling = 40;
  a.density = 30;
  a.angle = angle;
  a.spread = 10;
  return a;
}

// Steps up and down by one between width and width + 1 (width 128 steps down).
float StepWidth(float width, int64_t i) { return width + ((i & 1) != 0 ? (width >= 128 ? -1.0f : 1.0f) : 0.0f); }

void BM_ToneSliderStep(benchmark::State& state) {
  const float width = static_cast<float>(state.range(0)), angle = static_cast<float>(state.range(1));
  CToneMngr set;
  set.AddTone(Tone(width, angle), true, nullptr);
  set.SetCurrent(0);
  CToneListCore list;
  list.SetOptions(kLvSelection);
  list.BindSet(&set);
  CToneEditorCore core(set, nullptr);
  CPresetPreview preview(CPresetPreview::kTone);
  preview.SetSize(200, 106);
  preview.ShareToneMaker(&set.Maker());  // as the editor's preview does
  // The lambda refers to preview, which is destroyed before core, so it is cleared at the end
  // before the locals' destructors run.
  core.OnChanged = [&] { preview.SetPattern(core.WorkingPattern()); };
  core.Bind(list);
  int64_t i = 0;
  for (auto _ : state) {
    // Since i is incremented first, the values go width + 1, width, width + 1, and so on (for 128:
    // 127, 128, 127). Each iteration's value therefore differs from the one before.
    core.numLineWidth.SetValue(StepWidth(width, ++i));
    // Reading the preview's pixels keeps its redraw from being optimized away.
    benchmark::DoNotOptimize(preview.Picture().Pixels());
  }
  // The check runs after the loop so that it is not timed.
  if (core.WorkingPattern() == nullptr) state.SkipWithError("tone refused");
  SetPixelRate(state, 1.0, 0);
  core.OnChanged = nullptr;
  list.UnbindSet();
}

// This is the floor. The same alternating attributes go through NewTone with no list, editor or
// preview. Each tone is freed when its unique_ptr leaves the iteration.
void BM_NewToneAlone(benchmark::State& state) {
  const float width = static_cast<float>(state.range(0)), angle = static_cast<float>(state.range(1));
  CToneMngr set;
  int64_t i = 0;
  for (auto _ : state) {
    std::unique_ptr<CPat8Tone> tone = set.NewTone(Tone(StepWidth(width, ++i), angle), true, nullptr);
    benchmark::DoNotOptimize(tone.get());
  }
  SetPixelRate(state, 1.0, 0);
}

// Two colors plus 30 stops added at i / 31 make 32 stops: i = 1 sits at about 0.032 with opacity
// 0.32, and i = 30 at about 0.968 with opacity 0.9.
std::unique_ptr<CGradObj> Gradient32() {
  auto g = CGradObj::CreateTwoColor(0xFF2040A0u, 0xFFE0C020u, "32");
  CGradientStops bar;
  for (int32_t i = 1; i <= 30; ++i) {
    bar.AddStop(true, static_cast<float>(i) / 31.0f);
    bar.SetStopOpacity(-1, 0.3f + 0.02f * static_cast<float>(i));
  }
  bar.SaveToColorSlotGroup(*g->Stops());
  return g;
}

// A move runs a chain of callbacks: MoveStop fires bar.OnChange, which calls core.ValueChange with
// kBar. The core then fires OnChanged, which hands the working copy to the preview.
void BM_StopDrag(benchmark::State& state) {
  CGradMngr set;
  set.Add(Gradient32());
  set.SetCurrent(0);
  CGradientListCore list;
  list.SetOptions(kLvSelection);
  list.BindSet(&set);
  CGradientStops bar;
  bar.SetSize(384, 34);
  SColorValue black, white;
  BGRAToColorValue(0xFF000000u, black);
  BGRAToColorValue(0xFFFFFFFFu, white);
  CGradEditorCore core(set, black, white);
  CPresetPreview preview(CPresetPreview::kGradient);
  preview.SetSize(200, 106);
  core.OnChanged = [&] {
    if (const CGradObj* w = core.Working()) preview.SetGradient(w, w->Options());
  };
  bar.OnChange = [&] { core.ValueChange(CGradEditorCore::Sender::kBar); };
  core.Bind(list, bar);
  bar.SetSelectIndex(15);
  float from = 0, to = 1;
  // Each iteration moves stop 15 to 30 % or 70 % of its allowed range, alternating. With a range
  // of 0.4 to 0.6 it goes to 0.46, then 0.54.
  bar.GetMoveRange(15, from, to);
  int64_t i = 0;
  for (auto _ : state) {
    ++i;
    bar.MoveStop(15, from + (to - from) * ((i & 1) != 0 ? 0.3f : 0.7f));
    benchmark::DoNotOptimize(preview.Picture().Pixels());
  }
  // This confirms that the drags kept all 32 stops.
  if (bar.GetCount() != 32) state.SkipWithError("not 32 stops");
  SetPixelRate(state, 1.0, 0);
  // Both callbacks are cleared before destruction: bar's refers to core, and core's to preview,
  // and each of those is destroyed before the object holding the callback.
  bar.OnChange = nullptr;
  core.OnChanged = nullptr;
  list.UnbindSet();
}

void BM_GradientSampleAlone(benchmark::State& state) {
  std::unique_ptr<CGradObj> g = Gradient32();
  SGradOption option;
  InitGradOption(option);
  // The image is 196 x 102, four less each way than the preview's 200 x 106.
  TMTC image(196, 102);
  for (auto _ : state) {
    DrawGradientSample(image, *g, option);
    benchmark::DoNotOptimize(image.Bits());
  }
  SetPixelRate(state, 1.0, 0);
}

// Registration runs during static initialization, before main. Each tone step is registered beside
// its floor with the same arguments, so the pairs run one after the other.
const bool kPairs = [] {
  for (int64_t width : {4, 32, 128})
    for (int64_t angle : {0, 45}) {
      benchmark::RegisterBenchmark("BM_ToneSliderStep", BM_ToneSliderStep)
          ->Args({width, angle})->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
      benchmark::RegisterBenchmark("BM_NewToneAlone", BM_NewToneAlone)
          ->Args({width, angle})->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    }
  benchmark::RegisterBenchmark("BM_StopDrag", BM_StopDrag)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);
  benchmark::RegisterBenchmark("BM_GradientSampleAlone", BM_GradientSampleAlone)
      ->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);
  return true;
}();

class EditorReporter : public RateReporter {
 public:
  void Finalize() override {
    // The console's own table prints first and the summary lines follow it.
    ConsoleReporter::Finalize();
    // This returns the first stored rate whose key starts with the name and contains "real_time",
    // or 0 when none matches.
    auto rate = [&](const std::string& name) {
      for (const auto& [key, value] : rates_)
        if (key.rfind(name, 0) == 0 && key.find("real_time") != std::string::npos) return value;
      return 0.0;
    };
    std::printf("\n");
    for (int width : {4, 32, 128})
      for (int angle : {0, 45}) {
        const std::string arg =
            std::string("/").append(std::to_string(width)).append("/").append(std::to_string(angle)).append("/");
        // The ratio of rates is the step's time over the floor's time. For example, a floor of 100
        // and a step of 80 give 1.25x, outside the 1.2x aim.
        const double step = rate("BM_ToneSliderStep" + arg), floor = rate("BM_NewToneAlone" + arg);
        // Pairs with a missing or failed run read 0 and are left out.
        if (step > 0 && floor > 0)
          std::printf("tone slider step %3d px at %2d deg: %.3f ms, %.2fx NewTone alone (aim within 1.2x, < 16 ms)\n",
                      width, angle, 1e-3 / step, floor / step);
      }
    const double drag = rate("BM_StopDrag/"), sample = rate("BM_GradientSampleAlone/");
    if (drag > 0 && sample > 0)
      std::printf("stop drag, 32 stops: %.3f ms, %.2fx DrawGradientSample alone (aim within 1.5x, < 2 ms)\n",
                  1e-3 / drag, sample / drag);
  }
};

}  // namespace
}  // namespace tf

// The run goes through EditorReporter so that the summary follows the console output.
int main(int argc, char** argv) {
  tf::EditorReporter reporter;
  return tf::RunBenchmarks(argc, argv, reporter);
}

// The text tool's window: one keystroke to the preview painted, on a 10000 x 10000 canvas with 40
// characters at 72 pt (IPAGothic), beside RenderText alone laying the same text out into the same
// working channel (the floor; goal: within 1.5x). The keystroke is the text set anew (code page
// 932), the layout, the old and new preview rectangles of the backing picture, the coverage
// painted and the view painted from the backing picture into a 1280 x 800 window.
//
// Also the lighting dialog's drag: one mouse move over the top view re-rendered (the move's
// geometry, the light record and the lit 160 x 160 picture), absolute goal under 2 ms, beside a
// plain copy of the 160 x 160 picture as its floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchDrawOwner.h"
#include "BenchSupport.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/FontWindowCore.h"
#include "filters/LightingDialogValues.h"
#include "paint/Text.h"
#include "paper/Paper.h"
#include "platform/Surface.h"
#include "platform/Text.h"

namespace tf {
namespace {

constexpr int32_t kCanvas = 10000;
constexpr const char* kFace = "IPAGothic";
// 40 characters; the keystroke changes the last one.
const char* const kText = "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじ";
const char* const kLast[2] = {"め", "み"};

class Site final : public DrawWindowSite {
 public:
  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(this); }
  SSize ClientSize() const override { return {1280, 800}; }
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
  void SetCaption(const std::string&) override {}
  std::string Caption() const override { return {}; }
  TPoint ClientOrigin() const override { return {0, 0}; }
  TPoint MousePosition() const override { return {0, 0}; }
  bool IsMinimized() const override { return false; }
  void RestoreMinimized() override {}
  bool IsMaximized() const override { return false; }
  SWindowFrame Frame() const override { return {4, 4, 20}; }
  TRect WindowRect() const override { return {0, 0, 1280, 800}; }
  void SetWindowRect(const TRect&) override {}
};

struct TextFixture {
  TextFixture() {
    AppProfile().LoadAll();
    window = std::make_unique<TDrawWindow>(site, owner);
    ok = window->InitNewDocument("bench", kCanvas, kCanvas, false, 72, 0);
    if (!ok) return;
    window->SetZoomRatio(1, 1, false);
    core = std::make_unique<CFontWindowCore>(window.get());
    core->face = kFace;
    core->size = 72;
    core->preview = true;
    core->SetText(kText);
    core->SetPosition({100, 200});  // the backing picture is made once, at the first preview
    surface.Reset(1280, 800);
    text = std::string(kText);
  }
  Site site;
  BenchOwner owner;
  std::unique_ptr<TDrawWindow> window;
  std::unique_ptr<CFontWindowCore> core;
  MemorySurface surface;
  std::string text;
  bool ok = false;
};

TextFixture& Text() {
  static TextFixture fixture;
  return fixture;
}

std::string WithLast(int i) {
  std::string t = kText;
  const std::string last = "じ";
  return t.substr(0, t.size() - last.size()) + kLast[i & 1];
}

void Keystroke(benchmark::State& state) {
  TextFixture& f = Text();
  if (!f.ok) {
    state.SkipWithError("no 10000 x 10000 document");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    f.core->SetText(WithLast(i++));
    benchmark::DoNotOptimize(f.core->Preview());
    benchmark::DoNotOptimize(f.window->Document().PaintWindow(&f.surface));
  }
  state.counters["glyphs"] = 40;
}

void RenderTextAlone(benchmark::State& state) {
  TextFixture& f = Text();
  if (!f.ok) {
    state.SkipWithError("no 10000 x 10000 document");
    return;
  }
  TChannel& channel = f.window->Flow().WorkChannel();
  int i = 0;
  for (auto _ : state) {
    STextJob job;
    job.font = f.core->Font();
    job.text = Utf8ToCp932(WithLast(i++));
    job.target = &channel;
    job.x = 100;
    job.y = 200;
    benchmark::DoNotOptimize(RenderText(job));
  }
}

// ---- lighting ----

struct LightFixture {
  LightFixture() {
    scaled.Resize(160, 160);
    for (int32_t y = 0; y < 160; ++y)
      for (int32_t x = 0; x < 160; ++x)
        *scaled.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) << 16 |
                              static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((x * y) & 0xFF);
    lit.Resize(160, 160);
    light = LightKindDefaults(2);
  }
  TMTC scaled;
  TMTC lit;
  SLightDialogValues light;
};

void LightingDrag(benchmark::State& state) {
  static LightFixture f;
  int i = 0;
  for (auto _ : state) {
    // A move over the 200 x 200 view with the 160 x 160 picture in its middle.
    const double mx = 20 + (i * 7) % 160, my = 20 + (i * 13) % 160;
    ++i;
    const SLightMove m = LightPreviewMove(mx, my, 100, 100, 160, 160);
    SLightDialogValues v = f.light;
    v.x = static_cast<float>(m.offsetX + 0.5);
    v.y = static_cast<float>(m.offsetY + 0.5);
    uint8_t record[kLightingDataBytes];
    BuildLightRecord(v, record);
    benchmark::DoNotOptimize(RenderLitPreview(f.scaled, record, v.ambientColour, 20, f.lit));
  }
}

void LightingFloorCopy(benchmark::State& state) {
  static LightFixture f;
  for (auto _ : state) {
    TPoint at{0, 0};
    SRectWH all{0, 0, 160, 160};
    benchmark::DoNotOptimize(f.lit.CopyFrom(f.scaled, at, all));
  }
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("Text/KeystrokeToPreviewPainted", tf::Keystroke)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Text/RenderTextAlone", tf::RenderTextAlone)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Lighting/DragReRender160", tf::LightingDrag)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Lighting/FloorCopy160", tf::LightingFloorCopy)->Unit(benchmark::kMillisecond);
  tf::TimeRatioReporter reporter("Text/KeystrokeToPreviewPainted", "Text/RenderTextAlone", 1.5, "ms");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("Lighting drag re-render (160 x 160): goal under 2 ms (see Lighting/DragReRender160 above)\n");
  benchmark::Shutdown();
  return 0;
}

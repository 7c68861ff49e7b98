// The document window's benchmarks: the main window as the window reaches it (the interim tool
// window with its pencil), a 4096 x 4096 document of 20 painted layers, the percentiles of event
// times, the drawImage floor of a client-sized picture and a reporter that keeps the counters.
#pragma once
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchDrawOwner.h"
#include "BenchSupport.h"
#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"

namespace tf {

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 20;

inline void PaintLayers(TPaper& paper, TFlowImage* flow) {
  for (int32_t i = 1; i < kLayers; ++i) paper.AddLayer(flow, paper.GetLayerCount(), false, true, 200, 3, kSide, kSide);
  uint64_t seed = 0x5eed;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    CLayerData* layer = paper.GetLayer(i);
    PaintWalkStroke(*layer->Store(), kSide, seed, 0x204080u * static_cast<uint32_t>(i + 1), 24, 3000);
  }
  paper.RedrawAll(false);
}

// The p50 and p99 of the times (ms) as the run's counters.
inline void Percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// The floor of a view's repaint: QPainter::drawImage of a client-sized picture.
class FloorWidget final : public QWidget {
 public:
  FloorWidget() : image_(1920, 1080, QImage::Format_RGB32) { image_.fill(0xFF808080u); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }

 private:
  QImage image_;
};

inline void BM_DrawImageFloor(benchmark::State& state) {
  FloorWidget floor;
  floor.resize(1920, 1080);
  floor.show();
  QApplication::processEvents();
  for (auto _ : state) floor.repaint();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Keeps each run's p50_ms, p99_ms and fps counters by "function.counter" for the ratios printed
// after the table.
class CounterReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      for (const char* name : {"p50_ms", "p99_ms", "fps"}) {
        auto it = run.counters.find(name);
        if (it != run.counters.end()) values_[run.run_name.function_name + "." + name] = it->second.value;
      }
    }
  }

 protected:
  double Value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> values_;
};

}  // namespace tf

// A 1000 x 1000 rectangle selection and an inversion on it, on a blank 10000 x 10000 document
// shown at fit zoom (Release): for each step the peak and settled growth of the resident pages
// beside the bytes of the selection's pixels (1000 x 1000 x 4), and the processor time beside a
// memcpy of those bytes (the peer: what touching the selected pixels once costs). Five rounds,
// interleaved; medians. Each round selects anew (replacing the selection) and inverts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "docwindow/ViewGeometry.h"
#include "filters/FilterContext.h"
#include "filters/FilterCore.h"
#include "paper/FlowImage.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "../tests/support/ProcessMemory.h"

namespace {

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Step {
  std::vector<double> seconds, peakMB, settledMB;
  template <class Body>
  void Run(Body body) {
    const int64_t before = tf::test::ProcessStatusBytes("VmRSS:");
    tf::test::ResetPeakResident();
    const double t0 = ProcessSeconds();
    body();
    seconds.push_back(ProcessSeconds() - t0);
    peakMB.push_back(static_cast<double>(tf::test::PeakResidentBytes() - before) / (1024.0 * 1024.0));
    settledMB.push_back(static_cast<double>(tf::test::ProcessStatusBytes("VmRSS:") - before) / (1024.0 * 1024.0));
  }
};

bool Invert(tf::FilterContext& c, const void*, int32_t) {
  static uint8_t table[1024];
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t ch = 0; ch < 4; ++ch) table[4 * i + ch] = static_cast<uint8_t>(ch == 3 ? i : 255 - i);
  return tf::MapByChannelTables(c, table, true);
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  constexpr int32_t kSide = 10000, kSelected = 1000;
  tf::HeadlessDocumentWindow window;
  tf::TPaper& paper = window.Paper();
  if (!paper.NewDocument("bench", &window.Flow(), true, false, 72, kSide, kSide)) return 1;
  window.clientSize = tf::SSize{1600, 1000};
  int32_t n = 1, d = 1;
  if (tf::FitZoomRatio(paper.canvasWidth, paper.canvasHeight, 1600, 1000, 0.0f, false, n, d))
    paper.SetZoomRatio(n, d);
  paper.RedrawAll(false);
  paper.RenderView();
  tf::TFlowImage* flow = &window.Flow();
  const int32_t layer = paper.GetActiveLayerIndex();
  const double selectedMB = static_cast<double>(int64_t{kSelected} * kSelected * 4) / (1024.0 * 1024.0);
  std::vector<uint8_t> from(static_cast<size_t>(kSelected) * kSelected * 4, 1), to(from.size());
  Step select, filter, peer;
  for (int32_t round = 0; round < 5; ++round) {
    const int32_t at = kSide / 2 - kSelected / 2 + 37 * round;
    select.Run([&] {
      if (!paper.SelectRect(flow, layer, true, 0, tf::TPoint{at, at}, tf::TPoint{at + kSelected, at + kSelected}))
        std::printf("  the selection failed\n");
    });
    filter.Run([&] {
      tf::CFlt4Core core(paper, flow, layer, &Invert, true);
      if (!core.IsValid() || !core.Run0(81)) std::printf("  the filter failed\n");
    });
    peer.Run([&] {
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
    });
  }
  std::printf("%-34s %10s %10s %10s %12s %10s\n", "step (medians of 5)", "ms", "memcpys", "peak MB", "settled MB",
              "selected MB");
  const double copy = Median(peer.seconds);
  auto row = [&](const char* name, const Step& s) {
    std::printf("%-34s %10.2f %10.1f %10.1f %12.1f %10.1f\n", name, Median(s.seconds) * 1e3, Median(s.seconds) / copy,
                Median(s.peakMB), Median(s.settledMB), selectedMB);
  };
  row("select 1000^2 on 10000^2", select);
  row("invert the selection", filter);
  row("peer: memcpy of the selected bytes", peer);
  return 0;
}

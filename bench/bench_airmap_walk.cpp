// The cost of finding the air-map table a recording leaves in force, for first-engine airbrushes
// whose kind builds no table (127, 255): each such stroke asks the recording for the last kind
// that built one, walking on from its last answer. Three documents are painted stroke by stroke
// in turn in one run, each recording its strokes:
//   - kind 3, which builds its own table and asks nothing (the peer: the road without the walk);
//   - kind 255, walking on from the last answer (the program);
//   - kind 255 with the last answer forgotten before each stroke (out of the timing), so that
//     every stroke walks the whole recording (what a walk without its memory would cost).
// Per document: median (low-high) ms a stroke over the first and the last hundred strokes.
//
//   bench_airmap_walk [strokes] [points a stroke]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "events/EventStream.h"
#include "events/StrokeSources.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"

namespace tf {
namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Document {
  explicit Document(uint8_t kind, bool forget) : kind(kind), forget(forget) {
    window.stroke = &stroke;
    window.penRender = &renderer;
    source.SetStroke(&stroke);
    TPaper& paper = window.Paper();
    paper.EventMngr()->stroke = &source;
    ok = paper.InitDocument("", &window.Flow(), false, false, 72, 600, 800, 600, 800) && paper.CreateStrokeMngr() &&
         paper.SelectStrokeEngine(1);
  }
  // One recorded airbrush stroke; its seconds.
  double Stroke(int32_t n, int32_t points) {
    TPaper& paper = window.Paper();
    if (forget) paper.EventMngr()->airMapTableBefore(0);  // the next answer walks from the start
    stroke.SetPenType(5);
    stroke.SetWidth(14);
    stroke.SetColor(0x2050C0u + static_cast<uint32_t>(n));
    stroke.SetOpacity(0.8f);
    stroke.SetLayerIndex(0);
    stroke.StoreAirMapKind(kind);
    const float y = 20.0f + static_cast<float>(n % 560);
    SRectWH rect{};
    const double t0 = Now();
    bool done = paper.BeginStroke(&window.Flow(), stroke, true, 20.0f, y, 0.8f);
    for (int32_t i = 1; done && i < points; ++i)
      paper.StrokeTo(&window.Flow(), stroke, true, 0, 20.0f + 2.5f * static_cast<float>(i), y, 0.8f);
    done = done && paper.EndStroke(&window.Flow(), stroke, true, rect, 0);
    const double t1 = Now();
    if (!done) ok = false;
    return t1 - t0;
  }

  uint8_t kind;
  bool forget;
  HeadlessDocumentWindow window;
  TStroke stroke{2};
  CPenRender renderer{&stroke};
  StrokeRecordSource source;
  bool ok = false;
};

void Print(const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-10s %8.3f (%7.3f-%7.3f)", name, v[v.size() / 2] * 1e3, v.front() * 1e3, v.back() * 1e3);
}

int Run(int32_t strokes, int32_t points) {
  ResetPixelWriters();
  std::vector<std::unique_ptr<Document>> documents;
  documents.push_back(std::make_unique<Document>(3, false));
  documents.push_back(std::make_unique<Document>(255, false));
  documents.push_back(std::make_unique<Document>(255, true));
  static const char* const kNames[] = {"kind 3, no walk (peer)", "kind 255, walking on", "kind 255, whole walk"};
  std::vector<std::vector<double>> seconds(documents.size());
  for (int32_t n = 0; n < strokes; ++n)
    for (size_t d = 0; d < documents.size(); ++d) seconds[d].push_back(documents[d]->Stroke(n, points));
  std::printf("%d recorded airbrush strokes of %d points each on 800 x 600, ms a stroke: median (low-high)\n",
              strokes, points);
  const int32_t hundred = std::min(strokes / 2, 100);
  for (size_t d = 0; d < documents.size(); ++d) {
    if (!documents[d]->ok) std::fprintf(stderr, "%s: a stroke failed\n", kNames[d]);
    std::printf("%-24s", kNames[d]);
    Print("first", std::vector<double>(seconds[d].begin(), seconds[d].begin() + hundred));
    Print("last", std::vector<double>(seconds[d].end() - hundred, seconds[d].end()));
    std::printf("   recording %u bytes\n", documents[d]->window.Paper().EventMngr()->writePos());
  }
  ResetPixelWriters();
  return 0;
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  const int32_t strokes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;
  const int32_t points = argc > 2 ? std::max(2, std::atoi(argv[2])) : 30;
  return tf::Run(strokes, points);
}

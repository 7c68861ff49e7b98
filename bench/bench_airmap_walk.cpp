// The cost of finding the air-map table a recording leaves in force, for first-engine airbrushes
// whose kind builds no table (127, 255): each such stroke asks the recording for the last kind
// that built one, walking on from what its earlier answers learnt. Three documents are painted
// stroke by stroke in turn in one run, each recording its strokes:
//   - kind 3, which builds its own table and asks nothing (the peer: the road without the walk);
//   - kind 255, walking on from the earlier answers (the program);
//   - kind 255 with the earlier answers forgotten before each stroke (out of the timing), so that
//     every stroke walks the whole recording: what a walk without its memory costs, and what a
//     stroke after an undo cost while an undo made the walk forget everything.
// At each count of recorded strokes asked for, the documents are painted up to it (a stroke
// each in turn), then a hundred times each undoes its last stroke and paints one again ("after an
// undo": the undo out of the timing, the stroke timed).
// Per document: median (low-high) ms a stroke over the last hundred strokes painted up to the
// count, and over the hundred strokes after an undo.
//
//   bench_airmap_walk [counts, e.g. 1000,3000,50000] [points a stroke]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (forget) paper.EventMngr()->forgetAirMapWalks();  // the next answer walks from the start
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

  // Takes the last stroke back.
  void Undo() {
    SRectWH rect{};
    if (!window.Paper().Undo(&window.Flow(), 0, rect)) ok = false;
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
  std::printf("  %-13s %8.3f (%7.3f-%7.3f)", name, v[v.size() / 2] * 1e3, v.front() * 1e3, v.back() * 1e3);
}

int Run(const std::vector<int32_t>& counts, int32_t points) {
  ResetPixelWriters();
  std::vector<std::unique_ptr<Document>> documents;
  documents.push_back(std::make_unique<Document>(3, false));
  documents.push_back(std::make_unique<Document>(255, false));
  documents.push_back(std::make_unique<Document>(255, true));
  static const char* const kNames[] = {"kind 3, no walk (peer)", "kind 255, walking on", "kind 255, whole walk"};
  std::printf("recorded airbrush strokes of %d points each on 800 x 600, ms a stroke: median (low-high)\n", points);
  int32_t n = 0;
  for (const int32_t count : counts) {
    if (count <= n) continue;
    std::vector<std::vector<double>> painted(documents.size()), afterUndo(documents.size());
    for (; n < count; ++n)
      for (size_t d = 0; d < documents.size(); ++d) {
        const double t = documents[d]->Stroke(n, points);
        if (count - n <= 100) painted[d].push_back(t);
      }
    for (int32_t round = 0; round < 100; ++round)
      for (size_t d = 0; d < documents.size(); ++d) {
        documents[d]->Undo();
        afterUndo[d].push_back(documents[d]->Stroke(n + round, points));
      }
    std::printf("%d recorded strokes\n", count);
    for (size_t d = 0; d < documents.size(); ++d) {
      if (!documents[d]->ok) std::fprintf(stderr, "%s: a stroke or an undo failed\n", kNames[d]);
      std::printf("  %-24s", kNames[d]);
      Print("painted on", painted[d]);
      Print("after an undo", afterUndo[d]);
      std::printf("   recording %u bytes\n", documents[d]->window.Paper().EventMngr()->writePos());
    }
  }
  ResetPixelWriters();
  return 0;
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  std::vector<int32_t> counts;
  for (const char* p = argc > 1 ? argv[1] : "1000,3000"; *p != '\0';) {
    counts.push_back(std::max(1, std::atoi(p)));
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  std::sort(counts.begin(), counts.end());
  const int32_t points = argc > 2 ? std::max(2, std::atoi(argv[2])) : 30;
  return tf::Run(counts, points);
}

// The cost of finding the air-map table a recording leaves in force, for first-engine airbrushes
// whose kind builds no table (127, 255): each such stroke asks the recording for the last kind
// that built one, walking on from what its earlier answers learnt.
// Documents are painted stroke by stroke in turn in one run, each recording its strokes. Each has
// a ground, the kinds its strokes take up to the counts asked for:
//   - kind 3, which builds its own table and never asks (nothing for a later walk to go on from);
//   - kind 255, every stroke asking;
//   - mixed, kinds 0..4, 127 and 255 in turn;
// and then, at each count, a hundred times undoes its last stroke and paints one again ("after an
// undo": the undo out of the timing, the stroke timed), of kind 3 (the peer: the road without the
// walk) or of kind 255 (the program). A last document of kind 255 forgets the earlier answers
// before each stroke (out of the timing): what a walk without its memory costs.
// Per document: median (low-high) ms a stroke over the last hundred strokes painted up to the
// count, and over the hundred strokes after an undo; the recording bytes those walked in all.
//
//   bench_airmap_walk [counts, e.g. 1000,3000,50000] [points a stroke]
//   bench_airmap_walk --one <ground 3|255|mixed> <after an undo 3|255> <count> [points]
//     paints one document only, the strokes after an undo in AfterAnUndo: for callgrind, the
//     strokes without the undos,
//     valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*AfterAnUndo*'
//       --toggle-collect='*Document::Undo*' bench_airmap_walk --one ...
//     (with --instr-atstart=no as well, the strokes before run uninstrumented, much faster).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TF_START_INSTRUMENTATION() CALLGRIND_START_INSTRUMENTATION
#else
#define TF_START_INSTRUMENTATION() ((void)0)
#endif

#include "BenchArgs.h"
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

// The bytes the walks went over, where the recording counts them.
template <class Events>
uint64_t BytesWalked(const Events& events) {
  if constexpr (requires { events.airMapBytesWalked(); }) {
    return events.airMapBytesWalked();
  } else {
    return 0;
  }
}

// Forgets what the earlier walks learnt, where the recording keeps it.
template <class Events>
void ForgetWalks(Events& events) {
  if constexpr (requires { events.forgetAirMapWalks(); }) events.forgetAirMapWalks();
}

const std::vector<uint8_t> kMixed = {3, 255, 1, 127, 0, 4, 3, 2, 255};

struct Document {
  Document(std::string name, std::vector<uint8_t> ground, uint8_t afterUndo, bool forget)
      : name(std::move(name)), ground(std::move(ground)), afterUndo(afterUndo), forget(forget) {
    window.stroke = &stroke;
    window.penRender = &renderer;
    source.SetStroke(&stroke);
    TPaper& paper = window.Paper();
    paper.EventMngr()->stroke = &source;
    ok = paper.InitDocument("", &window.Flow(), false, false, 72, 600, 800, 600, 800) && paper.CreateStrokeMngr() &&
         paper.SelectStrokeEngine(1);
  }
  // One recorded airbrush stroke of the kind; its seconds.
  double Stroke(int32_t n, int32_t points, uint8_t kind) {
    TPaper& paper = window.Paper();
    if (forget) ForgetWalks(*paper.EventMngr());  // the next answer walks from the start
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
  double GroundStroke(int32_t n, int32_t points) {
    return Stroke(n, points, ground[static_cast<size_t>(n) % ground.size()]);
  }

  // Takes the last stroke back.
  [[gnu::noinline]] void Undo() {
    SRectWH rect{};
    if (!window.Paper().Undo(&window.Flow(), 0, rect)) ok = false;
  }
  uint64_t Walked() const { return BytesWalked(*const_cast<Document*>(this)->window.Paper().EventMngr()); }

  std::string name;
  std::vector<uint8_t> ground;
  uint8_t afterUndo;
  bool forget;
  HeadlessDocumentWindow window;
  TStroke stroke{2};
  CPenRender renderer{&stroke};
  StrokeRecordSource source;
  bool ok = false;
};

constexpr int32_t kRounds = 100;

void Print(const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %s %8.3f (%7.3f-%7.3f)", name, v[v.size() / 2] * 1e3, v.front() * 1e3, v.back() * 1e3);
}

// The strokes after an undo, each after undoing the last one: their seconds.
[[gnu::noinline]] std::vector<double> AfterAnUndo(Document& d, int32_t n, int32_t points) {
  std::vector<double> times;
  for (int32_t round = 0; round < kRounds; ++round) {
    d.Undo();
    times.push_back(d.Stroke(n + round, points, d.afterUndo));
  }
  return times;
}

std::unique_ptr<Document> MakeDocument(const std::string& ground, uint8_t afterUndo, bool forget = false) {
  std::vector<uint8_t> kinds = ground == "mixed" ? kMixed : std::vector<uint8_t>{ground == "3" ? uint8_t{3} : uint8_t{255}};
  std::string name = "ground " + ground + ", kind " + std::to_string(afterUndo) + (afterUndo == 3 ? " (peer)" : "");
  if (forget) name += ", whole walks";
  return std::make_unique<Document>(name, std::move(kinds), afterUndo, forget);
}

int Run(const std::vector<int32_t>& counts, int32_t points) {
  ResetPixelWriters();
  std::vector<std::unique_ptr<Document>> documents;
  for (const char* ground : {"3", "255", "mixed"}) {
    documents.push_back(MakeDocument(ground, 3));
    documents.push_back(MakeDocument(ground, 255));
  }
  documents.push_back(MakeDocument("255", 255, true));
  std::printf("recorded airbrush strokes of %d points each on 800 x 600, ms a stroke: median (low-high)\n", points);
  int32_t n = 0;
  for (const int32_t count : counts) {
    if (count <= n) continue;
    std::vector<std::vector<double>> painted(documents.size()), afterUndo(documents.size());
    for (; n < count; ++n)
      for (size_t d = 0; d < documents.size(); ++d) {
        const double t = documents[d]->GroundStroke(n, points);
        if (count - n <= kRounds) painted[d].push_back(t);
      }
    std::vector<uint64_t> walked(documents.size());
    for (size_t d = 0; d < documents.size(); ++d) {
      const uint64_t before = documents[d]->Walked();
      afterUndo[d] = AfterAnUndo(*documents[d], n, points);
      walked[d] = documents[d]->Walked() - before;
    }
    std::printf("%d recorded strokes\n", count);
    for (size_t d = 0; d < documents.size(); ++d) {
      if (!documents[d]->ok) std::fprintf(stderr, "%s: a stroke or an undo failed\n", documents[d]->name.c_str());
      std::printf("  %-36s", documents[d]->name.c_str());
      Print("painted on", painted[d]);
      Print("after an undo", afterUndo[d]);
      std::printf("  walked %llu bytes of %u\n", static_cast<unsigned long long>(walked[d]),
                  documents[d]->window.Paper().EventMngr()->writePos());
    }
  }
  ResetPixelWriters();
  return 0;
}

int RunOne(const std::string& ground, uint8_t afterUndo, int32_t count, int32_t points) {
  ResetPixelWriters();
  std::unique_ptr<Document> d = MakeDocument(ground, afterUndo);
  for (int32_t n = 0; n < count; ++n) d->GroundStroke(n, points);
  TF_START_INSTRUMENTATION();  // under callgrind started with --instr-atstart=no
  const uint64_t before = d->Walked();
  std::vector<double> times = AfterAnUndo(*d, count, points);
  std::printf("%s, %d recorded strokes:", d->name.c_str(), count);
  Print("after an undo", times);
  std::printf("  walked %llu bytes of %u%s\n", static_cast<unsigned long long>(d->Walked() - before),
              d->window.Paper().EventMngr()->writePos(), d->ok ? "" : "  (a stroke or an undo failed)");
  ResetPixelWriters();
  return d->ok ? 0 : 1;
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  using namespace tf::bench_args;
  if (argc >= 5 && std::strcmp(argv[1], "--one") == 0)
    return tf::RunOne(argv[2], static_cast<uint8_t>(std::atoi(argv[3])), IntAt(argc, argv, 4, 1, 1),
                      IntAt(argc, argv, 5, 30, 2));
  std::vector<int32_t> counts = IntList(argc > 1 ? argv[1] : "1000,3000", 1);
  std::sort(counts.begin(), counts.end());
  const int32_t points = IntAt(argc, argv, 2, 30, 2);
  return tf::Run(counts, points);
}

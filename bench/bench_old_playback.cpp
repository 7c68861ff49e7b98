// The first version's recordings: a long seeded stream (strokes of the five pen types with
// commands between) played to the end through PlayOldEvents, beside the same strokes drawn
// directly through BeginStrokeDirect, StrokeTo and EndStroke; prints the ratio of the two and the
// ratio to the stream's duration at a person's pace (100 points a second, one second a command).
// And a 4000 x 3000 .wpb of 8 layers: LoadOldDocument beside reading the file alone, once with
// varied runs in every row of every layer and once with layers clear but for a stripe each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "events/EventStream.h"
#include "events/OldEventPacket.h"
#include "files/OldDocument.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "playback/OldPlayer.h"
#include "raster/MyStream.h"
#include "../tests/support/OldestEngineWindow.h"

namespace {

using namespace tf;

// The canvas size is written into the stream's opening and bounds every point, and
// BM_DirectStrokes passes it to NewDocumentWithSlots as height before width.
constexpr uint16_t kW = 800, kH = 600;
// 2000 strokes of 24 points make 48000 points, and the stream also gets one command after every
// tenth stroke.
constexpr int32_t kStrokes = 2000;
constexpr int32_t kPointsPerStroke = 24;

// One stroke as both paths draw it: type cycles 0..4, layer 0..2, switches bit 0 for size and bit
// 1 for transparency, width in 1/256 units.
struct SBenchStroke {
  uint8_t type, layer, switches;
  uint32_t colour;
  uint16_t width;
  // Pressure runs 512..1023, so dividing by 1024 gives 0.5 to just under 1.
  std::vector<int16_t> xyp;  // x, y, pressure x 1024
};

// The bytes feed PlayOldEvents and the strokes feed the direct path; points and commands give the
// reporter its person's-pace figure.
struct SBenchStream {
  std::vector<uint8_t> bytes;
  std::vector<SBenchStroke> strokes;
  int64_t points = 0;
  int64_t commands = 0;
};

// Little-endian, low byte first: 512 is written as 0x00, 0x02.
void U16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Built once, on the first call, by the lambda below, so both benchmarks and the reporter see the
// same strokes.
const SBenchStream& Stream() {
  static const SBenchStream stream = [] {
    SBenchStream s;
    uint32_t r = 4242;
    // A linear congruential step; the comma operator stores the new state and returns its top 24
    // bits.
    auto next = [&r] { return r = r * 1664525u + 1013904223u, r >> 8; };
    auto& b = s.bytes;
    // The stream opens with code 512 and the canvas size, then code 256 with a byte 0, twice;
    // these three count as commands.
    U16(b, 512), U16(b, kW), U16(b, kH);
    U16(b, 256), b.push_back(0), U16(b, 256), b.push_back(0);
    s.commands = 3;
    for (int32_t i = 0; i < kStrokes; ++i) {
      // Width is (2 + 0..13) * 256, that is 2 to 15 pixels in 1/256 units; colour keeps 24 bits.
      SBenchStroke k{static_cast<uint8_t>(i % 5),
                     static_cast<uint8_t>(next() % 3),
                     static_cast<uint8_t>(next() % 4),
                     next() & 0xFFFFFF,
                     static_cast<uint16_t>((2 + next() % 14) * 256),
                     {}};
      // A random start, then a walk of -10..+10 a point on each axis, clamped so every point stays
      // on the canvas.
      int32_t x = static_cast<int32_t>(next() % kW), y = static_cast<int32_t>(next() % kH);
      for (int32_t p = 0; p < kPointsPerStroke; ++p) {
        x = std::clamp<int32_t>(x + static_cast<int32_t>(next() % 21) - 10, 0, kW - 1);
        y = std::clamp<int32_t>(y + static_cast<int32_t>(next() % 21) - 10, 0, kH - 1);
        k.xyp.insert(k.xyp.end(), {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                   static_cast<int16_t>(512 + next() % 512)});
      }
      // Type as 16 bits, then the layer byte and then the colour high byte first, unlike U16's
      // order.
      U16(b, k.type);
      b.push_back(k.layer);
      b.push_back(static_cast<uint8_t>(k.colour >> 16)), b.push_back(static_cast<uint8_t>(k.colour >> 8)),
          b.push_back(static_cast<uint8_t>(k.colour));
      b.push_back(k.switches);
      // Six 16-bit settings in 1/256 units, in the order BM_DirectStrokes sets them by hand: min
      // 20, the width, gamma 1, effect 0.5, env 0.5, speed 1.
      for (uint16_t v : {uint16_t(20 * 256), k.width, uint16_t(256), uint16_t(128), uint16_t(128), uint16_t(256)})
        U16(b, v);
      // The first point's three values, the count of points that follow (23), then those points'
      // 69 values.
      for (int32_t c = 0; c < 3; ++c) U16(b, static_cast<uint16_t>(k.xyp[c]));
      U16(b, kPointsPerStroke - 1);
      for (size_t c = 3; c < k.xyp.size(); ++c) U16(b, static_cast<uint16_t>(k.xyp[c]));
      s.points += kPointsPerStroke;
      s.strokes.push_back(std::move(k));
      // Code 273 with a byte 0..2; 200 of these plus the 3 opening ones make 203 commands.
      if (i % 10 == 9) {  // a command between
        U16(b, 273), b.push_back(static_cast<uint8_t>(next() % 3));
        ++s.commands;
      }
    }
    // 0xFFFF ends the stream.
    U16(b, 0xFFFF);
    return s;
  }();
  return stream;
}

using SBenchDocument = test::OldestEngineWindow;

// Each iteration plays the whole stream into a fresh document, so document setup is inside the
// timing; the debug sink is silenced so logging adds no time.
void BM_PlayOldStream(benchmark::State& state) {
  SetDebugSink([](std::string_view) {});
  const SBenchStream& s = Stream();
  for (auto _ : state) {
    SBenchDocument d;
    TEventPacket packets;
    TMyMemory m(1024);
    m.Write(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
    m.RewindRead();
    bool sealed = false;
    if (!packets.Validate(m, sealed)) state.SkipWithError("stream refused");
    uint16_t code = 0;
    int32_t changed = 0;
    // Each call plays one step and returns false at the stream's end; code and changed are not
    // read.
    while (PlayOldEvents(d.window.Paper(), &d.window.Flow(), packets, code, changed, 0, d.stroke,
                         [] { return std::string("untitled"); })) {
    }
  }
  state.counters["points"] = static_cast<double>(s.points);
}

// The same strokes without parsing: two top layers on the new document give the three layers the
// strokes' indices 0..2 need.
void BM_DirectStrokes(benchmark::State& state) {
  SetDebugSink([](std::string_view) {});
  const SBenchStream& s = Stream();
  for (auto _ : state) {
    SBenchDocument d;
    TPaper& paper = d.window.Paper();
    TFlowImage* flow = &d.window.Flow();
    paper.NewDocumentWithSlots("untitled", flow, kH, kW);
    paper.AddTopLayer(flow, 0);
    paper.AddTopLayer(flow, 0);
    for (const SBenchStroke& k : s.strokes) {
      TStroke& st = d.stroke;
      st.SetPenType(k.type);
      st.SetLayerIndex(k.layer);
      st.SetColor(k.colour);
      // Edge is always off here, as the stream's switches only ever carry bits 0 and 1.
      st.SetIfSize((k.switches & 1) != 0);
      st.SetIfTransparency((k.switches & 2) != 0);
      st.SetIfEdge(false);
      st.SetMin(20);
      st.SetWidth(k.width / 256.0f);
      st.SetGamma(1);
      st.SetEffect(0.5f);
      st.SetEnv(0.5f);
      st.SetSpeed(1);
      paper.BeginStrokeDirect(flow, st, true, k.xyp[0], k.xyp[1], k.xyp[2] / 1024.0f);
      for (size_t c = 3; c < k.xyp.size(); c += 3)
        paper.StrokeTo(flow, st, true, 0, k.xyp[c], k.xyp[c + 1], k.xyp[c + 2] / 1024.0f);
      // EndStroke fills rect with the stroke's area, which then limits the thumbnail update.
      SRectWH rect{};
      paper.EndStroke(flow, st, true, rect, 0);
      paper.UpdateThumbnailsRect(false, k.layer, rect);
    }
  }
}

// ---- .wpb
constexpr int32_t kWpbW = 4000, kWpbH = 3000, kWpbLayers = 8;

// painted: each layer is clear (colour 0) but for a 900-pixel-wide stripe of its own, as the
// layers of a painting mostly are; otherwise every row of every layer is varied runs.
const std::string& WpbPath(bool painted = false) {
  // One cached path per variant; the file is written on the first call only, and the process id
  // keeps concurrent runs apart.
  static std::string paths[2];
  std::string& path = paths[painted ? 1 : 0];
  if (path.empty()) path = [painted] {
    const std::string p = "/tmp/bench_old_document_" + std::to_string(::getpid()) + (painted ? "_painted" : "") +
                          ".wpb";
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) { U16(b, static_cast<uint16_t>(v)), U16(b, static_cast<uint16_t>(v >> 16)); };
    // Byte by byte: GCC 12 warns of an overflow, falsely, on a vector's insert of a list here.
    auto put = [&b](std::initializer_list<uint8_t> bytes) {
      for (const uint8_t v : bytes) b.push_back(v);
    };
    // A fixed header: the tag, the canvas size, a layer count byte of 7 and zero fields.
    put({'W', 'P', 'B', '2'});
    u32(0), u32(kWpbW), u32(kWpbH), u32(0xFFFFFF);
    put({kWpbLayers - 1, 0, 0, 0});
    u32(0), u32(0);
    uint32_t r = 99;
    for (int32_t l = 0; l < kWpbLayers; ++l) {
      // Eight bytes a layer, then a 4-byte length patched once the layer's rows are written.
      put({0, 255, 1, 0, 0, 0, 0, 0});
      const size_t lengthAt = b.size();
      u32(0);
      // Rows of a few repeated runs and some literals, as a painting compresses.
      const int32_t stripeLeft = (l * 431) % (kWpbW - 900);
      for (int32_t y = 0; y < kWpbH; ++y) {
        int32_t x = 0;
        while (x < kWpbW) {
          r = r * 1664525u + 1013904223u;
          // Clear pixels go as runs of colour 0 of at most 124 that stop at the stripe's edge: for
          // layer 1, 124, 124, 124 and 59 reach x = 431.
          if (painted && (x < stripeLeft || x >= stripeLeft + 900)) {
            const int32_t end = x < stripeLeft ? stripeLeft : kWpbW;
            const int32_t n = std::min<int32_t>(124, end - x);
            b.push_back(static_cast<uint8_t>(n)), b.push_back(0), b.push_back(0), b.push_back(0);
            x += n;
            continue;
          }
          // Twelve times in sixteen, a run whose count byte is 1..124; otherwise a literal block
          // headed by 255 - n (239..254) and n three-byte pixels. Both are clipped so none crosses
          // a row.
          if ((r >> 28) < 12) {
            const int32_t n = std::min<int32_t>(1 + static_cast<int32_t>((r >> 8) % 124), kWpbW - x);
            b.push_back(static_cast<uint8_t>(n)), b.push_back(static_cast<uint8_t>(r)),
                b.push_back(static_cast<uint8_t>(l)), b.push_back(static_cast<uint8_t>(y));
            x += n;
          } else {
            const int32_t n = std::min<int32_t>(1 + static_cast<int32_t>((r >> 8) % 16), kWpbW - x);
            b.push_back(static_cast<uint8_t>(255 - n));
            for (int32_t i = 0; i < n; ++i)
              b.push_back(static_cast<uint8_t>(i)), b.push_back(static_cast<uint8_t>(r >> 3)),
                  b.push_back(static_cast<uint8_t>(x));
            x += n;
          }
        }
      }
      // The length counts only the bytes after its own field and is stored low byte first.
      const uint32_t length = static_cast<uint32_t>(b.size() - lengthAt - 4);
      for (int i = 0; i < 4; ++i) b[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    // The temporary stream closes, and so flushes, at the end of this statement.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return p;
  }();
  return path;
}

// WpbPath is called before the loop, so writing the file is never timed; each iteration loads into
// a fresh window.
void BM_LoadOldDocument(benchmark::State& state) {
  SetDebugSink([](std::string_view) {});
  const std::string& path = WpbPath(state.range(0) != 0);
  for (auto _ : state) {
    HeadlessDocumentWindow window;
    TEventPacket packets;
    if (!LoadOldDocument(window.Paper(), &window.Flow(), path, packets)) state.SkipWithError("load failed");
  }
}

// Only the file's read into memory, the baseline for the load ratio.
void BM_ReadWpbFileAlone(benchmark::State& state) {
  const std::string& path = WpbPath(state.range(0) != 0);
  for (auto _ : state) {
    TMyMemory m(0);
    if (!m.LoadFromFile(path)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m.GetBuffer());
  }
}

BENCHMARK(BM_PlayOldStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectStrokes)->Unit(benchmark::kMillisecond)->Iterations(3);
// Argument 0: varied runs everywhere; 1: a painting's mostly clear layers.
BENCHMARK(BM_LoadOldDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWpbFileAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each run's time after the console output so Finalize can print ratios; with millisecond
// units, dividing by 1e3 gives seconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The first name in sorted order that starts with the prefix; a benchmark left out by a filter
    // gives 0, so its ratios print as inf or nan.
    auto get = [this](const char* name) {
      for (const auto& [key, value] : seconds_)
        if (key.rfind(name, 0) == 0) return value;
      return 0.0;
    };
    const SBenchStream& s = Stream();
    const double play = get("BM_PlayOldStream"), direct = get("BM_DirectStrokes");
    // 48000 / 100 + 203 gives 683 seconds at a person's pace.
    const double pace = static_cast<double>(s.points) / 100.0 + static_cast<double>(s.commands);
    const double load = get("BM_LoadOldDocument/0"), read = get("BM_ReadWpbFileAlone/0");
    const double loadPainted = get("BM_LoadOldDocument/1"), readPainted = get("BM_ReadWpbFileAlone/1");
    std::printf(
        "older stream: %lld points, %lld commands; played in %.3f s; person's pace %.0f s: %.0fx faster\n",
        static_cast<long long>(s.points), static_cast<long long>(s.commands), play, pace, pace / play);
    std::printf("played / drawn directly: %.3f\n", play / direct);
    std::printf(".wpb 4000 x 3000 x 8: load / read the file alone: %.2f (varied runs everywhere), %.2f (a painting's "
                "mostly clear layers)\n",
                load / read, loadPainted / readPainted);
    ::unlink(WpbPath().c_str());
    ::unlink(WpbPath(true).c_str());
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

// The reporter is passed in so its Finalize runs after every benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

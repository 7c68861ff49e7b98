// The oldest engine's view while a first-version recording plays, for counting instructions under
// callgrind beside another build of the program. Nothing here is timed:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='tf::OldestViewPlay*'
//       bench_oldest_view <case>
//
// Cases: "pen<T>-mode<M>" (T the pen type 0..4, M the blend mode 0..3): a 400 x 300 canvas whose
// layer 0 holds an opaque picture, a layer of mode M above it, 40 strokes of 24 points of pen T on
// that layer; and "play-<seed>": a seeded recording of 40 strokes of every pen over three layers of
// modes 0 to 3 (the ground layer painted first). Each is played a step at a time and a stroke a
// point at a time, through the player, which draws the view of the stroke's rectangle after each
// point. Prints the case and the checksum of the composed picture and the layers (the same bytes
// in both builds or the figure means nothing).
//
//   bench_oldest_view list          the cases, one a line
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "document/LayerData.h"
#include "events/OldEventPacket.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "playback/OldPlayer.h"
#include "raster/MyStream.h"
#include "support/OldStreamBuilder.h"
#include "support/OldestEngineWindow.h"

namespace tf {
namespace {

constexpr uint16_t kW = 400, kH = 300;

// The canvas, a picture on layer 0 (filled, then bands of filled rectangles) and the layers above.
test::OldStreamBuilder Ground(const std::vector<uint8_t>& modes) {
  test::OldStreamBuilder b;
  b.NewCanvas(kW, kH).Code(513).Colour(0x8090A0);
  b.Code(293).U8(0).Colour(0x506070);
  for (int16_t i = 0; i < 12; ++i)
    b.Code(296)
        .U8(0)
        .I16(static_cast<int16_t>(i * 33))
        .I16(static_cast<int16_t>((i * 47) % 250))
        .I16(40)
        .I16(50)
        .Colour(0x101010u * static_cast<uint32_t>(i + 3));
  for (const uint8_t mode : modes) b.Code(256).U8(mode);
  return b;
}

std::vector<test::OldStreamBuilder::Point> Line(int32_t s) {
  std::vector<test::OldStreamBuilder::Point> v;
  for (int32_t i = 0; i < 24; ++i)
    v.push_back({static_cast<int16_t>(20 + i * 15), static_cast<int16_t>(10 + (s * 7) % 270 + (i % 5) * 3),
                 0.5f + 0.02f * static_cast<float>(i)});
  return v;
}

// The ground's events: the canvas, the paper colour, the fill, the rectangles and the layers.
int32_t GroundEvents(size_t layers) { return 15 + static_cast<int32_t>(layers); }

std::vector<uint8_t> PenStream(uint8_t type, uint8_t mode) {
  test::OldStreamBuilder b = Ground({mode});
  for (int32_t s = 0; s < 40; ++s)
    b.Stroke(type, 1, 0x3060C0u + static_cast<uint32_t>(s) * 0x050301u, 10.0f, Line(s), 1);
  b.End();
  return b.bytes;
}

std::vector<uint8_t> PlayStream(uint64_t seed) {
  test::OldStreamBuilder b = Ground({0, 1, 2});
  b.Code(276).U8(0).U8(3);
  test::XorShiftRng rng(seed);
  for (int32_t s = 0; s < 40; ++s) {
    std::vector<test::OldStreamBuilder::Point> pts;
    const int32_t n = 2 + static_cast<int32_t>(rng.Next() % 30);
    int32_t x = static_cast<int32_t>(rng.Next() % kW), y = static_cast<int32_t>(rng.Next() % kH);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t dx = static_cast<int32_t>(rng.Next() % 41) - 20;
      const int32_t dy = static_cast<int32_t>(rng.Next() % 41) - 20;
      x = (x + dx + kW) % kW;
      y = (y + dy + kH) % kH;
      pts.push_back(
          {static_cast<int16_t>(x), static_cast<int16_t>(y), 0.25f + static_cast<float>(rng.Next() % 4) / 4});
    }
    const auto type = static_cast<uint8_t>(rng.Next() % 5);
    const auto layer = static_cast<uint8_t>(rng.Next() % 4);
    const uint32_t colour = rng.Next() & 0xFFFFFFu;
    const float width = 2.0f + static_cast<float>(rng.Next() % 14);
    b.Stroke(type, layer, colour, width, pts, static_cast<uint8_t>(1 + rng.Next() % 3));
  }
  b.End();
  return b.bytes;
}

using Document = test::OldestEngineWindow;

std::vector<std::string> Cases() {
  std::vector<std::string> v;
  for (int32_t t = 0; t < 5; ++t)
    for (int32_t m = 0; m < 4; ++m) v.push_back("pen" + std::to_string(t) + "-mode" + std::to_string(m));
  v.push_back("play-1");
  v.push_back("play-2");
  return v;
}

// The case's stream and the number of its first events that make the ground.
std::vector<uint8_t> StreamOf(const std::string& name, int32_t& ground) {
  int32_t t = 0, m = 0;
  unsigned seed = 0;
  if (std::sscanf(name.c_str(), "pen%d-mode%d", &t, &m) == 2) {
    ground = GroundEvents(1);
    return PenStream(static_cast<uint8_t>(t), static_cast<uint8_t>(m));
  }
  if (std::sscanf(name.c_str(), "play-%u", &seed) == 1) {
    ground = GroundEvents(3) + 1;  // and layer 0's mode
    return PlayStream(0xB1E5D00Dull + seed);
  }
  return {};
}

bool PlayStep(Document& d, TEventPacket& packets) {
  uint16_t code = 0;
  int32_t changed = 0;
  return PlayOldEvents(d.window.Paper(), &d.window.Flow(), packets, code, changed, 0, d.stroke,
                       [] { return std::string("untitled"); });
}

uint64_t Checksum(TPaper& paper) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const TTC& display = paper.DisplayBuffer();
  for (int32_t y = 0; y < display.Height(); ++y)
    for (int32_t x = 0; x < display.Width(); ++x) add(display.GetPixel(x, y));
  for (int32_t l = 0; l < paper.GetLayerCount(); ++l)
    for (int32_t y = 0; y < paper.canvasHeight; ++y)
      for (int32_t x = 0; x < paper.canvasWidth; ++x) add(paper.GetLayer(l)->Store()->GetPixel(x, y));
  return h;
}

}  // namespace

// The counted part: every step after the ground's, played. The steps played.
__attribute__((noinline)) int32_t OldestViewPlay(Document& d, TEventPacket& packets) {
  int32_t steps = 0;
  while (PlayStep(d, packets)) ++steps;
  return steps;
}

}  // namespace tf

int main(int argc, char** argv) {
  using namespace tf;
  SetDebugSink([](std::string_view) {});
  if (const int listed = bench_args::ListCases(argc, argv, "list | <case>", Cases()); listed >= 0) return listed;
  int32_t ground = 0;
  const std::vector<uint8_t> bytes = StreamOf(argv[1], ground);
  if (bytes.empty()) {
    std::fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
  }
  Document d;
  TEventPacket packets;
  TMyMemory m(1024);
  m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  m.RewindRead();
  bool sealed = false;
  if (!packets.Validate(m, sealed)) {
    std::fprintf(stderr, "stream refused\n");
    return 2;
  }
  for (int32_t i = 0; i < ground; ++i)
    if (!PlayStep(d, packets)) {
      std::fprintf(stderr, "the ground ended the stream\n");
      return 2;
    }
  const int32_t steps = OldestViewPlay(d, packets);
  std::printf("%s ground %d steps %d checksum %016llx\n", argv[1], ground, steps,
              static_cast<unsigned long long>(Checksum(d.window.Paper())));
  return 0;
}

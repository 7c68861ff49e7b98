// Two documents painting beside each other, for counting instructions under callgrind: each paints
// the same strokes (first engine) with a pen of its own, either one document after the other or
// point by point in turn (a window playing point by point while the user paints elsewhere), so
// that every point of one follows a point of the other. The pens differ where making a
// document's writers current again could cost: darken beside lighten (two lightness curves), and
// airbrushes of two air-map kinds.
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='tf::WriterAlternationPaint*'
//       bench_writer_alternation <case> alternate|sequence [strokes] [points]
//
//   bench_writer_alternation list      the cases, one a line
//
// Prints the case, the order, and the checksums of both documents' layers: the order must not
// change them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchArgs.h"
#include "BenchStrokeSet.h"

namespace tf {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

struct AlternationCase {
  const char* name;
  uint8_t penA, penB;
  uint8_t kindA, kindB;
};

constexpr AlternationCase kCases[] = {
    {"darken-lighten", kPenDarken, kPenLighten, 3, 3},
    {"airbrush-kinds", kPenAirbrush, kPenAirbrush, 1, 4},
    {"airbrush-same-kind", kPenAirbrush, kPenAirbrush, 2, 2},
};

void PaintGround(TMTC& image) {
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      *image.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>((x * 7) & 255) << 16 |
                           static_cast<uint32_t>((y * 5) & 255) << 8 | static_cast<uint32_t>((x + y) & 255);
}

bool Prepare(test::RecordingDocument& d, uint8_t pen, uint8_t kind) {
  TPaper& paper = d.Paper();
  if (!d.ok || !paper.SelectStrokeEngine(1)) return false;
  TMTC picture(kWidth, kHeight);
  PaintGround(picture);
  if (!paper.PasteImageToLayer(d.Flow(), paper.GetActiveLayerIndex(), true, "ground", nullptr, picture))
    return false;
  d.stroke.SetColor(0x3060C0u);
  d.stroke.SetOpacity(0.8f);
  d.stroke.SetLayerIndex(paper.GetActiveLayerIndex());
  d.stroke.SetPenType(pen);
  d.stroke.SetWidth(10.0f);
  d.stroke.SetEffect(70.0f);
  d.stroke.SetIfSize(true);
  d.stroke.SetMin(30.0f);
  d.stroke.StoreAirMapKind(kind);
  return true;
}

// Stroke s: a wave across the canvas; the second document's lies 9 pixels lower.
constexpr bench::WaveSet kWaves{15.0f, 290.0f, 15.0f, 11.0f, 18, 20.0f, 0.05f};

}  // namespace

// The counted part: both documents' strokes, in turn point by point or one document after the
// other.
__attribute__((noinline)) bool WriterAlternationPaint(test::RecordingDocument& a, test::RecordingDocument& b,
                                                      bool alternate, int32_t strokes, int32_t points) {
  test::RecordingDocument* docs[2] = {&a, &b};
  bool ok = true;
  for (int32_t s = 0; s < strokes; ++s) {
    const std::vector<bench::StrokePoint> lines[2] = {bench::WaveStroke(kWaves, s, points, 0.0f),
                                                      bench::WaveStroke(kWaves, s, points, 9.0f)};
    auto begin = [&](int32_t i) {
      TPaper& p = docs[i]->Paper();
      const bench::StrokePoint& q = lines[i][0];
      return p.BeginStroke(docs[i]->Flow(), docs[i]->stroke, true, q.x, q.y, q.pressure);
    };
    auto point = [&](int32_t i, size_t k) {
      const bench::StrokePoint& q = lines[i][k];
      docs[i]->Paper().StrokeTo(docs[i]->Flow(), docs[i]->stroke, true, 0, q.x, q.y, q.pressure);
    };
    auto end = [&](int32_t i) {
      SRectWH rect{};
      return docs[i]->Paper().EndStroke(docs[i]->Flow(), docs[i]->stroke, true, rect, 0);
    };
    if (alternate) {
      if (!begin(0) || !begin(1)) return false;
      for (size_t k = 1; k < lines[0].size(); ++k) {
        point(0, k);
        point(1, k);
      }
      ok = end(0) && ok;
      ok = end(1) && ok;
    } else {
      for (int32_t i = 0; i < 2; ++i) {
        if (!begin(i)) return false;
        for (size_t k = 1; k < lines[i].size(); ++k) point(i, k);
        ok = end(i) && ok;
      }
    }
  }
  return ok;
}

namespace {

int Run(const AlternationCase& c, bool alternate, int32_t strokes, int32_t points) {
  bench::QuietRun();
  test::RecordingDocument a(kWidth, kHeight);
  test::RecordingDocument b(kWidth, kHeight);
  if (!Prepare(a, c.penA, c.kindA) || !Prepare(b, c.penB, c.kindB)) {
    std::fprintf(stderr, "%s: the documents were not made\n", c.name);
    return 1;
  }
  if (!WriterAlternationPaint(a, b, alternate, strokes, points)) {
    std::fprintf(stderr, "%s: a stroke failed\n", c.name);
    return 1;
  }
  std::printf("%-20s %-9s %d strokes of %d points  A %016llx  B %016llx\n", c.name,
              alternate ? "alternate" : "sequence", strokes, points,
              static_cast<unsigned long long>(bench::LayersChecksum(a.Paper())),
              static_cast<unsigned long long>(bench::LayersChecksum(b.Paper())));
  return 0;
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  using namespace tf::bench_args;
  constexpr const char* kUsage = "list | <case> alternate|sequence [strokes] [points]";
  if (const int listed = ListCases(argc, argv, kUsage, tf::kCases); listed >= 0) return listed;
  const tf::AlternationCase* found = nullptr;
  for (const tf::AlternationCase& c : tf::kCases)
    if (std::strcmp(argv[1], c.name) == 0) found = &c;
  if (found == nullptr || argc < 3 || (std::strcmp(argv[2], "alternate") != 0 && std::strcmp(argv[2], "sequence") != 0)) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], kUsage);
    return 2;
  }
  const bool alternate = std::strcmp(argv[2], "alternate") == 0;
  const int32_t strokes = IntAt(argc, argv, 3, 10, 1);
  const int32_t points = IntAt(argc, argv, 4, 120, 2);
  return tf::Run(*found, alternate, strokes, points);
}

// The painting of one pen, for counting its instructions under callgrind beside another build of
// the program: a fixed set of recorded strokes (20 strokes of 200 points, the pressure rising and
// falling along each) through the document's stroke road, then a checksum of the layers' pixels.
// Nothing here is timed; the figure is the instruction count of the painting alone:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='tf::PenInstructionsPaint*'
//       bench_pen_instructions <pen>
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='tf::PenInstructionsPlay*'
//       bench_pen_instructions <pen> played
//
// The strokes go through BeginStrokeMngr/StrokeToMngr/EndStrokeMngr for the newest engine,
// BeginStroke/StrokeTo/EndStroke for the first engine and the oldest, on a 400 x 300 document
// whose layer holds a picture (so that blur, smudge and burn have something to work on), pasted
// as a recorded command before the strokes. Cases with the gradation and with a soft selection
// set them, recorded, before the strokes as well.
//
// With "played" the same painting is recorded first (PenInstructionsPaint again: leave it out of
// the count), then played into a new document point by point by the player (the played document
// paints with the player's stroke): the counted part, PenInstructionsPlay, is the playing of the
// strokes, after the player has played the commands before them. The oldest engine has no
// "played" case: it paints only as a first-version recording plays, and records nothing.
//
//   bench_pen_instructions list          the pens, one a line
//   bench_pen_instructions <pen> [played] [strokes] [points]
//
// Prints the pen, the number of strokes and points, and the checksum of the painted document's
// layers (played: of the played document's, and whether it equals the recorded one's).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BenchArgs.h"
#include "BenchStrokeSet.h"
#include "paint/Gradient.h"
#include "paint/PenSetting.h"

namespace tf {
namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

enum class Engine { kNewest, kFirst, kOldest };

struct PenCase {
  const char* name;
  Engine engine;
  // The newest engine's pen.
  test::ScenePen newest{kRenderPaint, 0, 0, 0, 0, 0, 8.0f};
  // The older engines' pen type.
  uint8_t penType = kPenPen;
  bool gradation = false;
  bool selection = false;
};

PenCase Newest(const char* name, uint8_t type, uint8_t channel, uint8_t option1, uint16_t effect, uint16_t env,
               uint16_t speed, float nib) {
  PenCase c{name, Engine::kNewest};
  c.newest = test::ScenePen{type, channel, option1, effect, env, speed, nib};
  return c;
}

PenCase Older(const char* name, Engine engine, uint8_t penType) {
  PenCase c{name, engine};
  c.penType = penType;
  return c;
}

PenCase With(PenCase c, const char* name, bool gradation, bool selection) {
  c.name = name;
  c.gradation = gradation;
  c.selection = selection;
  return c;
}

const std::vector<PenCase>& Cases() {
  static const std::vector<PenCase> cases = [] {
    std::vector<PenCase> v = {
        Newest("newest-paint", kRenderPaint, 0, 0, 0, 0, 0, 9.0f),
        Newest("newest-paint-channel", kRenderPaint, 1, 0, 0, 0, 0, 5.0f),
        Newest("newest-watercolour", kRenderWatercolour, 0, 0, 60, 40, 30, 7.0f),
        Newest("newest-eraser", kRenderEraser, 0, 0, 0, 0, 0, 4.0f),
        Newest("newest-blur", kRenderBlur, 0, 0, 150, 0, 0, 6.0f),
        Newest("newest-fingertip", kRenderFingertip, 0, 0, 0, 0, 0, 6.0f),
        Newest("newest-spread", kRenderSpread, 0, 0, 0, 0, 0, 5.0f),
        Newest("newest-burn", kRenderBurnDodge, 0, 0, 80, 0, 0, 8.0f),
        Newest("newest-dodge", kRenderBurnDodge, 0, 1, 80, 0, 0, 8.0f),
    };
    v.push_back(With(v[0], "newest-paint-gradation", true, false));
    v.push_back(With(v[0], "newest-paint-selection", false, true));
    static const char* const kFirst[kPenTypeCount] = {"first-0-pen",    "first-1-watercolour", "first-2-blur",
                                                      "first-3-eraser", "first-4-blur2",       "first-5-airbrush",
                                                      "first-6-rubpen", "first-7-darken",      "first-8-lighten"};
    for (int32_t t = 0; t < kPenTypeCount; ++t)
      v.push_back(Older(kFirst[t], Engine::kFirst, static_cast<uint8_t>(t)));
    v.push_back(With(Older("", Engine::kFirst, kPenPen), "first-0-pen-gradation", true, false));
    v.push_back(With(Older("", Engine::kFirst, kPenAirbrush), "first-5-airbrush-gradation", true, false));
    v.push_back(With(Older("", Engine::kFirst, kPenPen), "first-0-pen-selection", false, true));
    static const char* const kOldest[kPenTypeCount] = {
        "oldest-0-pen",      "oldest-1-watercolour", "oldest-2-blur",   "oldest-3-eraser", "oldest-4-blur2",
        "oldest-5-airbrush", "oldest-6-rubpen",      "oldest-7-darken", "oldest-8-lighten"};
    for (int32_t t = 0; t < kPenTypeCount; ++t)
      v.push_back(Older(kOldest[t], Engine::kOldest, static_cast<uint8_t>(t)));
    return v;
  }();
  return cases;
}

const PenCase* FindCase(std::string_view name) {
  for (const PenCase& c : Cases())
    if (name == c.name) return &c;
  return nullptr;
}

// The layer's picture: soft colour bands with a little noise, opaque.
void PaintGroundPicture(TMTC& image) {
  uint64_t s = 0x2545F4914F6CDD1Dull;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      const int32_t noise = static_cast<int32_t>(s & 31) - 16;
      auto channel = [&](double phase) {
        const double v = 128.0 + 100.0 * std::sin(phase) + noise;
        return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      const uint32_t r = channel(x * 0.031), g = channel(y * 0.047 + 1.0), b = channel((x + y) * 0.019 + 2.0);
      *image.Pixel(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// The recorded commands before the strokes: the picture, the selection, the gradient line.
bool PaintGround(test::RecordingDocument& d, const PenCase& pen) {
  TPaper& paper = d.Paper();
  if (pen.engine == Engine::kOldest)
    UseStrokeEngine0(paper);
  else if (!paper.SelectStrokeEngine(pen.engine == Engine::kNewest ? 2 : 1))
    return false;
  const int32_t layer = paper.GetActiveLayerIndex();
  TMTC picture(kWidth, kHeight);
  PaintGroundPicture(picture);
  if (!paper.PasteImageToLayer(d.Flow(), layer, true, "ground", nullptr, picture)) return false;
  if (pen.selection) {
    if (!paper.NewMask(d.Flow(), layer, true, -1)) return false;
    if (!paper.SelectEllipse(d.Flow(), layer, true, kMaskReplace, TPoint{60, 40}, TPoint{340, 260}, true))
      return false;
  }
  if (pen.gradation) {
    // Three fixed stops, blue, green (half transparent) and red.
    d.window.gradientStops = &test::ThreeFixedStops(128);
    paper.UpdateGradation();
    if (!paper.GradientFillLayer(d.Flow(), layer, true, true, TPoint{20, 30}, SPointF{370.0f, 260.0f}))
      return false;
  }
  return true;
}

void SetPen(test::RecordingDocument& d, const PenCase& pen) {
  TPaper& paper = d.Paper();
  d.stroke.SetColor(0x3060C0u);
  d.stroke.SetOpacity(0.8f);
  d.stroke.SetLayerIndex(paper.GetActiveLayerIndex());
  if (pen.engine == Engine::kNewest) {
    test::SetNewestPen(d.renderer, pen.newest, 0.4f);
    SStrokeParam params{1, 0, {0, 0}, 1000, 120, 150, 0, 0};
    paper.StrokeMngr()->SetStrokeParams(params);
  } else {
    d.stroke.SetPenType(pen.penType);
    d.stroke.SetWidth(12.0f);
    d.stroke.SetEffect(60.0f);
    d.stroke.SetEnv(40.0f);
    d.stroke.SetSpeed(30.0f);
    d.stroke.SetIfSize(true);
    d.stroke.SetMin(30.0f);
    d.stroke.StoreAirMapKind(3);
  }
  d.stroke.SetUseGradation(pen.gradation, true);
}

// Stroke s: a wave across the canvas, 1.8 pixels between points.
constexpr bench::WaveSet kWaves{20.0f, 360.0f, 20.0f, 13.0f, 20, 25.0f, 0.045f};

}  // namespace

// The counted part of a painting: the strokes, recorded. Its name is the one the
// callgrind command line toggles on.
__attribute__((noinline)) bool PenInstructionsPaint(test::RecordingDocument& d, const PenCase& pen,
                                                    int32_t strokes, int32_t points) {
  TPaper& paper = d.Paper();
  TFlowImage* flow = d.Flow();
  const bool newest = pen.engine == Engine::kNewest;
  // The oldest engine paints only as a first-version recording plays, which records nothing
  // (its documents keep no undo to close a recorded stroke's step with).
  const bool record = pen.engine != Engine::kOldest;
  bool ok = true;
  for (int32_t s = 0; s < strokes; ++s) {
    const std::vector<bench::StrokePoint> line = bench::WaveStroke(kWaves, s, points);
    SRectWH rect{};
    if (newest) {
      if (!paper.BeginStrokeMngr(flow, d.stroke, true, line[0].x, line[0].y, line[0].pressure)) return false;
      for (size_t i = 1; i < line.size(); ++i)
        paper.StrokeToMngr(flow, d.stroke, true, 0, line[i].x, line[i].y, line[i].pressure);
      ok = paper.EndStrokeMngr(flow, d.stroke, true, rect, 0) && ok;
    } else {
      if (!paper.BeginStroke(flow, d.stroke, record, line[0].x, line[0].y, line[0].pressure)) return false;
      for (size_t i = 1; i < line.size(); ++i)
        paper.StrokeTo(flow, d.stroke, record, 0, line[i].x, line[i].y, line[i].pressure);
      ok = paper.EndStroke(flow, d.stroke, record, rect, 0) && ok;
    }
  }
  return ok;
}

// The counted part of a played painting: the steps from the first stroke's to the end, each
// played point by point. The last step's result.
__attribute__((noinline)) uint8_t PenInstructionsPlay(CPlayer& player) {
  uint8_t r = kPlayStepPlayed;
  while (r == kPlayStepPlayed) {
    player.setPointByPoint(true);
    r = player.playStep();
  }
  return r;
}

namespace {

using bench::LayersChecksum;

int Run(const PenCase& pen, bool played, int32_t strokes, int32_t points) {
  bench::QuietRun();
  test::RecordingDocument d(kWidth, kHeight);
  if (!d.ok || !PaintGround(d, pen)) {
    std::fprintf(stderr, "%s: the document or its ground was not made\n", pen.name);
    return 1;
  }
  const int32_t groundSteps = d.Events().stepCount();
  SetPen(d, pen);
  if (!played) {
    if (!PenInstructionsPaint(d, pen, strokes, points)) {
      std::fprintf(stderr, "%s: a stroke failed\n", pen.name);
      return 1;
    }
    std::printf("%-28s %d strokes of %d points  layers %016llx\n", pen.name, strokes, points,
                static_cast<unsigned long long>(LayersChecksum(d.Paper())));
    return 0;
  }
  // Recorded outside the count, then played into a new document: the commands before the
  // strokes whole, the strokes point by point (counted).
  if (!PenInstructionsPaint(d, pen, strokes, points)) {
    std::fprintf(stderr, "%s: a stroke failed\n", pen.name);
    return 1;
  }
  const uint64_t recorded = LayersChecksum(d.Paper());
  const std::vector<uint8_t> bytes = test::RecordedBytes(d.Events());
  HeadlessPlaybackWindow window;
  if (!test::LoadStreamBytes(window.Paper(), bytes)) {
    std::fprintf(stderr, "%s: the recording was not loaded\n", pen.name);
    return 1;
  }
  CPlayer player(window.Paper(), &window);
  if (player.startLoaded() != kStartPlayStarted) {
    std::fprintf(stderr, "%s: the recording does not start\n", pen.name);
    return 1;
  }
  CEventMngr& m = *window.Paper().EventMngr();
  uint8_t r = kPlayStepPlayed;
  while (r == kPlayStepPlayed && m.playStepCount < groundSteps) r = player.playStep();
  if (r == kPlayStepPlayed) r = PenInstructionsPlay(player);
  // The painting has no end marker: the read at its end fails; before it, a step failed.
  if (static_cast<size_t>(m.readPos) != bytes.size()) {
    std::fprintf(stderr, "%s: the recording stopped at step %d of the played document\n", pen.name,
                 m.playStepCount);
    return 1;
  }
  const uint64_t playedSum = LayersChecksum(window.Paper());
  std::printf("%-28s played %d strokes of %d points  layers %016llx  %s the recorded %016llx\n", pen.name,
              strokes, points, static_cast<unsigned long long>(playedSum),
              playedSum == recorded ? "equal to" : "UNLIKE", static_cast<unsigned long long>(recorded));
  return 0;
}

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  using namespace tf::bench_args;
  constexpr const char* kUsage = "list | <pen> [played] [strokes] [points]";
  if (const int listed = ListCases(argc, argv, kUsage, tf::Cases()); listed >= 0) return listed;
  const tf::PenCase* pen = tf::FindCase(argv[1]);
  if (pen == nullptr) {
    std::fprintf(stderr, "no pen '%s' (%s list names them)\n", argv[1], argv[0]);
    return 2;
  }
  int next = 2;
  const bool played = argc > next && std::strcmp(argv[next], "played") == 0;
  if (played) ++next;
  if (played && pen->engine == tf::Engine::kOldest) {
    std::fprintf(stderr, "%s: the oldest engine records nothing to play\n", pen->name);
    return 2;
  }
  const int32_t strokes = IntAt(argc, argv, next, 20, 1);
  const int32_t points = IntAt(argc, argv, next + 1, 200, 2);
  return tf::Run(*pen, played, strokes, points);
}

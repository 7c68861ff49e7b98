// Documents painting beside each other through the program's one pixel-writer state: whatever
// another document, another playing window or the tool window writes into it between two of a
// document's points (its stages, mask, air map, lightness curve, draw window), the document goes
// on painting as it would alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "events/OldEventPacket.h"
#include "filters/FilterCommands.h"
#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "paper/PaperTestSupport.h"
#include "platform/Clock.h"
#include "playback/BesidePlayTestSupport.h"
#include "playback/FirstVersionPlay.h"
#include "playback/OldPlayer.h"
#include "playback/PaintedStrokes.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"
#include "playback/SweepCommands.h"
#include "support/OldStreamBuilder.h"

namespace tf::test {
namespace {

// A recording of the current format played in a window, a step (or a point) at a time.
class SteppedWindow {
 public:
  SteppedWindow(const std::vector<uint8_t>& bytes, bool pointByPoint) : pointByPoint_(pointByPoint) {
    window_.stroke = &stroke_;
    window_.penRender = &renderer_;
    ok_ = LoadStreamBytes(Paper(), bytes);
    if (!ok_) return;
    player_ = std::make_unique<CPlayer>(Paper(), &window_);
    ok_ = player_->startLoaded() == kStartPlayStarted;
  }
  bool Ok() const { return ok_; }
  TPaper& Paper() { return window_.Paper(); }
  PaintDocument& Side() { return window_.Paper().StrokeSide(); }
  // One step; false once the playback ended.
  bool Step() {
    if (!ok_ || ended_) return false;
    player_->setPointByPoint(pointByPoint_);
    if (player_->playStep() != kPlayStepPlayed) ended_ = true;
    return !ended_;
  }
  void StepTimes(int32_t n) {
    for (int32_t i = 0; i < n; ++i) Step();
  }
  void ToEnd() {
    while (Step()) {
    }
  }

 private:
  bool pointByPoint_;
  HeadlessPlaybackWindow window_;
  TStroke stroke_{2};
  CPenRender renderer_{&stroke_};
  std::unique_ptr<CPlayer> player_;
  bool ok_ = false;
  bool ended_ = false;
};

// The number of steps a recording plays in.
int32_t StepsOf(const std::vector<uint8_t>& bytes, bool pointByPoint) {
  SteppedWindow w(bytes, pointByPoint);
  EXPECT_TRUE(w.Ok());
  int32_t steps = 0;
  while (w.Step()) ++steps;
  return steps + 1;
}

// A stroke of the first engine: the pen type, 20 points across the canvas.
void FirstEngineStroke(RecordingDocument& d, uint8_t penType, uint8_t airMapKind, float y0, bool record = true) {
  ASSERT_TRUE(d.Paper().SelectStrokeEngine(1));
  UseOlderPen(d.stroke, penType, 16, 0x2050C0u, 0.8f, 0);
  d.stroke.StoreAirMapKind(airMapKind);
  d.stroke.SetEffect(70);
  PaintStrokePoints(d, StrokeAlong(20, [y0](int32_t i) {
                      return i == 0 ? SStrokePoint{20.0f, y0, 0.7f}
                                    : SStrokePoint{20.0f + 12.0f * i, y0 + 3.0f * i, 0.4f + 0.03f * i};
                    }),
                    record);
}

// The layer's picture: something for darken and lighten to work on.
void Ground(RecordingDocument& d) {
  TMTC picture(d.Paper().canvasWidth, d.Paper().canvasHeight);
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x)
      *picture.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>((x * 3) & 255) << 16 |
                             static_cast<uint32_t>((y * 5) & 255) << 8 | 0x60u;
  ASSERT_TRUE(d.Paper().PasteImageToLayer(d.Flow(), 0, true, "ground", nullptr, picture));
}

std::vector<uint8_t> Recorded(const std::function<void(RecordingDocument&)>& paint) {
  RecordingDocument d(300, 200);
  EXPECT_TRUE(d.ok);
  paint(d);
  return RecordedBytes(d.Events());
}

// The recording played alone point by point: the document's checksum after every step, and the
// document at the end.
struct AlonePlay {
  std::vector<uint64_t> steps;
  std::vector<std::string> end;
};

template <typename Window>
AlonePlay PlayAlone(Window& w) {
  AlonePlay alone;
  EXPECT_TRUE(w.Ok());
  while (w.Step()) alone.steps.push_back(QuickChecksum(w.Paper()));
  alone.end = Fingerprint(w.Paper());
  return alone;
}

AlonePlay PlayAlonePointByPoint(const std::vector<uint8_t>& bytes) {
  SteppedWindow w(bytes, true);
  return PlayAlone(w);
}

// Plays the window to its end, running between before every step after the first (and before its
// end): empty when the window equals its play alone after every step and at the end, else how it
// differs.
template <typename Window>
std::string PlayedBeside(Window& w, const AlonePlay& alone, const std::function<void(size_t step)>& between) {
  size_t steps = 0;
  std::string faults;
  while (w.Step()) {
    if (steps < alone.steps.size() && QuickChecksum(w.Paper()) != alone.steps[steps] && faults.empty())
      faults = "\nit differs from the recording played alone, first after step " + std::to_string(steps + 1);
    ++steps;
    between(steps);
    if (::testing::Test::HasFatalFailure())
      return faults + "\nwhat ran before step " + std::to_string(steps + 1) + " failed";
  }
  if (steps != alone.steps.size())
    faults += "\nit played " + std::to_string(steps) + " steps, alone " + std::to_string(alone.steps.size());
  if (Fingerprint(w.Paper()) != alone.end) faults += "\nit ends differing from the recording played alone";
  return faults;
}

// Two windows playing: C (an airbrush of kind 2, then its pen's air-map kind set to 4 before a
// filter: a pen-dynamics row of its own) plays its last two steps while A (airbrushes of kind 1,
// then of the kind) is at a step, inside a stroke or between two. A ends as it does played alone.
// One play of A: before each of its steps a C of its own, played up to those two steps before A
// began, plays them (before every other step of A in a test, before the steps between in another).
constexpr size_t kPenDynamicsParts = 2;

class AnotherPlayingWindowsPenDynamicsRowLeavesAnOpenAirbrushItsOwnTable
    : public ::testing::TestWithParam<std::tuple<uint8_t, size_t>> {};

TEST_P(AnotherPlayingWindowsPenDynamicsRowLeavesAnOpenAirbrushItsOwnTable, BeforeEveryStep) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const std::vector<uint8_t> c = Recorded([](RecordingDocument& d) {
    FirstEngineStroke(d, kPenAirbrush, 2, 40.0f);
    d.stroke.StoreAirMapKind(4);
    SceneRng rng(3);
    ASSERT_TRUE(OlderFilterMakers().front().run(d, rng, 0));
  });
  const int32_t cSteps = StepsOf(c, false);
  ASSERT_GE(cSteps, 3);
  const auto [kind, part] = GetParam();
  const std::vector<uint8_t> a = Recorded([kind](RecordingDocument& d) {
    FirstEngineStroke(d, kPenAirbrush, 1, 30.0f);
    FirstEngineStroke(d, kPenAirbrush, kind, 60.0f);
    FirstEngineStroke(d, kPenAirbrush, kind, 110.0f);
  });
  const AlonePlay alone = PlayAlonePointByPoint(a);
  ASSERT_GE(alone.steps.size(), 2u);
  SteppedWindow wa(a, true);
  ASSERT_TRUE(wa.Ok());
  // The windows C, played up to their last two steps: one for each step of A it plays before.
  std::vector<std::unique_ptr<SteppedWindow>> cs;
  for (size_t step = 1; step <= alone.steps.size(); ++step) {
    if ((step - 1) % kPenDynamicsParts != part) continue;
    cs.push_back(std::make_unique<SteppedWindow>(c, false));
    ASSERT_TRUE(cs.back()->Ok());
    cs.back()->StepTimes(cSteps - 2);
  }
  size_t next = 0;
  EXPECT_EQ(PlayedBeside(wa, alone,
                         [&](size_t step) {
                           if ((step - 1) % kPenDynamicsParts == part && next < cs.size()) cs[next++]->ToEnd();
                         }),
            "");
  EXPECT_EQ(next, cs.size());
}

INSTANTIATE_TEST_SUITE_P(WriterStateMark, AnotherPlayingWindowsPenDynamicsRowLeavesAnOpenAirbrushItsOwnTable,
                         ::testing::Combine(::testing::Values(uint8_t{1}, uint8_t{127}),
                                            ::testing::Range<size_t>(0, kPenDynamicsParts)),
                         [](const ::testing::TestParamInfo<std::tuple<uint8_t, size_t>>& info) {
                           return "Kind" + std::to_string(std::get<0>(info.param)) + "_Part" +
                                  std::to_string(std::get<1>(info.param) + 1) + "Of" +
                                  std::to_string(kPenDynamicsParts);
                         });

// What another document (or the tool window) does between two steps of a window playing point by
// point.
struct Elsewhere {
  const char* name;
  std::function<void(RecordingDocument& other, PaintDocument& playing, TStroke& toolPen)> run;
};

const std::vector<Elsewhere>& ElsewhereCommands() {
  static const std::vector<Elsewhere> commands = {
      {"a selection made and painted through",
       [](RecordingDocument& b, PaintDocument&, TStroke&) {
         TPaper& p = b.Paper();
         ASSERT_TRUE(p.NewMask(b.Flow(), 0, true, -1));
         ASSERT_TRUE(p.SelectRect(b.Flow(), 0, true, kMaskReplace, TPoint{200, 10}, TPoint{260, 60}));
         FirstEngineStroke(b, kPenPen, 3, 20.0f);
       }},
      {"a lightening stroke", [](RecordingDocument& b, PaintDocument&, TStroke&) {
         FirstEngineStroke(b, kPenLighten, 3, 50.0f);
       }},
      {"a darkening stroke", [](RecordingDocument& b, PaintDocument&, TStroke&) {
         FirstEngineStroke(b, kPenDarken, 3, 50.0f);
       }},
      {"an airbrush of kind 0", [](RecordingDocument& b, PaintDocument&, TStroke&) {
         FirstEngineStroke(b, kPenAirbrush, 0, 50.0f);
       }},
      {"a gradation stroke", [](RecordingDocument& b, PaintDocument&, TStroke&) {
         b.window.gradientStops = &ThreeFixedStops(200);
         b.Paper().UpdateGradation();
         b.Paper().SetGradientLine(TPoint{20 << 16, 30 << 16}, TPoint{250 << 16, 170 << 16});
         b.stroke.SetUseGradation(true, false);
         FirstEngineStroke(b, kPenPen, 3, 50.0f);
       }},
      {"the tool window binding its pen under the playing window, gradation on",
       [](RecordingDocument&, PaintDocument& playing, TStroke& tool) {
         SetCurrentDrawWindow(&playing);
         tool.SetUseTone(false, false);
         tool.SetUseGradation(true, true);
       }},
      {"the tool window binding its pen under the playing window, tone on",
       [](RecordingDocument&, PaintDocument& playing, TStroke& tool) {
         SetCurrentDrawWindow(&playing);
         tool.SetUseGradation(false, false);
         tool.SetUseTone(true, true);
       }},
  };
  return commands;
}

// Recordings played point by point: a masked stroke, darken, lighten, airbrushes, a bucket fill.
struct PlayedCase {
  const char* name;
  std::function<void(RecordingDocument&)> paint;
};

const std::vector<PlayedCase>& PlayedCases() {
  static const std::vector<PlayedCase> cases = {
      {"a stroke inside its own selection",
       [](RecordingDocument& d) {
         ASSERT_TRUE(d.Paper().NewMask(d.Flow(), 0, true, -1));
         ASSERT_TRUE(d.Paper().SelectRect(d.Flow(), 0, true, kMaskReplace, TPoint{40, 20}, TPoint{200, 120}));
         FirstEngineStroke(d, kPenPen, 3, 30.0f);
         FirstEngineStroke(d, kPenAirbrush, 1, 70.0f);
       }},
      {"darken then lighten",
       [](RecordingDocument& d) {
         Ground(d);
         FirstEngineStroke(d, kPenDarken, 3, 30.0f);
         FirstEngineStroke(d, kPenLighten, 3, 90.0f);
       }},
      {"airbrushes of kinds 1 and 4",
       [](RecordingDocument& d) {
         FirstEngineStroke(d, kPenAirbrush, 1, 30.0f);
         FirstEngineStroke(d, kPenAirbrush, 4, 90.0f);
       }},
      {"a bucket fill between strokes",
       [](RecordingDocument& d) {
         FirstEngineStroke(d, kPenPen, 3, 30.0f);
         SceneRng rng(11);
         bool filled = false;
         for (const SceneStep& s : SceneSteps())
           if (!filled && std::string(s.name) == "bucket fill") filled = s.run(d, rng);
         EXPECT_TRUE(filled);
         FirstEngineStroke(d, kPenPen, 3, 90.0f);
       }},
  };
  return cases;
}

// Every other command before every step of every played case, in one play of the window (a test
// for each case and command): each command runs in a document of its own (the tool window with a
// pen of its own), as when it is the only thing done beside the window, and that document stays
// open while the window plays on. The window equals the recording played alone after every step and
// at its end.
class AWindowPlayingPointByPointEndsAsAloneWhateverIsWrittenBetweenItsSteps
    : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(AWindowPlayingPointByPointEndsAsAloneWhateverIsWrittenBetweenItsSteps, BeforeEveryStep) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const PlayedCase& played = PlayedCases()[std::get<0>(GetParam())];
  const Elsewhere& command = ElsewhereCommands()[std::get<1>(GetParam())];
  const std::vector<uint8_t> bytes = Recorded(played.paint);
  const AlonePlay alone = PlayAlonePointByPoint(bytes);
  ASSERT_GE(alone.steps.size(), 2u);
  SteppedWindow w(bytes, true);
  ASSERT_TRUE(w.Ok());
  std::vector<std::unique_ptr<RecordingDocument>> others;
  std::vector<std::unique_ptr<TStroke>> toolPens;
  EXPECT_EQ(PlayedBeside(w, alone,
                         [&](size_t) {
                           others.push_back(std::make_unique<RecordingDocument>(300, 200));
                           toolPens.push_back(std::make_unique<TStroke>(2));
                           ASSERT_TRUE(others.back()->ok);
                           command.run(*others.back(), w.Side(), *toolPens.back());
                         }),
            "");
}

INSTANTIATE_TEST_SUITE_P(WriterStateMark, AWindowPlayingPointByPointEndsAsAloneWhateverIsWrittenBetweenItsSteps,
                         ::testing::Combine(::testing::Range<size_t>(0, PlayedCases().size()),
                                            ::testing::Range<size_t>(0, ElsewhereCommands().size())),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                           return TestNameOf(PlayedCases()[std::get<0>(info.param)].name) + "_" +
                                  TestNameOf(ElsewhereCommands()[std::get<1>(info.param)].name);
                         });

// A document painting a stroke inside its own selection, point by point, while another document
// makes its own selection and paints between its points (and between its last point and its
// end): the same pixels as painted alone.
class AMaskedStrokeLeftOpenBesideAnotherDocumentsSelectionPaintsAsAlone
    : public ::testing::TestWithParam<uint8_t> {};

TEST_P(AMaskedStrokeLeftOpenBesideAnotherDocumentsSelectionPaintsAsAlone, PenType) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const uint8_t penType = GetParam();
  auto paint = [penType](bool beside) {
    RecordingDocument a(300, 200), b(300, 200);
    EXPECT_TRUE(a.ok && b.ok);
    Ground(a);
    EXPECT_TRUE(a.Paper().NewMask(a.Flow(), 0, true, -1));
    EXPECT_TRUE(a.Paper().SelectRect(a.Flow(), 0, true, kMaskReplace, TPoint{40, 20}, TPoint{200, 120}));
    EXPECT_TRUE(a.Paper().SelectStrokeEngine(1));
    UseOlderPen(a.stroke, penType, 18, 0x208040u, 1.0f, 0);
    a.stroke.StoreAirMapKind(1);
    a.stroke.SetEffect(70);
    int32_t turn = 0;
    auto elsewhere = [&] {
      if (!beside) return;
      TPaper& p = b.Paper();
      if (turn++ == 0) {
        EXPECT_TRUE(p.NewMask(b.Flow(), 0, true, -1));
      }
      EXPECT_TRUE(p.SelectRect(b.Flow(), 0, true, kMaskReplace, TPoint{turn * 5, 100}, TPoint{280, 190}));
      FirstEngineStroke(b, turn % 2 == 0 ? kPenLighten : kPenAirbrush, static_cast<uint8_t>(turn % 5), 130.0f);
    };
    PaintStrokePoints(
        a, StrokeAlong(16, [](int32_t i) { return SStrokePoint{10.0f + 15.0f * i, 10.0f + 8.0f * i, 0.8f}; }), true,
        elsewhere);
    return Fingerprint(a.Paper());
  };
  EXPECT_EQ(paint(true), paint(false));
}

INSTANTIATE_TEST_SUITE_P(WriterStateMark, AMaskedStrokeLeftOpenBesideAnotherDocumentsSelectionPaintsAsAlone,
                         ::testing::Values(static_cast<uint8_t>(kPenPen), static_cast<uint8_t>(kPenAirbrush),
                                           static_cast<uint8_t>(kPenDarken)),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           return "PenType" + std::to_string(info.param);
                         });

// Document a paints a stroke, another document of the oldest engine paints (before a's stroke
// ends, or after), then a runs a filter, whose step records the pen's state. a records what it
// records alone: the pen's opacity as a's own engine has it (the oldest engine's window would
// give it as full).
void ExpectAFilterAfterAnotherDocumentPaintedRecordsAsAlone(bool beforeTheEnd) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  // The recordings' time records read one fixed clock.
  const WallTimeSource clock = SetWallTimeSource([] { return SystemTimeFromUnix(1700000000, 0); });
  for (const int32_t engine : {1, 2}) {
    SCOPED_TRACE("engine " + std::to_string(engine));
    auto recorded = [engine, beforeTheEnd](bool beside) {
      RecordingDocument a(300, 200), b(300, 200);
      EXPECT_TRUE(a.ok && b.ok);
      UseStrokeEngine0(b.Paper());
      UseOlderPen(b.stroke, kPenPen, 8, 0xA04020u, 1.0f, 0);
      EXPECT_TRUE(a.Paper().SelectStrokeEngine(engine));
      UseOlderPen(a.stroke, kPenPen, 12, 0x2050C0u, 0.45f, 0);
      const std::vector<SStrokePoint> line =
          StrokeAlong(12, [](int32_t i) { return SStrokePoint{20.0f + 20.0f * i, 40.0f + 9.0f * i, 0.8f}; });
      auto other = [&] {
        PaintStrokePoints(b, StrokeAlong(8, [](int32_t i) { return SStrokePoint{10.0f + 25.0f * i, 150.0f, 1.0f}; }),
                          false);
      };
      size_t calls = 0;
      PaintStrokePoints(a, line, true, [&] {
        if (beside && beforeTheEnd && ++calls == line.size()) other();
      });
      if (beside && !beforeTheEnd) other();
      EXPECT_TRUE(RunFilterCommand(FilterKey::GaussianBlur, a.Paper(), a.Flow(), a.Paper().GetActiveLayerIndex(), true));
      return RecordedBytes(a.Events());
    };
    EXPECT_TRUE(recorded(true) == recorded(false)) << "the recording differs";
  }
  SetWallTimeSource(clock);
}

// The other document paints between the stroke's last point and its end: the end makes the
// document's own draw window current again.
TEST(WriterStateMark, AnotherDocumentPaintingBeforeAStrokesEndLeavesWhatTheDocumentRecordsNext) {
  ExpectAFilterAfterAnotherDocumentPaintedRecordsAsAlone(true);
}

// The other document paints after the stroke ended: the recorder reads the opacity for its own
// document, whichever window drew last.
TEST(WriterStateMark, AnotherDocumentPaintingAfterAStrokeLeavesWhatTheDocumentRecordsNext) {
  ExpectAFilterAfterAnotherDocumentPaintedRecordsAsAlone(false);
}

// A first-version recording played step by step.
class OlderWindow {
 public:
  explicit OlderWindow(const std::vector<uint8_t>& bytes) : play_(window_, stroke_, bytes) {}
  bool Ok() const { return play_.Ok(); }
  TPaper& Paper() { return window_.Paper(); }
  PaintDocument& Side() { return window_.Paper().StrokeSide(); }
  // One step; false once the playback ended.
  bool Step() {
    const bool wasInStroke = play_.InStroke();
    const bool goOn = play_.Step();
    began_ = goOn && !wasInStroke && play_.InStroke();
    return goOn;
  }
  void ToEnd() { play_.ToEnd(); }
  // Whether the last step began a stroke (its points still to come).
  bool BeganAStroke() const { return began_; }

 private:
  HeadlessPlaybackWindow window_;
  TStroke stroke_{0};
  FirstVersionPlay play_;
  bool began_ = false;
};

std::vector<uint8_t> FillFirstStream() {
  OldStreamBuilder b;
  b.NewCanvas(160, 120).Code(256).U8(0);
  b.Code(304).U8(0).Colour(0x30A050u).U16(4).I16(10).I16(10).I16(150).I16(20).I16(140).I16(110).I16(20).I16(100);
  b.Stroke(0, 0, 0x203080u, 5, {{10, 60, 0.5f}, {80, 70, 1.0f}, {150, 50, 0.75f}});
  b.Code(304).U8(1).Colour(0xC04020u).U16(4).I16(30).I16(5).I16(120).I16(15).I16(110).I16(90).I16(40).I16(80);
  b.End();
  return b.bytes;
}

// Another document painted inside its own selection (then maybe closed) before a first-version
// window plays a fill before its first stroke: the fill is painted with the playing document's
// own pen and mask, as when the recording plays alone.
TEST(WriterStateMark, AFirstVersionFillBeforeTheFirstStrokePaintsWithItsOwnPenAfterAMaskedStrokeElsewhere) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const std::vector<uint8_t> bytes = FillFirstStream();
  std::vector<std::string> alone;
  {
    ResetPixelWriters();
    OlderWindow w(bytes);
    ASSERT_TRUE(w.Ok());
    w.ToEnd();
    ASSERT_TRUE(w.Ok());
    alone = Fingerprint(w.Paper());
  }
  for (const bool closed : {false, true}) {
    for (const bool newest : {false, true}) {
      SCOPED_TRACE(std::string(newest ? "a stroke of the newest engine" : "a stroke of the first engine") +
                   (closed ? ", its document closed" : ""));
      auto b = std::make_unique<RecordingDocument>(300, 200);
      ASSERT_TRUE(b->ok);
      ASSERT_TRUE(b->Paper().NewMask(b->Flow(), 0, true, -1));
      ASSERT_TRUE(b->Paper().SelectRect(b->Flow(), 0, true, kMaskReplace, TPoint{20, 20}, TPoint{60, 50}));
      SceneRng rng(5);
      if (newest)
        ASSERT_TRUE(RecordNewerStroke(*b, rng, kRenderPaint, 0x00, 12));
      else
        FirstEngineStroke(*b, kPenPen, 3, 30.0f);
      if (closed) b.reset();
      OlderWindow w(bytes);
      ASSERT_TRUE(w.Ok());
      w.ToEnd();
      EXPECT_TRUE(w.Ok());
      EXPECT_EQ(Fingerprint(w.Paper()), alone);
    }
  }
}

// A first-version stream whose strokes play: a new canvas of 160 x 120, a layer, the bottom layer
// filled whole (something for the blurs, the watercolour and the eraser to work on) and, with
// strokes, a stroke of each pen the first version has (codes 0 to 4: pen, watercolour, blur,
// eraser, blur2), five points each. The first version has no darkening or lightening pen: its
// stroke codes end at 4, and a stream holding a code 7 or 8 is refused whole.
constexpr int32_t kFirstVersionStrokes = 5, kFirstVersionStrokePoints = 5;

std::vector<uint8_t> FirstVersionStrokesStream(bool filled, bool strokes) {
  OldStreamBuilder s;
  s.NewCanvas(160, 120).Code(256).U8(0);
  if (filled) s.Code(296).U8(0).I16(0).I16(0).I16(160).I16(120).Colour(0x80A0C0u);
  if (strokes) {
    const uint32_t colours[kFirstVersionStrokes] = {0x203080u, 0xC04020u, 0, 0, 0x30A040u};
    const float widths[kFirstVersionStrokes] = {10, 14, 12, 9, 10};
    for (uint8_t type = 0; type < kFirstVersionStrokes; ++type) {
      std::vector<OldStreamBuilder::Point> points;
      for (int32_t i = 0; i < kFirstVersionStrokePoints; ++i)
        points.push_back({static_cast<int16_t>(12 + 34 * i), static_cast<int16_t>(14 + 22 * type + 5 * (i % 2)),
                          0.5f + 0.125f * static_cast<float>(i % 4)});
      s.Stroke(type, 0, colours[type], widths[type], points);
    }
  }
  s.End();
  return s.bytes;
}

// What another document does before every step of the first-version window: each command of the
// point-by-point windows (a test each), and last darkening and lightening strokes in turn.
size_t FirstVersionCommandCount() { return ElsewhereCommands().size() + 1; }

std::string FirstVersionCommandName(size_t index) {
  return index < ElsewhereCommands().size() ? ElsewhereCommands()[index].name
                                            : "darkening and lightening strokes in turn";
}

// A first-version window playing strokes of its every pen, another document acting before each of
// its steps, among them between each stroke's begin and its first point: the window plays every
// step and ends as played alone. The stream plays and paints: alone it differs from the blank
// canvas and from the canvas with the strokes taken out.
class AFirstVersionStrokeBegunBeforeAnotherDocumentActedPaintsAsAlone : public ::testing::TestWithParam<size_t> {};

TEST_P(AFirstVersionStrokeBegunBeforeAnotherDocumentActedPaintsAsAlone, BeforeEveryStep) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const std::vector<uint8_t> bytes = FirstVersionStrokesStream(true, true);
  AlonePlay alone;
  {
    OlderWindow w(bytes);
    ASSERT_TRUE(w.Ok());
    alone = PlayAlone(w);
    ASSERT_TRUE(w.Ok()) << "the stream does not play to its end code";
  }
  // Every event a step (the canvas, the layer, the fill), every stroke its begin and its points.
  ASSERT_EQ(alone.steps.size(), static_cast<size_t>(3 + kFirstVersionStrokes * kFirstVersionStrokePoints));
  for (const bool filled : {false, true}) {
    OlderWindow w(FirstVersionStrokesStream(filled, false));
    ASSERT_TRUE(w.Ok());
    w.ToEnd();
    ASSERT_TRUE(w.Ok());
    EXPECT_NE(Fingerprint(w.Paper()), alone.end)
        << (filled ? "the strokes paint nothing" : "the stream paints nothing");
  }
  const size_t command = GetParam();
  OlderWindow w(bytes);
  ASSERT_TRUE(w.Ok());
  std::vector<std::unique_ptr<RecordingDocument>> others;
  std::vector<std::unique_ptr<TStroke>> toolPens;
  int32_t begins = 0;
  EXPECT_EQ(PlayedBeside(w, alone,
                         [&](size_t step) {
                           if (w.BeganAStroke()) ++begins;
                           others.push_back(std::make_unique<RecordingDocument>(300, 200));
                           toolPens.push_back(std::make_unique<TStroke>(2));
                           ASSERT_TRUE(others.back()->ok);
                           if (command < ElsewhereCommands().size())
                             ElsewhereCommands()[command].run(*others.back(), w.Side(), *toolPens.back());
                           else
                             FirstEngineStroke(*others.back(), step % 2 == 0 ? kPenDarken : kPenLighten, 3,
                                               50.0f);
                         }),
            "");
  EXPECT_TRUE(w.Ok()) << "the playback stopped before its end code";
  EXPECT_EQ(begins, kFirstVersionStrokes) << "the command ran between each stroke's begin and its first point";
}

INSTANTIATE_TEST_SUITE_P(WriterStateMark, AFirstVersionStrokeBegunBeforeAnotherDocumentActedPaintsAsAlone,
                         ::testing::Range<size_t>(0, FirstVersionCommandCount()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestNameOf(FirstVersionCommandName(info.param));
                         });

}  // namespace
}  // namespace tf::test

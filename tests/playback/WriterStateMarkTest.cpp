// Documents painting beside each other through the program's one pixel-writer state: whatever
// another document, another playing window or the tool window writes into it between two of a
// document's points (its stages, mask, air map, lightness curve, draw window), the document goes
// on painting as it would alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "filters/FilterCommands.h"
#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "paper/PaperTestSupport.h"
#include "platform/Clock.h"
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

std::vector<std::string> PlayedAlone(const std::vector<uint8_t>& bytes, bool pointByPoint) {
  SteppedWindow w(bytes, pointByPoint);
  EXPECT_TRUE(w.Ok());
  w.ToEnd();
  return Fingerprint(w.Paper());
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

// Two windows playing: C (an airbrush of kind 2, then its pen's air-map kind set to 4 before a
// filter: a pen-dynamics row of its own) plays its last two steps while A is inside a stroke.
// A ends as it does played alone, at every position inside its strokes.
TEST(WriterStateMark, AnotherPlayingWindowsPenDynamicsRowLeavesAnOpenAirbrushItsOwnTable) {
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
  for (const uint8_t kind : {uint8_t{1}, uint8_t{127}}) {
    const std::vector<uint8_t> a = Recorded([kind](RecordingDocument& d) {
      FirstEngineStroke(d, kPenAirbrush, 1, 30.0f);
      FirstEngineStroke(d, kPenAirbrush, kind, 60.0f);
      FirstEngineStroke(d, kPenAirbrush, kind, 110.0f);
    });
    const std::vector<std::string> alone = PlayedAlone(a, true);
    const int32_t aSteps = StepsOf(a, true);
    for (int32_t at = 1; at < aSteps; ++at) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", A at step " + std::to_string(at));
      SteppedWindow wa(a, true), wc(c, false);
      ASSERT_TRUE(wa.Ok() && wc.Ok());
      wc.StepTimes(cSteps - 2);
      wa.StepTimes(at);
      wc.ToEnd();
      wa.ToEnd();
      EXPECT_EQ(Fingerprint(wa.Paper()), alone);
    }
  }
}

// What another document (or the tool window) does between two steps of a window playing point by
// point.
struct Elsewhere {
  const char* name;
  std::function<void(RecordingDocument& other, SteppedWindow& playing, TStroke& toolPen)> run;
};

const std::vector<Elsewhere>& ElsewhereCommands() {
  static const std::vector<Elsewhere> commands = {
      {"a selection made and painted through",
       [](RecordingDocument& b, SteppedWindow&, TStroke&) {
         TPaper& p = b.Paper();
         ASSERT_TRUE(p.NewMask(b.Flow(), 0, true, -1));
         ASSERT_TRUE(p.SelectRect(b.Flow(), 0, true, kMaskReplace, TPoint{200, 10}, TPoint{260, 60}));
         FirstEngineStroke(b, kPenPen, 3, 20.0f);
       }},
      {"a lightening stroke", [](RecordingDocument& b, SteppedWindow&, TStroke&) {
         FirstEngineStroke(b, kPenLighten, 3, 50.0f);
       }},
      {"a darkening stroke", [](RecordingDocument& b, SteppedWindow&, TStroke&) {
         FirstEngineStroke(b, kPenDarken, 3, 50.0f);
       }},
      {"an airbrush of kind 0", [](RecordingDocument& b, SteppedWindow&, TStroke&) {
         FirstEngineStroke(b, kPenAirbrush, 0, 50.0f);
       }},
      {"a gradation stroke", [](RecordingDocument& b, SteppedWindow&, TStroke&) {
         b.window.gradientStops = &ThreeFixedStops(200);
         b.Paper().UpdateGradation();
         b.Paper().SetGradientLine(TPoint{20 << 16, 30 << 16}, TPoint{250 << 16, 170 << 16});
         b.stroke.SetUseGradation(true, false);
         FirstEngineStroke(b, kPenPen, 3, 50.0f);
       }},
      {"the tool window binding its pen under the playing window, gradation on",
       [](RecordingDocument&, SteppedWindow& w, TStroke& tool) {
         SetCurrentDrawWindow(&w.Side());
         tool.SetUseTone(false, false);
         tool.SetUseGradation(true, true);
       }},
      {"the tool window binding its pen under the playing window, tone on",
       [](RecordingDocument&, SteppedWindow& w, TStroke& tool) {
         SetCurrentDrawWindow(&w.Side());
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

// Every other command before every step of every played case: the window ends as played alone.
TEST(WriterStateMark, AWindowPlayingPointByPointEndsAsAloneWhateverIsWrittenBetweenItsSteps) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const PlayedCase& played : PlayedCases()) {
    const std::vector<uint8_t> bytes = Recorded(played.paint);
    const std::vector<std::string> alone = PlayedAlone(bytes, true);
    const int32_t steps = StepsOf(bytes, true);
    // Every third step (the commands take turns on the steps between).
    for (size_t k = 0; k < ElsewhereCommands().size(); ++k) {
      const Elsewhere& command = ElsewhereCommands()[k];
      for (int32_t at = 1 + static_cast<int32_t>(k % 3); at < steps; at += 3) {
        SCOPED_TRACE(std::string(played.name) + ", " + command.name + " before step " + std::to_string(at));
        SteppedWindow w(bytes, true);
        RecordingDocument other(300, 200);
        TStroke toolPen(2);
        ASSERT_TRUE(w.Ok() && other.ok);
        w.StepTimes(at);
        command.run(other, w, toolPen);
        w.ToEnd();
        ASSERT_EQ(Fingerprint(w.Paper()), alone);
      }
    }
  }
}

// A document painting a stroke inside its own selection, point by point, while another document
// makes its own selection and paints between its points (and between its last point and its
// end): the same pixels as painted alone.
TEST(WriterStateMark, AMaskedStrokeLeftOpenBesideAnotherDocumentsSelectionPaintsAsAlone) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t penType : {kPenPen, kPenAirbrush, kPenDarken}) {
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
    SCOPED_TRACE("pen type " + std::to_string(penType));
    EXPECT_EQ(paint(true), paint(false));
  }
}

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
  void ToEnd() { play_.ToEnd(); }

 private:
  HeadlessPlaybackWindow window_;
  TStroke stroke_{0};
  FirstVersionPlay play_;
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

}  // namespace
}  // namespace tf::test

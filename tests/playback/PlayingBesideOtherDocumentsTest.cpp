// A window that plays a recording while another document is used. Between every two steps of the
// playback (a stroke stepped a point a step, as any wait between steps plays it; a stroke a step;
// a recording of the program's first version) the other document runs one command: strokes of
// both engines with and without gradation, selections, a mask made, used and undone until a later
// command frees it, texts, fills, gradient fills, filters, a third document opened, used and
// closed. The played window must come out as the same recording played alone, step for step; its
// stream, recorded on after the playback, must replay to it; the other document's recording must
// replay to it, command for command. Each command's pass is a test of its own; the heaviest are
// split into parts, each running the command between every few steps, their parts together
// between every two.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "events/OldEventPacket.h"
#include "filters/FilterCommands.h"
#include "paint/PenSetting.h"
#include "paper/PaperTestSupport.h"
#include "playback/BesidePlayTestSupport.h"
#include "playback/FirstVersionPlay.h"
#include "playback/OldPlayer.h"
#include "playback/PaintedStrokes.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/SweepCommands.h"
#include "support/OldStreamBuilder.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

// How the window plays its recording.
enum class Road { kPointByPoint, kStrokeAStep, kOlder };

const char* RoadName(Road road) {
  switch (road) {
    case Road::kPointByPoint: return "a point a step";
    case Road::kStrokeAStep: return "a stroke a step";
    default: return "a first-version recording";
  }
}

std::string LinesThatDiffer(const std::vector<std::string>& a, const std::vector<std::string>& b, const char* nameA,
                            const char* nameB) {
  std::string text;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "", y = i < b.size() ? b[i] : "";
    if (x != y) text += std::string("\n  ") + nameA + ": " + x + "\n  " + nameB + ": " + y;
  }
  return text;
}

// A stroke of the first engine of the pen type across the canvas, recorded.
void RecordFirstEngineStroke(RecordingDocument& d, uint8_t penType, uint32_t colour, float y0, int32_t points) {
  ASSERT_TRUE(d.Paper().SelectStrokeEngine(1));
  UseOlderPen(d.stroke, penType, 12, colour, 0.7f, d.Paper().GetActiveLayerIndex());
  PaintStrokePoints(d, StrokeAlong(points, [y0](int32_t i) {
                      return i == 0 ? SStrokePoint{20.0f, y0, 0.6f}
                                    : SStrokePoint{20.0f + 13.0f * static_cast<float>(i),
                                                   y0 + 3.0f * static_cast<float>(i % 5),
                                                   0.4f + 0.03f * static_cast<float>(i % 10)};
                    }));
}

// The recording the current format's roads play: six plain strokes on 300 x 200 (the first
// engine's pen types 0, 5 and 7, and the newest engine), 20 points each.
std::vector<uint8_t> SixStrokeRecording() {
  RecordingDocument d(300, 200);
  EXPECT_TRUE(d.ok);
  RecordFirstEngineStroke(d, 0, 0x2050C0u, 30.0f, 20);
  RecordFirstEngineStroke(d, 5, 0xC04020u, 60.0f, 20);
  RecordFirstEngineStroke(d, 7, 0x30A040u, 90.0f, 20);
  EXPECT_TRUE(d.Paper().SelectStrokeEngine(2));
  SceneRng rng(0x5157u);
  for (int32_t i = 0; i < 3; ++i) {
    SetScenePen(d, ScenePens()[static_cast<size_t>(i)], 0x406080u + 0x302010u * static_cast<uint32_t>(i), rng);
    EXPECT_EQ(RecordStroke(d, rng, 20), 20);
  }
  // As a saved recording ends: the end marker, whose step the window takes off when it records on.
  EXPECT_TRUE(d.Events().writeEventFin());
  return RecordedBytes(d.Events());
}

// The first-version recording: a new canvas of 160 x 120 and events of every kind, strokes of up
// to 12 points among them.
std::vector<uint8_t> OlderRecording() { return RandomOldStream(0x0A1Du, 24, 160, 120, false, 12); }

// The window that plays.
class PlayingWindow {
 public:
  PlayingWindow(Road road, const std::vector<uint8_t>& bytes) : road_(road) {
    if (road_ == Road::kOlder) {
      olderStroke_ = std::make_unique<TStroke>(0);
      older_ = std::make_unique<FirstVersionPlay>(window_, *olderStroke_, bytes);
      ok_ = older_->Ok();
      return;
    }
    window_.stroke = &stroke_;
    window_.penRender = &renderer_;
    source_.SetStroke(&stroke_);
    Paper().EventMngr()->stroke = &source_;
    ok_ = LoadStreamBytes(Paper(), bytes);
    if (!ok_) return;
    player_ = std::make_unique<CPlayer>(Paper(), &window_);
    player_->setPointByPoint(road_ == Road::kPointByPoint);
    ok_ = player_->startLoaded() == kStartPlayStarted;
  }

  bool Ok() const { return ok_; }
  // What the last step played: the event's code (first version) or the packet's class and code,
  // and whether a stroke is open.
  std::string LastPlayed() {
    if (road_ == Road::kOlder)
      return "event code " + std::to_string(older_->Code()) + (older_->InStroke() ? ", in a stroke" : "");
    const CEventMngr& m = *Paper().EventMngr();
    return "packet " + std::to_string(m.lastPacket.cls) + "/" + std::to_string(m.lastPacket.code) +
           ((m.runFlags & kRunStrokeOpen) != 0 ? ", in a stroke" : "");
  }
  bool Playing() const { return playing_; }
  // Whether the last step left a stroke open.
  bool InStroke() {
    if (road_ == Road::kOlder) return older_->InStroke();
    return (Paper().EventMngr()->runFlags & kRunStrokeOpen) != 0;
  }
  TPaper& Paper() { return window_.Paper(); }

  // One step as the window's tick plays it; false once the playback ended (or failed).
  bool Step() {
    if (!playing_) return false;
    if (road_ == Road::kOlder) {
      playing_ = older_->Step();
      if (!playing_) ok_ = older_->Ok();
      return playing_;
    }
    player_->setPointByPoint(road_ == Road::kPointByPoint);
    const uint8_t r = player_->playStep();
    if (r != kPlayStepPlayed) {
      playing_ = false;
      ok_ = r == kPlayStepEnded;
      // As the window at the end: recording goes on after the played part.
      if (ok_) ok_ = player_->stopPlay(true) && Paper().EventMngr()->state == kEventRecording;
      window_.BindPlayer(nullptr);
    }
    return playing_;
  }

  // The current roads: one more stroke of the newest engine, recorded after the played part.
  void PaintAfterPlayback() {
    if (road_ == Road::kOlder) return;
    TPaper& paper = Paper();
    Paper().EventMngr()->stroke = &source_;
    ASSERT_TRUE(paper.SelectStrokeEngine(2));
    SPenParam p{};
    p.type = kRenderPaint;
    renderer_.SetPenParams(p, 7);
    SNibShape nib{};
    nib.Init(9.0f);
    renderer_.SetNibShape(nib);
    stroke_.SetColor(0x904010u);
    stroke_.SetOpacity(0.8f);
    SStrokeParam params{1, 0, {0, 0}, 1000, 120, 150, 0, 0};
    paper.StrokeMngr()->SetStrokeParams(params);
    ASSERT_TRUE(paper.BeginStrokeMngr(&window_.Flow(), stroke_, true, 250.0f, 20.0f, 0.7f));
    for (int32_t i = 1; i < 12; ++i)
      paper.StrokeToMngr(&window_.Flow(), stroke_, true, 0, 250.0f - 9.0f * static_cast<float>(i),
                         20.0f + 14.0f * static_cast<float>(i), 0.5f);
    SRectWH rect{};
    ASSERT_TRUE(paper.EndStrokeMngr(&window_.Flow(), stroke_, true, rect, 0));
  }

  // Empty when the window's recording (the played part and what was recorded after it) replays
  // alone to the window's document; else how it differs.
  std::string SavedStreamFault() {
    if (road_ == Road::kOlder) return {};
    const std::vector<uint8_t> bytes = RecordedBytes(*Paper().EventMngr());
    HeadlessPlaybackWindow b;
    if (!LoadStreamBytes(b.Paper(), bytes)) return "its stream was not loaded";
    CPlayer player(b.Paper(), &b);
    if (player.startLoaded() != kStartPlayStarted) return "its stream's replay does not start";
    PlayToEnd(player);
    if (static_cast<size_t>(b.Paper().EventMngr()->readPos) != bytes.size())
      return "its stream's replay stopped at step " + std::to_string(b.Paper().EventMngr()->playStepCount);
    return LinesThatDiffer(Fingerprint(Paper()), Fingerprint(b.Paper()), "window ", "replayed");
  }

 private:
  Road road_;
  HeadlessPlaybackWindow window_;
  TStroke stroke_{2};
  CPenRender renderer_{&stroke_};
  StrokeRecordSource source_;
  std::unique_ptr<CPlayer> player_;
  std::unique_ptr<TStroke> olderStroke_;
  std::unique_ptr<FirstVersionPlay> older_;
  bool ok_ = false;
  bool playing_ = true;
};

// The recording played alone: the document's checksum after every step, and its lines at the end.
struct AlonePlay {
  std::vector<uint64_t> steps;
  std::vector<std::string> end;
};

AlonePlay PlayAlone(Road road, const std::vector<uint8_t>& bytes) {
  AlonePlay alone;
  PlayingWindow w(road, bytes);
  EXPECT_TRUE(w.Ok());
  while (w.Step()) alone.steps.push_back(QuickChecksum(w.Paper()));
  EXPECT_TRUE(w.Ok()) << "the recording does not play to its end alone";
  alone.end = Fingerprint(w.Paper());
  return alone;
}

// ---- What the other document does between two steps ----

using OtherCommand = std::function<void(RecordingDocument&, SceneRng&)>;

struct Command {
  const char* name;
  OtherCommand run;
  // A text: run only where the sweep's face is installed.
  bool needsFace = false;
};

void UseGradation(RecordingDocument& d) {
  d.window.gradientStops = &ThreeFixedStops(120);
  d.Paper().UpdateGradation();
  d.Paper().SetGradientLine(TPoint{10 << 16, 20 << 16}, TPoint{220 << 16, 150 << 16});
}

TPoint SomePoint(RecordingDocument& d, SceneRng& rng) {
  return TPoint{rng.Range(0, d.Paper().canvasWidth - 1), rng.Range(0, d.Paper().canvasHeight - 1)};
}

bool Undo(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Undo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

// A mask made, a rectangle selection, a stroke inside it; the three undone, and a command whose
// undo record empties the redo list (which frees the mask): the colours inverted.
void MaskMadeUsedAndFreed(RecordingDocument& d, SceneRng& rng) {
  TPaper& p = d.Paper();
  const int32_t layer = p.GetActiveLayerIndex();
  ASSERT_TRUE(p.NewMask(d.Flow(), layer, true, -1));
  ASSERT_TRUE(p.SelectRect(d.Flow(), layer, true, kMaskReplace, TPoint{20, 20}, TPoint{200, 140}));
  ASSERT_TRUE(RecordNewerStroke(d, rng, kRenderPaint, 0, 12));
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Undo(d)) << "undo " << i + 1;
  ASSERT_TRUE(p.InvertLayerColors(d.Flow(), layer, true));
}

const std::vector<Command>& StrokeCommands() {
  static const std::vector<Command> commands = {
      {"a stroke of the newest engine",
       [](RecordingDocument& d, SceneRng& rng) { RecordNewerStroke(d, rng, kRenderPaint, 0, rng.Range(2, 12)); }},
      {"a gradation stroke of the newest engine",
       [](RecordingDocument& d, SceneRng& rng) {
         UseGradation(d);
         RecordNewerStroke(d, rng, static_cast<uint8_t>(rng.Range(kRenderPaint, kRenderWatercolour)), 0x08u,
                           rng.Range(2, 12));
       }},
      {"a stroke of the first engine",
       [](RecordingDocument& d, SceneRng& rng) {
         RecordOlderStroke(d, rng, static_cast<uint8_t>(rng.Range(0, kPenTypeCount - 1)), 0, rng.Range(2, 12));
       }},
      {"a gradation stroke of the first engine",
       [](RecordingDocument& d, SceneRng& rng) {
         UseGradation(d);
         RecordOlderStroke(d, rng, (rng.Next() & 1) != 0 ? 5 : 0, 0x08u, rng.Range(2, 12));
       }},
  };
  return commands;
}

const std::vector<Command>& SelectionCommands() {
  static const std::vector<Command> commands = {
      {"a rectangle selection",
       [](RecordingDocument& d, SceneRng& rng) {
         d.Paper().SelectRect(d.Flow(), d.Paper().GetActiveLayerIndex(), true, kMaskReplace, SomePoint(d, rng),
                              SomePoint(d, rng));
       }},
      {"a rectangle selection and a stroke in it",
       [](RecordingDocument& d, SceneRng& rng) {
         d.Paper().SelectRect(d.Flow(), d.Paper().GetActiveLayerIndex(), true, kMaskReplace, TPoint{30, 20},
                              TPoint{rng.Range(60, 200), rng.Range(60, 150)});
         RecordNewerStroke(d, rng, kRenderPaint, 0, rng.Range(2, 12));
       }},
      {"a mask made, a selection and a stroke in it, the three undone, the colours inverted",
       MaskMadeUsedAndFreed},
  };
  return commands;
}

const std::vector<Command>& TextCommands() {
  static const std::vector<Command> commands = {
      {"a text",
       [](RecordingDocument& d, SceneRng& rng) {
         STextJob job;
         job.font.face = kSweepFace;
         job.font.pointSize = 40;
         job.text = "Tinta";
         job.x = rng.Range(0, 120);
         job.y = rng.Range(40, 160);
         d.stroke.SetColor(rng.Next() & 0xFFFFFFu);
         d.stroke.SetOpacity(0.9f);
         d.Paper().CommitText(d.Flow(), d.stroke, job, false, true);
       },
       true},
      {"a text as a selection",
       [](RecordingDocument& d, SceneRng& rng) {
         STextJob job;
         job.font.face = kSweepFace;
         job.font.pointSize = 30;
         job.text = "Sel";
         job.x = rng.Range(0, 150);
         job.y = rng.Range(30, 160);
         d.Paper().CommitText(d.Flow(), d.stroke, job, true, true);
       },
       true},
  };
  return commands;
}

const std::vector<Command>& FillCommands() {
  static const std::vector<Command> commands = {
      {"a rectangle fill",
       [](RecordingDocument& d, SceneRng& rng) {
         const TPoint b = SomePoint(d, rng);
         d.Paper().FillRect(d.Flow(), d.Paper().GetActiveLayerIndex(), true, true, SomePoint(d, rng),
                            SPointF{static_cast<float>(b.x), static_cast<float>(b.y)});
       }},
      {"a bucket fill",
       [](RecordingDocument& d, SceneRng& rng) {
         d.Paper().BucketFill(d.Flow(), d.Paper().GetActiveLayerIndex(), true, false, true, SomePoint(d, rng));
       }},
      {"a gradient fill",
       [](RecordingDocument& d, SceneRng& rng) {
         UseGradation(d);
         SweepGradientTool(d, rng, false);
       }},
  };
  return commands;
}

const std::vector<Command>& FilterCommands() {
  static const std::vector<Command> commands = {
      {"a blur",
       [](RecordingDocument& d, SceneRng&) {
         RunFilterCommand(FilterKey::Blur, d.Paper(), d.Flow(), d.Paper().GetActiveLayerIndex(), true);
       }},
      {"a gradient map",
       [](RecordingDocument& d, SceneRng&) {
         UseGradation(d);
         RunFilterCommand(FilterKey::GradientMap, d.Paper(), d.Flow(), d.Paper().GetActiveLayerIndex(), true);
       }},
      {"an older filter",
       [](RecordingDocument& d, SceneRng& rng) {
         const auto& makers = OlderFilterMakers();
         makers[rng.Next() % makers.size()].run(d, rng, d.Paper().GetActiveLayerIndex());
       }},
  };
  return commands;
}

const std::vector<Command>& ClosingCommands() {
  static const std::vector<Command> commands = {
      // A third document opened, painted with a mask, a selection and a gradation stroke, and
      // closed: nothing of it may be read after.
      {"a third document opened, painted and closed",
       [](RecordingDocument&, SceneRng& rng) {
         auto third = std::make_unique<RecordingDocument>(rng.Range(40, 140), rng.Range(40, 140));
         ASSERT_TRUE(third->ok);
         RecordingDocument& c = *third;
         const int32_t layer = c.Paper().GetActiveLayerIndex();
         ASSERT_TRUE(c.Paper().NewMask(c.Flow(), layer, true, -1));
         c.Paper().SelectRect(c.Flow(), layer, true, kMaskReplace, TPoint{2, 2}, TPoint{30, 30});
         UseGradation(c);
         if ((rng.Next() & 1) != 0)
           RecordNewerStroke(c, rng, kRenderPaint, 0x08u, rng.Range(2, 12));
         else
           RecordOlderStroke(c, rng, 5, 0x08u, rng.Range(2, 12));
         EXPECT_EQ(RecordingReplayFault(c), "") << "the third document's recording";
         third.reset();
       }},
  };
  return commands;
}

// The other document's recording, replayed alone step by step: empty when it equals the other
// document after each of its commands (otherChecks: its step count and checksum after each) and at
// the end; else where it first differs.
std::string OtherDocumentReplayFault(RecordingDocument& other,
                                     const std::vector<std::pair<int32_t, uint64_t>>& otherChecks) {
  std::string faults;
  const std::vector<uint8_t> otherBytes = RecordedBytes(other.Events());
  HeadlessPlaybackWindow b;
  if (!LoadStreamBytes(b.Paper(), otherBytes)) return faults + "\nthe other document's stream was not loaded";
  CPlayer player(b.Paper(), &b);
  if (player.startLoaded() != kStartPlayStarted) return faults + "\nthe other document's replay does not start";
  CEventMngr& m = *b.Paper().EventMngr();
  uint8_t r = kPlayStepPlayed;
  bool otherDiffered = false;
  while (r == kPlayStepPlayed && !otherDiffered) {
    r = player.playStep();
    if (r != kPlayStepPlayed || (m.runFlags & kRunStrokeOpen) != 0) continue;
    // The command whose recording closed with this step: the last one whose step count it is.
    for (size_t i = otherChecks.size(); i-- > 0;) {
      if (otherChecks[i].first != m.playStepCount) continue;
      if (QuickChecksum(b.Paper()) != otherChecks[i].second) {
        faults += "\nthe other document's recording replays differently after its command " + std::to_string(i) +
                  ", at its step " + std::to_string(m.playStepCount);
        otherDiffered = true;
      }
      break;
    }
  }
  if (!otherDiffered && static_cast<size_t>(m.readPos) != otherBytes.size())
    faults += "\nthe other document's replay stopped at step " + std::to_string(m.playStepCount);
  if (!otherDiffered) {
    const std::string lines = LinesThatDiffer(Fingerprint(other.Paper()), Fingerprint(b.Paper()), "other   ", "replayed");
    if (!lines.empty()) faults += "\nthe other document's recording replays to another document:" + lines;
  }
  return faults;
}

// Plays the recording along the road with the command run in the other document between two
// steps: after every parts-th step from step part + 1 (between every two steps when parts is 1).
// Empty when the window equals the recording played alone at every step, its stream recorded on
// replays to it and the other document's recording replays to it; else the first difference of
// each.
std::string PlayBeside(Road road, const std::vector<uint8_t>& bytes, const AlonePlay& alone,
                       const Command& command, uint64_t seed, size_t part, size_t parts) {
  std::string faults;
  RecordingDocument other(240, 170);
  if (!other.ok) return "the other document was not made";
  if (!other.Paper().SelectStrokeEngine(2)) return "the other document takes no engine";
  // The other document's checksum after each command, with its recording's step count then.
  std::vector<std::pair<int32_t, uint64_t>> otherChecks;
  otherChecks.emplace_back(other.Events().stepCount(), QuickChecksum(other.Paper()));
  std::vector<size_t> commandAtCheck{0};
  PlayingWindow w(road, bytes);
  if (!w.Ok()) return "the window does not start playing";
  SceneRng rng(seed);
  size_t step = 0;
  int32_t firstDiffering = -1, differing = 0;
  std::string firstPlayed;
  while (w.Step()) {
    if (step < alone.steps.size() && QuickChecksum(w.Paper()) != alone.steps[step]) {
      if (firstDiffering < 0) {
        firstDiffering = static_cast<int32_t>(step);
        firstPlayed = w.LastPlayed();
      }
      ++differing;
    }
    ++step;
    if ((step - 1) % parts != part) continue;
    command.run(other, rng);
    if (::testing::Test::HasFatalFailure()) return faults + "\nthe command failed after step " + std::to_string(step);
    otherChecks.emplace_back(other.Events().stepCount(), QuickChecksum(other.Paper()));
  }
  if (!w.Ok()) faults += "\nthe playback failed at step " + std::to_string(step + 1);
  if (step != alone.steps.size())
    faults += "\nthe playback took " + std::to_string(step) + " steps, alone " + std::to_string(alone.steps.size());
  if (firstDiffering >= 0)
    faults += "\nthe window differs from the recording played alone at " + std::to_string(differing) + " of " +
              std::to_string(step) + " steps, first after step " + std::to_string(firstDiffering + 1) +
              " (" + firstPlayed +
              (firstDiffering > 0 && static_cast<size_t>(firstDiffering - 1) % parts == part
                   ? "; the command ran after step " + std::to_string(firstDiffering)
                   : std::string()) +
              ")";
  const std::string end = LinesThatDiffer(alone.end, Fingerprint(w.Paper()), "alone ", "beside");
  if (!end.empty()) faults += "\nat the end:" + end;
  w.PaintAfterPlayback();
  const std::string saved = w.SavedStreamFault();
  if (!saved.empty()) faults += "\nthe window's stream recorded on after the playback:" + saved;

  return faults + OtherDocumentReplayFault(other, otherChecks);
}

// A pass of a sweep: a command of the list and the steps it runs after (every parts-th step from
// step part + 1; a heavy command's pass is split into parts, a test each, so that each test stays
// short and every step still has the command run before it in one of them).
struct SweepPass {
  size_t command = 0, part = 0, parts = 1;
};

// One pass of a sweep: its command, with the seed that command's index had when the list ran in
// one test, run beside the recording played along the road.
void SweepCommand(Road road, const std::vector<uint8_t>& bytes, const std::vector<Command>& commands,
                  const SweepPass& pass) {
  const Command& command = commands[pass.command];
  if (command.needsFace && !HaveSweepFace()) GTEST_SKIP() << kSweepFace << " is not installed";
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const SweepHostScope sweepHost(scope.host);
  const AlonePlay alone = PlayAlone(road, bytes);
  ASSERT_FALSE(alone.steps.empty());
  SCOPED_TRACE(std::string(RoadName(road)) + ", beside " + command.name);
  EXPECT_EQ(PlayBeside(road, bytes, alone, command, 0x51DF + pass.command, pass.part, pass.parts), "");
}

std::vector<uint8_t> CurrentRecording() {
  PaperTestScope scope;
  return SixStrokeRecording();
}

// The lists joined.
std::vector<Command> Joined(std::initializer_list<const std::vector<Command>*> lists) {
  std::vector<Command> all;
  for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

// ---- Two and three windows playing in turn ----

// A first-engine airbrush (pen type 5) of the air-map kind across the canvas, recorded.
void RecordAirbrush(RecordingDocument& d, uint8_t kind, uint32_t colour, float y0, int32_t points) {
  d.stroke.StoreAirMapKind(kind);
  RecordFirstEngineStroke(d, 5, colour, y0, points);
}

// The pen's air-map kind changed, then a Gaussian blur: the blur's step records the pen with the
// new kind, so its replay sets the kind outside any stroke.
void AirMapKindThenBlur(RecordingDocument& d, uint8_t kind) {
  d.stroke.StoreAirMapKind(kind);
  ASSERT_TRUE(RunFilterCommand(FilterKey::GaussianBlur, d.Paper(), d.Flow(), d.Paper().GetActiveLayerIndex(), true));
}

std::vector<uint8_t> EndedRecording(RecordingDocument& d) {
  // As a saved recording ends: the end marker.
  EXPECT_TRUE(d.Events().writeEventFin());
  return RecordedBytes(d.Events());
}

// Airbrushes whose air-map kinds change from stroke to stroke and between strokes (a pen of kind 1,
// then 4, then 127, which builds no table), outlines of shapes as pen strokes of both engines, and
// an airbrush inside a rectangle selection; 300 x 200.
std::vector<uint8_t> AirMapKindsRecording() {
  PaperTestScope scope;
  RecordingDocument d(300, 200);
  EXPECT_TRUE(d.ok);
  SceneRng rng(0xA1B2u);
  RecordAirbrush(d, 1, 0xC04020u, 20.0f, 20);
  AirMapKindThenBlur(d, 2);
  RecordAirbrush(d, 4, 0x2050C0u, 50.0f, 20);
  RecordAirbrush(d, 127, 0x30A040u, 80.0f, 16);
  EXPECT_TRUE(RecordOlderStroke(d, rng, 5, 0x20, 8)) << "an airbrush along a shape";
  EXPECT_TRUE(RecordNewerStroke(d, rng, kRenderPaint, 0x20, 8)) << "a newest-engine pen along a shape";
  TPaper& p = d.Paper();
  EXPECT_TRUE(p.SelectRect(d.Flow(), p.GetActiveLayerIndex(), true, kMaskReplace, TPoint{40, 100}, TPoint{200, 180}));
  RecordAirbrush(d, 2, 0x8030A0u, 120.0f, 16);
  AirMapKindThenBlur(d, 0);
  return EndedRecording(d);
}

// The other current-format recording: an airbrush of kind 2, the kind set to 4 before a blur, an
// airbrush of kind 0 and one of 127, the kind set to 3 before a blur; 260 x 180.
std::vector<uint8_t> AirMapKindChangesRecording() {
  PaperTestScope scope;
  RecordingDocument d(260, 180);
  EXPECT_TRUE(d.ok);
  RecordAirbrush(d, 2, 0x2080C0u, 30.0f, 20);
  AirMapKindThenBlur(d, 4);
  RecordAirbrush(d, 0, 0xA04030u, 70.0f, 12);
  AirMapKindThenBlur(d, 127);
  RecordAirbrush(d, 127, 0x40A060u, 110.0f, 12);
  AirMapKindThenBlur(d, 3);
  return EndedRecording(d);
}

// The first-version event codes a stream may begin with.
enum OlderFirst : uint16_t {
  kFirstFillLayer = 293,
  kFirstEraseRect = 295,
  kFirstFillRect = 296,
  kFirstErasePolygon = 297,
  kFirstFillPolygon = 304,
  kFirstLine = 305,
};

void OlderEvent(OldStreamBuilder& b, uint16_t code, uint8_t layer, uint32_t colour) {
  switch (code) {
    // An erase after the layer was filled whole (a fill that paints no pixel through the writers),
    // so that it has something to erase.
    case kFirstEraseRect:
    case kFirstErasePolygon:
      if (colour != 0) b.Code(kFirstFillLayer).U8(layer).Colour(colour);
      break;
    default: break;
  }
  switch (code) {
    case kFirstFillLayer: b.Code(code).U8(layer).Colour(colour); break;
    case kFirstEraseRect: b.Code(code).U8(layer).I16(10).I16(15).I16(90).I16(70); break;
    case kFirstFillRect: b.Code(code).U8(layer).I16(30).I16(20).I16(100).I16(60).Colour(colour); break;
    case kFirstErasePolygon: b.Code(code).U8(layer).U16(3).I16(5).I16(5).I16(150).I16(30).I16(60).I16(110); break;
    case kFirstFillPolygon:
      b.Code(code).U8(layer).Colour(colour).U16(4).I16(10).I16(10).I16(140).I16(20).I16(120).I16(100).I16(20).I16(90);
      break;
    default: b.Code(kFirstLine).Pen(layer, colour, 1, 4).I16(2).I16(8).I16(100).I16(150).I16(12); break;
  }
}

// A first-version stream: a new canvas of 160 x 120, a layer, then the first event (a fill, an
// erase of the layer filled whole, or a line) before any stroke, a stroke, a polygon fill, an
// erase and a line.
std::vector<uint8_t> OlderStreamBeginningWith(uint16_t first) {
  OldStreamBuilder b;
  b.NewCanvas(160, 120).Code(256).U8(0);
  OlderEvent(b, first, 1, 0x30A0E0u);
  b.Stroke(0, 1, 0xE04010u, 6, {{20, 100, 0.5f}, {60, 60, 1.0f}, {110, 90, 0.75f}, {150, 20, 0.5f}});
  OlderEvent(b, kFirstFillPolygon, 0, 0x80C040u);
  OlderEvent(b, kFirstErasePolygon, 1, 0);
  b.Stroke(3, 0, 0x2040A0u, 9, {{10, 10, 1.0f}, {80, 110, 0.5f}, {150, 60, 0.75f}});
  OlderEvent(b, kFirstLine, 1, 0xA02080u);
  b.End();
  return b.bytes;
}

// A recording, the road it plays along and how it plays alone.
struct PlayedRecording {
  std::string name;
  Road road;
  std::vector<uint8_t> bytes;
  AlonePlay alone;
};

PlayedRecording Played(std::string name, Road road, std::vector<uint8_t> bytes) {
  PlayedRecording r{std::move(name), road, std::move(bytes), {}};
  r.alone = PlayAlone(road, r.bytes);
  EXPECT_FALSE(r.alone.steps.empty()) << r.name;
  return r;
}

// A window playing a recording, compared with the recording played alone after every step.
class CheckedWindow {
 public:
  explicit CheckedWindow(const PlayedRecording& r) : r_(r), w_(r.road, r.bytes) {}
  bool Ok() const { return w_.Ok(); }
  bool Playing() const { return w_.Playing(); }
  bool InStroke() { return w_.InStroke(); }
  size_t Steps() const { return step_; }

  bool Step() {
    const bool goOn = w_.Step();
    if (!goOn) return false;
    if (step_ < r_.alone.steps.size() && QuickChecksum(w_.Paper()) != r_.alone.steps[step_]) {
      if (firstDiffering_ < 0) {
        firstDiffering_ = static_cast<int32_t>(step_);
        firstPlayed_ = w_.LastPlayed();
      }
      ++differing_;
    }
    ++step_;
    return true;
  }

  void PlayToEnd() {
    while (Step()) {
    }
  }

  // Plays to the end, then compares the whole document and paints on after the playback: empty
  // when all agree, else how it differs.
  std::string Faults() {
    PlayToEnd();
    std::string faults;
    if (!w_.Ok()) faults += "\nthe playback failed at step " + std::to_string(step_ + 1);
    if (step_ != r_.alone.steps.size())
      faults += "\nthe playback took " + std::to_string(step_) + " steps, alone " +
                std::to_string(r_.alone.steps.size());
    if (firstDiffering_ >= 0)
      faults += "\nit differs from the recording played alone at " + std::to_string(differing_) + " of " +
                std::to_string(step_) + " steps, first after step " + std::to_string(firstDiffering_ + 1) + " (" +
                firstPlayed_ + ")";
    const std::string end = LinesThatDiffer(r_.alone.end, Fingerprint(w_.Paper()), "alone ", "beside");
    if (!end.empty()) faults += "\nat the end:" + end;
    w_.PaintAfterPlayback();
    const std::string saved = w_.SavedStreamFault();
    if (!saved.empty()) faults += "\nits stream recorded on after the playback:" + saved;
    return faults.empty() ? faults : "\n" + r_.name + " (" + RoadName(r_.road) + "):" + faults;
  }

 private:
  const PlayedRecording& r_;
  PlayingWindow w_;
  size_t step_ = 0;
  int32_t firstDiffering_ = -1, differing_ = 0;
  std::string firstPlayed_;
};

// The recordings played in windows of their own that step in turn (the next window drawn from the
// seed, so that one window's steps follow another's with and without the other document's command
// between them), the command run in the other document once before and after about every third
// step (of those turns, every parts-th from turn part + 1). Empty when every window equals its
// recording played alone at every step and at the end, its stream recorded on replays to it, and
// the other document's recording replays to it.
std::string PlayInTurns(const std::vector<PlayedRecording>& recordings, const Command& command, uint64_t seed,
                        size_t part, size_t parts) {
  RecordingDocument other(240, 170);
  if (!other.ok || !other.Paper().SelectStrokeEngine(2)) return "the other document was not made";
  std::vector<std::pair<int32_t, uint64_t>> otherChecks;
  otherChecks.emplace_back(other.Events().stepCount(), QuickChecksum(other.Paper()));
  SceneRng rng(seed), turns(seed * 31 + 7);
  size_t turn = 0;
  auto runCommand = [&] {
    if (turn++ % parts != part) return;
    command.run(other, rng);
    otherChecks.emplace_back(other.Events().stepCount(), QuickChecksum(other.Paper()));
  };
  std::vector<std::unique_ptr<CheckedWindow>> windows;
  for (const PlayedRecording& r : recordings) {
    windows.push_back(std::make_unique<CheckedWindow>(r));
    if (!windows.back()->Ok()) return r.name + ": the window does not start playing";
  }
  runCommand();
  if (::testing::Test::HasFatalFailure()) return "the first command failed";
  std::vector<size_t> playing;
  for (size_t i = 0; i < windows.size(); ++i) playing.push_back(i);
  while (!playing.empty()) {
    const size_t k = turns.Next() % playing.size();
    if (!windows[playing[k]]->Step()) {
      playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    if (turns.Next() % 3 != 0) continue;
    runCommand();
    if (::testing::Test::HasFatalFailure()) return "a command failed";
  }
  std::string faults;
  for (auto& w : windows) faults += w->Faults();
  return faults + OtherDocumentReplayFault(other, otherChecks);
}

// One pass of the turns: its command, with the seed that command's index had when the list ran in
// one test.
void SweepInTurns(const std::vector<PlayedRecording>& recordings, const std::vector<Command>& commands,
                  const SweepPass& pass) {
  const Command& command = commands[pass.command];
  SCOPED_TRACE(std::string("beside ") + command.name);
  EXPECT_EQ(PlayInTurns(recordings, command, 0x7A13 + pass.command, pass.part, pass.parts), "");
}

// The test's host: its undo depth and the sweep's tool colours and gradients.
struct InTurnsScope {
  PaperTestScope scope;
  const bool undoSet = [this] {
    scope.host.settings.undoMax = 20;
    return true;
  }();
  const SweepHostScope sweepHost{scope.host};
};

// The two current-format recordings whose air-map kinds change (made before the test's scope),
// each played along a road.
struct AirMapRecordings {
  std::vector<uint8_t> kinds = AirMapKindsRecording(), changes = AirMapKindChangesRecording();
  PlayedRecording Kinds(Road road) const { return Played("airbrushes of kinds 1, 4, 127 and shapes", road, kinds); }
  PlayedRecording Changes(Road road) const {
    return Played("airbrushes with kinds changed before blurs", road, changes);
  }
};

// The commands the turns run beside: a stroke of each engine, a selection with a stroke inside it,
// a mask made and freed, a gradient fill, a blur and a third document closed.
const std::vector<Command>& InTurnsCommands() {
  static const std::vector<Command> commands = {
      StrokeCommands()[0], StrokeCommands()[3], SelectionCommands()[1], SelectionCommands()[2],
      FillCommands()[2],   FilterCommands()[0], ClosingCommands()[0]};
  return commands;
}

// ---- The tests: a pass (one command of a list, or a part of its steps) each, so that the test
// processes spread them ----

// The passes of a list: a pass of each command, the commands named split into parts.
struct PassSplit {
  size_t command, parts;
};

std::vector<SweepPass> PassesOf(const std::vector<Command>& commands,
                                std::initializer_list<PassSplit> splits = {}) {
  std::vector<SweepPass> passes;
  for (size_t i = 0; i < commands.size(); ++i) {
    size_t parts = 1;
    for (const PassSplit& split : splits)
      if (split.command == i) parts = split.parts;
    for (size_t part = 0; part < parts; ++part) passes.push_back({i, part, parts});
  }
  return passes;
}

// A pass named after its command (and its part).
template <const std::vector<Command>& (*kCommands)()>
std::string PassName(const ::testing::TestParamInfo<SweepPass>& info) {
  const SweepPass& pass = info.param;
  std::string name = TestNameOf(kCommands()[pass.command].name);
  if (pass.parts > 1) name += "_Part" + std::to_string(pass.part + 1) + "Of" + std::to_string(pass.parts);
  return name;
}

// Every command the other document may run, the texts last (as a stroke a step sweeps them).
const std::vector<Command>& EveryCommand() {
  static const std::vector<Command> all = Joined({&StrokeCommands(), &SelectionCommands(), &FillCommands(),
                                                  &FilterCommands(), &ClosingCommands(), &TextCommands()});
  return all;
}

const std::vector<Command>& TextsAndFills() {
  static const std::vector<Command> commands = Joined({&TextCommands(), &FillCommands()});
  return commands;
}

const std::vector<Command>& FiltersAndADocumentClosed() {
  static const std::vector<Command> commands = Joined({&FilterCommands(), &ClosingCommands()});
  return commands;
}

using SweepTest = ::testing::TestWithParam<SweepPass>;

class PointByPointBesideStrokes : public SweepTest {};
TEST_P(PointByPointBesideStrokes, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), StrokeCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideStrokes,
                         ::testing::ValuesIn(PassesOf(StrokeCommands())), PassName<StrokeCommands>);

class PointByPointBesideSelectionsAndMasks : public SweepTest {};
TEST_P(PointByPointBesideSelectionsAndMasks, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), SelectionCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideSelectionsAndMasks,
                         ::testing::ValuesIn(PassesOf(SelectionCommands(), {{2, 2}})),
                         PassName<SelectionCommands>);

class PointByPointBesideTexts : public SweepTest {};
TEST_P(PointByPointBesideTexts, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), TextCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideTexts,
                         ::testing::ValuesIn(PassesOf(TextCommands())), PassName<TextCommands>);

class PointByPointBesideFills : public SweepTest {};
TEST_P(PointByPointBesideFills, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), FillCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideFills,
                         ::testing::ValuesIn(PassesOf(FillCommands(), {{1, 2}, {2, 2}})), PassName<FillCommands>);

class PointByPointBesideFilters : public SweepTest {};
TEST_P(PointByPointBesideFilters, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), FilterCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideFilters,
                         ::testing::ValuesIn(PassesOf(FilterCommands(), {{2, 4}})), PassName<FilterCommands>);

class PointByPointBesideADocumentClosed : public SweepTest {};
TEST_P(PointByPointBesideADocumentClosed, Pass) {
  SweepCommand(Road::kPointByPoint, CurrentRecording(), ClosingCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, PointByPointBesideADocumentClosed,
                         ::testing::ValuesIn(PassesOf(ClosingCommands(), {{0, 3}})), PassName<ClosingCommands>);

class AStrokeAStepBesideEveryCommand : public SweepTest {};
TEST_P(AStrokeAStepBesideEveryCommand, Pass) {
  SweepCommand(Road::kStrokeAStep, CurrentRecording(), EveryCommand(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, AStrokeAStepBesideEveryCommand,
                         ::testing::ValuesIn(PassesOf(EveryCommand())), PassName<EveryCommand>);

class FirstVersionBesideStrokes : public SweepTest {};
TEST_P(FirstVersionBesideStrokes, Pass) {
  SweepCommand(Road::kOlder, OlderRecording(), StrokeCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, FirstVersionBesideStrokes,
                         ::testing::ValuesIn(PassesOf(StrokeCommands())), PassName<StrokeCommands>);

class FirstVersionBesideSelectionsAndMasks : public SweepTest {};
TEST_P(FirstVersionBesideSelectionsAndMasks, Pass) {
  SweepCommand(Road::kOlder, OlderRecording(), SelectionCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, FirstVersionBesideSelectionsAndMasks,
                         ::testing::ValuesIn(PassesOf(SelectionCommands())), PassName<SelectionCommands>);

class FirstVersionBesideTextsAndFills : public SweepTest {};
TEST_P(FirstVersionBesideTextsAndFills, Pass) {
  SweepCommand(Road::kOlder, OlderRecording(), TextsAndFills(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, FirstVersionBesideTextsAndFills,
                         ::testing::ValuesIn(PassesOf(TextsAndFills())), PassName<TextsAndFills>);

class FirstVersionBesideFiltersAndADocumentClosed : public SweepTest {};
TEST_P(FirstVersionBesideFiltersAndADocumentClosed, Pass) {
  SweepCommand(Road::kOlder, OlderRecording(), FiltersAndADocumentClosed(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, FirstVersionBesideFiltersAndADocumentClosed,
                         ::testing::ValuesIn(PassesOf(FiltersAndADocumentClosed(), {{2, 2}})),
                         PassName<FiltersAndADocumentClosed>);

class TwoWindowsAPointAndAStrokeAStepWhoseAirMapKindsChange : public SweepTest {};
TEST_P(TwoWindowsAPointAndAStrokeAStepWhoseAirMapKindsChange, Pass) {
  const AirMapRecordings r;
  const InTurnsScope scope;
  SweepInTurns({r.Kinds(Road::kPointByPoint), r.Changes(Road::kStrokeAStep)}, InTurnsCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, TwoWindowsAPointAndAStrokeAStepWhoseAirMapKindsChange,
                         ::testing::ValuesIn(PassesOf(InTurnsCommands())), PassName<InTurnsCommands>);

const std::vector<Command>& BothChangingAirMapKindsCommands() {
  static const std::vector<Command> commands = {StrokeCommands()[2], SelectionCommands()[1], FilterCommands()[0]};
  return commands;
}

class TwoWindowsAPointAStepBothChangingAirMapKinds : public SweepTest {};
TEST_P(TwoWindowsAPointAStepBothChangingAirMapKinds, Pass) {
  const AirMapRecordings r;
  const InTurnsScope scope;
  SweepInTurns({r.Changes(Road::kPointByPoint), r.Kinds(Road::kPointByPoint)}, BothChangingAirMapKindsCommands(),
               GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, TwoWindowsAPointAStepBothChangingAirMapKinds,
                         ::testing::ValuesIn(PassesOf(BothChangingAirMapKindsCommands())),
                         PassName<BothChangingAirMapKindsCommands>);

// The first events of the two first-version windows.
struct FirstEventsPair {
  uint16_t a, b;
};
const FirstEventsPair kFirstEventsPairs[] = {
    {kFirstFillPolygon, kFirstErasePolygon}, {kFirstFillRect, kFirstLine}, {kFirstFillLayer, kFirstEraseRect}};

class TwoFirstVersionWindowsWhoseFirstEventsAreFillsAndErases : public ::testing::TestWithParam<FirstEventsPair> {
};
TEST_P(TwoFirstVersionWindowsWhoseFirstEventsAreFillsAndErases, Pass) {
  const InTurnsScope scope;
  const auto [a, b] = GetParam();
  const std::vector<PlayedRecording> recordings = {
      Played("a first-version stream beginning with " + std::to_string(a), Road::kOlder,
             OlderStreamBeginningWith(a)),
      Played("a first-version stream beginning with " + std::to_string(b), Road::kOlder,
             OlderStreamBeginningWith(b)),
  };
  const std::vector<Command> commands = {SelectionCommands()[1], StrokeCommands()[3], ClosingCommands()[0]};
  for (const SweepPass& pass : PassesOf(commands)) {
    SweepInTurns(recordings, commands, pass);
    if (HasFatalFailure()) return;
  }
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, TwoFirstVersionWindowsWhoseFirstEventsAreFillsAndErases,
                         ::testing::ValuesIn(kFirstEventsPairs),
                         [](const ::testing::TestParamInfo<FirstEventsPair>& info) {
                           return "FirstEvents" + std::to_string(info.param.a) + "And" +
                                  std::to_string(info.param.b);
                         });

class ThreeWindowsOfEveryRoad : public SweepTest {};
TEST_P(ThreeWindowsOfEveryRoad, Pass) {
  const AirMapRecordings r;
  const InTurnsScope scope;
  const std::vector<PlayedRecording> recordings = {
      r.Kinds(Road::kPointByPoint),
      r.Changes(Road::kStrokeAStep),
      Played("a first-version stream beginning with a polygon fill", Road::kOlder,
             OlderStreamBeginningWith(kFirstFillPolygon)),
  };
  SweepInTurns(recordings, InTurnsCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, ThreeWindowsOfEveryRoad,
                         ::testing::ValuesIn(PassesOf(InTurnsCommands())), PassName<InTurnsCommands>);

const std::vector<Command>& EveryEventRecordingCommands() {
  static const std::vector<Command> commands = {SelectionCommands()[1], FillCommands()[1], TextCommands()[0]};
  return commands;
}

class ThreeWindowsWithAFirstVersionRecordingOfEveryEvent : public SweepTest {};
TEST_P(ThreeWindowsWithAFirstVersionRecordingOfEveryEvent, Pass) {
  if (EveryEventRecordingCommands()[GetParam().command].needsFace && !HaveSweepFace())
    GTEST_SKIP() << kSweepFace << " is not installed";
  const AirMapRecordings r;
  const InTurnsScope scope;
  const std::vector<PlayedRecording> recordings = {
      Played("six strokes", Road::kPointByPoint, SixStrokeRecording()),
      r.Kinds(Road::kStrokeAStep),
      Played("a first-version recording of every event", Road::kOlder, OlderRecording()),
  };
  SweepInTurns(recordings, EveryEventRecordingCommands(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments, ThreeWindowsWithAFirstVersionRecordingOfEveryEvent,
                         ::testing::ValuesIn(PassesOf(EveryEventRecordingCommands(), {{1, 2}})),
                         PassName<EveryEventRecordingCommands>);

// Window A plays an airbrush of kind 1 a point a step; window C, paused before its blur, plays on
// and the blur's step sets the pen's air-map kind to another: A's open airbrush goes on with its
// own table, and the rest of A plays as alone.
struct AirMapLeakCase {
  uint8_t aFirst, aSecond, cStroke, cAfter;
};
const AirMapLeakCase kAirMapLeakCases[] = {{1, 1, 2, 4}, {1, 127, 2, 4}, {1, 1, 2, 127}, {3, 127, 0, 4}};

class RegressionAnAirMapKindPlayedInAnotherWindowPaintsIntoAnOpenAirbrush
    : public ::testing::TestWithParam<AirMapLeakCase> {};
TEST_P(RegressionAnAirMapKindPlayedInAnotherWindowPaintsIntoAnOpenAirbrush, Case) {
  const AirMapLeakCase& c = GetParam();
  SCOPED_TRACE("A of kinds " + std::to_string(c.aFirst) + ", " + std::to_string(c.aSecond) + "; C of kind " +
               std::to_string(c.cStroke) + " set to " + std::to_string(c.cAfter));
  std::vector<uint8_t> a, cBytes;
  {
    PaperTestScope recording;
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok);
    RecordAirbrush(d, c.aFirst, 0xC04020u, 40.0f, 20);
    RecordAirbrush(d, c.aSecond, 0x2050C0u, 110.0f, 20);
    a = EndedRecording(d);
    RecordingDocument e(300, 200);
    ASSERT_TRUE(e.ok);
    RecordAirbrush(e, c.cStroke, 0x30A040u, 60.0f, 20);
    AirMapKindThenBlur(e, c.cAfter);
    cBytes = EndedRecording(e);
  }
  const InTurnsScope scope;
  const PlayedRecording recordA = Played("A", Road::kPointByPoint, a);
  const PlayedRecording recordC = Played("C", Road::kPointByPoint, cBytes);
  ASSERT_GT(recordC.alone.steps.size(), 2u);
  CheckedWindow wc(recordC), wa(recordA);
  ASSERT_TRUE(wc.Ok() && wa.Ok());
  // C up to its blur, its last step.
  while (wc.Steps() + 1 < recordC.alone.steps.size()) ASSERT_TRUE(wc.Step());
  while (!wa.InStroke()) ASSERT_TRUE(wa.Step());
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(wa.Step());
  ASSERT_TRUE(wa.InStroke());
  wc.PlayToEnd();
  wa.PlayToEnd();
  EXPECT_EQ(wc.Faults(), "");
  EXPECT_EQ(wa.Faults(), "");
}
INSTANTIATE_TEST_SUITE_P(PlayingBesideOtherDocuments,
                         RegressionAnAirMapKindPlayedInAnotherWindowPaintsIntoAnOpenAirbrush,
                         ::testing::ValuesIn(kAirMapLeakCases),
                         [](const ::testing::TestParamInfo<AirMapLeakCase>& info) {
                           const AirMapLeakCase& c = info.param;
                           return "A" + std::to_string(c.aFirst) + "Then" + std::to_string(c.aSecond) + "C" +
                                  std::to_string(c.cStroke) + "SetTo" + std::to_string(c.cAfter);
                         });

// A first-version stream whose fill (or erase) comes before its first stroke, played in a fresh
// window after another document made a rectangle selection and painted inside it (still open, or
// closed again): the fill is painted as when the stream plays alone.
TEST(PlayingBesideOtherDocuments, RegressionAFirstVersionFillBeforeItsFirstStrokeTakesAnotherDocumentsSelection) {
  struct Case {
    uint16_t first;
    bool newestEngine, closed;
  };
  const Case cases[] = {{kFirstFillPolygon, true, false}, {kFirstFillPolygon, true, true},
                        {kFirstFillPolygon, false, false}, {kFirstErasePolygon, true, false},
                        {kFirstErasePolygon, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("first event " + std::to_string(c.first) + (c.newestEngine ? ", the newest" : ", the first") +
                 " engine's stroke in the selection" + (c.closed ? ", its document closed" : ""));
    const InTurnsScope scope;
    // The stream: a new canvas, a layer, the fill, a stroke, a fill.
    OldStreamBuilder b;
    b.NewCanvas(160, 120).Code(256).U8(0);
    OlderEvent(b, c.first, 1, 0x30A0E0u);
    b.Stroke(0, 1, 0xE04010u, 6, {{20, 100, 0.5f}, {60, 60, 1.0f}, {110, 90, 0.75f}});
    OlderEvent(b, kFirstFillPolygon, 1, 0x80C040u);
    b.End();
    const PlayedRecording stream = Played("the stream", Road::kOlder, b.bytes);
    auto other = std::make_unique<RecordingDocument>(240, 170);
    ASSERT_TRUE(other->ok);
    TPaper& p = other->Paper();
    ASSERT_TRUE(p.SelectRect(other->Flow(), p.GetActiveLayerIndex(), true, kMaskReplace, TPoint{30, 20},
                             TPoint{150, 120}));
    SceneRng rng(0x5E1u);
    if (c.newestEngine)
      ASSERT_TRUE(RecordNewerStroke(*other, rng, kRenderPaint, 0, 10));
    else
      ASSERT_TRUE(RecordOlderStroke(*other, rng, 0, 0, 10));
    if (c.closed) other.reset();
    CheckedWindow w(stream);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(w.Faults(), "");
  }
}

}  // namespace
}  // namespace tf::test

// What another open document leaves in the program's one painting state (the current draw
// window, the air map, the writers) against a stroke's recording: a stroke paints and records
// with its own document's state, so its recording replays to it whatever the other did.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"
#include "playback/SweepCommands.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

void UseThreeStops(RecordingDocument& d) {
  d.window.gradientStops = &ThreeFixedStops(200);
  d.Paper().UpdateGradation();
  d.Paper().SetGradientLine(TPoint{20 << 16, 30 << 16}, TPoint{250 << 16, 170 << 16});
}

// One stroke of the first engine of the pen type, across the layer.
void FirstEngineStroke(RecordingDocument& d, uint8_t penType, float opacity, bool record, bool gradation) {
  TPaper& paper = d.Paper();
  d.stroke.SetPenType(penType);
  d.stroke.SetWidth(14);
  d.stroke.SetColor(0x2050C0u);
  d.stroke.SetOpacity(opacity);
  d.stroke.SetLayerIndex(0);
  d.stroke.SetUseGradation(gradation, true);
  SRectWH rect{};
  ASSERT_TRUE(paper.BeginStroke(d.Flow(), d.stroke, record, 30.0f, 40.0f, 0.8f));
  for (int32_t i = 1; i < 30; ++i)
    paper.StrokeTo(d.Flow(), d.stroke, record, 0, 30.0f + 8.0f * i, 40.0f + 4.0f * i, 0.8f);
  ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, record, rect, 0));
}

// A recorded airbrush (pen type 5) of the first engine with the air-map kind.
void Airbrush(RecordingDocument& d, uint8_t airMapKind, float opacity) {
  d.stroke.StoreAirMapKind(airMapKind);
  FirstEngineStroke(d, 5, opacity, true, false);
}

// A window playing a recording of the program's first version runs the oldest engine, and its
// strokes leave the draw window on it. A stroke in another document then paints with its own
// opacity; its recording must carry that opacity, not the oldest engine's full one.
TEST(StrokeStateElsewhere, AStrokeAfterAnOlderPlaybackElsewhereRecordsItsOwnOpacity) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t penType : {uint8_t{0}, uint8_t{5}}) {
    for (const bool gradation : {false, true}) {
      SCOPED_TRACE("pen type " + std::to_string(penType) + (gradation ? ", gradation" : ""));
      RecordingDocument older(300, 200), d(300, 200);
      ASSERT_TRUE(older.ok && d.ok);
      ASSERT_TRUE(d.Paper().SelectStrokeEngine(1));
      UseThreeStops(d);
      UseStrokeEngine0(older.Paper());
      FirstEngineStroke(older, penType, 1.0f, false, false);
      ASSERT_FALSE(older.Paper().HasModernEngine());
      FirstEngineStroke(d, penType, 0.45f, true, gradation);
      EXPECT_EQ(RecordingReplayFault(d), "");
    }
  }
}

// An air map of kind 127 or 255 (from pen settings and recordings) builds no table: the airbrush
// paints with the table in force. That table must be the one its own document's strokes left,
// as the replay of its recording builds it, not one another document's stroke built.
TEST(StrokeStateElsewhere, AnAirbrushWithoutItsOwnAirMapPaintsWithItsDocumentsTable) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t kind : {uint8_t{255}, uint8_t{127}}) {
    for (const uint8_t before : {uint8_t{3}, uint8_t{1}}) {
      for (const bool undone : {false, true}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " after the document's own kind " + std::to_string(before) +
                     (undone ? ", a stroke of kind 4 undone" : ""));
        RecordingDocument other(300, 200), d(300, 200);
        ASSERT_TRUE(other.ok && d.ok);
        ASSERT_TRUE(d.Paper().SelectStrokeEngine(1));
        ASSERT_TRUE(other.Paper().SelectStrokeEngine(1));
        Airbrush(d, before, 0.8f);
        if (undone) {
          // The undone stroke's kind leaves the recording with it.
          Airbrush(d, 4, 0.8f);
          SRectWH rect{};
          ASSERT_TRUE(d.Paper().Undo(d.Flow(), 0, rect));
        }
        Airbrush(other, 0, 1.0f);
        Airbrush(d, kind, 0.8f);
        Airbrush(other, 2, 1.0f);
        EXPECT_EQ(RecordingReplayFault(d), "");
      }
    }
  }
}

// The table in force is found from the recording as it stands: an airbrush without its own table
// undone and a stroke of another kind written in its place, the next airbrush without its own
// table takes the new kind's table, as the replay does (not the one its undone predecessor saw).
TEST(StrokeStateElsewhere, AnAirbrushAfterAStrokeWrittenOverAnUndoneOneTakesTheNewTable) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t kind : {uint8_t{255}, uint8_t{127}}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(d.Paper().SelectStrokeEngine(1));
    Airbrush(d, 1, 0.8f);
    Airbrush(d, kind, 0.8f);
    SRectWH rect{};
    ASSERT_TRUE(d.Paper().Undo(d.Flow(), 0, rect));
    Airbrush(d, 4, 0.8f);
    Airbrush(d, kind, 0.8f);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}


// A recording of strokes of both engines, some with the gradation on, as a window plays it point
// by point (a playback speed wait above 0).
std::vector<uint8_t> PointByPointRecording() {
  RecordingDocument rec(160, 120);
  EXPECT_TRUE(rec.ok);
  UseThreeStops(rec);
  SceneRng rng(0x5EED1234u);
  EXPECT_TRUE(RecordOlderStroke(rec, rng, 0, 0x00, 9));
  EXPECT_TRUE(RecordNewerStroke(rec, rng, kRenderPaint, 0x08, 9));
  EXPECT_TRUE(RecordOlderStroke(rec, rng, 5, 0x08, 9));
  EXPECT_TRUE(RecordNewerStroke(rec, rng, kRenderWatercolour, 0x00, 9));
  EXPECT_EQ(RecordingReplayFault(rec), "");
  return RecordedBytes(rec.Events());
}

// Plays the recording into the window a point a step; before step `at`, `between` runs once.
template <class Between>
std::vector<std::string> PlayedPointByPoint(const std::vector<uint8_t>& bytes, int32_t at, Between between) {
  HeadlessPlaybackWindow w;
  if (!LoadStreamBytes(w.Paper(), bytes)) return {"not loaded"};
  CPlayer player(w.Paper(), &w);
  if (player.startLoaded() != kStartPlayStarted) return {"not started"};
  player.setPointByPoint(true);
  uint8_t r = kPlayStepPlayed;
  for (int32_t step = 0; r == kPlayStepPlayed && step < (1 << 16); ++step) {
    if (step == at) between();
    r = player.playStep();
  }
  if (static_cast<size_t>(w.Paper().EventMngr()->readPos) != bytes.size())
    return {"the playback stopped at step " + std::to_string(w.Paper().EventMngr()->playStepCount)};
  return Fingerprint(w.Paper());
}

// Another document's commands between two points of a played stroke: a gradation stroke of
// either engine (its gradation and window), and a mask made, painted through, undone and freed
// by the next command's undo push (the mask the writers sampled). The played window paints on
// with its own state, as when played alone, and the other document's recording replays to it.
// A test for each command.
struct ElsewhereCommand {
  const char* name;
  const char* label;  // the test's
  std::function<void(RecordingDocument&, SceneRng&)> run;
};

const std::vector<ElsewhereCommand>& ElsewhereCommands() {
  static const std::vector<ElsewhereCommand> commands = {
      {"a gradation stroke of the first engine", "FirstEngineGradationStroke",
       [](RecordingDocument& b, SceneRng& rng) { EXPECT_TRUE(RecordOlderStroke(b, rng, 5, 0x08, 12)); }},
      {"a gradation stroke of the newest engine", "NewestEngineGradationStroke",
       [](RecordingDocument& b, SceneRng& rng) {
         EXPECT_TRUE(RecordNewerStroke(b, rng, kRenderPaint, 0x08, 12));
       }},
      {"a mask painted through, undone and freed", "MaskFreedByAnUndo",
       [](RecordingDocument& b, SceneRng& rng) {
         TPaper& p = b.Paper();
         ASSERT_TRUE(p.NewMask(b.Flow(), 0, true, -1));
         ASSERT_TRUE(p.SelectRect(b.Flow(), 0, true, kMaskReplace, TPoint{20, 20}, TPoint{120, 90}));
         EXPECT_TRUE(RecordNewerStroke(b, rng, kRenderPaint, 0x00, 12));
         for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(SweepUndo(b));
         EXPECT_TRUE(p.InvertSelectionColors(b.Flow(), 0, true));
       }},
  };
  return commands;
}

class StrokeStateElsewhere : public ::testing::TestWithParam<int32_t> {};

TEST_P(StrokeStateElsewhere, AWindowPlayingPointByPointPaintsWithItsOwnStateWhateverAnotherDocumentDid) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const std::vector<uint8_t> bytes = PointByPointRecording();
  const std::vector<std::string> alone = PlayedPointByPoint(bytes, -1, [] {});
  ASSERT_GT(alone.size(), 1u) << alone.front();
  const ElsewhereCommand& c = ElsewhereCommands()[static_cast<size_t>(GetParam())];
  // Every step inside the first two played strokes, and the step after them.
  for (int32_t at = 1; at <= 20; ++at) {
    SCOPED_TRACE(std::string(c.name) + " before step " + std::to_string(at));
    RecordingDocument b(160, 120);
    ASSERT_TRUE(b.ok);
    UseThreeStops(b);
    SceneRng rng(static_cast<uint64_t>(at) * 77u);
    const std::vector<std::string> played = PlayedPointByPoint(bytes, at, [&] { c.run(b, rng); });
    EXPECT_EQ(played, alone);
    EXPECT_EQ(RecordingReplayFault(b), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, StrokeStateElsewhere,
                         ::testing::Range(0, static_cast<int32_t>(ElsewhereCommands().size())),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(ElsewhereCommands()[static_cast<size_t>(info.param)].label);
                         });

// A window running the oldest engine draws (a first-version recording playing there); then a text
// is placed in another document. The text is drawn with its own document's window (its opacity,
// its writers), so that document's recording replays the same text.
TEST(StrokeStateElsewhere, ATextAfterTheOldestEngineDrewElsewhereReplaysAsItWasDrawn) {
  if (!HaveSweepFace()) GTEST_SKIP() << "the sweep's face is not installed";
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const float opacity : {0.45f, 0.8f}) {
    SCOPED_TRACE("opacity " + std::to_string(opacity));
    RecordingDocument older(300, 200), d(300, 200);
    ASSERT_TRUE(older.ok && d.ok);
    UseStrokeEngine0(older.Paper());
    FirstEngineStroke(older, 0, 1.0f, false, false);
    ASSERT_FALSE(older.Paper().HasModernEngine());
    STextJob job;
    job.font.face = kSweepFace;
    job.font.pointSize = 40;
    job.text = "Tinta";
    job.x = 30;
    job.y = 40;
    d.stroke.SetColor(0x3060A0u);
    d.stroke.SetOpacity(opacity);
    ASSERT_GT(d.Paper().CommitText(d.Flow(), d.stroke, job, false, true), 0);
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}


// A document window's activation loads the stroke manager's settings (the opacity its recording
// carries as opacity1000). They are its own document's, whichever window drew last: a window
// running the oldest engine (full opacity) or none.
TEST(StrokeStateElsewhere, TheStrokeManagersOpacityIsItsOwnDocumentsWhicheverWindowDrewLast) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  auto recorded = [](bool olderDrewLast) {
    RecordingDocument older(120, 90), d(120, 90);
    EXPECT_TRUE(older.ok && d.ok);
    EXPECT_TRUE(d.Paper().SelectStrokeEngine(1));
    UseStrokeEngine0(older.Paper());
    if (olderDrewLast) FirstEngineStroke(older, 0, 1.0f, false, false);
    d.stroke.SetOpacity(0.45f);
    // The window activated, as the main window does when it comes to the front.
    d.Paper().UpdateStrokeMngr();
    FirstEngineStroke(d, 0, 0.45f, true, false);
    // Every packet but the information ones (the time of the recording).
    std::vector<StreamPacket> packets;
    for (StreamPacket& p : ReadPackets(d.Events()))
      if (p.cls != kPcInfo) packets.push_back(std::move(p));
    return packets;
  };
  const std::vector<StreamPacket> a = recorded(true), b = recorded(false);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i) + ", class " + std::to_string(a[i].cls) + " code " +
                 std::to_string(a[i].code));
    EXPECT_EQ(a[i].cls, b[i].cls);
    EXPECT_EQ(a[i].code, b[i].code);
    EXPECT_EQ(a[i].payload, b[i].payload);
  }
}

}  // namespace
}  // namespace tf::test

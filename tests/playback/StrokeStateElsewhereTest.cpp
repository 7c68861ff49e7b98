// What another open document leaves in the program's one painting state (the current draw
// window, the air map, the writers) against a stroke's recording: a stroke paints and records
// with its own document's state, so its recording replays to it whatever the other did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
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

}  // namespace
}  // namespace tf::test

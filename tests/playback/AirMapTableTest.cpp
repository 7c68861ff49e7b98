// The air-map table an airbrush of the first engine paints with when its kind builds none (127 and
// 255, from pen settings and recordings): the table its own document's recording leaves in force
// where the stroke stands, as the replay of that recording builds it. Each case records, replays
// and compares the replay with the painting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "playback/PaintedStrokes.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

std::string Kinds(const std::vector<uint8_t>& kinds) {
  std::string text;
  for (const uint8_t kind : kinds) text += (text.empty() ? "" : ", ") + std::to_string(kind);
  return text;
}

// A recorded airbrush (pen type 5) of the first engine with the air-map kind, from x along y.
void Airbrush(RecordingDocument& d, uint8_t kind, float x, float y) {
  d.stroke.StoreAirMapKind(kind);
  UseOlderPen(d.stroke, 5, 16, 0x2050C0u, 0.8f, 0);
  PaintStrokePoints(d, StrokeAlong(24, [x, y](int32_t i) {
                      return SStrokePoint{x + 9.0f * static_cast<float>(i), y + 2.0f * static_cast<float>(i), 0.8f};
                    }));
}

RecordingDocument* FirstEngineDocument(std::vector<std::unique_ptr<RecordingDocument>>& documents) {
  documents.push_back(std::make_unique<RecordingDocument>(300, 200));
  RecordingDocument& d = *documents.back();
  return d.ok && d.Paper().SelectStrokeEngine(1) ? &d : nullptr;
}

// Airbrushes without a table among ones that build their own, one document: each plays with the
// table of the last kind that built one before it, not with one that comes later in the recording
// (the player has the recording whole before it, as far as the recorder had written then).
TEST(AirMapTable, AnAirbrushWithoutATablePlaysWithTheTableBuiltBeforeIt) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const std::vector<std::vector<uint8_t>> recordings = {
      {1, 255, 4}, {1, 127, 4}, {255, 2}, {0, 127, 255, 3, 255, 4}, {2, 255, 128 + 4, 127},
  };
  for (const std::vector<uint8_t>& kinds : recordings) {
    SCOPED_TRACE("kinds " + Kinds(kinds));
    std::vector<std::unique_ptr<RecordingDocument>> documents;
    RecordingDocument* d = FirstEngineDocument(documents);
    ASSERT_NE(d, nullptr);
    float y = 20.0f;
    for (const uint8_t kind : kinds) {
      Airbrush(*d, kind, 20.0f, y);
      y += 28.0f;
    }
    EXPECT_EQ(RecordingReplayFault(*d), "");
  }
}

// Two documents taking turns, each with airbrushes of its own table and then of none: each paints
// with its own document's table, whichever the other built or took up last.
TEST(AirMapTable, TwoDocumentsTakingTurnsEachPaintWithTheirOwnTable) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const uint8_t pairs[][2] = {{1, 4}, {0, 2}, {4, 3}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE("tables " + std::to_string(pair[0]) + " and " + std::to_string(pair[1]));
    std::vector<std::unique_ptr<RecordingDocument>> documents;
    RecordingDocument* a = FirstEngineDocument(documents);
    RecordingDocument* b = FirstEngineDocument(documents);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    Airbrush(*a, pair[0], 20.0f, 20.0f);
    Airbrush(*b, pair[1], 20.0f, 20.0f);
    float y = 50.0f;
    for (const uint8_t kind : {uint8_t{255}, uint8_t{127}, uint8_t{255}}) {
      Airbrush(*a, kind, 20.0f, y);
      Airbrush(*b, kind, 20.0f, y);
      y += 30.0f;
    }
    EXPECT_EQ(RecordingReplayFault(*a), "") << "the first document";
    EXPECT_EQ(RecordingReplayFault(*b), "") << "the second document";
  }
}

// No airbrush of a table before it in its recording: an airbrush without a table paints with the
// table a player starts with (that of kind 3), whatever table another document built last.
TEST(AirMapTable, AnAirbrushWithNoTableBeforeItPaintsWithTheStartingTable) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t kind : {uint8_t{255}, uint8_t{127}}) {
    for (const uint8_t elsewhere : {uint8_t{1}, uint8_t{4}}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " after a table " + std::to_string(elsewhere) + " elsewhere");
      std::vector<std::unique_ptr<RecordingDocument>> documents;
      RecordingDocument* other = FirstEngineDocument(documents);
      RecordingDocument* d = FirstEngineDocument(documents);
      RecordingDocument* three = FirstEngineDocument(documents);
      ASSERT_TRUE(other != nullptr && d != nullptr && three != nullptr);
      Airbrush(*other, elsewhere, 20.0f, 20.0f);
      Airbrush(*d, kind, 20.0f, 60.0f);
      Airbrush(*three, 3, 20.0f, 60.0f);
      EXPECT_EQ(Fingerprint(d->Paper()), Fingerprint(three->Paper()));
      EXPECT_EQ(RecordingReplayFault(*d), "");
    }
  }
}

// A stroke that paints nothing over an undone airbrush leaves the recording's redo part as it
// was (put back); the airbrush redone, the next airbrush without a table takes the redone one's.
TEST(AirMapTable, AnAirbrushAfterARedoPutBackTakesTheRedoneTable) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  for (const uint8_t kind : {uint8_t{255}, uint8_t{127}}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    std::vector<std::unique_ptr<RecordingDocument>> documents;
    RecordingDocument* d = FirstEngineDocument(documents);
    ASSERT_NE(d, nullptr);
    TPaper& paper = d->Paper();
    Airbrush(*d, 1, 20.0f, 20.0f);
    Airbrush(*d, 4, 20.0f, 60.0f);
    SRectWH rect{};
    ASSERT_TRUE(paper.Undo(d->Flow(), 0, rect));
    ASSERT_EQ(d->Events().getRedoSteps(), 1);
    const uint32_t undoneAt = d->Events().writePos();
    Airbrush(*d, kind, -400.0f, -300.0f);  // beside the layer: nothing painted, no step kept
    ASSERT_EQ(d->Events().writePos(), undoneAt);
    ASSERT_EQ(d->Events().getRedoSteps(), 1) << "the redo part was not put back";
    ASSERT_TRUE(paper.Redo(d->Flow(), 0, rect));
    Airbrush(*d, kind, 20.0f, 100.0f);
    EXPECT_EQ(RecordingReplayFault(*d), "");
  }
}

}  // namespace
}  // namespace tf::test

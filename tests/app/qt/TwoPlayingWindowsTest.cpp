// Two event windows of the real main window, both played a point a step (a wait between steps)
// and stepped in turn with the menu's pause and step actions: one plays airbrushes of the first
// engine, the other an airbrush and a blur whose pen has another air-map kind. Each window ends as
// its recording played alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "app/qt/PlayingWindowFixture.h"
#include "events/EventStream.h"
#include "filters/FilterCommands.h"
#include "paper/PaperTestSupport.h"

namespace tf {
namespace {

class TwoPlayingWindowsTest : public PlayingWindowFixture {
 protected:
  TwoPlayingWindowsTest() : PlayingWindowFixture("twoplaying") {}
};

// A first-engine airbrush (pen type 5) of the air-map kind, recorded.
void RecordAirbrush(test::RecordingDocument& d, uint8_t kind, uint32_t colour, float y) {
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.SelectStrokeEngine(1));
  d.stroke.StoreAirMapKind(kind);
  d.stroke.SetPenType(5);
  d.stroke.SetWidth(14);
  d.stroke.SetColor(colour);
  d.stroke.SetOpacity(0.7f);
  d.stroke.SetLayerIndex(paper.GetActiveLayerIndex());
  ASSERT_TRUE(paper.BeginStroke(d.Flow(), d.stroke, true, 20.0f, y, 0.6f));
  for (int32_t i = 1; i < 20; ++i)
    paper.StrokeTo(d.Flow(), d.stroke, true, 0, 20.0f + 13.0f * static_cast<float>(i),
                   y + 3.0f * static_cast<float>(i % 5), 0.4f + 0.03f * static_cast<float>(i % 10));
  SRectWH rect{};
  ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, true, rect, 0));
}

void SaveRecording(test::RecordingDocument& d, const std::string& path) {
  CPaperEventFileDocument file(d.Paper());
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true)) << path;
}

TEST_F(TwoPlayingWindowsTest, TwoEventWindowsSteppedInTurnEachEndAsTheirRecordingPlayedAlone) {
  // A: airbrushes of kind 1, then of kind 127 (which builds no table of its own). C: an airbrush
  // of kind 2, then the pen's kind set to 4 and a Gaussian blur (the blur's step plays the pen).
  const std::string pathA = folder_.File("airbrushes.te4"), pathC = folder_.File("kinds.te4");
  {
    test::PaperTestScope scope;
    test::RecordingDocument a(300, 200);
    ASSERT_TRUE(a.ok);
    RecordAirbrush(a, 1, 0xC04020u, 40.0f);
    RecordAirbrush(a, 127, 0x2050C0u, 110.0f);
    SaveRecording(a, pathA);
    test::RecordingDocument c(300, 200);
    ASSERT_TRUE(c.ok);
    RecordAirbrush(c, 2, 0x30A040u, 60.0f);
    c.stroke.StoreAirMapKind(4);
    ASSERT_TRUE(
        RunFilterCommand(FilterKey::GaussianBlur, c.Paper(), c.Flow(), c.Paper().GetActiveLayerIndex(), true));
    SaveRecording(c, pathC);
  }
  int32_t stepsA = 0, stepsC = 0;
  const std::vector<std::string> aloneA = PlayedAlonePointByPoint(pathA, &stepsA);
  const std::vector<std::string> aloneC = PlayedAlonePointByPoint(pathC, &stepsC);
  ASSERT_GT(stepsC, 3);

  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  // View > Play speed > 5: a wait between steps, so strokes play a point a step.
  ASSERT_TRUE(Run(kActEventWait5));
  ASSERT_GT(AppProfile().eventWait, 0);

  DrawWindowWidget* c = OpenPaused(pathC);
  ASSERT_NE(c, nullptr);
  DrawWindowWidget* a = OpenPaused(pathA);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, c);
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->Caption(), "イベント - 一時停止");
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->CaptionGlyph(), tgPause);
  const CEventMngr& eventsA = *a->Core().Document().EventMngr();

  // C up to its last two steps; A a point a step into its first airbrush; then the two in turn,
  // a step each, to their ends.
  int32_t playedC = 1;  // the step that opened it
  for (; playedC < stepsC - 2; ++playedC) ASSERT_TRUE(StepIn(c)) << "C's step " << playedC;
  for (int32_t i = 0; i < 10000 && (eventsA.runFlags & kRunStrokeOpen) == 0; ++i) ASSERT_TRUE(StepIn(a));
  ASSERT_NE(eventsA.runFlags & kRunStrokeOpen, 0) << "A opened no stroke";
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(StepIn(a));
  ASSERT_NE(eventsA.runFlags & kRunStrokeOpen, 0) << "A's airbrush is still open";
  for (int32_t i = 0; i < 100000 && (c->Core().IsPlaying() || a->Core().IsPlaying()); ++i) {
    if (c->Core().IsPlaying()) {
      ASSERT_TRUE(StepIn(c)) << "C's step " << playedC++;
    }
    if (a->Core().IsPlaying()) {
      ASSERT_TRUE(StepIn(a));
    }
  }
  QApplication::processEvents();
  ASSERT_FALSE(a->Core().IsPlaying());
  ASSERT_FALSE(c->Core().IsPlaying());
  EXPECT_EQ(a->Core().Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(c->Core().Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(test::Fingerprint(a->Core().Document()), aloneA) << "A";
  EXPECT_EQ(test::Fingerprint(c->Core().Document()), aloneC) << "C";
}

}  // namespace
}  // namespace tf

// A recording played a point a step (a wait between steps), paused inside its first stroke, while
// a new document makes a mask, selects, paints in the selection, undoes the three and inverts its
// colours (whose undo record frees the mask); then the playing window is active again and plays on
// to its end. Through the real main window, its menus' actions, the tool window and the mouse:
// the program lives, the options pane says the playback is paused (its caption and the pause's
// glyph), and the played window ends as the recording played alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "app/qt/PlayingWindowFixture.h"
#include "events/EventStream.h"

namespace tf {
namespace {

class PlaybackBesideANewDocumentTest : public PlayingWindowFixture {
 protected:
  PlaybackBesideANewDocumentTest() : PlayingWindowFixture("playbeside") {}
};

TEST_F(PlaybackBesideANewDocumentTest, AMaskFreedInAnotherDocumentWhileAStrokePlaysPointByPoint) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  // View > Play speed > 5: a wait between steps, so a stroke plays a point a step.
  ASSERT_TRUE(Run(kActEventWait5));
  ASSERT_GT(AppProfile().eventWait, 0);
  const std::string recording = folder_.CopyOfFixture("player_painting.te4");

  // File > Open events, paused at once: from here on only the steps asked for play.
  DrawWindowWidget* played = OpenPaused(recording);
  ASSERT_NE(played, nullptr);
  TPaper& paper = played->Core().Document();
  const CEventMngr& events = *paper.EventMngr();

  // Events > Step (Ctrl+Enter) until a stroke is open with points left, then twice more.
  for (int32_t i = 0; i < 10000 && !((events.runFlags & kRunStrokeOpen) != 0 && events.pointCount - events.pointsDrawn > 3);
       ++i)
    ASSERT_TRUE(Run(kActEventStep));
  ASSERT_NE(events.runFlags & kRunStrokeOpen, 0) << "no stroke opened";
  ASSERT_TRUE(Run(kActEventStep));
  ASSERT_TRUE(Run(kActEventStep));
  ASSERT_NE(events.runFlags & kRunStrokeOpen, 0) << "the stroke is still open";
  ASSERT_TRUE(played->Core().IsPlaybackPaused());

  // A new document over it: Mask > New mask, a rectangle selection, a pencil stroke inside it,
  // Edit > Undo three times, Ctrl+I (the colours inverted: its undo record empties the redo list).
  DrawWindowWidget* other = NewCanvasWindow(300, 200, "other");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, played);
  TPaper& otherPaper = *other->Paper();
  const int32_t masksBefore = otherPaper.GetMaskCount();
  ASSERT_TRUE(Run(kActMaskNew));
  ASSERT_EQ(otherPaper.GetMaskCount(), masksBefore + 1);
  ASSERT_TRUE(tool->HandleToolKey('L', 0));
  Stroke(other, {{30, 30}, {120, 90}, {240, 160}});
  ASSERT_TRUE(tool->HandleToolKey('A', 0));
  Stroke(other, {{50, 50}, {110, 80}, {160, 120}, {220, 140}});
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Run(kActEditUndo)) << "undo " << i + 1;
  EXPECT_EQ(otherPaper.GetMaskCount(), masksBefore);
  ASSERT_TRUE(Run(kactFilterNega));

  // Back to the playing window: the options pane says it is paused.
  Activate(played);
  ASSERT_EQ(form_->ActiveDrawWindow(), played);
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->Caption(), "イベント - 一時停止");
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->CaptionGlyph(), tgPause);

  // Play on, step by step, to the end (its report closed as soon as it shows).
  for (int32_t i = 0; i < 100000 && played->Core().IsPlaying(); ++i)
    ASSERT_TRUE(StepIn(played)) << "step " << events.playStepCount;
  QApplication::processEvents();
  ASSERT_FALSE(played->Core().IsPlaying());
  ASSERT_NE(played->Core().Playback(), nullptr);
  EXPECT_EQ(played->Core().Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(test::Fingerprint(paper), PlayedAlonePointByPoint(recording));
}

}  // namespace
}  // namespace tf

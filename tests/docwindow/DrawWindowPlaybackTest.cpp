// A recording opened into a document window and played by the main window's ticks: the picture,
// the pause keys, the stop question, the end, a file that cannot be played, and the player's pen kept
// from the activations that arrive between its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "docwindow/DrawWindowFakes.h"
#include "docwindow/PlaybackLockFakes.h"
#include "docwindow/PlaybackControl.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/OlderPlayback.h"
#include "events/OldEventPacket.h"
#include "paint/NibShape.h"
#include "paint/PaintParam.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "playback/PlaybackTestSupport.h"
#include "support/OldStreamBuilder.h"
#include "platform/FileDialog.h"
#include "controls/ToolGlyphs.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;

class DrawWindowPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("w50-play-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // A seeded painting saved as an event file; the recorded document's fingerprint.
  std::string Record(int32_t commands, uint64_t& checksum) {
    test::RecordingDocument doc(200, 150);
    EXPECT_TRUE(doc.ok);
    test::RecordPainting(doc, 0xCAFE, commands, false);
    checksum = test::FingerprintChecksum(doc.Paper());
    const std::string path = (folder_ / "painting.te4").string();
    CPaperEventFileDocument file(doc.Paper());
    EXPECT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
    return path;
  }

  DrawWindowTestScope scope_;
  std::filesystem::path folder_;
};

TEST_F(DrawWindowPlaybackTest, ARecordingPlaysInTheWindowUnderTicksAndPausesWithEnter) {
  uint64_t recorded = 0;
  const std::string path = Record(20, recorded);
  FakeWindow w;
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(window.OpenEventFile(path));
  EXPECT_TRUE(window.IsPlaying());
  EXPECT_TRUE(window.IsEventPlayback());
  EXPECT_EQ(window.Document().filePath, "painting");
  // The window draws with the player's stroke while it plays.
  ASSERT_NE(window.Playback()->Player(), nullptr);
  EXPECT_EQ(window.CurrentStroke(), window.Playback()->Player()->Stroke());
  EXPECT_EQ(window.PlaybackStep(), kStepPlayed);
  // Enter pauses: ticks take no steps; Escape resumes.
  EXPECT_TRUE(window.KeyDown(kKeyEnter, false, 0));
  EXPECT_TRUE(window.IsPlaybackPaused());
  const int32_t played = window.Document().EventMngr()->playStepCount;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window.PlaybackStep(), kStepWaiting);
  EXPECT_EQ(window.Document().EventMngr()->playStepCount, played);
  EXPECT_TRUE(window.KeyDown(kKeyEscape, false, 0));
  EXPECT_FALSE(window.IsPlaybackPaused());
  // The event pane's caption says so, with the pause and the play glyph.
  using Caption = std::pair<std::string, int32_t>;
  EXPECT_EQ(w.owner.tool->eventPaneCaptions,
            (std::vector<Caption>{{"イベント - 一時停止", tgPause}, {"イベント - 再生", tgPlay}}));
  uint8_t answer = kStepPlayed;
  for (int i = 0; i < 100000 && window.IsPlaying(); ++i) answer = window.PlaybackStep();
  EXPECT_EQ(answer, kStepEnded);
  EXPECT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.CurrentStroke(), window.MainStroke());
  EXPECT_EQ(test::FingerprintChecksum(window.Document()), recorded);
  // The report went to the main window (the fake owner has none: a developer-output line).
  EXPECT_TRUE(scope_.DebugSaid("playback report"));
  EXPECT_EQ(window.Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(window.Playback()->LastReport().appendable, 1);
}

TEST_F(DrawWindowPlaybackTest, StopQuestionAndAMissingFile) {
  uint64_t recorded = 0;
  const std::string path = Record(12, recorded);
  FakeWindow w;
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(window.OpenEventFile(path));
  window.PlaybackStep();
  scope_.confirm.Script({kResultYes});
  window.RequestPlaybackStop();
  EXPECT_EQ(window.PlaybackStep(), kStepEnded);
  EXPECT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.Playback()->LastReport().state, kReportInterrupted);

  FakeWindow missing;
  EXPECT_FALSE(missing.window->OpenEventFile((folder_ / "none.te4").string()));
  EXPECT_FALSE(missing.window->IsPlaying());
  ASSERT_FALSE(scope_.warnings.Texts().empty());
  EXPECT_EQ(scope_.warnings.Texts().back(), kStartPlayTexts[kStartPlayFileError]);
  EXPECT_EQ(missing.window->PlaybackStep(), kStepWaiting);
}

// A stop answered Yes leaves the window recording: a stroke drawn with the window's own stroke
// afterwards lands in the saved file, which replays to the picture the window shows.
TEST_F(DrawWindowPlaybackTest, WhatIsDrawnAfterAStoppedPlaybackReplaysToTheWindowsPicture) {
  uint64_t recorded = 0;
  const std::string path = Record(30, recorded);
  FakeWindow w;
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(window.OpenEventFile(path));
  for (int i = 0; i < 5; ++i) window.PlaybackStep();
  scope_.confirm.Script({kResultNo});
  window.RequestPlaybackStop();
  window.PlaybackStep();
  EXPECT_TRUE(window.IsPlaying());  // No plays on
  scope_.confirm.Script({kResultYes});
  window.RequestPlaybackStop();
  EXPECT_EQ(window.PlaybackStep(), kStepEnded);
  ASSERT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.Playback()->LastReport().state, kReportInterrupted);
  EXPECT_EQ(window.Playback()->LastReport().appendable, 1);
  ASSERT_TRUE(IsRecording(window));
  // The recorder reads the window's stroke, not the player's (gone now).
  TStroke& stroke = *window.MainStroke();
  stroke.SetColor(0x0000FF);
  EXPECT_EQ(window.CurrentStroke(), &stroke);
  const int32_t stepsBefore = window.Document().EventMngr()->stepCount();
  const TPoint a = window.CanvasToClient(TPoint{20, 20});
  const TPoint b = window.CanvasToClient(TPoint{120, 90});
  for (int32_t i = 0; i <= 20; ++i) {
    const float t = static_cast<float>(i) / 20.0f;
    window.StrokeTo(stroke, false, static_cast<float>(a.x) + t * static_cast<float>(b.x - a.x),
                    static_cast<float>(a.y) + t * static_cast<float>(b.y - a.y), 1.0f);
  }
  window.StrokeEnd(stroke, false, static_cast<float>(b.x), static_cast<float>(b.y));
  EXPECT_GT(window.Document().EventMngr()->stepCount(), stepsBefore);
  ScriptedFileDialogHost files;
  FileDialogHost* before = SetFileDialogHost(&files);
  const std::string again = (folder_ / "again.te4").string();
  files.Choose(again);
  EXPECT_TRUE(SaveEvents(window, false));
  SetFileDialogHost(before);
  FakeWindow replay;
  ASSERT_TRUE(replay.window->OpenEventFile(again));
  for (int i = 0; i < 100000 && replay.window->IsPlaying(); ++i) replay.window->PlaybackStep();
  EXPECT_EQ(replay.window->Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(test::FingerprintChecksum(replay.Paper()), test::FingerprintChecksum(window.Document()));
}

// Every layer's pixels, one store after the other.
std::vector<uint8_t> LayerBytes(TPaper& paper) {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    if (layer->Store() == nullptr) continue;
    const int32_t w = layer->StoreWidth();
    const int32_t h = layer->StoreHeight();
    TMTC image(w, h);
    TPoint dest{0, 0};
    SRectWH source{0, 0, w, h};
    layer->Store()->CopyToImage(image, dest, source, 255, false);
    for (int32_t y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(image.GetPixelPtr(0, y));
      bytes.insert(bytes.end(), row, row + static_cast<size_t>(w) * 4);
    }
  }
  return bytes;
}

// Played point by point, the window takes activations and the tool window sets up its pen between
// the steps, as a busy desktop does. None of it reaches the pen the player paints with: the picture
// is the undisturbed replay's to the byte, and the user's pen is back once the playback ends.
TEST_F(DrawWindowPlaybackTest, ActivationsBetweenPointByPointStepsLeaveThePlayedPictureAlone) {
  uint64_t recorded = 0;
  const std::string path = Record(30, recorded);
  // A play speed plays point by point; every step is asked for at once.
  AppProfile().eventWait = 40;
  std::vector<std::string> quietLines;
  std::vector<uint8_t> quietBytes;
  {
    FakeWindow quiet;
    ASSERT_TRUE(quiet.window->OpenEventFile(path));
    for (int i = 0; i < 100000 && quiet.window->IsPlaying(); ++i) quiet.window->PlaybackStep(true);
    ASSERT_EQ(quiet.window->Playback()->LastReport().state, kReportFinished);
    EXPECT_EQ(test::FingerprintChecksum(quiet.Paper()), recorded);
    quietLines = test::Fingerprint(quiet.Paper());
    quietBytes = LayerBytes(quiet.Paper());
  }

  FakeWindow w;
  TDrawWindow& window = *w.window;
  InterimToolWindow& tool = *w.owner.tool;
  CPenRender& mainRender = *w.owner.render;
  tool.SetNibSize(40.0f);  // a pen unlike any of the recording's
  ASSERT_TRUE(window.OpenEventFile(path));
  int32_t insideStrokes = 0;
  for (int i = 0; i < 100000; ++i) {
    window.PlaybackStep(true);
    if (!window.IsPlaying()) break;
    CPlayer* player = window.Playback()->Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(window.IsLockedForPlayback());
    ASSERT_EQ(window.CurrentPenRender(), player->PenRender());
    CStrokeMngr* manager = window.Document().StrokeMngr();
    ASSERT_NE(manager, nullptr);
    if ((window.Document().EventMngr()->runFlags & kRunStrokeOpen) != 0) ++insideStrokes;
    const test::PenRecords before(*manager, *player->PenRender());
    window.Activated(false);
    window.Activated(true);
    if (i == 0) tool.SetNibSize(25.0f);  // the user changes the pen meanwhile
    tool.ApplyTool();
    tool.SetupPen(manager, mainRender);
    tool.SetupPen(manager, *player->PenRender());
    ASSERT_TRUE(test::PenRecords(*manager, *player->PenRender()) == before) << "step " << i;
    ASSERT_EQ(manager->GetRender(), player->PenRender()) << "step " << i;
  }
  EXPECT_GT(insideStrokes, 0);  // the disturbances came inside strokes too
  ASSERT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.Playback()->LastReport().state, kReportFinished);
  EXPECT_EQ(test::Fingerprint(window.Document()), quietLines);
  EXPECT_TRUE(LayerBytes(window.Document()) == quietBytes);

  // The user's pen again, as changed during the playback: the window's renderer, and the tool
  // window's settings in the stroke manager and the renderer without another activation.
  EXPECT_FALSE(window.IsLockedForPlayback());
  EXPECT_EQ(window.CurrentPenRender(), &mainRender);
  CStrokeMngr* manager = window.Document().StrokeMngr();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetRender(), &mainRender);
  SStrokeParam userStroke{}, managerStroke{};
  ASSERT_TRUE(tool.GetPaintParam()->SaveToStrokeParam(userStroke));
  manager->GetStrokeParams(managerStroke);
  EXPECT_EQ(managerStroke.spacing, userStroke.spacing);
  EXPECT_EQ(managerStroke.opacity, userStroke.opacity);
  EXPECT_EQ(managerStroke.gamma, userStroke.gamma);
  EXPECT_EQ(managerStroke.ifSize, userStroke.ifSize);
  EXPECT_EQ(managerStroke.ifTransparency, userStroke.ifTransparency);
  SNibShape userNib{}, renderNib{};
  ASSERT_TRUE(tool.GetPaintParam()->GetNibShape(userNib));
  mainRender.GetNibShape(renderNib);
  EXPECT_EQ(std::memcmp(&userNib, &renderNib, sizeof userNib), 0);
}

class OlderPlaybackWindowTest : public DrawWindowPlaybackTest {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes, const char* name) {
    const std::string path = (folder_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(OlderPlaybackWindowTest, AStrokeOfThreeMorePointsTakesFourTicksThenTheEndIsReported) {
  test::OldStreamBuilder b;
  b.NewCanvas(40, 30).Stroke(0, 0, 0x0000FF, 4, {{2, 2, 1}, {10, 6, 1}, {20, 12, 1}, {30, 20, 1}}).End();
  const std::string path = Write(b.bytes, "old.wpe");
  FakeWindow w;
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(window.OpenOlderEventFile(path));
  EXPECT_TRUE(window.IsPlaying());
  EXPECT_EQ(window.PlaybackKind(), 0);
  EXPECT_EQ(window.Document().canvasWidth, 40);
  EXPECT_EQ(window.Document().filePath, "old");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window.PlaybackStep(), kStepPlayed) << i;
    EXPECT_EQ(window.OlderPlayback()->packets.InStroke(), i < 3) << i;
  }
  // One event counted for the stroke, the canvas counted at the open.
  EXPECT_EQ(window.OlderPlayback()->stepCount, 1);
  EXPECT_EQ(window.PlaybackStep(), kStepEnded);
  EXPECT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.OlderPlayback()->ended, 1);
  ASSERT_FALSE(scope_.warnings.Informations().empty());
  EXPECT_EQ(scope_.warnings.Informations().back(), "イベントの再生が終了しました");
  EXPECT_TRUE(scope_.warnings.Texts().empty());
  // The engines are back: the current stroke engine, document undo again.
  EXPECT_TRUE(window.Document().HasModernEngine());
  EXPECT_TRUE(window.Document().HasDocumentUndo());
  EXPECT_EQ(window.PlaybackStep(), kStepWaiting);
}

// An older stream plays with the window's own stroke: the layers it makes, selects and paints leave
// the tool window's pen (its layer and alpha protection) as it was; once the stream has ended the
// document's stroke is the tool window's again.
TEST_F(OlderPlaybackWindowTest, AnOlderStreamPlaysWithTheWindowsOwnStroke) {
  test::OldStreamBuilder b;
  b.NewCanvas(40, 30).Code(kOldNewLayer).U8(0).Code(kOldActiveLayer).U8(1);
  b.Stroke(0, 1, 0x0000FF, 4, {{2, 2, 1}, {10, 6, 1}, {20, 12, 1}}).Code(kOldActiveLayer).U8(0).End();
  FakeWindow w;
  TDrawWindow& window = *w.window;
  TStroke& pen = w.owner.tool->GetStroke();
  pen.SetLayerIndex(7);
  pen.SetKeepAlpha(true, false);
  ASSERT_TRUE(window.OpenOlderEventFile(Write(b.bytes, "own.wpe")));
  ASSERT_NE(window.CurrentStroke(), nullptr);
  EXPECT_NE(window.CurrentStroke(), &pen);
  EXPECT_EQ(window.Document().GetCurrentStroke(), window.CurrentStroke());
  int32_t steps = 0;
  while (window.IsPlaying() && steps < 20) {
    SCOPED_TRACE(steps);
    EXPECT_EQ(pen.GetLayerIndex(), 7);
    EXPECT_TRUE(pen.GetKeepAlpha());
    EXPECT_NE(window.CurrentStroke(), &pen);
    window.PlaybackStep();
    ++steps;
  }
  ASSERT_FALSE(window.IsPlaying());
  EXPECT_EQ(window.OlderPlayback()->ended, 1);
  EXPECT_EQ(window.Document().GetLayerCount(), 2);
  EXPECT_EQ(window.CurrentStroke(), &pen);
}

// The older stream's bar stopped at its last once-a-second report: every end, finished, stopped
// or failed, reports the progress once more and at once; a finished stream reports all its events.
TEST_F(OlderPlaybackWindowTest, RegressionEveryEndOfAnOlderPlaybackReportsTheProgress) {
  struct Case {
    const char* name;
    bool stop;       // the user stops after the first step
    bool garbled;    // an unknown code follows the stroke
    int complete;    // done equals total at the end: 1 yes, 0 no, -1 as far as it came
  };
  const Case cases[] = {{"finished", false, false, 1}, {"stopped", true, false, 0}, {"failed", false, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::OldStreamBuilder b;
    b.NewCanvas(40, 30).Stroke(0, 0, 0x0000FF, 4, {{2, 2, 1}, {10, 6, 1}, {20, 12, 1}});
    if (c.garbled) b.Code(256).U8(0);
    b.Stroke(0, 0, 0x00FF00, 4, {{4, 4, 1}, {12, 8, 1}}).End();
    FakeWindow w;
    ASSERT_TRUE(w.window->OpenOlderEventFile(Write(b.bytes, "end.wpe")));
    w.owner.progressReports.clear();
    for (int i = 0; i < 100 && w.window->IsPlaying(); ++i) {
      w.window->PlaybackStep();
      if (c.stop && i == 0) w.window->RequestPlaybackStop();
    }
    ASSERT_FALSE(w.window->IsPlaying());
    ASSERT_FALSE(w.owner.progressReports.empty());
    const auto& last = w.owner.progressReports.back();
    EXPECT_TRUE(last.atEnd);
    EXPECT_EQ(std::count_if(w.owner.progressReports.begin(), w.owner.progressReports.end(),
                            [](const auto& r) { return r.atEnd; }),
              1);
    EXPECT_EQ(last.total, w.window->OlderPlayback()->packets.EventCount());
    if (c.complete >= 0) {
      EXPECT_EQ(last.done == last.total, c.complete == 1) << last.done << " of " << last.total;
    }
    EXPECT_LE(last.done, last.total);
    EXPECT_GT(last.done, 0);
  }
}

TEST_F(OlderPlaybackWindowTest, AnUnknownCodeIsAnErrorNotAnEndAndAStopInterrupts) {
  test::OldStreamBuilder b;
  b.NewCanvas(40, 30).Code(256).U8(0).Code(520).U16(40).U16(30).End();
  const std::string path = Write(b.bytes, "bad.wpe");
  FakeWindow w;
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(window.OpenOlderEventFile(path));
  uint8_t answer = kStepPlayed;
  for (int i = 0; i < 10 && window.IsPlaying(); ++i) answer = window.PlaybackStep();
  EXPECT_EQ(answer, kStepFailed);
  EXPECT_EQ(window.OlderPlayback()->ended, 3);
  EXPECT_TRUE(scope_.warnings.Informations().empty());
  ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
  EXPECT_EQ(scope_.warnings.Texts()[0], "エラーによりイベントの再生を中止しました");

  test::OldStreamBuilder c;
  c.NewCanvas(40, 30).Stroke(0, 0, 0x00FF00, 4, {{2, 2, 1}, {10, 6, 1}, {20, 12, 1}}).Code(256).U8(0).End();
  FakeWindow v;
  ASSERT_TRUE(v.window->OpenOlderEventFile(Write(c.bytes, "stop.wpe")));
  EXPECT_EQ(v.window->PlaybackStep(), kStepPlayed);  // the stroke begins
  v.window->RequestPlaybackStop();
  // Not inside the stroke: its points play first.
  EXPECT_EQ(v.window->PlaybackStep(), kStepPlayed);
  EXPECT_EQ(v.window->PlaybackStep(), kStepEnded);
  EXPECT_FALSE(v.window->IsPlaying());
  EXPECT_EQ(v.window->OlderPlayback()->ended, 2);
  EXPECT_EQ(scope_.warnings.Informations().back(), "イベントの再生を中断しました");

  // A stream that cannot be read: the window says nothing itself (the main window says the one
  // text "イベントファイルとして開くことができません!").
  scope_.warnings.Clear();
  FakeWindow missing;
  EXPECT_FALSE(missing.window->OpenOlderEventFile((folder_ / "none.wpe").string()));
  EXPECT_FALSE(missing.window->IsPlaying());
  FakeWindow garbled;
  EXPECT_FALSE(garbled.window->OpenOlderEventFile(Write({'n', 'o', 't'}, "garbled.wpe")));
  EXPECT_TRUE(scope_.warnings.Texts().empty());
}

}  // namespace
}  // namespace tf

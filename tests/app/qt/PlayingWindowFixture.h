// The main window with the tool window, for tests that open recordings in event windows, pause
// them and play them on a step at a time through the menu's actions, beside what a recording
// played alone a point a step makes.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <string>
#include <vector>

#include "docwindow/PlaybackControl.h"
#include "platform/FileDialog.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/Player.h"
#include "support/qt/ToolWindowFixture.h"

namespace tf {

class PlayingWindowFixture : public ToolWindowFixture {
 protected:
  explicit PlayingWindowFixture(const char* folder) : ToolWindowFixture(folder) {}

  // File > Open answers from dialogs_.
  void SetUp() override {
    ToolWindowFixture::SetUp();
    dialogsBefore_ = SetFileDialogHost(&dialogs_);
  }
  void TearDown() override {
    SetFileDialogHost(dialogsBefore_);
    ToolWindowFixture::TearDown();
  }

  // File > Open events, then Events > Pause: the window plays only the steps asked for.
  DrawWindowWidget* OpenPaused(const std::string& path) {
    dialogs_.Choose(path);
    if (!Run(kActEventOpen)) return nullptr;
    DrawWindowWidget* w = form_->ActiveDrawWindow();
    if (w == nullptr || !w->Core().IsEventPlayback() || !Run(kActEventPause)) return nullptr;
    return w->Core().IsPlaybackPaused() ? w : nullptr;
  }

  // The window made active and one step played (the report at the end closed as soon as it shows).
  bool StepIn(DrawWindowWidget* w) {
    if (form_->ActiveDrawWindow() != w) Activate(w);
    QTimer::singleShot(0, form_.get(), [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(0);
    });
    return Run(kActEventStep);
  }

  ScriptedFileDialogHost dialogs_;

 private:
  FileDialogHost* dialogsBefore_ = nullptr;
};

// The recording played alone a point a step to its end: its fingerprint; the steps it took in
// *steps when given.
inline std::vector<std::string> PlayedAlonePointByPoint(const std::string& path, int32_t* steps = nullptr) {
  HeadlessPlaybackWindow alone;
  CPlayer player(alone.Paper(), &alone);
  EXPECT_EQ(player.startPlay(path), kStartPlayStarted);
  uint8_t r = kPlayStepPlayed;
  int32_t taken = 0;
  for (int32_t i = 0; i < 1000000 && r == kPlayStepPlayed; ++i) {
    player.setPointByPoint(true);
    r = player.playStep();
    ++taken;
  }
  if (steps != nullptr) *steps = taken;
  EXPECT_EQ(r, kPlayStepEnded);
  EXPECT_TRUE(player.stopPlay(false));
  return test::Fingerprint(alone.Paper());
}

}  // namespace tf

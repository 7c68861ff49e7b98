// Plays a recording to its end into a headless window, as a render does, for tests that compare
// pictures with what a run wrote.
#pragma once
#include <string>

#include "playback/HeadlessPlaybackWindow.h"
#include "playback/Player.h"

namespace tf::test {

struct PlayedRecording {
  HeadlessPlaybackWindow window;
  CPlayer player{window.Paper(), &window};
  uint8_t start = kStartPlayError;
  uint8_t end = kPlayStepError;
  bool stopped = false;
  explicit PlayedRecording(const std::string& path) {
    window.renderMode = true;
    start = player.startPlay(path);
    end = start == kStartPlayStarted ? kPlayStepPlayed : kPlayStepError;
    for (int32_t i = 0; i < 1000000 && end == kPlayStepPlayed; ++i) end = player.playStep();
    // As the window does at the end: the document records again after the played part.
    if (end == kPlayStepEnded) stopped = player.stopPlay(true);
  }
};

}  // namespace tf::test

// A document's recording saved as an event file and played into a new headless document.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"

namespace tf::test {

// Saves the document's recording as an event file at path and plays it into the window's
// document to the end; false when the save or a step fails.
inline bool PlaySavedRecording(TPaper& from, const std::string& path, HeadlessPlaybackWindow& into) {
  CPaperEventFileDocument file(from);
  if (!SaveEventFile(path, file, false, -1, -1, true)) return false;
  CPlayer player(into.Paper(), &into);
  if (player.startPlay(path) != kStartPlayStarted) return false;
  const uint8_t r = PlayToEnd(player);
  return player.stopPlay(true) && r == kPlayStepEnded;
}

// The recording played into a new headless document: that document's fingerprint.
inline std::vector<std::string> ReplayedFingerprint(TPaper& from, const std::string& path) {
  HeadlessPlaybackWindow b;
  EXPECT_TRUE(PlaySavedRecording(from, path, b));
  return Fingerprint(b.Paper());
}

inline void ExpectSavedRecordingReplays(TPaper& paper) {
  char path[] = "/tmp/tf-replay-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  HeadlessPlaybackWindow b;
  EXPECT_TRUE(PlaySavedRecording(paper, path, b));
  std::remove(path);
  EXPECT_EQ(Fingerprint(b.Paper()), Fingerprint(paper));
}

// The document's recording, as it stands in memory, played into a new headless document: empty
// when it plays to the end and gives the recorded document, else the fingerprint lines that
// differ.
inline std::string RecordingReplayFault(RecordingDocument& d) {
  const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
  HeadlessPlaybackWindow b;
  if (!LoadStreamBytes(b.Paper(), bytes)) return "the stream was not loaded";
  CPlayer player(b.Paper(), &b);
  if (player.startLoaded() != kStartPlayStarted) return "the replay does not start";
  PlayToEnd(player);
  if (static_cast<size_t>(b.Paper().EventMngr()->readPos) != bytes.size())
    return "the replay stopped at step " + std::to_string(b.Paper().EventMngr()->playStepCount);
  const std::vector<std::string> recorded = Fingerprint(d.Paper()), played = Fingerprint(b.Paper());
  std::string text;
  for (size_t i = 0; i < std::max(recorded.size(), played.size()); ++i) {
    const std::string x = i < recorded.size() ? recorded[i] : "", y = i < played.size() ? played[i] : "";
    if (x != y) text += "\n  recorded: " + x + "\n  played:   " + y;
  }
  return text;
}

}  // namespace tf::test

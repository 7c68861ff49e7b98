// The document's recording saved as an event file and played into a new headless document must
// give the same document.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"

namespace tf::test {

inline void ExpectSavedRecordingReplays(TPaper& paper) {
  char path[] = "/tmp/tf-replay-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  CPaperEventFileDocument file(paper);
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
  EXPECT_EQ(PlayToEnd(player), kPlayStepEnded);
  player.stopPlay(true);
  std::remove(path);
  EXPECT_EQ(Fingerprint(b.Paper()), Fingerprint(paper));
}

}  // namespace tf::test

// Recordings whose stream holds every full block in the scratch file instead of memory: recorded,
// saved, loaded and played, they give the same bytes and the same documents as recordings held in
// memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "events/EventFile.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "paper/PaperTestSupport.h"
#include "platform/Clock.h"
#include "playback/PlaybackTestSupport.h"
#include "support/HandClock.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

// A test a seed, so that the test processes spread them.
class SpilledRecording : public ::testing::TestWithParam<uint64_t> {};

TEST_P(SpilledRecording, BlocksInTheScratchFileRecordSaveAndReplayAsInMemory) {
  PaperTestScope scope;
  HandClock clock;
  const WallTimeSource wallBefore = SetWallTimeSource([] { return SystemTimeFromUnix(1700000000, 0); });
  ScopedTempFolder folder("tf-spilled");
  ASSERT_FALSE(folder.Path().empty());
  const uint64_t seed = GetParam();
  SCOPED_TRACE(std::to_string(seed));
  RecordingDocument inMemory(320, 240), inFile(320, 240);
  ASSERT_TRUE(inMemory.ok && inFile.ok);
  inMemory.Events().setMemoryBound(CEventMngr::kKeepBlocksInMemory);
  inFile.Events().setMemoryBound(0);
  RecordPainting(inMemory, seed, 120, false);
  RecordPainting(inFile, seed, 120, false);
  ASSERT_GT(inFile.Events().blocksSpilled(), 1u) << inFile.Events().committed() << " bytes";
  EXPECT_EQ(inMemory.Events().blocksSpilled(), 0u);
  const std::vector<uint8_t> recorded = RecordedBytes(inMemory.Events());
  ASSERT_TRUE(RecordedBytes(inFile.Events()) == recorded);
  EXPECT_EQ(Fingerprint(inFile.Paper()), Fingerprint(inMemory.Paper()));

  // Saved: the same file.
  const std::string memoryPath = folder.File("memory.te4"), filePath = folder.File("file.te4");
  {
    CPaperEventFileDocument file(inMemory.Paper());
    ASSERT_TRUE(SaveEventFile(memoryPath, file, false, -1, -1, true));
  }
  {
    CPaperEventFileDocument file(inFile.Paper());
    ASSERT_TRUE(SaveEventFile(filePath, file, false, -1, -1, true));
  }
  ASSERT_TRUE(FileBytes(filePath) == FileBytes(memoryPath));

  // Played from the file into a document that keeps no full block in memory either.
  HeadlessPlaybackWindow played;
  played.Paper().EventMngr()->setMemoryBound(0);
  CPlayer player(played.Paper(), &played);
  ASSERT_EQ(player.startPlay(filePath), kStartPlayStarted);
  EXPECT_GT(played.Paper().EventMngr()->blocksSpilled(), 1u);
  EXPECT_EQ(PlayToEnd(player), kPlayStepEnded);
  ASSERT_TRUE(player.stopPlay(true));
  EXPECT_EQ(Fingerprint(played.Paper()), Fingerprint(inMemory.Paper()));
  EXPECT_EQ(played.Paper().EventMngr()->committed(), inMemory.Events().committed());
  EXPECT_TRUE(scope.warnings.Texts().empty());
  SetWallTimeSource(wallBefore);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SpilledRecording, ::testing::Values(0x5eed0006ull, 0x5eed0008ull),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           char name[24];
                           std::snprintf(name, sizeof name, "%llx", static_cast<unsigned long long>(info.param));
                           return std::string(name);
                         });

}  // namespace
}  // namespace tf::test

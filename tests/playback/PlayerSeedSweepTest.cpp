// Seeded paintings of every command the player has a row for, at several canvas sizes: each
// replays as it was recorded, compared after every step; the first step that differs is named
// with its command and the lines of the document that differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "platform/Clock.h"
#include "playback/PlaybackTestSupport.h"
#include "support/HandClock.h"
#include "support/OldStreamBuilder.h"

namespace tf::test {
namespace {

struct Canvas {
  int32_t width, height;
};

// A dissolving layer's composed pattern followed which of its tiles were committed; a gradient
// fill that recorded nothing released transparent tiles in the recording only, and the replay
// composed another pattern from the same pixels.
TEST(PlayerSeedSweep, DissolvingLayerComposesAsRecorded) {
  PaperTestScope scope;
  EXPECT_EQ(ReplayMismatch(40, 120, 0x5eedb9c2ull, 81), "");
}

// The benchmark's short painting: its "select ellipse" after a "trim layer" that moved the
// selection's layer got other pixels on replay.
TEST(PlayerSeedSweep, SelectionAfterATrimmedLayerReplaysAsRecorded) {
  PaperTestScope scope;
  EXPECT_EQ(ReplayMismatch(96, 72, 0x9e3779b9ull, 30), "");
}

// A seed records the same bytes whichever compiler built the tests: every draw of the painting's
// generator stands in a statement of its own, none is an argument beside another. The streams
// of ten paintings, their sizes and checksums, with the clocks held still (the stream carries
// the wall time it was started at). A deliberate change of what a command records changes these
// numbers; anything else that does is a fault.
TEST(PlayerSeedSweep, TenSeedsRecordTheirPinnedBytes) {
  PaperTestScope scope;
  HandClock clock;
  const WallTimeSource wallBefore = SetWallTimeSource([] { return SystemTimeFromUnix(1700000000, 0); });
  struct Pinned {
    uint64_t seed;
    size_t size;
    uint64_t checksum;
  };
  const Pinned pinned[] = {
      {0x5eed0001ull, 18856, 0x5657f1d8b24e6582ull}, {0x5eed0002ull, 78814, 0xb3011aa653a3ecb6ull},
      {0x5eed0003ull, 18078, 0x86286de57efa40ddull}, {0x5eed0004ull, 77882, 0xd5d490a34adaf6daull},
      {0x5eed0005ull, 19626, 0x9a9a8c13c254c8f9ull}, {0x5eed0006ull, 46890, 0xb0e427dfc52bb707ull},
      {0x5eed0007ull, 22274, 0x4f18a6b8116e93a6ull}, {0x5eed0008ull, 46256, 0xe0d35f457338d5d7ull},
      {0x5eed0009ull, 46550, 0xb03482bac38d4e89ull}, {0x5eed000aull, 20664, 0xf0e7550676a5869aull},
  };
  for (const Pinned& p : pinned) {
    RecordingDocument d(96, 72);
    ASSERT_TRUE(d.ok);
    RecordPainting(d, p.seed, 80, false);
    const std::vector<uint8_t> bytes = RecordedBytes(d.Events());
    Fnv f;
    f.Add(bytes.data(), bytes.size());
    EXPECT_EQ(bytes.size(), p.size) << std::hex << p.seed;
    EXPECT_EQ(f.h, p.checksum) << std::hex << p.seed;
  }
  SetWallTimeSource(wallBefore);
}

// The same for the seeded streams of the first version (the player's and the render tests'):
// each seed gives these bytes from gcc and clang alike.
TEST(PlayerSeedSweep, TenSeedsMakeTheirPinnedOlderStreams) {
  struct Pinned {
    uint64_t seed;
    size_t size;
    uint64_t checksum;
  };
  const Pinned pinned[] = {
      {1, 1978, 0x27f6741671090152ull}, {2, 1733, 0x5077ac079674955aull}, {3, 1459, 0xf5cc5b8c91dcb72aull},
      {4, 1829, 0x2815e225fca9d20cull}, {5, 1471, 0x81d765c01c6829c2ull}, {6, 1835, 0x042006220381daa2ull},
      {7, 1828, 0x41b9a017d5ac9ac5ull}, {8, 1041, 0x1781cbe9f0d24023ull}, {9, 1837, 0xe7a344c3feda0753ull},
      {10, 1365, 0x53bf0d5c4130cb8dull},
  };
  for (const Pinned& p : pinned) {
    const std::vector<uint8_t> bytes = RandomOldStream(p.seed, 60, 40, 30);
    Fnv f;
    f.Add(bytes.data(), bytes.size());
    EXPECT_EQ(bytes.size(), p.size) << p.seed;
    EXPECT_EQ(f.h, p.checksum) << p.seed;
  }
}

// TF_SWEEP_SEED (with TF_SWEEP_COMMANDS and TF_SWEEP_SIZE=WxH) looks at one painting.
TEST(PlayerSeedSweep, OnePaintingNamedByTheEnvironment) {
  const char* one = std::getenv("TF_SWEEP_SEED");
  if (one == nullptr) GTEST_SKIP() << "TF_SWEEP_SEED not set";
  PaperTestScope scope;
  const char* commands = std::getenv("TF_SWEEP_COMMANDS");
  const char* size = std::getenv("TF_SWEEP_SIZE");
  int32_t w = 96, h = 72;
  if (size != nullptr) std::sscanf(size, "%dx%d", &w, &h);
  EXPECT_EQ(ReplayMismatch(w, h, std::strtoull(one, nullptr, 0), commands ? std::atoi(commands) : 30), "");
}

// Seeded paintings of 30 to 200 commands on each canvas (TF_SWEEP_COUNT paintings a canvas, 24
// unless set; 80 or more for a longer sweep): each replays as recorded, step by step. A canvas's
// paintings are swept in kSweepBlocks tests, painting i in block i % kSweepBlocks (one painting a
// test unless more are asked for), so that the test processes spread them.
constexpr int32_t kSweepBlocks = 24;

struct SweepBlock {
  Canvas canvas;
  int32_t block;
};

class PlayerSeedSweepOnCanvas : public ::testing::TestWithParam<SweepBlock> {};

TEST_P(PlayerSeedSweepOnCanvas, SeededPaintingsReplayStepByStep) {
  PaperTestScope scope;
  const Canvas canvas = GetParam().canvas;
  const int32_t count = std::getenv("TF_SWEEP_COUNT") ? std::atoi(std::getenv("TF_SWEEP_COUNT")) : 24;
  int32_t failed = 0, swept = 0;
  for (int32_t i = GetParam().block; i < count; i += kSweepBlocks) {
    const uint64_t seed = 0x5eed0000ull + static_cast<uint64_t>(i) * 7919u + static_cast<uint64_t>(canvas.width);
    const int32_t commands = 30 + (i * 37) % 171;  // 30 to 200
    ++swept;
    const std::string mismatch = ReplayMismatch(canvas.width, canvas.height, seed, commands);
    if (mismatch.empty()) continue;
    if (++failed <= 4) ADD_FAILURE() << mismatch;
  }
  EXPECT_EQ(failed, 0) << "of " << swept << " paintings";
}

std::vector<SweepBlock> SweepBlocks() {
  std::vector<SweepBlock> blocks;
  for (const Canvas canvas : {Canvas{96, 72}, Canvas{64, 40}, Canvas{131, 97}, Canvas{40, 120}})
    for (int32_t block = 0; block < kSweepBlocks; ++block) blocks.push_back({canvas, block});
  return blocks;
}

INSTANTIATE_TEST_SUITE_P(Canvases, PlayerSeedSweepOnCanvas, ::testing::ValuesIn(SweepBlocks()),
                         [](const ::testing::TestParamInfo<SweepBlock>& info) {
                           return std::to_string(info.param.canvas.width) + "x" +
                                  std::to_string(info.param.canvas.height) + "_" +
                                  std::to_string(info.param.block);
                         });

}  // namespace
}  // namespace tf::test


// What a render of a recording that pastes a large picture holds: the played packet is not kept,
// and the composed picture never stands whole at once.
// A textured picture of 64 MB (no tile of one colour a store could share); the figures are taken
// against what stays, so the sanitizers' own bytes count on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "paper/EventFileIO.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "platform/PageBlock.h"
#include "playback/PlaybackTestSupport.h"
#include "program/RenderMode.h"
#include "program/Startup.h"
#include "raster/BmpData.h"
#include "support/PlayedRecording.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

constexpr int32_t kSide = 4096;
constexpr int64_t kPictureBytes = int64_t{4} * kSide * kSide;

uint32_t Texture(int64_t x, int64_t y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 3) % 251) << 16 |
         static_cast<uint32_t>((x * 5 + y * 11) % 241) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
}

// A recording of a document whose layer takes a textured picture of its size, then a stroke.
bool WritePastedPictureRecording(const std::string& path) {
  test::RecordingDocument d(kSide, kSide);
  if (!d.ok) return false;
  {
    TMTC picture(kSide, kSide);
    if (!picture.IsValid()) return false;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) *picture.Pixel(x, y) = Texture(x, y);
    if (!d.Paper().PasteImageToLayer(d.Flow(), 0, true, "picture", nullptr, picture)) return false;
  }
  test::SceneRng rng{7};
  test::SetScenePen(d, test::ScenePens()[0], 0x204080u, rng);
  if (test::RecordStroke(d, rng, 40) != 40) return false;
  CPaperEventFileDocument document(d.Paper());
  CEventMngr& events = d.Events();
  return SaveEventFile(path, document, true, events.fileFlags, events.version, true);
}

class RenderMemoryTest : public ::testing::Test {
 protected:
  // The recording is written once for the suite (its picture's texture and compression cost more
  // than a second in the checked build); each test plays it afresh.
  static void SetUpTestSuite() {
    recordingFolder_ = new test::ScopedTempFolder("render-memory-recording");
    recordingPath_ = recordingFolder_->File("pasted.te4");
    if (!WritePastedPictureRecording(recordingPath_)) recordingPath_.clear();
  }
  static void TearDownTestSuite() {
    delete recordingFolder_;
    recordingFolder_ = nullptr;
  }
  void SetUp() override {
    ResetRenderRun();
    savedFolder_ = OutputFolder;
    OutputFolder = folder_.Path() + "/out";
    recording_ = recordingPath_;
    ASSERT_FALSE(recording_.empty()) << "the recording could not be written";
    // Blocks freed go back to the system at once (none kept for the next one of their size), so
    // that what stays resident is what the document holds.
    SetKeptPageBlockBytes(0);
  }
  void TearDown() override {
    SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
    OutputFolder = savedFolder_;
    ResetRenderRun();
  }
  static inline test::ScopedTempFolder* recordingFolder_ = nullptr;
  static inline std::string recordingPath_;
  test::ScopedTempFolder folder_{"render-memory"};
  std::string recording_;
  std::string savedFolder_;
};

// The picture's packet stayed with the player for the rest of the play (its bytes kept for the
// next packet's, held beside the layer, the working copy and the composed picture): the player
// lets a large packet go once it has played. (That the layer takes the packet's picture over,
// its pages given back as the layer fills, the Release benchmark bench_render_memory shows: the
// sanitizers' allocator keeps what is freed resident.)
TEST_F(RenderMemoryTest, RegressionAPlayedPictureIsNotHeldForTheRestOfThePlay) {
  test::PlayedRecording played(recording_);
  ASSERT_EQ(played.end, kPlayStepEnded);
  EXPECT_LE(played.player.HeldPayloadBytes(), size_t{1} << 20);
  const CBlockVMTC& store = *played.window.Paper().GetLayer(0)->Store();
  for (const int32_t at : {0, 1, 1000, kSide - 1})
    EXPECT_EQ(store.GetPixel(at, kSide - 1 - at), Texture(at, kSide - 1 - at)) << at;
}

// The render composed the whole display for the picture it writes and again for the copy's
// thumbnail, beside the document: now it composes and writes a band of rows at a time, and the
// thumbnail composes only the rows it reads, each given back once read. The picture is the one
// the whole display gives.
TEST_F(RenderMemoryTest, RegressionARenderNeverComposesTheWholePictureAtOnce) {
  test::PlayedRecording played(recording_);
  ASSERT_EQ(played.end, kPlayStepEnded);
  ASSERT_TRUE(played.stopped);
  TPaper& paper = played.window.Paper();
  paper.GiveBackDisplay();
  if (!test::ResetPeakResident()) GTEST_SKIP() << "the system does not let the peak start over";
  const int64_t before = test::ProcessStatusBytes("VmRSS:");
  SRenderSource source;
  source.paper = &paper;
  source.eventPath = recording_;
  source.player = &played.player;
  EXPECT_EQ(WriteRenderOutputs(source), kRunRendered);
  const int64_t peak = test::PeakResidentBytes() - before;
  EXPECT_LT(peak, kPictureBytes / 2) << "peak " << (peak >> 20) << " MB for a picture of " << (kPictureBytes >> 20)
                                     << " MB";

  const std::vector<uint8_t> bytes = test::FileBytes(OutputFolder + "/pasted.bmp");
  TMTC picture;
  ASSERT_TRUE(LoadBMPFromMemory(picture, bytes.data(), static_cast<int64_t>(bytes.size())));
  const TTC& display = paper.DisplayBuffer();
  ASSERT_EQ(picture.Width(), kSide);
  ASSERT_EQ(picture.Height(), kSide);
  // Row by row, every pixel; the first that differs is named.
  for (int32_t y = 0; y < kSide; ++y) {
    const uint32_t* written = picture.Pixel(0, kSide - 1 - y);
    const uint32_t* shown = display.Pixel(0, y);
    int32_t x = 0;
    while (x < kSide && ((written[x] ^ shown[x]) & 0xFFFFFF) == 0) ++x;
    if (x < kSide) {
      ASSERT_EQ(written[x] & 0xFFFFFF, shown[x] & 0xFFFFFF) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tf

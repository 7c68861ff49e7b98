// A recording of a few bytes a command that adds a layer of the largest store size again and
// again: each add of a blank layer costs the same at any size. The working copy maps the layer's
// fill over its pages when the pixels are first asked for, never at an add, its work channel is
// cleared without a look at its pages, and the new store's neutral fill and alpha go into its
// untouched fill without a walk of its half million tiles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/PageBlock.h"
#include "raster/BlockImage.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

constexpr int32_t kCanvasWidth = 64;
constexpr int32_t kCanvasHeight = 48;
// 23000 x 23000 pixels: a working copy of 2.1 GB, which a fill maps in 1 MB pieces of its pattern.
constexpr int32_t kHugeSide = 23000;
constexpr int32_t kAdds = 12;
// Tiles a huge store has: what one walk of its grid looks at.
constexpr int64_t kHugeTiles = int64_t{(kHugeSide + 31) / 32} * ((kHugeSide + 31) / 32);
// Tiles the store work of an add may look at: those of the canvas and of the few touched pages of
// the table, far below one walk of the grid.
constexpr int64_t kVisitsPerAdd = 4096;
static_assert(kVisitsPerAdd * 100 < kHugeTiles);
// Pages of the copy's work channel (a byte a pixel), which every add clears: a clear that read
// the page table would read an entry a page.
constexpr int64_t kChannelPages = int64_t{kHugeSide} * kHugeSide / 4096;
// Page table entries an add may read: a clear of the channel reads none.
constexpr int64_t kEntriesPerAdd = 1024;
static_assert(kEntriesPerAdd * 100 < kChannelPages);

class HugeLayerAddsTest : public TempFolderTest {
 protected:
  HugeLayerAddsTest() : TempFolderTest("tf-huge-adds") {}
};

// What the adds leave, read without a whole copy of any store: the stack, each store's size and
// the pixels at its corners and on the canvas, and the composed canvas.
std::vector<std::string> Summary(TPaper& paper) {
  std::vector<std::string> lines;
  char text[200];
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    const CBlockVMTC* store = layer->Store();
    if (store == nullptr) {
      lines.emplace_back("no store");
      continue;
    }
    const int32_t w = store->Width(), h = store->Height();
    std::snprintf(text, sizeof text, "layer %d %dx%d mode %u: %08x %08x %08x %08x %08x", i, w, h, layer->blendMode,
                  store->GetPixel(0, 0), store->GetPixel(w - 1, 0), store->GetPixel(0, h - 1),
                  store->GetPixel(w - 1, h - 1), store->GetPixel(kCanvasWidth / 2, kCanvasHeight / 2));
    lines.emplace_back(text);
  }
  paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
  std::snprintf(text, sizeof text, "composed %016llx active %d",
                static_cast<unsigned long long>(ImageChecksum(paper.DisplayBuffer())), paper.GetActiveLayerIndex());
  lines.emplace_back(text);
  return lines;
}

TEST_F(HugeLayerAddsTest, AddsOfAHugeBlankLayerMapNoPagesOfTheWorkingCopyWhenRecordedOrPlayed) {
  RecordingDocument d(kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(d.ok);
  TPaper& paper = d.Paper();
  const int64_t beforeRecording = PatternMappingsMade();
  const int64_t visitsBeforeRecording = TileVisits();
  const int64_t entriesBeforeRecording = PageTableEntriesRead();
  for (int32_t i = 0; i < kAdds; ++i) {
    // Normal and multiply layers (their neutral colours differ), at the top and at the bottom.
    const int32_t mode = i % 3 == 2 ? 1 : 3;
    const int32_t position = i % 2 == 0 ? paper.GetLayerCount() : 0;
    ASSERT_TRUE(paper.AddLayer(d.Flow(), position, true, true, 255, mode, kHugeSide, kHugeSide)) << i;
  }
  // A blank layer's fill is mapped over the copy when its pixels are asked for, not at the add:
  // 2,100 pieces of 1 MB a fill of a copy of this size.
  EXPECT_LT(PatternMappingsMade() - beforeRecording, 16 * kAdds);
  EXPECT_LT(TileVisits() - visitsBeforeRecording, kVisitsPerAdd * kAdds);
  EXPECT_LT(PageTableEntriesRead() - entriesBeforeRecording, kEntriesPerAdd * kAdds);

  const std::string path = PathOf("adds.te4");
  CPaperEventFileDocument file(paper);
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  const long bytes = std::ftell(f);
  std::fclose(f);
  EXPECT_LT(bytes, 4096);  // a few bytes an add

  HeadlessPlaybackWindow played;
  played.renderMode = true;
  const int64_t beforePlaying = PatternMappingsMade();
  const int64_t visitsBeforePlaying = TileVisits();
  const int64_t entriesBeforePlaying = PageTableEntriesRead();
  {
    CPlayer player(played.Paper(), &played);
    ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
    ASSERT_EQ(PlayToEnd(player), kPlayStepEnded);
  }
  EXPECT_LT(PatternMappingsMade() - beforePlaying, 16 * kAdds);
  EXPECT_LT(TileVisits() - visitsBeforePlaying, kVisitsPerAdd * kAdds);
  EXPECT_LT(PageTableEntriesRead() - entriesBeforePlaying, kEntriesPerAdd * kAdds);
  EXPECT_EQ(Summary(played.Paper()), Summary(paper));

  // The copy still reads as the layer where it is asked for: a corner of the active layer.
  TFlowImage& flow = played.Flow();
  const int32_t active = played.Paper().GetActiveLayerIndex();
  played.Paper().SyncFlowImage(&flow, active, false);
  const SRectWH corner{kHugeSide - 40, kHugeSide - 40, 40, 40};
  const TMTC& image = flow.ImageOver(corner);
  const CBlockVMTC& store = *played.Paper().GetLayer(active)->Store();
  for (int32_t y = corner.top; y < corner.top + corner.height; y += 13)
    for (int32_t x = corner.left; x < corner.left + corner.width; x += 7)
      ASSERT_EQ(*image.Pixel(x, y), store.GetPixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace tf::test

// The working copy has the size of the layer it holds: after an undone turn, scale or larger
// layer left it holding a larger store, no reader (the wand, a move, a fill, the selection
// commands) sees past the layer's store. A move that grows a layer far costs the copy what is
// painted on the layer, not the grown store's area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "platform/PageBlock.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The recorded document against the replay of its recording.
void ExpectReplayEqualsDocument(RecordingDocument& a) {
  const std::vector<uint8_t> bytes = RecordedBytes(a.Events());
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), bytes));
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  PlayToEnd(player);
  ASSERT_EQ(static_cast<size_t>(b.Paper().EventMngr()->readPos), bytes.size());
  const std::vector<std::string> recorded = Fingerprint(a.Paper());
  const std::vector<std::string> played = Fingerprint(b.Paper());
  EXPECT_EQ(recorded, played) << "recorded:" << Lines(recorded) << "\nplayed:" << Lines(played);
}

// Undoes what left the copy larger than layer 0's store: a turn, a scale, a larger layer pasted.
enum class Undone { kTurn, kScale, kLargerLayer };

void MakeAndUndo(RecordingDocument& d, Undone what) {
  TPaper& paper = d.Paper();
  SRectWH area{};
  switch (what) {
    case Undone::kTurn:
      ASSERT_TRUE(paper.RotateLayer90(d.Flow(), 0, true, true));
      ASSERT_TRUE(paper.Undo(d.Flow(), 0, area));
      break;
    case Undone::kScale:
      ASSERT_TRUE(paper.ScaleLayer(d.Flow(), 0, true, 420, 260));
      ASSERT_TRUE(paper.Undo(d.Flow(), 0, area));
      break;
    case Undone::kLargerLayer: {
      TMTC pasted(360, 330);
      pasted.FillAll(0xFFE01010u);
      ASSERT_TRUE(paper.AddImageLayer(d.Flow(), pasted, true, "pasted", nullptr));
      ASSERT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), area));
      ASSERT_EQ(paper.GetLayerCount(), 1);
      break;
    }
  }
  ASSERT_EQ(paper.GetLayer(0)->Store()->Size(), (SSize{300, 200}));
}

// The copy's image and work channel, as every reader sees them, have the active layer's store size.
TEST(WorkingCopyStoreSize, AfterAnUndoneTurnScaleOrLargerLayerTheCopyHasTheLayersSize) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const struct {
    const char* name;
    Undone what;
  } cases[] = {{"turn", Undone::kTurn}, {"scale", Undone::kScale}, {"larger layer", Undone::kLargerLayer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok);
    MakeAndUndo(d, c.what);
    TPaper& paper = d.Paper();
    TFlowImage& flow = *d.Flow();
    for (const bool force : {false, true}) {
      paper.SyncFlowImage(&flow, 0, force);
      EXPECT_EQ(flow.Image().Size(), (SSize{300, 200}));
      EXPECT_EQ(flow.WorkChannel().Size(), (SSize{300, 200}));
      EXPECT_TRUE(flow.Holds(0));
    }
  }
}

// Turned on a 300x200 canvas and undone, then the wand (replacing the selection), the selection
// grown and shrunk, the layer moved and filled through it: the document is its recording's replay.
TEST(WorkingCopyStoreSize, WandAfterAnUndoneTurnThenSelectionCommandsReplayAsRecorded) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const struct {
    const char* name;
    Undone what;
  } cases[] = {{"turn", Undone::kTurn}, {"scale", Undone::kScale}, {"larger layer", Undone::kLargerLayer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDocument a(300, 200);
    ASSERT_TRUE(a.ok);
    TPaper& paper = a.Paper();
    // A block of the stroke's colour for the wand to stop at.
    ASSERT_TRUE(paper.FillRect(a.Flow(), 0, true, true, TPoint{120, 60}, SPointF{210.0f, 130.0f}));
    MakeAndUndo(a, c.what);
    ASSERT_TRUE(paper.MagicWand(a.Flow(), 0, true, false, 0, TPoint{10, 10}));
    const CMaskData* mask = paper.MaskMngr()->GetActiveMask();
    ASSERT_TRUE(CMaskData::IsAllocated(mask));
    EXPECT_EQ(mask->Store()->Size(), (SSize{300, 200}));
    ASSERT_TRUE(paper.GrowSelectionOnePixel(a.Flow(), 0, true, true, -1));
    ASSERT_TRUE(paper.ShrinkSelectionOnePixel(a.Flow(), 0, true, -1));
    ASSERT_TRUE(paper.ShrinkSelectionOnePixel(a.Flow(), 0, true, -1));
    ASSERT_TRUE(paper.OffsetLayerInMask(a.Flow(), 0, true, TPoint{7, 5}, -1));
    ASSERT_TRUE(paper.ClearSelection(a.Flow(), 0, 0x30A050u, true));
    ExpectReplayEqualsDocument(a);
  }
}

// Own (private) resident bytes of the copy's picture; -1 without a page table.
int64_t CopyOwnBytes(TFlowImage& flow) {
  int64_t own = 0, shared = 0;
  const TMTC& image = flow.ImageAsHeld();
  if (!ResidentPageBytes(image.Bits(), static_cast<size_t>(image.GetImageSize()), own, shared)) return -1;
  return own;
}

// A painted layer moved far off the canvas grows its store to many times its painted area; the
// copy holds the grown store as loaded (its pixels are the store's) without writing a page for
// each of its blank tiles.
TEST(WorkingCopyStoreSize, AMoveThatGrowsALayerFarCostsTheCopyOnlyWhatIsPainted) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  RecordingDocument a(300, 200);
  ASSERT_TRUE(a.ok);
  TPaper& paper = a.Paper();
  ASSERT_TRUE(paper.FillRect(a.Flow(), 0, true, true, TPoint{20, 30}, SPointF{250.0f, 170.0f}));
  constexpr int32_t kFar = 2700;  // the grown store: 3000 x 2900, 33 MB of pixels
  ASSERT_TRUE(paper.OffsetLayer(a.Flow(), 0, true, kFar, kFar));
  const CBlockVMTC& store = *paper.GetLayer(0)->Store();
  ASSERT_GE(int64_t{store.Width()} * store.Height(), int64_t{3000} * 2900);
  const int64_t own = CopyOwnBytes(*a.Flow());
  if (own < 0) GTEST_SKIP() << "no /proc/self/pagemap";
  EXPECT_LT(own, int64_t{4} << 20) << "the copy wrote the grown store's blank tiles";
  ASSERT_TRUE(paper.OffsetLayer(a.Flow(), 0, true, -kFar, -kFar));
  EXPECT_LT(CopyOwnBytes(*a.Flow()), int64_t{4} << 20) << "the copy wrote the grown store's blank tiles";
  // What the copy hands out is the store's, pixel for pixel.
  const TMTC& copy = a.Flow()->Image();
  ASSERT_EQ(copy.Size(), store.Size());
  TMTC expected(store.Width(), store.Height());
  ASSERT_TRUE(store.CopyAllToImage(expected, 0, 0, 255, false));
  for (int32_t y = 0; y < store.Height(); ++y)
    ASSERT_EQ(std::memcmp(copy.Pixel(0, y), expected.Pixel(0, y), size_t{4} * static_cast<size_t>(store.Width())),
              0)
        << "row " << y;
  ExpectReplayEqualsDocument(a);
}

}  // namespace
}  // namespace tf::test

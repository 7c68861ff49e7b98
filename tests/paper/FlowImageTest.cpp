// The working copy of a layer: loading, growing, resizing, writing back and reloading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "platform/PageBlock.h"
#include "support/ProcessMemory.h"

namespace tf {
namespace {

using test::PaperTestScope;

// A set-up 300 x 200 document in a headless window.
struct FlowFixture {
  FlowFixture() { EXPECT_TRUE(Paper().NewDocument("f", &window.Flow(), false, false, 72, 200, 300)); }
  TPaper& Paper() { return window.Paper(); }
  TFlowImage& Flow() { return window.Flow(); }
  CBlockVMTC& Store(int32_t index = 0) { return *Paper().GetLayer(index)->Store(); }

  PaperTestScope scope;
  HeadlessDocumentWindow window;
};

// A large layer (its copy far above the size whose blank pages are mapped rather than written):
// some tiles painted, some filled whole with other colours, the rest untouched.
constexpr int32_t kLargeWidth = 4096;
constexpr int32_t kLargeHeight = 2600;

void PaintSomeTiles(CBlockVMTC& store) {
  for (int32_t i = 0; i < 400; ++i) store.SetPixel((i * 977) % kLargeWidth, (i * 613) % kLargeHeight, 0x80000000u + i);
  SRectWH wholeTiles{320, 640, 96, 64};
  store.FillRect(wholeTiles, 0x00123456u);  // fills of untouched tiles: fill values only
  SRectWH transparentBlack{1024, 32, 64, 32};
  store.FillRect(transparentBlack, 0x00000000u);
}

// A copy of moderate size keeps the pages it made its own when another layer is loaded (they are
// written, not given back and faulted in again), and every load still reads as its store: a
// blank layer over pages a painted one left, the painted one again over pages the blank one left.
TEST(FlowImage, AModerateCopyKeepsItsOwnPagesAndReadsAsEachStoreLoaded) {
  constexpr int32_t kWidth = 2048, kHeight = 1536;
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
  ASSERT_TRUE(paper.NewDocument("f", &flow, true, false, 72, kHeight, kWidth));
  ASSERT_TRUE(paper.AddLayer(&flow, 1, false, true, 255, 0, kHeight, kWidth));
  CBlockVMTC& painted = *paper.GetLayer(0)->Store();
  for (int32_t i = 0; i < 3000; ++i) painted.SetPixel((i * 977) % kWidth, (i * 613) % kHeight, 0x80000000u + i);
  SRectWH other{320, 640, 96, 64};
  painted.FillRect(other, 0x00123456u);
  TMTC expected(kWidth, kHeight);
  ASSERT_TRUE(painted.CopyAllToImage(expected, 0, 0, 255, false));
  const auto same = [&](const TMTC& image) {
    return image.Size() == expected.Size() &&
           std::memcmp(image.Bits(), expected.Bits(), static_cast<size_t>(expected.GetImageSize())) == 0;
  };
  ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
  EXPECT_TRUE(same(flow.Image()));
  // Every page of the copy written, as strokes all over the layer would leave it.
  const int64_t copyBytes = int64_t{4} * kWidth * kHeight;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; x += 1024) {
      volatile uint32_t* p = flow.Image().Pixel(x, y);
      *p = *p;
    }
  int64_t own = 0, shared = 0;
  if (!ResidentPageBytes(flow.ImageAsHeld().Bits(), static_cast<size_t>(copyBytes), own, shared))
    GTEST_SKIP() << "no /proc/self/pagemap";
  ASSERT_GT(own, copyBytes * 9 / 10);
  ASSERT_TRUE(paper.SyncFlowImage(&flow, 1, true));
  const TMTC& blank = flow.Image();
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(*blank.Pixel(x, y), 0x00FFFFFFu) << x << "," << y;
  ASSERT_TRUE(ResidentPageBytes(flow.ImageAsHeld().Bits(), static_cast<size_t>(copyBytes), own, shared));
  EXPECT_GT(own, copyBytes * 9 / 10);  // kept, not given back
  ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
  EXPECT_TRUE(same(flow.Image()));
}

// A copy whose pages strokes made its own keeps them when another layer is loaded and when the
// document's largest store grows or shrinks (the copy is resized): loads and resizes write those
// pages rather than give them back and fault them in again, and every load reads as its store. A
// copy too large to keep its pages (a blank one) gives them back at the resize instead.
TEST(FlowImage, ACopyKeepsItsOwnPagesAcrossLoadsAndResizesAndReadsAsEachStore) {
  struct Case {
    const char* label;
    int32_t width, height;
    bool keeps;
  } cases[] = {
      {"small (its channel on the heap)", 420, 300, true},
      {"moderate", 1100, 800, true},
      {"large", kLargeWidth, kLargeHeight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PaperTestScope scope;
    HeadlessDocumentWindow window;
    TPaper& paper = window.Paper();
    TFlowImage& flow = window.Flow();
    ASSERT_TRUE(paper.NewDocument("f", &flow, true, false, 72, c.height, c.width));
    ASSERT_TRUE(paper.AddLayer(&flow, 1, false, true, 255, 0, c.height, c.width));
    CBlockVMTC& painted = *paper.GetLayer(0)->Store();
    for (int32_t i = 0; i < 300; ++i) painted.SetPixel((i * 977) % c.width, (i * 613) % c.height, 0x80000000u + i);
    SRectWH other{64, 96, 96, 64};
    painted.FillRect(other, 0x00123456u);
    TMTC expected(c.width, c.height);
    ASSERT_TRUE(painted.CopyAllToImage(expected, 0, 0, 255, false));
    const auto holdsTheStore = [&] {
      const TMTC& image = flow.Image();
      for (int32_t y = 0; y < c.height; ++y)
        if (std::memcmp(image.Pixel(0, y), expected.Pixel(0, y), size_t{4} * c.width) != 0) return false;
      return true;
    };
    const auto ownBytes = [&] {
      int64_t own = 0, shared = 0;
      const TMTC& image = flow.ImageAsHeld();
      return ResidentPageBytes(image.Bits(), static_cast<size_t>(image.GetImageSize()), own, shared) ? own : -1;
    };
    ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
    EXPECT_TRUE(holdsTheStore());
    // Every page of the copy written, as strokes all over the layer would leave it.
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; x += 512) {
        volatile uint32_t* p = flow.Image().Pixel(x, y);
        *p = *p;
      }
    const int64_t copyBytes = int64_t{4} * c.width * c.height;
    if (ownBytes() < 0) GTEST_SKIP() << "no /proc/self/pagemap";
    ASSERT_GT(ownBytes(), copyBytes * 9 / 10);
    // The blank layer: kept (or, too large, given back).
    ASSERT_TRUE(paper.SyncFlowImage(&flow, 1, true));
    EXPECT_EQ(flow.Image().GetPixel(c.width / 2, c.height / 2), 0x00FFFFFFu);
    if (c.keeps) {
      EXPECT_GT(ownBytes(), copyBytes * 9 / 10);
    }
    // A larger layer grows the copy, a smaller largest store shrinks it again.
    for (const bool grow : {true, false}) {
      SCOPED_TRACE(grow ? "grown" : "shrunk");
      ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
      for (int32_t y = 0; y < c.height; ++y) *flow.Image().Pixel(c.width - 1, y) = 0x01020304u;  // written, as a stroke would
      ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
      if (grow)
        ASSERT_GE(paper.Layers().AddLayer(c.width + 40, c.height + 24, true, 255, false, 0), 0);
      else
        paper.Layers().Delete(2);
      // (Loaded, the copy has its layer's store size already: only the grown one resizes it.)
      ASSERT_EQ(flow.Resize(!grow), grow);
      ASSERT_EQ(flow.Image().Size(), (SSize{grow ? c.width + 40 : c.width, grow ? c.height + 24 : c.height}));
      if (c.keeps) {
        EXPECT_GT(ownBytes(), copyBytes * 9 / 10);
      } else if (grow) {
        EXPECT_LT(ownBytes(), copyBytes / 10);
      }
      ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
      EXPECT_TRUE(holdsTheStore());
      ASSERT_TRUE(paper.SyncFlowImage(&flow, 1, true));
      EXPECT_EQ(flow.Image().GetPixel(c.width - 1, c.height - 1), 0x00FFFFFFu);
    }
  }
}

TEST(FlowImage, ALargeCopyHoldsTheStoresBytesWhetherMappedOrWritten) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  ASSERT_TRUE(window.Paper().NewDocument("f", &window.Flow(), true, false, 72, kLargeHeight, kLargeWidth));
  CBlockVMTC& store = *window.Paper().GetLayer(0)->Store();
  PaintSomeTiles(store);
  TMTC expected(kLargeWidth, kLargeHeight);
  ASSERT_TRUE(store.CopyAllToImage(expected, 0, 0, 255, false));
  // Scribbled over first, so that every pixel the load leaves alone would show.
  window.Flow().Image().FillAll(0x5A5A5A5Au);
  for (int32_t y = 0; y < kLargeHeight; y += 7) *window.Flow().Image().Pixel(y % kLargeWidth, y) = 1;
  ASSERT_TRUE(window.Flow().LoadLayer(0, store, true));
  ASSERT_EQ(window.Flow().Image().Size(), expected.Size());
  EXPECT_EQ(std::memcmp(window.Flow().Image().Bits(), expected.Bits(), static_cast<size_t>(expected.GetImageSize())), 0);
  // The document's reload takes the same road.
  window.Flow().Image().FillAll(0);
  window.Paper().CommitFlowImage(&window.Flow(), 0, false);
  EXPECT_EQ(std::memcmp(window.Flow().Image().Bits(), expected.Bits(), static_cast<size_t>(expected.GetImageSize())), 0);
}

TEST(FlowImage, ABlankLargeLayersCopyAndClearedChannelTakeNoPrivateMemory) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  ASSERT_TRUE(window.Paper().NewDocument("f", &window.Flow(), true, false, 72, kLargeHeight, kLargeWidth));
  const int64_t copyBytes = int64_t{4} * kLargeWidth * kLargeHeight;
  // Every byte of the copy and of the channel touched, then the blank layer loaded again and the
  // channel cleared: what was touched goes back to the system.
  std::memset(window.Flow().Image().Bits(), 7, static_cast<size_t>(copyBytes));
  std::memset(window.Flow().WorkChannel().Bits(), 3, static_cast<size_t>(window.Flow().WorkChannel().GetImageSize()));
  const int64_t touched = test::ProcessAnonymousBytes();
  if (touched < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
  ASSERT_TRUE(window.Paper().SyncFlowImage(&window.Flow(), 0, true));
  const int64_t loaded = test::ProcessAnonymousBytes();
  EXPECT_LT(loaded, touched - copyBytes + copyBytes / 8);
  EXPECT_EQ(window.Flow().Image().GetPixel(5, 100), 0x00FFFFFFu);
  EXPECT_EQ(window.Flow().Image().GetPixel(kLargeWidth - 1, kLargeHeight - 1), 0x00FFFFFFu);
  EXPECT_EQ(window.Flow().WorkChannel().GetPixel(17, 17), 0);
  // Reading the whole copy costs no private page either.
  uint64_t sum = 0;
  for (int32_t y = 0; y < kLargeHeight; y += 3) sum += window.Flow().Image().GetPixel((y * 31) % kLargeWidth, y);
  EXPECT_EQ(sum, uint64_t{0x00FFFFFFu} * ((kLargeHeight + 2) / 3));
  EXPECT_LT(test::ProcessAnonymousBytes(), loaded + copyBytes / 8);
}

// A reload of the whole of a mostly blank held layer put off (after a filter over all of it, or an
// undo of one): the copy's pages are given back, nothing is drawn until the pixels are asked for,
// and then they are the store's. The document's reloads, whole or of a rectangle, are done at
// once (a filter may hold the copy's pixels as its source).
TEST(FlowImage, AReloadOfTheWholeHeldLayerIsPutOffAndGivesTheCopyBack) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  TFlowImage& flow = window.Flow();
  ASSERT_TRUE(paper.NewDocument("f", &flow, true, false, 72, kLargeHeight, kLargeWidth));
  CBlockVMTC& store = *paper.GetLayer(0)->Store();
  PaintSomeTiles(store);
  TMTC expected(kLargeWidth, kLargeHeight);
  ASSERT_TRUE(store.CopyAllToImage(expected, 0, 0, 255, false));
  const int64_t copyBytes = int64_t{4} * kLargeWidth * kLargeHeight;
  const auto holdsTheStore = [&] {
    return std::memcmp(flow.Image().Bits(), expected.Bits(), static_cast<size_t>(expected.GetImageSize())) == 0;
  };
  enum class Reload { PutOff, Commit, Clipped };
  for (const Reload how : {Reload::PutOff, Reload::Commit, Reload::Clipped}) {
    SCOPED_TRACE(static_cast<int>(how));
    ASSERT_TRUE(paper.SyncFlowImage(&flow, 0, true));
    // Every page of the copy written, as a filter's run over the whole copy leaves it.
    std::memset(flow.Image().Bits(), 7, static_cast<size_t>(copyBytes));
    flow.WorkChannel().Fill(9);
    const int64_t touched = test::ProcessAnonymousBytes();
    if (how == Reload::PutOff)
      EXPECT_TRUE(flow.ReloadPutOff(0, store));
    else if (how == Reload::Commit)
      paper.CommitFlowImage(&flow, 0, false);
    else
      paper.SyncFlowRect(&flow, 0, false, TRect{0, 0, kLargeWidth, kLargeHeight - 1});
    EXPECT_EQ(flow.HasPutOff(), how == Reload::PutOff);
    if (touched >= 0 && how == Reload::PutOff) {
      EXPECT_LT(test::ProcessAnonymousBytes(), touched - copyBytes + copyBytes / 8);
    }
    EXPECT_EQ(flow.WorkChannel().GetPixel(17, 17), 0);
    if (how == Reload::Clipped) {
      // The last row was not asked for: it keeps what the run left.
      EXPECT_EQ(flow.Image().GetPixel(0, kLargeHeight - 1), 0x07070707u);
      continue;
    }
    EXPECT_TRUE(holdsTheStore());
    EXPECT_EQ(flow.layer, 0);
    EXPECT_EQ(flow.valid, 1);
  }
  // Nothing is put off for a layer the copy does not hold.
  ASSERT_TRUE(paper.AddLayerAboveActive(&flow, 0, false));
  ASSERT_NE(flow.layer, 0);
  flow.Image();  // the new layer's load done
  EXPECT_FALSE(flow.ReloadPutOff(0, store));
  EXPECT_FALSE(flow.HasPutOff());
}

// A store painted all over is not put off: copied at once, into pages the copy already owns.
TEST(FlowImage, AWhollyPaintedLayerIsNotPutOff) {
  FlowFixture f;
  TFlowImage& flow = f.Flow();
  TMTC picture(300, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) *picture.Pixel(x, y) = 0x01000000u * static_cast<uint32_t>(x ^ y) + 977u * x + y;
  ASSERT_TRUE(f.Store().CopyAllFromImage(picture, 0, 0, 255));
  flow.Image();
  EXPECT_FALSE(flow.ReloadPutOff(0, f.Store()));
  EXPECT_FALSE(flow.HasPutOff());
  f.Paper().CommitFlowImage(&flow, 0, false);
  EXPECT_EQ(std::memcmp(flow.Image().Bits(), picture.Bits(), static_cast<size_t>(picture.GetImageSize())), 0);
}

// A smaller store makes the copy its size: nothing the copy held past the store is read.
TEST(FlowImage, ASmallerStoreGivesTheCopyItsSize) {
  FlowFixture f;
  ASSERT_EQ(f.Flow().Image().Size(), (SSize{300, 200}));
  *f.Flow().Image().Pixel(250, 150) = 0x12345678u;
  CBlockVMTC small(100, 100);
  small.FillAll(0xFF00FF00u);
  EXPECT_TRUE(f.Flow().LoadLayer(5, small, false));
  EXPECT_EQ(f.Flow().Image().Size(), (SSize{100, 100}));
  EXPECT_EQ(f.Flow().WorkChannel().Size(), (SSize{100, 100}));
  EXPECT_EQ(f.Flow().Image().GetPixel(50, 50), 0xFF00FF00u);
  EXPECT_EQ(f.Flow().layer, 5);
  EXPECT_EQ(f.Flow().valid, 1);
  EXPECT_TRUE(f.Flow().LoadLayer(0, f.Store(), false));
  EXPECT_EQ(f.Flow().Image().Size(), (SSize{300, 200}));
  EXPECT_EQ(f.Flow().Image().GetPixel(250, 150), f.Store().GetPixel(250, 150));
}

TEST(FlowImage, TheSameLayerIsCopiedOnceUnlessForcedAndForcingCompactsTheStore) {
  FlowFixture f;
  TFlowImage copy(&f.Paper());
  EXPECT_TRUE(copy.LoadLayer(0, f.Store(), false));  // grows to the store
  EXPECT_EQ(copy.Image().Size(), (SSize{300, 200}));
  EXPECT_EQ(copy.Image().GetPixel(10, 10), 0xFFFFFFFFu);
  *copy.Image().Pixel(10, 10) = 0xFF000000u;
  copy.WorkChannel().Fill(9);
  EXPECT_FALSE(copy.LoadLayer(0, f.Store(), false));  // held and valid: nothing copied
  EXPECT_EQ(copy.Image().GetPixel(10, 10), 0xFF000000u);
  EXPECT_EQ(*copy.WorkChannel().Bits(), 9);

  // A committed tile holding the fill value again is released by the compaction of a forced load.
  ASSERT_TRUE(f.Store().SetPixel(40, 40, 0xFF0000FFu));
  ASSERT_TRUE(f.Store().SetPixel(40, 40, f.Store().GetPixel(0, 0)));
  const int32_t committed = f.Store().CommittedTileCount();
  EXPECT_TRUE(copy.LoadLayer(0, f.Store(), true));
  EXPECT_LT(f.Store().CommittedTileCount(), committed);
  EXPECT_EQ(copy.Image().GetPixel(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(*copy.WorkChannel().Bits(), 0);

  copy.valid = 0;
  EXPECT_TRUE(copy.LoadLayer(0, f.Store(), false));  // not valid: copied again
  EXPECT_TRUE(copy.LoadLayer(1, f.Store(), false));  // another layer index: copied again
}

TEST(FlowImage, TheCanvasRectangleFollowsTheLayerOffset) {
  FlowFixture f;
  f.Paper().GetLayer(0)->offsetX = 7;
  f.Paper().GetLayer(0)->offsetY = 3;
  f.Flow().LoadLayer(0, f.Store(), false);
  EXPECT_EQ(f.Flow().canvasRect, (SRectWH{7, 3, 300, 200}));
}

TEST(FlowImage, ResizeFollowsTheLargestStore) {
  FlowFixture f;
  const uint8_t validBefore = f.Flow().valid;
  EXPECT_FALSE(f.Flow().Resize(false));  // already the largest store's size
  EXPECT_EQ(f.Flow().valid, validBefore);

  ASSERT_GE(f.Paper().Layers().AddLayer(400, 250, true, 255, false, 3), 0);
  EXPECT_TRUE(f.Flow().Resize(false));
  EXPECT_EQ(f.Flow().Image().Size(), (SSize{400, 250}));
  EXPECT_EQ(f.Flow().WorkChannel().Width(), 400);
  EXPECT_EQ(f.Flow().Image().GetPixel(399, 249), 0x00FFFFFFu);
  EXPECT_EQ(f.Flow().valid, 0);
  EXPECT_EQ(f.Flow().canvasRect, (SRectWH{0, 0, 300, 200}));

  // Without shrinking the copy keeps its size when the large layer goes; with it, it shrinks.
  f.Paper().Layers().Delete(1);
  EXPECT_FALSE(f.Flow().Resize(false));
  EXPECT_TRUE(f.Flow().Resize(true));
  EXPECT_EQ(f.Flow().Image().Size(), (SSize{300, 200}));
  EXPECT_TRUE(f.Flow().LoadLayer(0, f.Store(), false));  // invalid: any layer copies

  HeadlessDocumentWindow empty;  // no layer: nothing to size after
  EXPECT_FALSE(empty.Flow().Resize(true));
}

TEST(FlowImage, SyncFlowRectWritesBackOrReloadsTheClippedRectangle) {
  FlowFixture f;
  TFlowImage& flow = f.Flow();
  SRectWH painted{20, 30, 10, 5};
  flow.Image().FillRect(painted, 0xFF112233u);
  flow.WorkChannel().Fill(200);
  f.Paper().SyncFlowRect(&flow, 0, true, TRect{20, 30, 30, 35});
  EXPECT_EQ(f.Store().GetPixel(25, 32), 0xFF112233u);
  EXPECT_EQ(f.Store().GetPixel(30, 32), 0xFFFFFFFFu);
  EXPECT_EQ(*flow.WorkChannel().Bits(), 0);

  f.Store().SetPixel(299, 199, 0xFF445566u);
  flow.valid = 0;
  f.Paper().SyncFlowRect(&flow, 0, false, TRect{-10, -10, 5000, 5000});  // clipped to the copy
  EXPECT_EQ(flow.Image().GetPixel(299, 199), 0xFF445566u);
  EXPECT_EQ(flow.Image().GetPixel(25, 32), 0xFF112233u);
  EXPECT_EQ(flow.valid, 1);
}

TEST(FlowImage, CommitFlowImageCopiesTheWholeImageEitherWay) {
  FlowFixture f;
  TFlowImage& flow = f.Flow();
  flow.Image().FillAll(0xFF808080u);
  flow.WorkChannel().Fill(1);
  f.Paper().CommitFlowImage(&flow, 0, true);
  EXPECT_EQ(f.Store().GetPixel(0, 0), 0xFF808080u);
  EXPECT_EQ(f.Store().GetPixel(299, 199), 0xFF808080u);
  EXPECT_EQ(*flow.WorkChannel().Bits(), 0);

  f.Store().FillAll(0x00FFFFFFu);
  f.Paper().CommitFlowImage(&flow, 0, false);
  EXPECT_EQ(flow.Image().GetPixel(123, 45), 0x00FFFFFFu);
}

TEST(FlowImage, SelectingTheHeldLayerReloadsItFromTheStore) {
  FlowFixture f;
  *f.Flow().Image().Pixel(3, 3) = 0xFF000000u;
  ASSERT_TRUE(f.Paper().SelectLayer(&f.Flow(), 0));
  EXPECT_EQ(f.Flow().Image().GetPixel(3, 3), 0xFFFFFFFFu);
  EXPECT_FALSE(f.Paper().SelectLayer(&f.Flow(), 1));
  EXPECT_FALSE(f.Paper().SelectLayer(&f.Flow(), -1));
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 0);
}

TEST(FlowImage, LoadingALayerTellsTheCurrentStrokeWhichLayerItPaintsOn) {
  FlowFixture f;
  TStroke stroke(0);
  stroke.SetLayerIndex(-7);
  f.window.stroke = &stroke;
  ASSERT_GE(f.Paper().Layers().AddLayer(300, 200, true, 255, false, 3), 0);
  EXPECT_TRUE(f.Paper().SelectLayer(&f.Flow(), 1));
  EXPECT_EQ(stroke.GetLayerIndex(), 1);
  // Also when nothing had to be copied.
  stroke.SetLayerIndex(-7);
  EXPECT_FALSE(f.Paper().SyncFlowImage(&f.Flow(), 1, false));
  EXPECT_EQ(stroke.GetLayerIndex(), 1);
  f.window.stroke = nullptr;
}

}  // namespace
}  // namespace tf

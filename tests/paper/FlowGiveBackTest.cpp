// The working copy's put-off loads and given-back rows: the pixels read from it are always the
// store's, while what it holds in memory follows what is in use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "platform/PageBlock.h"

namespace tf {
namespace flow_give_back {

using test::PaperTestScope;

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = 2600;

// Private (anonymous, not shared) resident bytes of a picture's block; -1 without a page table.
int64_t OwnBytesOf(const CDibCore& image) {
  int64_t own = 0, shared = 0;
  if (!ResidentPageBytes(image.Bits(), static_cast<size_t>(image.GetImageSize()), own, shared)) return -1;
  return own;
}

// Row y of the copy against the store, read through the copy's accessor.
void ExpectCopyIsStore(TFlowImage& flow, const CBlockVMTC& store, const char* label) {
  TMTC expected(store.Width(), store.Height());
  ASSERT_TRUE(store.CopyAllToImage(expected, 0, 0, 255, false));
  const TMTC& copy = flow.Image();
  EXPECT_FALSE(flow.HasPutOff());
  for (int32_t y = 0; y < store.Height(); ++y)
    ASSERT_EQ(std::memcmp(copy.Pixel(0, y), expected.Pixel(0, y), size_t{4} * static_cast<size_t>(store.Width())), 0)
        << label << ": row " << y;
}

struct Document {
  Document() { ok = paper().NewDocument("g", &window.Flow(), true, false, 72, kHeight, kWidth); }
  TPaper& paper() { return window.Paper(); }
  CBlockVMTC& store(int32_t i = 0) { return *paper().GetLayer(i)->Store(); }
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  bool ok = false;
};

// Stores of several kinds given back over a band of rows and read again: committed tiles, tiles
// of other fills (a transparent black one among them), a store whose common fill is not white.
TEST(FlowGiveBack, GivenBackRowsReadAsTheStoreAndLeaveTheCopysMemory) {
  struct Case {
    const char* label;
    uint32_t wholeFill;  // 0: the store's default
    bool paint;
    bool otherFills;
  } cases[] = {
      {"blank", 0, false, false},
      {"painted tiles", 0, true, false},
      {"painted tiles and other fills", 0, true, true},
      {"one colour, painted", 0xFF336699u, true, true},
  };
  const int64_t kept = TFlowImage::GiveBackMinBytes();
  TFlowImage::GiveBackMinBytes() = int64_t{1} << 20;
  for (const Case& c : cases) {
    Document d;
    ASSERT_TRUE(d.ok);
    CBlockVMTC& store = d.store();
    if (c.wholeFill != 0) {
      SRectWH all{0, 0, kWidth, kHeight};
      store.FillRect(all, c.wholeFill);
      store.Compact();
    }
    if (c.paint)
      for (int32_t i = 0; i < 3000; ++i)
        store.SetPixel((i * 977) % kWidth, 300 + (i * 613) % 1500, 0x80000000u + static_cast<uint32_t>(i));
    if (c.otherFills) {
      SRectWH tiles{320, 640, 96, 64};
      store.FillRect(tiles, 0x00123456u);
      SRectWH clear{1024, 1200, 64, 32};
      store.FillRect(clear, 0x00000000u);
    }
    TFlowImage& flow = d.window.Flow();
    ASSERT_TRUE(d.paper().SyncFlowImage(&flow, 0, true));
    EXPECT_TRUE(flow.HasPutOff()) << c.label;
    // Every page of the copy made its own, as a stroke over every row would leave it.
    TMTC& image = flow.Image();
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; x += 1024) {
        volatile uint32_t* p = image.Pixel(x, y);
        *p = *p;
      }
    const int64_t own = OwnBytesOf(flow.ImageAsHeld());
    if (own < 0) GTEST_SKIP() << "no /proc/self/pagemap";
    ASSERT_TRUE(flow.GiveBack(SRectWH{100, 250, 50, 1700})) << c.label;
    EXPECT_EQ(flow.HasPutOff(), c.paint || c.otherFills) << c.label;
    // 1700 rows round out to the 1728 rows of 54 tile rows: 27 MB of 42.
    EXPECT_LT(OwnBytesOf(flow.ImageAsHeld()), own - int64_t{1700} * kWidth * 4 * 9 / 10) << c.label;
    ExpectCopyIsStore(flow, store, c.label);
  }
  TFlowImage::GiveBackMinBytes() = kept;
}

// A load is put off until the pixels are asked for: another layer made active meanwhile, a
// forced reload after the store changed, and a give-back of a copy not loaded yet.
TEST(FlowGiveBack, APutOffLoadReadsTheStoreOfTheLayerLastLoaded) {
  Document d;
  ASSERT_TRUE(d.ok);
  ASSERT_GE(d.paper().Layers().AddLayer(kWidth, kHeight, true, 255, false, 3), 0);
  d.store(0).SetPixel(10, 10, 0xFF0000FFu);
  d.store(1).SetPixel(20, 20, 0xFF00FF00u);
  TFlowImage& flow = d.window.Flow();
  ASSERT_TRUE(d.paper().SyncFlowImage(&flow, 0, true));
  ASSERT_TRUE(d.paper().SyncFlowImage(&flow, 1, false));
  EXPECT_TRUE(flow.HasPutOff());
  const int64_t kept = TFlowImage::GiveBackMinBytes();
  TFlowImage::GiveBackMinBytes() = 0;
  EXPECT_FALSE(flow.GiveBack(SRectWH{0, 0, kWidth, kHeight}));  // nothing loaded: nothing to give
  TFlowImage::GiveBackMinBytes() = kept;
  EXPECT_EQ(flow.Image().GetPixel(20, 20), 0xFF00FF00u);
  EXPECT_EQ(flow.Image().GetPixel(10, 10), d.store(1).GetPixel(10, 10));
  d.store(1).SetPixel(30, 30, 0xFFFF0000u);
  ASSERT_TRUE(d.paper().SyncFlowImage(&flow, 1, true));
  ExpectCopyIsStore(flow, d.store(1), "reloaded");
}

// The same two long strokes with the rows given back after each and kept: the layer and the
// copy end byte for byte the same.
TEST(FlowGiveBack, StrokesPaintTheSameWhetherTheRowsWereGivenBackOrKept) {
  std::vector<uint8_t> results[2];
  bool gaveBack[2] = {false, false};
  const int64_t kept = TFlowImage::GiveBackMinBytes();
  for (int run = 0; run < 2; ++run) {
    TFlowImage::GiveBackMinBytes() = run == 0 ? int64_t{1} << 40 : int64_t{1} << 20;
    ResetPixelWriters();
    Document d;
    ASSERT_TRUE(d.ok);
    TStroke stroke(2);
    CPenRender renderer(&stroke);
    d.window.stroke = &stroke;
    d.window.penRender = &renderer;
    TPaper& paper = d.paper();
    ASSERT_TRUE(paper.CreateStrokeMngr());
    test::UsePlainRoundNib(paper, renderer, 14.0f);
    TFlowImage* flow = &d.window.Flow();
    for (int s = 0; s < 2; ++s) {
      stroke.SetColor(s == 0 ? 0x00204080u : 0x00C02010u);
      constexpr int32_t kPoints = 600;
      for (int32_t i = 0; i < kPoints; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kPoints - 1);
        const float x = 30.0f + t * static_cast<float>(kWidth - 60);
        const float y = 1300.0f + (s == 0 ? 1100.0f : -1000.0f) * std::sin(t * 5.0f);
        if (i == 0)
          ASSERT_TRUE(paper.BeginStrokeMngr(flow, stroke, false, x, y, 0.4f + 0.5f * t));
        else
          paper.StrokeToMngr(flow, stroke, false, 0, x, y, 0.4f + 0.5f * t);
      }
      SRectWH rect{};
      ASSERT_TRUE(paper.EndStrokeMngr(flow, stroke, false, rect, 0));
      EXPECT_FALSE(flow->HasPutOff());  // a stroke of 10 MB of rows keeps them
      // A pause after each stroke: the rows go back when they are many enough.
      gaveBack[run] = flow->GiveBackWritten() || gaveBack[run];
      EXPECT_EQ(flow->HasPutOff(), gaveBack[run]);
    }
    TMTC layer(kWidth, kHeight);
    ASSERT_TRUE(d.store().CopyAllToImage(layer, 0, 0, 255, false));
    std::vector<uint8_t>& r = results[run];
    r.assign(layer.Bits(), layer.Bits() + layer.GetImageSize());
    const TMTC& copy = flow->Image();
    r.insert(r.end(), copy.Bits(), copy.Bits() + copy.GetImageSize());
  }
  TFlowImage::GiveBackMinBytes() = kept;
  EXPECT_FALSE(gaveBack[0]);
  EXPECT_TRUE(gaveBack[1]);
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace flow_give_back
}  // namespace tf

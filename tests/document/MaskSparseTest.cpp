// Masks made from a channel commit only the tiles the channel paints, and the outline is traced
// from the store over its content: both are checked here against what the whole-store ways give
// (every tile committed, copied and compacted; the store copied onto a whole channel and traced),
// tile state for tile state and point for point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Mask.h"
#include "document/MaskCanvas.h"
#include "document/SelectionOutline.h"
#include "platform/PageBlock.h"
#include "raster/BlockVCH.h"
#include "raster/Composite.h"
#include "raster/LazyFill.h"
#include "support/TestRng.h"

namespace tf {
namespace mask_sparse {
namespace {

class FakeCanvas final : public MaskCanvas {
 public:
  FakeCanvas(int32_t w, int32_t h) : size{w, h} {}
  SSize CanvasSize() const override { return size; }
  void CanvasToClientPoint(TPoint&) const override {}
  float ViewZoom() const override { return 1.0f; }
  float ViewSine() const override { return 0.0f; }
  float ViewCosine() const override { return 1.0f; }
  SSize size;
};

// A channel mostly 0 with a few painted rectangles: solid 255, another solid value, or noise
// (some of it 0); rectangles may run off the channel. kind 0: nothing painted; 1: all 255.
std::unique_ptr<TChannel> SparseChannel(test::XorShiftRng& rng, int32_t w, int32_t h, int kind) {
  auto made = std::make_unique<TChannel>(w, h);
  TChannel& c = *made;
  if (kind == 0) return made;
  if (kind == 1) {
    c.Fill(255);
    return made;
  }
  const int32_t count = 1 + static_cast<int32_t>(rng.Next() % 4);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t x0 = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(w + 20)) - 10;
    const int32_t y0 = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(h + 20)) - 10;
    const int32_t rw = 1 + static_cast<int32_t>(rng.Next() % 140);
    const int32_t rh = 1 + static_cast<int32_t>(rng.Next() % 140);
    const uint32_t style = rng.Next() % 3;
    const uint8_t value = style == 0 ? 255 : static_cast<uint8_t>(1 + rng.Next() % 254);
    for (int32_t y = std::max(y0, 0); y < std::min(y0 + rh, h); ++y)
      for (int32_t x = std::max(x0, 0); x < std::min(x0 + rw, w); ++x)
        c.GetPixelPtr(x, y)[0] = style < 2 ? value : static_cast<uint8_t>(rng.Next() % 4 == 0 ? 0 : rng.Next());
  }
  return made;
}

// The whole-store copy: every tile under the channel committed and written.
void CopyWhole(CBlockVCH& store, const TChannel& channel, int32_t x, int32_t y) {
  TPoint dest{x, y};
  SRectWH source{0, 0, channel.Width(), channel.Height()};
  TPoint clippedDest = dest;
  SRectWH clippedSource = source;
  if (!ClipBlit(store.Size(), channel.Size(), clippedDest, clippedSource)) return;
  ASSERT_TRUE(store.CopyFromChannel(channel, dest, source));
}

void Combine(CBlockVCH& dest, const CBlockVCH& source, int32_t x, int32_t y, ByteOp op) {
  TPoint point{x, y};
  SRectWH rect{0, 0, source.Width(), source.Height()};
  dest.CombineFrom(source, point, rect, op);
}

struct Expected {
  std::unique_ptr<CBlockVCH> store;
  TPoint offset{0, 0};
};

// What a combine gave when the channel went into a store of its own tile by tile.
Expected WholeStoreCombine(const CMaskData* old, const TChannel& channel, int32_t mode, const TPoint& offset) {
  Expected e;
  const TRect s{-offset.x, -offset.y, channel.Width() - offset.x, channel.Height() - offset.y};
  if (mode == kMaskReplace || !CMaskData::IsAllocated(old)) {
    e.store = std::make_unique<CBlockVCH>(channel.Width(), channel.Height());
    CopyWhole(*e.store, channel, 0, 0);
    e.store->Compact();
    e.offset = offset;
    return e;
  }
  const TRect m = old->GetRect();
  if (mode == kMaskSubtract) {
    CBlockVCH inverted;
    inverted.CreateCopy(*old->Store());
    inverted.XorAll(255);
    e.store = std::make_unique<CBlockVCH>(inverted.Width(), inverted.Height());
    CopyWhole(*e.store, channel, s.left - m.left, s.top - m.top);
    Combine(*e.store, inverted, 0, 0, MaxByteOp);
    e.store->XorAll(255);
    e.store->Compact();
    e.offset = TPoint{old->offsetX, old->offsetY};
    return e;
  }
  const TRect u{std::min(s.left, m.left), std::min(s.top, m.top), std::max(s.right, m.right),
                std::max(s.bottom, m.bottom)};
  e.store = std::make_unique<CBlockVCH>(u.right - u.left, u.bottom - u.top);
  CopyWhole(*e.store, channel, s.left - u.left, s.top - u.top);
  Combine(*e.store, *old->Store(), m.left - u.left, m.top - u.top, mode == kMaskAdd ? MaxByteOp : MulByteOp);
  if (mode == kMaskIntersect)
    e.store->FillOutside(TRect{m.left - u.left, m.top - u.top, m.right - u.left, m.bottom - u.top}, 0);
  e.store->Compact();
  e.offset = TPoint{-u.left, -u.top};
  return e;
}

// Tile for tile: committed alike, committed tiles' bytes alike (past the picture too), and the
// same fill where uncommitted.
void ExpectSameTiles(const CBlockVCH& a, const CBlockVCH& b, const std::string& what) {
  ASSERT_EQ(a.Width(), b.Width()) << what;
  ASSERT_EQ(a.Height(), b.Height()) << what;
  ASSERT_EQ(a.TileCount(), b.TileCount()) << what;
  for (int32_t i = 0; i < a.TileCount(); ++i) {
    STileInfo sa, sb;
    const STileInfo& ta = a.TileRecord(i, sa);
    const STileInfo& tb = b.TileRecord(i, sb);
    ASSERT_EQ(ta.committed != 0, tb.committed != 0) << what << " tile " << i;
    if (ta.committed) {
      ASSERT_EQ(std::memcmp(ta.block, tb.block, static_cast<size_t>(ta.byteSize())), 0) << what << " tile " << i;
    } else {
      ASSERT_EQ(ta.fill & 0xFFu, tb.fill & 0xFFu) << what << " tile " << i;
    }
  }
  EXPECT_EQ(a.CommittedBytes(), b.CommittedBytes()) << what;
}

TEST(MaskSparse, CombinesCommitOnlyPaintedTilesAndEndAsTheWholeStoreWays) {
  test::XorShiftRng rng(0x5BA5E);
  FakeCanvas canvas(300, 230);
  const SSize sizes[] = {{300, 230}, {256, 192}, {65, 129}, {1, 200}, {200, 1}, {64, 64}};
  for (int round = 0; round < 24; ++round) {
    for (int32_t mode = kMaskReplace; mode <= kMaskIntersect; ++mode) {
      const SSize sizeA = sizes[rng.Next() % 6];
      const SSize sizeB = sizes[rng.Next() % 6];
      const TPoint offA{static_cast<int32_t>(rng.Next() % 161) - 80, static_cast<int32_t>(rng.Next() % 161) - 80};
      const TPoint offB{static_cast<int32_t>(rng.Next() % 161) - 80, static_cast<int32_t>(rng.Next() % 161) - 80};
      const int kindA = round % 5 == 0 ? 1 : 2;
      const int kindB = round % 7 == 3 ? 0 : (round % 6 == 1 ? 1 : 2);
      const std::unique_ptr<TChannel> a = SparseChannel(rng, sizeA.width, sizeA.height, kindA);
      const std::unique_ptr<TChannel> b = SparseChannel(rng, sizeB.width, sizeB.height, kindB);
      const std::string what = "round " + std::to_string(round) + " mode " + std::to_string(mode);
      CMaskMngr masks(&canvas);
      std::unique_ptr<CMaskData> old;
      ASSERT_TRUE(masks.CombineChannel(0, *a, kMaskReplace, old, offA, sizeA)) << what;
      const Expected first = WholeStoreCombine(nullptr, *a, kMaskReplace, offA);
      ExpectSameTiles(*masks.GetMask(0)->Store(), *first.store, what + " first");
      if (round % 3 == 2) {
        // An inverted first mask: tiles of fill 255 meet the channel.
        ASSERT_TRUE(masks.InvertMask(0, old)) << what;
        old.reset();
      }
      const Expected e = WholeStoreCombine(masks.GetMask(0), *b, mode, offB);
      const std::unique_ptr<CMaskData> made = masks.CombineToNew(0, *b, mode, offB, sizeB);
      ASSERT_NE(made, nullptr) << what;
      ASSERT_TRUE(made->IsAllocated()) << what;
      ExpectSameTiles(*made->Store(), *e.store, what);
      EXPECT_EQ(made->offsetX, e.offset.x) << what;
      EXPECT_EQ(made->offsetY, e.offset.y) << what;
    }
  }
}

TEST(MaskSparse, ASmallSelectionOnALargeCanvasCommitsItsTilesOnly) {
  FakeCanvas canvas(4000, 3000);
  TChannel channel(4000, 3000);
  SRectWH rect{1500, 1000, 300, 200};
  channel.FillRect(rect, 255);
  CMaskMngr masks(&canvas);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks.CombineChannel(0, channel, kMaskReplace, old, TPoint{0, 0}, channel.Size()));
  // The rectangle's edge tiles hold bytes; the tiles within it are all 255 and held as fill.
  const CBlockVCH& store = *masks.GetMask(0)->Store();
  int32_t committed = 0;
  for (int32_t i = 0; i < store.TileCount(); ++i) committed += store.TileCommittedAt(i) ? 1 : 0;
  EXPECT_GT(committed, 0);
  EXPECT_LE(committed, 2 * (300 / 64 + 2) + 2 * (200 / 64 + 2));
  TRect bounds{};
  ASSERT_TRUE(masks.GetMask(0)->GetBounds(bounds));
  EXPECT_EQ(bounds.left, 1500);
  EXPECT_EQ(bounds.top, 1000);
  EXPECT_EQ(bounds.right, 1800);
  EXPECT_EQ(bounds.bottom, 1200);
}

TEST(MaskSparse, AChannelClearedByMappingPagesIsReadOnlyWhereWritten) {
  // A working channel: pages of its own, cleared by mapping, a few rows written across page
  // borders and tile borders, one of them back to 0 by a write. A row of tiles spans a quarter of
  // a megabyte of it, so that the page table is read for it.
  PageBlockScope pages;
  TChannel channel(4200, 300);
  ASSERT_TRUE(channel.IsValid());
  SetPageBlockLazyFills(channel.Bits(), true);
  channel.Fill(0);
  SRectWH spots[] = {{100, 90, 300, 40}, {4100, 200, 100, 100}, {700, 10, 5, 1}, {2040, 130, 20, 70}};
  for (SRectWH& spot : spots) channel.FillRect(spot, 180);
  SRectWH erased{700, 10, 5, 1};
  channel.FillRect(erased, 0);
  channel.GetPixelPtr(3000, 233)[0] = 7;
  ASSERT_TRUE(KnownPagesOf(channel, SRectWH{0, 64, 4200, 64}).Any());
  FakeCanvas canvas(4200, 300);
  for (int32_t mode = kMaskReplace; mode <= kMaskIntersect; ++mode) {
    CMaskMngr masks(&canvas);
    std::unique_ptr<CMaskData> old;
    TChannel first(4200, 300);
    SRectWH box{50, 60, 2900, 200};
    first.FillRect(box, 255);
    ASSERT_TRUE(masks.CombineChannel(0, first, kMaskReplace, old, TPoint{0, 0}, first.Size()));
    const Expected e = WholeStoreCombine(masks.GetMask(0), channel, mode, TPoint{-3, 5});
    const std::unique_ptr<CMaskData> made = masks.CombineToNew(0, channel, mode, TPoint{-3, 5}, channel.Size());
    ASSERT_NE(made, nullptr);
    ExpectSameTiles(*made->Store(), *e.store, "mode " + std::to_string(mode));
  }
}

std::vector<TPoint> Points(const CPointList& list) {
  std::vector<TPoint> points;
  for (int32_t b = 0; b < list.BlockCount(); ++b)
    for (int32_t i = 0; i < list.BlockPointCount(b); ++i) points.push_back(list.GetBlock(b)[i]);
  return points;
}

void ExpectSameOutline(const CAntPoints& a, const CAntPoints& b, const std::string& what) {
  const CPointList* la[4] = {&a.LeftEdges(), &a.RightEdges(), &a.TopEdges(), &a.BottomEdges()};
  const CPointList* lb[4] = {&b.LeftEdges(), &b.RightEdges(), &b.TopEdges(), &b.BottomEdges()};
  for (int k = 0; k < 4; ++k) {
    const std::vector<TPoint> pa = Points(*la[k]);
    const std::vector<TPoint> pb = Points(*lb[k]);
    ASSERT_EQ(pa.size(), pb.size()) << what << " list " << k;
    for (size_t i = 0; i < pa.size(); ++i) {
      ASSERT_EQ(pa[i].x, pb[i].x) << what << " list " << k << " point " << i;
      ASSERT_EQ(pa[i].y, pb[i].y) << what << " list " << k << " point " << i;
    }
  }
  EXPECT_EQ(a.Offset().x, b.Offset().x) << what;
  EXPECT_EQ(a.Offset().y, b.Offset().y) << what;
}

TEST(MaskSparse, OutlinesTracedFromTheStoreAreThoseOfTheWholeChannel) {
  test::XorShiftRng rng(0x0A715);
  const SSize canvases[] = {{300, 230}, {128, 64}, {77, 301}};
  for (int round = 0; round < 60; ++round) {
    const SSize cs = canvases[round % 3];
    FakeCanvas canvas(cs.width, cs.height);
    CMaskMngr masks(&canvas);
    const SSize size{1 + static_cast<int32_t>(rng.Next() % 330), 1 + static_cast<int32_t>(rng.Next() % 330)};
    // Offsets that put the store across every border of the canvas, or wholly off it.
    const TPoint offset{static_cast<int32_t>(rng.Next() % 701) - 400, static_cast<int32_t>(rng.Next() % 701) - 400};
    const int kind = round % 11 == 0 ? 1 : 2;
    const std::unique_ptr<TChannel> shape = SparseChannel(rng, size.width, size.height, kind);
    std::unique_ptr<CMaskData> old;
    const std::string what = "round " + std::to_string(round);
    if (!masks.CombineChannel(0, *shape, kMaskReplace, old, offset, size)) {
      // An empty shape still makes a store; nothing else refuses here.
      FAIL() << what;
    }
    if (round % 4 == 1) {
      ASSERT_TRUE(masks.InvertMask(0, old)) << what;  // uncommitted tiles of fill 255
      old.reset();
    }
    const CMaskData& mask = *masks.GetMask(0);
    // On the canvas: the store copied onto a canvas channel (zero fills skipped) and traced.
    {
      CAntPoints expected(&canvas, 0xCC);
      TChannel channel(cs.width, cs.height);
      const bool copied = mask.Store()->CopyAllToChannel(channel, -mask.offsetX, -mask.offsetY, true);
      const bool expectTraced = copied && expected.Trace(channel, false);
      if (!copied) expected.Clear();
      masks.ClearOutline();
      const int32_t before = masks.OutlineIndex();
      EXPECT_EQ(masks.RebuildOutline(cs, 0), expectTraced) << what;
      EXPECT_EQ(masks.OutlineIndex(), copied ? mask.index : before) << what;
      ExpectSameOutline(masks.Outline(), expected, what + " canvas");
    }
    // At the store: the whole store copied onto a channel of its size and traced.
    {
      CAntPoints expected(&canvas, 0xCC);
      TChannel channel(mask.Store()->Width(), mask.Store()->Height());
      ASSERT_TRUE(mask.Store()->CopyAllToChannel(channel, 0, 0, false)) << what;
      const bool expectTraced = expected.Trace(channel, false);
      expected.SetOffset(TPoint{-mask.offsetX, -mask.offsetY});
      EXPECT_EQ(masks.RebuildOutlineAtStore(0), expectTraced) << what;
      ExpectSameOutline(masks.Outline(), expected, what + " store");
    }
  }
}

TEST(MaskSparse, AppendedStoreTracesAddToTheLists) {
  FakeCanvas canvas(100, 80);
  TChannel shape(100, 80);
  SRectWH a{10, 10, 20, 15};
  shape.FillRect(a, 200);
  CMaskMngr masks(&canvas);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks.CombineChannel(0, shape, kMaskReplace, old, TPoint{0, 0}, shape.Size()));
  CAntPoints ours(&canvas, 0xCC);
  CAntPoints theirs(&canvas, 0xCC);
  ASSERT_TRUE(ours.TraceStore(*masks.GetMask(0)->Store(), 0, 0, 100, 80, false));
  ASSERT_TRUE(ours.TraceStore(*masks.GetMask(0)->Store(), 30, 5, 100, 80, true));
  ASSERT_TRUE(theirs.Trace(shape, false));
  TChannel moved(100, 80);
  SRectWH b{40, 15, 20, 15};
  moved.FillRect(b, 200);
  ASSERT_TRUE(theirs.Trace(moved, true));
  ExpectSameOutline(ours, theirs, "appended");
  // Nothing of the store on the picture, or an empty size: no points, false.
  EXPECT_FALSE(ours.TraceStore(*masks.GetMask(0)->Store(), 100, 0, 100, 80, false));
  EXPECT_FALSE(ours.HasPoints());
  EXPECT_FALSE(ours.TraceStore(*masks.GetMask(0)->Store(), 0, 0, 0, 80, false));
}

}  // namespace
}  // namespace mask_sparse
}  // namespace tf

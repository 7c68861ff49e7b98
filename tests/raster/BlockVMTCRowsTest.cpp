/*
 * Exercises a tiled pixel store, CBlockVMTC, against a flat image, TMTC, that serves as the model:
 * channel and bit rows, flips and quarter turns, visible bounds, scaled drawing, box sums,
 * scaling, alpha snapshots, and operations whose memory commits are refused. Most tests build a
 * Pair, apply the same operation to the store and the model, and compare them pixel by pixel with
 * Difference. Many tests then also check that no committed tile holds one uniform value and that
 * the content rectangles match a fresh rebuild. Each parameterised test runs twice, once per guard
 * mode, and several seed their random generators from that parameter so the two runs see different
 * content.
 */
#include "raster/BlockVMTCRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/AddressSpace.h"
#include "raster/BlockAverage.h"
#include "raster/BlockTileWrite.h"
#include "raster/ByteImage.h"
#include "raster/Composite.h"
#include "support/GuardModeTest.h"
#include "support/TestStores.h"

namespace tf {
namespace {

// Every test runs with plain reservations and in guard mode.
class BlockVMTCRowsTest : public test::GuardModeTest {
 protected:
  // Runs the base setup before preparing the composite tables, so every test body starts with both
  // done.
  void SetUp() override {
    GuardModeTest::SetUp();
    InitCompositeTables();
  }
};

// The boolean parameter gives each TEST_P two instances; GuardModeName supplies their names, and
// GetParam() later picks seeds per instance.
INSTANTIATE_TEST_SUITE_P(Modes, BlockVMTCRowsTest, ::testing::Bool(), test::GuardModeName("Guard", "Plain"));

// The tests rely on this fill having its three colour bytes at 0xFF and its alpha at 0, as the
// expectations of the channel-row and refused-read tests show.
constexpr uint32_t kWhite = CBlockVMTC::kDefaultFill;

// First difference between the store's picture and the model, or "".
std::string Difference(const CBlockVMTC& store, const TMTC& model) {
  // Size mismatch is reported before any copy, so the pixel loops below never index past either
  // image.
  if (store.Width() != model.Width() || store.Height() != model.Height()) return "sizes differ";
  TMTC picture(store.Width(), store.Height());
  // A marker value shows up as a difference wherever CopyAllToImage leaves a pixel unwritten.
  picture.FillAll(0xDEADBEEFu);
  // A failed copy is reported as such rather than compared against stale marker pixels.
  if (!store.CopyAllToImage(picture, 0, 0, 255, false)) return "copy failed";
  // Both the copied picture and the store's own GetPixel must match, so a fault in either read
  // path is caught; the first mismatch in row order is returned.
  for (int32_t y = 0; y < model.Height(); ++y)
    for (int32_t x = 0; x < model.Width(); ++x)
      if (picture.GetPixel(x, y) != model.GetPixel(x, y) || store.GetPixel(x, y) != model.GetPixel(x, y)) {
        char text[128];
        // 128 bytes hold two coordinates and two eight-digit hex values with room to spare; the
        // "store" value printed is the copied picture's pixel.
        std::snprintf(text, sizeof text, "(%d, %d): store %08X, model %08X", x, y, picture.GetPixel(x, y),
                      model.GetPixel(x, y));
        return text;
      }
  // The empty string means every pixel agrees; callers compare the result against "".
  return "";
}

// Blocks and single pixels of random values inside (0, 0, width, height).
void RandomContent(std::mt19937& rng, CBlockVMTC& store, TMTC& model, int32_t width = 0, int32_t height = 0) {
  // Zero means the whole store; callers pass a smaller size to keep the content in one corner so
  // other tiles stay uncommitted.
  if (width == 0) width = store.Width();
  if (height == 0) height = store.Height();
  // The palette includes kWhite, so some rectangles paint the fill value back over earlier
  // content.
  const uint32_t colours[] = {0xFF0000FFu, 0x80FF8000u, 0x00123456u, kWhite, 0xFFFFFFFFu};
  for (int i = 0; i < 6; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % width), y = static_cast<int32_t>(rng() % height);
    // Each side is 1 to 70 pixels, cut so the rectangle ends inside the area: with width 100, x 95
    // and a draw of 30, the width becomes min(30, 5) = 5.
    SRectWH r{x, y, std::min(static_cast<int32_t>(rng() % 70 + 1), width - x),
              std::min(static_cast<int32_t>(rng() % 70 + 1), height - y)};
    // The model's call gets its own rectangle, independent of whatever the store's call does with
    // r.
    SRectWH m = r;
    const uint32_t v = colours[rng() % 5];
    store.FillRect(r, v);
    model.FillRect(m, v);
  }
  // Full 32-bit random values vary alpha and colour bytes alike; a failed ASSERT here returns from
  // this helper only, not from the calling test.
  for (int i = 0; i < 150; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % width), y = static_cast<int32_t>(rng() % height);
    const uint32_t v = static_cast<uint32_t>(rng());
    ASSERT_TRUE(store.SetPixel(x, y, v));
    *model.Pixel(x, y) = v;
  }
}

// A store and its model, white and transparent.
struct Pair {
  CBlockVMTC store;
  TMTC model;
  // The model starts at the fill so it matches a store whose pixels have never been written.
  Pair(int32_t w, int32_t h) : store(w, h), model(w, h) { model.FillAll(kWhite); }
};

// Scans every tile; a committed tile whose 1024 pixels (32 by 32) all equal its first one counts
// as uniform, and tests expect operations to leave none.
bool AnyUniformCommittedTile(const CBlockVMTC& store) {
  for (int32_t i = 0; i < store.TileCount(); ++i) {
    const STileInfo& t = store.TileByIndex(i);
    // The && below reads the block only after checking that the tile is committed.
    const uint32_t* p = reinterpret_cast<const uint32_t*>(t.block);
    if (t.committed && std::all_of(p, p + 1024, [&](uint32_t v) { return v == p[0]; })) return true;
  }
  return false;
}

// The content rectangles equal a fresh rebuild.
void ExpectContentRectsCurrent(CBlockVMTC& store) {
  // Taken by value because UpdateContentRects rebuilds the list that the reference on the next
  // lines points at.
  const SRegionList before = store.ContentRects();
  store.UpdateContentRects();
  const SRegionList& after = store.ContentRects();
  // Counts are asserted first so the loop never indexes past the shorter list.
  ASSERT_EQ(before.count, after.count);
  for (int32_t i = 0; i < after.count; ++i) EXPECT_EQ(before.rects[i], after.rects[i]);
}

// ---------------------------------------------------------------------------------------------
// Rows

TEST_P(BlockVMTCRowsTest, ChannelRowAcrossATileBorder) {
  // 100 by 40 is four 32-pixel tiles across and two down.
  CBlockVMTC store(100, 40);
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Pixels 30 to 39 straddle the border at x 32, so tiles 0 and 1 are committed; channel 3 is the
  // alpha byte.
  EXPECT_EQ(store.WriteChannelRow(30, 0, 3, bytes, 10), 10);
  EXPECT_EQ(store.CommittedTileCount(), 2);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(store.GetPixel(30 + i, 0), (uint32_t{bytes[i]} << 24) | 0x00FFFFFFu);
  EXPECT_EQ(store.GetPixel(29, 0), kWhite);
  EXPECT_EQ(store.GetPixel(40, 0), kWhite);
  ExpectContentRectsCurrent(store);
  // Channels outside 0 to 3 are rejected for reading and writing; x 70 lies in tile 2, so the
  // unchanged count of 2 below shows nothing was committed either.
  for (int32_t channel : {4, -1, 100}) {
    EXPECT_EQ(store.WriteChannelRow(70, 0, channel, bytes, 10), 0);
    uint8_t out[10];
    EXPECT_EQ(store.ReadChannelRow(70, 0, channel, out, 10), 0);
  }
  EXPECT_EQ(store.CommittedTileCount(), 2);
  // Each channel lands in its own byte.
  for (int32_t channel = 0; channel < 4; ++channel) {
    // Channel k gets 0x11 times (k + 1), so 0x11, 0x22, 0x33, 0x44 land in bytes 0 to 3 and give
    // 0x44332211.
    const uint8_t v[1] = {static_cast<uint8_t>(0x11 * (channel + 1))};
    EXPECT_EQ(store.WriteChannelRow(50, 5, channel, v, 1), 1);
  }
  EXPECT_EQ(store.GetPixel(50, 5), 0x44332211u);
  uint8_t out[4];
  for (int32_t channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(store.ReadChannelRow(50, 5, channel, out, 1), 1);
    EXPECT_EQ(out[0], 0x11 * (channel + 1));
  }
}

TEST_P(BlockVMTCRowsTest, ChannelRowsAreClippedToThePicture) {
  struct Case {
    // x, y and count are the call's arguments; written is the expected return, firstPixel the
    // picture x of the first written pixel, and skip how many leading source bytes fall left of
    // the picture.
    int32_t x, y, count;
    int32_t written, firstPixel, skip;
  };
  // For example, x -7 with count 20 covers -7 to 12: 13 pixels from x 0, starting at source byte
  // 7; the extreme x values check that the end position does not overflow.
  const Case cases[] = {
      {0, 5, 100, 100, 0, 0},      {60, 5, 10, 10, 60, 0}, {-7, 5, 20, 13, 0, 7}, {90, 5, 50, 10, 90, 0},
      {-10, 5, 200, 100, 0, 10},   {-20, 5, 20, 0, 0, 0},  {100, 5, 5, 0, 0, 0},  {10, -1, 5, 0, 0, 0},
      {10, 40, 5, 0, 0, 0},        {10, 5, 0, 0, 0, 0},    {10, 5, -3, 0, 0, 0},  {INT32_MAX - 2, 5, 10, 0, 0, 0},
      {INT32_MIN, 5, 10, 0, 0, 0},
  };
  std::vector<uint8_t> bytes(256);
  // Each index holds a different value (modulo 256), so reading from the wrong offset shows as a
  // mismatch.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " count " << c.count);
    Pair p(100, 40);
    EXPECT_EQ(p.store.WriteChannelRow(c.x, c.y, 1, bytes.data(), c.count), c.written);
    for (int32_t i = 0; i < c.written; ++i) {
      uint32_t& px = *p.model.Pixel(c.firstPixel + i, c.y);
      // Channel 1 is bits 8 to 15; the model changes only that byte of the pixel.
      px = (px & 0xFFFF00FFu) | uint32_t{bytes[c.skip + i]} << 8;
    }
    EXPECT_EQ(Difference(p.store, p.model), "");
    if (c.written == 0) {
      // A call that writes nothing must not commit any tile.
      EXPECT_EQ(p.store.CommittedBytes(), 0);
    }
    // 0xEE marks bytes the read must not touch: those before skip and the one just past the last
    // written byte.
    std::vector<uint8_t> out(256, 0xEE);
    EXPECT_EQ(p.store.ReadChannelRow(c.x, c.y, 1, out.data(), c.count), c.written);
    // Read data lands at the same offset in the buffer as the source byte it came from, so the
    // skip applies to both directions.
    for (int32_t i = 0; i < c.written; ++i) EXPECT_EQ(out[c.skip + i], bytes[c.skip + i]);
    for (int32_t i = 0; i < c.skip; ++i) EXPECT_EQ(out[i], 0xEE);
    EXPECT_EQ(out[c.skip + c.written], 0xEE);
  }
}

TEST_P(BlockVMTCRowsTest, ReadChannelRowCommitsWhatItReads) {
  CBlockVMTC store(100, 40);
  uint8_t out[40];
  // Reading x 10 to 39 commits tiles 0 and 1 even though nothing is written; channel 0 of the fill
  // is 0xFF.
  EXPECT_EQ(store.ReadChannelRow(10, 3, 0, out, 30), 30);
  EXPECT_EQ(store.CommittedTileCount(), 2);
  EXPECT_TRUE(std::all_of(out, out + 30, [](uint8_t v) { return v == 0xFF; }));
  // The next read, x 64 to 93, needs only tile 2, so refusing one commit covers it; the read still
  // returns the full count, using the fill.
  RefuseNextCommits(1);
  EXPECT_EQ(store.ReadChannelRow(64, 3, 3, out, 30), 30);  // refused: the fill's alpha
  EXPECT_TRUE(std::all_of(out, out + 30, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(store.CommittedTileCount(), 2);
}

TEST_P(BlockVMTCRowsTest, BitRowsExpandHighBitFirst) {
  CBlockVMTC store(20, 3);
  // Sets alpha 0x40 on every pixel; a set bit clears the colour bytes and a clear bit makes them
  // 0xFF, and alpha is kept either way.
  ASSERT_TRUE(store.SetAlphaAll(0x40));
  const uint8_t one[1] = {0x80};
  EXPECT_EQ(store.WriteBitRow(0, 0, one, 1), 1);
  EXPECT_EQ(store.GetPixel(0, 0), 0x40000000u);
  for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(store.GetPixel(x, 0), 0x40FFFFFFu);
  EXPECT_EQ(store.GetPixel(8, 0), 0x40FFFFFFu);  // not written: the fill

  struct Case {
    int32_t x;
    std::vector<uint8_t> bits;
    int32_t used;
    // x is rounded down to a multiple of 8 before the bits are laid out, so firstPixel is that
    // rounded value.
    int32_t firstPixel;  // of the pattern's bit 0 (may be negative)
  };
  const Case cases[] = {
      {0, {0xA5, 0x0F, 0xF0}, 3, 0},
      {13, {0x81, 0xFF}, 2, 8},             // x rounded down to 8; the second byte lies past the width
      {0, {0x01, 0x02, 0x03, 0x04}, 3, 0},  // cut to ceil(20/8) = 3 bytes
      {-5, {0xFF, 0x55, 0x0F}, 2, -8},      // first byte lies left of the picture
      {-17, {0xFF, 0xFF}, 0, -24},
      {24, {0xFF}, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    Pair p(20, 3);
    ASSERT_TRUE(p.store.SetAlphaAll(0x80));
    SRectWH all{0, 0, 20, 3};
    p.model.SetAlphaRect(all, 0x80);
    EXPECT_EQ(p.store.WriteBitRow(c.x, 1, c.bits.data(), static_cast<int32_t>(c.bits.size())), c.used);
    for (size_t i = 0; i < c.bits.size() * 8; ++i) {
      const int32_t px = c.firstPixel + static_cast<int32_t>(i);
      if (px < 0 || px >= 20) continue;
      // Bit i of the pattern is in byte i / 8, counted from the high bit.
      const bool set = (c.bits[i / 8] >> (7 - i % 8)) & 1;
      *p.model.Pixel(px, 1) = set ? 0x80000000u : 0x80FFFFFFu;
    }
    EXPECT_EQ(Difference(p.store, p.model), "");
    // The overhang of the edge tile past the picture is never written.
    if (p.store.TileByIndex(0).committed) {
      for (int32_t x = 20; x < 32; ++x) EXPECT_EQ(p.store.GetPixel(x, 1), 0x80FFFFFFu);
    }
  }
  // Rows 3 and -1 lie outside the three-row picture, and a zero-byte row writes nothing; all three
  // return 0.
  EXPECT_EQ(store.WriteBitRow(0, 3, one, 1), 0);
  EXPECT_EQ(store.WriteBitRow(0, -1, one, 1), 0);
  EXPECT_EQ(store.WriteBitRow(0, 0, one, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Flips and turns

TEST_P(BlockVMTCRowsTest, FlipsMatchTheFlatRoutines) {
  // Each guard mode gets its own seed, so the two instances cover different content.
  std::mt19937 rng(GetParam() ? 3 : 4);
  using Flip = bool (CBlockVMTC::*)(SRectWH&);
  using FlatFlip = bool (TMTC::*)(SRectWH&);
  // Each entry pairs a store routine with the flat routine it must reproduce, called through
  // member pointers.
  const std::pair<Flip, FlatFlip> flips[] = {{&CBlockVMTC::FlipHorizontal, &TMTC::FlipHorizontal},
                                             {&CBlockVMTC::FlipVertical, &TMTC::FlipVertical},
                                             {&CBlockVMTC::Rotate180, &TMTC::Rotate180}};
  for (int round = 0; round < 12; ++round) {
    // Rounds cycle through the three flips, each used four times.
    const auto& flip = flips[round % 3];
    SCOPED_TRACE(testing::Message() << "round " << round);
    Pair p(150, 110);
    // Content stays in the left 100 columns of 150, so the flips move it into blank tiles on the
    // right.
    RandomContent(rng, p.store, p.model, 100, 110);
    // The first three rounds flip the whole picture; the rest use random rectangles that may start
    // up to 20 pixels outside and run past the edges.
    SRectWH r = round < 3
                    ? SRectWH{0, 0, 150, 110}
                    : SRectWH{static_cast<int32_t>(rng() % 170) - 20, static_cast<int32_t>(rng() % 130) - 20,
                              static_cast<int32_t>(rng() % 150), static_cast<int32_t>(rng() % 110)};
    SRectWH m = r;
    // Both routines may clip their rectangle; they must agree on success and, when they succeed,
    // on the clipped result.
    const bool a = (p.store.*flip.first)(r);
    const bool b = (p.model.*flip.second)(m);
    ASSERT_EQ(a, b);
    if (a) {
      EXPECT_EQ(r, m);
    }
    EXPECT_EQ(Difference(p.store, p.model), "");
    // A flip that leaves a committed tile holding one value fails this check.
    EXPECT_FALSE(AnyUniformCommittedTile(p.store));
    ExpectContentRectsCurrent(p.store);
  }
}

TEST_P(BlockVMTCRowsTest, MirroringHalfARedLayerReleasesUniformTiles) {
  // 128 by 64 is four tiles across and two down; the left half is tiles 0, 1, 4 and 5.
  CBlockVMTC store(128, 64);
  SRectWH left{0, 0, 64, 64};
  ASSERT_TRUE(store.FillRect(left, 0xFFFF0000u));
  // Painting the same red commits tile 0 while its contents stay uniform.
  ASSERT_TRUE(store.SetPixel(5, 5, 0xFFFF0000u));  // commits tile 0; still uniform
  SRectWH all{0, 0, 128, 64};
  ASSERT_TRUE(store.FlipHorizontal(all));
  EXPECT_EQ(store.GetPixel(0, 0), kWhite);
  EXPECT_EQ(store.GetPixel(127, 63), 0xFFFF0000u);
  // After the mirror every tile holds one value, so nothing stays committed, not even tile 0.
  EXPECT_EQ(store.CommittedBytes(), 0);
  ASSERT_EQ(store.ContentRects().count, 1);
  // TRect holds left, top, right and bottom, so this is the right half of the picture.
  EXPECT_EQ(store.ContentRects().rects[0], (TRect{64, 0, 128, 64}));
  SRectWH outside{200, 0, 10, 10};
  // A rectangle wholly outside the picture is refused.
  EXPECT_FALSE(store.FlipVertical(outside));
}

TEST_P(BlockVMTCRowsTest, FlipsLeaveEveryTileAsTheFlatCopyDid) {
  // Contents: random blocks and pixels; whole tiles of other uniform values (some committed,
  // uniform); blank; a corner of a store large enough to leave pages of its table untouched;
  // random pixels on every row but those of the first and last rows of tiles.
  enum Content { kRandom, kUniformTiles, kBlank, kCorner, kMiddleRows };
  struct Case {
    int32_t w, h;
    Content content;
  };
  const Case cases[] = {{150, 110, kRandom},     {97, 33, kRandom},       {64, 64, kRandom},
                        {1, 1, kRandom},         {33, 1, kRandom},        {1, 70, kRandom},
                        {200, 70, kUniformTiles}, {95, 129, kUniformTiles}, {130, 66, kBlank},
                        {700, 300, kCorner},     {64, 96, kUniformTiles}, {40, 128, kMiddleRows},
                        {70, 150, kMiddleRows}};
  // The same seed builds identical content in both stores; the flat model only serves
  // RandomContent and is discarded.
  auto build = [](CBlockVMTC& store, const Case& c, uint32_t seed) {
    std::mt19937 rng(seed);
    TMTC model(c.w, c.h);
    switch (c.content) {
      case kRandom: RandomContent(rng, store, model); break;
      case kCorner: RandomContent(rng, store, model, std::min(c.w, 90), std::min(c.h, 70)); break;
      case kBlank: break;
      case kMiddleRows:
        // Rows run from 32 up to the start of the last tile row: for height 150, (149 / 32) * 32 =
        // 128 gives rows 32 to 127, leaving the first and last tile rows blank.
        for (int32_t y = 32; y < (c.h - 1) / 32 * 32; ++y)
          for (int32_t x = 0; x < c.w; ++x) store.SetPixel(x, y, static_cast<uint32_t>(rng()));
        break;
      case kUniformTiles: {
        const uint32_t values[] = {0xFF102030u, kWhite, 0x00000000u, 0x80FF00FFu};
        for (int32_t y = 0; y < c.h; y += 32)
          for (int32_t x = 0; x < c.w; x += 32) {
            // About a third of the tiles stay blank; the rest get one of four values, and half of
            // those are also committed by a pixel of the same value.
            if (rng() % 3 == 0) continue;
            SRectWH r{x, y, 32, 32};
            const uint32_t v = values[rng() % 4];
            store.FillRect(r, v);
            if (rng() % 2 == 0) store.SetPixel(x, y, v);  // committed, still uniform
          }
        break;
      }
    }
  };
  // Counting rounds confirms that every case ran all 12 rounds.
  int checked = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // This generator only chooses rectangles; the content seed below is separate, so both stores
    // can be rebuilt identically.
    std::mt19937 rng(static_cast<uint32_t>(k) * 7 + (GetParam() ? 1 : 2));
    for (int round = 0; round < 12; ++round) {
      // Kind 0 is a horizontal flip, 1 a vertical flip and 2 a half turn, in the same order
      // FlatCopyMirror is given.
      const int kind = round % 3;
      SRectWH r{0, 0, c.w, c.h};
      if (round >= 3 && round < 6) {  // a tile-aligned part
        // Rounds 3 to 5 use a 64 by 32 rectangle at tile-aligned offsets of 0, 32 or 64 across and
        // 0 or 32 down.
        r = SRectWH{32 * static_cast<int32_t>(rng() % 3), 32 * static_cast<int32_t>(rng() % 2), 64, 32};
      } else if (round >= 6) {  // anywhere, partly outside too
        // Later rounds start up to 10 pixels before either edge and span 1 to one more than the
        // picture's size.
        r = SRectWH{static_cast<int32_t>(rng() % (c.w + 20)) - 10, static_cast<int32_t>(rng() % (c.h + 20)) - 10,
                    static_cast<int32_t>(rng() % (c.w + 1)) + 1, static_cast<int32_t>(rng() % (c.h + 1)) + 1};
      }
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " content " << c.content << " kind " << kind
                                      << " rect " << r.left << "," << r.top << " " << r.width << "x" << r.height);
      // A fresh pair of stores for every round, so earlier rounds cannot affect later ones.
      CBlockVMTC ours(c.w, c.h), reference(c.w, c.h);
      const uint32_t seed = static_cast<uint32_t>(k * 100 + round);
      build(ours, c, seed);
      build(reference, c, seed);
      SRectWH ra = r, rb = r;
      bool a = false;
      if (kind == 0) a = ours.FlipHorizontal(ra);
      if (kind == 1) a = ours.FlipVertical(ra);
      if (kind == 2) a = ours.Rotate180(ra);
      const bool b = test::FlatCopyMirror(reference, rb, kind);
      ASSERT_EQ(a, b);
      EXPECT_EQ(ra, rb);
      EXPECT_EQ(test::TileDifference(ours, reference), "");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 12 * static_cast<int>(std::size(cases)));
}

TEST_P(BlockVMTCRowsTest, QuarterTurnsIntoAFlatImage) {
  CBlockVMTC small(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) ASSERT_TRUE(small.SetPixel(x, y, 0xFF000000u | (y << 8) | x));
  TMTC turned(2, 3);
  // A right turn puts source (x, height - 1 - y)... equivalently turned(x, y) = small(y, 1 - x)
  // here: turned (0, 0) takes small (0, 1).
  small.RotateRightTo(turned);
  EXPECT_EQ(turned.GetPixel(0, 0), small.GetPixel(0, 1));
  EXPECT_EQ(turned.GetPixel(1, 0), small.GetPixel(0, 0));
  EXPECT_EQ(turned.GetPixel(0, 2), small.GetPixel(2, 1));
  // A left turn gives turned(x, y) = small(2 - y, x): turned (0, 0) takes small (2, 0).
  small.RotateLeftTo(turned);
  EXPECT_EQ(turned.GetPixel(0, 0), small.GetPixel(2, 0));
  EXPECT_EQ(turned.GetPixel(1, 2), small.GetPixel(0, 1));

  std::mt19937 rng(8);
  Pair p(70, 45);
  RandomContent(rng, p.store, p.model);
  for (bool clockwise : {true, false}) {
    TMTC image(45, 70);
    ASSERT_TRUE(RotateBlockTo(p.store, image, clockwise));
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 45; ++x)
        ASSERT_EQ(image.GetPixel(x, y), clockwise ? p.model.GetPixel(y, 44 - x) : p.model.GetPixel(69 - y, x));
  }
}

TEST_P(BlockVMTCRowsTest, QuarterTurnsRefuseAnImageOfAnotherSize) {
  CBlockVMTC store(30, 20);
  ASSERT_TRUE(store.SetPixel(1, 1, 0xFF00FF00u));
  // Only a 20 by 30 image fits the turned 30 by 20 store; every size here differs, including the
  // unturned size itself.
  for (SSize size : {SSize{30, 20}, SSize{21, 30}, SSize{20, 29}, SSize{10, 10}, SSize{200, 300}}) {
    TMTC image(size.width, size.height);
    image.FillAll(0x12345678u);
    EXPECT_FALSE(RotateBlockTo(store, image, true));
    // The routines without a result must also leave a wrongly sized image untouched, which the
    // loop below checks.
    store.RotateRightTo(image);
    store.RotateLeftTo(image);
    store.RotateTo(image, true);
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) ASSERT_EQ(image.GetPixel(x, y), 0x12345678u);
  }
  // A default-constructed image and an empty store are both refused.
  TMTC invalid;
  EXPECT_FALSE(RotateBlockTo(store, invalid, false));
  store.RotateLeftTo(invalid);
  CBlockVMTC empty;
  TMTC image(20, 30);
  EXPECT_FALSE(RotateBlockTo(empty, image, true));
}

TEST_P(BlockVMTCRowsTest, QuarterTurnsIntoAnotherStoreClampAtItsEdges) {
  std::mt19937 rng(21);
  Pair source(40, 70);
  RandomContent(rng, source.store, source.model);
  for (TPoint at : {TPoint{10, 5}, TPoint{-20, 30}, TPoint{90, -10}, TPoint{-200, -200}, TPoint{0, 0}}) {
    for (bool clockwise : {true, false}) {
      SCOPED_TRACE(testing::Message() << at.x << ", " << at.y << (clockwise ? " right" : " left"));
      Pair dest(100, 60);
      // The turned 70 by 40 picture is placed at at; pixels that fall outside the destination are
      // clamped onto its nearest edge.
      source.store.RotateToBlock(at, dest.store, clockwise);
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x) {
          // The model is written in row order, so where clamping maps several pixels to one edge
          // pixel the last in that order is expected; at (-200, -200) every pixel lands on (0, 0)
          // and the last is source row 39, column 69 of the turned picture.
          const int32_t dx = std::clamp(at.x + x, 0, 99), dy = std::clamp(at.y + y, 0, 59);
          *dest.model.Pixel(dx, dy) =
              clockwise ? source.model.GetPixel(y, 69 - x) : source.model.GetPixel(39 - y, x);
        }
      EXPECT_EQ(Difference(dest.store, dest.model), "");
      ExpectContentRectsCurrent(dest.store);
    }
  }
  // Turning a store into itself is refused.
  EXPECT_FALSE(RotateBlockToBlock(source.store, TPoint{0, 0}, source.store, true));
}

// ---------------------------------------------------------------------------------------------
// Visible bounds

TEST_P(BlockVMTCRowsTest, VisibleBoundsAreTilesWithAlpha) {
  CBlockVMTC store(100, 70);
  TRect bounds{1, 1, 1, 1};
  // With nothing visible the call returns false and leaves bounds as they were.
  EXPECT_FALSE(BlockVisibleBounds(store, bounds));
  EXPECT_EQ(bounds, (TRect{1, 1, 1, 1}));
  // Tile (1, 0) is committed by this pixel but holds no alpha, so it adds nothing to the bounds.
  ASSERT_TRUE(store.SetPixel(40, 10, 0x00000000u));  // committed, but transparent
  EXPECT_FALSE(TileHasAlpha(store, *store.GetTile(1, 0, false)));
  EXPECT_FALSE(BlockVisibleBounds(store, bounds));
  ASSERT_TRUE(store.SetPixel(99, 69, 0x01000000u));
  EXPECT_TRUE(TileHasAlpha(store, *store.GetTile(3, 2, false)));
  ASSERT_TRUE(BlockVisibleBounds(store, bounds));
  // Pixel (99, 69) is in tile (3, 2); bounds are whole tiles, so they extend past the 100 by 70
  // picture to 128 by 96.
  EXPECT_EQ(bounds, (TRect{96, 64, 128, 96}));
  SRectWH tile{0, 0, 32, 32};
  // Setting alpha on a whole uncommitted tile changes only its fill, yet the fill's alpha alone
  // makes the tile visible.
  ASSERT_TRUE(store.SetAlphaRect(tile, 3));  // whole uncommitted tile: fill only
  EXPECT_FALSE(store.TileByIndex(0).committed);
  ASSERT_TRUE(BlockVisibleBounds(store, bounds));
  EXPECT_EQ(bounds, (TRect{0, 0, 128, 96}));
}

// ---------------------------------------------------------------------------------------------
// Scaled output

TEST_P(BlockVMTCRowsTest, DrawScaledToAveragesBoxesOfClampedSamples) {
  std::mt19937 rng(31);
  Pair p(64, 64);
  RandomContent(rng, p.store, p.model);
  struct Case {
    int32_t imageW, imageH;
    SRectWH dest, source;
  };
  const Case cases[] = {
      {16, 16, {0, 0, 16, 16}, {0, 0, 64, 64}},      // 5x5 samples from (4x, 4y)
      {16, 16, {3, -2, 9, 40}, {0, 0, 64, 64}},      // part of the image
      {10, 7, {0, 0, 10, 7}, {-5, 20, 64, 60}},      // samples past the edges are clamped
      {200, 100, {0, 0, 200, 100}, {0, 0, 64, 64}},  // enlargement
      {5, 4, {0, 0, 5, 4}, {-30, -40, 130, 150}},    // boxes over every edge and corner at once
      {4, 3, {0, 0, 4, 3}, {-500, -300, 80, 90}},    // wholly above and left of the picture
      {3, 5, {0, 0, 3, 5}, {100, 90, 60, 70}},       // wholly below and right of it
      {2, 2, {0, 0, 2, 2}, {-40, 10, 200, 30}},      // wider than the picture on both sides
      {3, 3, {0, 0, 3, 3}, {-200, -300, 400, 700}},  // boxes with hundreds of rows above and below
      {2, 2, {0, 0, 2, 2}, {10, -500, 20, 100}},     // every row above the picture
      {2, 2, {0, 0, 2, 2}, {10, 200, 20, 100}},      // every row below the picture
  };
  for (const Case& c : cases) {
    TMTC image(c.imageW, c.imageH);
    image.FillAll(0xDEADBEEFu);
    ASSERT_TRUE(DrawBlockScaledTo(p.store, image, c.dest.left, c.dest.top, c.dest.width, c.dest.height,
                                  c.source.left, c.source.top, c.source.width, c.source.height));
    // Steps are in 1/1024 pixel and use the image size, not the destination rectangle: 64 * 1024 /
    // 16 = 4096 puts box x at 4x.
    const int64_t xStep = int64_t{c.source.width} * 1024 / c.imageW;
    const int64_t yStep = int64_t{c.source.height} * 1024 / c.imageH;
    // Each box spans bw + 1 by bh + 1 samples: 64 / 16 = 4 gives 5 by 5; an enlargement gives 0,
    // so one sample per pixel.
    const int32_t bw = c.source.width / c.imageW, bh = c.source.height / c.imageH;
    for (int32_t y = 0; y < c.imageH; ++y)
      for (int32_t x = 0; x < c.imageW; ++x) {
        if (!(x >= c.dest.left && x < c.dest.left + c.dest.width && y >= c.dest.top &&
              y < c.dest.top + c.dest.height)) {
          ASSERT_EQ(image.GetPixel(x, y), 0xDEADBEEFu);
          continue;
        }
        const int32_t ox = c.source.left + static_cast<int32_t>((xStep * x) >> 10);
        const int32_t oy = c.source.top + static_cast<int32_t>((yStep * y) >> 10);
        uint32_t sums[4] = {};
        for (int32_t j = 0; j <= bh; ++j)
          for (int32_t i = 0; i <= bw; ++i) {
            // Samples past the picture take the nearest edge pixel.
            const uint32_t s = p.model.GetPixelClamped(ox + i, oy + j);
            for (int k = 0; k < 4; ++k) sums[k] += (s >> (8 * k)) & 0xFF;
          }
        uint32_t expected = 0;
        // Each channel is averaged separately and rounded down.
        for (int k = 0; k < 4; ++k) expected |= (sums[k] / ((bw + 1) * (bh + 1))) << (8 * k);
        ASSERT_EQ(image.GetPixel(x, y), expected) << x << ", " << y;
      }
  }
  TMTC image(16, 16);
  image.FillAll(1);
  p.store.DrawScaledTo(image, 0, 0, 16, 16, 0, 0, 64, 64);
  EXPECT_NE(image.GetPixel(0, 0), 1u);
  // A destination starting at (20, 20) lies wholly outside the 16 by 16 image, so the call is
  // refused.
  EXPECT_FALSE(DrawBlockScaledTo(p.store, image, 20, 20, 5, 5, 0, 0, 64, 64));
}

// The box sums read committed tiles several pixels at a time: every width (below four, not a
// multiple of four, across tile borders), painted and blank tiles, and channels at 255 all over
// a whole tile give the sums pixel by pixel does.
TEST_P(BlockVMTCRowsTest, BoxSumsMatchPixelByPixelSums) {
  std::mt19937 rng(77);
  CBlockVMTC noise(100, 70);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 100; ++x) noise.SetPixel(x, y, static_cast<uint32_t>(rng()));
  SRectWH blank{32, 32, 32, 32};
  // Tile (1, 1) gets one value over its noise before the store is compacted.
  ASSERT_TRUE(noise.FillRect(blank, 0x80402010u));
  noise.Compact();
  CBlockVMTC full(96, 64);
  SRectWH all{0, 0, 96, 64};
  ASSERT_TRUE(full.FillRect(all, 0xFFFFFFFFu));
  // Only column 0 is set, so tiles (0, 0) and (0, 1) are committed while the other tiles keep the
  // 0xFFFFFFFF fill.
  for (int32_t y = 0; y < 64; ++y) full.SetPixel(0, y, 0xFFFFFFFFu);  // committed, every byte 255
  struct Box {
    const CBlockVMTC* store;
    int32_t x, y, width, height;
  };
  std::vector<Box> boxes;
  // Boxes of width 1 to 40 start at 29 - width / 3, so most cross the tile border at x 32, and
  // rows 27 to 35 cross the one at y 32.
  for (int32_t width = 1; width <= 40; ++width) boxes.push_back({&noise, 29 - width / 3, 27, width, 9});
  boxes.push_back({&noise, 0, 0, 100, 70});
  boxes.push_back({&noise, 30, 30, 40, 36});
  boxes.push_back({&full, 0, 0, 96, 64});
  boxes.push_back({&full, 32, 0, 32, 32});
  for (const Box& b : boxes) {
    SBoxSums<uint32_t> sums;
    AddBoxToSums(*b.store, b.x, b.x + b.width, b.y, b.y + b.height, sums);
    int64_t expected[4] = {};
    for (int32_t y = b.y; y < b.y + b.height; ++y)
      for (int32_t x = b.x; x < b.x + b.width; ++x)
        for (int k = 0; k < 4; ++k) expected[k] += (b.store->GetPixel(x, y) >> (8 * k)) & 0xFF;
    EXPECT_EQ(sums.b, expected[0]) << b.x << ", " << b.y << ", " << b.width << " x " << b.height;
    EXPECT_EQ(sums.g, expected[1]) << b.x << ", " << b.y << ", " << b.width << " x " << b.height;
    EXPECT_EQ(sums.r, expected[2]) << b.x << ", " << b.y << ", " << b.width << " x " << b.height;
    EXPECT_EQ(sums.a, expected[3]) << b.x << ", " << b.y << ", " << b.width << " x " << b.height;
  }
}

// The pixel sums over flat rows, eight pixels at a time where the processor allows: rows long
// and many enough that a 16-bit lane would pass 65535 unless flushed, every byte 255 and noise,
// and widths that leave a part of fewer than eight pixels.
TEST(BoxSums, PixelSumsOfLongRowsMatchPixelByPixelSums) {
  std::mt19937 rng(5);
  for (const bool saturated : {true, false}) {
    for (const int32_t cols : {8, 13, 600, 2048, 2051}) {
      for (const int32_t rows : {1, 7, 300}) {
        // Three pixels of padding end each row, so the sums must follow step and skip them.
        const int32_t step = cols + 3;
        std::vector<uint32_t> pixels(static_cast<size_t>(step) * rows);
        // Saturated rows put 255 in every byte, the case most likely to overflow a narrow running
        // sum.
        for (uint32_t& p : pixels) p = saturated ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
        SBoxSums<uint32_t> sums;
        AddPixelsToSums(pixels.data(), rows, cols, step, sums);
        int64_t expected[4] = {};
        for (int32_t y = 0; y < rows; ++y)
          for (int32_t x = 0; x < cols; ++x)
            for (int k = 0; k < 4; ++k)
              expected[k] += (pixels[static_cast<size_t>(y) * step + x] >> (8 * k)) & 0xFF;
        EXPECT_EQ(sums.b, expected[0]) << cols << " x " << rows;
        EXPECT_EQ(sums.g, expected[1]) << cols << " x " << rows;
        EXPECT_EQ(sums.r, expected[2]) << cols << " x " << rows;
        EXPECT_EQ(sums.a, expected[3]) << cols << " x " << rows;
      }
    }
  }
}

TEST_P(BlockVMTCRowsTest, ScaleToSamplesSixteenPointsAndCompacts) {
  CBlockVMTC small(2, 2), one(1, 1);
  ASSERT_TRUE(small.SetPixel(0, 0, 0x10101010u));
  ASSERT_TRUE(small.SetPixel(1, 0, 0x20202020u));
  ASSERT_TRUE(small.SetPixel(0, 1, 0x40404040u));
  ASSERT_TRUE(small.SetPixel(1, 1, 0x80808080u));
  small.ScaleTo(one);
  // Sixteen samples hit each of the four pixels four times: (16 + 32 + 64 + 128) * 4 / 16 = 60,
  // which is 0x3C.
  EXPECT_EQ(one.GetPixel(0, 0), 0x3C3C3C3Cu);  // (16 + 32 + 64 + 128) / 4, each counted 4 times
  // The one-pixel result is uniform, so no tile remains committed.
  EXPECT_EQ(one.CommittedBytes(), 0);

  std::mt19937 rng(12);
  Pair source(90, 75);
  RandomContent(rng, source.store, source.model, 60, 75);
  for (SSize size : {SSize{31, 17}, SSize{200, 130}, SSize{90, 75}}) {
    CBlockVMTC dest(size.width, size.height);
    ASSERT_TRUE(ScaleBlockTo(source.store, dest));
    TMTC expected(size.width, size.height);
    const int64_t xStep = 90 * 1024 / size.width, yStep = 75 * 1024 / size.height;
    // Each pixel averages a 4 by 4 grid of samples a quarter step apart: for width 31, xStep 2972
    // and qx 743 put sample j at (2972x + 743j) >> 10.
    const int64_t qx = (90 * 1024 / 4) / size.width, qy = (75 * 1024 / 4) / size.height;
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) {
        uint32_t sums[4] = {};
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) {
            const uint32_t s = source.model.GetPixelClamped(static_cast<int32_t>((xStep * x + qx * j) >> 10),
                                                            static_cast<int32_t>((yStep * y + qy * i) >> 10));
            for (int k = 0; k < 4; ++k) sums[k] += (s >> (8 * k)) & 0xFF;
          }
        uint32_t v = 0;
        // The sixteen channel sums are divided with rounding down, as the routine is expected to
        // do.
        for (int k = 0; k < 4; ++k) v |= (sums[k] / 16) << (8 * k);
        *expected.Pixel(x, y) = v;
      }
    EXPECT_EQ(Difference(dest, expected), "");
    EXPECT_FALSE(AnyUniformCommittedTile(dest));
    ExpectContentRectsCurrent(dest);
  }
  // Scaling a store into itself is refused.
  EXPECT_FALSE(ScaleBlockTo(source.store, source.store));
}

// ---------------------------------------------------------------------------------------------
// Alpha snapshots

TEST_P(BlockVMTCRowsTest, AlphaSnapshotsGrabPutAndSwap) {
  std::mt19937 rng(77);
  Pair p(100, 80);
  RandomContent(rng, p.store, p.model);
  SByteImage snap;
  SRectWH r{-10, 70, 50, 50};
  ASSERT_TRUE(ByteImageGrabAlpha(snap, p.store, r));
  // The rectangle is clipped to the 100 by 80 picture, and the snapshot takes the clipped size.
  EXPECT_EQ(r, (SRectWH{0, 70, 40, 10}));
  ASSERT_EQ(snap.width, 40);
  ASSERT_EQ(snap.height, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(*ByteImagePixel(snap, x, y), p.model.GetPixel(x, 70 + y) >> 24);
  SRectWH outside{100, 0, 5, 5};
  // A rectangle wholly outside the picture grabs nothing.
  EXPECT_FALSE(ByteImageGrabAlpha(snap, p.store, outside));

  // Put at an offset, clipped at the right edge; colours kept.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 40; ++x) *ByteImagePixel(snap, x, y) = static_cast<uint8_t>(x * 6 + y);
  // Only the left and top of the rectangle matter here; the snapshot's 40 columns from x 75 are
  // cut to 25 by the right edge.
  ASSERT_TRUE(ByteImagePutAlpha(snap, p.store, SRectWH{75, 5, 0, 0}));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 25; ++x) {
      uint32_t& px = *p.model.Pixel(75 + x, 5 + y);
      px = (px & 0x00FFFFFFu) | uint32_t{*ByteImagePixel(snap, x, y)} << 24;
    }
  EXPECT_EQ(Difference(p.store, p.model), "");
  EXPECT_FALSE(AnyUniformCommittedTile(p.store));
  // Placed at x 100 the snapshot lies wholly outside, and an unallocated image is refused.
  EXPECT_FALSE(ByteImagePutAlpha(snap, p.store, SRectWH{100, 0, 0, 0}));
  SByteImage none;
  EXPECT_FALSE(ByteImagePutAlpha(none, p.store, SRectWH{0, 0, 0, 0}));

  // Swapping twice restores both.
  SByteImage plane;
  ASSERT_TRUE(ByteImageAlloc(plane, 100, 80));
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) *ByteImagePixel(plane, x, y) = static_cast<uint8_t>((x / 40) * 100);
  std::vector<uint8_t> planeBefore(plane.data, plane.data + 8000);
  // A swap gives the plane the store's alpha and the store the plane's alpha, keeping the store's
  // colour bytes.
  ASSERT_TRUE(ByteImageSwapAlpha(plane, p.store));
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      ASSERT_EQ(*ByteImagePixel(plane, x, y), p.model.GetPixel(x, y) >> 24);
      ASSERT_EQ(p.store.GetPixel(x, y),
                (p.model.GetPixel(x, y) & 0x00FFFFFFu) | uint32_t{planeBefore[y * 100 + x]} << 24);
    }
  ASSERT_TRUE(ByteImageSwapAlpha(plane, p.store));
  EXPECT_EQ(Difference(p.store, p.model), "");
  EXPECT_TRUE(std::equal(planeBefore.begin(), planeBefore.end(), plane.data));
  ExpectContentRectsCurrent(p.store);
  // A 40 by 10 snapshot does not match the 100 by 80 store.
  EXPECT_FALSE(ByteImageSwapAlpha(snap, p.store));  // wrong size
  ByteImageFree(snap);
  ByteImageFree(plane);
}

// ---------------------------------------------------------------------------------------------
// Refused commits

TEST_P(BlockVMTCRowsTest, RefusedCommitLeavesTheStoreUnchanged) {
  struct Op {
    const char* name;
    std::function<bool(CBlockVMTC&, CBlockVMTC& other, SByteImage& plane)> run;
  };
  // Each needs tiles outside the committed corner of the store.
  const std::vector<Op> ops = {
      {"WriteChannelRow",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage&) {
         std::vector<uint8_t> b(200, 9);
         return s.WriteChannelRow(-3, 100, 2, b.data(), 200) != 0;
       }},
      {"WriteBitRow",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage&) {
         std::vector<uint8_t> b(20, 0x5A);
         return s.WriteBitRow(0, 100, b.data(), 20) != 0;
       }},
      {"FlipHorizontal",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage&) {
         SRectWH r{0, 0, 160, 120};
         return s.FlipHorizontal(r);
       }},
      {"FlipVertical",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage&) {
         SRectWH r{0, 0, 160, 120};
         return s.FlipVertical(r);
       }},
      {"Rotate180",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage&) {
         SRectWH r{10, 0, 150, 120};
         return s.Rotate180(r);
       }},
      {"RotateToBlock",
       [](CBlockVMTC& s, CBlockVMTC& o, SByteImage&) {
         return RotateBlockToBlock(o, TPoint{30, 20}, s, true);
       }},
      {"ScaleTo", [](CBlockVMTC& s, CBlockVMTC& o, SByteImage&) { return ScaleBlockTo(o, s); }},
      {"PutAlpha",
       [](CBlockVMTC& s, CBlockVMTC&, SByteImage& plane) {
         return ByteImagePutAlpha(plane, s, SRectWH{-20, -10, 0, 0});
       }},
      {"SwapAlpha", [](CBlockVMTC& s, CBlockVMTC&, SByteImage& plane) { return ByteImageSwapAlpha(plane, s); }},
  };
  for (const Op& op : ops) {
    for (int refusals = 1; refusals <= 3; ++refusals) {
      SCOPED_TRACE(testing::Message() << op.name << ", commit " << refusals << " refused");
      std::mt19937 rng(42);
      Pair p(160, 120);
      // Content stays in the top-left 60 by 60, tiles (0, 0) to (1, 1), so each operation must
      // commit further tiles.
      RandomContent(rng, p.store, p.model, 60, 60);
      CBlockVMTC other(70, 50);
      // Turned clockwise and placed at (30, 20), source (60, 40) of the 70 by 50 store goes to (30
      // + 49 - 40, 20 + 60) = (39, 80), a tile row past the corner.
      ASSERT_TRUE(other.SetPixel(60, 40, 0xFF00FF00u));  // lands outside the committed corner
      SByteImage plane;
      ASSERT_TRUE(ByteImageAlloc(plane, 160, 120));
      // Values i * 7 modulo 256 vary across the plane, so a partial swap or put would show.
      for (int32_t i = 0; i < 160 * 120; ++i) plane.data[i] = static_cast<uint8_t>(i * 7);
      const std::vector<uint8_t> planeBefore(plane.data, plane.data + 160 * 120);
      const int64_t committed = p.store.CommittedBytes();
      // Allows refusals - 1 further commits of 4096 bytes, one 32 by 32 tile of four-byte pixels,
      // so the first, second or third commit is refused.
      SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(refusals - 1) * 4096);
      const bool result = op.run(p.store, other, plane);
      // The budget is reset to 0 before any check runs.
      SetCommitBudget(0);
      if (refusals == 1) {
        // With the first commit refused the operation cannot do its work and must report failure.
        EXPECT_FALSE(result);
      }
      // Later refusals may still succeed; any failure must leave pixels, committed bytes, the
      // plane and the content rectangles as they were.
      if (!result) {
        EXPECT_EQ(Difference(p.store, p.model), "");
        EXPECT_EQ(p.store.CommittedBytes(), committed);
        EXPECT_TRUE(std::equal(planeBefore.begin(), planeBefore.end(), plane.data));
        ExpectContentRectsCurrent(p.store);
      }
      ByteImageFree(plane);
    }
  }
}

}  // namespace
}  // namespace tf

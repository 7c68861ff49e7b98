// The seed fill's row scan against the former point-by-point scan, kept here as the model:
// every byte of the channel, the overflow, the filled rectangle and the answer, over random
// pictures with transparent and half-transparent pixels, uncommitted tiles, tile edges,
// selection masks, sub-bounds, channels that already hold bytes and queues small enough to
// overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "paint/SeedFill.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/ColorMath.h"
#include "raster/FlatImage.h"
#include "support/TestRng.h"

namespace tf {
namespace {

// The former scan: every test through the member's IsFilled and Distance of a point.
template <class Base>
class CFormerScan : public Base {
 public:
  using Base::Base;
  // Pops seed points front first until the queue is empty or Overflow() reports true. Each point
  // that can still be taken grows into a span, first rightwards and then leftwards, within the
  // bounds. The span is noted, and one new seed per run of fillable pixels is pushed from the row
  // above and the row below. Every test goes through IsFilled and Distance of a single point.
  void Scan() override {
    const TRect b = this->bounds;
    const uint32_t t = this->threshold;
    // Tests the same condition as take but writes nothing, so pushRuns can find where runs begin
    // without marking them.
    auto fillable = [&](int32_t x, int32_t y) {
      return !this->Base::IsFilled(x, y) && this->Base::Distance(x, y) <= t;
    };
    // Pushes the first pixel of each maximal run of fillable pixels in row y between left and
    // right inclusive. For example, with fillable, fillable, blocked, fillable from x = 0 to 3, it
    // pushes (0, y) and (3, y).
    auto pushRuns = [&](int32_t y, int32_t left, int32_t right) {
      // Rows above the top or below the bottom of the bounds yield no seeds, so a span on the
      // first or last row of the bounds pushes only to one side.
      if (y < b.top || y >= b.bottom || left < b.left || left >= b.right) return;
      // A span never reaches past b.right - 1, but the clamp keeps the run test inside the bounds
      // whatever right it is handed.
      if (right > b.right - 1) right = b.right - 1;
      bool inRun = false;
      for (int32_t x = left; x <= right; ++x) {
        if (fillable(x, y)) {
          if (!inRun) {
            const SSeedPoint point{x, y};
            this->Push(&point);
            // inRun keeps a run to one push; it resets on the first unfillable pixel, so the next
            // run gets its own seed.
            inRun = true;
          }
        } else {
          inRun = false;
        }
      }
    };
    // Takes a pixel by writing its coverage, computed from its distance, into the target channel.
    // It answers false for a pixel already filled or farther than the threshold, and then writes
    // nothing.
    auto take = [&](int32_t x, int32_t y) {
      if (this->Base::IsFilled(x, y)) return false;
      const uint32_t d = this->Base::Distance(x, y);
      if (d > t) return false;
      *this->Target()->GetPixelPtr(x, y) = this->Coverage(d);
      return true;
    };
    SSeedPoint point{};
    // Overflow is checked before PopFront, so no further point leaves the queue once it is set,
    // even if points remain.
    while (!this->Overflow() && this->PopFront(&point)) {
      // A point pushed earlier may already lie inside a later span; take then refuses it and the
      // point is dropped.
      if (!take(point.x, point.y)) continue;
      int32_t right = point.x;
      while (right < b.right - 1 && take(right + 1, point.y)) ++right;
      int32_t left = point.x;
      while (b.left < left && take(left - 1, point.y)) --left;
      // The span is inclusive at both ends: a lone seed gives left == right == point.x.
      this->NoteSpan(left, right, point.y);
      // Pushing the row above before the row below fixes the order in which points leave the queue
      // through PopFront.
      pushRuns(point.y - 1, left, right);
      pushRuns(point.y + 1, left, right);
    }
  }
};

// A few nearby colours in blobs, with transparent and half-transparent ones among them.
void RandomPicture(TMTC& image, int32_t w, int32_t h, test::XorShiftRng& rng) {
  // The picture gets one random palette colour as background, then rectangles of others drawn over
  // it.
  image.Resize(w, h);
  // The top byte is alpha (the distance test below reads it as p >> 24); the palette mixes opaque,
  // clear and part-clear entries so every distance case is met.
  const uint32_t palette[8] = {0xFF204060u, 0xFF214162u, 0xFF808080u, 0xFF2A4A6Au,
                               0x00000000u, 0x80204060u, 0x05FFFFFFu, 0xFFE0E0E0u};
  image.FillAll(palette[rng.Next() % 8]);
  // Between 20 and 99 blobs, each 1 to 40 pixels wide and 1 to 12 high.
  const int blobs = 20 + static_cast<int>(rng.Next() % 80);
  for (int i = 0; i < blobs; ++i) {
    const int32_t x0 = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(w));
    const int32_t y0 = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(h));
    const int32_t rw = 1 + static_cast<int32_t>(rng.Next() % 40), rh = 1 + static_cast<int32_t>(rng.Next() % 12);
    const uint32_t c = palette[rng.Next() % 8];
    // One blob in three is speckled. XOR with a random value masked to 0x030303 changes the low
    // two bits of each colour byte; for example, 0xFF204060 ^ 0x010203 gives 0xFF214263. This puts
    // pixel distances close to, and on both sides of, small thresholds.
    const bool speckled = rng.Next() % 3 == 0;
    // Blobs are clipped at the right and bottom edges by the std::min bounds.
    for (int32_t y = y0; y < std::min(h, y0 + rh); ++y)
      for (int32_t x = x0; x < std::min(w, x0 + rw); ++x)
        *PixelAddr32(image.View(), x, y) = speckled ? (c ^ (rng.Next() & 0x030303u)) : c;
  }
}

// The picture as a store; some tiles left uncommitted with a fill of one of the picture's colours.
void StoreOf(const TMTC& image, CBlockVMTC& store, test::XorShiftRng& rng) {
  store.Create(image.Width(), image.Height());
  // Tiles are 32 x 32, and the last column or row is narrower. With width 70 the columns are 32,
  // 32 and 6 wide.
  for (int32_t row = 0; row < store.TilesDown(); ++row)
    for (int32_t column = 0; column < store.TilesAcross(); ++column) {
      SRectWH tile{column * 32, row * 32, std::min(32, image.Width() - column * 32),
                   std::min(32, image.Height() - row * 32)};
      // In one tile in four the store holds only the colour of the tile's top-left image pixel,
      // not the image's pixels. The store members and the flat members therefore fill different
      // pictures, each checked against its own model.
      if (rng.Next() % 4 == 0) {
        SRectWH r = tile;
        store.FillRect(r, image.GetPixel(tile.left, tile.top));  // a whole tile: stays a fill
        continue;
      }
      for (int32_t y = tile.top; y < tile.top + tile.height; ++y)
        for (int32_t x = tile.left; x < tile.left + tile.width; ++x) store.SetPixel(x, y, image.GetPixel(x, y));
    }
}

// One randomly drawn fill problem, shared by every member in a round.
struct SCase {
  TRect bounds;
  TPoint seed;
  // Sixty-four bits so that thresholds past the 32-bit range, up to INT64_MAX, can be passed to
  // Fill.
  int64_t threshold;
  // Queue capacity handed to each member's constructor; the small values make the queue overflow.
  int32_t capacity;
  uint8_t antiAlias;
  bool prefilled;
};

// Half the cases fill the whole picture, the other half a sub-rectangle that is never empty. With
// w = 70, l is drawn from 0 to 34 and right from l + 1 to 70. std::max(1, w / 2) keeps the modulus
// nonzero for a picture one pixel wide.
SCase RandomCase(int32_t w, int32_t h, test::XorShiftRng& rng) {
  SCase c{};
  if (rng.Next() % 2 == 0) {
    c.bounds = TRect{0, 0, w, h};
  } else {
    const int32_t l = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(std::max(1, w / 2)));
    const int32_t t = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(std::max(1, h / 2)));
    c.bounds = TRect{l, t, l + 1 + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(w - l)),
                     t + 1 + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(h - t))};
  }
  // The seed is drawn inside the bounds, so every fill starts from a pixel it may take.
  c.seed = TPoint{
      c.bounds.left + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(c.bounds.right - c.bounds.left)),
      c.bounds.top + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(c.bounds.bottom - c.bounds.top))};
  const int64_t thresholds[6] = {0, 1, 18, 72, 3200, 0x40000};
  c.threshold = thresholds[rng.Next() % 6];
  // Capacities 3, 12 and 60 are small enough to overflow on these pictures; kSeedFillCapacity is
  // the normal size.
  const int32_t capacities[4] = {3, 12, 60, kSeedFillCapacity};
  c.capacity = capacities[rng.Next() % 4];
  // Anti-aliasing is on in one case in four, prefilled channels in one in three.
  c.antiAlias = rng.Next() % 4 == 0 ? 1 : 0;
  c.prefilled = rng.Next() % 3 == 0;
  return c;
}

// Some bytes of the channel written before the fill (lines of nonzero bytes).
void Prefill(TChannel& channel, test::XorShiftRng& rng) {
  // Writes 12 horizontal lines of the value 7, each 1 to 30 bytes long and clipped at the
  // channel's right edge. The fill then meets bytes it did not write.
  for (int i = 0; i < 12; ++i) {
    const int32_t y = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(channel.Height()));
    const int32_t x0 = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(channel.Width()));
    const int32_t n = 1 + static_cast<int32_t>(rng.Next() % 30);
    for (int32_t x = x0; x < std::min(channel.Width(), x0 + n); ++x) *channel.GetPixelPtr(x, y) = 7;
  }
}

// Flattens the channel row by row so two channels compare with one vector equality.
std::vector<uint8_t> Bytes(const TChannel& channel) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < channel.Height(); ++y)
    for (int32_t x = 0; x < channel.Width(); ++x) out.push_back(channel.GetPixel(x, y));
  return out;
}

// Runs the member and its former-scan twin on the same case and compares everything.
// Answers whether the model overflowed.
template <class Fill, class Make>
bool ExpectSameAsFormer(const SCase& c, int32_t w, int32_t h, uint64_t prefillSeed, Make make, const char* what,
                        size_t spanRecordLimit = CSeedFillCore::kSpanRecordLimit) {
  TChannel now(w, h), former(w, h);
  if (c.prefilled) {
    // Two generators from the same seed give both channels identical prefilled bytes.
    test::XorShiftRng a(prefillSeed), b(prefillSeed);
    Prefill(now, a);
    Prefill(former, b);
  }
  // make is a templated lambda called with an explicit type, so the member and its CFormerScan
  // twin are built from the same arguments.
  auto fill = make.template operator()<Fill>(now);
  auto model = make.template operator()<CFormerScan<Fill>>(former);
  fill->antiAlias = model->antiAlias = c.antiAlias;
  // The span record limit is set only on the member under test; the model is left as constructed.
  fill->spanRecordLimit = spanRecordLimit;
  const bool answer = fill->Fill(c.seed, c.threshold);
  const bool expected = model->Fill(c.seed, c.threshold);
  // On failure the trace prints the member and the whole case, so a mismatch can be reproduced.
  SCOPED_TRACE(::testing::Message() << what << " seed " << c.seed.x << "," << c.seed.y << " threshold "
                                    << c.threshold << " capacity " << c.capacity << " span record "
                                    << spanRecordLimit << " bounds " << c.bounds.left
                                    << "," << c.bounds.top << "-" << c.bounds.right << "," << c.bounds.bottom);
  // The answer, the overflow flag, the four edges of the filled rectangle and every channel byte
  // must all match.
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(fill->Overflow(), model->Overflow());
  EXPECT_EQ(fill->FilledBounds().left, model->FilledBounds().left);
  EXPECT_EQ(fill->FilledBounds().top, model->FilledBounds().top);
  EXPECT_EQ(fill->FilledBounds().right, model->FilledBounds().right);
  EXPECT_EQ(fill->FilledBounds().bottom, model->FilledBounds().bottom);
  EXPECT_TRUE(Bytes(now) == Bytes(former));
  // Returns the model's flag, which callers add up as 0 or 1 to check that overflow really
  // happened.
  return model->Overflow();
}

TEST(SeedFillScan, EveryMemberWritesTheSameBytesAsThePointByPointScan) {
  test::XorShiftRng rng(0x5EEDF111u);
  // The 1 x 40 and 40 x 1 pictures give spans of a single pixel and a single row.
  const int32_t sizes[][2] = {{70, 45}, {97, 66}, {33, 129}, {128, 64}, {1, 40}, {40, 1}};
  int overflows = 0;
  for (int round = 0; round < 90; ++round) {
    const int32_t w = sizes[round % 6][0], h = sizes[round % 6][1];
    TMTC image;
    RandomPicture(image, w, h, rng);
    CBlockVMTC store;
    StoreOf(image, store, rng);
    // The mask: random values with zeros, offset, sometimes smaller than the picture.
    const int32_t mw = w + static_cast<int32_t>(rng.Next() % 70) - 30,
                  mh = h + static_cast<int32_t>(rng.Next() % 70) - 30;
    // Mask sizes run from 30 below to 39 above the picture, clamped to at least 1. With w = 40 and
    // a draw of 5 the mask is 15 wide.
    CBlockVCH mask(std::max(1, mw), std::max(1, mh));
    // Each offset component lies in -4 to 4.
    const TPoint maskOffset{static_cast<int32_t>(rng.Next() % 9) - 4, static_cast<int32_t>(rng.Next() % 9) - 4};
    for (int i = 0; i < 30; ++i) {
      SRectWH r{static_cast<int32_t>(rng.Next() % 100), static_cast<int32_t>(rng.Next() % 100),
                1 + static_cast<int32_t>(rng.Next() % 70), 1 + static_cast<int32_t>(rng.Next() % 70)};
      // One rectangle in three is cleared to 0; the others get a value from 1 to 255.
      mask.FillRect(r, static_cast<uint8_t>(rng.Next() % 3 == 0 ? 0 : 1 + rng.Next() % 255));
    }
    const SCase c = RandomCase(w, h, rng);
    // Drawn once per round, so all seven members start from the same prefilled bytes as well as
    // the same case.
    const uint64_t prefillSeed = rng.Next();
    overflows += ExpectSameAsFormer<CSeedFill>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); }, "store");
    overflows += ExpectSameAsFormer<CSeedFillWithAlpha>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); },
        "store, alpha");
    overflows += ExpectSameAsFormer<CSeedFillWithMask>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) {
          return std::make_unique<F>(&mask, maskOffset, c.capacity, c.bounds, &ch, &store);
        },
        "store, mask");
    overflows += ExpectSameAsFormer<CSeedFillTC>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &image); }, "flat");
    overflows += ExpectSameAsFormer<CSeedFillTCWithAlpha>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &image); },
        "flat, alpha");
    overflows += ExpectSameAsFormer<CSeedFillTCWithMask>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) {
          return std::make_unique<F>(&mask, maskOffset, c.capacity, c.bounds, &ch, &image);
        },
        "flat, mask");
    overflows += ExpectSameAsFormer<CSeedFillWithMask>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) {
          // The mask member built with nullptr in place of a mask.
          return std::make_unique<F>(nullptr, maskOffset, c.capacity, c.bounds, &ch, &store);
        },
        "store, no mask");
  }
  // Seven members times 90 rounds; more than 20 overflows shows the small capacities were reached.
  EXPECT_GT(overflows, 20);  // the small queues overflowed in some cases
}

// The runs are written as 255 and given their coverage only when the queue overflows; past the
// record's limit they get it as they are written. Every member, every limit from none recorded
// to all, the AVX2 and the baseline builds of the distances, against the point-by-point scan.
TEST(SeedFillScan, RunsWrittenAheadOfTheirCoverageEndTheSameWhateverTheRecordHolds) {
  test::XorShiftRng rng(0xC0FE5EEDu);
  const int32_t sizes[][2] = {{70, 45}, {97, 66}, {33, 129}, {64, 64}, {1, 40}, {40, 1}};
  // Limits from 0, recording no run, up to kSpanRecordLimit.
  const size_t limits[] = {0, 1, 7, 60, CSeedFillCore::kSpanRecordLimit};
  int overflows = 0;
  for (int round = 0; round < 120; ++round) {
    const int32_t w = sizes[round % 6][0], h = sizes[round % 6][1];
    // Odd rounds force the baseline build of the distances and even rounds use the default one.
    SeedFillForceBaseline(round % 2 == 1);
    TMTC image;
    RandomPicture(image, w, h, rng);
    CBlockVMTC store;
    StoreOf(image, store, rng);
    // Same size as the picture, read with a zero offset.
    CBlockVCH mask(w, h);
    for (int i = 0; i < 20; ++i) {
      SRectWH r{static_cast<int32_t>(rng.Next() % 100), static_cast<int32_t>(rng.Next() % 100),
                1 + static_cast<int32_t>(rng.Next() % 50), 1 + static_cast<int32_t>(rng.Next() % 50)};
      mask.FillRect(r, static_cast<uint8_t>(rng.Next() % 3 == 0 ? 0 : 1 + rng.Next() % 255));
    }
    SCase c = RandomCase(w, h, rng);
    if (rng.Next() % 2 == 0) {  // overflows often: the recorded runs are given their coverage
      c.capacity = 3;
    }
    // The limit is drawn per round and shared by all six members.
    const size_t limit = limits[rng.Next() % 5];
    const uint64_t prefillSeed = rng.Next();
    const TPoint noOffset{0, 0};
    overflows += ExpectSameAsFormer<CSeedFill>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); }, "store",
        limit);
    overflows += ExpectSameAsFormer<CSeedFillWithAlpha>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); },
        "store, alpha", limit);
    overflows += ExpectSameAsFormer<CSeedFillWithMask>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(&mask, noOffset, c.capacity, c.bounds, &ch, &store); },
        "store, mask", limit);
    overflows += ExpectSameAsFormer<CSeedFillTC>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &image); }, "flat",
        limit);
    overflows += ExpectSameAsFormer<CSeedFillTCWithAlpha>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &image); },
        "flat, alpha", limit);
    overflows += ExpectSameAsFormer<CSeedFillTCWithMask>(
        c, w, h, prefillSeed,
        [&]<class F>(TChannel& ch) { return std::make_unique<F>(&mask, noOffset, c.capacity, c.bounds, &ch, &image); },
        "flat, mask", limit);
  }
  // Restores the default build so the forced baseline does not carry into later tests.
  SeedFillForceBaseline(false);
  EXPECT_GT(overflows, 10);
}

// Larger pictures over many tiles, bounds off the tile grid, a selection, and the extreme
// thresholds (1, the largest signed one, and every distance): each row's pixels are judged once
// and the judgement kept for the later scans of that row, in both builds.
TEST(SeedFillScan, RowsJudgedOnceGiveTheSameBytesAtTheExtremeThresholds) {
  test::XorShiftRng rng(0x0DD5EEDu);
  // 1, the largest 32-bit signed value, INT64_MAX and 72, one per round in turn.
  const int64_t thresholds[] = {1, 0x7FFFFFFF, INT64_MAX, 72};
  for (int round = 0; round < 24; ++round) {
    SeedFillForceBaseline(round % 2 == 1);
    // 150 to 209 by 90 to 139 pixels, covering at least 5 x 3 tiles.
    const int32_t w = 150 + static_cast<int32_t>(rng.Next() % 60), h = 90 + static_cast<int32_t>(rng.Next() % 50);
    TMTC image;
    RandomPicture(image, w, h, rng);
    CBlockVMTC store;
    StoreOf(image, store, rng);
    CBlockVCH mask(w, h);
    SRectWH all{0, 0, w, h};
    // The mask starts fully set; ten rectangles of 0 then cut holes that stop the fill.
    mask.FillRect(all, 255);
    for (int i = 0; i < 10; ++i) {
      SRectWH r{static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(w)),
                static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(h)),
                1 + static_cast<int32_t>(rng.Next() % 40), 1 + static_cast<int32_t>(rng.Next() % 40)};
      mask.FillRect(r, 0);
    }
    SCase c{};
    // Every third round uses the whole picture. Otherwise the left edge is 5 + round, for example
    // 9 in round 4, off the 32-pixel tile grid.
    c.bounds = round % 3 == 0 ? TRect{0, 0, w, h} : TRect{5 + round, 3, w - 7, h - 1 - round % 5};
    c.seed = TPoint{
        c.bounds.left + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(c.bounds.right - c.bounds.left)),
        c.bounds.top + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(c.bounds.bottom - c.bounds.top))};
    c.threshold = thresholds[round % 4];
    // The full capacity keeps these large fills from ending in an overflow.
    c.capacity = kSeedFillCapacity;
    const TPoint noOffset{0, 0};
    // c was zero-initialised, so prefilled is false and the seed 0 is never used; the answers are
    // not counted.
    ExpectSameAsFormer<CSeedFillWithAlpha>(
        c, w, h, 0, [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); },
        "store, alpha");
    ExpectSameAsFormer<CSeedFill>(
        c, w, h, 0, [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &store); },
        "store");
    ExpectSameAsFormer<CSeedFillWithMask>(
        c, w, h, 0,
        [&]<class F>(TChannel& ch) {
          return std::make_unique<F>(&mask, noOffset, c.capacity, c.bounds, &ch, &store);
        },
        "store, mask");
    ExpectSameAsFormer<CSeedFillTCWithAlpha>(
        c, w, h, 0, [&]<class F>(TChannel& ch) { return std::make_unique<F>(c.capacity, c.bounds, &ch, &image); },
        "flat, alpha");
    ExpectSameAsFormer<CSeedFillTCWithMask>(
        c, w, h, 0,
        [&]<class F>(TChannel& ch) {
          return std::make_unique<F>(&mask, noOffset, c.capacity, c.bounds, &ch, &image);
        },
        "flat, mask");
  }
  SeedFillForceBaseline(false);
}

// The one-pass distance tests against the distances pixel by pixel: every chunk length, both
// builds, thresholds at and around the distances met, opaque, clear and half-clear pixels.
TEST(SeedFillScan, WithinBitsAgreeWithThePixelDistancesInBothBuilds) {
  test::XorShiftRng rng(0xB175u);
  for (int round = 0; round < 400; ++round) {
    SeedFillForceBaseline(round % 2 == 1);
    // Only the first n entries are used.
    uint32_t pixels[kSeedFillChunk];
    const int32_t n = 1 + static_cast<int32_t>(rng.Next() % kSeedFillChunk);
    // One round in three makes every pixel opaque. Otherwise half the pixels are made opaque, one
    // in six fully clear, and the rest keep a random alpha.
    const bool allOpaque = rng.Next() % 3 == 0;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t p = rng.Next();
      const uint32_t pick = rng.Next() % 6;
      if (allOpaque || pick < 3) p |= 0xFF000000u;
      else if (pick == 3) p &= 0x00FFFFFFu;
      pixels[i] = p;
    }
    const uint32_t seed = rng.Next() & 0x00FFFFFFu;
    // Part-clear pixels are judged over white or over black.
    const uint32_t background = rng.Next() % 2 == 0 ? 0xFFFFFFu : 0u;
    const bool transparentSeed = rng.Next() % 4 == 0;
    uint32_t plain[kSeedFillChunk], alpha[kSeedFillChunk];
    // Builds the expected distances one pixel at a time from ColorDistanceSq and BlendColor.
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t p = pixels[i];
      plain[i] = static_cast<uint32_t>(ColorDistanceSq(&seed, &p));
      const uint32_t a = p >> 24;
      // With a transparent seed only alpha counts: a = 10 gives 200, and an opaque pixel 255 * 255
      // * 2 = 130050.
      if (transparentSeed) {
        alpha[i] = a * a * 2;
      } else if (a == 255) {
        alpha[i] = plain[i];
      } else if (a == 0) {
        alpha[i] = kSeedFillTransparentDistance;
      } else {
        // A part-clear pixel is blended over the background at its own alpha and then measured
        // like an opaque one.
        uint32_t over = background;
        BlendColor(&over, p, static_cast<int32_t>(a));
        alpha[i] = static_cast<uint32_t>(ColorDistanceSq(&seed, &over));
      }
    }
    // The thresholds are 0, 1, a distance that actually occurs in each table (hitting the equal
    // case), and large values up to 0xFFFFFFFF.
    const uint32_t picks[] = {0, 1, plain[rng.Next() % static_cast<uint32_t>(n)],
                              alpha[rng.Next() % static_cast<uint32_t>(n)], 0x30000, 0x7FFFFFFFu, 0x80000000u,
                              0xFFFFFFFFu};
    for (uint32_t t : picks) {
      uint64_t wantPlain = 0, wantAlpha = 0;
      for (int32_t i = 0; i < n; ++i) {
        // Bit i is set when pixel i is within t, matching the bit layout expected from the
        // one-pass functions.
        wantPlain |= uint64_t{plain[i] <= t} << i;
        wantAlpha |= uint64_t{alpha[i] <= t} << i;
      }
      // ASSERT stops at the first mismatch and reports the round, length and threshold.
      ASSERT_EQ(SeedFillPlainWithin(seed, pixels, n, t), wantPlain) << "round " << round << " n " << n << " t " << t;
      ASSERT_EQ(SeedFillAlphaWithin(seed, background, transparentSeed, pixels, n, t), wantAlpha)
          << "round " << round << " n " << n << " t " << t;
    }
  }
  // Restores the default build.
  SeedFillForceBaseline(false);
}

}  // namespace
}  // namespace tf

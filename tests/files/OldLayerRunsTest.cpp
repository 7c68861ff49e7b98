// The first version's layer runs decoded band by band straight into the layer's store give the
// store that decoding into a flat picture and copying it in gave: every pixel, every tile's
// committed state and fill, over seeded random runs, cut data and edge sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/OldDocument.h"
#include "platform/AddressSpace.h"
#include "raster/BlockVMTC.h"
#include "raster/BlockVMTCRows.h"
#include "raster/FlatImage.h"

namespace tf {
namespace {

// The reader as it was: the runs into a flat picture (cleared first, rows bottom-up), then the
// picture copied into the store whole.
void ReferenceDecode(const std::vector<uint8_t>& data, CBlockVMTC& store) {
  TMTC picture(store.Width(), store.Height());
  ASSERT_TRUE(picture.IsValid());
  std::memset(picture.Bits(), 0, static_cast<size_t>(picture.GetImageSize()));
  const int32_t width = picture.Width();
  int32_t row = picture.Height() - 1;
  int32_t x = 0;
  uint32_t* line = picture.Pixel(0, row);
  auto put = [&](uint32_t colour) {
    line[x] = colour;
    if (++x == width) {
      x = 0;
      if (--row < 0) return false;
      line = picture.Pixel(0, row);
    }
    return true;
  };
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  auto colourAt = [](const uint8_t* c) { return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | uint32_t{c[2]}; };
  bool going = true;
  while (going && p < end) {
    const uint8_t b = *p++;
    if (b < 125) {
      if (end - p < 3) break;
      const uint32_t colour = colourAt(p);
      p += 3;
      for (int32_t i = 0; i < b && going; ++i) going = put(colour);
    } else {
      for (int32_t i = 0; i < 255 - b && going; ++i) {
        if (end - p < 3) {
          going = false;
          break;
        }
        const uint32_t colour = colourAt(p);
        p += 3;
        going = put(colour);
      }
    }
  }
  store.CopyAllFromImage(picture, 0, 0, 255);
}

// Seeded runs: repeats (some of length 0), literals, flat stretches that compact into fills.
std::vector<uint8_t> RandomRuns(uint64_t seed, int64_t pixels, bool flat) {
  std::vector<uint8_t> b;
  uint64_t r = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&r] {
    r ^= r << 13, r ^= r >> 7, r ^= r << 17;
    return r;
  };
  int64_t written = 0;
  while (written < pixels) {
    const uint64_t v = next();
    if (flat || v % 4 != 0) {
      const uint8_t n = static_cast<uint8_t>(flat ? 124 : v % 125);
      b.push_back(n);
      const uint8_t c = flat ? static_cast<uint8_t>(written / 5000) : static_cast<uint8_t>(v >> 8);
      b.insert(b.end(), {c, static_cast<uint8_t>(flat ? 0 : v >> 16), static_cast<uint8_t>(flat ? 0 : v >> 24)});
      written += n;
    } else {
      const uint8_t n = static_cast<uint8_t>(1 + (v >> 8) % 130);
      b.push_back(static_cast<uint8_t>(255 - n));
      for (int32_t i = 0; i < n; ++i) {
        const uint64_t w = next();
        b.insert(b.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16)});
      }
      written += n;
    }
  }
  return b;
}

void ExpectSameStores(const CBlockVMTC& expected, const CBlockVMTC& got) {
  ASSERT_EQ(expected.TileCount(), got.TileCount());
  for (int32_t i = 0; i < expected.TileCount(); ++i) {
    ASSERT_EQ(expected.TileCommittedAt(i), got.TileCommittedAt(i)) << "tile " << i;
    if (!expected.TileCommittedAt(i)) {
      ASSERT_EQ(expected.TileFillAt(i), got.TileFillAt(i)) << "tile " << i;
    }
  }
  // Compared plainly, the assertion made only at a difference (millions of pixels).
  for (int32_t y = 0; y < expected.Height(); ++y)
    for (int32_t x = 0; x < expected.Width(); ++x)
      if (expected.GetPixel(x, y) != got.GetPixel(x, y)) {
        ASSERT_EQ(expected.GetPixel(x, y), got.GetPixel(x, y)) << x << ", " << y;
      }
}

TEST(OldLayerRunsTest, BandsGiveTheStoreTheFlatPictureGave) {
  struct Case {
    const char* what;
    int32_t width, height;
    double dataShare;  // of the pixels the runs cover
    bool flat;
    size_t cut;  // bytes taken off the end (0: none)
  };
  const Case cases[] = {
      {"whole tiles", 96, 64, 1.0, false, 0},
      {"ragged edges", 101, 77, 1.0, false, 0},
      {"one pixel", 1, 1, 1.0, false, 0},
      {"one row", 300, 1, 1.0, false, 0},
      {"one column", 1, 300, 1.0, false, 0},
      {"runs beyond the picture", 45, 33, 2.0, false, 0},
      {"runs ending at a third", 70, 90, 0.33, false, 0},
      {"a colour cut short", 70, 90, 0.5, false, 2},
      {"a literal cut short", 64, 40, 0.8, false, 1},
      {"flat stretches", 160, 130, 1.0, true, 0},
      {"no data", 40, 40, 0.0, false, 0},
      // A band holds about 8 MB: a wide picture is read in several, from the bottom up.
      {"several bands", 10000, 450, 1.0, false, 0},
      {"several bands, runs ending in the middle one", 10000, 450, 0.55, true, 0},
  };
  TMTC band;
  uint64_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> runs =
        RandomRuns(seed++, static_cast<int64_t>(c.dataShare * c.width * c.height), c.flat);
    if (c.cut > 0 && runs.size() > c.cut) runs.resize(runs.size() - c.cut);
    CBlockVMTC expected(c.width, c.height), got(c.width, c.height), fills(c.width, c.height);
    ReferenceDecode(runs, expected);
    DecodeOldLayerRuns(runs, got, band);
    DecodeOldLayerRuns(runs, fills, band, /*uniformTilesAsFills=*/true);
    expected.Compact();
    got.Compact();
    fills.Compact();
    ExpectSameStores(expected, got);
    {
      SCOPED_TRACE("uniform tiles as fills");
      ExpectSameStores(expected, fills);
    }
  }
}

// The reader's form, whose whole tiles of one colour are never written: once compacted, the
// store the flat picture gave, for every cut of flat and of varied runs, over whole and ragged
// tiles, and tiles of the colour 0 a new store already holds.
TEST(OldLayerRunsTest, UniformTilesLeftAsFillsCompactToTheSameStore) {
  TMTC band;
  int32_t fillsSeen = 0;
  for (bool flat : {true, false}) {
    for (const auto& [w, h] : {std::pair{96, 70}, std::pair{40, 37}, std::pair{129, 33}}) {
      const std::vector<uint8_t> runs = RandomRuns(7 + w, int64_t{w} * h, flat);
      for (size_t keep = 0; keep <= runs.size(); keep += 1 + keep / 4) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << (flat ? " flat" : "") << " keep " << keep);
        const std::vector<uint8_t> part(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(keep));
        CBlockVMTC expected(w, h), got(w, h);
        ReferenceDecode(part, expected);
        DecodeOldLayerRuns(part, got, band, /*uniformTilesAsFills=*/true);
        for (int32_t i = 0; i < got.TileCount(); ++i) fillsSeen += got.TileCommittedAt(i) ? 0 : 1;
        expected.Compact();
        got.Compact();
        ExpectSameStores(expected, got);
      }
    }
  }
  EXPECT_GT(fillsSeen, 0);
}

TEST(OldLayerRunsTest, EveryCutOfOneLayerMatches) {
  const std::vector<uint8_t> runs = RandomRuns(99, 40 * 37, false);
  TMTC band;
  for (size_t keep = 0; keep <= runs.size(); keep += 1 + keep / 16) {
    SCOPED_TRACE(keep);
    const std::vector<uint8_t> part(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(keep));
    CBlockVMTC expected(40, 37), got(40, 37);
    ReferenceDecode(part, expected);
    DecodeOldLayerRuns(part, got, band);
    ExpectSameStores(expected, got);
  }
}


// The reader's one pass gives, for a fresh store, what the flat picture, Compact and the alpha
// fill gave: every pixel, which tiles are committed, every tile's fill, the overhang of the
// committed edge tiles and the fill of tiles never looked at; over whole and ragged tile grids,
// several tile rows, clear (colour 0 and the store's own fill colour), flat, varied and cut runs.
TEST(OldLayerRunsTest, OnePassGivesWhatDecodeCompactAndAlphaFillGave) {
  struct Case {
    const char* what;
    int32_t width, height;
    double dataShare;
    bool flat;
    size_t cut;
  };
  const Case cases[] = {
      {"whole tiles", 96, 64, 1.0, false, 0},
      {"ragged edges", 101, 77, 1.0, false, 0},
      {"one pixel", 1, 1, 1.0, false, 0},
      {"one row", 300, 1, 1.0, false, 0},
      {"one column", 1, 300, 1.0, false, 0},
      {"runs beyond the picture", 45, 33, 2.0, false, 0},
      {"runs ending at a third", 70, 90, 0.33, false, 0},
      {"a colour cut short", 70, 90, 0.5, false, 2},
      {"a literal cut short", 64, 40, 0.8, false, 1},
      {"flat stretches, ragged", 161, 131, 1.0, true, 0},
      {"flat stretches, whole tiles", 160, 128, 1.0, true, 0},
      {"no data (clear)", 40, 40, 0.0, false, 0},
      {"no data, whole tiles", 64, 96, 0.0, false, 0},
      {"wide, runs ending in the middle", 2000, 100, 0.55, true, 0},
  };
  TMTC band;
  uint64_t seed = 11;
  int32_t fillsSeen = 0, committedSeen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> runs = RandomRuns(seed++, static_cast<int64_t>(c.dataShare * c.width * c.height), c.flat);
    if (c.cut > 0 && runs.size() > c.cut) runs.resize(runs.size() - c.cut);
    // Also a layer of white (the store's fill colour) runs with a few other pixels.
    for (bool white : {false, true}) {
      std::vector<uint8_t> data = runs;
      if (white) {
        data.clear();
        for (int64_t left = int64_t{c.width} * c.height; left > 0; left -= 100) {
          data.insert(data.end(), {100, 0xFF, 0xFF, 0xFF});
          if (left % 700 == 0) data.insert(data.end(), {254, 1, 2, 3});
        }
      }
      CBlockVMTC expected(c.width, c.height), got(c.width, c.height);
      ReferenceDecode(data, expected);
      expected.Compact();
      ASSERT_TRUE(expected.SetAlphaAll(255));
      // The thumbnail summed while decoding: what the scaled draw of the finished store writes,
      // for thumbnails smaller and larger than the picture and source areas off its edges.
      const SOldLayerThumbnail shapes[] = {
          {nullptr, 0, 0, c.width, c.height},  {nullptr, 0, 0, c.width, c.height},
          {nullptr, 0, 0, c.width, c.height},  {nullptr, -5, -3, c.width + 9, c.height + 2},
          {nullptr, 3, 2, c.width, c.height}};
      const int32_t sizes[][2] = {{7, 5}, {64, 48}, {1, 1}, {150, 90}, {20, 33}};
      const int32_t shape = static_cast<int32_t>(seed % 5);
      TMTC thumb(sizes[shape][0], sizes[shape][1]), thumbExpected(sizes[shape][0], sizes[shape][1]);
      ASSERT_TRUE(thumb.IsValid() && thumbExpected.IsValid());
      SOldLayerThumbnail t = shapes[shape];
      t.image = &thumb;
      ASSERT_TRUE(DecodeOldLayerOpaque(data, got, band, &t));
      ASSERT_TRUE(DrawBlockScaledTo(expected, thumbExpected, 0, 0, thumb.Width(), thumb.Height(), t.sourceX, t.sourceY,
                                    t.sourceWidth, t.sourceHeight));
      for (int32_t y = 0; y < thumb.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(thumb.Pixel(0, y), thumbExpected.Pixel(0, y), size_t{4} * thumb.Width()))
            << "thumbnail " << thumb.Width() << "x" << thumb.Height() << " row " << y;
      ExpectSameStores(expected, got);
      EXPECT_EQ(expected.UntouchedFill(), got.UntouchedFill());
      EXPECT_EQ(expected.CommittedTileCount(), got.CommittedTileCount());
      for (int32_t i = 0; i < got.TileCount(); ++i) {
        ASSERT_EQ(expected.TileFillAt(i), got.TileFillAt(i)) << "tile " << i;
        if (!got.TileCommittedAt(i)) {
          ++fillsSeen;
          continue;
        }
        ++committedSeen;
        const STileInfo& e = expected.TileByIndex(i);
        const STileInfo& g = got.TileByIndex(i);
        ASSERT_EQ(0, std::memcmp(e.block, g.block, static_cast<size_t>(g.byteSize()))) << "tile " << i;
      }
      const SRegionList& ec = expected.ContentRects();
      const SRegionList& gc = got.ContentRects();
      ASSERT_EQ(ec.count, gc.count);
      for (int32_t k = 0; k < ec.count; ++k) EXPECT_TRUE(ec.rects[k] == gc.rects[k]);
    }
  }
  EXPECT_GT(fillsSeen, 0);
  EXPECT_GT(committedSeen, 0);
}

// A commit refused in the middle of a layer: false, and the tile row it refused in reads as
// before (the rows decoded before it are the caller's to drop with the document).
TEST(OldLayerRunsTest, OnePassRefusedCommitAnswersFalse) {
  const std::vector<uint8_t> runs = RandomRuns(5, 100 * 70, false);
  TMTC band;
  for (int refuseAfter : {0, 2, 5}) {
    SCOPED_TRACE(refuseAfter);
    CBlockVMTC store(100, 70);
    ASSERT_TRUE(store.IsValid());
    // Tiles are committed from the bottom tile row (4 tiles across, 3 down): refuse one later.
    SetCommitBudget(static_cast<uint64_t>(refuseAfter) * 4096 + 1);
    const bool ok = DecodeOldLayerOpaque(runs, store, band);
    ResetAddressSpaceSettings();
    EXPECT_FALSE(ok);
    EXPECT_LE(store.CommittedTileCount(), refuseAfter);
    // The refused row has nothing committed.
    const int32_t refusedRow = 2 - refuseAfter / 4;
    for (int32_t col = 0; col < 4; ++col) EXPECT_FALSE(store.TileCommittedAt(col + refusedRow * 4));
  }
}

}  // namespace
}  // namespace tf

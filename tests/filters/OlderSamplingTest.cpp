// The older twirl's and wave's sixteen-point wrapped bilinear: every sample the one-point form's,
// over flat pictures and tiled pixels, at the edges, across tiles and far outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/FilterScenes.h"
#include "filters/FilterTestSupport.h"
#include "filters/FiltersLegacy.h"
#include "filters/rows/OlderSampling.h"
#include "filters/rows/OlderTurns.h"
#include "filters/rows/Samplers.h"
#include "platform/AddressSpace.h"

namespace tf::test {
namespace {

uint64_t Next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// A painted layer, its pixels as a flat picture and its tiles as the samplers read them.
struct SampledLayer {
  FilterDocument f;
  TMTC image;
  STiledPixels tiles;
  SampledLayer(int32_t w, int32_t h, uint64_t seed) : f(w, h, seed), image(w, h) {}
  bool Ready() {
    const CBlockVMTC* store = f.ok ? f.Layer().Store() : nullptr;
    return store != nullptr && store->CopyAllToImage(image, 0, 0, 255, false) && TiledPixelsOf(*store, tiles);
  }
  // The wide body over the points, from the flat picture and from the tiles: each sample the
  // one-point form's.
  void ExpectOnePointSamples(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) const {
    const auto n = static_cast<int32_t>(xs.size());
    std::vector<uint32_t> flat(xs.size()), tiled(xs.size());
    older::WrappedBilinearPoints(image, xs.data(), ys.data(), n, flat.data());
    older::WrappedBilinearPoints(tiles, xs.data(), ys.data(), n, tiled.data());
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      const uint32_t want = SampleImageBilinear(image, xs[at], ys[at], true);
      ASSERT_EQ(flat[at], want) << "point " << i << " (" << xs[at] << ", " << ys[at] << ")";
      ASSERT_EQ(tiled[at], want) << "point " << i << " tiled";
    }
  }
};

// Points of a w x h picture: whole parts on its edges, on the tiles' last and first columns and
// rows, just below 0 (negative fractions), up to one size out either way, and now and then far out
// (a group the wide body leaves); not a multiple of sixteen of them.
void MakePoints(int32_t w, int32_t h, uint64_t seed, std::vector<int32_t>& xs, std::vector<int32_t>& ys) {
  const int32_t wholeX[] = {0, 1, w - 1, w - 2, 31, 32, -1, -w, w, 2 * w - 1, -w + 1};
  const int32_t wholeY[] = {0, h - 1, 31, 32, -1, h, -h, 2 * h - 1, 5};
  uint64_t s = seed;
  for (int32_t i = 0; i < 16 * 37 + 9; ++i) {
    const uint64_t r = Next(s);
    int32_t x0, y0;
    if (i % 3 == 0) {
      x0 = wholeX[r % std::size(wholeX)];
      y0 = wholeY[(r >> 8) % std::size(wholeY)];
    } else {
      x0 = static_cast<int32_t>((r >> 16) % static_cast<uint64_t>(3 * w)) - w;
      y0 = static_cast<int32_t>((r >> 32) % static_cast<uint64_t>(3 * h)) - h;
    }
    if (i % 97 == 50) x0 += 7 * w;  // far out
    if (i % 89 == 13) y0 -= 6 * h;
    const auto fx = static_cast<int32_t>((r >> 40) & 0xFFFF), fy = static_cast<int32_t>((r >> 24) & 0xFFFF);
    xs.push_back(x0 * 65536 + (i % 5 == 0 ? -fx : fx));
    ys.push_back(y0 * 65536 + (i % 7 == 0 ? -fy : fy));
  }
  // Small negative positions: whole part 0 truncated toward it, fraction bits of the negative.
  for (const int32_t v : {-1, -255, -256, -65535, -65536, -65537}) {
    xs.push_back(v);
    ys.push_back(v / 2);
  }
}

// The wide body divides a point's sum of four weighted pixels (0 .. 255^3) by 255 x 255 as a
// Single times the Single nearest 1 / 65025, truncated: the integer quotient for every such sum.
TEST(OlderSamplingTest, QuotientBy65025AsASingleIsExactForEverySum) {
  const float reciprocal = 1.0f / 65025.0f;
  uint32_t wrong = 0, first = 0;
  for (uint32_t sum = 0; sum <= 255u * 255u * 255u; ++sum) {
    const auto q = static_cast<uint32_t>(static_cast<float>(sum) * reciprocal);
    if (q != sum / 65025u && wrong++ == 0) first = sum;
  }
  EXPECT_EQ(wrong, 0u) << "first at " << first;
}

TEST(OlderSamplingTest, SixteenPointBodyGivesTheOnePointSamples) {
  for (const auto& [w, h] : {std::pair{37, 29}, std::pair{64, 64}, std::pair{97, 33}, std::pair{1, 40}, std::pair{33, 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    SampledLayer sampled(w, h, static_cast<uint64_t>(w * 131 + h));
    ASSERT_TRUE(sampled.Ready());
    const TMTC& image = sampled.image;
    const STiledPixels& tiles = sampled.tiles;
    std::vector<int32_t> xs, ys;
    MakePoints(w, h, static_cast<uint64_t>(w) << 20 | static_cast<uint64_t>(h), xs, ys);
    const auto n = static_cast<int32_t>(xs.size());
    for (const bool narrow : {false, true}) {
      older::gForceNarrowBilinear = narrow;
      std::vector<uint32_t> flat(xs.size()), tiled(xs.size());
      older::WrappedBilinearPoints(image, xs.data(), ys.data(), n, flat.data());
      older::WrappedBilinearPoints(tiles, xs.data(), ys.data(), n, tiled.data());
      older::gForceNarrowBilinear = false;
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t want = SampleImageBilinear(image, xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], true);
        ASSERT_EQ(flat[static_cast<size_t>(i)], want) << "point " << i << (narrow ? " narrow" : "");
        ASSERT_EQ(tiled[static_cast<size_t>(i)], want) << "point " << i << (narrow ? " narrow" : "") << " tiled";
      }
    }
  }
  if (!older::HasWideBilinear()) GTEST_SKIP() << "no AVX-512 here: the samplers of Samplers.h alone were compared";
}

// Groups of sixteen points within the picture but for one lane on either side of its edges (the
// last fixed point inside, the first outside, just below 0, 0 itself), in the first, a middle and
// the last lane, scattered (the pairs read one by one) and along a row (picked from tile rows):
// every sample the one-point form's.
TEST(OlderSamplingTest, GroupsWithOneLaneAtTheEdgeOfThePictureGiveTheOnePointSamples) {
  for (const auto& [w, h] : {std::pair{100, 70}, std::pair{64, 64}, std::pair{40, 33}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    SampledLayer sampled(w, h, static_cast<uint64_t>(w * 3 + h));
    ASSERT_TRUE(sampled.Ready());
    const int32_t edgeX[] = {w * 65536 - 1, w * 65536, -1, 0};
    const int32_t edgeY[] = {h * 65536 - 1, h * 65536, -1, 0};
    std::vector<int32_t> xs, ys;
    uint64_t s = static_cast<uint64_t>(w) * 31 + static_cast<uint64_t>(h);
    for (const bool alongRow : {false, true})
      for (const int32_t lane : {0, 7, 15})
        for (size_t e = 0; e < 2 * std::size(edgeX); ++e)
          for (int32_t k = 0; k < 16; ++k) {
            const uint64_t r = Next(s);
            int32_t x = static_cast<int32_t>(r % static_cast<uint64_t>(w - 1) * 65536 + (r >> 24) % 65536);
            int32_t y = static_cast<int32_t>((r >> 32) % static_cast<uint64_t>(h - 1) * 65536 + (r >> 48) % 65536);
            if (alongRow) {
              x = (std::min(w - 17, 20) + k) * 65536 + static_cast<int32_t>((r >> 24) % 65536);
              y = (h / 2) * 65536 + 300;
            }
            if (k == lane) {
              if (e < std::size(edgeX))
                x = edgeX[e];
              else
                y = edgeY[e - std::size(edgeX)];
            }
            xs.push_back(x);
            ys.push_back(y);
          }
    sampled.ExpectOnePointSamples(xs, ys);
  }
}

// Groups of sixteen points as a wave lays them out, over tiled pixels: on one row or two within a
// tile's columns and the next tile's (picked from those tile rows read whole), and groups that
// leave that (three rows, more than 64 columns, past the last tile, wrapping at the right edge
// and the last row, whole parts a size out), against the one-point form.
TEST(OlderSamplingTest, GroupsWithinTwoTileRowsGiveTheOnePointSamples) {
  for (const auto& [w, h] : {std::pair{100, 40}, std::pair{64, 64}, std::pair{33, 5}, std::pair{20, 3}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    SampledLayer sampled(w, h, static_cast<uint64_t>(w * 7 + h));
    ASSERT_TRUE(sampled.Ready());
    const TMTC& image = sampled.image;
    const STiledPixels& tiles = sampled.tiles;
    std::vector<int32_t> xs, ys;
    uint64_t s = static_cast<uint64_t>(w) * 1000 + static_cast<uint64_t>(h);
    for (int32_t g = 0; g < 400; ++g) {
      const int32_t shape = g % 8;
      const auto start = static_cast<int32_t>(g % 3 == 0 ? w - 1 - static_cast<int32_t>(Next(s) % 20) : Next(s) % static_cast<uint64_t>(w));
      const auto row = static_cast<int32_t>(Next(s) % static_cast<uint64_t>(h));
      const auto turn = static_cast<int32_t>(Next(s) % 17);
      // Now and then the whole group a size out to the left or above.
      const int32_t shiftX = g % 11 == 3 ? -w : 0, shiftY = g % 13 == 4 ? h : 0;
      for (int32_t k = 0; k < 16; ++k) {
        int32_t col = start + k, y = row;
        switch (shape) {
          case 1: y = k < turn ? row : row + 1; break;
          case 2: col = start + 15 - k; y = k < turn ? row : row - 1; break;
          case 3: y = row + k % 3 - 1; break;
          case 4: col = (start & ~31) + (k == 15 ? 62 : k); break;
          case 5: col = (start & ~31) + (k == 15 ? 64 : k); break;
          case 6: col = w - 1 - k % 4; y = h - 1 - k % 2; break;
          case 7: col = start + 3 * k; break;
          default: break;
        }
        const auto fx = static_cast<int32_t>(Next(s) % 65536), fy = static_cast<int32_t>(Next(s) % 65536);
        xs.push_back((PositiveMod(col, w) + shiftX) * 65536 + fx);
        ys.push_back((PositiveMod(y, h) + shiftY) * 65536 + fy);
      }
    }
    const auto n = static_cast<int32_t>(xs.size() - 5);
    std::vector<uint32_t> tiled(xs.size());
    older::WrappedBilinearPoints(tiles, xs.data(), ys.data(), n, tiled.data());
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      ASSERT_EQ(tiled[at], SampleImageBilinear(image, xs[at], ys[at], true)) << "point " << i << " (" << xs[at] << ", " << ys[at] << ")";
    }
  }
}

// Groups of sixteen points scattered over rows (as a turned row lays them out, read pair by pair)
// with some lanes on a column whose right neighbour is not the next pixel in memory (a tile's last
// column, the picture's last): each single lane, both halves of the group's registers, every lane,
// none, on the last tile row and the last row, against the one-point form.
TEST(OlderSamplingTest, ScatteredGroupsWithLanesOnATilesLastColumnGiveTheOnePointSamples) {
  const uint32_t lanes[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0080, 0x0400, 0x8000,
                            0x000C, 0x00F0, 0x5555, 0xAAAA, 0xFFFF, 0x0000, 0x8421};
  for (const auto& [w, h] : {std::pair{100, 70}, std::pair{64, 64}, std::pair{40, 33}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    SampledLayer sampled(w, h, static_cast<uint64_t>(w * 5 + h));
    ASSERT_TRUE(sampled.Ready());
    std::vector<int32_t> xs, ys;
    uint64_t s = static_cast<uint64_t>(w) * 77 + static_cast<uint64_t>(h);
    const int32_t edges[] = {31, w - 1, 63 < w ? 63 : 31};
    for (int32_t round = 0; round < 6; ++round)
      for (const uint32_t mask : lanes)
        for (int32_t k = 0; k < 16; ++k) {
          const uint64_t r = Next(s);
          int32_t col = static_cast<int32_t>(r % static_cast<uint64_t>(w));
          if ((mask >> k) & 1) col = edges[(r >> 20) % std::size(edges)];
          else if (col % 32 == 31 || col == w - 1) col -= 1;
          int32_t row = static_cast<int32_t>((r >> 32) % static_cast<uint64_t>(h));
          if (round % 3 == 1) row = h - 1 - static_cast<int32_t>((r >> 40) % 2);
          if (round % 3 == 2) row = 31 + static_cast<int32_t>((r >> 40) % 2);
          // A whole picture size out now and then, either way.
          if (round == 3) col -= w;
          if (round == 4) row += h;
          const auto fx = static_cast<int32_t>(Next(s) % 65536), fy = static_cast<int32_t>(Next(s) % 65536);
          xs.push_back(col * 65536 + fx);
          ys.push_back(row * 65536 + fy);
        }
    sampled.ExpectOnePointSamples(xs, ys);
  }
}

// The points of the next span asked for ahead change nothing sampled: none, fewer than a group,
// as many as the points, far outside the picture, the points themselves.
TEST(OlderSamplingTest, PointsAskedForAheadChangeNoSample) {
  const int32_t w = 100, h = 70;
  SampledLayer sampled(w, h, 23);
  ASSERT_TRUE(sampled.Ready());
  const TMTC& image = sampled.image;
  const STiledPixels& tiles = sampled.tiles;
  std::vector<int32_t> xs, ys, farXs, farYs;
  MakePoints(w, h, 99, xs, ys);
  MakePoints(w, h, 7, farXs, farYs);
  for (size_t i = 0; i < farXs.size(); i += 3) {
    farXs[i] = i % 2 == 0 ? INT32_MIN + static_cast<int32_t>(i) : INT32_MAX - static_cast<int32_t>(i);
    farYs[i] = i % 4 == 0 ? INT32_MAX : INT32_MIN;
  }
  const auto n = static_cast<int32_t>(std::min(xs.size(), farXs.size()));
  const older::SAheadPoints aheads[] = {{}, {farXs.data(), farYs.data(), 9}, {farXs.data(), farYs.data(), n},
                                        {xs.data(), ys.data(), n}, {farXs.data() + 5, farYs.data() + 5, n - 40}};
  for (const auto& ahead : aheads) {
    std::vector<uint32_t> tiled(static_cast<size_t>(n));
    older::WrappedBilinearPoints(tiles, xs.data(), ys.data(), n, tiled.data(), ahead);
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      ASSERT_EQ(tiled[at], SampleImageBilinear(image, xs[at], ys[at], true)) << "point " << i << " ahead " << ahead.n;
    }
  }
}

// Samples written along a row of tiles (point i's at (i / 32) x 1024 + i % 32): every sample the
// one-point form's in its place, and nothing written between the pieces or past the last point;
// counts short of a group, of a piece, across several pieces, with groups far out (left to the
// one-point samplers part way), by the wide body and without it.
TEST(OlderSamplingTest, SamplesIntoATiledRowGoToTheirPlaces) {
  const int32_t w = 100, h = 70;
  SampledLayer sampled(w, h, 31);
  ASSERT_TRUE(sampled.Ready());
  const TMTC& image = sampled.image;
  const STiledPixels& tiles = sampled.tiles;
  std::vector<int32_t> xs, ys;
  MakePoints(w, h, 57, xs, ys);
  const uint32_t untouched = 0x5A5A5A5Au;
  for (const int32_t n : {0, 5, 16, 31, 32, 33, 47, 64, 100, 129, static_cast<int32_t>(xs.size())})
    for (const bool narrow : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (narrow ? " narrow" : ""));
      std::vector<uint32_t> out(static_cast<size_t>((n + 31) / 32 + 1) * 1024, untouched);
      older::gForceNarrowBilinear = narrow;
      const older::SAheadPoints ahead{xs.data() + 3, ys.data() + 3, n - 3};
      older::WrappedBilinearPoints(tiles, xs.data(), ys.data(), n, out.data(), ahead, 1024);
      older::gForceNarrowBilinear = false;
      std::vector<uint32_t> want(out.size(), untouched);
      for (int32_t i = 0; i < n; ++i) {
        const auto at = static_cast<size_t>(i);
        want[static_cast<size_t>(i / 32) * 1024 + static_cast<size_t>(i % 32)] =
            SampleImageBilinear(image, xs[at], ys[at], true);
      }
      for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], want[k]) << "slot " << k;
    }
}

// run(backup, layer) on a w x h document painted from seed (alpha kept or not), with the wide
// bodies and without them: it succeeds and changes the layer, to the same pixels both ways.
void ExpectSameWithEitherBody(int32_t w, int32_t h, uint64_t seed, bool protect,
                              const std::function<bool(const CBlockVMTC&, CLayerData&)>& run) {
  std::vector<uint32_t> results[2];
  for (const bool narrow : {false, true}) {
    FilterDocument f(w, h, seed);
    ASSERT_TRUE(f.ok);
    f.Layer().alphaProtect = protect ? 1 : 0;
    const CBlockVMTC backup(*f.Layer().Store());
    const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
    older::gForceNarrowBilinear = narrow;
    older::gForceNarrowTurns = narrow;
    const bool ok = run(backup, f.Layer());
    older::gForceNarrowBilinear = false;
    older::gForceNarrowTurns = false;
    ASSERT_TRUE(ok);
    results[narrow ? 1 : 0] = LayerPixels(f.Paper(), 0);
    EXPECT_NE(results[narrow ? 1 : 0], before);
  }
  EXPECT_EQ(results[0], results[1]);
}

// The twirl over rows longer than a span of sampled columns and more rows than a group of rows,
// with the wide bodies and without them.
TEST(OlderSamplingTest, TwirlOverSeveralSpansAndRowGroupsGivesTheSamePixelsWithEitherBody) {
  for (const float turns : {0.7f, -2.5f}) {
    SCOPED_TRACE("turns " + std::to_string(turns));
    ExpectSameWithEitherBody(300, 75, 5, false, [&](const CBlockVMTC& backup, CLayerData& layer) {
      return LegacyTwirl(backup, layer, nullptr, 0.45f, 0.55f, 0, turns);
    });
  }
}

// The twirl and the wave with the wide bodies and without them, on a picture whose rows are not a
// whole number of groups, selected or not, alpha kept or not.
TEST(OlderSamplingTest, TwirlAndWaveGiveTheSamePixelsWithEitherBody) {
  struct Case {
    const char* name;
    bool twirl;
    float a, b, c, d, e;
  };
  // The twirl's centre column: the right side the longer, the left the longer (with the radius
  // rule), near the left edge, on the first column, past the right edge.
  const Case cases[] = {{"twirl", true, 0.5f, 0.5f, 0, 0.7f, 0},
                        {"twirl off centre", true, 0.2f, 0.9f, 1, -1.6f, 0},
                        {"twirl centre near the left", true, 0.6f, 0.1f, 0, 2.3f, 0},
                        {"twirl centre on the first column", true, 0.4f, 0.0f, 1, 0.9f, 0},
                        {"twirl centre past the right", true, 0.5f, 1.3f, 0, -0.8f, 0},
                        {"wave", false, 0.3f, 2.0f, 3.0f, 4.0f, 3.0f},
                        {"wave far", false, 1.0f, 0.7f, 5.0f, 90.0f, 45.0f}};
  for (const Case& k : cases)
    for (const bool protect : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (protect ? " alpha kept" : ""));
      ExpectSameWithEitherBody(83, 45, 11, protect, [&](const CBlockVMTC& backup, CLayerData& layer) {
        return k.twirl ? LegacyTwirl(backup, layer, nullptr, k.a, k.b, static_cast<uint8_t>(k.c), k.d)
                       : LegacyWave(backup, layer, nullptr, k.a, k.b, k.c, k.d, k.e);
      });
    }
}

// The twirl taking rows above its centre together with their mirror rows below it, with the wide
// bodies and without them: the centre in the middle, right of it (mirror columns past the left
// end), left of it (past the right end), near the top (the rows below without mirrors) and the
// bottom (the rows above without them), and the radius rule leaving a band of whole rows about the
// centre between rows walked pixel by pixel; pictures of several groups of rows and spans.
TEST(OlderSamplingTest, TwirlRowsInPairsGiveTheSamePixelsWithEitherBody) {
  struct Case {
    const char* name;
    int32_t w, h;
    float centreY, centreX;
    uint8_t radius;
    float turns;
  };
  const Case cases[] = {{"middle", 300, 75, 0.5f, 0.5f, 0, 0.7f},
                        {"right", 301, 70, 0.45f, 0.8f, 0, -2.5f},
                        {"left", 133, 97, 0.55f, 0.15f, 0, 3.3f},
                        {"near the top", 90, 81, 0.1f, 0.45f, 0, 1.2f},
                        {"near the bottom", 90, 81, 0.93f, 0.6f, 0, -0.4f},
                        {"band of the radius rule", 40, 120, 0.025f, 0.475f, 1, 0.9f},
                        {"band in the middle", 40, 120, 0.5f, 0.475f, 1, -1.9f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExpectSameWithEitherBody(k.w, k.h, 23, false, [&](const CBlockVMTC& backup, CLayerData& layer) {
      return LegacyTwirl(backup, layer, nullptr, k.centreY, k.centreX, k.radius, k.turns);
    });
  }
}

// A commit refused part way along a row (the second column of tiles left at its fill): with
// nothing selected the rows go at once, with a selection of 255 everywhere through the walk; both
// leave the same pixels written and both raise.
TEST(OlderSamplingTest, ARefusedCommitLeavesThePixelsTheWalkLeaves) {
  for (const bool twirl : {true, false})
    for (const bool protect : {false, true}) {
      SCOPED_TRACE(std::string(twirl ? "twirl" : "wave") + (protect ? " alpha kept" : ""));
      std::vector<uint32_t> results[2];
      for (const bool selected : {false, true}) {
        const int32_t w = 100, h = 40;
        auto b = scenes::NewStore(w, h, 0x80204060u);
        uint64_t r = 77;
        scenes::PaintRandomTiles(*b->store, r, false);
        CLayerData layer(0);
        layer.SwapStore(std::move(b->store));
        layer.alphaProtect = protect ? 1 : 0;
        const CBlockVMTC backup(*layer.Store());
        std::unique_ptr<CMaskData> mask;
        if (selected) {
          mask = CMaskData::Create(0, w, h);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask->Store()->SetPixel(x, y, 255);
        }
        bool threw = false;
        SetCommitBudget(CommittedBytesTotal());
        try {
          if (twirl)
            LegacyTwirl(backup, layer, mask.get(), 0.5f, 0.5f, 0, 0.7f);
          else
            LegacyWave(backup, layer, mask.get(), 0.3f, 2.0f, 3.0f, 4.0f, 3.0f);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        SetCommitBudget(0);
        EXPECT_TRUE(threw);
        std::vector<uint32_t>& out = results[selected ? 1 : 0];
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) out.push_back(layer.Store()->GetPixel(x, y));
        EXPECT_NE(out[5], backup.GetPixel(5, 0));  // the row's first span was written
      }
      EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
}  // namespace tf::test

// The older twirl's eight-pixel turns: their cosines and sines close to the library's, and every
// point the one-pixel form's, also where the library's values must decide it and where a point
// leaves int32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/OlderFilterWalk.h"
#include "filters/rows/OlderTurns.h"

namespace tf::test {
namespace {

uint64_t TurnBits(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

double Unit(uint64_t& s) { return static_cast<double>(TurnBits(s) >> 11) * 0x1p-53; }

// A row of n columns about centre: a length for each distance from it (every seventh just under D,
// the others D times a draw from s), each column's length by its distance, the columns' vx, and
// the cosines and sines of each distance's angle for the given turns.
struct SRowAbout {
  std::vector<float> keyLengths, lengths, vx;
  double turns6 = 0;
  std::vector<double> c, sn;
};
SRowAbout RowAbout(double D, double turns, size_t centre, size_t n, uint64_t& s) {
  SRowAbout r;
  const size_t keys = std::max(centre + 1, n - centre);
  r.keyLengths.resize(keys);
  r.lengths.resize(n);
  r.vx.resize(n);
  for (size_t d = 0; d < keys; ++d)
    r.keyLengths[d] = d % 7 == 3 ? std::nextafter(static_cast<float>(D), 0.0f) : static_cast<float>(D * Unit(s));
  for (size_t j = 0; j < n; ++j) {
    r.lengths[j] = r.keyLengths[j < centre ? centre - j : j - centre];
    r.vx[j] = static_cast<float>(static_cast<double>(j) - static_cast<double>(centre));
  }
  r.turns6 = turns * 6.28318;
  r.c.resize(keys);
  r.sn.resize(keys);
  older::WideCosSin(r.keyLengths.data(), keys, r.turns6, D, r.c.data(), r.sn.data());
  return r;
}

// The wide turns rest on their cosines and sines lying far inside the 2^-40 box around the
// library's: measured here over the angles they take (beyond 2^19 the library's are used).
TEST(OlderTurnsTest, CosinesAndSinesStayWithinTheBoxOfTheLibrarys) {
  if (!older::HasWideTurns()) GTEST_SKIP() << "no AVX-512 here";
  std::vector<double> angles = {0.0, -0.0, 1e-300, 0x1p-30, 0.7853981633974483, 1.5707963267948966, 3.141592653589793,
                                -4.71238898038469, 6.28318, 100.0, -524288.0, 524288.0, 411774.12};
  uint64_t s = 0x1234567;
  for (int32_t i = 0; i < 400000; ++i) {
    const double scale = i % 4 == 0 ? 524288.0 : (i % 4 == 1 ? 40.0 : (i % 4 == 2 ? 1.0 : 1e-6));
    angles.push_back((2 * Unit(s) - 1) * scale);
  }
  // Next to the quarter turns, where the reduction leaves the least.
  for (int32_t k = -2000; k <= 2000; ++k) angles.push_back(std::nextafter(k * 1.5707963267948966, 0.0));
  std::vector<double> c(angles.size()), sn(angles.size());
  older::WideSinCos(angles.data(), angles.size(), c.data(), sn.data());
  double worst = 0;
  for (size_t i = 0; i < angles.size(); ++i) {
    worst = std::max(worst, std::fabs(c[i] - std::cos(angles[i])));
    worst = std::max(worst, std::fabs(sn[i] - std::sin(angles[i])));
  }
  EXPECT_LE(worst, 0x1p-50) << "worst difference " << worst;
}

// Every entry WideCosSin gives is written, whatever the count (every tail of a step of eight and
// of two steps): the outputs start out holding values no cosine or sine takes, and each must come
// out the library's within the box (NaN for a cosine whose angle lies beyond the wide body's
// limit, where it runs); a lane left unwritten keeps its wrong value and fails.
TEST(OlderTurnsTest, CosinesAndSinesFillEveryEntryForEveryCount) {
  if (!older::HasWideTurns()) GTEST_SKIP() << "no AVX-512 here";
  constexpr double kD = 700.0;
  uint64_t s = 0xC05;
  for (const double turns : {0.7, -3.0, 2e5}) {
    for (size_t n = 1; n <= 17; ++n) {
      SCOPED_TRACE("turns " + std::to_string(turns) + " n " + std::to_string(n));
      std::vector<float> lengths(n);
      for (float& l : lengths) l = static_cast<float>(kD * Unit(s));
      const double turns6 = turns * 6.28318;
      std::vector<double> c(n + 1, 7.5), sn(n + 1, -7.5);
      older::WideCosSin(lengths.data(), n, turns6, kD, c.data(), sn.data());
      for (size_t i = 0; i < n; ++i) {
        const double angle = turns6 * (1 - lengths[i] / kD);
        if (std::fabs(angle) > 524288.0) {
          EXPECT_TRUE(std::isnan(c[i])) << "entry " << i << " angle " << angle;
          continue;
        }
        EXPECT_LE(std::fabs(c[i] - std::cos(angle)), 0x1p-50) << "entry " << i << " cosine " << c[i];
        EXPECT_LE(std::fabs(sn[i] - std::sin(angle)), 0x1p-50) << "entry " << i << " sine " << sn[i];
      }
      // Nothing past the last entry is written.
      EXPECT_EQ(c[n], 7.5);
      EXPECT_EQ(sn[n], -7.5);
    }
  }
}

// The one-pixel form, with the library's cosine and sine.
size_t OnePixelPoints(const float* lengths, const float* vx, float vy, double turns6, double D, int32_t cx, int32_t cy,
                      size_t n, int32_t* xs, int32_t* ys) {
  for (size_t j = 0; j < n; ++j) {
    const double angle = turns6 * (1 - lengths[j] / D);
    const double c = std::cos(angle), s = std::sin(angle);
    const auto rx = static_cast<float>(c * vx[j] - s * double{vy}), ry = static_cast<float>(s * vx[j] + c * double{vy});
    if (!older::TruncInt32((cx + double{rx}) * 65536, xs[j]) || !older::TruncInt32((cy + double{ry}) * 65536, ys[j]))
      return j;
  }
  return n;
}

// Rows of pixels: lengths across 0 .. D and just short of D (angles near 0, tiny sines, where the
// box's corners part and the library decides), offsets of both signs and 0, centres near the
// int32 edge of 16.16 (points leave it part way), turns huge and small, rows not a whole number of
// eight.
TEST(OlderTurnsTest, PointsAreTheOnePixelForms) {
  if (!older::HasWideTurns()) GTEST_SKIP() << "no AVX-512 here";
  struct Row {
    double turns;
    double D;
    int32_t cx, cy;
    float vy;
  };
  const Row rows[] = {{0.7, 2896.3, 2048, 2048, -17.0f},     {-1.3, 400.0, 100, 250, 0.0f},
                      {2.0, 57.0, -30, 10, 56.0f},          {250.0, 1200.0, 30000, 40, 3.0f},
                      {-300.0, 9000.0, 12, 32700, -900.0f}, {5.5, 33.0, 32760, -32760, 1.0f},
                      {1e6, 500.0, 5, 5, 7.0f},             {0.25, 1e4, 0, 0, -1.0f}};
  uint64_t s = 99;
  for (const Row& row : rows) {
    SCOPED_TRACE("turns " + std::to_string(row.turns) + " D " + std::to_string(row.D));
    const size_t n = 4099;
    std::vector<float> lengths(n), vx(n);
    for (size_t j = 0; j < n; ++j) {
      const uint64_t r = TurnBits(s);
      vx[j] = j % 11 == 0 ? 0.0f : static_cast<float>(static_cast<int32_t>(r % 4001) - 2000);
      const double at = j % 5 == 0 ? 1 - Unit(s) * 1e-6 : Unit(s);
      lengths[j] = std::min(static_cast<float>(row.D * at), std::nextafter(static_cast<float>(row.D), 0.0f));
    }
    const double turns6 = row.turns * 6.28318;
    std::vector<int32_t> xa(n, -7), ya(n, -7), xb(n, -7), yb(n, -7);
    const size_t a = older::WideTwirlPoints(lengths.data(), vx.data(), row.vy, turns6, row.D, row.cx, row.cy, n,
                                            xa.data(), ya.data());
    const size_t b = OnePixelPoints(lengths.data(), vx.data(), row.vy, turns6, row.D, row.cx, row.cy, n, xb.data(),
                                    yb.data());
    ASSERT_EQ(a, b);
    for (size_t j = 0; j < a; ++j) {
      ASSERT_EQ(xa[j], xb[j]) << "pixel " << j;
      ASSERT_EQ(ya[j], yb[j]) << "pixel " << j;
    }
    // The same from cosines and sines worked out first (as pixels of one length share them).
    std::vector<double> c(n), sn(n);
    older::WideCosSin(lengths.data(), n, turns6, row.D, c.data(), sn.data());
    std::vector<int32_t> xc(n, -7), yc(n, -7);
    const size_t from = older::WideTwirlPointsFrom(c.data(), sn.data(), lengths.data(), vx.data(), row.vy, turns6, row.D,
                                                   row.cx, row.cy, n, xc.data(), yc.data());
    ASSERT_EQ(from, b);
    for (size_t j = 0; j < from; ++j) {
      ASSERT_EQ(xc[j], xb[j]) << "pixel " << j << " from given values";
      ASSERT_EQ(yc[j], yb[j]) << "pixel " << j << " from given values";
    }
  }
}

// A row's points from the lengths, cosines and sines of its distances from a centre column (read forward
// right of it, backward left of it): the centre at either end, just inside, off a multiple of
// eight, with either side the longer, and with points leaving int32 on the left side and on the
// right, against the one-pixel form.
TEST(OlderTurnsTest, PointsAboutACentreAreTheOnePixelForms) {
  if (!older::HasWideTurns()) GTEST_SKIP() << "no AVX-512 here";
  struct Row {
    double turns, D;
    int32_t cx, cy;
    float vy;
  };
  const Row rows[] = {{0.7, 2896.3, 2048, 2048, -17.0f}, {-300.0, 9000.0, 12, 32700, -900.0f},
                      {5.5, 3000.0, 32760, 0, 1.0f},    {5.5, 3000.0, -32760, 0, 1.0f}};
  const size_t n = 1203;
  uint64_t s = 4242;
  for (const Row& row : rows)
    for (const size_t centre : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{13}, size_t{600}, size_t{601},
                                n - 9, n - 1, n}) {
      SCOPED_TRACE("turns " + std::to_string(row.turns) + " centre " + std::to_string(centre));
      const SRowAbout r = RowAbout(row.D, row.turns, centre, n, s);
      const auto& [keyLengths, lengths, vx, turns6, c, sn] = r;
      std::vector<int32_t> xa(n, -7), ya(n, -7), xb(n, -7), yb(n, -7);
      const size_t a = older::WideTwirlPointsAbout(c.data(), sn.data(), keyLengths.data(), centre, vx.data(), row.vy,
                                                   turns6, row.D, row.cx, row.cy, n, xa.data(), ya.data());
      const size_t b = OnePixelPoints(lengths.data(), vx.data(), row.vy, turns6, row.D, row.cx, row.cy, n, xb.data(),
                                      yb.data());
      ASSERT_EQ(a, b);
      for (size_t j = 0; j < a; ++j) {
        ASSERT_EQ(xa[j], xb[j]) << "pixel " << j;
        ASSERT_EQ(ya[j], yb[j]) << "pixel " << j;
      }
    }
}

// A row's turned offsets and their points, and the points of its mirror row (offset -vy) from
// them: the mirror row's column m the image of the row's column 2 centre - m where that lies in the
// row, and turned on its own where it does not (the centre left of the middle, at it, right of it,
// at either end), made over windows of columns of several lengths; every point the one-pixel
// form's.
TEST(OlderTurnsTest, PointsOfARowAndItsMirrorRowFromTurnedOffsetsAreTheOnePixelForms) {
  if (!older::HasWideTurns()) GTEST_SKIP() << "no AVX-512 here";
  struct Row {
    double turns, D;
    int32_t cx, cy;
    float vy;
  };
  const Row rows[] = {{0.7, 2896.3, 2048, 2048, -17.0f}, {-2.5, 700.0, 300, 40, -39.0f}, {11.0, 5000.0, 1, 4000, -2.0f}};
  const size_t n = 603;
  uint64_t s = 777;
  for (const Row& row : rows)
    for (const size_t centre : {size_t{0}, size_t{1}, size_t{7}, size_t{150}, size_t{300}, size_t{301}, size_t{302},
                                size_t{459}, n - 8, n - 1}) {
      SCOPED_TRACE("turns " + std::to_string(row.turns) + " centre " + std::to_string(centre));
      const SRowAbout r = RowAbout(row.D, row.turns, centre, n, s);
      const auto& [keyLengths, lengths, vx, turns6, c, sn] = r;
      // The row's offsets in two windows split at a column that is not a multiple of eight; the
      // mirror row's own only where images are missing (NaN elsewhere, which no point may take).
      const float nan = std::numeric_limits<float>::quiet_NaN();
      std::vector<float> rx(n, nan), ry(n, nan), ownX(n, nan), ownY(n, nan);
      older::WideTwirlOffsetsAbout(c.data(), sn.data(), keyLengths.data(), centre, vx.data(), row.vy, turns6, row.D, 0,
                                   237, rx.data(), ry.data());
      older::WideTwirlOffsetsAbout(c.data(), sn.data(), keyLengths.data(), centre, vx.data(), row.vy, turns6, row.D, 237,
                                   n - 237, rx.data(), ry.data());
      for (size_t m = 0; m < n; ++m)
        if (m > 2 * centre || 2 * centre - m >= n)
          older::WideTwirlOffsetsAbout(c.data(), sn.data(), keyLengths.data(), centre, vx.data(), -row.vy, turns6,
                                       row.D, m, 1, ownX.data(), ownY.data());
      std::vector<int32_t> xa(n, -7), ya(n, -7), ma(n, -7), na(n, -7), xb(n), yb(n), mb(n), nb(n);
      older::TwirlOffsetPoints(rx.data(), ry.data(), row.cx, row.cy, n, xa.data(), ya.data());
      for (size_t from = 0, step = 5; from < n; from += step, step = step * 2 + 3) {
        const size_t m = std::min(step, n - from);
        older::MirrorTwirlPoints(rx.data(), ry.data(), n, 2 * centre, ownX.data(), ownY.data(), from, m, row.cx, row.cy,
                                 ma.data() + from, na.data() + from);
      }
      ASSERT_EQ(OnePixelPoints(lengths.data(), vx.data(), row.vy, turns6, row.D, row.cx, row.cy, n, xb.data(), yb.data()),
                n);
      ASSERT_EQ(OnePixelPoints(lengths.data(), vx.data(), -row.vy, turns6, row.D, row.cx, row.cy, n, mb.data(),
                               nb.data()),
                n);
      for (size_t j = 0; j < n; ++j) {
        ASSERT_EQ(xa[j], xb[j]) << "pixel " << j;
        ASSERT_EQ(ya[j], yb[j]) << "pixel " << j;
        ASSERT_EQ(ma[j], mb[j]) << "mirror pixel " << j;
        ASSERT_EQ(na[j], nb[j]) << "mirror pixel " << j;
      }
    }
}

}  // namespace
}  // namespace tf::test

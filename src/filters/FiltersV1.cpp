// The first filter generation's algorithms.
#include "filters/FiltersV1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/FilterContext.h"
#include "filters/OlderFilterWalk.h"
#include "raster/BlockVMTC.h"
#include "raster/ColorMath.h"
#include "raster/Composite.h"
#include "raster/PixelOps.h"

namespace tf {

using namespace older;

// ---------------------------------------------------------------------------------------------
// Coverage, rectangles, row walks

OldCoverage::OldCoverage(const CLayerData& layer, const CMaskData* m) {
  // Only a mask that IsAllocated accepts is stored; dx and dy are then the difference of the two
  // offsets.
  if (!CMaskData::IsAllocated(m)) return;
  mask = m;
  // At adds dx and dy to a layer position: a mask at offset 10 over a layer at offset 4 gives dx
  // 6, so layer column 0 reads mask column 6.
  dx = m->offsetX - layer.offsetX;
  dy = m->offsetY - layer.offsetY;
}

int32_t OldCoverage::At(int32_t x, int32_t y) const {
  // No stored mask means full coverage, 255, everywhere.
  if (mask == nullptr) return 255;
  const int64_t mx = int64_t{x} + dx, my = int64_t{y} + dy;
  // A shifted position below 0 or past the int32 range has no coverage; the 64-bit sum keeps the
  // shift itself from overflowing.
  if (mx < 0 || my < 0 || mx > INT32_MAX || my > INT32_MAX) return 0;
  return mask->ValueAt(static_cast<int32_t>(mx), static_cast<int32_t>(my), 255);
}

// Fails when the layer has no masked rectangle. With a rect given, the answer is its intersection
// with the masked rectangle; that intersection is written back to *rect even when it comes out
// empty, in which case the call fails and out keeps the masked rectangle.
bool OldMaskedRect(const CLayerData& layer, const CMaskData* mask, TRect* rect, TRect& out) {
  if (!GetMaskedLayerRect(layer, mask, out)) return false;
  if (rect == nullptr) return true;
  TRect r{std::max(out.left, rect->left), std::max(out.top, rect->top), std::min(out.right, rect->right),
          std::min(out.bottom, rect->bottom)};
  *rect = r;
  if (r.right <= r.left || r.bottom <= r.top) return false;
  out = r;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The matrix

void TPixelMatrix::SetWeights(const float weights[9]) { std::memcpy(weights_, weights, sizeof weights_); }
void TPixelMatrix::SetPixels(const uint32_t pixels[9]) { std::memcpy(pixels_, pixels, sizeof pixels_); }

// Only the middle weight row (3..5) and the middle pixel column (1, 4, 7: the centre pixel and
// those above and below it) take part, on all four bytes including alpha. Each byte is the
// weighted sum over the weights' sum, cut toward zero and held in 0..255; a zero sum divides by 1.
// Sharpen's -1, 9, -1 with a centre of 120 between two 100s: (-100 + 1080 - 100) / 7 = 125.7,
// giving 125.
uint32_t TPixelMatrix::Evaluate() const {
  double s = double{weights_[3]} + weights_[4] + weights_[5];
  if (s == 0) s = 1;
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const double sum = weights_[3] * double(Ch(pixels_[1], shift)) + weights_[4] * double(Ch(pixels_[4], shift)) +
                       weights_[5] * double(Ch(pixels_[7], shift));
    const double v = std::trunc(sum / s);
    // A NaN or negative quotient becomes 0 through the negated comparison.
    const int32_t b = !(v > 0) ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
    out |= static_cast<uint32_t>(b) << shift;
  }
  return out;
}

// pow(1.0, e) is 1 for any e, so the result is x to the power e narrowed to float.
float PowerCurve(double x, double e) { return static_cast<float>(std::pow(x, e) / std::pow(1.0, e)); }

// v 50 gives t = 0.65, so a positive v answers 1 / 0.65 = 1.54 and a negative one 0.65; v 0
// answers 1. Past |v| = 1 / 0.007, t is no longer positive.
double CurveExponentV1(double v) {
  const double t = 1.0 - std::fabs(v) * 0.007;
  return v < 0 ? t : 1.0 / t;
}

// The whole store is walked; the masked rectangle only has to exist. The backup supplies every
// sample, so pixels already written in the store never feed later ones.
bool MatrixFilterV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, const float weights[9]) {
  TRect masked{};
  CBlockVMTC* store = layer.Store();
  if (store == nullptr || !OldMaskedRect(layer, mask, nullptr, masked)) return false;
  const OldCoverage cov(layer, mask);
  TPixelMatrix matrix;
  matrix.SetWeights(weights);
  const int32_t w = store->Width(), h = store->Height();
  SRowWindow window;
  const auto& rows = window.rows;
  for (int32_t y = 0; y < h; ++y) {
    // The window holds backup rows for y; a pixel's nine samples are rows[r] at x, x + 1 and x +
    // 2.
    window.MoveTo(backup, y);
    WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      uint32_t nine[9];
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t i = 0; i < 3; ++i) nine[3 * r + i] = rows[r][static_cast<size_t>(x + i)];
      matrix.SetPixels(nine);
      BlendColor(p, matrix.Evaluate(), c);
    });
  }
  return true;
}

bool SharpenV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask) {
  // Weight sum 7 in the used column: a flat area stays as it is, (-100 + 900 - 100) / 7 = 100.
  const float w[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
  return MatrixFilterV1(backup, layer, mask, w);
}

bool SharpenMoreV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask) {
  // Weight sum 1: a centre of 120 between two 100s becomes 360 - 200 = 160.
  const float w[9] = {-1, -1, -1, -1, 3, -1, -1, -1, -1};
  return MatrixFilterV1(backup, layer, mask, w);
}

// ---------------------------------------------------------------------------------------------
// Motion and zoom

namespace {

// Alpha-weighted sums of a streak. Result gives colour as sum(alpha x channel) / sum(alpha) and
// alpha as sum(alpha) / taps, capped at 255: an opaque red 200 and a transparent tap give red 200
// at alpha 127.
struct SStreakSums {
  uint64_t alpha = 0, b = 0, g = 0, r = 0;
  int64_t taps = 0;
  // count taps on the pixel p.
  void Add(uint32_t p, int64_t count = 1) {
    // count stands for a run of identical taps: one Add with count 5 sums what five single Adds
    // would.
    const uint64_t a = uint64_t{p >> 24} * static_cast<uint64_t>(count);
    alpha += a;
    b += a * Ch(p, 0);
    g += a * Ch(p, 8);
    r += a * Ch(p, 16);
    taps += count;
  }
  // False when no tap had alpha.
  bool Result(uint32_t& out) const {
    if (alpha == 0 || taps == 0) return false;
    out = static_cast<uint32_t>(b / alpha) | static_cast<uint32_t>(g / alpha) << 8 |
          static_cast<uint32_t>(r / alpha) << 16 |
          static_cast<uint32_t>(std::min<uint64_t>(alpha / taps, 255)) << 24;
    return true;
  }
};

// Streaks of at most this many taps keep their sums in 32 bits (255 * 255 * taps < 2^32).
constexpr int32_t kNarrowTaps = 65000;

// The streak values of one row: tap k of pixel x is rows[k][clamp(x + offX[k], 0, w - 1)]; out[x]
// the alpha-weighted mean colour and the mean alpha, made[x] 0 where no tap had alpha (as
// SStreakSums answers). taps <= kNarrowTaps; lowX, highX the least and greatest offset.
void StreakRowNarrow(const uint32_t* const* rows, const int64_t* offX, int32_t taps, int64_t lowX, int64_t highX,
                     int32_t w, uint32_t* out, uint8_t* made) {
  // The 32-bit twin of SStreakSums::Result: same divisions and cap; made 0 leaves out[x] as it
  // was.
  const auto finish = [&](int32_t x, uint32_t alpha, uint32_t sb, uint32_t sg, uint32_t sr) {
    made[x] = alpha != 0 ? 1 : 0;
    if (alpha == 0) return;
    out[x] = sb / alpha | (sg / alpha) << 8 | (sr / alpha) << 16 |
             std::min<uint32_t>(alpha / static_cast<uint32_t>(taps), 255) << 24;
  };
  // One pixel without vector help, its tap positions clamped into 0..w-1.
  const auto one = [&](int32_t x) {
    uint32_t alpha = 0, sb = 0, sg = 0, sr = 0;
    for (int32_t k = 0; k < taps; ++k) {
      const uint32_t q = rows[k][std::clamp<int64_t>(x + offX[k], 0, w - 1)];
      const uint32_t a = q >> 24;
      alpha += a;
      sb += a * (q & 0xFFu);
      sg += a * ((q >> 8) & 0xFFu);
      sr += a * ((q >> 16) & 0xFFu);
    }
    finish(x, alpha, sb, sg, sr);
  };
  // Pixels whose every tap lies inside the row: from -lowX to w - 1 - highX.
  const int64_t first = std::clamp<int64_t>(-lowX, 0, w), last = std::clamp<int64_t>(int64_t{w} - highX, first, w);
  int32_t x = 0;
  for (; x < first; ++x) one(x);
#if defined(__SSE2__)
  const __m128i byte = _mm_set1_epi32(0xFF);
  // Four pixels at a time while all four stay below last, so each load at rows[k] + x + offX[k]
  // reads four pixels inside the row; the remainder and the right edge fall to the scalar loop
  // after.
  for (; x + 4 <= last; x += 4) {
    __m128i alpha = _mm_setzero_si128(), sb = alpha, sg = alpha, sr = alpha;
    for (int32_t k = 0; k < taps; ++k) {
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x + offX[k]));
      const __m128i a = _mm_srli_epi32(q, 24);
      alpha = _mm_add_epi32(alpha, a);
      // Byte times byte fits the low 16 bits of each lane; the high halves are 0 times 0.
      sb = _mm_add_epi32(sb, _mm_mullo_epi16(a, _mm_and_si128(q, byte)));
      sg = _mm_add_epi32(sg, _mm_mullo_epi16(a, _mm_and_si128(_mm_srli_epi32(q, 8), byte)));
      sr = _mm_add_epi32(sr, _mm_mullo_epi16(a, _mm_and_si128(_mm_srli_epi32(q, 16), byte)));
    }
    // The lanes go back to memory so finish divides each pixel as the scalar path does.
    alignas(16) uint32_t la[4], lb[4], lg[4], lr[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(la), alpha);
    _mm_store_si128(reinterpret_cast<__m128i*>(lb), sb);
    _mm_store_si128(reinterpret_cast<__m128i*>(lg), sg);
    _mm_store_si128(reinterpret_cast<__m128i*>(lr), sr);
    for (int32_t i = 0; i < 4; ++i) finish(x + i, la[i], lb[i], lg[i], lr[i]);
  }
#endif
  for (; x < w; ++x) one(x);
}

// One coordinate of the taps k = 0 .. n-1 of a streak: base + (o + k s) div 65536 (toward zero),
// clamped into the store's side. Monotone in k.
struct STapAxis {
  int64_t base, o, s, size;
  // Integer division cuts toward zero: base 10, o -98304 (-1.5 in 16.16) and s 32768 give 9 at k 0
  // and 1, 10 from k 2 to 4, 11 at k 5, so offsets between -1 and 1 all count as 0.
  int64_t At(int64_t k) const { return std::clamp<int64_t>(base + (o + k * s) / 65536, 0, size - 1); }
  // The first tap after k whose clamped coordinate differs from k's; n when none does.
  int64_t NextChange(int64_t k, int64_t n) const {
    const int64_t c = At(k);
    // Monotone taps mean an unchanged last tap leaves every tap from k on at c.
    if (s == 0 || At(n - 1) == c) return n;
    // Binary search for the first tap in k+1..n-1 that differs; one exists because the last tap
    // differs.
    int64_t lo = k + 1, hi = n - 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (At(mid) != c)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }
};

// The taps of one pixel's streak, read from the backup with clamped positions. A long streak
// (a recorded distance far beyond the store) goes from one change of its clamped position to the
// next, so that its cost is bounded by the store's size: the same sums, tap for tap.
void AddStreak(const CBlockVMTC& backup, int32_t x, int32_t y, int64_t ox, int64_t sx, int64_t oy, int64_t sy,
               int64_t n, SStreakSums& sums) {
  const STapAxis ax{x, ox, sx, backup.Width()}, ay{y, oy, sy, backup.Height()};
  // Short streaks, up to 64 + 2 (width + height) taps (364 for a 100 x 50 store), are summed tap
  // by tap.
  if (n <= 64 + 2 * (ax.size + ay.size)) {
    for (int64_t k = 0; k < n; ++k)
      sums.Add(backup.GetPixel(static_cast<int32_t>(ax.At(k)), static_cast<int32_t>(ay.At(k))));
    return;
  }
  // Long streaks add one run at a time, a run ending at the nearer change of either axis: within
  // it neither clamped coordinate moves, so the same pixel counts next - k times. Each axis moves
  // monotonically through at most its side's positions, which bounds the number of runs.
  for (int64_t k = 0; k < n;) {
    const int64_t next = std::min(ax.NextChange(k, n), ay.NextChange(k, n));
    sums.Add(backup.GetPixel(static_cast<int32_t>(ax.At(k)), static_cast<int32_t>(ay.At(k))), next - k);
    k = next;
  }
}

}  // namespace

bool MotionBlurV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float distance, float angle,
                  bool keepAlpha) {
  CBlockVMTC* store = layer.Store();
  // A zero or non-finite distance or angle fails before anything is written.
  if (store == nullptr || !std::isfinite(distance) || !std::isfinite(angle) || distance == 0) return false;
  // The streak runs from +(cx, cy) to -(cx, cy) around each pixel over trunc(3 x distance) + 1
  // taps, in 16.16 steps of -2c / (3 distance). Distance 2 at angle 0: sx 131072, stepx -43690, 7
  // taps, offsets 2, 1, 0, 0, 0, -1, -1, each quotient cut toward zero.
  const double d = distance;
  const float cx = static_cast<float>(std::cos(double{angle}) * d);
  const float cy = static_cast<float>(std::sin(double{angle}) * d);
  int32_t sx, sy, stepx, stepy, taps;
  if (!TruncInt32(double{cx} * 65536, sx) || !TruncInt32(double{cy} * 65536, sy) ||
      !TruncInt32((-double{cx} - cx) / d / 3 * 65536, stepx) ||
      !TruncInt32((-double{cy} - cy) / d / 3 * 65536, stepy) || !TruncInt32(3 * d, taps) || taps == INT32_MAX)
    return false;
  // INT32_MAX was refused above, so this cannot overflow.
  taps += 1;
  // A distance of -1/3 or less leaves 0 taps or fewer and fails.
  if (taps <= 0) return false;
  const OldCoverage cov(layer, mask);
  const int32_t w = store->Width(), h = store->Height();
  // The fast path needs a backup of the store's size and a streak no longer than AddStreak's
  // tap-by-tap limit.
  if (taps <= 64 + 2 * (int64_t{backup.Width()} + backup.Height()) && backup.Width() == w && backup.Height() == h) {
    // Every tap k of every pixel lies at the same offset from it (then clamped into the store):
    // the offsets made once, the rows they reach read once each into a ring of rows.
    std::vector<int64_t> offX(static_cast<size_t>(taps)), offY(static_cast<size_t>(taps));
    int64_t lowY = 0, highY = 0;
    for (int32_t k = 0; k < taps; ++k) {
      offX[static_cast<size_t>(k)] = (int64_t{sx} + int64_t{k} * stepx) / 65536;
      offY[static_cast<size_t>(k)] = (int64_t{sy} + int64_t{k} * stepy) / 65536;
      lowY = std::min(lowY, offY[static_cast<size_t>(k)]);
      highY = std::max(highY, offY[static_cast<size_t>(k)]);
    }
    int64_t lowX = 0, highX = 0;
    for (const int64_t o : offX) {
      lowX = std::min(lowX, o);
      highX = std::max(highX, o);
    }
    std::vector<uint32_t> values(static_cast<size_t>(w));
    std::vector<uint8_t> made(static_cast<size_t>(w));
    // Rows needed for one y are clamp(y + offY[k]), all within highY - lowY + 1 consecutive rows,
    // so r % ring gives each its own slot; as y grows that window only moves forward, so a slot is
    // reloaded only once its row has left the window. The ring never exceeds h slots.
    const auto ring = static_cast<int32_t>(std::min<int64_t>(highY - lowY + 1, h));
    std::vector<uint32_t> rows(static_cast<size_t>(ring) * static_cast<size_t>(w));
    std::vector<int32_t> held(static_cast<size_t>(ring), -1);
    std::vector<const uint32_t*> tapRows(static_cast<size_t>(taps));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t k = 0; k < taps; ++k) {
        const auto r = static_cast<int32_t>(std::clamp<int64_t>(y + offY[static_cast<size_t>(k)], 0, h - 1));
        const auto slot = static_cast<size_t>(r % ring);
        uint32_t* row = rows.data() + slot * static_cast<size_t>(w);
        // held says which row a slot has; -1 marks a slot never loaded.
        if (held[slot] != r) {
          backup.ReadPixelRow(r, 0, w, row);
          held[slot] = r;
        }
        tapRows[static_cast<size_t>(k)] = row;
      }
      if (taps <= kNarrowTaps) {
        // The sums fit 32 bits: the row's values made first, four pixels at a time where no tap
        // leaves the row, then written.
        StreakRowNarrow(tapRows.data(), offX.data(), taps, lowX, highX, w, values.data(), made.data());
        WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
          // made 0, where no tap had alpha, leaves the pixel unchanged.
          if (made[static_cast<size_t>(x)] != 0) WriteByFlag(p, values[static_cast<size_t>(x)], c, keepAlpha);
        });
        continue;
      }
      // Past kNarrowTaps the sums are kept in 64 bits, pixel by pixel.
      WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
        SStreakSums s;
        for (int32_t k = 0; k < taps; ++k)
          s.Add(tapRows[static_cast<size_t>(k)][std::clamp<int64_t>(x + offX[static_cast<size_t>(k)], 0, w - 1)]);
        uint32_t v;
        if (s.Result(v)) WriteByFlag(p, v, c, keepAlpha);
      });
    }
    return true;
  }
  // The general path, for a backup of another size or a long streak, clamps each tap to the
  // backup's own sides in AddStreak.
  for (int32_t y = 0; y < h; ++y)
    WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      SStreakSums s;
      AddStreak(backup, x, y, sx, stepx, sy, stepy, taps, s);
      uint32_t v;
      if (s.Result(v)) WriteByFlag(p, v, c, keepAlpha);
    });
  return true;
}

bool ZoomBlurV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float amount, int32_t centreX,
                int32_t centreY, bool keepAlpha) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr || !std::isfinite(amount) || amount == 0) return false;
  const int32_t w = store->Width(), h = store->Height();
  const int64_t hw = w / 2, hh = h / 2;
  // A store less than 2 pixels wide and high has hw and hh 0, and the step below would divide by
  // zero.
  if (hw == 0 && hh == 0) return false;
  const double a = amount;
  // step scales distance from the centre by the half-diagonal: a 200 x 100 store gives hw 100, hh
  // 50 and step = amount / 111.8.
  const float step = static_cast<float>(a / std::sqrt(static_cast<double>(hw * hw + hh * hh)));
  int32_t taps;
  // INT32_MAX is tested before the + 1, which therefore cannot overflow; a count of 0 or less
  // fails.
  if (!TruncInt32(2 * a, taps) || taps == INT32_MAX || taps + 1 <= 0) return false;
  taps += 1;
  // Start and step of every column and every row, made before anything is written.
  const auto build = [&](int32_t n, int32_t centre, std::vector<int32_t>& start, std::vector<int32_t>& inc) {
    start.resize(static_cast<size_t>(n));
    inc.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      // Column or row i of a streak runs from -l to +l around it in trunc(2 amount) + 1 taps, l
      // being step x (i - centre) / 2: amount 10 on a 200 x 100 store with centreX 100 gives
      // column 150 an l of about 2.236, a start of about -2.236 and an increment of about 0.2236
      // in 16.16, over 21 taps. At the centre l is 0 and every tap is the pixel itself.
      const double l = double{step} * static_cast<double>(int64_t{i} - centre) / 2;
      if (!TruncInt32(-l * 65536, start[static_cast<size_t>(i)]) ||
          !TruncInt32(l * 2 / a / 2 * 65536, inc[static_cast<size_t>(i)]))
        return false;
    }
    return true;
  };
  std::vector<int32_t> ox, sx, oy, sy;
  if (!build(w, centreX, ox, sx) || !build(h, centreY, oy, sy)) return false;
  const OldCoverage cov(layer, mask);
  for (int32_t y = 0; y < h; ++y) {
    const int64_t y0 = oy[static_cast<size_t>(y)], ys = sy[static_cast<size_t>(y)];
    WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      const int64_t x0 = ox[static_cast<size_t>(x)], xs = sx[static_cast<size_t>(x)];
      SStreakSums s;
      AddStreak(backup, x, y, x0, xs, y0, ys, taps, s);
      uint32_t v;
      if (s.Result(v)) WriteByFlag(p, v, c, keepAlpha);
    });
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Noise and mosaic

bool NoiseV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, int32_t range, bool monochrome,
             uint32_t seed, TRect* rect) {
  CBlockVMTC* store = layer.Store();
  TRect r{};
  if (store == nullptr || !OldMaskedRect(layer, mask, rect, r)) return false;
  // The shared generator is reseeded so a replay draws the same sequence; draws happen only for
  // pixels the walk hands to the callback, in walk order, red then green then blue.
  GlobalRandomSeed() = seed;
  const int64_t half = range / 2;
  const uint32_t n = static_cast<uint32_t>(range);
  // A draw is GlobalRandom(range) minus range / 2; range 10 subtracts 5. Each colour channel of
  // the backup pixel moves by its draw, held in 0..255; monochrome uses the red draw for all
  // three.
  const auto draw = [&] { return static_cast<int64_t>(static_cast<int32_t>(GlobalRandom(n))) - half; };
  const OldCoverage cov(layer, mask);
  const auto add = [](uint32_t p, int32_t shift, int64_t d) {
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{Ch(p, shift)} + d, 0, 255)) << shift;
  };
  for (int32_t y = r.top; y < r.bottom; ++y)
    WalkRow(*store, cov, y, r.left, r.right, AlphaGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      const int64_t dr = draw();
      int64_t dg = dr, db = dr;
      if (!monochrome) {
        dg = draw();
        db = draw();
      }
      const uint32_t src = backup.GetPixelClamped(x, y);
      BlendColor(p, add(src, 16, dr) | add(src, 8, dg) | add(src, 0, db), c);
    });
  return true;
}

bool MosaicV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, int32_t cell, bool keepAlpha,
              TRect* rect) {
  CBlockVMTC* store = layer.Store();
  TRect r{};
  // A cell of 1 or less fails.
  if (store == nullptr || cell <= 1 || !OldMaskedRect(layer, mask, rect, r)) return false;
  const int64_t n = cell;
  const int64_t w = store->Width(), h = store->Height();
  // Cells lie on multiples of cell from 0; col0..col1 and row0..row1 are those the rectangle
  // touches.
  const int64_t col0 = r.left / n, col1 = (r.right - 1) / n;
  const int64_t row0 = r.top / n, row1 = (r.bottom - 1) / n;
  // The caller's rect becomes the touched cells' bounds, right and bottom inclusive: left 5, right
  // 20, cell 8 gives columns 0..2 and left 0, right 23.
  if (rect != nullptr) {
    *rect = TRect{static_cast<int32_t>(col0 * n), static_cast<int32_t>(row0 * n),
                  static_cast<int32_t>(std::min<int64_t>(INT32_MAX, (col1 + 1) * n - 1)),
                  static_cast<int32_t>(std::min<int64_t>(INT32_MAX, (row1 + 1) * n - 1))};
  }
  const OldCoverage cov(layer, mask);
  // Positions past the store repeat its edge; past both the store and the mask store they have
  // no coverage. The write walk covers what can be covered, in the cell's row order.
  int64_t reachX = w, reachY = h;
  if (cov.mask != nullptr) {
    reachX = std::max<int64_t>(w, int64_t{cov.mask->Store()->Width()} - cov.dx);
    reachY = std::max<int64_t>(h, int64_t{cov.mask->Store()->Height()} - cov.dy);
  }
  for (int64_t cr = row0; cr <= row1; ++cr) {
    const int64_t top = cr * n, bottom = top + n;  // rows top .. bottom-1
    for (int64_t cc = col0; cc <= col1; ++cc) {
      const int64_t left = cc * n, right = left + n;
      // Each clamped row and column once, weighted by how often the cell repeats it.
      // 128 bits: a cell of 2^30 repeats its edge pixel 2^60 times.
      using Sum = unsigned __int128;
      Sum sa = 0, sb = 0, sg = 0, sr = 0;
      // Cells reaching past the store read its last row and column repeatedly: with h 10 and a
      // cell from 8 to 12, row 8 counts once and row 9 three times, as four clamped reads would. A
      // cell starting past the store sums nothing and is skipped.
      const int64_t lastY = std::min(bottom, h) - 1, lastX = std::min(right, w) - 1;
      for (int64_t y = top; y <= lastY; ++y) {
        const uint64_t wy = y == lastY ? static_cast<uint64_t>(bottom - lastY) : 1;
        for (int64_t x = left; x <= lastX; ++x) {
          const uint64_t wt = wy * (x == lastX ? static_cast<uint64_t>(right - lastX) : 1);
          const uint32_t p = backup.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
          const Sum a = Sum{p >> 24} * wt;
          sa += a;
          sb += a * Ch(p, 0);
          sg += a * Ch(p, 8);
          sr += a * Ch(p, 16);
        }
      }
      // A cell with no alpha anywhere is left as it is.
      if (sa == 0) continue;
      const Sum count = Sum{static_cast<uint64_t>(n)} * static_cast<uint64_t>(n);
      // Alpha is the mean over the whole n x n cell, colours the alpha-weighted mean.
      const Sum alpha = sa / count;
      const uint32_t v = static_cast<uint32_t>(sb / sa) | static_cast<uint32_t>(sg / sa) << 8 |
                         static_cast<uint32_t>(sr / sa) << 16 |
                         static_cast<uint32_t>(alpha > 255 ? 255 : alpha) << 24;
      // Without a mask the writes stop at the store's edge; with one they go as far as the mask
      // reaches, each position checked through At.
      const int64_t yEnd = cov.mask == nullptr ? std::min(bottom, h) : std::min(bottom, reachY);
      const int64_t xEnd = cov.mask == nullptr ? std::min(right, w) : std::min(right, reachX);
      for (int64_t y = top; y < yEnd; ++y)
        for (int64_t x = left; x < xEnd; ++x) {
          const int32_t c = cov.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
          if (c <= 0) continue;
          uint32_t* p = store->WritePtrClamped(static_cast<int32_t>(x), static_cast<int32_t>(y));
          // A refused tile is raised as std::bad_alloc, which the runners answer by putting the
          // backup back.
          if (p == nullptr) throw std::bad_alloc();
          WriteByFlag(p, v, c, keepAlpha);
        }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Channel tables

SChannelTablesV1& ChannelTablesV1() {
  // One set of tables shared by every caller: a Build call replaces them and ApplyChannelTablesV1
  // reads whichever was built last, so a build must come first.
  static SChannelTablesV1 tables{};
  return tables;
}

namespace {
// All three channels get the same table.
void SetTables(const uint8_t table[256]) {
  SChannelTablesV1& t = ChannelTablesV1();
  std::memcpy(t.blue, table, 256);
  std::memcpy(t.green, table, 256);
  std::memcpy(t.red, table, 256);
}
}  // namespace

bool ApplyChannelTablesV1(CLayerData& layer, const CMaskData* mask, TRect* rect) {
  CBlockVMTC* store = layer.Store();
  TRect r{};
  if (store == nullptr || !OldMaskedRect(layer, mask, rect, r)) return false;
  const SChannelTablesV1& t = ChannelTablesV1();
  const OldCoverage cov(layer, mask);
  // The store's current pixels, not a backup, are looked up.
  for (int32_t y = r.top; y < r.bottom; ++y)
    WalkRow(*store, cov, y, r.left, r.right, AlphaGate{}, [&](int32_t, uint32_t* p, int32_t c) {
      const uint32_t v = *p;
      BlendColor(
          p, uint32_t{t.blue[Ch(v, 0)]} | uint32_t{t.green[Ch(v, 8)]} << 8 | uint32_t{t.red[Ch(v, 16)]} << 16, c);
    });
  return true;
}

bool BuildPosterizeTableV1(int32_t levels) {
  if (levels < 2 || levels > 254) return false;
  uint8_t table[256];
  float level = 0, edge = 0;
  const float up = 255.0f / static_cast<float>(levels - 1), across = 255.0f / static_cast<float>(levels);
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t v = static_cast<int32_t>(std::trunc(level));
    if (static_cast<float>(i) >= across + edge) {
      level += up;
      edge += across;
    }
    table[i] = static_cast<uint8_t>(std::min(v, 255));
  }
  SetTables(table);
  return true;
}

bool BuildLevelsTableV1(int32_t low, int32_t middle, int32_t high, int32_t outLow, int32_t outHigh) {
  uint8_t table[256];
  const double L = low, M = middle, H = high;
  for (int32_t i = 0; i < 256; ++i) {
    // i is held in low..high first; below middle it maps to 0..0.5, from middle on to 0.5..1, and
    // a zero-width half answers 0.5. Low 0, middle 128, high 255 onto 0..255: 64 gives t 0.25 and
    // 63, 128 gives t 0.5 and 127.
    const double v = std::min(std::max(double(i), L), H);
    double t;
    if (v < M)
      t = M == L ? 0.5 : (v - L) / (M - L) * 0.5;
    else
      t = H == M ? 0.5 : (v - M) / (H - M) * 0.5 + 0.5;
    const double span = (double(outHigh) - outLow) * t;
    // A failed build returns before SetTables, so the previous tables stay.
    if (!std::isfinite(span)) return false;
    const int64_t value = static_cast<int64_t>(std::trunc(span)) + outLow;
    table[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
  }
  SetTables(table);
  return true;
}

bool BuildBrightnessContrastTableV1(int32_t contrast, int32_t brightness) {
  // Brightness becomes one curve over the whole range, contrast two, one per half; their
  // differences from a straight line are added. Brightness 50 gives exponent 0.65 and lifts 128
  // (0.502) by about 0.137. Positive contrast darkens the lower half (exponent above 1) and lifts
  // the upper (below 1); 0 for either adds nothing.
  const double e1 = CurveExponentV1(-static_cast<double>(brightness));
  const double e2 = CurveExponentV1(contrast);
  const double e3 = CurveExponentV1(-static_cast<double>(contrast));
  double t[256];
  for (int32_t i = 0; i < 256; ++i) t[i] = std::pow(i / 255.0, e1) - i / 255.0;
  for (int32_t j = 0; j < 128; ++j) t[j] += std::pow(j / 127.0, e2) - j / 127.0;
  for (int32_t k = 0; k < 128; ++k) t[128 + k] += std::pow(k / 127.0, e3) - k / 127.0;
  uint8_t table[256];
  for (int32_t i = 0; i < 256; ++i) {
    const double v = i / 255.0 + t[i];
    // A NaN entry fails with the tables untouched.
    if (std::isnan(v)) return false;
    const double c = std::clamp(v, 0.0, 1.0) * 255;
    table[i] = static_cast<uint8_t>(std::clamp<int32_t>(static_cast<int32_t>(std::trunc(c)), 0, 255));
  }
  SetTables(table);
  return true;
}

bool PosterizeV1(CLayerData& layer, const CMaskData* mask, int32_t levels, TRect* rect) {
  return BuildPosterizeTableV1(levels) && ApplyChannelTablesV1(layer, mask, rect);
}

bool LevelsV1(CLayerData& layer, const CMaskData* mask, int32_t low, int32_t middle, int32_t high, int32_t outLow,
              int32_t outHigh, TRect* rect) {
  return BuildLevelsTableV1(low, middle, high, outLow, outHigh) && ApplyChannelTablesV1(layer, mask, rect);
}

bool BrightnessContrastV1(CLayerData& layer, const CMaskData* mask, int32_t contrast, int32_t brightness,
                          TRect* rect) {
  return BuildBrightnessContrastTableV1(contrast, brightness) && ApplyChannelTablesV1(layer, mask, rect);
}

bool GrayscaleV1(CLayerData& layer, const CMaskData* mask) {
  CBlockVMTC* store = layer.Store();
  TRect r{};
  if (store == nullptr || !OldMaskedRect(layer, mask, nullptr, r)) return false;
  const OldCoverage cov(layer, mask);
  const int32_t w = store->Width(), h = store->Height();
  for (int32_t y = 0; y < h; ++y)
    WalkRow(*store, cov, y, 0, w, AlphaGate{}, [&](int32_t, uint32_t* p, int32_t c) {
      const uint32_t l = static_cast<uint32_t>(PixelLuminance(p)) & 0xFFu;
      if (c == 255)
        *p = (*p & 0xFF000000u) | l | l << 8 | l << 16;  // BlendColor at 255, exactly
      else
        BlendColor(p, l | l << 8 | l << 16, c);
    });
  return true;
}

// ---------------------------------------------------------------------------------------------
// Hue and saturation

bool BuildHueSaturationTablesV1(int32_t saturation, int32_t lightness, SHueSaturationTablesV1& out) {
  int32_t s;
  // Saturation in percent becomes s on a 0..255 scale, cut toward zero: -50 gives -127, 50 gives
  // 127.
  if (!TruncInt32(static_cast<double>(saturation) * 2.55, s)) return false;
  // Values are 16.16. Negative s scales every saturation down: entry i is (s + 256) i / 255, so at
  // -127 entry 255 is 129. Positive s stretches: entries up to 256 - s rise as 255 i / (256 - s)
  // and the rest are 255; at 127, entry 64 is about 126.5 and entries from 129 on are 255.
  if (s < 0) {
    for (int32_t i = 0; i < 257; ++i)
      if (!TruncInt32((double(s) + 256) * i / 255 * 65536, out.saturation[i])) return false;
  } else {
    const double m = 256.0 - s;
    const int64_t last = static_cast<int64_t>(std::trunc(m));
    for (int32_t i = 0; i < 257; ++i) {
      if (i <= last) {
        const double v = i == 0 ? 0.0 : i * 255.0 / m * 65536;
        if (!TruncInt32(v, out.saturation[i])) return false;
      } else {
        out.saturation[i] = 255 * 65536;
      }
    }
  }
  // Beyond -127..127 the lower or upper half would have no room (and 128 divides 0 by 0).
  const double l = std::clamp(lightness, -127, 127);
  // The lower part, indices 0..128 - l, climbs to 128 with exponent up, the upper part to 255 with
  // exponent down; at l 0 both exponents are 1 and every entry equals its index. At l 50 the lower
  // part ends at index 78, already worth 128, so the table lightens.
  const double up = CurveExponentV1(std::fabs(l)), down = CurveExponentV1(-std::fabs(l));
  const int32_t lower = static_cast<int32_t>(std::trunc(128 - l));
  int32_t index = 0;
  for (int32_t i = 0; i <= lower; ++i)
    out.lightness[index++] = static_cast<int32_t>(std::trunc(std::pow(i / (128 - l), up) * 128 * 65536));
  const int32_t upper = static_cast<int32_t>(std::trunc(l + 127));
  for (int32_t t = 1; t <= upper && index < 256; ++t)
    out.lightness[index++] =
        static_cast<int32_t>(std::trunc((std::pow(t / (l + 127), down) * 127 + 128) * 65536));
  while (index < 256) out.lightness[index++] = 255 * 65536;
  return true;
}

bool HueSaturationV1(CLayerData& layer, const CMaskData* mask, int32_t hue, int32_t saturation, int32_t lightness,
                     TRect* rect) {
  CBlockVMTC* store = layer.Store();
  TRect r{};
  if (store == nullptr || !OldMaskedRect(layer, mask, rect, r)) return false;
  SHueSaturationTablesV1 tables;
  // Tables are built only after the rectangle check, and a failed build returns before any write.
  if (!BuildHueSaturationTablesV1(saturation, lightness, tables)) return false;
  const int64_t shift = int64_t{hue} * 65536;
  constexpr int64_t kFull = 360 * 65536;
  const OldCoverage cov(layer, mask);
  for (int32_t y = r.top; y < r.bottom; ++y)
    WalkRow(*store, cov, y, r.left, r.right, AlphaGate{}, [&](int32_t, uint32_t* p, int32_t c) {
      uint32_t redFirst = 0;
      // The pixel's three colour bytes are reversed into red-first order for RGBToHSL2, and back
      // again after HSLToRGB2.
      ReverseRGB3(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<uint8_t*>(&redFirst));
      SHSLFix hsl;
      RGBToHSL2(&redFirst, hsl);
      // The hue is brought back into range the way the inverse does it (repeated steps of 360).
      int64_t h = int64_t{hsl.hue} + shift;
      // Hues are degrees in 16.16. Above 360 the result lands in (0, 360], so exactly 360 stays
      // 360 and 300 shifted by 100 gives 40; below 0 it lands in [0, 360).
      if (h > kFull) h = (h - 1) % kFull + 1;
      if (h < 0) h = (h % kFull + kFull) % kFull;
      hsl.hue = static_cast<int32_t>(h);
      // The integer part of the saturation picks one of the 257 entries, that of the lightness one
      // of 256.
      hsl.saturation = tables.saturation[std::clamp(hsl.saturation / 65536, 0, 256)];
      hsl.lightness = tables.lightness[std::clamp(hsl.lightness / 65536, 0, 255)];
      uint8_t rgb[4] = {0, 0, 0, 0};
      HSLToRGB2(hsl, rgb);
      uint32_t v = 0;
      ReverseRGB3(rgb, reinterpret_cast<uint8_t*>(&v));
      BlendColor(p, v, c);
    });
  return true;
}

}  // namespace tf

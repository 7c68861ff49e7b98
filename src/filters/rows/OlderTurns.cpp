// The older twirl's source points, eight pixels a step.
#include "filters/rows/OlderTurns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "filters/OlderFilterWalk.h"
#include "platform/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// On x86 the AVX-512 bodies below are compiled in, but they run only after ProcessorHasWide has
// confirmed the instructions at run time.
#define TF_TURNS_WIDE 1
#else
// Elsewhere only the one-pixel forms at the end exist, and HasWideTurns always reports false.
#define TF_TURNS_WIDE 0
#endif

namespace tf::older {

// HasWideTurns reads this flag on every call, so setting it between rows switches later rows to
// the other forms.
bool gForceNarrowTurns = false;

namespace {

// One pixel as the one-pixel form turns it, with the library's cosine and sine (its turned offset
// in rx, ry).
inline bool OnePoint(float length, float vx, float vy, double turns6, double D, int32_t cx, int32_t cy, int32_t& x,
                     int32_t& y, float& rx, float& ry) {
  // The length is a Single widened to double. A pixel of length 0 turns by the whole turns6 and
  // one of length D by nothing.
  const double angle = turns6 * (1 - length / D);
  const double c = std::cos(angle), s = std::sin(angle), dvx = vx, dvy = vy;
  rx = static_cast<float>(c * dvx - s * dvy);
  ry = static_cast<float>(s * dvx + c * dvy);
  // In 16.16, cx = 10 with rx = 0.5 gives 10.5 x 65536 = 688128. The && stops at the first
  // coordinate TruncInt32 rejects, so y is left unwritten when x fails.
  return TruncInt32((double(cx) + double{rx}) * 65536, x) && TruncInt32((double(cy) + double{ry}) * 65536, y);
}
// The same, for callers that need only the point and not the turned offset.
inline bool OnePoint(float length, float vx, float vy, double turns6, double D, int32_t cx, int32_t cy, int32_t& x,
                     int32_t& y) {
  float rx, ry;
  return OnePoint(length, vx, vy, turns6, D, cx, cy, x, y, rx, ry);
}

}  // namespace

#if TF_TURNS_WIDE
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace {

// The target attribute lets these functions use AVX-512 and FMA in a file built without them.
// Nothing here may run before ProcessorHasWide has returned true.
#define TF_TURNS_ATTR __attribute__((target("avx512f,avx512vl,avx512dq,fma")))

// The reduction by pi / 2 (its first 33 bits, so that k times it is exact for k below 2^20, and
// the next 53) and the sine and cosine polynomials on -pi / 4 .. pi / 4.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPiOver2Head = 1.57079632673412561417e+00, kPiOver2Tail = 6.07710050650619224932e-11;
constexpr double kS[6] = {-1.66666666666666324348e-01, 8.33333333332248946124e-03, -1.98412698298579493134e-04,
                          2.75573137070700676789e-06,  -2.50507602534068634195e-08, 1.58969099521155010221e-10};
constexpr double kC[6] = {4.16666666666666019037e-02,  -1.38888888888741095749e-03, 2.48015872894767294178e-05,
                          -2.75573143513906633035e-07, 2.08757232129817482790e-09,  -1.13596475577881948265e-11};
// The angles the wide body turns by itself.
constexpr double kAngleLimit = 524288.0;

// Takes k = round(a x 2 / pi) and r = a - k pi / 2, subtracting the head and then the tail so that
// r stays near exact, which puts r in about -pi / 4 .. pi / 4. Both polynomials are then in z =
// r^2. Example: a = 2 gives k = 1 and r close to 0.429.
TF_TURNS_ATTR inline void SinCos8(__m512d a, __m512d& c, __m512d& s) {
  const __m512d k = _mm512_roundscale_pd(_mm512_mul_pd(a, _mm512_set1_pd(kTwoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512d r = _mm512_fnmadd_pd(k, _mm512_set1_pd(kPiOver2Head), a);
  r = _mm512_fnmadd_pd(k, _mm512_set1_pd(kPiOver2Tail), r);
  const __m512d z = _mm512_mul_pd(r, r);
  __m512d sp = _mm512_set1_pd(kS[5]), cp = _mm512_set1_pd(kC[5]);
  for (int i = 4; i >= 0; --i) {
    sp = _mm512_fmadd_pd(sp, z, _mm512_set1_pd(kS[i]));
    cp = _mm512_fmadd_pd(cp, z, _mm512_set1_pd(kC[i]));
  }
  // sin r as r + r z P(z) and cos r as 1 - z / 2 + z^2 Q(z), each by Horner's rule above.
  const __m512d sr = _mm512_fmadd_pd(_mm512_mul_pd(r, z), sp, r);
  const __m512d cr = _mm512_fmadd_pd(_mm512_mul_pd(z, z), cp, _mm512_fnmadd_pd(_mm512_set1_pd(0.5), z, _mm512_set1_pd(1.0)));
  // The quarter turn k mod 4: 1 swaps (cos, sin) to (-sin, cos), 2 negates both.
  const __m256i q = _mm512_cvtpd_epi32(k);
  const __mmask8 swap = _mm256_test_epi32_mask(q, _mm256_set1_epi32(1));
  const __mmask8 sinNeg = _mm256_test_epi32_mask(q, _mm256_set1_epi32(2));
  // Bit 1 of q + 1 is set for q mod 4 of 1 or 2. Trace for q = 3: the swap gives (sin r, cos r),
  // sinNeg negates s, and cosNeg does not fire, so cos = sin r and sin = -cos r. Negative q works
  // through two's complement: q = -1 gives sin = -cos r and cos = sin r.
  const __mmask8 cosNeg = _mm256_test_epi32_mask(_mm256_add_epi32(q, _mm256_set1_epi32(1)), _mm256_set1_epi32(2));
  s = _mm512_mask_blend_pd(swap, sr, cr);
  c = _mm512_mask_blend_pd(swap, cr, sr);
  const __m512d zero = _mm512_setzero_pd();
  s = _mm512_mask_sub_pd(s, sinNeg, zero, s);
  c = _mm512_mask_sub_pd(c, cosNeg, zero, c);
}

// With kBackward, lengths points at the centre's entry, and pixel j reads the entry j places
// before it.
template <bool kBackward>
inline float LengthAt(const float* lengths, size_t j) {
  return kBackward ? *(lengths - j) : lengths[j];
}

// The points, with the cosines and sines worked out here (given null) or given (those of angles
// beyond the limit given as NaN): pixel j's at givenC[j], or with kBackward at givenC[-j] (and its
// length at lengths[-j]). With kOffsets, the turned offsets in place of the points (xs and ys
// holding their Singles' bits; n returned).
template <bool kBackward = false, bool kOffsets = false>
TF_TURNS_ATTR size_t WideBody(const double* givenC, const double* givenS, const float* lengths, const float* vx,
                              float vy, double turns6, double D, int32_t cx, int32_t cy, size_t n, int32_t* xs,
                              int32_t* ys) {
  // Reverses the eight lanes, so that the load of the eight doubles ending at givenC[-j] puts
  // givenC[-j - i] in lane i.
  const __m512i backward = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512d one = _mm512_set1_pd(1.0), t6 = _mm512_set1_pd(turns6), dd = _mm512_set1_pd(D);
  // The reach factor from the header, and the largest angle whose reduction in SinCos8 is trusted.
  const __m512d box = _mm512_set1_pd(0x1p-38), limit = _mm512_set1_pd(kAngleLimit);
  const double dvy = vy;
  const __m512d vyv = _mm512_set1_pd(dvy), absVy = _mm512_set1_pd(std::fabs(dvy));
  const __m512d ccx = _mm512_set1_pd(double(cx)), ccy = _mm512_set1_pd(double(cy)), step = _mm512_set1_pd(65536.0);
  // trunc(v) lies in int32 exactly when -2^31 - 1 < v < 2^31.
  const __m512d low = _mm512_set1_pd(-2147483649.0), high = _mm512_set1_pd(2147483648.0);
  // j is the first point not yet written. Points before it stay written even when the body returns
  // early.
  size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m512d x = _mm512_cvtps_pd(_mm256_loadu_ps(vx + j));
    __m512d c, s;
    __mmask8 inRange;
    // With no given cosines the angles are worked out here, by the same expression OnePoint uses.
    if (givenC == nullptr) {
      const __m512d length = _mm512_cvtps_pd(_mm256_loadu_ps(lengths + j));
      const __m512d angle = _mm512_mul_pd(t6, _mm512_sub_pd(one, _mm512_div_pd(length, dd)));
      SinCos8(angle, c, s);
      // Lanes whose angle lies past the limit (or is NaN) count as unsettled and take the library
      // path below.
      inRange = _mm512_cmp_pd_mask(_mm512_abs_pd(angle), limit, _CMP_LE_OQ);
    } else {
      if constexpr (kBackward) {
        // Loads the eight entries ending at givenC - j, that is the pixels at distances j .. j + 7
        // on the backward side.
        c = _mm512_permutexvar_pd(backward, _mm512_loadu_pd(givenC - j - 7));
        s = _mm512_permutexvar_pd(backward, _mm512_loadu_pd(givenS - j - 7));
      } else {
        c = _mm512_loadu_pd(givenC + j);
        s = _mm512_loadu_pd(givenS + j);
      }
      // Comparing a value with itself is unordered only for NaN. WideCosSin writes NaN cosines for
      // angles past the limit, so those lanes drop out here.
      inRange = _mm512_cmp_pd_mask(c, c, _CMP_ORD_Q);
    }
    // Our sums, and a reach about them that holds the sums of every (c, s) of the box (see the
    // header): each product moves by at most 2^-40 |vx| or 2^-40 |vy| with the box, and the three
    // roundings add under 5 x 2^-53 (|vx| + |vy|); twice 2^-39 (|vx| + |vy|) also covers the
    // roundings of the reach's own ends.
    const __m512d rxd = _mm512_sub_pd(_mm512_mul_pd(c, x), _mm512_mul_pd(s, vyv));
    const __m512d ryd = _mm512_add_pd(_mm512_mul_pd(s, x), _mm512_mul_pd(c, vyv));
    // Example: vx = 100 and vy = -50 give a reach of 150 x 2^-38, about 5.5e-10, on either side of
    // each sum.
    const __m512d reach = _mm512_mul_pd(_mm512_add_pd(_mm512_abs_pd(x), absVy), box);
    const __m256 rxHigh = _mm512_cvtpd_ps(_mm512_add_pd(rxd, reach)), rxLow = _mm512_cvtpd_ps(_mm512_sub_pd(rxd, reach));
    const __m256 ryHigh = _mm512_cvtpd_ps(_mm512_add_pd(ryd, reach)), ryLow = _mm512_cvtpd_ps(_mm512_sub_pd(ryd, reach));
    // A lane is settled only when the high and low ends round to the same Single bits for both rx
    // and ry. Because the bits are compared, ends of +0 and -0 also count as differing.
    const __mmask8 settled =
        inRange &
        _mm256_cmpeq_epi32_mask(_mm256_castps_si256(rxHigh), _mm256_castps_si256(rxLow)) &
        _mm256_cmpeq_epi32_mask(_mm256_castps_si256(ryHigh), _mm256_castps_si256(ryLow));
    // On settled lanes the high end equals the low end. Unsettled lanes are overwritten just
    // below.
    __m256 rx = rxHigh, ry = ryHigh;
    // Unsettled lanes are redone with std::cos and std::sin in the same order of operations as
    // OnePoint, so each of them matches the one-pixel form exactly.
    if (settled != 0xFF) {
      alignas(32) float fx[8], fy[8];
      _mm256_store_ps(fx, rx);
      _mm256_store_ps(fy, ry);
      for (int i = 0; i < 8; ++i) {
        if ((settled >> i) & 1) continue;
        const double a = turns6 * (1 - LengthAt<kBackward>(lengths, j + i) / D);
        const double co = std::cos(a), si = std::sin(a), dx = vx[j + i];
        fx[i] = static_cast<float>(co * dx - si * dvy);
        fy[i] = static_cast<float>(si * dx + co * dvy);
      }
      rx = _mm256_load_ps(fx);
      ry = _mm256_load_ps(fy);
    }
    // The offsets variant stores the Singles' bits into the int32 arrays. It makes no points and
    // checks no range, so it never returns early.
    if constexpr (kOffsets) {
      _mm256_storeu_ps(reinterpret_cast<float*>(xs + j), rx);
      _mm256_storeu_ps(reinterpret_cast<float*>(ys + j), ry);
      continue;
    }
    const __m512d px = _mm512_mul_pd(_mm512_add_pd(ccx, _mm512_cvtps_pd(rx)), step);
    const __m512d py = _mm512_mul_pd(_mm512_add_pd(ccy, _mm512_cvtps_pd(ry)), step);
    // Every lane must have both coordinates strictly inside the bounds for the vector truncation
    // below to be used.
    const __mmask8 in = _mm512_cmp_pd_mask(px, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(px, high, _CMP_LT_OQ) &
                        _mm512_cmp_pd_mask(py, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(py, high, _CMP_LT_OQ);
    // Checks lane by lane from the first, advancing j and writing the points as it goes. If all
    // eight lanes pass, j is stepped back by 8 so that the loop's own step lands it on the next
    // group.
    if (in != 0xFF) {
      // The first point out of int32 ends the row there.
      alignas(64) double ax[8], ay[8];
      _mm512_store_pd(ax, px);
      _mm512_store_pd(ay, py);
      for (int i = 0; i < 8; ++i, ++j)
        if (!TruncInt32(ax[i], xs[j]) || !TruncInt32(ay[i], ys[j])) return j;
      j -= 8;
      continue;
    }
    // Truncation toward zero, the same as TruncInt32 within range.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs + j), _mm512_cvttpd_epi32(px));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ys + j), _mm512_cvttpd_epi32(py));
  }
  // Fewer than eight points remain, so they take the one-pixel form, at distance j on the backward
  // side when kBackward.
  for (; j < n; ++j) {
    if constexpr (kOffsets) {
      int32_t x, y;
      (void)OnePoint(LengthAt<kBackward>(lengths, j), vx[j], vy, turns6, D, cx, cy, x, y,
                     reinterpret_cast<float*>(xs)[j], reinterpret_cast<float*>(ys)[j]);
    } else if (!OnePoint(LengthAt<kBackward>(lengths, j), vx[j], vy, turns6, D, cx, cy, xs[j], ys[j])) {
      // Returns the index of the first point out of int32; the points before it are already
      // written.
      return j;
    }
  }
  return n;
}

// The points (cx + rx) 65536, (cy + ry) 65536 truncated, of turned offsets (Singles), with the
// offsets negated when kNegated; every point within int32.
template <bool kNegated>
TF_TURNS_ATTR inline void OffsetPoints8(__m256 rx, __m256 ry, int32_t cx, int32_t cy, int32_t* xs, int32_t* ys) {
  // No range check here: the caller guarantees every point fits in int32.
  const __m512d step = _mm512_set1_pd(65536.0), ccx = _mm512_set1_pd(double(cx)), ccy = _mm512_set1_pd(double(cy));
  const __m512d dx = _mm512_cvtps_pd(rx), dy = _mm512_cvtps_pd(ry);
  // kNegated gives cx - rx, the mirror image's point, without forming -rx first.
  const __m512d px = kNegated ? _mm512_sub_pd(ccx, dx) : _mm512_add_pd(ccx, dx);
  const __m512d py = kNegated ? _mm512_sub_pd(ccy, dy) : _mm512_add_pd(ccy, dy);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs), _mm512_cvttpd_epi32(_mm512_mul_pd(px, step)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(ys), _mm512_cvttpd_epi32(_mm512_mul_pd(py, step)));
}

TF_TURNS_ATTR void OffsetPointsBody(const float* rx, const float* ry, int32_t cx, int32_t cy, size_t n, int32_t* xs,
                                    int32_t* ys) {
  size_t j = 0;
  for (; j + 8 <= n; j += 8)
    OffsetPoints8<false>(_mm256_loadu_ps(rx + j), _mm256_loadu_ps(ry + j), cx, cy, xs + j, ys + j);
  for (; j < n; ++j) {
    // static_cast truncates toward zero, as the vector conversion does.
    xs[j] = static_cast<int32_t>((double(cx) + double{rx[j]}) * 65536);
    ys[j] = static_cast<int32_t>((double(cy) + double{ry[j]}) * 65536);
  }
}

// Column m uses the negated offset of row column twiceCentre - m wherever that column lies in the
// row. Otherwise it uses its own offset ownRx[m], ownRy[m], taken with its sign as it is.
TF_TURNS_ATTR void MirrorPointsBody(const float* rowRx, const float* rowRy, size_t width, size_t twiceCentre,
                                    const float* ownRx, const float* ownRy, size_t from, size_t n, int32_t cx,
                                    int32_t cy, int32_t* xs, int32_t* ys) {
  // Turns a load of columns t - 7 .. t into the order t, t - 1, ..., t - 7.
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const auto twice = static_cast<std::ptrdiff_t>(twiceCentre), w = static_cast<std::ptrdiff_t>(width);
  // Columns m .. m + 7 all images of columns twice - m - 7 .. twice - m of the row.
  const auto images = [&](std::ptrdiff_t m) { return twice - m - 7 >= 0 && twice - m < w; };
  size_t j = 0;
  // A group of eight is taken when all eight images lie in the row; otherwise a single column is
  // done, and the next pass tries a group again.
  while (j < n) {
    auto m = static_cast<std::ptrdiff_t>(from + j);
    // The last columns short of eight: the eight ending with them (again for those before).
    if (j + 8 > n && n >= 8 && images(static_cast<std::ptrdiff_t>(from + n - 8))) {
      // Example n = 13: after columns 0 .. 7, j = 8 moves back to 5, covering 5 .. 12. Columns 5
      // .. 7 are written a second time by the same formula.
      j = n - 8;
      m = static_cast<std::ptrdiff_t>(from + j);
    }
    if (j + 8 <= n && images(m)) {
      // Lane i holds column twice - m - i, the image of column m + i.
      const __m256 rx = _mm256_permutexvar_ps(reverse, _mm256_loadu_ps(rowRx + (twice - m - 7)));
      const __m256 ry = _mm256_permutexvar_ps(reverse, _mm256_loadu_ps(rowRy + (twice - m - 7)));
      OffsetPoints8<true>(rx, ry, cx, cy, xs + j, ys + j);
      j += 8;
      continue;
    }
    // A single column, used when its group of eight does not lie wholly inside the row, or for the
    // tail.
    const std::ptrdiff_t image = twice - m;
    double ox, oy;
    if (image >= 0 && image < w) {
      ox = -double{rowRx[image]};
      oy = -double{rowRy[image]};
    } else {
      // ownRx and ownRy are indexed by column, not by j.
      ox = ownRx[m];
      oy = ownRy[m];
    }
    xs[j] = static_cast<int32_t>((double(cx) + ox) * 65536);
    ys[j] = static_cast<int32_t>((double(cy) + oy) * 65536);
    ++j;
  }
}

// Writes NaN cosines for angles past the limit and keeps their sines, which marks those pixels for
// WideBody's library path.
TF_TURNS_ATTR void CosSinBody(const float* lengths, size_t n, double turns6, double D, double* cosines,
                               double* sines) {
  const __m512d one = _mm512_set1_pd(1.0), t6 = _mm512_set1_pd(turns6), dd = _mm512_set1_pd(D);
  const __m512d limit = _mm512_set1_pd(kAngleLimit), nan = _mm512_set1_pd(std::numeric_limits<double>::quiet_NaN());
  const auto eight = [&](size_t i, __mmask8 lanes) TF_TURNS_ATTR {
    // The masked load reads nothing past n. Lanes that are masked off hold length 0, and their
    // results are never stored.
    const __m512d length = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(lanes, lengths + i));
    const __m512d angle = _mm512_mul_pd(t6, _mm512_sub_pd(one, _mm512_div_pd(length, dd)));
    __m512d c, s;
    SinCos8(angle, c, s);
    c = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(angle), limit, _CMP_LE_OQ), nan, c);
    _mm512_mask_storeu_pd(cosines + i, lanes, c);
    _mm512_mask_storeu_pd(sines + i, lanes, s);
  };
  size_t i = 0;
  // Two at a time: their chains of multiply-adds overlap.
  for (; i + 16 <= n; i += 16) {
    eight(i, 0xFF);
    eight(i + 8, 0xFF);
  }
  // The tail mask keeps the first n - i lanes: 3 left gives 0b111. At most two passes run, since
  // the loop above leaves fewer than 16.
  for (; i < n; i += 8) eight(i, static_cast<__mmask8>((1u << (n - i < 8 ? n - i : 8)) - 1u));
}

TF_TURNS_ATTR void LengthsBody(const double* vx2, double vy2, double D, const uint8_t* far, size_t n, float* out,
                                uint8_t* pass) {
  const __m512d v = _mm512_set1_pd(vy2), dd = _mm512_set1_pd(D);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // The square root is taken in double and then rounded to a Single, as the tail does.
    const __m256 l = _mm512_cvtpd_ps(_mm512_sqrt_pd(_mm512_add_pd(_mm512_loadu_pd(vx2 + i), v)));
    _mm256_storeu_ps(out + i, l);
    // Compares the stored Single widened to double against D, the same test as out[i] < D in the
    // tail.
    __mmask8 in = _mm512_cmp_pd_mask(_mm512_cvtps_pd(l), dd, _CMP_LT_OQ);
    if (far != nullptr) {
      uint64_t f;
      // Eight far bytes are zero-extended into the eight 64-bit lanes, and a lane keeps its pass
      // only where its byte is zero.
      std::memcpy(&f, far + i, 8);
      in &= _mm512_cmpeq_epi64_mask(_mm512_cvtepu8_epi64(_mm_cvtsi64_si128(static_cast<long long>(f))), _mm512_setzero_si512());
    }
    // Narrows the mask to one byte per pixel, 1 or 0, and stores the eight of them.
    const __m128i bytes = _mm512_cvtepi64_epi8(_mm512_maskz_set1_epi64(in, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pass + i), bytes);
  }
  for (; i < n; ++i) {
    out[i] = static_cast<float>(std::sqrt(vx2[i] + vy2));
    pass[i] = (far == nullptr || far[i] == 0) && out[i] < D ? 1 : 0;
  }
}

TF_TURNS_ATTR void SinCosBody(const double* angles, size_t n, double* cosines, double* sines) {
  for (size_t i = 0; i < n; i += 8) {
    // The last group is padded with zero angles, and only its first m results are copied out.
    alignas(64) double a[8] = {}, c[8], s[8];
    const size_t m = n - i < 8 ? n - i : 8;
    std::memcpy(a, angles + i, m * sizeof(double));
    __m512d cv, sv;
    SinCos8(_mm512_load_pd(a), cv, sv);
    _mm512_store_pd(c, cv);
    _mm512_store_pd(s, sv);
    std::memcpy(cosines + i, c, m * sizeof(double));
    std::memcpy(sines + i, s, m * sizeof(double));
  }
}

bool ProcessorHasWide() {
  // Worked out once, on the first call. WidestRowBodiesAllowed can rule out the wide bodies even
  // on a processor that has the instructions.
  static const bool have = [] {
    // Fills the processor data that __builtin_cpu_supports reads; it is needed where this can run
    // before constructors.
    __builtin_cpu_init();
    return WidestRowBodiesAllowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma");
  }();
  return have;
}

}  // namespace

bool HasWideTurns() { return ProcessorHasWide() && !gForceNarrowTurns; }

size_t WideTwirlPoints(const float* lengths, const float* vx, float vy, double turns6, double D, int32_t cx,
                       int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  // Null cosines make WideBody work out each angle's cosine and sine in the registers.
  return WideBody(nullptr, nullptr, lengths, vx, vy, turns6, D, cx, cy, n, xs, ys);
}

void WideCosSin(const float* lengths, size_t n, double turns6, double D, double* cosines, double* sines) {
  CosSinBody(lengths, n, turns6, D, cosines, sines);
}

size_t WideTwirlPointsFrom(const double* cosines, const double* sines, const float* lengths, const float* vx, float vy,
                           double turns6, double D, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  return WideBody(cosines, sines, lengths, vx, vy, turns6, D, cx, cy, n, xs, ys);
}

size_t WideTwirlPointsAbout(const double* cosines, const double* sines, const float* lengths, size_t centre,
                            const float* vx, float vy, double turns6, double D, int32_t cx, int32_t cy, size_t n,
                            int32_t* xs, int32_t* ys) {
  // Columns 0 .. left - 1 lie left of the centre and are read backwards from the centre's entry.
  // Example: centre = 3, n = 6 reads entries 3, 2, 1 for columns 0 .. 2 and entries 0, 1, 2 for
  // columns 3 .. 5.
  const size_t left = centre < n ? centre : n;
  const size_t done = WideBody<true>(cosines + centre, sines + centre, lengths + centre, vx, vy, turns6, D, cx, cy,
                                     left, xs, ys);
  // Stops if the left side ended early at a point out of int32, or if the whole span lay left of
  // the centre.
  if (done < left || left == n) return done;
  // The count from the right side is offset by left, so the total counts points from column 0.
  return left + WideBody(cosines, sines, lengths, vx + left, vy, turns6, D, cx, cy, n - left, xs + left, ys + left);
}

void WideTwirlOffsetsAbout(const double* cosines, const double* sines, const float* lengths, size_t centre,
                           const float* vx, float vy, double turns6, double D, size_t from, size_t n, float* rx,
                           float* ry) {
  const size_t end = from + n;
  auto* const xs = reinterpret_cast<int32_t*>(rx);
  auto* const ys = reinterpret_cast<int32_t*>(ry);
  // Column from + j reads entry centre - from - j, counted backwards from the pointer at back.
  if (from < centre) {
    // Left of the centre: column from + j at distance centre - from - j.
    const size_t m = std::min(end, centre) - from, back = centre - from;
    // cx and cy are 0 because the offsets variant makes no points.
    WideBody<true, true>(cosines + back, sines + back, lengths + back, vx + from, vy, turns6, D, 0, 0, m, xs + from,
                         ys + from);
  }
  if (end > centre) {
    // The right side starts at the centre or at from, whichever is later; column a + k reads entry
    // a - centre + k.
    const size_t a = std::max(from, centre);
    WideBody<false, true>(cosines + (a - centre), sines + (a - centre), lengths + (a - centre), vx + a, vy, turns6, D,
                          0, 0, end - a, xs + a, ys + a);
  }
}

void TwirlOffsetPoints(const float* rx, const float* ry, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  OffsetPointsBody(rx, ry, cx, cy, n, xs, ys);
}

void MirrorTwirlPoints(const float* rowRx, const float* rowRy, size_t width, size_t twiceCentre, const float* ownRx,
                       const float* ownRy, size_t from, size_t n, int32_t cx, int32_t cy, int32_t* xs, int32_t* ys) {
  MirrorPointsBody(rowRx, rowRy, width, twiceCentre, ownRx, ownRy, from, n, cx, cy, xs, ys);
}

void WideSinCos(const double* angles, size_t n, double* cosines, double* sines) {
  SinCosBody(angles, n, cosines, sines);
}

void WideLengths(const double* vx2, double vy2, double D, const uint8_t* far, size_t n, float* out, uint8_t* pass) {
  LengthsBody(vx2, vy2, D, far, n, out, pass);
}
#else
// The forms below match the wide ones' results by computing every pixel through the library.
bool HasWideTurns() { return false; }

void WideCosSin(const float* lengths, size_t n, double turns6, double D, double* cosines, double* sines) {
  for (size_t i = 0; i < n; ++i) {
    const double angle = turns6 * (1 - lengths[i] / D);
    cosines[i] = std::cos(angle);
    sines[i] = std::sin(angle);
  }
}

// The given cosines and sines are ignored and recomputed from the lengths.
size_t WideTwirlPointsFrom(const double*, const double*, const float* lengths, const float* vx, float vy,
                           double turns6, double D, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  return WideTwirlPoints(lengths, vx, vy, turns6, D, cx, cy, n, xs, ys);
}

size_t WideTwirlPointsAbout(const double*, const double*, const float* lengths, size_t centre, const float* vx, float vy,
                            double turns6, double D, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  for (size_t j = 0; j < n; ++j)
    if (!OnePoint(lengths[j < centre ? centre - j : j - centre], vx[j], vy, turns6, D, cx, cy, xs[j], ys[j])) return j;
  return n;
}

size_t WideTwirlPoints(const float* lengths, const float* vx, float vy, double turns6, double D, int32_t cx,
                       int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  for (size_t j = 0; j < n; ++j)
    if (!OnePoint(lengths[j], vx[j], vy, turns6, D, cx, cy, xs[j], ys[j])) return j;
  return n;
}

void WideTwirlOffsetsAbout(const double*, const double*, const float* lengths, size_t centre, const float* vx, float vy,
                           double turns6, double D, size_t from, size_t n, float* rx, float* ry) {
  for (size_t j = from; j < from + n; ++j) {
    int32_t x, y;
    (void)OnePoint(lengths[j < centre ? centre - j : j - centre], vx[j], vy, turns6, D, 0, 0, x, y, rx[j], ry[j]);
  }
}

void TwirlOffsetPoints(const float* rx, const float* ry, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys) {
  for (size_t j = 0; j < n; ++j) {
    xs[j] = static_cast<int32_t>((double(cx) + double{rx[j]}) * 65536);
    ys[j] = static_cast<int32_t>((double(cy) + double{ry[j]}) * 65536);
  }
}

void MirrorTwirlPoints(const float* rowRx, const float* rowRy, size_t width, size_t twiceCentre, const float* ownRx,
                       const float* ownRy, size_t from, size_t n, int32_t cx, int32_t cy, int32_t* xs, int32_t* ys) {
  for (size_t j = 0; j < n; ++j) {
    const size_t m = from + j;
    // Checking m <= twiceCentre first keeps the unsigned difference from wrapping.
    const bool inRow = m <= twiceCentre && twiceCentre - m < width;
    const double ox = inRow ? -double{rowRx[twiceCentre - m]} : double{ownRx[m]};
    const double oy = inRow ? -double{rowRy[twiceCentre - m]} : double{ownRy[m]};
    xs[j] = static_cast<int32_t>((double(cx) + ox) * 65536);
    ys[j] = static_cast<int32_t>((double(cy) + oy) * 65536);
  }
}

void WideLengths(const double* vx2, double vy2, double D, const uint8_t* far, size_t n, float* out, uint8_t* pass) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(std::sqrt(vx2[i] + vy2));
    pass[i] = (far == nullptr || far[i] == 0) && out[i] < D ? 1 : 0;
  }
}

void WideSinCos(const double* angles, size_t n, double* cosines, double* sines) {
  for (size_t i = 0; i < n; ++i) {
    cosines[i] = std::cos(angles[i]);
    sines[i] = std::sin(angles[i]);
  }
}
#endif

}  // namespace tf::older

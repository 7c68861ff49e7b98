// The twirl's and the polar filter's rows in AVX-512: positions from polynomials checked against
// their margins, and the polar filter's one-pixel area averages sixteen at a time.
#include "filters/rows/DistortionRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TF_DISTORTION_ROWS_WIDE 1
#endif

// The bodies' wide vectors stay inside this file's functions.
#pragma GCC diagnostic ignored "-Wpsabi"
// The compiler's AVX-512 intrinsics start some results from an undefined vector, which it then
// takes for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace tf::distortion_rows {

bool gForceBaseline = false;
double gMarginScale = 1.0;

#if defined(TF_DISTORTION_ROWS_WIDE)

namespace {

#define TF_WIDE __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))


constexpr double kPi = 3.141592653589793238462643383279502884;
constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

TF_WIDE inline __m512d Abs(__m512d v) { return _mm512_abs_pd(v); }
TF_WIDE inline __m512d Set(double v) { return _mm512_set1_pd(v); }

// atan z for 0 <= z <= 1: above 0.66 as pi/4 + atan((z - 1) / (z + 1)), the rest by the rational
// form x + x^3 P(x^2) / Q(x^2) (the Cephes coefficients), within a few units in the last place.
TF_WIDE inline __m512d AtanUnit(__m512d z) {
  const __mmask8 big = _mm512_cmp_pd_mask(z, Set(0.66), _CMP_GT_OQ);
  const __m512d one = Set(1.0);
  const __m512d w = _mm512_mask_div_pd(z, big, _mm512_sub_pd(z, one), _mm512_add_pd(z, one));
  const __m512d zz = _mm512_mul_pd(w, w);
  __m512d p = Set(-8.750608600031904122785e-1);
  p = _mm512_add_pd(_mm512_mul_pd(p, zz), Set(-1.615753718733365076637e1));
  p = _mm512_add_pd(_mm512_mul_pd(p, zz), Set(-7.500855792314704667340e1));
  p = _mm512_add_pd(_mm512_mul_pd(p, zz), Set(-1.228866684490136173410e2));
  p = _mm512_add_pd(_mm512_mul_pd(p, zz), Set(-6.485021904942025371773e1));
  __m512d q = _mm512_add_pd(zz, Set(2.485846490142306297962e1));
  q = _mm512_add_pd(_mm512_mul_pd(q, zz), Set(1.650270098316988542046e2));
  q = _mm512_add_pd(_mm512_mul_pd(q, zz), Set(4.328810604912902668951e2));
  q = _mm512_add_pd(_mm512_mul_pd(q, zz), Set(4.853903996359136964868e2));
  q = _mm512_add_pd(_mm512_mul_pd(q, zz), Set(1.945506571482613964425e2));
  __m512d r = _mm512_div_pd(_mm512_mul_pd(zz, p), q);
  r = _mm512_add_pd(_mm512_mul_pd(w, r), w);
  return _mm512_mask_add_pd(r, big, Set(kPi / 4), _mm512_add_pd(r, Set(0.5 * 6.123233995736765886130e-17)));
}

// atan2(y, x) for lanes where neither is zero (the rest are not used).
TF_WIDE inline __m512d Atan2(__m512d y, __m512d x) {
  const __m512d ay = Abs(y), ax = Abs(x);
  const __mmask8 steep = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ);
  __m512d a = AtanUnit(_mm512_div_pd(_mm512_min_pd(ay, ax), _mm512_max_pd(ay, ax)));
  a = _mm512_mask_sub_pd(a, steep, Set(kPi / 2), a);
  a = _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_LT_OQ), Set(kPi), a);
  return _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(y, _mm512_setzero_pd(), _CMP_LT_OQ), _mm512_setzero_pd(), a);
}

// Sine and cosine of a for |a| up to 1e5: a less k x pi/2 (k to the nearest, pi/2 in two parts,
// the first with 33 bits so that k times it is exact), then the fdlibm kernels on |r| <= pi/4,
// by fused multiply-adds (the values need only lie within the margin of the library's).
template <int kCount>
TF_WIDE inline void SinCos(const __m512d* a, __m512d* sine, __m512d* cosine) {
  __m512d k[kCount], z[kCount], r[kCount], sv[kCount], cv[kCount];
  for (int j = 0; j < kCount; ++j) {
    k[j] = _mm512_roundscale_pd(_mm512_mul_pd(a[j], Set(6.36619772367581382433e-01)), kNearest);
    r[j] = _mm512_fnmadd_pd(k[j], Set(6.07710050650619224932e-11),
                            _mm512_fnmadd_pd(k[j], Set(1.57079632673412561417e+00), a[j]));
    z[j] = _mm512_mul_pd(r[j], r[j]);
    sv[j] = Set(1.58969099521155010221e-10);
    cv[j] = Set(-1.13596475577881948265e-11);
  }
  static constexpr double kSine[5] = {-2.50507602534068634195e-08, 2.75573137070700676789e-06,
                                      -1.98412698298579493134e-04, 8.33333333332248946124e-03,
                                      -1.66666666666666324348e-01};
  static constexpr double kCosine[5] = {2.08757232129817482790e-09, -2.75573143513906633035e-07,
                                        2.48015872894767294178e-05, -1.38888888888741095749e-03,
                                        4.16666666666666019037e-02};
  for (int p = 0; p < 5; ++p)
    for (int j = 0; j < kCount; ++j) {
      sv[j] = _mm512_fmadd_pd(sv[j], z[j], Set(kSine[p]));
      cv[j] = _mm512_fmadd_pd(cv[j], z[j], Set(kCosine[p]));
    }
  for (int j = 0; j < kCount; ++j) {
    const __m512d s = _mm512_fmadd_pd(_mm512_mul_pd(r[j], z[j]), sv[j], r[j]);
    const __m512d c = _mm512_fmadd_pd(_mm512_mul_pd(z[j], z[j]), cv[j], _mm512_fnmadd_pd(Set(0.5), z[j], Set(1.0)));
    // Quadrant k mod 4: (sin, cos) = (s, c), (c, -s), (-s, -c), (-c, s).
    const __m256i quadrant = _mm256_and_si256(_mm512_cvtpd_epi32(k[j]), _mm256_set1_epi32(3));
    const __mmask8 odd = _mm256_test_epi32_mask(quadrant, _mm256_set1_epi32(1));
    const __mmask8 sinNeg = _mm256_test_epi32_mask(quadrant, _mm256_set1_epi32(2));
    const __mmask8 cosNeg = _mm256_cmpeq_epi32_mask(quadrant, _mm256_set1_epi32(1)) |
                            _mm256_cmpeq_epi32_mask(quadrant, _mm256_set1_epi32(2));
    __m512d so = _mm512_mask_blend_pd(odd, s, c), co = _mm512_mask_blend_pd(odd, c, s);
    const __m512d zero = _mm512_setzero_pd();
    sine[j] = _mm512_mask_sub_pd(so, sinNeg, zero, so);
    cosine[j] = _mm512_mask_sub_pd(co, cosNeg, zero, co);
  }
}
TF_WIDE inline void SinCos(__m512d a, __m512d& sine, __m512d& cosine) { SinCos<1>(&a, &sine, &cosine); }

// sqrt s for 0 < s < 1 within an ulp of the library's (the distances need only lie far inside
// the margin; which pixels are turned is told from s itself): the reciprocal root's estimate, a
// step that doubles its bits, and a last correction of the root by its residual.
TF_WIDE inline __m512d Root(__m512d s) {
  const __m512d y = _mm512_rsqrt14_pd(s);
  const __m512d d0 = _mm512_mul_pd(s, y), h0 = _mm512_mul_pd(Set(0.5), y);
  const __m512d r = _mm512_fnmadd_pd(d0, h0, Set(0.5));
  const __m512d d1 = _mm512_fmadd_pd(d0, r, d0), h1 = _mm512_fmadd_pd(h0, r, h0);
  return _mm512_fmadd_pd(h1, _mm512_fnmadd_pd(d1, d1, s), d1);
}

TF_WIDE inline __mmask8 TailMask(int32_t left) { return left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1u); }

// FixOfDouble's rounding and saturation of v x 65536 (a whole number in a double).
TF_WIDE inline __m512d FixOf(__m512d v) {
  const __m512d f = _mm512_roundscale_pd(_mm512_mul_pd(v, Set(65536.0)), kNearest);
  return _mm512_min_pd(_mm512_max_pd(f, Set(-2147483648.0)), Set(2147483647.0));
}
// A 16.16 position held to +-2^30, as int32 lanes.
TF_WIDE inline __m256i Position(__m512d v) {
  return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(v, Set(-1073741824.0)), Set(1073741824.0)));
}

TF_WIDE void Atan2Body(const double* y, const double* x, double* out, int32_t n) {
  for (int32_t i = 0; i < n; i += 8) {
    const __mmask8 m = TailMask(n - i);
    const __m512d yv = _mm512_maskz_loadu_pd(m, y + i), xv = _mm512_maskz_loadu_pd(m, x + i);
    const __mmask8 bad = _mm512_cmp_pd_mask(yv, _mm512_setzero_pd(), _CMP_EQ_OQ) |
                         _mm512_cmp_pd_mask(xv, _mm512_setzero_pd(), _CMP_EQ_OQ);
    const __m512d a = _mm512_mask_mov_pd(Atan2(yv, xv), bad, Set(std::numeric_limits<double>::quiet_NaN()));
    _mm512_mask_storeu_pd(out + i, m, a);
  }
}

TF_WIDE void SinCosBody(const double* a, double* sines, double* cosines, int32_t n) {
  for (int32_t i = 0; i < n; i += 8) {
    const __mmask8 m = TailMask(n - i);
    const __m512d av = _mm512_maskz_loadu_pd(m, a + i);
    __m512d s, c;
    SinCos(av, s, c);
    const __mmask8 far = _mm512_cmp_pd_mask(Abs(av), Set(1e5), _CMP_NLE_UQ);
    const __m512d nan = Set(std::numeric_limits<double>::quiet_NaN());
    _mm512_mask_storeu_pd(sines + i, m, _mm512_mask_mov_pd(s, far, nan));
    _mm512_mask_storeu_pd(cosines + i, m, _mm512_mask_mov_pd(c, far, nan));
  }
}

// A lane's turned offset q = a x c +- b x s from the polynomials' c and s is within
// (|a| + |b|) x (the margin + rounding) + a millionth of the one from the library's values; the
// whole step nearest q is certain when q lies that much short of half a step from it.
TF_WIDE inline __mmask8 SureStep(__m512d q, __m512d nearest, __m512d a, __m512d b, __m512d margin) {
  const __m512d bound = _mm512_fmadd_pd(_mm512_add_pd(Abs(a), Abs(b)), margin, Set(1e-6));
  return _mm512_cmp_pd_mask(_mm512_add_pd(Abs(_mm512_sub_pd(q, nearest)), bound), Set(0.5), _CMP_LT_OQ);
}

// How far the twirl's polynomial sines and cosines may lie from the library's: the polynomials'
// own error (tests hold it within a thousandth of kTrigMargin, a tenth of what is allowed here)
// and that of an angle t (1 - d)^2 from a root an ulp off the library's (2 |t| (1 - d) times the
// root's ulp, under 2.3e-16 |t|, and the two roundings of products below |t| on either side, under
// 4.5e-16 |t|: under 7e-16 |t|, allowed three times over).
inline double TwirlMargin(double t) { return kTrigMargin / 100 + 2e-15 * std::fabs(t); }

// Eight lanes' turned positions from their cosines c and sines s (a the angle, in the lanes that
// are turned): held inside the store and stored at px, py with their made and unsure flags,
// whole or by the mask m; reversed, lane k goes to place 7 - k (whole vectors only). With
// ahead.base set, every fourth point's source pixel and the one below it are asked for.
template <bool kReversed>
TF_WIDE inline void TurnedLanes(__m512d dx, __m512d dxKy, __m512d c, __m512d s, __m512d a, __mmask8 in,
                                const STwirlRowIn& row, const STwirlAhead& ahead, __mmask8 m, bool whole, int32_t* px,
                                int32_t* py, uint8_t* made, uint8_t* unsure, __mmask8& anyUnsure) {
  const __m512d dy = Set(row.dy), dyKx = Set(row.dyKx);
  // Twice the margin: the cosine's and the sine's each.
  const __m512d margin = Set(2.0 * TwirlMargin(row.t) * gMarginScale);
  // Fused: within a rounding of the library path's products, which the margin's millionth holds.
  const __m512d qx = _mm512_fmsub_pd(dx, c, _mm512_mul_pd(dyKx, s));
  const __m512d qy = _mm512_fmadd_pd(dxKy, s, _mm512_mul_pd(dy, c));
  const __m512d nx = _mm512_roundscale_pd(qx, kNearest), ny = _mm512_roundscale_pd(qy, kNearest);
  const __mmask8 sure = SureStep(qx, nx, dx, dyKx, margin) & SureStep(qy, ny, dxKy, dy, margin) &
                        _mm512_cmp_pd_mask(Abs(a), Set(1e5), _CMP_LE_OQ);
  __m256i ix = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(_mm512_add_pd(nx, Set(row.cx)), Set(row.lowX)), Set(row.highX)));
  __m256i iy = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(_mm512_add_pd(ny, Set(row.cy)), Set(row.lowY)), Set(row.highY)));
  if (ahead.base != nullptr) {
    // Neighbouring points lie about a pixel apart, and a line holds sixteen pixels of a row.
    alignas(64) int64_t where[8];
    const __m512i rows = _mm512_cvtepi32_epi64(_mm256_srai_epi32(iy, 16));
    const __m512i cols = _mm512_cvtepi32_epi64(_mm256_srai_epi32(ix, 16));
    _mm512_store_si512(where, _mm512_add_epi64(_mm512_mullo_epi64(rows, _mm512_set1_epi64(ahead.step)), cols));
    // Read back from memory: a load a lane costs less than taking each lane out of the vector,
    // which the compiler would otherwise do.
    asm volatile("" : "+m"(where));
    for (int k = 0; k < 8; k += 4) {
      const uint32_t* p = ahead.base + where[k];
      __builtin_prefetch(p);
      __builtin_prefetch(p + ahead.step);
    }
  }
  const __m128i ones = _mm_set1_epi8(1);
  const __mmask8 doubt = in & static_cast<__mmask8>(~sure);
  anyUnsure |= doubt;
  __m128i madeBytes = _mm_maskz_mov_epi8(in, ones);
  __m128i unsureBytes = _mm_maskz_mov_epi8(doubt, ones);
  if (kReversed) {
    const __m256i lanes = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i bytes = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15);
    ix = _mm256_permutexvar_epi32(lanes, ix);
    iy = _mm256_permutexvar_epi32(lanes, iy);
    madeBytes = _mm_shuffle_epi8(madeBytes, bytes);
    unsureBytes = _mm_shuffle_epi8(unsureBytes, bytes);
  }
  if (whole) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), ix);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(py), iy);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(made), madeBytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(unsure), unsureBytes);
  } else {
    _mm256_mask_storeu_epi32(px, m, ix);
    _mm256_mask_storeu_epi32(py, m, iy);
    _mm_mask_storeu_epi8(made, m, madeBytes);
    _mm_mask_storeu_epi8(unsure, m, unsureBytes);
  }
}

// kCount vectors of eight columns from column i, each statement taken for every vector in turn so
// that their long chains (the root, the polynomials) run side by side. Whole vectors unless
// kCount is 1, when the last part is read and written by the mask m. With a mirror (whole vectors
// only) the mirror images of the columns are turned by the same cosines and sines (their dx the
// negated one, exactly, and their (dx / rx)^2 the same): column i's image is the mirror's column
// n - 1 - i. With kBelow the mirror row about the centre row (rows[1], its points at below) is
// turned by them too, and so are its images. anyUnsure[k] gathers the unsure lanes of the row (k
// 0), its images (1), the mirror row (2) and its images (3).
template <int kCount, bool kMirror, bool kBelow>
TF_WIDE inline void TwirlVectors(const STwirlColumns& col, const STwirlRowIn* rows, const STwirlAhead& ahead, int32_t n,
                                 int32_t i, __mmask8 m, bool whole, int32_t* px, int32_t* py, uint8_t* made,
                                 uint8_t* unsure, const STwirlMirror* mirror, const STwirlMirrorRow* below,
                                 __mmask8& anyMade, __mmask8* anyUnsure) {
  const STwirlRowIn& row = rows[0];
  const __m512d uy2 = Set(row.uy2), t = Set(row.t), one = Set(1.0), zero = _mm512_setzero_pd();
  __m512d dx[kCount], dxKy[kCount], sum[kCount], d[kCount], a[kCount], s[kCount], c[kCount];
  __mmask8 in[kCount];
  for (int j = 0; j < kCount; ++j) {
    const int32_t at = i + 8 * j;
    dx[j] = whole ? _mm512_loadu_pd(col.dx + at) : _mm512_maskz_loadu_pd(m, col.dx + at);
    dxKy[j] = whole ? _mm512_loadu_pd(col.dxKy + at) : _mm512_maskz_loadu_pd(m, col.dxKy + at);
    const __m512d ux2 = whole ? _mm512_loadu_pd(col.ux2 + at) : _mm512_maskz_loadu_pd(m, col.ux2 + at);
    sum[j] = _mm512_add_pd(ux2, uy2);
    d[j] = Root(sum[j]);
  }
  for (int j = 0; j < kCount; ++j) {
    const int32_t at = i + 8 * j;
    const __m128i outside = whole ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col.outside + at))
                                  : _mm_maskz_loadu_epi8(m, col.outside + at);
    // 0 < sqrt(s) < 1 exactly where 0 < s < 1 (the root rounds to 1 only from 1 up).
    in[j] = static_cast<__mmask8>(m & static_cast<__mmask8>(_mm_testn_epi8_mask(outside, outside)) &
                                  _mm512_cmp_pd_mask(sum[j], zero, _CMP_GT_OQ) &
                                  _mm512_cmp_pd_mask(sum[j], one, _CMP_LT_OQ));
    anyMade |= in[j];
    const __m512d e = _mm512_sub_pd(one, d[j]);
    a[j] = _mm512_mul_pd(_mm512_mul_pd(t, e), e);
  }
  SinCos<kCount>(a, s, c);
  for (int j = 0; j < kCount; ++j) {
    const int32_t at = i + 8 * j;
    TurnedLanes<false>(dx[j], dxKy[j], c[j], s[j], a[j], in[j], row, ahead, m, whole, px + at, py + at, made + at,
                       unsure + at, anyUnsure[0]);
    if (kBelow)
      TurnedLanes<false>(dx[j], dxKy[j], c[j], s[j], a[j], in[j], rows[1], ahead, m, whole, below->px + at,
                         below->py + at, below->made + at, below->unsure + at, anyUnsure[2]);
    if (kMirror) {
      const int32_t image = n - 8 - at;
      const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
      const __m512d imageDxKy = _mm512_permutexvar_pd(reverse, _mm512_loadu_pd(mirror->dxKy + image));
      const __m512d imageDx = _mm512_sub_pd(zero, dx[j]);
      TurnedLanes<true>(imageDx, imageDxKy, c[j], s[j], a[j], in[j], row, ahead, m, true, mirror->px + image,
                        mirror->py + image, mirror->made + image, mirror->unsure + image, anyUnsure[1]);
      if (kBelow)
        TurnedLanes<true>(imageDx, imageDxKy, c[j], s[j], a[j], in[j], rows[1], ahead, m, true,
                          below->imagePx + image, below->imagePy + image, below->imageMade + image,
                          below->imageUnsure + image, anyUnsure[3]);
    }
  }
}

// The bits TwirlRow, TwirlRowPair and TwirlRowsMirrored return.
inline int32_t TwirlBits(__mmask8 anyMade, const __mmask8* anyUnsure) {
  int32_t bits = anyMade != 0 ? 1 : 0;
  for (int k = 0; k < 4; ++k) bits |= anyUnsure[k] != 0 ? 2 << k : 0;
  return bits;
}

template <bool kBelow>
TF_WIDE int32_t TwirlBody(const STwirlColumns& col, const STwirlRowIn* rows, const STwirlAhead& ahead, int32_t n,
                          int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirrorRow* below) {
  __mmask8 anyMade = 0, anyUnsure[4] = {};
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
    TwirlVectors<4, false, kBelow>(col, rows, ahead, n, i, 0xFF, true, px, py, made, unsure, nullptr, below, anyMade,
                                   anyUnsure);
  for (; i + 16 <= n; i += 16)
    TwirlVectors<2, false, kBelow>(col, rows, ahead, n, i, 0xFF, true, px, py, made, unsure, nullptr, below, anyMade,
                                   anyUnsure);
  // Whole vectors read and written plainly, the last part by masks.
  for (; i < n; i += 8)
    TwirlVectors<1, false, kBelow>(col, rows, ahead, n, i, TailMask(n - i), n - i >= 8, px, py, made, unsure, nullptr,
                                   below, anyMade, anyUnsure);
  return TwirlBits(anyMade, anyUnsure);
}

template <bool kBelow>
TF_WIDE int32_t TwirlPairBody(const STwirlColumns& col, const STwirlRowIn* rows, const STwirlAhead& ahead, int32_t n,
                              int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirror& mirror,
                              const STwirlMirrorRow* below) {
  __mmask8 anyMade = 0, anyUnsure[4] = {};
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
    TwirlVectors<4, true, kBelow>(col, rows, ahead, n, i, 0xFF, true, px, py, made, unsure, &mirror, below, anyMade,
                                  anyUnsure);
  for (; i + 8 <= n; i += 8)
    TwirlVectors<1, true, kBelow>(col, rows, ahead, n, i, 0xFF, true, px, py, made, unsure, &mirror, below, anyMade,
                                  anyUnsure);
  return TwirlBits(anyMade, anyUnsure);
}

TF_WIDE void WriteMadeBody(uint32_t* p, const uint32_t* values, const uint8_t* made, int32_t n, bool keepAlpha) {
  const __m512i colour = _mm512_set1_epi32(0x00FFFFFF), alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  // Sixteen new pixels that fill a whole aligned line, none of them clear, are the new pixels
  // alone (without alpha kept): written past the caches without reading the old line.
  const bool lines = !keepAlpha && (reinterpret_cast<uintptr_t>(p) & 63) == 0;
  for (int32_t i = 0; i < n; i += 16) {
    const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1u);
    const __m128i flags = _mm_maskz_loadu_epi8(m, made + i);
    const __mmask16 w = _mm_test_epi8_mask(flags, flags);
    if (w == 0) continue;
    if (lines && w == 0xFFFF) {
      const __m512i v = _mm512_loadu_si512(values + i);
      if (_mm512_test_epi32_mask(v, alpha) == 0xFFFF) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(p + i), v);
        continue;
      }
    }
    const __m512i now = _mm512_maskz_loadu_epi32(w, p + i), v = _mm512_maskz_loadu_epi32(w, values + i);
    // Keeping alpha: the old alpha bytes under the new colour; else the old colour where the new
    // alpha is 0.
    const __m512i put = keepAlpha ? _mm512_mask_mov_epi8(v, 0x8888888888888888ull, now)
                                  : _mm512_mask_and_epi32(v, _mm512_testn_epi32_mask(v, alpha), now, colour);
    _mm512_mask_storeu_epi32(p + i, w, put);
  }
}

TF_WIDE void PolarToPolarBody(const SPolarIn& in, const double* dxs, double dyValue, int32_t n, int32_t* px,
                              int32_t* py, uint8_t* unsure) {
  const __m512d dy = Set(dyValue), hw = Set(in.hw), height = Set(in.height), pi = Set(kPi),
                centreX = Set(in.centreX), top = Set(in.top), margin = Set(kTrigMargin * gMarginScale), zero = _mm512_setzero_pd();
  const __mmask8 rowZero = dyValue == 0.0 ? __mmask8(0xFF) : __mmask8(0);
  for (int32_t i = 0; i < n; i += 8) {
    const __mmask8 m = TailMask(n - i);
    const __m512d dx = _mm512_maskz_loadu_pd(m, dxs + i);
    const __m512d a = Atan2(dx, dy);
    const __m512d low = FixOf(_mm512_div_pd(_mm512_mul_pd(_mm512_sub_pd(a, margin), hw), pi));
    const __m512d high = FixOf(_mm512_div_pd(_mm512_mul_pd(_mm512_add_pd(a, margin), hw), pi));
    const __mmask8 sure = _mm512_cmp_pd_mask(low, high, _CMP_EQ_OQ) &
                          static_cast<__mmask8>(~(_mm512_cmp_pd_mask(dx, zero, _CMP_EQ_OQ) | rowZero));
    const __m512d r = _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)));
    _mm256_mask_storeu_epi32(px + i, m, Position(_mm512_add_pd(low, centreX)));
    _mm256_mask_storeu_epi32(py + i, m, Position(_mm512_add_pd(FixOf(_mm512_mul_pd(r, height)), top)));
    _mm_mask_storeu_epi8(unsure + i, m, _mm_maskz_mov_epi8(m & static_cast<__mmask8>(~sure), _mm_set1_epi8(1)));
  }
}

TF_WIDE void PolarBackBody(const SPolarIn& in, const double* sines, const double* cosines, double rValue, int32_t n,
                           int32_t* px, int32_t* py) {
  const __m512d r = Set(rValue), hw = Set(in.hw), hh = Set(in.hh), height = Set(in.height), centreX = Set(in.centreX),
                centreY = Set(in.centreY);
  for (int32_t i = 0; i < n; i += 8) {
    const __mmask8 m = TailMask(n - i);
    const __m512d s = _mm512_maskz_loadu_pd(m, sines + i), c = _mm512_maskz_loadu_pd(m, cosines + i);
    const __m512d x = FixOf(_mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(s, r), hw), height));
    const __m512d y = FixOf(_mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(c, r), hh), height));
    _mm256_mask_storeu_epi32(px + i, m, Position(_mm512_add_pd(x, centreX)));
    _mm256_mask_storeu_epi32(py + i, m, Position(_mm512_add_pd(y, centreY)));
  }
}

// One axis of an area cut by the clip and spanned as CScaleImage's MakeSpan spans it: the first
// pixel and the second (the first again when there is none), their weights (16.16; a lone whole
// pixel or a span inside one pixel weighs 65536), the extent, whether the span lies inside one
// pixel, and lanes the two-pixel form does not hold for.
struct SAxis512 {
  __m512i first, second, w0, w1, extent;
  __mmask16 inside, odd;
};
TF_WIDE inline SAxis512 AxisOf(__m512i p, int32_t clipLow, int32_t clipHigh, int32_t size) {
  const __m512i half = _mm512_set1_epi32(0x8000);
  const __m512i lo = _mm512_sub_epi32(p, half), hi = _mm512_add_epi32(p, half);
  const __m512i c0 = _mm512_min_epi32(_mm512_max_epi32(lo, _mm512_set1_epi32(clipLow)),
                                      _mm512_set1_epi32(std::max(clipLow, clipHigh - 0x8000)));
  const __m512i c1 = _mm512_min_epi32(_mm512_max_epi32(hi, _mm512_set1_epi32(std::min(clipLow + 0x8000, clipHigh))),
                                      _mm512_set1_epi32(clipHigh));
  const int32_t edgeValue = size << 16;
  const __m512i edge = _mm512_set1_epi32(edgeValue), zero = _mm512_setzero_si512();
  __m512i a0 = _mm512_max_epi32(c0, zero), a1 = _mm512_min_epi32(c1, edge);
  const __mmask16 past = _mm512_cmpge_epi32_mask(a0, edge);
  const __mmask16 empty = static_cast<__mmask16>(~past) & _mm512_cmple_epi32_mask(a1, a0);
  a1 = _mm512_mask_add_epi32(a1, empty, a0, _mm512_set1_epi32(1));
  a0 = _mm512_mask_mov_epi32(a0, past, _mm512_set1_epi32(edgeValue - 65536));
  a1 = _mm512_mask_mov_epi32(a1, past, edge);
  const __m512i low16 = _mm512_set1_epi32(65535), high16 = _mm512_set1_epi32(~65535);
  const __m512i ceil0 = _mm512_and_si512(_mm512_add_epi32(a0, low16), high16);
  const __m512i floor1 = _mm512_and_si512(a1, high16);
  const __m512i whole = _mm512_srai_epi32(_mm512_sub_epi32(floor1, ceil0), 16);
  const __m512i lead = _mm512_sub_epi32(ceil0, a0), trail = _mm512_and_si512(a1, low16);
  SAxis512 s;
  s.first = _mm512_srai_epi32(a0, 16);
  s.extent = _mm512_sub_epi32(a1, a0);
  s.inside = _mm512_cmplt_epi32_mask(whole, zero);
  const __mmask16 hasLead = _mm512_cmpgt_epi32_mask(lead, zero), hasTrail = _mm512_cmpgt_epi32_mask(trail, zero);
  const __mmask16 noWhole = _mm512_cmpeq_epi32_mask(whole, zero);
  const __mmask16 two = hasLead & hasTrail & noWhole;
  const __m512i full = _mm512_set1_epi32(65536);
  // Inside one pixel or one whole pixel: 65536; else the lead, or the trail alone.
  __m512i w0 = _mm512_mask_mov_epi32(full, noWhole, _mm512_mask_mov_epi32(trail, hasLead, lead));
  s.w0 = w0;
  s.w1 = _mm512_maskz_mov_epi32(two, trail);
  s.second = _mm512_mask_add_epi32(s.first, two, s.first, _mm512_set1_epi32(1));
  // More than one whole pixel, or a whole pixel with parts: not the two-pixel form.
  const __mmask16 oneWhole = _mm512_cmpeq_epi32_mask(whole, _mm512_set1_epi32(1));
  s.odd = _mm512_cmpgt_epi32_mask(whole, _mm512_set1_epi32(1)) | (oneWhole & (hasLead | hasTrail));
  return s;
}

TF_WIDE inline __m512 Weight(__m512i w) { return _mm512_div_ps(_mm512_cvtepi32_ps(w), _mm512_set1_ps(65536.0f)); }
// float(double(extent) / 65536) for sixteen lanes; and float of the product of two such doubles.
TF_WIDE inline __m512 SpanArea(__m512i e) {
  const __m512d lo = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(e)), Set(65536.0));
  const __m512d hi = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(e, 1)), Set(65536.0));
  return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
}
TF_WIDE inline __m512 SpanBoxArea(__m512i ex, __m512i ey) {
  const __m512d s = Set(65536.0);
  const __m512d lo = _mm512_mul_pd(_mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(ex)), s),
                                   _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(ey)), s));
  const __m512d hi = _mm512_mul_pd(_mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(ex, 1)), s),
                                   _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(ey, 1)), s));
  return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
}

TF_WIDE inline __m512 Channel(__m512i p, __m128i shift, __m512i byte) {
  return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(p, shift), byte));
}

TF_WIDE void AreasBody(const TMTC& source, const TRect& clip, const int32_t* pxs, const int32_t* pys, int32_t n,
                       uint32_t* out, uint8_t* unsure) {
  const int32_t W = source.Width(), H = source.Height();
  const uint32_t* base = source.Pixel(0, 0);
  const std::ptrdiff_t step = H > 1 ? source.Pixel(0, 1) - base : W;
  const __m512i firsts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i seconds = _mm512_add_epi32(firsts, _mm512_set1_epi32(1));
  const __m512i byte = _mm512_set1_epi32(255);
  for (int32_t i = 0; i < n; i += 16) {
    const int32_t left = n - i;
    const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
    const __m512i px = _mm512_maskz_loadu_epi32(m, pxs + i), py = _mm512_maskz_loadu_epi32(m, pys + i);
    const SAxis512 ax = AxisOf(px, clip.left, clip.right, W), ay = AxisOf(py, clip.top, clip.bottom, H);
    // Each row's two pixels from one 64-bit read where the row has a pixel after the first.
    alignas(64) int32_t col[16], row0[16], row1[16];
    alignas(64) uint64_t top[16], bottom[16];
    _mm512_store_si512(col, ax.first);
    _mm512_store_si512(row0, ay.first);
    _mm512_store_si512(row1, ay.second);
    const int32_t lanes = left >= 16 ? 16 : left;
    for (int32_t k = 0; k < lanes; ++k) {
      const uint32_t* p0 = base + row0[k] * step + col[k];
      const uint32_t* p1 = base + row1[k] * step + col[k];
      if (col[k] + 1 < W) {
        std::memcpy(&top[k], p0, 8);
        std::memcpy(&bottom[k], p1, 8);
      } else {
        top[k] = *p0 * 0x100000001ull;
        bottom[k] = *p1 * 0x100000001ull;
      }
    }
    for (int32_t k = lanes; k < 16; ++k) top[k] = bottom[k] = 0;
    const __m512i t0 = _mm512_load_si512(top), t1 = _mm512_load_si512(top + 8);
    const __m512i b0 = _mm512_load_si512(bottom), b1 = _mm512_load_si512(bottom + 8);
    const __mmask16 twoX = _mm512_cmpneq_epi32_mask(ax.first, ax.second);
    const __m512i p00 = _mm512_permutex2var_epi32(t0, firsts, t1);
    const __m512i p01 = _mm512_mask_mov_epi32(p00, twoX, _mm512_permutex2var_epi32(t0, seconds, t1));
    const __m512i p10 = _mm512_permutex2var_epi32(b0, firsts, b1);
    const __m512i p11 = _mm512_mask_mov_epi32(p10, twoX, _mm512_permutex2var_epi32(b0, seconds, b1));
    const __m512 wx0 = Weight(ax.w0), wx1 = Weight(ax.w1), wy0 = Weight(ay.w0), wy1 = Weight(ay.w1);
    __m512 area = SpanBoxArea(ax.extent, ay.extent);
    area = _mm512_mask_mov_ps(area, ax.inside, SpanArea(ay.extent));
    area = _mm512_mask_mov_ps(area, ay.inside, SpanArea(ax.extent));
    area = _mm512_mask_mov_ps(area, ax.inside & ay.inside, _mm512_set1_ps(1.0f));
    const __m512 smallGuard = _mm512_mul_ps(_mm512_set1_ps(0.99f), area);
    const __m512 guard =
        _mm512_mask_mov_ps(smallGuard, _mm512_cmp_ps_mask(area, _mm512_set1_ps(0.01f), _CMP_GT_OQ), _mm512_set1_ps(0.01f));
    __m512i v = _mm512_setzero_si512();
    for (int c = 0; c < 4; ++c) {
      const __m128i shift = _mm_cvtsi32_si128(8 * c);
      const auto channel = [&](__m512i p) TF_WIDE { return Channel(p, shift, byte); };
      const __m512 r0 = _mm512_add_ps(_mm512_mul_ps(channel(p00), wx0), _mm512_mul_ps(channel(p01), wx1));
      const __m512 r1 = _mm512_add_ps(_mm512_mul_ps(channel(p10), wx0), _mm512_mul_ps(channel(p11), wx1));
      const __m512 acc = _mm512_add_ps(_mm512_mul_ps(r0, wy0), _mm512_mul_ps(r1, wy1));
      __m512 q = _mm512_div_ps(_mm512_add_ps(acc, guard), area);
      q = _mm512_min_ps(_mm512_max_ps(q, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
      v = _mm512_or_si512(v, _mm512_slli_epi32(_mm512_cvttps_epi32(q), 8 * c));
    }
    _mm512_mask_storeu_epi32(out + i, m, v);
    _mm_mask_storeu_epi8(unsure + i, m, _mm_maskz_mov_epi8(m & (ax.odd | ay.odd), _mm_set1_epi8(1)));
  }
}

// v mod m for lanes with v in 0 .. 4m - 1 (the rest flagged in far): m taken away up to three
// times (the column's and the row's offsets each lie in 0 .. m).
TF_WIDE inline __m256i WrapOnce(__m512i v, __m512i m, __mmask8& far) {
  far |= _mm512_cmplt_epi64_mask(v, _mm512_setzero_si512()) |
         _mm512_cmpge_epi64_mask(v, _mm512_slli_epi64(m, 2));
  for (int k = 0; k < 3; ++k) v = _mm512_mask_sub_epi64(v, _mm512_cmpge_epi64_mask(v, m), v, m);
  return _mm512_cvtepi64_epi32(v);
}

TF_WIDE void WaveBody(const int32_t* colDx, const int32_t* colDy, int32_t rowDx, int32_t rowDy, int32_t x0, int32_t y,
                      int64_t modX, int64_t modY, int32_t n, int32_t* xs, int32_t* ys, uint8_t* far) {
  const __m512i mx = _mm512_set1_epi64(modX), my = _mm512_set1_epi64(modY);
  const __m512i rx = _mm512_set1_epi64(rowDx), ry = _mm512_set1_epi64(int64_t{y} * 65536 + rowDy);
  const __m512i steps = _mm512_setr_epi64(0, 65536, 2 * 65536, 3 * 65536, 4 * 65536, 5 * 65536, 6 * 65536, 7 * 65536);
  for (int32_t i = 0; i < n; i += 8) {
    const __mmask8 m = TailMask(n - i);
    const __m512i cx = _mm512_cvtepi32_epi64(_mm256_maskz_loadu_epi32(m, colDx + i));
    const __m512i cy = _mm512_cvtepi32_epi64(_mm256_maskz_loadu_epi32(m, colDy + i));
    const __m512i px = _mm512_add_epi64(_mm512_set1_epi64((int64_t{x0} + i) * 65536), steps);
    __mmask8 out = 0;
    const __m256i wx = WrapOnce(_mm512_add_epi64(_mm512_add_epi64(px, cx), rx), mx, out);
    const __m256i wy = WrapOnce(_mm512_add_epi64(cy, ry), my, out);
    _mm256_mask_storeu_epi32(xs + i, m, wx);
    _mm256_mask_storeu_epi32(ys + i, m, wy);
    _mm_mask_storeu_epi8(far + i, m, _mm_maskz_mov_epi8(out & m, _mm_set1_epi8(1)));
  }
}

}  // namespace

void WaveRow(const int32_t* colDx, const int32_t* colDy, int32_t rowDx, int32_t rowDy, int32_t x0, int32_t y,
             int64_t modX, int64_t modY, int32_t n, int32_t* xs, int32_t* ys, uint8_t* far) {
  WaveBody(colDx, colDy, rowDx, rowDy, x0, y, modX, modY, n, xs, ys, far);
}

bool Wide() { return !gForceBaseline && ProcessorHasAvx512(); }

void Atan2Wide(const double* y, const double* x, double* out, int32_t n) { Atan2Body(y, x, out, n); }
void SinCosWide(const double* a, double* sines, double* cosines, int32_t n) { SinCosBody(a, sines, cosines, n); }

int32_t TwirlRow(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                 int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure) {
  return TwirlBody<false>(columns, &row, ahead, n, px, py, made, unsure, nullptr);
}

int32_t TwirlRowPair(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                     int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirror& mirror) {
  return TwirlPairBody<false>(columns, &row, ahead, n & ~7, px, py, made, unsure, mirror, nullptr);
}

int32_t TwirlRowsMirrored(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                          int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirror* mirror,
                          const STwirlMirrorRow& below) {
  STwirlRowIn rows[2] = {row, row};
  rows[1].dy = below.dy;
  rows[1].dyKx = below.dyKx;
  return mirror != nullptr ? TwirlPairBody<true>(columns, rows, ahead, n & ~7, px, py, made, unsure, *mirror, &below)
                           : TwirlBody<true>(columns, rows, ahead, n, px, py, made, unsure, &below);
}

void WriteMadeRunWide(uint32_t* p, const uint32_t* values, const uint8_t* made, int32_t n, bool keepAlpha) {
  WriteMadeBody(p, values, made, n, keepAlpha);
}

void PolarRowToPolar(const SPolarIn& in, const double* dx, double dy, int32_t n, int32_t* px, int32_t* py,
                     uint8_t* unsure) {
  PolarToPolarBody(in, dx, dy, n, px, py, unsure);
}

void PolarRowBack(const SPolarIn& in, const double* sines, const double* cosines, double r, int32_t n, int32_t* px,
                  int32_t* py) {
  PolarBackBody(in, sines, cosines, r, n, px, py);
}

void AverageUnitAreas(const TMTC& source, const TRect& clip, const int32_t* px, const int32_t* py, int32_t n,
                      uint32_t* out, uint8_t* unsure) {
  const int32_t W = source.Width(), H = source.Height();
  const uint32_t* base = W > 0 && H > 0 ? source.Pixel(0, 0) : nullptr;
  const std::ptrdiff_t step = H > 1 ? source.Pixel(0, 1) - base : W;
  if (base == nullptr || source.Pixel(0, H - 1) != base + step * (H - 1)) {
    std::memset(unsure, 1, static_cast<size_t>(n > 0 ? n : 0));
    return;
  }
  AreasBody(source, clip, px, py, n, out, unsure);
}

#else

bool Wide() { return false; }
void Atan2Wide(const double*, const double*, double*, int32_t) {}
void SinCosWide(const double*, double*, double*, int32_t) {}
int32_t TwirlRow(const STwirlColumns&, const STwirlRowIn&, const STwirlAhead&, int32_t, int32_t*, int32_t*, uint8_t*,
                 uint8_t*) {
  return 0;
}
int32_t TwirlRowPair(const STwirlColumns&, const STwirlRowIn&, const STwirlAhead&, int32_t, int32_t*, int32_t*, uint8_t*,
                     uint8_t*, const STwirlMirror&) {
  return 0;
}
int32_t TwirlRowsMirrored(const STwirlColumns&, const STwirlRowIn&, const STwirlAhead&, int32_t, int32_t*, int32_t*,
                          uint8_t*, uint8_t*, const STwirlMirror*, const STwirlMirrorRow&) {
  return 0;
}
void WriteMadeRunWide(uint32_t*, const uint32_t*, const uint8_t*, int32_t, bool) {}
void PolarRowToPolar(const SPolarIn&, const double*, double, int32_t, int32_t*, int32_t*, uint8_t*) {}
void PolarRowBack(const SPolarIn&, const double*, const double*, double, int32_t, int32_t*, int32_t*) {}
void AverageUnitAreas(const TMTC&, const TRect&, const int32_t*, const int32_t*, int32_t, uint32_t*, uint8_t*) {}
void WaveRow(const int32_t*, const int32_t*, int32_t, int32_t, int32_t, int32_t, int64_t, int64_t, int32_t, int32_t*,
             int32_t*, uint8_t*) {}

#endif

}  // namespace tf::distortion_rows

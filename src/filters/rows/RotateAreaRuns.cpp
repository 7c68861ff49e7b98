#include "filters/rows/RotateAreaRuns.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TF_AREA_AVX2 1
#define TF_AREA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define TF_AREA_AVX2 0
#endif

#include "filters/rows/FilterBands.h"
#include "filters/rows/FilterTileRuns.h"
#include "filters/ScaleImageFilter.h"
#include "platform/Processor.h"
#include "raster/Geometry.h"

namespace tf {

#if defined(__SSE2__)

namespace {

// One axis of the area [p - 32768, p + 32769): 65537/65536 of a pixel, so always two pixels,
// first and first + 1. The covered loop's sums take the first with the weight of its lead (or
// whole, weight 1, when the area starts on its edge) and the second with the weight of the trail
// (or whole when the area ends on its edge): in every case the sum is s0 * w0 + s1 * w1, the
// same Single operations (0 + x = x, and x * 1 = x exactly).
struct SAxis {
  int32_t first;
  float w0, w1;
};
inline float AreaWeight(int64_t v) { return static_cast<float>(static_cast<int32_t>(v)) / 65536.0f; }
inline SAxis AxisOf(int64_t p) {
  const int64_t a0 = p - 32768, a1 = p + 32769;
  const int64_t lead = ((a0 + 65535) & ~int64_t{65535}) - a0, trail = a1 & 65535;
  return SAxis{static_cast<int32_t>(a0 >> 16), lead > 0 ? AreaWeight(lead) : 1.0f,
               trail > 0 ? AreaWeight(trail) : 1.0f};
}

// The covered sample of an unmasked pixel at full coverage, as the context's writer leaves it
// over the background: the old alpha (the background's) under the new colour when alpha is kept,
// else the pixel, or the background where the pixel's alpha is 0.
inline uint32_t Covered(uint32_t p, uint32_t background, bool keep) {
  if (keep) return (background & 0xFF000000u) | (p & 0x00FFFFFFu);
  return (p >> 24) != 0 ? p : (background & 0x00FFFFFFu);
}

inline __m128 Lanes(__m128i bytes4) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes4, _mm_setzero_si128()), _mm_setzero_si128()));
}

// ((s00 * w0x + s10 * w1x) * w0y + (s01 * w0x + s11 * w1x) * w1y + guard) / area, clamped to
// 0..255 (a NaN to 0) and truncated into the pixel's bytes.
inline uint32_t Average4(uint32_t s00, uint32_t s10, uint32_t s01, uint32_t s11, const SAxis& ax, const SAxis& ay,
                         __m128 guard, __m128 area) {
  const __m128 w0x = _mm_set1_ps(ax.w0), w1x = _mm_set1_ps(ax.w1);
  const __m128 h0 = _mm_add_ps(_mm_mul_ps(w0x, Lanes(_mm_cvtsi32_si128(static_cast<int32_t>(s00)))),
                               _mm_mul_ps(w1x, Lanes(_mm_cvtsi32_si128(static_cast<int32_t>(s10)))));
  const __m128 h1 = _mm_add_ps(_mm_mul_ps(w0x, Lanes(_mm_cvtsi32_si128(static_cast<int32_t>(s01)))),
                               _mm_mul_ps(w1x, Lanes(_mm_cvtsi32_si128(static_cast<int32_t>(s11)))));
  const __m128 sum = _mm_add_ps(_mm_mul_ps(h0, _mm_set1_ps(ay.w0)), _mm_mul_ps(h1, _mm_set1_ps(ay.w1)));
  __m128 q = _mm_div_ps(_mm_add_ps(sum, guard), area);
  q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(q);
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i));
}

}  // namespace

namespace {

bool gForceBaselineAreaRuns = false;

// Whether the runs below take their AVX2 bodies (the processor has them and no test forced the
// baseline).
inline bool AreaRunsUseAvx2() { return !gForceBaselineAreaRuns && ProcessorHasAvx2(); }

// The columns of a row of two-tap areas: the first source column, the two weights and the
// column's extent as a weight, by output column.
struct STwoTapColumns {
  const int32_t* first;
  const float* w0;
  const float* w1;
  const float* extent;
  // 4 w0 and 4 w1 in both 16-bit halves where they are whole numbers (QuarterRowRun's columns).
  const uint32_t* quarter0;
  const uint32_t* quarter1;
};
// The row's part: its two source rows, weights and extent, and the covered loop's view of the
// samples (see STwoTapCover).
struct STwoTapRowSpec {
  const uint32_t* r0;
  const uint32_t* r1;
  int32_t width;
  float w0y, w1y, extent;
  uint32_t alphaTest, lowBits, constant;
  int32_t quarter0y, quarter1y;  // 4 w0y and 4 w1y (QuarterRowRun's rows)
};

// One row of the rotate filter: source point (colC + addX, colS + addY) per pixel, the source's
// pixels from bits (row y at y * stride), the constant area and guard of one-pixel areas.
struct SRotateRowSpec {
  const uint32_t* bits;
  int32_t stride, width, height;
  int32_t addX, addY;
  float area, guard;
  uint32_t alphaTest, lowBits, constant, background;
};

namespace two_tap_sse2 {
using I = __m128i;
using F = __m128;
constexpr int32_t kStep = 4;
inline F GreaterF(F a, F b) { return _mm_cmpgt_ps(a, b); }
inline F EqualF(F a, F b) { return _mm_cmpeq_ps(a, b); }
// Byte kChannel of each lane, in the lane's low byte.
template <int kChannel>
inline I ChannelBytes(I p) {
  if constexpr (kChannel == 3) return _mm_srli_epi32(p, 24);
  if constexpr (kChannel == 0) return _mm_and_si128(p, _mm_set1_epi32(255));
  return _mm_and_si128(_mm_srli_epi32(p, 8 * kChannel), _mm_set1_epi32(255));
}
inline bool AllZero(I v) { return _mm_movemask_epi8(v) == 0; }
inline void GatherQuads(const uint32_t* bits, I fx, I fy, int32_t stride, I& p00, I& p10, I& p01, I& p11) {
  alignas(16) int32_t xs[4], ys[4];
  _mm_store_si128(reinterpret_cast<I*>(xs), fx);
  _mm_store_si128(reinterpret_cast<I*>(ys), fy);
  alignas(16) uint32_t v[4][4];
  for (int k = 0; k < 4; ++k) {
    const uint32_t* q = bits + static_cast<ptrdiff_t>(ys[k]) * stride + xs[k];
    v[0][k] = q[0];
    v[1][k] = q[1];
    v[2][k] = q[stride];
    v[3][k] = q[stride + 1];
  }
  p00 = _mm_load_si128(reinterpret_cast<const I*>(v[0]));
  p10 = _mm_load_si128(reinterpret_cast<const I*>(v[1]));
  p01 = _mm_load_si128(reinterpret_cast<const I*>(v[2]));
  p11 = _mm_load_si128(reinterpret_cast<const I*>(v[3]));
}
inline void LoadColumns(const uint32_t* row, const int32_t* at, int32_t, I& first, I& second) {
  first = _mm_set_epi32(static_cast<int32_t>(row[at[3]]), static_cast<int32_t>(row[at[2]]),
                        static_cast<int32_t>(row[at[1]]), static_cast<int32_t>(row[at[0]]));
  second = _mm_set_epi32(static_cast<int32_t>(row[at[3] + 1]), static_cast<int32_t>(row[at[2] + 1]),
                         static_cast<int32_t>(row[at[1] + 1]), static_cast<int32_t>(row[at[0] + 1]));
}
// The two-by-two pixels of each lane's column and row where the tap lies inside (its mask 0);
// the taps outside read 0.
inline void GatherTapsInside(const uint32_t* bits, I fx, I fy, int32_t stride, I o00, I o10, I o01, I o11, I& p00,
                             I& p10, I& p01, I& p11) {
  alignas(16) int32_t xs[4], ys[4], o[4][4];
  _mm_store_si128(reinterpret_cast<I*>(xs), fx);
  _mm_store_si128(reinterpret_cast<I*>(ys), fy);
  _mm_store_si128(reinterpret_cast<I*>(o[0]), o00);
  _mm_store_si128(reinterpret_cast<I*>(o[1]), o10);
  _mm_store_si128(reinterpret_cast<I*>(o[2]), o01);
  _mm_store_si128(reinterpret_cast<I*>(o[3]), o11);
  alignas(16) uint32_t v[4][4];
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 4; ++k) {
      const ptrdiff_t x = xs[k] + (t & 1), y = ys[k] + (t >> 1);
      v[t][k] = o[t][k] == 0 ? bits[y * stride + x] : 0u;
    }
  p00 = _mm_load_si128(reinterpret_cast<const I*>(v[0]));
  p10 = _mm_load_si128(reinterpret_cast<const I*>(v[1]));
  p01 = _mm_load_si128(reinterpret_cast<const I*>(v[2]));
  p11 = _mm_load_si128(reinterpret_cast<const I*>(v[3]));
}
inline I LowerLanesInOrder(I a, I b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
}
// Output pixel i of 2 kStep source pixels a (0 .. kStep - 1) and b (the rest) of one row over a1
// and b1 of the next: per channel the sum S of source pixels 2i and 2i + 1 of both rows, S >> 2.
// Two channels of 16 bits in each 32-bit lane (B and R, then G and A), both rows summed, then
// each pair of neighbours into the lower lane of its 64 bits.
inline I HalvedQuads(I a0, I b0, I a1, I b1) {
  const I fields = _mm_set1_epi32(0x00FF00FF);
  const I upper = _mm_set1_epi32(static_cast<int32_t>(0xFF00FF00u));
  I ea = _mm_add_epi32(_mm_and_si128(a0, fields), _mm_and_si128(a1, fields));
  I oa = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(a0, 8), fields), _mm_and_si128(_mm_srli_epi32(a1, 8), fields));
  I eb = _mm_add_epi32(_mm_and_si128(b0, fields), _mm_and_si128(b1, fields));
  I ob = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(b0, 8), fields), _mm_and_si128(_mm_srli_epi32(b1, 8), fields));
  ea = _mm_add_epi32(ea, _mm_srli_epi64(ea, 32));
  oa = _mm_add_epi32(oa, _mm_srli_epi64(oa, 32));
  eb = _mm_add_epi32(eb, _mm_srli_epi64(eb, 32));
  ob = _mm_add_epi32(ob, _mm_srli_epi64(ob, 32));
  const I e = LowerLanesInOrder(ea, eb), o = LowerLanesInOrder(oa, ob);
  return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(e, 2), fields), _mm_and_si128(_mm_slli_epi32(o, 6), upper));
}
// Four channels' lanes (each a whole number, or the least int32 for a NaN) packed into the lanes'
// pixels, each clamped to 0..255 by saturation: blue, green, red and alpha bytes of lane i
// side by side.
inline I PackChannels(I b, I g, I r, I a) {
  const I bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));  // B0-3 G0-3 R0-3 A0-3
  const I bg = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
  const I ra = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
  return _mm_unpacklo_epi16(bg, ra);
}
#define TF_V(op) _mm_##op
#define TF_SI(op) _mm_##op##_si128
#define TF_RUN_ATTR
#include "filters/rows/AreaTwoTapBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR
}  // namespace two_tap_sse2

#if TF_AREA_AVX2
namespace two_tap_avx2 {
using I = __m256i;
using F = __m256;
constexpr int32_t kStep = 8;
TF_AREA_TARGET_AVX2 inline F GreaterF(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
TF_AREA_TARGET_AVX2 inline F EqualF(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
// Byte kChannel of each lane, in the lane's low byte (the middle ones by one byte shuffle).
template <int kChannel>
TF_AREA_TARGET_AVX2 inline I ChannelBytes(I p) {
  if constexpr (kChannel == 3) return _mm256_srli_epi32(p, 24);
  if constexpr (kChannel == 0) return _mm256_and_si256(p, _mm256_set1_epi32(255));
  constexpr char z = -128;
  constexpr char b = static_cast<char>(kChannel);
  return _mm256_shuffle_epi8(p, _mm256_setr_epi8(b, z, z, z, b + 4, z, z, z, b + 8, z, z, z, b + 12, z, z, z, b,
                                                 z, z, z, b + 4, z, z, z, b + 8, z, z, z, b + 12, z, z, z));
}
TF_AREA_TARGET_AVX2 inline bool AllZero(I v) { return _mm256_testz_si256(v, v) != 0; }
// The pixels at row[at] and row[at + 1] of the eight lanes (at: lanes 0..3 in lo, 4..7 in hi),
// gathered as pairs and put in lane order.
TF_AREA_TARGET_AVX2 inline void GatherPairs(const uint32_t* row, __m128i lo, __m128i hi, I& first, I& second) {
  const auto* base = reinterpret_cast<const long long*>(row);
  const __m256 a = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, lo, 4));
  const __m256 b = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, hi, 4));
  first = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
  second = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
}
// Eight pairs of pixels into the lanes' first and second pixels.
TF_AREA_TARGET_AVX2 inline void SplitPairs(const long long* q, I& first, I& second) {
  const __m256 a = _mm256_castsi256_ps(_mm256_set_epi64x(q[3], q[2], q[1], q[0]));
  const __m256 c = _mm256_castsi256_ps(_mm256_set_epi64x(q[7], q[6], q[5], q[4]));
  first = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, c, 0x88)), 0xD8);
  second = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, c, 0xDD)), 0xD8);
}
TF_AREA_TARGET_AVX2 inline void GatherQuads(const uint32_t* bits, I fx, I fy, int32_t stride, I& p00, I& p10,
                                            I& p01, I& p11) {
  const I at = _mm256_add_epi32(_mm256_mullo_epi32(fy, _mm256_set1_epi32(stride)), fx);
  // Each lane's two pairs of pixels by plain 64-bit loads (cheaper here than gathers).
  alignas(32) int32_t idx[8];
  _mm256_store_si256(reinterpret_cast<I*>(idx), at);
  long long t[8], b[8];
  for (int k = 0; k < 8; ++k) {
    std::memcpy(&t[k], bits + idx[k], 8);
    std::memcpy(&b[k], bits + stride + idx[k], 8);
  }
  SplitPairs(t, p00, p10);
  SplitPairs(b, p01, p11);
}
// Pixel idx (0..15) of the sixteen from q, lane by lane (high: the lanes with idx above 7).
TF_AREA_TARGET_AVX2 inline I PickOfSixteen(const uint32_t* q, I idx, I high) {
  const I lo = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(q)), idx);
  const I hi = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(q + 8)), idx);
  return _mm256_blendv_epi8(lo, hi, high);
}
// The lanes' columns at and at + 1 of a row of width pixels: picked out of two windows of
// sixteen pixels when every lane's column lies within fifteen of the least of the first and
// last lanes' (reductions to half and every enlargement), else gathered.
TF_AREA_TARGET_AVX2 inline void LoadColumns(const uint32_t* row, const int32_t* at, int32_t width, I& first,
                                            I& second) {
  const I columns = _mm256_loadu_si256(reinterpret_cast<const I*>(at));
  const int32_t base = std::min(at[0], at[7]);
  if (base >= 0 && base + 17 <= width) {
    const I idx = _mm256_sub_epi32(columns, _mm256_set1_epi32(base));
    const I outside = _mm256_or_si256(_mm256_cmpgt_epi32(idx, _mm256_set1_epi32(15)),
                                      _mm256_cmpgt_epi32(_mm256_setzero_si256(), idx));
    if (_mm256_testz_si256(outside, outside)) {
      const uint32_t* w = row + base;
      const I high = _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(7));
      if (_mm256_testz_si256(high, high)) {
        // Every column within seven of the least (enlargements to twice and more): one window.
        first = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(w)), idx);
        second = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(w + 1)), idx);
        return;
      }
      first = PickOfSixteen(w, idx, high);
      second = PickOfSixteen(w + 1, idx, high);
      return;
    }
  }
  first = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), columns, 4);
  second = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row + 1), columns, 4);
}
// The two-by-two pixels of each lane's column and row where the tap lies inside (its mask 0),
// gathered under the masks; the taps outside read 0 and are never touched.
TF_AREA_TARGET_AVX2 inline void GatherTapsInside(const uint32_t* bits, I fx, I fy, int32_t stride, I o00, I o10,
                                                 I o01, I o11, I& p00, I& p10, I& p01, I& p11) {
  const I at = _mm256_add_epi32(_mm256_mullo_epi32(fy, _mm256_set1_epi32(stride)), fx);
  const I ones = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
  const auto* base = reinterpret_cast<const int*>(bits);
  p00 = _mm256_mask_i32gather_epi32(zero, base, at, _mm256_xor_si256(o00, ones), 4);
  p10 = _mm256_mask_i32gather_epi32(zero, base + 1, at, _mm256_xor_si256(o10, ones), 4);
  p01 = _mm256_mask_i32gather_epi32(zero, base + stride, at, _mm256_xor_si256(o01, ones), 4);
  p11 = _mm256_mask_i32gather_epi32(zero, base + stride + 1, at, _mm256_xor_si256(o11, ones), 4);
}
TF_AREA_TARGET_AVX2 inline I LowerLanesInOrder(I a, I b) {
  const I mixed = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
  return _mm256_permute4x64_epi64(mixed, 0xD8);
}
// As the baseline's, by byte pairs: each two neighbouring pixels' bytes put channel by channel
// side by side (B0 B1 G0 G1 R0 R1 A0 A1), so that one multiply-add by ones gives each output
// pixel's four channel sums of its row in 16 bits; the rows' sums added (at most 1020), shifted
// by 2 and packed back to bytes. The pack works within 128-bit halves: its 64-bit quarters hold
// output pixels 0-1, 4-5, 2-3, 6-7 and are put back in order. HalvedPairSums: one row's sums of
// each output pixel's two pixels.
TF_AREA_TARGET_AVX2 inline I HalvedPairSums(I a) {
  const I pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12,
                                   9, 13, 10, 14, 11, 15);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(a, pairs), _mm256_set1_epi8(1));
}
// The output pixels from HalvedPairSums of both rows: a of the first kStep source pixels, b of
// the rest.
TF_AREA_TARGET_AVX2 inline I HalvedFromPairSums(I a0, I b0, I a1, I b1) {
  const I first = _mm256_srli_epi16(_mm256_add_epi16(a0, a1), 2);
  const I second = _mm256_srli_epi16(_mm256_add_epi16(b0, b1), 2);
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
}
TF_AREA_TARGET_AVX2 inline I HalvedQuads(I a0, I b0, I a1, I b1) {
  return HalvedFromPairSums(HalvedPairSums(a0), HalvedPairSums(b0), HalvedPairSums(a1), HalvedPairSums(b1));
}
// As the baseline's: the packs work within 128-bit halves, each half's bytes B0-3 G0-3 R0-3 A0-3
// of its four lanes, put in pixel order by one byte shuffle.
TF_AREA_TARGET_AVX2 inline I PackChannels(I b, I g, I r, I a) {
  const I bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, a));
  return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                                     5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}
#define TF_V(op) _mm256_##op
#define TF_SI(op) _mm256_##op##_si256
#define TF_RUN_ATTR TF_AREA_TARGET_AVX2
#include "filters/rows/AreaTwoTapBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR

// HalvingTileRowsStream with alpha not kept, the two source rows read one after the other
// rather than side by side: for up to kTilesByRows tile rows at a time, the first row's pair
// sums (HalvedPairSums) are kept, then the second row's are added to them and the new pixels
// streamed. Read so, the source is one forward stream, each line asked for kAheadBytes before it
// is read; two rows read side by side kept fewer of its reads going at once. The same sums in
// the same integer lanes as HalvedQuads, so the same bytes; a tile row with a pixel of alpha 0
// in either row goes through HalvingTileRowStream as before. Returns as HalvingTileRowsStream.
constexpr int32_t kTilesByRows = 64;
constexpr uintptr_t kAheadBytes = 6144;
TF_AREA_TARGET_AVX2 int32_t HalvingTileRowsByRows(uint32_t* const* dests, ptrdiff_t down, const STwoTapColumns& c,
                                                  const STwoTapRowSpec& r, int32_t from, int32_t count) {
  constexpr int32_t kSteps = kTileRowStep / kStep;
  const I alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const I zero = _mm256_setzero_si256();
  // Whether a row's pixels of a tile row hold an alpha of 0, from the least of their bytes.
  const auto clear = [&](I least) TF_AREA_TARGET_AVX2 {
    return !AllZero(_mm256_and_si256(_mm256_cmpeq_epi8(least, zero), alpha));
  };
  I sums[kTilesByRows * kSteps * 2];
  bool firstClear[kTilesByRows];
  for (int32_t u0 = 0; u0 < count; u0 += kTilesByRows) {
    const int32_t n = std::min(kTilesByRows, count - u0);
    const uint32_t* q0 = r.r0 + c.first[from] + static_cast<ptrdiff_t>(2 * kTileRowStep) * u0;
    const uint32_t* q1 = r.r1 + c.first[from] + static_cast<ptrdiff_t>(2 * kTileRowStep) * u0;
    for (int32_t u = 0; u < n; ++u) {
      I least = _mm256_set1_epi32(-1);
      for (int32_t s = 0; s < kSteps; ++s) {
        const uint32_t* p = q0 + 2 * kTileRowStep * u + 2 * kStep * s;
        // An address only: it may lie past the picture.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kAheadBytes), _MM_HINT_T0);
        const I a = _mm256_loadu_si256(reinterpret_cast<const I*>(p));
        const I b = _mm256_loadu_si256(reinterpret_cast<const I*>(p + kStep));
        least = _mm256_min_epu8(least, _mm256_min_epu8(a, b));
        sums[(u * kSteps + s) * 2] = HalvedPairSums(a);
        sums[(u * kSteps + s) * 2 + 1] = HalvedPairSums(b);
      }
      firstClear[u] = clear(least);
    }
    for (int32_t u = 0; u < n; ++u) {
      uint32_t* dest = dests[u0 + u] + down;
      if ((reinterpret_cast<uintptr_t>(dest) & 63) != 0) return u0 + u;
      I v[kSteps];
      I least = _mm256_set1_epi32(-1);
      for (int32_t s = 0; s < kSteps; ++s) {
        const uint32_t* p = q1 + 2 * kTileRowStep * u + 2 * kStep * s;
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kAheadBytes), _MM_HINT_T0);
        const I a = _mm256_loadu_si256(reinterpret_cast<const I*>(p));
        const I b = _mm256_loadu_si256(reinterpret_cast<const I*>(p + kStep));
        least = _mm256_min_epu8(least, _mm256_min_epu8(a, b));
        v[s] = HalvedFromPairSums(sums[(u * kSteps + s) * 2], sums[(u * kSteps + s) * 2 + 1], HalvedPairSums(a),
                                  HalvedPairSums(b));
      }
      if (!firstClear[u] && !clear(least)) {
        for (int32_t s = 0; s < kSteps; ++s) _mm256_stream_si256(reinterpret_cast<I*>(dest + s * kStep), v[s]);
        continue;
      }
      if (!HalvingTileRowStream(dest, c, r, from + (u0 + u) * kTileRowStep)) return u0 + u;
    }
  }
  return count;
}
}  // namespace two_tap_avx2
#endif

// The vector steps of a row of two-tap areas, AVX2 when the processor has it; returns the first
// column not done.
int32_t TwoTapRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::TwoTapRowRun(out, c, r, from, to);
#endif
  return two_tap_sse2::TwoTapRowRun(out, c, r, from, to);
}

int32_t HalvingRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::HalvingRowRun(out, c, r, from, to);
#endif
  return two_tap_sse2::HalvingRowRun(out, c, r, from, to);
}

int32_t HalvingTileRowsStream(uint32_t* const* dests, ptrdiff_t down, const STwoTapColumns& c, const STwoTapRowSpec& r,
                              int32_t from, int32_t count) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2())
    return r.alphaTest == 0xFF000000u ? two_tap_avx2::HalvingTileRowsByRows(dests, down, c, r, from, count)
                                      : two_tap_avx2::HalvingTileRowsStream(dests, down, c, r, from, count);
#endif
  return two_tap_sse2::HalvingTileRowsStream(dests, down, c, r, from, count);
}

int32_t QuarterRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::QuarterRowRun(out, c, r, from, to);
#endif
  return two_tap_sse2::QuarterRowRun(out, c, r, from, to);
}

int32_t QuarterRowSums(uint32_t* h, const STwoTapColumns& c, const uint32_t* row, const STwoTapRowSpec& r,
                       int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::QuarterRowSums(h, c, row, r, from, to);
#endif
  return two_tap_sse2::QuarterRowSums(h, c, row, r, from, to);
}
int32_t QuarterRowFromSums(uint32_t* out, const uint32_t* h0, const uint32_t* h1, const STwoTapRowSpec& r,
                           int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2())
    return two_tap_avx2::QuarterRowFromSums(out, h0, h1, r, from, to);
#endif
  return two_tap_sse2::QuarterRowFromSums(out, h0, h1, r, from, to);
}

int32_t TwoTapRowSums(float* h, const STwoTapColumns& c, const uint32_t* row, const STwoTapRowSpec& r,
                      int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::TwoTapRowSums(h, c, row, r, from, to);
#endif
  return two_tap_sse2::TwoTapRowSums(h, c, row, r, from, to);
}
int32_t TwoTapRowFromSums(uint32_t* out, const STwoTapColumns& c, const float* h0, const float* h1,
                          const STwoTapRowSpec& r, int32_t from, int32_t to) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2())
    return two_tap_avx2::TwoTapRowFromSums(out, c, h0, h1, r, from, to);
#endif
  return two_tap_sse2::TwoTapRowFromSums(out, c, h0, h1, r, from, to);
}

// The vector steps of a row of the rotate filter, AVX2 when the processor has it.
uint64_t RotateRowRun(uint32_t* out, const int32_t* colC, const int32_t* colS, int32_t n,
                      const SRotateRowSpec& r) {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return two_tap_avx2::RotateRowRun(out, colC, colS, n, r);
#endif
  return two_tap_sse2::RotateRowRun(out, colC, colS, n, r);
}

// The scale filter's fade by 0 over n pixels at p, in place: pixel := (pixel & keep) | add.
// Whole cache lines; a line that holds its fade already (a layer faded before) is left
// unwritten, so that it is not written back to memory. The store's tiles lie one after another
// in its memory, so that the fades of neighbouring tiles are one stream for the hardware's
// prefetchers; asking for the next tile's lines as well slowed the reads down.
void FadeRunSse2(uint32_t* p, int32_t n, uint32_t keep, uint32_t add) {
  const __m128i keep4 = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i add4 = _mm_set1_epi32(static_cast<int32_t>(add));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(p + i);
    const __m128i v0 = _mm_loadu_si128(at), v1 = _mm_loadu_si128(at + 1);
    const __m128i v2 = _mm_loadu_si128(at + 2), v3 = _mm_loadu_si128(at + 3);
    const __m128i f0 = _mm_or_si128(_mm_and_si128(v0, keep4), add4);
    const __m128i f1 = _mm_or_si128(_mm_and_si128(v1, keep4), add4);
    const __m128i f2 = _mm_or_si128(_mm_and_si128(v2, keep4), add4);
    const __m128i f3 = _mm_or_si128(_mm_and_si128(v3, keep4), add4);
    const __m128i differ = _mm_or_si128(_mm_or_si128(_mm_xor_si128(v0, f0), _mm_xor_si128(v1, f1)),
                                        _mm_or_si128(_mm_xor_si128(v2, f2), _mm_xor_si128(v3, f3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF) continue;
    _mm_storeu_si128(at, f0);
    _mm_storeu_si128(at + 1, f1);
    _mm_storeu_si128(at + 2, f2);
    _mm_storeu_si128(at + 3, f3);
  }
  for (; i < n; ++i) p[i] = (p[i] & keep) | add;
}
#if TF_AREA_AVX2
// Two lines a step while the fade's bits outside keep are add's (add & keep == 0, as both fades
// are): a pixel holds its fade when (pixel ^ add) has none of them, so two lines are checked by
// one test of their eight vectors' or (each first taken ^ add where add is not 0). The fewer
// instructions a line, the more lines the processor keeps asked for at once; the run is bound
// by those reads. Where the step's lines do not both hold the fade, each line that does not is
// written.
template <bool kAdd>
TF_AREA_TARGET_AVX2 inline __m256i FadeOff(__m256i v, __m256i add8) {
  return kAdd ? _mm256_xor_si256(v, add8) : v;
}
template <bool kAdd>
TF_AREA_TARGET_AVX2 int32_t FadeLinePairsAvx2(uint32_t* p, int32_t n, uint32_t keep, uint32_t add) {
  const __m256i keep8 = _mm256_set1_epi32(static_cast<int32_t>(keep));
  const __m256i add8 = _mm256_set1_epi32(static_cast<int32_t>(add));
  const __m256i outside = _mm256_set1_epi32(static_cast<int32_t>(~keep));
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(p + i);
    const __m256i v0 = _mm256_loadu_si256(at), v1 = _mm256_loadu_si256(at + 1);
    const __m256i v2 = _mm256_loadu_si256(at + 2), v3 = _mm256_loadu_si256(at + 3);
    const __m256i first = _mm256_or_si256(FadeOff<kAdd>(v0, add8), FadeOff<kAdd>(v1, add8));
    const __m256i second = _mm256_or_si256(FadeOff<kAdd>(v2, add8), FadeOff<kAdd>(v3, add8));
    if (_mm256_testz_si256(_mm256_or_si256(first, second), outside)) continue;
    if (!_mm256_testz_si256(first, outside)) {
      _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(v0, keep8), add8));
      _mm256_storeu_si256(at + 1, _mm256_or_si256(_mm256_and_si256(v1, keep8), add8));
    }
    if (!_mm256_testz_si256(second, outside)) {
      _mm256_storeu_si256(at + 2, _mm256_or_si256(_mm256_and_si256(v2, keep8), add8));
      _mm256_storeu_si256(at + 3, _mm256_or_si256(_mm256_and_si256(v3, keep8), add8));
    }
  }
  return i;
}
// The same a line at a time in two steps (fewer instructions between the reads), after the
// pairs of lines above where the fade allows them.
TF_AREA_TARGET_AVX2 void FadeRunAvx2(uint32_t* p, int32_t n, uint32_t keep, uint32_t add) {
  const __m256i keep8 = _mm256_set1_epi32(static_cast<int32_t>(keep));
  const __m256i add8 = _mm256_set1_epi32(static_cast<int32_t>(add));
  int32_t i = 0;
  if ((add & keep) == 0) i = add == 0 ? FadeLinePairsAvx2<false>(p, n, keep, add) : FadeLinePairsAvx2<true>(p, n, keep, add);
  for (; i + 16 <= n; i += 16) {
    __m256i* at = reinterpret_cast<__m256i*>(p + i);
    const __m256i v0 = _mm256_loadu_si256(at), v1 = _mm256_loadu_si256(at + 1);
    const __m256i f0 = _mm256_or_si256(_mm256_and_si256(v0, keep8), add8);
    const __m256i f1 = _mm256_or_si256(_mm256_and_si256(v1, keep8), add8);
    const __m256i differ = _mm256_or_si256(_mm256_xor_si256(v0, f0), _mm256_xor_si256(v1, f1));
    if (_mm256_testz_si256(differ, differ)) continue;
    _mm256_storeu_si256(at, f0);
    _mm256_storeu_si256(at + 1, f1);
  }
  for (; i < n; ++i) p[i] = (p[i] & keep) | add;
}
#endif

using FadeRunFn = void (*)(uint32_t*, int32_t, uint32_t, uint32_t);
FadeRunFn PickFadeRun() {
#if TF_AREA_AVX2
  if (AreaRunsUseAvx2()) return &FadeRunAvx2;
#endif
  return &FadeRunSse2;
}

// The pixels of Work a band takes at least before the runs split over threads (tests: 0, so that
// any Work splits, down to bands of one tile row).
int32_t gMinBandPixels = 1 << 18;

// The tiles of Work for the runs in the walk's order (rows of tiles top to bottom, each left to
// right), committed on the calling thread up to the first refused commit (noted in the run note).
struct SCommittedTiles {
  int32_t tileTop = 0, tileLeft = 0, across = 0, rows = 0;  // rows: rows of tiles holding any
  std::vector<uint32_t*> at;                                // by tile row, then across
  bool refused = false;
  // The committed tiles of row of tiles r (its first at at[r * across]).
  int32_t CountIn(int32_t r) const {
    return static_cast<int32_t>(std::min<size_t>(
        static_cast<size_t>(across), at.size() - static_cast<size_t>(r) * static_cast<size_t>(across)));
  }
};
// Work's tiles, each committed or at its fill: blank[i] for tile i (rows of tiles top to bottom,
// each left to right, as SCommittedTiles counts them) when it is not committed, fill[i] its fill.
struct SWorkTiles {
  int32_t tileTop = 0, tileLeft = 0, across = 0, down = 0;
  std::vector<uint8_t> blank;
  std::vector<uint32_t> fill;
  bool AnyBlankIn(int32_t r) const {
    const auto from = blank.begin() + static_cast<std::ptrdiff_t>(r) * across;
    return std::find(from, from + across, uint8_t{1}) != from + across;
  }
};
SWorkTiles PeekWorkTiles(const FilterContext& context) {
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const TRect& wk = context.Work;
  const CBlockVMTC& store = *context.Store;
  SWorkTiles g;
  g.tileTop = wk.top & ~(kTile - 1);
  g.tileLeft = wk.left & ~(kTile - 1);
  g.across = (wk.right - g.tileLeft + kTile - 1) / kTile;
  g.down = (wk.bottom - g.tileTop + kTile - 1) / kTile;
  g.blank.assign(static_cast<size_t>(g.across) * static_cast<size_t>(g.down), 0);
  g.fill.assign(g.blank.size(), 0);
  for (int32_t r = 0; r < g.down; ++r)
    for (int32_t t = 0; t < g.across; ++t) {
      const int32_t index = (g.tileLeft / kTile + t) + (g.tileTop / kTile + r) * store.TilesAcross();
      const size_t i = static_cast<size_t>(r) * static_cast<size_t>(g.across) + static_cast<size_t>(t);
      g.blank[i] = store.TileCommittedAt(index) ? 0 : 1;
      if (g.blank[i]) g.fill[i] = store.TileFillAt(index);
    }
  return g;
}

// Scratch tiles standing in for the store's: a row of tiles of them, 64-byte aligned as tiles are.
struct SScratchTiles {
  std::vector<uint32_t> bytes;
  uint32_t* Tile(int32_t t) {
    constexpr size_t kTilePixels = size_t{filter_detail::kStoreTileWidth} * filter_detail::kStoreTileWidth;
    if (bytes.empty()) return nullptr;
    auto at = reinterpret_cast<uintptr_t>(bytes.data());
    at = (at + 63) & ~uintptr_t{63};
    return reinterpret_cast<uint32_t*>(at) + kTilePixels * static_cast<size_t>(t);
  }
  void Reserve(int32_t tiles) {
    const size_t want = size_t{filter_detail::kStoreTileWidth} * filter_detail::kStoreTileWidth *
                            static_cast<size_t>(tiles) + 16;
    if (bytes.size() < want) bytes.assign(want, 0u);
  }
};

// Work's tiles by their pixel at the tile's first column of Work on its first row of Work: a tile
// not committed is committed only when changed[i] says the run changes a pixel of it; the others
// keep their fill and have no pointer (null). The commits are made in the walk's order, up to the
// first refused one.
SCommittedTiles CommitChangedTiles(const FilterContext& context, const SWorkTiles& g,
                                   const std::vector<uint8_t>& changed) {
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const TRect& wk = context.Work;
  const CBlockVMTC& store = *context.Store;
  SCommittedTiles c;
  c.tileTop = g.tileTop;
  c.tileLeft = g.tileLeft;
  c.across = g.across;
  c.at.reserve(g.blank.size());
  STileInfo scratch;
  for (int32_t r = 0; r < g.down && !c.refused; ++r) {
    const int32_t y = std::max(g.tileTop + r * kTile, wk.top);
    for (int32_t t = 0; t < g.across; ++t) {
      const size_t i = static_cast<size_t>(r) * static_cast<size_t>(g.across) + static_cast<size_t>(t);
      const int32_t x = std::max(g.tileLeft + t * kTile, wk.left);
      uint32_t* p = nullptr;
      if (!g.blank[i]) {
        const int32_t index = x / kTile + (y / kTile) * store.TilesAcross();
        p = reinterpret_cast<uint32_t*>(store.TileRecord(index, scratch).block) + (y & (kTile - 1)) * kTile +
            (x & (kTile - 1));
      } else if (changed[i]) {
        p = context.Store->WritePtr(x, y);
        if (p == nullptr) {
          NoteCommitRefused(context);
          c.refused = true;
          break;
        }
      }
      c.at.push_back(p);
    }
  }
  c.rows = c.across > 0 ? static_cast<int32_t>((c.at.size() + static_cast<size_t>(c.across) - 1) /
                                                static_cast<size_t>(c.across))
                         : 0;
  return c;
}

// How many bands the rows of tiles of a Work of pixels pixels split into: 1 keeps the one-thread
// walk (one thread, or too little work for more).
int32_t AreaRunBands(const TRect& work) {
  const int32_t threads = FilterThreads();
  if (threads <= 1 || work.right <= work.left || work.bottom <= work.top) return 1;
  const int64_t pixels = int64_t{work.right - work.left} * (work.bottom - work.top);
  const int64_t byPixels = gMinBandPixels > 0 ? pixels / gMinBandPixels : pixels;
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const int32_t tileRows = ((work.bottom + kTile - 1) & ~(kTile - 1)) / kTile - (work.top & ~(kTile - 1)) / kTile;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>({threads, byPixels, tileRows})));
}

// band(first, last) for runs of rows of tiles of the committed tiles, taken in turn by bands
// threads (the calling thread one of them, the others each a thread of its own) a few rows of
// tiles at a time, so that bands whose rows cost less (fades only) take more of them. An
// exception of a band stops the others taking more and is raised again on the calling thread
// once every band has stopped. Each band ends its streamed writes itself.
void RunTileRowBands(int32_t bands, int32_t rows, const std::function<void(int32_t, int32_t)>& band) {
  if (rows <= 0) return;
  bands = std::max(1, std::min(bands, rows));
  const int32_t step = std::max(1, rows / (4 * bands));
  SharedTasks(
      (rows + step - 1) / step, bands,
      [&](int32_t task, int32_t) {
        const int32_t r0 = task * step;
        band(r0, std::min(rows, r0 + step));
      },
      [](int32_t) { FinishFullCoverageRuns(); });
}

// Whether a scratch tile made from its fill holds a pixel other than the fill.
bool TileDiffersFrom(const uint32_t* tile, uint32_t fill) {
  constexpr int32_t kPixels = filter_detail::kStoreTileWidth * filter_detail::kStoreTileWidth;
  return std::find_if(tile, tile + kPixels, [fill](uint32_t v) { return v != fill; }) != tile + kPixels;
}

// RunTileRowBands over bands threads, or the whole run on the calling thread when there is one.
void RunRowsInBands(int32_t bands, int32_t rows, const std::function<void(int32_t, int32_t)>& run) {
  if (bands <= 1) {
    run(0, rows);
    FinishFullCoverageRuns();
  } else {
    RunTileRowBands(bands, rows, run);
  }
}

}  // namespace

void ForceBaselineAreaRuns(bool force) { gForceBaselineAreaRuns = force; }

void SetAreaRunMinBandPixels(int32_t pixels) { gMinBandPixels = pixels < 0 ? (1 << 18) : pixels; }

std::optional<bool> RotateAreaFullCoverage(FilterContext& context, const SRotateTurn& turn) {
  if (context.Coverage != &FullCoverage || context.Store == nullptr || context.Source == nullptr)
    return std::nullopt;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  // The covered loop keeps its sampled rows only up to this size; beyond it every area goes
  // through the reader, which this way does not repeat.
  if ((int64_t{W} + 4) * std::max<int64_t>(H, 1) > (int64_t{1} << 26)) return std::nullopt;
  const bool keep = context.KeepAlpha != 0;
  CScaleImageFilter reader(context, 0, context.KeepAlpha);
  const uint32_t background = reader.Background();
  const TRect& wk = context.Work;
  const int32_t ww = std::max(0, wk.right - wk.left);
  // The column terms of the turn, the same on every row.
  std::vector<int32_t> colC(static_cast<size_t>(ww)), colS(static_cast<size_t>(ww));
  for (int32_t x = wk.left; x < wk.right; ++x) {
    const int32_t dx = x * 65536 + 32768 - turn.cx;
    colC[static_cast<size_t>(x - wk.left)] = FixMul(dx, turn.cosine);
    colS[static_cast<size_t>(x - wk.left)] = FixMul(dx, turn.sine);
  }
  const float areaValue = AreaWeight(65537) * AreaWeight(65537);
  const __m128 area = _mm_set1_ps(areaValue);
  const __m128 guard = _mm_set1_ps(areaValue > 0.01f ? 0.01f : 0.99f * areaValue);
  const TMTC& source = *context.Source;
  // A sample anywhere: the background outside the store. (The covered loop reads areas beyond
  // its kept columns through the reader, whose sums over the background are the same.)
  const auto sample = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= W || y >= H) return background;
    return Covered(source.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)), background, keep);
  };
  // The vector steps work in 32-bit positions: every position of a store up to 8192 pixels a
  // side (and of its centre and turn terms) and their sums stay below 2^31 in magnitude.
  const bool steps = W <= 8192 && H <= 8192 && H >= 2;
  SRotateRowSpec spec{};
  if (steps) {
    spec.bits = source.Pixel(0, 0);
    spec.stride = static_cast<int32_t>(source.Pixel(0, 1) - source.Pixel(0, 0));
    spec.width = W;
    spec.height = H;
    spec.area = areaValue;
    spec.guard = areaValue > 0.01f ? 0.01f : 0.99f * areaValue;
    spec.alphaTest = keep ? 0u : 0xFF000000u;
    spec.lowBits = keep ? 0x00FFFFFFu : 0u;
    spec.constant = keep ? (background & 0xFF000000u) : (background & 0x00FFFFFFu);
    spec.background = background;
  }
  // One tile: n pixels from x0 on rows y0 .. y1 - 1, the store's pixels at p; the row's terms in
  // the caller's copy of spec, its values in the caller's values (kTileRowStep of them).
  const auto tile = [&](int32_t x0, int32_t y0, int32_t y1, int32_t n, uint32_t* p, SRotateRowSpec& rowSpec,
                        uint32_t* values) {
    for (int32_t y = y0; y < y1; ++y, p += kTileRowStep) {
      const int32_t dy = y * 65536 + 32768 - turn.cy;
      const int64_t rowS = FixMul(dy, turn.sine), rowC = FixMul(dy, turn.cosine);
      uint64_t done = 0;
      if (steps) {
        rowSpec.addX = static_cast<int32_t>(turn.cx - rowS);
        rowSpec.addY = static_cast<int32_t>(rowC + turn.cy);
        const auto at = static_cast<size_t>(x0 - wk.left);
        done = RotateRowRun(values, colC.data() + at, colS.data() + at, n, rowSpec);
      }
      // The pixels the vector steps left (n <= 64), one by one.
      const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
      for (uint64_t rest = all & ~done; rest != 0; rest &= rest - 1) {
        const auto i = static_cast<int32_t>(std::countr_zero(rest));
        const auto j = static_cast<size_t>(x0 + i - wk.left);
        const int64_t sx = int64_t{colC[j]} - rowS + turn.cx;
        const int64_t sy = int64_t{colS[j]} + rowC + turn.cy;
        const SAxis ax = AxisOf(sx), ay = AxisOf(sy);
        uint32_t s00, s10, s01, s11;
        if (ax.first >= 0 && ax.first < W - 1 && ay.first >= 0 && ay.first < H - 1) {
          const uint32_t* r0 = source.Pixel(ax.first, ay.first);
          const uint32_t* r1 = source.Pixel(ax.first, ay.first + 1);
          s00 = Covered(r0[0], background, keep);
          s10 = Covered(r0[1], background, keep);
          s01 = Covered(r1[0], background, keep);
          s11 = Covered(r1[1], background, keep);
        } else {
          s00 = sample(ax.first, ay.first);
          s10 = sample(int64_t{ax.first} + 1, ay.first);
          s01 = sample(ax.first, int64_t{ay.first} + 1);
          s11 = sample(int64_t{ax.first} + 1, int64_t{ay.first} + 1);
        }
        values[i] = Average4(s00, s10, s01, s11, ax, ay, guard, area);
      }
      WriteFullCoverageRun(p, values, n, keep);
    }
  };
  const int32_t bands = AreaRunBands(wk);
  const SWorkTiles grid = PeekWorkTiles(context);
  const bool anyBlank = std::find(grid.blank.begin(), grid.blank.end(), uint8_t{1}) != grid.blank.end();
  if (bands <= 1 && !anyBlank) {
    uint32_t values[kTileRowStep];
    const bool ok = ForEachFullCoverageTile(context, [&](int32_t x0, int32_t y0, int32_t y1, int32_t n,
                                                         uint32_t* p) { tile(x0, y0, y1, n, p, spec, values); });
    FinishFullCoverageRuns();
    return ok;
  }
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  // A tile not committed yet is committed only when the turn changes a pixel of it: it is made
  // first into a scratch tile at its fill and compared with it.
  std::vector<uint8_t> changed(grid.blank.size(), 0);
  std::vector<int32_t> blankRows;
  for (int32_t r = 0; r < grid.down; ++r)
    if (grid.AnyBlankIn(r)) blankRows.push_back(r);
  RunRowsInBands(bands, static_cast<int32_t>(blankRows.size()), [&](int32_t i0, int32_t i1) {
    SRotateRowSpec own = spec;
    uint32_t values[kTileRowStep];
    SScratchTiles scratch;
    scratch.Reserve(1);
    uint32_t* const at = scratch.Tile(0);
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t r = blankRows[static_cast<size_t>(i)];
      const int32_t ty = grid.tileTop + r * kTile;
      const int32_t y0 = std::max(ty, wk.top), y1 = std::min(ty + kTile, wk.bottom);
      for (int32_t t = 0; t < grid.across; ++t) {
        const size_t k = static_cast<size_t>(r) * static_cast<size_t>(grid.across) + static_cast<size_t>(t);
        if (!grid.blank[k]) continue;
        const uint32_t fill = grid.fill[k];
        std::fill_n(at, kTile * kTile, fill);
        const int32_t tx = grid.tileLeft + t * kTile, x0 = std::max(tx, wk.left);
        tile(x0, y0, y1, std::min(tx + kTile, wk.right) - x0, at + (y0 & (kTile - 1)) * kTile + (x0 & (kTile - 1)),
             own, values);
        FinishFullCoverageRuns();
        changed[k] = TileDiffersFrom(at, fill);
      }
    }
  });
  // The tiles committed (or left at their fill) first in the walk's order: a refused commit
  // leaves the same tiles written on any number of threads, the ones before it.
  const SCommittedTiles tiles = CommitChangedTiles(context, grid, changed);
  RunRowsInBands(bands, tiles.rows, [&](int32_t r0, int32_t r1) {
    SRotateRowSpec own = spec;
    uint32_t values[kTileRowStep];
    for (int32_t r = r0; r < r1; ++r) {
      const int32_t ty = tiles.tileTop + r * kTile;
      const int32_t y0 = std::max(ty, wk.top), y1 = std::min(ty + kTile, wk.bottom);
      const int32_t count = tiles.CountIn(r);
      for (int32_t t = 0; t < count; ++t) {
        uint32_t* p = tiles.at[static_cast<size_t>(r) * static_cast<size_t>(tiles.across) + static_cast<size_t>(t)];
        if (p == nullptr) continue;
        const int32_t tx = tiles.tileLeft + t * kTile;
        const int32_t x0 = std::max(tx, wk.left);
        tile(x0, y0, y1, std::min(tx + kTile, wk.right) - x0, p, own, values);
      }
    }
  });
  return !tiles.refused;
}

namespace {

inline __m128 SampleLanes(uint32_t p) { return Lanes(_mm_cvtsi32_si128(static_cast<int32_t>(p))); }
inline void AddSample(__m128& a, uint32_t p) { a = _mm_add_ps(a, SampleLanes(p)); }
inline void AddSampleWeighted(__m128& a, uint32_t p, float w) {
  a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w), SampleLanes(p)));
}
inline uint32_t StoreSums(__m128 a, float area) {
  const float guard = area > 0.01f ? 0.01f : 0.99f * area;
  __m128 q = _mm_div_ps(_mm_add_ps(a, _mm_set1_ps(guard)), _mm_set1_ps(area));
  q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(q);
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i));
}

// The average of one area over the samples sample(x, y) (sample.Row(y) gives the samples of a
// row by column), the covered loop's sums in its order.
template <class Sample>
uint32_t AverageSpans(const SAreaAxis& ax, const SAreaAxis& ay, const Sample& sample) {
  const int64_t c = ax.first;
  int64_t r = ay.first;
  __m128 acc = _mm_setzero_ps();
  const auto addRow = [&](__m128& a, int64_t row) {
    const auto take = sample.Row(row);
    int64_t x = c;
    if (static_cast<int32_t>(ax.lead) > 0) AddSampleWeighted(a, take(x++), AreaWeight(ax.lead));
    for (int32_t k = 0; k < static_cast<int32_t>(ax.whole); ++k) AddSample(a, take(x++));
    if (static_cast<int32_t>(ax.trail) > 0) AddSampleWeighted(a, take(x), AreaWeight(ax.trail));
  };
  if (ax.whole < 0 && ay.whole < 0) {
    AddSample(acc, sample(c, r));
    return StoreSums(acc, 1.0f);
  }
  if (ax.whole < 0) {
    if (ay.lead > 0) AddSampleWeighted(acc, sample(c, r++), AreaWeight(ay.lead));
    for (int64_t k = 0; k < ay.whole; ++k) AddSample(acc, sample(c, r++));
    if (ay.trail > 0) AddSampleWeighted(acc, sample(c, r), AreaWeight(ay.trail));
    return StoreSums(acc, AreaWeight(ay.extent));
  }
  if (ay.whole < 0) {
    addRow(acc, r);
    return StoreSums(acc, AreaWeight(ax.extent));
  }
  if (ay.lead > 0) {
    addRow(acc, r++);
    acc = _mm_mul_ps(acc, _mm_set1_ps(AreaWeight(ay.lead)));
  }
  for (int64_t k = 0; k < ay.whole; ++k) {
    __m128 t = _mm_setzero_ps();
    addRow(t, r++);
    acc = _mm_add_ps(acc, t);
  }
  if (ay.trail > 0) {
    __m128 t = _mm_setzero_ps();
    addRow(t, r);
    acc = _mm_add_ps(acc, _mm_mul_ps(t, _mm_set1_ps(AreaWeight(ay.trail))));
  }
  return StoreSums(acc, AreaWeight(ax.extent) * AreaWeight(ay.extent));
}

// An axis of at most two pixels whose sum the general branch makes (no whole count below 0):
// lead, whole and trail reduce to s0 * w0 + s1 * w1 over first and first + 1, a missing tap
// with weight 0 (x * 0 = +0 and x + 0 = x for the finite sums here) and a whole pixel with
// weight 1. Over both axes this is Average4's form, the general branch's operations in its
// order (0 + x = x).
struct STwoTaps {
  bool two = false;
  float w0 = 0.0f, w1 = 0.0f;
};
// The taps in order: the lead's weight, 1 for each whole pixel, the trail's weight (here at most
// two in all), the missing ones 0.
inline STwoTaps TwoTapsOf(const SAreaAxis& a) {
  const int32_t lead = static_cast<int32_t>(a.lead), trail = static_cast<int32_t>(a.trail);
  const int64_t taps = (lead > 0 ? 1 : 0) + a.whole + (trail > 0 ? 1 : 0);
  if (a.whole < 0 || taps > 2) return STwoTaps{};
  const float tw = trail > 0 ? AreaWeight(trail) : 0.0f;
  if (lead > 0) return STwoTaps{true, AreaWeight(lead), a.whole == 1 ? 1.0f : tw};
  if (a.whole == 0) return STwoTaps{true, tw, 0.0f};
  return STwoTaps{true, 1.0f, a.whole == 2 ? 1.0f : tw};
}

// The scale filter's tables by column and row of Work, kept on the thread from one run to the
// next: made anew each run, the tables of a large Work (half a megabyte for 4096 x 4096) came from
// fresh pages every time, and their faults and clearing cost a few per cent of a run. Tables for
// a Work larger than kKeptScaleSide in both sides together are given back after the run.
struct SScaleTables {
  std::vector<SAreaAxis> cols, rows;
  std::vector<uint8_t> colIn, rowIn, fast;
  std::vector<STwoTaps> colTaps, rowTaps;
  std::vector<int32_t> first, fastEnd, halfEnd;
  std::vector<float> w0, w1, extent;
  std::vector<uint32_t> quarter0, quarter1;
};
constexpr int32_t kKeptScaleSide = 16384;
SScaleTables& ScaleTables() {
  thread_local SScaleTables tables;
  return tables;
}
// Gives the tables back at the end of a run when they are too large to keep.
struct SScaleTablesRelease {
  bool release;
  ~SScaleTablesRelease() {
    if (release) ScaleTables() = SScaleTables{};
  }
};

}  // namespace

std::optional<bool> ScaleAreaFullCoverage(FilterContext& context, const SScaleSteps& steps) {
  if (context.Coverage != &FullCoverage || context.Store == nullptr || context.Source == nullptr)
    return std::nullopt;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  const bool keep = context.KeepAlpha != 0;
  CScaleImageFilter reader(context, 0, context.KeepAlpha);
  const uint32_t background = reader.Background();
  const uint32_t neutral = background & 0x00FFFFFFu;
  const TRect& wk = context.Work;
  const int32_t ww = std::max(0, wk.right - wk.left), wh = std::max(0, wk.bottom - wk.top);
  // The areas of the work rectangle's columns and rows, and whether each lies inside the new size.
  SScaleTables& tables = ScaleTables();
  const SScaleTablesRelease release{int64_t{ww} + wh > kKeptScaleSide};
  std::vector<SAreaAxis>& cols = tables.cols;
  std::vector<SAreaAxis>& rows = tables.rows;
  cols.assign(static_cast<size_t>(ww), SAreaAxis{});
  rows.assign(static_cast<size_t>(wh), SAreaAxis{});
  std::vector<uint8_t>& colIn = tables.colIn;
  std::vector<uint8_t>& rowIn = tables.rowIn;
  colIn.assign(cols.size(), 0);
  rowIn.assign(rows.size(), 0);
  ScaleAxes(wk.left, steps.cx, steps.hx, steps.fx, cols, colIn);
  ScaleAxes(wk.top, steps.cy, steps.hy, steps.fy, rows, rowIn);
  std::vector<STwoTaps>& colTaps = tables.colTaps;
  std::vector<STwoTaps>& rowTaps = tables.rowTaps;
  colTaps.assign(cols.size(), STwoTaps{});
  rowTaps.assign(rows.size(), STwoTaps{});
  for (size_t i = 0; i < cols.size(); ++i)
    if (colIn[i]) colTaps[i] = TwoTapsOf(cols[i]);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rowIn[i]) rowTaps[i] = TwoTapsOf(rows[i]);
  const TMTC& source = *context.Source;
  // A sample anywhere: the background outside the store.
  struct SSamples {
    const TMTC& source;
    int32_t W, H;
    uint32_t background;
    bool keep;
    uint32_t operator()(int64_t x, int64_t y) const {
      if (x < 0 || y < 0 || x >= W || y >= H) return background;
      return Covered(source.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)), background, keep);
    }
    auto Row(int64_t y) const {
      const uint32_t* row = y >= 0 && y < H ? source.Pixel(0, static_cast<int32_t>(y)) : nullptr;
      return [row, this](int64_t x) {
        if (row == nullptr || x < 0 || x >= W) return background;
        return Covered(row[x], background, keep);
      };
    }
  };
  const SSamples sample{source, W, H, background, keep};
  // One pixel inside the new size through the sums of its kind.
  const auto inside = [&](size_t k, size_t j) -> uint32_t {
    const SAreaAxis &ax = cols[k], &ay = rows[j];
    if (colTaps[k].two && rowTaps[j].two) {
      const int32_t fx = ax.first, fy = ay.first;
      uint32_t s00, s10, s01, s11;
      if (fx >= 0 && fx < W - 1 && fy >= 0 && fy < H - 1) {
        const uint32_t* r0 = source.Pixel(fx, fy);
        const uint32_t* r1 = source.Pixel(fx, fy + 1);
        s00 = Covered(r0[0], background, keep);
        s10 = Covered(r0[1], background, keep);
        s01 = Covered(r1[0], background, keep);
        s11 = Covered(r1[1], background, keep);
      } else {
        s00 = sample(fx, fy);
        s10 = sample(int64_t{fx} + 1, fy);
        s01 = sample(fx, int64_t{fy} + 1);
        s11 = sample(int64_t{fx} + 1, int64_t{fy} + 1);
      }
      const float areaValue = AreaWeight(ax.extent) * AreaWeight(ay.extent);
      return Average4(s00, s10, s01, s11, SAxis{fx, colTaps[k].w0, colTaps[k].w1},
                      SAxis{fy, rowTaps[j].w0, rowTaps[j].w1},
                      _mm_set1_ps(areaValue > 0.01f ? 0.01f : 0.99f * areaValue), _mm_set1_ps(areaValue));
    }
    return AverageSpans(ax, ay, sample);
  };
  // The columns inside the new size are one run [in0, in1); those of two taps inside the source
  // go by vector steps, each run of them ending at fastEnd.
  int32_t in0 = 0, in1 = 0;
  while (in0 < ww && !colIn[static_cast<size_t>(in0)]) ++in0;
  in1 = in0;
  while (in1 < ww && colIn[static_cast<size_t>(in1)]) ++in1;
  std::vector<int32_t>& first = tables.first;
  std::vector<int32_t>& fastEnd = tables.fastEnd;
  std::vector<float>& w0 = tables.w0;
  std::vector<float>& w1 = tables.w1;
  std::vector<float>& extent = tables.extent;
  std::vector<uint8_t>& fast = tables.fast;
  first.assign(cols.size(), 0);
  fastEnd.assign(cols.size() + 1, 0);
  w0.assign(cols.size(), 0.0f);
  w1.assign(cols.size(), 0.0f);
  extent.assign(cols.size(), 0.0f);
  fast.assign(cols.size(), 0);
  for (int32_t k = in0; k < in1; ++k) {
    const auto u = static_cast<size_t>(k);
    first[u] = cols[u].first;
    w0[u] = colTaps[u].w0;
    w1[u] = colTaps[u].w1;
    extent[u] = AreaWeight(cols[u].extent);
    fast[u] = colTaps[u].two && cols[u].first >= 0 && cols[u].first < W - 1;
  }
  for (int32_t k = in1 - 1; k >= in0; --k)
    fastEnd[static_cast<size_t>(k)] =
        fast[static_cast<size_t>(k)] ? std::max(k + 1, fastEnd[static_cast<size_t>(k) + 1]) : 0;
  // Runs of halving columns (see HalvingRowRun): both taps whole pixels, the column's area two
  // pixels wide, each column's pair right after the one before; each run ends at halfEnd.
  std::vector<int32_t>& halfEnd = tables.halfEnd;
  halfEnd.assign(cols.size() + 1, 0);
  const auto halving = [&](int32_t k) {
    const auto u = static_cast<size_t>(k);
    return fast[u] != 0 && w0[u] == 1.0f && w1[u] == 1.0f && extent[u] == 2.0f;
  };
  for (int32_t k = in1 - 1; k >= in0; --k) {
    const auto u = static_cast<size_t>(k);
    if (!halving(k)) continue;
    halfEnd[u] = k + 1 < in1 && halving(k + 1) && first[u + 1] == first[u] + 2 ? halfEnd[u + 1] : k + 1;
  }
  // Whether every vector column is one of QuarterRowRun's (area one pixel wide, weights whole
  // quarters), and their weights as that body takes them.
  const auto quarterOf = [](float w, int32_t& q) {
    const float f = w * 4.0f;
    if (!(w >= 0.0f && w <= 1.0f) || f != static_cast<float>(static_cast<int32_t>(f))) return false;
    q = static_cast<int32_t>(f);
    return true;
  };
  std::vector<uint32_t>& quarter0 = tables.quarter0;
  std::vector<uint32_t>& quarter1 = tables.quarter1;
  quarter0.assign(cols.size(), 0);
  quarter1.assign(cols.size(), 0);
  bool quarterColumns = in0 < in1;
  for (int32_t k = in0; k < in1 && quarterColumns; ++k) {
    const auto u = static_cast<size_t>(k);
    if (!fast[u]) continue;
    int32_t a = 0, b = 0;
    quarterColumns = extent[u] == 1.0f && quarterOf(w0[u], a) && quarterOf(w1[u], b);
    quarter0[u] = static_cast<uint32_t>(a) * 0x10001u;
    quarter1[u] = static_cast<uint32_t>(b) * 0x10001u;
  }
  const STwoTapColumns columns{first.data(),  w0.data(),       w1.data(),
                               extent.data(), quarter0.data(), quarter1.data()};
  const uint32_t alphaTest = keep ? 0u : 0xFF000000u;
  const uint32_t lowBits = keep ? 0x00FFFFFFu : 0u;
  const uint32_t constant = keep ? (background & 0xFF000000u) : (background & 0x00FFFFFFu);
  // The fade by 0 (alpha 0 over the same colour, or, alpha protected, the neutral colour under
  // the same alpha) as the writer leaves it at full coverage: the store's own colour under alpha
  // 0, or its own alpha over the neutral colour. Made in place from the store's pixels.
  const uint32_t fadeKeep = keep ? 0xFF000000u : 0x00FFFFFFu, fadeOr = keep ? neutral : 0u;
  const FadeRunFn fadeRun = PickFadeRun();
  const auto fade = [fadeKeep, fadeOr, fadeRun](uint32_t* p, int32_t n) { fadeRun(p, n, fadeKeep, fadeOr); };
  // What each band keeps for itself: the horizontal sums of source rows, two kept (by row; -1
  // none), for TwoTapRowRun's steps and for QuarterRowRun's, and the row being made.
  struct SBand {
    std::vector<float> sums[2];
    int32_t sumsRow[2] = {-1, -1};
    std::vector<uint32_t> quarterSums[2];
    int32_t quarterSumsRow[2] = {-1, -1};
    std::vector<uint32_t> line;
  };
  // Source row f's sums over the runs of vector columns, kept in one of a band's two slots (the
  // other one holding row `other`, which the next output row still needs): perColumn values a
  // column, each run summed by sumRun(out, row, first, end).
  const auto keptSums = [&]<class T, class SumRun>(std::vector<T>* slots, int32_t* slotRows, int32_t f, int32_t other,
                                                  size_t perColumn, const SumRun& sumRun) -> const T* {
    for (int32_t q = 0; q < 2; ++q)
      if (slotRows[q] == f) return slots[q].data();
    const int32_t q = slotRows[0] == other ? 1 : 0;
    if (slots[q].empty()) slots[q].resize(perColumn * static_cast<size_t>(ww));
    const uint32_t* row = source.Pixel(0, f);
    for (int32_t k = in0; k < in1;) {
      if (!fast[static_cast<size_t>(k)]) {
        ++k;
        continue;
      }
      const int32_t e = fastEnd[static_cast<size_t>(k)];
      sumRun(slots[q].data(), row, k, e);
      k = e;
    }
    slotRows[q] = f;
    return slots[q].data();
  };
  const bool shareRows = std::llabs(steps.fy) <= 65535;
  // The sums of the steps TwoTapRowRun takes.
  const auto sumsOf = [&](SBand& band, int32_t f, int32_t other, const STwoTapRowSpec& spec) -> const float* {
    return keptSums(band.sums, band.sumsRow, f, other, 4,
                    [&](float* out, const uint32_t* row, int32_t k, int32_t e) {
                      TwoTapRowSums(out, columns, row, spec, k, e);
                    });
  };
  // The same for QuarterRowRun's sums.
  const auto quarterSumsOf = [&](SBand& band, int32_t f, int32_t other,
                                 const STwoTapRowSpec& spec) -> const uint32_t* {
    return keptSums(band.quarterSums, band.quarterSumsRow, f, other, 2,
                    [&](uint32_t* out, const uint32_t* row, int32_t k, int32_t e) {
                      QuarterRowSums(out, columns, row, spec, k, e);
                    });
  };
  // Alpha not kept and some halving columns: rows of halving may write whole tile rows of them
  // by HalvingTileRowStream. halvingRowSpec: whether row j (of Work) is one of halving.
  bool anyHalving = false;
  for (int32_t k = in0; k < in1 && !anyHalving; ++k) anyHalving = halfEnd[static_cast<size_t>(k)] > k;
  const bool streamHalving = !keep && anyHalving;
  const auto halvingRowSpec = [&](size_t j, STwoTapRowSpec& spec) {
    const SAreaAxis& ay = rows[j];
    if (!(rowTaps[j].two && ay.first >= 0 && ay.first < H - 1)) return false;
    spec = STwoTapRowSpec{source.Pixel(0, ay.first), source.Pixel(0, ay.first + 1), W, rowTaps[j].w0, rowTaps[j].w1,
                          AreaWeight(ay.extent), alphaTest, lowBits, constant, 0, 0};
    return spec.w0y == 1.0f && spec.w1y == 1.0f && spec.extent == 2.0f;
  };
  // Columns [from, to) of row y (inside the new size) into line (indexed from Work's left edge):
  // each column's value is its own whatever the columns made with it, so a part of a row is
  // made as the whole row makes it.
  const auto makeRow = [&](SBand& band, int32_t y, uint32_t* line, int32_t from, int32_t to) {
    const auto j = static_cast<size_t>(y - wk.top);
    const SAreaAxis& ay = rows[j];
    const bool rowFast = rowTaps[j].two && ay.first >= 0 && ay.first < H - 1;
    STwoTapRowSpec spec{};
    if (rowFast) {
      spec = STwoTapRowSpec{source.Pixel(0, ay.first),
                            source.Pixel(0, ay.first + 1),
                            W,
                            rowTaps[j].w0,
                            rowTaps[j].w1,
                            AreaWeight(ay.extent),
                            alphaTest,
                            lowBits,
                            constant,
                            0,
                            0};
    }
    const bool rowQuarter = rowFast && quarterColumns && spec.extent == 1.0f &&
                            quarterOf(spec.w0y, spec.quarter0y) && quarterOf(spec.w1y, spec.quarter1y);
    // Enlarging, neighbouring rows share source rows: their horizontal sums are made once.
    const float* h0 = nullptr;
    const float* h1 = nullptr;
    if (rowFast && shareRows && !rowQuarter) {
      h0 = sumsOf(band, ay.first, ay.first + 1, spec);
      h1 = sumsOf(band, ay.first + 1, ay.first, spec);
    }
    const uint32_t* q0 = nullptr;
    const uint32_t* q1 = nullptr;
    if (rowQuarter && shareRows) {
      q0 = quarterSumsOf(band, ay.first, ay.first + 1, spec);
      q1 = quarterSumsOf(band, ay.first + 1, ay.first, spec);
    }
    const bool rowHalving = rowFast && spec.w0y == 1.0f && spec.w1y == 1.0f && spec.extent == 2.0f;
    for (int32_t k = from; k < to;) {
      if (rowFast && fast[static_cast<size_t>(k)]) {
        const int32_t e = std::min(fastEnd[static_cast<size_t>(k)], to);
        if (rowHalving && halfEnd[static_cast<size_t>(k)] > k)
          k = HalvingRowRun(line, columns, spec, k, std::min(halfEnd[static_cast<size_t>(k)], to));
        if (rowQuarter)
          k = q0 != nullptr ? QuarterRowFromSums(line, q0, q1, spec, k, e)
                            : QuarterRowRun(line, columns, spec, k, e);
        k = h0 != nullptr ? TwoTapRowFromSums(line, columns, h0, h1, spec, k, e)
                          : TwoTapRowRun(line, columns, spec, k, e);
        for (; k < e; ++k) line[k] = inside(static_cast<size_t>(k), j);
        continue;
      }
      line[k] = inside(static_cast<size_t>(k), j);
      ++k;
    }
  };
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const int32_t tileLeft = wk.left & ~(kTile - 1);
  const auto columnOf = [&](int32_t t) { return std::max(tileLeft + t * kTile, wk.left) - wk.left; };
  const auto endOf = [&](int32_t t) { return std::min(tileLeft + (t + 1) * kTile, wk.right) - wk.left; };
  // The tiles of a row of tiles (from tileLeft) that hold columns inside the new size are
  // [tileIn0, tileIn1); the others are faded whole.
  const int32_t tilesAcross = ww > 0 ? (wk.right - tileLeft + kTile - 1) / kTile : 0;
  int32_t tileIn0 = 0, tileIn1 = 0;
  if (in0 < in1) {
    tileIn0 = (in0 + wk.left - tileLeft) / kTile;
    tileIn1 = (in1 - 1 + wk.left - tileLeft) / kTile + 1;
  }
  // By tile: how many tiles from it on are whole tile rows of halving columns (the tile's columns
  // all inside Work and the new size) in one run of them, 0 where it is not one.
  std::vector<int32_t> streamRun(static_cast<size_t>(tilesAcross) + 1, 0);
  if (streamHalving)
    for (int32_t t = tileIn1 - 1; t >= tileIn0; --t) {
      const int32_t c0 = tileLeft + t * kTile - wk.left;
      if (c0 < in0 || c0 + kTile > in1 || halfEnd[static_cast<size_t>(c0)] < c0 + kTile) continue;
      const int32_t next = streamRun[static_cast<size_t>(t) + 1];
      streamRun[static_cast<size_t>(t)] =
          next > 0 && halfEnd[static_cast<size_t>(c0)] >= c0 + kTile * (next + 1) ? next + 1 : 1;
    }
  // One row of tiles from ty, its first count tiles committed (tiles[t] the store's pixel at the
  // tile's first column of Work on the first row of Work in it).
  const auto tileRow = [&](SBand& band, int32_t ty, uint32_t* const* tiles, int32_t count) {
    const int32_t y0 = std::max(ty, wk.top), y1 = std::min(ty + kTile, wk.bottom);
    // The fades first, tile by tile: a tile's rows lie one after the other in the store, so a
    // tile that is wholly outside the new size is one run. A tile whose columns all lie inside
    // on rows that all do has nothing to fade.
    bool anyRowIn = false, allRowsIn = true;
    for (int32_t y = y0; y < y1; ++y) {
      const bool in = rowIn[static_cast<size_t>(y - wk.top)] != 0;
      anyRowIn = anyRowIn || in;
      allRowsIn = allRowsIn && in;
    }
    const int32_t inFrom = anyRowIn ? std::min(tileIn0, count) : count;
    const int32_t inTo = anyRowIn ? std::min(tileIn1, count) : count;
    const auto fadeWhole = [&](int32_t t) {
      const int32_t n = endOf(t) - columnOf(t);
      if (n == kTileRowStep) {
        fade(tiles[t], kTileRowStep * (y1 - y0));
      } else {
        for (int32_t y = y0; y < y1; ++y) fade(tiles[t] + static_cast<ptrdiff_t>(y - y0) * kTileRowStep, n);
      }
    };
    for (int32_t t = 0; t < inFrom; ++t) fadeWhole(t);
    for (int32_t t = inTo; t < count; ++t) fadeWhole(t);
    for (int32_t t = inFrom; t < inTo; ++t) {
      const int32_t c0 = columnOf(t), c1 = endOf(t), n = c1 - c0;
      const int32_t a = std::max(c0, in0), b = std::min(c1, in1);
      if (allRowsIn && a == c0 && b == c1) continue;
      for (int32_t y = y0; y < y1; ++y) {
        uint32_t* p = tiles[t] + static_cast<ptrdiff_t>(y - y0) * kTileRowStep;
        if (!rowIn[static_cast<size_t>(y - wk.top)]) {
          fade(p, n);
          continue;
        }
        fade(p, a - c0);
        fade(p + (b - c0), c1 - b);
      }
    }
    if (!anyRowIn) return;
    if (band.line.empty()) band.line.resize(static_cast<size_t>(ww));
    uint32_t* line = band.line.data();
    for (int32_t y = y0; y < y1; ++y) {
      if (!rowIn[static_cast<size_t>(y - wk.top)]) continue;
      const ptrdiff_t down = static_cast<ptrdiff_t>(y - y0) * kTileRowStep;
      STwoTapRowSpec spec{};
      if (streamHalving && halvingRowSpec(static_cast<size_t>(y - wk.top), spec)) {
        // A row of halving: whole tile rows of halving columns straight into their tiles where
        // they can go so (the tiles of one run of them in one call), the other parts made by
        // makeRow and written as usual, tile by tile.
        for (int32_t t = inFrom; t < inTo; ++t) {
          const int32_t c0 = columnOf(t), c1 = endOf(t);
          const int32_t a = std::max(c0, in0), b = std::min(c1, in1);
          const int32_t run = std::min(streamRun[static_cast<size_t>(t)], inTo - t);
          if (run > 0) {
            const int32_t done = HalvingTileRowsStream(tiles + t, down, columns, spec, a, run);
            t += done;
            if (done == run) {
              --t;
              continue;
            }
            // Tile t (of the run) is made as usual.
            const int32_t e0 = columnOf(t);
            makeRow(band, y, line, e0, e0 + kTileRowStep);
            WriteFullCoverageRun(tiles[t] + down, line + e0, kTileRowStep, keep);
            continue;
          }
          makeRow(band, y, line, a, b);
          WriteFullCoverageRun(tiles[t] + down + (a - c0), line + a, b - a, keep);
        }
        continue;
      }
      makeRow(band, y, line, in0, in1);
      for (int32_t t = inFrom; t < inTo; ++t) {
        const int32_t c0 = columnOf(t), c1 = endOf(t);
        const int32_t a = std::max(c0, in0), b = std::min(c1, in1);
        WriteFullCoverageRun(tiles[t] + down + (a - c0), line + a, b - a, keep);
      }
    }
  };
  // The tiles committed first, in the order of a walk by rows of tiles (a refused commit leaves
  // the tiles before it to be written, as a walk committing each row before making it does),
  // then the rows of tiles top to bottom, or in bands of them over the threads. Each row of
  // Work is made whole, so the source is read row after row.
  // A tile not committed yet is committed only when the run changes a pixel of it: its rows of
  // tiles are first made into scratch tiles at its fill and compared with it.
  if (ww <= 0 || wh <= 0) return true;
  const int32_t bands = AreaRunBands(wk);
  const SWorkTiles grid = PeekWorkTiles(context);
  std::vector<uint8_t> changed(grid.blank.size(), 0);
  // A tile with no pixel inside the new size is faded whole: it changes when its fill does. The
  // rows of tiles with others not committed are made.
  std::vector<int32_t> blankRows;
  for (int32_t r = 0; r < grid.down; ++r) {
    if (!grid.AnyBlankIn(r)) continue;
    const int32_t ty = grid.tileTop + r * kTile;
    bool anyRowIn = false;
    for (int32_t y = std::max(ty, wk.top); y < std::min(ty + kTile, wk.bottom) && !anyRowIn; ++y)
      anyRowIn = rowIn[static_cast<size_t>(y - wk.top)] != 0;
    bool make = false;
    for (int32_t t = 0; t < grid.across; ++t) {
      const size_t i = static_cast<size_t>(r) * static_cast<size_t>(grid.across) + static_cast<size_t>(t);
      if (!grid.blank[i]) continue;
      if (anyRowIn && t >= tileIn0 && t < tileIn1) {
        make = true;
        continue;
      }
      uint32_t faded = grid.fill[i];
      fade(&faded, 1);
      changed[i] = faded != grid.fill[i] ? 1 : 0;
    }
    if (make) blankRows.push_back(r);
  }
  RunRowsInBands(bands, static_cast<int32_t>(blankRows.size()), [&](int32_t i0, int32_t i1) {
    SBand band;
    SScratchTiles scratch;
    scratch.Reserve(grid.across);
    std::vector<uint32_t*> at(static_cast<size_t>(grid.across));
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t r = blankRows[static_cast<size_t>(i)];
      const int32_t ty = grid.tileTop + r * kTile, y0 = std::max(ty, wk.top);
      const size_t row = static_cast<size_t>(r) * static_cast<size_t>(grid.across);
      for (int32_t t = 0; t < grid.across; ++t) {
        uint32_t* tile = scratch.Tile(t);
        std::fill_n(tile, kTile * kTile, grid.fill[row + static_cast<size_t>(t)]);
        at[static_cast<size_t>(t)] = tile + (y0 & (kTile - 1)) * kTile + (columnOf(t) + wk.left - (tileLeft + t * kTile));
      }
      tileRow(band, ty, at.data(), grid.across);
      FinishFullCoverageRuns();
      for (int32_t t = std::min(tileIn0, grid.across); t < std::min(tileIn1, grid.across); ++t) {
        const size_t i = row + static_cast<size_t>(t);
        if (!grid.blank[i]) continue;
        const uint32_t* tile = scratch.Tile(t);
        const uint32_t fill = grid.fill[i];
        changed[i] = TileDiffersFrom(tile, fill);
      }
    }
  });
  const SCommittedTiles tiles = CommitChangedTiles(context, grid, changed);
  // The rows of tiles with a tile to write; the tiles left at their fill are made into a scratch
  // tile of the band's and dropped.
  std::vector<int32_t> writtenRows;
  for (int32_t r = 0; r < tiles.rows; ++r) {
    const auto from = tiles.at.begin() + static_cast<std::ptrdiff_t>(r) * tiles.across;
    if (std::any_of(from, from + tiles.CountIn(r), [](const uint32_t* p) { return p != nullptr; }))
      writtenRows.push_back(r);
  }
  RunRowsInBands(bands, static_cast<int32_t>(writtenRows.size()), [&](int32_t i0, int32_t i1) {
    SBand band;
    SScratchTiles drop;
    std::vector<uint32_t*> at(static_cast<size_t>(tiles.across));
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t r = writtenRows[static_cast<size_t>(i)];
      const int32_t ty = tiles.tileTop + r * kTile, count = tiles.CountIn(r);
      for (int32_t t = 0; t < count; ++t) {
        uint32_t* p = tiles.at[static_cast<size_t>(r) * static_cast<size_t>(tiles.across) + static_cast<size_t>(t)];
        if (p == nullptr) {
          drop.Reserve(1);
          p = drop.Tile(0) + (std::max(ty, wk.top) & (kTile - 1)) * kTile + (columnOf(t) + wk.left - (tileLeft + t * kTile));
        }
        at[static_cast<size_t>(t)] = p;
      }
      tileRow(band, ty, at.data(), count);
    }
  });
  return !tiles.refused;
}

#else

std::optional<bool> RotateAreaFullCoverage(FilterContext&, const SRotateTurn&) { return std::nullopt; }

std::optional<bool> ScaleAreaFullCoverage(FilterContext&, const SScaleSteps&) { return std::nullopt; }

void ForceBaselineAreaRuns(bool) {}

void SetAreaRunMinBandPixels(int32_t) {}

#endif

}  // namespace tf

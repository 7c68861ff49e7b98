// Row forms of the blend-mode routines and the rectangle loops that call one row routine per
// row.
#include "document/BlendRows.h"

#include "platform/Processor.h"
#include "raster/PixelLanes.h"
#include "raster/PixelOps.h"

namespace tf {

namespace {

constexpr int32_t kRun = 64;  // pixels per pass of a dissolve

bool BothValid(const CDibCore& a, const CDibCore& b) { return a.IsValid() && b.IsValid(); }

// row(destination row, source row) for the rows of sourceRect, the destination rows from
// destPoint down.
template <class Row>
void ForEachRowPair(const TMTC& source, TMTC& dest, const TPoint& destPoint, const SRectWH& sourceRect, Row row) {
  const SDibView& s = source.View();
  const SDibView& d = dest.View();
  for (int32_t j = 0; j < sourceRect.height; ++j)
    row(PixelAddr32(d, destPoint.x, destPoint.y + j), PixelAddr32(s, sourceRect.left, sourceRect.top + j));
}

// row(row start) for the rows of the rectangle.
template <class Row>
void ForEachRow(TMTC& image, const SRectWH& rect, Row row) {
  const SDibView& view = image.View();
  for (int32_t j = 0; j < rect.height; ++j) row(PixelAddr32(view, rect.left, rect.top + j));
}

bool gForceBaselineRows = false;
bool gLimitRowsToAvx2 = false;
// The body written by hand that ran the thread's last row (tests ask it).
thread_local row_detail::HandBody tHandBodyRan = row_detail::HandBody::kNone;

}  // namespace

namespace row_detail {

bool UseAvx2Rows() {
#if TF_ROWS_AVX2
  return ProcessorHasAvx2() && !gForceBaselineRows;
#else
  return false;
#endif
}

void ForceBaselineRows(bool force) { gForceBaselineRows = force; }

bool ProcessorHasAvx512Rows() {
#if TF_ROWS_AVX512 && TF_LANES_AVX2
  // The compiler's answer also asks the system whether it keeps the 512-bit registers.
  static const bool has =
      WidestRowBodiesAllowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

bool UseAvx512Rows() { return ProcessorHasAvx512Rows() && !gForceBaselineRows && !gLimitRowsToAvx2; }

void LimitRowsToAvx2(bool limit) { gLimitRowsToAvx2 = limit; }

HandBody LastHandBodyRan() { return tHandBodyRan; }

void ClearHandBodyRan() { tHandBodyRan = HandBody::kNone; }

#if defined(__SSE2__)
namespace {

using lanes::Div255;
using lanes::SPlanes;
using lanes::Split;

// Eight pixels of the normal merge. FullValue: the value is 255, so the coverage is the colour
// alpha.
template <bool FullValue>
inline void PaintOverEight(uint32_t* dest, __m128i value, __m128i p0, __m128i p1, const SPlanes& c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i max16 = _mm_set1_epi16(255);
  const SPlanes p = Split(p0, p1);
  // v := MulDiv255(value, colour alpha); na := d + (v*(255 - d)) div 255.
  const __m128i v = FullValue ? c.alpha : Div255(_mm_mullo_epi16(value, c.alpha));
  const __m128i na = _mm_add_epi16(p.alpha, Div255(_mm_mullo_epi16(v, _mm_sub_epi16(max16, p.alpha))));
  // weight := floor(v*255 / na) as the pixel routine's single-precision quotient, na = 0 read
  // as 1 (v is 0 there).
  const __m128i n = _mm_mullo_epi16(v, max16);
  const __m128i divisor = _mm_sub_epi16(na, _mm_cmpeq_epi16(na, zero));
  const auto quotient = [](__m128i num, __m128i den) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
  };
  const __m128i weight =
      _mm_packs_epi32(quotient(_mm_unpacklo_epi16(n, zero), _mm_unpacklo_epi16(divisor, zero)),
                      quotient(_mm_unpackhi_epi16(n, zero), _mm_unpackhi_epi16(divisor, zero)));
  const __m128i rest = _mm_sub_epi16(max16, weight);
  // Each channel: (c*weight + p*(255 - weight)) div 255, as BlendColor.
  const auto blend = [&](__m128i pc, __m128i cc) {
    return Div255(_mm_add_epi16(_mm_mullo_epi16(cc, weight), _mm_mullo_epi16(pc, rest)));
  };
  lanes::Join(dest, SPlanes{blend(p.blue, c.blue), blend(p.green, c.green), blend(p.red, c.red), na});
}

template <bool FullValue>
void PaintOverRow(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFu));
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi16(255);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 4));
    const SPlanes c = Split(c0, c1);
    // Runs: eight clear source pixels change nothing; eight opaque ones at full value are copied.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(c.alpha, zero)) == 0xFFFF) continue;
    if (FullValue && _mm_movemask_epi8(_mm_cmpeq_epi16(c.alpha, opaque)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), c0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 4), c1);
      continue;
    }
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i + 4));
    PaintOverEight<FullValue>(dest + i, w, p0, p1, c);
  }
  for (; i < count; ++i) PixelPaintOverSourceAlpha(dest + i, source[i], value);
}

}  // namespace
#endif

bool PaintOverSourceAlphaRowSse2(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
#if defined(__SSE2__)
  // Eight pixels a step, each channel in a plane of 16-bit lanes; every product fits 16 bits
  // unsigned. Value 0 changes nothing.
  const uint32_t w = static_cast<uint32_t>(value) & 0xFFu;
  if (w == 255)
    PaintOverRow<true>(dest, source, count, value);
  else if (w != 0)
    PaintOverRow<false>(dest, source, count, value);
  tHandBodyRan = HandBody::kSse2;
  return true;
#else
  (void)dest;
  (void)source;
  (void)count;
  (void)value;
  return false;
#endif
}

#if TF_ROWS_AVX2 && TF_LANES_AVX2
namespace {

// Sixteen pixels a step: the eight-pixel body's arithmetic on each lane of 256-bit planes (the
// quotient the same single-precision division), the rest of the row through the eight-pixel body.
// Written for few shifts, which share the fewest execution ports: x div 255 as
// mulhi(x + 1, 257), which is floor(x / 255) for 0 <= x <= 65025 (x = 255k + r, k, r <= 254 or
// r = 0: (x + 1) * 257 = 65536k + 257(r + 1) - k, and 0 < 257(r + 1) - k < 65536).
TF_TARGET_AVX2 inline __m256i Div255Avx2(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}
TF_TARGET_AVX2 inline __m256i QuotientAvx2(__m256i num, __m256i den) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(den)));
}
// (c*weight + p*rest) div 255 in each lane, as BlendColor.
TF_TARGET_AVX2 inline __m256i BlendAvx2(__m256i pc, __m256i cc, __m256i weight, __m256i rest) {
  return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(cc, weight), _mm256_mullo_epi16(pc, rest)));
}
// Sixteen pixels in planes of 16-bit lanes, in lanes256::Split's order (which lanes256::Join
// undoes), by byte shuffles: each pixel's bytes gathered by channel within each 128-bit lane, the
// two registers' channels interleaved, then widened.
TF_TARGET_AVX2 inline lanes256::SPlanes SplitAvx2(__m256i first, __m256i second) {
  const __m256i byChannel =
      _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3,
                       7, 11, 15);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_shuffle_epi8(first, byChannel);
  const __m256i b = _mm256_shuffle_epi8(second, byChannel);
  const __m256i blueGreen = _mm256_unpacklo_epi32(a, b);  // B of a, B of b, G of a, G of b
  const __m256i redAlpha = _mm256_unpackhi_epi32(a, b);
  return lanes256::SPlanes{_mm256_unpacklo_epi8(blueGreen, zero), _mm256_unpackhi_epi8(blueGreen, zero),
                           _mm256_unpacklo_epi8(redAlpha, zero), _mm256_unpackhi_epi8(redAlpha, zero)};
}

template <bool FullValue>
TF_TARGET_AVX2 void PaintOverRowAvx2(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
  using lanes256::SPlanes;
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFu));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i max16 = _mm256_set1_epi16(255);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 8));
    const SPlanes c = SplitAvx2(c0, c1);
    // Every alpha 0 (no bit of the plane set); every alpha 255 (no bit of 255 clear).
    if (_mm256_testz_si256(c.alpha, c.alpha)) continue;
    if (FullValue && _mm256_testc_si256(c.alpha, max16)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), c0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i + 8), c1);
      continue;
    }
    const SPlanes p = SplitAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i + 8)));
    const __m256i v = FullValue ? c.alpha : Div255Avx2(_mm256_mullo_epi16(w, c.alpha));
    __m256i na, weight;
    if (_mm256_testc_si256(p.alpha, max16)) {
      // An opaque destination stays opaque, and the weight is v*255 div 255 = v.
      na = max16;
      weight = v;
    } else {
      na = _mm256_add_epi16(p.alpha, Div255Avx2(_mm256_mullo_epi16(v, _mm256_sub_epi16(max16, p.alpha))));
      const __m256i n = _mm256_mullo_epi16(v, max16);
      // na = 0 only with v = 0: read as 1, the quotient 0.
      const __m256i divisor = _mm256_max_epu16(na, _mm256_set1_epi16(1));
      weight =
          _mm256_packs_epi32(QuotientAvx2(_mm256_unpacklo_epi16(n, zero), _mm256_unpacklo_epi16(divisor, zero)),
                             QuotientAvx2(_mm256_unpackhi_epi16(n, zero), _mm256_unpackhi_epi16(divisor, zero)));
    }
    const __m256i rest = _mm256_sub_epi16(max16, weight);
    lanes256::Join(dest + i,
                   SPlanes{BlendAvx2(p.blue, c.blue, weight, rest), BlendAvx2(p.green, c.green, weight, rest),
                           BlendAvx2(p.red, c.red, weight, rest), na});
  }
  if (i < count) PaintOverRow<FullValue>(dest + i, source + i, count - i, value);
}

// PixelBlendSourceAlpha over a row, eight pixels a step: the weight (k * colour alpha) >> 23
// with k = value * 32897 (32-bit products, as the pixel routine's), then BlendColor's
// (c*a + p*(255 - a) + 1 + that >> 8) >> 8 per channel in 16-bit lanes (every sum fits 16 bits),
// the alpha kept. Eight pixels of weight 0 are left as they are.
TF_TARGET_AVX2 inline __m256i BlendColorLanesAvx2(__m256i cc, __m256i pc, __m256i w) {
  const __m256i x =
      _mm256_add_epi16(_mm256_mullo_epi16(cc, w), _mm256_mullo_epi16(pc, _mm256_sub_epi16(_mm256_set1_epi16(255), w)));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}
// At the value 255 the weight is the colour's alpha itself: 255 * 32897 = 2^23 + 127, and
// a * 127 < 2^23 for every alpha a.
template <bool FullValue>
TF_TARGET_AVX2 void BlendSourceAlphaRowAvx2Body(uint32_t* dest, const uint32_t* source, int32_t count,
                                                int32_t value) {
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(value) * 32897u));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i a =
        FullValue
            ? _mm256_srli_epi32(c, 24)
            : _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(k, _mm256_srli_epi32(c, 24)), 23), byte);
    if (_mm256_testz_si256(a, a)) continue;
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
    // Each pixel's weight in the four 16-bit lanes of its channels.
    const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i aLow = _mm256_unpacklo_epi32(a2, a2), aHigh = _mm256_unpackhi_epi32(a2, a2);
    const __m256i low = BlendColorLanesAvx2(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(p, zero), aLow);
    const __m256i high = BlendColorLanesAvx2(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(p, zero), aHigh);
    const __m256i result = _mm256_blendv_epi8(_mm256_packus_epi16(low, high), p, alphaBits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), result);
  }
  for (; i < count; ++i) PixelBlendSourceAlpha(dest + i, source[i], value);
  tHandBodyRan = HandBody::kAvx2;
}

// The same with one colour: one weight for the row; weight 0 leaves the row as it is.
TF_TARGET_AVX2 void BlendSourceAlphaColorRowAvx2Body(uint32_t* dest, uint32_t colour, int32_t count, int32_t value) {
  const uint32_t weight = ((static_cast<uint32_t>(value) * 32897u * (colour >> 24)) >> 23) & 0xFFu;
  if (weight == 0) return;
  const __m256i c = _mm256_set1_epi32(static_cast<int32_t>(colour));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i cLow = _mm256_unpacklo_epi8(c, zero), cHigh = _mm256_unpackhi_epi8(c, zero);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
    const __m256i low = BlendColorLanesAvx2(cLow, _mm256_unpacklo_epi8(p, zero), w);
    const __m256i high = BlendColorLanesAvx2(cHigh, _mm256_unpackhi_epi8(p, zero), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                        _mm256_blendv_epi8(_mm256_packus_epi16(low, high), p, alphaBits));
  }
  for (; i < count; ++i) PixelBlendSourceAlpha(dest + i, colour, value);
}

}  // namespace
#endif

#if TF_ROWS_AVX512 && TF_LANES_AVX2
namespace {

#define TF_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

// GCC 12's unmasked forms of a few of these instructions read an undefined register and warn; the
// forms masked with every lane set are the same instructions.
constexpr __mmask16 kAll16 = 0xFFFF;

// Thirty-two pixels a step: the sixteen-pixel body's arithmetic on each lane of 512-bit planes
// (the same single-precision quotient, the same x div 255), the rest of the row through the
// sixteen-pixel body. The planes hold the pixels in the order the 128-bit quarters give (0-3,
// 16-19 | 4-7, 20-23 | ...); Join512 undoes it.
struct SPlanes512 {
  __m512i blue, green, red, alpha;
};

TF_TARGET_AVX512 inline __m512i Div255Avx512(__m512i x) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(1)), _mm512_set1_epi16(257));
}
TF_TARGET_AVX512 inline __m512 QuotientAvx512(__m512i num, __m512i den) {
  return _mm512_div_ps(_mm512_maskz_cvtepi32_ps(kAll16, num), _mm512_maskz_cvtepi32_ps(kAll16, den));
}
TF_TARGET_AVX512 inline __m512i BlendAvx512(__m512i pc, __m512i cc, __m512i weight, __m512i rest) {
  return Div255Avx512(_mm512_add_epi16(_mm512_mullo_epi16(cc, weight), _mm512_mullo_epi16(pc, rest)));
}
TF_TARGET_AVX512 inline SPlanes512 SplitAvx512(__m512i first, __m512i second) {
  // Bytes 0, 4, 8, 12 | 1, 5, 9, 13 | 2, 6, 10, 14 | 3, 7, 11, 15 of each quarter.
  const __m512i byChannel = _mm512_set4_epi32(0x0F0B0703, 0x0E0A0602, 0x0D090501, 0x0C080400);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i a = _mm512_shuffle_epi8(first, byChannel);
  const __m512i b = _mm512_shuffle_epi8(second, byChannel);
  const __m512i blueGreen = _mm512_maskz_unpacklo_epi32(kAll16, a, b);
  const __m512i redAlpha = _mm512_maskz_unpackhi_epi32(kAll16, a, b);
  return SPlanes512{_mm512_unpacklo_epi8(blueGreen, zero), _mm512_unpackhi_epi8(blueGreen, zero),
                    _mm512_unpacklo_epi8(redAlpha, zero), _mm512_unpackhi_epi8(redAlpha, zero)};
}
TF_TARGET_AVX512 inline void Join512(uint32_t* pixels, const SPlanes512& v) {
  const __m512i blueGreen = _mm512_or_si512(v.blue, _mm512_slli_epi16(v.green, 8));
  const __m512i redAlpha = _mm512_or_si512(v.red, _mm512_slli_epi16(v.alpha, 8));
  _mm512_storeu_si512(pixels, _mm512_unpacklo_epi16(blueGreen, redAlpha));
  _mm512_storeu_si512(pixels + 16, _mm512_unpackhi_epi16(blueGreen, redAlpha));
}

template <bool FullValue>
TF_TARGET_AVX512 void PaintOverRowAvx512(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
  const __m512i w = _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFu));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i max16 = _mm512_set1_epi16(255);
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m512i c0 = _mm512_loadu_si512(source + i);
    const __m512i c1 = _mm512_loadu_si512(source + i + 16);
    const SPlanes512 c = SplitAvx512(c0, c1);
    // Every alpha 0; every alpha 255.
    if (_mm512_test_epi16_mask(c.alpha, c.alpha) == 0) continue;
    if (FullValue && _mm512_cmpneq_epi16_mask(c.alpha, max16) == 0) {
      _mm512_storeu_si512(dest + i, c0);
      _mm512_storeu_si512(dest + i + 16, c1);
      continue;
    }
    const SPlanes512 p = SplitAvx512(_mm512_loadu_si512(dest + i), _mm512_loadu_si512(dest + i + 16));
    const __m512i v = FullValue ? c.alpha : Div255Avx512(_mm512_mullo_epi16(w, c.alpha));
    __m512i na, weight;
    if (_mm512_cmpneq_epi16_mask(p.alpha, max16) == 0) {
      // An opaque destination stays opaque, and the weight is v*255 div 255 = v.
      na = max16;
      weight = v;
    } else {
      na = _mm512_add_epi16(p.alpha, Div255Avx512(_mm512_mullo_epi16(v, _mm512_sub_epi16(max16, p.alpha))));
      const __m512i n = _mm512_mullo_epi16(v, max16);
      // na = 0 only with v = 0: read as 1, the quotient 0.
      const __m512i divisor = _mm512_max_epu16(na, _mm512_set1_epi16(1));
      const __m512i low = _mm512_maskz_cvttps_epi32(
          kAll16, QuotientAvx512(_mm512_unpacklo_epi16(n, zero), _mm512_unpacklo_epi16(divisor, zero)));
      const __m512i high = _mm512_maskz_cvttps_epi32(
          kAll16, QuotientAvx512(_mm512_unpackhi_epi16(n, zero), _mm512_unpackhi_epi16(divisor, zero)));
      weight = _mm512_packs_epi32(low, high);
    }
    const __m512i rest = _mm512_sub_epi16(max16, weight);
    Join512(dest + i,
            SPlanes512{BlendAvx512(p.blue, c.blue, weight, rest), BlendAvx512(p.green, c.green, weight, rest),
                       BlendAvx512(p.red, c.red, weight, rest), na});
  }
  if (i < count) PaintOverRowAvx2<FullValue>(dest + i, source + i, count - i, value);
}

// BlendSourceAlphaRowAvx2Body's arithmetic sixteen pixels a step; the rest of the row through it.
// The channels in 16-bit lanes without unpacking: blue and red of each pixel in the even lanes,
// green and alpha in the odd ones, each pixel's weight in both of its lanes. The sum
// c * w + p * (255 - w) is at most 65025, where (x + 1 + (x >> 8)) >> 8, the x div 255 of the
// narrower bodies, equals the high half of (x + 1) * 257.
TF_TARGET_AVX512 inline __m512i BlendLanesAvx512(__m512i cc, __m512i pc, __m512i w, __m512i rest) {
  const __m512i x = _mm512_add_epi16(_mm512_mullo_epi16(cc, w), _mm512_mullo_epi16(pc, rest));
  return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(1)), _mm512_set1_epi16(257));
}
template <bool FullValue>
TF_TARGET_AVX512 void BlendSourceAlphaRowAvx512Body(uint32_t* dest, const uint32_t* source, int32_t count,
                                                    int32_t value) {
  const __m512i k = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(value) * 32897u));
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
  const __m512i max16 = _mm512_set1_epi16(255);
  const __m512i alphaBits = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  // Each pixel's alpha byte into both of its 16-bit lanes.
  const __m512i alphaToLanes =
      _mm512_set4_epi32(static_cast<int32_t>(0x800F800Fu), static_cast<int32_t>(0x800B800Bu),
                        static_cast<int32_t>(0x80078007u), static_cast<int32_t>(0x80038003u));
  // The alpha byte of every pixel is the destination's.
  constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i c = _mm512_loadu_si512(source + i);
    __m512i w;
    if (FullValue) {
      if (_mm512_test_epi32_mask(c, alphaBits) == 0) continue;
      w = _mm512_shuffle_epi8(c, alphaToLanes);
    } else {
      const __m512i a = _mm512_and_si512(
          _mm512_maskz_srli_epi32(kAll16, _mm512_mullo_epi32(k, _mm512_maskz_srli_epi32(kAll16, c, 24)), 23),
          byte);
      if (_mm512_test_epi32_mask(a, a) == 0) continue;
      w = _mm512_or_si512(a, _mm512_maskz_slli_epi32(kAll16, a, 16));
    }
    const __m512i p = _mm512_loadu_si512(dest + i);
    const __m512i rest = _mm512_sub_epi16(max16, w);
    const __m512i even =
        BlendLanesAvx512(_mm512_and_si512(c, evenBytes), _mm512_and_si512(p, evenBytes), w, rest);
    const __m512i odd = BlendLanesAvx512(_mm512_srli_epi16(c, 8), _mm512_srli_epi16(p, 8), w, rest);
    const __m512i out = _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
    _mm512_storeu_si512(dest + i, _mm512_mask_blend_epi8(kAlphaBytes, out, p));
  }
  if (i < count) BlendSourceAlphaRowAvx2Body<FullValue>(dest + i, source + i, count - i, value);
  tHandBodyRan = HandBody::kAvx512;
}

}  // namespace
#endif

bool PaintOverSourceAlphaRowAvx512(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
#if TF_ROWS_AVX512 && TF_LANES_AVX2
  if (!ProcessorHasAvx512Rows()) return false;
  const uint32_t w = static_cast<uint32_t>(value) & 0xFFu;
  if (w == 255)
    PaintOverRowAvx512<true>(dest, source, count, value);
  else if (w != 0)
    PaintOverRowAvx512<false>(dest, source, count, value);
  tHandBodyRan = HandBody::kAvx512;
  return true;
#else
  (void)dest;
  (void)source;
  (void)count;
  (void)value;
  return false;
#endif
}

PixelRowOp BlendSourceAlphaRowBody(int32_t value) {
#if TF_ROWS_AVX2 && TF_LANES_AVX2
  if (!ProcessorHasAvx2()) return nullptr;
  const bool full = value == 255;
#if TF_ROWS_AVX512
  if (UseAvx512Rows()) return full ? &BlendSourceAlphaRowAvx512Body<true> : &BlendSourceAlphaRowAvx512Body<false>;
#endif
  return full ? &BlendSourceAlphaRowAvx2Body<true> : &BlendSourceAlphaRowAvx2Body<false>;
#else
  (void)value;
  return nullptr;
#endif
}

PixelRowOp RowBodyFor(PixelRowOp op, int32_t value) {
  if (op == &PixelRow<&PixelBlendSourceAlpha> && UseAvx2Rows())
    if (const PixelRowOp body = BlendSourceAlphaRowBody(value)) return body;
  return op;
}

bool BlendSourceAlphaRowAvx2(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
  const PixelRowOp body = BlendSourceAlphaRowBody(value);
  if (body == nullptr) return false;
  body(dest, source, count, value);
  return true;
}

bool BlendSourceAlphaColorRowAvx2(uint32_t* dest, uint32_t colour, int32_t count, int32_t value) {
#if TF_ROWS_AVX2 && TF_LANES_AVX2
  if (!ProcessorHasAvx2()) return false;
  BlendSourceAlphaColorRowAvx2Body(dest, colour, count, value);
  tHandBodyRan = HandBody::kAvx2;
  return true;
#else
  (void)dest;
  (void)colour;
  (void)count;
  (void)value;
  return false;
#endif
}

bool PaintOverSourceAlphaRowAvx2(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value) {
#if TF_ROWS_AVX2 && TF_LANES_AVX2
  if (!ProcessorHasAvx2()) return false;
  const uint32_t w = static_cast<uint32_t>(value) & 0xFFu;
  if (w == 255)
    PaintOverRowAvx2<true>(dest, source, count, value);
  else if (w != 0)
    PaintOverRowAvx2<false>(dest, source, count, value);
  tHandBodyRan = HandBody::kAvx2;
  return true;
#else
  (void)dest;
  (void)source;
  (void)count;
  (void)value;
  return false;
#endif
}

}  // namespace row_detail

bool CombineRowsToRaw(const TMTC& source, TMTC& dest, const TPoint& destPoint, const SRectWH& sourceRect,
                      int32_t value, PixelRowOp op) {
  if (value == 0 || op == nullptr) return false;
  if (!BothValid(source, dest)) return false;
  const PixelRowOp row = row_detail::RowBodyFor(op, value);
  ForEachRowPair(source, dest, destPoint, sourceRect,
                 [&](uint32_t* d, const uint32_t* s) { row(d, s, sourceRect.width, value); });
  return true;
}

bool CombineRowsTo(const TMTC& source, TMTC& dest, TPoint& destPoint, SRectWH& sourceRect, int32_t value,
                   PixelRowOp op) {
  if (op == nullptr || !BothValid(source, dest)) return false;
  if (!ClipBlit(dest.Size(), source.Size(), destPoint, sourceRect)) return false;
  return CombineRowsToRaw(source, dest, destPoint, sourceRect, value, op);
}

bool ApplyColorRowsRaw(TMTC& image, const SRectWH& rect, uint32_t colour, int32_t value, ColorRowOp op) {
  if (op == nullptr || !image.IsValid()) return false;
  ForEachRow(image, rect, [&](uint32_t* row) { op(row, colour, rect.width, value); });
  return true;
}

bool ApplyColorRows(TMTC& image, SRectWH& rect, uint32_t colour, int32_t value, ColorRowOp op) {
  if (op == nullptr || !image.ClipRect(rect)) return false;
  return ApplyColorRowsRaw(image, rect, colour, value, op);
}

bool CombineRowsFrom(TMTC& dest, const TMTC& source, TPoint& destPoint, SRectWH& sourceRect, int32_t alphaScale,
                     int32_t value, PixelRowOp op) {
  if (value == 0 || op == nullptr) return false;
  return ScaledRowsFrom(dest, source, destPoint, sourceRect, alphaScale,
                        [&](uint32_t* d, const uint32_t* s, int32_t count) { op(d, s, count, value); });
}

bool CombineColorRows(TMTC& image, SRectWH& rect, uint32_t colour, int32_t alphaScale, int32_t value,
                      ColorRowOp op) {
  if (value == 0 || op == nullptr) return false;
  return ScaledColorRows(image, rect, alphaScale,
                         [&](uint32_t* row, int32_t count) { op(row, colour, count, value); });
}

// ---------------------------------------------------------------------------------------------
// Dissolve

namespace {

// One run: the draws in pixel order, the routine over a copy of the run, then the pixels that
// passed are taken from the copy.
template <bool OneColour>
void DissolveRun(uint32_t* dest, const uint32_t* source, uint32_t colour, int32_t n, int32_t value,
                 PixelRowOp pixelOp, ColorRowOp colourOp, SRandom& random, uint32_t threshold) {
  bool pass[kRun];
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t s = OneColour ? colour : source[i];
    const uint32_t t = MulDiv255(threshold, s >> 24);
    pass[i] = static_cast<uint32_t>(RandomDraw(random)) < t;
    any |= pass[i];
  }
  if (!any) return;
  uint32_t copy[kRun];
  for (int32_t i = 0; i < n; ++i) copy[i] = dest[i];
  if (OneColour)
    colourOp(copy, colour, n, value);
  else
    pixelOp(copy, source, n, value);
  for (int32_t i = 0; i < n; ++i)
    if (pass[i]) dest[i] = copy[i];
}

}  // namespace

void DissolveRow(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value, PixelRowOp op,
                 SRandom& random, int32_t threshold) {
  for (int32_t done = 0; done < count; done += kRun) {
    const int32_t n = count - done < kRun ? count - done : kRun;
    DissolveRun<false>(dest + done, source + done, 0, n, value, op, nullptr, random,
                       static_cast<uint32_t>(threshold));
  }
}

void DissolveColorRow(uint32_t* dest, uint32_t colour, int32_t count, int32_t value, ColorRowOp op,
                      SRandom& random, int32_t threshold) {
  for (int32_t done = 0; done < count; done += kRun) {
    const int32_t n = count - done < kRun ? count - done : kRun;
    DissolveRun<true>(dest + done, nullptr, colour, n, value, nullptr, op, random,
                      static_cast<uint32_t>(threshold));
  }
}

bool DissolveRowsToRaw(const TMTC& source, TMTC& dest, const TPoint& destPoint, const SRectWH& sourceRect,
                       int32_t value, PixelRowOp op, SRandom& random, int32_t threshold) {
  if (value == 0 || op == nullptr) return false;
  if (!BothValid(source, dest)) return false;
  ForEachRowPair(source, dest, destPoint, sourceRect, [&](uint32_t* d, const uint32_t* s) {
    DissolveRow(d, s, sourceRect.width, value, op, random, threshold);
  });
  return true;
}

bool DissolveColorRowsRaw(TMTC& image, const SRectWH& rect, uint32_t colour, int32_t value, ColorRowOp op,
                          SRandom& random, int32_t threshold) {
  if (op == nullptr || !image.IsValid()) return false;
  ForEachRow(image, rect,
             [&](uint32_t* row) { DissolveColorRow(row, colour, rect.width, value, op, random, threshold); });
  return true;
}

}  // namespace tf

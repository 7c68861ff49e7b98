// The older twirl's and wave's wrapped bilinear samples, sixteen points a step.
#include "filters/rows/OlderSampling.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TF_OLDER_WIDE 1
#else
#define TF_OLDER_WIDE 0
#endif

namespace tf::older {

bool gForceNarrowBilinear = false;

#if TF_OLDER_WIDE
// The compiler's AVX-512 intrinsics start from an undefined register that it then warns of.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace {

#define TF_OLDER_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

// floor(s / (255 x 255)) of each sum s of the four weighted pixels (0 .. 255^3, below 2^24, so
// exact as a Single): s times the Single nearest 1 / 65025, truncated, which gives the quotient for
// every s in that range (checked one by one over all of them).
TF_OLDER_ATTR inline __m512i Div65025(__m512i s) {
  return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(s), _mm512_set1_ps(1.0f / 65025.0f)));
}

// The horizontal sums gx a + fx b of each channel: h[j] holds, in 128-bit lane k, the four
// channel sums (B, G, R, A) of point 4k + j.
TF_OLDER_ATTR inline void PairSums(__m512i a, __m512i b, __m512i weights, __m512i h[4]) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo = _mm512_unpacklo_epi8(a, b), hi = _mm512_unpackhi_epi8(a, b);
  h[0] = _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), _mm512_shuffle_epi32(weights, _MM_PERM_AAAA));
  h[1] = _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), _mm512_shuffle_epi32(weights, _MM_PERM_BBBB));
  h[2] = _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), _mm512_shuffle_epi32(weights, _MM_PERM_CCCC));
  h[3] = _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), _mm512_shuffle_epi32(weights, _MM_PERM_DDDD));
}

// The same sums from the points' pixel pairs (a point's two pixels of a row as one 64-bit value):
// 128-bit lane k of a holds points 4k and 4k + 1, of b points 4k + 2 and 4k + 3.
// weights[j] holds point 4k + j's pair of weights in lane k.
TF_OLDER_ATTR inline void PairSumsOfPairs(__m512i a, __m512i b, const __m512i weights[4], __m512i h[4]) {
  const __m512i zero = _mm512_setzero_si512();
  // Each 64-bit value's bytes B0 G0 R0 A0 B1 G1 R1 A1 as B0 B1 G0 G1 R0 R1 A0 A1.
  const __m512i order = _mm512_set4_epi32(0x0F0B0E0A, 0x0D090C08, 0x07030602, 0x05010400);
  a = _mm512_shuffle_epi8(a, order);
  b = _mm512_shuffle_epi8(b, order);
  h[0] = _mm512_madd_epi16(_mm512_unpacklo_epi8(a, zero), weights[0]);
  h[1] = _mm512_madd_epi16(_mm512_unpackhi_epi8(a, zero), weights[1]);
  h[2] = _mm512_madd_epi16(_mm512_unpacklo_epi8(b, zero), weights[2]);
  h[3] = _mm512_madd_epi16(_mm512_unpackhi_epi8(b, zero), weights[3]);
}

// The 64-bit pairs at pixels + at[4k + first] and at[4k + first + 1] in 128-bit lane k.
TF_OLDER_ATTR inline __m512i LanePairs(const int* pixels, const int32_t* at, int first) {
  __m128i lane[4];
  for (int k = 0; k < 4; ++k) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[4 * k + first]));
    lane[k] = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(pixels + at[4 * k + first + 1])));
  }
  const __m512i v = _mm512_inserti32x4(_mm512_castsi128_si512(lane[0]), lane[1], 1);
  return _mm512_inserti32x4(_mm512_inserti32x4(v, lane[2], 2), lane[3], 3);
}

// Whether the first and last of sixteen points lie on rows at most one apart and columns at most
// span apart: a quick look before the closer one of the row spans.
TF_OLDER_ATTR inline bool NearEnds(__m512i x, __m512i y, int32_t span) {
  const __m128i top = _mm512_extracti32x4_epi32(x, 3), topY = _mm512_extracti32x4_epi32(y, 3);
  const int32_t dx = _mm_extract_epi32(top, 3) - _mm_cvtsi128_si32(_mm512_castsi512_si128(x));
  const int32_t dy = _mm_extract_epi32(topY, 3) - _mm_cvtsi128_si32(_mm512_castsi512_si128(y));
  return dx >= -span && dx <= span && dy >= -1 && dy <= 1;
}

// The indexes just stored read back from memory, one load each, rather than moved out of the
// vector register a lane at a time (two operations each; measured a little slower).
inline void ReadBack(const void* stored) { __asm__ volatile("" : : "r"(stored) : "memory"); }

// Where row y's pixels start: in a tiled store its part of its row of tiles' first tile.
template <bool kTiled>
inline std::ptrdiff_t RowStart(int32_t y, int32_t rowStep) {
  return kTiled ? std::ptrdiff_t{y >> 5} * rowStep + ((y & 31) << 5) : std::ptrdiff_t{y} * rowStep;
}

// Groups of sixteen points from the first: returns how many were done (it stops before a group
// with a point more than one picture size out, and before fewer than sixteen).
template <bool kTiled, bool kGather = false>
TF_OLDER_ATTR int32_t WideBody(const int* pixels, int32_t w, int32_t h, int32_t rowStep, const int32_t* xs,
                               const int32_t* ys, int32_t n, uint32_t* out, const SAheadPoints& ahead = {},
                               int32_t phase = 0, int32_t pieceStride = 0) {
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1), byte = _mm512_set1_epi32(255);
  const __m512i low16 = _mm512_set1_epi32(65535), width = _mm512_set1_epi32(w), height = _mm512_set1_epi32(h);
  const __m512i step = _mm512_set1_epi32(rowStep), low5 = _mm512_set1_epi32(31);
  // Points as 16.16 within the picture are told by two unsigned comparisons where w x 65536 and
  // h x 65536 fit.
  const bool fixedInside = w < 32768 && h < 32768;
  const __m512i lastColumn = _mm512_set1_epi32(w - 1);
  const __m512i fixedWidth = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(w) << 16));
  const __m512i fixedHeight = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(h) << 16));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (kTiled && i + 16 <= ahead.n) {
      // The lines of the top-left pixels of the points read next (and the row below them), asked
      // for a while before they are read; whole parts unwrapped, as an address outside the
      // pixels is only not fetched. Every other point's: neighbouring points mostly share their
      // lines, and asking for each point's cost more than it saved (measured).
      const __m512i ax = _mm512_srai_epi32(_mm512_loadu_si512(ahead.xs + i), 16);
      const __m512i ay = _mm512_srai_epi32(_mm512_loadu_si512(ahead.ys + i), 16);
      const __m512i at = _mm512_add_epi32(
          _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(ay, 5), step), _mm512_slli_epi32(_mm512_and_si512(ay, low5), 5)),
          _mm512_add_epi32(_mm512_slli_epi32(_mm512_srai_epi32(ax, 5), 10), _mm512_and_si512(ax, low5)));
      alignas(64) int32_t where[16];
      _mm512_store_si512(where, at);
      ReadBack(where);
      const auto base = reinterpret_cast<uintptr_t>(pixels);
      for (int k = 0; k < 16; k += 2) {
        const uintptr_t a = base + static_cast<uintptr_t>(std::ptrdiff_t{where[k]} * 4);
        __builtin_prefetch(reinterpret_cast<const void*>(a));
        __builtin_prefetch(reinterpret_cast<const void*>(a + 128));
      }
    }
    const __m512i x = _mm512_loadu_si512(xs + i), y = _mm512_loadu_si512(ys + i);
    __m512i x0, y0;
    if (fixedInside && (_mm512_cmplt_epu32_mask(x, fixedWidth) & _mm512_cmplt_epu32_mask(y, fixedHeight)) == 0xFFFF) {
      // Every point within the picture (0 <= x < w x 65536, and so for y): the whole parts are
      // the top sixteen bits, already in it.
      x0 = _mm512_srli_epi32(x, 16);
      y0 = _mm512_srli_epi32(y, 16);
    } else {
      // x / 65536 truncated toward 0, then brought into the picture by one size either way.
      x0 = _mm512_srai_epi32(_mm512_add_epi32(x, _mm512_and_si512(_mm512_srai_epi32(x, 31), low16)), 16);
      y0 = _mm512_srai_epi32(_mm512_add_epi32(y, _mm512_and_si512(_mm512_srai_epi32(y, 31), low16)), 16);
      x0 = _mm512_mask_add_epi32(x0, _mm512_cmplt_epi32_mask(x0, zero), x0, width);
      x0 = _mm512_mask_sub_epi32(x0, _mm512_cmpge_epi32_mask(x0, width), x0, width);
      y0 = _mm512_mask_add_epi32(y0, _mm512_cmplt_epi32_mask(y0, zero), y0, height);
      y0 = _mm512_mask_sub_epi32(y0, _mm512_cmpge_epi32_mask(y0, height), y0, height);
      const __mmask16 out0 = _mm512_cmplt_epi32_mask(x0, zero) | _mm512_cmpge_epi32_mask(x0, width) |
                             _mm512_cmplt_epi32_mask(y0, zero) | _mm512_cmpge_epi32_mask(y0, height);
      if (out0 != 0) break;
    }
    __m512i x1 = _mm512_add_epi32(x0, one), y1 = _mm512_add_epi32(y0, one);
    x1 = _mm512_mask_mov_epi32(x1, _mm512_cmpeq_epi32_mask(x1, width), zero);
    y1 = _mm512_mask_mov_epi32(y1, _mm512_cmpeq_epi32_mask(y1, height), zero);
    const __m512i fx = _mm512_and_si512(_mm512_srli_epi32(x, 8), byte), fy = _mm512_and_si512(_mm512_srli_epi32(y, 8), byte);
    const __m512i gx = _mm512_sub_epi32(byte, fx), gy = _mm512_sub_epi32(byte, fy);
    __m512i r0, r1, c0, c1;
    if constexpr (kTiled) {
      // A tile's 32 x 32 pixels row by row; rowStep is a row of tiles' pixels.
      r0 = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(y0, 5), step), _mm512_slli_epi32(_mm512_and_si512(y0, low5), 5));
      r1 = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(y1, 5), step), _mm512_slli_epi32(_mm512_and_si512(y1, low5), 5));
      c0 = _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(x0, 5), 10), _mm512_and_si512(x0, low5));
      c1 = _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(x1, 5), 10), _mm512_and_si512(x1, low5));
    } else {
      r0 = _mm512_mullo_epi32(y0, step);
      r1 = _mm512_mullo_epi32(y1, step);
      c0 = x0;
      c1 = x1;
    }
    const __m512i wx = _mm512_or_si512(gx, _mm512_slli_epi32(fx, 16));
    __m512i top[4], bottom[4], q[4];
    // Tiled, the neighbours of points on one row or two within a tile's columns and the next
    // tile's (a wave's points mostly are): those two tile rows read whole and the neighbours
    // picked from them.
    bool picked = false;
    if (kTiled && NearEnds(x0, y0, 63)) {
      const int32_t lowX = _mm512_reduce_min_epi32(x0) & ~31;
      const bool second = (lowX >> 5) + 1 < rowStep / 1024;
      const __m512i low = _mm512_set1_epi32(lowX), last = _mm512_set1_epi32(second ? 63 : 31);
      const __m512i ox0 = _mm512_sub_epi32(x0, low), ox1 = _mm512_sub_epi32(x1, low);
      const int32_t lowY = _mm512_reduce_min_epi32(y0), highY = _mm512_reduce_max_epi32(y0);
      const __mmask16 onLow = _mm512_cmpeq_epi32_mask(y0, _mm512_set1_epi32(lowY));
      if ((_mm512_cmple_epu32_mask(ox0, last) & _mm512_cmple_epu32_mask(ox1, last)) == 0xFFFF &&
          (onLow | _mm512_cmpeq_epi32_mask(y0, _mm512_set1_epi32(highY))) == 0xFFFF) {
        const __m512i thirtyTwo = _mm512_set1_epi32(32);
        const __mmask16 far0 = _mm512_test_epi32_mask(ox0, thirtyTwo), far1 = _mm512_test_epi32_mask(ox1, thirtyTwo);
        const auto pick = [&](int32_t row, __m512i& at0, __m512i& at1) TF_OLDER_ATTR {
          const int* r = pixels + RowStart<true>(row, rowStep) + (std::ptrdiff_t{lowX} << 5);
          const __m512i a = _mm512_loadu_si512(r), b = _mm512_loadu_si512(r + 16);
          const __m512i c = second ? _mm512_loadu_si512(r + 1024) : zero, d = second ? _mm512_loadu_si512(r + 1040) : zero;
          at0 = _mm512_mask_blend_epi32(far0, _mm512_permutex2var_epi32(a, ox0, b), _mm512_permutex2var_epi32(c, ox0, d));
          at1 = _mm512_mask_blend_epi32(far1, _mm512_permutex2var_epi32(a, ox1, b), _mm512_permutex2var_epi32(c, ox1, d));
        };
        const auto next = [&](int32_t y) { return y + 1 == h ? 0 : y + 1; };
        __m512i p00, p10, p01, p11;
        pick(lowY, p00, p10);
        pick(next(lowY), p01, p11);
        if (highY != lowY) {
          __m512i q00, q10, q01, q11;
          pick(highY, q00, q10);
          pick(next(highY), q01, q11);
          p00 = _mm512_mask_blend_epi32(onLow, q00, p00);
          p10 = _mm512_mask_blend_epi32(onLow, q10, p10);
          p01 = _mm512_mask_blend_epi32(onLow, q01, p01);
          p11 = _mm512_mask_blend_epi32(onLow, q11, p11);
        }
        PairSums(p00, p10, wx, top);
        PairSums(p01, p11, wx, bottom);
        picked = true;
      }
    }
    if (picked) {
    } else if (kGather) {
      const __m512i p00 = _mm512_i32gather_epi32(_mm512_add_epi32(r0, c0), pixels, 4);
      const __m512i p10 = _mm512_i32gather_epi32(_mm512_add_epi32(r0, c1), pixels, 4);
      const __m512i p01 = _mm512_i32gather_epi32(_mm512_add_epi32(r1, c0), pixels, 4);
      const __m512i p11 = _mm512_i32gather_epi32(_mm512_add_epi32(r1, c1), pixels, 4);
      PairSums(p00, p10, wx, top);
      PairSums(p01, p11, wx, bottom);
    } else {
      // Each point's two pixels of a row as one 64-bit value, placed so that 128-bit lane k of
      // the first register holds points 4k and 4k + 1, of the second 4k + 2 and 4k + 3.
      alignas(64) int32_t at[4][16];
      _mm512_store_si512(at[0], _mm512_add_epi32(r0, c0));
      _mm512_store_si512(at[2], _mm512_add_epi32(r1, c0));
      // A point whose right neighbour follows its pixel in memory (not the last column of a tile or
      // of the picture) reads each pair as one 64-bit value; the others' right neighbours are
      // placed apart.
      __mmask16 follows = _mm512_cmpneq_epi32_mask(x0, lastColumn);
      if (kTiled) follows &= _mm512_cmpneq_epi32_mask(_mm512_and_si512(x0, low5), low5);
      if (follows != 0xFFFF) {
        _mm512_store_si512(at[1], _mm512_add_epi32(r0, c1));
        _mm512_store_si512(at[3], _mm512_add_epi32(r1, c1));
      }
      ReadBack(at);
      const __m512i wxs[4] = {_mm512_shuffle_epi32(wx, _MM_PERM_AAAA), _mm512_shuffle_epi32(wx, _MM_PERM_BBBB),
                              _mm512_shuffle_epi32(wx, _MM_PERM_CCCC), _mm512_shuffle_epi32(wx, _MM_PERM_DDDD)};
      if (follows == 0xFFFF) {
        // Every pair one read, straight into the registers' lanes.
        PairSumsOfPairs(LanePairs(pixels, at[0], 0), LanePairs(pixels, at[0], 2), wxs, top);
        PairSumsOfPairs(LanePairs(pixels, at[2], 0), LanePairs(pixels, at[2], 2), wxs, bottom);
      } else if (kTiled) {
        // Every pair one 64-bit read, those of the points whose right neighbour lies elsewhere (about
        // one group in three has one, seldom more) read at the first tile's start (always two
        // pixels there) and then put right in their registers one by one.
        alignas(64) int32_t safe[2][16];
        _mm512_store_si512(safe[0], _mm512_maskz_mov_epi32(follows, _mm512_load_si512(at[0])));
        _mm512_store_si512(safe[1], _mm512_maskz_mov_epi32(follows, _mm512_load_si512(at[2])));
        __m512i up[2] = {LanePairs(pixels, safe[0], 0), LanePairs(pixels, safe[0], 2)};
        __m512i down[2] = {LanePairs(pixels, safe[1], 0), LanePairs(pixels, safe[1], 2)};
        for (uint32_t rest = ~static_cast<uint32_t>(follows) & 0xFFFFu; rest != 0; rest &= rest - 1) {
          // Point k = 4 lane + j sits in register j / 2, 64-bit slot 2 lane + j % 2.
          const int k = __builtin_ctz(rest), half = (k & 3) >> 1;
          const auto slot = static_cast<__mmask8>(1u << (((k >> 2) << 1) | (k & 1)));
          const uint64_t a = static_cast<uint32_t>(pixels[at[0][k]]) | uint64_t{static_cast<uint32_t>(pixels[at[1][k]])} << 32;
          const uint64_t b = static_cast<uint32_t>(pixels[at[2][k]]) | uint64_t{static_cast<uint32_t>(pixels[at[3][k]])} << 32;
          up[half] = _mm512_mask_set1_epi64(up[half], slot, static_cast<long long>(a));
          down[half] = _mm512_mask_set1_epi64(down[half], slot, static_cast<long long>(b));
        }
        PairSumsOfPairs(up[0], up[1], wxs, top);
        PairSumsOfPairs(down[0], down[1], wxs, bottom);
      } else {
      alignas(64) uint64_t up[16], down[16];
      for (int slot = 0; slot < 16; ++slot) {
        const int k = 4 * ((slot & 7) >> 1) + (slot >> 3) * 2 + (slot & 1);
        if ((follows >> k) & 1) {
          std::memcpy(&up[slot], pixels + at[0][k], 8);
          std::memcpy(&down[slot], pixels + at[2][k], 8);
        } else {
          up[slot] = static_cast<uint32_t>(pixels[at[0][k]]) | uint64_t{static_cast<uint32_t>(pixels[at[1][k]])} << 32;
          down[slot] = static_cast<uint32_t>(pixels[at[2][k]]) | uint64_t{static_cast<uint32_t>(pixels[at[3][k]])} << 32;
        }
      }
      PairSumsOfPairs(_mm512_load_si512(up), _mm512_load_si512(up + 8), wxs, top);
      PairSumsOfPairs(_mm512_load_si512(down), _mm512_load_si512(down + 8), wxs, bottom);
      }
    }
    const __m512i gys[4] = {_mm512_shuffle_epi32(gy, _MM_PERM_AAAA), _mm512_shuffle_epi32(gy, _MM_PERM_BBBB),
                            _mm512_shuffle_epi32(gy, _MM_PERM_CCCC), _mm512_shuffle_epi32(gy, _MM_PERM_DDDD)};
    const __m512i fys[4] = {_mm512_shuffle_epi32(fy, _MM_PERM_AAAA), _mm512_shuffle_epi32(fy, _MM_PERM_BBBB),
                            _mm512_shuffle_epi32(fy, _MM_PERM_CCCC), _mm512_shuffle_epi32(fy, _MM_PERM_DDDD)};
    for (int j = 0; j < 4; ++j)
      q[j] = Div65025(_mm512_add_epi32(_mm512_mullo_epi32(top[j], gys[j]), _mm512_mullo_epi32(bottom[j], fys[j])));
    // Back to the points' order: lane k's words, then bytes, of points 4k .. 4k + 3.
    const __m512i v = _mm512_packus_epi16(_mm512_packus_epi32(q[0], q[1]), _mm512_packus_epi32(q[2], q[3]));
    // (With pieceStride, the group's place in its piece of 32.)
    uint32_t* const to = pieceStride != 0
                             ? out - phase + std::ptrdiff_t{(phase + i) >> 5} * pieceStride + ((phase + i) & 31)
                             : out + i;
    _mm512_storeu_si512(to, v);
  }
  return i;
}

bool ProcessorHasWide() {
  static const bool have = [] {
    __builtin_cpu_init();
    return WidestRowBodiesAllowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  }();
  return have;
}

}  // namespace

bool HasWideBilinear() { return ProcessorHasWide(); }
#else
bool HasWideBilinear() { return false; }
#endif

namespace {

// The wide body's groups, and the samplers of filters/rows/Samplers.h for the group it stops at and
// the last points.
template <class Wide, class Narrow>
void Points(const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out, int32_t pieceStride, bool wide,
            Wide&& body, Narrow&& narrow) {
  const auto at = [&](int32_t i) {
    return pieceStride != 0 ? out + std::ptrdiff_t{i >> 5} * pieceStride + (i & 31) : out + i;
  };
  if (!wide || gForceNarrowBilinear) {
    if (pieceStride == 0) {
      narrow(xs, ys, n, out);
      return;
    }
    for (int32_t i = 0; i < n; i += 32) narrow(xs + i, ys + i, std::min(32, n - i), at(i));
    return;
  }
  int32_t i = 0;
  while (i < n) {
    i += body(xs + i, ys + i, n - i, at(i), i & 31);
    const int32_t m = std::min(16, n - i);
    narrow(xs + i, ys + i, m, at(i));
    i += m;
  }
}

}  // namespace

void WrappedBilinearPoints(const TMTC& image, const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out) {
  const auto narrow = [&](const int32_t* x, const int32_t* y, int32_t m, uint32_t* o) {
    SampleImageBilinearWrappedPoints(image, x, y, m, o);
  };
  bool wide = false;
  const int* pixels = nullptr;
  std::ptrdiff_t step = 0;
#if TF_OLDER_WIDE
  const int32_t w = image.Width(), h = image.Height();
  if (HasWideBilinear() && image.IsValid() && w > 0 && h > 0) {
    const uint32_t* base = image.Pixel(0, 0);
    step = h > 1 ? image.Pixel(0, 1) - base : w;
    // Every index (row x step + column) within 31 bits.
    wide = image.Pixel(0, h - 1) == base + step * (h - 1) && std::llabs(step) * h + w < (std::ptrdiff_t{1} << 31);
    pixels = reinterpret_cast<const int*>(base);
  }
  Points(xs, ys, n, out, 0, wide,
         [&](const int32_t* x, const int32_t* y, int32_t m, uint32_t* o, int32_t) {
           return WideBody<false>(pixels, w, h, static_cast<int32_t>(step), x, y, m, o);
         },
         narrow);
#else
  (void)pixels;
  (void)step;
  Points(xs, ys, n, out, 0, wide, [](const int32_t*, const int32_t*, int32_t, uint32_t*, int32_t) { return 0; },
         narrow);
#endif
}

void WrappedBilinearPoints(const STiledPixels& tiles, const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out,
                           const SAheadPoints& ahead, int32_t pieceStride) {
  const auto narrow = [&](const int32_t* x, const int32_t* y, int32_t m, uint32_t* o) {
    SampleTilesBilinearWrappedPoints(tiles, x, y, m, o);
  };
#if TF_OLDER_WIDE
  const bool wide = HasWideBilinear() && tiles.base != nullptr && tiles.width > 0 && tiles.height > 0;
  Points(xs, ys, n, out, pieceStride, wide,
         [&](const int32_t* x, const int32_t* y, int32_t m, uint32_t* o, int32_t phase) {
           // The points ahead matched to these from where the groups start.
           SAheadPoints next;
           if (ahead.xs != nullptr && ahead.ys != nullptr) {
             const auto from = static_cast<int32_t>(x - xs);
             if (from < ahead.n) next = {ahead.xs + from, ahead.ys + from, ahead.n - from};
           }
           return WideBody<true>(reinterpret_cast<const int*>(tiles.base), tiles.width, tiles.height,
                                 tiles.tilesAcross * 1024, x, y, m, o, next, phase, pieceStride);
         },
         narrow);
#else
  Points(xs, ys, n, out, pieceStride, false,
         [](const int32_t*, const int32_t*, int32_t, uint32_t*, int32_t) { return 0; }, narrow);
#endif
}

}  // namespace tf::older

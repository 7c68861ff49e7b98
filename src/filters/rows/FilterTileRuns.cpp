// The whole-tile writes of the filters at full coverage.
#include "filters/rows/FilterTileRuns.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tf {

namespace {

inline uint32_t KeepAlphaPut(uint32_t now, uint32_t v) { return (now & 0xFF000000u) | (v & 0x00FFFFFFu); }
inline uint32_t LerpPut(uint32_t now, uint32_t v) { return (v >> 24) != 0 ? v : (now & 0x00FFFFFFu); }

#if defined(__SSE2__)
// Four pixels of each writer at once; the same words as the single-pixel forms.
inline __m128i KeepAlphaPut4(__m128i now, __m128i v) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  return _mm_or_si128(_mm_and_si128(now, alpha), _mm_andnot_si128(alpha, v));
}
inline __m128i LerpPut4(__m128i now, __m128i v) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(v, 24), _mm_setzero_si128());
  return _mm_or_si128(_mm_and_si128(clear, _mm_and_si128(now, colour)), _mm_andnot_si128(clear, v));
}
inline __m128i Reverse4(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }
#endif

template <bool kKeepAlpha, bool kReversed>
void WriteRun(uint32_t* p, const uint32_t* v, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  if constexpr (!kKeepAlpha) {
    // A whole aligned tile row of new pixels none of which has alpha 0 is the new pixels alone:
    // written past the caches without reading the old ones.
    if (n == kTileRowStep && (reinterpret_cast<uintptr_t>(p) & 63) == 0) {
      __m128i put[kTileRowStep / 4];
      __m128i clear = _mm_setzero_si128();
      for (int32_t j = 0; j < kTileRowStep / 4; ++j) {
        put[j] = kReversed ? Reverse4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + n - 4 - 4 * j)))
                           : _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j));
        clear = _mm_or_si128(clear, _mm_cmpeq_epi32(_mm_srli_epi32(put[j], 24), _mm_setzero_si128()));
      }
      if (_mm_movemask_epi8(clear) == 0) {
        for (int32_t j = 0; j < kTileRowStep / 4; ++j) _mm_stream_si128(reinterpret_cast<__m128i*>(p + 4 * j), put[j]);
        return;
      }
    }
  }
  // The old pixels are read: the same span of the tile two rows on (read two runs later, with the
  // tile's other rows' runs between) is asked for now, as the hardware does not follow so many
  // tiles at once. A place past the tile is only a hint and never read.
  if (n > 0 && n <= kTileRowStep) {
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(p) + 4 * 2 * kTileRowStep;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * static_cast<uintptr_t>(n - 1)), _MM_HINT_T0);
  }
  for (; i + 4 <= n; i += 4) {
    __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i put;
    if constexpr (kReversed)
      put = Reverse4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + n - 4 - i)));
    else
      put = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    now = kKeepAlpha ? KeepAlphaPut4(now, put) : LerpPut4(now, put);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), now);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t put = kReversed ? v[n - 1 - i] : v[i];
    p[i] = kKeepAlpha ? KeepAlphaPut(p[i], put) : LerpPut(p[i], put);
  }
}

}  // namespace

void WriteFullCoverageRun(uint32_t* p, const uint32_t* v, int32_t n, bool keepAlpha) {
  if (keepAlpha)
    WriteRun<true, false>(p, v, n);
  else
    WriteRun<false, false>(p, v, n);
}

void WriteFullCoverageRunReversed(uint32_t* p, const uint32_t* v, int32_t n, bool keepAlpha) {
  if (keepAlpha)
    WriteRun<true, true>(p, v, n);
  else
    WriteRun<false, true>(p, v, n);
}

void FinishFullCoverageRuns() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

SChannelWordTables::SChannelWordTables(const uint8_t table[1024]) {
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t c = 0; c < 4; ++c) t[c][i] = static_cast<uint32_t>(table[4 * i + c]) << (8 * c);
}

void MapChannelTablesRun(const SChannelWordTables& tables, uint32_t* p, int32_t n, bool keepAlpha) {
  const uint32_t* t0 = tables.t[0];
  const uint32_t* t1 = tables.t[1];
  const uint32_t* t2 = tables.t[2];
  const uint32_t* t3 = tables.t[3];
  if (keepAlpha) {
    // The alpha entry would be thrown away: not read.
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t now = p[i];
      p[i] = (now & 0xFF000000u) | t0[now & 0xFFu] | t1[(now >> 8) & 0xFFu] | t2[(now >> 16) & 0xFFu];
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t now = p[i];
    const uint32_t v = t0[now & 0xFFu] | t1[(now >> 8) & 0xFFu] | t2[(now >> 16) & 0xFFu] | t3[now >> 24];
    p[i] = LerpPut(now, v);
  }
}

void FillChannelPairs(const SChannelWordTables& tables, uint16_t* pairs) {
  for (int32_t g = 0; g < 256; ++g) {
    const uint32_t green = tables.t[1][g];
    uint16_t* row = pairs + (g << 8);
    for (int32_t b = 0; b < 256; ++b) row[b] = static_cast<uint16_t>(green | tables.t[0][b]);
  }
}

void MapChannelPairsRun(const uint16_t* pairs, const SChannelWordTables& tables, uint32_t* p, int32_t n,
                        bool keepAlpha) {
  const uint32_t* t2 = tables.t[2];
  const uint32_t* t3 = tables.t[3];
  if (keepAlpha) {
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t now = p[i];
      p[i] = (now & 0xFF000000u) | pairs[now & 0xFFFFu] | t2[(now >> 16) & 0xFFu];
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t now = p[i];
    p[i] = LerpPut(now, pairs[now & 0xFFFFu] | t2[(now >> 16) & 0xFFu] | t3[now >> 24]);
  }
}

void InvertColourRun(uint32_t* p, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_xor_si128(v, colour));
  }
#endif
  for (; i < n; ++i) p[i] ^= 0x00FFFFFFu;
}

void SolarizeColourRun(uint32_t* p, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  // The alpha byte meets itself in the minimum.
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_min_epu8(v, _mm_xor_si128(v, colour)));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t v = p[i], w = v ^ 0x00FFFFFFu;
    uint32_t out = v & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) out |= std::min((v >> shift) & 0xFFu, (w >> shift) & 0xFFu) << shift;
    p[i] = out;
  }
}

}  // namespace tf

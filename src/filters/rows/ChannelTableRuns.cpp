#include "filters/rows/ChannelTableRuns.h"

#include "filters/rows/KernelBodies.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tf::channel_tables {

STables::STables(const uint8_t table[1024]) {
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t i = 0; i < 256; ++i) bytes[c][i] = table[4 * i + c];
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

#define TF_TABLES_ATTR __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Sixteen pixels: each byte of channel c looked up in the low and the high half of its table
// (128 entries each, by the byte's low seven bits), the half chosen by the byte's top bit, and
// the result kept in channel c's byte places only.
TF_TABLES_ATTR inline __m512i Sixteen(const __m512i t[3][4], __m512i v) {
  const __mmask64 high = _mm512_movepi8_mask(v);
  __m512i out = v;
  for (int32_t c = 0; c < 3; ++c) {
    const __m512i lo = _mm512_permutex2var_epi8(t[c][0], v, t[c][1]);
    const __m512i hi = _mm512_permutex2var_epi8(t[c][2], v, t[c][3]);
    out = _mm512_mask_mov_epi8(out, _cvtu64_mask64(0x1111111111111111ull << c), _mm512_mask_blend_epi8(high, lo, hi));
  }
  return out;
}

TF_TABLES_ATTR void RunWide(const STables& tables, uint32_t* p, int32_t n) {
  __m512i t[3][4];
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t k = 0; k < 4; ++k) t[c][k] = _mm512_load_si512(tables.bytes[c] + 64 * k);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_storeu_si512(p + i, Sixteen(t, _mm512_loadu_si512(p + i)));
  if (i < n) {
    const __mmask16 m = static_cast<__mmask16>((1u << (n - i)) - 1u);
    _mm512_mask_storeu_epi32(p + i, m, Sixteen(t, _mm512_maskz_loadu_epi32(m, p + i)));
  }
}

}  // namespace
#endif

bool Available() { return kernel_bodies::ByteTables(); }

void Run(const STables& tables, uint32_t* p, int32_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (Available()) return RunWide(tables, p, n);
#endif
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | tables.bytes[0][v & 0xFFu] | uint32_t{tables.bytes[1][(v >> 8) & 0xFFu]} << 8 |
           uint32_t{tables.bytes[2][(v >> 16) & 0xFFu]} << 16;
  }
}

void Run(const uint8_t table[1024], uint32_t* p, int32_t n) { Run(STables(table), p, n); }

}  // namespace tf::channel_tables

// The bodies of the emboss rows, built once for the baseline, once for AVX2 and once for AVX-512
// (TF_EMBOSS_ATTR, TF_EMBOSS_LANES lanes). The same Single operations per lane in every build (no
// fused multiply-add), and the same in the tail.

constexpr int32_t kEmbossLanes = TF_EMBOSS_LANES;
typedef uint32_t EU8 __attribute__((vector_size(4 * kEmbossLanes)));
typedef int32_t EI8 __attribute__((vector_size(4 * kEmbossLanes)));
typedef float EF8 __attribute__((vector_size(4 * kEmbossLanes)));

TF_EMBOSS_ATTR inline void EmbossLoad(EU8& v, const uint32_t* p) { __builtin_memcpy(&v, p, sizeof v); }

// v held to 0 .. 255 (the values are finite; where the wide build's maximum gives +0 for -0,
// both truncate to 0).
TF_EMBOSS_ATTR inline void EmbossHold(EF8& v) {
#if defined(TF_EMBOSS_WIDE)
  __m512 w;
  __builtin_memcpy(&w, &v, sizeof w);
  w = _mm512_min_ps(_mm512_max_ps(w, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
  __builtin_memcpy(&v, &w, sizeof v);
#else
  v = v < 0.0f ? EF8{} : v;
  v = v > 255.0f ? EF8{} + 255.0f : v;
#endif
}

// One row of a sample's horizontal sums: plane c at planes + c x stride, value i the left pixel's
// channel c times lead plus the right one's times trail (row holds n + 1 readable pixels).
TF_EMBOSS_ATTR void EmbossRowSumsBody(const uint32_t* row, float lead, float trail, int32_t n, float* planes,
                                      size_t stride) {
  int32_t x = 0;
  for (; x + kEmbossLanes <= n; x += kEmbossLanes) {
    EU8 p0, p1;
    EmbossLoad(p0, row + x);
    EmbossLoad(p1, row + x + 1);
    for (uint32_t c = 0; c < 3; ++c) {
      const EF8 c0 = __builtin_convertvector(reinterpret_cast<EI8>((p0 >> (8 * c)) & 0xFFu), EF8);
      const EF8 c1 = __builtin_convertvector(reinterpret_cast<EI8>((p1 >> (8 * c)) & 0xFFu), EF8);
      const EF8 v = c0 * lead + c1 * trail;
      __builtin_memcpy(planes + c * stride + x, &v, sizeof v);
    }
  }
  for (; x < n; ++x)
    for (uint32_t c = 0; c < 3; ++c)
      planes[c * stride + x] = static_cast<float>((row[x] >> (8 * c)) & 0xFFu) * lead +
                               static_cast<float>((row[x + 1] >> (8 * c)) & 0xFFu) * trail;
}

// The sample's byte from its two rows of sums: upper x top + lower x bottom, guarded, held, truncated.
TF_EMBOSS_ATTR inline void EmbossFromSums(EI8& out, const float* upper, const float* lower, float top, float bottom) {
  EF8 u, l;
  __builtin_memcpy(&u, upper, sizeof u);
  __builtin_memcpy(&l, lower, sizeof l);
  EF8 v = u * top + l * bottom;
  v = v + 0.01f;
  EmbossHold(v);
  out = __builtin_convertvector(v, EI8);
}

TF_EMBOSS_ATTR void EmbossFromRowSumsBody(const float* const sums[4], size_t stride, float top0, float bottom0,
                                          float top1, float bottom1, float k, int32_t n, uint32_t* out) {
  int32_t x = 0;
  for (; x + kEmbossLanes <= n; x += kEmbossLanes) {
    EU8 v = {};
    for (uint32_t c = 0; c < 3; ++c) {
      EI8 s0, s1;
      EmbossFromSums(s0, sums[0] + c * stride + x, sums[1] + c * stride + x, top0, bottom0);
      EmbossFromSums(s1, sums[2] + c * stride + x, sums[3] + c * stride + x, top1, bottom1);
      EF8 f = __builtin_convertvector(s0 - s1, EF8) * k + 127.5f;
      EmbossHold(f);
      v |= reinterpret_cast<EU8>(__builtin_convertvector(f, EI8)) << (8 * c);
    }
    __builtin_memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint32_t v = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t at = c * stride + static_cast<size_t>(x);
      float a = sums[0][at] * top0 + sums[1][at] * bottom0;
      a = a + 0.01f;
      a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
      float b = sums[2][at] * top1 + sums[3][at] * bottom1;
      b = b + 0.01f;
      b = b < 0.0f ? 0.0f : b > 255.0f ? 255.0f : b;
      float f = static_cast<float>(static_cast<int32_t>(a) - static_cast<int32_t>(b)) * k + 127.5f;
      f = f < 0.0f ? 0.0f : f;
      f = f > 255.0f ? 255.0f : f;
      v |= static_cast<uint32_t>(static_cast<int32_t>(f)) << (8 * c);
    }
    out[x] = v;
  }
}

#if defined(TF_EMBOSS_WIDE)
// EmbossRowSumsBody sixteen pixels a step with each pixel's channels made Singles once: the right
// pixels' values are the left ones' moved on by one lane (from this step's and the next step's),
// then the same products and sum per lane; the tail through masked loads and stores.
TF_EMBOSS_ATTR inline __mmask16 EmbossMask(int32_t left) {
  return left >= 16 ? __mmask16(0xFFFF) : left <= 0 ? __mmask16(0) : __mmask16((1u << left) - 1u);
}

TF_EMBOSS_ATTR void EmbossRowSumsWideBody(const uint32_t* row, float lead, float trail, int32_t n, float* planes,
                                          size_t stride, const uint32_t* ahead) {
  const __m512 leadv = _mm512_set1_ps(lead), trailv = _mm512_set1_ps(trail);
  // Byte picks that put channel c of each pixel alone in its word.
  __m512i picks[3];
  for (int32_t c = 0; c < 3; ++c) {
    const auto b = [c](int32_t k) { return static_cast<char>(4 * k + c); };
    picks[c] = _mm512_broadcast_i32x4(_mm_setr_epi8(b(0), -128, -128, -128, b(1), -128, -128, -128, b(2), -128, -128,
                                                    -128, b(3), -128, -128, -128));
  }
  const int32_t readable = n + 1;
  __m512i block = _mm512_maskz_loadu_epi32(EmbossMask(readable), row);
  __m512 now[3];
  for (int32_t c = 0; c < 3; ++c) now[c] = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(block, picks[c]));
  for (int32_t x = 0; x < n; x += 16) {
    // The row ahead at this step's columns asked for (a hint only, never read).
    if (ahead != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    block = readable - x - 16 >= 16 ? _mm512_loadu_si512(row + x + 16)
                                    : _mm512_maskz_loadu_epi32(EmbossMask(readable - x - 16), row + x + 16);
    const __mmask16 m = EmbossMask(n - x);
    for (int32_t c = 0; c < 3; ++c) {
      const __m512 next = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(block, picks[c]));
      const __m512 right = _mm512_castsi512_ps(
          _mm512_maskz_alignr_epi32(0xFFFF, _mm512_castps_si512(next), _mm512_castps_si512(now[c]), 1));
      const __m512 v = _mm512_add_ps(_mm512_mul_ps(now[c], leadv), _mm512_mul_ps(right, trailv));
      _mm512_mask_storeu_ps(planes + static_cast<size_t>(c) * stride + x, m, v);
      now[c] = next;
    }
  }
}

// One sample's values of sixteen pixels: upper x top + lower x bottom, guarded, held (unless
// kInRange: the value then lies in 0 .. 256 already and truncates the same), truncated.
template <bool kInRange>
TF_EMBOSS_ATTR inline __m512i EmbossWideSample(const float* upper, const float* lower, __m512 top, __m512 bottom,
                                               __mmask16 m) {
  // A whole step takes plain loads (the masked ones cost more).
  const bool whole = m == __mmask16(0xFFFF);
  const __m512 u = whole ? _mm512_loadu_ps(upper) : _mm512_maskz_loadu_ps(m, upper);
  const __m512 l = whole ? _mm512_loadu_ps(lower) : _mm512_maskz_loadu_ps(m, lower);
  __m512 v = _mm512_add_ps(_mm512_mul_ps(u, top), _mm512_mul_ps(l, bottom));
  v = _mm512_add_ps(v, _mm512_set1_ps(0.01f));
  if constexpr (!kInRange) v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
  return _mm512_cvttps_epi32(v);
}

// EmbossFromRowSumsBody sixteen pixels a step, the tail through masked loads and stores. kInRange:
// every sum lies in 0 .. 255 and each sample's top and bottom are at least 0 with a sum of at most
// 1, so that a sample's guarded value lies in 0 .. 255.02.
template <bool kInRange>
TF_EMBOSS_ATTR void EmbossFromRowSumsWideBody(const float* const sums[4], size_t stride, float top0, float bottom0,
                                              float top1, float bottom1, float k, int32_t n, uint32_t* out) {
  const __m512 t0 = _mm512_set1_ps(top0), b0 = _mm512_set1_ps(bottom0), t1 = _mm512_set1_ps(top1),
               b1 = _mm512_set1_ps(bottom1), kv = _mm512_set1_ps(k), half = _mm512_set1_ps(127.5f);
  if (k == 1.0f) {
    // With k = 1 a channel's value is float(d) + 127.5 for d = s0 - s1 in -255 .. 255 (exact),
    // held to 0 .. 255 and truncated: d + 127 held to 0 .. 255. In bytes, all three channels at
    // once: (s0 - s1 held at 0) + 127 held at 255, less (s1 - s0 held at 0) held at 0 (one of
    // the two differences is 0); alpha 0.
    const __m512i bias = _mm512_set1_epi8(127), colours = _mm512_set1_epi32(0x00FFFFFF);
    for (int32_t x = 0; x < n; x += 16) {
      const __mmask16 m = EmbossMask(n - x);
      __m512i p0[3], p1[3];
      for (uint32_t c = 0; c < 3; ++c) {
        const size_t at = c * stride + static_cast<size_t>(x);
        p0[c] = EmbossWideSample<kInRange>(sums[0] + at, sums[1] + at, t0, b0, m);
        p1[c] = EmbossWideSample<kInRange>(sums[2] + at, sums[3] + at, t1, b1, m);
      }
      // Each sample's three bytes in one pixel (0xFE: the or of all three).
      const __m512i s0 = _mm512_ternarylogic_epi32(p0[0], _mm512_slli_epi32(p0[1], 8), _mm512_slli_epi32(p0[2], 16), 0xFE);
      const __m512i s1 = _mm512_ternarylogic_epi32(p1[0], _mm512_slli_epi32(p1[1], 8), _mm512_slli_epi32(p1[2], 16), 0xFE);
      const __m512i up = _mm512_adds_epu8(_mm512_subs_epu8(s0, s1), bias);
      const __m512i v = _mm512_and_si512(_mm512_subs_epu8(up, _mm512_subs_epu8(s1, s0)), colours);
      _mm512_mask_storeu_epi32(out + x, m, v);
    }
    return;
  }
  for (int32_t x = 0; x < n; x += 16) {
    const __mmask16 m = EmbossMask(n - x);
    __m512i v = _mm512_setzero_si512();
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t at = c * stride + static_cast<size_t>(x);
      const __m512i s0 = EmbossWideSample<kInRange>(sums[0] + at, sums[1] + at, t0, b0, m);
      const __m512i s1 = EmbossWideSample<kInRange>(sums[2] + at, sums[3] + at, t1, b1, m);
      __m512 f = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(s0, s1)), kv), half);
      f = _mm512_min_ps(_mm512_max_ps(f, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
      v = _mm512_or_si512(v, _mm512_slli_epi32(_mm512_cvttps_epi32(f), 8 * c));
    }
    _mm512_mask_storeu_epi32(out + x, m, v);
  }
}
#endif

// The AVX-512 bodies of AlphaPlanes and AlphaRow (TF_CONV_WIDE_ATTR): sixteen pixels a step, the
// tail through masked loads and stores (nothing read or written past the row), the same Single
// operations per lane as the eight-lane body.

// The bytes of p at shift as Singles.
TF_CONV_WIDE_ATTR inline __m512 WideChannel(__m512i p, int32_t shift) {
  return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, static_cast<unsigned>(shift)), _mm512_set1_epi32(0xFF)));
}

TF_CONV_WIDE_ATTR inline __mmask16 WideMask(int32_t left) {
  return left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
}

TF_CONV_WIDE_ATTR void AlphaPlanesWideBody(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
  for (int32_t x = 0; x < n; x += 16) {
    const __mmask16 m = WideMask(n - x);
    const __m512i p = _mm512_maskz_loadu_epi32(m, pixels + x);
    const __m512 a = WideChannel(p, 24);
    _mm512_mask_storeu_ps(planes + x, m, _mm512_mul_ps(WideChannel(p, 0), a));
    _mm512_mask_storeu_ps(planes + stride + x, m, _mm512_mul_ps(WideChannel(p, 8), a));
    _mm512_mask_storeu_ps(planes + 2 * stride + x, m, _mm512_mul_ps(WideChannel(p, 16), a));
    _mm512_mask_storeu_ps(planes + 3 * stride + x, m, a);
  }
}

// offset + trunc(q) held to 0 .. 255.
TF_CONV_WIDE_ATTR inline __m512i WideHeld(__m512 q, __m512i offset) {
  const __m512i v = _mm512_add_epi32(_mm512_cvttps_epi32(q), offset);
  return _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), _mm512_set1_epi32(255));
}

// (sum x (1/255) rounded to a whole number) x inverse.
TF_CONV_WIDE_ATTR inline __m512 WideOpaqueQuotient(__m512 sum, __m512 inverse) {
  const __m512 whole =
      _mm512_roundscale_ps(_mm512_mul_ps(sum, _mm512_set1_ps(1.0f / 255.0f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  return _mm512_mul_ps(whole, inverse);
}

TF_CONV_WIDE_ATTR void AlphaRowWideBody(const float* const* taps, const float* weights, int32_t tapCount, int32_t n,
                                        size_t stride, int32_t weightSum, int32_t offset, const uint32_t* centre,
                                        uint32_t* out) {
  const __m512 ws = _mm512_set1_ps(static_cast<float>(weightSum));
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512i off = _mm512_set1_epi32(offset);
  const bool weighted = weightSum != 0;
  // A weight sum of a power of two (either sign) divides exactly as its reciprocal multiplies: the
  // alpha quotient is then a product (the dividends are whole numbers below 2^24 in size).
  const int64_t size = weightSum < 0 ? -int64_t{weightSum} : int64_t{weightSum};
  const bool twos = size != 0 && (size & (size - 1)) == 0;
  const __m512 inverse = _mm512_set1_ps(twos ? 1.0f / static_cast<float>(weightSum) : 1.0f);
  for (int32_t x = 0; x < n; x += 16) {
    const __mmask16 m = WideMask(n - x);
    __m512 sb = _mm512_setzero_ps(), sg = _mm512_setzero_ps(), sr = _mm512_setzero_ps(), wa = _mm512_setzero_ps();
    __m512 least = _mm512_set1_ps(255.0f);  // the lowest alpha of the taps
    if (m == __mmask16(0xFFFF)) {
      // A whole step: plain loads (the masked ones cost more).
      for (int32_t t = 0; t < tapCount; ++t) {
        const float* p = taps[t] + x;
        const __m512 w = _mm512_set1_ps(weights[t]);
        const __m512 a = _mm512_loadu_ps(p + 3 * stride);
        least = _mm512_min_ps(least, a);
        sb = _mm512_add_ps(sb, _mm512_mul_ps(_mm512_loadu_ps(p), w));
        sg = _mm512_add_ps(sg, _mm512_mul_ps(_mm512_loadu_ps(p + stride), w));
        sr = _mm512_add_ps(sr, _mm512_mul_ps(_mm512_loadu_ps(p + 2 * stride), w));
        wa = _mm512_add_ps(wa, _mm512_mul_ps(a, w));
      }
    } else {
      for (int32_t t = 0; t < tapCount; ++t) {
        const float* p = taps[t] + x;
        const __m512 w = _mm512_set1_ps(weights[t]);
        const __m512 a = _mm512_maskz_loadu_ps(m, p + 3 * stride);
        least = _mm512_min_ps(least, a);
        sb = _mm512_add_ps(sb, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, p), w));
        sg = _mm512_add_ps(sg, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, p + stride), w));
        sr = _mm512_add_ps(sr, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, p + 2 * stride), w));
        wa = _mm512_add_ps(wa, _mm512_mul_ps(a, w));
      }
    }
    if (twos && (_mm512_cmp_ps_mask(least, _mm512_set1_ps(255.0f), _CMP_EQ_OQ) & m) == m) {
      // Every tap opaque: each colour sum s is 255 S with S = the sum of weight x channel, a whole
      // number below 2^16 in size that s x (1/255) rounds to exactly, and wa = 255 x the weight
      // sum, so s / wa = S / weight sum, exact as a product by its reciprocal (a power of two);
      // the alpha quotient is 255.
      __m512i v = WideHeld(WideOpaqueQuotient(sb, inverse), off);
      v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(WideOpaqueQuotient(sg, inverse), off), 8));
      v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(WideOpaqueQuotient(sr, inverse), off), 16));
      v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(_mm512_mul_ps(wa, inverse), off), 24));
      _mm512_mask_storeu_epi32(out + x, m, v);
      continue;
    }
    // Lanes whose sums divide: wa and the weight sum not 0; the others keep the centre pixel.
    const __mmask16 use = weighted ? _mm512_cmp_ps_mask(wa, _mm512_setzero_ps(), _CMP_NEQ_UQ) : __mmask16(0);
    const __m512i c = _mm512_maskz_loadu_epi32(m, centre + x);
    const __m512 d = _mm512_mask_blend_ps(use, one, wa), da = _mm512_mask_blend_ps(use, one, ws);
    const __m512 nb = _mm512_mask_blend_ps(use, WideChannel(c, 0), sb);
    const __m512 ng = _mm512_mask_blend_ps(use, WideChannel(c, 8), sg);
    const __m512 nr = _mm512_mask_blend_ps(use, WideChannel(c, 16), sr);
    const __m512 na = _mm512_mask_blend_ps(use, WideChannel(c, 24), wa);
    __m512i v = WideHeld(_mm512_div_ps(nb, d), off);
    v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(_mm512_div_ps(ng, d), off), 8));
    v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(_mm512_div_ps(nr, d), off), 16));
    const __m512 qa = twos ? _mm512_mul_ps(na, _mm512_mask_blend_ps(use, one, inverse)) : _mm512_div_ps(na, da);
    v = _mm512_or_si512(v, _mm512_slli_epi32(WideHeld(qa, off), 24));
    _mm512_mask_storeu_epi32(out + x, m, v);
  }
}

// The bytes of p at shift as words.
TF_CONV_WIDE_ATTR inline __m512i WideByte(__m512i p, uint32_t shift) {
  return _mm512_and_si512(_mm512_srli_epi32(p, shift), _mm512_set1_epi32(0xFF));
}

// CrossSingles sixteen pixels a step, the tail through masked loads and stores.
TF_CONV_WIDE_ATTR void CrossSinglesWideBody(const uint32_t* const rows[3], float arm, float centre, int32_t n,
                                            uint32_t* out) {
  const __m512 armv = _mm512_set1_ps(arm), centrev = _mm512_set1_ps(centre);
  const __m512i bytes = _mm512_set1_epi32(0xFF);
  for (int32_t x = 0; x < n; x += 16) {
    const __mmask16 m = WideMask(n - x);
    const __m512i a = _mm512_maskz_loadu_epi32(m, rows[0] + x + 1), l = _mm512_maskz_loadu_epi32(m, rows[1] + x);
    const __m512i c = _mm512_maskz_loadu_epi32(m, rows[1] + x + 1), r = _mm512_maskz_loadu_epi32(m, rows[1] + x + 2);
    const __m512i b = _mm512_maskz_loadu_epi32(m, rows[2] + x + 1);
    __m512i v = _mm512_setzero_si512();
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      const __m512i arms = _mm512_add_epi32(_mm512_add_epi32(WideByte(a, shift), WideByte(l, shift)),
                                            _mm512_add_epi32(WideByte(r, shift), WideByte(b, shift)));
      const __m512 f = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(arms), armv),
                                     _mm512_mul_ps(_mm512_cvtepi32_ps(WideByte(c, shift)), centrev));
      __m512i q = _mm512_cvttps_epi32(f);
      q = _mm512_min_epi32(_mm512_max_epi32(q, _mm512_setzero_si512()), bytes);
      v = _mm512_or_si512(v, _mm512_slli_epi32(q, shift));
    }
    _mm512_mask_storeu_epi32(out + x, m, v);
  }
}

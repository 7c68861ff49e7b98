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

// floor(a / b) for whole numbers 0 <= a < 2^24 and 0 < b with the quotient at most 256, from r,
// an approximate reciprocal of b (relative error below 2^-12): the product's truncation lies
// within one of the quotient and the remainder, exact in Singles, sets it right. The same value
// as trunc(a / b) divided in Singles (see ConvolveRows.h).
TF_CONV_WIDE_ATTR inline __m512 WideFloorQuotient(__m512 a, __m512 b, __m512 r) {
  __m512 q = _mm512_roundscale_ps(_mm512_mul_ps(a, r), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512 rest = _mm512_fnmadd_ps(q, b, a);
  const __m512 one = _mm512_set1_ps(1.0f);
  q = _mm512_mask_sub_ps(q, _mm512_cmp_ps_mask(rest, _mm512_setzero_ps(), _CMP_LT_OQ), q, one);
  return _mm512_mask_add_ps(q, _mm512_cmp_ps_mask(rest, b, _CMP_GE_OQ), q, one);
}

// Columns i .. i + 15 of blur more's column sums (those from column end on read as 0): with T, M,
// B the premultiplied values above, at and below, u = T + M + B and v = u + M, for B x A, G x A,
// R x A and A.
struct WideBlurMoreColumns {
  __m512 u[4], v[4];
};

// B x A, G x A, R x A and A of sixteen pixels.
TF_CONV_WIDE_ATTR inline void WidePremultiplied(__m512 v[4], __m512i p) {
  v[3] = WideChannel(p, 24);
  v[0] = _mm512_mul_ps(WideChannel(p, 0), v[3]);
  v[1] = _mm512_mul_ps(WideChannel(p, 8), v[3]);
  v[2] = _mm512_mul_ps(WideChannel(p, 16), v[3]);
}

TF_CONV_WIDE_ATTR inline WideBlurMoreColumns WideBlurMoreSums(const uint32_t* const rows[3], int32_t i, int32_t end) {
  const __mmask16 m = end - i <= 0 ? __mmask16(0) : WideMask(end - i);
  WideBlurMoreColumns c;
  __m512 t[4], mid[4], b[4];
  WidePremultiplied(t, _mm512_maskz_loadu_epi32(m, rows[0] + i));
  WidePremultiplied(mid, _mm512_maskz_loadu_epi32(m, rows[1] + i));
  WidePremultiplied(b, _mm512_maskz_loadu_epi32(m, rows[2] + i));
  for (int32_t k = 0; k < 4; ++k) {
    c.u[k] = _mm512_add_ps(_mm512_add_ps(t[k], b[k]), mid[k]);
    c.v[k] = _mm512_add_ps(c.u[k], mid[k]);
  }
  return c;
}

// BlurMoreAlphaRow sixteen pixels a step: each column's sums made once and shifted into the
// window's other columns; the quotients as whole numbers from reciprocals (no division), the
// same values as the Single quotients of the eight-lane body.
TF_CONV_WIDE_ATTR void BlurMoreAlphaRowWideBody(const uint32_t* const rows[3], int32_t n, int32_t offset,
                                                const uint32_t* centre, uint32_t* out) {
  const int32_t end = n + 2;
  const __m512i off = _mm512_set1_epi32(offset);
  const __m512 one = _mm512_set1_ps(1.0f);
  WideBlurMoreColumns now = WideBlurMoreSums(rows, 0, end);
  for (int32_t x = 0; x < n; x += 16) {
    const WideBlurMoreColumns next = WideBlurMoreSums(rows, x + 16, end);
    __m512 s[4];
    for (int32_t k = 0; k < 4; ++k) {
      const __m512 u = _mm512_castsi512_ps(
          _mm512_alignr_epi32(_mm512_castps_si512(next.u[k]), _mm512_castps_si512(now.u[k]), 1));
      const __m512 r = _mm512_castsi512_ps(
          _mm512_alignr_epi32(_mm512_castps_si512(next.v[k]), _mm512_castps_si512(now.v[k]), 2));
      s[k] = _mm512_add_ps(_mm512_add_ps(now.v[k], r), _mm512_add_ps(u, u));
    }
    const __mmask16 m = WideMask(n - x);
    // Lanes whose sums divide: wa not 0; the others keep the centre pixel.
    const __mmask16 use = _mm512_cmp_ps_mask(s[3], _mm512_setzero_ps(), _CMP_NEQ_UQ);
    const __m512i c = _mm512_maskz_loadu_epi32(m, centre + x);
    const __m512 d = _mm512_mask_blend_ps(use, one, s[3]);
    const __m512 rd = _mm512_rcp14_ps(d);
    __m512i v = WideHeld(WideFloorQuotient(_mm512_mask_blend_ps(use, WideChannel(c, 0), s[0]), d, rd), off);
    v = _mm512_or_si512(
        v, _mm512_slli_epi32(WideHeld(WideFloorQuotient(_mm512_mask_blend_ps(use, WideChannel(c, 8), s[1]), d, rd), off), 8));
    v = _mm512_or_si512(
        v, _mm512_slli_epi32(WideHeld(WideFloorQuotient(_mm512_mask_blend_ps(use, WideChannel(c, 16), s[2]), d, rd), off), 16));
    // Alpha: wa / 14 as (wa x 4682) >> 16, exact for wa up to 5472 (wa is at most 14 x 255 here).
    const __m512i wa = _mm512_cvttps_epi32(s[3]);
    const __m512i qa = _mm512_mask_blend_epi32(use, _mm512_srli_epi32(c, 24), _mm512_mulhi_epu16(wa, _mm512_set1_epi32(4682)));
    const __m512i ha = _mm512_add_epi32(qa, off);
    v = _mm512_or_si512(
        v, _mm512_slli_epi32(_mm512_min_epi32(_mm512_max_epi32(ha, _mm512_setzero_si512()), _mm512_set1_epi32(255)), 24));
    _mm512_mask_storeu_epi32(out + x, m, v);
    now = next;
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

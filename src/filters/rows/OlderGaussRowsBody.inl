// The body of OneAlphaMeans, built once for the baseline (SSE2), once for AVX2 and once for
// AVX-512 with the pair multiply-add (VNNI); the including file defines TF_OG_ATTR and TF_OG_WIDE
// (0, 1 or 2). Each 128-bit lane takes four pixels: the two taps of a weight are added as 16-bit
// values (at most 510), two such sums side by side in the halves of a 32-bit element are
// multiplied by two weight pieces and added in one step; the quotients are worked out in double
// and packed back into pixels in the lanes' order.

#if TF_OG_WIDE == 2
typedef __m512i GV;
constexpr int32_t kStep = 16;
TF_OG_ATTR inline GV GLoad(const uint32_t* p) { return _mm512_loadu_si512(p); }
TF_OG_ATTR inline void GStore(uint32_t* p, GV v) { _mm512_storeu_si512(p, v); }
TF_OG_ATTR inline GV GZero() { return _mm512_setzero_si512(); }
TF_OG_ATTR inline GV GSet(uint32_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
TF_OG_ATTR inline GV GLo8(GV a, GV b) { return _mm512_unpacklo_epi8(a, b); }
TF_OG_ATTR inline GV GHi8(GV a, GV b) { return _mm512_unpackhi_epi8(a, b); }
TF_OG_ATTR inline GV GLo16(GV a, GV b) { return _mm512_unpacklo_epi16(a, b); }
TF_OG_ATTR inline GV GHi16(GV a, GV b) { return _mm512_unpackhi_epi16(a, b); }
TF_OG_ATTR inline GV GAddPairs(GV acc, GV a, GV w) { return _mm512_dpwssd_epi32(acc, a, w); }
TF_OG_ATTR inline GV GPack(GV q0, GV q1, GV q2, GV q3) {
  return _mm512_packus_epi16(_mm512_packs_epi32(q0, q1), _mm512_packs_epi32(q2, q3));
}
// The bytes of a and b added as 16-bit values: bytes 0 .. 7 of each lane in lo, 8 .. 15 in hi.
TF_OG_ATTR inline void GSumBytes(GV a, GV b, GV& lo, GV& hi) {
  const GV one = _mm512_set1_epi8(1);
  lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), one);
  hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), one);
}
// Eight 32-bit sums of each piece joined in double and multiplied by up, truncated.
TF_OG_ATTR inline __m256i GQuot8(const __m256i* s, int32_t pieces, __m512d up) {
  __m512d d = _mm512_cvtepi32_pd(s[0]);
  if (pieces > 1) d = _mm512_fmadd_pd(_mm512_cvtepi32_pd(s[1]), _mm512_set1_pd(32768.0), d);
  if (pieces > 2) d = _mm512_fmadd_pd(_mm512_cvtepi32_pd(s[2]), _mm512_set1_pd(1073741824.0), d);
  return _mm512_cvttpd_epi32(_mm512_mul_pd(d, up));
}
template <int32_t kPieces>
TF_OG_ATTR inline GV GQuot(const GV* s, __m512d up) {
  __m256i lo[kPieces], hi[kPieces];
  for (int32_t j = 0; j < kPieces; ++j) {
    lo[j] = _mm512_castsi512_si256(s[j]);
    hi[j] = _mm512_extracti64x4_epi64(s[j], 1);
  }
  return _mm512_inserti64x4(_mm512_castsi256_si512(GQuot8(lo, kPieces, up)), GQuot8(hi, kPieces, up), 1);
}
typedef __m512d GUp;
TF_OG_ATTR inline GUp GSetUp(double up) { return _mm512_set1_pd(up); }
// The colour planes' bytes of 64 pixels (b, g, r in pixel order) and the alpha byte a, as pixels.
TF_OG_ATTR inline void GStorePixels(uint32_t* out, GV b, GV g, GV r, GV a) {
  const GV bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
  const GV raLo = _mm512_unpacklo_epi8(r, a), raHi = _mm512_unpackhi_epi8(r, a);
  // p[k] lane L: pixels 16 L + 4 k .. + 3; the 4 x 4 lanes turned so that vector L holds 16 L ..
  const GV p0 = _mm512_unpacklo_epi16(bgLo, raLo), p1 = _mm512_unpackhi_epi16(bgLo, raLo);
  const GV p2 = _mm512_unpacklo_epi16(bgHi, raHi), p3 = _mm512_unpackhi_epi16(bgHi, raHi);
  const GV t0 = _mm512_shuffle_i64x2(p0, p1, 0x44), t1 = _mm512_shuffle_i64x2(p0, p1, 0xEE);
  const GV t2 = _mm512_shuffle_i64x2(p2, p3, 0x44), t3 = _mm512_shuffle_i64x2(p2, p3, 0xEE);
  GStore(out, _mm512_shuffle_i64x2(t0, t2, 0x88));
  GStore(out + 16, _mm512_shuffle_i64x2(t0, t2, 0xDD));
  GStore(out + 32, _mm512_shuffle_i64x2(t1, t3, 0x88));
  GStore(out + 48, _mm512_shuffle_i64x2(t1, t3, 0xDD));
}
// The bytes at shift of four vectors of pixels packed into one vector in pixel order.
TF_OG_ATTR inline GV GChannelBytes(GV v0, GV v1, GV v2, GV v3, int32_t shift) {
  const GV m = _mm512_set1_epi32(0xFF);
  const GV c0 = _mm512_and_si512(_mm512_srli_epi32(v0, static_cast<unsigned>(shift)), m);
  const GV c1 = _mm512_and_si512(_mm512_srli_epi32(v1, static_cast<unsigned>(shift)), m);
  const GV c2 = _mm512_and_si512(_mm512_srli_epi32(v2, static_cast<unsigned>(shift)), m);
  const GV c3 = _mm512_and_si512(_mm512_srli_epi32(v3, static_cast<unsigned>(shift)), m);
  const GV packed = _mm512_packus_epi16(_mm512_packs_epi32(c0, c1), _mm512_packs_epi32(c2, c3));
  // Dword 4 L + j holds pixels 16 j + 4 L .. + 3.
  const GV order = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
  return _mm512_permutexvar_epi32(order, packed);
}
#elif TF_OG_WIDE == 1
typedef __m256i GV;
constexpr int32_t kStep = 8;
TF_OG_ATTR inline GV GLoad(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TF_OG_ATTR inline void GStore(uint32_t* p, GV v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
TF_OG_ATTR inline GV GZero() { return _mm256_setzero_si256(); }
TF_OG_ATTR inline GV GSet(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
TF_OG_ATTR inline GV GLo8(GV a, GV b) { return _mm256_unpacklo_epi8(a, b); }
TF_OG_ATTR inline GV GHi8(GV a, GV b) { return _mm256_unpackhi_epi8(a, b); }
TF_OG_ATTR inline GV GLo16(GV a, GV b) { return _mm256_unpacklo_epi16(a, b); }
TF_OG_ATTR inline GV GHi16(GV a, GV b) { return _mm256_unpackhi_epi16(a, b); }
TF_OG_ATTR inline GV GAddPairs(GV acc, GV a, GV w) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, w)); }
TF_OG_ATTR inline GV GPack(GV q0, GV q1, GV q2, GV q3) {
  return _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
}
TF_OG_ATTR inline void GSumBytes(GV a, GV b, GV& lo, GV& hi) {
  const GV one = _mm256_set1_epi8(1);
  lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), one);
  hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), one);
}
TF_OG_ATTR inline __m128i GQuot4(const __m128i* s, int32_t pieces, __m256d up) {
  __m256d d = _mm256_cvtepi32_pd(s[0]);
  if (pieces > 1) d = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(s[1]), _mm256_set1_pd(32768.0)), d);
  if (pieces > 2) d = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(s[2]), _mm256_set1_pd(1073741824.0)), d);
  return _mm256_cvttpd_epi32(_mm256_mul_pd(d, up));
}
template <int32_t kPieces>
TF_OG_ATTR inline GV GQuot(const GV* s, __m256d up) {
  __m128i lo[kPieces], hi[kPieces];
  for (int32_t j = 0; j < kPieces; ++j) {
    lo[j] = _mm256_castsi256_si128(s[j]);
    hi[j] = _mm256_extracti128_si256(s[j], 1);
  }
  return _mm256_inserti128_si256(_mm256_castsi128_si256(GQuot4(lo, kPieces, up)), GQuot4(hi, kPieces, up), 1);
}
typedef __m256d GUp;
TF_OG_ATTR inline GUp GSetUp(double up) { return _mm256_set1_pd(up); }
TF_OG_ATTR inline void GStorePixels(uint32_t* out, GV b, GV g, GV r, GV a) {
  const GV bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
  const GV raLo = _mm256_unpacklo_epi8(r, a), raHi = _mm256_unpackhi_epi8(r, a);
  const GV p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
  const GV p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
  GStore(out, _mm256_permute2x128_si256(p0, p1, 0x20));
  GStore(out + 8, _mm256_permute2x128_si256(p2, p3, 0x20));
  GStore(out + 16, _mm256_permute2x128_si256(p0, p1, 0x31));
  GStore(out + 24, _mm256_permute2x128_si256(p2, p3, 0x31));
}
TF_OG_ATTR inline GV GChannelBytes(GV v0, GV v1, GV v2, GV v3, int32_t shift) {
  const GV m = _mm256_set1_epi32(0xFF);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  const GV c0 = _mm256_and_si256(_mm256_srl_epi32(v0, sh), m), c1 = _mm256_and_si256(_mm256_srl_epi32(v1, sh), m);
  const GV c2 = _mm256_and_si256(_mm256_srl_epi32(v2, sh), m), c3 = _mm256_and_si256(_mm256_srl_epi32(v3, sh), m);
  const GV packed = _mm256_packus_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c3));
  // Dword 4 L + j holds pixels 8 j + 4 L .. + 3.
  return _mm256_permutevar8x32_epi32(packed, _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0));
}
#else
typedef __m128i GV;
constexpr int32_t kStep = 4;
TF_OG_ATTR inline GV GLoad(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
TF_OG_ATTR inline void GStore(uint32_t* p, GV v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
TF_OG_ATTR inline GV GZero() { return _mm_setzero_si128(); }
TF_OG_ATTR inline GV GSet(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
TF_OG_ATTR inline GV GLo8(GV a, GV b) { return _mm_unpacklo_epi8(a, b); }
TF_OG_ATTR inline GV GHi8(GV a, GV b) { return _mm_unpackhi_epi8(a, b); }
TF_OG_ATTR inline GV GLo16(GV a, GV b) { return _mm_unpacklo_epi16(a, b); }
TF_OG_ATTR inline GV GHi16(GV a, GV b) { return _mm_unpackhi_epi16(a, b); }
TF_OG_ATTR inline GV GAddPairs(GV acc, GV a, GV w) { return _mm_add_epi32(acc, _mm_madd_epi16(a, w)); }
TF_OG_ATTR inline GV GPack(GV q0, GV q1, GV q2, GV q3) {
  return _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
}
TF_OG_ATTR inline void GSumBytes(GV a, GV b, GV& lo, GV& hi) {
  const GV z = _mm_setzero_si128();
  lo = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  hi = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
}
// Two 32-bit sums (the low two of each piece's vector) joined in double, times up, truncated.
TF_OG_ATTR inline __m128i GQuot2(const __m128i* s, int32_t pieces, __m128d up) {
  __m128d d = _mm_cvtepi32_pd(s[0]);
  if (pieces > 1) d = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(s[1]), _mm_set1_pd(32768.0)), d);
  if (pieces > 2) d = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(s[2]), _mm_set1_pd(1073741824.0)), d);
  return _mm_cvttpd_epi32(_mm_mul_pd(d, up));
}
template <int32_t kPieces>
TF_OG_ATTR inline GV GQuot(const GV* s, __m128d up) {
  __m128i hi[kPieces];
  for (int32_t j = 0; j < kPieces; ++j) hi[j] = _mm_srli_si128(s[j], 8);
  return _mm_unpacklo_epi64(GQuot2(s, kPieces, up), GQuot2(hi, kPieces, up));
}
typedef __m128d GUp;
TF_OG_ATTR inline GUp GSetUp(double up) { return _mm_set1_pd(up); }
TF_OG_ATTR inline void GStorePixels(uint32_t* out, GV b, GV g, GV r, GV a) {
  const GV bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
  const GV raLo = _mm_unpacklo_epi8(r, a), raHi = _mm_unpackhi_epi8(r, a);
  GStore(out, _mm_unpacklo_epi16(bgLo, raLo));
  GStore(out + 4, _mm_unpackhi_epi16(bgLo, raLo));
  GStore(out + 8, _mm_unpacklo_epi16(bgHi, raHi));
  GStore(out + 12, _mm_unpackhi_epi16(bgHi, raHi));
}
TF_OG_ATTR inline GV GChannelBytes(GV v0, GV v1, GV v2, GV v3, int32_t shift) {
  const GV m = _mm_set1_epi32(0xFF);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  const GV c0 = _mm_and_si128(_mm_srl_epi32(v0, sh), m), c1 = _mm_and_si128(_mm_srl_epi32(v1, sh), m);
  const GV c2 = _mm_and_si128(_mm_srl_epi32(v2, sh), m), c3 = _mm_and_si128(_mm_srl_epi32(v3, sh), m);
  return _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
}
#endif

// Every piece's products of two sums (a's 16-bit values in aLo and aHi, b's in bLo and bHi) by the
// weights in the halves of w[j], added to the four pixels' sums of each piece.
template <int32_t kPieces>
TF_OG_ATTR inline __attribute__((always_inline)) void GAddSums(GV aLo, GV aHi, GV bLo, GV bHi, const GV* w,
                                                               GV (*s)[4]) {
  const GV u0 = GLo16(aLo, bLo), u1 = GHi16(aLo, bLo), u2 = GLo16(aHi, bHi), u3 = GHi16(aHi, bHi);
  for (int32_t j = 0; j < kPieces; ++j) {
    s[j][0] = GAddPairs(s[j][0], u0, w[j]);
    s[j][1] = GAddPairs(s[j][1], u1, w[j]);
    s[j][2] = GAddPairs(s[j][2], u2, w[j]);
    s[j][3] = GAddPairs(s[j][3], u3, w[j]);
  }
}

TF_OG_ATTR void SplitColoursBody(const uint32_t* pixels, int32_t n, uint8_t* planes, int32_t stride) {
  const size_t st = static_cast<size_t>(stride);
  int32_t x = 0;
  for (; x + 4 * kStep <= n; x += 4 * kStep) {
    const GV v0 = GLoad(pixels + x), v1 = GLoad(pixels + x + kStep), v2 = GLoad(pixels + x + 2 * kStep),
             v3 = GLoad(pixels + x + 3 * kStep);
    for (int32_t c = 0; c < 3; ++c) GStore(reinterpret_cast<uint32_t*>(planes + c * st + x), GChannelBytes(v0, v1, v2, v3, 8 * c));
  }
  for (; x < n; ++x)
    for (int32_t c = 0; c < 3; ++c) planes[c * st + static_cast<size_t>(x)] = static_cast<uint8_t>(pixels[x] >> (8 * c));
}

TF_OG_ATTR inline GV GLoadBytes(const uint8_t* p) { return GLoad(reinterpret_cast<const uint32_t*>(p)); }

// The sums of one channel plane for 4 kStep pixels, as bytes in pixel order.
template <int32_t kPieces, int32_t kHalf>
TF_OG_ATTR inline __attribute__((always_inline)) GV GChannelMeans(const uint8_t* const* lo, const uint8_t* const* hi,
                                                                  int32_t half, size_t at, const GV (*held)[kPieces],
                                                                  const SOneAlphaKernel& k, GUp up) {
  const int32_t sums = half + 1, pairs = (sums + 1) / 2;
  const GV z = GZero();
  GV s[kPieces][4];
  for (int32_t j = 0; j < kPieces; ++j) s[j][0] = s[j][1] = s[j][2] = s[j][3] = z;
#pragma GCC unroll 16
  for (int32_t p = 0; p < pairs; ++p) {
    const int32_t i = 2 * p;
    GV aLo, aHi, bLo = z, bHi = z, w[kPieces];
    for (int32_t j = 0; j < kPieces; ++j) w[j] = kHalf > 0 ? held[kHalf > 0 ? p : 0][j] : GSet(k.pairWeights[j][p]);
    if (i == 0) {
      const GV c = GLoadBytes(lo[0] + at);
      aLo = GLo8(c, z);
      aHi = GHi8(c, z);
    } else {
      GSumBytes(GLoadBytes(lo[i] + at), GLoadBytes(hi[i] + at), aLo, aHi);
    }
    if (i + 1 < sums) GSumBytes(GLoadBytes(lo[i + 1] + at), GLoadBytes(hi[i + 1] + at), bLo, bHi);
    GAddSums<kPieces>(aLo, aHi, bLo, bHi, w, s);
  }
  GV q[4];
  for (int32_t c = 0; c < 4; ++c) {
    GV piece[kPieces];
    for (int32_t j = 0; j < kPieces; ++j) piece[j] = s[j][c];
    q[c] = GQuot<kPieces>(piece, up);
  }
  return GPack(q[0], q[1], q[2], q[3]);
}

// kHalf > 0: that many taps a side, known when built (the loops unrolled, the weights held in
// registers); 0: k.half of them.
template <int32_t kPieces, int32_t kHalf>
TF_OG_ATTR void OneAlphaMeansOf(const uint8_t* const* taps, const SOneAlphaKernel& k, int32_t n, int32_t stride,
                                uint32_t alpha, uint32_t* out) {
  const int32_t half = kHalf > 0 ? kHalf : k.half, sums = half + 1;
  constexpr int32_t kHeld = kHalf > 0 ? kHalf + 2 : kMaxHalf + 2;
  const size_t st = static_cast<size_t>(stride);
  const uint8_t* lo[3][kHeld];
  const uint8_t* hi[3][kHeld];
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t i = 0; i < sums; ++i) {
      lo[c][i] = taps[half - i] + c * st;
      hi[c][i] = taps[half + i] + c * st;
    }
  constexpr int32_t kHeldPairs = kHalf > 0 ? (kHalf + 2) / 2 : 1;
  GV held[kHeldPairs][kPieces];
  if constexpr (kHalf > 0)
    for (int32_t p = 0; p < kHeldPairs; ++p)
      for (int32_t j = 0; j < kPieces; ++j) held[p][j] = GSet(k.pairWeights[j][p]);
  const GUp up = GSetUp(k.up);
  const GV a = GSet(alpha * 0x01010101u);
  for (int32_t x = 0; x < n; x += 4 * kStep) {
    const size_t at = static_cast<size_t>(x);
    const GV b = GChannelMeans<kPieces, kHalf>(lo[0], hi[0], half, at, held, k, up);
    const GV g = GChannelMeans<kPieces, kHalf>(lo[1], hi[1], half, at, held, k, up);
    const GV r = GChannelMeans<kPieces, kHalf>(lo[2], hi[2], half, at, held, k, up);
    GStorePixels(out + x, b, g, r, a);
  }
}

template <int32_t kPieces>
TF_OG_ATTR void OneAlphaMeansPieces(const uint8_t* const* taps, const SOneAlphaKernel& k, int32_t n, int32_t stride,
                                    uint32_t alpha, uint32_t* out) {
  switch (k.half) {
#define TF_OG_HALF(h) \
  case h:             \
    return OneAlphaMeansOf<kPieces, h>(taps, k, n, stride, alpha, out);
    TF_OG_HALF(1)
    TF_OG_HALF(2)
    TF_OG_HALF(3)
    TF_OG_HALF(4)
    TF_OG_HALF(5)
    TF_OG_HALF(6)
    TF_OG_HALF(7)
    TF_OG_HALF(8)
    TF_OG_HALF(9)
    TF_OG_HALF(10)
    TF_OG_HALF(11)
    TF_OG_HALF(12)
#undef TF_OG_HALF
    default:
      return OneAlphaMeansOf<kPieces, 0>(taps, k, n, stride, alpha, out);
  }
}

TF_OG_ATTR void OneAlphaMeansBody(const uint8_t* const* taps, const SOneAlphaKernel& k, int32_t n, int32_t stride,
                                  uint32_t alpha, uint32_t* out) {
  switch (k.pieces) {
    case 1:
      return OneAlphaMeansPieces<1>(taps, k, n, stride, alpha, out);
    case 2:
      return OneAlphaMeansPieces<2>(taps, k, n, stride, alpha, out);
    default:
      return OneAlphaMeansPieces<3>(taps, k, n, stride, alpha, out);
  }
}

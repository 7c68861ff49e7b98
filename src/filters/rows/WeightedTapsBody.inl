// The body of WeightedMeans and Premultiply, built once for the baseline, once for AVX2 and once
// for AVX-512 VNNI with fused multiply-add (the including file defines TF_TAPS_ATTR, and
// TF_TAPS_WIDE as 0, 1 or 2). GCC vector types of eight lanes: two 128-bit halves in the baseline
// build, one register in the others; the same arithmetic either way.

typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F8 __attribute__((vector_size(32)));

TF_TAPS_ATTR inline U8 Load8(const uint32_t* p) {
  U8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// a / b truncated, exactly, for 0 <= a <= 255 b < 2^31 and b > 0: the float quotient is within
// one of the true one, and one step on the remainder puts it right.
TF_TAPS_ATTR inline U8 Quotient(U8 a, U8 b) {
  const I8 ia = reinterpret_cast<I8>(a), ib = reinterpret_cast<I8>(b);
  const F8 fa = __builtin_convertvector(ia, F8), fb = __builtin_convertvector(ib, F8);
  U8 q = reinterpret_cast<U8>(__builtin_convertvector(fa / fb, I8));
  const I8 r = reinterpret_cast<I8>(a - q * b);
  q -= reinterpret_cast<U8>(r >= ib);  // true is -1
  q += reinterpret_cast<U8>(r < 0);
  return q;
}

TF_TAPS_ATTR void WeightedMeansBody(const uint32_t* const* taps, const uint32_t* weights, int32_t tapCount,
                                    int32_t n, int32_t stride, const uint32_t* counts, uint32_t fallback,
                                    uint32_t* out, uint8_t* written) {
  const size_t s = static_cast<size_t>(stride);
  // The taps of equal weight at both ends (a symmetric kernel's) are added first and multiplied
  // once: the sums are whole numbers modulo 2^32, the same in any order.
  int32_t pairs = 0;
  while (pairs < tapCount - 1 - pairs && weights[pairs] == weights[tapCount - 1 - pairs]) ++pairs;
  for (int32_t x = 0; x < n; x += 8) {
    U8 sb = {}, sg = {}, sr = {}, sw = {}, sa = {};
    for (int32_t t = 0; t < pairs; ++t) {
      const uint32_t* p = taps[t] + x;
      const uint32_t* q = taps[tapCount - 1 - t] + x;
      const U8 k = U8{} + weights[t];
      const U8 a = Load8(p + 3 * s) + Load8(q + 3 * s);
      sb += k * (Load8(p) + Load8(q));
      sg += k * (Load8(p + s) + Load8(q + s));
      sr += k * (Load8(p + 2 * s) + Load8(q + 2 * s));
      sw += k * a;
      sa += a;
    }
    for (int32_t t = pairs; t < tapCount - pairs; ++t) {
      const uint32_t* p = taps[t] + x;
      const U8 k = U8{} + weights[t];
      const U8 a = Load8(p + 3 * s);
      sb += k * Load8(p);
      sg += k * Load8(p + s);
      sr += k * Load8(p + 2 * s);
      sw += k * a;
      sa += a;
    }
    const U8 has = reinterpret_cast<U8>(sw != 0);
    const U8 divisor = sw + (~has & 1u);  // 1 where sw is 0 (that lane gives the fallback)
    const U8 pixel = Quotient(sa, Load8(counts + x)) << 24 | Quotient(sr, divisor) << 16 |
                     Quotient(sg, divisor) << 8 | Quotient(sb, divisor);
    const U8 v = (pixel & has) | ((U8{} + fallback) & ~has);
    const int32_t m = n - x < 8 ? n - x : 8;
    if (m == 8)
      __builtin_memcpy(out + x, &v, sizeof v);
    else
      for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
    if (written != nullptr)
      for (int32_t i = 0; i < m; ++i) written[x + i] = has[i] != 0 ? 1 : 0;
  }
}

TF_TAPS_ATTR void PremultiplyBody(const uint32_t* pixels, int32_t n, uint32_t* planes, int32_t stride) {
  const size_t s = static_cast<size_t>(stride);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const U8 p = Load8(pixels + x), a = p >> 24;
    const U8 b = a * (p & 0xFFu), g = a * ((p >> 8) & 0xFFu), r = a * ((p >> 16) & 0xFFu);
    __builtin_memcpy(planes + x, &b, sizeof b);
    __builtin_memcpy(planes + s + x, &g, sizeof g);
    __builtin_memcpy(planes + 2 * s + x, &r, sizeof r);
    __builtin_memcpy(planes + 3 * s + x, &a, sizeof a);
  }
  for (; x < n; ++x) {
    const uint32_t p = pixels[x], a = p >> 24;
    planes[x] = a * (p & 0xFFu);
    planes[s + x] = a * ((p >> 8) & 0xFFu);
    planes[2 * s + x] = a * ((p >> 16) & 0xFFu);
    planes[3 * s + x] = a;
  }
}

typedef uint32_t U4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

TF_TAPS_ATTR void DoubleMeansBody(const uint32_t* const* taps, const float* weights, int32_t tapCount, int32_t n,
                                  const uint32_t* used, const uint8_t* anyWeight, uint32_t* out, uint8_t* written) {
  for (int32_t x = 0; x < n; x += 4) {
    D4 t = {}, sb = {}, sg = {}, sr = {};
    U4 sa = {};
    for (int32_t k = 0; k < tapCount; ++k) {
      U4 p;
      __builtin_memcpy(&p, taps[k] + x, sizeof p);
      const U4 a = p >> 24;
      const D4 w = D4{} + static_cast<double>(weights[k]);
      const D4 wa = w * __builtin_convertvector(reinterpret_cast<I4>(a), D4);
      sa += a;
      t += wa;
      sb += wa * __builtin_convertvector(reinterpret_cast<I4>(p & 0xFFu), D4);
      sg += wa * __builtin_convertvector(reinterpret_cast<I4>((p >> 8) & 0xFFu), D4);
      sr += wa * __builtin_convertvector(reinterpret_cast<I4>((p >> 16) & 0xFFu), D4);
    }
    const int32_t m = n - x < 4 ? n - x : 4;
    for (int32_t i = 0; i < m; ++i) {
      const uint32_t u = used[x + i];
      const bool has = anyWeight[x + i] != 0 && sa[i] != 0 && u != 0 && t[i] != 0;
      written[x + i] = has ? 1 : 0;
      if (!has) continue;
      const auto channel = [&](double v) {
        const double q = __builtin_trunc(v / t[i]);
        return static_cast<uint32_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
      };
      const uint32_t alpha = sa[i] / u;
      out[x + i] = channel(sb[i]) | channel(sg[i]) << 8 | channel(sr[i]) << 16 | (alpha < 255 ? alpha : 255) << 24;
    }
  }
}

// Four pixels at a time: each plane's four 32-bit values (a tap's, or a pair's added first) go
// to doubles in one step, are multiplied by the weight and added to that plane's sum, tap after
// tap in the order given.
TF_TAPS_ATTR inline U4 Load4(const uint32_t* p) {
  U4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Four 32-bit integers as doubles (exact).
TF_TAPS_ATTR inline D4 ToDoubles(U4 v) {
#if TF_TAPS_WIDE
  return reinterpret_cast<D4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
#else
  return __builtin_convertvector(reinterpret_cast<I4>(v), D4);
#endif
}

// c + a x b. Every product the older Gaussian's sums take is exact in double (a float weight
// times a value below 2^17, or a weight x alpha below 2^32 times a byte), so the fused form rounds
// once where the plain form rounds once too: the same sums.
TF_TAPS_ATTR inline D4 MulAdd(D4 a, D4 b, D4 c) {
#if TF_TAPS_WIDE == 2
  return reinterpret_cast<D4>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b),
                                              reinterpret_cast<__m256d>(c)));
#else
  return a * b + c;
#endif
}

// The four sums of four pixels of the planes' means.
struct DoubleSums4 {
  D4 t = {}, sb = {}, sg = {}, sr = {};
  U4 sa = {};
};

// Adds plane values v (B, G, R and A x weight kw, a tap's or a pair's added first) to the sums.
TF_TAPS_ATTR inline __attribute__((always_inline)) void AddPlaneTap(DoubleSums4& d, D4 kw, U4 b, U4 g, U4 r, U4 a) {
  d.sa += a;
  d.t = MulAdd(kw, ToDoubles(a), d.t);
  d.sb = MulAdd(kw, ToDoubles(b), d.sb);
  d.sg = MulAdd(kw, ToDoubles(g), d.sg);
  d.sr = MulAdd(kw, ToDoubles(r), d.sr);
}

// Pixels x .. x + 3 of DoubleMeansOfPlanes from their sums (those below n).
TF_TAPS_ATTR inline void FinishPlaneMeans(const DoubleSums4& d, int32_t x, int32_t n, const uint32_t* used,
                                          const uint8_t* anyWeight, uint32_t* out, uint8_t* written) {
  // Each colour trunc(s / t) held to 0 .. 255 (held before the truncating conversion, which
  // gives the same); lanes whose t is 0 divide by 1 and are not written.
  const D4 divisor = d.t == 0.0 ? D4{} + 1.0 : d.t;
  I4 channels[3];
  const D4* sums[3] = {&d.sb, &d.sg, &d.sr};
  for (int32_t c = 0; c < 3; ++c) {
    D4 q = *sums[c] / divisor;
    q = q < 0.0 ? D4{} : q;
    q = q > 255.0 ? D4{} + 255.0 : q;
    channels[c] = __builtin_convertvector(q, I4);
  }
  const int32_t m = n - x < 4 ? n - x : 4;
  for (int32_t i = 0; i < m; ++i) {
    const uint32_t u = used[x + i];
    const bool has = anyWeight[x + i] != 0 && d.sa[i] != 0 && u != 0 && d.t[i] != 0;
    written[x + i] = has ? 1 : 0;
    if (!has) continue;
    const uint32_t alpha = d.sa[i] / u;
    out[x + i] = static_cast<uint32_t>(channels[0][i]) | static_cast<uint32_t>(channels[1][i]) << 8 |
                 static_cast<uint32_t>(channels[2][i]) << 16 | (alpha < 255 ? alpha : 255) << 24;
  }
}

#if TF_TAPS_WIDE == 2
// The compiler's AVX-512 conversions start from an undefined register that it then warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight pixels a step in 512-bit registers of doubles; the flags, quotients and writes of the
// other builds, lane by lane under masks.
TF_TAPS_ATTR inline __m256i Load8i(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

TF_TAPS_ATTR inline __m256i HeldChannel8(__m512d sum, __m512d divisor) {
  const __m512d zero = _mm512_setzero_pd(), top = _mm512_set1_pd(255.0);
  __m512d q = _mm512_div_pd(sum, divisor);
  q = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(q, zero, _CMP_LT_OQ), q, zero);
  q = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(q, top, _CMP_GT_OQ), q, top);
  return _mm512_cvttpd_epi32(q);
}

TF_TAPS_ATTR void DoubleMeansOfPlanesBody(const uint32_t* const* taps, const float* weights, int32_t tapCount,
                                          int32_t n, int32_t stride, const uint32_t* used, const uint8_t* anyWeight,
                                          uint32_t* out, uint8_t* written) {
  const size_t s = static_cast<size_t>(stride);
  int32_t pairs = 0;
  while (pairs < tapCount - 1 - pairs && weights[pairs] == weights[tapCount - 1 - pairs]) ++pairs;
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  for (int32_t x = 0; x < n; x += 8) {
    __m512d t = zero, sb = zero, sg = zero, sr = zero;
    __m256i sa = _mm256_setzero_si256();
    for (int32_t k = 0; k < pairs; ++k) {
      const uint32_t* p = taps[k] + x;
      const uint32_t* q = taps[tapCount - 1 - k] + x;
      const __m512d kw = _mm512_set1_pd(static_cast<double>(weights[k]));
      const __m256i a = _mm256_add_epi32(Load8i(p + 3 * s), Load8i(q + 3 * s));
      sa = _mm256_add_epi32(sa, a);
      t = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(a), t);
      sb = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(_mm256_add_epi32(Load8i(p), Load8i(q))), sb);
      sg = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(_mm256_add_epi32(Load8i(p + s), Load8i(q + s))), sg);
      sr = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(_mm256_add_epi32(Load8i(p + 2 * s), Load8i(q + 2 * s))), sr);
    }
    for (int32_t k = pairs; k < tapCount - pairs; ++k) {
      const uint32_t* p = taps[k] + x;
      const __m512d kw = _mm512_set1_pd(static_cast<double>(weights[k]));
      const __m256i a = Load8i(p + 3 * s);
      sa = _mm256_add_epi32(sa, a);
      t = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(a), t);
      sb = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(Load8i(p)), sb);
      sg = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(Load8i(p + s)), sg);
      sr = _mm512_fmadd_pd(kw, _mm512_cvtepi32_pd(Load8i(p + 2 * s)), sr);
    }
    const int32_t m = n - x < 8 ? n - x : 8;
    const __mmask8 valid = static_cast<__mmask8>(m == 8 ? 0xFF : (1u << m) - 1u);
    const __mmask8 tZero = _mm512_cmp_pd_mask(t, zero, _CMP_EQ_OQ);
    const __m512d divisor = _mm512_mask_blend_pd(tZero, t, one);
    const __m256i u = _mm256_maskz_loadu_epi32(valid, used + x);
    const __m256i any = _mm256_cvtepu8_epi32(_mm_maskz_loadu_epi8(valid, anyWeight + x));
    const __mmask8 has = static_cast<__mmask8>(valid & ~tZero & _mm256_test_epi32_mask(any, any) &
                                               _mm256_test_epi32_mask(sa, sa) & _mm256_test_epi32_mask(u, u));
    // The alpha sa / u: both far below 2^26, so the double quotient truncates to the integer one.
    const __m512d uDoubles = _mm512_mask_blend_pd(has, one, _mm512_cvtepi32_pd(u));
    __m256i alpha = _mm512_cvttpd_epi32(_mm512_div_pd(_mm512_cvtepi32_pd(sa), uDoubles));
    alpha = _mm256_min_epu32(alpha, _mm256_set1_epi32(255));
    const __m256i pixel = _mm256_or_si256(
        _mm256_or_si256(HeldChannel8(sb, divisor), _mm256_slli_epi32(HeldChannel8(sg, divisor), 8)),
        _mm256_or_si256(_mm256_slli_epi32(HeldChannel8(sr, divisor), 16), _mm256_slli_epi32(alpha, 24)));
    _mm256_mask_storeu_epi32(out + x, has, pixel);
    _mm_mask_storeu_epi8(written + x, valid, _mm_and_si128(_mm_movm_epi8(has), _mm_set1_epi8(1)));
  }
}
#pragma GCC diagnostic pop
#else
TF_TAPS_ATTR void DoubleMeansOfPlanesBody(const uint32_t* const* taps, const float* weights, int32_t tapCount,
                                          int32_t n, int32_t stride, const uint32_t* used, const uint8_t* anyWeight,
                                          uint32_t* out, uint8_t* written) {
  const size_t s = static_cast<size_t>(stride);
  int32_t pairs = 0;
  while (pairs < tapCount - 1 - pairs && weights[pairs] == weights[tapCount - 1 - pairs]) ++pairs;
  // Eight pixels a step, as two sets of four sums (the planes hold n + 7 readable values).
  for (int32_t x = 0; x < n; x += 8) {
    DoubleSums4 lo, hi;
    for (int32_t k = 0; k < pairs; ++k) {
      const uint32_t* p = taps[k] + x;
      const uint32_t* q = taps[tapCount - 1 - k] + x;
      const D4 kw = D4{} + static_cast<double>(weights[k]);
      AddPlaneTap(lo, kw, Load4(p) + Load4(q), Load4(p + s) + Load4(q + s), Load4(p + 2 * s) + Load4(q + 2 * s),
                  Load4(p + 3 * s) + Load4(q + 3 * s));
      AddPlaneTap(hi, kw, Load4(p + 4) + Load4(q + 4), Load4(p + s + 4) + Load4(q + s + 4),
                  Load4(p + 2 * s + 4) + Load4(q + 2 * s + 4), Load4(p + 3 * s + 4) + Load4(q + 3 * s + 4));
    }
    for (int32_t k = pairs; k < tapCount - pairs; ++k) {
      const uint32_t* p = taps[k] + x;
      const D4 kw = D4{} + static_cast<double>(weights[k]);
      AddPlaneTap(lo, kw, Load4(p), Load4(p + s), Load4(p + 2 * s), Load4(p + 3 * s));
      AddPlaneTap(hi, kw, Load4(p + 4), Load4(p + s + 4), Load4(p + 2 * s + 4), Load4(p + 3 * s + 4));
    }
    FinishPlaneMeans(lo, x, n, used, anyWeight, out, written);
    if (x + 4 < n) FinishPlaneMeans(hi, x + 4, n, used, anyWeight, out, written);
  }
}

#endif

typedef int32_t I8s __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));

// The channel offset + trunc(a / b) held to 0 .. 255, in double (exact: both are int32 values).
TF_TAPS_ATTR inline void HeldQuotients(const int32_t* a, const int32_t* b, int32_t offset, int32_t* out) {
  for (int32_t h = 0; h < 8; h += 4) {
    I4 va, vb;
    __builtin_memcpy(&va, a + h, sizeof va);
    __builtin_memcpy(&vb, b + h, sizeof vb);
    const D4 q = __builtin_convertvector(va, D4) / __builtin_convertvector(vb, D4);
    D4 t;
    for (int32_t i = 0; i < 4; ++i) t[i] = __builtin_trunc(q[i]);
    D4 v = t + static_cast<double>(offset);
    v = v < 0.0 ? D4{} : v;
    v = v > 255.0 ? D4{} + 255.0 : v;
    const I4 r = __builtin_convertvector(v, I4);
    __builtin_memcpy(out + h, &r, sizeof r);
  }
}

// trunc(a / b) exactly for |a| <= 2^28 and 0 < |b| <= 2^23 where that quotient lies within
// -4094 .. 4094; where it lies beyond, a value beyond -4094 .. 4094 on the same side. The float
// quotient is within 2^-10 of the true one there, and one step on the exact remainder puts it right.
TF_TAPS_ATTR inline void NearQuotients(I8& q, const I8& a, const I8& b) {
  const F8 f = __builtin_convertvector(a, F8) / __builtin_convertvector(b, F8);
  const F8 lo = F8{} - 4096.0f, hi = F8{} + 4096.0f;
  F8 held = f < lo ? lo : f;
  held = held > hi ? hi : held;
  const I8 q0 = __builtin_convertvector(held, I8);
  const I8 r = a - q0 * b;
  const I8 sign = ((a ^ b) >> 31) | 1;
  const I8 tooFar = (r != 0) & ((r ^ a) < 0);
  const I8 absR = r < 0 ? -r : r, absB = b < 0 ? -b : b;
  const I8 tooNear = absR >= absB;
  q = q0 - (tooFar & sign) + (tooNear & sign);
}

// The channel offset + q held to 0 .. 255, for |offset| <= 2048 (a q beyond -4094 .. 4094 then
// gives what the true quotient would).
TF_TAPS_ATTR inline void HeldChannel(I8& v, const I8& q, int32_t offset) {
  v = q + offset;
  v = v < 0 ? I8{} : v;
  v = v > 255 ? I8{} + 255 : v;
}

// Whether the exact small-number path serves a kernel: the sum of the weights' sizes at most 2^12,
// so that no sum wraps and every quotient is one NearQuotients gives exactly, and an offset of at
// most 2048 in size.
TF_TAPS_ATTR inline bool SmallKernel(const int32_t* weights, int32_t tapCount, int32_t offset) {
  int64_t size = 0;
  for (int32_t t = 0; t < tapCount; ++t) size += weights[t] < 0 ? -int64_t{weights[t]} : int64_t{weights[t]};
  return size <= 4096 && offset >= -2048 && offset <= 2048;
}

TF_TAPS_ATTR void ConvolveAlphaBody(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n,
                                    int32_t weightSum, int32_t offset, const uint32_t* centre, uint32_t* out) {
  if (SmallKernel(weights, tapCount, offset)) {
    // Sums of at most 2^28 in size that never wrap: the same quotients in 32-bit lanes.
    for (int32_t x = 0; x < n; x += 8) {
      I8 sb = {}, sg = {}, sr = {}, wa = {};
      for (int32_t t = 0; t < tapCount; ++t) {
        const I8 p = reinterpret_cast<I8>(Load8(taps[t] + x));
        const I8 k = (I8{} + weights[t]) * ((p >> 24) & 0xFF);
        sb += k * (p & 0xFF);
        sg += k * ((p >> 8) & 0xFF);
        sr += k * ((p >> 16) & 0xFF);
        wa += k;
      }
      const I8 ws = I8{} + weightSum;
      const I8 use = (wa != 0) & (ws != 0);
      const I8 c = reinterpret_cast<I8>(Load8(centre + x));
      const I8 one = I8{} + 1;
      const I8 divisor = (wa & use) | (one & ~use), divA = (ws & use) | (one & ~use);
      I8 q, vb, vg, vr, va;
      NearQuotients(q, (sb & use) | ((c & 0xFF) & ~use), divisor);
      HeldChannel(vb, q, offset);
      NearQuotients(q, (sg & use) | (((c >> 8) & 0xFF) & ~use), divisor);
      HeldChannel(vg, q, offset);
      NearQuotients(q, (sr & use) | (((c >> 16) & 0xFF) & ~use), divisor);
      HeldChannel(vr, q, offset);
      NearQuotients(q, (wa & use) | (((c >> 24) & 0xFF) & ~use), divA);
      HeldChannel(va, q, offset);
      const U8 v = reinterpret_cast<U8>(vb | vg << 8 | vr << 16 | va << 24);
      const int32_t m = n - x < 8 ? n - x : 8;
      if (m == 8)
        __builtin_memcpy(out + x, &v, sizeof v);
      else
        for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
    }
    return;
  }
  for (int32_t x = 0; x < n; x += 8) {
    U8 sb = {}, sg = {}, sr = {}, wa = {};
    for (int32_t t = 0; t < tapCount; ++t) {
      const U8 p = Load8(taps[t] + x);
      const U8 k = (U8{} + static_cast<uint32_t>(weights[t])) * (p >> 24);
      sb += k * (p & 0xFFu);
      sg += k * ((p >> 8) & 0xFFu);
      sr += k * ((p >> 16) & 0xFFu);
      wa += k;
    }
    const U8 ws = U8{} + static_cast<uint32_t>(weightSum);
    const U8 use = reinterpret_cast<U8>(wa != 0) & reinterpret_cast<U8>(ws != 0);
    // Where the weights of alpha or the weights add to 0 the centre pixel stands in, offset.
    const U8 c = Load8(centre + x);
    const U8 one = U8{} + 1u;
    const U8 divisor = (wa & use) | (one & ~use);
    const U8 numB = (sb & use) | ((c & 0xFFu) & ~use), numG = (sg & use) | (((c >> 8) & 0xFFu) & ~use);
    const U8 numR = (sr & use) | (((c >> 16) & 0xFFu) & ~use), numA = (wa & use) | ((c >> 24) & ~use);
    const U8 divA = (ws & use) | (one & ~use);
    int32_t nb[8], ng[8], nr[8], na[8], d[8], da[8], qb[8], qg[8], qr[8], qa[8];
    __builtin_memcpy(nb, &numB, 32);
    __builtin_memcpy(ng, &numG, 32);
    __builtin_memcpy(nr, &numR, 32);
    __builtin_memcpy(na, &numA, 32);
    __builtin_memcpy(d, &divisor, 32);
    __builtin_memcpy(da, &divA, 32);
    HeldQuotients(nb, d, offset, qb);
    HeldQuotients(ng, d, offset, qg);
    HeldQuotients(nr, d, offset, qr);
    HeldQuotients(na, da, offset, qa);
    const int32_t m = n - x < 8 ? n - x : 8;
    for (int32_t i = 0; i < m; ++i)
      out[x + i] = static_cast<uint32_t>(qb[i]) | static_cast<uint32_t>(qg[i]) << 8 |
                   static_cast<uint32_t>(qr[i]) << 16 | static_cast<uint32_t>(qa[i]) << 24;
  }
}

TF_TAPS_ATTR void ConvolvePlainBody(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n,
                                    int32_t divisor, int32_t offset, uint32_t* out) {
  if (SmallKernel(weights, tapCount, offset) && divisor >= -(1 << 23) && divisor <= (1 << 23)) {
    const I8 d = I8{} + divisor;
    for (int32_t x = 0; x < n; x += 8) {
      I8 sb = {}, sg = {}, sr = {};
      for (int32_t t = 0; t < tapCount; ++t) {
        const I8 p = reinterpret_cast<I8>(Load8(taps[t] + x));
        const I8 k = I8{} + weights[t];
        sb += k * (p & 0xFF);
        sg += k * ((p >> 8) & 0xFF);
        sr += k * ((p >> 16) & 0xFF);
      }
      I8 q, vb, vg, vr;
      NearQuotients(q, sb, d);
      HeldChannel(vb, q, offset);
      NearQuotients(q, sg, d);
      HeldChannel(vg, q, offset);
      NearQuotients(q, sr, d);
      HeldChannel(vr, q, offset);
      const U8 v = reinterpret_cast<U8>(vb | vg << 8 | vr << 16);
      const int32_t m = n - x < 8 ? n - x : 8;
      if (m == 8)
        __builtin_memcpy(out + x, &v, sizeof v);
      else
        for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
    }
    return;
  }
  int32_t d[8];
  for (int32_t i = 0; i < 8; ++i) d[i] = divisor;
  for (int32_t x = 0; x < n; x += 8) {
    U8 sb = {}, sg = {}, sr = {};
    for (int32_t t = 0; t < tapCount; ++t) {
      const U8 p = Load8(taps[t] + x);
      const U8 k = U8{} + static_cast<uint32_t>(weights[t]);
      sb += k * (p & 0xFFu);
      sg += k * ((p >> 8) & 0xFFu);
      sr += k * ((p >> 16) & 0xFFu);
    }
    int32_t nb[8], ng[8], nr[8], qb[8], qg[8], qr[8];
    __builtin_memcpy(nb, &sb, 32);
    __builtin_memcpy(ng, &sg, 32);
    __builtin_memcpy(nr, &sr, 32);
    HeldQuotients(nb, d, offset, qb);
    HeldQuotients(ng, d, offset, qg);
    HeldQuotients(nr, d, offset, qr);
    const int32_t m = n - x < 8 ? n - x : 8;
    for (int32_t i = 0; i < m; ++i)
      out[x + i] = static_cast<uint32_t>(qb[i]) | static_cast<uint32_t>(qg[i]) << 8 | static_cast<uint32_t>(qr[i]) << 16;
  }
}

// ---- Pair planes: the Gaussian's sums by 16-bit multiply-adds.

// Lane i: the low 16 bits of a times those of b plus the high 16 bits of a times those of b, all
// four taken as signed (the multiply-add of pairs of 16-bit values).
TF_TAPS_ATTR inline I8 MulAddPairs(U8 a, U8 b) {
#if TF_TAPS_WIDE
  return reinterpret_cast<I8>(_mm256_madd_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#elif TF_TAPS_SSE2
  __m128i a0, a1, b0, b1;
  __builtin_memcpy(&a0, &a, 16);
  __builtin_memcpy(&a1, reinterpret_cast<const char*>(&a) + 16, 16);
  __builtin_memcpy(&b0, &b, 16);
  __builtin_memcpy(&b1, reinterpret_cast<const char*>(&b) + 16, 16);
  const __m128i r0 = _mm_madd_epi16(a0, b0), r1 = _mm_madd_epi16(a1, b1);
  I8 r;
  __builtin_memcpy(&r, &r0, 16);
  __builtin_memcpy(reinterpret_cast<char*>(&r) + 16, &r1, 16);
  return r;
#else
  const I8 ia = reinterpret_cast<I8>(a), ib = reinterpret_cast<I8>(b);
  return ((ia << 16) >> 16) * ((ib << 16) >> 16) + (ia >> 16) * (ib >> 16);
#endif
}

TF_TAPS_ATTR void OffsetPlanesBody(const uint32_t* pixels, int32_t n, int32_t* planes, int32_t stride) {
  const size_t s = static_cast<size_t>(stride);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const U8 p = Load8(pixels + x), a = p >> 24;
    const U8 b = a * (p & 0xFFu) - 32768u, g = a * ((p >> 8) & 0xFFu) - 32768u, r = a * ((p >> 16) & 0xFFu) - 32768u;
    __builtin_memcpy(planes + x, &b, sizeof b);
    __builtin_memcpy(planes + s + x, &g, sizeof g);
    __builtin_memcpy(planes + 2 * s + x, &r, sizeof r);
    __builtin_memcpy(planes + 3 * s + x, &a, sizeof a);
  }
  for (; x < n; ++x) {
    const uint32_t p = pixels[x], a = p >> 24;
    planes[x] = static_cast<int32_t>(a * (p & 0xFFu)) - 32768;
    planes[s + x] = static_cast<int32_t>(a * ((p >> 8) & 0xFFu)) - 32768;
    planes[2 * s + x] = static_cast<int32_t>(a * ((p >> 16) & 0xFFu)) - 32768;
    planes[3 * s + x] = static_cast<int32_t>(a);
  }
}

typedef uint16_t H16 __attribute__((vector_size(32)));

// Each 16-bit half of a times the same half of b, the low 16 bits of each product kept.
TF_TAPS_ATTR inline U8 MulHalves(U8 a, U8 b) {
  return reinterpret_cast<U8>(reinterpret_cast<H16>(a) * reinterpret_cast<H16>(b));
}

TF_TAPS_ATTR void PixelPairPlanesBody(const uint32_t* lo, const uint32_t* hi, int32_t n, uint32_t* pairs,
                                      int32_t stride) {
  const size_t s = static_cast<size_t>(stride);
  int32_t x = 0;
  // Both pixels' channels side by side, one in each half, multiplied by both alphas at once: a
  // colour x alpha is at most 65025, so each half holds its product whole, and less 32768 modulo
  // 2^16 is the top bit flipped. Without hi the high halves stay 0.
  const U8 flip = U8{} + (hi != nullptr ? 0x80008000u : 0x00008000u);
  for (; x + 8 <= n; x += 8) {
    const U8 p = Load8(lo + x), q = hi != nullptr ? Load8(hi + x) : U8{};
    const U8 al = p >> 24 | ((q >> 8) & 0xFF0000u);
    const U8 b = MulHalves((p & 0xFFu) | ((q << 16) & 0xFF0000u), al) ^ flip;
    const U8 g = MulHalves(((p >> 8) & 0xFFu) | ((q << 8) & 0xFF0000u), al) ^ flip;
    const U8 r = MulHalves(((p >> 16) & 0xFFu) | (q & 0xFF0000u), al) ^ flip;
    __builtin_memcpy(pairs + x, &b, sizeof b);
    __builtin_memcpy(pairs + s + x, &g, sizeof g);
    __builtin_memcpy(pairs + 2 * s + x, &r, sizeof r);
    __builtin_memcpy(pairs + 3 * s + x, &al, sizeof al);
  }
  for (; x < n; ++x) {
    const uint32_t p = lo[x], a = p >> 24;
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t v = (a * ((p >> (8 * c)) & 0xFFu) - 32768u) & 0xFFFFu;
      if (hi != nullptr) v |= ((hi[x] >> 24) * ((hi[x] >> (8 * c)) & 0xFFu) - 32768u) << 16;
      pairs[c * s + x] = v;
    }
    pairs[3 * s + x] = a | (hi != nullptr ? (hi[x] >> 24) << 16 : 0u);
  }
}

TF_TAPS_ATTR void PairPlanesBody(const int32_t* lo, const int32_t* hi, int32_t loStride, int32_t hiStride, int32_t n,
                                 uint32_t* pairs, int32_t stride) {
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t* a = lo + static_cast<size_t>(c) * static_cast<size_t>(loStride);
    const int32_t* b = hi == nullptr ? nullptr : hi + static_cast<size_t>(c) * static_cast<size_t>(hiStride);
    uint32_t* q = pairs + static_cast<size_t>(c) * static_cast<size_t>(stride);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
      U8 v = Load8(reinterpret_cast<const uint32_t*>(a + x)) & 0xFFFFu;
      if (b != nullptr) v |= Load8(reinterpret_cast<const uint32_t*>(b + x)) << 16;
      __builtin_memcpy(q + x, &v, sizeof v);
    }
    for (; x < n; ++x)
      q[x] = (static_cast<uint32_t>(a[x]) & 0xFFFFu) | (b == nullptr ? 0u : static_cast<uint32_t>(b[x]) << 16);
  }
}

// a / b truncated, exactly, for 0 <= a <= 255 b and 0 < b < 2^23, with up = RaisedReciprocal(b):
// the float product lies between the true quotient and 2^-12 above it (every rounding is within
// 2^-24 and the raised reciprocal leads them), so its whole part is the quotient or one more, and
// the sign of the remainder tells which.
typedef uint8_t B8 __attribute__((vector_size(8)));

TF_TAPS_ATTR inline F8 RaisedReciprocals(U8 b) {
  return (F8{} + 1.0f) / __builtin_convertvector(reinterpret_cast<I8>(b), F8) * kReciprocalRaise;
}

TF_TAPS_ATTR inline U8 QuotientUp(U8 a, U8 b, F8 up) {
  const F8 fa = __builtin_convertvector(reinterpret_cast<I8>(a), F8);
  const I8 q = __builtin_convertvector(fa * up, I8);
  const I8 r = reinterpret_cast<I8>(a) - q * reinterpret_cast<I8>(b);
  return reinterpret_cast<U8>(q + (r >> 31));
}

// a / c truncated, exactly, for 0 <= a <= 255 c and 1 <= c <= 512, with up = RaisedReciprocal(c):
// the product then lies less than 2^-12 above the quotient, closer than 1 / c to the next whole
// number, so no step is needed.
TF_TAPS_ATTR inline U8 SmallQuotientUp(U8 a, F8 up) {
  return reinterpret_cast<U8>(__builtin_convertvector(__builtin_convertvector(reinterpret_cast<I8>(a), F8) * up, I8));
}

// Whether every lane of a equals that of b.
TF_TAPS_ATTR inline bool AllSame(U8 a, U8 b) {
#if TF_TAPS_WIDE
  const __m256i e = reinterpret_cast<__m256i>(a ^ b);
  return _mm256_testz_si256(e, e) != 0;
#elif TF_TAPS_SSE2
  const U8 e = a ^ b;
  __m128i e0, e1;
  __builtin_memcpy(&e0, &e, 16);
  __builtin_memcpy(&e1, reinterpret_cast<const char*>(&e) + 16, 16);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(e0, e1), _mm_setzero_si128())) == 0xFFFF;
#else
  const U8 e = a ^ b;
  uint32_t f = 0;
  for (int32_t i = 0; i < 8; ++i) f |= e[i];
  return f == 0;
#endif
}

// Byte i of the result 1 where lane i of has (0 or all ones) is set, else 0, in memory order.
TF_TAPS_ATTR inline uint64_t FlagBytes(U8 has) {
#if TF_TAPS_WIDE || TF_TAPS_SSE2
#if TF_TAPS_WIDE
  const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(has)));
#else
  __m128i h0, h1;
  __builtin_memcpy(&h0, &has, 16);
  __builtin_memcpy(&h1, reinterpret_cast<const char*>(&has) + 16, 16);
  const uint32_t bits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(h0)) |
                                              _mm_movemask_ps(_mm_castsi128_ps(h1)) << 4);
#endif
  // Bit i to the low bit of byte i (x86 is little-endian).
  return ((bits & 0xFu) * 0x00204081u & 0x01010101u) | static_cast<uint64_t>((bits >> 4) * 0x00204081u & 0x01010101u) << 32;
#else
  const B8 flags = __builtin_convertvector(has & 1u, B8);
  uint64_t v;
  __builtin_memcpy(&v, &flags, sizeof v);
  return v;
#endif
}

// acc plus MulAddPairs(a, b) (wrapping), in one instruction where the processor has it.
TF_TAPS_ATTR inline I8 AddPairProducts(I8 acc, U8 a, U8 b) {
#if TF_TAPS_WIDE == 2
  return reinterpret_cast<I8>(_mm256_dpwssd_epi32(reinterpret_cast<__m256i>(acc), reinterpret_cast<__m256i>(a),
                                                  reinterpret_cast<__m256i>(b)));
#else
  return acc + MulAddPairs(a, b);
#endif
}

// Adds pair plane p's products by the weights k to the four sums; gives its alphas.
TF_TAPS_ATTR inline __attribute__((always_inline)) U8 AddPair(const uint32_t* p, size_t s, U8 k, I8& sb, I8& sg,
                                                               I8& sr, I8& sw) {
  const U8 a = Load8(p + 3 * s);
  sb = AddPairProducts(sb, Load8(p), k);
  sg = AddPairProducts(sg, Load8(p + s), k);
  sr = AddPairProducts(sr, Load8(p + 2 * s), k);
  sw = AddPairProducts(sw, a, k);
  return a;
}

// kPairs > 0: exactly that many pairs, the loop over them unrolled and their weights held; 0: any
// count. Only the last pair's alpha mask is applied (the others take both halves).
template <int32_t kPairs>
TF_TAPS_ATTR void PairMeansOf(const uint32_t* const* pairs, const uint32_t* weights, const uint32_t* alphaMasks,
                              int32_t pairCount, int32_t n, int32_t stride, const float* countRecips,
                              uint32_t fallback, uint32_t* out, uint8_t* written) {
  const int32_t count = kPairs > 0 ? kPairs : pairCount;
  const size_t s = static_cast<size_t>(stride);
  // Every colour value went in less 32768: give back 32768 x the sum of the weights.
  uint32_t bias = 0;
  for (int32_t t = 0; t < count; ++t) bias += 32768u * ((weights[t] & 0xFFFFu) + (weights[t] >> 16));
  const U8 lastMask = U8{} + alphaMasks[count - 1];
  U8 lastDivisor = {};  // no divisor is 0
  F8 lastUp = {};
  // The planes and weights of a fixed count held here, where the writes to out cannot touch them.
  constexpr int32_t kHeld = kPairs > 0 ? kPairs : 1;
  const uint32_t* held[kHeld];
  U8 heldWeights[kHeld];
  if constexpr (kPairs > 0)
    for (int32_t t = 0; t < kPairs; ++t) {
      held[t] = pairs[t];
      heldWeights[t] = U8{} + weights[t];
    }
  for (int32_t x = 0; x < n; x += 8) {
    I8 sb = {}, sg = {}, sr = {}, sw = {};
    U8 sa = {};
    if constexpr (kPairs > 0) {
#pragma GCC unroll 16
      for (int32_t t = 0; t < kPairs - 1; ++t) sa += AddPair(held[t] + x, s, heldWeights[t], sb, sg, sr, sw);
      sa += AddPair(held[kPairs - 1] + x, s, heldWeights[kPairs - 1], sb, sg, sr, sw) & lastMask;
    } else {
      for (int32_t t = 0; t < count - 1; ++t) sa += AddPair(pairs[t] + x, s, U8{} + weights[t], sb, sg, sr, sw);
      sa += AddPair(pairs[count - 1] + x, s, U8{} + weights[count - 1], sb, sg, sr, sw) & lastMask;
    }
    const U8 alphaSum = (sa & 0xFFFFu) + (sa >> 16);
    const U8 b = reinterpret_cast<U8>(sb) + bias, g = reinterpret_cast<U8>(sg) + bias;
    const U8 r = reinterpret_cast<U8>(sr) + bias, w = reinterpret_cast<U8>(sw);
    const U8 has = reinterpret_cast<U8>(w != 0);
    const U8 divisor = w + (~has & 1u);
    // Runs of like pixels (an opaque stretch, an even alpha) give the same divisors again and
    // again: their reciprocals are kept rather than divided anew.
    if (!AllSame(divisor, lastDivisor)) {
      lastDivisor = divisor;
      lastUp = RaisedReciprocals(divisor);
    }
    const F8 up = lastUp;
    F8 rc;
    __builtin_memcpy(&rc, countRecips + x, sizeof rc);
    const U8 pixel = SmallQuotientUp(alphaSum, rc) << 24 | QuotientUp(r, divisor, up) << 16 |
                     QuotientUp(g, divisor, up) << 8 | QuotientUp(b, divisor, up);
    const U8 v = (pixel & has) | ((U8{} + fallback) & ~has);
    const int32_t m = n - x < 8 ? n - x : 8;
    if (m == 8)
      __builtin_memcpy(out + x, &v, sizeof v);
    else
      for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
    if (written != nullptr) {
      const uint64_t flags = FlagBytes(has);
      __builtin_memcpy(written + x, &flags, static_cast<size_t>(m));
    }
  }
}

TF_TAPS_ATTR void PairMeansBody(const uint32_t* const* pairs, const uint32_t* weights, const uint32_t* alphaMasks,
                                int32_t pairCount, int32_t n, int32_t stride, const float* countRecips,
                                uint32_t fallback, uint32_t* out, uint8_t* written) {
  switch (pairCount) {
#define TF_PAIRS_CASE(k) \
  case k:                \
    return PairMeansOf<k>(pairs, weights, alphaMasks, pairCount, n, stride, countRecips, fallback, out, written);
    TF_PAIRS_CASE(1)
    TF_PAIRS_CASE(2)
    TF_PAIRS_CASE(3)
    TF_PAIRS_CASE(4)
    TF_PAIRS_CASE(5)
    TF_PAIRS_CASE(6)
    TF_PAIRS_CASE(7)
    TF_PAIRS_CASE(8)
    TF_PAIRS_CASE(9)
    TF_PAIRS_CASE(10)
#undef TF_PAIRS_CASE
    default:
      return PairMeansOf<0>(pairs, weights, alphaMasks, pairCount, n, stride, countRecips, fallback, out, written);
  }
}

// ---- Opaque means: the Gaussian's sums where every tap is opaque, straight from the pixels.
// Each 128-bit lane takes four pixels: two taps' bytes side by side in 16-bit halves (pixel k's
// channels in vector k), multiplied by the two weights and added in one step; the quotients as
// the exact float products described in WeightedTaps.h, packed back into pixels in the lanes'
// order.

#if TF_TAPS_SSE2
// The compiler's AVX-512 conversions start from an undefined register that it then warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#if TF_TAPS_WIDE == 2
typedef __m512i OV;
constexpr int32_t kOpaqueStep = 16;
TF_TAPS_ATTR inline OV OLoad(const uint32_t* p) { return _mm512_loadu_si512(p); }
TF_TAPS_ATTR inline void OStore(uint32_t* p, OV v) { _mm512_storeu_si512(p, v); }
TF_TAPS_ATTR inline OV OZero() { return _mm512_setzero_si512(); }
TF_TAPS_ATTR inline OV OSet(uint32_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
TF_TAPS_ATTR inline OV OLo8(OV a, OV b) { return _mm512_unpacklo_epi8(a, b); }
TF_TAPS_ATTR inline OV OHi8(OV a, OV b) { return _mm512_unpackhi_epi8(a, b); }
TF_TAPS_ATTR inline OV OAddPairs(OV acc, OV a, OV w) { return _mm512_dpwssd_epi32(acc, a, w); }
TF_TAPS_ATTR inline OV OQuot(OV s, float up) {
  return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(s), _mm512_set1_ps(up)));
}
TF_TAPS_ATTR inline OV OPack(OV q0, OV q1, OV q2, OV q3) {
  return _mm512_packus_epi16(_mm512_packs_epi32(q0, q1), _mm512_packs_epi32(q2, q3));
}
TF_TAPS_ATTR inline OV OAnd(OV a, OV b) { return _mm512_and_si512(a, b); }
TF_TAPS_ATTR inline OV OLo16(OV a, OV b) { return _mm512_unpacklo_epi16(a, b); }
TF_TAPS_ATTR inline OV OHi16(OV a, OV b) { return _mm512_unpackhi_epi16(a, b); }
// The bytes of a and b added as 16-bit values: bytes 0 .. 7 of each lane in lo, 8 .. 15 in hi.
TF_TAPS_ATTR inline void OSumBytes(OV a, OV b, OV& lo, OV& hi) {
  const OV one = _mm512_set1_epi8(1);
  lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), one);
  hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), one);
}
TF_TAPS_ATTR inline OV OOr(OV a, OV b) { return _mm512_or_si512(a, b); }
// The alpha of lane 0 when every lane's alpha is that one, else -1.
TF_TAPS_ATTR inline int32_t OOneAlpha(OV all, OV any) {
  const OV a = _mm512_srli_epi32(all, 24), o = _mm512_srli_epi32(any, 24);
  if (_mm512_cmpeq_epi32_mask(a, o) != 0xFFFF || _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(_mm_cvtsi128_si32(_mm512_castsi512_si128(a)))) != 0xFFFF) return -1;
  return _mm_cvtsi128_si32(_mm512_castsi512_si128(a));
}
#elif TF_TAPS_WIDE == 1
typedef __m256i OV;
constexpr int32_t kOpaqueStep = 8;
TF_TAPS_ATTR inline OV OLoad(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TF_TAPS_ATTR inline void OStore(uint32_t* p, OV v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
TF_TAPS_ATTR inline OV OZero() { return _mm256_setzero_si256(); }
TF_TAPS_ATTR inline OV OSet(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
TF_TAPS_ATTR inline OV OLo8(OV a, OV b) { return _mm256_unpacklo_epi8(a, b); }
TF_TAPS_ATTR inline OV OHi8(OV a, OV b) { return _mm256_unpackhi_epi8(a, b); }
TF_TAPS_ATTR inline OV OAddPairs(OV acc, OV a, OV w) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, w)); }
TF_TAPS_ATTR inline OV OQuot(OV s, float up) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(up)));
}
TF_TAPS_ATTR inline OV OPack(OV q0, OV q1, OV q2, OV q3) {
  return _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
}
TF_TAPS_ATTR inline OV OAnd(OV a, OV b) { return _mm256_and_si256(a, b); }
TF_TAPS_ATTR inline OV OLo16(OV a, OV b) { return _mm256_unpacklo_epi16(a, b); }
TF_TAPS_ATTR inline OV OHi16(OV a, OV b) { return _mm256_unpackhi_epi16(a, b); }
TF_TAPS_ATTR inline void OSumBytes(OV a, OV b, OV& lo, OV& hi) {
  const OV one = _mm256_set1_epi8(1);
  lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), one);
  hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), one);
}
TF_TAPS_ATTR inline OV OOr(OV a, OV b) { return _mm256_or_si256(a, b); }
TF_TAPS_ATTR inline int32_t OOneAlpha(OV all, OV any) {
  const OV a = _mm256_srli_epi32(all, 24), o = _mm256_srli_epi32(any, 24);
  const int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(a));
  const OV e = _mm256_and_si256(_mm256_cmpeq_epi32(a, o), _mm256_cmpeq_epi32(a, _mm256_set1_epi32(first)));
  return _mm256_movemask_epi8(e) == -1 ? first : -1;
}
#else
typedef __m128i OV;
constexpr int32_t kOpaqueStep = 4;
TF_TAPS_ATTR inline OV OLoad(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
TF_TAPS_ATTR inline void OStore(uint32_t* p, OV v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
TF_TAPS_ATTR inline OV OZero() { return _mm_setzero_si128(); }
TF_TAPS_ATTR inline OV OSet(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
TF_TAPS_ATTR inline OV OLo8(OV a, OV b) { return _mm_unpacklo_epi8(a, b); }
TF_TAPS_ATTR inline OV OHi8(OV a, OV b) { return _mm_unpackhi_epi8(a, b); }
TF_TAPS_ATTR inline OV OAddPairs(OV acc, OV a, OV w) { return _mm_add_epi32(acc, _mm_madd_epi16(a, w)); }
TF_TAPS_ATTR inline OV OQuot(OV s, float up) {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(up)));
}
TF_TAPS_ATTR inline OV OPack(OV q0, OV q1, OV q2, OV q3) {
  return _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
}
TF_TAPS_ATTR inline OV OAnd(OV a, OV b) { return _mm_and_si128(a, b); }
TF_TAPS_ATTR inline OV OLo16(OV a, OV b) { return _mm_unpacklo_epi16(a, b); }
TF_TAPS_ATTR inline OV OHi16(OV a, OV b) { return _mm_unpackhi_epi16(a, b); }
TF_TAPS_ATTR inline void OSumBytes(OV a, OV b, OV& lo, OV& hi) {
  const OV z = _mm_setzero_si128();
  lo = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  hi = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
}
TF_TAPS_ATTR inline OV OOr(OV a, OV b) { return _mm_or_si128(a, b); }
TF_TAPS_ATTR inline int32_t OOneAlpha(OV all, OV any) {
  const OV a = _mm_srli_epi32(all, 24), o = _mm_srli_epi32(any, 24);
  const int32_t first = _mm_cvtsi128_si32(a);
  const OV e = _mm_and_si128(_mm_cmpeq_epi32(a, o), _mm_cmpeq_epi32(a, _mm_set1_epi32(first)));
  return _mm_movemask_epi8(e) == 0xFFFF ? first : -1;
}
#endif

// Adds the products of taps a and b (b's weight in the high half of w; b may be a again with a
// weight of 0) to the sums of the four pixels of each lane.
TF_TAPS_ATTR inline __attribute__((always_inline)) void AddOpaquePair(OV a, OV b, OV w, OV& s0, OV& s1, OV& s2,
                                                                     OV& s3) {
  const OV z = OZero();
  const OV lo = OLo8(a, b), hi = OHi8(a, b);
  s0 = OAddPairs(s0, OLo8(lo, z), w);
  s1 = OAddPairs(s1, OHi8(lo, z), w);
  s2 = OAddPairs(s2, OLo8(hi, z), w);
  s3 = OAddPairs(s3, OHi8(hi, z), w);
}

template <int32_t kTaps>
TF_TAPS_ATTR void OpaqueMeansOf(const uint32_t* const* taps, const uint32_t* pairWeights, int32_t tapCount,
                                int32_t n, float up, uint32_t* out) {
  const int32_t count = kTaps > 0 ? kTaps : tapCount;
  constexpr int32_t kHeld = kTaps > 0 ? kTaps : 1;
  const uint32_t* held[kHeld];
  OV heldWeights[(kHeld + 1) / 2];
  if constexpr (kTaps > 0)
    for (int32_t t = 0; t < kTaps; ++t) {
      held[t] = taps[t];
      if (t % 2 == 0) heldWeights[t / 2] = OSet(pairWeights[t / 2]);
    }
  for (int32_t at = 0; at < n; at += kOpaqueStep) {
    {
      OV s0 = OZero(), s1 = OZero(), s2 = OZero(), s3 = OZero();
      if constexpr (kTaps > 0) {
#pragma GCC unroll 16
        for (int32_t t = 0; t + 1 < kTaps; t += 2)
          AddOpaquePair(OLoad(held[t] + at), OLoad(held[t + 1] + at), heldWeights[t / 2], s0, s1, s2, s3);
        if constexpr (kTaps % 2 != 0) {
          const OV a = OLoad(held[kTaps - 1] + at);
          AddOpaquePair(a, a, heldWeights[kTaps / 2], s0, s1, s2, s3);
        }
      } else {
        int32_t t = 0;
        for (; t + 1 < count; t += 2)
          AddOpaquePair(OLoad(taps[t] + at), OLoad(taps[t + 1] + at), OSet(pairWeights[t / 2]), s0, s1, s2, s3);
        if (t < count) {
          const OV a = OLoad(taps[t] + at);
          AddOpaquePair(a, a, OSet(pairWeights[t / 2]), s0, s1, s2, s3);
        }
      }
      OStore(out + at, OPack(OQuot(s0, up), OQuot(s1, up), OQuot(s2, up), OQuot(s3, up)));
    }
  }
}

// Adds the products of two 16-bit sums (a's and b's bytes 0 .. 7 of each lane in aLo and bLo,
// 8 .. 15 in aHi and bHi) by the weights in the two halves of w to the four pixels' sums.
TF_TAPS_ATTR inline __attribute__((always_inline)) void AddOpaqueSums(OV aLo, OV aHi, OV bLo, OV bHi, OV w, OV& s0,
                                                                     OV& s1, OV& s2, OV& s3) {
  s0 = OAddPairs(s0, OLo16(aLo, bLo), w);
  s1 = OAddPairs(s1, OHi16(aLo, bLo), w);
  s2 = OAddPairs(s2, OLo16(aHi, bHi), w);
  s3 = OAddPairs(s3, OHi16(aHi, bHi), w);
}

// Taps 0 .. 2 kHalf whose weights mirror about the centre tap kHalf: the two taps of each weight
// are added first (as 16-bit values, at most 510), and the sums go in pairs as the taps do in
// OpaqueMeansOf: the same whole sums.
template <int32_t kHalf>
TF_TAPS_ATTR void MirroredOpaqueMeansOf(const uint32_t* const* taps, const uint32_t* weights, int32_t n, float up,
                                        uint32_t* out) {
  // Sum i: the centre tap for i = 0, else taps kHalf - i and kHalf + i; weight i the centre's or
  // theirs. Sums 2 j and 2 j + 1 pair (the last alone, with a weight of 0 for the missing one).
  constexpr int32_t kSums = kHalf + 1, kPairs = (kSums + 1) / 2;
  const uint32_t* lo[kSums];
  const uint32_t* hi[kSums];
  OV w[kPairs];
  for (int32_t i = 0; i < kSums; ++i) {
    lo[i] = taps[kHalf - i];
    hi[i] = taps[kHalf + i];
  }
  for (int32_t j = 0; j < kPairs; ++j)
    w[j] = OSet(weights[kHalf - 2 * j] | (2 * j + 1 < kSums ? weights[kHalf - 2 * j - 1] << 16 : 0u));
  const OV z = OZero();
  for (int32_t at = 0; at < n; at += kOpaqueStep) {
    OV s0 = OZero(), s1 = OZero(), s2 = OZero(), s3 = OZero();
    OV sumLo[kSums + 1], sumHi[kSums + 1];
    {
      const OV c = OLoad(lo[0] + at);
      sumLo[0] = OLo8(c, z);
      sumHi[0] = OHi8(c, z);
    }
#pragma GCC unroll 16
    for (int32_t i = 1; i < kSums; ++i) OSumBytes(OLoad(lo[i] + at), OLoad(hi[i] + at), sumLo[i], sumHi[i]);
    sumLo[kSums] = z;
    sumHi[kSums] = z;
#pragma GCC unroll 16
    for (int32_t j = 0; j < kPairs; ++j)
      AddOpaqueSums(sumLo[2 * j], sumHi[2 * j], sumLo[2 * j + 1], sumHi[2 * j + 1], w[j], s0, s1, s2, s3);
    OStore(out + at, OPack(OQuot(s0, up), OQuot(s1, up), OQuot(s2, up), OQuot(s3, up)));
  }
}

// Whether the tapCount weights (in pairs) mirror about the centre tap; their weights into w.
TF_TAPS_ATTR inline bool MirroredWeights(const uint32_t* pairWeights, int32_t tapCount, uint32_t* w) {
  if (tapCount % 2 == 0) return false;
  for (int32_t t = 0; t < tapCount; ++t) w[t] = (pairWeights[t / 2] >> (16 * (t % 2))) & 0xFFFFu;
  for (int32_t t = 0; t < tapCount / 2; ++t)
    if (w[t] != w[tapCount - 1 - t]) return false;
  return true;
}

TF_TAPS_ATTR void OpaqueMeansBody(const uint32_t* const* taps, const uint32_t* pairWeights, int32_t tapCount,
                                  int32_t n, float up, uint32_t* out) {
  uint32_t w[32];
  if (tapCount <= 31 && MirroredWeights(pairWeights, tapCount, w)) {
    switch (tapCount / 2) {
#define TF_MIRRORED_CASE(k) \
  case k:                   \
    return MirroredOpaqueMeansOf<k>(taps, w, n, up, out);
      TF_MIRRORED_CASE(1)
      TF_MIRRORED_CASE(2)
      TF_MIRRORED_CASE(3)
      TF_MIRRORED_CASE(4)
      TF_MIRRORED_CASE(5)
      TF_MIRRORED_CASE(6)
      TF_MIRRORED_CASE(7)
      TF_MIRRORED_CASE(8)
      TF_MIRRORED_CASE(9)
      TF_MIRRORED_CASE(10)
      TF_MIRRORED_CASE(11)
      TF_MIRRORED_CASE(12)
      TF_MIRRORED_CASE(13)
      TF_MIRRORED_CASE(14)
      TF_MIRRORED_CASE(15)
#undef TF_MIRRORED_CASE
      default:
        break;
    }
  }
  switch (tapCount) {
#define TF_OPAQUE_CASE(k) \
  case k:                 \
    return OpaqueMeansOf<k>(taps, pairWeights, tapCount, n, up, out);
    TF_OPAQUE_CASE(1)
    TF_OPAQUE_CASE(3)
    TF_OPAQUE_CASE(5)
    TF_OPAQUE_CASE(7)
    TF_OPAQUE_CASE(9)
    TF_OPAQUE_CASE(11)
    TF_OPAQUE_CASE(13)
    TF_OPAQUE_CASE(15)
    TF_OPAQUE_CASE(17)
    TF_OPAQUE_CASE(19)
#undef TF_OPAQUE_CASE
    default:
      return OpaqueMeansOf<0>(taps, pairWeights, tapCount, n, up, out);
  }
}

TF_TAPS_ATTR int32_t CommonAlphaBody(const uint32_t* pixels, int32_t n) {
  if (n <= 0) return -1;
  int32_t x = 0;
  // The and and the or of every pixel: their alphas are equal where all the alphas are.
  OV all = OSet(0xFFFFFFFFu), any = OZero();
  const int32_t alpha = static_cast<int32_t>(pixels[0] >> 24);
  for (; x + kOpaqueStep <= n; x += kOpaqueStep) {
    const OV p = OLoad(pixels + x);
    all = OAnd(all, p);
    any = OOr(any, p);
    // A row of many alphas is told from its first vectors.
    if ((x & (31 * kOpaqueStep)) == 0 && OOneAlpha(all, any) != alpha) return -1;
  }
  if (x > 0 && OOneAlpha(all, any) != alpha) return -1;
  for (; x < n; ++x)
    if (static_cast<int32_t>(pixels[x] >> 24) != alpha) return -1;
  return alpha;
}
#pragma GCC diagnostic pop
#else
TF_TAPS_ATTR void OpaqueMeansBody(const uint32_t* const* taps, const uint32_t* pairWeights, int32_t tapCount,
                                  int32_t n, float up, uint32_t* out) {
  for (int32_t x = 0; x < n; ++x) {
    uint32_t v = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
      uint32_t s = 0;
      for (int32_t t = 0; t < tapCount; ++t) {
        const uint32_t w = (pairWeights[t / 2] >> (16 * (t % 2))) & 0xFFFFu;
        s += w * ((taps[t][x] >> shift) & 0xFFu);
      }
      v |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(s)) * up)) << shift;
    }
    out[x] = v;
  }
}

TF_TAPS_ATTR int32_t CommonAlphaBody(const uint32_t* pixels, int32_t n) {
  if (n <= 0) return -1;
  const uint32_t alpha = pixels[0] >> 24;
  for (int32_t x = 1; x < n; ++x)
    if (pixels[x] >> 24 != alpha) return -1;
  return static_cast<int32_t>(alpha);
}
#endif

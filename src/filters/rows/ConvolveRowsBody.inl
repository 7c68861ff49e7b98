// The bodies of the Single convolution rows, built once for the baseline and once for AVX2
// (TF_CONV_ATTR): eight lanes, the same exact operations either way.

typedef uint32_t CU8 __attribute__((vector_size(32)));
typedef int32_t CI8 __attribute__((vector_size(32)));
typedef float CF8 __attribute__((vector_size(32)));

TF_CONV_ATTR inline void CLoadF(CF8& v, const float* p) { __builtin_memcpy(&v, p, sizeof v); }
TF_CONV_ATTR inline void CLoadU(CU8& v, const uint32_t* p) { __builtin_memcpy(&v, p, sizeof v); }

// Wide vectors by reference: by value they would change the baseline build's calling convention.
TF_CONV_ATTR inline void CChannel(CF8& out, const CU8& p, uint32_t shift) {
  out = __builtin_convertvector(reinterpret_cast<CI8>((p >> shift) & 0xFFu), CF8);
}

TF_CONV_ATTR void AlphaPlanesBody(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    CU8 p;
    CLoadU(p, pixels + x);
    CF8 a, b, g, r;
    CChannel(a, p, 24);
    CChannel(b, p, 0);
    CChannel(g, p, 8);
    CChannel(r, p, 16);
    b *= a;
    g *= a;
    r *= a;
    __builtin_memcpy(planes + x, &b, sizeof b);
    __builtin_memcpy(planes + stride + x, &g, sizeof g);
    __builtin_memcpy(planes + 2 * stride + x, &r, sizeof r);
    __builtin_memcpy(planes + 3 * stride + x, &a, sizeof a);
  }
  for (; x < n; ++x) {
    const uint32_t p = pixels[x];
    const float a = static_cast<float>(p >> 24);
    planes[x] = static_cast<float>(p & 0xFFu) * a;
    planes[stride + x] = static_cast<float>((p >> 8) & 0xFFu) * a;
    planes[2 * stride + x] = static_cast<float>((p >> 16) & 0xFFu) * a;
    planes[3 * stride + x] = a;
  }
}

TF_CONV_ATTR void PlainPlanesBody(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    CU8 p;
    CLoadU(p, pixels + x);
    CF8 b, g, r;
    CChannel(b, p, 0);
    CChannel(g, p, 8);
    CChannel(r, p, 16);
    __builtin_memcpy(planes + x, &b, sizeof b);
    __builtin_memcpy(planes + stride + x, &g, sizeof g);
    __builtin_memcpy(planes + 2 * stride + x, &r, sizeof r);
  }
  for (; x < n; ++x) {
    const uint32_t p = pixels[x];
    planes[x] = static_cast<float>(p & 0xFFu);
    planes[stride + x] = static_cast<float>((p >> 8) & 0xFFu);
    planes[2 * stride + x] = static_cast<float>((p >> 16) & 0xFFu);
  }
}

// offset + trunc(q) held to 0 .. 255 (|q| below 2^24, |offset| at most 2048).
TF_CONV_ATTR inline void CHeld(CI8& v, const CF8& q, int32_t offset) {
  v = __builtin_convertvector(q, CI8) + offset;
  v = v < 0 ? CI8{} : v;
  v = v > 255 ? CI8{} + 255 : v;
}

TF_CONV_ATTR inline void CStore(uint32_t* out, int32_t x, int32_t n, const CU8& v) {
  const int32_t m = n - x < 8 ? n - x : 8;
  if (m == 8)
    __builtin_memcpy(out + x, &v, sizeof v);
  else
    for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
}

// The values of eight pixels at x from their sums (sb, sg, sr of weight x channel x alpha, wa of
// weight x alpha) as AlphaRow gives them.
TF_CONV_ATTR inline void CAlphaValues(const CF8& sb, const CF8& sg, const CF8& sr, const CF8& wa, const CF8& ws,
                                      int32_t offset, const uint32_t* centre, int32_t x, int32_t n,
                                      uint32_t* out) {
  const CI8 use = (wa != 0.0f) & (ws != 0.0f);
  CU8 c;
  CLoadU(c, centre + x);
  const CF8 one = CF8{} + 1.0f;
  const CF8 d = use ? wa : one, da = use ? ws : one;
  CF8 cb, cg, cr, ca;
  CChannel(cb, c, 0);
  CChannel(cg, c, 8);
  CChannel(cr, c, 16);
  CChannel(ca, c, 24);
  const CF8 nb = use ? sb : cb, ng = use ? sg : cg, nr = use ? sr : cr, na = use ? wa : ca;
  CI8 vb, vg, vr, va;
  CHeld(vb, nb / d, offset);
  CHeld(vg, ng / d, offset);
  CHeld(vr, nr / d, offset);
  CHeld(va, na / da, offset);
  const CI8 v = vb | vg << 8 | vr << 16 | va << 24;
  CStore(out, x, n, reinterpret_cast<CU8>(v));
}

// The premultiplied planes of eight pixels at p: B x A, G x A, R x A, A.
TF_CONV_ATTR inline void CPremultiplied(CF8 v[4], const uint32_t* p) {
  CU8 q;
  CLoadU(q, p);
  CChannel(v[3], q, 24);
  CChannel(v[0], q, 0);
  CChannel(v[1], q, 8);
  CChannel(v[2], q, 16);
  v[0] *= v[3];
  v[1] *= v[3];
  v[2] *= v[3];
}

// The kernel 1 2 1 / 2 2 2 / 1 2 1 as column sums: with T, M, B a column's premultiplied values
// above, at and below the row, V = T + 2M + B and U = T + M + B, a pixel's sum is
// V[x - 1] + 2 U[x] + V[x + 1]. Every value is a whole number below 2^24, so the sums are the
// tap-by-tap sums exactly. Done over chunks of the row so that the column sums stay in the
// first-level cache.
TF_CONV_ATTR void BlurMoreAlphaRowBody(const uint32_t* const rows[3], int32_t n, int32_t offset,
                                       const uint32_t* centre, uint32_t* out, float* scratch) {
  constexpr int32_t kChunk = kBlurMoreChunk;
  constexpr size_t kPlane = kChunk + 16;
  float* V = scratch;
  float* U = scratch + 4 * kPlane;
  const CF8 ws = CF8{} + 14.0f;
  for (int32_t x0 = 0; x0 < n; x0 += kChunk) {
    const int32_t m = n - x0 < kChunk ? n - x0 : kChunk;
    // Column sums of window columns x0 .. x0 + m + 1 (and up to seven more, read but unused).
    for (int32_t i = 0; i < m + 2; i += 8) {
      CF8 t[4], c[4], b[4];
      CPremultiplied(t, rows[0] + x0 + i);
      CPremultiplied(c, rows[1] + x0 + i);
      CPremultiplied(b, rows[2] + x0 + i);
      for (int32_t k = 0; k < 4; ++k) {
        const CF8 u = t[k] + b[k] + c[k];
        const CF8 v = u + c[k];
        __builtin_memcpy(V + k * kPlane + i, &v, sizeof v);
        __builtin_memcpy(U + k * kPlane + i, &u, sizeof u);
      }
    }
    for (int32_t i = 0; i < m; i += 8) {
      CF8 s[4];
      for (int32_t k = 0; k < 4; ++k) {
        CF8 l, u, r;
        CLoadF(l, V + k * kPlane + i);
        CLoadF(u, U + k * kPlane + i + 1);
        CLoadF(r, V + k * kPlane + i + 2);
        s[k] = l + r + (u + u);
      }
      CAlphaValues(s[0], s[1], s[2], s[3], ws, offset, centre + x0, i, m, out + x0);
    }
  }
}

TF_CONV_ATTR void AlphaRowBody(const float* const* taps, const float* weights, int32_t tapCount, int32_t n,
                               size_t stride, int32_t weightSum, int32_t offset, const uint32_t* centre,
                               uint32_t* out) {
  const CF8 ws = CF8{} + static_cast<float>(weightSum);
  for (int32_t x = 0; x < n; x += 8) {
    CF8 sb = {}, sg = {}, sr = {}, wa = {};
    for (int32_t t = 0; t < tapCount; ++t) {
      const float* p = taps[t] + x;
      const float w = weights[t];
      CF8 b, g, r, a;
      CLoadF(b, p);
      CLoadF(g, p + stride);
      CLoadF(r, p + 2 * stride);
      CLoadF(a, p + 3 * stride);
      sb += b * w;
      sg += g * w;
      sr += r * w;
      wa += a * w;
    }
    CAlphaValues(sb, sg, sr, wa, ws, offset, centre, x, n, out);
  }
}

TF_CONV_ATTR void PlainRowBody(const float* const* taps, const float* weights, int32_t tapCount, int32_t n,
                               size_t stride, int32_t divisor, int32_t offset, uint32_t* out) {
  const CF8 d = CF8{} + static_cast<float>(divisor);
  for (int32_t x = 0; x < n; x += 8) {
    CF8 sb = {}, sg = {}, sr = {};
    for (int32_t t = 0; t < tapCount; ++t) {
      const float* p = taps[t] + x;
      const float w = weights[t];
      CF8 b, g, r;
      CLoadF(b, p);
      CLoadF(g, p + stride);
      CLoadF(r, p + 2 * stride);
      sb += b * w;
      sg += g * w;
      sr += r * w;
    }
    CI8 vb, vg, vr;
    CHeld(vb, sb / d, offset);
    CHeld(vg, sg / d, offset);
    CHeld(vr, sr / d, offset);
    const CI8 v = vb | vg << 8 | vr << 16;
    CStore(out, x, n, reinterpret_cast<CU8>(v));
  }
}

// The double bodies take TF_CONV_DOUBLE_LANES lanes (four, or eight in the AVX-512 build), the
// same operations per lane whatever their number, and the same in the tail.
constexpr int32_t kDoubleLanes = TF_CONV_DOUBLE_LANES;
typedef uint32_t CU4 __attribute__((vector_size(4 * kDoubleLanes)));
typedef int32_t CI4 __attribute__((vector_size(4 * kDoubleLanes)));
typedef double CD4 __attribute__((vector_size(8 * kDoubleLanes)));

// The bytes of p at shift as doubles.
TF_CONV_ATTR inline void CDoubles(CD4& out, const CU4& p, uint32_t shift) {
  const CU4 bytes = (p >> shift) & 0xFFu;
#if defined(TF_CONV_WIDE)
  __m256i b;
  __builtin_memcpy(&b, &bytes, sizeof b);
  const __m512d d = _mm512_cvtepi32_pd(b);
  __builtin_memcpy(&out, &d, sizeof out);
#else
  out = __builtin_convertvector(reinterpret_cast<CI4>(bytes), CD4);
#endif
}

// sum held to 0 .. 255 and truncated (where the wide build's maximum gives +0 for -0, both give 0).
TF_CONV_ATTR inline void CHeldDoubles(CU4& out, const CD4& sum) {
#if defined(TF_CONV_WIDE)
  __m512d s;
  __builtin_memcpy(&s, &sum, sizeof s);
  s = _mm512_min_pd(_mm512_max_pd(s, _mm512_setzero_pd()), _mm512_set1_pd(255.0));
  const __m256i t = _mm512_cvttpd_epi32(s);
  __builtin_memcpy(&out, &t, sizeof out);
#else
  CD4 h = sum < 0.0 ? CD4{} : sum;
  h = h > 255.0 ? CD4{} + 255.0 : h;
  out = reinterpret_cast<CU4>(__builtin_convertvector(h, CI4));
#endif
}

TF_CONV_ATTR void Doubles3x3Body(const uint32_t* const rows[3], const double kernel[9], int32_t n, uint32_t* out) {
  // The taps of weight 0 add +0 to a sum that is never -0 (it starts at +0, and x + -x is +0),
  // which leaves it as it is: they are left out.
  int32_t places[9], count = 0;
  for (int32_t k = 0; k < 9; ++k)
    if (kernel[k] != 0.0) places[count++] = k;
  int32_t x = 0;
  for (; x + kDoubleLanes <= n; x += kDoubleLanes) {
    CU4 p[9];
    for (int32_t t = 0; t < count; ++t) {
      const int32_t k = places[t];
      __builtin_memcpy(&p[t], rows[k / 3] + x + k % 3, sizeof(CU4));
    }
    CU4 v = {};
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      CD4 sum = {};
      for (int32_t t = 0; t < count; ++t)
        sum += (CD4{} + kernel[places[t]]) * __builtin_convertvector(reinterpret_cast<CI4>((p[t] >> shift) & 0xFFu), CD4);
      sum = sum < 0.0 ? CD4{} : sum;
      sum = sum > 255.0 ? CD4{} + 255.0 : sum;
      v |= reinterpret_cast<CU4>(__builtin_convertvector(sum, CI4)) << shift;
    }
    __builtin_memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint32_t v = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      double sum = 0;
      for (int32_t t = 0; t < count; ++t) {
        const int32_t k = places[t];
        sum += kernel[k] * static_cast<double>((rows[k / 3][x + k % 3] >> shift) & 0xFFu);
      }
      const double c = sum < 0 ? 0 : sum > 255 ? 255 : sum;
      v |= static_cast<uint32_t>(c) << shift;
    }
    out[x] = v;
  }
}

// w x each of B, G, R of n pixels as doubles, plane c at planes + c x stride.
TF_CONV_ATTR void ScaledDoublePlanesBody(const uint32_t* pixels, int32_t n, double w, double* planes,
                                         size_t stride) {
  int32_t x = 0;
  const CD4 wv = CD4{} + w;
  for (; x + kDoubleLanes <= n; x += kDoubleLanes) {
    CU4 p;
    __builtin_memcpy(&p, pixels + x, sizeof p);
    for (uint32_t c = 0; c < 3; ++c) {
      CD4 v;
      CDoubles(v, p, 8 * c);
      v = wv * v;
      __builtin_memcpy(planes + c * stride + x, &v, sizeof v);
    }
  }
  for (; x < n; ++x)
    for (uint32_t c = 0; c < 3; ++c)
      planes[c * stride + x] = w * static_cast<double>((pixels[x] >> (8 * c)) & 0xFFu);
}

// Each colour of out[x] from the products of the cross's taps in the kernel's order: above[x],
// row[x - 1], weight x centre[x]'s channel, row[x + 1], below[x] (above and below at the pixel's
// column, row one before it), held to 0 .. 255 and truncated; alpha 0.
TF_CONV_ATTR void CrossSumsBody(const double* above, const double* row, const uint32_t* centre, double weight,
                                const double* below, size_t stride, int32_t n, uint32_t* out) {
  const CD4 wv = CD4{} + weight;
  int32_t x = 0;
  for (; x + kDoubleLanes <= n; x += kDoubleLanes) {
    CU4 v = {}, p;
    __builtin_memcpy(&p, centre + x, sizeof p);
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t o = c * stride + static_cast<size_t>(x);
      CD4 a, l, r, b;
      __builtin_memcpy(&a, above + o, sizeof a);
      __builtin_memcpy(&l, row + o, sizeof l);
      CD4 m;
      CDoubles(m, p, 8 * c);
      m = wv * m;
      __builtin_memcpy(&r, row + o + 2, sizeof r);
      __builtin_memcpy(&b, below + o, sizeof b);
      CD4 sum = CD4{} + a;
      sum += l;
      sum += m;
      sum += r;
      sum += b;
      CU4 held;
      CHeldDoubles(held, sum);
      v |= held << (8 * c);
    }
    __builtin_memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint32_t v = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t o = c * stride + static_cast<size_t>(x);
      double sum = 0;
      sum += above[o];
      sum += row[o];
      sum += weight * static_cast<double>((centre[x] >> (8 * c)) & 0xFFu);
      sum += row[o + 2];
      sum += below[o];
      const double h = sum < 0 ? 0 : sum > 255 ? 255 : sum;
      v |= static_cast<uint32_t>(h) << (8 * c);
    }
    out[x] = v;
  }
}

// CrossSingles eight pixels a step: each colour's four arm channels added as whole numbers, then
// arm x that sum + centre x the centre's channel in Singles (exact, see CrossSinglesExact),
// truncated and held to 0 .. 255; alpha 0.
TF_CONV_ATTR void CrossSinglesBody(const uint32_t* const rows[3], float arm, float centre, int32_t n, uint32_t* out) {
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    CU8 a, l, c, r, b;
    CLoadU(a, rows[0] + x + 1);
    CLoadU(l, rows[1] + x);
    CLoadU(c, rows[1] + x + 1);
    CLoadU(r, rows[1] + x + 2);
    CLoadU(b, rows[2] + x + 1);
    CU8 v = {};
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      const CU8 arms = ((a >> shift) & 0xFFu) + ((l >> shift) & 0xFFu) + ((r >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
      CF8 mid;
      CChannel(mid, c, shift);
      const CF8 f = __builtin_convertvector(reinterpret_cast<CI8>(arms), CF8) * arm + mid * centre;
      CI8 q = __builtin_convertvector(f, CI8);
      q = q < 0 ? CI8{} : q;
      q = q > 255 ? CI8{} + 255 : q;
      v |= reinterpret_cast<CU8>(q) << shift;
    }
    __builtin_memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint32_t v = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      const uint32_t arms = ((rows[0][x + 1] >> shift) & 0xFFu) + ((rows[1][x] >> shift) & 0xFFu) +
                            ((rows[1][x + 2] >> shift) & 0xFFu) + ((rows[2][x + 1] >> shift) & 0xFFu);
      const float f = static_cast<float>(arms) * arm + static_cast<float>((rows[1][x + 1] >> shift) & 0xFFu) * centre;
      const int32_t q = static_cast<int32_t>(f);
      v |= static_cast<uint32_t>(q < 0 ? 0 : q > 255 ? 255 : q) << shift;
    }
    out[x] = v;
  }
}

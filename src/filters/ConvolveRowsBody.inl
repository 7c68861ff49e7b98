// The bodies of the Single convolution rows, built once for the baseline and once for AVX2
// (TF_CONV_ATTR): eight lanes, the same exact operations either way.

typedef uint32_t CU8 __attribute__((vector_size(32)));
typedef int32_t CI8 __attribute__((vector_size(32)));
typedef float CF8 __attribute__((vector_size(32)));

TF_CONV_ATTR inline void CLoadF(CF8& v, const float* p) { __builtin_memcpy(&v, p, sizeof v); }
TF_CONV_ATTR inline void CLoadU(CU8& v, const uint32_t* p) { __builtin_memcpy(&v, p, sizeof v); }

TF_CONV_ATTR inline CF8 CChannel(const CU8& p, uint32_t shift) {
  return __builtin_convertvector(reinterpret_cast<CI8>((p >> shift) & 0xFFu), CF8);
}

TF_CONV_ATTR void AlphaPlanesBody(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    CU8 p;
    CLoadU(p, pixels + x);
    const CF8 a = CChannel(p, 24);
    const CF8 b = CChannel(p, 0) * a, g = CChannel(p, 8) * a, r = CChannel(p, 16) * a;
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
    const CF8 b = CChannel(p, 0), g = CChannel(p, 8), r = CChannel(p, 16);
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
TF_CONV_ATTR inline CI8 CHeld(const CF8& q, int32_t offset) {
  CI8 v = __builtin_convertvector(q, CI8) + offset;
  v = v < 0 ? CI8{} : v;
  return v > 255 ? CI8{} + 255 : v;
}

TF_CONV_ATTR inline void CStore(uint32_t* out, int32_t x, int32_t n, const CU8& v) {
  const int32_t m = n - x < 8 ? n - x : 8;
  if (m == 8)
    __builtin_memcpy(out + x, &v, sizeof v);
  else
    for (int32_t i = 0; i < m; ++i) out[x + i] = v[i];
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
    const CI8 use = (wa != 0.0f) & (ws != 0.0f);
    CU8 c;
    CLoadU(c, centre + x);
    const CF8 one = CF8{} + 1.0f;
    const CF8 d = use ? wa : one, da = use ? ws : one;
    const CF8 nb = use ? sb : CChannel(c, 0), ng = use ? sg : CChannel(c, 8), nr = use ? sr : CChannel(c, 16);
    const CF8 na = use ? wa : CChannel(c, 24);
    const CI8 v = CHeld(nb / d, offset) | CHeld(ng / d, offset) << 8 | CHeld(nr / d, offset) << 16 |
                  CHeld(na / da, offset) << 24;
    CStore(out, x, n, reinterpret_cast<CU8>(v));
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
    const CI8 v = CHeld(sb / d, offset) | CHeld(sg / d, offset) << 8 | CHeld(sr / d, offset) << 16;
    CStore(out, x, n, reinterpret_cast<CU8>(v));
  }
}

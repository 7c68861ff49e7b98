// The body of EmbossRow, built once for the baseline and once for AVX2 (TF_EMBOSS_ATTR). The
// same Single operations per lane in both (no fused multiply-add), and the same in the tail.

typedef uint32_t EU8 __attribute__((vector_size(32)));
typedef int32_t EI8 __attribute__((vector_size(32)));
typedef float EF8 __attribute__((vector_size(32)));

TF_EMBOSS_ATTR inline void EmbossLoad(EU8& v, const uint32_t* p) { __builtin_memcpy(&v, p, sizeof v); }

// The sample's byte of one channel: the area scaler's sum, guarded, held and truncated.
TF_EMBOSS_ATTR inline void EmbossSample(EI8& out, const EU8& p00, const EU8& p01, const EU8& p10, const EU8& p11,
                                        uint32_t shift, const SSampleWeights& w) {
  const EF8 c00 = __builtin_convertvector(reinterpret_cast<EI8>((p00 >> shift) & 0xFFu), EF8);
  const EF8 c01 = __builtin_convertvector(reinterpret_cast<EI8>((p01 >> shift) & 0xFFu), EF8);
  const EF8 c10 = __builtin_convertvector(reinterpret_cast<EI8>((p10 >> shift) & 0xFFu), EF8);
  const EF8 c11 = __builtin_convertvector(reinterpret_cast<EI8>((p11 >> shift) & 0xFFu), EF8);
  const EF8 upper = c00 * w.lead + c01 * w.trail;
  const EF8 lower = c10 * w.lead + c11 * w.trail;
  EF8 v = upper * w.top + lower * w.bottom;
  v = v + 0.01f;
  v = v < 0.0f ? EF8{} : v;
  v = v > 255.0f ? EF8{} + 255.0f : v;
  out = __builtin_convertvector(v, EI8);
}

TF_EMBOSS_ATTR inline float EmbossSampleOne(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t shift,
                                            const SSampleWeights& w) {
  const float upper = static_cast<float>((p00 >> shift) & 0xFFu) * w.lead +
                      static_cast<float>((p01 >> shift) & 0xFFu) * w.trail;
  const float lower = static_cast<float>((p10 >> shift) & 0xFFu) * w.lead +
                      static_cast<float>((p11 >> shift) & 0xFFu) * w.trail;
  float v = upper * w.top + lower * w.bottom;
  v = v + 0.01f;
  v = v < 0.0f ? 0.0f : v;
  v = v > 255.0f ? 255.0f : v;
  return static_cast<float>(static_cast<int32_t>(v));
}

TF_EMBOSS_ATTR void EmbossRowBody(const uint32_t* a0, const uint32_t* b0, const SSampleWeights& w0, const uint32_t* a1,
                                  const uint32_t* b1, const SSampleWeights& w1, float k, int32_t n, uint32_t* out) {
  int32_t x = 0;
  // Eight at a time while the right-hand neighbours (i + 1) stay inside the rows.
  for (; x + 8 <= n; x += 8) {
    EU8 p00, p01, p10, p11, q00, q01, q10, q11;
    EmbossLoad(p00, a0 + x);
    EmbossLoad(p01, a0 + x + 1);
    EmbossLoad(p10, b0 + x);
    EmbossLoad(p11, b0 + x + 1);
    EmbossLoad(q00, a1 + x);
    EmbossLoad(q01, a1 + x + 1);
    EmbossLoad(q10, b1 + x);
    EmbossLoad(q11, b1 + x + 1);
    EU8 v = {};
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      EI8 s0, s1;
      EmbossSample(s0, p00, p01, p10, p11, shift, w0);
      EmbossSample(s1, q00, q01, q10, q11, shift, w1);
      EF8 f = __builtin_convertvector(s0 - s1, EF8) * k + 127.5f;
      f = f < 0.0f ? EF8{} : f;
      f = f > 255.0f ? EF8{} + 255.0f : f;
      v |= reinterpret_cast<EU8>(__builtin_convertvector(f, EI8)) << shift;
    }
    __builtin_memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint32_t v = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      const float s0 = EmbossSampleOne(a0[x], a0[x + 1], b0[x], b0[x + 1], shift, w0);
      const float s1 = EmbossSampleOne(a1[x], a1[x + 1], b1[x], b1[x + 1], shift, w1);
      float f = static_cast<float>(static_cast<int32_t>(s0) - static_cast<int32_t>(s1)) * k + 127.5f;
      f = f < 0.0f ? 0.0f : f;
      f = f > 255.0f ? 255.0f : f;
      v |= static_cast<uint32_t>(static_cast<int32_t>(f)) << shift;
    }
    out[x] = v;
  }
}

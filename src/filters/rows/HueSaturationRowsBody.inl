// The body of hue/saturation by runs, built once for the baseline, once for AVX2 and once for
// AVX-512 (TF_HS_ATTR, TF_HS_LANES lanes): the same operations per lane in every build, the tail
// through the same lanes. Every quotient is worked out in Single lanes and mended by its exact
// remainder in 32-bit words, so no lane needs a double.

constexpr int32_t kHsLanes = TF_HS_LANES;
typedef int32_t HsI8 __attribute__((vector_size(4 * kHsLanes)));
typedef uint32_t HsU8 __attribute__((vector_size(4 * kHsLanes)));
typedef float HsF8 __attribute__((vector_size(4 * kHsLanes)));

TF_HS_ATTR inline HsI8 HsSplat(int32_t v) { return HsI8{} + v; }
TF_HS_ATTR inline HsF8 HsFloat(HsI8 v) { return __builtin_convertvector(v, HsF8); }
// Toward zero.
TF_HS_ATTR inline HsI8 HsTrunc(HsF8 v) { return __builtin_convertvector(v, HsI8); }
// Products and differences of words that wrap (the lanes' exact remainders are small).
TF_HS_ATTR inline HsI8 HsWrapMulSub(HsI8 a, HsI8 b, HsI8 c, HsI8 d) {
  return reinterpret_cast<HsI8>(reinterpret_cast<HsU8>(a) * reinterpret_cast<HsU8>(b) -
                                reinterpret_cast<HsU8>(c) * reinterpret_cast<HsU8>(d));
}
TF_HS_ATTR inline HsI8 HsMin(HsI8 a, HsI8 b) { return a < b ? a : b; }
TF_HS_ATTR inline HsI8 HsMax(HsI8 a, HsI8 b) { return a > b ? a : b; }

// FixDiv for 0 < b <= 2^17 and |a| <= b <= 2^17 or 0 <= a <= 2^16 (the model's quotients are at
// most 1.0): the nearest whole number to a x 65536 / b, halves to even. In Singles a x 65536 and
// b are exact and their rounded quotient (at most 2^16 in size) is within 2^-8 of the true one, so
// rounded to a whole number q it is within 0.5 + 2^-8 of it; the remainder a x 65536 - q x b is
// then below b in size, exact in wrapping 32-bit words, and decides the nearest (q - 1, q or
// q + 1, a half to the even one).
TF_HS_ATTR inline HsI8 HsFixDiv(HsI8 a, HsI8 b) {
  const HsF8 qf = HsFloat(a) * 65536.0f / HsFloat(b);
  const HsI8 q = HsTrunc((qf + 12582912.0f) - 12582912.0f);  // nearest, below 2^22 in size
  const HsI8 twice = HsWrapMulSub(a, HsSplat(65536), q, b) * 2;
  const HsI8 odd = (q & 1) != 0;
  const HsI8 up = (twice > b) | ((twice == b) & odd);
  const HsI8 down = (twice < -b) | ((twice == -b) & odd);
  return q - up + down;  // the comparisons' lanes are -1 where true
}

// x div 255 for 0 <= x < 2^24: the Single product is at most one off, the remainder mends it.
TF_HS_ATTR inline HsI8 HsDiv255(HsI8 x) {
  HsI8 q = __builtin_convertvector(__builtin_convertvector(x, HsF8) * (1.0f / 255.0f), HsI8);
  const HsI8 rest = x - q * 255;
  q += rest >= 255 ? HsSplat(1) : HsSplat(0);
  return q - (rest < 0 ? HsSplat(1) : HsSplat(0));
}

// (x x 65536) div 255 for bytes: x x 257, plus 1 for 255.
TF_HS_ATTR inline HsI8 HsUp(HsI8 x) { return x * 257 + (x >= 255 ? HsSplat(1) : HsSplat(0)); }

TF_HS_ATTR inline HsI8 HsToByte(HsI8 v) { return HsMin(HsMax(v, HsSplat(0)), HsSplat(255)); }

TF_HS_ATTR inline HsI8 HsLook(const int32_t* table, HsI8 index) {
#if defined(TF_HS_GATHER512)
  HsI8 v;
  __m512i i;
  __builtin_memcpy(&i, &index, sizeof i);
  const __m512i g = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, i, table, 4);
  __builtin_memcpy(&v, &g, sizeof g);
  return v;
#elif defined(TF_HS_GATHER)
  HsI8 v;
  for (int32_t k = 0; k < kHsLanes; k += 8) {
    __m256i i;
    __builtin_memcpy(&i, reinterpret_cast<const int32_t*>(&index) + k, sizeof i);
    const __m256i g = _mm256_i32gather_epi32(table, i, 4);
    __builtin_memcpy(reinterpret_cast<int32_t*>(&v) + k, &g, sizeof g);
  }
  return v;
#else
  HsI8 v;
  for (int32_t i = 0; i < kHsLanes; ++i) v[i] = table[index[i]];
  return v;
#endif
}

// One channel for 0 <= t <= 360.0 and m1 <= m2 (m2 - m1 <= 2^17): the rise
// m1 + ((m2 - m1) x t shr 16) div 60 (and the fall with 240.0 - t), one quotient of the product
// x = (m2 - m1) x ramp (below 2^39) by C = 60 x 65536, truncated. In Singles the product times
// 1/C is within 0.03 of x / C (at most 2^17), so truncated it is the quotient or one off; the
// remainder x - q x C, exact in wrapping 32-bit words (it lies in -C .. 2C), mends it. Lanes
// whose ramp is not used (t of 60.0 or more) work out a value that is thrown away.
TF_HS_ATTR inline HsI8 HsChannel(HsI8 t, HsI8 m1, HsI8 m2, HsI8 span, HsF8 spanF) {
  constexpr int32_t kC = 0x3C0000;
  const HsI8 ramp = t < kC ? t : 0xF00000 - t;
  HsI8 q = HsTrunc(spanF * HsFloat(ramp) * (1.0f / 3932160.0f));
  const HsI8 rest = HsWrapMulSub(span, ramp, q, HsSplat(kC));
  q += (rest >= kC ? HsSplat(1) : HsSplat(0)) - (rest < 0 ? HsSplat(1) : HsSplat(0));
  const HsI8 slope = m1 + q;
  const HsI8 v = t < kC ? slope : t < 0xB40000 ? m2 : t < 0xF00000 ? slope : m1;
  return HsToByte((v * 255) >> 16);
}

template <bool kCurve, bool kShift, bool kPlain>
TF_HS_ATTR inline void HsEight(uint32_t* px, const SHueSaturationTables& t) {
  HsU8 p;
  __builtin_memcpy(&p, px, sizeof p);
  const HsI8 r = reinterpret_cast<HsI8>((p >> 16) & 0xFFu);
  const HsI8 g = reinterpret_cast<HsI8>((p >> 8) & 0xFFu);
  const HsI8 b = reinterpret_cast<HsI8>(p & 0xFFu);
  const HsI8 mn = HsMin(HsMin(r, g), b), mx = HsMax(HsMax(r, g), b);
  const HsI8 grey = mn == mx;
  // PixelToHSL.
  const HsI8 R = HsUp(r), G = HsUp(g), B = HsUp(b), M = HsUp(mx), m = HsUp(mn);
  const HsI8 d = M - m, sum = M + m, l = sum >> 1;
  const HsI8 one = HsSplat(1);
  const HsI8 s = HsFixDiv(d, grey ? one : (l <= 0x8000 ? sum : 0x20000 - sum));
  const HsI8 num = mx == r ? G - B : (mx == g ? B - R : R - G);
  const HsI8 base = mx == r ? HsSplat(0) : (mx == g ? HsSplat(0x20000) : HsSplat(0x40000));
  HsI8 h = (HsFixDiv(num, grey ? one : d) + base) * 60;
  h += h < 0 ? HsSplat(0x1680000) : HsSplat(0);
  HsI8 hue = grey ? HsSplat(0) : h;
  HsI8 saturation = grey ? HsSplat(0) : s * 255;
  HsI8 lightness = grey ? r << 16 : l * 255;
  // The tables.
  const HsI8 hueAt = HsMin(hue >> 16, HsSplat(359));
  if constexpr (kShift) {
    const HsI8 turned = hueAt + t.hueShift;
    hue = (turned >= 360 ? turned - 360 : turned) << 16;
  } else {
    hue = HsLook(t.hues, hueAt);
  }
  const HsI8 saturationAt = HsMin(HsMax(saturation >> 16, HsSplat(0)), HsSplat(255));
  if constexpr (kPlain)
    saturation = saturationAt << 16;
  else
    saturation = HsLook(t.saturations, saturationAt);
  if constexpr (kCurve) lightness = HsLook(t.curve, HsMin(HsMax(lightness >> 16, HsSplat(0)), HsSplat(255)));
  // HSLToPixel.
  const HsI8 L = HsDiv255(lightness), S = HsDiv255(saturation);
  // (L x S) shr 16 for L, S in 0 .. 1.0 without leaving 32 bits: with S = 256 high + low,
  // L x S = 256 (L x high) + L x low, so the quotient is (L x high + (L x low) shr 8) shr 8; and
  // (L x (S + 1.0)) shr 16 is L plus it.
  const HsI8 ls = (L * (S >> 8) + ((L * (S & 0xFF)) >> 8)) >> 8;
  const HsI8 m2 = L > 0x8000 ? L + S - ls : L + ls;
  const HsI8 m1 = 2 * L - m2;
  const HsI8 up = hue + 0x780000, down = hue - 0x780000;
  const HsI8 span = m2 - m1;
  const HsF8 spanF = HsFloat(span);
  const HsI8 rr = HsChannel(up > 0x1680000 ? up - 0x1680000 : up, m1, m2, span, spanF);
  const HsI8 gg = HsChannel(hue, m1, m2, span, spanF);
  const HsI8 bb = HsChannel(down < 0 ? down + 0x1680000 : down, m1, m2, span, spanF);
  const HsI8 flat = HsToByte(lightness >> 16);
  const HsI8 zero = saturation == 0;
  const HsU8 colour = reinterpret_cast<HsU8>((zero ? flat : rr) << 16 | (zero ? flat : gg) << 8 | (zero ? flat : bb));
  const HsU8 out = (p & 0xFF000000u) | colour;
  __builtin_memcpy(px, &out, sizeof out);
}

template <bool kCurve, bool kShift, bool kPlain>
TF_HS_ATTR void HsRun(uint32_t* p, int32_t n, const SHueSaturationTables& t) {
  int32_t x = 0;
  for (; x + kHsLanes <= n; x += kHsLanes) HsEight<kCurve, kShift, kPlain>(p + x, t);
  if (x < n) {
    uint32_t tail[kHsLanes] = {};
    __builtin_memcpy(tail, p + x, sizeof(uint32_t) * static_cast<uint32_t>(n - x));
    HsEight<kCurve, kShift, kPlain>(tail, t);
    __builtin_memcpy(p + x, tail, sizeof(uint32_t) * static_cast<uint32_t>(n - x));
  }
}

template <bool kCurve>
TF_HS_ATTR void HsRunOf(uint32_t* p, int32_t n, const SHueSaturationTables& t) {
  const bool shift = t.hueShift >= 0 && t.hueShift < 360;
  if (shift && t.plainSaturations)
    HsRun<kCurve, true, true>(p, n, t);
  else if (shift)
    HsRun<kCurve, true, false>(p, n, t);
  else if (t.plainSaturations)
    HsRun<kCurve, false, true>(p, n, t);
  else
    HsRun<kCurve, false, false>(p, n, t);
}

TF_HS_ATTR void HueSaturationRunBody(uint32_t* p, int32_t n, const SHueSaturationTables& t) {
  if (t.curve != nullptr)
    HsRunOf<true>(p, n, t);
  else
    HsRunOf<false>(p, n, t);
  const uint8_t* lights = t.lights;
  if (lights == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | static_cast<uint32_t>(lights[v & 0xFFu]) |
           static_cast<uint32_t>(lights[(v >> 8) & 0xFFu]) << 8 | static_cast<uint32_t>(lights[(v >> 16) & 0xFFu]) << 16;
  }
}

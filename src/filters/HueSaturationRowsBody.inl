// The body of hue/saturation by runs, built once for the baseline and once for AVX2 (TF_HS_ATTR):
// the same operations per lane in both, eight lanes at a time, the tail through the same lanes.

constexpr int32_t kHsLanes = 8;
typedef int32_t HsI8 __attribute__((vector_size(4 * kHsLanes)));
typedef uint32_t HsU8 __attribute__((vector_size(4 * kHsLanes)));
typedef double HsD8 __attribute__((vector_size(8 * kHsLanes)));
typedef float HsF8 __attribute__((vector_size(4 * kHsLanes)));

TF_HS_ATTR inline HsI8 HsSplat(int32_t v) { return HsI8{} + v; }
TF_HS_ATTR inline HsD8 HsWide(HsI8 v) { return __builtin_convertvector(v, HsD8); }
// Toward zero, as the integer division of the pixel-by-pixel form.
TF_HS_ATTR inline HsI8 HsTrunc(HsD8 v) { return __builtin_convertvector(v, HsI8); }
TF_HS_ATTR inline HsI8 HsMin(HsI8 a, HsI8 b) { return a < b ? a : b; }
TF_HS_ATTR inline HsI8 HsMax(HsI8 a, HsI8 b) { return a > b ? a : b; }

// FixDiv for 0 < b < 2^24, |a| < 2^24: a x 65536 / b in doubles is within 2^-29 of the true
// quotient, which lies at least 2^-25 from a half unless it is one (then the double is exact);
// adding and taking away 1.5 x 2^52 rounds it to the nearest whole number, halves to even.
TF_HS_ATTR inline HsI8 HsFixDiv(HsI8 a, HsI8 b) {
  const HsD8 q = HsWide(a) * 65536.0 / HsWide(b);
  return HsTrunc((q + 6755399441055744.0) - 6755399441055744.0);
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
#if defined(TF_HS_GATHER)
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

// One channel for 0 <= t <= 360.0 and m1 <= m2: the rise m1 + ((m2 - m1) x t shr 16) div 60 (and
// the fall with 240.0 - t), one quotient of the product x (exact in a double) by C = 60 x 65536.
// The factor k is 1/C raised by 1.81 x 2^-52 of itself, so the rounded x k is at least x/C (its
// rounding takes away at most 2^-53 of it) and at most x/C (1 + 2.4 x 2^-52), which stays below
// the next whole number while x/C < 2^28 (a quotient that is not whole is 1/C or more below it):
// truncated, it is the quotient truncated.
TF_HS_ATTR inline HsI8 HsChannel(HsI8 t, HsI8 m1, HsI8 m2, HsD8 span) {
  const HsI8 ramp = t < 0x3C0000 ? t : 0xF00000 - t;
  const HsI8 q = HsTrunc(span * HsWide(ramp) * 0x1.1111111111113p-22);
  const HsI8 slope = m1 + q;
  const HsI8 v = t < 0x3C0000 ? slope : t < 0xB40000 ? m2 : t < 0xF00000 ? slope : m1;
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
  const HsD8 span = HsWide(m2 - m1);
  const HsI8 rr = HsChannel(up > 0x1680000 ? up - 0x1680000 : up, m1, m2, span);
  const HsI8 gg = HsChannel(hue, m1, m2, span);
  const HsI8 bb = HsChannel(down < 0 ? down + 0x1680000 : down, m1, m2, span);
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

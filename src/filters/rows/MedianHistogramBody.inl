// The body of MedianStripRow, built for the baseline, AVX2 and AVX-512 (TF_MEDIAN_ATTR, and
// TF_MEDIAN_LEVEL 0, 2 or 3): the same counts and the same selections, sixteen counts a vector.

typedef uint16_t H16 __attribute__((vector_size(32)));
typedef uint8_t C16 __attribute__((vector_size(16)));

// Sixteen 8-bit counts from p widened (by reference: a wide vector passed by value would change
// the baseline build's calling convention).
TF_MEDIAN_ATTR inline void LoadCounts(H16& v, const uint8_t* p) {
#if TF_MEDIAN_LEVEL >= 2
  const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  __builtin_memcpy(&v, &w, sizeof w);
#else
  C16 c;
  __builtin_memcpy(&c, p, sizeof c);
  v = __builtin_convertvector(c, H16);
#endif
}

// The lanes of the rising sums s below t (1 <= t <= 65535): the index of the first that reaches t.
TF_MEDIAN_ATTR inline int32_t LanesBelow(const H16& s, uint32_t t) {
#if TF_MEDIAN_LEVEL >= 3
  __m256i w;
  __builtin_memcpy(&w, &s, sizeof w);
  return __builtin_popcount(_mm256_cmplt_epu16_mask(w, _mm256_set1_epi16(static_cast<int16_t>(t))));
#elif TF_MEDIAN_LEVEL >= 2
  __m256i w;
  __builtin_memcpy(&w, &s, sizeof w);
  const __m256i below = _mm256_cmpeq_epi16(_mm256_min_epu16(w, _mm256_set1_epi16(static_cast<int16_t>(t - 1))), w);
  return __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(below))) >> 1;
#else
  int32_t k = 0;
  for (int32_t i = 0; i < 16; ++i) k += s[i] < t ? 1 : 0;
  return k;
#endif
}

// The sixteens of a band: the one a median falls in and those on either side of it.
constexpr int32_t kBandWidth = 3;

// One channel of the window, as counts of values at or below: the coarse counts (lane k: values
// up to 16 k + 15) and, for kBandWidth sixteens from base on (the band where its medians have
// lately been), the fine counts within the sixteen (lane j of sixteen k: values 16 k .. 16 k + j),
// both kept for every window; the band is counted again where a median falls outside it.
struct StripChannel {
  H16 coarse;
  H16 band[kBandWidth];
  int32_t base;
};

TF_MEDIAN_ATTR inline const uint8_t* ColumnCounts(const SMedianStrip& s, int32_t i) {
  return s.counts + static_cast<size_t>(i) * kMedianColumnBytes;
}

// The band of channel ch made to hold sixteen k for the window of columns x .. x + side - 1.
TF_MEDIAN_ATTR inline void BandAt(StripChannel& c, const SMedianStrip& s, int32_t ch, int32_t k, int32_t x,
                                  int32_t side) {
  if (static_cast<uint32_t>(k - c.base) < static_cast<uint32_t>(kBandWidth)) return;
  c.base = k < 1 ? 0 : k - 1 > 16 - kBandWidth ? 16 - kBandWidth : k - 1;
  for (int32_t b = 0; b < kBandWidth; ++b) c.band[b] = H16{};
  for (int32_t i = x; i < x + side; ++i) {
    const uint8_t* f = ColumnCounts(s, i) + 256 * ch + 16 * c.base;
    for (int32_t b = 0; b < kBandWidth; ++b) {
      H16 a;
      LoadCounts(a, f + 16 * b);
      c.band[b] += a;
    }
  }
}

// The least value v of the window with at least t values at or below it (1 <= t <= the count):
// the coarse counts give its sixteen k, the fine ones of k its place there.
TF_MEDIAN_ATTR inline int32_t Select(StripChannel& c, uint32_t t, const SMedianStrip& s, int32_t ch, int32_t x,
                                     int32_t side) {
  const int32_t k = LanesBelow(c.coarse, t);
  BandAt(c, s, ch, k, x, side);
  const H16& fine = c.band[k - c.base];
#if TF_MEDIAN_LEVEL >= 3
  // The count below sixteen k in every lane (0 for k = 0) added to the fine counts.
  __m256i w, f;
  __builtin_memcpy(&w, &c.coarse, sizeof w);
  __builtin_memcpy(&f, &fine, sizeof f);
  const __m256i before =
      _mm256_maskz_permutexvar_epi16(k == 0 ? 0 : 0xFFFF, _mm256_set1_epi16(static_cast<int16_t>(k - 1)), w);
  f = _mm256_add_epi16(f, before);
  return 16 * k + __builtin_popcount(_mm256_cmplt_epu16_mask(f, _mm256_set1_epi16(static_cast<int16_t>(t))));
#else
  const uint32_t before = k == 0 ? 0u : c.coarse[k - 1];
  return 16 * k + LanesBelow(fine, t - before);
#endif
}

// The value of channel ch whose window counts `count` values (count >= 1): the lower middle L,
// or for an even count the upper middle H where L + H > 255.
TF_MEDIAN_ATTR inline uint32_t ChannelMiddle(StripChannel& c, uint32_t count, const SMedianStrip& s, int32_t ch,
                                             int32_t x, int32_t side) {
  const uint32_t t = (count + 1) / 2;
  const int32_t low = Select(c, t, s, ch, x, side);
  if ((count & 1) != 0) return static_cast<uint32_t>(low);
  const int32_t high = Select(c, t + 1, s, ch, x, side);
  return static_cast<uint32_t>(low + high <= 255 ? low : high);
}

// Lane j of kSteps[i] is 1 for j >= i: the counts at or below that a value i adds.
alignas(16) inline constexpr uint8_t kSteps[16][16] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};

// The sixteen counts at p moved by the steps of value i: up (in) or down.
template <bool kIn>
TF_MEDIAN_ATTR inline void Step(uint8_t* p, uint32_t i) {
  C16 v, d;
  __builtin_memcpy(&v, p, sizeof v);
  __builtin_memcpy(&d, kSteps[i], sizeof d);
  v = kIn ? v + d : v - d;
  __builtin_memcpy(p, &v, sizeof v);
}

// Channel c's value v counted in (or taken out of) the column counts at q.
template <bool kIn>
TF_MEDIAN_ATTR inline void CountValue(uint8_t* q, uint32_t c, uint32_t v) {
  Step<kIn>(q + 1024 + 16 * c, v >> 4);
  Step<kIn>(q + 256 * c + (v & 0xF0u), v & 15u);
}

// One pixel counted in column i, or taken out of it.
template <bool kAlpha, bool kIn>
TF_MEDIAN_ATTR inline void CountStripPixel(const SMedianStrip& s, int32_t i, uint32_t p) {
  uint8_t* q = s.counts + static_cast<size_t>(i) * kMedianColumnBytes;
  if (kAlpha) {
    const uint32_t a = p >> 24;
    CountValue<kIn>(q, 3, a);
    if (a == 0) {
      s.zeros[i] = static_cast<uint16_t>(kIn ? s.zeros[i] + 1 : s.zeros[i] - 1);
      return;
    }
  }
  CountValue<kIn>(q, 0, p & 0xFFu);
  CountValue<kIn>(q, 1, (p >> 8) & 0xFFu);
  CountValue<kIn>(q, 2, (p >> 16) & 0xFFu);
}

// Column i moved down: the pixel of the row `from` taken out, that of the row `to` counted in.
template <bool kAlpha>
TF_MEDIAN_ATTR inline void MoveStripColumn(const SMedianStrip& s, int32_t i, const uint32_t* from, const uint32_t* to,
                                           const int32_t* columnOf) {
  const uint32_t a = from[columnOf[i]], b = to[columnOf[i]];
  if (a == b) return;
  CountStripPixel<kAlpha, false>(s, i, a);
  CountStripPixel<kAlpha, true>(s, i, b);
}

template <bool kAlpha>
TF_MEDIAN_ATTR void StripRow(const SMedianStrip& s, int32_t n, int32_t r, uint32_t oneAlpha, const uint32_t* from,
                             const uint32_t* to, const int32_t* columnOf, uint32_t* out) {
  constexpr int32_t kChannels = kAlpha ? 4 : 3;
  const int32_t side = 2 * r + 1;
  const uint32_t total = static_cast<uint32_t>(side) * static_cast<uint32_t>(side);
  // The window of x = 0 with its columns moved down first; after that each column kAhead columns
  // before it comes in.
  constexpr int32_t kAhead = 16;
  const int32_t moved = s.columns < side + kAhead ? s.columns : side + kAhead;
  if (from != nullptr)
    for (int32_t i = 0; i < moved; ++i) MoveStripColumn<kAlpha>(s, i, from, to, columnOf);
  StripChannel c[kChannels];
  uint32_t zeros = 0;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    c[ch].coarse = H16{};
    c[ch].base = -2 * kBandWidth;
    for (int32_t i = 0; i < side; ++i) {
      H16 a;
      LoadCounts(a, ColumnCounts(s, i) + 1024 + 16 * ch);
      c[ch].coarse += a;
    }
  }
  if (kAlpha)
    for (int32_t i = 0; i < side; ++i) zeros += s.zeros[i];
  for (int32_t x = 0; x < n; ++x) {
    if (x > 0) {
      const int32_t in = x + side - 1;
      if (from != nullptr && in + kAhead < s.columns) MoveStripColumn<kAlpha>(s, in + kAhead, from, to, columnOf);
      const uint8_t* q = ColumnCounts(s, in);
      const uint8_t* p = ColumnCounts(s, x - 1);
      for (int32_t ch = 0; ch < kChannels; ++ch) {
        H16 a, b;
        LoadCounts(a, q + 1024 + 16 * ch);
        LoadCounts(b, p + 1024 + 16 * ch);
        c[ch].coarse += a - b;
        if (c[ch].base >= 0) {
          const uint8_t* fq = q + 256 * ch + 16 * c[ch].base;
          const uint8_t* fp = p + 256 * ch + 16 * c[ch].base;
          for (int32_t k = 0; k < kBandWidth; ++k) {
            LoadCounts(a, fq + 16 * k);
            LoadCounts(b, fp + 16 * k);
            c[ch].band[k] += a - b;
          }
        }
      }
      if (kAlpha) zeros += static_cast<uint32_t>(s.zeros[in]) - s.zeros[x - 1];
    }
    uint32_t v;
    if (!kAlpha) {
      v = oneAlpha << 24;
      for (int32_t ch = 0; ch < 3; ++ch) v |= ChannelMiddle(c[ch], total, s, ch, x, side) << (8 * ch);
    } else {
      v = ChannelMiddle(c[3], total, s, 3, x, side) << 24;
      const uint32_t count = total - zeros;
      if (count != 0)
        for (int32_t ch = 0; ch < 3; ++ch) v |= ChannelMiddle(c[ch], count, s, ch, x, side) << (8 * ch);
    }
    out[x] = v;
  }
}

TF_MEDIAN_ATTR void MedianStripRowBody(const SMedianStrip& s, int32_t n, int32_t r, uint32_t oneAlpha,
                                       const uint32_t* from, const uint32_t* to, const int32_t* columnOf,
                                       uint32_t* out) {
  if (oneAlpha != 0)
    StripRow<false>(s, n, r, oneAlpha, from, to, columnOf, out);
  else
    StripRow<true>(s, n, r, oneAlpha, from, to, columnOf, out);
}

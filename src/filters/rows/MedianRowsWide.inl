// The AVX-512 body of MedianOf3x3Pixels (TF_MEDIAN_WIDE_ATTR): sixteen pixels a step, each column
// of the three rows sorted once and kept in registers, the window's other two columns taken from
// this step's and the next step's sorted columns by lane shifts.

// a, b := the lower and the higher of a and b, byte by byte.
TF_MEDIAN_WIDE_ATTR inline void WideOrder(__m512i& a, __m512i& b) {
  const __m512i lo = _mm512_min_epu8(a, b);
  b = _mm512_max_epu8(a, b);
  a = lo;
}

// The middle of three, byte by byte.
TF_MEDIAN_WIDE_ATTR inline __m512i WideMiddle(__m512i a, __m512i b, __m512i c) {
  return _mm512_max_epu8(_mm512_min_epu8(a, b), _mm512_min_epu8(_mm512_max_epu8(a, b), c));
}

struct WideColumns {
  __m512i lo, mid, hi;
};

// Columns i .. i + 15 of the three rows sorted (those from column `end` on read as 0); the lanes of
// the columns before `end` whose lowest alpha is 0 added to cleared.
TF_MEDIAN_WIDE_ATTR inline WideColumns WideSorted(const uint32_t* const rows[3], int32_t i, int32_t end,
                                                 __mmask16& cleared) {
  const int32_t count = end - i;
  const __mmask16 mask = count >= 16 ? __mmask16(0xFFFF) : count <= 0 ? __mmask16(0) : __mmask16((1u << count) - 1u);
  WideColumns c;
  if (count >= 16) {
    c.lo = _mm512_loadu_si512(rows[0] + i);
    c.mid = _mm512_loadu_si512(rows[1] + i);
    c.hi = _mm512_loadu_si512(rows[2] + i);
  } else {
    c.lo = _mm512_maskz_loadu_epi32(mask, rows[0] + i);
    c.mid = _mm512_maskz_loadu_epi32(mask, rows[1] + i);
    c.hi = _mm512_maskz_loadu_epi32(mask, rows[2] + i);
  }
  WideOrder(c.lo, c.mid);
  WideOrder(c.mid, c.hi);
  WideOrder(c.lo, c.mid);
  cleared |= _mm512_mask_testn_epi32_mask(mask, c.lo, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u)));
  return c;
}

TF_MEDIAN_WIDE_ATTR bool MedianOf3x3PixelsWideBody(const uint32_t* const rows[3], int32_t n, uint32_t* out,
                                                   uint8_t* flags, const uint32_t* ahead) {
  const int32_t end = n + 2;  // the columns the windows read
  // Some window holds a transparent pixel exactly when some column read does (every column
  // read lies in a window).
  __mmask16 cleared = 0;
  WideColumns now = WideSorted(rows, 0, end, cleared);
  for (int32_t x = 0; x < n; x += 16) {
    // The row ahead at this step's columns asked for (a hint, never read).
    if (ahead != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    const WideColumns next = WideSorted(rows, x + 16, end, cleared);
    const __m512i lo1 = _mm512_maskz_alignr_epi32(0xFFFF, next.lo, now.lo, 1), lo2 = _mm512_maskz_alignr_epi32(0xFFFF, next.lo, now.lo, 2);
    const __m512i mid1 = _mm512_maskz_alignr_epi32(0xFFFF, next.mid, now.mid, 1), mid2 = _mm512_maskz_alignr_epi32(0xFFFF, next.mid, now.mid, 2);
    const __m512i hi1 = _mm512_maskz_alignr_epi32(0xFFFF, next.hi, now.hi, 1), hi2 = _mm512_maskz_alignr_epi32(0xFFFF, next.hi, now.hi, 2);
    // The median of nine as the middle of the largest lowest, the middle middle and the smallest
    // highest of the three sorted columns.
    const __m512i largestLow = _mm512_max_epu8(now.lo, _mm512_max_epu8(lo1, lo2));
    const __m512i smallestHigh = _mm512_min_epu8(now.hi, _mm512_min_epu8(hi1, hi2));
    const __m512i median = WideMiddle(largestLow, WideMiddle(now.mid, mid1, mid2), smallestHigh);
    const int32_t m = n - x < 16 ? n - x : 16;
    const __mmask16 keep = m == 16 ? __mmask16(0xFFFF) : __mmask16((1u << m) - 1u);
    _mm512_mask_storeu_epi32(out + x, keep, median);
    now = next;
  }
  const bool any = cleared != 0;
  // Mostly no window holds a transparent pixel; where one does, the flags of the whole row.
  if (any)
    for (int32_t x = 0; x < n; ++x) {
      bool clearAt = false;
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) clearAt = clearAt || (rows[j][x + i] >> 24) == 0;
      flags[x] = clearAt ? 1 : 0;
    }
  return any;
}

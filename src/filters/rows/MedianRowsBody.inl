// The body of MedianOf3x3, built once for the baseline and once for AVX2 (TF_MEDIAN_ATTR).

typedef uint8_t B32 __attribute__((vector_size(32)));

// Thirty-two bytes into v (by reference: a wide vector passed by value would change the
// baseline build's calling convention).
TF_MEDIAN_ATTR inline void LoadB(B32& v, const uint8_t* p) { __builtin_memcpy(&v, p, sizeof v); }

TF_MEDIAN_ATTR inline void Order(B32& a, B32& b) {
  const B32 lo = a < b ? a : b, hi = a < b ? b : a;
  a = lo;
  b = hi;
}

// Sorts nine lanes-wide values (a 25-comparator network).
TF_MEDIAN_ATTR inline void Sort9(B32 v[9]) {
  static constexpr uint8_t kPairs[25][2] = {{0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7},
                                            {0, 3}, {3, 6}, {0, 3}, {1, 4}, {4, 7}, {1, 4}, {2, 5}, {5, 8}, {2, 5},
                                            {1, 3}, {5, 7}, {2, 6}, {4, 6}, {2, 4}, {2, 3}, {5, 6}};
  for (const auto& p : kPairs) Order(v[p[0]], v[p[1]]);
}

// out := v[index] lane by lane.
TF_MEDIAN_ATTR inline void Pick(B32& out, const B32 v[9], const B32& index) {
  out = v[0];
  for (uint8_t k = 1; k < 9; ++k) out = index == k ? v[k] : out;
}

TF_MEDIAN_ATTR void MedianOf3x3Body(const uint8_t* const rows[3], int32_t stride, int32_t n, uint32_t* out) {
  const size_t s = static_cast<size_t>(stride);
  for (int32_t x = 0; x < n; x += 32) {
    B32 alpha[9], valid[9];
    B32 count = B32{};
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) {
        LoadB(alpha[3 * j + i], rows[j] + 3 * s + x + i);
        valid[3 * j + i] = (B32)(alpha[3 * j + i] != 0);  // all ones or 0
        count -= valid[3 * j + i];
      }
    // Among the counted values sorted after 9 - c zeros: H at 9 - c + c / 2, L one before it when
    // c is even.
    const B32 high = B32{} + 9 - count + (count >> 1);
    const B32 low = high - ((count & 1) ^ 1);
    B32 channels[3];
    for (int32_t c = 0; c < 3; ++c) {
      B32 v[9];
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          LoadB(v[3 * j + i], rows[j] + c * s + x + i);
          v[3 * j + i] &= valid[3 * j + i];
        }
      Sort9(v);
      B32 h, l;
      Pick(h, v, high);
      Pick(l, v, low);
      const B32 pick = l <= (B32)(~h) ? l : h;
      channels[c] = count == 0 ? B32{} : pick;
    }
    Sort9(alpha);
    const int32_t m = n - x < 32 ? n - x : 32;
    for (int32_t i = 0; i < m; ++i)
      out[x + i] = static_cast<uint32_t>(alpha[4][i]) << 24 | static_cast<uint32_t>(channels[2][i]) << 16 |
                   static_cast<uint32_t>(channels[1][i]) << 8 | channels[0][i];
  }
}

typedef uint32_t P8 __attribute__((vector_size(32)));

// The median of nine values as the median of the three columns' sorted values: the largest of
// their smallest, the middle of their middles and the smallest of their largest, then the middle
// of those three (exact: it selects the fifth of nine for every input). Each column is sorted
// once (it serves three windows), over chunks of the row kept in the first-level cache.
TF_MEDIAN_ATTR inline void Middle(B32& a, const B32& b, const B32& c) {
  const B32 lo = a < b ? a : b, hi = a < b ? b : a;
  const B32 m = hi < c ? hi : c;
  a = lo < m ? m : lo;
}

TF_MEDIAN_ATTR bool MedianOf3x3PixelsBody(const uint32_t* const rows[3], int32_t n, uint32_t* out,
                                          uint8_t* flags) {
  typedef uint8_t B32u __attribute__((vector_size(32), aligned(1)));
  constexpr int32_t kChunk = 512;
  // The sorted columns of a chunk: lowest, middle and highest of each column, as pixels.
  alignas(32) uint8_t sorted[3][4 * (kChunk + 16)];
  bool any = false;
  P8 cleared = {};  // lanes of whole blocks whose window holds a transparent pixel
  for (int32_t x0 = 0; x0 < n; x0 += kChunk) {
    const int32_t m0 = n - x0 < kChunk ? n - x0 : kChunk;
    const uint8_t* r0 = reinterpret_cast<const uint8_t*>(rows[0] + x0);
    const uint8_t* r1 = reinterpret_cast<const uint8_t*>(rows[1] + x0);
    const uint8_t* r2 = reinterpret_cast<const uint8_t*>(rows[2] + x0);
    for (int32_t i = 0; i < m0 + 2; i += 8) {
      const size_t at = 4 * static_cast<size_t>(i);
      B32 lo = *reinterpret_cast<const B32u*>(r0 + at), mid = *reinterpret_cast<const B32u*>(r1 + at),
          hi = *reinterpret_cast<const B32u*>(r2 + at);
      Order(lo, mid);
      Order(mid, hi);
      Order(lo, mid);
      __builtin_memcpy(sorted[0] + at, &lo, sizeof lo);
      __builtin_memcpy(sorted[1] + at, &mid, sizeof mid);
      __builtin_memcpy(sorted[2] + at, &hi, sizeof hi);
    }
    for (int32_t xi = 0; xi < m0; xi += 8) {
      const int32_t x = x0 + xi;
      const size_t at = 4 * static_cast<size_t>(xi);
      const B32 lo0 = *reinterpret_cast<const B32u*>(sorted[0] + at),
                lo1 = *reinterpret_cast<const B32u*>(sorted[0] + at + 4),
                lo2 = *reinterpret_cast<const B32u*>(sorted[0] + at + 8);
      B32 mid1 = *reinterpret_cast<const B32u*>(sorted[1] + at);
      const B32 midb = *reinterpret_cast<const B32u*>(sorted[1] + at + 4),
                midc = *reinterpret_cast<const B32u*>(sorted[1] + at + 8);
      const B32 hi0 = *reinterpret_cast<const B32u*>(sorted[2] + at),
                hi1 = *reinterpret_cast<const B32u*>(sorted[2] + at + 4),
                hi2 = *reinterpret_cast<const B32u*>(sorted[2] + at + 8);
      const B32 least01 = lo0 < lo1 ? lo0 : lo1;
      const B32 least = least01 < lo2 ? least01 : lo2;
      const B32 most01 = lo0 < lo1 ? lo1 : lo0;
      B32 largestLow = most01 < lo2 ? lo2 : most01;
      const B32 high01 = hi0 < hi1 ? hi0 : hi1;
      const B32 smallestHigh = high01 < hi2 ? high01 : hi2;
      Middle(mid1, midb, midc);                // the middle of the middles
      Middle(largestLow, mid1, smallestHigh);  // the middle of the three
      const B32 mid = largestLow;
      P8 pixels, lows;
      __builtin_memcpy(&pixels, &mid, sizeof pixels);
      __builtin_memcpy(&lows, &least, sizeof lows);
      const P8 clear = (P8)((lows >> 24) == 0);
      const int32_t m = n - x < 8 ? n - x : 8;
      if (m == 8) {
        __builtin_memcpy(out + x, &pixels, sizeof pixels);
        cleared |= clear;
      } else {
        for (int32_t i = 0; i < m; ++i) {
          out[x + i] = pixels[i];
          any = any || clear[i] != 0;
        }
      }
    }
  }
  uint64_t lanes[4];
  __builtin_memcpy(lanes, &cleared, sizeof lanes);
  any = any || (lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0;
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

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

// The rotate and scale filters' two-by-two areas along one output row, kStep pixels a step, built
// once for SSE2 and once for AVX2 from this one body. Included inside a namespace that defines I
// (integer lanes), F (Single lanes), kStep, TF_V(op) (_mm_op or _mm256_op), TF_SI(op)
// (_mm_op_si128 or _mm256_op_si256), TF_RUN_ATTR, GreaterF and EqualF (a > b, a == b lane by
// lane), AllZero, LoadColumns (the pixels at the lanes' columns of a row and the ones after them),
// GatherQuads (the two-by-two pixels from each lane's column and row), GatherTapsInside (the same
// where each tap lies inside, under masks), ChannelBytes (one channel's byte of each lane),
// LowerLanesInOrder (the lower 32 bits of each 64 of a, then of b, in pixel order),
// HalvedQuads (the exact halving's averages of neighbouring pairs over two rows) and
// PackChannels (four channels' whole numbers into the lanes' pixels, saturated to 0..255).
//
// Each lane takes the single-pixel path's operations in its order: the samples as the covered
// loop sees them, then per channel (s00 * w0x + s10 * w1x) * w0y + (s01 * w0x + s11 * w1x) * w1y,
// plus the guard of the area (0.01, or 0.99 * area below that), divided by the area (column
// extent times row extent), clamped to 0..255 (a NaN to 0) and truncated. Two bodies work in
// integer lanes instead, where every step of that sum is exact and its truncation is a shift of
// an integer sum (HalvingRowRun, QuarterRowRun): the same bytes, as their notes show.

// Whether every lane is 1.
TF_RUN_ATTR inline bool AllOne(F v) { return TF_V(movemask_ps)(EqualF(v, TF_V(set1_ps)(1.0f))) == (1 << kStep) - 1; }

// mask ? a : b, lane by lane (mask all ones or all zeros).
TF_RUN_ATTR inline I TwoTapSelectI(I mask, I a, I b) {
  return TF_SI(or)(TF_SI(and)(mask, a), TF_SI(andnot)(mask, b));
}

// The covered loop's view of unmasked samples at full coverage: alpha kept, the background's
// alpha under the sample's colour; else the sample, or the background's colour where its alpha
// is 0. alphaTest is 0 (alpha kept: every lane takes the second form) or the alpha bits. Several
// samples at once; where alpha is not kept they are left as they are unless some sample's alpha
// is 0 (opaque pictures never need the selects).
struct STwoTapCover {
  I alphaTest, lowBits, constant;
  bool keep;
};
TF_RUN_ATTR inline STwoTapCover TwoTapCoverOf(uint32_t alphaTest, uint32_t lowBits, uint32_t constant) {
  return STwoTapCover{TF_V(set1_epi32)(static_cast<int32_t>(alphaTest)), TF_V(set1_epi32)(static_cast<int32_t>(lowBits)),
                      TF_V(set1_epi32)(static_cast<int32_t>(constant)), alphaTest == 0};
}
template <int kCount>
TF_RUN_ATTR inline void TwoTapCoverAll(const STwoTapCover& c, I (&p)[kCount]) {
  if (c.keep) {
    for (int i = 0; i < kCount; ++i) p[i] = TF_SI(or)(TF_SI(and)(p[i], c.lowBits), c.constant);
    return;
  }
  const I zero = TF_SI(setzero)();
  I take[kCount];
  I any = zero;
  for (int i = 0; i < kCount; ++i) {
    take[i] = TF_V(cmpeq_epi32)(TF_SI(and)(p[i], c.alphaTest), zero);
    any = TF_SI(or)(any, take[i]);
  }
  if (AllZero(any)) return;
  for (int i = 0; i < kCount; ++i) p[i] = TwoTapSelectI(take[i], TF_SI(or)(TF_SI(and)(p[i], c.lowBits), c.constant), p[i]);
}

// Channel kChannel (0 blue .. 3 alpha) of each lane's pixel as a Single.
template <int kChannel>
TF_RUN_ATTR inline F TwoTapChannel(I p) {
  return TF_V(cvtepi32_ps)(ChannelBytes<kChannel>(p));
}

// One channel of TwoTapAverage, in its byte's place.
template <int kChannel>
TF_RUN_ATTR inline I TwoTapChannelAverage(const I (&p)[4], F w0x, F w1x, F w0y, F w1y, F guard, F area,
                                          bool unitArea) {
  const F h0 = TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<kChannel>(p[0])),
                            TF_V(mul_ps)(w1x, TwoTapChannel<kChannel>(p[1])));
  const F h1 = TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<kChannel>(p[2])),
                            TF_V(mul_ps)(w1x, TwoTapChannel<kChannel>(p[3])));
  const F sum = TF_V(add_ps)(TF_V(mul_ps)(h0, w0y), TF_V(mul_ps)(h1, w1y));
  F q = TF_V(add_ps)(sum, guard);
  if (!unitArea) q = TF_V(div_ps)(q, area);
  q = TF_V(min_ps)(TF_V(max_ps)(q, TF_V(setzero_ps)()), TF_V(set1_ps)(255.0f));
  return TF_V(slli_epi32)(TF_V(cvttps_epi32)(q), 8 * kChannel);
}

// Per channel ((s00 * w0x + s10 * w1x) * w0y + (s01 * w0x + s11 * w1x) * w1y + guard) / area,
// clamped to 0..255 (a NaN to 0), truncated and put back in the channel's byte; p holds s00, s10,
// s01, s11. unitArea: every lane's area is 1, and x / 1 = x exactly, so the division is left out.
TF_RUN_ATTR inline I TwoTapAverage(const I (&p)[4], F w0x, F w1x, F w0y, F w1y, F guard, F area,
                                   bool unitArea = false) {
  const I b = TwoTapChannelAverage<0>(p, w0x, w1x, w0y, w1y, guard, area, unitArea);
  const I g = TwoTapChannelAverage<1>(p, w0x, w1x, w0y, w1y, guard, area, unitArea);
  const I r = TwoTapChannelAverage<2>(p, w0x, w1x, w0y, w1y, guard, area, unitArea);
  const I a = TwoTapChannelAverage<3>(p, w0x, w1x, w0y, w1y, guard, area, unitArea);
  return TF_SI(or)(TF_SI(or)(b, g), TF_SI(or)(r, a));
}

// Columns [from, to) of out (indexed by column), every column a two-tap column inside the source
// (first and first + 1 both inside) and the row's two rows r0 and r1 inside too. Returns the
// first column not done (fewer than kStep left).
TF_RUN_ATTR int32_t TwoTapRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from,
                                 int32_t to) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  const F w0y = TF_V(set1_ps)(r.w0y), w1y = TF_V(set1_ps)(r.w1y), rowExtent = TF_V(set1_ps)(r.extent);
  const F hundredth = TF_V(set1_ps)(0.01f), almost = TF_V(set1_ps)(0.99f);
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    I p[4];
    LoadColumns(r.r0, c.first + k, r.width, p[0], p[1]);
    LoadColumns(r.r1, c.first + k, r.width, p[2], p[3]);
    TwoTapCoverAll(cover, p);
    const F w0x = TF_V(loadu_ps)(c.w0 + k), w1x = TF_V(loadu_ps)(c.w1 + k);
    const F area = TF_V(mul_ps)(TF_V(loadu_ps)(c.extent + k), rowExtent);
    const F big = GreaterF(area, hundredth);
    const F guard = TF_V(or_ps)(TF_V(and_ps)(big, hundredth), TF_V(andnot_ps)(big, TF_V(mul_ps)(almost, area)));
    TF_SI(storeu)(reinterpret_cast<I*>(out + k),
                  TwoTapAverage(p, w0x, w1x, w0y, w1y, guard, area, AllOne(area)));
  }
  return k;
}

// Exact halving: columns [from, to) whose two taps are whole pixels side by side (weights 1,
// first[k + 1] = first[k] + 2) over a row whose two taps are whole too, each area 2 x 2 = 4. There
// every product by 1 is exact and the channel's sum S of the four samples is an integer of at
// most 1020, S + 0.01 lies in [S, S + 1) and the division by 4 is exact, so the truncated average
// is S >> 2 (at most 255): the same bytes as TwoTapRowRun, worked out in integer lanes
// (HalvedQuads, whichever way the namespace adds them up). Returns the first column not done
// (fewer than kStep left).
TF_RUN_ATTR int32_t HalvingRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from,
                                  int32_t to) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    const uint32_t* q0 = r.r0 + c.first[k];
    const uint32_t* q1 = r.r1 + c.first[k];
    // The rows' pixels 4 KB ahead asked for into the second-level cache (an address only: it
    // may lie past the picture). The stream prefetchers stop at the source's 4 KB pages; this
    // carries both rows over them, and the second-level cache keeps more misses going at once.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(q0) + 4096), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(q1) + 4096), _MM_HINT_T1);
    // Sources 0 .. kStep - 1 and kStep .. 2 kStep - 1 of both rows, as the covered loop sees them.
    I q[4] = {TF_SI(loadu)(reinterpret_cast<const I*>(q0)), TF_SI(loadu)(reinterpret_cast<const I*>(q0 + kStep)),
              TF_SI(loadu)(reinterpret_cast<const I*>(q1)), TF_SI(loadu)(reinterpret_cast<const I*>(q1 + kStep))};
    TwoTapCoverAll(cover, q);
    TF_SI(storeu)(reinterpret_cast<I*>(out + k), HalvedQuads(q[0], q[1], q[2], q[3]));
  }
  return k;
}

// HalvingRowRun's columns [from, from + kTileRowStep) written straight into dest, a whole tile
// row, past the caches: what WriteFullCoverageRun writes there (alpha not kept) when none of the
// new pixels has alpha 0 and dest lies on 64 bytes, without the row of values between. False,
// nothing written, when one of them has alpha 0 or dest lies elsewhere: the caller then makes
// them and writes them as usual. The columns lie in one run of halving columns.
TF_RUN_ATTR bool HalvingTileRowStream(uint32_t* dest, const STwoTapColumns& c, const STwoTapRowSpec& r,
                                      int32_t from) {
  constexpr int32_t kSteps = kTileRowStep / kStep;
  if ((reinterpret_cast<uintptr_t>(dest) & 63) != 0) return false;
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  const I zero = TF_SI(setzero)();
  const I alpha = TF_V(set1_epi32)(static_cast<int32_t>(0xFF000000u));
  I v[kSteps];
  I clear = zero;
  for (int32_t s = 0; s < kSteps; ++s) {
    const int32_t k = from + s * kStep;
    const uint32_t* q0 = r.r0 + c.first[k];
    const uint32_t* q1 = r.r1 + c.first[k];
    // As HalvingRowRun asks for them.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(q0) + 4096), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(q1) + 4096), _MM_HINT_T1);
    I q[4] = {TF_SI(loadu)(reinterpret_cast<const I*>(q0)), TF_SI(loadu)(reinterpret_cast<const I*>(q0 + kStep)),
              TF_SI(loadu)(reinterpret_cast<const I*>(q1)), TF_SI(loadu)(reinterpret_cast<const I*>(q1 + kStep))};
    TwoTapCoverAll(cover, q);
    v[s] = HalvedQuads(q[0], q[1], q[2], q[3]);
    clear = TF_SI(or)(clear, TF_V(cmpeq_epi32)(TF_SI(and)(v[s], alpha), zero));
  }
  if (!AllZero(clear)) return false;
  for (int32_t s = 0; s < kSteps; ++s) TF_SI(stream)(reinterpret_cast<I*>(dest + s * kStep), v[s]);
  return true;
}

// HalvingTileRowStream over count whole tile rows side by side in one run of halving columns:
// tile u takes columns from + u * kTileRowStep (its source pixels right after the tile before's)
// into dests[u] + down. Returns how many were written, stopping before the first one
// HalvingTileRowStream leaves to the caller. A tile row whose source pixels all have alpha above
// 0 (alpha not kept) needs no look at the covered loop's view, which leaves such samples as they
// are, nor at the new alphas, each the sum of four alphas of 1 or more shifted by 2: its values
// are made from the pixels as they are. Others go through HalvingTileRowStream.
TF_RUN_ATTR int32_t HalvingTileRowsStream(uint32_t* const* dests, ptrdiff_t down, const STwoTapColumns& c,
                                          const STwoTapRowSpec& r, int32_t from, int32_t count) {
  constexpr int32_t kSteps = kTileRowStep / kStep;
  const I alpha = TF_V(set1_epi32)(static_cast<int32_t>(0xFF000000u));
  const I zero = TF_SI(setzero)();
  const bool plain = r.alphaTest == 0xFF000000u;
  const uint32_t* q0 = r.r0 + c.first[from];
  const uint32_t* q1 = r.r1 + c.first[from];
  // The source rows of the output row three below (six rows down of a picture halved downwards)
  // at the same columns are asked for into the second-level cache: whole rows ahead give the
  // reads over the source's 4 KB pages more time than the page ahead HalvingRowRun asks for, and
  // on one thread three rows ahead kept more reads in flight than one row ahead did. Addresses
  // only: they may lie past the picture.
  const uintptr_t ahead = static_cast<uintptr_t>(reinterpret_cast<const uint8_t*>(r.r1) -
                                                 reinterpret_cast<const uint8_t*>(r.r0)) * 6;
  for (int32_t u = 0; u < count; ++u, q0 += 2 * kTileRowStep, q1 += 2 * kTileRowStep) {
    uint32_t* dest = dests[u] + down;
    if ((reinterpret_cast<uintptr_t>(dest) & 63) != 0) return u;
    bool done = false;
    if (plain) {
      I v[kSteps];
      I least = TF_V(set1_epi32)(-1);
      for (int32_t s = 0; s < kSteps; ++s) {
        const uint32_t* p0 = q0 + 2 * kStep * s;
        const uint32_t* p1 = q1 + 2 * kStep * s;
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p0) + ahead), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p1) + ahead), _MM_HINT_T1);
        const I a0 = TF_SI(loadu)(reinterpret_cast<const I*>(p0));
        const I b0 = TF_SI(loadu)(reinterpret_cast<const I*>(p0 + kStep));
        const I a1 = TF_SI(loadu)(reinterpret_cast<const I*>(p1));
        const I b1 = TF_SI(loadu)(reinterpret_cast<const I*>(p1 + kStep));
        least = TF_V(min_epu8)(least, TF_V(min_epu8)(TF_V(min_epu8)(a0, b0), TF_V(min_epu8)(a1, b1)));
        v[s] = HalvedQuads(a0, b0, a1, b1);
      }
      if (AllZero(TF_SI(and)(TF_V(cmpeq_epi8)(least, zero), alpha))) {
        for (int32_t s = 0; s < kSteps; ++s) TF_SI(stream)(reinterpret_cast<I*>(dest + s * kStep), v[s]);
        done = true;
      }
    }
    if (!done && !HalvingTileRowStream(dest, c, r, from + u * kTileRowStep)) return u;
  }
  return count;
}

// Exact quarters: columns [from, to) of area one pixel wide whose two weights are quarters
// (a / 4 and b / 4, a + b = 4: c.quarter0 and c.quarter1 hold a and b in both 16-bit halves),
// over a row of area one pixel high whose weights are quarters too (r.quarter0y / 4,
// r.quarter1y / 4): enlargements to twice the size. There every product and sum of the average
// is exact, E = (sum over the taps of a * c * s) / 16 for integer samples s; the area is 1, so the
// average is E + 0.01 rounded, at most E + 15/16 + 0.0101 below the next integer, and its
// truncation is floor(E): the same bytes as TwoTapRowRun, worked out in integer lanes (two
// channels of 16 bits in each 32-bit lane, the sums at most 16 x 255). Returns the first column
// not done (fewer than kStep left).
TF_RUN_ATTR int32_t QuarterRowRun(uint32_t* out, const STwoTapColumns& c, const STwoTapRowSpec& r, int32_t from,
                                  int32_t to) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  const I fields = TF_V(set1_epi32)(0x00FF00FF);
  const I upper = TF_V(set1_epi32)(static_cast<int32_t>(0xFF00FF00u));
  const I rowA = TF_V(set1_epi16)(static_cast<int16_t>(r.quarter0y));
  const I rowB = TF_V(set1_epi16)(static_cast<int16_t>(r.quarter1y));
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    I p[4];
    LoadColumns(r.r0, c.first + k, r.width, p[0], p[1]);
    LoadColumns(r.r1, c.first + k, r.width, p[2], p[3]);
    TwoTapCoverAll(cover, p);
    const I a = TF_SI(loadu)(reinterpret_cast<const I*>(c.quarter0 + k));
    const I b = TF_SI(loadu)(reinterpret_cast<const I*>(c.quarter1 + k));
    I even[4], odd[4];
    for (int t = 0; t < 4; ++t) {
      even[t] = TF_SI(and)(p[t], fields);
      odd[t] = TF_SI(and)(TF_V(srli_epi32)(p[t], 8), fields);
    }
    // Each source row across (a s0 + b s1), then the two rows down.
    const I e0 = TF_V(add_epi16)(TF_V(mullo_epi16)(even[0], a), TF_V(mullo_epi16)(even[1], b));
    const I e1 = TF_V(add_epi16)(TF_V(mullo_epi16)(even[2], a), TF_V(mullo_epi16)(even[3], b));
    const I o0 = TF_V(add_epi16)(TF_V(mullo_epi16)(odd[0], a), TF_V(mullo_epi16)(odd[1], b));
    const I o1 = TF_V(add_epi16)(TF_V(mullo_epi16)(odd[2], a), TF_V(mullo_epi16)(odd[3], b));
    const I e = TF_V(add_epi16)(TF_V(mullo_epi16)(e0, rowA), TF_V(mullo_epi16)(e1, rowB));
    const I o = TF_V(add_epi16)(TF_V(mullo_epi16)(o0, rowA), TF_V(mullo_epi16)(o1, rowB));
    const I v = TF_SI(or)(TF_SI(and)(TF_V(srli_epi32)(e, 4), fields), TF_SI(and)(TF_V(slli_epi32)(o, 4), upper));
    TF_SI(storeu)(reinterpret_cast<I*>(out + k), v);
  }
  return k;
}

// QuarterRowRun's sums across one source row (a s0 + b s1 in 16-bit fields, B and R then G and A)
// over columns [from, to) by its steps: the step at column k keeps them at h + 2 * k, kStep
// lanes of each. Returns the first column not done.
TF_RUN_ATTR int32_t QuarterRowSums(uint32_t* h, const STwoTapColumns& c, const uint32_t* row, const STwoTapRowSpec& r,
                                   int32_t from, int32_t to) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  const I fields = TF_V(set1_epi32)(0x00FF00FF);
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    I p[2];
    LoadColumns(row, c.first + k, r.width, p[0], p[1]);
    TwoTapCoverAll(cover, p);
    const I a = TF_SI(loadu)(reinterpret_cast<const I*>(c.quarter0 + k));
    const I b = TF_SI(loadu)(reinterpret_cast<const I*>(c.quarter1 + k));
    const I e = TF_V(add_epi16)(TF_V(mullo_epi16)(TF_SI(and)(p[0], fields), a),
                                TF_V(mullo_epi16)(TF_SI(and)(p[1], fields), b));
    const I o = TF_V(add_epi16)(TF_V(mullo_epi16)(TF_SI(and)(TF_V(srli_epi32)(p[0], 8), fields), a),
                                TF_V(mullo_epi16)(TF_SI(and)(TF_V(srli_epi32)(p[1], 8), fields), b));
    TF_SI(storeu)(reinterpret_cast<I*>(h + 2 * k), e);
    TF_SI(storeu)(reinterpret_cast<I*>(h + 2 * k + kStep), o);
  }
  return k;
}

// QuarterRowRun from the sums h0 and h1 of the row's two source rows (QuarterRowSums over the
// same columns).
TF_RUN_ATTR int32_t QuarterRowFromSums(uint32_t* out, const uint32_t* h0, const uint32_t* h1, const STwoTapRowSpec& r,
                                       int32_t from, int32_t to) {
  const I fields = TF_V(set1_epi32)(0x00FF00FF);
  const I upper = TF_V(set1_epi32)(static_cast<int32_t>(0xFF00FF00u));
  const I rowA = TF_V(set1_epi16)(static_cast<int16_t>(r.quarter0y));
  const I rowB = TF_V(set1_epi16)(static_cast<int16_t>(r.quarter1y));
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    const I e0 = TF_SI(loadu)(reinterpret_cast<const I*>(h0 + 2 * k));
    const I o0 = TF_SI(loadu)(reinterpret_cast<const I*>(h0 + 2 * k + kStep));
    const I e1 = TF_SI(loadu)(reinterpret_cast<const I*>(h1 + 2 * k));
    const I o1 = TF_SI(loadu)(reinterpret_cast<const I*>(h1 + 2 * k + kStep));
    const I e = TF_V(add_epi16)(TF_V(mullo_epi16)(e0, rowA), TF_V(mullo_epi16)(e1, rowB));
    const I o = TF_V(add_epi16)(TF_V(mullo_epi16)(o0, rowA), TF_V(mullo_epi16)(o1, rowB));
    const I v = TF_SI(or)(TF_SI(and)(TF_V(srli_epi32)(e, 4), fields), TF_SI(and)(TF_V(slli_epi32)(o, 4), upper));
    TF_SI(storeu)(reinterpret_cast<I*>(out + k), v);
  }
  return k;
}

// The horizontal sums s0 * w0x + s1 * w1x of one source row over columns [from, to) by the same
// steps as TwoTapRowRun: the step at column k keeps its four channels' lanes at h + 4 * k, one
// channel after another. Returns the first column not done.
TF_RUN_ATTR int32_t TwoTapRowSums(float* h, const STwoTapColumns& c, const uint32_t* row, const STwoTapRowSpec& r,
                                  int32_t from, int32_t to) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    I p[2];
    LoadColumns(row, c.first + k, r.width, p[0], p[1]);
    TwoTapCoverAll(cover, p);
    const F w0x = TF_V(loadu_ps)(c.w0 + k), w1x = TF_V(loadu_ps)(c.w1 + k);
    float* at = h + 4 * k;
    TF_V(storeu_ps)(at, TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<0>(p[0])), TF_V(mul_ps)(w1x, TwoTapChannel<0>(p[1]))));
    TF_V(storeu_ps)(at + kStep,
                    TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<1>(p[0])), TF_V(mul_ps)(w1x, TwoTapChannel<1>(p[1]))));
    TF_V(storeu_ps)(at + 2 * kStep,
                    TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<2>(p[0])), TF_V(mul_ps)(w1x, TwoTapChannel<2>(p[1]))));
    TF_V(storeu_ps)(at + 3 * kStep,
                    TF_V(add_ps)(TF_V(mul_ps)(w0x, TwoTapChannel<3>(p[0])), TF_V(mul_ps)(w1x, TwoTapChannel<3>(p[1]))));
  }
  return k;
}

// TwoTapRowRun from the horizontal sums h0 and h1 of the row's two source rows (TwoTapRowSums
// over the same columns): per channel (h0 * w0y + h1 * w1y + guard) / area, clamped, truncated.
TF_RUN_ATTR int32_t TwoTapRowFromSums(uint32_t* out, const STwoTapColumns& c, const float* h0, const float* h1,
                                      const STwoTapRowSpec& r, int32_t from, int32_t to) {
  const F w0y = TF_V(set1_ps)(r.w0y), w1y = TF_V(set1_ps)(r.w1y), rowExtent = TF_V(set1_ps)(r.extent);
  const F hundredth = TF_V(set1_ps)(0.01f), almost = TF_V(set1_ps)(0.99f);
  const F zero = TF_V(setzero_ps)(), top = TF_V(set1_ps)(255.0f);
  int32_t k = from;
  for (; k + kStep <= to; k += kStep) {
    const F area = TF_V(mul_ps)(TF_V(loadu_ps)(c.extent + k), rowExtent);
    const F big = GreaterF(area, hundredth);
    const F guard = TF_V(or_ps)(TF_V(and_ps)(big, hundredth), TF_V(andnot_ps)(big, TF_V(mul_ps)(almost, area)));
    const bool unitArea = AllOne(area);
    I v = TF_SI(setzero)();
    for (int ch = 0; ch < 4; ++ch) {
      const F a = TF_V(loadu_ps)(h0 + 4 * k + ch * kStep), b = TF_V(loadu_ps)(h1 + 4 * k + ch * kStep);
      const F sum = TF_V(add_ps)(TF_V(mul_ps)(a, w0y), TF_V(mul_ps)(b, w1y));
      F q = TF_V(add_ps)(sum, guard);
      if (!unitArea) q = TF_V(div_ps)(q, area);
      q = TF_V(min_ps)(TF_V(max_ps)(q, zero), top);
      v = TF_SI(or)(v, TF_V(slli_epi32)(TF_V(cvttps_epi32)(q), 8 * ch));
    }
    TF_SI(storeu)(reinterpret_cast<I*>(out + k), v);
  }
  return k;
}

// One axis of the rotate filter's one-pixel areas [p - 32768, p + 32769) in every lane: the
// first pixel and the lead and trail of it and the next, in 65536ths of a pixel. With f the
// area's start within its first pixel (0 .. 65535), the first takes 65536 - f (the whole pixel
// when the area starts on its edge) and the next f + 1 (the whole pixel when the area ends on
// its edge, f 65535).
TF_RUN_ATTR inline void TurnAxis(I p, I& first, F& lead, F& trail) {
  const I a0 = TF_V(sub_epi32)(p, TF_V(set1_epi32)(32768));
  const I frac = TF_SI(and)(a0, TF_V(set1_epi32)(65535));
  first = TF_V(srai_epi32)(a0, 16);
  lead = TF_V(cvtepi32_ps)(TF_V(sub_epi32)(TF_V(set1_epi32)(65536), frac));
  trail = TF_V(cvtepi32_ps)(TF_V(add_epi32)(frac, TF_V(set1_epi32)(1)));
}

// TwoTapCoverAll over one step's four taps, the look for a sample of alpha 0 (where alpha is not
// kept) taken on the least of their bytes: an alpha byte 0 there is one in some tap.
TF_RUN_ATTR inline void TurnCoverAll(const STwoTapCover& c, I (&p)[4]) {
  if (!c.keep) {
    const I least = TF_V(min_epu8)(TF_V(min_epu8)(p[0], p[1]), TF_V(min_epu8)(p[2], p[3]));
    if (AllZero(TF_SI(and)(TF_V(cmpeq_epi8)(least, TF_SI(setzero)()), c.alphaTest))) return;
  }
  TwoTapCoverAll(c, p);
}

// TwoTapAverage of the rotate filter's areas, the same numbers by fewer steps. The columns'
// weights come in 65536ths (lead and trail as whole numbers, lx and tx) and the rows' in
// 65536ths of 65536ths (ly and ty): each product of a column weight and a sample is a whole
// number below 2^24, as is their sum (65537 x 255 at most), so h = lx x s00 + tx x s10 is exact
// and 65536 times the plain form's; h x ly is then the plain form's h x w0y exactly and rounds
// alike. The average lies in 0 .. 257 (non-negative samples and guard, an area a little over 1),
// so no clamp is needed before the truncation, and the pack's saturation to 255 is the plain
// form's clamp.
template <int kChannel>
TF_RUN_ATTR inline I TurnChannel(const I (&p)[4], F lx, F tx, F ly, F ty, F guard, F area) {
  const F h0 = TF_V(add_ps)(TF_V(mul_ps)(lx, TwoTapChannel<kChannel>(p[0])), TF_V(mul_ps)(tx, TwoTapChannel<kChannel>(p[1])));
  const F h1 = TF_V(add_ps)(TF_V(mul_ps)(lx, TwoTapChannel<kChannel>(p[2])), TF_V(mul_ps)(tx, TwoTapChannel<kChannel>(p[3])));
  const F sum = TF_V(add_ps)(TF_V(mul_ps)(h0, ly), TF_V(mul_ps)(h1, ty));
  return TF_V(cvttps_epi32)(TF_V(div_ps)(TF_V(add_ps)(sum, guard), area));
}
TF_RUN_ATTR inline I TurnAverage(const I (&p)[4], F lx, F tx, F ly, F ty, F guard, F area) {
  return PackChannels(TurnChannel<0>(p, lx, tx, ly, ty, guard, area), TurnChannel<1>(p, lx, tx, ly, ty, guard, area),
                      TurnChannel<2>(p, lx, tx, ly, ty, guard, area), TurnChannel<3>(p, lx, tx, ly, ty, guard, area));
}

// The steps of RotateRowRun from j on; kInside: every area of the row lies inside the source.
template <bool kInside>
TF_RUN_ATTR uint64_t RotateSteps(uint32_t* out, const int32_t* colC, const int32_t* colS, int32_t n,
                                 const SRotateRowSpec& r) {
  const STwoTapCover cover = TwoTapCoverOf(r.alphaTest, r.lowBits, r.constant);
  const I background = TF_V(set1_epi32)(static_cast<int32_t>(r.background));
  const I lastX = TF_V(set1_epi32)(r.width - 2), lastY = TF_V(set1_epi32)(r.height - 2);
  const I zero = TF_SI(setzero)(), one = TF_V(set1_epi32)(1);
  const F guard = TF_V(set1_ps)(r.guard), area = TF_V(set1_ps)(r.area);
  const F rowScale = TF_V(set1_ps)(1.0f / 65536.0f / 65536.0f);
  const I addX = TF_V(set1_epi32)(r.addX), addY = TF_V(set1_epi32)(r.addY);
  uint64_t done = 0;
  for (int32_t j = 0; j + kStep <= n; j += kStep) {
    const I sx = TF_V(add_epi32)(TF_SI(loadu)(reinterpret_cast<const I*>(colC + j)), addX);
    const I sy = TF_V(add_epi32)(TF_SI(loadu)(reinterpret_cast<const I*>(colS + j)), addY);
    I fx, fy;
    F lx, tx, ly, ty;
    TurnAxis(sx, fx, lx, tx);
    TurnAxis(sy, fy, ly, ty);
    ly = TF_V(mul_ps)(ly, rowScale);
    ty = TF_V(mul_ps)(ty, rowScale);
    I p[4];
    bool inside = kInside;
    if constexpr (!kInside)
      inside = AllZero(TF_SI(or)(TF_SI(or)(TF_V(cmpgt_epi32)(fx, lastX), TF_V(cmpgt_epi32)(fy, lastY)),
                                 TF_SI(or)(TF_V(cmpgt_epi32)(zero, fx), TF_V(cmpgt_epi32)(zero, fy))));
    if (inside) {
      GatherQuads(r.bits, fx, fy, r.stride, p[0], p[1], p[2], p[3]);
      TurnCoverAll(cover, p);
    } else {
      // Each tap's column and row outside the source (all ones) or not.
      const I fx1 = TF_V(add_epi32)(fx, one), fy1 = TF_V(add_epi32)(fy, one);
      const I lastX1 = TF_V(add_epi32)(lastX, one), lastY1 = TF_V(add_epi32)(lastY, one);
      const I ox0 = TF_SI(or)(TF_V(cmpgt_epi32)(zero, fx), TF_V(cmpgt_epi32)(fx, lastX1));
      const I ox1 = TF_SI(or)(TF_V(cmpgt_epi32)(zero, fx1), TF_V(cmpgt_epi32)(fx1, lastX1));
      const I oy0 = TF_SI(or)(TF_V(cmpgt_epi32)(zero, fy), TF_V(cmpgt_epi32)(fy, lastY1));
      const I oy1 = TF_SI(or)(TF_V(cmpgt_epi32)(zero, fy1), TF_V(cmpgt_epi32)(fy1, lastY1));
      const I o00 = TF_SI(or)(ox0, oy0), o10 = TF_SI(or)(ox1, oy0), o01 = TF_SI(or)(ox0, oy1), o11 = TF_SI(or)(ox1, oy1);
      p[0] = p[1] = p[2] = p[3] = background;
      const I all = TF_SI(and)(TF_SI(and)(o00, o10), TF_SI(and)(o01, o11));
      if (!AllZero(TF_V(cmpeq_epi32)(all, zero))) {
        I q[4];
        GatherTapsInside(r.bits, fx, fy, r.stride, o00, o10, o01, o11, q[0], q[1], q[2], q[3]);
        TurnCoverAll(cover, q);
        p[0] = TwoTapSelectI(o00, background, q[0]);
        p[1] = TwoTapSelectI(o10, background, q[1]);
        p[2] = TwoTapSelectI(o01, background, q[2]);
        p[3] = TwoTapSelectI(o11, background, q[3]);
      }
    }
    TF_SI(storeu)(reinterpret_cast<I*>(out + j), TurnAverage(p, lx, tx, ly, ty, guard, area));
    done |= ((uint64_t{1} << kStep) - 1) << j;
  }
  return done;
}

// Pixels [0, n) of one output row of the rotate filter: source point (colC[j] + r.addX,
// colS[j] + r.addY). Every step of kStep pixels is written to out and its bits set in the result
// (bit j for pixel j, n <= 64); the pixels of a last, shorter step are left to the caller. A step
// whose areas all lie inside the source reads its two-by-two pixels at once; one that reaches
// outside reads each of its taps where it lies inside and takes the background where not, as
// the covered loop's samples do. The points move along the row by a fixed turn of its columns'
// offsets, so each coordinate's first pixel runs one way along the row: when the row's first and
// last pixels' areas lie inside, all do, and the steps skip the test.
TF_RUN_ATTR uint64_t RotateRowRun(uint32_t* out, const int32_t* colC, const int32_t* colS, int32_t n,
                                  const SRotateRowSpec& r) {
  if (n <= 0) return 0;
  const auto inside = [&](int32_t j) {
    const int64_t fx = (int64_t{colC[j]} + r.addX - 32768) >> 16, fy = (int64_t{colS[j]} + r.addY - 32768) >> 16;
    return fx >= 0 && fy >= 0 && fx <= r.width - 2 && fy <= r.height - 2;
  };
  if (inside(0) && inside(n - 1)) return RotateSteps<true>(out, colC, colS, n, r);
  return RotateSteps<false>(out, colC, colS, n, r);
}

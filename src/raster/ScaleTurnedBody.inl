// The interior pixels of one row of a turned, enlarged view (ScaleRotateWith), kStep pixels a
// step, built once for SSE2 and once for AVX2 from this one body. Included inside a namespace
// that defines I (integer lanes), F (Single lanes), kStep, kAllBits, TF_V(op) (_mm_op or
// _mm256_op), TF_SI(op) (_mm_op_si128 or _mm256_op_si256), TF_RUN_ATTR, AsF (the bits as
// Singles) and LoadQuads (the four pixels from (x, y) to (x + 1, y + 1) of each lane).
//
// Each lane takes the scalar path's operations in the same order: InteriorTap2 along both axes,
// TapSum per channel ((p00*wx0 + p10*wx1)*wy0 + (p01*wx0 + p11*wx1)*wy1), plus the guard of the
// area's kind, divided by that area, clamped to 0..255 (a NaN to 0) and truncated. A weight is the
// 16.16 value times 2^-16, which equals its quotient by 65536 exactly.

// mask ? a : b, lane by lane (mask all ones or all zeros).
TF_RUN_ATTR inline I SelectI(I mask, I a, I b) { return TF_SI(or)(TF_SI(and)(mask, a), TF_SI(andnot)(mask, b)); }
TF_RUN_ATTR inline F SelectF(I mask, F a, F b) {
  const F m = AsF(mask);
  return TF_V(or_ps)(TF_V(and_ps)(m, a), TF_V(andnot_ps)(m, b));
}

// InteriorTap2 of every lane: columns (or rows) at0 and at1, weights w0 and w1, and the lanes
// whose area lies inside one source pixel (all ones).
struct Taps {
  I at0, at1, unit;
  F w0, w1;
};
TF_RUN_ATTR inline Taps InteriorTaps(I a0, I g) {
  const I low = TF_V(set1_epi32)(65535);
  const I frac = TF_SI(and)(a0, low);
  const I end = TF_V(add_epi32)(frac, g);
  const I fracPositive = TF_V(cmpgt_epi32)(frac, TF_SI(setzero)());
  const I endPast = TF_V(cmpgt_epi32)(end, low);  // end >= 65536
  const I split = TF_SI(and)(fracPositive, endPast);
  Taps t;
  t.unit = TF_SI(andnot)(endPast, fracPositive);
  t.at0 = TF_V(srai_epi32)(a0, 16);
  const I trail = TF_SI(and)(split, TF_SI(and)(end, low));
  t.at1 = TF_V(sub_epi32)(t.at0, TF_V(cmpgt_epi32)(trail, TF_SI(setzero)()));
  const I whole = TF_V(set1_epi32)(65536);
  const I w0 = SelectI(t.unit, whole, SelectI(fracPositive, TF_V(sub_epi32)(whole, frac), g));
  const F toWeight = TF_V(set1_ps)(1.0f / 65536.0f);
  t.w0 = TF_V(mul_ps)(TF_V(cvtepi32_ps)(w0), toWeight);
  t.w1 = TF_V(mul_ps)(TF_V(cvtepi32_ps)(trail), toWeight);
  return t;
}

// One channel of four gathered pixels as Singles.
TF_RUN_ATTR inline F Channel(I p, int shift, I byteMask) {
  return TF_V(cvtepi32_ps)(TF_SI(and)(TF_V(srli_epi32)(p, shift), byteMask));
}

// Columns [0, n) of a row (row points at column 0 of the run), source positions
// Wrap(colX[j] + rowX) and Wrap(colY[j] + rowY). Every step of kStep pixels whose areas all lie
// inside the source is written and its bits set in *done (bit j for column j, n <= 64); the
// other pixels are left to the caller.
TF_RUN_ATTR void TurnedInteriorRun(uint32_t* row, const int32_t* colX, const int32_t* colY, int32_t n,
                                   int32_t rowX, int32_t rowY, const STurnedInterior& s, uint64_t* done) {
  const I g = TF_V(set1_epi32)(s.g);
  const I maxX = TF_V(set1_epi32)(s.maxX), maxY = TF_V(set1_epi32)(s.maxY);
  const I minusOne = TF_V(set1_epi32)(-1);
  const I byteMask = TF_V(set1_epi32)(255);
  const F zero = TF_V(setzero_ps)(), top = TF_V(set1_ps)(255.0f);
  const F area0 = TF_V(set1_ps)(s.area[0]), area1 = TF_V(set1_ps)(s.area[1]);
  const F area2 = TF_V(set1_ps)(s.area[2]), area3 = TF_V(set1_ps)(s.area[3]);
  const F guard0 = TF_V(set1_ps)(s.guard[0]), guard1 = TF_V(set1_ps)(s.guard[1]);
  const F guard2 = TF_V(set1_ps)(s.guard[2]), guard3 = TF_V(set1_ps)(s.guard[3]);
  uint64_t bits = 0;
  for (int32_t j = 0; j + kStep <= n; j += kStep) {
    const I sx = TF_V(add_epi32)(TF_SI(loadu)(reinterpret_cast<const I*>(colX + j)), TF_V(set1_epi32)(rowX));
    const I sy = TF_V(add_epi32)(TF_SI(loadu)(reinterpret_cast<const I*>(colY + j)), TF_V(set1_epi32)(rowY));
    // Inside: 0 <= sx <= maxX and 0 <= sy <= maxY (maxX = source width in 16.16 less g).
    const I inside = TF_SI(andnot)(
        TF_SI(or)(TF_V(cmpgt_epi32)(sx, maxX), TF_V(cmpgt_epi32)(sy, maxY)),
        TF_SI(and)(TF_V(cmpgt_epi32)(sx, minusOne), TF_V(cmpgt_epi32)(sy, minusOne)));
    if (TF_V(movemask_ps)(AsF(inside)) != kAllBits) continue;
    const Taps tx = InteriorTaps(sx, g), ty = InteriorTaps(sy, g);
    // The pixels at (at0, at0 + 1) of rows at0 and at0 + 1: where a second tap is missing its
    // weight is 0 and the pixel read in its place (inside the source, maxX and maxY keep a
    // column and a row to spare) adds the same +0 as the repeated one of the scalar path.
    I p00, p10, p01, p11;
    LoadQuads(s.bits, s.rowOffsets, tx.at0, ty.at0, p00, p10, p01, p11);
    // The area and guard of each lane's kind: bit 0 x inside one pixel, bit 1 y.
    const F area = SelectF(ty.unit, SelectF(tx.unit, area3, area2), SelectF(tx.unit, area1, area0));
    const F guard = SelectF(ty.unit, SelectF(tx.unit, guard3, guard2), SelectF(tx.unit, guard1, guard0));
    I out = TF_SI(setzero)();
    for (int shift = 0; shift < 32; shift += 8) {
      const F h0 = TF_V(add_ps)(TF_V(mul_ps)(Channel(p00, shift, byteMask), tx.w0),
                                TF_V(mul_ps)(Channel(p10, shift, byteMask), tx.w1));
      const F h1 = TF_V(add_ps)(TF_V(mul_ps)(Channel(p01, shift, byteMask), tx.w0),
                                TF_V(mul_ps)(Channel(p11, shift, byteMask), tx.w1));
      const F sum = TF_V(add_ps)(TF_V(mul_ps)(h0, ty.w0), TF_V(mul_ps)(h1, ty.w1));
      F q = TF_V(div_ps)(TF_V(add_ps)(sum, guard), area);
      q = TF_V(min_ps)(TF_V(max_ps)(q, zero), top);
      out = TF_SI(or)(out, TF_V(slli_epi32)(TF_V(cvttps_epi32)(q), shift));
    }
    TF_SI(storeu)(reinterpret_cast<I*>(row + j), out);
    bits |= ((uint64_t{1} << kStep) - 1) << j;
  }
  *done = bits;
}

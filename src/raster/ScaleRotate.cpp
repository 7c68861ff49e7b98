// The turned scaler: a picture scaled and rotated about a centre, each pixel the average of its
// turned area, and the byte form the older filters use.
#include "raster/ScaleImage.h"

#include "raster/ScaleAreaOps.h"

namespace tf {

using namespace scale_ops;

namespace {

inline bool ValidScale(float s) { return std::isfinite(s) && s > 0.0f; }

// 32-bit wrapping sums, as the fixed-point arithmetic of the rotation does.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Pixel centre relative to the destination centre, in 16.16.
inline int32_t CentreOffset(int32_t p, int32_t size) {
  return Sat((int64_t{p} << 16) + 32768 - int64_t{size} * 32768);
}

}  // namespace

namespace {

// ---- Areas of at most two pixels each way ------------------------------------------------------
// At a zoom of 1 or more an area spans at most two source pixels along each axis. AverageAreaWith
// then reduces to two taps per axis, p0*w0 + p1*w1, with weight 1 for a pixel taken whole and 0
// for a missing tap: p*1 = p, p*0 = 0 and 0 + x = x (sums are never -0), so the sums are the
// same Single operations in the same order, bit for bit.
struct Tap2 {
  int32_t at0, at1;  // source columns or rows
  float w0, w1;
  int32_t extent;  // 16.16, after the edge rules
  bool unit;       // inside one pixel: taken unweighted
};

// The taps of one axis of an area (as MakeSpan cuts it); false when the span has more than one
// whole pixel, or one whole pixel and a part.
inline bool MakeTap2(int64_t a0, int64_t a1, int32_t size, Tap2& t) {
  const AxisSpan s = MakeSpan(a0, a1, size);
  t.extent = s.extent;
  t.at0 = t.at1 = s.first;
  t.w0 = 1.0f;
  t.w1 = 0.0f;
  t.unit = s.whole < 0;
  if (t.unit || (s.whole == 1 && s.lead == 0 && s.trail == 0)) return true;
  if (s.whole != 0) return false;
  if (s.lead > 0) {
    t.w0 = Weight(s.lead);
    if (s.trail > 0) {
      t.at1 = s.first + 1;
      t.w1 = Weight(s.trail);
    }
  } else {
    t.w0 = Weight(s.trail);
  }
  return true;
}

// The area AverageAreaWith divides by for these taps.
inline float TapArea(const Tap2& x, const Tap2& y) {
  if (x.unit) return y.unit ? 1.0f : AxisArea(y.extent);
  return y.unit ? AxisArea(x.extent) : BoxArea(x.extent, y.extent);
}

// The sum of an area over the rows r0 and r1 (the row taps' weights wy0, wy1).
inline V4 TapSum(const uint8_t* r0, const uint8_t* r1, const Tap2& x, float wy0, float wy1) {
  const V4 h0 =
      LoadPixel32(r0 + std::ptrdiff_t{4} * x.at0) * x.w0 + LoadPixel32(r0 + std::ptrdiff_t{4} * x.at1) * x.w1;
  const V4 h1 =
      LoadPixel32(r1 + std::ptrdiff_t{4} * x.at0) * x.w0 + LoadPixel32(r1 + std::ptrdiff_t{4} * x.at1) * x.w1;
  return h0 * wy0 + h1 * wy1;
}

// MakeTap2 of an area [a0, a0 + g) that lies inside the source with g <= 65536 (no edge rule
// applies, the extent is g), written with selects instead of branches: the kind of the span
// changes from pixel to pixel of a turned view.
inline void InteriorTap2(int32_t a0, int32_t g, Tap2& t) {
  const int32_t frac = a0 & 65535, end = frac + g;
  const bool split = frac > 0 && end >= 65536;  // a part of two pixels (or one whole-ended part)
  t.unit = frac > 0 && end < 65536;
  t.at0 = a0 >> 16;
  const int32_t trail = split ? end & 65535 : 0;
  t.at1 = t.at0 + (trail > 0 ? 1 : 0);
  t.w0 = Weight(t.unit ? 65536 : (frac > 0 ? 65536 - frac : g));
  t.w1 = Weight(trail);
  t.extent = g;
}

inline const uint8_t* ViewRow(const SDibView& v, int32_t y) { return v.bits + v.rowOffsets[y]; }

// An unturned view (sine 0): every column's source span is the same on every row and every
// row's on every column, so the taps of both axes are taken once. False (nothing written) when
// some column or row spans more than two source pixels: the caller takes the per-pixel loop.
template <class Finish>
bool ScaleUnturned(TMTC& dest, const SDibView& source, const SSize& sourceSize, const SRectWH& destRect,
                   const std::vector<int64_t>& sxs, const std::vector<int64_t>& sys, int32_t g,
                   uint32_t background, Finish& finish) {
  const int64_t limitX = int64_t{sourceSize.width} << 16, limitY = int64_t{sourceSize.height} << 16;
  const size_t n = static_cast<size_t>(destRect.width);
  std::vector<Tap2> cols(n);
  std::vector<uint8_t> inside(n);
  for (size_t j = 0; j < n; ++j) {
    const int64_t l = std::max<int64_t>(sxs[j], 0), r = std::min<int64_t>(sxs[j] + g, limitX);
    inside[j] = l < r;
    if (inside[j] && !MakeTap2(l, r, sourceSize.width, cols[j])) return false;
  }
  std::vector<Tap2> rows(static_cast<size_t>(destRect.height));
  std::vector<uint8_t> rowInside(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const int64_t t = std::max<int64_t>(sys[i], 0), b = std::min<int64_t>(sys[i] + g, limitY);
    rowInside[i] = t < b;
    if (rowInside[i] && !MakeTap2(t, b, sourceSize.height, rows[i])) return false;
  }
  // Areas and guards per column, for the row kind they were taken for.
  std::vector<float> area(n), guard(n);
  bool areaUnit = false;
  int32_t areaExtent = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t y = destRect.top + static_cast<int32_t>(i);
    uint32_t* row = dest.Pixel(0, y);
    if (!rowInside[i]) {
      for (int32_t x = destRect.left; x < destRect.left + destRect.width; ++x) row[x] = background;
      continue;
    }
    const Tap2& ty = rows[i];
    if (ty.unit != areaUnit || ty.extent != areaExtent) {
      areaUnit = ty.unit;
      areaExtent = ty.extent;
      for (size_t j = 0; j < n; ++j) {
        area[j] = TapArea(cols[j], ty);
        guard[j] = StoreGuard(area[j]);
      }
    }
    const uint8_t* r0 = ViewRow(source, ty.at0);
    const uint8_t* r1 = ViewRow(source, ty.at1);
    for (size_t j = 0; j < n; ++j) {
      const int32_t x = destRect.left + static_cast<int32_t>(j);
      if (!inside[j]) {
        row[x] = background;
        continue;
      }
      row[x] = Quotient32((TapSum(r0, r1, cols[j], ty.w0, ty.w1) + guard[j]) / area[j]);
      finish(row + x, x, y);
    }
  }
  return true;
}

// What the vector runs of a turned view need: the source as byte offsets (each pixel's offset
// fits 32 bits), the enlargement step g (at most 65536), the largest start of an area that still
// ends inside the source each way, and the areas and guards of the four tap kinds.
struct STurnedInterior {
  const uint8_t* bits;
  const int32_t* rowOffsets;
  int32_t g, maxX, maxY;
  float area[4], guard[4];
};

#if defined(__SSE2__)
namespace turned_sse2 {
using I = __m128i;
using F = __m128;
constexpr int32_t kStep = 4;
constexpr int kAllBits = 0xF;
inline F AsF(I v) { return _mm_castsi128_ps(v); }
// The pixel at each lane's offset and the one after it, as two vectors of lanes.
inline void LoadPairs(const uint8_t* bits, const int32_t* at, I& first, I& second) {
  const I q01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const I*>(bits + at[0])),
                                   _mm_loadl_epi64(reinterpret_cast<const I*>(bits + at[1])));
  const I q23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const I*>(bits + at[2])),
                                   _mm_loadl_epi64(reinterpret_cast<const I*>(bits + at[3])));
  first = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q01), _mm_castsi128_ps(q23), 0x88));
  second = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q01), _mm_castsi128_ps(q23), 0xDD));
}
inline void LoadQuads(const uint8_t* bits, const int32_t* rowOffsets, I x, I y, I& p00, I& p10, I& p01, I& p11) {
  alignas(16) int32_t xs[4], ys[4];
  _mm_store_si128(reinterpret_cast<I*>(xs), x);
  _mm_store_si128(reinterpret_cast<I*>(ys), y);
  int32_t at0[4], at1[4];
  for (int k = 0; k < 4; ++k) {
    at0[k] = rowOffsets[ys[k]] + 4 * xs[k];
    at1[k] = rowOffsets[ys[k] + 1] + 4 * xs[k];
  }
  LoadPairs(bits, at0, p00, p10);
  LoadPairs(bits, at1, p01, p11);
}
#define TF_V(op) _mm_##op
#define TF_SI(op) _mm_##op##_si128
#define TF_RUN_ATTR
#include "raster/ScaleTurnedBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR
}  // namespace turned_sse2
#endif

#if TF_SCALE_AVX2
namespace turned_avx2 {
using I = __m256i;
using F = __m256;
constexpr int32_t kStep = 8;
constexpr int kAllBits = 0xFF;
TF_SCALE_TARGET_AVX2 inline F AsF(I v) { return _mm256_castsi256_ps(v); }
// The pixel at each lane's offset and the one after it, as two vectors of lanes: pixel pairs
// 0, 1, 4, 5 and 2, 3, 6, 7 go in the two registers so that one shuffle per 128-bit half puts
// the lanes in order.
TF_SCALE_TARGET_AVX2 inline __m128i PairOf(const uint8_t* bits, int32_t a, int32_t b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + b)));
}
TF_SCALE_TARGET_AVX2 inline void LoadPairs(const uint8_t* bits, const int32_t* at, I& first, I& second) {
  const __m256 a = _mm256_castsi256_ps(
      _mm256_inserti128_si256(_mm256_castsi128_si256(PairOf(bits, at[0], at[1])), PairOf(bits, at[4], at[5]), 1));
  const __m256 b = _mm256_castsi256_ps(
      _mm256_inserti128_si256(_mm256_castsi128_si256(PairOf(bits, at[2], at[3])), PairOf(bits, at[6], at[7]), 1));
  first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
  second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
}
TF_SCALE_TARGET_AVX2 inline void LoadQuads(const uint8_t* bits, const int32_t* rowOffsets, I x, I y, I& p00,
                                           I& p10, I& p01, I& p11) {
  alignas(32) int32_t xs[8], ys[8];
  _mm256_store_si256(reinterpret_cast<I*>(xs), x);
  _mm256_store_si256(reinterpret_cast<I*>(ys), y);
  int32_t at0[8], at1[8];
  for (int k = 0; k < 8; ++k) {
    at0[k] = rowOffsets[ys[k]] + 4 * xs[k];
    at1[k] = rowOffsets[ys[k] + 1] + 4 * xs[k];
  }
  LoadPairs(bits, at0, p00, p10);
  LoadPairs(bits, at1, p01, p11);
}
#define TF_V(op) _mm256_##op
#define TF_SI(op) _mm256_##op##_si256
#define TF_RUN_ATTR TF_SCALE_TARGET_AVX2
#include "raster/ScaleTurnedBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR
}  // namespace turned_avx2
#endif

// The vector runs of a turned view, AVX2 when the processor has it; false when there are none
// (nothing written).
bool TurnedInteriorRun(uint32_t* row, const int32_t* colX, const int32_t* colY, int32_t n, int32_t rowX,
                       int32_t rowY, const STurnedInterior& s, uint64_t* done) {
#if TF_SCALE_AVX2
  if (UseAvx2Scaling()) {
    turned_avx2::TurnedInteriorRun(row, colX, colY, n, rowX, rowY, s, done);
    return true;
  }
#endif
#if defined(__SSE2__)
  turned_sse2::TurnedInteriorRun(row, colX, colY, n, rowX, rowY, s, done);
  return true;
#else
  (void)row, (void)colX, (void)colY, (void)n, (void)rowX, (void)rowY, (void)s;
  *done = 0;
  return false;
#endif
}

// The rotation loop; finish(pixel, x, y) runs on every pixel whose area met the source.
template <class Finish>
bool ScaleRotateWith(TMTC& dest, TMTC& source, CScaleImageTMTC& resampler, const TPoint& centre, SRectWH destRect,
                     float angle, float scale, uint32_t background, Finish finish) {
  if (!ValidScale(scale)) return false;
  if (!dest.ClipRect(destRect)) return false;
  resampler.SetImages(&source, &dest);
  const Fixed sinF = SingleToFix(static_cast<float>(std::sin(static_cast<double>(angle))));
  const Fixed cosF = SingleToFix(static_cast<float>(std::cos(static_cast<double>(angle))));
  const Fixed g = SingleToFix(static_cast<float>(1.0 / static_cast<double>(scale)));
  const int64_t cx = (int64_t{centre.x} << 16) - g / 2;
  const int64_t cy = (int64_t{centre.y} << 16) - g / 2;
  const int32_t w = dest.Width(), h = dest.Height();
  const SSize sourceSize = resampler.GetSourceSize();
  const bool direct = resampler.IsPlain();
  const int64_t limitX = int64_t{sourceSize.width} << 16, limitY = int64_t{sourceSize.height} << 16;
  Ops32<RowView> ops{RowView{source.View()}};
  if (direct && sinF == 0) {
    std::vector<int64_t> sxs(static_cast<size_t>(destRect.width)), sys(static_cast<size_t>(destRect.height));
    for (int32_t x = destRect.left; x < destRect.left + destRect.width; ++x) {
      const Fixed u = FixMul(CentreOffset(x, w), g);
      sxs[static_cast<size_t>(x - destRect.left)] = Wrap(int64_t{FixMul(u, cosF)} + cx);
    }
    for (int32_t y = destRect.top; y < destRect.top + destRect.height; ++y) {
      const Fixed v = FixMul(CentreOffset(y, h), g);
      sys[static_cast<size_t>(y - destRect.top)] = Wrap(int64_t{FixMul(v, cosF)} + cy);
    }
    if (ScaleUnturned(dest, source.View(), sourceSize, destRect, sxs, sys, g, background, finish)) return true;
  }
  const SDibView& view = source.View();
  // The areas of interior pixels by the kinds of their taps (bit 0: x inside one pixel, bit 1: y).
  const float interiorArea[4] = {BoxArea(g, g), AxisArea(g), AxisArea(g), 1.0f};
  const float interiorGuard[4] = {StoreGuard(interiorArea[0]), StoreGuard(interiorArea[1]),
                                  StoreGuard(interiorArea[2]), StoreGuard(interiorArea[3])};
  // Every pixel stands alone, so a turned view goes in strips of columns: the source areas of a
  // strip's rows stay close together (a whole turned row would cross hundreds of source rows).
  constexpr int32_t kStrip = 64;
  const int32_t right = destRect.left + destRect.width;
  // The column terms of the turn, the same on every row.
  std::vector<Fixed> columnCos(static_cast<size_t>(destRect.width)), columnSin(columnCos.size());
  for (int32_t x = destRect.left; x < right; ++x) {
    const Fixed u = FixMul(CentreOffset(x, w), g);
    columnCos[static_cast<size_t>(x - destRect.left)] = FixMul(u, cosF);
    columnSin[static_cast<size_t>(x - destRect.left)] = FixMul(u, sinF);
  }
  // The pixels whose areas lie inside the source go kStep at a time through the vector runs
  // (an enlargement, every byte offset of the source within 32 bits); the rest one at a time.
  STurnedInterior interior{view.bits, view.rowOffsets, g, 0, 0, {}, {}};
  bool vectorRuns = direct && g >= 1 && g <= 65536 && limitX - g >= 0 && limitY - g >= 0 &&
                    limitX <= INT32_MAX && limitY <= INT32_MAX && view.rowOffsets != nullptr;
  if (vectorRuns) {
    int64_t farthest = 0;
    for (int32_t r = 0; r < sourceSize.height; ++r)
      farthest = std::max<int64_t>(farthest, std::abs(int64_t{view.rowOffsets[r]}));
    vectorRuns = farthest + int64_t{4} * sourceSize.width <= INT32_MAX;
    // Areas starting in the last column or row stay with the scalar path: the vector runs read
    // the pixel after the first tap each way.
    interior.maxX = static_cast<int32_t>(std::min<int64_t>(limitX - g, limitX - 65537));
    interior.maxY = static_cast<int32_t>(std::min<int64_t>(limitY - g, limitY - 65537));
    for (int k = 0; k < 4; ++k) {
      interior.area[k] = interiorArea[k];
      interior.guard[k] = interiorGuard[k];
    }
  }
  for (int32_t left = destRect.left; left < right; left += kStrip)
    for (int32_t y = destRect.top; y < destRect.top + destRect.height; ++y) {
      const Fixed v = FixMul(CentreOffset(y, h), g);
      const int64_t rowX = cx - int64_t{FixMul(v, sinF)}, rowY = cy + int64_t{FixMul(v, cosF)};
      uint32_t* row = dest.Pixel(0, y);
      const int32_t stripEnd = std::min(right, left + kStrip);
      uint64_t done = 0;
      if (vectorRuns) {
        const size_t j0 = static_cast<size_t>(left - destRect.left);
        TurnedInteriorRun(row + left, columnCos.data() + j0, columnSin.data() + j0, stripEnd - left, Wrap(rowX),
                          Wrap(rowY), interior, &done);
      }
      for (int32_t x = left; x < stripEnd; ++x) {
        if (((done >> (x - left)) & 1u) != 0) {
          finish(row + x, x, y);
          continue;
        }
        const size_t j = static_cast<size_t>(x - destRect.left);
        const int32_t sx = Wrap(columnCos[j] + rowX);
        const int32_t sy = Wrap(columnSin[j] + rowY);
        uint8_t* px = reinterpret_cast<uint8_t*>(row + x);
        bool inside;
        if (direct) {
          const int64_t l = std::max<int64_t>(sx, 0), t = std::max<int64_t>(sy, 0);
          const int64_t r = std::min<int64_t>(int64_t{sx} + g, limitX);
          const int64_t b = std::min<int64_t>(int64_t{sy} + g, limitY);
          inside = l < r && t < b;
          Tap2 tx, ty;
          if (sx >= 0 && sy >= 0 && int64_t{sx} + g <= limitX && int64_t{sy} + g <= limitY && g <= 65536) {
            InteriorTap2(sx, g, tx);
            InteriorTap2(sy, g, ty);
            const int k = (tx.unit ? 1 : 0) + (ty.unit ? 2 : 0);
            row[x] = Quotient32(
                (TapSum(ViewRow(view, ty.at0), ViewRow(view, ty.at1), tx, ty.w0, ty.w1) + interiorGuard[k]) /
                interiorArea[k]);
          } else if (inside && MakeTap2(l, r, sourceSize.width, tx) && MakeTap2(t, b, sourceSize.height, ty)) {
            const float area = TapArea(tx, ty);
            row[x] = Quotient32(
                (TapSum(ViewRow(view, ty.at0), ViewRow(view, ty.at1), tx, ty.w0, ty.w1) + StoreGuard(area)) /
                area);
          } else if (inside) {
            AverageAreaWith(ops, px, l, t, r, b, sourceSize);
          }
        } else {
          TRect area{sx, sy, Sat(int64_t{sx} + g), Sat(int64_t{sy} + g)};
          inside = resampler.SampleArea(px, area);
        }
        if (inside)
          finish(row + x, x, y);
        else
          row[x] = background;
      }
    }
  return true;
}

}  // namespace

bool ScaleRotateInto(TMTC& dest, TMTC& source, CScaleImageTMTC& resampler, const TPoint& centre, SRectWH destRect,
                     float angle, float scale, uint32_t background, const SFlattenBackground* flatten) {
  if (flatten == nullptr || flatten->kind == SFlattenBackground::kNone)
    return ScaleRotateWith(dest, source, resampler, centre, destRect, angle, scale, background,
                           [](uint32_t*, int32_t, int32_t) {});
  const SFlattenBackground bg = *flatten;
  return ScaleRotateWith(dest, source, resampler, centre, destRect, angle, scale, background,
                         [&bg](uint32_t* p, int32_t x, int32_t y) {
                           if ((*p >> 24) != 255u) FlattenPixel(p, x, y, bg);
                         });
}

bool ScaleRotateBytes(uint8_t* dest, const uint8_t* source, const SSize& destSize, const SSize& sourceSize,
                      const TPoint& centre, float angle, float xScale, float yScale, uint8_t background) {
  if (!ValidScale(xScale) || !ValidScale(yScale)) return false;
  if (dest == nullptr || destSize.width <= 0 || destSize.height <= 0) return true;
  CScaleImageBYTE sampler(source, nullptr, sourceSize, SSize{0, 0});
  const Fixed sinF = SingleToFix(static_cast<float>(std::sin(static_cast<double>(angle))));
  const Fixed cosF = SingleToFix(static_cast<float>(std::cos(static_cast<double>(angle))));
  const Fixed gx = SingleToFix(static_cast<float>(1.0 / static_cast<double>(xScale)));
  const Fixed gy = SingleToFix(static_cast<float>(1.0 / static_cast<double>(yScale)));
  const int64_t cx = (int64_t{centre.x} << 16) - gx / 2;
  const int64_t cy = (int64_t{centre.y} << 16) - gy / 2;
  for (int32_t y = 0; y < destSize.height; ++y) {
    const Fixed dy = CentreOffset(y, destSize.height);
    for (int32_t x = 0; x < destSize.width; ++x) {
      const Fixed dx = CentreOffset(x, destSize.width);
      const Fixed rx = Wrap(int64_t{FixMul(dx, cosF)} - FixMul(dy, sinF));
      const Fixed ry = Wrap(int64_t{FixMul(dx, sinF)} + FixMul(dy, cosF));
      const int32_t sx = Wrap(int64_t{FixMul(rx, gx)} + cx);
      const int32_t sy = Wrap(int64_t{FixMul(ry, gy)} + cy);
      TRect area{sx, sy, Sat(int64_t{sx} + gx), Sat(int64_t{sy} + gy)};
      uint8_t* px = dest + std::ptrdiff_t{y} * destSize.width + x;
      if (!sampler.SampleArea(px, area)) *px = background;
    }
  }
  return true;
}

}  // namespace tf

// The area averaging of the scaler, written once for the plain scaler and the turned one: the
// Single arithmetic of an area, the pixel access of the image kinds and the guards. Only
// raster/ScaleImage.cpp and raster/ScaleRotate.cpp include it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/Processor.h"
#include "raster/BlockVMTC.h"
#include "raster/Drawing.h"
#include "raster/FlatImage.h"
#include "raster/ScaleStoreBands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The hot loops of the direct ScaleAll of 32-bit images are also built for AVX2, taken once per
// call when the processor has it. They make two pixels at a time with the same Single operations
// per lane (no fused multiply-add), so the choice never changes a result.
#define TF_SCALE_AVX2 1
#define TF_SCALE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define TF_SCALE_AVX2 0
#endif


namespace tf {
namespace scale_ops {

inline int32_t Sat(int64_t v) { return SaturateInt32(v); }

#if TF_SCALE_AVX2
// True where the AVX2 bodies run: the processor has AVX2 and the tests have not asked for the
// baseline (scale_detail::ForceBaselineScaling).
bool UseAvx2Scaling();
#endif

// 16.16 positions of a source side must fit int32.
constexpr int32_t kMaxSourceSide = 32767;

typedef float V4 __attribute__((vector_size(16)));

// A 16.16 fraction as a Single weight (exact).
inline float Weight(int32_t fraction) { return static_cast<float>(fraction) / 65536.0f; }
// Area of one axis: extent/65536 as a Single.
inline float AxisArea(int32_t extent) { return static_cast<float>(static_cast<double>(extent) / 65536.0); }
// Area of both axes: (w/65536)*(h/65536), rounded once to a Single.
inline float BoxArea(int32_t w, int32_t h) {
  return static_cast<float>((static_cast<double>(w) / 65536.0) * (static_cast<double>(h) / 65536.0));
}

// The stores add a small guard before dividing, so that a sum that lost a little in Single
// arithmetic still truncates to its value (a uniform 255 stays 255). The guard is 0.01 in sum
// units, that is 0.01/area in value units, wherever the area exceeds 0.01: the lift stays below
// one level, so no value passes the largest source value it covers. At an area of 0.01 or less
// (enlargements of about 10x each way and more) 0.01 would lift whole levels (2.56 at 16x,
// making alpha 0 visible), so the guard is 0.99*area there: a lift of 0.99 of a level.
inline float StoreGuard(float area) { return area > 0.01f ? 0.01f : 0.99f * area; }

// clamp(trunc(q), 0, 255); NaN gives 0.
inline uint8_t ClampTruncByte(float q) {
  if (q >= 255.0f) return 255;
  if (q > 0.0f) return static_cast<uint8_t>(static_cast<int32_t>(q));
  return 0;
}

using scale_detail::AxisSpan;
using scale_detail::MakeSpan;

// The averaging of one area, written once for every accumulator kind. Ops supplies:
// Acc, Zero(), Add(acc, x, y), AddW(acc, x, y, w), AddRow(acc, x, y, lead, trail, count),
// Mul(acc, w), Sum(acc, t), SumW(acc, t, w), Store(dest, acc, area).
template <class Ops>
void AverageAreaWith(Ops& ops, uint8_t* dest, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                     const SSize& source) {
  if (source.width <= 0 || source.height <= 0) return;
  const AxisSpan sx = MakeSpan(x0, x1, source.width);
  const AxisSpan sy = MakeSpan(y0, y1, source.height);
  using Acc = typename Ops::Acc;
  Acc acc = ops.Zero();
  if (sx.whole < 0 && sy.whole < 0) {
    ops.Add(acc, sx.first, sy.first);
    ops.Store(dest, acc, 1.0f);
    return;
  }
  if (sx.whole < 0) {
    int32_t r = sy.first;
    if (sy.lead > 0) ops.AddW(acc, sx.first, r++, Weight(sy.lead));
    for (int32_t k = 0; k < sy.whole; ++k) ops.Add(acc, sx.first, r++);
    if (sy.trail > 0) ops.AddW(acc, sx.first, r, Weight(sy.trail));
    ops.Store(dest, acc, AxisArea(sy.extent));
    return;
  }
  if (sy.whole < 0) {
    ops.AddRow(acc, sx.first, sy.first, sx.lead, sx.trail, sx.whole);
    ops.Store(dest, acc, AxisArea(sx.extent));
    return;
  }
  int32_t r = sy.first;
  if (sy.lead > 0) {
    ops.AddRow(acc, sx.first, r++, sx.lead, sx.trail, sx.whole);
    ops.Mul(acc, Weight(sy.lead));
  }
  for (int32_t k = 0; k < sy.whole; ++k) {
    Acc t = ops.Zero();
    ops.AddRow(t, sx.first, r++, sx.lead, sx.trail, sx.whole);
    ops.Sum(acc, t);
  }
  if (sy.trail > 0) {
    Acc t = ops.Zero();
    ops.AddRow(t, sx.first, r, sx.lead, sx.trail, sx.whole);
    ops.SumW(acc, t, Weight(sy.trail));
  }
  ops.Store(dest, acc, BoxArea(sx.extent, sy.extent));
}

// Through the virtual slots.
struct VirtualOps {
  CScaleImage* s;
  using Acc = SScaleAcc;
  Acc Zero() const { return Acc{{0.0f, 0.0f, 0.0f, 0.0f}}; }
  void Add(Acc& a, int32_t x, int32_t y) const { s->AddPixel(a, s->SourcePixel(x, y)); }
  void AddW(Acc& a, int32_t x, int32_t y, float w) const { s->AddPixelWeighted(a, s->SourcePixel(x, y), w); }
  void AddRow(Acc& a, int32_t x, int32_t y, int32_t lead, int32_t trail, int32_t n) const {
    s->AddRow(x, y, a, lead, trail, n);
  }
  static void Mul(Acc& a, float w) {
    for (float& v : a.sum) v *= w;
  }
  static void Sum(Acc& a, const Acc& t) {
    for (int i = 0; i < 4; ++i) a.sum[i] += t.sum[i];
  }
  static void SumW(Acc& a, const Acc& t, float w) {
    for (int i = 0; i < 4; ++i) a.sum[i] += t.sum[i] * w;
  }
  void Store(uint8_t* d, const Acc& a, float area) const { s->StorePixel(d, a, area); }
};

// ---- Direct pixel access of the classes of this file ----------------------------------------

inline V4 LoadPixel32(const uint8_t* p) {
#if defined(__SSE2__)
  int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i z = _mm_setzero_si128();
  __m128i x = _mm_cvtsi32_si128(v);
  x = _mm_unpacklo_epi8(x, z);
  x = _mm_unpacklo_epi16(x, z);
  return reinterpret_cast<V4>(_mm_cvtepi32_ps(x));
#else
  return V4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
            static_cast<float>(p[3])};
#endif
}

// Each lane := clamp(trunc(q)) into the bytes of a pixel, lanes B, G, R, A as the bytes lie.
inline uint32_t Quotient32(V4 q) {
#if defined(__SSE2__)
  __m128 v = reinterpret_cast<__m128>(q);
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(v);
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i));
#else
  uint8_t b[4];
  for (int k = 0; k < 4; ++k) b[k] = ClampTruncByte(q[k]);
  uint32_t out;
  std::memcpy(&out, b, 4);
  return out;
#endif
}
inline void StoreQuotient32(uint8_t* d, V4 q) {
  const uint32_t out = Quotient32(q);
  std::memcpy(d, &out, 4);
}

// Each byte := clamp(trunc((sum + guard)/area)).
inline void StorePixel32(uint8_t* d, V4 acc, float area) { StoreQuotient32(d, (acc + StoreGuard(area)) / area); }

// The 8-bit stores divide with the same guard as the 32-bit one: without it a uniform area of
// 255 can come out as 254 in Single arithmetic (a full selection would stop being full).
inline uint8_t StoreValue8(float acc, float area) { return ClampTruncByte((acc + StoreGuard(area)) / area); }

inline int32_t StoreValueFix(float acc, float area) {
  const float s = acc / (area * 255.0f);
  const int32_t v = SingleToFix(s);
  return v < 0 ? 0 : (v > 65536 ? 65536 : v);
}

// Source rows as plain byte rows of bpp-byte pixels.
struct RowView {
  SDibView v;
  const uint8_t* Row(int32_t y) const { return v.bits + v.rowOffsets[y]; }
};
struct ViewBytes {
  const uint8_t* bits;
  int32_t width;
  const uint8_t* Row(int32_t y) const { return bits + std::ptrdiff_t{y} * width; }
};

// Four lanes over 32-bit pixels.
template <class SourceView>
struct Ops32 {
  SourceView src;
  using Acc = V4;
  static constexpr int kBytes = 4;
  static Acc Zero() { return V4{0.0f, 0.0f, 0.0f, 0.0f}; }
  static Acc Load(const uint8_t* p) { return LoadPixel32(p); }
  const uint8_t* At(int32_t x, int32_t y) const { return src.Row(y) + std::ptrdiff_t{4} * x; }
  void Add(Acc& a, int32_t x, int32_t y) const { a += Load(At(x, y)); }
  void AddW(Acc& a, int32_t x, int32_t y, float w) const { a += Load(At(x, y)) * w; }
  void AddRow(Acc& a, int32_t x, int32_t y, int32_t lead, int32_t trail, int32_t n) const {
    const uint8_t* p = At(x, y);
    if (lead > 0) {
      a += Load(p) * Weight(lead);
      p += 4;
    }
    for (int32_t k = 0; k < n; ++k, p += 4) a += Load(p);
    if (trail > 0) a += Load(p) * Weight(trail);
  }
  static void Mul(Acc& a, float w) { a *= w; }
  static void Sum(Acc& a, const Acc& t) { a += t; }
  static void SumW(Acc& a, const Acc& t, float w) { a += t * w; }
  static void Store(uint8_t* d, const Acc& a, float area) { StorePixel32(d, a, area); }
  // For the direct ScaleAll: destination pixels as values, the guard and area splatted.
  static constexpr bool kPixel32 = true;
  using Out = uint32_t;
  static Acc Splat(float v) { return V4{v, v, v, v}; }
  // The store of a sum with the guard of its area (StoreGuard(area)).
  static Out Value(const Acc& a, const Acc& guard, const Acc& area) { return Quotient32((a + guard) / area); }
  // The store of one unweighted pixel over an area of 1: trunc(v + 0.01) = v for every byte v.
  static constexpr bool kUnitIsCopy = true;
  static constexpr bool kUnitIsSameBytes = true;  // UnitValue is the pixel's own bytes
  static Out UnitValue(const uint8_t* p) {
    Out v;
    std::memcpy(&v, p, 4);
    return v;
  }
};

// One lane over 8-bit pixels; Store chooses how the value is written.
enum class Store8Kind { kByte, kGrey32, kFix };

template <class SourceView, Store8Kind kStore>
struct Ops8 {
  SourceView src;
  using Acc = float;
  static constexpr int kBytes = 1;
  static Acc Zero() { return 0.0f; }
  static Acc Load(const uint8_t* p) { return static_cast<float>(*p); }
  const uint8_t* At(int32_t x, int32_t y) const { return src.Row(y) + x; }
  void Add(Acc& a, int32_t x, int32_t y) const { a += Load(At(x, y)); }
  void AddW(Acc& a, int32_t x, int32_t y, float w) const { a += w * Load(At(x, y)); }
  void AddRow(Acc& a, int32_t x, int32_t y, int32_t lead, int32_t trail, int32_t n) const {
    const uint8_t* p = At(x, y);
    if (lead > 0) a += Weight(lead) * Load(p++);
    for (int32_t k = 0; k < n; ++k) a += Load(p++);
    if (trail > 0) a += Weight(trail) * Load(p);
  }
  static void Mul(Acc& a, float w) { a *= w; }
  static void Sum(Acc& a, const Acc& t) { a += t; }
  static void SumW(Acc& a, const Acc& t, float w) { a += t * w; }
  static Acc Splat(float v) { return v; }
  // For the direct ScaleAll (byte and grey stores): destination pixels as values.
  static constexpr bool kPixel32 = false;
  using Out = std::conditional_t<kStore == Store8Kind::kByte, uint8_t, uint32_t>;
  static Out Grey(uint32_t v) {
    if constexpr (kStore == Store8Kind::kByte)
      return static_cast<Out>(v);
    else
      return 0xFF000000u | (v << 16) | (v << 8) | v;
  }
  // The store of a sum with the guard of its area (StoreGuard(area)).
  static Out Value(const Acc& a, const Acc& guard, const Acc& area) {
    return Grey(ClampTruncByte((a + guard) / area));
  }
  // The store of one unweighted byte over an area of 1: trunc(v + 0.01) = v for every byte v
  // (the 16.16 store has no such shortcut).
  static constexpr bool kUnitIsCopy = kStore != Store8Kind::kFix;
  static constexpr bool kUnitIsSameBytes = kStore == Store8Kind::kByte;
  static Out UnitValue(const uint8_t* p) { return Grey(*p); }
  static void Store(uint8_t* d, const Acc& a, float area) {
    if constexpr (kStore == Store8Kind::kByte) {
      *d = StoreValue8(a, area);
    } else if constexpr (kStore == Store8Kind::kGrey32) {
      const uint32_t v = StoreValue8(a, area);
      const uint32_t px = 0xFF000000u | (v << 16) | (v << 8) | v;
      std::memcpy(d, &px, 4);
    } else {
      const int32_t v = StoreValueFix(a, area);
      std::memcpy(d, &v, 4);
    }
  }
};

// Destination rows for the direct ScaleAll (kRowsStay: a row written stays readable).
struct DestView {
  SDibView v;
  int32_t bytes;  // per pixel
  static constexpr bool kRowsStay = true;
  uint8_t* Row(int32_t y) const { return v.bits + v.rowOffsets[y]; }
};
struct DestBytes {
  uint8_t* bits;
  int32_t width;
  static constexpr bool kRowsStay = true;
  uint8_t* Row(int32_t y) const { return bits + std::ptrdiff_t{y} * width; }
};

// Source rows of a 32-bit tiled store, made flat a tile row (a band of 32 rows) at a time in
// two slots: rows are asked for in rising order, at most two neighbouring ones at once.
class StoreBandRows {
 public:
  explicit StoreBandRows(const CBlockVMTC& store)
      : store_(store), width_(store.Width()), pixels_(size_t{2} * 32 * static_cast<size_t>(store.Width())) {}
  const uint8_t* Row(int32_t y) {
    const int32_t band = y >> 5;
    const int32_t slot = band & 1;
    if (band_[slot] != band) Load(band, slot);
    return reinterpret_cast<const uint8_t*>(
        pixels_.data() + (static_cast<size_t>(slot) * 32 + static_cast<size_t>(y & 31)) * width_);
  }

 private:
  void Load(int32_t band, int32_t slot) {
    band_[slot] = band;
    uint32_t* base = pixels_.data() + static_cast<size_t>(slot) * 32 * width_;
    const int32_t rows = std::min(32, store_.Height() - band * 32);
    for (int32_t column = 0; column < store_.TilesAcross(); ++column) {
      const int32_t x0 = column * 32;
      const int32_t w = std::min(32, width_ - x0);
      const STileInfo* tile = store_.GetTile(column, band);
      for (int32_t r = 0; r < rows; ++r) {
        uint32_t* out = base + static_cast<size_t>(r) * width_ + x0;
        if (tile != nullptr && tile->committed) {
          std::memcpy(out, tile->block + size_t{4} * 32 * static_cast<size_t>(r),
                      size_t{4} * static_cast<size_t>(w));
        } else {
          const uint32_t fill = tile != nullptr ? tile->fill : 0;
          for (int32_t x = 0; x < w; ++x) out[x] = fill;
        }
      }
    }
  }
  const CBlockVMTC& store_;
  int32_t width_;
  std::vector<uint32_t> pixels_;
  int32_t band_[2] = {-1, -1};
};
struct StoreRowView {
  StoreBandRows* rows;
  const uint8_t* Row(int32_t y) const { return rows->Row(y); }
};

// Destination rows gathered into bands of bandRows rows; each full band (and the last one) is
// handed to the sink before the buffer is used again.
struct DestBands {
  struct State {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0, bandRows = 0, top = 0;
    const ScaledBandSink* sink = nullptr;
    bool failed = false;
    bool Flush(int32_t rows) {
      if (rows > 0 && !failed && !(*sink)(top, rows, pixels.data())) failed = true;
      return !failed;
    }
  };
  State* state;
  static constexpr bool kRowsStay = false;
  uint8_t* Row(int32_t y) const {
    State& s = *state;
    if (y >= s.top + s.bandRows) {
      s.Flush(s.bandRows);
      s.top += s.bandRows;
    }
    return reinterpret_cast<uint8_t*>(s.pixels.data() + static_cast<size_t>(y - s.top) * s.width);
  }
};


}  // namespace scale_ops
}  // namespace tf

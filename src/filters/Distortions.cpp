#include "filters/Distortions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/BlendMode.h"
#include "filters/Convolve.h"
#include "filters/rows/DistortionRows.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterBlocks.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/FilterTileRuns.h"
#include "filters/rows/RotateAreaRuns.h"
#include "filters/rows/Samplers.h"
#include "filters/ScaleImageFilter.h"
#include "platform/AddressSpace.h"
#include "platform/ByteOrder.h"
#include "platform/PageBlock.h"
#include "platform/Warning.h"

namespace tf {

namespace {

constexpr double kPi = std::numbers::pi;

float SingleAt(const void* block, int32_t offset) {
  float f;
  std::memcpy(&f, static_cast<const uint8_t*>(block) + offset, 4);
  return f;
}

// A block value that is not a finite number fails the run (noted for the runner).
bool Finite(const FilterContext& context, double v) {
  if (std::isfinite(v)) return true;
  if (context.Note != nullptr) context.Note->notFinite = true;
  return false;
}

bool StoreFitsFixed(const FilterContext& context) {
  return FitsFixedPositions(context.Store->Width(), context.Store->Height());
}

// The blend mode's neutral colour, opaque.
uint32_t Fallback(const FilterContext& context) {
  return (GetBlendModeNeutralColor(context.BlendMode) & 0x00FFFFFFu) | 0xFF000000u;
}

int64_t ClampPosition(int64_t v) { return std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30); }

bool ProtectionDiffers(const FilterContext& context, uint8_t recorded) {
  return (recorded != 0) != (context.KeepAlpha != 0);
}

// The mirror turns: the pixels of Bounds with their alpha multiplied by the coverage (over all
// of Bounds, so that a preview of a part reads the same masked pixels as the run), each pixel
// of Work taking the one at its mirrored place.
bool MirrorTurn(FilterContext& context, int32_t size, bool horizontal, bool vertical) {
  if (!CheckFilterContext(context) || size != 0) return false;
  const TRect& b = context.Bounds;
  const int32_t w = b.right - b.left, h = b.bottom - b.top;
  if (context.Coverage == &FullCoverage) {
    // Nothing masked: each pixel of Work takes Source's at its mirrored place.
    const TMTC& source = *context.Source;
    const bool keep = context.KeepAlpha != 0;
    // A piece whose mirrored place lies on tiles that were not committed and read as the piece's
    // own fill stays as it is (a blank layer's blank parts are not written). Where the runner
    // keeps no whole copy, the layer's store tells, unread: the runner has found Source to hold
    // the layer, its blank tiles reading as their fill; a tile the walk has written is committed
    // and counts as not blank, one it passed over reads as it did.
    const CBlockVMTC& unfiltered = *context.Store;
    const bool blankKnown = context.Backup == context.Store;
    const auto stays = [&](int32_t x, int32_t y0, int32_t y1, int32_t n, uint32_t fill) {
      if (!blankKnown) return false;
      const int32_t sx0 = horizontal ? b.left + b.right - (x + n) : x, sx1 = sx0 + n - 1;
      const int32_t sy0 = vertical ? b.top + b.bottom - y1 : y0, sy1 = sy0 + (y1 - y0) - 1;
      if (!unfiltered.PointInGrid(sx0, sy0) || !unfiltered.PointInGrid(sx1, sy1)) return false;
      const int32_t shift = unfiltered.TileShift();
      for (int32_t r = sy0 >> shift; r <= sy1 >> shift; ++r)
        for (int32_t c = sx0 >> shift; c <= sx1 >> shift; ++c)
          if (unfiltered.TileCommittedAt(c, r) || unfiltered.TileFillAt(c, r) != fill) return false;
      return true;
    };
    // The writers' results read the old pixels when alpha is kept: tile by tile, each tile's rows
    // one after another in the store. The walk reads 32 source rows a tile, a tile's width of each:
    // more places at once than the hardware follows ahead. So each row's span for the tile two on
    // in the walk (to the left in the source when turning horizontally) is asked for now; a hint
    // only, never read.
    if (keep) {
      const intptr_t ahead = (horizontal ? -2 : 2) * kTileRowStep * 4;
      const bool ok = ForEachFullCoverageTile(context, [&](int32_t x, int32_t y0, int32_t y1, int32_t n, uint32_t* p) {
        for (int32_t y = y0; y < y1; ++y, p += kTileRowStep) {
          const int32_t my = vertical ? b.top + b.bottom - 1 - y : y;
          const uint32_t* from = source.Pixel(horizontal ? b.left + b.right - (x + n) : x, my);
          const uintptr_t next = reinterpret_cast<uintptr_t>(from) + static_cast<uintptr_t>(ahead);
          __builtin_prefetch(reinterpret_cast<const void*>(next));
          __builtin_prefetch(reinterpret_cast<const void*>(next + 64));
          if (horizontal)
            WriteFullCoverageRunReversed(p, from, n, true);
          else
            WriteFullCoverageRun(p, from, n, true);
        }
      }, stays);
      FinishFullCoverageRuns();
      return ok;
    }
    // Otherwise the new pixels go past the caches, the old ones mostly unread: each row of a row
    // of tiles is written whole from one row of Source, its pixels read left to right (the tiles
    // taken right to left when turning horizontally), the rows taken so that Source's rows are
    // read top to bottom (bottom to top in the store when turning vertically), one stream the
    // hardware follows ahead.
    const auto row = [&](int32_t y, int32_t y0, const SFullCoverageTilePart* parts, size_t count) {
      const int32_t my = vertical ? b.top + b.bottom - 1 - y : y;
      const uint32_t* from = source.Pixel(0, my);
      const ptrdiff_t down = static_cast<ptrdiff_t>(y - y0) * kTileRowStep;
      if (!horizontal) {
        for (size_t i = 0; i < count; ++i) WriteFullCoverageRun(parts[i].p + down, from + parts[i].x, parts[i].n, false);
        return;
      }
      for (size_t i = count; i-- > 0;) {
        const SFullCoverageTilePart& t = parts[i];
        WriteFullCoverageRunReversed(t.p + down, from + (b.left + b.right - (t.x + t.n)), t.n, false);
      }
    };
    const bool ok = ForEachFullCoverageTileRowByRows(context, row, stays, vertical);
    FinishFullCoverageRuns();
    return ok;
  }
  std::vector<uint32_t> masked;
  try {
    masked.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = context.Source->Pixel(b.left, b.top + y);
    uint32_t* out = masked.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    if (context.Coverage == &FullCoverage) {
      std::memcpy(out, row, 4 * static_cast<size_t>(w));
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const uint32_t c = static_cast<uint32_t>(CoverageAt(context, b.left + x, b.top + y));
      out[x] = (p & 0x00FFFFFFu) | (((p >> 24) * c / 255u) << 24);
    }
  }
  return ForEachCoveredPixel(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    const int32_t mx = horizontal ? b.left + b.right - 1 - x : x;
    const int32_t my = vertical ? b.top + b.bottom - 1 - y : y;
    return masked[static_cast<size_t>(my - b.top) * static_cast<size_t>(w) + static_cast<size_t>(mx - b.left)];
  });
}

TRect FixedBounds(const FilterContext& context) {
  const TRect& b = context.Bounds;
  return TRect{b.left * 65536, b.top * 65536, b.right * 65536, b.bottom * 65536};
}

FadeOp FadeFor(const FilterContext& context) { return context.KeepAlpha != 0 ? &FadeTowardColour : &FadeAlpha; }

}  // namespace

bool gDirectPolarAreas = true;

int32_t FixOfDouble(double x) {
  const double v = std::nearbyint(x * 65536.0);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace {
#if defined(__SSE2__)
// The area average CScaleImageTMTC::SampleAreaRaw gives for [x0, x1) x [y0, y1) of source, read
// straight from its rows (defined with the scale filter's sums below).
uint32_t AverageSourceArea(const TMTC& source, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
#endif
}  // namespace

// ---------------------------------------------------------------------------------------------
// Polar coordinates

bool PolarFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const uint8_t direction = bytes[0];
  if (direction > 1 || !StoreFitsFixed(context)) return false;
  if (ProtectionDiffers(context, bytes[1])) {
    ShowWarning("");
    return false;
  }
  const TRect& b = context.Bounds;
  const double L = b.left, T = b.top, height = b.bottom - b.top;
  const double hw = (b.right - b.left) / 2.0, hh = (b.bottom - b.top) / 2.0;
  const TRect clip = FixedBounds(context);
  CScaleImageTMTC scaler(context.Source, nullptr);
  const int32_t centreX = FixOfDouble(L + hw), centreY = FixOfDouble(T + hh);
  bool sampled = true;
  // The source read directly where the scaler would average it from its rows.
  [[maybe_unused]] const bool direct = context.Source != nullptr && context.Source->IsValid() &&
                                       FitsFixedPositions(context.Source->Width(), context.Source->Height()) &&
                                       gDirectPolarAreas;
  // The source point of pixel (x, y), clamped.
  const auto point = [&](int32_t x, int32_t y, int32_t& px, int32_t& py) {
    int64_t sx, sy;
    if (direction == 0) {
      const double dx = (x - (L + hw - 0.5)) / hw, dy = (y - (T + hh - 0.5)) / hh;
      const double angle = std::atan2(dx, dy);
      sx = int64_t{FixOfDouble(angle * hw / kPi)} + centreX;
      sy = int64_t{FixOfDouble(std::sqrt(dx * dx + dy * dy) * height)} + int64_t{b.top} * 65536;
    } else {
      const double r = y - (T - 0.5);
      const double a = (x - (L - 0.5 + hw)) * kPi / hw;
      sx = int64_t{FixOfDouble(std::sin(a) * r * hw / height)} + centreX;
      sy = int64_t{FixOfDouble(std::cos(a) * r * hh / height)} + centreY;
    }
    px = static_cast<int32_t>(ClampPosition(sx));
    py = static_cast<int32_t>(ClampPosition(sy));
  };
#if defined(__SSE2__)
  if (direct) {
    // SamplePointInside's one-pixel area about each point, cut by the clip, averaged from the
    // source's rows and faded by the part of it left. The values are made for a band of rows a
    // tile's width of columns at a time (neighbouring pixels read neighbouring source pixels,
    // which then stay in the caches), then written row by row as the covered loop writes them.
    const TRect& wk = context.Work;
    const int32_t n = wk.right - wk.left;
    if (n <= 0 || wk.bottom <= wk.top) return true;
    constexpr int32_t kBand = 16, kColumns = 32;
    std::vector<uint32_t> values;
    try {
      values.resize(static_cast<size_t>(n) * kBand);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const TMTC& source = *context.Source;
    const auto average = [&](int32_t px, int32_t py) {
      const TRect area{px - 0x8000, py - 0x8000, px + 0x8000, py + 0x8000};
      const int64_t a = (int64_t{area.right - area.left} * (area.bottom - area.top)) >> 16;
      const TRect c{std::clamp(area.left, clip.left, std::max(clip.left, clip.right - 0x8000)),
                    std::clamp(area.top, clip.top, std::max(clip.top, clip.bottom - 0x8000)),
                    std::clamp(area.right, std::min(clip.left + 0x8000, clip.right), clip.right),
                    std::clamp(area.bottom, std::min(clip.top + 0x8000, clip.bottom), clip.bottom)};
      const int64_t bArea = (int64_t{c.right - c.left} * (c.bottom - c.top)) >> 16;
      uint32_t v = AverageSourceArea(source, c.left, c.top, c.right, c.bottom);
      if (bArea < a) FadeTowardColour(v, v, static_cast<double>(bArea) / static_cast<double>(a));
      return v;
    };
    // The wide body: a row of a column block's points at a time, then their areas; the points and
    // areas it is unsure of worked out one by one as above. Per column the offset from the centre
    // (to polar) or the library's sine and cosine of the column's angle (back).
    const bool wide = distortion_rows::Wide();
    std::vector<double> colA, colB;
    if (wide) {
      try {
        colA.resize(static_cast<size_t>(n));
        colB.resize(direction == 0 ? 0 : static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (int32_t x = wk.left; x < wk.right; ++x) {
        const auto i = static_cast<size_t>(x - wk.left);
        if (direction == 0) {
          colA[i] = (x - (L + hw - 0.5)) / hw;
        } else {
          const double a = (x - (L - 0.5 + hw)) * kPi / hw;
          colA[i] = std::sin(a);
          colB[i] = std::cos(a);
        }
      }
    }
    const distortion_rows::SPolarIn polarIn{hw, hh, height, static_cast<double>(centreX), static_cast<double>(centreY),
                                            static_cast<double>(int64_t{b.top} * 65536)};
    // Row y's values of the columns [x0, x1) into row (Work's whole row).
    const auto wideRow = [&](int32_t y, int32_t x0, int32_t x1, uint32_t* row) {
      int32_t pxs[kColumns], pys[kColumns];
      uint8_t unsure[kColumns];
      const int32_t m = x1 - x0;
      const auto i0 = static_cast<size_t>(x0 - wk.left);
      if (direction == 0) {
        const double dy = (y - (T + hh - 0.5)) / hh;
        distortion_rows::PolarRowToPolar(polarIn, colA.data() + i0, dy, m, pxs, pys, unsure);
        for (int32_t k = 0; k < m; ++k)
          if (unsure[k] != 0) point(x0 + k, y, pxs[k], pys[k]);
      } else {
        distortion_rows::PolarRowBack(polarIn, colA.data() + i0, colB.data() + i0, y - (T - 0.5), m, pxs, pys);
      }
      distortion_rows::AverageUnitAreas(source, clip, pxs, pys, m, row + i0, unsure);
      for (int32_t k = 0; k < m; ++k)
        if (unsure[k] != 0) row[i0 + static_cast<size_t>(k)] = average(pxs[k], pys[k]);
    };
    if (wide && FilterThreads() > 1) {
      // Bands of rows over the threads, written in order here as they are done.
      return PipelinedRows(
          wk.top, wk.bottom, n,
          [&](int32_t first, int32_t last, uint32_t* band) {
            for (int32_t x0 = wk.left; x0 < wk.right; x0 += kColumns)
              for (int32_t y = first; y < last; ++y)
                wideRow(y, x0, std::min(wk.right, x0 + kColumns), band + static_cast<size_t>(y - first) * static_cast<size_t>(n));
          },
          [&](int32_t y, const uint32_t* row) { return WriteCoveredRow(context, y, row, nullptr, context.KeepAlpha != 0); });
    }
    for (int32_t y0 = wk.top; y0 < wk.bottom; y0 += kBand) {
      const int32_t y1 = std::min(wk.bottom, y0 + kBand);
      for (int32_t x0 = wk.left; x0 < wk.right; x0 += kColumns) {
        const int32_t x1 = std::min(wk.right, x0 + kColumns);
        for (int32_t y = y0; y < y1; ++y) {
          uint32_t* row = values.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(n);
          if (wide) {
            wideRow(y, x0, x1, row);
            continue;
          }
          for (int32_t x = x0; x < x1; ++x) {
            int32_t px, py;
            point(x, y, px, py);
            row[x - wk.left] = average(px, py);
          }
        }
      }
      for (int32_t y = y0; y < y1; ++y)
        if (!WriteCoveredRow(context, y, values.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(n), nullptr,
                             context.KeepAlpha != 0))
          return false;
    }
    return true;
  }
#endif
  const bool ok = ForEachCoveredPixel(context, context.KeepAlpha != 0, [&](int32_t x, int32_t y, uint32_t) {
    int32_t px, py;
    point(x, y, px, py);
    uint32_t v = 0;
    sampled = SamplePointInside(v, scaler, &FadeTowardColour, clip, px, py) && sampled;
    return v;
  });
  return ok && sampled;
}

// ---------------------------------------------------------------------------------------------
// Mirror turns

bool FlipHorizontalFilter(FilterContext& context, const void*, int32_t size) {
  return MirrorTurn(context, size, true, false);
}
bool FlipVerticalFilter(FilterContext& context, const void*, int32_t size) {
  return MirrorTurn(context, size, false, true);
}
bool Rotate180Filter(FilterContext& context, const void*, int32_t size) { return MirrorTurn(context, size, true, true); }

// ---------------------------------------------------------------------------------------------
// Scale

namespace {

// The covered samples of the source (CScaleImageFilter::SourcePixel) for the columns
// [left, left + width), a row at a time, kept in `slots` rows taken by row number modulo the
// count: an area never spans more rows than there are slots, so one output row reads each source
// row from here once it is made.
class CoveredSampleRows {
 public:
  // Slots: a power of two, or at least the store's height (a slot per row).
  CoveredSampleRows(const FilterContext& c, uint32_t background, int64_t left, int64_t width, int64_t slots)
      : c_(c), background_(background), left_(left), width_(width), slots_(slots) {
    // Made row by row, left unset here. A large plane is taken as pages made resident in one
    // call: a fault per page of fresh memory would cost more than the samples.
    bytes_ = static_cast<size_t>(width * slots) * sizeof(uint32_t);
    if (bytes_ >= kDenseTileSpan) {
      uint8_t* pages = AllocPageBlock(static_cast<int64_t>(bytes_));
      if (pages != nullptr) {
        PrepareZeroedPages(pages, bytes_);
        pages_ = reinterpret_cast<uint32_t*>(pages);
      }
    }
    if (pages_ == nullptr) owned_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width * slots)]);
    rows_ = pages_ != nullptr ? pages_ : owned_.get();
    tags_.assign(static_cast<size_t>(slots), INT64_MIN);
    outside_.assign(static_cast<size_t>(width), background);
  }
  // The samples of row y, the first one at column `left`.
  const uint32_t* Row(int64_t y) {
    const int32_t W = c_.Store->Width(), H = c_.Store->Height();
    if (y < 0 || y >= H) return outside_.data();
    const auto slot = static_cast<size_t>(slots_ >= H ? y : y & (slots_ - 1));
    uint32_t* row = rows_ + slot * static_cast<size_t>(width_);
    if (tags_[slot] == y) return row;
    tags_[slot] = y;
    const auto yy = static_cast<int32_t>(y);
    const int64_t from = std::clamp<int64_t>(0, left_, left_ + width_);
    const int64_t to = std::clamp<int64_t>(W, from, left_ + width_);
    std::fill(row, row + (from - left_), background_);
    std::fill(row + (to - left_), row + width_, background_);
    const bool keep = c_.KeepAlpha != 0;
    for (int64_t x = from; x < to; ++x) {
      const auto xx = static_cast<int32_t>(x);
      uint32_t& s = row[x - left_];
      s = background_;
      const int32_t cover = CoverageAt(c_, xx, yy);
      const uint32_t p = c_.Source->GetPixel(xx, yy);
      if (keep)
        BlendColor(&s, p, cover);
      else
        PixelLerpARGB(&s, p, cover);
    }
    return row;
  }
  ~CoveredSampleRows() { FreePageBlock(pages_); }
  CoveredSampleRows(const CoveredSampleRows&) = delete;
  CoveredSampleRows& operator=(const CoveredSampleRows&) = delete;
  // False when the rows could not be had.
  bool Ready() const { return rows_ != nullptr; }
  int64_t Left() const { return left_; }
  // True when the columns of an area lie in the kept columns.
  bool HoldsColumns(const SAreaAxis& ax) const {
    return ax.first >= left_ && int64_t{ax.first} + std::max<int64_t>(ax.whole, 0) + 2 <= left_ + width_;
  }

 private:
  const FilterContext& c_;
  uint32_t background_;
  int64_t left_, width_, slots_;
  std::unique_ptr<uint32_t[]> owned_;
  uint32_t* pages_ = nullptr;
  uint32_t* rows_ = nullptr;
  size_t bytes_ = 0;
  std::vector<uint32_t> outside_;
  std::vector<int64_t> tags_;
};

// The sums of CScaleImage's pixel slots, four Singles with the lanes in the pixel's byte order
// (B, G, R, A): each lane takes the same operations in the same order as the slot's own, so the
// sums are the same numbers.
#if defined(__SSE2__)
struct Sums {
  __m128 v;
};
inline Sums ZeroSums() { return Sums{_mm_setzero_ps()}; }
inline __m128 SampleLanes(uint32_t p) {
  const __m128i z = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(p)), z), z));
}
inline void AddSample(Sums& a, uint32_t p) { a.v = _mm_add_ps(a.v, SampleLanes(p)); }
inline void AddSampleWeighted(Sums& a, uint32_t p, float w) {
  a.v = _mm_add_ps(a.v, _mm_mul_ps(_mm_set1_ps(w), SampleLanes(p)));
}
inline void ScaleSums(Sums& a, float w) { a.v = _mm_mul_ps(a.v, _mm_set1_ps(w)); }
inline void AddSums(Sums& a, const Sums& t) { a.v = _mm_add_ps(a.v, t.v); }
inline void AddSumsWeighted(Sums& a, const Sums& t, float w) { a.v = _mm_add_ps(a.v, _mm_mul_ps(t.v, _mm_set1_ps(w))); }
// CScaleImage::StorePixel: each byte := clamp(trunc((sum + guard)/area), 0, 255), NaN to 0 (the
// maximum with 0 takes 0 for a NaN).
inline uint32_t StoreSums(const Sums& a, float area) {
  const float guard = area > 0.01f ? 0.01f : 0.99f * area;
  __m128 q = _mm_div_ps(_mm_add_ps(a.v, _mm_set1_ps(guard)), _mm_set1_ps(area));
  q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(q);
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i));
}
#else
struct Sums {
  SScaleAcc v;
};
inline Sums ZeroSums() { return Sums{{{0.0f, 0.0f, 0.0f, 0.0f}}}; }
inline void AddSample(Sums& a, uint32_t p) {
  a.v.sum[0] += static_cast<float>((p >> 16) & 0xFFu);
  a.v.sum[1] += static_cast<float>((p >> 8) & 0xFFu);
  a.v.sum[2] += static_cast<float>(p & 0xFFu);
  a.v.sum[3] += static_cast<float>(p >> 24);
}
inline void AddSampleWeighted(Sums& a, uint32_t p, float w) {
  a.v.sum[0] += w * static_cast<float>((p >> 16) & 0xFFu);
  a.v.sum[1] += w * static_cast<float>((p >> 8) & 0xFFu);
  a.v.sum[2] += w * static_cast<float>(p & 0xFFu);
  a.v.sum[3] += w * static_cast<float>(p >> 24);
}
inline void ScaleSums(Sums& a, float w) {
  for (float& v : a.v.sum) v *= w;
}
inline void AddSums(Sums& a, const Sums& t) {
  for (int i = 0; i < 4; ++i) a.v.sum[i] += t.v.sum[i];
}
inline void AddSumsWeighted(Sums& a, const Sums& t, float w) {
  for (int i = 0; i < 4; ++i) a.v.sum[i] += t.v.sum[i] * w;
}
#endif
inline float AreaWeight(int64_t v) { return static_cast<float>(v) / 65536.0f; }

// CScaleImageFilter::SampleArea over the sample rows: the same sums in the same order.
uint32_t AverageSampleRows(CoveredSampleRows& rows, [[maybe_unused]] CScaleImageFilter& store, const SAreaAxis& ax,
                           const SAreaAxis& ay) {
  const int64_t c = ax.first - rows.Left();
  int64_t r = ay.first;
  Sums acc = ZeroSums();
  const auto addRow = [&](Sums& a, int64_t row) {
    const uint32_t* p = rows.Row(row) + c;
    if (static_cast<int32_t>(ax.lead) > 0) AddSampleWeighted(a, *p++, AreaWeight(static_cast<int32_t>(ax.lead)));
    for (int32_t k = 0; k < static_cast<int32_t>(ax.whole); ++k) AddSample(a, *p++);
    if (static_cast<int32_t>(ax.trail) > 0) AddSampleWeighted(a, *p, AreaWeight(static_cast<int32_t>(ax.trail)));
  };
  const auto finish = [&](float area) {
#if defined(__SSE2__)
    return StoreSums(acc, area);
#else
    uint32_t out = 0;
    store.CScaleImage::StorePixel(reinterpret_cast<uint8_t*>(&out), acc.v, area);
    return out;
#endif
  };
  if (ax.whole < 0 && ay.whole < 0) {
    AddSample(acc, rows.Row(r)[c]);
    return finish(1.0f);
  }
  if (ax.whole < 0) {
    if (ay.lead > 0) AddSampleWeighted(acc, rows.Row(r++)[c], AreaWeight(ay.lead));
    for (int64_t k = 0; k < ay.whole; ++k) AddSample(acc, rows.Row(r++)[c]);
    if (ay.trail > 0) AddSampleWeighted(acc, rows.Row(r)[c], AreaWeight(ay.trail));
    return finish(AreaWeight(ay.extent));
  }
  if (ay.whole < 0) {
    addRow(acc, r);
    return finish(AreaWeight(ax.extent));
  }
  if (ay.lead > 0) {
    addRow(acc, r++);
    ScaleSums(acc, AreaWeight(ay.lead));
  }
  for (int64_t k = 0; k < ay.whole; ++k) {
    Sums t = ZeroSums();
    addRow(t, r++);
    AddSums(acc, t);
  }
  if (ay.trail > 0) {
    Sums t = ZeroSums();
    addRow(t, r);
    AddSumsWeighted(acc, t, AreaWeight(ay.trail));
  }
  return finish(AreaWeight(ax.extent) * AreaWeight(ay.extent));
}

#if defined(__SSE2__)
// CScaleImage's Single weights and areas.
inline float SpanWeight(int32_t fraction) { return static_cast<float>(fraction) / 65536.0f; }
inline float SpanArea(int32_t extent) { return static_cast<float>(static_cast<double>(extent) / 65536.0); }
inline float SpanBoxArea(int32_t w, int32_t h) {
  return static_cast<float>((static_cast<double>(w) / 65536.0) * (static_cast<double>(h) / 65536.0));
}

// CScaleImage's averaging of one area over 32-bit pixels: the same Single operations in the same
// order, lane by lane.
uint32_t AverageSourceArea(const TMTC& source, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int32_t W = source.Width(), H = source.Height();
  if (W <= 0 || H <= 0) return 0;
  const scale_detail::AxisSpan sx = scale_detail::MakeSpan(x0, x1, W), sy = scale_detail::MakeSpan(y0, y1, H);
  const auto addRow = [&](Sums& a, int32_t row) {
    const uint32_t* p = source.Pixel(sx.first, row);
    if (sx.lead > 0) AddSampleWeighted(a, *p++, SpanWeight(sx.lead));
    for (int32_t k = 0; k < sx.whole; ++k) AddSample(a, *p++);
    if (sx.trail > 0) AddSampleWeighted(a, *p, SpanWeight(sx.trail));
  };
  Sums acc = ZeroSums();
  if (sx.whole < 0 && sy.whole < 0) {
    AddSample(acc, *source.Pixel(sx.first, sy.first));
    return StoreSums(acc, 1.0f);
  }
  if (sx.whole < 0) {
    int32_t r = sy.first;
    if (sy.lead > 0) AddSampleWeighted(acc, *source.Pixel(sx.first, r++), SpanWeight(sy.lead));
    for (int32_t k = 0; k < sy.whole; ++k) AddSample(acc, *source.Pixel(sx.first, r++));
    if (sy.trail > 0) AddSampleWeighted(acc, *source.Pixel(sx.first, r), SpanWeight(sy.trail));
    return StoreSums(acc, SpanArea(sy.extent));
  }
  if (sy.whole < 0) {
    addRow(acc, sy.first);
    return StoreSums(acc, SpanArea(sx.extent));
  }
  int32_t r = sy.first;
  if (sy.lead > 0) {
    addRow(acc, r++);
    ScaleSums(acc, SpanWeight(sy.lead));
  }
  for (int32_t k = 0; k < sy.whole; ++k) {
    Sums t = ZeroSums();
    addRow(t, r++);
    AddSums(acc, t);
  }
  if (sy.trail > 0) {
    Sums t = ZeroSums();
    addRow(t, r);
    AddSumsWeighted(acc, t, SpanWeight(sy.trail));
  }
  return StoreSums(acc, SpanBoxArea(sx.extent, sy.extent));
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rotate

bool RotateFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const double angle = SingleAt(block, 0);
  if (!Finite(context, angle) || !StoreFitsFixed(context)) return false;
  const double a = angle - std::trunc(angle / 360.0) * 360.0;
  if (a == 0.0) return CopySourceCovered(context, nullptr, 0);
  if (std::fabs(a) == 180.0) return Rotate180Filter(context, nullptr, 0);
  if (ProtectionDiffers(context, bytes[4])) return false;
  const double t = -a * kPi / 180.0;
  const int32_t c = FixOfDouble(std::cos(t)), s = FixOfDouble(std::sin(t));
  const TRect& b = context.Bounds;
  const int32_t cx = FixOfDouble(b.left + (b.right - b.left) / 2.0);
  const int32_t cy = FixOfDouble(b.top + (b.bottom - b.top) / 2.0);
  const auto source = [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
    const int32_t dx = x * 65536 + 32768 - cx, dy = y * 65536 + 32768 - cy;
    sx = int64_t{FixMul(dx, c)} - FixMul(dy, s) + cx;
    sy = int64_t{FixMul(dx, s)} + FixMul(dy, c) + cy;
  };
  const bool keep = context.KeepAlpha != 0;
  if (bytes[5] != 0) {
    if (const std::optional<bool> done = RotateAreaFullCoverage(context, SRotateTurn{c, s, cx, cy})) return *done;
    CScaleImageFilter reader(context, 0, context.KeepAlpha);
    // The source samples of the whole store (and two columns either side), each made once when
    // an area first reads its row; areas reaching further read through the reader.
    const int64_t W = context.Store->Width(), H = context.Store->Height();
    if ((W + 4) * std::max<int64_t>(H, 1) <= (int64_t{1} << 26)) {
      CoveredSampleRows samples(context, reader.Background(), -2, W + 4, std::max<int64_t>(H, 1));
      if (samples.Ready()) return ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
        int64_t sx, sy;
        source(x, y, sx, sy);
        const SAreaAxis ax = AreaAxisOf(sx - 32768, sx + 32769), ay = AreaAxisOf(sy - 32768, sy + 32769);
        if (samples.HoldsColumns(ax)) return AverageSampleRows(samples, reader, ax, ay);
        uint32_t v = 0;
        reader.SamplePoint(v, sx, sy);
        return v;
      });
    }
    return ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
      int64_t sx, sy;
      source(x, y, sx, sy);
      uint32_t v = 0;
      reader.SamplePoint(v, sx, sy);
      return v;
    });
  }
  // The area-sampled path of older recordings.
  CScaleImageTMTC scaler(context.Source, nullptr);
  const uint32_t fallback = Fallback(context);
  const FadeOp fade = FadeFor(context);
  const TRect clip = FixedBounds(context);
  bool sampled = true;
  const bool ok = ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
    int64_t sx, sy;
    source(x, y, sx, sy);
    uint32_t v = 0;
    sampled = SamplePointFaded(v, fallback, scaler, fade, clip, static_cast<int32_t>(ClampPosition(sx)),
                               static_cast<int32_t>(ClampPosition(sy))) &&
              sampled;
    return v;
  });
  return ok && sampled;
}


bool ScaleFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock16 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t nw = LoadLE<int32_t>(bytes + 0), nh = LoadLE<int32_t>(bytes + 4);
  const bool older = bytes[9] == 0;
  // Sizes beyond 16.16 reach (the dialogs write 10000 at most) are refused, as are stores.
  if (nw < -32767 || nw > 32767 || nh < -32767 || nh > 32767 || !StoreFitsFixed(context)) return false;
  if (ProtectionDiffers(context, bytes[8])) return false;
  if (nw == 0 || nh == 0) return EraseCovered(context, nullptr, 0);
  const TRect& b = context.Bounds;
  const int32_t w0 = older ? context.Store->Width() : b.right - b.left;
  const int32_t h0 = older ? context.Store->Height() : b.bottom - b.top;
  if (nw == w0 && nh == h0) return CopySourceCovered(context, nullptr, 0);
  if (nw == -w0 && nh == h0) return FlipHorizontalFilter(context, nullptr, 0);
  if (nw == w0 && nh == -h0) return FlipVerticalFilter(context, nullptr, 0);
  if (nw == -w0 && nh == -h0) return Rotate180Filter(context, nullptr, 0);
  const double sw = older ? b.right : w0, sh = older ? b.bottom : h0;
  const int64_t fx = FixOfDouble(sw / nw), fy = FixOfDouble(sh / nh);
  const int64_t cx = FixOfDouble(b.left + (b.right - b.left) / 2.0);
  const int64_t cy = FixOfDouble(b.top + (b.bottom - b.top) / 2.0);
  const int64_t hx = int64_t{FixOfDouble(std::abs(nw) / 2.0)} + 32768;
  const int64_t hy = int64_t{FixOfDouble(std::abs(nh) / 2.0)} + 32768;
  const bool keep = context.KeepAlpha != 0;
  const uint32_t fallback = Fallback(context);
  const FadeOp fade = FadeFor(context);
  CScaleImageFilter reader(context, 0, context.KeepAlpha);
  CScaleImageTMTC scaler(context.Source, nullptr);
  const TRect clip = FixedBounds(context);
  if (!older)
    if (const std::optional<bool> done = ScaleAreaFullCoverage(context, SScaleSteps{fx, fy, cx, cy, hx, hy})) return *done;
  if (!older) {
    // The areas of the work rectangle's columns and rows, and the source samples they read, kept
    // a few rows at a time.
    const TRect& wk = context.Work;
    const int32_t ww = std::max(0, wk.right - wk.left), wh = std::max(0, wk.bottom - wk.top);
    std::vector<SAreaAxis> cols(static_cast<size_t>(ww)), rowAxes(static_cast<size_t>(wh));
    std::vector<uint8_t> colIn(static_cast<size_t>(ww)), rowIn(static_cast<size_t>(wh));
    int64_t left = INT64_MAX, right = INT64_MIN, tallest = 1;
    ScaleAxes(wk.left, cx, hx, fx, cols, colIn);
    ScaleAxes(wk.top, cy, hy, fy, rowAxes, rowIn);
    for (size_t i = 0; i < cols.size(); ++i) {
      if (!colIn[i]) continue;
      left = std::min<int64_t>(left, cols[i].first);
      right = std::max<int64_t>(right, cols[i].first + std::max<int64_t>(cols[i].whole, 0) + 2);
    }
    for (size_t j = 0; j < rowAxes.size(); ++j)
      if (rowIn[j]) tallest = std::max<int64_t>(tallest, std::max<int64_t>(rowAxes[j].whole, 0) + 2);
    const int64_t width = right > left ? right - left : 1;
    if (left == INT64_MAX) left = 0;
    int64_t slots = 1;
    while (slots < tallest + 1) slots *= 2;
    if (width * slots <= (int64_t{1} << 26)) {
      CoveredSampleRows samples(context, reader.Background(), left, width, slots);
      if (samples.Ready()) return ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
        const auto i = static_cast<size_t>(x - wk.left), j = static_cast<size_t>(y - wk.top);
        if (!colIn[i] || !rowIn[j]) {
          // The fade by 0: alpha 0 over the same colour, or (alpha protected) the fallback's
          // colour under the same alpha.
          const uint32_t v = context.Source->GetPixel(x, y);
          return keep ? (v & 0xFF000000u) | (fallback & 0x00FFFFFFu) : v & 0x00FFFFFFu;
        }
        return AverageSampleRows(samples, reader, cols[i], rowAxes[j]);
      });
    }
  }
  bool sampled = true;
  const bool ok = ForEachCoveredPixel(context, keep, [&](int32_t x, int32_t y, uint32_t) {
    const int64_t ox = int64_t{x} * 65536 - cx, oy = int64_t{y} * 65536 - cy;
    if (ox < -hx || ox >= hx || oy < -hy || oy >= hy) {
      uint32_t v = context.Source->GetPixel(x, y);
      fade(v, fallback, 0.0);
      return v;
    }
    int64_t x0, x1, y0, y1;
    ScaleSpan(ox, fx, cx, x0, x1);
    ScaleSpan(oy, fy, cy, y0, y1);
    uint32_t v = 0;
    if (!older) {
      reader.SampleRect(v, x0, y0, x1, y1);
    } else {
      const TRect area{static_cast<int32_t>(ClampPosition(x0)), static_cast<int32_t>(ClampPosition(y0)),
                       static_cast<int32_t>(ClampPosition(x1)), static_cast<int32_t>(ClampPosition(y1))};
      sampled = SampleAreaFaded(v, fallback, scaler, fade, clip, area) && sampled;
    }
    return v;
  });
  return ok && sampled;
}

// ---------------------------------------------------------------------------------------------
// Wave

namespace {

bool Wave(FilterContext& context, const void* block, int32_t size, int32_t variant) {
  if (!CheckFilterContext(context) || size != kBlock8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t hCount = bytes[0], vCount = bytes[1], hStrength = bytes[2], vStrength = bytes[3];
  const double phase = SingleAt(block, 4);
  if (!Finite(context, phase) || !StoreFitsFixed(context)) return false;
  if (!((hCount != 0 && hStrength != 0) || (vCount != 0 && vStrength != 0))) return true;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  const TRect& b = context.Bounds;
  const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
  const double m1 = variant == 0 ? W : H, m2 = variant == 0 ? H : W;
  std::vector<int32_t> colDx, colDy, rowDx, rowDy;
  try {
    colDx.resize(static_cast<size_t>(bw));
    colDy.resize(static_cast<size_t>(bw));
    rowDx.resize(static_cast<size_t>(bh));
    rowDy.resize(static_cast<size_t>(bh));
  } catch (const std::bad_alloc&) {
    return false;
  }
  constexpr double kTwoPi = 2.0 * kPi;
  // A Bounds one pixel wide (or high) has no step between columns: its one column takes angle 0
  // plus the phase.
  for (int32_t i = 0; i < bw; ++i) {
    const double step = bw > 1 ? i * kTwoPi / (bw - 1) : 0.0;
    const double e = FloatMod(step * hCount + phase, kTwoPi);
    colDx[static_cast<size_t>(i)] = FixOfDouble(FloatMod(std::sin(e) * hStrength, W));
    colDy[static_cast<size_t>(i)] = FixOfDouble(FloatMod(std::cos(e) * hStrength, m1));
  }
  for (int32_t j = 0; j < bh; ++j) {
    const double step = bh > 1 ? j * kTwoPi / (bh - 1) : 0.0;
    const double f = FloatMod(step * vCount + phase, kTwoPi);
    rowDx[static_cast<size_t>(j)] = FixOfDouble(FloatMod(std::cos(f) * vStrength, m2));
    rowDy[static_cast<size_t>(j)] = FixOfDouble(FloatMod(std::sin(f) * vStrength, H));
  }
  const int64_t modX = int64_t{W} * 65536, modY = int64_t{H} * 65536;
  const TMTC& source = *context.Source;
  const SampleKind kind = variant == 2 ? SampleKind::kWrappedSat : SampleKind::kWrapped;
  // v mod m in 0 .. m - 1: the sums mostly lie in 0 .. 2m already, so no division for them.
  const auto wrap = [](int64_t v, int64_t m) {
    if (v >= 0 && v < m) return v;
    if (v >= m && v < 2 * m) return v - m;
    v %= m;
    return v < 0 ? v + m : v;
  };
  // A row's source positions, then its samples, written by the coverage (a pixel of coverage 0
  // is sampled too and left as it is).
  const TRect& wk = context.Work;
  const auto n = static_cast<size_t>(std::max(0, wk.right - wk.left));
  if (n == 0) return true;
  const bool wide = distortion_rows::Wide();
  // Row y's positions into px and py.
  const auto positions = [&](int32_t y, int32_t* px, int32_t* py, uint8_t* far) {
    const auto j = static_cast<size_t>(y - b.top);
    const auto i0 = static_cast<size_t>(wk.left - b.left);
    // The sums a row at a time, the few past three times the modulus brought in after (mostly
    // none: a quick look for one before the pass over the row).
    if (wide)
      distortion_rows::WaveRow(colDx.data() + i0, colDy.data() + i0, rowDx[j], rowDy[j], wk.left, y, modX, modY,
                               static_cast<int32_t>(n), px, py, far);
    for (size_t k = !wide || std::memchr(far, 1, n) != nullptr ? 0 : n; k < n; ++k) {
      if (wide && far[k] == 0) continue;
      const int32_t x = wk.left + static_cast<int32_t>(k);
      const auto i = static_cast<size_t>(x - b.left);
      // The sum in 64 bits before the modulus: x x 65536 plus two offsets passes int32 on wide
      // stores.
      px[k] = static_cast<int32_t>(wrap(int64_t{x} * 65536 + colDx[i] + rowDx[j], modX));
      py[k] = static_cast<int32_t>(wrap(int64_t{y} * 65536 + colDy[i] + rowDy[j], modY));
    }
  };
  // Rows first .. last - 1: each row's samples made at into(y), then done(y, samples) (false
  // stops). A row's points lie within a few rows of it and each reads its point's row and the
  // one below, so the rows a row reads first are mostly those the row before read below; what
  // is new is the row below each point. The next row's positions are made before this row is
  // sampled and the pixels one row below them asked for (every sixteenth point: a line of the
  // source holds sixteen pixels), a row's time ahead of their reads.
  const uint32_t* base = source.Pixel(0, 0);
  const std::ptrdiff_t step = source.Height() > 1 ? source.Pixel(0, 1) - base : 0;
  const auto rows = [&](int32_t first, int32_t last, auto&& into, auto&& done) {
    if (first >= last) return true;
    std::vector<int32_t> xs(n), ys(n), nextX(n), nextY(n);
    std::vector<uint8_t> far(wide ? n : 0);
    positions(first, xs.data(), ys.data(), far.data());
    for (int32_t y = first; y < last; ++y) {
      if (y + 1 < last) {
        positions(y + 1, nextX.data(), nextY.data(), far.data());
        for (size_t k = 0; k < n; k += 16) {
          // Only a hint, never read: a place past the picture (below its last row) does no harm.
          const uintptr_t at = reinterpret_cast<uintptr_t>(base) +
                               static_cast<uintptr_t>(((nextY[k] >> 16) + 1) * step + (nextX[k] >> 16)) * 4;
          __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 2);
        }
      }
      uint32_t* out = into(y);
      SamplePoints(source, kind, xs.data(), ys.data(), static_cast<int32_t>(n), out);
      if (!done(y, out)) return false;
      xs.swap(nextX);
      ys.swap(nextY);
    }
    return true;
  };
  const auto write = [&](int32_t y, const uint32_t* row) {
    return WriteCoveredRow(context, y, row, nullptr, context.KeepAlpha != 0);
  };
  if (wide && FilterThreads() > 1) {
    // Bands of rows over the threads, written in order here as they are done.
    return PipelinedRows(
        wk.top, wk.bottom, static_cast<int32_t>(n),
        [&](int32_t first, int32_t last, uint32_t* band) {
          rows(
              first, last, [&](int32_t y) { return band + static_cast<size_t>(y - first) * n; },
              [](int32_t, const uint32_t*) { return true; });
        },
        write);
  }
  std::vector<uint32_t> values(n);
  return rows(wk.top, wk.bottom, [&](int32_t) { return values.data(); }, write);
}

}  // namespace

bool WaveFilterV0(FilterContext& context, const void* block, int32_t size) { return Wave(context, block, size, 0); }
bool WaveFilterV1(FilterContext& context, const void* block, int32_t size) { return Wave(context, block, size, 1); }
bool WaveFilterV2(FilterContext& context, const void* block, int32_t size) { return Wave(context, block, size, 2); }

// ---------------------------------------------------------------------------------------------
// Twirl

namespace {

// v to the nearest integer, ties to even (std::nearbyint in the default rounding), for |v| below
// 2^62: adding and taking away 2^52 leaves the whole part rounded where v has fraction bits, and
// a v of 2^52 or more has none.
inline double NearestWhole(double v) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  const double m = std::fabs(v);
  if (!(m < kShift)) return v;
  const double r = (m + kShift) - kShift;
  return v < 0 ? -r : r;
}

// sqrt(ux2[i] + uy2) for i < n (n even).
void TwirlDistances(const double* ux2, double uy2, double* out, size_t n) {
#if defined(__SSE2__)
  const __m128d u = _mm_set1_pd(uy2);
  for (size_t i = 0; i < n; i += 2)
    _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_add_pd(_mm_loadu_pd(ux2 + i), u)));
#else
  for (size_t i = 0; i < n; ++i) out[i] = std::sqrt(ux2[i] + uy2);
#endif
}

struct STwirlRow {
  const double *dx, *dxKy, *cosines, *sines;
  double dy, dyKx, cx, cy, lowX, highX, lowY, highY;
};

// The turned positions of a row: qx = dx cos - dyKx sin, qy = dxKy sin + dy cos, each rounded to
// the nearest whole step, moved by the centre and held to the store (exact in doubles: whole
// numbers far below 2^53).
void TwirlTurns(const STwirlRow& r, int32_t* px, int32_t* py, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128d dy = _mm_set1_pd(r.dy), dyKx = _mm_set1_pd(r.dyKx), cx = _mm_set1_pd(r.cx), cy = _mm_set1_pd(r.cy);
  const __m128d lowX = _mm_set1_pd(r.lowX), highX = _mm_set1_pd(r.highX), lowY = _mm_set1_pd(r.lowY),
                highY = _mm_set1_pd(r.highY);
  const __m128d shift = _mm_set1_pd(4503599627370496.0), sign = _mm_set1_pd(-0.0);
  // NearestWhole two at a time (the positions here lie far below 2^52).
  const auto nearest = [&](__m128d v) {
    const __m128d m = _mm_andnot_pd(sign, v);
    const __m128d q = _mm_sub_pd(_mm_add_pd(m, shift), shift);
    return _mm_or_pd(q, _mm_and_pd(sign, v));
  };
  for (; i + 2 <= n; i += 2) {
    const __m128d ca = _mm_loadu_pd(r.cosines + i), sa = _mm_loadu_pd(r.sines + i);
    const __m128d qx = _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(r.dx + i), ca), _mm_mul_pd(dyKx, sa));
    const __m128d qy = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(r.dxKy + i), sa), _mm_mul_pd(dy, ca));
    const __m128d sx = _mm_min_pd(_mm_max_pd(_mm_add_pd(nearest(qx), cx), lowX), highX);
    const __m128d sy = _mm_min_pd(_mm_max_pd(_mm_add_pd(nearest(qy), cy), lowY), highY);
    const __m128i ix = _mm_cvttpd_epi32(sx), iy = _mm_cvttpd_epi32(sy);
    px[i] = _mm_cvtsi128_si32(ix);
    px[i + 1] = _mm_cvtsi128_si32(_mm_srli_si128(ix, 4));
    py[i] = _mm_cvtsi128_si32(iy);
    py[i + 1] = _mm_cvtsi128_si32(_mm_srli_si128(iy, 4));
  }
#endif
  for (; i < n; ++i) {
    const double qx = r.dx[i] * r.cosines[i] - r.dyKx * r.sines[i];
    const double qy = r.dxKy[i] * r.sines[i] + r.dy * r.cosines[i];
    px[i] = static_cast<int32_t>(std::clamp(NearestWhole(qx) + r.cx, r.lowX, r.highX));
    py[i] = static_cast<int32_t>(std::clamp(NearestWhole(qy) + r.cy, r.lowY, r.highY));
  }
}

}  // namespace

bool TwirlFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  if (!StoreFitsFixed(context)) return false;
  const double t = -LoadLE<int16_t>(bytes + 0) * kPi / 180.0;
  if (t == 0.0) return true;
  const bool sat = bytes[2] != 0;
  const TRect& b = context.Bounds;
  const int64_t cx = int64_t{FixOfDouble((b.left + b.right) / 2.0)} - 32768;
  const int64_t cy = int64_t{FixOfDouble((b.top + b.bottom) / 2.0)} - 32768;
  const int64_t rx = FixOfDouble((b.right - b.left) / 2.0), ry = FixOfDouble((b.bottom - b.top) / 2.0);
  const int64_t kx = FixOfDouble(static_cast<double>(rx) / static_cast<double>(ry));
  const int64_t ky = FixOfDouble(static_cast<double>(ry) / static_cast<double>(rx));
  const int64_t maxX = int64_t{context.Store->Width() - 1} * 65536;
  const int64_t maxY = int64_t{context.Store->Height() - 1} * 65536;
  const TMTC& source = *context.Source;
  // The turn's cosine and sine depend on the distance from the centre alone, and a pixel and its
  // mirror images about the centre lines lie at the same distance (dx and dy are odd multiples of
  // half a pixel about a centre on the half-pixel grid): a row and its mirror row are made
  // together, each cosine and sine computed once for the four pixels that share it.
  const TRect& wk = context.Work;
  const int32_t n = wk.right - wk.left;
  if (n <= 0 || wk.bottom <= wk.top) return true;
  const auto span = static_cast<size_t>(n);
  const SampleKind kind = sat ? SampleKind::kClampedSat : SampleKind::kClamped;
  // What each column of Work contributes, worked out once: dx as a double, (dx / rx)^2, the
  // product (dx x ky) >> 16 as a double, whether it lies outside the ellipse's box, and its key
  // to the shared cosines. Padded to an even count for the two-lane loops.
  const size_t padded = (span + 1) & ~size_t{1};
  std::vector<double> colDx(padded, 0.0), colUx2(padded, 0.0), colDxKy(padded, 0.0);
  std::vector<uint8_t> colOut(padded, 1);
  std::vector<uint32_t> colKey(padded, 0);
  for (int32_t x = wk.left; x < wk.right; ++x) {
    const auto i = static_cast<size_t>(x - wk.left);
    const int64_t dx = int64_t{x} * 65536 - cx;
    const double ux = static_cast<double>(dx) / static_cast<double>(rx);
    colDx[i] = static_cast<double>(dx);
    colUx2[i] = ux * ux;
    colDxKy[i] = static_cast<double>((dx * ky) >> 16);
    colOut[i] = std::llabs(dx) >= rx ? 1 : 0;
    colKey[i] = static_cast<uint32_t>(std::llabs(2 * int64_t{x} - b.left - b.right + 1));
  }
  const double lowX = 0.0, highX = static_cast<double>(maxX), lowY = 0.0, highY = static_cast<double>(maxY);
  if (distortion_rows::Wide()) {
    // The wide body: a band of rows in order, a tile's width of columns at a time: the block's
    // positions of each row from the polynomials (those the body is unsure of worked out here, as
    // the rows below do), their samples (every position is held inside the store; the pixels left
    // alone are dropped by their flags when written), then the band's rows written. A whole
    // tile's columns left of the centre whose mirror images about the centre column lie in Work
    // are made together with those images (the same distances, so the same cosines and sines);
    // the rest alone. Where every tile is committed, a band's mirror band about the centre row is
    // made with it likewise (below).
    constexpr int32_t kTile = 32;
    // Whole lines are written past the caches: finished however the run ends.
    struct SFinish {
      ~SFinish() { FinishFullCoverageRuns(); }
    } finish;
    // A block's four parts (see below), each written before it is read: left uncleared, and
    // small enough to come from the heap rather than from fresh pages on every run. A band's rows
    // of Work only once a band needs them.
    constexpr size_t kPart = size_t{kTile} * kTile;
    const std::unique_ptr<uint32_t[]> blockValues(new (std::nothrow) uint32_t[4 * kPart]);
    const std::unique_ptr<uint8_t[]> blockMade(new (std::nothrow) uint8_t[4 * kPart]);
    if (blockValues == nullptr || blockMade == nullptr) return false;
    std::vector<uint32_t> bandValues;
    std::vector<uint8_t> bandMade;
    // The source's rows evenly spaced: the block's source pixels are asked for ahead of their
    // samples (a turned block reads across many source rows that no prefetcher foresees).
    const uint32_t* sourceBase = source.IsValid() ? source.Pixel(0, 0) : nullptr;
    const std::ptrdiff_t sourceStep =
        sourceBase != nullptr && source.Height() > 1 ? source.Pixel(0, 1) - sourceBase : 0;
    if (sourceBase != nullptr && source.Pixel(0, source.Height() - 1) != sourceBase + sourceStep * (source.Height() - 1))
      sourceBase = nullptr;
    const distortion_rows::STwirlAhead ahead{sourceBase, sourceStep};
    // Where the mirror image of a block's columns goes: its first column in Work and its values and
    // flags, `stride` apart (column k of the block mirrors the image's column m - 1 - k).
    struct SImage {
      size_t c0;
      uint32_t* values;
      uint8_t* made;
      size_t stride;
    };
    // Where the mirror rows of a block's rows go (the rows `sum` - y, for y from y0 on): their
    // values and flags, and their images', row by row in the order of the rows they mirror (the
    // mirror of row y0 first), `stride` and `imageStride` apart.
    struct SBelow {
      int32_t sum;
      uint32_t* values;
      uint8_t* made;
      size_t stride;
      uint32_t* imageValues;
      uint8_t* imageMade;
      size_t imageStride;
    };
    // Rows y0 .. y1 - 1 of the columns [c0, c0 + m) of Work (m at most a tile's width), and of
    // their image where given (m a tile's width), and of their mirror rows where given (each made
    // with the row it mirrors: the same distances): values and flags at `values` and `made`,
    // `stride` apart.
    const auto block = [&](int32_t y0, int32_t y1, size_t c0, int32_t m, uint32_t* values, uint8_t* made, size_t stride,
                           const SImage* image, const SBelow* below) {
      constexpr int32_t kRows = 32;
      // Sides: the rows, their images, the mirror rows, their images.
      int32_t px[4][kRows][kTile], py[4][kRows][kTile];
      bool turned[kRows];
      uint8_t unsure[4][kTile], spare[2][kTile];
      const bool sides[4] = {true, image != nullptr, below != nullptr, image != nullptr && below != nullptr};
      // The least (dx / rx)^2 of the block's columns: where it and (dy / ry)^2 sum to 1 or more,
      // every distance in the row is 1 or more (the sum and the root round upward alike) and no
      // pixel of the block's row (nor of its image's) is turned.
      double nearest = colUx2[c0];
      for (int32_t k = 1; k < m; ++k) nearest = std::min(nearest, colUx2[c0 + static_cast<size_t>(k)]);
      for (int32_t ya = y0; ya < y1; ya += kRows) {
        const int32_t yb = std::min(y1, ya + kRows);
        // The positions of up to kRows rows first, their source pixels asked for as they are
        // made, then the rows' samples.
        for (int32_t y = ya; y < yb; ++y) {
          const int32_t r = y - ya;
          const auto at = static_cast<size_t>(y - y0);
          uint8_t* rowMade[4] = {made + at * stride, image != nullptr ? image->made + at * image->stride : spare[0],
                                 below != nullptr ? below->made + at * below->stride : spare[1],
                                 sides[3] ? below->imageMade + at * below->imageStride : spare[1]};
          turned[r] = false;
          const int64_t dy = int64_t{y} * 65536 - cy;
          const double uy = static_cast<double>(dy) / static_cast<double>(ry);
          if (std::llabs(dy) >= ry || nearest + uy * uy >= 1.0) {
            for (int32_t side = 0; side < 4; ++side)
              if (sides[side]) std::memset(rowMade[side], 0, static_cast<size_t>(m));
            continue;
          }
          const double uy2 = uy * uy, dyD = static_cast<double>(dy), dyKx = static_cast<double>((dy * kx) >> 16);
          // The mirror row's dy is exactly -dy (the centre lies on the half-pixel grid).
          const int64_t dyBelow = below != nullptr ? int64_t{below->sum - y} * 65536 - cy : 0;
          const double dyBelowD = static_cast<double>(dyBelow), dyKxBelow = static_cast<double>((dyBelow * kx) >> 16);
          const distortion_rows::STwirlColumns columns{colDx.data() + c0, colUx2.data() + c0, colDxKy.data() + c0,
                                                       colOut.data() + c0};
          const distortion_rows::STwirlRowIn in{t, uy2, dyD, dyKx, static_cast<double>(cx), static_cast<double>(cy),
                                                lowX, highX, lowY, highY};
          const distortion_rows::STwirlMirror mirror{image != nullptr ? colDxKy.data() + image->c0 : nullptr, px[1][r],
                                                     py[1][r], rowMade[1], unsure[1]};
          int32_t got = 0;
          if (below != nullptr)
            got = distortion_rows::TwirlRowsMirrored(
                columns, in, ahead, m, px[0][r], py[0][r], rowMade[0], unsure[0], image != nullptr ? &mirror : nullptr,
                distortion_rows::STwirlMirrorRow{dyBelowD, dyKxBelow, px[2][r], py[2][r], rowMade[2], unsure[2],
                                                 px[3][r], py[3][r], rowMade[3], unsure[3]});
          else if (image != nullptr)
            got = distortion_rows::TwirlRowPair(columns, in, ahead, m, px[0][r], py[0][r], rowMade[0], unsure[0], mirror);
          else
            got = distortion_rows::TwirlRow(columns, in, ahead, m, px[0][r], py[0][r], rowMade[0], unsure[0]);
          // The unsure flags eight at a time, each set one worked out here.
          for (int32_t side = 0; side < 4; ++side) {
            if (!sides[side] || (got & (2 << side)) == 0) continue;
            const size_t first = side % 2 == 0 ? c0 : image->c0;
            const double rowDy = side < 2 ? dyD : dyBelowD, rowDyKx = side < 2 ? dyKx : dyKxBelow;
            for (int32_t k8 = 0; k8 < m; k8 += 8) {
              uint64_t flags = 0;
              std::memcpy(&flags, unsure[side] + k8, static_cast<size_t>(std::min(8, m - k8)));
              for (; flags != 0; flags &= flags - 1) {
                const int32_t k = k8 + __builtin_ctzll(flags) / 8;
                const size_t i = first + static_cast<size_t>(k);
                const double d = std::sqrt(colUx2[i] + uy2);
                const double a = t * (1.0 - d) * (1.0 - d);
                const double ca = std::cos(a), sa = std::sin(a);
                const double qx = colDx[i] * ca - rowDyKx * sa;
                const double qy = colDxKy[i] * sa + rowDy * ca;
                px[side][r][k] =
                    static_cast<int32_t>(std::clamp(NearestWhole(qx) + static_cast<double>(cx), lowX, highX));
                py[side][r][k] =
                    static_cast<int32_t>(std::clamp(NearestWhole(qy) + static_cast<double>(cy), lowY, highY));
              }
            }
          }
          turned[r] = (got & 1) != 0;
        }
        // The samples of each run of turned rows, in one call where the rows' points and values
        // lie back to back (a whole tile's width, written a tile at a time).
        const bool joined = m == kTile && stride == static_cast<size_t>(kTile) &&
                            (image == nullptr || image->stride == static_cast<size_t>(kTile)) &&
                            (below == nullptr || (below->stride == static_cast<size_t>(kTile) &&
                                                  (image == nullptr || below->imageStride == static_cast<size_t>(kTile))));
        uint32_t* sideValues[4] = {values, image != nullptr ? image->values : nullptr,
                                   below != nullptr ? below->values : nullptr, sides[3] ? below->imageValues : nullptr};
        const size_t sideStride[4] = {stride, image != nullptr ? image->stride : 0, below != nullptr ? below->stride : 0,
                                      sides[3] ? below->imageStride : 0};
        for (int32_t y = ya; y < yb;) {
          if (!turned[y - ya]) {
            ++y;
            continue;
          }
          int32_t end = y + 1;
          while (joined && end < yb && turned[end - ya]) ++end;
          const int32_t r = y - ya, count = m * (end - y);
          for (int32_t side = 0; side < 4; ++side)
            if (sides[side])
              SamplePoints(source, kind, px[side][r], py[side][r], count,
                           sideValues[side] + static_cast<size_t>(y - y0) * sideStride[side]);
          y = end;
        }
      }
    };
    // The blocks of a band: whole tiles left of the centre column with their images inside Work
    // first, then the runs of every tile's columns that no image covers.
    struct SBlock {
      size_t c0;
      int32_t m;
      bool paired;
      size_t image;
    };
    std::vector<SBlock> blocks;
    {
      const int64_t mirrorSum = int64_t{b.left} + b.right - 1;  // x's image is mirrorSum - x
      std::vector<uint8_t> covered(span, 0);
      for (int32_t x0 = wk.left; x0 < wk.right;) {
        const int32_t x1 = std::min(wk.right, (x0 & ~(kTile - 1)) + kTile);
        const int64_t imageLeft = mirrorSum - (x1 - 1), imageRight = mirrorSum - x0 + 1;
        if (x1 - x0 == kTile && 2 * int64_t{x1 - 1} < mirrorSum && imageLeft >= wk.left && imageRight <= wk.right) {
          const auto c0 = static_cast<size_t>(x0 - wk.left), image = static_cast<size_t>(imageLeft - wk.left);
          blocks.push_back(SBlock{c0, kTile, true, image});
          std::fill(covered.begin() + static_cast<std::ptrdiff_t>(c0), covered.begin() + static_cast<std::ptrdiff_t>(c0 + kTile), 1);
          std::fill(covered.begin() + static_cast<std::ptrdiff_t>(image),
                    covered.begin() + static_cast<std::ptrdiff_t>(image + kTile), 1);
        }
        x0 = x1;
      }
      for (int32_t x0 = wk.left; x0 < wk.right;) {
        const int32_t x1 = std::min(wk.right, (x0 & ~(kTile - 1)) + kTile);
        for (auto c = static_cast<size_t>(x0 - wk.left), end = static_cast<size_t>(x1 - wk.left); c < end;) {
          if (covered[c] != 0) {
            ++c;
            continue;
          }
          size_t e = c;
          while (e < end && covered[e] == 0) ++e;
          blocks.push_back(SBlock{c, static_cast<int32_t>(e - c), false, 0});
          c = e;
        }
        x0 = x1;
      }
    }
    // Every block of rows first .. last - 1 into values and flags `stride` apart.
    const auto band = [&](int32_t first, int32_t last, uint32_t* values, uint8_t* made, size_t stride) {
      for (const SBlock& k : blocks) {
        const SImage image{k.image, values + k.image, made + k.image, stride};
        block(first, last, k.c0, k.m, values + k.c0, made + k.c0, stride, k.paired ? &image : nullptr, nullptr);
      }
    };
    const bool full = context.Coverage == &FullCoverage;
    const bool keep = context.KeepAlpha != 0;
    // Every tile of Work already committed (so that no write can be refused, whatever order the
    // tiles are written in): a row of tiles whose mirror rows about the centre row make up a later
    // row of tiles is made together with it (the same distances, so the same cosines and sines).
    const int32_t mirrorRows = b.top + b.bottom - 1;  // y's mirror row is mirrorRows - y
    bool committed = full;
    for (int32_t ty = wk.top >> 5; committed && ty <= (wk.bottom - 1) >> 5; ++ty)
      for (int32_t tx = wk.left >> 5; committed && tx <= (wk.right - 1) >> 5; ++tx)
        committed = context.Store->TileCommittedAt(tx, ty);
    static_assert(kTile == 32, "tile rows and columns by shifts of 5");
    // The rows of tiles already made as the mirrors of earlier ones, by their first row's tile row.
    std::vector<uint8_t> mirrored(static_cast<size_t>(((wk.bottom - 1) >> 5) + 1), 0);
    // Whether the row of tiles from y0 to y1 is made with its mirror row of tiles (m0 .. m1 - 1,
    // a later whole row of tiles inside Work, marked made); the rows of tiles are asked in order.
    const auto pairOf = [&](int32_t y0, int32_t y1, int32_t& m0, int32_t& m1) {
      m0 = mirrorRows - (y1 - 1);
      m1 = mirrorRows - y0 + 1;
      const bool pair = committed && m0 >= y1 && (m0 & (kTile - 1)) == 0 && m1 == std::min(wk.bottom, m0 + kTile);
      if (pair) mirrored[static_cast<size_t>(m0 >> 5)] = 1;
      return pair;
    };
    FilterContext tile = context;
    // Columns [x0, x0 + m) of rows t0 .. t1 - 1 from values and flags m apart (from the last row
    // up when flipped), a tile at a time: the tile's rows kTileRowStep apart from its first,
    // written as WriteCoveredRow writes them at full coverage without a look-up of the tile for
    // each. pointer(x, t0) gives the store's pixel (null where the tile cannot be committed: the
    // tile's rows then go through WriteCoveredRow, which notes the refusal).
    const auto writeTiles = [&](const auto& pointer, int32_t x0, int32_t m, const uint32_t* values, const uint8_t* made,
                                int32_t t0, int32_t t1, bool flipped) {
      for (int32_t xa = x0; xa < x0 + m;) {
        const int32_t xb = std::min(x0 + m, (xa & ~(kTile - 1)) + kTile);
        const auto at = static_cast<size_t>(xa - x0);
        const auto stride = static_cast<size_t>(m);
        const auto rowOf = [&](int32_t y) { return static_cast<size_t>(flipped ? t1 - 1 - y : y - t0) * stride + at; };
        if (uint32_t* p = pointer(xa, t0); p != nullptr) {
          for (int32_t y = t0; y < t1; ++y, p += kTileRowStep)
            distortion_rows::WriteMadeRunWide(p, values + rowOf(y), made + rowOf(y), xb - xa, keep);
        } else {
          tile.Work = TRect{xa, t0, xb, t1};
          for (int32_t y = t0; y < t1; ++y)
            if (!WriteCoveredRow(tile, y, values + rowOf(y), made + rowOf(y), keep)) return false;
        }
        xa = xb;
      }
      return true;
    };
    const auto storePointer = [&](int32_t x, int32_t y) { return context.Store->WritePtr(x, y); };
    // Block k made over rows y0 .. y1 - 1 (and over their mirror rows from m0 when paired) into
    // v and f, its four parts kPart apart: its values and flags, its image's, the mirror rows'
    // and their images'.
    const auto makeBlock = [&](const SBlock& k, int32_t y0, int32_t y1, bool pair, uint32_t* v, uint8_t* f) {
      const auto stride = static_cast<size_t>(k.m);
      const SImage image{k.image, v + kPart, f + kPart, stride};
      const SBelow below{mirrorRows, v + 2 * kPart, f + 2 * kPart, stride, v + 3 * kPart, f + 3 * kPart, stride};
      block(y0, y1, k.c0, k.m, v, f, stride, k.paired ? &image : nullptr, pair ? &below : nullptr);
    };
    // A made block written tile by tile through pointer (as writeTiles).
    const auto writeBlock = [&](const auto& pointer, const SBlock& k, int32_t y0, int32_t y1, bool pair, int32_t m0,
                                int32_t m1, const uint32_t* v, const uint8_t* f) {
      const int32_t x0 = wk.left + static_cast<int32_t>(k.c0), xImage = wk.left + static_cast<int32_t>(k.image);
      if (!writeTiles(pointer, x0, k.m, v, f, y0, y1, false)) return false;
      if (k.paired && !writeTiles(pointer, xImage, k.m, v + kPart, f + kPart, y0, y1, false)) return false;
      if (pair && !writeTiles(pointer, x0, k.m, v + 2 * kPart, f + 2 * kPart, m0, m1, true)) return false;
      if (pair && k.paired && !writeTiles(pointer, xImage, k.m, v + 3 * kPart, f + 3 * kPart, m0, m1, true))
        return false;
      return true;
    };
    // Every tile committed: its pixels' places taken here, each row of tiles at its first row of
    // Work (no commit, so nothing a write could refuse, whatever the order of the writes).
    constexpr int32_t kTileShift = 5;
    const int32_t tileTop = wk.top & ~(kTile - 1), tileLeft = wk.left & ~(kTile - 1);
    const int32_t across = (wk.right - tileLeft + kTile - 1) / kTile;
    const int32_t down = (wk.bottom - tileTop + kTile - 1) / kTile;
    std::vector<uint32_t*> places;
    if (FilterThreads() > 1 && committed) {
      try {
        places.resize(static_cast<size_t>(across) * static_cast<size_t>(down));
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (int32_t r = 0; r < down && committed; ++r)
        committed = context.Store->WriteTileRowPtrs(wk.left, std::max(tileTop + r * kTile, wk.top), wk.right,
                                                    places.data() + static_cast<size_t>(r) * across) == across;
    }
    if (FilterThreads() > 1 && committed) {
      // Runs of kTaskBlocks blocks of each row of tiles (with its mirror row of tiles where there
      // is one) are tasks taken by the threads, each made and written straight into its tiles by
      // the thread that takes it: the same turns shared as on one thread, and a block's pixels
      // written while they are still in its own core's caches.
      constexpr size_t kTaskBlocks = 8;
      struct STask {
        int32_t y0, y1, m0, m1;
        uint32_t first, count;
        bool pair;
      };
      std::vector<STask> tasks;
      try {
        for (int32_t y0 = wk.top; y0 < wk.bottom;) {
          const int32_t y1 = std::min(wk.bottom, (y0 & ~(kTile - 1)) + kTile);
          if (mirrored[static_cast<size_t>(y0 >> kTileShift)] == 0) {
            int32_t m0 = 0, m1 = 0;
            const bool pair = pairOf(y0, y1, m0, m1);
            for (size_t i = 0; i < blocks.size(); i += kTaskBlocks)
              tasks.push_back(STask{y0, y1, m0, m1, static_cast<uint32_t>(i),
                                    static_cast<uint32_t>(std::min(kTaskBlocks, blocks.size() - i)), pair});
          }
          y0 = y1;
        }
      } catch (const std::bad_alloc&) {
        return false;
      }
      if (tasks.size() > static_cast<size_t>(INT32_MAX)) return false;
      const auto count = static_cast<int32_t>(tasks.size());
      const int32_t threads = TaskThreads(count);
      const size_t perThread = 4 * kPart;
      const std::unique_ptr<uint32_t[]> threadValues(new (std::nothrow) uint32_t[perThread * static_cast<size_t>(threads)]);
      const std::unique_ptr<uint8_t[]> threadMade(new (std::nothrow) uint8_t[perThread * static_cast<size_t>(threads)]);
      if (threadValues == nullptr || threadMade == nullptr) return false;
      // The place of pixel (x, y), y the first row of Work in its row of tiles.
      const auto placeOf = [&](int32_t x, int32_t y) {
        const auto r = static_cast<size_t>((y - tileTop) >> kTileShift), c = static_cast<size_t>((x - tileLeft) >> kTileShift);
        return places[r * static_cast<size_t>(across) + c] + (x - std::max(wk.left, x & ~(kTile - 1)));
      };
      SharedTasks(
          count, threads,
          [&](int32_t i, int32_t thread) {
            const STask& k = tasks[static_cast<size_t>(i)];
            uint32_t* const v = threadValues.get() + perThread * static_cast<size_t>(thread);
            uint8_t* const f = threadMade.get() + perThread * static_cast<size_t>(thread);
            for (uint32_t j = 0; j < k.count; ++j) {
              const SBlock& blockJ = blocks[k.first + j];
              makeBlock(blockJ, k.y0, k.y1, k.pair, v, f);
              writeBlock(placeOf, blockJ, k.y0, k.y1, k.pair, k.m0, k.m1, v, f);
            }
          },
          [](int32_t) { FinishFullCoverageRuns(); });
      return true;
    }
    if (FilterThreads() > 1) {
      // Rows of tiles over the threads (each row's values its own), written in order here while
      // later ones are made.
      const auto rowsOfTiles = static_cast<int32_t>(((wk.bottom - 1) >> 5) - (wk.top >> 5) + 1);
      const int32_t slots = PipelineSlots(rowsOfTiles);
      const size_t slotSize = span * kTile;
      std::vector<uint32_t> slotValues;
      std::vector<uint8_t> slotMade;
      try {
        slotValues.resize(slotSize * static_cast<size_t>(slots));
        slotMade.resize(slotSize * static_cast<size_t>(slots));
      } catch (const std::bad_alloc&) {
        return false;
      }
      const auto rowsOf = [&](int32_t i, int32_t& y0, int32_t& y1) {
        y0 = std::max(wk.top, ((wk.top >> 5) + i) << 5);
        y1 = std::min(wk.bottom, (((wk.top >> 5) + i) << 5) + kTile);
      };
      // Row y of a row of tiles: at full coverage a tile's span at a time by masks, as
      // WriteCoveredRow writes it; from a tile that cannot be committed on, the rest of the row
      // left to it (it notes the refusal and stops there).
      const auto writeRow = [&](int32_t y, const uint32_t* values, const uint8_t* made) {
        if (!full) return WriteCoveredRow(context, y, values, made, keep);
        for (int32_t x = wk.left; x < wk.right;) {
          const int32_t end = std::min((x & ~(kTile - 1)) + kTile, wk.right);
          const auto at = static_cast<size_t>(x - wk.left);
          uint32_t* p = context.Store->WritePtr(x, y);
          if (p == nullptr) {
            FilterContext rest = context;
            rest.Work.left = x;
            return WriteCoveredRow(rest, y, values + at, made + at, keep);
          }
          distortion_rows::WriteMadeRunWide(p, values + at, made + at, end - x, keep);
          x = end;
        }
        return true;
      };
      return PipelinedTasks(
          rowsOfTiles, slots,
          [&](int32_t i, int32_t slot) {
            int32_t y0 = 0, y1 = 0;
            rowsOf(i, y0, y1);
            band(y0, y1, slotValues.data() + slotSize * static_cast<size_t>(slot),
                 slotMade.data() + slotSize * static_cast<size_t>(slot), span);
          },
          [&](int32_t i, int32_t slot) {
            int32_t y0 = 0, y1 = 0;
            rowsOf(i, y0, y1);
            for (int32_t y = y0; y < y1; ++y) {
              const size_t at = slotSize * static_cast<size_t>(slot) + static_cast<size_t>(y - y0) * span;
              if (!writeRow(y, slotValues.data() + at, slotMade.data() + at)) return false;
            }
            return true;
          });
    }
    // The store's tiles a row of them at a time. At full coverage, once every tile of the row is
    // committed, each block's pixels are made and written alone (the written store is then read
    // tile by tile, as it lies); otherwise, or where a tile cannot be committed, the band's rows
    // are made and written one after another, as the covered loop writes them.
    for (int32_t y0 = wk.top; y0 < wk.bottom;) {
      const int32_t y1 = std::min(wk.bottom, (y0 & ~(kTile - 1)) + kTile);
      if (mirrored[static_cast<size_t>(y0 >> 5)] != 0) {
        y0 = y1;
        continue;
      }
      bool byTiles = full;
      for (int32_t x = wk.left; byTiles && x < wk.right; x = (x & ~(kTile - 1)) + kTile)
        byTiles = context.Store->WritePtr(x, y0) != nullptr;
      if (byTiles) {
        // The mirror rows of this row of tiles: a later whole row of tiles inside Work.
        int32_t m0 = 0, m1 = 0;
        const bool pair = pairOf(y0, y1, m0, m1);
        // A block's values and flags in the first part, its image's in the second, the mirror
        // rows' and their images' in the third and fourth.
        for (const SBlock& k : blocks) {
          makeBlock(k, y0, y1, pair, blockValues.get(), blockMade.get());
          if (!writeBlock(storePointer, k, y0, y1, pair, m0, m1, blockValues.get(), blockMade.get())) return false;
        }
      } else {
        if (bandValues.empty()) {
          try {
            bandValues.resize(span * kTile);
            bandMade.resize(span * kTile);
          } catch (const std::bad_alloc&) {
            return false;
          }
        }
        band(y0, y1, bandValues.data(), bandMade.data(), span);
        for (int32_t y = y0; y < y1; ++y) {
          const size_t row = static_cast<size_t>(y - y0) * span;
          if (!WriteCoveredRow(context, y, bandValues.data() + row, bandMade.data() + row, keep)) return false;
        }
      }
      y0 = y1;
    }
    return true;
  }
  // Per |2x - left - right + 1|: the cosine and sine, and the row pair they were made for.
  const auto across = static_cast<size_t>(std::max<int64_t>(
      {std::abs(2 * int64_t{wk.left} - b.left - b.right + 1), std::abs(2 * int64_t{wk.right} - b.left - b.right - 1), 1}));
  std::vector<double> cosines(across + 1), sines(across + 1);
  std::vector<int32_t> madeFor(across + 1, -1);
  // The rows in the order they are made (a row, then its mirror row), as (row, pair) and a few
  // dozen at a time: their source positions first, then their samples a tile's width of columns
  // at a time over all of them, so that the source pixels a column block reads stay in the caches
  // (a turned row reads across many source rows).
  constexpr int32_t kGroup = 32, kBlock = 32;
  std::vector<int32_t> xs(span * kGroup), ys(span * kGroup);
  std::vector<uint32_t> values(span * kGroup);
  std::vector<uint8_t> written(span * kGroup);
  int32_t rows[kGroup];
  // A row's distances, then its cosines and sines (0 where the pixel is left alone).
  std::vector<double> dist(padded), cosRow(padded), sinRow(padded);
  const auto positions = [&](int32_t y, int32_t pair, int32_t* px, int32_t* py, uint8_t* made) {
    const int64_t dy = int64_t{y} * 65536 - cy;
    if (std::llabs(dy) >= ry) {
      std::memset(made, 0, span);
      return;
    }
    const double uy = static_cast<double>(dy) / static_cast<double>(ry);
    const double uy2 = uy * uy, dyD = static_cast<double>(dy), dyKx = static_cast<double>((dy * kx) >> 16);
    TwirlDistances(colUx2.data(), uy2, dist.data(), padded);
    for (size_t i = 0; i < span; ++i) {
      const double d = dist[i];
      if (colOut[i] != 0 || !(d > 0.0 && d < 1.0)) {
        made[i] = 0;
        cosRow[i] = 0.0;
        sinRow[i] = 0.0;
        continue;
      }
      const size_t k = colKey[i];
      if (madeFor[k] != pair) {
        const double a = t * (1.0 - d) * (1.0 - d);
        cosines[k] = std::cos(a);
        sines[k] = std::sin(a);
        madeFor[k] = pair;
      }
      cosRow[i] = cosines[k];
      sinRow[i] = sines[k];
      made[i] = 1;
    }
    TwirlTurns(STwirlRow{colDx.data(), colDxKy.data(), cosRow.data(), sinRow.data(), dyD, dyKx,
                         static_cast<double>(cx), static_cast<double>(cy), lowX, highX, lowY, highY},
               px, py, span);
  };
  const auto group = [&](int32_t count) {
    int32_t bx[kBlock], by[kBlock], at[kBlock];
    uint32_t got[kBlock];
    for (size_t c0 = 0; c0 < span; c0 += kBlock) {
      const size_t c1 = std::min(span, c0 + kBlock);
      for (int32_t r = 0; r < count; ++r) {
        const size_t row = static_cast<size_t>(r) * span;
        int32_t m = 0;
        for (size_t i = c0; i < c1; ++i) {
          if (written[row + i] == 0) continue;
          bx[m] = xs[row + i];
          by[m] = ys[row + i];
          at[m++] = static_cast<int32_t>(i);
        }
        SamplePoints(source, kind, bx, by, m, got);
        for (int32_t j = 0; j < m; ++j) values[row + static_cast<size_t>(at[j])] = got[j];
      }
    }
    for (int32_t r = 0; r < count; ++r) {
      const size_t row = static_cast<size_t>(r) * span;
      if (!WriteCoveredRow(context, rows[r], values.data() + row, written.data() + row, context.KeepAlpha != 0))
        return false;
    }
    return true;
  };
  int32_t count = 0;
  const auto add = [&](int32_t y, int32_t pair) {
    const size_t row = static_cast<size_t>(count) * span;
    positions(y, pair, xs.data() + row, ys.data() + row, written.data() + row);
    rows[count++] = y;
  };
  for (int32_t y = wk.top; y < wk.bottom; ++y) {
    const int32_t mirror = b.top + b.bottom - 1 - y;
    const bool mirrorInWork = mirror >= wk.top && mirror < wk.bottom && mirror != y;
    if (mirrorInWork && mirror < y) continue;  // made with its pair
    if (count + 2 > kGroup) {
      if (!group(count)) return false;
      count = 0;
    }
    add(y, y);
    if (mirrorInWork) add(mirror, y);
  }
  return count == 0 || group(count);
}

}  // namespace tf

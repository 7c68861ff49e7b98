// The second filter generation's algorithms: sharpen, Gaussian, emboss, twirl, wave, tiles and
// clouds.
#include "filters/FiltersLegacy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/rows/ConvolveRows.h"
#include "filters/FilterContext.h"
#include "filters/rows/FilterTileRuns.h"
#include "filters/InfinitePlane.h"
#include "filters/OlderFilterWalk.h"
#include "filters/rows/OlderGaussRows.h"
#include "filters/OlderLighting.h"
#include "filters/rows/OlderSampling.h"
#include "filters/rows/OlderTurns.h"
#include "filters/rows/Samplers.h"
#include "filters/Vectors.h"
#include "filters/rows/WeightedTaps.h"
#include "platform/AddressSpace.h"
#include "platform/ByteOrder.h"
#include "platform/DenseMemory.h"
#include "raster/BlockVMTC.h"
#include "raster/ChannelShapes.h"
#include "raster/Composite.h"
#include "raster/FlatImage.h"
#include "raster/PixelOps.h"

namespace tf {

using namespace older;

namespace {

constexpr int32_t kMaxFixedSide = 32767;

bool Bounds(const CLayerData& layer, const CMaskData* mask, TRect& r) {
  return layer.Store() != nullptr && GetMaskedLayerRect(layer, mask, r);
}

// The whole store back from the backup.
bool CopyBack(const CBlockVMTC& backup, CLayerData& layer) {
  if (!layer.Store()->CopyAllFrom(backup)) throw std::bad_alloc();
  return true;
}

// The backup as one flat picture (uncommitted tiles as their fill), for the samplers: the same
// pixels as the store's, read without a tile look-up each. Raises std::bad_alloc when it cannot
// be made.
// With large pages, for the samplers that read it along curves (a turned or waved row crosses
// many source rows: with small pages nearly every read is another page's translation).
std::unique_ptr<TMTC> FlatCopy(const CBlockVMTC& backup, bool largePages = false) {
  auto image = std::make_unique<TMTC>(backup.Width(), backup.Height());
  if (!image->IsValid()) throw std::bad_alloc();
  // Fresh pages made resident in one call rather than a fault each as the copy first writes them.
  if (largePages)
    PrepareDenseMemory(image->Bits(), static_cast<size_t>(image->GetImageSize()));
  else
    PrepareZeroedPages(image->Bits(), static_cast<size_t>(image->GetImageSize()));
  if (!backup.CopyAllToImage(*image, 0, 0, 255, false)) throw std::bad_alloc();
  return image;
}

bool FitsFixed(const CBlockVMTC& store) {
  return store.Width() <= kMaxFixedSide && store.Height() <= kMaxFixedSide;
}

// A 16.16 position given in 64 bits, brought into 32 bits with the same whole part modulo size
// and the same fraction bits: what the wrapping sampler reads at it (size <= 32767).
int32_t WrapFixed(int64_t v, int32_t size) {
  const int64_t m = int64_t{size} * 65536;
  // Already within one modulus either side of 0: itself, without a division.
  if (v > -m && v < m) return static_cast<int32_t>(v);
  if (v >= 0) return static_cast<int32_t>(v % m);
  return static_cast<int32_t>(-((-v) % m));
}

// The resampled pixel written as the twirl and wave write it: straight on a normal layer (the
// selection only gates), by BlendColor with the selection value on an alpha-protected one.
inline void WriteResampled(uint32_t* p, uint32_t sample, int32_t c, bool protect) {
  if (protect)
    BlendColor(p, sample, c);
  else
    *p = sample;
}

// The older twirl's gate lengths of a row: TVector2::Length of (vx, vy) from the columns' vx^2
// and the row's vy^2, two at a time (n even).
void TwirlLengths(const double* vx2, double vy2, float* out, size_t n) {
#if defined(__SSE2__)
  const __m128d v = _mm_set1_pd(vy2);
  for (size_t i = 0; i < n; i += 2) {
    const __m128 l = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_loadu_pd(vx2 + i), v)));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + i), l);
  }
#else
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::sqrt(vx2[i] + vy2));
#endif
}

// The older twirl's source points (16.16) of n pixels: TVector2::Rotate's turn of (vx, vy) by the
// cosine and sine, each coordinate to a Single, moved by the centre and truncated. Returns how
// many points from the first were made: fewer than n when a point leaves int32.
size_t TurnedPoints(const double* co, const double* si, const double* vx, float vy, int32_t cx, int32_t cy,
                    size_t n, int32_t* xs, int32_t* ys) {
  const double dvy = vy, dcx = cx, dcy = cy;
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d vyy = _mm_set1_pd(dvy), ccx = _mm_set1_pd(dcx), ccy = _mm_set1_pd(dcy), step = _mm_set1_pd(65536.0);
  // trunc(v) lies in int32 exactly when -2^31 - 1 < v < 2^31.
  const __m128d low = _mm_set1_pd(-2147483649.0), high = _mm_set1_pd(2147483648.0);
  for (; j + 2 <= n; j += 2) {
    const __m128d c = _mm_loadu_pd(co + j), s = _mm_loadu_pd(si + j), x = _mm_loadu_pd(vx + j);
    const __m128d rx = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(c, x), _mm_mul_pd(s, vyy))));
    const __m128d ry = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(s, x), _mm_mul_pd(c, vyy))));
    const __m128d px = _mm_mul_pd(_mm_add_pd(ccx, rx), step), py = _mm_mul_pd(_mm_add_pd(ccy, ry), step);
    const __m128d in = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(px, low), _mm_cmplt_pd(px, high)),
                                  _mm_and_pd(_mm_cmpgt_pd(py, low), _mm_cmplt_pd(py, high)));
    if (_mm_movemask_pd(in) != 3) break;  // the one-point form finds which
    const __m128i ix = _mm_cvttpd_epi32(px), iy = _mm_cvttpd_epi32(py);
    xs[j] = _mm_cvtsi128_si32(ix);
    xs[j + 1] = _mm_cvtsi128_si32(_mm_srli_si128(ix, 4));
    ys[j] = _mm_cvtsi128_si32(iy);
    ys[j + 1] = _mm_cvtsi128_si32(_mm_srli_si128(iy, 4));
  }
#endif
  for (; j < n; ++j) {
    const auto rx = static_cast<float>(co[j] * vx[j] - si[j] * dvy), ry = static_cast<float>(si[j] * vx[j] + co[j] * dvy);
    if (!TruncInt32((dcx + double{rx}) * 65536, xs[j]) || !TruncInt32((dcy + double{ry}) * 65536, ys[j])) return j;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sharpen

namespace {

// The backup's rows, edge-replicated one pixel either side (as ClampedRow gives them), read a band
// of 32 rows (one row of tiles) at a time tile by tile, so that each tile's rows are read one after
// another rather than one row of every tile in turn. Two bands are held: the rows around a band's
// first row reach into the band before it.
class SharpenBands {
 public:
  static constexpr int32_t kBand = 32;
  explicit SharpenBands(const CBlockVMTC& backup)
      : backup_(backup), w_(backup.Width()), h_(backup.Height()), stride_(static_cast<size_t>(w_) + 2 + 4) {
    for (Slot& s : slots_) s.pixels.assign(kBand * stride_, 0u);
  }

  // Row y (clamped into the picture): w + 2 pixels.
  const uint32_t* Row(int32_t y) {
    y = std::clamp(y, 0, h_ - 1);
    const int32_t band = y / kBand;
    Slot* slot = slots_[0].band == band ? &slots_[0] : slots_[1].band == band ? &slots_[1] : nullptr;
    if (slot == nullptr) {
      // The slot of the band further from this one.
      slot = std::abs(slots_[0].band - band) > std::abs(slots_[1].band - band) ? &slots_[0] : &slots_[1];
      Load(*slot, band);
    }
    return slot->pixels.data() + static_cast<size_t>(y - band * kBand) * stride_;
  }

 private:
  struct Slot {
    int32_t band = INT32_MIN / 2;
    std::vector<uint32_t> pixels;
  };

  void Load(Slot& slot, int32_t band) {
    const int32_t top = band * kBand, rows = std::min(kBand, h_ - top);
    for (int32_t x = 0; x < w_; x += 32) {
      const int32_t end = std::min(x + 32, w_);
      for (int32_t r = 0; r < rows; ++r)
        backup_.ReadPixelRow(top + r, x, end, slot.pixels.data() + static_cast<size_t>(r) * stride_ + 1 + x);
    }
    for (int32_t r = 0; r < rows; ++r) {
      uint32_t* row = slot.pixels.data() + static_cast<size_t>(r) * stride_;
      row[0] = row[1];
      row[static_cast<size_t>(w_) + 1] = row[static_cast<size_t>(w_)];
    }
    slot.band = band;
  }

  const CBlockVMTC& backup_;
  int32_t w_, h_;
  size_t stride_;
  Slot slots_[2];
};

}  // namespace

bool LegacySharpen(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float strength) {
  TRect r{};
  if (!Bounds(layer, mask, r) || !std::isfinite(strength)) return false;
  if (strength <= 0) return true;
  const double c = std::pow(3.0, 1.0 - double{strength}) * 15.9 + 4.1;
  const double k[9] = {0, -1, 0, -1, c, -1, 0, -1, 0};
  double kernel[9];
  NormalizeKernel3x3(kernel, k);
  CBlockVMTC& store = *layer.Store();
  const OldCoverage cov(layer, mask);
  SharpenBands bands(backup);
  int32_t last = -2;  // the row before
  // A row's values at once (each pixel's sums in the kernel's order, four pixels side by side).
  std::vector<uint32_t> values(static_cast<size_t>(store.Width()));
  // The kernel is a cross whose four arms weigh the same: each row's products with the arms'
  // weight made once (the row is an arm above, beside and below).
  const bool cross = kernel[0] == 0 && kernel[2] == 0 && kernel[6] == 0 && kernel[8] == 0 && kernel[1] != 0 &&
                     kernel[4] != 0 && kernel[3] == kernel[1] && kernel[5] == kernel[1] && kernel[7] == kernel[1];
  // Where every product and partial sum of the cross is exact (the usual strengths' weights are
  // short binary fractions), its sums are the exact values, worked out from the pixels in Singles.
  const bool singles = cross && convolve::CrossSinglesExact(kernel[1], kernel[4]);
  const size_t stride = static_cast<size_t>(store.Width()) + 2 + 4;
  std::vector<double> arms[3];
  if (cross && !singles)
    for (auto& a : arms) a.assign(3 * stride, 0.0);
  for (int32_t y = 0; y < store.Height(); ++y) {
    const int32_t before = last;
    last = y;
    const uint32_t* three[3] = {bands.Row(y - 1), bands.Row(y), bands.Row(y + 1)};
    const int32_t n = store.Width() + 2;  // the padded row's pixels
    if (singles) {
      convolve::CrossSingles(three, static_cast<float>(kernel[1]), static_cast<float>(kernel[4]), store.Width(),
                             values.data());
    } else if (!cross) {
      convolve::Doubles3x3(three, kernel, store.Width(), values.data());
    } else {
      if (y == before + 1) {
        std::swap(arms[0], arms[1]);
        std::swap(arms[1], arms[2]);
        convolve::ScaledDoublePlanes(three[2], n, kernel[1], arms[2].data(), stride);
      } else {
        for (int32_t j = 0; j < 3; ++j)
          convolve::ScaledDoublePlanes(three[j], n, kernel[1], arms[j].data(), stride);
      }
      convolve::CrossSums(arms[0].data() + 1, arms[1].data(), three[1] + 1, kernel[4], arms[2].data() + 1, stride,
                          store.Width(), values.data());
    }
    if (cov.mask == nullptr) {
      // Everything selected: BlendColor at 255 is the new colour under the old alpha, written a
      // tile's span at a time.
      for (int32_t x = 0; x < store.Width();) {
        const int32_t end = std::min((x & ~31) + 32, store.Width());
        uint32_t* p = store.WritePtr(x, y);
        if (p == nullptr) throw std::bad_alloc();
        WriteFullCoverageRun(p, values.data() + x, end - x, true);
        x = end;
      }
      continue;
    }
    WalkRow(store, cov, y, 0, store.Width(), NoGate{}, [&](int32_t x, uint32_t* p, int32_t weight) {
      BlendColor(p, values[static_cast<size_t>(x)], weight);
    });
  }
  FinishFullCoverageRuns();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Gaussian

bool LegacyGaussianBlur(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float sigma) {
  TRect r{};
  if (!Bounds(layer, mask, r) || !std::isfinite(sigma)) return false;
  if (sigma <= 0) return CopyBack(backup, layer);
  CBlockVMTC& store = *layer.Store();
  const int32_t W = store.Width(), H = store.Height();
  std::vector<float> kh(static_cast<size_t>(W)), kv(static_cast<size_t>(H));
  int32_t rh = 0, rv = 0;
  BuildGaussianKernelsFloat(kh.data(), kv.data(), W, std::fabs(double{sigma}), H, rh, rv);
  // A row at a time: the vertical pass over the row's Bounds columns (each column's sums in tap
  // order, as the column-by-column walk adds them), then the horizontal pass over that row, whose
  // taps left of Bounds read transparent white (the temporary store's colour there).
  const int32_t bw = r.right - r.left;
  const size_t n = static_cast<size_t>(bw);
  constexpr uint32_t kClear = 0x00FFFFFFu;
  const int32_t cv = H / 2, ch = W / 2;
  // The backup's rows around the row, in a ring (4 more pixels a row: the taps read ahead).
  const int32_t ring = 2 * rv + 1;
  const size_t rowSize = n + 4;
  std::vector<uint32_t> rows(static_cast<size_t>(ring) * rowSize);
  const auto slot = [&](int32_t sy) { return rows.data() + static_cast<size_t>(sy % ring) * rowSize; };
  int32_t next = std::max(0, r.top - rv);  // the next backup row to read
  // The taps of one output row (or column) in their order, with their weights.
  std::vector<const uint32_t*> taps;
  std::vector<float> weights;
  std::vector<uint32_t> used(n + 4), vertical(n + 4), lit(n + 4 + older_gauss::kSlack);
  std::vector<uint8_t> any(n + 4), has(n + 4), horizontalAny(n + 4);
  std::vector<uint32_t> horizontalUsed(n + 4);
  // The horizontal taps: column c at padded[c + rh]; those outside 0 .. Bounds right - 1 add
  // nothing (alpha 0) and are left out of the counts.
  std::vector<uint32_t> padded(static_cast<size_t>(r.right) + 2 * static_cast<size_t>(rh) + 4, kClear);
  std::vector<const uint32_t*> rowTaps;
  std::vector<float> rowWeights;
  for (int32_t i = 0; i < bw; ++i) {
    const int32_t x = r.left + i;
    uint32_t count = 0;
    bool weighted = false;
    for (int32_t k = -rh; k <= rh; ++k) {
      const int32_t index = k + ch;
      if (index < 0 || index >= W || x + k < 0 || x + k >= r.right) continue;
      ++count;
      weighted = weighted || kh[static_cast<size_t>(index)] != 0;
    }
    horizontalUsed[static_cast<size_t>(i)] = count;
    horizontalAny[static_cast<size_t>(i)] = weighted ? 1 : 0;
  }
  for (int32_t k = -rh; k <= rh; ++k) {
    const int32_t index = k + ch;
    if (index < 0 || index >= W) continue;
    rowTaps.push_back(padded.data() + r.left + k + rh);  // column r.left + k for output 0
    rowWeights.push_back(kh[static_cast<size_t>(index)]);
  }
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  // Where the sums are exact in any order (most radii), over premultiplied planes instead: each
  // backup row premultiplied once as it comes into the ring, the taps of equal weight added first.
  std::vector<float> columnWeights;
  for (int32_t k = -rv; k <= rv; ++k)
    if (k + cv >= 0 && k + cv < H) columnWeights.push_back(kv[static_cast<size_t>(k + cv)]);
  if (taps::DoubleSumsExact(columnWeights.data(), static_cast<int32_t>(columnWeights.size())) &&
      taps::DoubleSumsExact(rowWeights.data(), static_cast<int32_t>(rowWeights.size()))) {
    // The vertical pass kBatch rows at a time, in strips of kStrip columns: the rows a strip's
    // sums read stay in the nearer caches instead of the whole ring passing through them per row.
    // Where every tap of a pixel has one alpha (opaque layers nearly everywhere) the sums come
    // straight from the pixels' bytes (OneAlphaMeans); elsewhere over premultiplied planes.
    constexpr int32_t kBatch = 16, kStrip = 256, kChunk = 256;
    const int32_t strips = (bw + kStrip - 1) / kStrip;
    const int32_t rawRing = ring + kBatch;
    const size_t rawStride = n + older_gauss::kSlack + 16;
    std::vector<uint32_t> raw(static_cast<size_t>(rawRing) * rawStride, 0u);
    const auto rawSlot = [&](int32_t sy) { return raw.data() + static_cast<size_t>(sy % rawRing) * rawStride; };
    // The same rows as colour planes, for the one-alpha sums.
    const int32_t colourStride = bw + older_gauss::kSlack + 16;
    const size_t colourRow = 3 * static_cast<size_t>(colourStride);
    std::vector<uint8_t> colours(static_cast<size_t>(rawRing) * colourRow, 0u);
    const auto colourSlot = [&](int32_t sy) { return colours.data() + static_cast<size_t>(sy % rawRing) * colourRow; };
    std::vector<uint8_t> rowColours(colourRow, 0u);  // a vertical result row's
    std::vector<const uint8_t*> colourTaps;
    // The one alpha of each backup row's part in each strip (-1 where it has several).
    std::vector<int32_t> stripAlpha(static_cast<size_t>(H) * static_cast<size_t>(strips), -1);
    const auto alphaOf = [&](int32_t sy, int32_t s) -> int32_t& {
      return stripAlpha[static_cast<size_t>(sy) * static_cast<size_t>(strips) + static_cast<size_t>(s)];
    };
    older_gauss::SOneAlphaKernel vk, hk;
    const bool vFast = !older_gauss::gNoOneAlphaRows && static_cast<int32_t>(columnWeights.size()) == 2 * rv + 1 &&
                       older_gauss::MakeOneAlphaKernel(columnWeights.data(), 2 * rv + 1, vk);
    const bool hFast = !older_gauss::gNoOneAlphaRows && static_cast<int32_t>(rowWeights.size()) == 2 * rh + 1 &&
                       bw > 2 * rh && older_gauss::MakeOneAlphaKernel(rowWeights.data(), 2 * rh + 1, hk);
    // The premultiplied planes of a batch's window of rows over one strip, for the general sums.
    const int32_t stripStride = kStrip + 8;
    const size_t windowPlanes = 4 * static_cast<size_t>(stripStride);
    std::vector<uint32_t> stripPlanes(static_cast<size_t>(kBatch + 2 * rv) * windowPlanes, 0u);
    const int32_t paddedStride = static_cast<int32_t>(padded.size()) + 8;
    std::vector<uint32_t> paddedPlanes(4 * static_cast<size_t>(paddedStride), 0u);
    std::vector<const uint32_t*> planeRowTaps;
    for (int32_t k = -rh; k <= rh; ++k)
      if (k + ch >= 0 && k + ch < W) planeRowTaps.push_back(paddedPlanes.data() + r.left + k + rh);
    // Per row of a batch: its vertical source rows and weights, and results; the counts and flags
    // of the general sums (a strip's at a time).
    const size_t rowLength = n + older_gauss::kSlack + 16;
    std::vector<uint32_t> batchVertical(kBatch * rowLength), stripUsed(kStrip + 8);
    std::vector<uint8_t> stripAny(kStrip + 8);
    bool batchWeighted[kBatch];
    std::vector<int32_t> batchRows[kBatch];
    std::vector<float> batchWeights[kBatch];
    bool batchFast[kBatch];
    // The one alpha of a batch row's vertical results where every strip took it (-1 elsewhere, -2
    // before its first strip).
    int32_t batchAlpha[kBatch];
    std::vector<const uint32_t*> stripTaps;
    // The general sums of the horizontal pass over outputs a .. b - 1 of a vertical row.
    const auto generalRow = [&](const uint32_t* vrow, int32_t a, int32_t b) {
      if (a >= b) return;
      const int32_t from = std::max(0, a - rh), to = std::min(bw, b + rh);
      taps::Premultiply(vrow + from, to - from, paddedPlanes.data() + r.left + rh + from, paddedStride);
      stripTaps.clear();
      for (const uint32_t* t : planeRowTaps) stripTaps.push_back(t + a);
      taps::DoubleMeansOfPlanes(stripTaps.data(), rowWeights.data(), static_cast<int32_t>(stripTaps.size()), b - a,
                                paddedStride, horizontalUsed.data() + a, horizontalAny.data() + a, lit.data() + a,
                                has.data() + a);
    };
    for (int32_t y0 = r.top; y0 < r.bottom; y0 += kBatch) {
      const int32_t rows = std::min(kBatch, r.bottom - y0);
      const int32_t loadFrom = next, loadTo = std::min(H - 1, y0 + rows - 1 + rv);
      next = std::max(next, loadTo + 1);
      const int32_t windowFrom = std::max(0, y0 - rv), windowTo = std::min(H - 1, y0 + rows - 1 + rv);
      for (int32_t i = 0; i < rows; ++i) {
        const int32_t y = y0 + i;
        std::vector<int32_t>& rowsOf = batchRows[i];
        std::vector<float>& rowWeightsOf = batchWeights[i];
        rowsOf.clear();
        rowWeightsOf.clear();
        bool weighted = false;
        for (int32_t k = -rv; k <= rv; ++k) {
          const int32_t index = k + cv, sy = y + k;
          if (index < 0 || index >= H || sy < 0 || sy >= H) continue;
          const float w = kv[static_cast<size_t>(index)];
          weighted = weighted || w != 0;
          rowsOf.push_back(sy);
          rowWeightsOf.push_back(w);
        }
        batchFast[i] = vFast && y - rv >= 0 && y + rv < H;
        batchAlpha[i] = -2;
        batchWeighted[i] = weighted;
      }
      for (int32_t s = 0; s < strips; ++s) {
        const int32_t x0 = s * kStrip, m = std::min(kStrip, bw - x0);
        // The strip's part of the new rows, read just before the sums take them (a strip's rows
        // one after another also walk each tile's rows in order).
        for (int32_t sy = loadFrom; sy <= loadTo; ++sy) {
          uint32_t* row = rawSlot(sy) + x0;
          backup.ReadPixelRow(sy, r.left + x0, r.left + x0 + m, row);
          alphaOf(sy, s) = taps::CommonAlpha(row, m);
          if (vFast && alphaOf(sy, s) > 0) older_gauss::SplitColours(row, m, colourSlot(sy) + x0, colourStride);
        }
        bool planesMade = false;
        for (int32_t i = 0; i < rows; ++i) {
          const int32_t y = y0 + i;
          const size_t at = static_cast<size_t>(i) * rowLength + static_cast<size_t>(x0);
          uint32_t* out = batchVertical.data() + at;
          if (batchFast[i]) {
            int32_t alpha = alphaOf(y - rv, s);
            for (int32_t sy = y - rv + 1; sy <= y + rv && alpha >= 0; ++sy)
              if (alphaOf(sy, s) != alpha) alpha = -1;
            if (alpha == 0) {  // no alpha to average: the pixels stay transparent white
              batchAlpha[i] = -1;
              std::fill_n(out, m, kClear);
              continue;
            }
            if (alpha > 0) {
              batchAlpha[i] = batchAlpha[i] == -2 || batchAlpha[i] == alpha ? alpha : -1;
              colourTaps.clear();
              for (const int32_t sy : batchRows[i]) colourTaps.push_back(colourSlot(sy) + x0);
              older_gauss::OneAlphaMeans(colourTaps.data(), vk, m, colourStride, static_cast<uint32_t>(alpha), out);
              continue;
            }
          }
          batchAlpha[i] = -1;
          if (!planesMade) {
            for (int32_t sy = windowFrom; sy <= windowTo; ++sy)
              taps::Premultiply(rawSlot(sy) + x0, m,
                                stripPlanes.data() + static_cast<size_t>(sy - windowFrom) * windowPlanes, stripStride);
            planesMade = true;
          }
          std::fill_n(out, m, kClear);
          std::fill_n(stripUsed.begin(), m, static_cast<uint32_t>(batchRows[i].size()));
          std::fill_n(stripAny.begin(), m, batchWeighted[i] ? 1 : 0);
          stripTaps.clear();
          for (const int32_t sy : batchRows[i])
            stripTaps.push_back(stripPlanes.data() + static_cast<size_t>(sy - windowFrom) * windowPlanes);
          taps::DoubleMeansOfPlanes(stripTaps.data(), batchWeights[i].data(), static_cast<int32_t>(stripTaps.size()),
                                    m, stripStride, stripUsed.data(), stripAny.data(), out, has.data() + x0);
        }
      }
      for (int32_t i = 0; i < rows; ++i) {
        const int32_t y = y0 + i;
        const uint32_t* vrow = batchVertical.data() + static_cast<size_t>(i) * rowLength;
        if (hFast) {
          // Outputs whose taps all lie in Bounds, a chunk at a time, then the two ends.
          bool split = false;
          for (int32_t c0 = rh; c0 < bw - rh; c0 += kChunk) {
            const int32_t c1 = std::min(c0 + kChunk, bw - rh);
            const int32_t alpha =
                batchAlpha[i] > 0 ? batchAlpha[i] : taps::CommonAlpha(vrow + c0 - rh, c1 - c0 + 2 * rh);
            if (alpha > 0) {
              if (!split) older_gauss::SplitColours(vrow, bw, rowColours.data(), colourStride);
              split = true;
              colourTaps.clear();
              for (int32_t k = -rh; k <= rh; ++k) colourTaps.push_back(rowColours.data() + c0 + k);
              older_gauss::OneAlphaMeans(colourTaps.data(), hk, c1 - c0, colourStride, static_cast<uint32_t>(alpha),
                                         lit.data() + c0);
              std::memset(has.data() + c0, 1, static_cast<size_t>(c1 - c0));
            } else if (alpha == 0) {
              std::memset(has.data() + c0, 0, static_cast<size_t>(c1 - c0));
            } else {
              generalRow(vrow, c0, c1);
            }
          }
          generalRow(vrow, 0, rh);
          generalRow(vrow, bw - rh, bw);
        } else {
          generalRow(vrow, 0, bw);
        }
        if (cov.mask == nullptr && std::memchr(has.data(), 0, n) == nullptr) {
          // No selection and a result for every pixel: the writers' full-weight results a tile
          // span at a time.
          for (int32_t x = r.left; x < r.right;) {
            const int32_t end = std::min((x & ~31) + 32, r.right);
            uint32_t* p = store.WritePtr(x, y);
            if (p == nullptr) throw std::bad_alloc();
            WriteFullCoverageRun(p, lit.data() + (x - r.left), end - x, protect);
            x = end;
          }
          continue;
        }
        WalkRow(store, cov, y, r.left, r.right, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
          const size_t i = static_cast<size_t>(x - r.left);
          if (!has[i]) return;
          if (c == 255)  // the writers' exact results at full weight
            *p = protect ? (*p & 0xFF000000u) | (lit[i] & 0x00FFFFFFu)
                         : ((lit[i] >> 24) != 0 ? lit[i] : (*p & 0x00FFFFFFu));
          else
            WriteByFlag(p, lit[i], c, protect);
        });
      }
    }
    FinishFullCoverageRuns();
    return true;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    taps.clear();
    weights.clear();
    bool weighted = false;
    for (; next <= std::min(H - 1, y + rv); ++next) backup.ReadPixelRow(next, r.left, r.right, slot(next));
    for (int32_t k = -rv; k <= rv; ++k) {
      const int32_t index = k + cv, sy = y + k;
      if (index < 0 || index >= H || sy < 0 || sy >= H) continue;
      const float w = kv[static_cast<size_t>(index)];
      weighted = weighted || w != 0;
      taps.push_back(slot(sy));
      weights.push_back(w);
    }
    std::fill(used.begin(), used.end(), static_cast<uint32_t>(taps.size()));
    std::fill(any.begin(), any.end(), weighted ? 1 : 0);
    std::fill(vertical.begin(), vertical.end(), kClear);
    taps::DoubleMeans(taps.data(), weights.data(), static_cast<int32_t>(taps.size()), bw, used.data(), any.data(),
                      vertical.data(), has.data());
    std::copy(vertical.begin(), vertical.begin() + bw, padded.begin() + r.left + rh);
    taps::DoubleMeans(rowTaps.data(), rowWeights.data(), static_cast<int32_t>(rowTaps.size()), bw,
                      horizontalUsed.data(), horizontalAny.data(), lit.data(), has.data());
    WalkRow(store, cov, y, r.left, r.right, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      const size_t i = static_cast<size_t>(x - r.left);
      if (has[i]) WriteByFlag(p, lit[i], c, protect);
    });
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Emboss

bool LegacyEmboss(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float distance,
                  float angle) {
  TRect r{};
  if (!Bounds(layer, mask, r) || !std::isfinite(distance) || !std::isfinite(angle)) return false;
  if (distance <= 0) return CopyBack(backup, layer);
  CBlockVMTC& store = *layer.Store();
  if (!FitsFixed(store)) return false;
  // (0, 1) turned by the angle, then scaled by the distance.
  TVector2 offset;
  offset.y = 1;
  offset.Rotate(angle);
  offset.Scale(distance);
  const float ox = offset.x, oy = offset.y;
  const std::unique_ptr<TMTC> flat = FlatCopy(backup);
  const OldCoverage cov(layer, mask);
  bool ok = true;
  for (int32_t y = r.top; y < r.bottom && ok; ++y)
    WalkRow(store, cov, y, r.left, r.right, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      int32_t tx, ty, ux, uy;
      if (!TruncInt32((x - double{ox}) * 65536, tx) || !TruncInt32((y - double{oy}) * 65536, ty) ||
          !TruncInt32((x + double{ox}) * 65536, ux) || !TruncInt32((y + double{oy}) * 65536, uy)) {
        ok = false;
        return;
      }
      const uint32_t t = SampleImageBilinear(*flat, tx, ty, true);
      const uint32_t u = SampleImageBilinear(*flat, ux, uy, true);
      uint32_t v = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d = static_cast<int32_t>(Ch(t, shift)) - static_cast<int32_t>(Ch(u, shift));
        v |= static_cast<uint32_t>(128 + d / 2) << shift;
      }
      BlendColor(p, v, c);
    });
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Twirl and wave

// The wrapped bilinear samples of the backup's pixels, read in place where every tile is
// committed (a turned row reads across many rows, and a copy costs more than the tiles' own
// index), else from a flat copy.
class BackupPoints {
 public:
  explicit BackupPoints(const CBlockVMTC& backup)
      : inPlace_(TiledPixelsOf(backup, tiles_)), flat_(inPlace_ ? nullptr : FlatCopy(backup, true)) {}
  void operator()(const int32_t* xs, const int32_t* ys, size_t n, uint32_t* out, const SAheadPoints& ahead = {}) const {
    if (inPlace_)
      WrappedBilinearPoints(tiles_, xs, ys, static_cast<int32_t>(n), out, ahead);
    else
      WrappedBilinearPoints(*flat_, xs, ys, static_cast<int32_t>(n), out);
  }
  // The samples written along a row of a tiled store's tiles from a tile's first column (out
  // there), point i's at out[(i / 32) x 1024 + i % 32]; only when InPlace().
  void IntoTiles(const int32_t* xs, const int32_t* ys, size_t n, uint32_t* out, const SAheadPoints& ahead) const {
    WrappedBilinearPoints(tiles_, xs, ys, static_cast<int32_t>(n), out, ahead, 1024);
  }
  bool InPlace() const { return inPlace_; }

 private:
  STiledPixels tiles_;
  bool inPlace_;
  std::unique_ptr<TMTC> flat_;
};

bool LegacyTwirl(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float centreYFraction,
                 float centreXFraction, uint8_t radiusFlag, float turns) {
  TRect r{};
  if (!Bounds(layer, mask, r) || !std::isfinite(centreYFraction) || !std::isfinite(centreXFraction) ||
      !std::isfinite(turns))
    return false;
  if (turns == 0) return CopyBack(backup, layer);
  CBlockVMTC& store = *layer.Store();
  if (!FitsFixed(store)) return false;
  const int32_t W = store.Width(), H = store.Height();
  int32_t cx, cy;
  if (!TruncInt32(double(W) * centreXFraction, cx) || !TruncInt32(double(H) * centreYFraction, cy)) return false;
  const bool protect = layer.alphaProtect != 0;
  // Every tile of the store and of the backup committed, the bounds the whole store, no selection
  // and a straight write: the whole-row path below sets every pixel of a row, so the rows are
  // copied back only from the first row that leaves that path (or whose points end early). Such
  // a copy commits nothing, so no commit can be refused in it, and the store ends as when the
  // whole store was copied back first.
  const auto allCommitted = [](const CBlockVMTC& s) {
    return int64_t{s.CommittedTileCount()} == int64_t{s.TilesAcross()} * s.TilesDown();
  };
  bool restPending = HasWideTurns() && mask == nullptr && !protect && r.left == 0 && r.top == 0 && r.right == W &&
                     r.bottom == H && backup.Width() == W && backup.Height() == H &&
                     backup.TileWidth() == store.TileWidth() && backup.TileHeight() == store.TileHeight() &&
                     allCommitted(store) && allCommitted(backup);
  // Where rows are taken in pairs (below), the mirror rows already taken (skipped when met) and
  // the rows written; empty otherwise.
  std::vector<uint8_t> paired, written;
  // The rows from the first in [from, H) whose mark is clear given the backup's pixels (every row
  // from there without marks).
  const auto copyRowsBack = [](const CBlockVMTC& source, CBlockVMTC& target, int32_t from,
                               const std::vector<uint8_t>& marks) {
    bool copied = true;
    for (int32_t y = from; y < target.Height();) {
      if (!marks.empty() && marks[static_cast<size_t>(y)] != 0) {
        ++y;
        continue;
      }
      int32_t end = y + 1;
      while (end < target.Height() && (marks.empty() || marks[static_cast<size_t>(end)] == 0)) ++end;
      TPoint at{0, y};
      SRectWH rows{0, y, target.Width(), end - y};
      copied = target.CopyFrom(source, at, rows) && copied;
      y = end;
    }
    return copied;
  };
  const auto copyBackFrom = [&](int32_t y) {
    if (!restPending) return;
    restPending = false;
    if (!copyRowsBack(backup, store, y, paired)) throw std::bad_alloc();
  };
  // Raised out of the filter (memory for the rows' work below) before the rest was copied back:
  // the rows not yet written get the backup's pixels, as the copy up front gave them.
  int32_t writtenTo = 0;  // rows above it written by the whole-row path (without pairs)
  struct RestOnThrow {
    bool& pending;
    const int32_t& from;
    const std::vector<uint8_t>& written;
    const CBlockVMTC& backup;
    CBlockVMTC& store;
    bool (*copyRowsBack)(const CBlockVMTC&, CBlockVMTC&, int32_t, const std::vector<uint8_t>&);
    const int exceptions = std::uncaught_exceptions();
    ~RestOnThrow() {
      if (!pending || std::uncaught_exceptions() == exceptions) return;
      (void)copyRowsBack(backup, store, written.empty() ? from : 0, written);
    }
  } restOnThrow{restPending, writtenTo, written, backup, store, copyRowsBack};
  if (restPending)
    store.UpdateContentRects();
  else
    CopyBack(backup, layer);
  // Every tile of the store committed (after the copy back, which may give tiles up): no write
  // below can be refused.
  const bool storeCommitted = allCommitted(store);
  const double u = W / 2 + std::fabs(double(cx) - W / 2), v = H / 2 + std::fabs(double(cy) - H / 2);
  const double D = radiusFlag != 0 ? std::min(u, v) : std::sqrt(u * u + v * v);
  const BackupPoints sample(backup);
  const OldCoverage cov(layer, mask);
  bool ok = true;
  // Each column's offset from the centre as TVector2 keeps it (a Single) and its square in
  // doubles, worked out once: a pixel's gate is the length of (vx, vy), sqrt(vx^2 + vy^2) to a
  // Single, and the radius rule's test of the offsets in doubles.
  const auto width = static_cast<size_t>(std::max(r.right - r.left, 0));
  const size_t padded = (width + 1) & ~size_t{1};
  std::vector<float> colVx(padded, 0.0f), lengths(padded, 0.0f);
  std::vector<double> colVx2(padded, 0.0);
  std::vector<uint8_t> colFar(padded, 0), pass(padded, 0);
  for (size_t i = 0; i < width; ++i) {
    const double ddx = double(r.left + static_cast<int32_t>(i)) - cx;
    colVx[i] = static_cast<float>(ddx);
    colVx2[i] = double{colVx[i]} * colVx[i];
    colFar[i] = std::fabs(ddx) >= D ? 1 : 0;
  }
  // The turn depends on the length alone, and the pixels x and 2 cx - x of a row have lengths of
  // one vector and its mirror image: their cosine and sine are worked out once (by |x - cx|, for
  // the row they were made on).
  // The keys run from the nearest column's distance to the farthest's (no more than the row's
  // width of them, however far the centre lies).
  const int64_t keyNear = cx >= r.left && cx < r.right ? 0 : std::min(std::llabs(int64_t{r.left} - cx), std::llabs(int64_t{r.right} - 1 - cx));
  const auto reach = static_cast<size_t>(
      std::max<int64_t>(std::llabs(int64_t{r.left} - cx), std::llabs(int64_t{r.right} - 1 - cx)) - keyNear + 1);
  // Where the processor has the wide turns, each pixel's cosine and sine are worked out with its
  // point (OlderTurns.h) and the keyed ones are not kept.
  const bool wideTurns = HasWideTurns();
  const double turns6 = double{turns} * 6.28318;
  std::vector<double> cosines(wideTurns ? 0 : reach), sines(wideTurns ? 0 : reach);
  std::vector<int32_t> madeFor(wideTurns ? 0 : reach, INT32_MIN);
  std::vector<float> pendingLengths(wideTurns ? width : 0), pendingVx(wideTurns ? width : 0);
  std::vector<float> keyLengths(wideTurns ? width + 1 : 0);
  std::vector<double> keyCos(wideTurns ? width + 1 : 0), keySin(wideTurns ? width + 1 : 0);
  // A row's covered pixels that pass the gate, in the walk's order: their store pixels, columns
  // and weights; then their source points and samples, taken together once the row is walked.
  std::vector<uint32_t*> targets(width);
  std::vector<int32_t> columns(width), weights(width), xs(width), ys(width);
  std::vector<double> co(width + 1), si(width + 1), vxs(width + 1);
  std::vector<uint32_t> samples(width);
  size_t count = 0;
  // Rows of the whole-row path below gathered a few at a time: their points first, then their
  // samples a block of columns at a time over all of them (a turned row reads across many source
  // rows, which then stay in the caches for the next rows' reads), then the rows written in order.
  // Sixteen rows: their points (half a megabyte on a 4096-pixel row) leave the caches room for the
  // source rows (measured a little faster than 32).
  constexpr size_t kGroupRows = 16, kGroupColumns = 128, kAheadSpans = 4;
  // Every tile of the store committed and its tiles laid out in one run, nothing kept of the old
  // alpha, Bounds from a tile's first column: the spans' samples go straight into the store's
  // rows (no write there can be refused), else through groupSamples. (The samples' round trip
  // through groupSamples cost more than the sampling of a span's reads saved.)
  uint32_t* intoStore = nullptr;
  size_t storeTilesAcross = 0;
  if (wideTurns && storeCommitted && !protect && sample.InPlace() && (r.left & 31) == 0 && &backup != &store) {
    STiledPixels layout;
    if (TiledPixelsOf(store, layout)) {
      uint32_t* first = store.WritePtr(0, 0);
      if (first == layout.base) {
        intoStore = first;
        storeTilesAcross = static_cast<size_t>(layout.tilesAcross);
      }
    }
  }
  std::vector<int32_t> groupXs, groupYs;  // (made below, where the rows are not taken in pairs)
  std::vector<uint32_t> groupSamples(wideTurns && intoStore == nullptr ? width * kGroupRows : 0);
  // (Slots kGroupRows on: the mirror rows of rows in pairs, below.)
  int32_t groupY[2 * kGroupRows];
  size_t groupDone[2 * kGroupRows];
  size_t grouped = 0, mirrored = 0;
  // Rows in pairs (below): each slot's turned offsets, the mirror rows' only where their images
  // lie outside the row; a mirror row's slot names its image's. Their points are made a span at a
  // time as they are sampled, the span four steps on made ahead to be asked for.
  std::unique_ptr<float[]> groupRx, groupRy;  // (each value written before it is read)
  size_t imageSlot[2 * kGroupRows] = {};
  size_t twiceCentre = 0;  // the centre column's index, twice
  const auto sampleOffsets = [&](size_t first, size_t count) {
    constexpr size_t kRing = kAheadSpans + 1;
    alignas(64) int32_t ringXs[kRing][kGroupColumns], ringYs[kRing][kGroupColumns];
    int32_t ringN[kRing] = {};
    const size_t steps = (width + kGroupColumns - 1) / kGroupColumns * count;
    const auto make = [&](size_t t) {
      const size_t g = first + t % count, c = t / count * kGroupColumns, m = std::min(kGroupColumns, width - c);
      int32_t* const xs = ringXs[t % kRing];
      int32_t* const ys = ringYs[t % kRing];
      if (g < kGroupRows)
        TwirlOffsetPoints(groupRx.get() + g * width + c, groupRy.get() + g * width + c, cx, cy, m, xs, ys);
      else
        MirrorTwirlPoints(groupRx.get() + imageSlot[g] * width, groupRy.get() + imageSlot[g] * width, width, twiceCentre,
                          groupRx.get() + g * width, groupRy.get() + g * width, c, m, cx, cy, xs, ys);
      ringN[t % kRing] = static_cast<int32_t>(m);
    };
    for (size_t t = 0; t < std::min(kAheadSpans, steps); ++t) make(t);
    for (size_t t = 0; t < steps; ++t) {
      SAheadPoints next;
      if (t + kAheadSpans < steps) {
        make(t + kAheadSpans);
        const size_t a = (t + kAheadSpans) % kRing;
        next = {ringXs[a], ringYs[a], ringN[a]};
      }
      const size_t g = first + t % count;
      const auto yy = static_cast<size_t>(groupY[g]), x = static_cast<size_t>(r.left) + t / count * kGroupColumns;
      sample.IntoTiles(ringXs[t % kRing], ringYs[t % kRing], static_cast<size_t>(ringN[t % kRing]),
                       intoStore + ((yy >> 5) * storeTilesAcross + (x >> 5)) * 1024 + (yy & 31) * 32, next);
    }
  };
  const auto flushGroup = [&] {
    if (!written.empty()) {
      // Rows in pairs: their own rows first, then their mirror rows (straight into the store).
      sampleOffsets(0, grouped);
      sampleOffsets(kGroupRows, mirrored);
      for (size_t g = 0; g < grouped; ++g) written[static_cast<size_t>(groupY[g])] = 1;
      for (size_t g = kGroupRows; g < kGroupRows + mirrored; ++g) written[static_cast<size_t>(groupY[g])] = 1;
      grouped = mirrored = 0;
      return;
    }
    // The points of the span four steps on in this walk (four rows down, or past the last row into
    // the next span's first rows) asked for while a row's span is sampled (measured a little faster
    // than asking for the very next span).
    const auto span = [&](size_t g, size_t c) {
      const size_t end = std::min(c + kGroupColumns, groupDone[g]);
      return end > c ? SAheadPoints{groupXs.data() + g * width + c, groupYs.data() + g * width + c,
                                    static_cast<int32_t>(end - c)}
                     : SAheadPoints{};
    };
    for (size_t c = 0; c < width; c += kGroupColumns)
      for (size_t g = 0; g < grouped; ++g) {
        const SAheadPoints here = span(g, c);
        if (here.n == 0) continue;
        const size_t a = g + kAheadSpans;
        const size_t ac = c + (a / grouped) * kGroupColumns;
        const SAheadPoints next = ac < width ? span(a % grouped, ac) : SAheadPoints{};
        if (intoStore != nullptr) {
          const auto y = static_cast<size_t>(groupY[g]), x = static_cast<size_t>(r.left) + c;
          sample.IntoTiles(here.xs, here.ys, static_cast<size_t>(here.n),
                           intoStore + ((y >> 5) * storeTilesAcross + (x >> 5)) * 1024 + (y & 31) * 32, next);
          continue;
        }
        sample(here.xs, here.ys, static_cast<size_t>(here.n), groupSamples.data() + g * width + c, next);
      }
    const size_t rows = grouped;
    grouped = 0;
    if (storeCommitted && !protect) {
      // No commit to be refused: the rows' spans written a tile at a time (its rows one after
      // another in memory) rather than a row at a time across every tile (unless written already).
      for (int32_t x = intoStore != nullptr ? r.right : r.left; x < r.right;) {
        const int32_t end = std::min((x & ~31) + 32, r.right);
        for (size_t g = 0; g < rows; ++g) {
          const int32_t m = std::max(0, std::min(end, r.left + static_cast<int32_t>(groupDone[g])) - x);
          if (m == 0) continue;
          uint32_t* p = store.WritePtr(x, groupY[g]);
          if (p == nullptr) throw std::bad_alloc();
          std::memcpy(p, groupSamples.data() + g * width + (x - r.left), static_cast<size_t>(m) * 4);
        }
        x = end;
      }
      for (size_t g = 0; g < rows; ++g) {
        writtenTo = groupY[g] + 1;
        if (groupDone[g] < width) ok = false;
      }
      return;
    }
    for (size_t g = 0; g < rows; ++g) {
      const int32_t y = groupY[g];
      const int32_t last = r.left + static_cast<int32_t>(groupDone[g]);
      for (int32_t x = r.left; x < r.right;) {
        const int32_t end = std::min((x & ~31) + 32, r.right);
        uint32_t* p = store.WritePtr(x, y);
        if (p == nullptr) throw std::bad_alloc();
        const uint32_t* from = groupSamples.data() + g * width + (x - r.left);
        const int32_t m = std::max(0, std::min(end, last) - x);
        if (protect)
          for (int32_t i = 0; i < m; ++i) p[i] = (p[i] & 0xFF000000u) | (from[i] & 0x00FFFFFFu);
        else
          std::memcpy(p, from, static_cast<size_t>(m) * 4);
        x = end;
      }
      writtenTo = y + 1;
      if (groupDone[g] < width) ok = false;
    }
  };
  // The points of the row's pending pixels; the ones before the first whose point leaves int32
  // are sampled and written, and that one ends the filter (ok false).
  const auto flush = [&](int32_t y) {
    if (count == 0) return;
    const float vy = static_cast<float>(double(y) - cy);
    size_t done = 0;
    if (wideTurns) {
      // Every pixel of the row pending (in the walk's order): the row's own lengths and offsets.
      const float* pl = lengths.data();
      const float* pv = colVx.data();
      if (count != width) {
        for (size_t j = 0; j < count; ++j) {
          const auto i = static_cast<size_t>(columns[j] - r.left);
          pendingLengths[j] = lengths[i];
          pendingVx[j] = colVx[i];
        }
        pl = pendingLengths.data();
        pv = pendingVx.data();
      }
      done = WideTwirlPoints(pl, pv, vy, turns6, D, cx, cy, count, xs.data(), ys.data());
    } else {
      for (size_t j = 0; j < count; ++j) {
        const auto i = static_cast<size_t>(columns[j] - r.left);
        const auto k = static_cast<size_t>(std::llabs(int64_t{columns[j]} - cx) - keyNear);
        if (madeFor[k] != y) {
          const double angle = double{turns} * 6.28318 * (1 - lengths[i] / D);
          cosines[k] = std::cos(angle);
          sines[k] = std::sin(angle);
          madeFor[k] = y;
        }
        co[j] = cosines[k];
        si[j] = sines[k];
        vxs[j] = colVx[i];
      }
      done = TurnedPoints(co.data(), si.data(), vxs.data(), vy, cx, cy, count, xs.data(), ys.data());
    }
    if (done < count) ok = false;
    sample(xs.data(), ys.data(), done, samples.data());
    for (size_t j = 0; j < done; ++j) WriteResampled(targets[j], samples[j], weights[j], protect);
    count = 0;
  };
  // The centre column inside Bounds past its first, nothing selected: a row's lengths, gates,
  // cosines and sines are worked out by distance from it, for the longer side's distances (the
  // columns either side at one distance have one length, the same offset squared), and every
  // pixel passes when every distance does.
  const int64_t centreAt = int64_t{cx} - r.left;
  const bool byDistance = wideTurns && cov.mask == nullptr && centreAt > 0 && centreAt < static_cast<int64_t>(width);
  const size_t c0 = byDistance ? static_cast<size_t>(centreAt) : 0;
  const size_t keys = byDistance ? std::max(c0 + 1, width - c0) : 0;
  std::vector<double> keyVx2(keys);
  std::vector<uint8_t> keyFar(keys), keyPass(keys);
  for (size_t d = 0; d < keys; ++d) {
    keyVx2[d] = double(d) * double(d);
    keyFar[d] = double(d) >= D ? 1 : 0;
  }
  // Rows y and 2 cy - y have one row offset but for its sign: one length for each distance, so
  // one set of cosines and sines, and each pixel's turned offset the negation of its image's about
  // the centre. Where the rows go straight into the store with nothing left to copy back yet, and
  // no point can leave int32 (|offset| < D + 1, so every point lies within cx +- (D + 1)), the
  // order of the rows leaves no trace: the rows are kept as their turned offsets (their points made
  // as they are sampled), a row above the centre takes its mirror row with it, and the mirror row
  // is skipped when met.
  const bool pairs = restPending && intoStore != nullptr && byDistance && std::fabs(double(cx)) + D + 2 < 32767 &&
                     std::fabs(double(cy)) + D + 2 < 32767;
  if (pairs) {
    paired.assign(static_cast<size_t>(H), 0);
    written.assign(static_cast<size_t>(H), 0);
    twiceCentre = 2 * c0;
    groupRx.reset(new float[2 * kGroupRows * width]);
    groupRy.reset(new float[2 * kGroupRows * width]);
  } else if (wideTurns) {
    groupXs.resize(width * kGroupRows);
    groupYs.resize(width * kGroupRows);
  }
  for (int32_t y = r.top; y < r.bottom && ok; ++y) {
    if (pairs && paired[static_cast<size_t>(y)] != 0) continue;
    const double ddy = double(y) - cy;
    const auto vy = static_cast<float>(ddy);
    const bool rowFar = radiusFlag != 0 && std::fabs(ddy) >= D;
    bool everyDistance = false;
    if (byDistance && !rowFar) {
      WideLengths(keyVx2.data(), double{vy} * vy, D, radiusFlag != 0 ? keyFar.data() : nullptr, keys,
                  keyLengths.data(), keyPass.data());
      everyDistance = std::memchr(keyPass.data(), 0, keys) == nullptr;
    }
    if (everyDistance) {
    } else if (rowFar) {
      std::fill(pass.begin(), pass.end(), 0);
    } else if (wideTurns) {
      WideLengths(colVx2.data(), double{vy} * vy, D, radiusFlag != 0 ? colFar.data() : nullptr, width, lengths.data(),
                  pass.data());
    } else {
      TwirlLengths(colVx2.data(), double{vy} * vy, lengths.data(), padded);
      for (size_t i = 0; i < width; ++i)
        pass[i] = (radiusFlag == 0 || colFar[i] == 0) && lengths[i] < D ? 1 : 0;
    }
    if (everyDistance || (!byDistance && wideTurns && cov.mask == nullptr && !rowFar && width > 0 &&
                          std::memchr(pass.data(), 0, width) == nullptr)) {
      // Nothing selected and every pixel passing: the row's points and samples at once, then the
      // walk's commits, every span of the row, with the samples before the first point that left
      // int32 written a tile's span at a time (a refused commit leaves the spans before it written).
      if (pairs) {
        // Rows in pairs: the row's turned offsets, and with a mirror row below, that row's own
        // offsets of the columns whose images lie outside the row.
        const int32_t mirrorY = 2 * cy - y;
        const bool mirror = y < cy && mirrorY < r.bottom;
        WideCosSin(keyLengths.data(), keys, turns6, D, keyCos.data(), keySin.data());
        const auto offsets = [&](size_t slot, float rowVy, size_t from, size_t n) {
          WideTwirlOffsetsAbout(keyCos.data(), keySin.data(), keyLengths.data(), c0, colVx.data(), rowVy, turns6, D,
                                from, n, groupRx.get() + slot * width, groupRy.get() + slot * width);
        };
        offsets(grouped, vy, 0, width);
        groupY[grouped] = y;
        groupDone[grouped] = width;
        if (mirror) {
          const size_t slot = kGroupRows + mirrored++;
          const float mirrorVy = static_cast<float>(double(mirrorY) - cy);
          // Images outside the row: columns below 2 c0 - (width - 1) and above 2 c0.
          if (2 * c0 + 1 > width) offsets(slot, mirrorVy, 0, 2 * c0 + 1 - width);
          if (2 * c0 + 1 < width) offsets(slot, mirrorVy, 2 * c0 + 1, width - 2 * c0 - 1);
          paired[static_cast<size_t>(mirrorY)] = 1;
          groupY[slot] = mirrorY;
          groupDone[slot] = width;
          imageSlot[slot] = grouped;
        }
        if (++grouped == kGroupRows) flushGroup();
        continue;
      }
      size_t done = 0;
      int32_t* const xs = groupXs.data() + grouped * width;
      int32_t* const ys = groupYs.data() + grouped * width;
      if (everyDistance) {
        WideCosSin(keyLengths.data(), keys, turns6, D, keyCos.data(), keySin.data());
        done = WideTwirlPointsAbout(keyCos.data(), keySin.data(), keyLengths.data(), c0, colVx.data(), vy, turns6, D,
                                    cx, cy, width, xs, ys);
      } else {
        done = WideTwirlPoints(lengths.data(), colVx.data(), vy, turns6, D, cx, cy, width, xs, ys);
      }
      // A row whose points end early ends the filter: it and the rows before it are written.
      if (done < width) copyBackFrom(y);
      groupY[grouped] = y;
      groupDone[grouped++] = done;
      if (grouped == kGroupRows || done < width) flushGroup();
      continue;
    }
    // The rows gathered above written before this one (this one and those after it hold the
    // backup's pixels first).
    copyBackFrom(y);
    flushGroup();
    // A refused commit part way along the row leaves the pixels before it written, as when each
    // pixel was written as it was met.
    try {
      WalkRow(
          store, cov, y, r.left, r.right,
          [&](int32_t x, int32_t, uint32_t) { return pass[static_cast<size_t>(x - r.left)] != 0; },
          [&](int32_t x, uint32_t* p, int32_t c) {
            targets[count] = p;
            columns[count] = x;
            weights[count++] = c;
          });
    } catch (...) {
      flush(y);
      throw;
    }
    flush(y);
  }
  flushGroup();
  return ok;
}

bool LegacyWave(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float phase,
                float rowFrequency, float columnFrequency, float rowAmplitude, float columnAmplitude) {
  TRect r{};
  for (float v : {phase, rowFrequency, columnFrequency, rowAmplitude, columnAmplitude})
    if (!std::isfinite(v)) return false;
  if (!Bounds(layer, mask, r)) return false;
  if (double{columnFrequency} * columnAmplitude == 0 && double{rowFrequency} * rowAmplitude == 0)
    return CopyBack(backup, layer);
  CBlockVMTC& store = *layer.Store();
  if (!FitsFixed(store)) return false;
  const int32_t W = store.Width(), H = store.Height();
  const auto table = [&](int32_t n, float frequency, float amplitude, std::vector<int32_t>& dx,
                         std::vector<int32_t>& dy) {
    dx.resize(static_cast<size_t>(n));
    dy.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      const double a = (double(j) / n * 2 * 3.14159 + phase) * frequency;
      if (!TruncInt32(std::cos(a) * amplitude * 65536, dx[static_cast<size_t>(j)]) ||
          !TruncInt32(std::sin(a) * amplitude * 65536, dy[static_cast<size_t>(j)]))
        return false;
    }
    return true;
  };
  std::vector<int32_t> cdx, cdy, rdx, rdy;
  if (!table(W, columnFrequency, columnAmplitude, cdx, cdy) || !table(H, rowFrequency, rowAmplitude, rdx, rdy))
    return false;
  const BackupPoints sample(backup);
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  const auto width = static_cast<size_t>(std::max(r.right - r.left, 0));
  std::vector<int32_t> xs(width), ys(width);
  std::vector<uint32_t> samples(width);
  // Each Bounds column's x x 65536 plus its shift, and its vertical shift, with their ranges: a
  // row whose every position stays within one modulus of 0 takes them as they are (WrapFixed
  // leaves them), added in 32 bits.
  std::vector<int32_t> colX(width), colY(width);
  int64_t loX = INT64_MAX, hiX = INT64_MIN, loY = INT64_MAX, hiY = INT64_MIN;
  for (size_t i = 0; i < width; ++i) {
    const int32_t x = r.left + static_cast<int32_t>(i);
    const int64_t vx = int64_t{x} * 65536 + cdx[static_cast<size_t>(x)], vy = cdy[static_cast<size_t>(x)];
    loX = std::min(loX, vx);
    hiX = std::max(hiX, vx);
    loY = std::min(loY, vy);
    hiY = std::max(hiY, vy);
    colX[i] = static_cast<int32_t>(static_cast<uint32_t>(vx));
    colY[i] = static_cast<int32_t>(vy);
  }
  const int64_t mx = int64_t{W} * 65536, my = int64_t{H} * 65536;
  const bool columnsFit = width > 0 && loX >= INT32_MIN && hiX <= INT32_MAX;
  // The source points of the row's pixels at the given columns (all of Bounds when columns is null).
  const auto pointsInto = [&](int32_t y, const int32_t* columns, size_t count, int32_t* xs, int32_t* ys) {
    const int64_t rowX = rdx[static_cast<size_t>(y)], rowY = int64_t{y} * 65536 + rdy[static_cast<size_t>(y)];
    if (columns == nullptr && columnsFit && loX + rowX > -mx && hiX + rowX < mx && loY + rowY > -my &&
        hiY + rowY < my) {
      const auto ax = static_cast<uint32_t>(rowX), ay = static_cast<uint32_t>(rowY);
      for (size_t j = 0; j < count; ++j) {
        xs[j] = static_cast<int32_t>(static_cast<uint32_t>(colX[j]) + ax);
        ys[j] = static_cast<int32_t>(static_cast<uint32_t>(colY[j]) + ay);
      }
      return;
    }
    for (size_t j = 0; j < count; ++j) {
      const int32_t column = columns != nullptr ? columns[j] : r.left + static_cast<int32_t>(j);
      const auto x = static_cast<size_t>(column);
      xs[j] = WrapFixed(int64_t{column} * 65536 + cdx[x] + rowX, W);
      ys[j] = WrapFixed(rowY + cdy[x], H);
    }
  };
  const auto points = [&](int32_t y, const int32_t* columns, size_t count) {
    pointsInto(y, columns, count, xs.data(), ys.data());
  };
  if (cov.mask == nullptr) {
    // Every pixel of Bounds covered at full weight: the row's samples at once, written a tile's
    // span at a time (a refused commit leaves the spans before it written, as the walk does).
    // The next row's points are made first and handed to the sampler to be asked for ahead:
    // its points lie a row lower than this row's, so most of what it reads is what this row
    // reads below its points, and the rest a row further down.
    std::vector<int32_t> nextXs(width), nextYs(width);
    if (r.top < r.bottom) pointsInto(r.top, nullptr, width, xs.data(), ys.data());
    for (int32_t y = r.top; y < r.bottom; ++y) {
      SAheadPoints ahead;
      if (y + 1 < r.bottom) {
        pointsInto(y + 1, nullptr, width, nextXs.data(), nextYs.data());
        ahead = SAheadPoints{nextXs.data(), nextYs.data(), static_cast<int32_t>(width)};
      }
      sample(xs.data(), ys.data(), width, samples.data(), ahead);
      xs.swap(nextXs);
      ys.swap(nextYs);
      for (int32_t x = r.left; x < r.right;) {
        const int32_t end = std::min((x & ~31) + 32, r.right);
        uint32_t* p = store.WritePtr(x, y);
        if (p == nullptr) throw std::bad_alloc();
        const uint32_t* from = samples.data() + (x - r.left);
        if (protect)
          for (int32_t i = 0; i < end - x; ++i) p[i] = (p[i] & 0xFF000000u) | (from[i] & 0x00FFFFFFu);
        else
          std::memcpy(p, from, static_cast<size_t>(end - x) * 4);
        x = end;
      }
    }
    return true;
  }
  // A row's covered store pixels with their columns and weights in the walk's order; once the row
  // is walked their source points are made and sampled together, and they are written in that
  // order (also when a refused commit ends the walk part way).
  std::vector<uint32_t*> targets(width);
  std::vector<int32_t> columns(width), weights(width);
  size_t count = 0;
  const auto flush = [&](int32_t y) {
    if (count == 0) return;
    points(y, columns.data(), count);
    sample(xs.data(), ys.data(), count, samples.data());
    for (size_t j = 0; j < count; ++j) WriteResampled(targets[j], samples[j], weights[j], protect);
    count = 0;
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    try {
      WalkRow(store, cov, y, r.left, r.right, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
        targets[count] = p;
        columns[count] = x;
        weights[count++] = c;
      });
    } catch (...) {
      flush(y);
      throw;
    }
    flush(y);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Tiles

namespace {

// One cell: each channel pixel (or, without a channel, each pixel of the s x s square) whose
// store position is inside the store and selected gets the colour with weight min(value, alpha).
void PaintShapeTile(CBlockVMTC& store, const OldCoverage& cov, const TChannel* channel, int64_t size,
                    int64_t left, int64_t top, uint32_t colour, bool protect) {
  const int64_t cw = channel != nullptr ? channel->Width() : size;
  const int64_t chh = channel != nullptr ? channel->Height() : size;
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + cw, store.Width());
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + chh, store.Height());
  const uint32_t alpha = colour >> 24;
  for (int64_t y = y0; y < y1; ++y) {
    const int32_t yy = static_cast<int32_t>(y);
    WalkRow(
        store, cov, yy, static_cast<int32_t>(x0), static_cast<int32_t>(x1),
        [&](int32_t x, int32_t, uint32_t) {
          return channel == nullptr ||
                 channel->GetPixel(static_cast<int32_t>(x - left), static_cast<int32_t>(y - top)) != 0;
        },
        [&](int32_t x, uint32_t* p, int32_t) {
          const uint32_t value = channel != nullptr ? channel->GetPixel(static_cast<int32_t>(x - left),
                                                                        static_cast<int32_t>(y - top))
                                                    : 255;
          const int32_t weight = static_cast<int32_t>(std::min(value, alpha));
          if (protect)
            PixelBlendSourceAlpha(p, colour, weight);
          else
            PixelPaintOver(p, colour, weight);
        });
  }
}

int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// A triangle's coverage channel (2cw + 2) x (ch + 2): cleared, the corners floored (after 0.01)
// and moved one pixel right and down, filled.
std::unique_ptr<TChannel> TriangleChannel(int32_t cw, int32_t ch, const SPointF corners[3]) {
  const int64_t w = 2 * int64_t{cw} + 2, h = int64_t{ch} + 2;
  if (w > INT32_MAX || h > INT32_MAX || w * h > INT32_MAX) throw std::bad_alloc();
  auto channel = std::make_unique<TChannel>(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!channel->IsValid()) throw std::bad_alloc();
  channel->FillRectCoords(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0);
  TPoint points[3];
  for (int32_t i = 0; i < 3; ++i) {
    PointFToPoint(corners[i], points[i]);
    points[i].x += 1;
    points[i].y += 1;
  }
  FillPolygon(*channel, points, 3);
  return channel;
}

}  // namespace

bool LegacyTiles(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, const SLegacyTiles& tiles) {
  TRect r{};
  if (!Bounds(layer, mask, r)) return false;
  if (tiles.count < 1 || tiles.count > 3 || tiles.shape < 0 || tiles.shape > 1 || tiles.cell < 0) return false;
  if (tiles.cell == 0) return CopyBack(backup, layer);
  CBlockVMTC& store = *layer.Store();
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  const int64_t s = tiles.cell, n = tiles.count;
  if (tiles.shape == 0) {
    const int64_t columns = CeilDiv(r.right, s), rows = CeilDiv(r.bottom, s);
    for (int64_t row = 0; row < rows; ++row) {
      const int64_t top = r.top + row * s;
      if (top >= store.Height()) break;
      for (int64_t col = 0; col < columns; ++col) {
        const int64_t left = r.left + col * s;
        if (left >= store.Width()) break;
        PaintShapeTile(store, cov, nullptr, s, left, top, tiles.colours[(row + col) % n], protect);
      }
    }
    return true;
  }
  const double half = s / 2.0, height = std::sqrt(3.0) * s / 2;
  const int64_t cw64 = static_cast<int64_t>(std::trunc(half));
  const int64_t ch64 = std::max<int64_t>(static_cast<int64_t>(std::trunc(height)), 1);
  // A cell of 1 has no width: nothing to paint.
  if (cw64 == 0) return CopyBack(backup, layer);
  if (cw64 > INT32_MAX / 2 || ch64 > INT32_MAX - 2) throw std::bad_alloc();
  const int32_t cw = static_cast<int32_t>(cw64), ch = static_cast<int32_t>(ch64);
  const float fs = static_cast<float>(s), fh = static_cast<float>(half), ft = static_cast<float>(height);
  const SPointF up[3] = {{fh, 0}, {0, ft}, {fs, ft}};
  const SPointF down[3] = {{0, 0}, {fh, ft}, {fs, 0}};
  const std::unique_ptr<TChannel> apexUp = TriangleChannel(cw, ch, up);
  const std::unique_ptr<TChannel> apexDown = TriangleChannel(cw, ch, down);
  const int64_t rows = CeilDiv(r.bottom, ch);
  const int64_t evenCells = CeilDiv(r.right, cw) + 1;
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t y = r.top + row * ch - 1;
    if (y >= store.Height()) break;
    const bool odd = (row & 1) != 0;
    const int64_t cells = evenCells + (odd ? 1 : 0);
    for (int64_t c = 0; c < cells; ++c) {
      const int64_t x = r.left - cw + c * cw - 1 - (odd ? cw : 0);
      if (x >= store.Width()) break;
      PaintShapeTile(store, cov, (c & 1) == 0 ? apexUp.get() : apexDown.get(), 0, x, y, tiles.colours[c % n],
                     protect);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lighting and floor

bool LegacyLighting(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, int32_t ambientLevel,
                    uint32_t ambientColour, std::span<const uint8_t> records) {
  TRect r{};
  if (!Bounds(layer, mask, r) || records.size() < 56) return false;
  CBlockVMTC& store = *layer.Store();
  TLighting lighting;
  lighting.Clear();
  lighting.SetAmbient(ambientColour, ambientLevel);
  for (size_t at = 0; at + 56 <= records.size(); at += 56)
    lighting.AddLight(records.data() + at, store.Width(), store.Height());
  const OldCoverage cov(layer, mask);
  return lighting.Render(&backup, &store, TPoint{cov.dx, cov.dy}, mask);
}

bool LegacyFloor(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, const uint8_t values[63],
                 const TMTC* ceiling, const TMTC* floor) {
  TRect r{};
  if (!Bounds(layer, mask, r)) return false;
  // A missing or empty picture has nothing to project.
  const auto usable = [](const TMTC* t) {
    return t != nullptr && t->IsValid() && t->Width() > 0 && t->Height() > 0;
  };
  if (!usable(ceiling) || !usable(floor)) return CopyBack(backup, layer);
  const auto single = [&](int32_t at, double& out) {
    float v;
    std::memcpy(&v, values + at, 4);
    out = v;
    return std::isfinite(v);
  };
  double ceilingDistance, heading, pitch, extra;
  if (!single(4, ceilingDistance) || !single(12, heading) || !single(16, pitch) || !single(20, extra))
    return false;
  CBlockVMTC& store = *layer.Store();
  const int32_t W = store.Width(), H = store.Height();
  CInfinitePlane plane;
  if (!plane.Setup(W, H, values[46])) return false;
  const double e = std::max(W, H);
  plane.SetCamera(e * LoadLE<int32_t>(values + 0) / 100, e * ceilingDistance / 100,
                  e * LoadLE<int32_t>(values + 8) / 100, heading, pitch, extra);
  plane.Project(ceiling, floor, e * LoadLE<int32_t>(values + 28) / 100, e * LoadLE<int32_t>(values + 24) / 100);
  const int64_t term = int64_t{LoadLE<int32_t>(values + 32)} * 255 / 100;
  if (term < INT32_MIN || term > INT32_MAX - 512) return false;
  const OldCoverage cov(layer, mask);
  if (!plane.Render(&store, LoadLE<uint32_t>(values + 36), layer.alphaProtect != 0, TPoint{cov.dx, cov.dy}, mask,
                    values[44] != 0, values[40] != 0, values[41] != 0, static_cast<int32_t>(term)))
    throw std::bad_alloc();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clouds

namespace {

// Rows of bytes, w x h.
struct SByteGrid {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> v;
  SByteGrid(int32_t width, int32_t height, uint8_t fill)
      : w(width), h(height), v(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}
  uint8_t& At(int32_t x, int32_t y) {
    return v[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  }
};

void FillRandomLegacy(SByteGrid& noise, SRandom& random) {
  for (uint8_t& b : noise.v) b = static_cast<uint8_t>(RandomDraw(random));
}

// The noise stretched to w x h with the cosine table.
void InterpolateNoiseLegacy(SByteGrid& out, SByteGrid& noise) {
  static const auto table = [] {
    std::vector<int32_t> t(256);
    for (int32_t i = 0; i < 256; ++i)
      t[static_cast<size_t>(i)] =
          static_cast<int32_t>(std::trunc((1 - std::cos(i / 256.0 * 3.1415927)) / 2 * 256));
    return t;
  }();
  const int64_t stepX = static_cast<int64_t>(std::trunc(double(noise.w) / out.w * 65536));
  const int64_t stepY = static_cast<int64_t>(std::trunc(double(noise.h) / out.h * 65536));
  for (int32_t y = 0; y < out.h; ++y) {
    const int64_t py = y * stepY;
    const int32_t y0 = static_cast<int32_t>((py >> 16) % noise.h), y1 = (y0 + 1) % noise.h;
    const uint32_t fy = static_cast<uint32_t>(table[static_cast<size_t>((py >> 8) & 0xFF)]);
    for (int32_t x = 0; x < out.w; ++x) {
      const int64_t px = x * stepX;
      const int32_t x0 = static_cast<int32_t>((px >> 16) % noise.w), x1 = (x0 + 1) % noise.w;
      const uint32_t fx = static_cast<uint32_t>(table[static_cast<size_t>((px >> 8) & 0xFF)]);
      uint8_t top = noise.At(x1, y0);
      BlendByte(top, noise.At(x0, y0), 255 - fx);
      uint8_t bottom = noise.At(x1, y1);
      BlendByte(bottom, noise.At(x0, y1), 255 - fx);
      BlendByte(top, bottom, fy);
      out.At(x, y) = top;
    }
  }
}

void AddNoiseLegacy(SByteGrid& acc, const SByteGrid& noise, double amplitude) {
  const double b = std::trunc(amplitude * 255);
  for (size_t i = 0; i < acc.v.size(); ++i) {
    const double v = std::trunc(double(acc.v[i]) - 128 + b * (double(noise.v[i]) - 128) / 255 + 128);
    acc.v[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  }
}

}  // namespace

bool ValueWeightedBlurFloat(TChannel& dest, const TChannel& source, double sigma) {
  const int32_t w = source.Width(), h = source.Height();
  if (!source.IsValid() || dest.Width() != w || dest.Height() != h || w <= 0 || h <= 0) return false;
  std::vector<float> kh(static_cast<size_t>(w)), kv(static_cast<size_t>(h));
  int32_t rh = 0, rv = 0;
  BuildGaussianKernelsFloat(kh.data(), kv.data(), w, std::fabs(sigma), h, rh, rv);
  const auto pass = [](int32_t n, const std::vector<float>& k, int32_t radius, auto&& read, auto&& write) {
    const int32_t centre = n / 2;
    for (int32_t i = 0; i < n; ++i) {
      double num = 0, den = 0;
      // The taps whose weight reaches 0.01, as the current clouds take them: |offset| < radius.
      for (int32_t t = 1 - radius; t < radius; ++t) {
        const int32_t index = t + centre;
        if (index < 0 || index >= n) continue;
        const double v = read(PositiveMod(i + t, n));
        num += double{k[static_cast<size_t>(index)]} * v * v;
        den += double{k[static_cast<size_t>(index)]} * v;
      }
      write(i, den == 0 ? 0 : static_cast<uint8_t>(std::clamp(std::trunc(num / den), 0.0, 255.0)));
    }
  };
  SByteGrid temp(w, h, 0);
  for (int32_t x = 0; x < w; ++x)
    pass(
        h, kv, rv, [&](int32_t y) { return double(source.GetPixel(x, y)); },
        [&](int32_t y, uint8_t v) { temp.At(x, y) = v; });
  for (int32_t y = 0; y < h; ++y)
    pass(
        w, kh, rh, [&](int32_t x) { return double(temp.At(x, y)); },
        [&](int32_t x, uint8_t v) { *dest.GetPixelPtr(x, y) = v; });
  return true;
}

bool BuildCloudTileLegacy(TChannel& tile, int32_t w, int32_t h, int32_t seed, double amplitude) {
  if (w <= 0 || h <= 0 || !tile.Resize(w, h)) return false;
  // Every run seeds the sequence first: a sequence of the run's own draws the same numbers.
  SRandom random;
  RandomInit(random, seed, 0, 255);
  SByteGrid acc(w, h, 128);
  SByteGrid stretched(w, h, 0);
  static constexpr int32_t kDivisors[5] = {64, 32, 16, 8, 3};
  static constexpr double kScales[5] = {1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 8, 1.0 / 12};
  for (int32_t octave = 0; octave < 6; ++octave) {
    const int32_t nw = octave < 5 ? std::max(w / kDivisors[octave], 1) : std::max(w, 1);
    const int32_t nh = octave < 5 ? std::max(h / kDivisors[octave], 1) : std::max(h, 1);
    SByteGrid noise(nw, nh, 0);
    FillRandomLegacy(noise, random);
    InterpolateNoiseLegacy(stretched, noise);
    AddNoiseLegacy(acc, stretched, octave < 5 ? amplitude * kScales[octave] : 0.125);
  }
  TChannel accumulator(w, h);
  if (!accumulator.IsValid()) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *accumulator.GetPixelPtr(x, y) = acc.At(x, y);
  return ValueWeightedBlurFloat(tile, accumulator, 1.5);
}

namespace {

// Clouds (rock false) or clouds/rock; the rock width shapes the veins when it is 0 or more.
bool CloudsRender(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, const SLegacyClouds& clouds,
                  int32_t rockWidth, bool rock) {
  TRect r{};
  if (!Bounds(layer, mask, r)) return false;
  if (clouds.contrast <= 0) return CopyBack(backup, layer);
  if (clouds.tileWidth <= 0 || clouds.tileHeight <= 0) return false;
  CBlockVMTC& store = *layer.Store();
  const int32_t w = std::min(clouds.tileWidth, store.Width()), h = std::min(clouds.tileHeight, store.Height());
  const double amplitude = rock ? clouds.contrast / 100.0 : clouds.contrast / 10.0;
  TChannel tile;
  if (!BuildCloudTileLegacy(tile, w, h, clouds.seed, amplitude)) throw std::bad_alloc();
  const OldCoverage cov(layer, mask);
  const bool protect = layer.alphaProtect != 0;
  const auto write = [&](uint32_t* p, uint32_t colour, int32_t weight) {
    if (protect)
      BlendColor(p, colour, weight);
    else
      PixelPaintOver(p, colour, weight);
  };
  const int32_t g = rockWidth / 2;
  const int64_t rows = CeilDiv(r.bottom, h), columns = CeilDiv(r.right, w);
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t top = r.top + row * h;
    for (int64_t ty = 0; ty < h; ++ty) {
      const int64_t y = top + ty;
      if (y >= store.Height()) break;
      for (int64_t col = 0; col < columns; ++col) {
        const int64_t left = col * w;
        WalkRow(store, cov, static_cast<int32_t>(y), static_cast<int32_t>(left),
                static_cast<int32_t>(std::min<int64_t>(left + w, store.Width())), NoGate{},
                [&](int32_t x, uint32_t* p, int32_t) {
                  int32_t v = tile.GetPixel(static_cast<int32_t>(x - left), static_cast<int32_t>(ty));
                  if (rockWidth >= 0) {
                    const int32_t d = v - 128;
                    v = -g < d && d < g ? static_cast<int32_t>(std::abs(d) * 255 / g) : 255;
                  }
                  write(p, clouds.colourB, 255);
                  write(p, clouds.colourA, v);
                });
      }
    }
  }
  return true;
}

}  // namespace

bool LegacyCloudsRender(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask,
                        const SLegacyClouds& clouds, int32_t rockWidth) {
  return CloudsRender(backup, layer, mask, clouds, rockWidth, rockWidth >= 0);
}

bool LegacyClouds(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask,
                  const SLegacyClouds& clouds) {
  return CloudsRender(backup, layer, mask, clouds, -1, false);
}

bool LegacyCloudsRock(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, int32_t rockWidth,
                      const SLegacyClouds& clouds) {
  return CloudsRender(backup, layer, mask, clouds, rockWidth, true);
}

}  // namespace tf

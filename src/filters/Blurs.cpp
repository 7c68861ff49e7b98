// The blur filters.
#include "filters/Blurs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <type_traits>
#include <vector>

#include "filters/Convolve.h"
#include "filters/rows/FilterBands.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/FilterTileRuns.h"
#include "filters/rows/Samplers.h"
#include "filters/rows/WeightedTaps.h"
#include "platform/ByteOrder.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

bool KernelBlur(FilterContext& context, int32_t size, const int32_t* weights, int32_t side) {
  if (!CheckFilterContext(context) || size != 0) return false;
  const int32_t origin = -(side / 2);
  return ConvolveCoveredAlpha(context, weights, SKernelRect{origin, origin, side, side}, 0);
}

bool FailNotFinite(const FilterContext& context) {
  if (context.Note != nullptr) context.Note->notFinite = true;
  return false;
}

template <class T>
int32_t BuildGaussianKernel(T* kernel, int32_t n, double sigma) {
  if (n <= 0) return 0;
  const int32_t c = n / 2;
  std::vector<double> w(static_cast<size_t>(n));
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = i - c;
    w[i] = std::exp(-(d * d) / (2.0 * sigma * sigma));
    sum += w[i];
  }
  int32_t radius = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = w[i] / sum;
    if (v >= 0.01) radius = std::abs(i - c) + 1;
    if constexpr (std::is_same_v<T, float>)
      kernel[i] = static_cast<float>(v);
    else
      kernel[i] = static_cast<int32_t>(v * 65536.0 + 0.5);
  }
  return radius;
}

// A copy of Source (the store's size) into a new image; null when it cannot be made.
std::unique_ptr<TMTC> CopyOfSource(const FilterContext& context) {
  const int32_t w = context.Store->Width(), h = context.Store->Height();
  auto image = std::make_unique<TMTC>(w, h);
  if (!image->IsValid()) return nullptr;
  for (int32_t y = 0; y < h; ++y) std::memcpy(image->Pixel(0, y), context.Source->Pixel(0, y), 4 * static_cast<size_t>(w));
  return image;
}

void CopyImageRows(TMTC& to, const TMTC& from, const TRect& r) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(to.Pixel(r.left, y), from.Pixel(r.left, y), 4 * static_cast<size_t>(r.right - r.left));
}

bool RestoreSource(const FilterContext& context) {
  return context.Backup->CopyAllToImage(*context.Source, 0, 0, 255, false);
}

TRect WidenInStore(const TRect& r, int32_t mx, int32_t my, int32_t w, int32_t h) {
  return TRect{std::max(r.left - mx, 0), std::max(r.top - my, 0), std::min(r.right + mx, w), std::min(r.bottom + my, h)};
}

int32_t CeilPixels(int32_t fix) {
  const int64_t a = fix < 0 ? -int64_t{fix} : int64_t{fix};
  return static_cast<int32_t>((a + 65535) >> 16);
}

using PairSampler = uint32_t (*)(const TMTC&, int32_t, int32_t, int32_t, int32_t);

// The passes of the integer motion and zoom blurs: points(x, y, step, p) fills the two 16.16 points
// of the pixel; each pass reads one image and writes the other, then they swap. The result is
// written over the pass area (Work clipped to Bounds) by the coverage.
template <class Margin, class Points>
bool AlternatingPasses(FilterContext& context, float step, PairSampler sampler, Margin&& margin, Points&& points) {
  const int32_t w = context.Store->Width(), h = context.Store->Height();
  const TRect area{std::max(context.Work.left, context.Bounds.left), std::max(context.Work.top, context.Bounds.top),
                   std::min(context.Work.right, context.Bounds.right),
                   std::min(context.Work.bottom, context.Bounds.bottom)};
  if (area.right <= area.left || area.bottom <= area.top) return true;
  std::unique_ptr<TMTC> other = CopyOfSource(context);
  if (!other) return false;
  TMTC* read = context.Source;
  TMTC* write = other.get();
  const bool keepAlpha = context.KeepAlpha != 0;
  const int32_t xmax = w * 65536 - 1, ymax = h * 65536 - 1;
  while (step >= 0.5f) {
    int32_t mx = 0, my = 0;
    margin(step, mx, my);
    const TRect pass = WidenInStore(area, mx, my, w, h);
    for (int32_t y = pass.top; y < pass.bottom; ++y)
      for (int32_t x = pass.left; x < pass.right; ++x) {
        int32_t p[4];
        points(x, y, p);
        const uint32_t v = sampler(*read, std::clamp(p[0], 0, xmax), std::clamp(p[1], 0, ymax), std::clamp(p[2], 0, xmax),
                                   std::clamp(p[3], 0, ymax));
        uint32_t* q = write->Pixel(x, y);
        *q = keepAlpha ? (*q & 0xFF000000u) | (v & 0x00FFFFFFu) : v;
      }
    std::swap(read, write);
    step /= 2;
  }
  // read now holds the last pass's result; Source goes back to the unfiltered pixels.
  if (read == context.Source) CopyImageRows(*other, *context.Source, area);
  if (!RestoreSource(context)) return false;
  const TMTC& result = *other;
  FilterContext c = context;
  c.Work = area;
  return ForEachCoveredPixel(c, keepAlpha, [&result](int32_t x, int32_t y, uint32_t) { return result.GetPixel(x, y); });
}

bool MotionBlurFloat(FilterContext& context, uint8_t distance, float angle) {
  if (!std::isfinite(angle)) return FailNotFinite(context);
  float step = static_cast<float>(distance) / 2.0f;
  if (step == 0) return true;
  const int32_t w = context.Store->Width(), h = context.Store->Height();
  const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  std::unique_ptr<TMTC> inter = CopyOfSource(context);
  if (!inter) return false;
  CScaleImageTMTC scaler(context.Source, nullptr);
  const TRect clip{0, 0, w * 65536, h * 65536};
  const bool keepAlpha = context.KeepAlpha != 0;
  while (step >= 0.5f) {
    const int32_t dx = SingleToFix(static_cast<float>(step * c)), dy = SingleToFix(static_cast<float>(step * s));
    const TRect pass = WidenInStore(context.Work, CeilPixels(dx), CeilPixels(dy), w, h);
    for (int32_t y = pass.top; y < pass.bottom; ++y)
      for (int32_t x = pass.left; x < pass.right; ++x) {
        const int32_t px = x * 65536 + 32768, py = y * 65536 + 32768;
        uint32_t s1 = 0, s2 = 0;
        if (!SamplePointInside(s1, scaler, &FadeTowardColour, clip, px + dx, py + dy) ||
            !SamplePointInside(s2, scaler, &FadeTowardColour, clip, px - dx, py - dy))
          return false;
        const uint32_t a1 = s1 >> 24, a2 = s2 >> 24;
        uint32_t* q = inter->Pixel(x, y);
        uint32_t v = *q;
        if (!keepAlpha) v = (v & 0x00FFFFFFu) | ((a1 + a2) >> 1) << 24;
        if (a1 + a2 != 0) {
          uint32_t out = v & 0xFF000000u;
          for (int32_t shift = 0; shift < 24; shift += 8) {
            const uint32_t c1 = (s1 >> shift) & 0xFFu, c2 = (s2 >> shift) & 0xFFu;
            out |= std::min<uint32_t>((c1 * a1 + c2 * a2) / (a1 + a2), 255u) << shift;
          }
          v = out;
        }
        *q = v;
      }
    CopyImageRows(*context.Source, *inter, TRect{0, 0, w, h});
    step /= 2;
  }
  if (!RestoreSource(context)) return false;
  const TMTC& result = *inter;
  return ForEachCoveredPixel(context, keepAlpha,
                             [&result](int32_t x, int32_t y, uint32_t) { return result.GetPixel(x, y); });
}

// One axis of the Gaussian: the taps at offsets lo .. hi around a pixel (those whose kernel index
// n / 2 + offset lies inside the kernel), each weighted by kernel >> 5.
struct GaussianAxis {
  int32_t lo = 0, hi = 0;
  std::vector<uint32_t> weights;
  GaussianAxis(const int32_t* kernel, int32_t n, int32_t radius)
      : lo(std::max(-radius, -(n / 2))), hi(std::min(radius, n - 1 - n / 2)) {
    for (int32_t d = lo; d <= hi; ++d) weights.push_back(static_cast<uint32_t>(kernel[n / 2 + d] >> 5));
  }
  // The taps of the pixel at pos that lie inside 0 .. n-1.
  uint32_t CountAt(int32_t pos, int32_t n) const {
    return static_cast<uint32_t>(std::min(hi, n - 1 - pos) - std::max(lo, -pos) + 1);
  }
};

// Pixels x0 .. x1 - 1 of store row y into out, a tile span at a time, through the table's peeks
// alone (TileCommittedAt, TileRecord, TileFillAt): nothing of the store is written, not even a
// page of its tile table, so worker threads may read a store together while no one writes it.
void PeekPixelRow(const CBlockVMTC& store, int32_t y, int32_t x0, int32_t x1, uint32_t* out) {
  const int32_t across = store.TilesAcross(), row = y >> 5;
  STileInfo scratch;
  for (int32_t x = x0; x < x1;) {
    const int32_t n = std::min((x & ~31) + 32, x1) - x;
    const int32_t index = (x >> 5) + row * across;
    if (store.TileCommittedAt(index)) {
      const uint8_t* block = store.TileRecord(index, scratch).block;
      std::memcpy(out + (x - x0), reinterpret_cast<const uint32_t*>(block) + (y & 31) * 32 + (x & 31),
                  4 * static_cast<size_t>(n));
    } else {
      std::fill_n(out + (x - x0), n, store.TileFillAt(index));
    }
    x += n;
  }
}

// Pixels x0 .. x1 - 1 of store rows r0 .. r1 - 1 into out[r - r0], as PeekPixelRow, a tile at a
// time: each tile's rows are read one after the other, so that the reads run through its memory
// in order rather than touch every tile of a row for a few lines each.
void PeekPixelRows(const CBlockVMTC& store, int32_t r0, int32_t r1, int32_t x0, int32_t x1, uint32_t* const* out) {
  const int32_t across = store.TilesAcross();
  STileInfo scratch;
  for (int32_t tileRow = r0 >> 5; tileRow <= (r1 - 1) >> 5; ++tileRow) {
    const int32_t ya = std::max(r0, tileRow * 32), yb = std::min(r1, tileRow * 32 + 32);
    for (int32_t x = x0; x < x1;) {
      const int32_t n = std::min((x & ~31) + 32, x1) - x;
      const int32_t index = (x >> 5) + tileRow * across;
      if (store.TileCommittedAt(index)) {
        const auto* block = reinterpret_cast<const uint32_t*>(store.TileRecord(index, scratch).block) + (x & 31);
        if (n == 32) {  // a whole tile row: a copy of fixed size, made inline
          for (int32_t y = ya; y < yb; ++y) std::memcpy(out[y - r0] + (x - x0), block + (y & 31) * 32, 128);
        } else {
          for (int32_t y = ya; y < yb; ++y)
            std::memcpy(out[y - r0] + (x - x0), block + (y & 31) * 32, 4 * static_cast<size_t>(n));
        }
      } else {
        const uint32_t fill = store.TileFillAt(index);
        for (int32_t y = ya; y < yb; ++y) std::fill_n(out[y - r0] + (x - x0), n, fill);
      }
      x += n;
    }
  }
}

// The pixel rows of a row of pages of a store's tile table (pages of 4 x 4 tiles).
constexpr int32_t kTablePageRows = kPageDown * 32;

// Reads store row r's columns u + x0 .. u + x1 - 1 into out (x0 and x1 counted from u).
using GaussianRowReader = std::function<void(int32_t, int32_t, int32_t, uint32_t*)>;
// Reads store rows r0 .. r1 - 1's columns u .. uw - 1 into out[r - r0].
using GaussianBlockReader = std::function<void(int32_t, int32_t, uint32_t* const*)>;

// The vertical pass of the Gaussian, a row at a time: row y's pixels for store columns u .. uw-1
// from the store's rows around it (those inside the picture), over a ring of premultiplied rows
// loaded as the rows move down. A pixel whose weights add to nothing reads as transparent white.
class GaussianColumns {
 public:
  GaussianColumns(const GaussianRowReader& read, int32_t height, const GaussianAxis& axis, int32_t u, int32_t uw)
      : read_(read), height_(height), axis_(axis), n_(uw - u), ring_(axis.hi - axis.lo + 1), stride_(uw - u + 8),
        planes_(static_cast<size_t>(ring_) * 4 * static_cast<size_t>(stride_), 0u),
        pixels_(static_cast<size_t>(n_)), counts_(static_cast<size_t>(n_) + 8),
        taps_(static_cast<size_t>(ring_)), weights_(static_cast<size_t>(ring_)) {}

  void Row(int32_t y, uint32_t* out) {
    const int32_t from = std::max(0, y + axis_.lo), to = std::min(height_ - 1, y + axis_.hi);
    for (int32_t r = std::max(next_, from); r <= to; ++r) {
      read_(r, 0, n_, pixels_.data());
      taps::Premultiply(pixels_.data(), n_, Slot(r), stride_);
    }
    next_ = std::max(next_, to + 1);
    int32_t count = 0;
    for (int32_t r = from; r <= to; ++r, ++count) {
      taps_[static_cast<size_t>(count)] = Slot(r);
      weights_[static_cast<size_t>(count)] = axis_.weights[static_cast<size_t>(r - y - axis_.lo)];
    }
    std::fill(counts_.begin(), counts_.end(), static_cast<uint32_t>(count));
    taps::WeightedMeans(taps_.data(), weights_.data(), count, n_, stride_, counts_.data(), 0x00FFFFFFu, out, nullptr);
  }

 private:
  uint32_t* Slot(int32_t r) { return planes_.data() + static_cast<size_t>(r % ring_) * 4 * static_cast<size_t>(stride_); }

  const GaussianRowReader& read_;
  int32_t height_;
  const GaussianAxis& axis_;
  int32_t n_, ring_, stride_;
  int32_t next_ = 0;  // the next store row to load (rows above it are in the ring or passed)
  std::vector<uint32_t> planes_, pixels_, counts_;
  std::vector<const uint32_t*> taps_;
  std::vector<uint32_t> weights_;
};

// The Gaussian's rows over Work, asked for one after another: the vertical pass of the row into
// its columns u .. uw-1, then the horizontal pass over Work (columns outside the picture count for
// nothing: their planes stay 0 and the counts leave them out). The rows no span of Work needs are
// not made.
class GaussianRows {
 public:
  GaussianRows(const GaussianRowReader& read, int32_t W, int32_t H, const TRect& work, const GaussianAxis& vertical,
               const GaussianAxis& horizontal, int32_t u, int32_t uw, int32_t /*bottom*/)
      : columns_(read, H, vertical, u, uw), horizontal_(horizontal), u_(u), uw_(uw), n_(work.right - work.left),
        pad_(horizontal.hi - horizontal.lo), stride_((uw - u) + pad_ + 8),
        planes_(4 * static_cast<size_t>(stride_), 0u), counts_(static_cast<size_t>(n_) + 8, 1u),
        tapRows_(static_cast<size_t>(pad_) + 1), inter_(static_cast<size_t>(uw - u)) {
    for (int32_t j = 0; j < n_; ++j) counts_[static_cast<size_t>(j)] = horizontal.CountAt(work.left + j, W);
    const int32_t first = work.left - u;  // plane index of column work.left + lo
    for (int32_t t = 0; t <= pad_; ++t) tapRows_[static_cast<size_t>(t)] = planes_.data() + first + t;
  }

  // Row y's n values and written flags.
  void Row(int32_t y, uint32_t* values, uint8_t* written) {
    columns_.Row(y, inter_.data());
    taps::Premultiply(inter_.data(), uw_ - u_, planes_.data() - horizontal_.lo, stride_);
    taps::WeightedMeans(tapRows_.data(), horizontal_.weights.data(), pad_ + 1, n_, stride_, counts_.data(),
                        0x00FFFFFFu, values, written);
  }

 private:
  GaussianColumns columns_;
  const GaussianAxis& horizontal_;
  int32_t u_, uw_, n_, pad_, stride_;
  std::vector<uint32_t> planes_, counts_;
  std::vector<const uint32_t*> tapRows_;
  std::vector<uint32_t> inter_;
};

// The taps of one output as pairs for PairMeans: taps first .. first + count - 1 of an axis (tap
// i at weights[i]) two at a time, the last alone with a weight of 0 for its missing partner.
struct GaussianPairs {
  std::vector<uint32_t> weights, masks;
  void Set(const uint32_t* w, int32_t count) {
    weights.clear();
    masks.clear();
    for (int32_t i = 0; i < count; i += 2) {
      const bool both = i + 1 < count;
      weights.push_back(w[i] | (both ? w[i + 1] << 16 : 0u));
      masks.push_back(both ? 0xFFFFFFFFu : 0x0000FFFFu);
    }
  }
  int32_t Count() const { return static_cast<int32_t>(weights.size()); }
};

// GaussianColumns over pair planes, made kBatch rows at a time and kStrip columns at a time (so
// that the rows a strip adds stay in the nearest cache): each store row is paired with the next
// one as that comes (a row's pairs with nothing below it hold 0 in their high halves until then).
// Rows from bottom on are not made.
class GaussianPairColumns {
 public:
  static constexpr int32_t kBatch = 16, kStrip = 256;

  GaussianPairColumns(const GaussianRowReader& read, int32_t height, const GaussianAxis& axis, int32_t u, int32_t uw,
                      int32_t bottom)
      : read_(read), height_(height), bottom_(bottom), axis_(axis), n_(uw - u),
        ring_(axis.hi - axis.lo + 1 + kBatch + 1), stride_(uw - u + 8),
        pairs_(new uint32_t[static_cast<size_t>(ring_) * 4 * static_cast<size_t>(stride_)]),
        pixels_(2 * static_cast<size_t>(stride_)),
        out_(static_cast<size_t>(kBatch) * static_cast<size_t>(stride_ + 2), 0x00FFFFFFu),
        counts_(static_cast<size_t>(kBatch)), recipFill_(kStrip + 8) {
    // The ring is written before it is read, but for the few values past each plane's end that
    // the eight-wide sums read and drop.
    for (int32_t plane = 0; plane < ring_ * 4; ++plane)
      std::fill_n(pairs_.get() + static_cast<size_t>(plane) * static_cast<size_t>(stride_) + n_, stride_ - n_, 0u);
  }

  // Row y's values for columns u .. uw - 1 (y below bottom; rows asked for in order), with one
  // transparent white pixel before and after them.
  const uint32_t* Row(int32_t y) {
    if (y < top_ || y >= top_ + made_) Make(y);
    return Out(y - top_);
  }

 private:
  void Make(int32_t y0) {
    top_ = y0;
    made_ = std::max(1, std::min(kBatch, bottom_ - y0));
    const int32_t start = std::max(next_, std::max(0, y0 + axis_.lo));
    const int32_t last = std::min(height_ - 1, y0 + made_ - 1 + axis_.hi);
    // The first new row pairs with the row above it when that is the last one loaded.
    const bool joins = loaded_ && start > 0 && start == next_;
    for (int32_t i = 0; i < made_; ++i) {
      const int32_t y = y0 + i;
      const int32_t from = std::max(0, y + axis_.lo), to = std::min(height_ - 1, y + axis_.hi);
      counts_[static_cast<size_t>(i)] = to - from + 1;
      rows_[static_cast<size_t>(i)].Set(axis_.weights.data() + (from - y - axis_.lo), to - from + 1);
      first_[static_cast<size_t>(i)] = from;
    }
    for (int32_t x0 = 0; x0 < n_; x0 += kStrip) {
      const int32_t m = std::min(kStrip, n_ - x0);
      // The strip's part of the new rows, read and paired just before its sums take them.
      for (int32_t r = start; r <= last; ++r) {
        read_(r, x0, x0 + m, Pixels(r) + x0);
        if (r > start || joins) taps::RowPairPlanes(Pixels(r - 1) + x0, Pixels(r) + x0, m, Slot(r - 1) + x0, stride_);
        // The last row loaded pairs with nothing yet (its partner's weight is 0 while it is missing).
        if (r == last) taps::RowPairPlanes(Pixels(r) + x0, nullptr, m, Slot(r) + x0, stride_);
      }
      for (int32_t i = 0; i < made_; ++i) {
        const GaussianPairs& p = rows_[static_cast<size_t>(i)];
        for (int32_t j = 0; j < p.Count(); ++j) taps_[static_cast<size_t>(j)] = Slot(first_[static_cast<size_t>(i)] + 2 * j) + x0;
        const int32_t count = counts_[static_cast<size_t>(i)];
        if (count != filled_) {
          std::fill(recipFill_.begin(), recipFill_.end(), taps::RaisedReciprocal(static_cast<uint32_t>(count)));
          filled_ = count;
        }
        taps::PairMeans(taps_, p.weights.data(), p.masks.data(), p.Count(), m, stride_, recipFill_.data(), 0x00FFFFFFu,
                        Out(i) + x0, nullptr);
      }
    }
    if (last >= start) {
      next_ = last + 1;
      loaded_ = true;
    }
  }

  uint32_t* Slot(int32_t r) { return pairs_.get() + static_cast<size_t>(r % ring_) * 4 * static_cast<size_t>(stride_); }
  uint32_t* Pixels(int32_t r) { return pixels_.data() + static_cast<size_t>(r & 1) * static_cast<size_t>(stride_); }
  uint32_t* Out(int32_t i) { return out_.data() + static_cast<size_t>(i) * static_cast<size_t>(stride_ + 2) + 1; }

  const GaussianRowReader& read_;
  int32_t height_, bottom_;
  const GaussianAxis& axis_;
  int32_t n_, ring_, stride_;
  int32_t next_ = 0;  // the next store row to load
  bool loaded_ = false;
  int32_t top_ = 0, made_ = 0, filled_ = 0;
  std::unique_ptr<uint32_t[]> pairs_;
  std::vector<uint32_t> pixels_, out_;  // the last two store rows read, and the rows made
  std::vector<int32_t> counts_;
  std::vector<float> recipFill_;
  GaussianPairs rows_[kBatch];
  int32_t first_[kBatch] = {};
  const uint32_t* taps_[taps::kMaxPairs] = {};
};

// GaussianRows over pair planes of neighbouring columns, made straight from the vertical pass's
// row; the columns outside it read as transparent (colour -32768, alpha 0), which adds nothing.
class GaussianPairRows {
 public:
  GaussianPairRows(const GaussianRowReader& read, int32_t W, int32_t H, const TRect& work, const GaussianAxis& vertical,
                   const GaussianAxis& horizontal, int32_t u, int32_t uw, int32_t bottom)
      : columns_(read, H, vertical, u, uw, bottom), horizontal_(horizontal), u_(u), uw_(uw), n_(work.right - work.left),
        pad_(horizontal.hi - horizontal.lo), stride_((uw - u) + 2 * pad_ + 16), lead_(work.left - u),
        pairs_(4 * static_cast<size_t>(stride_), 0u),
        counts_(static_cast<size_t>(n_) + 8, 1u), recips_(static_cast<size_t>(n_) + 8, 1.0f) {
    for (int32_t c = 0; c < 3; ++c)
      std::fill_n(pairs_.begin() + static_cast<std::ptrdiff_t>(c) * stride_, stride_, 0x80008000u);
    for (int32_t j = 0; j < n_; ++j) {
      counts_[static_cast<size_t>(j)] = horizontal.CountAt(work.left + j, W);
      recips_[static_cast<size_t>(j)] = taps::RaisedReciprocal(counts_[static_cast<size_t>(j)]);
    }
    tapPairs_.Set(horizontal.weights.data(), pad_ + 1);
    // Element k (from Base()) pairs columns u + k + lo and u + k + lo + 1, so tap 2 i of output 0,
    // column work.left + lo + 2 i, is element work.left - u + 2 i.
    for (int32_t i = 0; i < tapPairs_.Count(); ++i) taps_.push_back(Base() + (work.left - u) + 2 * i);
    chunkTaps_.resize(taps_.size());
  }

  void Row(int32_t y, uint32_t* values, uint8_t* written) {
    // Elements -lo - 1 .. -lo + (uw - u) - 1 pair a column of the row with its right neighbour
    // (the transparent pixels either side of the row stand for the margins); the rest pair two
    // margin columns and never change. They are made a chunk of outputs at a time, just before
    // the outputs that add them, so that they are still in the nearest cache.
    const uint32_t* row = columns_.Row(y) - 1;
    const int32_t first = -horizontal_.lo - 1, end = first + (uw_ - u_ + 1);
    const int32_t span = 2 * (tapPairs_.Count() - 1) + 1;  // the elements one output adds
    int32_t made = first;                                   // the next element to make
    for (int32_t c0 = 0; c0 < n_; c0 += kChunk) {
      const int32_t m = std::min(kChunk, n_ - c0);
      const int32_t to = std::min(lead_ + c0 + m - 1 + span, end);
      if (to > made) {
        taps::PixelPairPlanes(row + (made - first), to - made, Base() + made, stride_);
        made = to;
      }
      for (int32_t i = 0; i < tapPairs_.Count(); ++i) chunkTaps_[static_cast<size_t>(i)] = taps_[static_cast<size_t>(i)] + c0;
      taps::PairMeans(chunkTaps_.data(), tapPairs_.weights.data(), tapPairs_.masks.data(), tapPairs_.Count(), m,
                      stride_, recips_.data() + c0, 0x00FFFFFFu, values + c0, written + c0);
    }
  }

 private:
  static constexpr int32_t kChunk = 512;

  GaussianPairColumns columns_;
  const GaussianAxis& horizontal_;
  uint32_t* Base() { return pairs_.data() + 1; }

  int32_t u_, uw_, n_, pad_, stride_, lead_;
  std::vector<uint32_t> pairs_, counts_;
  std::vector<float> recips_;
  std::vector<const uint32_t*> taps_, chunkTaps_;
  GaussianPairs tapPairs_;
};

// The Gaussian's rows a band of kBand rows at a time: where every store pixel a band's rows take
// (rows and columns clipped to the picture) has one alpha above 0 (opaque, most often), straight
// from the pixels by OpaqueMeans (the vertical pass into a row of columns u .. uw - 1, then the
// horizontal one), else by General's sums. The two give the same bytes: with every alpha A the
// colour quotients are sum(w x c) / sum(w) and the alphas A. The store rows the bands take are kept in a ring as read, so that a General
// started below rows already written reads them as they were.
template <class General>
class GaussianOpaqueRows {
 public:
  static constexpr int32_t kBand = 32;

  GaussianOpaqueRows(const GaussianRowReader& read, const GaussianBlockReader& readBlock, int32_t W, int32_t H,
                     const TRect& work, const GaussianAxis& vertical, const GaussianAxis& horizontal, int32_t u,
                     int32_t uw, int32_t bottom)
      : read_(read), readBlock_(readBlock), W_(W), H_(H), work_(work), vertical_(vertical), horizontal_(horizontal), u_(u), uw_(uw),
        bottom_(bottom), nu_(uw - u), n_(work.right - work.left), lead_(-horizontal.lo),
        ringRows_(kBand + vertical.hi - vertical.lo + 1), rowStride_(uw - u + 16) {
    usable_ = taps::HasOpaqueMeansBody() && !taps::gNoOpaqueMeans && Fits(vertical) && Fits(horizontal);
    if (!usable_) return;
    const int32_t hcount = horizontal.hi - horizontal.lo + 1;
    Pairs(horizontal.weights.data(), hcount, hpairs_);
    const uint32_t hsum = Sum(horizontal.weights.data(), hcount);
    if (!Exact(hsum)) {
      usable_ = false;
      return;
    }
    hup_ = taps::RaisedReciprocal(hsum);
    ring_.assign(static_cast<size_t>(ringRows_) * static_cast<size_t>(rowStride_), 0u);
    alphas_.assign(static_cast<size_t>(ringRows_), -1);
    inter_.assign(static_cast<size_t>(lead_ + nu_ + horizontal.hi + 16), 0u);
    out_.assign(static_cast<size_t>(n_ + 16), 0u);
    for (int32_t t = 0; t < hcount; ++t) htaps_.push_back(inter_.data() + lead_ + (work.left - u) + horizontal.lo + t);
  }

  void Row(int32_t y, uint32_t* values, uint8_t* written) {
    if (!usable_) {
      if (!general_) general_ = std::make_unique<General>(read_, W_, H_, work_, vertical_, horizontal_, u_, uw_, bottom_);
      general_->Row(y, values, written);
      return;
    }
    if (!Direct(y)) {
      if (!general_ || generalNext_ != y)
        general_ = std::make_unique<General>(ringRead_, W_, H_, work_, vertical_, horizontal_, u_, uw_, bottom_);
      general_->Row(y, values, written);
      generalNext_ = y + 1;
      return;
    }
    OpaqueRow(y, out_.data());
    std::memcpy(values, out_.data(), 4 * static_cast<size_t>(n_));
    std::memset(written, 1, static_cast<size_t>(n_));
  }

  // Starts over for rows asked for from any row on, made up to bottom (not included), as a new
  // one would; what it has made and read is dropped, its buffers are kept.
  void Restart(int32_t bottom) {
    bottom_ = bottom;
    general_.reset();
    mixed_ = bandOpaque_ = false;
    generalBands_ = 0;
    bandTop_ = bandEnd_ = loaded_ = ringFirst_ = generalNext_ = 0;
    bandAlpha_ = -1;
  }

  // Row for values with room for n + 16: true when every value is written (the flags are then
  // left as they are), else as Row.
  bool RowWithRoom(int32_t y, uint32_t* values, uint8_t* written) {
    if (usable_ && Direct(y)) {
      OpaqueRow(y, values);
      return true;
    }
    Row(y, values, written);
    return false;
  }

 private:
  // Weights the opaque sums take: a centre weight (so that every pixel has a weight) and a sum
  // within the limit (so that every weight fits 16 bits and the quotients are exact).
  static bool Fits(const GaussianAxis& axis) {
    const int32_t count = axis.hi - axis.lo + 1;
    return axis.weights[static_cast<size_t>(-axis.lo)] > 0 &&
           Sum(axis.weights.data(), count) <= taps::kOpaqueWeightLimit;
  }
  static uint32_t Sum(const uint32_t* w, int32_t count) {
    uint64_t sum = 0;
    for (int32_t t = 0; t < count; ++t) sum += w[t];
    return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
  }
  static void Pairs(const uint32_t* w, int32_t count, std::vector<uint32_t>& pairs) {
    pairs.clear();
    for (int32_t t = 0; t < count; t += 2) pairs.push_back(w[t] | (t + 1 < count ? w[t + 1] << 16 : 0u));
  }
  bool Exact(uint32_t w) {
    if (w >= known_.size()) known_.resize(static_cast<size_t>(w) + 1, 0);
    int8_t& k = known_[w];
    if (k == 0) k = taps::OpaqueQuotientsExact(w) ? 1 : -1;
    return k > 0;
  }

  // Whether row y is made straight from the pixels (its band starts there when it is the first).
  // After kGiveUp bands in a row that are not, the picture is taken for one of many alphas: the
  // rest of the rows go to General alone, which reads on from the store (rows below the ones it
  // has read are not written yet) and from the ring as it is.
  static constexpr int32_t kGiveUp = 8;
  bool Direct(int32_t y) {
    if (mixed_) return false;
    if (y < bandTop_ || y >= bandEnd_) {
      StartBand(y);
      generalBands_ = bandOpaque_ ? 0 : generalBands_ + 1;
      mixed_ = generalBands_ >= kGiveUp;
    }
    return bandOpaque_;
  }

  uint32_t* Slot(int32_t r) {
    return ring_.data() + static_cast<size_t>(r % ringRows_) * static_cast<size_t>(rowStride_);
  }
  bool InRing(int32_t r) const { return r < loaded_ && r >= loaded_ - ringRows_ && r >= ringFirst_; }

  void StartBand(int32_t y) {
    bandTop_ = y;
    bandEnd_ = std::min(bottom_, y + kBand);
    const int32_t from = std::max(0, y + vertical_.lo), to = std::min(H_ - 1, bandEnd_ - 1 + vertical_.hi);
    if (from >= loaded_) ringFirst_ = loaded_ = from;
    if (to >= loaded_) {
      slots_.clear();
      for (int32_t r = loaded_; r <= to; ++r) slots_.push_back(Slot(r));
      readBlock_(loaded_, to + 1, slots_.data());
      for (int32_t r = loaded_; r <= to; ++r)
        alphas_[static_cast<size_t>(r % ringRows_)] = static_cast<int16_t>(taps::CommonAlpha(Slot(r), nu_));
      loaded_ = to + 1;
    }
    // One alpha above 0 throughout (a clear band's pixels have no weight: General's fallback).
    bandAlpha_ = alphas_[static_cast<size_t>(from % ringRows_)];
    for (int32_t r = from; r <= to && bandAlpha_ > 0; ++r)
      if (alphas_[static_cast<size_t>(r % ringRows_)] != bandAlpha_) bandAlpha_ = -1;
    bandOpaque_ = bandAlpha_ > 0;
    if (bandOpaque_) general_.reset();
  }

  // Row y's n values into out (n + 16 writable).
  void OpaqueRow(int32_t y, uint32_t* out) {
    const int32_t from = std::max(0, y + vertical_.lo), to = std::min(H_ - 1, y + vertical_.hi);
    const int32_t count = to - from + 1;
    const uint32_t* w = vertical_.weights.data() + (from - y - vertical_.lo);
    vtaps_.clear();
    for (int32_t r = from; r <= to; ++r) vtaps_.push_back(Slot(r));
    Pairs(w, count, vpairs_);
    const uint32_t sum = Sum(w, count);
    if (sum != vsum_) {
      vsum_ = sum;
      vup_ = taps::RaisedReciprocal(sum);
      vexact_ = Exact(sum);
    }
    uint32_t* inter = inter_.data() + lead_;
    if (vexact_) {
      taps::OpaqueMeans(vtaps_.data(), vpairs_.data(), count, nu_, vup_, inter);
    } else {
      for (int32_t x = 0; x < nu_; ++x) inter[x] = ExactMean(vtaps_.data(), w, count, x, sum);
    }
    const int32_t hcount = horizontal_.hi - horizontal_.lo + 1;
    taps::OpaqueMeans(htaps_.data(), hpairs_.data(), hcount, n_, hup_, out);
    // The columns whose taps reach past the picture's sides: their own weight sums.
    const int32_t left = std::min(work_.right, -horizontal_.lo), right = std::max(work_.left, W_ - horizontal_.hi);
    for (int32_t x = work_.left; x < left; ++x) out[x - work_.left] = EdgeColumn(x);
    for (int32_t x = std::max(right, left); x < work_.right; ++x) out[x - work_.left] = EdgeColumn(x);
  }

  // The mean of pixel x of the taps (each of the band's alpha) by the weights, exactly.
  uint32_t ExactMean(const uint32_t* const* taps, const uint32_t* w, int32_t count, int32_t x, uint32_t sum) const {
    uint32_t v = static_cast<uint32_t>(bandAlpha_) << 24;
    for (int32_t shift = 0; shift < 24; shift += 8) {
      uint32_t s = 0;
      for (int32_t t = 0; t < count; ++t) s += w[t] * ((taps[t][x] >> shift) & 0xFFu);
      v |= (s / sum) << shift;
    }
    return v;
  }

  uint32_t EdgeColumn(int32_t x) const {
    const int32_t a = std::max(horizontal_.lo, -x), b = std::min(horizontal_.hi, W_ - 1 - x);
    const uint32_t* w = horizontal_.weights.data() + (a - horizontal_.lo);
    const int32_t count = b - a + 1;
    const uint32_t* first = inter_.data() + lead_ + (x - u_) + a;
    uint32_t v = static_cast<uint32_t>(bandAlpha_) << 24;
    const uint32_t sum = Sum(w, count);
    for (int32_t shift = 0; shift < 24; shift += 8) {
      uint32_t s = 0;
      for (int32_t t = 0; t < count; ++t) s += w[t] * ((first[t] >> shift) & 0xFFu);
      v |= (s / sum) << shift;
    }
    return v;
  }

  const GaussianRowReader& read_;
  const GaussianBlockReader& readBlock_;
  int32_t W_, H_;
  TRect work_;
  const GaussianAxis& vertical_;
  const GaussianAxis& horizontal_;
  int32_t u_, uw_, bottom_, nu_, n_, lead_, ringRows_, rowStride_;
  bool usable_ = false, bandOpaque_ = false, vexact_ = false, mixed_ = false;
  int32_t generalBands_ = 0;
  int32_t bandTop_ = 0, bandEnd_ = 0, loaded_ = 0, ringFirst_ = 0, generalNext_ = 0, bandAlpha_ = -1;
  uint32_t vsum_ = 0;
  float vup_ = 0, hup_ = 0;
  std::vector<uint32_t> ring_, inter_, out_, hpairs_, vpairs_;
  std::vector<int16_t> alphas_;  // each ring row's one alpha, or -1
  std::vector<int8_t> known_;
  std::vector<const uint32_t*> htaps_, vtaps_;
  std::vector<uint32_t*> slots_;
  std::unique_ptr<General> general_;
  // General's rows: those in the ring as they were read, the rest from the store.
  const GaussianRowReader ringRead_ = [this](int32_t r, int32_t x0, int32_t x1, uint32_t* out) {
    if (InRing(r))
      std::memcpy(out, Slot(r) + x0, 4 * static_cast<size_t>(x1 - x0));
    else
      read_(r, x0, x1, out);
  };
};

// Writes a row of the Gaussian by the coverage. A row whose every pixel has a result (an opaque
// stretch, most rows) goes without its flags: the same writes, whole tile rows at a time.
bool WriteGaussianRow(const FilterContext& context, int32_t y, const uint32_t* values, const uint8_t* written,
                      int32_t n, bool keepAlpha) {
  const bool all = std::memchr(written, 0, static_cast<size_t>(n)) == nullptr;
  return WriteCoveredRow(context, y, values, all ? nullptr : written, keepAlpha);
}

// The Gaussian's row maker for these axes: over pair planes where the weights allow.
template <class Body>
bool WithGaussianRows(const GaussianAxis& vertical, const GaussianAxis& horizontal, Body&& body) {
  const bool pairs =
      taps::PairMeansFit(vertical.weights.data(), static_cast<int32_t>(vertical.weights.size())) &&
      taps::PairMeansFit(horizontal.weights.data(), static_cast<int32_t>(horizontal.weights.size()));
  if (pairs) return body(static_cast<GaussianOpaqueRows<GaussianPairRows>*>(nullptr));
  return body(static_cast<GaussianOpaqueRows<GaussianRows>*>(nullptr));
}

}  // namespace

void BuildGaussianKernels(int32_t* kernel1, int32_t* kernel2, int32_t length1, double sigma, int32_t length2,
                          int32_t& radius1, int32_t& radius2) {
  radius1 = BuildGaussianKernel(kernel1, length1, sigma);
  radius2 = BuildGaussianKernel(kernel2, length2, sigma);
}

void BuildGaussianKernelsFloat(float* kernel1, float* kernel2, int32_t length1, double sigma, int32_t length2,
                               int32_t& radius1, int32_t& radius2) {
  radius1 = BuildGaussianKernel(kernel1, length1, sigma);
  radius2 = BuildGaussianKernel(kernel2, length2, sigma);
}

bool BlurFilter(FilterContext& context, const void*, int32_t size) {
  static constexpr int32_t k[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
  return KernelBlur(context, size, k, 3);
}
bool BlurBoxFilter(FilterContext& context, const void*, int32_t size) {
  static constexpr int32_t k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  return KernelBlur(context, size, k, 3);
}
bool BlurMoreFilter(FilterContext& context, const void*, int32_t size) {
  static constexpr int32_t k[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
  return KernelBlur(context, size, k, 3);
}
bool BlurMoreBoxFilter(FilterContext& context, const void*, int32_t size) {
  static constexpr int32_t k[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  return KernelBlur(context, size, k, 5);
}

bool GaussianBlurFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  float sigma;
  std::memcpy(&sigma, block, 4);
  if (!(sigma > 0)) return true;  // NaN too
  const CBlockVMTC& store = *context.Store;
  const int32_t W = store.Width(), H = store.Height();
  std::vector<int32_t> kx(static_cast<size_t>(W)), ky(static_cast<size_t>(H));
  int32_t ex = 0, ey = 0;
  BuildGaussianKernels(kx.data(), ky.data(), W, std::isinf(sigma) ? 1e30 : sigma, H, ex, ey);
  const TRect& work = context.Work;
  const int32_t u = std::max(0, work.left - ex), uw = std::min(W, work.right + ex);
  if (uw <= u) return true;
  const GaussianAxis vertical(ky.data(), H, ey), horizontal(kx.data(), W, ex);
  const int32_t n = work.right - work.left;
  const bool keepAlpha = context.KeepAlpha != 0;
  // A small kernel is made as fast on the calling thread as the threads hand its bands over.
  const bool bands =
      FilterThreads() > 1 &&
      BandsPayFor(int64_t{n} * (work.bottom - work.top),
                  static_cast<int32_t>(vertical.weights.size() + horizontal.weights.size()));
  const bool done = WithGaussianRows(vertical, horizontal, [&](auto* kind) {
    using Rows = std::remove_pointer_t<decltype(kind)>;
    if (!bands) {
      const GaussianRowReader read = [&](int32_t r, int32_t x0, int32_t x1, uint32_t* out) {
        store.ReadPixelRow(r, u + x0, u + x1, out);
      };
      const GaussianBlockReader readBlock = [&](int32_t r0, int32_t r1, uint32_t* const* out) {
        PeekPixelRows(store, r0, r1, u, uw, out);
      };
      Rows rows(read, readBlock, W, H, work, vertical, horizontal, u, uw, work.bottom);
      std::vector<uint32_t> values(static_cast<size_t>(n) + 16);
      std::vector<uint8_t> written(static_cast<size_t>(n));
      for (int32_t y = work.top; y < work.bottom; ++y) {
        const bool all = rows.RowWithRoom(y, values.data(), written.data());
        if (!(all ? WriteCoveredRow(context, y, values.data(), nullptr, keepAlpha)
                  : WriteGaussianRow(context, y, values.data(), written.data(), n, keepAlpha)))
          return false;
      }
      return true;
    }
    // Bands of rows taken by the threads in turn and written in order on the calling thread
    // while later bands are still made. The bands are whole rows of pages of the store's tile
    // table: a band reads the store from its own first row on through the peeks alone, and no
    // page of the table holding those rows is written (its tiles committed, its records made)
    // before its own rows are. Every row above a band's first comes from a copy: the rows above
    // Work are copied before the bands start, and each band copies first those of its rows that
    // later bands read, for which a band waits before it reads them.
    constexpr int32_t kBandRows = kTablePageRows;
    const int32_t pageTop = work.top - work.top % kBandRows;
    const int32_t bands = (work.bottom - pageTop + kBandRows - 1) / kBandRows;
    const auto bandTop = [&](int32_t k) { return std::max(work.top, pageTop + k * kBandRows); };
    const auto bandEnd = [&](int32_t k) { return std::min(work.bottom, pageTop + (k + 1) * kBandRows); };
    const size_t wide = static_cast<size_t>(uw - u);
    const int32_t keptTop = std::max(0, work.top + vertical.lo);
    std::vector<std::vector<uint32_t>> kept(static_cast<size_t>(work.bottom - keptTop));
    for (int32_t r = keptTop; r < work.top; ++r) {
      kept[static_cast<size_t>(r - keptTop)].resize(wide);
      PeekPixelRow(store, r, u, uw, kept[static_cast<size_t>(r - keptTop)].data());
    }
    std::vector<std::atomic<uint8_t>> copied(static_cast<size_t>(bands));
    // Row r's columns from a band that starts at row first.
    const auto readFor = [&](int32_t first, int32_t r, int32_t x0, int32_t x1, uint32_t* out) {
      if (r < first) {
        const std::vector<uint32_t>& k = kept[static_cast<size_t>(r - keptTop)];
        if (k.size() == wide)
          std::memcpy(out, k.data() + x0, 4 * static_cast<size_t>(x1 - x0));
        else
          std::fill_n(out, x1 - x0, 0u);  // the band that copies it failed: the run fails too
      } else {
        PeekPixelRow(store, r, u + x0, u + x1, out);
      }
    };
    const auto readBlockFor = [&](int32_t first, int32_t r0, int32_t r1, uint32_t* const* out) {
      const int32_t b = std::clamp(first, r0, r1);
      for (int32_t r = r0; r < b; ++r) readFor(first, r, 0, uw - u, out[r - r0]);
      if (r1 > b) PeekPixelRows(store, b, r1, u, uw, out + (b - r0));
    };
    // The row makers, one a thread at a time, each started over for the band it takes: their
    // buffers (the kernel's rows, some megabytes on wide pictures) made once a run.
    struct SMaker {
      int32_t first = 0;
      GaussianRowReader read;
      GaussianBlockReader readBlock;
      std::unique_ptr<Rows> rows;
    };
    std::vector<std::unique_ptr<SMaker>> makers;
    std::mutex makersLock;
    const auto takeMaker = [&](int32_t first, int32_t last) {
      std::unique_ptr<SMaker> m;
      {
        const std::lock_guard<std::mutex> hold(makersLock);
        if (!makers.empty()) {
          m = std::move(makers.back());
          makers.pop_back();
        }
      }
      if (!m) {
        m = std::make_unique<SMaker>();
        SMaker* at = m.get();
        m->read = [&, at](int32_t r, int32_t x0, int32_t x1, uint32_t* out) { readFor(at->first, r, x0, x1, out); };
        m->readBlock = [&, at](int32_t r0, int32_t r1, uint32_t* const* out) { readBlockFor(at->first, r0, r1, out); };
        m->rows = std::make_unique<Rows>(m->read, m->readBlock, W, H, work, vertical, horizontal, u, uw, last);
      } else {
        m->rows->Restart(last);
      }
      m->first = first;
      return m;
    };
    const auto putMaker = [&](std::unique_ptr<SMaker> m) {
      const std::lock_guard<std::mutex> hold(makersLock);
      makers.push_back(std::move(m));
    };
    // A band's rows kept n + 16 values apart (the room RowWithRoom writes in), with their flags,
    // needed only for the rows where a value is missing (whole: 1).
    const size_t stride = static_cast<size_t>(n) + 16;
    const size_t bandValues = static_cast<size_t>(kBandRows) * stride;
    const int32_t slots = PipelineSlots(bands);
    // Not cleared: each band writes its rows before they are read (the pages are first touched
    // by the threads making the bands, not all at once by the calling thread).
    const std::unique_ptr<uint32_t[]> values(new uint32_t[bandValues * static_cast<size_t>(slots)]);
    const std::unique_ptr<uint8_t[]> written(new uint8_t[bandValues * static_cast<size_t>(slots)]);
    std::vector<uint8_t> whole(static_cast<size_t>(kBandRows) * static_cast<size_t>(slots));
    return PipelinedTasks(
        bands, slots,
        [&](int32_t k, int32_t slot) {
          const int32_t first = bandTop(k), last = bandEnd(k);
          {
            // Rows from last + lo on are read by the bands below.
            struct SCopied {
              std::atomic<uint8_t>& flag;
              ~SCopied() {
                flag.store(1, std::memory_order_release);
                flag.notify_all();
              }
            } mark{copied[static_cast<size_t>(k)]};
            if (k + 1 < bands)
              for (int32_t r = std::max(first, last + vertical.lo); r < last; ++r) {
                std::vector<uint32_t>& row = kept[static_cast<size_t>(r - keptTop)];
                row.resize(wide);
                PeekPixelRow(store, r, u, uw, row.data());
              }
          }
          for (int32_t j = k - 1; j >= 0 && bandEnd(j) > first + vertical.lo; --j) {
            std::atomic<uint8_t>& flag = copied[static_cast<size_t>(j)];
            while (flag.load(std::memory_order_acquire) == 0) flag.wait(0, std::memory_order_acquire);
          }
          std::unique_ptr<SMaker> maker = takeMaker(first, last);
          uint32_t* v = values.get() + bandValues * static_cast<size_t>(slot);
          uint8_t* f = written.get() + bandValues * static_cast<size_t>(slot);
          uint8_t* all = whole.data() + static_cast<size_t>(kBandRows) * static_cast<size_t>(slot);
          for (int32_t y = first; y < last; ++y) {
            const size_t at = static_cast<size_t>(y - first) * stride;
            all[y - first] = maker->rows->RowWithRoom(y, v + at, f + at) ? 1 : 0;
          }
          putMaker(std::move(maker));
        },
        [&](int32_t k, int32_t slot) {
          const int32_t first = bandTop(k), last = bandEnd(k);
          // The bands below this one read no row above last + lo.
          for (int32_t r = keptTop; r < std::min(last, last + vertical.lo); ++r)
            if (!kept[static_cast<size_t>(r - keptTop)].empty()) std::vector<uint32_t>().swap(kept[static_cast<size_t>(r - keptTop)]);
          const uint32_t* v = values.get() + bandValues * static_cast<size_t>(slot);
          const uint8_t* f = written.get() + bandValues * static_cast<size_t>(slot);
          const uint8_t* all = whole.data() + static_cast<size_t>(kBandRows) * static_cast<size_t>(slot);
          for (int32_t y = first; y < last; ++y) {
            const size_t at = static_cast<size_t>(y - first) * stride;
            if (!(all[y - first] ? WriteCoveredRow(context, y, v + at, nullptr, keepAlpha)
                                 : WriteGaussianRow(context, y, v + at, f + at, n, keepAlpha)))
              return false;
          }
          return true;
        });
  });
  FinishFullCoverageRuns();
  return done;
}

bool MotionBlurFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  if (!FitsFixedPositions(context.Store->Width(), context.Store->Height())) return false;
  const auto* b = static_cast<const uint8_t*>(block);
  const uint8_t distance = b[0], variant = b[1];
  if (variant == 0) {
    float angle;
    std::memcpy(&angle, b + 4, 4);
    return MotionBlurFloat(context, distance, angle);
  }
  const float step = static_cast<float>(distance) / 2.0f;
  const double radians = -static_cast<double>(LoadLE<int16_t>(b + 2)) * std::numbers::pi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  int32_t dx = 0, dy = 0;
  return AlternatingPasses(
      context, step, variant == 2 ? &SamplePairClampedSat : &SamplePairClamped,
      [&](float st, int32_t& mx, int32_t& my) {
        dx = SingleToFix(static_cast<float>(st * c));
        dy = SingleToFix(static_cast<float>(st * s));
        mx = CeilPixels(dx);
        my = CeilPixels(dy);
      },
      [&](int32_t x, int32_t y, int32_t p[4]) {
        p[0] = x * 65536 + dx;
        p[1] = y * 65536 + dy;
        p[2] = x * 65536 - dx;
        p[3] = y * 65536 - dy;
      });
}

bool ZoomBlurFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  if (!FitsFixedPositions(context.Store->Width(), context.Store->Height())) return false;
  const auto* b = static_cast<const uint8_t*>(block);
  const TRect& bounds = context.Bounds;
  const int32_t cx = (bounds.left + bounds.right - 1) * 32768 + LoadLE<int16_t>(b) * 65536;
  const int32_t cy = (bounds.top + bounds.bottom - 1) * 32768 + LoadLE<int16_t>(b + 2) * 65536;
  const float bw = static_cast<float>(bounds.right - bounds.left), bh = static_cast<float>(bounds.bottom - bounds.top);
  const float d = std::sqrt(bw * bw + bh * bh);
  if (d == 0) return true;
  const float scale = 65536.0f / d;
  int32_t f = 0;
  return AlternatingPasses(
      context, static_cast<float>(b[4]) / 2.0f, b[6] == 1 ? &SamplePairClampedSat : &SamplePairClamped,
      [&](float st, int32_t& mx, int32_t& my) {
        mx = my = static_cast<int32_t>(std::ceil(st));
        f = RoundSingle(st * scale);
      },
      [&](int32_t x, int32_t y, int32_t p[4]) {
        const int32_t fx = x * 65536, fy = y * 65536;
        const int32_t ox = FixMul(fx - cx, f), oy = FixMul(fy - cy, f);
        p[0] = fx + ox;
        p[1] = fy + oy;
        p[2] = fx - ox;
        p[3] = fy - oy;
      });
}

}  // namespace tf

// Seed fill: the 4-connected area of pixels whose colour lies within a tolerance of the seed's,
// written as coverage into an 8-bit channel (the bucket fill and the magic wand).
#pragma once
// CSeedFillCore holds the scanline algorithm over a fixed first-in first-out queue of run starts:
// a taken point grows into the widest fillable run of its row, the run is written in one call,
// and the first pixel of every fillable run directly above and below it is queued. The members
// differ in where the pixels come from (a tiled layer store or a flat picture), how transparency
// enters the colour distance, and whether a selection mask walls the fill in:
//
//   CSeedFill            layer store          plain colour distance
//   CSeedFillWithAlpha   layer store          transparency-aware distance
//   CSeedFillWithMask    layer store          transparency-aware, stops at unselected pixels
//   CSeedFillTC          flat 32-bit picture  plain colour distance
//   CSeedFillTCWithAlpha flat 32-bit picture  transparency-aware distance
//   CSeedFillTCWithMask  flat 32-bit picture  transparency-aware, stops at unselected pixels
//
// When the queue overflows the fill stops at once: the channel keeps the graded coverage written
// so far and the finishing step is skipped (the caller warns with kSeedFillTooComplexText).
// The fill reads only inside its bounds; callers give bounds that lie inside the source and
// the channel.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/ColorMath.h"
#include "raster/Composite.h"
#include "raster/DynStack.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// Shown when a fill needs more pending run starts than its queue holds.
inline constexpr const char* kSeedFillTooComplexText = "領域が複雑すぎます！";
// Queue capacity of every document fill (points).
inline constexpr int32_t kSeedFillCapacity = 8192;
// The threshold a fill starts with, and keeps when given none.
inline constexpr uint32_t kSeedFillDefaultThreshold = 10;
// Distance of a fully transparent pixel from a visible seed.
inline constexpr uint32_t kSeedFillTransparentDistance = 0x30000;

// 2 t^2 in 64 bits; t is clamped into 0..32767 (tolerances travel as signed 16 bits), so the
// result always fits 32 bits.
uint32_t ToleranceToThreshold(int32_t tolerance);

// The distances of n pixels (n <= kSeedFillChunk) from the seed colour, as
// ColorDistanceSq, and as the transparency-aware distance of CSeedFillAlphaOf (the pixel shown
// over the background unless transparentSeed). Built for AVX2 beside the baseline, the same
// integers either way.
inline constexpr int32_t kSeedFillChunk = 64;
void SeedFillPlainDistances(uint32_t seed, const uint32_t* pixels, uint32_t* out, int32_t n);
void SeedFillAlphaDistances(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                            uint32_t* out, int32_t n);

// Tests: run the baseline builds of the functions below even where AVX2 is present.
void SeedFillForceBaseline(bool force);

// Bit i set where bytes[i] is 0, and where distances[i] <= threshold (n <= 64).
uint64_t SeedFillZeroBytes(const uint8_t* bytes, int32_t n);
uint64_t SeedFillWithin(const uint32_t* distances, int32_t n, uint32_t threshold);
// Bit i set where the distance of pixels[i] (as the two functions above measure it) is within
// the threshold (n <= kSeedFillChunk): the distances and the comparison in one pass.
uint64_t SeedFillPlainWithin(uint32_t seed, const uint32_t* pixels, int32_t n, uint32_t threshold);
uint64_t SeedFillAlphaWithin(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                             int32_t n, uint32_t threshold);

struct SSeedPoint {
  int32_t x;
  int32_t y;
};

class CSeedFillCore : public CDynStack {
 public:
  // The queue of capacity points (check IsAllocated); the fill stays inside bounds (right and
  // bottom exclusive).
  CSeedFillCore(int32_t capacity, const TRect& bounds);
  virtual ~CSeedFillCore() = default;

  // Fills from the seed. t > 0 becomes the threshold; t <= 0 keeps it. False when the queue has
  // no buffer, the seed lies outside the bounds or BeginFill refuses; after an overflow
  // (Overflow()) true without Finish; else Finish's answer.
  bool Fill(const TPoint& seed, int64_t t);

  TRect bounds;
  uint32_t threshold = kSeedFillDefaultThreshold;
  uint8_t antiAlias = 0;

  // The point is in the area already or must not be entered.
  virtual bool IsFilled(int32_t x, int32_t y) = 0;
  // Writes count pixels from (x, y) into the area; returns count.
  virtual int32_t FillSpan(int32_t x, int32_t y, int32_t count) = 0;
  // Colour distance of the pixel from the seed colour.
  virtual uint32_t Distance(int32_t x, int32_t y) = 0;
  // Turns the written coverage into the final area; whether it holds a pixel.
  virtual bool Finish() = 0;
  // Prepares for the seed (reads its colour); false ends the fill.
  virtual bool BeginFill(const SSeedPoint& seed) = 0;
  // Runs the queue until it is empty or overflows: every member is ScanWith over itself, which
  // calls its own operations directly (inlined). A class that overrides an operation also
  // overrides Scan.
  virtual void Scan() = 0;

  // The rectangle of the runs written by the last fill (empty when none was).
  const TRect& FilledBounds() const { return filled_; }

 protected:
  template <class Self>
  static void ScanWith(Self& self);
  void NoteSpan(int32_t left, int32_t right, int32_t y) {
    if (left < filled_.left) filled_.left = left;
    if (right + 1 > filled_.right) filled_.right = right + 1;
    if (y < filled_.top) filled_.top = y;
    if (y + 1 > filled_.bottom) filled_.bottom = y + 1;
  }
  TRect filled_{0, 0, 0, 0};

  // The runs a scan wrote at 255 instead of their coverage, to be given their coverage should
  // the queue overflow (a finished fill makes every written byte 255 anyway). Past
  // kSpanRecordLimit runs the scan writes the coverage itself.
  struct SSpan {
    int32_t left;
    int32_t right;  // inclusive
    int32_t y;
  };
  std::vector<SSpan> spans_;

 public:
  static constexpr size_t kSpanRecordLimit = size_t{1} << 18;
  // Tests lower it to reach the graded writing with small pictures.
  size_t spanRecordLimit = kSpanRecordLimit;

 protected:
  // max(1, (threshold - d) * 255 / threshold) in 64 bits; the division by a reciprocal taken
  // once per fill, corrected to the exact quotient.
  uint8_t Coverage(uint32_t d) const {
    if (d >= threshold) return 1;
    if (d < coverageTable_.size()) return coverageTable_[d];
    const uint64_t m = (uint64_t{threshold} - d) * 255u;
    uint64_t q = (m * reciprocal_) >> 40;
    if ((q + 1) * threshold <= m) ++q;
    if (q * threshold > m) --q;
    return q < 1 ? 1 : (q > 255 ? 255 : static_cast<uint8_t>(q));
  }
  // The coverages of distances up to the threshold for pixels x .. x + n - 1 of a row written in
  // order (step 1) or from the right (step -1, distances[n - 1] at x + n - 1 first): all within.
  void WriteCoverages(uint8_t* row, int32_t x, const uint32_t* distances, int32_t count, int32_t first,
                      int32_t step) const {
    if (coverageTable_.size() == size_t{threshold} + 1) {
      const uint8_t* table = coverageTable_.data();
      for (int32_t i = 0; i < count; ++i) row[x + i * step] = table[distances[first + i * step]];
    } else {
      for (int32_t i = 0; i < count; ++i) row[x + i * step] = Coverage(distances[first + i * step]);
    }
  }
  // Coverage of every distance up to the threshold (the threshold's own too), for thresholds up
  // to kCoverageTableLimit.
  static constexpr uint32_t kCoverageTableLimit = 1u << 16;
  void PrepareCoverage();
  std::vector<uint8_t> coverageTable_;
  uint64_t reciprocal_ = 0;  // 2^40 / threshold
};

// The member logic over a pixel source: Source is CBlockVMTC (a layer store) or TMTC (a flat
// picture), both read with GetPixel.
template <class Source>
class CSeedFillOn : public CSeedFillCore {
 public:
  CSeedFillOn(int32_t capacity, const TRect& bounds, TChannel* target, const Source* source)
      : CSeedFillCore(capacity, bounds), source_(source), target_(target) {}

  bool IsFilled(int32_t x, int32_t y) override { return target_->GetPixel(x, y) != 0; }
  int32_t FillSpan(int32_t x, int32_t y, int32_t count) override;
  uint32_t Distance(int32_t x, int32_t y) override;
  bool Finish() override;
  bool BeginFill(const SSeedPoint& seed) override;

  uint32_t SeedColor() const { return seedColor_; }
  TChannel* Target() const { return target_; }
  void Scan() override { ScanWith(*this); }
  // FillSpan with Self's distance called directly.
  template <class Self>
  int32_t FillSpanOf(Self& self, int32_t x, int32_t y, int32_t count) {
    uint8_t* out = target_->GetPixelPtr(x, y);
    for (int32_t i = 0; i < count; ++i) out[i] = Coverage(self.Self::Distance(x + i, y));
    return count;
  }
  uint32_t PlainDistance(int32_t x, int32_t y) const { return PlainDistanceOfPixel(Pixel(x, y)); }
  uint32_t PlainDistanceOfPixel(uint32_t p) const {
    return static_cast<uint32_t>(ColorDistanceSq(&seedColor_, &p));
  }

  // What the scan asks of a member: the distances of pixel values, whether a point is walled
  // off apart from the channel (no wall here), and the source read along one row.
  void DistancesOf(const uint32_t* pixels, uint32_t* out, int32_t n) const {
    SeedFillPlainDistances(seedColor_, pixels, out, n);
  }
  uint64_t WithinOf(const uint32_t* pixels, int32_t n, uint32_t t) const {
    return SeedFillPlainWithin(seedColor_, pixels, n, t);
  }
  static constexpr bool kWalled = false;
  bool Walled(int32_t /*x*/, int32_t /*y*/) const { return false; }
  class SourceRow {
   public:
    explicit SourceRow(const CSeedFillOn& fill) : source_(fill.source_) {}
    void Row(int32_t y) {
      y_ = y;
      if constexpr (std::is_same_v<Source, TMTC>) {
        pixels_ = PixelAddr32(source_->View(), 0, y);
        const int32_t h = source_->Height();
        above_ = y >= 2 && y - 2 < h ? PixelAddr32(source_->View(), 0, y - 2) : nullptr;
        below_ = y + 2 < h ? PixelAddr32(source_->View(), 0, y + 2) : nullptr;
      } else {
        column_ = INT32_MIN;
      }
    }
    // How many pixels from x rightwards, and from x - 1 leftwards, lie in one piece of memory
    // (a tile's row for a store), at most kSeedFillChunk.
    static int32_t Right(int32_t x) {
      if constexpr (std::is_same_v<Source, TMTC>) return kSeedFillChunk;
      return 32 - (x & 31);
    }
    static int32_t Left(int32_t x) {
      if constexpr (std::is_same_v<Source, TMTC>) return kSeedFillChunk;
      return ((x - 1) & 31) + 1;
    }
    // Pixels x .. x + n - 1 of the row (n <= kSeedFillChunk): in place, or copied into scratch.
    const uint32_t* Pixels(int32_t x, int32_t n, uint32_t* scratch) {
      if constexpr (std::is_same_v<Source, TMTC>) {
        (void)scratch;
        // The rows two above and two below: likely the next new rows the fill reads.
        for (int32_t i = 0; i < n; i += 16) {
          if (above_ != nullptr) __builtin_prefetch(above_ + x + i);
          if (below_ != nullptr) __builtin_prefetch(below_ + x + i);
        }
        return pixels_ + x;
      } else {
        int32_t done = 0;
        while (done < n) {
          const int32_t at = x + done;
          const int32_t take = std::min(n - done, 32 - (at & 31));
          const int32_t column = at >> 5;
          if (column != column_) Load(column, at);
          if (pixels_ != nullptr) {
            if (take == n) return pixels_ + (at & 31);
            std::memcpy(scratch + done, pixels_ + (at & 31), sizeof(uint32_t) * static_cast<size_t>(take));
          } else {
            for (int32_t i = 0; i < take; ++i) scratch[done + i] = fill_;
          }
          done += take;
        }
        return scratch;
      }
    }

   private:
    void Load(int32_t column, int32_t x) {
      column_ = column;
      pixels_ = nullptr;
      fill_ = 0;
      if constexpr (!std::is_same_v<Source, TMTC>) {
        if (!source_->PointInGrid(x, y_)) return;
        const STileInfo* tile = source_->GetTile(column, y_ >> 5);
        if (tile == nullptr) return;
        if (!tile->committed) {
          fill_ = tile->fill;
          return;
        }
        pixels_ = reinterpret_cast<const uint32_t*>(tile->block) + (y_ & 31) * 32;
        // The rows two above and two below in the same tile are likely the next new rows the
        // fill reads here (a tile's rows are 128 bytes in a page of their own).
        const int32_t inTile = y_ & 31;
        constexpr int32_t kAhead = 2;
        if (inTile >= kAhead) {
          __builtin_prefetch(pixels_ - 32 * kAhead);
          __builtin_prefetch(pixels_ - 32 * kAhead + 16);
        }
        if (inTile < 32 - kAhead) {
          __builtin_prefetch(pixels_ + 32 * kAhead);
          __builtin_prefetch(pixels_ + 32 * kAhead + 16);
        }
      }
    }
    const Source* source_;
    const uint32_t* pixels_ = nullptr;
    const uint32_t* above_ = nullptr;  // flat pictures: the rows fetched ahead
    const uint32_t* below_ = nullptr;
    uint32_t fill_ = 0;
    int32_t y_ = 0;
    int32_t column_ = INT32_MIN;
  };

 protected:
  uint32_t Pixel(int32_t x, int32_t y) const {
    if constexpr (std::is_same_v<Source, TMTC>) {
      return *PixelAddr32(source_->View(), x, y);
    } else {
      // Runs are read along rows: the tile of the last read is kept (32 x 32 tiles).
      const int32_t column = x >> 5, row = y >> 5;
      if (tile_ == nullptr || column != tileColumn_ || row != tileRow_) {
        if (!source_->PointInGrid(x, y)) return 0;
        tile_ = source_->GetTile(column, row);
        tileColumn_ = column;
        tileRow_ = row;
        if (tile_ == nullptr) return 0;
      }
      if (!tile_->committed) return tile_->fill;
      return *reinterpret_cast<const uint32_t*>(tile_->block + ((y & 31) * 32 + (x & 31)) * 4);
    }
  }

  const Source* source_;
  TChannel* target_;
  uint32_t seedColor_ = 0;
  mutable const STileInfo* tile_ = nullptr;
  mutable int32_t tileColumn_ = -1;
  mutable int32_t tileRow_ = -1;
};

// Transparency: a transparent seed matches only nearly transparent pixels; a visible seed is
// compared over black when light and over white when dark, half-transparent pixels likewise.
template <class Parent>
class CSeedFillAlphaOf : public Parent {
 public:
  using Parent::Parent;
  uint32_t Distance(int32_t x, int32_t y) override { return AlphaDistance(x, y); }
  bool BeginFill(const SSeedPoint& seed) override;
  void Scan() override { CSeedFillCore::ScanWith(*this); }
  uint32_t AlphaDistance(int32_t x, int32_t y) const { return AlphaDistanceOfPixel(this->Pixel(x, y)); }
  void DistancesOf(const uint32_t* pixels, uint32_t* out, int32_t n) const {
    SeedFillAlphaDistances(this->seedColor_, background, transparentSeed != 0, pixels, out, n);
  }
  uint64_t WithinOf(const uint32_t* pixels, int32_t n, uint32_t t) const {
    return SeedFillAlphaWithin(this->seedColor_, background, transparentSeed != 0, pixels, n, t);
  }
  uint32_t AlphaDistanceOfPixel(uint32_t p) const {
    const uint32_t alpha = p >> 24;
    if (transparentSeed != 0) return alpha * alpha * 2;
    if (alpha == 255) return static_cast<uint32_t>(ColorDistanceSq(&this->seedColor_, &p));
    if (alpha == 0) return kSeedFillTransparentDistance;
    uint32_t over = background;
    BlendColor(&over, p, static_cast<int32_t>(alpha));
    return static_cast<uint32_t>(ColorDistanceSq(&this->seedColor_, &over));
  }

  uint32_t background = 0xFFFFFF;
  uint8_t transparentSeed = 0;
};

// The selection walls the fill in: a point whose mask value is 0 (also outside the mask's store)
// counts as filled.
template <class Parent>
class CSeedFillMaskOf : public Parent {
 public:
  template <class Source>
  CSeedFillMaskOf(const CBlockVCH* mask, const TPoint& maskOffset, int32_t capacity, const TRect& bounds,
                  TChannel* target, const Source* source)
      : Parent(capacity, bounds, target, source),
        maskOffsetX(maskOffset.x),
        maskOffsetY(maskOffset.y),
        mask_(mask) {}
  static constexpr bool kWalled = true;
  bool IsFilled(int32_t x, int32_t y) override { return Parent::IsFilled(x, y) || Walled(x, y); }
  bool Walled(int32_t x, int32_t y) const {
    return mask_ == nullptr || mask_->GetPixelSafe(x + maskOffsetX, y + maskOffsetY) == 0;
  }
  void Scan() override { CSeedFillCore::ScanWith(*this); }

  int32_t maskOffsetX;
  int32_t maskOffsetY;

 private:
  const CBlockVCH* mask_;
};

// The scanline loop with Self's operations called directly: a point is fillable when it is not
// filled and its distance is within the threshold; each run found is widened both ways along its
// row, written, and the fillable runs of the rows above and below it are queued.
// The pixels are judged a chunk of a row at a time: one bit per pixel; the rows above and below
// queue the first pixel of every run of set bits, in order. Chunks whose bytes are all written
// already are passed over without reading the source.
// Runs are written as 255 and recorded: only a fill that overflows keeps its coverage, and then
// the recorded runs are given it at the end. Whether a byte is 0 is all the scan itself reads.
template <class Self>
void CSeedFillCore::ScanWith(Self& self) {
  const TRect b = self.bounds;
  const uint32_t t = self.threshold;
  TChannel& target = *self.Target();
  typename Self::SourceRow source(self);
  uint32_t scratch[kSeedFillChunk];
  uint32_t distances[kSeedFillChunk];
  std::vector<SSpan>& spans = self.spans_;
  spans.clear();
  bool graded = false;  // the record is full: runs get their coverage as they are written
  // Bit i: pixel x + i of row y (its bytes at written) is fillable; n <= kSeedFillChunk. When
  // graded, the distances of the pixels are left in distances.
  // Each 64-pixel word of a row (x a multiple of 64, clipped to the bounds) is judged once: its
  // within bits are kept for the row's later scans (the run through a point, and the runs queued
  // from the rows above and below), and the scans step a word at a time. Without the memory for
  // them every scan judges again, a piece of memory (a tile's row) at a time.
  const int32_t wordLeft = b.left >> 6;
  const int32_t wordsPerRow = b.right > b.left ? ((b.right - 1) >> 6) - wordLeft + 1 : 0;
  const size_t words = b.bottom > b.top ? size_t(b.bottom - b.top) * size_t(wordsPerRow) : 0;
  std::unique_ptr<uint64_t[]> judgedWithin(words > 0 ? new (std::nothrow) uint64_t[words] : nullptr);
  std::unique_ptr<uint64_t[]> judged(judgedWithin ? new (std::nothrow) uint64_t[(words + 63) / 64]() : nullptr);
  // Bits of pixels x .. x + n - 1 of row y within the threshold and not walled off, all in one
  // word.
  auto within = [&](int32_t y, int32_t x, int32_t n) -> uint64_t {
    const size_t k = size_t(y - b.top) * size_t(wordsPerRow) + size_t((x >> 6) - wordLeft);
    uint64_t w;
    if (((judged[k >> 6] >> (k & 63)) & 1) != 0) {
      w = judgedWithin[k];
    } else {
      const int32_t w0 = std::max(x & ~63, b.left), w1 = std::min((x & ~63) + 64, b.right);
      w = 0;
      for (int32_t at = w0, m = 0; at < w1; at += m) {
        m = std::min(source.Right(at), w1 - at);
        w |= self.Self::WithinOf(source.Pixels(at, m, scratch), m, t) << (at & 63);
      }
      if constexpr (Self::kWalled) {  // the wall is kept in the judgement too
        for (uint64_t bits = w; bits != 0; bits &= bits - 1) {
          const int32_t i = std::countr_zero(bits);
          if (self.Self::Walled((x & ~63) + i, y)) w &= ~(uint64_t{1} << i);
        }
      }
      judgedWithin[k] = w;
      judged[k >> 6] |= uint64_t{1} << (k & 63);
    }
    w >>= (x & 63);
    return n >= 64 ? w : w & ((uint64_t{1} << n) - 1);
  };
  const bool keepJudged = judged != nullptr;
  // How many pixels a step takes from x rightwards, and from x - 1 leftwards: a word when the
  // judgements are kept, else a piece of the source's memory.
  auto stepRight = [&](int32_t x) { return keepJudged && !graded ? 64 - (x & 63) : source.Right(x); };
  auto stepLeft = [&](int32_t x) { return keepJudged && !graded ? ((x - 1) & 63) + 1 : source.Left(x); };
  auto fillable = [&](const uint8_t* written, int32_t y, int32_t x, int32_t n) -> uint64_t {
    const uint64_t open = n == 1 ? uint64_t{written[x] == 0} : SeedFillZeroBytes(written + x, n);
    if (open == 0) return 0;
    uint64_t bits;
    if (!graded && keepJudged) return within(y, x, n) & open;
    const uint32_t* pixels = source.Pixels(x, n, scratch);
    if (graded) {
      self.Self::DistancesOf(pixels, distances, n);
      bits = n == 1 ? uint64_t{distances[0] <= t} : SeedFillWithin(distances, n, t);
    } else {
      bits = self.Self::WithinOf(pixels, n, t);
    }
    bits &= open;
    if constexpr (Self::kWalled) {
      for (uint64_t m = bits; m != 0; m &= m - 1) {
        const int32_t i = std::countr_zero(m);
        if (self.Self::Walled(x + i, y)) bits &= ~(uint64_t{1} << i);
      }
    }
    return bits;
  };
  auto pushRuns = [&](int32_t y, int32_t left, int32_t right) {
    if (y < b.top || y >= b.bottom || left < b.left || left >= b.right) return;
    if (right > b.right - 1) right = b.right - 1;
    const uint8_t* written = target.GetPixelPtr(0, y);
    source.Row(y);
    uint64_t before = 0;  // the pixel left of the chunk was fillable
    for (int32_t x = left, n = 0; x <= right; x += n) {
      n = std::min(stepRight(x), right + 1 - x);
      const uint64_t bits = fillable(written, y, x, n);
      for (uint64_t starts = bits & ~((bits << 1) | before); starts != 0; starts &= starts - 1) {
        const SSeedPoint point{x + std::countr_zero(starts), y};
        self.Push(&point);
      }
      before = (bits >> (n - 1)) & 1;
    }
  };
  SSeedPoint point{};
  while (!self.Overflow() && self.PopFront(&point)) {
    const int32_t y = point.y;
    uint8_t* row = target.GetPixelPtr(0, y);
    source.Row(y);
    graded = spans.size() >= self.spanRecordLimit;
    // Graded: a pixel's coverage as the run is found, the distance taken once for the test and
    // the write (the run's pixels are not read again before the run is complete).
    if (fillable(row, y, point.x, 1) == 0) continue;
    row[point.x] = graded ? self.Coverage(distances[0]) : uint8_t{255};
    int32_t right = point.x;
    while (right < b.right - 1) {
      const int32_t n = std::min(stepRight(right + 1), b.right - 1 - right);
      const uint64_t bits = fillable(row, y, right + 1, n);
      const int32_t run = std::countr_one(bits);
      if (graded)
        self.WriteCoverages(row, right + 1, distances, run, 0, 1);
      else
        std::memset(row + right + 1, 255, static_cast<size_t>(run));
      right += run;
      if (run < n) break;
    }
    int32_t left = point.x;
    while (b.left < left) {
      const int32_t n = std::min(stepLeft(left), left - b.left);
      const uint64_t bits = fillable(row, y, left - n, n);
      const int32_t run = std::countl_one(bits << (64 - n));
      if (graded)
        self.WriteCoverages(row, left - 1, distances, run, n - 1, -1);
      else
        std::memset(row + left - run, 255, static_cast<size_t>(run));
      left -= run;
      if (run < n) break;
    }
    if (!graded) spans.push_back(SSpan{left, right, y});
    self.NoteSpan(left, right, y);
    pushRuns(y - 1, left, right);
    pushRuns(y + 1, left, right);
  }
  // An overflowed fill keeps its coverage: the runs written as 255 are given theirs.
  if (self.Overflow()) {
    for (const SSpan& span : spans) {
      uint8_t* row = target.GetPixelPtr(0, span.y);
      source.Row(span.y);
      for (int32_t x = span.left, n = 0; x <= span.right; x += n) {
        n = std::min(source.Right(x), span.right + 1 - x);
        self.Self::DistancesOf(source.Pixels(x, n, scratch), distances, n);
        self.WriteCoverages(row, x, distances, n, 0, 1);
      }
    }
  }
  spans.clear();
  if (spans.capacity() > 4096) spans.shrink_to_fit();
}

class CSeedFill : public CSeedFillOn<CBlockVMTC> {
 public:
  using CSeedFillOn<CBlockVMTC>::CSeedFillOn;
};
class CSeedFillWithAlpha : public CSeedFillAlphaOf<CSeedFill> {
 public:
  using CSeedFillAlphaOf<CSeedFill>::CSeedFillAlphaOf;
};
class CSeedFillWithMask : public CSeedFillMaskOf<CSeedFillWithAlpha> {
 public:
  using CSeedFillMaskOf<CSeedFillWithAlpha>::CSeedFillMaskOf;
};
class CSeedFillTC : public CSeedFillOn<TMTC> {
 public:
  using CSeedFillOn<TMTC>::CSeedFillOn;
};
class CSeedFillTCWithAlpha : public CSeedFillAlphaOf<CSeedFillTC> {
 public:
  using CSeedFillAlphaOf<CSeedFillTC>::CSeedFillAlphaOf;
};
class CSeedFillTCWithMask : public CSeedFillMaskOf<CSeedFillTCWithAlpha> {
 public:
  using CSeedFillMaskOf<CSeedFillTCWithAlpha>::CSeedFillMaskOf;
};

extern template class CSeedFillOn<CBlockVMTC>;
extern template class CSeedFillOn<TMTC>;
extern template class CSeedFillAlphaOf<CSeedFill>;
extern template class CSeedFillAlphaOf<CSeedFillTC>;

}  // namespace tf

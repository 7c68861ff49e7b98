/*
 * Builds a weighted histogram of a store rectangle under a selection and derives the levels and
 * threshold from it. SetSource stores the source and calls Count. Count clears the data, walks the
 * rectangle tile by tile, and sums coverage × alpha into 64-bit bins for red, green, blue and
 * luminance. It then makes Single bins and the lowest, highest, largest and non-empty summaries,
 * which Draw and the automatic levels read.
 */
#include "filters/Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/Mask.h"
#include "filters/FilterContext.h"
#include "controls/Appearance.h"
#include "raster/BlockVMTC.h"
#include "raster/MemoryGraphic.h"

namespace tf {

// Non-finite input gives 0, and results clamp to the int32 range; 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAwayF(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

CHistogramData::CHistogramData() { Clear(); }

void CHistogramData::Clear() {
  std::memset(bins_, 0, sizeof bins_);
  for (int32_t k = 0; k < 4; ++k) {
    largest_[k] = 0;
    nonEmpty_[k] = 0;
    lowest_[k] = 255;
    highest_[k] = 0;
  }
  total_ = 0;
}

// Counting runs even when the result is false; with no image or mask, the histogram stays cleared.
bool CHistogramData::SetSource(const CBlockVMTC* image, int32_t offsetX, int32_t offsetY, const TRect& rect,
                               const CMaskData* mask) {
  image_ = image;
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  rect_ = rect;
  mask_ = mask;
  Count();
  return image != nullptr && mask != nullptr && rect.right > rect.left && rect.bottom > rect.top;
}

void CHistogramData::Count() {
  Clear();
  if (image_ == nullptr || mask_ == nullptr) return;
  // The rectangle clipped to the store.
  const int32_t left = std::max(rect_.left, 0), top = std::max(rect_.top, 0);
  const int32_t right = std::min(rect_.right, image_->Width()), bottom = std::min(rect_.bottom, image_->Height());
  if (right <= left || bottom <= top) return;
  // Without an allocated mask, every pixel counts at coverage 255.
  const bool masked = CMaskData::IsAllocated(mask_);
  uint64_t sums[4][256] = {};
  uint64_t total = 0;
  auto add = [&](uint32_t p, uint32_t weight) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    sums[0][r] += weight;
    sums[1][g] += weight;
    sums[2][b] += weight;
    // The weights add up to 65536, the Rec. 601 luma factors in 16-bit fixed point, so white lands
    // in bin 255.
    sums[3][(19595 * r + 38469 * g + 7472 * b) >> 16] += weight;
    total += weight;
  };
  // Counts of opaque unmasked pixels (weight 255 * 255 each), moved into the sums before they
  // could wrap.
  uint32_t counts[4][256] = {};
  uint32_t counted = 0;
  // A row adds at most 32 to counted, and no bin grows faster than counted, so flushing at 2^31
  // keeps the 32-bit counts from wrapping.
  constexpr uint32_t kFlushAt = 1u << 31;
  auto flush = [&] {
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t i = 0; i < 256; ++i) {
        sums[k][i] += static_cast<uint64_t>(counts[k][i]) * 65025u;
        // Each opaque pixel lands in exactly one red bin, so the red counts alone give the total.
        if (k == 0) total += static_cast<uint64_t>(counts[k][i]) * 65025u;
        counts[k][i] = 0;
      }
    counted = 0;
  };
  auto* store = const_cast<CBlockVMTC*>(image_);
  // Tile by tile (32 x 32, square): the sums do not depend on the order, and a tile's rows lie
  // together in memory where an image row crosses a tile every 32 pixels.
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  for (int32_t tileTop = top; tileTop < bottom;) {
    // The end of the 32-row band that holds tileTop: a top of 40 gives 64.
    const int32_t tileBottom = std::min((tileTop & ~(kTile - 1)) + kTile, bottom);
    for (int32_t tileLeft = left; tileLeft < right;) {
      const int32_t tileRight = std::min((tileLeft & ~(kTile - 1)) + kTile, right);
      // A committed tile's rows follow each other, 32 pixels apart.
      const auto* base = reinterpret_cast<const uint32_t*>(store->PixelPtr(tileLeft, tileTop, false));
      for (int32_t y = tileTop; y < tileBottom; ++y) {
        const int32_t x = tileLeft;
        const int32_t end = tileRight;
        const uint32_t* row = base != nullptr ? base + (y - tileTop) * kTile : nullptr;
        if (row == nullptr) {
          // An uncommitted tile reads as its fill.
          const uint32_t fill = image_->GetPixel(x, y);
          const uint32_t a = fill >> 24;
          if (a != 0) {
            for (int32_t i = x; i < end; ++i) {
              const uint32_t c =
                  masked ? static_cast<uint32_t>(MaskCoverage(mask_, offsetX_, offsetY_, i, y)) : 255u;
              // A fully selected opaque pixel weighs 255 × 255 = 65025, the unit the sums are
              // divided by at the end.
              if (c != 0) add(fill, c * a);
            }
          }
        } else if (!masked) {
          // Opaque pixels (the common case) are counted, and weighed once at the end.
          for (int32_t i = 0; i < end - x; ++i) {
            const uint32_t p = row[i];
            const uint32_t a = p >> 24;
            if (a == 255u) {
              const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
              ++counts[0][r];
              ++counts[1][g];
              ++counts[2][b];
              ++counts[3][(19595 * r + 38469 * g + 7472 * b) >> 16];
            } else if (a != 0) {
              add(p, 255u * a);
            }
          }
          // Every pixel of the row is added, not only opaque ones, so counted bounds the growth of
          // every bin.
          counted += static_cast<uint32_t>(end - x);
          if (counted >= kFlushAt) flush();
        } else {
          for (int32_t i = 0; i < end - x; ++i) {
            const uint32_t a = row[i] >> 24;
            if (a == 0) continue;
            const uint32_t c = static_cast<uint32_t>(MaskCoverage(mask_, offsetX_, offsetY_, x + i, y));
            if (c != 0) add(row[i], c * a);
          }
        }
      }
      tileLeft = tileRight;
    }
    tileTop = tileBottom;
  }
  flush();
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < 256; ++i) bins_[k][i] = static_cast<float>(static_cast<double>(sums[k][i]) / 65025.0);
    // Scanning downward leaves the smallest non-empty index.
    for (int32_t i = 255; i >= 0; --i)
      if (bins_[k][i] > 0) lowest_[k] = i;
    for (int32_t i = 0; i < 256; ++i) {
      largest_[k] = std::max(largest_[k], bins_[k][i]);
      if (bins_[k][i] > 0) {
        highest_[k] = i;
        ++nonEmpty_[k];
      }
    }
  }
  total_ = static_cast<float>(static_cast<double>(total) / 65025.0);
}

// Bin i is a column at x = i + 1 that reaches down to row 101. The scale is the lesser of the
// largest bin and 4 × the non-empty mean, so one spike does not flatten the rest. For example, a
// total of 1000 over 10 bins with a largest of 500 gives 400, and a bin of 200 then draws from row
// 51. An unknown display draws just the frame.
bool CHistogramData::Draw(TMemoryGraphic& g, int32_t display) const {
  if ((g.Width() != kWidth || g.Height() != kHeight) && !g.SetSize(kWidth, kHeight)) return false;
  if (!g.IsValid()) return false;
  constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};
  g.DrawBevel({0, 0, kWidth, kHeight}, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
  g.FillRect({1, 1, kWidth - 1, kHeight - 1}, BGRAWhite, kCopy);
  auto drawChannel = [&](int32_t k, uint32_t colour, SChannelOps ops) {
    if (nonEmpty_[k] <= 0) return;
    const float s = std::min(largest_[k], total_ * 4 / static_cast<float>(nonEmpty_[k]));
    if (!(s > 0)) return;
    for (int32_t i = 0; i < 256; ++i) {
      const double v = 100.0 - static_cast<double>(bins_[k][i]) * (100.0 / static_cast<double>(s));
      const int32_t y = static_cast<int32_t>(std::clamp(std::nearbyint(v), 0.0, 100.0));
      if (y < 100) g.FillRect({i + 1, y + 1, i + 2, 101}, colour, ops);
    }
  };
  constexpr SChannelOps kMultiply{ChannelMultiply, ChannelKeep};
  const uint32_t colours[3] = {kHistogramRed, kHistogramGreen, kHistogramBlue};
  switch (display) {
    case 0:
      for (int32_t k = 0; k < 3; ++k) drawChannel(k, colours[k], kMultiply);
      break;
    case 1:
    case 2:
    case 3: drawChannel(display - 1, colours[display - 1], kMultiply); break;
    case 4: drawChannel(kLuminance, BGRABlack, SChannelOps{ChannelBlend, ChannelKeep}); break;
    default: break;
  }
  return true;
}

void AutoLevelsOf(int32_t lo, int32_t hi, int32_t& inputMin, int32_t& inputMax) {
  inputMin = std::max(std::min(lo, (lo + hi - 1) / 2), 0);
  inputMax = std::min(std::max(hi, lo + 1), 255);
}

// Per channel, with 0 the master: 0 at 0..3, 100 at 4..7, 255 at 8..11, 0 at 12..15 and 255 at
// 16..19. Byte 20 holds the linear switch.
void DefaultLevelsBlock(bool linear, uint8_t block[24]) {
  std::memset(block, 0, 24);
  for (int32_t c = 0; c < 4; ++c) {
    block[4 + c] = 100;
    block[8 + c] = 255;
    block[16 + c] = 255;
  }
  block[20] = linear ? 1 : 0;
}

void AutoLevelsBlock(const CHistogramData& histogram, bool linear, uint8_t block[24]) {
  DefaultLevelsBlock(linear, block);
  for (int32_t c = 1; c <= 3; ++c) {
    int32_t lo = 0, hi = 255;
    AutoLevelsOf(histogram.Lowest(c - 1), histogram.Highest(c - 1), lo, hi);
    block[c] = static_cast<uint8_t>(lo);
    block[8 + c] = static_cast<uint8_t>(hi);
  }
}

// An empty histogram, with lowest 255 and highest 0, gives 128; all white gives 255.
int32_t AutoThresholdOf(const CHistogramData& histogram) {
  const int32_t lo = histogram.Lowest(CHistogramData::kLuminance),
                hi = histogram.Highest(CHistogramData::kLuminance);
  return (lo + hi - 1) / 2 + 1;
}

// ---------------------------------------------------------------------------------------------

float CLevelsTrackbarLogic::Position(TLevelsTrackbarPart part) const {
  switch (part) {
    case TLevelsTrackbarPart::ltpMin: return min;
    case TLevelsTrackbarPart::ltpMax: return max;
    case TLevelsTrackbarPart::ltpMid: return mid;
    default: return 0;
  }
}

// Knob places are fractions of trackWidth, rounded half away from zero, with the midtone at its
// absolute place. An output slider offers no midtone.
TLevelsTrackbarPart CLevelsTrackbarLogic::HitTest(int32_t x, int32_t trackWidth) const {
  const double w = trackWidth;
  const int32_t dMin = std::abs(x - RoundHalfAwayF(w * min));
  const int32_t dMax = std::abs(x - RoundHalfAwayF(w * max));
  TLevelsTrackbarPart part = dMin < dMax ? TLevelsTrackbarPart::ltpMin : TLevelsTrackbarPart::ltpMax;
  int32_t best = std::min(dMin, dMax);
  if (IsInput()) {
    const int32_t dMid = std::abs(x - RoundHalfAwayF(w * AbsoluteMid()));
    if (dMid <= best) part = TLevelsTrackbarPart::ltpMid;
  }
  return part;
}

// The midtone is made relative to the end knobs: min 0.2, max 0.6 and p 0.3 give 0.25. SetPart,
// not this method, clamps the result.
float CLevelsTrackbarLogic::DragValue(TLevelsTrackbarPart part, float p) const {
  if (!IsInput()) return p;
  switch (part) {
    case TLevelsTrackbarPart::ltpMin: return std::min(p, max);
    case TLevelsTrackbarPart::ltpMax: return std::max(min, p);
    case TLevelsTrackbarPart::ltpMid: {
      const float span = max - min;
      if (!(span != 0)) return mid;
      const float v = (p - min) / span;
      return std::isfinite(v) ? v : mid;
    }
    default: return p;
  }
}

bool CLevelsTrackbarLogic::SetPart(TLevelsTrackbarPart part, float value) {
  if (!std::isfinite(value)) return false;
  const float v = std::clamp(value, 0.0f, 1.0f);
  float* field = part == TLevelsTrackbarPart::ltpMin   ? &min
                 : part == TLevelsTrackbarPart::ltpMax ? &max
                 : part == TLevelsTrackbarPart::ltpMid ? &mid
                                                       : nullptr;
  if (field == nullptr || *field == v) return false;
  *field = v;
  return true;
}

// Subtracting the knob width puts the knob's right edge at the right end at position 1: width 200,
// knob 10 and 0.5 give 95.
int32_t LevelsKnobX(int32_t controlWidth, int32_t markWidth, float position) {
  return RoundHalfAwayF(static_cast<double>(controlWidth - markWidth) * position);
}

// Leaving a minimum of 255 with a maximum of 200 gives 254 and 255. Leaving a maximum of 0 with a
// minimum of 50 gives 0 and 1.
void RepairLevelsCrossing(float& inputMin, float& inputMax, bool leavingMin) {
  if (inputMax > inputMin) return;
  if (leavingMin) {
    inputMax = std::min(inputMin + 1, 255.0f);
    if (inputMax <= inputMin) inputMin = inputMax - 1;
  } else {
    inputMin = std::max(inputMax - 1, 0.0f);
    if (inputMax <= inputMin) inputMax = inputMin + 1;
  }
}

}  // namespace tf

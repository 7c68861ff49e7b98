// The dab renderer's blur: an n x n box mean of the layer store under every covered pixel.
#include <algorithm>
#include <new>

#include "paint/PenRender.h"
#include "paint/PenRenderWalk.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "platform/Debug.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {

// The box reads the store with coordinates clamped to its edges. The dab keeps one sum per store
// column it can reach, over the box's rows, and slides the box one column per pixel. Going down
// to the next row that writes, the column sums drop the rows the box leaves and add the rows it
// reaches (or are summed again when that reads fewer rows); the store is read a row at a time. A
// box wider or taller than the store reads its edge pixels many times: the sums count those
// repeats instead of reading them one by one, so a radius of any size costs no more than the
// store's size, and the sums are 64-bit, so the mean is exact for every radius up to
// kMaxBlurRadius.

void CPenRender::SetBlurSource(CBlockVMTC* store, float size) {
  const int32_t radius = RoundSingle(static_cast<float>(params_.effect) * size / 100.0f);
  blurRadius_ = std::clamp(radius, 0, kMaxBlurRadius);
  blurSource_ = store;
}

void CPenRender::BlurStart() {
  const size_t want = static_cast<size_t>(std::max(nibShape_.GetSizeInt(), 0)) + 1;
  try {
    if (blurSums_.size() < want) blurSums_.resize(want);
  } catch (const std::bad_alloc&) {
    // The dab asks again for what it needs and warns then.
  }
}

bool CPenRender::BlurDab(TMTC& image) {
  if (blurSource_ == nullptr || !blurSource_->IsValid() || blurSource_->Width() < 1 ||
      blurSource_->Height() < 1) {
    DebugOut("CPenRender::BlurDab: no layer store to blur, no dab\n");
    return false;
  }
  if (stroke_ != nullptr && stroke_->GetKeepAlpha()) return BlurDabPlain(image);
  ScopedColourWriter lerp(&PixelLerpARGB);
  return BlurDabWeighted(image);
}

namespace {

// What one store pixel adds to the sums: the weighted blur adds each colour byte times alpha / 255
// and the alpha; the plain blur adds the colour bytes.
template <bool kWeighted, typename Sum>
inline void AddPixel(Sum& sums, uint32_t pixel, int64_t count) {
  const int64_t b = pixel & 0xFFu, g = (pixel >> 8) & 0xFFu, r = (pixel >> 16) & 0xFFu;
  if constexpr (kWeighted) {
    const int64_t a = pixel >> 24;
    sums.blue += count * (b * a / 255);
    sums.green += count * (g * a / 255);
    sums.red += count * (r * a / 255);
    sums.alpha += count * a;
  } else {
    sums.blue += count * b;
    sums.green += count * g;
    sums.red += count * r;
  }
}

}  // namespace

template <bool kWeighted>
bool CPenRender::BlurDabRows(TMTC& image) {
  const CBlockVMTC& store = *blurSource_;
  const int64_t storeWidth = store.Width(), storeHeight = store.Height();
  const int64_t r = std::max(1, blurRadius_);
  const int64_t n = 2 * r + 1;
  const int64_t area = n * n;
  const int64_t left = bounds_.left, right = bounds_.right;
  auto clampColumn = [&](int64_t c) { return std::clamp<int64_t>(c, 0, storeWidth - 1); };
  auto clampRow = [&](int64_t k) { return static_cast<int32_t>(std::clamp<int64_t>(k, 0, storeHeight - 1)); };
  // One sum per store column the box can reach from this dab: columns base .. base + columns - 1.
  const int64_t base = clampColumn(left - r);
  const size_t columns = static_cast<size_t>(clampColumn(right - 1 + r) - base + 1);
  try {
    if (blurSums_.size() < columns) blurSums_.resize(columns);
    if (blurRow_.size() < columns) blurRow_.resize(columns);
    if (rowValues_.size() < static_cast<size_t>(right - left))
      rowValues_.resize(static_cast<size_t>(right - left));
  } catch (const std::bad_alloc&) {
    ShowWarningF(kPenOutOfMemoryFormat, kBlurToolName);
    return false;
  }
  uint8_t* values = rowValues_.data();
  SBlurSum* sums = blurSums_.data();
  uint32_t* storeRow = blurRow_.data();
  const SDibView& view = image.View();
  // Adds count times store row k (clamped) to every column sum.
  auto addRow = [&](int64_t k, int64_t count) {
    const auto x0 = static_cast<int32_t>(base);
    store.ReadPixelRow(clampRow(k), x0, x0 + static_cast<int32_t>(columns), storeRow);
    for (size_t i = 0; i < columns; ++i) AddPixel<kWeighted>(sums[i], storeRow[i], count);
  };
  // The row the column sums hold the box of; none yet.
  bool summed = false;
  int64_t summedRow = 0;

  WithImageWriter([&](auto write) {
    for (int32_t y = bounds_.top; y < bounds_.bottom; ++y) {
      std::fill(values, values + (right - left), uint8_t{0});
      int64_t first = right;
      WalkRow(y, [&](int32_t x, int32_t value) {
        values[x - left] = static_cast<uint8_t>(value);
        first = std::min<int64_t>(first, x);
      });
      // No box is computed before the row's first written pixel.
      if (first >= right) continue;

      // Rows of the box: lo .. hi, clamped into the store. Rows above the store read row 0,
      // rows below it the last row.
      const int64_t lo = int64_t{y} - r, hi = int64_t{y} + r;
      const int64_t rowA = std::max<int64_t>(lo, 0), rowB = std::min<int64_t>(hi, storeHeight - 1);
      const int64_t fresh = rowA > rowB ? 1 : rowB - rowA + 1 + (rowA > lo) + (hi > rowB);
      if (summed && 2 * (y - summedRow) <= fresh) {
        for (int64_t t = summedRow + 1; t <= y; ++t) {
          // The box leaves row t - 1 - r and reaches row t + r (each clamped).
          if (clampRow(t - 1 - r) == clampRow(t + r)) continue;
          addRow(t - 1 - r, -1);
          addRow(t + r, 1);
        }
      } else {
        std::fill(sums, sums + columns, SBlurSum{0, 0, 0, 0});
        if (rowA > rowB) {
          addRow(hi < 0 ? 0 : storeHeight - 1, n);
        } else {
          for (int64_t k = rowA; k <= rowB; ++k) addRow(k, 1);
          if (rowA > lo) addRow(0, rowA - lo);
          if (hi > rowB) addRow(storeHeight - 1, hi - rowB);
        }
      }
      summed = true;
      summedRow = y;
      auto column = [&](int64_t c) -> const SBlurSum& { return sums[c - base]; };
      auto add = [](SBlurSum& box, const SBlurSum& s, int64_t count) {
        box.blue += count * s.blue;
        box.green += count * s.green;
        box.red += count * s.red;
        box.alpha += count * s.alpha;
      };

      // The whole box at the first pixel: columns first - r .. first + r, clamped likewise.
      SBlurSum box{0, 0, 0, 0};
      const int64_t cLo = first - r, cHi = first + r;
      const int64_t colA = std::max<int64_t>(cLo, 0), colB = std::min<int64_t>(cHi, storeWidth - 1);
      if (colA > colB) {
        add(box, column(cHi < 0 ? 0 : storeWidth - 1), n);
      } else {
        for (int64_t c = colA; c <= colB; ++c) add(box, column(c), 1);
        if (colA > cLo) add(box, column(0), colA - cLo);
        if (cHi > colB) add(box, column(storeWidth - 1), cHi - colB);
      }

      for (int64_t x = first; x < right; ++x) {
        if (x > first) {
          add(box, column(clampColumn(x - 1 - r)), -1);
          add(box, column(clampColumn(x + r)), 1);
        }
        const int32_t value = values[x - left];
        if (value == 0) continue;
        uint32_t colour;
        if constexpr (kWeighted) {
          if (box.alpha == 0) continue;
          const auto b = static_cast<uint32_t>(box.blue * 255 / box.alpha);
          const auto g = static_cast<uint32_t>(box.green * 255 / box.alpha);
          const auto rd = static_cast<uint32_t>(box.red * 255 / box.alpha);
          const auto a = static_cast<uint32_t>(box.alpha / area);
          colour = (a << 24) | (rd << 16) | (g << 8) | b;
        } else {
          const auto b = static_cast<uint32_t>(box.blue / area);
          const auto g = static_cast<uint32_t>(box.green / area);
          const auto rd = static_cast<uint32_t>(box.red / area);
          colour = 0xFF000000u | (rd << 16) | (g << 8) | b;
        }
        const auto px = static_cast<int32_t>(x);
        write(PixelAddr32(view, px, y), px, y, value, colour);
      }
    }
  });
  return true;
}

bool CPenRender::BlurDabPlain(TMTC& image) { return BlurDabRows<false>(image); }
bool CPenRender::BlurDabWeighted(TMTC& image) { return BlurDabRows<true>(image); }

}  // namespace tf

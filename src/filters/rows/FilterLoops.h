// A covered loop whose value may decline to write a pixel (the neighbourhood filters leave a
// pixel as it is where no sample counted).
#pragma once
#include <algorithm>
#include <optional>

#include "filters/FilterContext.h"
#include "filters/rows/FilterTileRuns.h"

namespace tf {

namespace filter_detail {
template <class Writer>
struct OptionalWriter {
  Writer inner;
  void operator()(uint32_t* p, const std::optional<uint32_t>& v, int32_t c) const {
    if (v) inner(p, *v, c);
  }
};
}  // namespace filter_detail

// value(x, y, old pixel) -> std::optional<uint32_t>: nothing leaves the pixel as it is. Rows top to
// bottom, each left to right.
template <class Value>
bool ForEachCoveredPixelMaybe(const FilterContext& ctx, bool keepAlpha, Value&& value) {
  using namespace filter_detail;
  if (!CheckFilterContext(ctx)) return false;
  const bool full = ctx.Coverage == &FullCoverage;
  const MaskCoverageOf mask{ctx.Mask, ctx.OffsetX, ctx.OffsetY};
  if (keepAlpha) {
    const OptionalWriter<BlendColorWriter> w{};
    return full ? CoveredRows(ctx, FullCoverageOf{}, w, value) : CoveredRows(ctx, mask, w, value);
  }
  const OptionalWriter<LerpARGBWriter> w{};
  return full ? CoveredRows(ctx, FullCoverageOf{}, w, value) : CoveredRows(ctx, mask, w, value);
}

// The coverage of store point (x, y) by the context's rule.
inline int32_t CoverageAt(const FilterContext& c, int32_t x, int32_t y) {
  return c.Coverage(c.Mask, c.OffsetX, c.OffsetY, x, y);
}

// The writer of the coverage rule for one pixel (BlendColor or PixelLerpARGB by weight); false,
// noted in the run note, when its tile cannot be committed.
inline bool WriteCovered(const FilterContext& c, int32_t x, int32_t y, uint32_t v, int32_t weight, bool keepAlpha) {
  uint32_t* p = c.Store->WritePtr(x, y);
  if (p == nullptr) {
    NoteCommitRefused(c);
    return false;
  }
  if (keepAlpha)
    filter_detail::BlendColorWriter{}(p, v, weight);
  else
    filter_detail::LerpARGBWriter{}(p, v, weight);
  return true;
}

// Row y of Work from a row of values (values[x - Work.left]) by the coverage rule, as the covered
// loops write it: spans inside one tile, a span whose coverage is 0 throughout skipped, a pixel
// whose written flag is 0 (when flags are given) left as it is. False, noted in the run note,
// when a tile cannot be committed.
inline bool WriteCoveredRow(const FilterContext& c, int32_t y, const uint32_t* values, const uint8_t* written,
                            bool keepAlpha) {
  using namespace filter_detail;
  const bool full = c.Coverage == &FullCoverage;
  int32_t coverage[kStoreTileWidth];
  for (int32_t x = c.Work.left; x < c.Work.right;) {
    const int32_t end = std::min((x & ~(kStoreTileWidth - 1)) + kStoreTileWidth, c.Work.right);
    const int32_t n = end - x;
    bool any = full;
    if (!full)
      for (int32_t i = 0; i < n; ++i) {
        coverage[i] = CoverageAt(c, x + i, y);
        any = any || coverage[i] > 0;
      }
    if (any) {
      uint32_t* p = c.Store->WritePtr(x, y);
      if (p == nullptr) {
        NoteCommitRefused(c);
        return false;
      }
      const uint32_t* v = values + (x - c.Work.left);
      const uint8_t* w = written != nullptr ? written + (x - c.Work.left) : nullptr;
      if (full) {
        // At full coverage the writers' exact results, taken directly.
        if (w == nullptr) {
          WriteFullCoverageRun(p, v, n, keepAlpha);
        } else {
          for (int32_t i = 0; i < n; ++i) {
            const uint32_t now = p[i];
            const uint32_t put = keepAlpha ? (now & 0xFF000000u) | (v[i] & 0x00FFFFFFu)
                                           : ((v[i] >> 24) != 0 ? v[i] : (now & 0x00FFFFFFu));
            p[i] = w[i] != 0 ? put : now;
          }
        }
      } else {
        for (int32_t i = 0; i < n; ++i) {
          if (coverage[i] <= 0 || (w != nullptr && w[i] == 0)) continue;
          if (keepAlpha)
            BlendColorWriter{}(p + i, v[i], coverage[i]);
          else
            LerpARGBWriter{}(p + i, v[i], coverage[i]);
        }
      }
    }
    x = end;
  }
  return true;
}

}  // namespace tf

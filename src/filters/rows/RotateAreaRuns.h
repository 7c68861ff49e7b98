// The rotate and scale filters' area-sampled pixels over a layer with nothing masked, made a tile
// row at a time straight from the unfiltered pixels (no plane of samples), with the same sums as
// the sampled rows of the covered loop.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "filters/FilterContext.h"

namespace tf {

// The turn of the rotate filter: source(x, y) = (FixMul(dx, cosine) - FixMul(dy, sine) + cx,
// FixMul(dx, sine) + FixMul(dy, cosine) + cy) with dx = x * 65536 + 32768 - cx and dy likewise,
// each pixel the area of one pixel around that point (one 1/65536 more right and below).
struct SRotateTurn {
  int32_t cosine, sine, cx, cy;
};

// Every pixel of Work from its area, written at full coverage. Empty when this way does not
// apply (a mask, a store too large for the sampled rows, no SSE2): the caller takes the covered
// loop. Otherwise the run's result (false when a tile could not be committed).
std::optional<bool> RotateAreaFullCoverage(FilterContext& context, const SRotateTurn& turn);

// The scale filter's steps (the current engine's): output column x lies inside the new size when
// -hx <= x * 65536 - cx < hx and then averages the source span of its offset by fx about cx
// (rows likewise).
struct SScaleSteps {
  int64_t fx, fy, cx, cy, hx, hy;
};
// Every pixel of Work at full coverage: inside the new size the area average of its span, outside
// it the fade by 0 of its own pixel. Empty when this way does not apply (a mask, no SSE2).
std::optional<bool> ScaleAreaFullCoverage(FilterContext& context, const SScaleSteps& steps);

// The source span of one output offset o of the scale filter: [lo, hi] in 16.16.
inline void ScaleSpan(int64_t o, int64_t f, int64_t centre, int64_t& lo, int64_t& hi) {
  if (f >= -65535 && f <= 65535) {
    const int64_t m = ((o + 32768) * f) >> 16;
    lo = m + centre - 32768;
    hi = m + centre + 32768;
  } else {
    lo = ((o * f) >> 16) + centre;
    hi = (((o + 65536) * f) >> 16) + centre;
  }
  if (lo > hi) {
    const int64_t t = lo;
    lo = hi;
    hi = t;
  }
}

// One axis of a source area [a0, a1) in 16.16, cut as CScaleImageFilter's averaging cuts it: the
// first pixel, the weights of the partly covered pixels at both ends, the whole pixels between
// (negative when the area lies inside one pixel) and the extent.
struct SAreaAxis {
  int32_t first = 0;
  int64_t lead = 0, trail = 0, whole = 0, extent = 0;
};
inline SAreaAxis AreaAxisOf(int64_t a0, int64_t a1) {
  const int64_t c0 = (a0 + 65535) & ~int64_t{65535}, f1 = a1 & ~int64_t{65535};
  return SAreaAxis{static_cast<int32_t>(a0 >> 16), c0 - a0, a1 & 65535, (f1 - c0) >> 16, a1 - a0};
}

// The areas of the output positions first, first + 1, ... along one axis of the scale filter
// (out) and whether each lies inside the new size (in, where out is left as it is when not).
inline void ScaleAxes(int32_t first, int64_t centre, int64_t half, int64_t f, std::vector<SAreaAxis>& out,
                      std::vector<uint8_t>& in) {
  for (size_t i = 0; i < out.size(); ++i) {
    const int64_t o = (int64_t{first} + static_cast<int64_t>(i)) * 65536 - centre;
    in[i] = o >= -half && o < half;
    if (!in[i]) continue;
    int64_t a0, a1;
    ScaleSpan(o, f, centre, a0, a1);
    out[i] = AreaAxisOf(a0, a1);
  }
}

// Tests: the baseline (SSE2) vector steps even where the processor has AVX2.
void ForceBaselineAreaRuns(bool force);

// With several filter threads (FilterThreads()) the runs share Work's rows of tiles among them, a
// few rows of tiles at a time taken in turn, the tiles committed first on the calling thread; a
// thread is used for each this many pixels of Work (by default 2^18; tests: 0 uses every thread
// on any Work, down to one row of tiles at a time; below 0 the default again). The pixels are the
// same whatever the threads.
void SetAreaRunMinBandPixels(int32_t pixels);

}  // namespace tf

// Fills of whole rows of a flat image that map pages instead of writing them.
#pragma once
#include <cstdint>

#include "platform/PageBlock.h"

#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// Rows rect.top .. rect.top + rect.height - 1 of the full width (rect.left 0, rect.width the
// image's width, already clipped) lie in one span of memory in either row order. When the image's
// block takes lazy fills (platform/PageBlock.h) and the span is large, the span is filled with
// the pattern (the pixel value, or a channel byte times 0x01010101) at once and the answer is
// true; otherwise nothing is done and the caller writes the rows.
bool FillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t pattern);
// The same for a masked fill of a 32-bit image: pixel := (value & mask) | (pixel & ~mask), by
// mapping the pages that still hold one fill's pattern (MaskedFillPagesLazily).
// The pages under the rows of a large rect (already clipped) that still hold a fill's pattern,
// so that a fill of the rect can pass over rows that hold its value already; nothing is known
// for small rects or other memory.
PagePatterns KnownPagesOf(const CDibCore& image, const SRectWH& rect);
bool MaskedFillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t mask, uint32_t value);

}  // namespace tf

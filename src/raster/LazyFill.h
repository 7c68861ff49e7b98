// Fills of whole rows of a flat image that map pages instead of writing them.
#pragma once
#include <cstdint>

#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// Rows rect.top .. rect.top + rect.height - 1 of the full width (rect.left 0, rect.width the
// image's width, already clipped) lie in one span of memory in either row order. When the image's
// block takes lazy fills (platform/PageBlock.h) and the span is large, the span is filled with
// the pattern (the pixel value, or a channel byte times 0x01010101) at once and the answer is
// true; otherwise nothing is done and the caller writes the rows.
bool FillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t pattern);

}  // namespace tf

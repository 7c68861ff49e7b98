// Fills of whole rows of a flat image that map pages instead of writing them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/PageBlock.h"

#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// Rows rect.top .. rect.top + rect.height - 1 of the full width (rect.left 0, rect.width the
// image's width, already clipped) lie in one span of memory in either row order. When the image's
// block takes lazy fills (platform/PageBlock.h) and the span is large, the span is filled with
// the pattern (the pixel value, or a channel byte times 0x01010101) at once and the answer is
// true; otherwise nothing is done and the caller writes the rows.
// With giveBack, every page is mapped, the image's own pages too: their memory goes back to the
// system (FillPagesGivingBack).
bool FillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t pattern, bool giveBack = false);
// The same for a masked fill of a 32-bit image: pixel := (value & mask) | (pixel & ~mask), by
// mapping the pages that still hold one fill's pattern (MaskedFillPagesLazily).
// The pages under the rows of a large rect (already clipped) that still hold a fill's pattern,
// so that a fill of the rect can pass over rows that hold its value already; nothing is known
// for small rects or other memory.
PagePatterns KnownPagesOf(const CDibCore& image, const SRectWH& rect);
bool MaskedFillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t mask, uint32_t value);

// Before a writer that reads what it writes (a blend, a masked fill, a dab) changes the pixels of
// rect (already clipped), the pages under its rows are made the image's own by a write
// (PageWriteAhead): pages still holding a fill's pattern then cost one page each, not the run of
// shared pages a first read maps around them. Nothing for images outside lazy page blocks.
inline void OwnRowsForWriting(const CDibCore& image, const SRectWH& rect) {
  if (rect.width <= 0 || rect.height <= 0 || LivePageBlocks() == 0) return;
  const int64_t bpp = image.GetBytesPerPixel();
  const int32_t* rows = image.RowOffsets();
  const int64_t first = rows[rect.top];
  const int64_t last = rows[rect.top + rect.height - 1];
  const int64_t rowBytes = int64_t{image.Width()} * bpp;
  PageWriteAhead pages(image.Bits() + std::min(first, last), static_cast<size_t>(std::abs(last - first) + rowBytes));
  if (!pages.Active()) return;
  const size_t bytes = static_cast<size_t>(int64_t{rect.width} * bpp);
  for (int32_t j = 0; j < rect.height; ++j)
    pages.Span(image.Bits() + rows[rect.top + j] + int64_t{rect.left} * bpp, bytes);
}

}  // namespace tf

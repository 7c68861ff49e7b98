/*
 * These functions paint through an 8-bit coverage channel onto a 32-bit image, either with one
 * colour or with a gradation's colours. Both first clip the channel rectangle and destination
 * point against the image and return false when nothing is valid. Then each pixel's coverage is
 * scaled by the opacity and handed to a pixel writer: the one WithImageWriter supplies, or the one
 * built from colourWriter. The gradient path also multiplies in the colour's own alpha and fetches
 * colours a row at a time when memory allows.
 */
#include "paint/CoverageComposite.h"

#include <algorithm>
#include <new>
#include <vector>

#include "paint/Gradient.h"
#include "paint/PixelWriters.h"
#include "raster/ColorMath.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

bool ClipCoverage(const TMTC& image, const TChannel& channel, TPoint& destPoint, SRectWH& channelRect) {
  if (!image.IsValid() || !channel.IsValid()) return false;
  return ClipBlit(image.Size(), channel.Size(), destPoint, channelRect);
}

}  // namespace

bool CompositeCoverage(TMTC& image, const TChannel& channel, TPoint destPoint, int32_t opacity, uint32_t colour,
                       SRectWH channelRect) {
  if (!ClipCoverage(image, channel, destPoint, channelRect)) return false;
  // Only the low 8 bits of opacity count; for example, 256 becomes 0.
  const uint32_t scale = static_cast<uint32_t>(opacity) & 0xFFu;
  const SDibView& dest = image.View();
  const SDibView& source = channel.View();
  WithImageWriter([&](auto write) {
    for (int32_t j = 0; j < channelRect.height; ++j) {
      const int32_t y = destPoint.y + j;
      const uint8_t* coverage = PixelAddr8(source, channelRect.left, channelRect.top + j);
      uint32_t* pixel = PixelAddr32(dest, destPoint.x, y);
      for (int32_t i = 0; i < channelRect.width; ++i) {
        // Full coverage of 255 at opacity 128 gives a value of about 128.
        const auto value = static_cast<int32_t>(MulDiv255(coverage[i], scale));
        write(pixel + i, destPoint.x + i, y, value, colour);
      }
    }
  });
  return true;
}

bool CompositeCoverageGradient(TMTC& image, const TChannel& channel, const CGradation& gradation, int32_t opacity,
                               SRectWH channelRect, TPoint destPoint, PixelOp colourWriter) {
  if (colourWriter == nullptr || !ClipCoverage(image, channel, destPoint, channelRect)) return false;
  const uint32_t scale = static_cast<uint32_t>(opacity) & 0xFFu;
  const SDibView& dest = image.View();
  const SDibView& source = channel.View();
  // The gradation's colours of a row are taken at once (pixel by pixel when there is no room).
  std::vector<uint32_t> colours;
  // If the row buffer cannot be allocated, colours stays empty and each pixel's colour is taken
  // from ColorAt instead.
  try {
    colours.resize(static_cast<size_t>(channelRect.width));
  } catch (const std::bad_alloc&) {
    colours.clear();
  }
  writer_detail::WithColourWriterFn(colourWriter, [&](auto write) {
    for (int32_t j = 0; j < channelRect.height; ++j) {
      const int32_t y = destPoint.y + j;
      const uint8_t* coverage = PixelAddr8(source, channelRect.left, channelRect.top + j);
      uint32_t* pixel = PixelAddr32(dest, destPoint.x, y);
      // When PixelRow fails the row is zeroed, the same answer ColorAt gives.
      if (!colours.empty() && !gradation.PixelRow(destPoint.x, y, channelRect.width, colours.data()))
        std::fill(colours.begin(), colours.end(), 0u);  // no stops: ColorAt answers 0
      for (int32_t i = 0; i < channelRect.width; ++i) {
        // Uncovered pixels are skipped, so the writer is never called for them.
        if (coverage[i] == 0) continue;
        const uint32_t c = colours.empty() ? ColorToPixel(gradation.ColorAt(destPoint.x + i, y))
                                           : colours[static_cast<size_t>(i)];
        // The gradation colour's alpha scales the coverage too, so a transparent stop paints
        // nothing.
        const uint32_t value = MulDiv255(MulDiv255(coverage[i], scale), c >> 24);
        write(pixel + i, c, static_cast<int32_t>(value));
      }
    }
  });
  return true;
}

}  // namespace tf

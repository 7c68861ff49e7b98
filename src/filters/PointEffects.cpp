/*
 * Per-pixel colour effects for the filter pipeline: solarize, an eight-neighbour edge detector, a
 * user 5×5 convolution and luminance-to-alpha, plus a fixed 5×5 kernel. Each filter takes a
 * FilterContext with a parameter block and its byte size, and returns false when
 * CheckFilterContext fails or the size is not the one it expects. Source pixels come from
 * context.Source and results go out through the shared per-pixel loops, except that solarize works
 * on whole runs when context.Coverage is FullCoverage and the convolution goes through
 * ConvolveCovered.
 */
#include "filters/PointEffects.h"

#include <algorithm>
#include <cstdlib>

#include "filters/Convolve.h"
#include "filters/FilterBlocks.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/FilterTileRuns.h"
#include "platform/ByteOrder.h"
#include "raster/ColorMath.h"

namespace tf {

namespace {
// Extracts the 8-bit channel at the given bit shift: 0 gives bits 0–7, 8 gives 8–15, 16 gives
// 16–23.
inline int32_t Ch(uint32_t p, int32_t shift) { return static_cast<int32_t>((p >> shift) & 0xFFu); }
}  // namespace

// Fills the same 27-value layout that CustomKernelFilter reads: 25 weights, then the divisor at
// index 25 and the offset at index 26.
void BuiltInKernel5x5(int32_t kernel[27]) {
  static constexpr int32_t kWeights[25] = {0, 0,  0,  0, 0,  //
                                           0, -2, -3, 0, 0,  //
                                           0, -3, 4,  3, 0,  //
                                           0, 0,  3,  2, 0,  //
                                           0, 0,  0,  0, 0};
  std::copy(std::begin(kWeights), std::end(kWeights), kernel);
  kernel[25] = 4;
  kernel[26] = 0;
}

bool SolarizeFilter(FilterContext& context, const void* /*block*/, int32_t size) {
  if (!CheckFilterContext(context) || size != 0) return false;
  // Four bytes per input value, one per channel slot; colour slots fold at mid-scale and the alpha
  // slot stays the identity.
  uint8_t table[1024];
  for (int32_t i = 0; i < 256; ++i) {
    // The fold is min(i, 255-i): 100 stays 100, while 200 becomes 55, so every output is at most
    // 127.
    const auto v = static_cast<uint8_t>(std::min(i, 255 - i));
    table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = v;
    table[4 * i + 3] = static_cast<uint8_t>(i);
  }
  // Alpha is kept whatever the layer's protection: only the colour channels change. With nothing
  // masked the table's values are worked out a run of whole tile rows at a time.
  if (context.Coverage == &FullCoverage) {
    const bool ok = ForEachFullCoverageRun(context, [](uint32_t* p, int32_t n) { SolarizeColourRun(p, n); });
    return ok;
  }
  return MapByChannelTables(context, table, true);
}

bool EdgeDetectFilter(FilterContext& context, const void* /*block*/, int32_t size) {
  if (!CheckFilterContext(context) || size != 0) return false;
  const TMTC& source = *context.Source;
  // kDx, kDy and kWeight describe the eight neighbours together: edge neighbours weigh 3, corners
  // 2, 20 in all.
  static constexpr int32_t kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  static constexpr int32_t kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static constexpr int32_t kWeight[8] = {2, 3, 2, 3, 3, 2, 3, 2};
  return ForEachCoveredPixelAnyOrder(context, true, [&](int32_t x, int32_t y, uint32_t) {
    const uint32_t centre = source.GetPixel(x, y);
    int32_t s[3] = {0, 0, 0};
    for (int32_t n = 0; n < 8; ++n) {
      // Off-image neighbours are read clamped, so border pixels compare against the edge.
      const uint32_t p = source.GetPixelClamped(x + kDx[n], y + kDy[n]);
      for (int32_t c = 0; c < 3; ++c) s[c] += kWeight[n] * std::abs(Ch(centre, 8 * c) - Ch(p, 8 * c));
    }
    uint32_t out = 0xFF000000u;
    // Alpha is forced opaque. Each channel is 255 - s/5, clamped. A flat area gives s = 0 and
    // white; if every neighbour differs by 10, s = 200 and the result is 215. The largest s,
    // 20·255 = 5100, clamps to 0.
    for (int32_t c = 0; c < 3; ++c) out |= static_cast<uint32_t>(std::clamp(255 - s[c] / 5, 0, 255)) << (8 * c);
    return out;
  });
}

bool CustomKernelFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock50 || block == nullptr) return false;
  const auto& b = *static_cast<const SFilterParam50*>(block);
  // The block must carry data of at least kKernel5x5Bytes; the loop reads 27 little-endian 32-bit
  // values, 4 bytes apart.
  if (b.data == nullptr || b.DataLength() < kKernel5x5Bytes) return false;
  int32_t kernel[27];
  for (int32_t i = 0; i < 27; ++i) kernel[i] = LoadLE<int32_t>(b.data + 4 * i);
  const SKernelRect rect{-2, -2, 5, 5};
  // ConvolveCovered divides and adds the offset in 64 bits, so a divisor of -1 under a sum of
  // -2^31 clamps instead of trapping.
  return ConvolveCovered(context, kernel, rect, kernel[25], kernel[26]);
}

bool LumToAlphaFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != kBlock8 || block == nullptr) return false;
  // With KeepAlpha set the filter reports success without touching any pixel.
  if (context.KeepAlpha != 0) return true;
  const auto* b = static_cast<const uint8_t*>(block);
  const uint32_t colour = LoadLE<uint32_t>(b + 0);
  const bool mix = b[4] != 0;
  const TMTC& source = *context.Source;
  // PixelLerpARGB with the coverage as weight, whatever KeepAlpha says (it is off here).
  return ForEachCoveredPixel(context, false, [&](int32_t x, int32_t y, uint32_t) {
    const uint32_t p = source.GetPixel(x, y);
    // v is the inverse luminance: a white pixel gives v = 0 and a black one gives v = 255.
    const uint32_t v = 255u - static_cast<uint32_t>(PixelLuminance(&p));
    // The new alpha is v scaled by the pixel's own alpha, so pixels that were transparent stay
    // transparent.
    const uint32_t alpha = MulDiv255(v, p >> 24);
    uint32_t rgb;
    if (!mix) {
      rgb = colour & 0x00FFFFFFu;
    } else if (v == 0) {
      rgb = p & 0x00FFFFFFu;
    } else {
      // The blend weight between the block colour and the pixel's channels is the coverage at this
      // point.
      const uint32_t m = static_cast<uint32_t>(CoverageAt(context, x, y));
      rgb = 0;
      for (int32_t c = 0; c < 3; ++c)
        rgb |= LerpByte((colour >> (8 * c)) & 0xFFu, (p >> (8 * c)) & 0xFFu, m) << (8 * c);
    }
    return rgb | alpha << 24;
  });
}

}  // namespace tf

// The median of radius 1 by rows: a baseline build and an AVX2 build of one body, and an AVX-512
// body of the whole-pixel windows, chosen once.
#include "filters/rows/MedianRows.h"

#include <algorithm>
#include <cstddef>

#include "filters/rows/KernelBodies.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tf::median {

namespace baseline {
#define TF_MEDIAN_ATTR
// Level 0 builds the plane and histogram bodies without any target attribute.
#define TF_MEDIAN_LEVEL 0
#include "filters/rows/MedianRowsBody.inl"
#include "filters/rows/MedianHistogramBody.inl"
#undef TF_MEDIAN_LEVEL
#undef TF_MEDIAN_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
#define TF_MEDIAN_HAVE_AVX2 1
namespace avx2 {
#define TF_MEDIAN_ATTR __attribute__((target("avx2")))
#define TF_MEDIAN_LEVEL 2
#include "filters/rows/MedianRowsBody.inl"
#include "filters/rows/MedianHistogramBody.inl"
#undef TF_MEDIAN_LEVEL
#undef TF_MEDIAN_ATTR
}  // namespace avx2
namespace avx512 {
// The AVX-512 namespace gets only the whole-pixel window body and the histogram body; it has no
// plane-row body, so MedianOf3x3 never calls into it.
#define TF_MEDIAN_WIDE_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#include "filters/rows/MedianRowsWide.inl"
#undef TF_MEDIAN_WIDE_ATTR
#define TF_MEDIAN_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define TF_MEDIAN_LEVEL 3
#include "filters/rows/MedianHistogramBody.inl"
#undef TF_MEDIAN_LEVEL
#undef TF_MEDIAN_ATTR
}  // namespace avx512
#else
#define TF_MEDIAN_HAVE_AVX2 0
#endif

// When true, every dispatcher in this namespace takes the baseline body and
// PixelsReadOnlyTheWindows reports false.
bool gForceBaselineMedian = false;

// Byte k of each pixel goes to plane k, the planes stride bytes apart, so planes must hold 3 x
// stride + n bytes and stride must be at least n.
void SplitPlanes(const uint32_t* pixels, int32_t n, uint8_t* planes, int32_t stride) {
  const size_t s = static_cast<size_t>(stride);
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t p = pixels[x];
    planes[x] = static_cast<uint8_t>(p);
    planes[s + x] = static_cast<uint8_t>(p >> 8);
    planes[2 * s + x] = static_cast<uint8_t>(p >> 16);
    planes[3 * s + x] = static_cast<uint8_t>(p >> 24);
  }
}

void MedianOf3x3(const uint8_t* const rows[3], int32_t stride, int32_t n, uint32_t* out) {
#if TF_MEDIAN_HAVE_AVX2
  // Any non-baseline choice, kAvx512 included, takes the AVX2 plane body.
  if (!gForceBaselineMedian && kernel_bodies::Chosen() != kernel_bodies::Body::kBaseline)
    return avx2::MedianOf3x3Body(rows, stride, n, out);
#endif
  baseline::MedianOf3x3Body(rows, stride, n, out);
}

bool PixelsReadOnlyTheWindows() {
#if TF_MEDIAN_HAVE_AVX2
  // True exactly when MedianOf3x3Pixels will take the AVX-512 body, the only one that is handed
  // ahead.
  return !gForceBaselineMedian && kernel_bodies::Chosen() == kernel_bodies::Body::kAvx512;
#else
  return false;
#endif
}

bool MedianOf3x3Pixels(const uint32_t* const rows[3], int32_t n, uint32_t* out, uint8_t* flags,
                       const uint32_t* ahead) {
#if TF_MEDIAN_HAVE_AVX2
  if (!gForceBaselineMedian) {
    const kernel_bodies::Body body = kernel_bodies::Chosen();
    // Only the wide body receives ahead; the AVX2 and baseline bodies work from rows, n, out and
    // flags alone.
    if (body == kernel_bodies::Body::kAvx512) return avx512::MedianOf3x3PixelsWideBody(rows, n, out, flags, ahead);
    if (body == kernel_bodies::Body::kAvx2) return avx2::MedianOf3x3PixelsBody(rows, n, out, flags);
  }
#endif
  return baseline::MedianOf3x3PixelsBody(rows, n, out, flags);
}

// kMedianColumnBytes per column followed by one uint16_t per column, e.g. 10 columns take 10 x
// kMedianColumnBytes + 20 bytes.
size_t MedianStripBytes(int32_t columns) {
  const size_t c = static_cast<size_t>(columns);
  return kMedianColumnBytes * c + 2 * c;
}

SMedianStrip ClearMedianStrip(uint8_t* bytes, int32_t columns) {
  std::fill(bytes, bytes + MedianStripBytes(columns), uint8_t{0});
  // The uint16_t array starts straight after the per-column bytes, in the same zeroed buffer,
  // which must be MedianStripBytes(columns) long.
  return SMedianStrip{bytes, reinterpret_cast<uint16_t*>(bytes + kMedianColumnBytes * static_cast<size_t>(columns)),
                      columns};
}

void CountMedianStripRow(const SMedianStrip& strip, const uint32_t* row, const int32_t* columnOf, uint32_t oneAlpha) {
  // Strip column i counts row[columnOf[i]], so columnOf needs strip.columns entries that index
  // inside row; the first template argument is false when oneAlpha is nonzero.
  for (int32_t i = 0; i < strip.columns; ++i) {
    if (oneAlpha != 0)
      baseline::CountStripPixel<false, true>(strip, i, row[columnOf[i]]);
    else
      baseline::CountStripPixel<true, true>(strip, i, row[columnOf[i]]);
  }
}

void MedianStripRow(const SMedianStrip& strip, int32_t n, int32_t r, uint32_t oneAlpha, const uint32_t* from,
                    const uint32_t* to, const int32_t* columnOf, uint32_t* out) {
#if TF_MEDIAN_HAVE_AVX2
  // Same order as the other dispatchers: AVX-512, then AVX2, else the baseline body.
  if (!gForceBaselineMedian) {
    const kernel_bodies::Body body = kernel_bodies::Chosen();
    if (body == kernel_bodies::Body::kAvx512)
      return avx512::MedianStripRowBody(strip, n, r, oneAlpha, from, to, columnOf, out);
    if (body == kernel_bodies::Body::kAvx2)
      return avx2::MedianStripRowBody(strip, n, r, oneAlpha, from, to, columnOf, out);
  }
#endif
  baseline::MedianStripRowBody(strip, n, r, oneAlpha, from, to, columnOf, out);
}

}  // namespace tf::median

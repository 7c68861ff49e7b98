// The Single convolution rows: a baseline build, an AVX2 build and an AVX-512 build of one body,
// chosen once.
#include "filters/rows/ConvolveRows.h"

#include <cmath>

#include "filters/rows/KernelBodies.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The bodies' wide vectors are passed by reference or stay inside one function.
#pragma GCC diagnostic ignored "-Wpsabi"
// The compiler's AVX-512 intrinsics start some results from an undefined vector, which it then
// takes for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace tf::convolve {

namespace baseline {
#define TF_CONV_ATTR
// Four double lanes in the baseline build, as in the AVX2 one; the AVX-512 build uses eight.
#define TF_CONV_DOUBLE_LANES 4
#include "filters/rows/ConvolveRowsBody.inl"
#undef TF_CONV_DOUBLE_LANES
#undef TF_CONV_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
// Marks that the x86 builds exist; every dispatcher below tests it before naming avx2 or avx512.
#define TF_CONV_HAVE_AVX2 1
namespace avx2 {
#define TF_CONV_ATTR __attribute__((target("avx2")))
#define TF_CONV_DOUBLE_LANES 4
#include "filters/rows/ConvolveRowsBody.inl"
#undef TF_CONV_DOUBLE_LANES
#undef TF_CONV_ATTR
}  // namespace avx2
namespace avx512 {
#define TF_CONV_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define TF_CONV_DOUBLE_LANES 8
// Defined only while the AVX-512 build of the body is included.
#define TF_CONV_WIDE 1
#include "filters/rows/ConvolveRowsBody.inl"
#undef TF_CONV_WIDE
#undef TF_CONV_DOUBLE_LANES
#undef TF_CONV_ATTR
// Supplies the avx512 *WideBody functions that the dispatchers call.
#define TF_CONV_WIDE_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#include "filters/rows/ConvolveRowsWide.inl"
#undef TF_CONV_WIDE_ATTR
}  // namespace avx512
#else
#define TF_CONV_HAVE_AVX2 0
#endif

// When true, every dispatcher falls through to the baseline bodies.
bool gForceBaselineRows = false;

namespace {
bool UseAvx2() {
#if TF_CONV_HAVE_AVX2
  // True for any chosen body except the baseline, AVX-512 included. PlainPlanes and PlainRow have
  // no AVX-512 build, so they take the AVX2 one there.
  return !gForceBaselineRows && kernel_bodies::Chosen() != kernel_bodies::Body::kBaseline;
#else
  return false;
#endif
}

bool UseAvx512() {
#if TF_CONV_HAVE_AVX2
  return !gForceBaselineRows && kernel_bodies::Chosen() == kernel_bodies::Body::kAvx512;
#else
  return false;
#endif
}

// Sums the absolute weights in 64 bits, so negating INT32_MIN cannot overflow. Weights {1, -2, 1}
// give 4.
int64_t SizeSum(const int32_t* weights, int32_t tapCount) {
  int64_t size = 0;
  for (int32_t t = 0; t < tapCount; ++t) size += weights[t] < 0 ? -int64_t{weights[t]} : int64_t{weights[t]};
  return size;
}
}  // namespace

bool AlphaFloatsExact(const int32_t* weights, int32_t tapCount, int32_t offset) {
  // 65025 is 255 x 255. A size sum of 4 gives 260100, well below 2^24; the largest sum that passes
  // is 258.
  return SizeSum(weights, tapCount) * 65025 < (int64_t{1} << 24) && offset >= -2048 && offset <= 2048;
}

bool PlainFloatsExact(const int32_t* weights, int32_t tapCount, int32_t divisor, int32_t offset) {
  // The divisor must be non-zero and below 2^24 in size.
  return SizeSum(weights, tapCount) * 255 < (int64_t{1} << 23) && divisor != 0 && divisor > -(1 << 24) &&
         divisor < (1 << 24) && offset >= -2048 && offset <= 2048;
}

void AlphaPlanes(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
#if TF_CONV_HAVE_AVX2
  // Each dispatcher tries AVX-512 first, then AVX2, then the baseline.
  if (UseAvx512()) return avx512::AlphaPlanesWideBody(pixels, n, planes, stride);
  if (UseAvx2()) return avx2::AlphaPlanesBody(pixels, n, planes, stride);
#endif
  baseline::AlphaPlanesBody(pixels, n, planes, stride);
}

void PlainPlanes(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx2()) return avx2::PlainPlanesBody(pixels, n, planes, stride);
#endif
  baseline::PlainPlanesBody(pixels, n, planes, stride);
}

void AlphaRow(const float* const* taps, const float* weights, int32_t tapCount, int32_t n, size_t stride,
              int32_t weightSum, int32_t offset, const uint32_t* centre, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx512())
    return avx512::AlphaRowWideBody(taps, weights, tapCount, n, stride, weightSum, offset, centre, out);
  if (UseAvx2()) return avx2::AlphaRowBody(taps, weights, tapCount, n, stride, weightSum, offset, centre, out);
#endif
  baseline::AlphaRowBody(taps, weights, tapCount, n, stride, weightSum, offset, centre, out);
}

void BlurMoreAlphaRow(const uint32_t* const rows[3], int32_t n, int32_t offset, const uint32_t* centre,
                      uint32_t* out, float* scratch) {
#if TF_CONV_HAVE_AVX2
  // The AVX-512 build takes no scratch buffer; the other two do.
  if (UseAvx512()) return avx512::BlurMoreAlphaRowWideBody(rows, n, offset, centre, out);
  if (UseAvx2()) return avx2::BlurMoreAlphaRowBody(rows, n, offset, centre, out, scratch);
#endif
  baseline::BlurMoreAlphaRowBody(rows, n, offset, centre, out, scratch);
}

void PlainRow(const float* const* taps, const float* weights, int32_t tapCount, int32_t n, size_t stride,
              int32_t divisor, int32_t offset, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx2()) return avx2::PlainRowBody(taps, weights, tapCount, n, stride, divisor, offset, out);
#endif
  baseline::PlainRowBody(taps, weights, tapCount, n, stride, divisor, offset, out);
}

void ScaledDoublePlanes(const uint32_t* pixels, int32_t n, double w, double* planes, size_t stride) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx512()) return avx512::ScaledDoublePlanesBody(pixels, n, w, planes, stride);
  if (UseAvx2()) return avx2::ScaledDoublePlanesBody(pixels, n, w, planes, stride);
#endif
  baseline::ScaledDoublePlanesBody(pixels, n, w, planes, stride);
}

void CrossSums(const double* above, const double* row, const uint32_t* centre, double weight, const double* below,
               size_t stride, int32_t n, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx512()) return avx512::CrossSumsBody(above, row, centre, weight, below, stride, n, out);
  if (UseAvx2()) return avx2::CrossSumsBody(above, row, centre, weight, below, stride, n, out);
#endif
  baseline::CrossSumsBody(above, row, centre, weight, below, stride, n, out);
}

bool CrossSinglesExact(double arm, double centre) {
  if (!std::isfinite(arm) || !std::isfinite(centre)) return false;
  // Both must round-trip through float unchanged, since CrossSingles takes them as floats.
  if (static_cast<double>(static_cast<float>(arm)) != arm || static_cast<double>(static_cast<float>(centre)) != centre)
    return false;
  // Both whole multiples of 2^-k with (4 |arm| + |centre|) x 255 x 2^k below 2^24: every product of
  // a channel and every partial sum is a whole multiple of 2^-k below 2^24 of them in size, so
  // exact in both forms.
  for (int32_t k = 0; k <= 24; ++k) {
    const double a = std::ldexp(arm, k), c = std::ldexp(centre, k);
    if (a == std::trunc(a) && c == std::trunc(c)) return (4 * std::fabs(a) + std::fabs(c)) * 255 < 16777216.0;
  }
  return false;
}

void CrossSingles(const uint32_t* const rows[3], float arm, float centre, int32_t n, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx512()) return avx512::CrossSinglesWideBody(rows, arm, centre, n, out);
  if (UseAvx2()) return avx2::CrossSinglesBody(rows, arm, centre, n, out);
#endif
  baseline::CrossSinglesBody(rows, arm, centre, n, out);
}

void Doubles3x3(const uint32_t* const rows[3], const double kernel[9], int32_t n, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx512()) return avx512::Doubles3x3Body(rows, kernel, n, out);
  if (UseAvx2()) return avx2::Doubles3x3Body(rows, kernel, n, out);
#endif
  baseline::Doubles3x3Body(rows, kernel, n, out);
}

}  // namespace tf::convolve

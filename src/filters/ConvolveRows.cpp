// The Single convolution rows: a baseline build and an AVX2 build of one body, chosen once.
#include "filters/ConvolveRows.h"

#include "platform/Processor.h"

namespace tf::convolve {

namespace baseline {
#define TF_CONV_ATTR
#include "filters/ConvolveRowsBody.inl"
#undef TF_CONV_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
// Set to 1 only on x86 builds; each dispatcher below tests it, so elsewhere only the baseline
// namespace is compiled and called.
#define TF_CONV_HAVE_AVX2 1
namespace avx2 {
// Every function in the included body gets the avx2 target attribute, so it may use those
// instructions while the rest of the file does not; it must run only when UseAvx2 returns true.
#define TF_CONV_ATTR __attribute__((target("avx2")))
#include "filters/ConvolveRowsBody.inl"
#undef TF_CONV_ATTR
}  // namespace avx2
#else
#define TF_CONV_HAVE_AVX2 0
#endif

// When true, every dispatcher takes the baseline build even on a processor with AVX2.
bool gForceBaselineRows = false;

namespace {
// Evaluated on each dispatch, so a change to gForceBaselineRows applies from the next call on.
bool UseAvx2() {
#if TF_CONV_HAVE_AVX2
  return ProcessorHasAvx2() && !gForceBaselineRows;
#else
  return false;
#endif
}

// Widened to 64 bits before negation, so a weight of INT32_MIN does not overflow; weights {-1, 4,
// -1} give 6.
int64_t SizeSum(const int32_t* weights, int32_t tapCount) {
  int64_t size = 0;
  for (int32_t t = 0; t < tapCount; ++t) size += weights[t] < 0 ? -int64_t{weights[t]} : int64_t{weights[t]};
  return size;
}
}  // namespace

// Holds when the absolute weight sum times 255 x 255 stays below 2^24 and the offset lies in -2048
// .. 2048; weights {-1, 4, -1} give 6 x 65025 = 390150, well under 16777216.
bool AlphaFloatsExact(const int32_t* weights, int32_t tapCount, int32_t offset) {
  return SizeSum(weights, tapCount) * 65025 < (int64_t{1} << 24) && offset >= -2048 && offset <= 2048;
}

// Bounds the absolute weight sum times 255 below 2^23, requires a non-zero divisor of magnitude
// below 2^24, and keeps the offset in -2048 .. 2048; weights {-1, 4, -1} give 6 x 255 = 1530.
bool PlainFloatsExact(const int32_t* weights, int32_t tapCount, int32_t divisor, int32_t offset) {
  return SizeSum(weights, tapCount) * 255 < (int64_t{1} << 23) && divisor != 0 && divisor > -(1 << 24) &&
         divisor < (1 << 24) && offset >= -2048 && offset <= 2048;
}

// Each dispatcher returns the avx2 body's call when UseAvx2 holds, otherwise falls through to the
// baseline body with the same arguments.
void AlphaPlanes(const uint32_t* pixels, int32_t n, float* planes, size_t stride) {
#if TF_CONV_HAVE_AVX2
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
  if (UseAvx2()) return avx2::AlphaRowBody(taps, weights, tapCount, n, stride, weightSum, offset, centre, out);
#endif
  baseline::AlphaRowBody(taps, weights, tapCount, n, stride, weightSum, offset, centre, out);
}

void BlurMoreAlphaRow(const uint32_t* const rows[3], int32_t n, int32_t offset, const uint32_t* centre,
                      uint32_t* out, float* scratch) {
#if TF_CONV_HAVE_AVX2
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
  if (UseAvx2()) return avx2::ScaledDoublePlanesBody(pixels, n, w, planes, stride);
#endif
  baseline::ScaledDoublePlanesBody(pixels, n, w, planes, stride);
}

void CrossSums(const double* above, const double* row, const uint32_t* centre, double weight, const double* below,
               size_t stride, int32_t n, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx2()) return avx2::CrossSumsBody(above, row, centre, weight, below, stride, n, out);
#endif
  baseline::CrossSumsBody(above, row, centre, weight, below, stride, n, out);
}

void Doubles3x3(const uint32_t* const rows[3], const double kernel[9], int32_t n, uint32_t* out) {
#if TF_CONV_HAVE_AVX2
  if (UseAvx2()) return avx2::Doubles3x3Body(rows, kernel, n, out);
#endif
  baseline::Doubles3x3Body(rows, kernel, n, out);
}

}  // namespace tf::convolve

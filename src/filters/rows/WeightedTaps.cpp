// The weighted-mean rows: a baseline build, an AVX2 build and a build for processors with the
// AVX-512 pair multiply-add (VNNI, on 256-bit registers) and fused multiply-add, of one body,
// chosen once.
#include "filters/rows/WeightedTaps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// TF_TAPS_SSE2 is 1 on every x86 target, so HasOpaqueMeansBody answers true there even when only
// the baseline body will run.
#define TF_TAPS_SSE2 1
#else
#define TF_TAPS_SSE2 0
#endif

// The bodies' wide vectors stay inside this file: the baseline build's helpers that return them
// are inlined into its bodies and never called from code built for another processor.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tf::taps {

namespace baseline {
#define TF_TAPS_ATTR
// TF_TAPS_WIDE picks the vector width the shared body builds for (0 baseline, 1 AVX2, 2 the pair
// multiply-add build). Each namespace gets its own copies of the *Body functions, and the
// dispatchers below call them by namespace.
#define TF_TAPS_WIDE 0
#include "filters/rows/WeightedTapsBody.inl"
#undef TF_TAPS_WIDE
#undef TF_TAPS_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
#define TF_TAPS_HAVE_AVX2 1
namespace avx2 {
// The target attribute lets these bodies use AVX2 while the rest of the file is built for the
// baseline. They may run only where UseAvx2 has confirmed the processor has AVX2.
#define TF_TAPS_ATTR __attribute__((target("avx2")))
#define TF_TAPS_WIDE 1
#include "filters/rows/WeightedTapsBody.inl"
#undef TF_TAPS_WIDE
#undef TF_TAPS_ATTR
}  // namespace avx2
namespace vnni {
// Every feature named here is also tested at run time in ProcessorHasPairMultiplyAdd. The two
// lists must name the same features, or this body could run on a processor that lacks one of them.
#define TF_TAPS_ATTR __attribute__((target("avx2,fma,avx512f,avx512vl,avx512bw,avx512vnni")))
#define TF_TAPS_WIDE 2
#include "filters/rows/WeightedTapsBody.inl"
#undef TF_TAPS_WIDE
#undef TF_TAPS_ATTR
}  // namespace vnni
#else
#define TF_TAPS_HAVE_AVX2 0
#endif

// The test switches are read on every dispatch call, so setting one takes effect on the next call
// without a restart.
bool gForceBaselineTaps = false;
bool gNoOpaqueMeans = false;
bool gForceAvx2Taps = false;

namespace {
// Only gForceBaselineTaps turns the AVX2 build off; gForceAvx2Taps affects only UseVnni.
bool UseAvx2() {
#if TF_TAPS_HAVE_AVX2
  return ProcessorHasAvx2() && !gForceBaselineTaps;
#else
  return false;
#endif
}

#if TF_TAPS_HAVE_AVX2
bool ProcessorHasPairMultiplyAdd() {
  // The function-local static runs the feature test once and caches the answer for all later
  // calls; the switches are checked outside it, so they stay live.
  static const bool have = [] {
    __builtin_cpu_init();
    // WidestRowBodiesAllowed is checked before the feature tests and can keep this build off on
    // its own.
    return WidestRowBodiesAllowed() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vnni");
  }();
  return have;
}
#endif

bool UseVnni() {
#if TF_TAPS_HAVE_AVX2
  // The pair multiply-add build is taken only when neither test switch is set; gForceAvx2Taps
  // leaves the AVX2 build in use.
  return ProcessorHasPairMultiplyAdd() && !gForceBaselineTaps && !gForceAvx2Taps;
#else
  return false;
#endif
}
}  // namespace

// This reports only what the processor has and ignores the test switches, so tests can tell which
// builds exist.
bool HasPairMultiplyAddBody() {
#if TF_TAPS_HAVE_AVX2
  return ProcessorHasPairMultiplyAdd();
#else
  return false;
#endif
}

bool HasAvx2Body() {
#if TF_TAPS_HAVE_AVX2
  return ProcessorHasAvx2();
#else
  return false;
#endif
}

// Each dispatcher tries the pair multiply-add body first, then AVX2, then the baseline, passing
// the same arguments to each.
void Premultiply(const uint32_t* pixels, int32_t n, uint32_t* planes, int32_t stride) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::PremultiplyBody(pixels, n, planes, stride);
  if (UseAvx2()) return avx2::PremultiplyBody(pixels, n, planes, stride);
#endif
  baseline::PremultiplyBody(pixels, n, planes, stride);
}

void WeightedMeans(const uint32_t* const* taps, const uint32_t* weights, int32_t tapCount, int32_t n,
                   int32_t stride, const uint32_t* counts, uint32_t fallback, uint32_t* out, uint8_t* written) {
#if TF_TAPS_HAVE_AVX2
  // WeightedMeans has no pair multiply-add body, so it goes straight to the AVX2 check; so do
  // OffsetPlanes, PairPlanes and the convolutions.
  if (UseAvx2()) return avx2::WeightedMeansBody(taps, weights, tapCount, n, stride, counts, fallback, out, written);
#endif
  baseline::WeightedMeansBody(taps, weights, tapCount, n, stride, counts, fallback, out, written);
}

void OffsetPlanes(const uint32_t* pixels, int32_t n, int32_t* planes, int32_t stride) {
#if TF_TAPS_HAVE_AVX2
  if (UseAvx2()) return avx2::OffsetPlanesBody(pixels, n, planes, stride);
#endif
  baseline::OffsetPlanesBody(pixels, n, planes, stride);
}

void PairPlanes(const int32_t* lo, const int32_t* hi, int32_t loStride, int32_t hiStride, int32_t n, uint32_t* pairs,
                int32_t stride) {
#if TF_TAPS_HAVE_AVX2
  if (UseAvx2()) return avx2::PairPlanesBody(lo, hi, loStride, hiStride, n, pairs, stride);
#endif
  baseline::PairPlanesBody(lo, hi, loStride, hiStride, n, pairs, stride);
}

void PixelPairPlanes(const uint32_t* pixels, int32_t n, uint32_t* pairs, int32_t stride) {
  // This is the row pairing with the second row one pixel to the right, so element i pairs pixels
  // i and i + 1. That is why pixels must hold n + 1 values.
  RowPairPlanes(pixels, pixels + 1, n, pairs, stride);
}

void RowPairPlanes(const uint32_t* lo, const uint32_t* hi, int32_t n, uint32_t* pairs, int32_t stride) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::PixelPairPlanesBody(lo, hi, n, pairs, stride);
  if (UseAvx2()) return avx2::PixelPairPlanesBody(lo, hi, n, pairs, stride);
#endif
  baseline::PixelPairPlanesBody(lo, hi, n, pairs, stride);
}

bool PairMeansFit(const uint32_t* weights, int32_t tapCount) {
  // The limit is 512 taps, two per pair, with at most kMaxPairs pairs.
  if (tapCount < 1 || tapCount > 2 * kMaxPairs) return false;
  // A 64-bit sum cannot wrap: 512 weights below 2^32 add to less than 2^41.
  uint64_t sum = 0;
  for (int32_t t = 0; t < tapCount; ++t) sum += weights[t];
  // For example, weights {20000, 12767} add to exactly 32767 and pass, while {20000, 12768} add to
  // 32768 and fail.
  return sum <= 32767u;
}

void PairMeans(const uint32_t* const* pairs, const uint32_t* weights, const uint32_t* alphaMasks, int32_t pairCount,
               int32_t n, int32_t stride, const float* countRecips, uint32_t fallback, uint32_t* out,
               uint8_t* written) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni())
    return vnni::PairMeansBody(pairs, weights, alphaMasks, pairCount, n, stride, countRecips, fallback, out, written);
  if (UseAvx2())
    return avx2::PairMeansBody(pairs, weights, alphaMasks, pairCount, n, stride, countRecips, fallback, out, written);
#endif
  baseline::PairMeansBody(pairs, weights, alphaMasks, pairCount, n, stride, countRecips, fallback, out, written);
}

void OpaqueMeans(const uint32_t* const* taps, const uint32_t* pairWeights, int32_t tapCount, int32_t n, float up,
                 uint32_t* out) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::OpaqueMeansBody(taps, pairWeights, tapCount, n, up, out);
  if (UseAvx2()) return avx2::OpaqueMeansBody(taps, pairWeights, tapCount, n, up, out);
#endif
  baseline::OpaqueMeansBody(taps, pairWeights, tapCount, n, up, out);
}

// This checks by brute force, for one weight total w, that the float-reciprocal quotient of
// OpaqueMeans is exact.
bool OpaqueQuotientsExact(uint32_t w) {
  if (w < 1 || w > kOpaqueWeightLimit) return false;
  const float up = RaisedReciprocal(w);
  const auto quotient = [up](uint32_t s) {
    // The sum goes int32 to float, is multiplied by up, and is truncated through int32. With s at
    // most 255 x 4096 = 1044480, below 2^24, float(s) is exact.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(s)) * up));
  };
  for (uint32_t q = 0; q <= 255; ++q)
    if (quotient(q * w) != q || (q < 255 && quotient(q * w + w - 1) != q)) return false;
  return true;
}

int32_t CommonAlpha(const uint32_t* pixels, int32_t n) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::CommonAlphaBody(pixels, n);
  if (UseAvx2()) return avx2::CommonAlphaBody(pixels, n);
#endif
  return baseline::CommonAlphaBody(pixels, n);
}

bool HasOpaqueMeansBody() { return TF_TAPS_SSE2 != 0; }

void DoubleMeans(const uint32_t* const* taps, const float* weights, int32_t tapCount, int32_t n, const uint32_t* used,
                 const uint8_t* anyWeight, uint32_t* out, uint8_t* written) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::DoubleMeansBody(taps, weights, tapCount, n, used, anyWeight, out, written);
  if (UseAvx2()) return avx2::DoubleMeansBody(taps, weights, tapCount, n, used, anyWeight, out, written);
#endif
  baseline::DoubleMeansBody(taps, weights, tapCount, n, used, anyWeight, out, written);
}

bool DoubleSumsExact(const float* weights, int32_t tapCount) {
  // smallest holds the least frexp exponent among the non-zero weights; any tells whether one has
  // been seen, so the first such weight sets smallest outright.
  int smallest = 0;
  bool any = false;
  double size = 0;
  for (int32_t t = 0; t < tapCount; ++t) {
    const float w = weights[t];
    // An infinite or NaN weight makes no sum exact, so the answer is false.
    if (!std::isfinite(w)) return false;
    // Zero weights add nothing and have no exponent, so they are skipped.
    if (w == 0) continue;
    int e = 0;
    // frexp gives w = m x 2^e with 0.5 <= |m| < 1, so the last place of w is 2^(e - 24). Every
    // weight of larger exponent is a whole multiple of the smallest weight's last place.
    std::frexp(w, &e);
    smallest = any ? std::min(smallest, e) : e;
    any = true;
    size += std::fabs(static_cast<double>(w));
  }
  // With no non-zero weight every sum is 0, which is exact.
  if (!any) return true;
  // The unit: 2^(e - 24) for the smallest exponent e (a float's 24 bits below 2^e).
  const double units = std::ldexp(size, 24 - smallest);
  // 65025 is 255 x 255, the largest alpha x colour factor a weight is multiplied by in the sums.
  return units * 65025.0 < 4503599627370496.0;  // 2^52
}

void DoubleMeansOfPlanes(const uint32_t* const* taps, const float* weights, int32_t tapCount, int32_t n,
                         int32_t stride, const uint32_t* used, const uint8_t* anyWeight, uint32_t* out,
                         uint8_t* written) {
#if TF_TAPS_HAVE_AVX2
  if (UseVnni()) return vnni::DoubleMeansOfPlanesBody(taps, weights, tapCount, n, stride, used, anyWeight, out, written);
  if (UseAvx2()) return avx2::DoubleMeansOfPlanesBody(taps, weights, tapCount, n, stride, used, anyWeight, out, written);
#endif
  baseline::DoubleMeansOfPlanesBody(taps, weights, tapCount, n, stride, used, anyWeight, out, written);
}

void ConvolveAlpha(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n, int32_t weightSum,
                   int32_t offset, const uint32_t* centre, uint32_t* out) {
#if TF_TAPS_HAVE_AVX2
  if (UseAvx2()) return avx2::ConvolveAlphaBody(taps, weights, tapCount, n, weightSum, offset, centre, out);
#endif
  baseline::ConvolveAlphaBody(taps, weights, tapCount, n, weightSum, offset, centre, out);
}

void ConvolvePlain(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n, int32_t divisor,
                   int32_t offset, uint32_t* out) {
#if TF_TAPS_HAVE_AVX2
  if (UseAvx2()) return avx2::ConvolvePlainBody(taps, weights, tapCount, n, divisor, offset, out);
#endif
  baseline::ConvolvePlainBody(taps, weights, tapCount, n, divisor, offset, out);
}

}  // namespace tf::taps

// The older Gaussian's one-alpha rows: the weights as whole-number pieces, a baseline build, an
// AVX2 build and an AVX-512 pair multiply-add build of one body, chosen once.
#include "filters/rows/OlderGaussRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "filters/rows/WeightedTaps.h"
#include "platform/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TF_OG_VECTORS 1
#else
#define TF_OG_VECTORS 0
#endif

namespace tf::older_gauss {

bool gNoOneAlphaRows = false;

#if TF_OG_VECTORS
namespace baseline {
#define TF_OG_ATTR
#define TF_OG_WIDE 0
#include "filters/rows/OlderGaussRowsBody.inl"
#undef TF_OG_WIDE
#undef TF_OG_ATTR
}  // namespace baseline
namespace avx2 {
#define TF_OG_ATTR __attribute__((target("avx2")))
#define TF_OG_WIDE 1
#include "filters/rows/OlderGaussRowsBody.inl"
#undef TF_OG_WIDE
#undef TF_OG_ATTR
}  // namespace avx2
// The compiler's AVX-512 conversions start from an undefined register that it then warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace vnni {
#define TF_OG_ATTR __attribute__((target("avx2,fma,avx512f,avx512vl,avx512bw,avx512dq,avx512vnni")))
#define TF_OG_WIDE 2
#include "filters/rows/OlderGaussRowsBody.inl"
#undef TF_OG_WIDE
#undef TF_OG_ATTR
}  // namespace vnni
#pragma GCC diagnostic pop
#endif

bool MakeOneAlphaKernel(const float* weights, int32_t tapCount, SOneAlphaKernel& kernel) {
  kernel = SOneAlphaKernel{};
  if (tapCount < 1 || tapCount % 2 == 0 || tapCount > 2 * kMaxHalf + 1) return false;
  if (!taps::DoubleSumsExact(weights, tapCount)) return false;
  const int32_t half = tapCount / 2;
  int smallest = 0;
  bool any = false;
  for (int32_t t = 0; t < tapCount; ++t) {
    const float w = weights[t];
    if (!std::isfinite(w) || w < 0 || w != weights[tapCount - 1 - t]) return false;
    if (w == 0) continue;
    int e = 0;
    std::frexp(w, &e);
    smallest = any ? std::min(smallest, e) : e;
    any = true;
  }
  if (!any) return false;
  // Each weight in units of 2^(smallest - 24): a whole number (a float's 24 bits lie above it).
  uint64_t whole[kMaxHalf + 1];
  uint64_t all = 0, sum = 0;
  for (int32_t i = 0; i <= half; ++i) {
    const double v = std::ldexp(static_cast<double>(weights[half + i]), 24 - smallest);
    if (v >= 0x1p52) return false;
    whole[i] = static_cast<uint64_t>(v);
    if (static_cast<double>(whole[i]) != v) return false;
    all |= whole[i];
    sum += i == 0 ? whole[i] : 2 * whole[i];
  }
  // Common factors of two taken out (the quotient is the same).
  int32_t shift = 0;
  while (((all >> shift) & 1u) == 0) ++shift;
  sum >>= shift;
  uint64_t largest = 0;
  for (int32_t i = 0; i <= half; ++i) {
    whole[i] >>= shift;
    largest = std::max(largest, whole[i]);
  }
  int32_t pieces = 1;
  while (pieces <= kMaxPieces && (largest >> (15 * pieces)) != 0) ++pieces;
  // D below 2^40 keeps the raised product short of the next whole number (and N below 2^48 exact).
  if (pieces > kMaxPieces || sum >= (uint64_t{1} << 40)) return false;
  kernel.half = half;
  kernel.pieces = pieces;
  kernel.weightSum = sum;
  for (int32_t j = 0; j < pieces; ++j)
    for (int32_t i = 0; i <= half; ++i) {
      const auto piece = static_cast<uint32_t>((whole[i] >> (15 * j)) & 0x7FFFu);
      kernel.pairWeights[j][i / 2] |= piece << (16 * (i % 2));
    }
  // 1 / D to double, raised by 2^-50: between (1 + 2^-51) / D and (1 + 2^-49) / D, so that N times
  // it (rounded) is at or above N / D and less than 2^-40 above it, short of the next whole number
  // (N / D lies at least 1 / D below it).
  kernel.up = (1.0 / static_cast<double>(sum)) * (1.0 + 0x1p-50);
  return true;
}

void OneAlphaMeansScalar(const uint8_t* const* taps, const SOneAlphaKernel& k, int32_t n, int32_t stride,
                         uint32_t alpha, uint32_t* out) {
  const int32_t half = k.half;
  const auto st = static_cast<size_t>(stride);
  for (int32_t x = 0; x < n; ++x) {
    uint32_t v = alpha << 24;
    for (int32_t c = 0; c < 3; ++c) {
      uint64_t s = 0;
      for (int32_t t = 0; t < 2 * half + 1; ++t) {
        const int32_t i = t < half ? half - t : t - half;
        uint64_t w = 0;
        for (int32_t j = 0; j < k.pieces; ++j)
          w |= static_cast<uint64_t>((k.pairWeights[j][i / 2] >> (16 * (i % 2))) & 0xFFFFu) << (15 * j);
        s += w * taps[t][c * st + static_cast<size_t>(x)];
      }
      v |= static_cast<uint32_t>(s / k.weightSum) << (8 * c);
    }
    out[x] = v;
  }
}

void SplitColours(const uint32_t* pixels, int32_t n, uint8_t* planes, int32_t stride) {
#if TF_OG_VECTORS
  if (!taps::gForceBaselineTaps) {
    if (!taps::gForceAvx2Taps && taps::HasPairMultiplyAddBody() && ProcessorHasAvx512())
      return vnni::SplitColoursBody(pixels, n, planes, stride);
    if (ProcessorHasAvx2()) return avx2::SplitColoursBody(pixels, n, planes, stride);
  }
  baseline::SplitColoursBody(pixels, n, planes, stride);
#else
  const auto st = static_cast<size_t>(stride);
  for (int32_t x = 0; x < n; ++x)
    for (int32_t c = 0; c < 3; ++c) planes[c * st + static_cast<size_t>(x)] = static_cast<uint8_t>(pixels[x] >> (8 * c));
#endif
}

void OneAlphaMeans(const uint8_t* const* taps, const SOneAlphaKernel& kernel, int32_t n, int32_t stride,
                   uint32_t alpha, uint32_t* out) {
#if TF_OG_VECTORS
  if (!taps::gForceBaselineTaps) {
    if (!taps::gForceAvx2Taps && taps::HasPairMultiplyAddBody() && ProcessorHasAvx512())
      return vnni::OneAlphaMeansBody(taps, kernel, n, stride, alpha, out);
    if (ProcessorHasAvx2()) return avx2::OneAlphaMeansBody(taps, kernel, n, stride, alpha, out);
  }
  baseline::OneAlphaMeansBody(taps, kernel, n, stride, alpha, out);
#else
  OneAlphaMeansScalar(taps, kernel, n, stride, alpha, out);
#endif
}

}  // namespace tf::older_gauss

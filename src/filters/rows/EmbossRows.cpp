// The emboss by rows: a baseline build, an AVX2 build and an AVX-512 build of one body, chosen
// once.
#include "filters/rows/EmbossRows.h"

#include <cstddef>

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

namespace tf::emboss {

namespace baseline {
#define TF_EMBOSS_ATTR
#define TF_EMBOSS_LANES 8
#include "filters/rows/EmbossRowsBody.inl"
#undef TF_EMBOSS_LANES
#undef TF_EMBOSS_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
#define TF_EMBOSS_HAVE_AVX2 1
namespace avx2 {
#define TF_EMBOSS_ATTR __attribute__((target("avx2")))
#define TF_EMBOSS_LANES 8
#include "filters/rows/EmbossRowsBody.inl"
#undef TF_EMBOSS_LANES
#undef TF_EMBOSS_ATTR
}  // namespace avx2
namespace avx512 {
#define TF_EMBOSS_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define TF_EMBOSS_LANES 16
#define TF_EMBOSS_WIDE 1
#include "filters/rows/EmbossRowsBody.inl"
#undef TF_EMBOSS_WIDE
#undef TF_EMBOSS_LANES
#undef TF_EMBOSS_ATTR
}  // namespace avx512
#else
#define TF_EMBOSS_HAVE_AVX2 0
#endif

bool gForceBaselineEmboss = false;

namespace {
// Whether a sample's weights keep its sums in 0 .. 255 and its values in 0 .. 255.02: every weight
// at least 0, lead + trail and top + bottom at most 1 (each product of a byte and a weight then is
// at most 255 x the weight, and the rounded sums stay within 2^-22 of their bounds).
bool InRange(const SSampleWeights& w) {
  return w.lead >= 0.0f && w.trail >= 0.0f && w.top >= 0.0f && w.bottom >= 0.0f && w.lead + w.trail <= 1.0f &&
         w.top + w.bottom <= 1.0f;
}
}  // namespace

void RowSums(const uint32_t* row, float lead, float trail, int32_t n, float* planes, size_t stride,
             const uint32_t* ahead) {
#if TF_EMBOSS_HAVE_AVX2
  if (!gForceBaselineEmboss) {
    const kernel_bodies::Body body = kernel_bodies::Chosen();
    if (body == kernel_bodies::Body::kAvx512) return avx512::EmbossRowSumsWideBody(row, lead, trail, n, planes, stride, ahead);
    if (body == kernel_bodies::Body::kAvx2) return avx2::EmbossRowSumsBody(row, lead, trail, n, planes, stride);
  }
#endif
  baseline::EmbossRowSumsBody(row, lead, trail, n, planes, stride);
}

void FromRowSums(const float* const sums[4], size_t stride, const SSampleWeights& w0, const SSampleWeights& w1,
                 float k, int32_t n, uint32_t* out) {
#if TF_EMBOSS_HAVE_AVX2
  if (!gForceBaselineEmboss) {
    const kernel_bodies::Body body = kernel_bodies::Chosen();
    if (body == kernel_bodies::Body::kAvx512) {
      if (InRange(w0) && InRange(w1))
        return avx512::EmbossFromRowSumsWideBody<true>(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
      return avx512::EmbossFromRowSumsWideBody<false>(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
    }
    if (body == kernel_bodies::Body::kAvx2)
      return avx2::EmbossFromRowSumsBody(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
  }
#endif
  baseline::EmbossFromRowSumsBody(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
}

}  // namespace tf::emboss

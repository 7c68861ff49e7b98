// The emboss by rows: a baseline build and an AVX2 build of one body, chosen once.
#include "filters/EmbossRows.h"

#include <cstddef>

#include "platform/Processor.h"

namespace tf::emboss {

namespace baseline {
#define TF_EMBOSS_ATTR
#include "filters/EmbossRowsBody.inl"
#undef TF_EMBOSS_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
// The body below is built a second time only on x86 targets; this flag tells both dispatchers
// whether that second build exists.
#define TF_EMBOSS_HAVE_AVX2 1
namespace avx2 {
// The attribute is placed on each function of the included body, so only this namespace's copies
// may use AVX2 instructions and the baseline copies stay plain.
#define TF_EMBOSS_ATTR __attribute__((target("avx2")))
#include "filters/EmbossRowsBody.inl"
#undef TF_EMBOSS_ATTR
}  // namespace avx2
#else
#define TF_EMBOSS_HAVE_AVX2 0
#endif

// When true, both dispatchers take the baseline build even on a processor that reports AVX2.
bool gForceBaselineEmboss = false;

void RowSums(const uint32_t* row, float lead, float trail, int32_t n, float* planes, size_t stride) {
#if TF_EMBOSS_HAVE_AVX2
  // The processor is asked on every call. The AVX2 build runs only when it reports AVX2 and the
  // baseline is not forced; otherwise control falls through to the baseline call.
  if (ProcessorHasAvx2() && !gForceBaselineEmboss) return avx2::EmbossRowSumsBody(row, lead, trail, n, planes, stride);
#endif
  baseline::EmbossRowSumsBody(row, lead, trail, n, planes, stride);
}

// Only the top and bottom weights of w0 and w1 reach the body; their lead and trail are not passed
// on.
void FromRowSums(const float* const sums[4], size_t stride, const SSampleWeights& w0, const SSampleWeights& w1,
                 float k, int32_t n, uint32_t* out) {
#if TF_EMBOSS_HAVE_AVX2
  if (ProcessorHasAvx2() && !gForceBaselineEmboss)
    return avx2::EmbossFromRowSumsBody(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
#endif
  baseline::EmbossFromRowSumsBody(sums, stride, w0.top, w0.bottom, w1.top, w1.bottom, k, n, out);
}

}  // namespace tf::emboss

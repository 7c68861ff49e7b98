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
#define TF_EMBOSS_HAVE_AVX2 1
namespace avx2 {
#define TF_EMBOSS_ATTR __attribute__((target("avx2")))
#include "filters/EmbossRowsBody.inl"
#undef TF_EMBOSS_ATTR
}  // namespace avx2
#else
#define TF_EMBOSS_HAVE_AVX2 0
#endif

bool gForceBaselineEmboss = false;

void EmbossRow(const uint32_t* a0, const uint32_t* b0, const SSampleWeights& w0, const uint32_t* a1,
               const uint32_t* b1, const SSampleWeights& w1, float k, int32_t n, uint32_t* out) {
#if TF_EMBOSS_HAVE_AVX2
  if (ProcessorHasAvx2() && !gForceBaselineEmboss) return avx2::EmbossRowBody(a0, b0, w0, a1, b1, w1, k, n, out);
#endif
  baseline::EmbossRowBody(a0, b0, w0, a1, b1, w1, k, n, out);
}

}  // namespace tf::emboss

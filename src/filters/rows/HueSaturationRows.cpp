// Hue/saturation by runs: a baseline build, an AVX2 build and an AVX-512 build of one body,
// chosen once.
#include "filters/rows/HueSaturationRows.h"

#include "filters/rows/KernelBodies.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The bodies' inline helpers pass 32- and 64-byte vectors by value; they never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tf::hue_saturation_rows {

namespace baseline {
#define TF_HS_ATTR
// Each inclusion of the body compiles it afresh inside the enclosing namespace under these macros,
// so baseline, avx2 and avx512 each get their own HueSaturationRunBody; the baseline build has no
// target attribute.
#define TF_HS_LANES 8
#include "filters/rows/HueSaturationRowsBody.inl"
#undef TF_HS_LANES
#undef TF_HS_ATTR
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
// Only on x86 does Run consider the two wide builds; elsewhere it always calls the baseline one.
#define TF_HS_HAVE_AVX2 1
namespace avx2 {
#define TF_HS_ATTR __attribute__((target("avx2")))
#define TF_HS_GATHER 1
#define TF_HS_LANES 8
#include "filters/rows/HueSaturationRowsBody.inl"
#undef TF_HS_LANES
#undef TF_HS_GATHER
#undef TF_HS_ATTR
}  // namespace avx2
namespace avx512 {
#define TF_HS_ATTR __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define TF_HS_GATHER512 1
#define TF_HS_LANES 16
#include "filters/rows/HueSaturationRowsBody.inl"
#undef TF_HS_LANES
#undef TF_HS_GATHER512
#undef TF_HS_ATTR
}  // namespace avx512
#else
#define TF_HS_HAVE_AVX2 0
#endif

// When true, Run calls the baseline body whatever kernel_bodies::Chosen() returns.
bool gForceBaselineHueSaturation = false;

SHueSaturationTables DescribeTables(const int32_t hues[360], const int32_t saturations[256], const int32_t* curve,
                                    const uint8_t* lights) {
  SHueSaturationTables t;
  t.hues = hues;
  t.saturations = saturations;
  t.curve = curve;
  t.lights = lights;
  // The top 16 bits of hues[0] are the candidate shift, and its low 16 bits must be zero; e.g.
  // hues[0] = 5 x 65536 gives shift 5, after which hues[355] must be 0 and hues[359] 4 x 65536,
  // and any mismatch leaves hueShift at -1.
  const int32_t shift = hues[0] >> 16;
  bool shifted = (hues[0] & 0xFFFF) == 0 && shift >= 0 && shift < 360;
  for (int32_t k = 0; k < 360 && shifted; ++k) shifted = hues[k] == ((shift + k) % 360) * 65536;
  t.hueShift = shifted ? shift : -1;
  bool plain = true;
  // Plain only when saturations is the identity in 16.16 form, e.g. saturations[3] = 196608.
  for (int32_t k = 0; k < 256 && plain; ++k) plain = saturations[k] == k * 65536;
  t.plainSaturations = plain;
  return t;
}

void Run(uint32_t* p, int32_t n, const SHueSaturationTables& tables) {
#if TF_HS_HAVE_AVX2
  if (!gForceBaselineHueSaturation) {
    // The AVX-512 build is tried first, then AVX2; kBaseline falls through to the baseline call
    // below.
    const kernel_bodies::Body body = kernel_bodies::Chosen();
    if (body == kernel_bodies::Body::kAvx512) return avx512::HueSaturationRunBody(p, n, tables);
    if (body == kernel_bodies::Body::kAvx2) return avx2::HueSaturationRunBody(p, n, tables);
  }
#endif
  baseline::HueSaturationRunBody(p, n, tables);
}

}  // namespace tf::hue_saturation_rows

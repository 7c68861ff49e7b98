/*
 * Decides once which row body the processor can run and whether the AVX-512 body may use
 * byte-table lookups; Chosen() then caps Widest() by gLimit at each call.
 */
#include "filters/rows/KernelBodies.h"

#include "platform/Processor.h"

namespace tf::kernel_bodies {

Body gLimit = Body::kAvx512;

Body Widest() {
#if defined(__x86_64__) || defined(__i386__)
  // The static lambda runs its probe once; later calls return the stored answer.
  static const Body widest = [] {
    __builtin_cpu_init();
    if (!ProcessorHasAvx2()) return Body::kBaseline;
    const bool wide = WidestRowBodiesAllowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return wide ? Body::kAvx512 : Body::kAvx2;
  }();
  return widest;
#else
  return Body::kBaseline;
#endif
}

bool ByteTables() {
#if defined(__x86_64__) || defined(__i386__)
  // The VBMI probe is cached, but Chosen() is rechecked each call because gLimit can change.
  static const bool have = Widest() == Body::kAvx512 && __builtin_cpu_supports("avx512vbmi");
  return have && Chosen() == Body::kAvx512;
#else
  return false;
#endif
}

}  // namespace tf::kernel_bodies

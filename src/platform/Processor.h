// What the processor offers beyond the baseline the program is built for.
#pragma once

namespace tf {

// Whether the processor runs AVX2 instructions (asked once; also right when first asked from a
// static initialiser). The routines built twice (baseline and AVX2) choose by it.
bool ProcessorHasAvx2();

}  // namespace tf

// What the processor offers beyond the baseline the program is built for.
#pragma once

namespace tf {

// Whether the processor runs AVX2 instructions (asked once; also right when first asked from a
// static initialiser). The routines built twice (baseline and AVX2) choose by it.
bool ProcessorHasAvx2();
// Whether the processor runs the AVX-512 forms the wide bodies use: foundation, byte/word,
// doubleword/quadword and the 256-bit lengths (asked once).
bool ProcessorHasAvx512();

}  // namespace tf

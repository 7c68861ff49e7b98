// The layer rotation's sampling is built twice on x86-64: for the baseline instruction set and
// for AVX2, chosen at run time. Both give the same bytes.
#pragma once

namespace tf {

// Tests: run the baseline build even where the processor has AVX2.
extern bool gForceBaselineRotation;

}  // namespace tf

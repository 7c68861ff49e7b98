// Which build of the filters' row bodies runs: the baseline, AVX2 or AVX-512 (with its byte and
// word instructions and the 128- and 256-bit forms). Every build gives the same bytes; the widest
// one the processor runs is chosen once.
#pragma once

namespace tf::kernel_bodies {

enum class Body { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

// The widest body the processor runs (asked once).
Body Widest();

// The widest body the routines may take (tests lower it to run each narrower body): by default
// kAvx512.
extern Body gLimit;

// The body the routines take now: the narrower of Widest() and gLimit.
inline Body Chosen() {
  const Body w = Widest();
  return static_cast<int>(gLimit) < static_cast<int>(w) ? gLimit : w;
}

// Whether the AVX-512 body may look bytes up in 128-byte tables (its VBMI instructions): the
// processor runs them and Chosen() is kAvx512.
bool ByteTables();

}  // namespace tf::kernel_bodies

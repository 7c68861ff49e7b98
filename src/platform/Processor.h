// What the processor offers beyond the baseline the program is built for.
#pragma once

namespace tf {

// Whether the processor runs AVX2 instructions (asked once; also right when first asked from a
// static initialiser). The routines built twice (baseline and AVX2) choose by it.
bool ProcessorHasAvx2();
// Whether the processor runs the AVX-512 forms the wide bodies use: foundation, byte/word,
// doubleword/quadword and the 256-bit lengths (asked once).
bool ProcessorHasAvx512();

// The widest row bodies the program may take. The environment variable TF_ROW_BODIES, read once
// when first asked (at start-up, by the static initialisers that choose a body), holds them back:
// "plain" runs the baseline builds only, "avx2" the AVX2 builds at most; unset, every body the
// processor offers. Both answers above follow it, and so does every choice of a wider body, so a
// replay's bytes can be compared across the builds on one machine.
enum class RowBodies { kPlain, kAvx2, kWidest };
RowBodies RowBodiesAllowed();
// The setting a value of TF_ROW_BODIES names (null: unset). False for a value it does not know
// (the widest then).
bool RowBodiesFromText(const char* text, RowBodies& out);
// Whether the AVX-512 bodies may run (the setting is the widest); the sites that ask the
// processor for more features than ProcessorHasAvx512 names ask this as well.
inline bool WidestRowBodiesAllowed() { return RowBodiesAllowed() == RowBodies::kWidest; }

}  // namespace tf

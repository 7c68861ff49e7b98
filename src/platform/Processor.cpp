/*
 * Reports which instruction-set row bodies may run: the processor's AVX2 and AVX-512 support, each
 * asked once and kept in a function-local static, capped by the TF_ROW_BODIES setting that
 * RowBodiesAllowed reads once through RowBodiesFromText.
 */
#include "platform/Processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tf {

bool RowBodiesFromText(const char* text, RowBodies& out) {
  // Set before any check, so unset, empty or unknown text all leave the widest; only the false
  // return tells the unknown case apart.
  out = RowBodies::kWidest;
  if (text == nullptr || *text == '\0') return true;
  if (std::strcmp(text, "plain") == 0) {
    out = RowBodies::kPlain;
    return true;
  }
  if (std::strcmp(text, "avx2") == 0) {
    out = RowBodies::kAvx2;
    return true;
  }
  return false;
}

RowBodies RowBodiesAllowed() {
  // The local static's lambda runs once, so the warning prints at most once.
  static const RowBodies allowed = [] {
    const char* text = std::getenv("TF_ROW_BODIES");
    RowBodies rows = RowBodies::kWidest;
    if (!RowBodiesFromText(text, rows))
      std::fprintf(stderr, "TF_ROW_BODIES=%s is neither plain nor avx2: every row body is used\n", text);
    else if (rows != RowBodies::kWidest)
      std::fprintf(stderr, "TF_ROW_BODIES=%s: %s\n", text,
                   rows == RowBodies::kPlain ? "the baseline row bodies only" : "no row body wider than AVX2");
    return rows;
  }();
  return allowed;
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = [] {
    // Called first because a static initialiser may ask before the runtime's own feature probe has
    // run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && RowBodiesAllowed() != RowBodies::kPlain;
  }();
  return have;
#else
  // Builds for other processors never take the AVX bodies.
  return false;
#endif
}

bool ProcessorHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           WidestRowBodiesAllowed();
  }();
  return have;
#else
  return false;
#endif
}

}  // namespace tf

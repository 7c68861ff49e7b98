// The colour channels of runs of pixels looked up in byte tables sixty-four bytes at a time (the
// AVX-512 byte permutes), alpha kept: the same bytes as MapByChannelTables' runs at full coverage
// with alpha kept.
#pragma once
#include <cstdint>

namespace tf::channel_tables {

// Whether Run may be called (the processor has the byte permutes and the wide body is chosen).
bool Available();

// Each of the n pixels at p gets B := table[4 B], G := table[4 G + 1], R := table[4 R + 2]; alpha
// stays. Only where Available().
void Run(const uint8_t table[1024], uint32_t* p, int32_t n);

// The tables of Run in its own form, made once per filter run (Run makes them itself each call).
struct STables {
  alignas(64) uint8_t bytes[3][256];
  explicit STables(const uint8_t table[1024]);
};
void Run(const STables& tables, uint32_t* p, int32_t n);

}  // namespace tf::channel_tables

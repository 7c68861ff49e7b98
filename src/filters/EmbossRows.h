// The emboss a row at a time: its two one-pixel area samples read straight from Source rows.
#pragma once
// Inside the picture every area sample of the emboss covers the same fractions of the same four
// neighbours (the offsets are fixed for a run), so a row of samples is a row of four-pixel
// weighted sums with fixed weights, worked out in the Single operations of the area scaler in
// its order (left then right pixel of a row, upper row scaled, lower row scaled and added, the
// store guard of 0.01, truncated). Pixels whose areas reach an edge keep the scaler's own path.
#include <cstdint>

namespace tf::emboss {

// One sample's place: the upper-left pixel of its 2 x 2 block is (x + dx, y + dy) for output
// pixel (x, y); lead and trail the Single weights of the left and right columns (1 and 0 when
// the area starts on a pixel edge), top and bottom those of the rows.
struct SSampleWeights {
  float lead, trail, top, bottom;
};

// out[i] for 0 <= i < n: B, G, R := clamp(trunc((s0 - s1) x k + 127.5), 0, 255) per channel,
// alpha 0, with s0 the sample of the 2 x 2 block whose rows start at a0 and b0 (a0[i], a0[i + 1],
// b0[i], b0[i + 1]), s1 likewise from a1 and b1. Each row holds n + 1 readable pixels.
void EmbossRow(const uint32_t* a0, const uint32_t* b0, const SSampleWeights& w0, const uint32_t* a1,
               const uint32_t* b1, const SSampleWeights& w1, float k, int32_t n, uint32_t* out);

// The baseline build only (for tests).
extern bool gForceBaselineEmboss;

}  // namespace tf::emboss

// The emboss a row at a time: its two one-pixel area samples read straight from Source rows.
#pragma once
// Inside the picture every area sample of the emboss covers the same fractions of the same four
// neighbours (the offsets are fixed for a run), so a row of samples is a row of four-pixel
// weighted sums with fixed weights, worked out in the Single operations of the area scaler in
// its order (left then right pixel of a row, upper row scaled, lower row scaled and added, the
// store guard of 0.01, truncated). Pixels whose areas reach an edge keep the scaler's own path.
#include <cstddef>
#include <cstdint>

namespace tf::emboss {

// One sample's place: the upper-left pixel of its 2 x 2 block is (x + dx, y + dy) for output
// pixel (x, y); lead and trail the Single weights of the left and right columns (1 and 0 when
// the area starts on a pixel edge), top and bottom those of the rows.
struct SSampleWeights {
  float lead, trail, top, bottom;
};

// Output values B, G, R := clamp(trunc((s0 - s1) x k + 127.5), 0, 255) per channel, alpha 0, s0
// and s1 the two samples, from each source row's horizontal sums made once (a row serves as the
// lower row of one output row and the upper row of the next): RowSums makes a row's sums for one
// sample's lead and trail (three planes of stride values, n + 1 readable pixels, n + 7 writable
// values a plane), FromRowSums the values from the upper and lower sums of sample 0 (sums[0],
// sums[1]) and sample 1 (sums[2], sums[3]), each holding n + 7 readable values a plane, made by
// RowSums with w0's and w1's lead and trail.
// ahead, when given: a row (n + 1 pixels) asked for from memory along the way, the one the next
// call reads.
void RowSums(const uint32_t* row, float lead, float trail, int32_t n, float* planes, size_t stride,
             const uint32_t* ahead = nullptr);
void FromRowSums(const float* const sums[4], size_t stride, const SSampleWeights& w0, const SSampleWeights& w1,
                 float k, int32_t n, uint32_t* out);

// The baseline build only (for tests).
extern bool gForceBaselineEmboss;

}  // namespace tf::emboss

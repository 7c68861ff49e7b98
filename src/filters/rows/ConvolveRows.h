// The covered convolutions of small kernels a row at a time in Single lanes, exactly.
#pragma once
// Every value here is a whole number below 2^24 in size (the callers check the kernel first:
// ConvolveFloatsExact), so Single sums and products are exact, whatever their order, and the
// quotient of two such numbers, rounded once, truncates to the exact integer quotient: a
// quotient a / b that is not whole lies at least 1/|b| from the next whole number, while its
// rounding moves it by less than |a / b| x 2^-24 < 1/|b| for |a| < 2^24.
//
// A row of planes holds, for pixels p[0 .. n-1], planes of stride values each: with alpha,
// B x A, G x A, R x A and A; plain, B, G and R. A tap points at plane 0 of a row at the first
// output's position. Each tap must hold n + 7 readable values in every plane.
#include <cstddef>
#include <cstdint>

namespace tf::convolve {

// Whether the Single rows serve a kernel: with alpha, the sum of the weights' sizes times
// 255 x 255 below 2^24; plain, that sum times 255 below 2^23 and the divisor below 2^24 in size;
// both with an offset of at most 2048 in size.
bool AlphaFloatsExact(const int32_t* weights, int32_t tapCount, int32_t offset);
bool PlainFloatsExact(const int32_t* weights, int32_t tapCount, int32_t divisor, int32_t offset);

// The planes of n pixels (with alpha: four planes, premultiplied; plain: three).
void AlphaPlanes(const uint32_t* pixels, int32_t n, float* planes, size_t stride);
void PlainPlanes(const uint32_t* pixels, int32_t n, float* planes, size_t stride);

// AlphaRow's values for the kernel 1 2 1 / 2 2 2 / 1 2 1 (weight sum 14) from three rows of
// pixels (above, the row, below), each holding the window's columns x .. x + 2 at x (n + 10
// readable pixels); centre as AlphaRow's. scratch holds kBlurMoreScratch floats.
constexpr int32_t kBlurMoreChunk = 512;
constexpr size_t kBlurMoreScratch = 8 * (kBlurMoreChunk + 16);
void BlurMoreAlphaRow(const uint32_t* const rows[3], int32_t n, int32_t offset, const uint32_t* centre,
                      uint32_t* out, float* scratch);

// ConvolveAlpha's values (taps::ConvolveAlpha) from planes: sb, sg, sr the sums of weight x
// (channel x alpha), wa the sum of weight x alpha; where wa and weightSum are not 0 each colour
// offset + trunc(s / wa) and alpha offset + trunc(wa / weightSum), held to 0 .. 255; elsewhere each
// channel of centre[x] plus the offset, held. centre holds n + 7 readable pixels.
void AlphaRow(const float* const* taps, const float* weights, int32_t tapCount, int32_t n, size_t stride,
              int32_t weightSum, int32_t offset, const uint32_t* centre, uint32_t* out);
// ConvolvePlain's values from planes: each colour offset + trunc(sum / divisor) held, alpha 0.
void PlainRow(const float* const* taps, const float* weights, int32_t tapCount, int32_t n, size_t stride,
              int32_t divisor, int32_t offset, uint32_t* out);

// The colours of the older 3 x 3 convolution in doubles
// (each of B, G, R the sum of kernel[3 j + i] x that channel of rows[j][x + i] in that order, held
// to 0 .. 255 and truncated; rows hold n + 2 readable pixels), alpha 0 (its writers keep the old
// alpha), with the taps of weight 0 left out.
void Doubles3x3(const uint32_t* const rows[3], const double kernel[9], int32_t n, uint32_t* out);

// Doubles3x3 for a cross (0 w 0 / w c w / 0 w 0) from products made once a row: planes of
// w x channel (ScaledDoublePlanes, B, G and R planes of stride values) of the rows above and
// below (at the pixel's column) and of the row (one column before it); the centre's products
// c x channel made from the row's pixels (at the pixel's column). out[x] for 0 <= x < n, the same
// values as Doubles3x3.
void ScaledDoublePlanes(const uint32_t* pixels, int32_t n, double w, double* planes, size_t stride);
void CrossSums(const double* above, const double* row, const uint32_t* centre, double weight, const double* below,
               size_t stride, int32_t n, uint32_t* out);

// CrossSums' values straight from the pixels in Single lanes, where every product and partial sum
// of the cross is exact both in doubles and in Singles (CrossSinglesExact): then the doubles' sum
// is the exact value V = arm x (the four arms' channels) + centre x the centre's channel, whatever
// its order, and so is the Singles' one. rows as Doubles3x3's (n + 2 readable pixels each).
bool CrossSinglesExact(double arm, double centre);
void CrossSingles(const uint32_t* const rows[3], float arm, float centre, int32_t n, uint32_t* out);

// The baseline build only (for tests).
extern bool gForceBaselineRows;

}  // namespace tf::convolve

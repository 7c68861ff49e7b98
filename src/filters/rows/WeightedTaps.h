// The weighted-mean rows of the separable blurs: premultiplied planes of a pixel row, and the sums
// of several such rows (or one row at several offsets) by integer weights, divided exactly.
#pragma once
// The Gaussian blur adds, for each output pixel, the taps of one line through it: colour weighted
// by kernel x alpha, alpha the plain mean of the taps that count. Its sums are integers, so the
// order of the taps does not matter and many pixels can be summed at once; the quotients are the
// exact integer ones.
//
// A row of planes holds, for pixels p[0 .. n-1], four planes of stride values each: B x A, G x A,
// R x A and A (32-bit). A tap is a pointer to plane 0 of a row at the first output's position; the
// output pixel x adds tap[x], tap[stride + x], tap[2 stride + x] and tap[3 stride + x] of every tap
// by its weight. Each tap must hold n + 7 readable values in every plane (the last pixels are
// summed eight at a time).
#include <cstdint>

namespace tf::taps {

// The premultiplied planes of n pixels (plane i at planes + i * stride).
void Premultiply(const uint32_t* pixels, int32_t n, uint32_t* planes, int32_t stride);

// Output pixel x (0 <= x < n): with sb, sg, sr the sums of weight x (colour x alpha), sw the sum
// of weight x alpha and sa the plain sum of the alphas over the taps, and c = counts[x] (never
// 0):  (sa / c) << 24 | (sr / sw) << 16 | (sg / sw) << 8 | sb / sw  when sw is not 0, else
// fallback. written[x] (when given) is 1 where sw is not 0. Every sum is an unsigned 32-bit sum.
// counts must hold n + 7 readable values.
void WeightedMeans(const uint32_t* const* taps, const uint32_t* weights, int32_t tapCount, int32_t n,
                   int32_t stride, const uint32_t* counts, uint32_t fallback, uint32_t* out, uint8_t* written);

// The same means by 16-bit multiply-adds, for taps that come in pairs. The planes of a row (or
// column) of pixels go in as offset planes: four planes of 32-bit values, B x A - 32768, G x A -
// 32768, R x A - 32768 and A. Pair planes hold two such values per element, the first tap's in
// the low 16 bits and the second's in the high ones: element i pairs pixel i of two rows (the
// vertical pass), or pixels i and i + 1 of one row (the horizontal pass).
void OffsetPlanes(const uint32_t* pixels, int32_t n, int32_t* planes, int32_t stride);

// pairs[c stride + i] := the low 16 bits of lo[c loStride + i] | hi[c hiStride + i] << 16 for
// the four planes c and 0 <= i < n; without hi the high halves are 0.
void PairPlanes(const int32_t* lo, const int32_t* hi, int32_t loStride, int32_t hiStride, int32_t n, uint32_t* pairs,
                int32_t stride);

// Pair planes of neighbouring pixels straight from the pixels: element i (0 <= i < n) pairs the
// offset values of pixels[i] and pixels[i + 1] (pixels must hold n + 1).
void PixelPairPlanes(const uint32_t* pixels, int32_t n, uint32_t* pairs, int32_t stride);

// Pair planes of two rows straight from their pixels: element i pairs the offset values of lo[i]
// and hi[i]; without hi the high halves are 0.
void RowPairPlanes(const uint32_t* lo, const uint32_t* hi, int32_t n, uint32_t* pairs, int32_t stride);

// The most pairs PairMeans adds (its plain alpha sums are two 16-bit halves of one 32-bit sum).
constexpr int32_t kMaxPairs = 256;

// Whether PairMeans serves these WeightedMeans weights: 1 to 2 kMaxPairs taps whose weights add
// to at most 32767 (so each fits a signed 16-bit value, the weight sum of alpha stays below 2^23
// and every colour sum below 2^31).
bool PairMeansFit(const uint32_t* weights, int32_t tapCount);

// WeightedMeans over pair planes: pair t (planes at pairs[t] + x for output x) adds its low
// halves by the weight in the low 16 bits of weights[t] and its high halves by the one in the high
// 16 bits (a weight of 0 for a pair's second half that is no tap), and its alphas masked by
// alphaMasks[t] (0xFFFF where the high half is no tap) to the plain alpha sum; only the last
// pair's mask may hold anything but 0xFFFFFFFF. 1 to kMaxPairs pairs whose weights pass
// PairMeansFit, counts of at most 512. The same quotients, fallback and flags as WeightedMeans,
// with countRecips[x] = RaisedReciprocal(counts[x]) in place of the counts. Each pair plane and
// countRecips must hold n + 7 readable values.
void PairMeans(const uint32_t* const* pairs, const uint32_t* weights, const uint32_t* alphaMasks, int32_t pairCount,
               int32_t n, int32_t stride, const float* countRecips, uint32_t fallback, uint32_t* out,
               uint8_t* written);

// 1 + 2^-21: the reciprocals the quotients multiply by are raised by it, so that every float
// product lands at or just above the true quotient, never below.
constexpr float kReciprocalRaise = 1.000000476837158203125f;

// The float 1 / c raised by kReciprocalRaise (c > 0).
inline float RaisedReciprocal(uint32_t c) { return 1.0f / static_cast<float>(c) * kReciprocalRaise; }

// The older Gaussian's sums, in double, each pixel's taps in the order given: for tap k with
// pixel p = taps[k][x] of alpha A and weight w = weights[k], wa = w x A is added to t, and wa x B,
// wa x G, wa x R to sb, sg, sr; A to sa. Where anyWeight[x] and sa, used[x] and t are not 0, out[x]
// := each colour trunc(s / t) held to 0 .. 255, alpha sa / used[x] held to 255, and written[x] := 1;
// elsewhere written[x] := 0 and out[x] stays. Each tap must hold n + 3 readable pixels.
void DoubleMeans(const uint32_t* const* taps, const float* weights, int32_t tapCount, int32_t n, const uint32_t* used,
                 const uint8_t* anyWeight, uint32_t* out, uint8_t* written);

// Whether the double sums of DoubleMeans over any of these taps (weights, count of them) are exact
// whatever their order: every weight a whole multiple of the smallest one's unit in the last
// place, and the sum of the weights' sizes times 255 x 255 short of 2^52 of that unit, so that
// every partial sum is a whole multiple of the unit below 2^53 of it.
bool DoubleSumsExact(const float* weights, int32_t tapCount);

// DoubleMeans over premultiplied planes (Premultiply's, n + 7 readable values in each), for
// weights for which DoubleSumsExact holds: the same sums, taken in any order (the taps of equal
// weight at both ends added first and multiplied once), and the same quotients.
void DoubleMeansOfPlanes(const uint32_t* const* taps, const float* weights, int32_t tapCount, int32_t n,
                         int32_t stride, const uint32_t* used, const uint8_t* anyWeight, uint32_t* out,
                         uint8_t* written);

// The covered convolution with alpha, eight pixels at once: for each tap t (pixel p, weight w),
// k = w x A is added to wa and k x B, k x G, k x R to sb, sg, sr (32-bit sums that wrap). Where wa
// and weightSum are not 0, out[x] := each colour offset + trunc(s / wa) and alpha offset +
// trunc(wa / weightSum) (signed), each held to 0 .. 255; elsewhere each channel of centre[x]
// plus the offset, held. Taps and centre must hold n + 7 readable pixels.
void ConvolveAlpha(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n, int32_t weightSum,
                   int32_t offset, const uint32_t* centre, uint32_t* out);

// The covered convolution of the colours: s = the sum of w x channel over the taps (wrapping);
// out[x] := each colour offset + trunc(s / divisor) (signed) held to 0 .. 255, alpha 0. divisor
// is not 0.
void ConvolvePlain(const uint32_t* const* taps, const int32_t* weights, int32_t tapCount, int32_t n, int32_t divisor,
                   int32_t offset, uint32_t* out);

// The Gaussian's sums where every tap of a pixel has one alpha A above 0 (opaque pixels the usual
// case): the colour quotient sum(w x A x c) / sum(w x A) is then sum(w x c) / W for W the sum of
// the weights, and the alpha (the plain mean of the taps') is A. Output pixel x (0 <= x < n), channel c (alpha too, which gives 255): with s the sum
// over the taps of weight x channel c of taps[t][x], trunc(float(s) x up) for up =
// RaisedReciprocal(W). For 1 <= W <= kOpaqueWeightLimit and s <= 255 W that is the exact quotient
// s / W: the product is at or above s / W and less than 255 x 1.5 x 2^-21 x s / W above it,
// closer than 1 / W to the next whole number (OpaqueQuotientsExact checks every such W). The
// weights go in pairs: tap 2 i's in the low 16 bits of pairWeights[i], tap 2 i + 1's in the high
// ones (0 when there is no such tap), each at most 32767 and all adding to W. Each tap must hold
// n + 15 readable pixels, out n + 15 writable ones.
constexpr uint32_t kOpaqueWeightLimit = 4096;
void OpaqueMeans(const uint32_t* const* taps, const uint32_t* pairWeights, int32_t tapCount, int32_t n, float up,
                 uint32_t* out);
// Whether trunc(float(s) x RaisedReciprocal(w)) is s / w for every s in 0 .. 255 w (the product
// rises with s, so the ends of each quotient's run of s tell).
bool OpaqueQuotientsExact(uint32_t w);
// The alpha every pixel of the n has, or -1 where they differ (or n is 0).
int32_t CommonAlpha(const uint32_t* pixels, int32_t n);
// Whether the opaque means are worth taking here (the processor has vectors for them).
bool HasOpaqueMeansBody();
// No opaque means (for tests): the Gaussian takes its general sums everywhere.
extern bool gNoOpaqueMeans;

// The baseline build only (for tests); the default picks the pair multiply-add build, else the
// AVX2 build, when the processor has it.
extern bool gForceBaselineTaps;
// No pair multiply-add build (for tests): the AVX2 build where the processor has it.
extern bool gForceAvx2Taps;
// Whether the processor runs the AVX2 build, and the pair multiply-add build (AVX-512 VNNI and
// fused multiply-add).
bool HasAvx2Body();
bool HasPairMultiplyAddBody();

}  // namespace tf::taps

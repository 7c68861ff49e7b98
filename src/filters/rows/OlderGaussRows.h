// The older Gaussian's rows where every tap of an output pixel has one alpha.
#pragma once
// The older Gaussian weights colour by kernel x alpha and takes the plain mean of the alphas. Where
// every tap of a pixel has the same alpha A > 0, the alpha mean is A and the alphas cancel from
// the colour quotient: each colour is sum(w x c) / sum(w) over the taps, truncated. When the float
// weights' double sums are exact in any order (taps::DoubleSumsExact), the weights are whole
// multiples of one unit, so with W the weights in that unit and D their sum the colour is the
// integer quotient floor(sum(W x c) / D): the double quotient the general sums take cannot round
// up to the next whole number, since D < 2^36 keeps every fraction at least 2^-44 short of it.
//
// Here the rows come as colour planes (the B, G and R bytes of the pixels apart), the weights in
// 15-bit pieces (at most three), each piece's sums added by 16-bit multiply-adds straight from the
// bytes (the two taps of each weight added first), and the pieces joined in double, where the
// quotient is the product with a reciprocal raised just enough that it never falls below the true
// quotient nor reaches the next whole number.
#include <cstdint>

namespace tf::older_gauss {

// The most taps either side of the centre.
constexpr int32_t kMaxHalf = 63;
// The most 15-bit pieces of a weight.
constexpr int32_t kMaxPieces = 3;
// The values read and written past n (each tap's planes and out must hold n + kSlack).
constexpr int32_t kSlack = 64;

struct SOneAlphaKernel {
  int32_t half = -1;  // taps -half .. half; -1: the weights are not served
  int32_t pieces = 0;
  // Sum i is the centre tap for i = 0, else the taps half - i and half + i added. pairWeights[j][p]
  // holds piece j of the weight of sum 2 p in its low 16 bits and of sum 2 p + 1 in its high ones (0
  // past the last sum).
  uint32_t pairWeights[kMaxPieces][(kMaxHalf + 2) / 2] = {};
  double up = 0;  // 1 / D, raised by 2^-50
  uint64_t weightSum = 0;  // D
};

// The kernel for 2 half + 1 float weights that mirror about the centre, are finite and not below 0,
// and whose sums DoubleSumsExact calls exact; false (and half = -1) for any others or for more
// than kMaxHalf a side.
bool MakeOneAlphaKernel(const float* weights, int32_t tapCount, SOneAlphaKernel& kernel);

// The colour planes of n pixels: B at planes, G at planes + stride, R at planes + 2 stride.
void SplitColours(const uint32_t* pixels, int32_t n, uint8_t* planes, int32_t stride);

// Output pixel x (0 <= x < n): alpha << 24 and each colour floor(sum over the taps t of W_t x
// that colour of taps[t] at x, divided by D), for taps[0 .. 2 half] (colour planes of stride
// bytes). This is the older Gaussian's result where every tap of the pixel has the one alpha
// (above 0).
void OneAlphaMeans(const uint8_t* const* taps, const SOneAlphaKernel& kernel, int32_t n, int32_t stride,
                   uint32_t alpha, uint32_t* out);

// The same, a pixel at a time in plain integers (for tests and processors without vectors).
void OneAlphaMeansScalar(const uint8_t* const* taps, const SOneAlphaKernel& kernel, int32_t n, int32_t stride,
                         uint32_t alpha, uint32_t* out);

// No one-alpha rows (for tests): the older Gaussian takes its general sums everywhere.
extern bool gNoOneAlphaRows;

}  // namespace tf::older_gauss

// Reading pixels at fractional positions and mapping tones through level curves: bilinear
// samplers (8-bit weights over stores and images, 4096 sub-pixel steps alpha-weighted), a 3x3
// floating kernel, modulo helpers and the level curves of the levels filter.
#pragma once
// Positions are 16.16 fixed point (65536 = one pixel) and reach only 32767 pixels: a filter that
// samples by them first tests its picture with FitsFixedPositions (filters/Convolve.h) and
// refuses a larger one. The 4096-step samplers work in unsigned 32 bits, where their sums fit.
#include <cstdint>

#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// a mod n in 0 .. n-1, also for negative a (n > 0).
int32_t PositiveMod(int32_t a, int32_t n);
bool PointWithinSize(int32_t width, int32_t height, int32_t x, int32_t y);
bool PointInStore(const CBlockVMTC& store, int32_t x, int32_t y);
bool PointInImage(const TMTC& image, int32_t x, int32_t y);
// False outside; else sums[B, G, R, A] += weight x each channel of the pixel.
bool AccumulateStorePixel(const CBlockVMTC& store, int32_t x, int32_t y, uint32_t weight, uint32_t sums[4]);
bool AccumulateImagePixel(const TMTC& image, int32_t x, int32_t y, uint32_t weight, uint32_t sums[4]);

// Bilinear with 8-bit fractions, channels averaged independently; samples outside drop out and
// the rest renormalise; transparent black when none is inside. With wrap the grid repeats.
uint32_t SampleStoreBilinear(const CBlockVMTC& store, int32_t x, int32_t y, bool wrap);
uint32_t SampleImageBilinear(const TMTC& image, int32_t x, int32_t y, bool wrap);
// The destination pixel := SampleStoreBilinear(source, x, y, wrap); false when its tile could
// not be committed.
bool ResampleStorePixelWrapped(const CBlockVMTC& source, CBlockVMTC& dest, int32_t destX, int32_t destY, int32_t x,
                               int32_t y);

void ClearKernel3x3(double kernel[9]);
// out[i] := k[i] / sum (sum 0 counts as 1).
void NormalizeKernel3x3(double out[9], const double k[9]);
// Each channel: the weighted sum in double, clamped to 0..255 and truncated.
uint32_t Convolve3x3(const double kernel[9], const uint32_t pixels[9]);

// The alpha-weighted 4096-step samplers (the integer positions must lie inside the image). All
// four neighbours transparent: 0x00FFFFFF. The plain forms pack the channels as they come, the
// Sat forms clamp them to 0..255 first.
uint32_t SampleClamped(const TMTC& image, int32_t x, int32_t y);
uint32_t SampleClampedSat(const TMTC& image, int32_t x, int32_t y);
// The mean of two samples.
uint32_t SamplePairClamped(const TMTC& image, int32_t px, int32_t py, int32_t qx, int32_t qy);
uint32_t SamplePairClampedSat(const TMTC& image, int32_t px, int32_t py, int32_t qx, int32_t qy);
// The right and lower neighbours wrap to column and row 0.
uint32_t SampleWrapped(const TMTC& image, int32_t x, int32_t y);
uint32_t SampleWrappedSat(const TMTC& image, int32_t x, int32_t y);
// Wrapping by masks: only for sides that are powers of two.
uint32_t SamplePow2Wrapped(const TMTC& image, int32_t x, int32_t y);
uint32_t SamplePow2WrappedSat(const TMTC& image, int32_t x, int32_t y);

// The samples of n points (xs[i], ys[i]) into out[i], each what the one-point form of its kind
// gives, for a row of points at a time.
enum class SampleKind : uint8_t { kClamped, kClampedSat, kWrapped, kWrappedSat, kPow2WrappedSat };
void SamplePoints(const TMTC& image, SampleKind kind, const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out);
// SampleImageBilinear(image, xs[i], ys[i], wrap on) into out[i] for a row of points.
void SampleImageBilinearWrappedPoints(const TMTC& image, const int32_t* xs, const int32_t* ys, int32_t n,
                                      uint32_t* out);
// The pixels of a store whose every tile is committed, read in place: tile (c, r) holds its 32 x 32
// pixels row by row at base + (r x tilesAcross + c) x 1024.
struct STiledPixels {
  const uint32_t* base = nullptr;
  int32_t tilesAcross = 0, width = 0, height = 0;
  uint32_t At(int32_t x, int32_t y) const {
    return base[(static_cast<size_t>(y >> 5) * static_cast<size_t>(tilesAcross) + static_cast<size_t>(x >> 5)) * 1024 +
                static_cast<size_t>((y & 31) * 32 + (x & 31))];
  }
};
// The store's pixels in place when every tile is committed and laid out so (and its pixel indexes
// fit 31 bits); false otherwise.
bool TiledPixelsOf(const CBlockVMTC& store, STiledPixels& out);
// SampleImageBilinearWrappedPoints over the tiled pixels.
void SampleTilesBilinearWrappedPoints(const STiledPixels& tiles, const int32_t* xs, const int32_t* ys, int32_t n,
                                      uint32_t* out);
// Tests set it to run the baseline forms of SamplePoints and SampleImageBilinearWrappedPoints on a
// processor with AVX2 too.
extern bool gForceBaselineSamplers;
// Tests set it to run the AVX2 form of SamplePoints on a processor with AVX-512 too (SamplePoints
// takes sixteen points at a time in AVX-512, the rest eight at a time in AVX2, then one by one).
extern bool gForceAvx2Samplers;
// The body SamplePoints takes now, by the processor and the two switches above (the tests ask it
// to see that a switch took effect).
enum class SamplerBody { kBaseline, kAvx2, kAvx512 };
SamplerBody SamplePointsBody();

// x mod n in 0 .. n.
double FloatMod(double x, double n);

// Levels: 0..255 to 16.16 and back, percent to 16.16.
int32_t LevelToFix(double level);
int32_t FixToLevel(double fix);
int32_t PercentToFix(double percent);
// The level curve of value between low and high (16.16; middle 0..131072, 65536 neutral): mode 0
// a power curve, otherwise two linear halves. 0 .. 65536.
int32_t LevelCurve(int32_t value, int32_t low, int32_t middle, int32_t high, uint8_t mode);
// clamp(a + FixMul(t, b - a), 0, 65536).
int32_t LerpFix(int32_t t, int32_t a, int32_t b);
// LerpFix(LevelCurve(...), outLow, outHigh).
int32_t LevelMap(int32_t value, int32_t low, int32_t middle, int32_t high, int32_t outLow, int32_t outHigh,
                 uint8_t mode);

}  // namespace tf

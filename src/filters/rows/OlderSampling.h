// The wrapped 8-bit bilinear samples the older twirl and wave take: SampleImageBilinear with
// wrap over a row of points, sixteen at a time by 16-bit multiply-adds where the processor has
// AVX-512 (BW), the samplers of filters/rows/Samplers.h elsewhere and for what the wide body leaves.
#pragma once
// The wide body takes a group of sixteen points whose whole parts lie within one picture size of
// the picture (-size .. 2 size - 1); a group with a point farther out, and the last points short
// of sixteen, go to the samplers of filters/rows/Samplers.h. The sums are whole numbers, taken as
// gy (gx p00 + fx p10) + fy (gx p01 + fx p11), which is the one-point form's sum of its four
// products, and divided by 255 x 255 exactly.
#include <cstdint>

#include "filters/rows/Samplers.h"
#include "raster/FlatImage.h"

namespace tf::older {

// SampleImageBilinear(image, xs[i], ys[i], wrap on) into out[i].
void WrappedBilinearPoints(const TMTC& image, const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out);
// Points to be sampled next (their first n): the pixels about every other point of group i of
// them are asked for from the memory while group i here is sampled. They change nothing sampled.
struct SAheadPoints {
  const int32_t* xs = nullptr;
  const int32_t* ys = nullptr;
  int32_t n = 0;
};

// The same over a store's tiled pixels (TiledPixelsOf). With pieceStride nonzero, point i's sample
// goes to out[(i / 32) x pieceStride + i % 32] (1024: along a row of a tiled store's tiles, from a
// tile's first column).
void WrappedBilinearPoints(const STiledPixels& tiles, const int32_t* xs, const int32_t* ys, int32_t n, uint32_t* out,
                           const SAheadPoints& ahead = {}, int32_t pieceStride = 0);

// Whether the wide body runs here; tests set the flag to run the other samplers alone.
bool HasWideBilinear();
extern bool gForceNarrowBilinear;

}  // namespace tf::older

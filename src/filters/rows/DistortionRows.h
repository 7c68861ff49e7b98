// The twirl's and the polar filter's rows sixteen or eight points at a time (AVX-512, chosen at run
// time): their source positions and the polar filter's one-pixel area averages.
#pragma once
// The positions depend on cosines, sines and arc tangents, which the wide bodies work out with
// polynomials of their own instead of the C library's. Those are within about 1e-15 of the true
// values, as are the library's, so each value is known to lie within a margin far wider than
// both errors; a position is taken from the polynomial only where every value within that margin
// rounds to the same 16.16 position (or whole step). The rest (a few in a thousand) are marked
// unsure and the caller works them out with the library, as the one-pixel forms do: the positions
// are the same numbers either way.
#include <cstddef>
#include <cstdint>

#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf::distortion_rows {

// Tests set it to take the one-pixel forms on a processor with AVX-512 too.
extern bool gForceBaseline;
// True when the processor has AVX-512 (F, BW, DQ, VL) and the baseline is not forced.
bool Wide();

// The absolute margin around the polynomials' values within which the library's lie.
constexpr double kTrigMargin = 1e-11;
// Tests widen the margins by this factor so that many positions are unsure and taken from the
// library.
extern double gMarginScale;

// Arc tangents atan2(y[i], x[i]) and sines and cosines of a[i] by the wide polynomials (for the
// tests' measure of their error; Wide() must hold). Arguments the bodies never use them for
// (atan2 with a zero, |a| beyond 1e5) give NaN.
void Atan2Wide(const double* y, const double* x, double* out, int32_t n);
void SinCosWide(const double* a, double* sines, double* cosines, int32_t n);

// The twirl: per column of Work its offset dx from the centre (16.16, as a double), (dx / rx)^2,
// (dx x ky) >> 16 and whether it lies outside the ellipse's box; per row dy, (dy / ry)^2 and
// (dy x kx) >> 16. For n columns of one row (|dy| < ry): made[i] 1 where the pixel is turned (its
// distance from the centre d = sqrt(ux2 + uy2) in 0 < d < 1), with its clamped source position;
// unsure[i] 1 where the position is not certain (made and the caller must work it out).
struct STwirlColumns {
  const double *dx, *ux2, *dxKy;
  const uint8_t* outside;
};
struct STwirlRowIn {
  double t, uy2, dy, dyKx, cx, cy, lowX, highX, lowY, highY;
};
// With base set, every fourth point's source pixel and the one below it are asked for ahead of
// their samples (base the source's first pixel, step its row step in pixels).
struct STwirlAhead {
  const uint32_t* base = nullptr;
  std::ptrdiff_t step = 0;
};
// Returns 1 if any pixel is made, plus 2 if any is unsure.
int32_t TwirlRow(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                 int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure);
// TwirlRow for n columns (a multiple of 8) together with their mirror images about the centre
// column, which lie at the same distances and so take the same turns: mirror.dxKy the images'
// (dx x ky) >> 16 in their own order, column i's image being their column n - 1 - i (its dx
// exactly -dx[i], its (dx / rx)^2 and whether it lies outside the same as column i's); their
// positions and flags at mirror.px, py, made and unsure in that order. Returns TwirlRow's bits,
// plus 4 if any image is unsure.
struct STwirlMirror {
  const double* dxKy;
  int32_t *px, *py;
  uint8_t *made, *unsure;
};
int32_t TwirlRowPair(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                     int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirror& mirror);
// TwirlRow (mirror null) or TwirlRowPair (mirror given) for the row together with its mirror row
// about the centre row, which lies at the same distances (its dy exactly -row.dy, so the same
// (dy / ry)^2) and so takes the same turns: below.dy and dyKx the mirror row's, its positions and
// flags at below.px, py, made and unsure, its images' (with a mirror) at below.imagePx and so on.
// Returns the row's bits, plus 4 if any of its images is unsure, 8 if any pixel of the mirror row,
// 16 if any of the mirror row's images.
struct STwirlMirrorRow {
  double dy, dyKx;
  int32_t *px, *py;
  uint8_t *made, *unsure;
  int32_t *imagePx, *imagePy;
  uint8_t *imageMade, *imageUnsure;
};
int32_t TwirlRowsMirrored(const STwirlColumns& columns, const STwirlRowIn& row, const STwirlAhead& ahead, int32_t n,
                          int32_t* px, int32_t* py, uint8_t* made, uint8_t* unsure, const STwirlMirror* mirror,
                          const STwirlMirrorRow& below);
// n store pixels p from values where made[i] is set, as the covered rows write them at full
// coverage: the old alpha under the new colour (keepAlpha), else the new pixel, or the old colour
// under alpha 0 where the new alpha is 0; the rest left unwritten. Whole aligned lines of new
// pixels may be written past the caches: FinishFullCoverageRuns after the last run.
void WriteMadeRunWide(uint32_t* p, const uint32_t* values, const uint8_t* made, int32_t n, bool keepAlpha);

// The polar filter's source points (16.16, clamped to +-2^30) for n columns of one row.
// Rectangular to polar: per column dx, per row dy; angle atan2(dx, dy), x FixOfDouble(angle x hw
// / pi) + centreX, y FixOfDouble(sqrt(dx^2 + dy^2) x height) + top x 65536; unsure[i] 1 where the
// caller must work the point out. Back: per column the library's sine and cosine of its angle,
// per row r; x FixOfDouble(sin x r x hw / height) + centreX, y FixOfDouble(cos x r x hh / height) +
// centreY (always sure).
struct SPolarIn {
  double hw, hh, height, centreX, centreY, top;
};
void PolarRowToPolar(const SPolarIn& in, const double* dx, double dy, int32_t n, int32_t* px, int32_t* py,
                     uint8_t* unsure);
void PolarRowBack(const SPolarIn& in, const double* sines, const double* cosines, double r, int32_t n, int32_t* px,
                  int32_t* py);

// The wave's source positions of n columns from store column x0 in row y: x x 65536 + colDx[i] +
// rowDx mod modX, y x 65536 + colDy[i] + rowDy mod modY (in 64 bits), where the sum lies in 0 ..
// 4 x the modulus; elsewhere far[i] 1 and the caller takes the modulus.
void WaveRow(const int32_t* colDx, const int32_t* colDy, int32_t rowDx, int32_t rowDy, int32_t x0, int32_t y,
             int64_t modX, int64_t modY, int32_t n, int32_t* xs, int32_t* ys, uint8_t* far);

// The average of the one-pixel area about each point (px[i], py[i]) cut by clip (16.16), over
// source (CScaleImage's sums: each area spans at most two columns and two rows): out[i], or
// unsure[i] 1 where the caller must average it itself (the source's rows not evenly spaced, an
// area the cut leaves wider than a pixel). The fade by the part of the area left is the identity
// on an average faded toward itself, so none is applied.
void AverageUnitAreas(const TMTC& source, const TRect& clip, const int32_t* px, const int32_t* py, int32_t n,
                      uint32_t* out, uint8_t* unsure);

}  // namespace tf::distortion_rows

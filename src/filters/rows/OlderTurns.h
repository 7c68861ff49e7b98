// The older twirl's source points, eight pixels a step where the processor has AVX-512, with the
// cosines and sines worked out in the registers rather than by the library, and the library's
// own where they could make a difference.
#pragma once
// A pixel's turn takes the cosine c and sine s of its angle and keeps only the Singles
// rx = c vx - s vy and ry = s vx + c vy (each product and the sum in doubles, then to a Single).
// Every (c, s) within a box around our values gives sums (in doubles) within a reach of ours that
// follows from the box (2^-38 (|vx| + |vy|) holds it, with room for the roundings), and the
// rounding to a Single is monotone, so when both ends of that reach round to one Single, every such
// (c, s) gives that Single. The box is 2^-40 either way: our cosines and sines lie within 2^-52 of
// the true values (the tests measure it against the library over the angles' range), and the
// library's within one unit in the last place, far inside it. Where the ends differ (a sum lands
// next to a Single's rounding boundary, rare), or the angle is beyond 2^19, the pixel takes
// std::cos and std::sin as the one-pixel form does.
#include <cstddef>
#include <cstdint>

namespace tf::older {

// The source points (16.16) of n pixels of a row: pixel j of length lengths[j] (a Single) and
// column offset vx[j], in the row of offset vy, turns by the angle turns6 x (1 - length / D)
// (turns6 being the turns times 6.28318); its point is trunc((cx + rx) 65536), trunc((cy + ry)
// 65536). Returns how many points from the first were made: fewer than n when a point leaves
// int32. Only where HasWideTurns() (the caller's own form elsewhere).
size_t WideTwirlPoints(const float* lengths, const float* vx, float vy, double turns6, double D, int32_t cx,
                       int32_t cy, size_t n, int32_t* xs, int32_t* ys);

// The cosines and sines WideTwirlPoints works out for these lengths (NaN cosines for angles
// beyond its limit), to be given to WideTwirlPointsFrom: pixels of equal length (the two sides of
// a row about its centre) share them.
void WideCosSin(const float* lengths, size_t n, double turns6, double D, double* cosines, double* sines);
// WideTwirlPoints with each pixel's values from WideCosSin of its length.
size_t WideTwirlPointsFrom(const double* cosines, const double* sines, const float* lengths, const float* vx, float vy,
                           double turns6, double D, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys);

// WideTwirlPointsFrom with pixel i's length, cosine and sine those at |i - centre| (the columns
// either side of the centre column at one distance have one length): lengths, cosines and sines
// hold max(centre + 1, n - centre) of them.
size_t WideTwirlPointsAbout(const double* cosines, const double* sines, const float* lengths, size_t centre,
                            const float* vx, float vy, double turns6, double D, int32_t cx, int32_t cy, size_t n,
                            int32_t* xs, int32_t* ys);

// The turned offsets (rx, ry above, Singles) of columns from .. from + n - 1 of a row, each
// pixel's length, cosine and sine those at its distance from the centre column (as
// WideTwirlPointsAbout takes them): rx[j] and ry[j] for column j. The points are
// TwirlOffsetPoints of them. These three only where HasWideTurns(), as the others above.
void WideTwirlOffsetsAbout(const double* cosines, const double* sines, const float* lengths, size_t centre,
                           const float* vx, float vy, double turns6, double D, size_t from, size_t n, float* rx,
                           float* ry);
// The points trunc((cx + rx[j]) 65536), trunc((cy + ry[j]) 65536) of n offsets; the caller makes
// sure they lie within int32.
void TwirlOffsetPoints(const float* rx, const float* ry, int32_t cx, int32_t cy, size_t n, int32_t* xs, int32_t* ys);
// The points of columns from .. from + n - 1 of a row's mirror image about the centre (the row of
// offset -vy): column m turns by the negated offset of the row's column twiceCentre - m (one length,
// so one cosine and sine, and every product and rounding of the turn odd in vx and vy together)
// where that lies in the row (rowRx, rowRy of width columns), else by its own offset (ownRx[m],
// ownRy[m]); within int32 as above.
void MirrorTwirlPoints(const float* rowRx, const float* rowRy, size_t width, size_t twiceCentre, const float* ownRx,
                       const float* ownRy, size_t from, size_t n, int32_t cx, int32_t cy, int32_t* xs, int32_t* ys);

// A row's lengths and gate (only where HasWideTurns()): out[i] := sqrt(vx2[i] + vy2) to a Single,
// pass[i] := 1 where out[i] < D and (without far) or far[i] is 0, else 0.
void WideLengths(const double* vx2, double vy2, double D, const uint8_t* far, size_t n, float* out, uint8_t* pass);

// The cosines and sines of the wide body's angles (for the tests' measure of them): n values.
void WideSinCos(const double* angles, size_t n, double* cosines, double* sines);

// Whether the wide body runs here (and the tests' flag has not turned it off).
bool HasWideTurns();
extern bool gForceNarrowTurns;

}  // namespace tf::older

// The median of radius 1 a row at a time: each channel's 3 x 3 window sorted by a network across
// many pixels at once.
#pragma once
// The value of a pixel is the median filter's: alpha the median of the nine alphas; B, G and R
// the medians of the window's pixels with alpha (none: 0), where an even count c takes the lower
// middle value L = v[c/2 - 1] when L + H <= 255 and else the upper one H = v[c/2] (the order in
// which the two-ended histogram walk meets them).
#include <cstdint>

namespace tf::median {

// Planes of one source row: B, G, R and A bytes of n pixels, plane i at planes + i * stride.
void SplitPlanes(const uint32_t* pixels, int32_t n, uint8_t* planes, int32_t stride);

// out[x] for 0 <= x < n from three rows of planes (above, the row, below), each holding the
// window's columns x .. x + 2 at x (n + 2 + 31 readable bytes per plane).
void MedianOf3x3(const uint8_t* const rows[3], int32_t stride, int32_t n, uint32_t* out);

// The same values where every alpha of the window is above 0, from three rows of whole pixels
// (above, the row, below), each holding the window's columns x .. x + 2 at x (n + 2 + 8 readable
// pixels): each channel the plain median of its nine bytes. flags[x] := 1 where some alpha of the
// window is 0 (out[x] is then not the median filter's value), else 0; true when any flag is 1.
// ahead, when given: a row (n + 2 pixels) asked for from memory as the windows move along, the
// row the next call will read first.
bool MedianOf3x3Pixels(const uint32_t* const rows[3], int32_t n, uint32_t* out, uint8_t* flags,
                       const uint32_t* ahead = nullptr);

// Whether MedianOf3x3Pixels now reads no more than the window's n + 2 pixels of each row (the
// AVX-512 body), so that rows may be read where they lie.
bool PixelsReadOnlyTheWindows();

// The baseline build only (for tests).
extern bool gForceBaselineMedian;

}  // namespace tf::median

// The median of radius 1 a row at a time: each channel's 3 x 3 window sorted by a network across
// many pixels at once.
#pragma once
// The value of a pixel is the median filter's: alpha the median of the nine alphas; B, G and R
// the medians of the window's pixels with alpha (none: 0), where an even count c takes the lower
// middle value L = v[c/2 - 1] when L + H <= 255 and else the upper one H = v[c/2] (the order in
// which the two-ended histogram walk meets them).
#include <cstddef>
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

// ---- Wider radii (2 .. kMaxStripRadius) by column histograms over a strip of columns.
//
// A strip holds, for each of its columns, the counts of the values of each channel over the
// window's rows: B, G and R (channels 0 .. 2) of every pixel when every pixel the windows read has
// one alpha above 0, else alpha (channel 3) over every pixel and B, G, R over the pixels whose
// alpha is not 0, with the count of pixels of alpha 0 in zeros. A column's counts are 8-bit and a
// window's 16-bit: a window of (2r + 1)^2 pixels fits for r up to kMaxStripRadius.
constexpr int32_t kMaxStripRadius = 127;

// Column i's counts lie at counts + i kMedianColumnBytes, as counts of values at or below: channel
// c's count of values 16 k .. v (16 k <= v < 16 k + 16) at c 256 + v, then from 1024 on its count
// of values up to 16 k + 15 at 1024 + c 16 + k.
constexpr size_t kMedianColumnBytes = 4 * 256 + 4 * 16;

struct SMedianStrip {
  uint8_t* counts;
  uint16_t* zeros;  // [columns]
  int32_t columns;
};

// The bytes a strip of `columns` columns needs (counts and zeros).
size_t MedianStripBytes(int32_t columns);
// A strip over bytes (MedianStripBytes of them, aligned as uint16_t), every count 0.
SMedianStrip ClearMedianStrip(uint8_t* bytes, int32_t columns);

// Adds the pixels row[columnOf[i]] of the strip's columns i to their counts; oneAlpha as for
// MedianStripRow.
void CountMedianStripRow(const SMedianStrip& strip, const uint32_t* row, const int32_t* columnOf, uint32_t oneAlpha);

// out[x] for 0 <= x < n (n + 2r <= columns): the median filter's value of the window of columns
// x .. x + 2r. When from is given, each column i is first moved down a row (its pixel
// from[columnOf[i]] taken off, to[columnOf[i]] counted), as the windows come to it; else the
// counts are those of the windows' rows already. oneAlpha: 0 when the strip counts alpha
// (channel 3) and the colours of the pixels with alpha only, else the alpha of every pixel the
// windows read (the strip counts the colours of every pixel).
void MedianStripRow(const SMedianStrip& strip, int32_t n, int32_t r, uint32_t oneAlpha, const uint32_t* from,
                    const uint32_t* to, const int32_t* columnOf, uint32_t* out);

// The baseline build only (for tests).
extern bool gForceBaselineMedian;

}  // namespace tf::median

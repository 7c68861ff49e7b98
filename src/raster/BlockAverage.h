// Box averages of the tiled stores (DrawScaledTo, ScaleTo) for 8- and 32-bit pixels.
#pragma once
// Box averages of tiled stores: the scaled output of both stores (DrawScaledTo, ScaleTo) with
// the pixel type as a template argument. Pixel is uint8_t for 8-bit stores and uint32_t
// (B, G, R, A averaged channel by channel) for 32-bit ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "raster/BlockImage.h"
#include "raster/BlockTileWrite.h"
#include "raster/FlatImage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tf {

// Sums of the samples of one box.
template <class Pixel>
struct SBoxSums;

template <>
struct SBoxSums<uint8_t> {
  int64_t sum = 0;
  void Add(uint8_t value, int64_t count) { sum += count * value; }
  // Truncated.
  uint8_t Average(int64_t count) const { return static_cast<uint8_t>(sum / count); }
};

template <>
struct SBoxSums<uint32_t> {
  int64_t b = 0, g = 0, r = 0, a = 0;
  void Add(uint32_t p, int64_t count) {
    b += count * (p & 0xFFu);
    g += count * ((p >> 8) & 0xFFu);
    r += count * ((p >> 16) & 0xFFu);
    a += count * (p >> 24);
  }
  // Adds other's sums times times: the same samples taken that many times over.
  void AddScaled(const SBoxSums& other, int64_t times) {
    b += times * other.b;
    g += times * other.g;
    r += times * other.r;
    a += times * other.a;
  }
  // Each channel truncated.
  uint32_t Average(int64_t count) const {
    return static_cast<uint32_t>(b / count) | static_cast<uint32_t>(g / count) << 8 |
           static_cast<uint32_t>(r / count) << 16 | static_cast<uint32_t>(a / count) << 24;
  }
};

// Adds the first cols & ~7 pixels of rows x cols pixels from p (step pixels from one row to the
// next) channel by channel, eight at a time; false, nothing added, where the processor has no
// AVX2 or for rows of more than 2048 pixels.
bool AddPixelsToSumsAvx2(const uint32_t* p, int32_t rows, int32_t cols, int32_t step, SBoxSums<uint32_t>& sums);

// Adds rows x cols pixels from p (step pixels from one row to the next) channel by channel.
inline void AddPixelsToSums(const uint32_t* p, int32_t rows, int32_t cols, int32_t step, SBoxSums<uint32_t>& sums) {
  if (cols >= 8 && AddPixelsToSumsAvx2(p, rows, cols, step, sums)) {
    const int32_t done = cols & ~7;
    if (done == cols) return;
    p += done;
    cols -= done;
  }
  int32_t vectorCols = 0;
#if defined(__SSE2__)
  // Four pixels at a time: a row's channels in 16-bit lanes (two pixels a lane pair, at most
  // 2 x 255 a step, so up to 128 steps), each row's sums then added in 32-bit lanes. The same
  // integers as pixel by pixel.
  if (cols >= 4 && cols <= 512) {
    vectorCols = cols & ~3;
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;  // B, G, R, A
    // The 32-bit lanes into the sums, and cleared.
    const auto flush = [&] {
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
      sums.b += lanes[0];
      sums.g += lanes[1];
      sums.r += lanes[2];
      sums.a += lanes[3];
      total = zero;
    };
    const uint32_t* row = p;
    for (int32_t j = 0; j < rows; ++j, row += step) {
      __m128i sum16 = zero;
      for (int32_t i = 0; i < vectorCols; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        sum16 = _mm_add_epi16(sum16, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
      }
      total = _mm_add_epi32(total, _mm_add_epi32(_mm_unpacklo_epi16(sum16, zero), _mm_unpackhi_epi16(sum16, zero)));
      // A 32-bit lane holds at most 255 x 512 a row: flushed before it could pass 2^31.
      if ((j & 1023) == 1023) flush();
    }
    flush();
  }
#endif
  if (vectorCols == cols) return;
  for (int32_t j = 0; j < rows; ++j, p += step)
    for (int32_t i = vectorCols; i < cols; ++i) sums.Add(p[i], 1);
}

// Adds the pixels of the box (x .. xEnd - 1) x (y .. yEnd - 1) of the store, all inside the
// picture, a tile at a time: a committed tile pixel by pixel, an uncommitted one as its fill
// times the pixels covered. The sums are integers, so the order of the additions is free.
template <class Pixel>
void AddBoxToSums(const CBlockImage& store, int64_t x, int64_t xEnd, int64_t y, int64_t yEnd,
                  SBoxSums<Pixel>& sums) {
  const int32_t tileSide = store.TileWidth();
  const int32_t mask = store.TileMask();
  const int32_t shift = store.TileShift();
  STileInfo scratch;
  for (int64_t ty = y; ty < yEnd;) {
    const int32_t py = static_cast<int32_t>(ty);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(tileSide - (py & mask), yEnd - ty));
    for (int64_t tx = x; tx < xEnd;) {
      const int32_t px = static_cast<int32_t>(tx);
      const int32_t cols = static_cast<int32_t>(std::min<int64_t>(tileSide - (px & mask), xEnd - tx));
      // Peeked, not looked up: a reader never writes the table.
      const STileInfo* t = &store.TileRecord((px >> shift) + (py >> shift) * store.TilesAcross(), scratch);
      if (t->committed) {
        const Pixel* p = reinterpret_cast<const Pixel*>(t->block) + (py & mask) * tileSide + (px & mask);
        if constexpr (std::is_same_v<Pixel, uint32_t>) {
          AddPixelsToSums(p, rows, cols, tileSide, sums);
        } else {
          for (int32_t j = 0; j < rows; ++j, p += tileSide)
            for (int32_t i = 0; i < cols; ++i) sums.Add(p[i], 1);
        }
      } else {
        sums.Add(static_cast<Pixel>(t->fill), int64_t{rows} * cols);
      }
      tx += cols;
    }
    ty += rows;
  }
}

// Adds the pixels (x .. end - 1, row) of the store, all inside the picture.
template <class Pixel>
void AddRowToBox(const CBlockImage& store, int64_t x, int64_t end, int32_t row, SBoxSums<Pixel>& sums) {
  AddBoxToSums(store, x, end, row, int64_t{row} + 1, sums);
}

// Box-average reduction into a flat 32-bit image: the source area maps onto the whole image,
// the destination rectangle (clipped to the image) only limits the pixels computed; steps in
// 1/1024 pixel. For each pixel, average(ox, oy, bw, bh) answers the average of the
// (bw + 1) x (bh + 1) samples from (ox, oy). False when nothing is drawn (invalid image, empty
// rectangle after clipping, empty source size).
template <class Average>
bool DrawBoxAverageTo(TMTC& image, int32_t destLeft, int32_t destTop, int32_t destWidth, int32_t destHeight,
                      int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                      Average&& average) {
  if (!image.IsValid() || sourceWidth <= 0 || sourceHeight <= 0) return false;
  TRect bounds;
  RectToBounds(SRectWH{destLeft, destTop, destWidth, destHeight}, bounds);
  if (!image.ClipBounds(bounds)) return false;
  const int64_t imageWidth = image.Width();
  const int64_t imageHeight = image.Height();
  const int64_t xStep = int64_t{sourceWidth} * 1024 / imageWidth;
  const int64_t yStep = int64_t{sourceHeight} * 1024 / imageHeight;
  const int64_t bw = sourceWidth / imageWidth;
  const int64_t bh = sourceHeight / imageHeight;
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    const int64_t oy = sourceY + ((yStep * y) >> 10);
    uint32_t* out = image.Pixel(0, y);
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
      const int64_t ox = sourceX + ((xStep * x) >> 10);
      out[x] = average(ox, oy, bw, bh);
    }
  }
  return true;
}

// Resamples a width x height picture into the whole of dest: each pixel the average of 16
// samples at quarter steps, sample(x, y) reading the picture. Written with WriteTilesAtomic
// (false, dest unchanged, when a tile cannot be committed).
template <class Pixel, class Sample>
bool ResampleInto(CBlockImage& dest, int64_t width, int64_t height, Sample&& sample) {
  const int64_t dw = dest.Width();
  const int64_t dh = dest.Height();
  const int64_t xStep = width * 1024 / dw;
  const int64_t yStep = height * 1024 / dh;
  const int64_t qx = (width * 1024 / 4) / dw;
  const int64_t qy = (height * 1024 / 4) / dh;
  auto produce = [&](const SRectWH& piece, Pixel* out, int32_t stride) {
    for (int32_t j = 0; j < piece.height; ++j) {
      const int64_t y = piece.top + j;
      for (int32_t i = 0; i < piece.width; ++i) {
        const int64_t x = piece.left + i;
        SBoxSums<Pixel> sums;
        for (int32_t si = 0; si < 4; ++si) {
          const int32_t sy = static_cast<int32_t>((yStep * y + qy * si) >> 10);
          for (int32_t sj = 0; sj < 4; ++sj)
            sums.Add(sample(static_cast<int32_t>((xStep * x + qx * sj) >> 10), sy), 1);
        }
        out[static_cast<std::ptrdiff_t>(j) * stride + i] = sums.Average(16);
      }
    }
  };
  return WriteTilesAtomic<Pixel>(dest, SRectWH{0, 0, dest.Width(), dest.Height()}, produce);
}

}  // namespace tf

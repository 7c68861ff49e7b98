// Colour halftone, mosaic, emboss and tiles.
#include "filters/Patterns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "filters/Convolve.h"
#include "filters/rows/EmbossRows.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterBlocks.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/FilterTileRuns.h"
#include "platform/ByteOrder.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

// The overlap of two rectangles. Disjoint rectangles give right <= left or bottom <= top, which
// Empty catches.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// One dot of channel c at (px, py) into target (pixel (x, y) at target(x, y)).
template <class Target>
void HalftoneDot(const FilterContext& ctx, int32_t c, double px, double py, int64_t d, const int64_t* table,
                 Target&& target) {
  const double fd = static_cast<double>(d);
  // The dot's cell reaches d pixels each way from (px, py), widened outwards: px = 10.5 with d = 3
  // gives columns 7 .. 13, with the right edge at 14 exclusive.
  const double l = std::trunc(px - fd), t = std::trunc(py - fd), r = std::ceil(px + fd), b = std::ceil(py + fd);
  // Cells far outside any store are empty; keep the conversions in range.
  const double lim = 1e9;
  // The negated test also rejects NaN corners, since every comparison with NaN is false.
  if (!(l < lim && t < lim && r > -lim && b > -lim)) return;
  TRect cell{static_cast<int32_t>(std::max(l, -lim)), static_cast<int32_t>(std::max(t, -lim)),
             static_cast<int32_t>(std::min(r, lim)), static_cast<int32_t>(std::min(b, lim))};
  cell = Intersect(cell, ctx.Bounds);
  if (Empty(cell)) return;
  uint32_t average = 0;
  // The ink comes from the source average over the cell clipped to Bounds, not to Work, so a dot
  // cut by the work edge keeps its full-cell value.
  AverageRectColour(average, *ctx.Source, cell);
  const int32_t ink = 255 - static_cast<int32_t>((average >> (8 * c)) & 0xFFu);
  // v = d x ink: with d = 4 and a channel average of 55, ink is 200 and v is 800.
  const int64_t v = table[ink];
  cell = Intersect(cell, ctx.Work);
  if (Empty(cell)) return;
  for (int32_t y = cell.top; y < cell.bottom; ++y)
    for (int32_t x = cell.left; x < cell.right; ++x) {
      // Each pixel's distance from the dot centre, less half a pixel per axis, times 255, is taken
      // from v. The rest, clamped to 0 .. 255, is subtracted from channel c. With v = 800, a pixel
      // 2 columns off in the same row gives ex 1.5, ey -0.5, tt 403 and u 255, so that channel
      // goes to 0.
      const double ex = std::abs(x - px) - 0.5, ey = std::abs(y - py) - 0.5;
      const int64_t tt = RoundSingle(static_cast<float>(std::sqrt(ex * ex + ey * ey) * 255.0));
      const int64_t u = std::clamp<int64_t>(v - tt, 0, 255);
      uint32_t* p = target(x, y);
      // A null pointer from the target is skipped rather than failing the filter.
      if (p == nullptr) continue;
      const int64_t byte = (*p >> (8 * c)) & 0xFFu;
      const uint32_t nb = static_cast<uint32_t>(std::max<int64_t>(byte - u, 0));
      *p = (*p & ~(0xFFu << (8 * c))) | nb << (8 * c);
    }
}

}  // namespace

bool ColorHalftoneFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  // Word 0 is the dot spacing d in pixels; the table maps ink 0 .. 255 to d x ink.
  const int32_t d = BlockWord(block, 0);
  if (d < 1) return false;  // the segment count would be infinite
  const CBlockVMTC& store = *context.Store;
  const int32_t W = store.Width(), H = store.Height();
  const TRect& bounds = context.Bounds;
  const double bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
  const double cx = bounds.left + bw / 2, cy = bounds.top + bh / 2;
  int64_t table[256];
  for (int32_t i = 0; i < 256; ++i) table[i] = int64_t{d} * i;
  // Enough spiral segments to reach past the corners of the bounds: a 300 x 400 bounds with d = 4
  // gives ceil(500 x 1.414 / 4) + 1 = 178.
  const int64_t segments = static_cast<int64_t>(std::ceil(std::sqrt(bw * bw + bh * bh) * std::numbers::sqrt2 / d)) + 1;
  // The intermediate image: opaque white; without memory the dots go straight into the store.
  std::unique_ptr<TMTC> inter = std::make_unique<TMTC>(W, H);
  // Without an intermediate image, the dots are drawn on the store itself, which is first made
  // white over Work with its alpha kept.
  const bool direct = !inter->IsValid();
  const TRect& work = context.Work;
  if (direct) {
    for (int32_t y = work.top; y < work.bottom; ++y)
      for (int32_t x = work.left; x < work.right; ++x) {
        uint32_t* p = context.Store->WritePtr(x, y);
        if (p == nullptr) return NoteCommitRefused(context), false;
        BlendColor(p, 0xFFFFFFFFu, 255);
      }
  } else {
    inter->FillAll(0xFFFFFFFFu);
  }
  // Channel c is byte c of a pixel, so words 3, 2 and 1 give the screen angles for bytes 0, 1 and
  // 2.
  const int32_t angles[3] = {BlockWord(block, 3), BlockWord(block, 2), BlockWord(block, 1)};  // blue, green, red
  for (int32_t c = 0; c < 3; ++c) {
    // A negative remainder is lifted by 90 only, so -30 becomes 60.
    float angle = static_cast<float>(angles[c] % 360);
    if (angle < 0) angle += 90;
    double sx[4], sy[4];
    for (int32_t k = 0; k < 4; ++k) {
      // Four directions 90 degrees apart, each step d x sqrt(2) long.
      const double a = Radians(90.0 * k + angle);
      sx[k] = std::cos(a) * d * 2 / std::numbers::sqrt2;
      sy[k] = std::sin(a) * d * 2 / std::numbers::sqrt2;
    }
    // A square spiral from the centre of the bounds. Segment s moves in direction s mod 4 and
    // places s / 2 + 1 dots, so the runs go 1, 1, 2, 2, 3, 3 and so on, with each dot drawn before
    // its step.
    double px = cx, py = cy;
    for (int64_t s = 0; s <= segments; ++s) {
      const int32_t k = static_cast<int32_t>(s % 4);
      for (int64_t n = 0; n <= (s >> 1); ++n) {
        if (direct)
          HalftoneDot(context, c, px, py, d, table,
                      [&](int32_t x, int32_t y) { return context.Store->WritePtr(x, y); });
        else
          HalftoneDot(context, c, px, py, d, table, [&](int32_t x, int32_t y) { return inter->Pixel(x, y); });
        px += sx[k];
        py += sy[k];
      }
    }
  }
  // Write-back by the coverage; alpha never changes.
  for (int32_t y = work.top; y < work.bottom; ++y)
    for (int32_t x = work.left; x < work.right; ++x) {
      const int32_t cov = CoverageAt(context, x, y);
      if (direct) {
        // In direct mode the store already holds the halftone. The source is blended back at 255 -
        // cov, so full coverage keeps the halftone and zero coverage restores the source.
        if (cov >= 255) continue;
        uint32_t* p = context.Store->WritePtr(x, y);
        if (p == nullptr) return NoteCommitRefused(context), false;
        BlendColor(p, context.Source->GetPixel(x, y), 255 - cov);
        continue;
      }
      // With an intermediate image, only covered pixels take its value, with weight cov.
      if (cov <= 0) continue;
      if (!WriteCovered(context, x, y, inter->GetPixel(x, y), cov, true)) return false;
    }
  return true;
}

bool MosaicFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  // Word 0 is the cell size s; a nonzero word 1 or the context's KeepAlpha keeps alpha.
  const int32_t s = BlockWord(block, 0);
  if (s < 1) return false;  // a cell size of 0 would divide by zero
  const bool keepAlpha = BlockWord(block, 1) != 0 || context.KeepAlpha != 0;
  const TRect& b = context.Bounds;
  // Cells sit on a grid from the origin, not from Bounds: with s = 8 and Bounds.left = 10, the
  // first cell column spans 8 .. 16. The products s x g and s x e are computed in int64_t.
  for (int64_t e = b.top / s; e <= (b.bottom - 1) / s; ++e)
    for (int64_t g = b.left / s; g <= (b.right - 1) / s; ++g) {
      // Only the right and bottom of a cell are cut to Bounds. Its left and top stay on the grid,
      // so the average can include source pixels just outside Bounds.
      const TRect span{static_cast<int32_t>(s * g), static_cast<int32_t>(s * e),
                       static_cast<int32_t>(std::min<int64_t>(s * (g + 1), b.right)),
                       static_cast<int32_t>(std::min<int64_t>(s * (e + 1), b.bottom))};
      const TRect part = Intersect(span, context.Work);
      if (Empty(part)) continue;
      uint32_t colour = 0;
      AverageRectColour(colour, *context.Source, span);
      for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x) {
          // Every covered pixel of the cell's work part gets the one average colour.
          const int32_t cov = CoverageAt(context, x, y);
          if (cov > 0 && !WriteCovered(context, x, y, colour, cov, keepAlpha)) return false;
        }
    }
  return true;
}

bool EmbossFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  if (!FitsFixedPositions(W, H)) return false;
  // Block words: word 0 is the angle in degrees, word 1 the height as float bits, and word 2 the
  // contrast in hundredths.
  const int32_t angle = BlockWord(block, 0);
  float height;
  std::memcpy(&height, static_cast<const uint8_t*>(block) + 4, 4);
  if (!std::isfinite(height)) {
    if (context.Note != nullptr) context.Note->notFinite = true;
    return false;
  }
  const float k = static_cast<float>(BlockWord(block, 2)) / 100.0f;
  int32_t ox[2], oy[2];
  for (int32_t i = 0; i < 2; ++i) {
    // The angle and its opposite, summed in int64_t so that a large angle plus 180 cannot
    // overflow. The offsets are half the height each way, in 1/65536-pixel units, moved half a
    // pixel to the pixel centre; angle 0 with height 4 gives ox of 2.5 and -1.5 pixels.
    const double a = Radians(static_cast<double>((int64_t{angle} + 180 * i) % 360));
    ox[i] = SingleToFix(static_cast<float>(std::cos(a) * height / 2)) + 32768;
    oy[i] = SingleToFix(static_cast<float>(std::sin(a) * height / 2)) + 32768;
  }
  const TRect clip{0, 0, W * 65536, H * 65536};
  // One pixel by the scaler: the two one-pixel area samples, their difference scaled.
  const auto pixel = [&](CScaleImageTMTC& scaler, int32_t x, int32_t y, uint32_t& v) {
    uint32_t s0 = 0, s1 = 0;
    const int64_t fx = int64_t{x} * 65536, fy = int64_t{y} * 65536;
    // Sample positions are kept within half the int32 range, the same reach the inside test below
    // requires.
    auto at = [](int64_t p) { return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN / 2, INT32_MAX / 2)); };
    if (!SamplePointInside(s0, scaler, &FadeTowardColour, clip, at(fx + ox[0]), at(fy + oy[0])) ||
        !SamplePointInside(s1, scaler, &FadeTowardColour, clip, at(fx + ox[1]), at(fy + oy[1])))
      return false;
    v = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t diff = static_cast<int32_t>((s0 >> shift) & 0xFFu) - static_cast<int32_t>((s1 >> shift) & 0xFFu);
      // Each colour byte is the difference scaled by k around 127.5 and truncated: diff 20 with k
      // 1.5 gives 157, and a non-finite result gives 0. The alpha byte stays 0, and writes keep
      // alpha.
      const float f = static_cast<float>(diff) * k + 127.5f;
      const int32_t c = std::isfinite(f) ? static_cast<int32_t>(std::clamp(std::trunc(f), 0.0f, 255.0f)) : 0;
      v |= static_cast<uint32_t>(c) << shift;
    }
    return true;
  };
  const TRect& work = context.Work;
  {
    CScaleImageTMTC probe(context.Source, nullptr);
    // When the scaler is not plain or its source size differs from the store, every covered work
    // pixel goes through the general sampler and the row path below is skipped.
    if (!probe.IsPlain() || !FitsFixedPositions(probe.Source()->Width(), probe.Source()->Height()) ||
        probe.Source()->Width() != W || probe.Source()->Height() != H) {
      for (int32_t y = work.top; y < work.bottom; ++y)
        for (int32_t x = work.left; x < work.right; ++x) {
          const int32_t cov = CoverageAt(context, x, y);
          if (cov <= 0) continue;
          uint32_t v = 0;
          if (!pixel(probe, x, y, v) || !WriteCovered(context, x, y, v, cov, true)) return false;
        }
      return true;
    }
  }
  // Inside the picture a sample's area is one pixel wide and high at a fixed fraction of its
  // place: the 2 x 2 block from (x + dx, y + dy) with fixed weights. Such a place along one axis
  // (area start a = p x 65536 + offset - 32768) needs 0 <= a, a whole next pixel inside
  // (a < (size - 1) x 65536), and the point within the reader's reach.
  const auto inside = [](int64_t p, int64_t offset, int32_t size) {
    // With size 100, pixel p = 10 and an offset of 2.5 pixels, a = 12 x 65536, which lies inside 0
    // .. 99 x 65536.
    const int64_t point = p * 65536 + offset;
    const int64_t a = point - 32768;
    return point >= INT32_MIN / 2 && point <= INT32_MAX / 2 && a >= 0 && a < (int64_t{size} - 1) * 65536;
  };
  const auto range = [&](int32_t from, int32_t to, const int32_t* offsets, int32_t size, int32_t& first, int32_t& last) {
    first = from;
    while (first < to && !(inside(first, offsets[0], size) && inside(first, offsets[1], size))) ++first;
    last = first;
    while (last < to && inside(last, offsets[0], size) && inside(last, offsets[1], size)) ++last;
  };
  int32_t xa = 0, xb = 0, ya = 0, yb = 0;
  range(work.left, work.right, ox, W, xa, xb);
  range(work.top, work.bottom, oy, H, ya, yb);
  emboss::SSampleWeights w[2];
  int32_t dx[2], dy[2];
  for (int32_t i = 0; i < 2; ++i) {
    const int64_t ax = int64_t{ox[i]} - 32768, ay = int64_t{oy[i]} - 32768;
    // The offset less half a pixel is split into a floored whole pixel and a fraction. An offset
    // of -1.25 pixels gives dx -2 and fx 49152, so the lead weight is 0.25 and the trail weight
    // 0.75.
    const int32_t fx = static_cast<int32_t>(ax & 65535), fy = static_cast<int32_t>(ay & 65535);
    dx[i] = static_cast<int32_t>(ax >> 16);
    dy[i] = static_cast<int32_t>(ay >> 16);
    w[i].lead = fx == 0 ? 1.0f : static_cast<float>(65536 - fx) / 65536.0f;
    w[i].trail = fx == 0 ? 0.0f : static_cast<float>(fx) / 65536.0f;
    w[i].top = fy == 0 ? 1.0f : static_cast<float>(65536 - fy) / 65536.0f;
    w[i].bottom = fy == 0 ? 0.0f : static_cast<float>(fy) / 65536.0f;
  }
  struct Rows {
    const FilterContext& context;
    std::function<bool(CScaleImageTMTC&, int32_t, int32_t, uint32_t&)> pixel;
    CScaleImageTMTC scaler;
    int32_t xa, xb, ya, yb;
    const emboss::SSampleWeights* w;
    const int32_t *dx, *dy;
    float k;
    std::vector<float> sums = {};
    int32_t summed[4] = {-1, -1, -1, -1};
    void Row(int32_t y, uint32_t* out) {
      const TRect& work = context.Work;
      // Rows outside ya .. yb, or an empty run, use the general sampler for every pixel.
      const bool rowInside = y >= ya && y < yb && xb > xa;
      for (int32_t x = work.left; x < work.right; ++x) {
        if (rowInside && x == xa) {
          // Each sample's horizontal sums of its two rows, kept for the next output row.
          const TMTC& s = *context.Source;
          // Each plane has eight entries beyond the run's width, and each slot has three planes.
          const size_t stride = static_cast<size_t>(xb - xa) + 8;
          if (sums.empty()) sums.assign(4 * 3 * stride, 0.0f);
          const float* rows[4];
          for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j) {
              const int32_t r = y + dy[i] + j;
              // Slots are keyed by sample and row parity. Output row y needs rows r and r + 1, and
              // row y + 1 needs rows r + 1 and r + 2, so the sums for r + 1 stay cached and only
              // the slot of the other parity is redone. summed records the row each slot holds, -1
              // for none.
              const size_t slot = static_cast<size_t>(2 * i + (r & 1));
              float* planes = sums.data() + slot * 3 * stride;
              if (summed[slot] != r) {
                emboss::RowSums(s.Pixel(xa + dx[i], r), w[i].lead, w[i].trail, xb - xa, planes, stride,
                                r + 1 < s.Height() ? s.Pixel(xa + dx[i], r + 1) : nullptr);
                summed[slot] = r;
              }
              rows[2 * i + j] = planes;
            }
          emboss::FromRowSums(rows, stride, w[0], w[1], k, xb - xa, out + (xa - work.left));
          // The whole inside run was written at once; x jumps so the loop's increment resumes at
          // xb.
          x = xb - 1;
          continue;
        }
        // The scaler never fails here: its source was checked above.
        uint32_t v = 0;
        pixel(scaler, x, y, v);
        out[x - work.left] = v;
      }
    }
  };
  const auto make = [&] {
    // Each call builds a Rows with its own scaler and its own sum buffers.
    return Rows{context, pixel, CScaleImageTMTC(context.Source, nullptr), xa, xb, ya, yb, w, dx, dy, k};
  };
  if (context.Coverage == &FullCoverage && FilterThreads() <= 1) {
    // On one thread at full coverage a tile's height of rows is made, then written a tile at a
    // time (a row at a time each row would visit every tile of its width).
    auto rows = make();
    return WriteFullCoverageRowsByTiles(context, rows, true);
  }
  return WriteRowsCovered(context, true, make);
}

namespace {

struct STileColour {
  uint32_t bgr;     // alpha 255
  int32_t opacity;  // 0..255
};

STileColour TileColour(const uint8_t* b, int32_t index) {
  // Colour entries start at byte 4, four bytes each: bytes 0 .. 2 are the low to high colour bytes
  // and byte 3 the opacity.
  const uint8_t* p = b + 4 + 4 * index;
  return STileColour{0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], p[3]};
}

bool TilesSquares(FilterContext& ctx, const uint8_t* b, int32_t w, int32_t n) {
  const bool keepAlpha = ctx.KeepAlpha != 0;
  const TRect& work = ctx.Work;
  for (int32_t y = work.top; y < work.bottom; ++y)
    for (int32_t x = work.left; x < work.right; ++x) {
      const int32_t cov = CoverageAt(ctx, x, y);
      if (cov <= 0) continue;
      const int32_t i = (x - ctx.Bounds.left) / w, j = (y - ctx.Bounds.top) / w;
      // The colour index (i + j) mod n gives a checkerboard when n = 2 and diagonal bands when n =
      // 3.
      const STileColour c = TileColour(b, (i + j) % n);
      // Coverage is scaled by the tile's opacity: cov 255 with opacity 128 gives 128, and a zero
      // weight writes nothing.
      const int32_t weight = cov * c.opacity / 255;
      if (weight > 0 && !WriteCovered(ctx, x, y, c.bgr, weight, keepAlpha)) return false;
    }
  return true;
}

bool TilesTriangles(FilterContext& ctx, const uint8_t* b, int32_t w, int32_t n) {
  const bool keepAlpha = ctx.KeepAlpha != 0;
  // The row height of an equilateral triangle, w x sqrt(3)/2 rounded: w = 20 gives 17.
  const int32_t h = static_cast<int32_t>(static_cast<float>(w) * 0.8660254f + 0.5f);
  const float half = static_cast<float>(w) * 0.5f;
  const TRect& bounds = ctx.Bounds;
  const TRect& work = ctx.Work;
  for (int32_t y = work.top; y < work.bottom; ++y) {
    const int32_t j = (y - bounds.top) / h, q = (y - bounds.top) - j * h;
    // Odd rows are flipped vertically, so the triangles alternate in direction from row to row.
    const int32_t yq = (j % 2 == 0) ? q : h - 1 - q;
    for (int32_t x = work.left; x < work.right; ++x) {
      const int32_t cov = CoverageAt(ctx, x, y);
      if (cov <= 0) continue;
      const int32_t i = (x - bounds.left) / w, l = (x - bounds.left) - i * w;
      // Cell i of row j: k = (j mod n + 2 i) mod n.
      const int32_t k = static_cast<int32_t>((int64_t{j % n} + 2 * int64_t{i}) % n);
      const STileColour left = TileColour(b, k), centre = TileColour(b, (k + 1) % n), right = TileColour(b, (k + 2) % n);
      // qv is negative inside the centre triangle and rises past 1 within about a pixel across its
      // slanted edge before the clamp. With w = 20 and h = 17: column 10 at yq 0 gives centre
      // only, column 0 at yq 0 gives about 0.79, and column 0 at yq 16 gives side only.
      float qv = ((std::abs(half - static_cast<float>(l)) + 0.5f) / static_cast<float>(w) +
                  (static_cast<float>(yq) + 0.5f) * 0.5f / static_cast<float>(h) - 0.5f) *
                 static_cast<float>(w);
      qv = std::clamp(qv, 0.0f, 1.0f);
      STileColour side = static_cast<float>(l) >= half ? right : left;
      // Only when w is odd: column l = (w + 1) / 2 gets the mean of the left and right colours and
      // opacities, for example l = 5 when w = 9.
      if (2 * l == w + 1) {
        uint32_t mean = 0xFF000000u;
        for (int32_t s = 0; s < 24; s += 8)
          mean |= ((((left.bgr >> s) & 0xFFu) + ((right.bgr >> s) & 0xFFu)) / 2) << s;
        side = STileColour{mean, (left.opacity + right.opacity) / 2};
      }
      const float wc = static_cast<float>(centre.opacity) * (1 - qv) / 255.0f;
      const float ws = static_cast<float>(side.opacity) * qv / 255.0f;
      // z is the blended opacity, and a pixel whose weights are both zero is left alone. The
      // colour mixes centre and side by opacity-weighted shares, and the write weight is cov x z /
      // 255, capped at 255.
      const float z = static_cast<float>(centre.opacity) * (1 - qv) + static_cast<float>(side.opacity) * qv;
      if (z == 0 || wc + ws == 0) continue;
      uint32_t v = 0xFF000000u;
      for (int32_t s = 0; s < 24; s += 8) {
        const float cc = static_cast<float>((centre.bgr >> s) & 0xFFu), cs = static_cast<float>((side.bgr >> s) & 0xFFu);
        v |= static_cast<uint32_t>(std::clamp((cc * wc + cs * ws) / (wc + ws) + 0.5f, 0.0f, 255.0f)) << s;
      }
      const int32_t weight = static_cast<int32_t>(static_cast<float>(cov) * z / 255.0f + 0.5f);
      if (weight > 0 && !WriteCovered(ctx, x, y, v, std::min(weight, 255), keepAlpha)) return false;
    }
  }
  return true;
}

}  // namespace

bool TilesFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  const auto* b = static_cast<const uint8_t*>(block);
  // Header: byte 0 is the shape (0 triangles, 1 squares, other values fail), byte 1 the
  // third-colour flag giving two or three colours, and bytes 2 .. 3 the little-endian tile width,
  // which must be at least 8.
  const int32_t w = LoadLE<uint16_t>(b + 2);
  // A third-colour byte above 1 would read colours beyond the three stored.
  if (w < 8 || b[1] > 1) return false;
  const int32_t n = 2 + b[1];
  if (b[0] == 0) return TilesTriangles(context, b, w, n);
  if (b[0] == 1) return TilesSquares(context, b, w, n);
  return false;
}

}  // namespace tf

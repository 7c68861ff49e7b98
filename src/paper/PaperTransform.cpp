// TPaper: the layer transforms: mirror, invert, turn by 180 and 90 degrees and by any angle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/LayerMngr.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/TileRowWrites.h"
#include "paper/TransformBodies.h"
#include "paper/UndoMngrEx.h"
#include "platform/Processor.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"
#include "raster/BlockVMTCRows.h"
#include "raster/ScaleStoreBands.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define TF_ROTATE_AVX2 1
#define TF_ROTATE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define TF_ROTATE_AVX2 0
#endif

namespace tf {

bool gForceBaselineRotation = false;

namespace {

constexpr const char* kLayerCommandFailedText = "Failed to execute layer command!";

// The product of two 16.16 values as the rotation computes it: both shifted right by 8 first.
inline int64_t Mul1616(int64_t a, int64_t b) { return (a >> 8) * (b >> 8); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building routines

namespace {

constexpr int32_t kTile = 32;
constexpr int32_t kTileMask = kTile - 1;
constexpr int32_t kTileShift = 5;

// The source tiles a dest tile reads (at most two by two): a committed tile's pixels, or none
// and its fill.
struct STurnSources {
  int32_t column0 = 0;
  int32_t row0 = 0;
  const uint32_t* blocks[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  uint32_t fills[2][2] = {{0, 0}, {0, 0}};

  // Looks up the tiles over the source rectangle [x0, x1) x [y0, y1); true when none is committed
  // and all have one fill (then uniform holds it).
  bool Load(const CBlockVMTC& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t& uniform) {
    column0 = x0 >> kTileShift;
    row0 = y0 >> kTileShift;
    const int32_t columns = ((x1 - 1) >> kTileShift) - column0 + 1;
    const int32_t rows = ((y1 - 1) >> kTileShift) - row0 + 1;
    bool same = true;
    uniform = source.TileFillAt(column0, row0);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t column = column0 + c, row = row0 + r;
        if (source.TileCommittedAt(column, row)) {
          blocks[r][c] = reinterpret_cast<const uint32_t*>(source.GetTile(column, row)->block);
          same = false;
        } else {
          blocks[r][c] = nullptr;
          fills[r][c] = source.TileFillAt(column, row);
          same = same && fills[r][c] == uniform;
        }
      }
    return same;
  }
  // n pixels from source pixel (x, y) stepping a row down (step 1) or up (step -1), all on one
  // source tile, into out.
  void ReadColumn(int32_t x, int32_t y, int32_t step, int32_t n, uint32_t* out) const {
    const int32_t r = (y >> kTileShift) - row0;
    const int32_t c = (x >> kTileShift) - column0;
    const uint32_t* block = blocks[r][c];
    if (block == nullptr) {
      std::fill(out, out + n, fills[r][c]);
      return;
    }
    const uint32_t* p = block + (y & kTileMask) * kTile + (x & kTileMask);
    const std::ptrdiff_t stride = step * kTile;
    for (int32_t k = 0; k < n; ++k, p += stride) out[k] = p[0];
  }
};

// The source turned by 90 degrees into the fresh dest (nothing committed) with its top-left
// corner at the point, leaving dest as RotateBlockToBlock and Compact would: a tile of dest at a
// time, each tile whose 1024 pixels (its fill outside the turned picture, overhang included)
// come out all alike stays uncommitted with that value as its fill, and only the others are
// committed and written. A tile over source tiles that are uncommitted with one fill is decided
// without reading a pixel, so a blank or filled layer commits nothing. The turned picture must
// lie inside dest; false (dest to be thrown away) when it does not or a commit is refused.
bool TurnIntoFreshStore(const CBlockVMTC& source, const TPoint& at, CBlockVMTC& dest, bool clockwise) {
  if (!source.IsValid() || !dest.IsValid() || &source == &dest || source.TileWidth() != kTile ||
      dest.TileWidth() != kTile)
    return false;
  const int32_t w = source.Width();
  const int32_t h = source.Height();
  // The turned picture is h wide and w high.
  const int64_t right = int64_t{at.x} + h;
  const int64_t bottom = int64_t{at.y} + w;
  if (at.x < 0 || at.y < 0 || right > dest.Width() || bottom > dest.Height()) return false;
  CBlockImage::PendingCommits pending(dest);
  uint32_t pixels[kTile * kTile];
  STurnSources sources;
  const int32_t firstRow = at.y >> kTileShift, lastRow = static_cast<int32_t>((bottom - 1) >> kTileShift);
  const int32_t firstColumn = at.x >> kTileShift, lastColumn = static_cast<int32_t>((right - 1) >> kTileShift);
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    const int32_t ty = row << kTileShift;
    const int32_t y0 = std::max(ty, at.y) - at.y;
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(ty + kTile, bottom) - at.y);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      const int32_t tx = column << kTileShift;
      const int32_t x0 = std::max(tx, at.x) - at.x;
      const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(tx + kTile, right) - at.x);
      // Turned point (x, y) reads source (y, h - 1 - x) clockwise, (w - 1 - y, x) the other way.
      const int32_t sx0 = clockwise ? y0 : w - y1, sx1 = clockwise ? y1 : w - y0;
      const int32_t sy0 = clockwise ? h - x1 : x0, sy1 = clockwise ? h - x0 : x1;
      const uint32_t fill = dest.TileFillAt(column, row);
      const bool covered = tx >= at.x && ty >= at.y && tx + kTile <= right && ty + kTile <= bottom;
      uint32_t uniform = 0;
      if (sources.Load(source, sx0, sy0, sx1, sy1, uniform)) {
        if (covered) {
          if (uniform != fill) dest.GetTile(column, row, false)->fill = uniform;
          continue;
        }
        if (uniform == fill) continue;
      }
      if (!covered) std::fill(pixels, pixels + kTile * kTile, fill);
      for (int32_t y = y0; y < y1; ++y) {
        uint32_t* out = pixels + (y + at.y - ty) * kTile + (x0 + at.x - tx);
        // Along the dest row the source column is fixed and its rows run down or up, a source
        // tile at a time.
        if (clockwise) {
          for (int32_t x = x0; x < x1;) {
            const int32_t sy = h - 1 - x;
            const int32_t n = std::min(x1 - x, (sy & kTileMask) + 1);
            sources.ReadColumn(y, sy, -1, n, out + (x - x0));
            x += n;
          }
        } else {
          for (int32_t x = x0; x < x1;) {
            const int32_t n = std::min(x1 - x, kTile - (x & kTileMask));
            sources.ReadColumn(w - 1 - y, x, 1, n, out + (x - x0));
            x += n;
          }
        }
      }
      const bool same = TileIsUniform(pixels, kTile * kTile);
      if (same && pixels[0] == fill) continue;
      STileInfo* tile = dest.GetTile(column, row, false);
      if (same) {
        tile->fill = pixels[0];
        continue;
      }
      if (!pending.Commit(*tile, true)) {
        pending.Rollback();
        dest.UpdateContentRects();
        return false;
      }
      std::memcpy(tile->block, pixels, sizeof pixels);
    }
  }
  dest.UpdateContentRects();
  return true;
}

// The store of a layer turned by 90 degrees: its size, its offset and where the turned old store
// lands in it.
struct SRotated90Plan {
  int32_t width = 0;
  int32_t height = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  TPoint shift{0, 0};
};

SRotated90Plan PlanRotated90(const SSize& canvas, const CLayerData& layer, bool clockwise) {
  const int32_t w = canvas.width;
  const int32_t h = canvas.height;
  const int32_t sw = layer.StoreWidth();
  const int32_t sh = layer.StoreHeight();
  const int32_t w2 = w / 2;
  const int32_t h2 = h / 2;
  const int32_t right = sw - layer.offsetX;
  const int32_t bottom = sh - layer.offsetY;
  SRotated90Plan plan;
  if (clockwise) {
    plan.offsetX = (bottom - h) + (h2 - w2);
    plan.offsetY = layer.offsetX + (w2 - h2);
  } else {
    plan.offsetX = layer.offsetY + (h2 - w2);
    plan.offsetY = (right - w) + (w2 - h2);
  }
  if (plan.offsetX < 0) {
    plan.shift.x = -plan.offsetX;
    plan.offsetX = 0;
  }
  if (plan.offsetY < 0) {
    plan.shift.y = -plan.offsetY;
    plan.offsetY = 0;
  }
  plan.width = std::max({w, sh + plan.shift.x, w + plan.offsetX});
  plan.height = std::max({h, sw + plan.shift.y, h + plan.offsetY});
  return plan;
}

}  // namespace

std::unique_ptr<CLayerData> MakeRotated90Layer(const SSize& canvas, const CLayerData& layer, bool clockwise) {
  const CBlockVMTC* store = layer.Store();
  if (store == nullptr || canvas.width < 1 || canvas.height < 1) return nullptr;
  const SRotated90Plan plan = PlanRotated90(canvas, layer, clockwise);
  std::unique_ptr<CLayerData> turned = NewLayerLike(layer, plan.width, plan.height, plan.offsetX, plan.offsetY);
  if (!turned) return nullptr;
  turned->canvasWidth = canvas.width;
  turned->canvasHeight = canvas.height;
  if (!TurnIntoFreshStore(*store, plan.shift, *turned->Store(), clockwise)) return nullptr;
  turned->UpdateThumbnail();
  return turned;
}

bool RotatedLayerGeometry(const SSize& canvas, int32_t storeWidth, int32_t storeHeight, int32_t offsetX,
                          int32_t offsetY, double degrees, SRotatedGeometry& out) {
  if (!std::isfinite(degrees) || canvas.width < 1 || canvas.height < 1 || storeWidth < 1 || storeHeight < 1)
    return false;
  const double theta = degrees * 3.14159265358979323846 / 180.0;
  const int64_t s = std::llround(std::sin(theta) * 65536.0);
  const int64_t c = std::llround(std::cos(theta) * 65536.0);
  const int64_t halfW = int64_t{canvas.width} * 32768;
  const int64_t halfH = int64_t{canvas.height} * 32768;
  const int64_t xs[2] = {-int64_t{offsetX} * 65536 - halfW, (int64_t{storeWidth} - offsetX) * 65536 - halfW};
  const int64_t ys[2] = {-int64_t{offsetY} * 65536 - halfH, (int64_t{storeHeight} - offsetY) * 65536 - halfH};
  int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
  for (int64_t x : xs) {
    for (int64_t y : ys) {
      const int64_t tx = Mul1616(c, x) - Mul1616(s, y);
      const int64_t ty = Mul1616(s, x) + Mul1616(c, y);
      x0 = std::min(x0, tx);
      x1 = std::max(x1, tx);
      y0 = std::min(y0, ty);
      y1 = std::max(y1, ty);
    }
  }
  auto axis = [](int64_t lo, int64_t hi, int64_t half, int32_t side, int64_t& offset, int64_t& size) {
    if ((lo < 0 ? -lo : lo) < half) {
      offset = 0;
      size = std::max<int64_t>((half + hi) / 65536, side);
    } else {
      offset = (-lo - half) / 65536;
      size = std::max<int64_t>((hi - lo) / 65536, side);
    }
    size = std::max<int64_t>(side + offset, size);
  };
  int64_t ox = 0, oy = 0, width = 0, height = 0;
  axis(x0, x1, halfW, canvas.width, ox, width);
  axis(y0, y1, halfH, canvas.height, oy, height);
  if (width > kMaxRotatedSide || height > kMaxRotatedSide || ox < 0 || oy < 0) return false;
  out.sine = static_cast<int32_t>(s);
  out.cosine = static_cast<int32_t>(c);
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.offsetX = static_cast<int32_t>(ox);
  out.offsetY = static_cast<int32_t>(oy);
  return true;
}

namespace {

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The columns i of [0, n) at which lo <= start + i * step < hi, as [first, last); empty when
// first >= last.
void LinearRange(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t n, int64_t& first, int64_t& last) {
  if (step == 0) {
    first = 0;
    last = (start >= lo && start < hi) ? n : 0;
  } else if (step > 0) {
    first = FloorDiv(lo - start + step - 1, step);  // ceil
    last = FloorDiv(hi - start + step - 1, step);
  } else {
    const int64_t d = -step;
    first = FloorDiv(start - hi, d) + 1;
    last = FloorDiv(start - lo, d) + 1;
  }
  first = std::clamp<int64_t>(first, 0, n);
  last = std::clamp<int64_t>(last, 0, n);
}

// Blue and red (or green and alpha, after a shift by 8) in the two 32-bit lanes of a 64-bit word.
inline uint64_t Spread(uint32_t p) { return uint64_t{p & 0xFFu} | (uint64_t{p & 0xFF0000u} << 16); }

// The four pixels around a sample mixed by its fractions (fx, fy of 65536): w00 = (wx0 * wy0) >> 16
// and the others from it. The weights are never negative (w11 >= fx * fy >> 16) and sum to 65536,
// so every channel sum stays within 255 * 65536: no clamp, and two channels share one 64-bit
// product without carrying into each other. Each channel is the sum shifted right by 16.
inline uint32_t MixQuad(uint64_t fx, uint64_t fy, uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11) {
  const uint64_t wx0 = 65536 - fx;
  const uint64_t wy0 = 65536 - fy;
  const uint64_t w00 = (wx0 * wy0) >> 16;
  const uint64_t w10 = (fx * wy0) >> 16;
  const uint64_t w01 = (wx0 * fy) >> 16;
  const uint64_t w11 = 65536 - w00 - w10 - w01;
  const uint64_t br = Spread(p00) * w00 + Spread(p10) * w10 + Spread(p01) * w01 + Spread(p11) * w11;
  const uint64_t ga =
      Spread(p00 >> 8) * w00 + Spread(p10 >> 8) * w10 + Spread(p01 >> 8) * w01 + Spread(p11 >> 8) * w11;
  return static_cast<uint32_t>((br >> 16) & 0xFF) | (static_cast<uint32_t>((br >> 48) & 0xFF) << 16) |
         (static_cast<uint32_t>((ga >> 16) & 0xFF) << 8) | (static_cast<uint32_t>((ga >> 48) & 0xFF) << 24);
}

// One row of the turned image. The sample positions step exactly from column to column, so the
// columns split into runs: all four samples outside the source (the fill, which the general
// formula gives too since the weights sum to 1), samples at the source's edge (per-pixel reads),
// and all four samples inside.
// The source as a flat image: rows stride pixels apart when they are, else through the row table.
struct SFlatSource {
  const TMTC& image;
  const uint32_t* base = nullptr;
  int64_t stride = 0;

  explicit SFlatSource(const TMTC& source) : image(source) {
    const int32_t h = source.Height();
    if (h < 1 || source.Width() < 1) return;
    const uint32_t* first = source.Pixel(0, 0);
    const int64_t step = h > 1 ? source.Pixel(0, 1) - first : source.Width();
    if (step >= source.Width() && source.Pixel(0, h - 1) == first + step * (h - 1)) {
      base = first;
      stride = step;
    }
  }
  int32_t Width() const { return image.Width(); }
  int32_t Height() const { return image.Height(); }
  // A pixel inside the picture.
  uint32_t At(int64_t x, int64_t y) const {
    return image.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  // The four pixels (ix, iy) .. (ix + 1, iy + 1), all inside the picture.
  void Quad(int64_t ix, int64_t iy, uint32_t& p00, uint32_t& p10, uint32_t& p01, uint32_t& p11) const {
    const uint32_t* row0 = (base != nullptr ? base + iy * stride : image.Pixel(0, static_cast<int32_t>(iy))) + ix;
    const uint32_t* row1 =
        (base != nullptr ? base + (iy + 1) * stride : image.Pixel(0, static_cast<int32_t>(iy + 1))) + ix;
    p00 = row0[0];
    p10 = row0[1];
    p01 = row1[0];
    p11 = row1[1];
  }
};

// The source as a tiled store: only its size, for the runs of each row (the pixels come from a
// window of it, LoadWindow).
struct STiledSource {
  const CBlockVMTC& store;

  explicit STiledSource(const CBlockVMTC& source) : store(source) {}
  int32_t Width() const { return store.Width(); }
  int32_t Height() const { return store.Height(); }
};

template <class Source>
struct SRotationRow {
  const Source& source;
  uint32_t fill;
  int32_t sw;
  int32_t sh;

  uint32_t Read(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return fill;
    return source.At(x, y);
  }

  // The general pixel, also at the edges: ix, iy the floor (the left and top half-pixel bands read
  // -1 and 0), the samples outside the source the fill.
  uint32_t Edge(int64_t px, int64_t py) const {
    const int64_t ix = px >> 16;
    const int64_t iy = py >> 16;
    return MixQuad(static_cast<uint64_t>(px & 0xFFFF), static_cast<uint64_t>(py & 0xFFFF), Read(ix, iy),
                   Read(ix + 1, iy), Read(ix, iy + 1), Read(ix + 1, iy + 1));
  }

  // All four samples inside.
  void Inside(int64_t px, int64_t py, int64_t stepX, int64_t stepY, uint32_t* out, int64_t count) const {
    for (int64_t i = 0; i < count; ++i, px += stepX, py += stepY) {
      uint32_t p00, p10, p01, p11;
      source.Quad(px >> 16, py >> 16, p00, p10, p01, p11);
      out[i] = MixQuad(static_cast<uint64_t>(px & 0xFFFF), static_cast<uint64_t>(py & 0xFFFF), p00, p10, p01, p11);
    }
  }

  // Where a row's columns lie: before a0 outside, a0 .. n0 - 1 at the edge, n0 .. n1 - 1 inside,
  // n1 .. a1 - 1 at the edge again, from a1 outside; px, py the sample position of column 0.
  struct SSpans {
    int64_t px, py, a0, n0, n1, a1;
  };
  SSpans Spans(int64_t px, int64_t py, int64_t stepX, int64_t stepY, int32_t width) const {
    // Columns where any sample may lie inside (-1 <= floor <= side - 1), and where all four do.
    int64_t ax0, ax1, ay0, ay1, ix0, ix1, iy0, iy1;
    LinearRange(px, stepX, -65536, int64_t{sw} * 65536, width, ax0, ax1);
    LinearRange(py, stepY, -65536, int64_t{sh} * 65536, width, ay0, ay1);
    LinearRange(px, stepX, 0, int64_t{sw - 1} * 65536, width, ix0, ix1);
    LinearRange(py, stepY, 0, int64_t{sh - 1} * 65536, width, iy0, iy1);
    int64_t anyFirst = std::max(ax0, ay0), anyLast = std::min(ax1, ay1);
    if (anyFirst >= anyLast) anyFirst = anyLast = 0;
    int64_t inFirst = std::max({ix0, iy0, anyFirst}), inLast = std::min({ix1, iy1, anyLast});
    if (inFirst >= inLast) inFirst = inLast = anyFirst;
    return SSpans{px, py, anyFirst, inFirst, inLast, anyLast};
  }

  // Columns i0 .. i1 - 1 of a row with the given spans; out points at column i0.
  void Run(const SSpans& r, int64_t stepX, int64_t stepY, uint32_t* out, int64_t i0, int64_t i1) const {
    auto clip = [&](int64_t v) { return std::clamp(v, i0, i1); };
    const int64_t a0 = clip(r.a0), n0 = clip(r.n0), n1 = clip(r.n1), a1 = clip(r.a1);
    const int64_t px = r.px, py = r.py;
    for (int64_t i = i0; i < a0; ++i) out[i - i0] = fill;
    for (int64_t i = a0; i < n0; ++i) out[i - i0] = Edge(px + i * stepX, py + i * stepY);
    Inside(px + n0 * stepX, py + n0 * stepY, stepX, stepY, out + (n0 - i0), n1 - n0);
    for (int64_t i = n1; i < a1; ++i) out[i - i0] = Edge(px + i * stepX, py + i * stepY);
    for (int64_t i = a1; i < i1; ++i) out[i - i0] = fill;
  }
};

// Everything a row of the turned image needs: v = (i + 0.5, j + 0.5) - Cd turned by -theta
// with the products (a >> 8) * (b >> 8); since i * 65536 is a multiple of 256, v >> 8 grows by
// 256 per column and the products step exactly.
template <class Source>
struct SRotationPlan {
  SRotationRow<Source> row;
  int64_t cdy, csx, csy, cs8, ss8, nss8, vx8Start;
  int32_t width;

  SRotationPlan(const Source& source, uint32_t fill, int32_t sourceOffsetX, int32_t sourceOffsetY,
                const SSize& canvas, const SRotatedGeometry& g)
      : row{source, fill, source.Width(), source.Height()} {
    const int64_t halfW = int64_t{canvas.width} * 32768;
    const int64_t halfH = int64_t{canvas.height} * 32768;
    const int64_t cdx = halfW + int64_t{g.offsetX} * 65536;
    cdy = halfH + int64_t{g.offsetY} * 65536;
    csx = halfW + int64_t{sourceOffsetX} * 65536;
    csy = halfH + int64_t{sourceOffsetY} * 65536;
    cs8 = int64_t{g.cosine} >> 8;
    ss8 = int64_t{g.sine} >> 8;
    nss8 = (-int64_t{g.sine}) >> 8;
    vx8Start = (32768 - cdx) >> 8;
    width = g.width;
  }

  // The spans of row j.
  typename SRotationRow<Source>::SSpans Spans(int32_t j) const {
    const int64_t vy8 = (int64_t{j} * 65536 + 32768 - cdy) >> 8;
    const int64_t px = csx + cs8 * vx8Start + ss8 * vy8 - 32768;  // u = p - 0.5
    const int64_t py = csy + nss8 * vx8Start + cs8 * vy8 - 32768;
    return row.Spans(px, py, cs8 * 256, nss8 * 256, width);
  }
  // Columns i0 .. i1 - 1 of the row with the given spans; out points at column i0.
  void Rotate(const typename SRotationRow<Source>::SSpans& spans, uint32_t* out, int64_t i0, int64_t i1) const {
    row.Run(spans, cs8 * 256, nss8 * 256, out, i0, i1);
  }
};

}  // namespace

bool RotateImageBilinear(const TMTC& source, uint32_t fill, int32_t sourceOffsetX, int32_t sourceOffsetY,
                         const SSize& canvas, const SRotatedGeometry& g, TMTC& dest) {
  if (dest.Width() != g.width || dest.Height() != g.height) return false;
  const SFlatSource flat(source);
  const SRotationPlan<SFlatSource> plan(flat, fill, sourceOffsetX, sourceOffsetY, canvas, g);
  for (int32_t j = 0; j < g.height; ++j) plan.Rotate(plan.Spans(j), dest.Pixel(0, j), 0, g.width);
  return true;
}

namespace {

// The source around one result tile: the pixels every sample of the tile reads, rows
// kWindowStride apart, the store's fill outside it. A 32 x 32 tile turned by any angle reads at
// most 47 columns and rows, so the window always fits.
constexpr int32_t kWindowStride = 64;

struct SSourceWindow {
  alignas(32) uint32_t pixels[kWindowStride * kWindowStride];
  int64_t left = 0;  // the source pixel at the window's top left
  int64_t top = 0;
};

// Copies the source's columns left .. left + w - 1 of rows top .. top + h - 1 into the window:
// what the tiled reads of the general path give (the tile's fill while uncommitted, the store's
// fill outside it).
void LoadWindow(const CBlockVMTC& store, uint32_t fill, int64_t left, int64_t top, int32_t w, int32_t h,
                SSourceWindow& window) {
  window.left = left;
  window.top = top;
  const int64_t sw = store.Width();
  const int64_t sh = store.Height();
  const int32_t across = store.TilesAcross();
  const int64_t inLeft = std::clamp<int64_t>(left, 0, sw);
  const int64_t inRight = std::clamp<int64_t>(left + w, 0, sw);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* row = window.pixels + r * kWindowStride;
    const int64_t y = top + r;
    if (y < 0 || y >= sh || inLeft >= inRight) {
      std::fill(row, row + w, fill);
      continue;
    }
    std::fill(row, row + (inLeft - left), fill);
    std::fill(row + (inRight - left), row + w, fill);
    const int32_t base = static_cast<int32_t>(y >> 5) * across;
    for (int64_t x = inLeft; x < inRight;) {
      const int64_t end = std::min(inRight, (x | 31) + 1);
      const int32_t index = base + static_cast<int32_t>(x >> 5);
      uint32_t* out = row + (x - left);
      if (store.TileCommittedAt(index)) {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(store.TileByIndex(index).block) + (y & 31) * 32 + (x & 31);
        std::memcpy(out, from, size_t{4} * static_cast<size_t>(end - x));
      } else {
        std::fill(out, out + (end - x), store.TileFillAt(index));
      }
      x = end;
    }
  }
}

// One row of a result tile from the window, count (a multiple of 8) columns: (rx, ry) the
// sample position of the first column relative to the window's top left (16.16, never negative),
// stepping by (sx, sy). The arithmetic of the general path: w00 = (wx0 * wy0) >> 16 and the
// others from it, each channel summed exactly (the weights sum to 65536, so no sum passes
// 255 * 65536) and shifted right by 16.
void WindowRowBaseline(const uint32_t* window, int32_t rx, int32_t ry, int32_t sx, int32_t sy, uint32_t* out,
                       int32_t count) {
  for (int32_t i = 0; i < count; ++i, rx += sx, ry += sy) {
    const uint32_t* p = window + (ry >> 16) * kWindowStride + (rx >> 16);
    out[i] = MixQuad(static_cast<uint64_t>(rx & 0xFFFF), static_cast<uint64_t>(ry & 0xFFFF), p[0], p[1],
                     p[kWindowStride], p[kWindowStride + 1]);
  }
}

// Where pixel (x, y) of a store of 32 x 32 tiles lies from its reservation's start, in pixels:
// the tiles lie row by row of tiles, each a block of 1024 pixels.
inline int32_t StoreOffset(int32_t x, int32_t y, int32_t across) {
  return (((y >> 5) * across + (x >> 5)) << 10) | ((y & 31) << 5) | (x & 31);
}

// WindowRowBaseline straight from the store's committed tiles: (rx, ry) relative to the source
// pixel (left, top); every pixel read lies on a committed tile.
void StoreRowBaseline(const uint32_t* base, int32_t across, int32_t left, int32_t top, int32_t rx, int32_t ry,
                      int32_t sx, int32_t sy, uint32_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i, rx += sx, ry += sy) {
    const int32_t x = left + (rx >> 16);
    const int32_t y = top + (ry >> 16);
    out[i] = MixQuad(static_cast<uint64_t>(rx & 0xFFFF), static_cast<uint64_t>(ry & 0xFFFF),
                     base[StoreOffset(x, y, across)], base[StoreOffset(x + 1, y, across)],
                     base[StoreOffset(x, y + 1, across)], base[StoreOffset(x + 1, y + 1, across)]);
  }
}

#if TF_ROTATE_AVX2
struct SWeights {
  __m256i w00, w10, w01, w11;
};

// One channel's sum w00 * c00 + w10 * c10 + w01 * c01 + w11 * c11 of eight samples.
TF_ROTATE_TARGET_AVX2 inline __m256i ChannelSum(const SWeights& w, __m256i p00, __m256i p10, __m256i p01,
                                                __m256i p11, int shift) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i s0 = _mm256_mullo_epi32(w.w00, _mm256_and_si256(_mm256_srli_epi32(p00, shift), byte));
  const __m256i s1 = _mm256_mullo_epi32(w.w10, _mm256_and_si256(_mm256_srli_epi32(p10, shift), byte));
  const __m256i s2 = _mm256_mullo_epi32(w.w01, _mm256_and_si256(_mm256_srli_epi32(p01, shift), byte));
  const __m256i s3 = _mm256_mullo_epi32(w.w11, _mm256_and_si256(_mm256_srli_epi32(p11, shift), byte));
  return _mm256_add_epi32(_mm256_add_epi32(s0, s1), _mm256_add_epi32(s2, s3));
}

// Eight samples mixed by their fractions (fx, fy of 65536) as MixQuad does. In 32-bit lanes:
// w00 = 65536 - fx - fy + (fx * fy >> 16) (the product (65536 - fx)(65536 - fy) written out;
// every term but fx * fy is a multiple of 65536), fx * wy0 and wx0 * fy stay below 2^32, and
// each channel's sum below 2^24.
TF_ROTATE_TARGET_AVX2 inline __m256i MixEight(__m256i fx, __m256i fy, __m256i p00, __m256i p10, __m256i p01,
                                              __m256i p11) {
  const __m256i one = _mm256_set1_epi32(65536);
  const __m256i wx0 = _mm256_sub_epi32(one, fx);
  const __m256i wy0 = _mm256_sub_epi32(one, fy);
  const __m256i w00 =
      _mm256_add_epi32(_mm256_sub_epi32(wx0, fy), _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16));
  const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi32(fx, wy0), 16);
  const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi32(wx0, fy), 16);
  const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(one, w00), w10), w01);
  const SWeights w{w00, w10, w01, w11};
  const __m256i b = _mm256_srli_epi32(ChannelSum(w, p00, p10, p01, p11, 0), 16);
  const __m256i g =
      _mm256_and_si256(_mm256_srli_epi32(ChannelSum(w, p00, p10, p01, p11, 8), 8), _mm256_set1_epi32(0xFF00));
  const __m256i r = _mm256_and_si256(ChannelSum(w, p00, p10, p01, p11, 16), _mm256_set1_epi32(0xFF0000));
  const __m256i a = _mm256_slli_epi32(_mm256_srli_epi32(ChannelSum(w, p00, p10, p01, p11, 24), 16), 24);
  return _mm256_or_si256(_mm256_or_si256(b, g), _mm256_or_si256(r, a));
}

// The same eight columns at a time.
TF_ROTATE_TARGET_AVX2 void WindowRowAvx2(const uint32_t* window, int32_t rx, int32_t ry, int32_t sx, int32_t sy,
                                         uint32_t* out, int32_t count) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(rx), _mm256_mullo_epi32(lane, _mm256_set1_epi32(sx)));
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(ry), _mm256_mullo_epi32(lane, _mm256_set1_epi32(sy)));
  const __m256i stepX = _mm256_set1_epi32(sx * 8);
  const __m256i stepY = _mm256_set1_epi32(sy * 8);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const int* base = reinterpret_cast<const int*>(window);
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i fx = _mm256_and_si256(vx, low16);
    const __m256i fy = _mm256_and_si256(vy, low16);
    const __m256i index =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(vy, 16), 6), _mm256_srai_epi32(vx, 16));
    const __m256i p00 = _mm256_i32gather_epi32(base, index, 4);
    const __m256i p10 = _mm256_i32gather_epi32(base + 1, index, 4);
    const __m256i p01 = _mm256_i32gather_epi32(base + kWindowStride, index, 4);
    const __m256i p11 = _mm256_i32gather_epi32(base + kWindowStride + 1, index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixEight(fx, fy, p00, p10, p01, p11));
    vx = _mm256_add_epi32(vx, stepX);
    vy = _mm256_add_epi32(vy, stepY);
  }
}

// The parts of StoreOffset from a column and from a row, in lanes.
TF_ROTATE_TARGET_AVX2 inline __m256i ColumnPart(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi32(_mm256_srai_epi32(x, 5), 10), _mm256_and_si256(x, _mm256_set1_epi32(31)));
}
TF_ROTATE_TARGET_AVX2 inline __m256i RowPart(__m256i y, __m256i across) {
  return _mm256_or_si256(_mm256_slli_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, 5), across), 10),
                         _mm256_slli_epi32(_mm256_and_si256(y, _mm256_set1_epi32(31)), 5));
}

// StoreRowBaseline eight columns at a time: the four pixels of each sample gathered straight
// from the store's tiles (StoreOffset in lanes).
TF_ROTATE_TARGET_AVX2 void StoreRowAvx2(const uint32_t* store, int32_t across, int32_t left, int32_t top,
                                        int32_t rx, int32_t ry, int32_t sx, int32_t sy, uint32_t* out,
                                        int32_t count) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(rx), _mm256_mullo_epi32(lane, _mm256_set1_epi32(sx)));
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(ry), _mm256_mullo_epi32(lane, _mm256_set1_epi32(sy)));
  const __m256i stepX = _mm256_set1_epi32(sx * 8);
  const __m256i stepY = _mm256_set1_epi32(sy * 8);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i vleft = _mm256_set1_epi32(left);
  const __m256i vtop = _mm256_set1_epi32(top);
  const __m256i vacross = _mm256_set1_epi32(across);
  const int* base = reinterpret_cast<const int*>(store);
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i fx = _mm256_and_si256(vx, low16);
    const __m256i fy = _mm256_and_si256(vy, low16);
    const __m256i x0 = _mm256_add_epi32(_mm256_srai_epi32(vx, 16), vleft);
    const __m256i y0 = _mm256_add_epi32(_mm256_srai_epi32(vy, 16), vtop);
    const __m256i c0 = ColumnPart(x0);
    const __m256i c1 = ColumnPart(_mm256_add_epi32(x0, one));
    const __m256i r0 = RowPart(y0, vacross);
    const __m256i r1 = RowPart(_mm256_add_epi32(y0, one), vacross);
    const __m256i p00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, c0), 4);
    const __m256i p10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, c1), 4);
    const __m256i p01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, c0), 4);
    const __m256i p11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, c1), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixEight(fx, fy, p00, p10, p01, p11));
    vx = _mm256_add_epi32(vx, stepX);
    vy = _mm256_add_epi32(vy, stepY);
  }
}
#endif

bool UseAvx2Rotation() {
#if TF_ROTATE_AVX2
  static const bool has = ProcessorHasAvx2();
  return has && !gForceBaselineRotation;
#else
  return false;
#endif
}

// What the source tiles under a window (pixels left .. right, top .. bottom, inside the store)
// hold: all committed, at the place StoreOffset finds them (only when direct reads are allowed);
// all uncommitted with one fill; or anything else.
enum class SourceTiles { kMixed, kCommitted, kOneFill };

SourceTiles ClassifySourceTiles(const CBlockVMTC& store, int64_t left, int64_t top, int64_t right, int64_t bottom,
                                bool directReads) {
  const int32_t c0 = static_cast<int32_t>(left >> 5), c1 = static_cast<int32_t>(right >> 5);
  const int32_t r0 = static_cast<int32_t>(top >> 5), r1 = static_cast<int32_t>(bottom >> 5);
  const bool firstCommitted = store.TileCommittedAt(c0, r0);
  const uint32_t firstFill = store.TileFillAt(c0, r0);
  const uint8_t* base = store.ReservedBase();
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      if (store.TileCommittedAt(c, r) != firstCommitted) return SourceTiles::kMixed;
      if (!firstCommitted) {
        if (store.TileFillAt(c, r) != firstFill) return SourceTiles::kMixed;
        continue;
      }
      const int64_t index = int64_t{r} * store.TilesAcross() + c;
      if (!directReads || store.GetTile(c, r)->block != base + index * 4096) return SourceTiles::kMixed;
    }
  }
  return firstCommitted ? SourceTiles::kCommitted : SourceTiles::kOneFill;
}

// Writes v over the w x h pixels at the top left of a tile, as WritePixelsToTile would with
// pixels all v, without a buffer.
bool WriteValueToTile(uint32_t v, int32_t w, int32_t h, int32_t column, int32_t tileRow, CBlockVMTC& store) {
  const int32_t tw = store.TileWidth();
  STileInfo* t = store.GetTile(column, tileRow, false);
  if (t == nullptr || w < 1 || h < 1 || w > tw || h > store.TileHeight()) return false;
  if (!t->committed && ((w == tw && h == store.TileHeight()) || v == t->fill)) {
    t->fill = v;
    return true;
  }
  if (!store.CommitTile(*t)) return false;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(t->block) + y * tw;
    std::fill(row, row + w, v);
  }
  return true;
}

// The source pixels the samples of a result tile's rows read: those of all its 32 columns (past
// the result's right edge too) lie between the samples of its corners. left .. right, top ..
// bottom, inclusive.
struct SWindowBounds {
  int64_t left, top, right, bottom;
};

template <class Spans>
SWindowBounds TileWindowBounds(const Spans* spans, int32_t h, int64_t i0, int32_t tw, int64_t stepX,
                               int64_t stepY) {
  SWindowBounds b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const int32_t y : {0, h - 1}) {
    for (const int64_t i : {i0, i0 + tw - 1}) {
      const int64_t px = spans[y].px + i * stepX;
      const int64_t py = spans[y].py + i * stepY;
      b.left = std::min(b.left, px >> 16);
      b.right = std::max(b.right, (px >> 16) + 1);
      b.top = std::min(b.top, py >> 16);
      b.bottom = std::max(b.bottom, (py >> 16) + 1);
    }
  }
  return b;
}

// Asks for the memory of the source's committed tiles under a window ahead of its reads. The
// samples of a tile step across several source tiles at once, an order the processor does not
// foresee; without this, each of its reads waits for memory in turn.
void PrefetchWindow(const CBlockVMTC& store, const SWindowBounds& b) {
  const int64_t l = std::max<int64_t>(b.left, 0), t = std::max<int64_t>(b.top, 0);
  const int64_t r = std::min<int64_t>(b.right, store.Width() - 1);
  const int64_t bottom = std::min<int64_t>(b.bottom, store.Height() - 1);
  if (l > r || t > bottom) return;
  for (int64_t row = t >> 5; row <= bottom >> 5; ++row) {
    const int32_t y0 = static_cast<int32_t>(std::max(t, row * 32) & 31);
    const int32_t y1 = static_cast<int32_t>(std::min(bottom, row * 32 + 31) & 31);
    for (int64_t column = l >> 5; column <= r >> 5; ++column) {
      const int32_t c = static_cast<int32_t>(column), rw = static_cast<int32_t>(row);
      if (!store.TileCommittedAt(c, rw)) continue;
      // A row of a tile is 128 bytes, two cache lines: the ones the window's columns cover.
      const int32_t x0 = static_cast<int32_t>(std::max(l, column * 32) & 31);
      const int32_t x1 = static_cast<int32_t>(std::min(r, column * 32 + 31) & 31);
      const uint8_t* block = store.GetTile(c, rw)->block;
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* line = block + y * 128;
        __builtin_prefetch(line + (x0 & 16) * 4);
        if ((x0 >> 4) != (x1 >> 4)) __builtin_prefetch(line + 64);
      }
    }
  }
}

}  // namespace

std::unique_ptr<CLayerData> MakeRotatedLayer(const SSize& canvas, const CLayerData& layer, double degrees) {
  const CBlockVMTC* store = layer.Store();
  if (store == nullptr) return nullptr;
  SRotatedGeometry g;
  if (!RotatedLayerGeometry(canvas, store->Width(), store->Height(), layer.offsetX, layer.offsetY, degrees, g))
    return nullptr;
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, g.width, g.height, g.offsetX, g.offsetY);
  if (!result) return nullptr;
  result->canvasWidth = canvas.width;
  result->canvasHeight = canvas.height;
  // The turned pixels go into the new store tile by tile, each made in a small buffer first.
  CBlockVMTC& dest = *result->Store();
  const int32_t tw = dest.TileWidth();
  const int32_t th = dest.TileHeight();
  if (tw != 32 || th != 32 || store->TileWidth() != 32 || store->TileHeight() != 32) return nullptr;
  const uint32_t fill = store->DefaultFill();
  const STiledSource source(*store);
  const SRotationPlan<STiledSource> plan(source, fill, layer.offsetX, layer.offsetY, canvas, g);
  using SSpans = SRotationRow<STiledSource>::SSpans;
  SSpans spans[32];
  const int64_t stepX = plan.cs8 * 256;
  const int64_t stepY = plan.nss8 * 256;
  const bool avx2 = UseAvx2Rotation();
  // The source's committed tiles are read in place where their pixels can be reached from the
  // start of its reservation by 32-bit offsets.
  const uint32_t* sourceBase = reinterpret_cast<const uint32_t*>(store->ReservedBase());
  const int32_t sourceAcross = store->TilesAcross();
  const bool directReads = sourceBase != nullptr &&
                           int64_t{store->TilesAcross()} * store->TilesDown() * 1024 <= int64_t{INT32_MAX};
  // One tile row at a time, each tile's pixels together: a tile no sample of the source reaches
  // keeps the fill without being worked out; the others are sampled from a window of the source
  // around them. The whole tiles that will hold varying pixels are committed first and their
  // memory, where it lies in one piece, made resident in one call rather than a page fault per
  // tile.
  const int32_t across = dest.TilesAcross();
  std::vector<uint32_t> band;
  std::vector<uint8_t> reached;
  auto window = std::unique_ptr<SSourceWindow>(new (std::nothrow) SSourceWindow);
  try {
    band.resize(size_t{1024} * static_cast<size_t>(across));
    reached.resize(static_cast<size_t>(across));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!window) return nullptr;
  for (int32_t tileRow = 0; tileRow < dest.TilesDown(); ++tileRow) {
    const int32_t y0 = tileRow * th;
    const int32_t h = std::min(th, g.height - y0);
    for (int32_t y = 0; y < h; ++y) spans[y] = plan.Spans(y0 + y);
    SWindowBounds next{};
    int32_t prefetched = -1;
    for (int32_t column = 0; column < across; ++column) {
      const int64_t i0 = int64_t{column} * tw;
      const int64_t i1 = std::min<int64_t>(i0 + tw, g.width);
      bool any = false;
      for (int32_t y = 0; y < h && !any; ++y)
        any = spans[y].a0 < spans[y].a1 && spans[y].a0 < i1 && spans[y].a1 > i0;
      reached[static_cast<size_t>(column)] = any ? 1 : 0;
      if (!any) continue;
      // The window of this tile, and the next one's asked for while this one is made.
      const SWindowBounds bounds = column == prefetched ? next : TileWindowBounds(spans, h, i0, tw, stepX, stepY);
      if (column + 1 < across) {
        next = TileWindowBounds(spans, h, i0 + tw, tw, stepX, stepY);
        prefetched = column + 1;
        PrefetchWindow(*store, next);
      }
      const int64_t left = bounds.left, right = bounds.right, top = bounds.top, bottom = bounds.bottom;
      if (right - left >= kWindowStride || bottom - top >= kWindowStride) return nullptr;
      uint32_t* tile = band.data() + size_t{1024} * static_cast<size_t>(column);
      // Every read inside the store: when the tiles read are all committed, straight from them;
      // when they are all uncommitted with one fill, every sample is that fill (the weights sum
      // to 1).
      if (left >= 0 && top >= 0 && right < store->Width() && bottom < store->Height()) {
        const SourceTiles kind = ClassifySourceTiles(*store, left, top, right, bottom, directReads);
        if (kind == SourceTiles::kOneFill) {
          std::fill(tile, tile + int64_t{h} * tw, store->TileFillAt(static_cast<int32_t>(left >> 5),
                                                                     static_cast<int32_t>(top >> 5)));
          continue;
        }
        if (kind == SourceTiles::kCommitted) {
          const int32_t l = static_cast<int32_t>(left);
          const int32_t t = static_cast<int32_t>(top);
          for (int32_t y = 0; y < h; ++y) {
            const int32_t rx = static_cast<int32_t>(spans[y].px + i0 * stepX - left * 65536);
            const int32_t ry = static_cast<int32_t>(spans[y].py + i0 * stepY - top * 65536);
#if TF_ROTATE_AVX2
            if (avx2) {
              StoreRowAvx2(sourceBase, sourceAcross, l, t, rx, ry, static_cast<int32_t>(stepX),
                           static_cast<int32_t>(stepY), tile + y * tw, tw);
              continue;
            }
#endif
            StoreRowBaseline(sourceBase, sourceAcross, l, t, rx, ry, static_cast<int32_t>(stepX),
                             static_cast<int32_t>(stepY), tile + y * tw, tw);
          }
          continue;
        }
      }
      LoadWindow(*store, fill, left, top, static_cast<int32_t>(right - left + 1),
                 static_cast<int32_t>(bottom - top + 1), *window);
      for (int32_t y = 0; y < h; ++y) {
        const int32_t rx = static_cast<int32_t>(spans[y].px + i0 * stepX - left * 65536);
        const int32_t ry = static_cast<int32_t>(spans[y].py + i0 * stepY - top * 65536);
#if TF_ROTATE_AVX2
        if (avx2) {
          WindowRowAvx2(window->pixels, rx, ry, static_cast<int32_t>(stepX), static_cast<int32_t>(stepY),
                        tile + y * tw, tw);
          continue;
        }
#endif
        WindowRowBaseline(window->pixels, rx, ry, static_cast<int32_t>(stepX), static_cast<int32_t>(stepY),
                          tile + y * tw, tw);
      }
    }
    if (h == th) {
      // Only reached tiles can vary: an unreached one keeps the fill (StaysFill would say so).
      const int32_t whole = g.width / tw;
      if (!CommitVaryingTiles(
              dest, tileRow, whole,
              [&](int32_t c) -> const uint32_t* {
                return reached[static_cast<size_t>(c)] != 0 ? band.data() + size_t{1024} * static_cast<size_t>(c)
                                                            : nullptr;
              },
              tw))
        return nullptr;
    }
    for (int32_t column = 0; column < across; ++column) {
      const int64_t i0 = int64_t{column} * tw;
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(i0 + tw, g.width) - i0);
      const bool ok = reached[static_cast<size_t>(column)] != 0
                          ? WritePixelsToTile(band.data() + size_t{1024} * static_cast<size_t>(column), tw, w, h,
                                              column, tileRow, dest)
                          : WriteValueToTile(fill, w, h, column, tileRow, dest);
      if (!ok) return nullptr;
    }
  }
  dest.UpdateContentRects();
  result->UpdateThumbnail();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TPaper::ApplyLayerCommand(TFlowImage* flow, int32_t index, bool record, uint8_t code) {
  auto check = [&] {
    return IsValidLayerIndex(index) && code >= kUndoFlipLayerHorizontal && code <= kUndoInvertLayerAlpha &&
           GetLayer(index)->Store() != nullptr;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CLayerData* layer = GetLayer(index);
    if (flow != nullptr) SyncFlowImage(flow, index, false);
    if (!ApplyReversibleCode(*layer, code)) {
      ShowWarning(kLayerCommandFailedText);
      return false;
    }
    static constexpr uint8_t kEvent[5] = {32, 33, 35, 34, 0};
    const uint8_t event = kEvent[code - kUndoFlipLayerHorizontal];
    if (event != 0) {
      command.Record([&](CEventMngr& events) {
        events.writeLayerOp(static_cast<int16_t>(index), static_cast<int16_t>(index), event);
      });
    }
    command.Undo([&] {
      return PushLayerRectUndo(*layer, SRectWH{0, 0, layer->StoreWidth(), layer->StoreHeight()}, code);
    });
    SetModified(true);
    RedrawAll(true);
    layer->UpdateThumbnail();
    UpdateThumbnailsRect(false, index, SRectWH{0, 0, canvasWidth, canvasHeight});
    if (flow != nullptr) CommitFlowImage(flow, index, false);
    return true;
  });
}

bool TPaper::FlipLayerHorizontal(TFlowImage* flow, int32_t index, bool record) {
  return ApplyLayerCommand(flow, index, record, kUndoFlipLayerHorizontal);
}
bool TPaper::FlipLayerVertical(TFlowImage* flow, int32_t index, bool record) {
  return ApplyLayerCommand(flow, index, record, kUndoFlipLayerVertical);
}
bool TPaper::InvertLayerColors(TFlowImage* flow, int32_t index, bool record) {
  return ApplyLayerCommand(flow, index, record, kUndoInvertLayerColors);
}
bool TPaper::RotateLayer180(TFlowImage* flow, int32_t index, bool record) {
  return ApplyLayerCommand(flow, index, record, kUndoRotateLayer180);
}

bool TPaper::ReplaceRebuiltLayer(TFlowImage* flow, int32_t index, std::unique_ptr<CLayerData> built,
                                 PaperCommand& command, const std::function<void(CEventMngr&)>& write) {
  if (!built) return false;
  ReplaceWithFitted(SSize{canvasWidth, canvasHeight}, built);
  CLayerData* now = built.get();
  std::unique_ptr<CLayerData> former = Layers().Replace(index, built);
  if (!former) return false;
  Layers().EnsureDepthArray(true);
  command.Record(write);
  CLayerData* old = former.get();
  if (command.Undo([&] { return PushRebuildUndo(old, *now, index); })) (void)former.release();
  former.reset();
  SetModified(true);
  if (flow != nullptr) SyncFlowImage(flow, index, true);
  RefreshLayerView(index);
  return true;
}

bool TPaper::RotateLayer90(TFlowImage* flow, int32_t index, bool record, bool clockwise) {
  auto check = [&] {
    if (!IsValidLayerIndex(index) || GetLayer(index)->Store() == nullptr || canvasWidth < 1 || canvasHeight < 1)
      return false;
    const SRotated90Plan plan = PlanRotated90(SSize{canvasWidth, canvasHeight}, *GetLayer(index), clockwise);
    return LayerStoreFitsOrSay(plan.width, plan.height);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    return ReplaceRebuiltLayer(
        flow, index, MakeRotated90Layer(SSize{canvasWidth, canvasHeight}, *GetLayer(index), clockwise), command,
        [&](CEventMngr& events) {
          events.writeLayerOp(static_cast<int16_t>(index), static_cast<int16_t>(index), clockwise ? 36 : 37);
        });
  });
}

bool TPaper::RotateLayerFree(TFlowImage* flow, int32_t index, bool record, float degrees) {
  auto check = [&] {
    SRotatedGeometry g;
    const CLayerData* layer = GetLayer(index);
    return layer != nullptr && layer->Store() != nullptr &&
           RotatedLayerGeometry(SSize{canvasWidth, canvasHeight}, layer->StoreWidth(), layer->StoreHeight(),
                                layer->offsetX, layer->offsetY, degrees, g) &&
           LayerStoreFitsOrSay(g.width, g.height);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    return ReplaceRebuiltLayer(flow, index,
                               MakeRotatedLayer(SSize{canvasWidth, canvasHeight}, *GetLayer(index), degrees),
                               command, [&](CEventMngr& events) {
                                 int32_t bits = 0;
                                 std::memcpy(&bits, &degrees, sizeof bits);
                                 events.writeLayerOpEx(static_cast<int16_t>(index), 0, 38, 0, bits);
                               });
  });
}

// ---------------------------------------------------------------------------------------------
// Fitting a store to its content

std::unique_ptr<CLayerData> FitStoreToContent(const SSize& canvas, CLayerData& layer) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr) return nullptr;
  store->Compact();
  TRect bounds{0, 0, canvas.width, canvas.height};
  TRect content{0, 0, 0, 0};
  if (BlockVisibleBounds(*store, content)) {
    bounds.left = std::min(0, content.left - layer.offsetX);
    bounds.top = std::min(0, content.top - layer.offsetY);
    bounds.right = std::max(canvas.width, content.right - layer.offsetX);
    bounds.bottom = std::max(canvas.height, content.bottom - layer.offsetY);
  }
  const int32_t width = bounds.right - bounds.left;
  const int32_t height = bounds.bottom - bounds.top;
  if ((width + 31) / 32 == (store->Width() + 31) / 32 && (height + 31) / 32 == (store->Height() + 31) / 32)
    return nullptr;  // already fitted: the same layer
  std::unique_ptr<CLayerData> fitted = NewLayerLike(layer, width, height, -bounds.left, -bounds.top);
  if (!fitted) return nullptr;
  fitted->canvasWidth = canvas.width;
  fitted->canvasHeight = canvas.height;
  TPoint at{0, 0};
  SRectWH part{bounds.left + layer.offsetX, bounds.top + layer.offsetY, width, height};
  if (!fitted->Store()->CopyFrom(*store, at, part)) return nullptr;
  fitted->Store()->Compact();
  fitted->UpdateThumbnail();
  return fitted;
}

bool ReplaceWithFitted(const SSize& canvas, std::unique_ptr<CLayerData>& layer) {
  if (!layer) return false;
  std::unique_ptr<CLayerData> fitted = FitStoreToContent(canvas, *layer);
  if (!fitted) return false;
  layer = std::move(fitted);
  return true;
}

}  // namespace tf

namespace tf {

// ---------------------------------------------------------------------------------------------
// Scaling

CScaleLayerImage::CScaleLayerImage(CBlockVMTC* source, CBlockVMTC* dest) : source_(source), dest_(dest) {
  sourceSize_ = SSize{source != nullptr ? source->Width() : 0, source != nullptr ? source->Height() : 0};
  destSize_ = SSize{dest != nullptr ? dest->Width() : 0, dest != nullptr ? dest->Height() : 0};
}

const uint8_t* CScaleLayerImage::SourcePixel(int32_t x, int32_t y) {
  return reinterpret_cast<const uint8_t*>(source_->WritePtrClamped(x, y));
}

uint8_t* CScaleLayerImage::DestPixel(int32_t x, int32_t y) {
  return reinterpret_cast<uint8_t*>(dest_->WritePtrClamped(x, y));
}

bool ScaleStore(CBlockVMTC& source, CBlockVMTC& dest) {
  if (!source.IsValid() || !dest.IsValid()) return false;
  CScaleLayerImage scaler(&source, &dest);
  const bool done =
      scaler.Scale(SRectWH{0, 0, source.Width(), source.Height()}, SRectWH{0, 0, dest.Width(), dest.Height()});
  dest.Compact();
  return done;
}

bool ScaledLayerSizeValid(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height) {
  return sourceWidth >= 1 && sourceHeight >= 1 && sourceWidth <= kMaxScaleSourceSide &&
         sourceHeight <= kMaxScaleSourceSide && width >= 1 && height >= 1 && width <= kMaxRotatedSide &&
         height <= kMaxRotatedSide;
}

namespace {

// The store of a layer scaled to width x height: the offset scaled with it, the store at least
// covering the canvas.
void ScaledStoreSize(const SSize& canvas, const CLayerData& layer, int32_t width, int32_t height, int32_t& ox,
                     int32_t& oy, int64_t& storeWidth, int64_t& storeHeight) {
  ox = static_cast<int32_t>(int64_t{width} * layer.offsetX / layer.StoreWidth());
  oy = static_cast<int32_t>(int64_t{height} * layer.offsetY / layer.StoreHeight());
  storeWidth = int64_t{ox} + std::max<int64_t>(canvas.width, int64_t{width} - ox);
  storeHeight = int64_t{oy} + std::max<int64_t>(canvas.height, int64_t{height} - oy);
}

}  // namespace

std::unique_ptr<CLayerData> MakeScaledLayer(const SSize& canvas, const CLayerData& layer, int32_t width,
                                            int32_t height) {
  const CBlockVMTC* store = layer.Store();
  if (store == nullptr || canvas.width < 1 || canvas.height < 1 ||
      !ScaledLayerSizeValid(store->Width(), store->Height(), width, height))
    return nullptr;
  int32_t ox = 0, oy = 0;
  int64_t storeWidth = 0, storeHeight = 0;
  ScaledStoreSize(canvas, layer, width, height, ox, oy, storeWidth, storeHeight);
  if (storeWidth > kMaxRotatedSide || storeHeight > kMaxRotatedSide) return nullptr;
  std::unique_ptr<CLayerData> result =
      NewLayerLike(layer, static_cast<int32_t>(storeWidth), static_cast<int32_t>(storeHeight), ox, oy);
  if (!result) return nullptr;
  result->canvasWidth = canvas.width;
  result->canvasHeight = canvas.height;
  CBlockVMTC& dest = *result->Store();
  // The area averaging (the whole-ratio reductions included) reads the source a tile row at a time
  // and hands its rows over a tile row at a time, which go straight into the new store's
  // rectangle (0, 0, w, h).
  if (dest.TileWidth() != 32 || dest.TileHeight() != 32) return nullptr;
  const bool done = ScaleStoreInBands(
      *store, SSize{width, height}, 32, [&](int32_t top, int32_t rows, const uint32_t* pixels) {
        if (rows == 32 &&
            !CommitVaryingTiles(
                dest, top >> 5, width / 32, [&](int32_t column) { return pixels + 32 * column; }, width))
          return false;
        for (int32_t x0 = 0; x0 < width; x0 += 32)
          if (!WritePixelsToTile(pixels + x0, width, std::min(32, width - x0), rows, x0 >> 5, top >> 5, dest))
            return false;
        return true;
      });
  if (!done) return nullptr;
  dest.UpdateContentRects();
  result->UpdateThumbnail();
  return result;
}

bool TPaper::ScaleLayer(TFlowImage* flow, int32_t index, bool record, int32_t width, int32_t height) {
  auto check = [&] {
    const CLayerData* layer = GetLayer(index);
    if (layer == nullptr || layer->Store() == nullptr ||
        !ScaledLayerSizeValid(layer->StoreWidth(), layer->StoreHeight(), width, height))
      return false;
    int32_t ox = 0, oy = 0;
    int64_t storeWidth = 0, storeHeight = 0;
    ScaledStoreSize(SSize{canvasWidth, canvasHeight}, *layer, width, height, ox, oy, storeWidth, storeHeight);
    return LayerStoreFitsOrSay(storeWidth, storeHeight);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    return ReplaceRebuiltLayer(
        flow, index, MakeScaledLayer(SSize{canvasWidth, canvasHeight}, *GetLayer(index), width, height), command,
        [&](CEventMngr& events) { events.writeLayerOpEx(static_cast<int16_t>(index), 0, 39, width, height); });
  });
}

bool TPaper::PushRebuildUndo(CLayerData* former, const CLayerData& now, int32_t index) {
  CUndoMngrEx* undo = UndoMngr();
  if (undo == nullptr) return PushUndo(former, kUndoRebuildLayer, 0, 0, now.id, index);
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  record->SetValues(true, now.id, kUndoCategoryLayers, kUndoRebuildLayer, 0, 0, now.id, index);
  record->SetLayerIndex(index);
  record->SetRect(SRectWH{0, 0, now.StoreWidth(), now.StoreHeight()});
  if (!record->SetHeld(former)) return false;
  if (undo->PushRecord(record)) return true;
  if (record) {
    std::unique_ptr<CUndoHeld> slot = record->ReleaseHeldSlot();
    if (slot) slot->Forget();  // the former layer stays the caller's
  }
  return false;
}

}  // namespace tf

// Whole-tile loops of the filters over a layer with nothing masked: Work visited tile by tile,
// each tile committed once, its pixels written a row (or a whole tile) at a time.
#pragma once
// At full coverage the covered loops' writers have exact results that need no weight
// (BlendColorWriter: the old alpha under the new colour; LerpARGBWriter: the new pixel, or the
// old colour under alpha 0 where the new alpha is 0), so a run of new values can be written
// whole. These loops give the same pixels as the covered loops at full coverage, for values that
// depend only on the pixel's place, its old value and Source.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/FilterContext.h"

namespace tf {

// The rows of Work tile by tile (rows of tiles top to bottom, each left to right), each tile
// committed once: tile(x, y0, y1, n, p) with p the store's pixel (x, y0), the tile's rows
// kTileRowStep pixels apart, n pixels from x on each of rows y0 .. y1 - 1. A refused commit is
// noted in the run note and stops the walk before that tile changes (false). Only for a
// context at full coverage whose Work lies inside the store (CheckFilterContext).
inline constexpr int32_t kTileRowStep = filter_detail::kStoreTileWidth;

//
// With stays: a piece on a tile that is not committed (every pixel reads as the tile's fill) for
// which stays(x, y0, y1, n, fill) says that every new value is that fill is passed over, its tile
// left uncommitted: the writers at full coverage give a pixel its own value back, so the pixels
// are the same, and a filter over a mostly blank layer commits only the tiles it changes.
// The tiles of one row of tiles of Work (rows y0 .. y1 - 1), left to right: those stays(x, y0, y1,
// n, fill) passes over uncommitted, the others committed and handed to part(x, n, p), p the
// store's pixel at (x, y0). False at a refused commit (noted in the run note), the tiles after it
// left alone.
template <class Part, class Stays>
bool ForEachWorkTileInRow(const FilterContext& ctx, int32_t y0, int32_t y1, Stays& stays, Part&& part) {
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const int32_t tileLeft = ctx.Work.left & ~(kTile - 1);
  for (int32_t tx = tileLeft; tx < ctx.Work.right; tx += kTile) {
    const int32_t x = std::max(tx, ctx.Work.left);
    const int32_t n = std::min(tx + kTile, ctx.Work.right) - x;
    const int32_t column = x / kTile, row = y0 / kTile;
    if (!ctx.Store->TileCommittedAt(column, row) && stays(x, y0, y1, n, ctx.Store->TileFillAt(column, row)))
      continue;
    uint32_t* p = ctx.Store->WritePtr(x, y0);
    if (p == nullptr) {
      NoteCommitRefused(ctx);
      return false;
    }
    part(x, n, p);
  }
  return true;
}

template <class Tile, class Stays>
bool ForEachFullCoverageTile(const FilterContext& ctx, Tile&& tile, Stays&& stays) {
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const int32_t tileTop = ctx.Work.top & ~(kTile - 1);
  for (int32_t ty = tileTop; ty < ctx.Work.bottom; ty += kTile) {
    const int32_t y0 = std::max(ty, ctx.Work.top);
    const int32_t y1 = std::min(ty + kTile, ctx.Work.bottom);
    if (!ForEachWorkTileInRow(ctx, y0, y1, stays, [&](int32_t x, int32_t n, uint32_t* p) { tile(x, y0, y1, n, p); }))
      return false;
  }
  return true;
}
template <class Tile>
bool ForEachFullCoverageTile(const FilterContext& ctx, Tile&& tile) {
  return ForEachFullCoverageTile(ctx, tile, [](int32_t, int32_t, int32_t, int32_t, uint32_t) { return false; });
}

// One tile's part of a row of tiles: n pixels from column x on each row, p the store's pixel at
// (x, the row of tiles' first row of Work), the tile's rows kTileRowStep pixels apart.
struct SFullCoverageTilePart {
  int32_t x, n;
  uint32_t* p;
};

// The same tiles as ForEachFullCoverageTile with stays, written a row of pixels at a time: each
// row of tiles has its tiles committed (or passed over) first, in that walk's order, then
// row(y, y0, parts, count) is called for each of its rows y, top to bottom (bottom to top when
// upwards), y0 the row of tiles' first row of Work, parts the count tiles to write, left to
// right. A row whose values come one after another from a picture's row reads them in one
// stream, where a tile at a time reads a tile's width of many rows. At a refused commit the
// tiles before it in that row of tiles are written whole, as the tile walk leaves them, and the
// walk stops (false, noted in the run note).
template <class Row, class Stays>
bool ForEachFullCoverageTileRowByRows(const FilterContext& ctx, Row&& row, Stays&& stays, bool upwards) {
  constexpr int32_t kTile = filter_detail::kStoreTileWidth;
  const int32_t tileTop = ctx.Work.top & ~(kTile - 1);
  const int32_t tileLeft = ctx.Work.left & ~(kTile - 1);
  std::vector<SFullCoverageTilePart> parts;
  parts.reserve(static_cast<size_t>((ctx.Work.right - tileLeft + kTile - 1) / kTile));
  for (int32_t ty = tileTop; ty < ctx.Work.bottom; ty += kTile) {
    const int32_t y0 = std::max(ty, ctx.Work.top);
    const int32_t y1 = std::min(ty + kTile, ctx.Work.bottom);
    parts.clear();
    const bool refused = !ForEachWorkTileInRow(
        ctx, y0, y1, stays, [&](int32_t x, int32_t n, uint32_t* p) { parts.push_back(SFullCoverageTilePart{x, n, p}); });
    if (!parts.empty()) {
      if (upwards)
        for (int32_t y = y1 - 1; y >= y0; --y) row(y, y0, parts.data(), parts.size());
      else
        for (int32_t y = y0; y < y1; ++y) row(y, y0, parts.data(), parts.size());
    }
    if (refused) return false;
  }
  return true;
}

// The same walk handing over runs of pixels that lie one after the other in the store: a whole
// tile's rows as one run when Work spans the tile's width, else one run per row. run(p, n).
template <class Run>
bool ForEachFullCoverageRun(const FilterContext& ctx, Run&& run) {
  return ForEachFullCoverageTile(ctx, [&](int32_t, int32_t y0, int32_t y1, int32_t n, uint32_t* p) {
    if (n == kTileRowStep) {
      run(p, kTileRowStep * (y1 - y0));
      return;
    }
    for (int32_t y = y0; y < y1; ++y, p += kTileRowStep) run(p, n);
  });
}

// The writers' results at full coverage over n store pixels p from the values v:
// BlendColorWriter's (keepAlpha) or LerpARGBWriter's.
void WriteFullCoverageRun(uint32_t* p, const uint32_t* v, int32_t n, bool keepAlpha);
// The same with the values taken right to left: p[i] from v[n - 1 - i].
void WriteFullCoverageRunReversed(uint32_t* p, const uint32_t* v, int32_t n, bool keepAlpha);
// Whole tile rows may be written past the caches: called once after the last run, before the
// pixels are handed on.
void FinishFullCoverageRuns();

// Work's rows from a row maker (rows.Row(y, out) fills Work's n values of row y into out, n + 8
// writable, asked for rows one after another from Work's top) written at full coverage as
// WriteFullCoverageRun writes them, on the calling thread, a band of up to bandRows rows (never
// across a row of tiles) at a time: the band's rows made first, then each tile's part of the
// band written whole, its rows one after another, so that a tile is visited once a band rather
// than once a row. The pixels are those of writing row by row, also when a commit is refused:
// every tile of a band is asked for before any is written (a tile is committed on the first row
// the row-by-row loop writes in it, a band's first row), and at a refusal the band's first row is
// written up to that tile, as that loop leaves it. False, noted in the run note, at a refusal.
template <class Rows>
bool WriteFullCoverageRowsByTiles(const FilterContext& ctx, Rows& rows, bool keepAlpha,
                                  int32_t bandRows = kTileRowStep) {
  const TRect& work = ctx.Work;
  const int32_t n = work.right - work.left;
  if (n <= 0 || work.bottom <= work.top) return true;
  bandRows = std::clamp(bandRows, 1, kTileRowStep);
  const size_t span = static_cast<size_t>(n) + 8;
  std::vector<uint32_t> values(span * static_cast<size_t>(bandRows));
  const int32_t tileLeft = work.left & ~(kTileRowStep - 1);
  std::vector<uint32_t*> tiles(static_cast<size_t>((work.right - tileLeft + kTileRowStep - 1) / kTileRowStep));
  // Tile t's part: columns max(tileLeft + 32 t, left) .. min(tileLeft + 32 (t + 1), right).
  const auto part = [&](size_t t, int32_t& x, int32_t& count) {
    const int32_t tx = tileLeft + static_cast<int32_t>(t) * kTileRowStep;
    x = std::max(tx, work.left);
    count = std::min(tx + kTileRowStep, work.right) - x;
  };
  for (int32_t y0 = work.top; y0 < work.bottom;) {
    const int32_t y1 = std::min({y0 + bandRows, (y0 & ~(kTileRowStep - 1)) + kTileRowStep, work.bottom});
    for (int32_t y = y0; y < y1; ++y) rows.Row(y, values.data() + static_cast<size_t>(y - y0) * span);
    for (size_t t = 0; t < tiles.size(); ++t) {
      int32_t x = 0, count = 0;
      part(t, x, count);
      tiles[t] = ctx.Store->WritePtr(x, y0);
      if (tiles[t] != nullptr) continue;
      for (size_t u = 0; u < t; ++u) {
        part(u, x, count);
        WriteFullCoverageRun(tiles[u], values.data() + (x - work.left), count, keepAlpha);
      }
      NoteCommitRefused(ctx);
      FinishFullCoverageRuns();
      return false;
    }
    for (size_t t = 0; t < tiles.size(); ++t) {
      int32_t x = 0, count = 0;
      part(t, x, count);
      const uint32_t* v = values.data() + (x - work.left);
      uint32_t* p = tiles[t];
      for (int32_t y = y0; y < y1; ++y, p += kTileRowStep, v += span)
        WriteFullCoverageRun(p, v, count, keepAlpha);
    }
    y0 = y1;
  }
  FinishFullCoverageRuns();
  return true;
}

// The words of a byte table per channel (B, G, R, A), each already in its byte's place.
struct SChannelWordTables {
  uint32_t t[4][256];
  explicit SChannelWordTables(const uint8_t table[1024]);
};
// MapByChannelTables' writes at full coverage over n store pixels.
void MapChannelTablesRun(const SChannelWordTables& tables, uint32_t* p, int32_t n, bool keepAlpha);
// The same with blue and green looked up together: pairs[g << 8 | b] holds both new bytes (built
// by FillChannelPairs, 65536 entries, worth its making over a few hundred thousand pixels).
void FillChannelPairs(const SChannelWordTables& tables, uint16_t* pairs);
void MapChannelPairsRun(const uint16_t* pairs, const SChannelWordTables& tables, uint32_t* p, int32_t n,
                        bool keepAlpha);

// Two tables worked out instead of looked up, over n store pixels with alpha kept: every colour
// byte v := 255 - v (invert), and := min(v, 255 - v) (solarize).
void InvertColourRun(uint32_t* p, int32_t n);
void SolarizeColourRun(uint32_t* p, int32_t n);

}  // namespace tf

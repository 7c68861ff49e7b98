#include "raster/BlockVMTCRows.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/Debug.h"
#include "platform/Processor.h"
#include "raster/BlockAverage.h"
#include "raster/BlockTileWrite.h"
#include "raster/ByteImage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TF_SUMS_AVX2 1
#else
#define TF_SUMS_AVX2 0
#endif

namespace tf {

#if TF_SUMS_AVX2
namespace {

// Blue and red in the even 16-bit lanes of one sum, green and alpha in the odd lanes of the other:
// one pixel a lane pair per load, so 257 loads a lane at most before a lane could pass 65535.
__attribute__((target("avx2"))) void AddPixelsAvx2Body(const uint32_t* p, int32_t rows, int32_t vectorCols,
                                                       int32_t step, SBoxSums<uint32_t>& sums) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  const int32_t loads = vectorCols / 8;
  const int32_t rowsPerFlush = std::max(1, 257 / loads);
  for (int32_t j0 = 0; j0 < rows; j0 += rowsPerFlush) {
    const int32_t j1 = std::min(rows, j0 + rowsPerFlush);
    __m256i blueRed = _mm256_setzero_si256(), greenAlpha = blueRed;
    const uint32_t* row = p + static_cast<std::ptrdiff_t>(j0) * step;
    for (int32_t j = j0; j < j1; ++j, row += step)
      for (int32_t i = 0; i < vectorCols; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        blueRed = _mm256_add_epi16(blueRed, _mm256_and_si256(v, low));
        greenAlpha = _mm256_add_epi16(greenAlpha, _mm256_srli_epi16(v, 8));
      }
    // Each channel's lanes into 32 bits, then across the eight lanes.
    alignas(32) uint32_t lanes[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), _mm256_and_si256(blueRed, word));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), _mm256_srli_epi32(blueRed, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), _mm256_and_si256(greenAlpha, word));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), _mm256_srli_epi32(greenAlpha, 16));
    int64_t total[4] = {0, 0, 0, 0};
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t k = 0; k < 8; ++k) total[c] += lanes[c][k];
    sums.b += total[0];
    sums.r += total[1];
    sums.g += total[2];
    sums.a += total[3];
  }
}

}  // namespace
#endif

bool AddPixelsToSumsAvx2(const uint32_t* p, int32_t rows, int32_t cols, int32_t step, SBoxSums<uint32_t>& sums) {
#if TF_SUMS_AVX2
  if (!ProcessorHasAvx2() || cols > 2048) return false;
  if (rows > 0 && cols >= 8) AddPixelsAvx2Body(p, rows, cols & ~7, step, sums);
  return true;
#else
  (void)p;
  (void)rows;
  (void)cols;
  (void)step;
  (void)sums;
  return false;
#endif
}

namespace {

constexpr int32_t kTile = 32;
constexpr int32_t kMask = 31;
constexpr int32_t kShift = 5;

// Address of pixel (x, y) of a committed tile; no checks.
inline uint32_t* TilePixel(const STileInfo& tile, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(tile.block) + (y & kMask) * kTile + (x & kMask);
}

// Commits every tile of the rectangle (already inside the store) as one step; on a refusal
// gives back what it committed, repairs the content rectangles and answers false.
bool CommitRect(CBlockVMTC& store, const SRectWH& rect) {
  if (store.PrepareRect(rect, false)) return true;
  store.UpdateContentRects();
  return false;
}

// Adds GetPixelClamped over (x0 .. x0 + count - 1, y), a tile at a time.
void AddRowClamped(const CBlockVMTC& store, int64_t x0, int64_t y, int64_t count, SBoxSums<uint32_t>& sums) {
  const int32_t w = store.Width();
  const int32_t row = static_cast<int32_t>(std::clamp<int64_t>(y, 0, store.Height() - 1));
  int64_t x = x0;
  const int64_t end = x0 + count;
  if (x < 0) {
    const int64_t n = std::min<int64_t>(end, 0) - x;
    sums.Add(store.GetPixel(0, row), n);
    x += n;
  }
  const int64_t inside = std::min<int64_t>(end, w);
  if (x < inside) {
    AddRowToBox(store, x, inside, row, sums);
    x = inside;
  }
  if (x < end) sums.Add(store.GetPixel(w - 1, row), end - x);
}

// Adds GetPixelClamped over the box (x0 .. x0 + cols - 1) x (y0 .. y0 + rows - 1): the rows
// above and below the picture as the top or bottom row taken that many times, the columns left
// and right of it as the edge column taken that many times, the part inside a tile at a time.
void AddBoxClamped(const CBlockVMTC& store, int64_t x0, int64_t y0, int64_t cols, int64_t rows,
                   SBoxSums<uint32_t>& sums) {
  const int64_t w = store.Width();
  const int64_t h = store.Height();
  const int64_t top = std::clamp<int64_t>(y0, 0, h);
  const int64_t bottom = std::clamp<int64_t>(y0 + rows, top, h);
  const int64_t above = std::clamp<int64_t>(-y0, 0, rows);
  const int64_t below = rows - above - (bottom - top);
  if (above > 0) {
    SBoxSums<uint32_t> row;
    AddRowClamped(store, x0, 0, cols, row);
    sums.AddScaled(row, above);
  }
  if (below > 0) {
    SBoxSums<uint32_t> row;
    AddRowClamped(store, x0, h - 1, cols, row);
    sums.AddScaled(row, below);
  }
  if (top >= bottom) return;
  const int64_t left = std::clamp<int64_t>(x0, 0, w);
  const int64_t right = std::clamp<int64_t>(x0 + cols, left, w);
  // Columns left and right of the picture: the edge column's pixels taken that many times.
  const int64_t leftOf = std::min(left, x0 + cols) - x0;
  const int64_t rightOf = x0 + cols - std::max(right, x0);
  if (leftOf > 0) {
    SBoxSums<uint32_t> column;
    AddBoxToSums(store, 0, 1, top, bottom, column);
    sums.AddScaled(column, leftOf);
  }
  if (rightOf > 0) {
    SBoxSums<uint32_t> column;
    AddBoxToSums(store, w - 1, w, top, bottom, column);
    sums.AddScaled(column, rightOf);
  }
  if (left < right) AddBoxToSums(store, left, right, top, bottom, sums);
}

// After a WriteTilesAtomic: a refused write leaves the content rectangles repaired, a finished
// one the store compacted.
bool FinishWrite(CBlockVMTC& store, bool written) {
  if (!written) {
    store.UpdateContentRects();
    return false;
  }
  store.Compact();
  return true;
}

// out[k] = from[count - 1 - k] for k < count.
inline void ReverseCopy(uint32_t* out, const uint32_t* from, int32_t count) {
  int32_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= count; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (count - 4 - k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi32(v, 0x1B));
  }
#endif
  for (; k < count; ++k) out[k] = from[count - 1 - k];
}

// The tiles of one row of tiles over the columns first .. first + count - 1, looked up once for
// the rows of pixels that cross it: a committed tile's pixels, or none and the tile's fill.
class TileRowCache {
 public:
  // Columns first .. first + count - 1; may throw (memory).
  void Init(int32_t first, int32_t count) {
    first_ = first;
    blocks_.assign(static_cast<size_t>(count), nullptr);
    fills_.assign(static_cast<size_t>(count), 0);
  }
  void Load(CBlockVMTC& store, int32_t row) {
    if (row == row_) return;
    row_ = row;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const int32_t column = first_ + static_cast<int32_t>(i);
      if (store.TileCommittedAt(column, row)) {
        blocks_[i] = reinterpret_cast<uint32_t*>(store.GetTile(column, row, false)->block);
      } else {
        blocks_[i] = nullptr;
        fills_[i] = store.TileFillAt(column, row);
      }
    }
  }
  // Pixels left .. right - 1 of row y (in the loaded row of tiles) into out.
  void Read(int32_t y, int32_t left, int32_t right, uint32_t* out) const {
    for (int32_t x = left; x < right;) {
      const int32_t end = std::min((x & ~kMask) + kTile, right);
      const size_t i = static_cast<size_t>((x >> kShift) - first_);
      if (blocks_[i] != nullptr && end - x == kTile) {
        std::memcpy(out + (x - left), blocks_[i] + (y & kMask) * kTile, sizeof(uint32_t) * kTile);  // inlined
      } else if (blocks_[i] != nullptr) {
        std::memcpy(out + (x - left), blocks_[i] + (y & kMask) * kTile + (x & kMask),
                    sizeof(uint32_t) * static_cast<size_t>(end - x));
      } else {
        std::fill(out + (x - left), out + (end - left), fills_[i]);
      }
      x = end;
    }
  }
  // The values in reverse order into the committed tiles of row y: pixel x takes
  // values[right - 1 - x]; the parts on uncommitted tiles are passed over.
  void WriteCommittedReversed(int32_t y, int32_t left, int32_t right, const uint32_t* values) const {
    for (int32_t x = left; x < right;) {
      const int32_t end = std::min((x & ~kMask) + kTile, right);
      const size_t i = static_cast<size_t>((x >> kShift) - first_);
      if (blocks_[i] != nullptr)
        ReverseCopy(blocks_[i] + (y & kMask) * kTile + (x & kMask), values + (right - end), end - x);
      x = end;
    }
  }

 private:
  int32_t first_ = 0;
  int32_t row_ = -1;
  std::vector<uint32_t*> blocks_;
  std::vector<uint32_t> fills_;
};

// Pixels a and b (n of each) change places; where one side lies on an uncommitted tile (null),
// the other side takes that tile's fill and the uncommitted side is passed over.
void ExchangePixels(uint32_t* a, uint32_t fillA, uint32_t* b, uint32_t fillB, int32_t n) {
  if (a != nullptr && b != nullptr) {
    std::swap_ranges(a, a + n, b);
  } else if (a != nullptr) {
    std::fill(a, a + n, fillB);
  } else if (b != nullptr) {
    std::fill(b, b + n, fillA);
  }
}

// a[k] and b[n - 1 - k] change places for k < n (a and b apart); where one side lies on an
// uncommitted tile (null), the other side takes that tile's fill and the uncommitted side is
// passed over.
void ExchangeReversed(uint32_t* a, uint32_t fillA, uint32_t* b, uint32_t fillB, int32_t n) {
  if (a != nullptr && b != nullptr) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (n - 4 - k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), _mm_shuffle_epi32(vb, 0x1B));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b + (n - 4 - k)), _mm_shuffle_epi32(va, 0x1B));
    }
#endif
    for (; k < n; ++k) std::swap(a[k], b[n - 1 - k]);
  } else if (a != nullptr) {
    std::fill(a, a + n, fillB);
  } else if (b != nullptr) {
    std::fill(b, b + n, fillA);
  }
}

// Flips and the half turn of the rectangle (clipped in place), tile by tile in place: each piece
// takes the mirrored pixels as a commit-first write of them would (WriteTilesAtomic: a piece that
// leaves its uncommitted tile at its fill changes nothing, one that leaves it uniform whole only
// takes a new fill, any other commits the tile first), then Compact. A refused commit changes
// nothing (false).
//   Pass 1 decides each piece on an uncommitted tile from the pixels as they are (a piece whose
//   mirrored source lies on uncommitted tiles of one fill without reading them) and commits the
//   tiles that will vary.
//   Pass 2 moves the pixels into the committed tiles only: top to bottom a column of tiles at a
//   time, the two rows of each mirrored pair changing places; left to right a row at a time, read
//   whole before it is written reversed; the half turn a tile at a time, each pixel changing
//   places with its mirror. Rows of tiles without a committed tile are passed over. The new
//   fills are set last, so that every read sees the fills as they were.
bool MirrorRect(CBlockVMTC& store, SRectWH& rect, bool flipX, bool flipY) {
  if (!store.IsValid() || !store.ClipRect(rect)) return false;
  const int32_t left = rect.left;
  const int32_t top = rect.top;
  const int32_t right = rect.left + rect.width;
  const int32_t bottom = rect.top + rect.height;
  struct SNewFill {
    STileInfo* tile;
    uint32_t fill;
  };
  std::vector<SNewFill> fills;
  std::vector<uint32_t> rowA;
  std::vector<uint8_t> rowsToWrite;
  TileRowCache tilesA;
  const int32_t firstColumn = left >> kShift;
  const int32_t lastColumn = (right - 1) >> kShift;
  CBlockImage::PendingCommits pending(store);
  try {
    tilesA.Init(firstColumn, lastColumn - firstColumn + 1);
    rowA.resize(static_cast<size_t>(rect.width));
    rowsToWrite.resize(static_cast<size_t>(store.TilesDown()));
    uint32_t values[kTile * kTile];
    SRectWH walk = rect;
    store.WalkRectWith(walk, [&](const SRectWH& piece) {
      if (pending.Failed()) return;
      const int32_t column = piece.left >> kShift;
      const int32_t tileRow = piece.top >> kShift;
      if (store.TileCommittedAt(column, tileRow)) return;
      const uint32_t destFill = store.TileFillAt(column, tileRow);
      // The source of the piece: the mirrored rectangle.
      const int32_t sx = flipX ? left + right - piece.left - piece.width : piece.left;
      const int32_t sy = flipY ? top + bottom - piece.top - piece.height : piece.top;
      const uint32_t first = store.TileFillAt(sx >> kShift, sy >> kShift);
      bool uniform = true;
      for (int32_t r = sy >> kShift; r <= (sy + piece.height - 1) >> kShift && uniform; ++r)
        for (int32_t c = sx >> kShift; c <= (sx + piece.width - 1) >> kShift && uniform; ++c)
          uniform = !store.TileCommittedAt(c, r) && store.TileFillAt(c, r) == first;
      tilewrite::Outcome outcome = tilewrite::Outcome::kCommit;
      uint32_t newFill = first;
      if (uniform) {
        outcome = first == destFill                ? tilewrite::Outcome::kNothing
                  : store.PieceIsWholeTile(piece) ? tilewrite::Outcome::kNewFill
                                                  : tilewrite::Outcome::kCommit;
      } else {
        for (int32_t j = 0; j < piece.height; ++j) {
          const int32_t y = flipY ? top + bottom - 1 - (piece.top + j) : piece.top + j;
          uint32_t* out = values + j * kTile;
          store.ReadPixelRow(y, sx, sx + piece.width, out);
          if (flipX) std::reverse(out, out + piece.width);
        }
        STileInfo scratch;
        const STileInfo& record = store.TileRecord(column, tileRow, scratch);
        outcome = tilewrite::Decide<uint32_t>(record, kMask, piece, values, kTile, newFill);
      }
      if (outcome == tilewrite::Outcome::kNewFill) {
        fills.push_back(SNewFill{store.GetTile(column, tileRow, false), newFill});
      } else if (outcome == tilewrite::Outcome::kCommit) {
        pending.Commit(*store.GetTile(column, tileRow, false), false);
      }
    });
  } catch (const std::exception& e) {
    DebugOutF("CBlockVMTC: mirror failed: %s\n", e.what());
    pending.Rollback();
    store.UpdateContentRects();
    return false;
  }
  if (pending.Failed()) {
    pending.Rollback();
    store.UpdateContentRects();
    return false;
  }
  pending.PrepareForWrite();
  // The rows of tiles holding a committed tile of the rectangle's columns: only they are written.
  store.ForEachTouchedTile([&](const STileInfo& t) {
    if (t.committed && t.column >= firstColumn && t.column <= lastColumn) rowsToWrite[t.row] = 1;
  });
  if (!flipX) {
    // Top to bottom: a column of tiles at a time (each tile's rows lie together in memory), the
    // rows of each mirrored pair change places where their tiles are committed.
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      const int32_t x0 = std::max(left, column << kShift);
      const int32_t n = std::min(right, (column + 1) << kShift) - x0;
      int32_t tileRowA = -1, tileRowB = -1;
      uint32_t* blockA = nullptr;
      uint32_t* blockB = nullptr;
      uint32_t fillA = 0, fillB = 0;
      auto look = [&](int32_t row, uint32_t*& block, uint32_t& fill) {
        block = store.TileCommittedAt(column, row)
                    ? reinterpret_cast<uint32_t*>(store.GetTile(column, row, false)->block)
                    : nullptr;
        fill = store.TileFillAt(column, row);
      };
      for (int32_t y = top, mirrored = bottom - 1; y < mirrored; ++y, --mirrored) {
        if ((y >> kShift) != tileRowA) look(tileRowA = y >> kShift, blockA, fillA);
        if ((mirrored >> kShift) != tileRowB) look(tileRowB = mirrored >> kShift, blockB, fillB);
        if (blockA == nullptr && blockB == nullptr) {
          // Both uncommitted: on to the next row of tiles of either side.
          const int32_t skip = std::min(kMask - (y & kMask), mirrored & kMask);
          y += skip;
          mirrored -= skip;
          continue;
        }
        ExchangePixels(blockA != nullptr ? blockA + (y & kMask) * kTile + (x0 & kMask) : nullptr, fillA,
                       blockB != nullptr ? blockB + (mirrored & kMask) * kTile + (x0 & kMask) : nullptr, fillB, n);
      }
    }
  }
  // Left to right: each row read whole before it is written reversed.
  for (int32_t y = top; y < bottom && flipX && !flipY; ++y) {
    if (rowsToWrite[static_cast<size_t>(y >> kShift)] == 0) continue;
    tilesA.Load(store, y >> kShift);
    tilesA.Read(y, left, right, rowA.data());
    tilesA.WriteCommittedReversed(y, left, right, rowA.data());
  }
  // The half turn: pixel (x, y) and (left + right - 1 - x, top + bottom - 1 - y) change places,
  // each pair once (rows above their mirrored row whole, the middle row its left half), a tile
  // at a time with the one or two tiles its mirror lies on.
  const int32_t sumX = left + right - 1;
  struct SLook {
    int32_t column = -1, row = -1;
    uint32_t* block = nullptr;
    uint32_t fill = 0;
  };
  SLook looks[2];
  int32_t nextLook = 0;
  auto look = [&](int32_t column, int32_t row) -> const SLook& {
    for (const SLook& l : looks)
      if (l.column == column && l.row == row) return l;
    SLook& l = looks[nextLook];
    nextLook ^= 1;
    l.column = column;
    l.row = row;
    l.block = store.TileCommittedAt(column, row)
                  ? reinterpret_cast<uint32_t*>(store.GetTile(column, row, false)->block)
                  : nullptr;
    l.fill = store.TileFillAt(column, row);
    return l;
  };
  for (int32_t row = top >> kShift; row <= (bottom - 1) >> kShift && flipX && flipY; ++row) {
    const int32_t ya0 = std::max(top, row << kShift), ya1 = std::min(bottom, (row + 1) << kShift);
    const int32_t yb0 = flipY ? top + bottom - 1 - ya0 : ya0;
    if (yb0 < ya0) break;  // the pairs from here on are done
    const int32_t yb1 = flipY ? top + bottom - ya1 : ya1 - 1;  // the mirrored rows' other end
    if (rowsToWrite[static_cast<size_t>(row)] == 0 && rowsToWrite[static_cast<size_t>(yb0 >> kShift)] == 0 &&
        rowsToWrite[static_cast<size_t>(yb1 >> kShift)] == 0)
      continue;
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      const int32_t x0 = std::max(left, column << kShift), x1 = std::min(right, (column + 1) << kShift);
      const SLook a = look(column, row);
      for (int32_t y = ya0; y < ya1; ++y) {
        const int32_t yb = flipY ? top + bottom - 1 - y : y;
        if (yb < y) break;
        const int32_t xEnd = yb == y ? std::min(x1, (sumX + 1) / 2) : x1;
        uint32_t* rowA = a.block != nullptr ? a.block + (y & kMask) * kTile : nullptr;
        for (int32_t x = x0; x < xEnd;) {
          // x .. x + n - 1 mirror onto mx - n + 1 .. mx, within one tile.
          const int32_t mx = sumX - x;
          const int32_t n = std::min(xEnd - x, (mx & kMask) + 1);
          const SLook& b = look(mx >> kShift, yb >> kShift);
          ExchangeReversed(rowA != nullptr ? rowA + (x & kMask) : nullptr, a.fill,
                           b.block != nullptr ? b.block + (yb & kMask) * kTile + ((mx - n + 1) & kMask) : nullptr,
                           b.fill, n);
          x += n;
        }
      }
    }
  }
  for (const SNewFill& f : fills) f.tile->fill = f.fill;
  store.Compact();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

int32_t CBlockVMTC::WriteChannelRow(int32_t x, int32_t y, int32_t channel, const uint8_t* bytes, int32_t count) {
  if (!IsValid() || bytes == nullptr || channel < 0 || channel > 3 || y < 0 || y >= Height()) return 0;
  int32_t start = 0, length = 0, skip = 0;
  if (!ClipRun(x, count, Width(), start, length, skip)) return 0;
  if (!CommitRect(*this, SRectWH{start, y, length, 1})) return 0;
  const uint8_t* source = bytes + skip;
  int32_t done = 0;
  while (done < length) {
    const int32_t px = start + done;
    const int32_t piece = std::min(kTile - (px & kMask), length - done);
    const STileInfo* t = GetTile(px >> kShift, y >> kShift);
    uint8_t* dest = reinterpret_cast<uint8_t*>(TilePixel(*t, px, y)) + channel;
    for (int32_t i = 0; i < piece; ++i) dest[4 * i] = source[done + i];
    done += piece;
  }
  return done;
}


void CBlockVMTC::ReadPixelRow(int32_t y, int32_t x0, int32_t x1, uint32_t* out) const {
  const int32_t across = TilesAcross(), row = y >> 5;
  for (int32_t x = x0; x < x1;) {
    const int32_t n = std::min((x & ~31) + 32, x1) - x;
    const int32_t index = (x >> 5) + row * across;
    if (TileCommittedAt(index)) {
      const auto* q = reinterpret_cast<const uint32_t*>(GetTile(x >> 5, row)->block) + (y & 31) * 32 + (x & 31);
      std::memcpy(out + (x - x0), q, 4 * static_cast<size_t>(n));
    } else {
      std::fill_n(out + (x - x0), n, TileFillAt(index));
    }
    x += n;
  }
}

int32_t CBlockVMTC::ReadChannelRow(int32_t x, int32_t y, int32_t channel, uint8_t* bytes, int32_t count) {
  if (!IsValid() || bytes == nullptr || channel < 0 || channel > 3 || y < 0 || y >= Height()) return 0;
  int32_t start = 0, length = 0, skip = 0;
  if (!ClipRun(x, count, Width(), start, length, skip)) return 0;
  uint8_t* out = bytes + skip;
  const int32_t shift = channel * 8;
  int32_t done = 0;
  while (done < length) {
    const int32_t px = start + done;
    const int32_t piece = std::min(kTile - (px & kMask), length - done);
    // Reading commits the tile; one whose commit is refused reads as its fill.
    const STileInfo* t = GetTile(px >> kShift, y >> kShift, true);
    if (t != nullptr) {
      const uint8_t* source = reinterpret_cast<const uint8_t*>(TilePixel(*t, px, y)) + channel;
      for (int32_t i = 0; i < piece; ++i) out[done + i] = source[4 * i];
    } else {
      std::memset(out + done, static_cast<uint8_t>(GetPixel(px, y) >> shift), static_cast<size_t>(piece));
    }
    done += piece;
  }
  return done;
}

int32_t CBlockVMTC::WriteBitRow(int32_t x, int32_t y, const uint8_t* bits, int32_t byteCount) {
  if (!IsValid() || bits == nullptr || byteCount <= 0 || y < 0 || y >= Height()) return 0;
  const int64_t x0 = int64_t{x} & ~int64_t{7};
  const int64_t width = Width();
  const int64_t available = (width + 7) / 8 - x0 / 8;
  const int64_t bytes = std::min<int64_t>(byteCount, available);
  const int64_t skipBytes = x0 < 0 ? -x0 / 8 : 0;
  if (bytes <= skipBytes) return 0;
  // Pixels of the bytes used, clipped to the picture.
  const int32_t start = static_cast<int32_t>(x0 + 8 * skipBytes);
  const int32_t end = static_cast<int32_t>(std::min<int64_t>(x0 + 8 * bytes, width));
  if (!CommitRect(*this, SRectWH{start, y, end - start, 1})) return 0;
  int32_t px = start;
  while (px < end) {
    const int32_t piece = std::min(kTile - (px & kMask), end - px);
    const STileInfo* t = GetTile(px >> kShift, y >> kShift);
    uint32_t* dest = TilePixel(*t, px, y);
    for (int32_t i = 0; i < piece; ++i) {
      const int64_t offset = px + i - x0;
      const bool set = (bits[offset >> 3] & (0x80u >> (offset & 7))) != 0;
      dest[i] = (dest[i] & 0xFF000000u) | (set ? 0u : 0x00FFFFFFu);
    }
    px += piece;
  }
  return static_cast<int32_t>(bytes - skipBytes);
}

// ---------------------------------------------------------------------------------------------
// Whole-store transforms

bool CBlockVMTC::FlipHorizontal(SRectWH& rect) {
  if (!MirrorRect(*this, rect, true, false)) return false;
  MirrorGrownBlank(rect, true, false);
  return true;
}

bool CBlockVMTC::FlipVertical(SRectWH& rect) {
  if (!MirrorRect(*this, rect, false, true)) return false;
  MirrorGrownBlank(rect, false, true);
  return true;
}

bool CBlockVMTC::Rotate180(SRectWH& rect) {
  if (!MirrorRect(*this, rect, true, true)) return false;
  MirrorGrownBlank(rect, true, true);
  return true;
}

bool RotateBlockTo(const CBlockVMTC& store, TMTC& image, bool clockwise) {
  const int32_t w = store.Width();
  const int32_t h = store.Height();
  if (!store.IsValid() || !image.IsValid() || image.Width() != h || image.Height() != w) return false;
  for (int32_t y = 0; y < w; ++y) {
    uint32_t* out = image.Pixel(0, y);
    if (clockwise) {
      for (int32_t x = 0; x < h; ++x) out[x] = store.GetPixel(y, h - 1 - x);
    } else {
      for (int32_t x = 0; x < h; ++x) out[x] = store.GetPixel(w - 1 - y, x);
    }
  }
  return true;
}

void CBlockVMTC::RotateRightTo(TMTC& image) const { RotateBlockTo(*this, image, true); }

void CBlockVMTC::RotateLeftTo(TMTC& image) const { RotateBlockTo(*this, image, false); }

void CBlockVMTC::RotateTo(TMTC& image, bool clockwise) const { RotateBlockTo(*this, image, clockwise); }

bool RotateBlockToBlock(const CBlockVMTC& store, const TPoint& destPoint, CBlockVMTC& dest, bool clockwise) {
  if (!store.IsValid() || !dest.IsValid() || &store == &dest) return false;
  const int32_t w = store.Width();
  const int32_t h = store.Height();
  const int32_t dw = dest.Width();
  const int32_t dh = dest.Height();
  // The turned picture is h wide and w high; points outside dest land on its nearest edge
  // pixel, so the pixels written are the turned rectangle clamped into dest.
  auto clampX = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, dw - 1)); };
  auto clampY = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, dh - 1)); };
  const int32_t left = clampX(destPoint.x);
  const int32_t right = clampX(int64_t{destPoint.x} + h - 1);
  const int32_t top = clampY(destPoint.y);
  const int32_t bottom = clampY(int64_t{destPoint.y} + w - 1);
  if (!CommitRect(dest, SRectWH{left, top, right - left + 1, bottom - top + 1})) return false;
  for (int32_t y = 0; y < w; ++y) {
    const int32_t dy = clampY(int64_t{destPoint.y} + y);
    for (int32_t x = 0; x < h; ++x) {
      const int32_t dx = clampX(int64_t{destPoint.x} + x);
      const uint32_t pixel = clockwise ? store.GetPixel(y, h - 1 - x) : store.GetPixel(w - 1 - y, x);
      *TilePixel(*dest.GetTile(dx >> kShift, dy >> kShift, false), dx, dy) = pixel;
    }
  }
  return true;
}

void CBlockVMTC::RotateRightToBlock(const TPoint& destPoint, CBlockVMTC& dest) const {
  RotateBlockToBlock(*this, destPoint, dest, true);
}

void CBlockVMTC::RotateLeftToBlock(const TPoint& destPoint, CBlockVMTC& dest) const {
  RotateBlockToBlock(*this, destPoint, dest, false);
}

void CBlockVMTC::RotateToBlock(const TPoint& destPoint, CBlockVMTC& dest, bool clockwise) const {
  RotateBlockToBlock(*this, destPoint, dest, clockwise);
}

// ---------------------------------------------------------------------------------------------
// Bounds

bool TileHasAlpha(const CBlockVMTC& store, const STileInfo& tile) {
  (void)store;
  if (!tile.committed) return false;
  const uint32_t* p = reinterpret_cast<const uint32_t*>(tile.block);
  const int32_t n = tile.byteSize() / 4;
  uint32_t any = 0;
  for (int32_t i = 0; i < n; ++i) any |= p[i];
  return (any >> 24) != 0;
}

bool BlockVisibleBounds(const CBlockVMTC& store, TRect& bounds) {
  return TileSquaresBounds(store, bounds, [&store](const STileInfo& t) {
    return t.committed ? TileHasAlpha(store, t) : (t.fill >> 24) != 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Scaled output

bool DrawBlockScaledTo(const CBlockVMTC& store, TMTC& image, int32_t destLeft, int32_t destTop, int32_t destWidth,
                       int32_t destHeight, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                       int32_t sourceHeight) {
  if (!store.IsValid()) return false;
  return DrawBoxAverageTo(image, destLeft, destTop, destWidth, destHeight, sourceX, sourceY, sourceWidth,
                          sourceHeight, [&](int64_t ox, int64_t oy, int64_t bw, int64_t bh) {
                            SBoxSums<uint32_t> sums;
                            AddBoxClamped(store, ox, oy, bw + 1, bh + 1, sums);
                            return sums.Average((bw + 1) * (bh + 1));
                          });
}

void CBlockVMTC::DrawScaledTo(TMTC& image, int32_t destLeft, int32_t destTop, int32_t destWidth,
                              int32_t destHeight, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                              int32_t sourceHeight) const {
  DrawBlockScaledTo(*this, image, destLeft, destTop, destWidth, destHeight, sourceX, sourceY, sourceWidth,
                    sourceHeight);
}

bool ScaleBlockTo(const CBlockVMTC& store, CBlockVMTC& dest) {
  if (!store.IsValid() || !dest.IsValid() || &store == &dest) return false;
  const bool written = ResampleInto<uint32_t>(dest, store.Width(), store.Height(),
                                              [&](int32_t x, int32_t y) { return store.GetPixelClamped(x, y); });
  return FinishWrite(dest, written);
}

void CBlockVMTC::ScaleTo(CBlockVMTC& dest) const { ScaleBlockTo(*this, dest); }

// ---------------------------------------------------------------------------------------------
// Alpha-plane snapshots

bool ByteImageGrabAlpha(SByteImage& byteImage, const CBlockVMTC& store, SRectWH& rect) {
  if (!store.IsValid() || !store.ClipRect(rect)) return false;
  if (!ByteImageAlloc(byteImage, rect.width, rect.height)) return false;
  for (int32_t j = 0; j < rect.height; ++j) {
    uint8_t* out = ByteImagePixel(byteImage, 0, j);
    for (int32_t i = 0; i < rect.width; ++i)
      out[i] = static_cast<uint8_t>(store.GetPixelClamped(rect.left + i, rect.top + j) >> 24);
  }
  return true;
}

bool ByteImagePutAlpha(const SByteImage& byteImage, CBlockVMTC& store, const SRectWH& rect) {
  if (!ByteImageAssigned(byteImage) || !store.IsValid()) return false;
  SRectWH area{rect.left, rect.top, byteImage.width, byteImage.height};
  if (!store.ClipRect(area)) return false;
  const bool written =
      WriteTilesAtomic<uint32_t>(store, area, [&](const SRectWH& piece, uint32_t* out, int32_t stride) {
        for (int32_t j = 0; j < piece.height; ++j) {
          const int32_t y = piece.top + j;
          const uint8_t* alpha = ByteImagePixel(byteImage, piece.left - rect.left, y - rect.top);
          for (int32_t i = 0; i < piece.width; ++i)
            out[static_cast<std::ptrdiff_t>(j) * stride + i] =
                (store.GetPixel(piece.left + i, y) & 0x00FFFFFFu) | uint32_t{alpha[i]} << 24;
        }
      });
  return FinishWrite(store, written);
}

bool ByteImageSwapAlpha(SByteImage& byteImage, CBlockVMTC& store) {
  if (!ByteImageAssigned(byteImage) || !store.IsValid() || byteImage.width != store.Width() ||
      byteImage.height != store.Height())
    return false;
  auto produce = [&](const SRectWH& piece, uint32_t* out, int32_t stride) {
    for (int32_t j = 0; j < piece.height; ++j) {
      const int32_t y = piece.top + j;
      const uint8_t* alpha = ByteImagePixel(byteImage, piece.left, y);
      for (int32_t i = 0; i < piece.width; ++i)
        out[static_cast<std::ptrdiff_t>(j) * stride + i] =
            (store.GetPixel(piece.left + i, y) & 0x00FFFFFFu) | uint32_t{alpha[i]} << 24;
    }
  };
  // Just before a piece changes, its old alphas go into the byte image (the new ones were taken
  // from it already).
  auto keepOld = [&](const SRectWH& piece) {
    for (int32_t j = 0; j < piece.height; ++j) {
      const int32_t y = piece.top + j;
      uint8_t* alpha = ByteImagePixel(byteImage, piece.left, y);
      for (int32_t i = 0; i < piece.width; ++i)
        alpha[i] = static_cast<uint8_t>(store.GetPixel(piece.left + i, y) >> 24);
    }
  };
  const bool written =
      WriteTilesAtomic<uint32_t>(store, SRectWH{0, 0, store.Width(), store.Height()}, produce, keepOld);
  return FinishWrite(store, written);
}

}  // namespace tf

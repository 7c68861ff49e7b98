/*
 * Imports a layered PSD into a paper's layers and masks, and exports the paper back to a PSD.
 * ImportPsdReader checks the header and colour mode first, and only then resets the paper. It then
 * brings in each layer record through PsdImport::ImportLayer, or the merged image through
 * ImportBackground when the file has no layers, and after that the extra channels through
 * ImportAlphaChannels. Pixels go into the tiled stores through WritePlane and WriteLayerPixels,
 * which leave a whole tile of one value uncommitted with that value as its fill. On export,
 * ExportPsdFile fills in a header and hands a PsdExportSource to CPsdWriter, whose callbacks read
 * byte lanes of the stores through ReadLane without committing any tile. A failure on import is
 * kept as a code and shown as one warning rather than ending the import.
 */
#include "files/PsdFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "files/DocChunkParts.h"
#include "files/psd/PsdReader.h"
#include "files/psd/PsdWriter.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/Progress.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "raster/ChunkStream.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

// Texts (UTF-8; layer and mask names are turned into code page 932 where they are made).
const char* BackgroundWord() { return Tx(TextId::PsdBackgroundWord); }
const char* ReadErrorText() { return Tx(TextId::PsdReadErrorText); }
// Format strings for NameText. The Default variants are picked when a layer record has no number
// of its own (number < 0), and are then given the layer index instead.
const char* NumberedName() { return Tx(TextId::PsdNumberedName); }
const char* NumberedDefaultName() { return Tx(TextId::PsdNumberedDefaultName); }
const char* PlainName() { return Tx(TextId::PsdPlainName); }
const char* PlainDefaultName() { return Tx(TextId::PsdPlainDefaultName); }

// The side of the square box that MakePsdThumbnail fits the composed picture into.
constexpr int32_t kThumbnailBox = 128;
// Caps header.allChannels on export: three colour channels plus at most 21 mask channels.
constexpr int32_t kMaxExportChannels = 24;
// The blend mode given to the background layer and to a layer imported with the dissolve key.
constexpr uint8_t kNormalMode = 3;

// Formats first and converts afterwards, because layer and mask names are kept in code page 932,
// while the texts and DocFormatCode work in UTF-8.
std::string NameText(const char* format, const char* word, int32_t number) {
  return Utf8ToCp932(DocFormatCode(format, word, number));
}

// Writes a plane of bytes (rows of width at srcStride) into lanes of a tiled store at (x, y),
// clipped to the store; every tile it touches is committed first. False when a commit is refused.
bool WritePlane(CBlockImage& store, const int32_t* lanes, int32_t laneCount, int32_t x, int32_t y, int32_t width,
                int32_t height, const uint8_t* src, int64_t srcStride) {
  // The piece of the plane that falls inside the store. A plane wholly outside the store writes
  // nothing and still counts as success.
  SRectWH rect{x, y, width, height};
  if (!store.ClipRect(rect)) return true;
  // Moves src past the rows and bytes that the clip cut away at the top and the left. For example,
  // x = -3 and y = -2 clipped to (0, 0) skip 2 * srcStride + 3 bytes.
  src += int64_t{rect.top - y} * srcStride + (rect.left - x);
  // A refusal here ends the whole write with false, before any byte is copied.
  if (!store.PrepareRect(rect, false)) return false;
  const int32_t bpp = store.BytesPerPixel();
  const int32_t tile = store.TileWidth();
  const int32_t shift = store.TileShift();
  const int32_t mask = store.TileMask();
  // Walks the rectangle one tile-aligned piece at a time. rows runs to the next tile boundary or
  // to the rectangle's end: with a tile of 64 (mask 63), row 70 gives 64 - 6 = 58 rows.
  for (int32_t row = rect.top; row < rect.top + rect.height;) {
    const int32_t rows = std::min(tile - (row & mask), rect.top + rect.height - row);
    for (int32_t column = rect.left; column < rect.left + rect.width;) {
      // run cuts each piece's columns at tile boundaries in the same way, so every piece lies
      // inside exactly one tile.
      const int32_t run = std::min(tile - (column & mask), rect.left + rect.width - column);
      // Fetched without committing, so that a uniform piece can still be left as a fill.
      STileInfo* t = store.GetTile(column >> shift, row >> shift, false);
      if (t == nullptr) return false;
      // A whole 8-bit tile of one value stays uncommitted with that value as its fill.
      if (bpp == 1 && !t->committed && store.PieceIsWholeTile(SRectWH{column, row, run, rows})) {
        // The piece's top-left byte in src. Every byte of the piece is compared with it.
        const uint8_t* first = src + int64_t{row - rect.top} * srcStride + (column - rect.left);
        bool uniform = true;
        for (int32_t r = 0; r < rows && uniform; ++r) {
          const uint8_t* s = first + int64_t{r} * srcStride;
          for (int32_t i = 0; i < run && uniform; ++i) uniform = s[i] == first[0];
        }
        // The tile keeps no block; its fill now stands for all of its pixels, and the piece needs
        // no copying.
        if (uniform) {
          t->fill = first[0];
          column += run;
          continue;
        }
      }
      // Commits the tile now (true), and fetches it again, because a fresh record comes back.
      if (!t->committed) t = store.GetTile(column >> shift, row >> shift, true);
      if (t == nullptr || !t->committed) return false;
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* s = src + int64_t{row + r - rect.top} * srcStride + (column - rect.left);
        // The tile-local offset of the piece's row: (row & mask) * tile + (column & mask) pixels,
        // scaled by the bytes per pixel.
        uint8_t* d = t->block + (int64_t{(row + r) & mask} * tile + (column & mask)) * bpp;
        // A one-byte store takes the row as it is, and the lanes go unused. This is the path for
        // masks.
        if (bpp == 1) {
          std::memcpy(d, s, static_cast<size_t>(run));
          continue;
        }
        // With several bytes per pixel, each source byte is copied into every listed lane at a
        // stride of bpp. Grey passes lanes 0, 1 and 2, so one channel fills B, G and R.
        for (int32_t l = 0; l < laneCount; ++l) {
          uint8_t* dl = d + lanes[l];
          for (int32_t i = 0; i < run; ++i) dl[i * bpp] = s[i];
        }
      }
      column += run;
    }
    row += rows;
  }
  return true;
}

// Pixels B, G, R, A from four planes, n of them.
void InterleaveRow(const uint8_t* b, const uint8_t* g, const uint8_t* r, const uint8_t* a, uint32_t* out,
                   int32_t n) {
  // i is shared by both loops, so the scalar loop finishes whatever the 16-pixel SSE2 blocks leave
  // over, and all of n when SSE2 is absent.
  int32_t i = 0;
#if defined(__SSE2__)
  // 16 pixels a step. Byte unpacks pair B with G and R with A, and 16-bit unpacks of those pairs
  // give B, G, R, A for each pixel, four pixels to each of the four stores.
  for (; i + 16 <= n; i += 16) {
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    // bgLow holds b0 g0 b1 g1 … for pixels 0 to 7, and bgHigh holds them for pixels 8 to 15; raLow
    // and raHigh do the same for R and A.
    const __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
    const __m128i raLow = _mm_unpacklo_epi8(vr, va), raHigh = _mm_unpackhi_epi8(vr, va);
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    // The low 16-bit unpack gives pixels 0 to 3, the high one pixels 4 to 7; the second pair of
    // stores does pixels 8 to 15.
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLow, raLow));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLow, raLow));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
  }
#endif
  // B goes in the low byte of the value, which on x86 is the same memory order B, G, R, A that the
  // SSE2 stores write.
  for (; i < n; ++i) out[i] = uint32_t{b[i]} | uint32_t{g[i]} << 8 | uint32_t{r[i]} << 16 | uint32_t{a[i]} << 24;
}

// Whether rows x n bytes of a plane (rows stride apart) all equal the first.
bool PlaneUniform(const uint8_t* p, int64_t stride, int32_t rows, int32_t n) {
  // p[0] is the reference value, so p must point at one readable byte at least.
  const uint8_t value = p[0];
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = p + r * stride;
    int32_t i = 0;
#if defined(__SSE2__)
    // wanted holds value in all 16 bytes. movemask gives 0xFFFF only when all 16 compared bytes
    // are equal to it.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; i + 16 <= n; i += 16)
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), wanted)) !=
          0xFFFF)
        return false;
#endif
    // Checks the bytes past the last full 16 of a row, or the whole row without SSE2.
    for (; i < n; ++i)
      if (row[i] != value) return false;
  }
  return true;
}

// Writes a layer's channel planes (rows of width bytes; null: the byte stays) into the store at
// (x, y), clipped to the store; with opaque the alpha byte becomes 255. A whole tile whose
// pixels come out all equal only takes that value as its fill, so that nothing is committed
// for it; every other tile is committed and written. False when a commit is refused.
bool WriteLayerPixels(CBlockVMTC& store, const uint8_t* const planes[4], bool opaque, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
  SRectWH rect{x, y, width, height};
  // Clips as WritePlane does; a layer rectangle wholly outside the store writes nothing and
  // returns true.
  if (!store.ClipRect(rect)) return true;
  // The offset in the planes of the clipped rectangle's top-left. Planes keep their full width as
  // stride: x = -10, y = -5 and width 100 clipped to (0, 0) give 5 * 100 + 10 = 510.
  const int64_t skip = int64_t{rect.top - y} * width + (rect.left - x);
  // keep marks the bytes that have no plane; these keep what the tile already holds. Alpha is not
  // kept when opaque is set. R, G and B with opaque give 0, while R, G and B without it give
  // 0xFF000000.
  uint32_t keep = 0;
  for (int lane = 0; lane < 4; ++lane)
    if (planes[lane] == nullptr && !(lane == 3 && opaque)) keep |= 0xFFu << (8 * lane);
  // Only where alpha has no plane and the layer is to be opaque: alpha 255 is then put into every
  // written pixel.
  const uint32_t forced = opaque && planes[3] == nullptr ? 0xFF000000u : 0u;
  // With all four planes every byte comes from the file, so nothing the tile holds matters.
  const bool all = planes[0] != nullptr && planes[1] != nullptr && planes[2] != nullptr && planes[3] != nullptr;
  const int32_t tile = store.TileWidth();
  const int32_t shift = store.TileShift();
  const int32_t mask = store.TileMask();
  // One tile of composed pixels, its rows tile pixels apart, filled piece by piece before it is
  // copied or turned into a fill.
  std::vector<uint32_t> block(static_cast<size_t>(tile) * tile);
  STileInfo scratch{};
  // Set once any tile's fill changes or a whole tile is committed, so that the content rectangles
  // are rebuilt once at the end.
  bool refill = false;
  // Gathers the commits made through Commit(*t, true), so that PrepareForWrite can make their
  // blocks resident together before they are written.
  CBlockImage::PendingCommits pending(store);
  // A tile that has been committed but not yet written: where its pixels start in the planes, its
  // first store row, and the size of its piece.
  struct SDeferredTile {
    STileInfo* tile;
    int64_t at;  // of its first pixel in the planes
    int32_t row;
    int32_t rows;
    int32_t run;
  };
  std::vector<SDeferredTile> deferred;
  for (int32_t row = rect.top; row < rect.top + rect.height;) {
    const int32_t rows = std::min(tile - (row & mask), rect.top + rect.height - row);
    for (int32_t column = rect.left; column < rect.left + rect.width;) {
      const int32_t run = std::min(tile - (column & mask), rect.left + rect.width - column);
      SRectWH piece{column, row, run, rows};
      // The row-major tile index that TileRecord takes.
      const int32_t index = (column >> shift) + (row >> shift) * store.TilesAcross();
      // Read only, with nothing committed; scratch gives TileRecord somewhere to put a record.
      const STileInfo& record = store.TileRecord(index, scratch);
      // whole: the piece covers the entire tile, and the tile holds no block yet. Only such tiles
      // may become a fill, or be committed without their old content.
      const bool whole = !record.committed && store.PieceIsWholeTile(piece);
      if (whole && all) {
        // Four planes over a whole fresh tile: one value, or interleaved straight into it.
        const int64_t at = skip + int64_t{row - rect.top} * width + (column - rect.left);
        // Fetched without committing; the tile is either given a fill or committed through
        // pending.
        STileInfo* t = store.GetTile(column >> shift, row >> shift, false);
        if (t == nullptr) return false;
        refill = true;
        // The checks stop at the first plane that varies, so a tile that differs in blue never
        // reads the other planes.
        if (PlaneUniform(planes[0] + at, width, rows, run) && PlaneUniform(planes[1] + at, width, rows, run) &&
            PlaneUniform(planes[2] + at, width, rows, run) && PlaneUniform(planes[3] + at, width, rows, run)) {
          // The fill is composed in the same byte order as InterleaveRow.
          t->fill = uint32_t{planes[0][at]} | uint32_t{planes[1][at]} << 8 | uint32_t{planes[2][at]} << 16 |
                    uint32_t{planes[3][at]} << 24;
        } else {
          // The block's pixels are written only after the loop, once PrepareForWrite has run.
          if (!pending.Commit(*t, true)) return false;
          deferred.push_back(SDeferredTile{t, at, row, rows, run});
        }
        column += run;
        continue;
      }
      // The piece's pixels, row after row, from the planes over what the tile holds.
      const uint32_t base = record.fill & keep;
      bool uniform = true;
      uint32_t first = 0;
      // Composes the piece row by row into block, at the same tile-local column 0 for every piece.
      for (int32_t r = 0; r < rows; ++r) {
        const int64_t at = skip + int64_t{row + r - rect.top} * width + (column - rect.left);
        uint32_t* out = block.data() + static_cast<size_t>(r) * tile;
        if (all) {
          const uint8_t* b = planes[0] + at;
          const uint8_t* g = planes[1] + at;
          const uint8_t* red = planes[2] + at;
          const uint8_t* a = planes[3] + at;
          InterleaveRow(b, g, red, a, out, run);
        } else {
          // Starts each pixel from the kept fill bytes plus forced alpha, then ORs each present
          // plane into its byte. Those bytes start at zero, because keep leaves them out.
          for (int32_t i = 0; i < run; ++i) out[i] = base | forced;
          for (int lane = 0; lane < 4; ++lane) {
            if (planes[lane] == nullptr) continue;
            const uint8_t* in = planes[lane] + at;
            const int32_t bits = 8 * lane;
            for (int32_t i = 0; i < run; ++i) out[i] |= uint32_t{in[i]} << bits;
          }
        }
        // Uniformity is tracked only for whole fresh tiles: every pixel is XORed with the top-left
        // one, and any difference clears uniform.
        if (whole) {
          if (r == 0) first = out[0];
          uint32_t differ = 0;
          for (int32_t i = 0; i < run; ++i) differ |= out[i] ^ first;
          uniform = uniform && differ == 0;
        }
      }
      // A whole tile of one composed value stays uncommitted, with that value as its fill, and no
      // block is written.
      if (whole && uniform) {
        // The uncommitted tile reads as its fill; the content rectangles are rebuilt at the end.
        STileInfo* t = store.GetTile(column >> shift, row >> shift, false);
        if (t == nullptr) return false;
        t->fill = first;
        refill = true;
      } else {
        // A whole tile written over every byte is committed without its fill written first.
        STileInfo* t = store.GetTile(column >> shift, row >> shift, false);
        if (t == nullptr) return false;
        // Every byte of this whole tile is about to be overwritten, so the commit skips writing
        // the old fill. The tile moves from fill to block, hence refill.
        if (whole && keep == 0) {
          if (!pending.Commit(*t, true)) return false;
          refill = true;
        } else if (!t->committed) {
          t = store.GetTile(column >> shift, row >> shift, true);
          if (t == nullptr || !t->committed) return false;
        }
        for (int32_t r = 0; r < rows; ++r) {
          // The destination row inside the tile's block, as uint32 pixels, at the piece's
          // tile-local row and column.
          uint32_t* dest = reinterpret_cast<uint32_t*>(t->block) + int64_t{(row + r) & mask} * tile + (column & mask);
          const uint32_t* src = block.data() + static_cast<size_t>(r) * tile;
          // Without kept bytes the row is copied. Otherwise each pixel keeps its own bytes under
          // keep and takes the rest from block.
          if (keep == 0) {
            std::memcpy(dest, src, static_cast<size_t>(run) * 4);
          } else {
            for (int32_t i = 0; i < run; ++i) dest[i] = (dest[i] & keep) | (src[i] & ~keep);
          }
        }
      }
      column += run;
    }
    row += rows;
  }
  // The tiles committed for four planes are made resident in long spans, then written.
  pending.PrepareForWrite();
  // Interleaves each deferred tile's rows from the planes straight into its block, with no copy
  // through block.
  for (const SDeferredTile& d : deferred)
    for (int32_t r = 0; r < d.rows; ++r) {
      const int64_t o = d.at + int64_t{r} * width;
      InterleaveRow(planes[0] + o, planes[1] + o, planes[2] + o, planes[3] + o,
                    reinterpret_cast<uint32_t*>(d.tile->block) + int64_t{(d.row + r) & mask} * tile, d.run);
    }
  // Rebuilt once for the whole layer, rather than once for each tile that changed.
  if (refill) store.UpdateContentRects();
  return true;
}

// Reads one byte lane of a store rectangle (inside the store) into rows of rect.width bytes at
// out, without committing anything: untouched and uncommitted tiles give their fill.
void ReadLane(const CBlockImage& store, int32_t lane, const SRectWH& rect, uint8_t* out, int64_t outStride) {
  // rect must already lie inside the store; nothing here clips it.
  const int32_t bpp = store.BytesPerPixel();
  const int32_t tile = store.TileWidth();
  const int32_t shift = store.TileShift();
  const int32_t mask = store.TileMask();
  STileInfo scratch{};
  for (int32_t row = rect.top; row < rect.top + rect.height;) {
    const int32_t rows = std::min(tile - (row & mask), rect.top + rect.height - row);
    for (int32_t column = rect.left; column < rect.left + rect.width;) {
      const int32_t run = std::min(tile - (column & mask), rect.left + rect.width - column);
      const int32_t index = (column >> shift) + (row >> shift) * store.TilesAcross();
      // A tile without a block, or one never touched, gives the byte of its fill that belongs to
      // lane, repeated over the run.
      const STileInfo& t = store.TileRecord(index, scratch);
      for (int32_t r = 0; r < rows; ++r) {
        uint8_t* o = out + int64_t{row + r - rect.top} * outStride + (column - rect.left);
        if (!t.committed) {
          std::memset(o, static_cast<uint8_t>(t.fill >> (8 * lane)), static_cast<size_t>(run));
          continue;
        }
        // lane is added as a byte offset, so with a one-byte store only lane 0 reads within the
        // pixel.
        const uint8_t* s = t.block + (int64_t{(row + r) & mask} * tile + (column & mask)) * bpp + lane;
        if (bpp == 1) {
          std::memcpy(o, s, static_cast<size_t>(run));
        } else {
          // Picks one lane out of multi-byte pixels, at a stride of bpp.
          for (int32_t i = 0; i < run; ++i) o[i] = s[i * bpp];
        }
      }
      column += run;
    }
    row += rows;
  }
}

// Resource 1006: length-prefixed names. A length running past the resource ends the list.
std::vector<std::string> ParseAlphaNames(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < bytes.size()) {
    // One length byte comes before each name. For {3,'a','b','c',5,'x'}, "abc" is read, and then 5
    // > 6 - 4 - 1 stops the loop.
    const size_t length = bytes[at];
    // at < size holds here, so the subtraction cannot wrap.
    if (length > bytes.size() - at - 1) break;
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
    at += 1 + length;
  }
  return names;
}

// Resource 1045: Unicode names, each a count of UTF-16 units and the units (a closing zero is
// dropped), turned into code page 932. A count running past the resource ends the list; a name
// code page 932 cannot hold comes out empty (the code page 932 list then names it).
std::vector<std::string> ParseUnicodeAlphaNames(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  // A 4-byte count is needed each time round. at never passes the end, because it only grows by
  // what was checked to be there.
  while (bytes.size() - at >= 4) {
    // A big-endian 32-bit count of UTF-16 units, held in 64 bits.
    const uint64_t count = uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 | uint64_t{bytes[at + 2]} << 8 |
                           bytes[at + 3];
    at += 4;
    // Compared against the units that remain, by dividing, so that 2 * count cannot overflow.
    if (count > (bytes.size() - at) / 2) break;
    std::vector<uint16_t> units(static_cast<size_t>(count));
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<uint16_t>(bytes[at + 2 * i] << 8 | bytes[at + 2 * i + 1]);
    at += 2 * units.size();
    while (!units.empty() && units.back() == 0) units.pop_back();
    bool ok = true;
    std::string name = Utf8ToCp932(Utf16ToUtf8(units), &ok);
    // An empty entry lets the merge in ImportAlphaChannels fall back to the code page 932 name at
    // the same index.
    names.push_back(ok ? std::move(name) : std::string());
  }
  return names;
}

// Imports one file's layers, background and extra channels into paper_. A single SPsdChannel is
// reused for every read the reader makes, and lanes_ keeps the decoded planes of the layer in
// progress.
class PsdImport {
 public:
  PsdImport(CPsdReader& reader, TPaper& paper, TProgressDlg* dialog, const SPsdHeader& header)
      : reader_(reader), paper_(paper), dialog_(dialog), header_(header) {}

  // The record of file layer fileIndex, inserted at record.index.
  uint8_t ImportLayer(const SPsdLayerRecord& record, int32_t fileIndex);
  // The merged image as one canvas-sized opaque layer at index 0, used when the file has no layer
  // records.
  uint8_t ImportBackground();
  // Extra channels, beyond the colour channels and the merged transparency, each become a mask
  // named from resources 1045 and 1006.
  uint8_t ImportAlphaChannels();

 private:
  CPsdReader& reader_;
  TPaper& paper_;
  TProgressDlg* dialog_;
  const SPsdHeader& header_;
  // Request and result for the reader: layer and number are set before each read. Its pixels are
  // swapped into lanes_, so its old buffer comes back for reuse.
  SPsdChannel channel_;
  // Index 0 is B, 1 is G, 2 is R and 3 is A. planes point into these until the next swap into the
  // same byte.
  std::vector<uint8_t> lanes_[4];  // one layer's channels by the byte they go to
};

uint8_t PsdImport::ImportLayer(const SPsdLayerRecord& record, int32_t fileIndex) {
  // The store spans both the canvas and the layer rectangle, so pixels hanging past the canvas are
  // kept. Canvas 100x80 with rect (-20, 10)-(50, 120) gives a 120x120 store, the layer at (0, 10)
  // and offset (20, 0).
  const int64_t left = std::min<int64_t>(record.rect.left, 0);
  const int64_t top = std::min<int64_t>(record.rect.top, 0);
  const int64_t right = std::max<int64_t>(record.rect.right, header_.width);
  const int64_t bottom = std::max<int64_t>(record.rect.bottom, header_.height);
  // A store past what a layer may hold is not made (the import then says a layer failed).
  if (right - left > kPsdMaxStoreSide || bottom - top > kPsdMaxStoreSide || !LayerStoreFits(right - left, bottom - top))
    return kPsdImportLayer;
  const int32_t storeWidth = static_cast<int32_t>(right - left);
  const int32_t storeHeight = static_cast<int32_t>(bottom - top);
  const int32_t x = static_cast<int32_t>(record.rect.left - left);
  const int32_t y = static_cast<int32_t>(record.rect.top - top);
  // The size the channels must have decoded to, to be used.
  const int32_t width = static_cast<int32_t>(record.rect.right - record.rect.left);
  const int32_t height = static_cast<int32_t>(record.rect.bottom - record.rect.top);

  // Every channel first, each into the buffer of its byte. A channel whose data cannot fill the
  // rectangle is refused by the reader before anything is made for it; a layer without one
  // channel read is refused before its store exists.
  const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  bool any = false;
  for (int32_t number = 0; number < record.channelCount; ++number) {
    channel_.layer = fileIndex;
    channel_.number = number;
    // A channel the reader refuses is skipped; the rest of the layer still goes in.
    if (reader_.LayerChannel(channel_) != kPsdOk) continue;
    int32_t lane = 0;
    // Maps channel ids to their byte in B, G, R, A order. Any other id, such as a user mask, is
    // dropped.
    switch (channel_.id) {
      case kPsdChannelRed: lane = 2; break;
      case kPsdChannelGreen: lane = 1; break;
      case kPsdChannelBlue: lane = 0; break;
      case kPsdChannelAlpha: lane = 3; break;
      default: continue;  // no byte of ours
    }
    // A channel that did not decode to the rectangle's area is left out.
    if (channel_.width != width || channel_.height != height || channel_.bytes != int64_t{width} * height) continue;
    // Takes the decoded bytes without copying them. The buffer lanes_ held before goes back into
    // channel_ for the next read.
    lanes_[lane].swap(channel_.pixels);
    planes[lane] = lanes_[lane].data();
    // In grey mode the channel that maps to the red byte also serves as green and blue, so the
    // pixel comes out grey.
    if (header_.colorMode == kPsdModeGrey && lane == 2) planes[0] = planes[1] = planes[2];
    any = true;
  }
  // Nothing has been inserted into the paper at this point, so the failure leaves no empty layer.
  if (!any) return kPsdImportNoLayer;

  // Hidden either by its own flag or when both the written and the divider flags are set.
  const bool hidden = (record.flags & kPsdFlagHidden) != 0 ||
                      (record.flags & (kPsdFlagWritten | kPsdFlagDivider)) == (kPsdFlagWritten | kPsdFlagDivider);
  // Out-of-range record indexes were clamped by the caller; a negative result means the paper
  // refused the layer.
  const int32_t index = paper_.InsertLayer(record.index, storeWidth, !hidden, record.opacity,
                                           static_cast<uint8_t>(record.blendMode & 0xFF), storeHeight);
  if (index < 0) return kPsdImportLayer;
  CLayerData& layer = *paper_.GetLayer(index);
  // How far the canvas origin lies inside the store; this is the inverse of the left and top taken
  // above.
  layer.offsetX = static_cast<int32_t>(-left);
  layer.offsetY = static_cast<int32_t>(-top);
  layer.canvasWidth = header_.width;
  layer.canvasHeight = header_.height;
  layer.alphaProtect = (record.flags & kPsdFlagProtected) ? 1 : 0;
  // The file's opacity becomes the dissolve threshold, and the layer is drawn at full opacity in
  // normal mode. Export writes the dissolve key with the threshold as its opacity.
  if (PsdIsDissolveKey(record.blendKey)) {
    layer.dissolve = 1;
    layer.dissolveThreshold = record.opacity;
    layer.opacity = 255;
    layer.blendMode = kNormalMode;
  }
  // Set again after InsertLayer, from the same hidden test.
  layer.visible = hidden ? 0 : 1;

  // The name comes, in order, from useName, the record's name, and then a generated one. A number
  // of 5 gives NumberedName with 5; without a number the layer index is used.
  if (record.useName) {
    layer.name = *record.useName;
  } else if (!record.name.empty()) {
    layer.name = record.name;
  } else if (index > 0) {
    layer.name = record.number < 0 ? NameText(NumberedDefaultName(), kDocLayerWord, index)
                                   : NameText(NumberedName(), kDocLayerWord, record.number);
  } else {
    layer.name = NameText(record.number < 0 ? PlainDefaultName() : PlainName(), BackgroundWord(), 0);
  }
  // The progress text is UTF-8, so the code page 932 name is converted back.
  ProgressSetStatus(dialog_, DocFormat(kDocLoadingStep, Cp932ToUtf8(layer.name)));

  // The pixels tile by tile. Without a transparency channel the layer's rectangle is opaque.
  // Whole tiles of one value stay uncommitted as they are written: no compaction is needed.
  CBlockVMTC& store = *layer.Store();
  // Opaque exactly when no transparency channel was read. Any refused commit is reported as lack
  // of memory.
  if (!WriteLayerPixels(store, planes, planes[3] == nullptr, x, y, width, height)) return kFileNoMemory;
  paper_.UpdateLayerThumbnail(index);
  return kFileOk;
}

uint8_t PsdImport::ImportBackground() {
  // Canvas-sized and visible at opacity 255, so no offset is needed.
  const int32_t index = paper_.InsertLayer(0, header_.width, true, 255, kNormalMode, header_.height);
  if (index < 0) return kPsdImportLayer;
  CLayerData& layer = *paper_.GetLayer(index);
  CBlockVMTC& store = *layer.Store();
  bool any = false;
  // Channels past the third are left to ImportAlphaChannels.
  const int32_t colours = std::min(header_.colorChannels, 3);
  std::vector<uint8_t> expanded;
  for (int32_t number = 0; number < colours; ++number) {
    channel_.number = number;
    // Merged channels are read one after another; a refused one is skipped and the next is tried.
    if (reader_.NextMergedChannel(channel_) != kPsdOk) continue;
    const int32_t width = channel_.rect.right - channel_.rect.left;
    const int32_t height = channel_.rect.bottom - channel_.rect.top;
    // Grey writes one channel into B, G and R. RGB sends channel 0 to byte 2, 1 to byte 1 and 2 to
    // byte 0, because the store holds B, G, R.
    int32_t lanes[3] = {0, 1, 2};
    int32_t laneCount = 1;
    const uint8_t* rows = channel_.pixels.data();
    if (header_.colorMode == kPsdModeGrey) {
      laneCount = 3;
    } else if (header_.colorMode == kPsdModeRgb) {
      lanes[0] = 2 - number;
    } else if (header_.colorMode == kPsdModeBitmap) {
      // Rows of (width + 7) / 8 bytes, a set bit black.
      const int64_t rowBytes = (int64_t{width} + 7) / 8;
      if (channel_.bytes < rowBytes * height) continue;
      expanded.resize(static_cast<size_t>(int64_t{width} * height));
      for (int32_t yy = 0; yy < height; ++yy)
        for (int32_t xx = 0; xx < width; ++xx)
          expanded[static_cast<size_t>(int64_t{yy} * width + xx)] =
              (rows[int64_t{yy} * rowBytes + (xx >> 3)] & (0x80 >> (xx & 7))) ? 0 : 255;
      rows = expanded.data();
      laneCount = 3;
    } else {
      // Modes other than grey, RGB and bitmap are refused; the caller returns this code without a
      // warning.
      return kPsdImportMode;
    }
    // A channel whose data cannot fill its rectangle is skipped. Bitmap data was checked against
    // its packed size above.
    if (header_.colorMode != kPsdModeBitmap && channel_.bytes < int64_t{width} * height) continue;
    // The channel's rectangle is clipped to the layer.
    if (!WritePlane(store, lanes, laneCount, channel_.rect.left, channel_.rect.top, width, height, rows, width))
      continue;
    any = true;
  }
  // Frees the last channel's buffer once the merged channels are in.
  channel_.pixels = {};
  if (!any) return kPsdImportNoMerged;
  // WritePlane wrote only lanes 0 to 2, so alpha is set afterwards for the whole layer.
  store.SetAlphaAll(255);
  layer.name = NameText(PlainName(), BackgroundWord(), 0);
  store.Compact();
  paper_.UpdateLayerThumbnail(index);
  return kFileOk;
}

uint8_t PsdImport::ImportAlphaChannels() {
  CMaskMngr* masks = paper_.MaskMngr();
  if (masks == nullptr) return kFileNoMaskManager;
  // The first call, with no buffer, returns the resource's size. A negative answer counts as no
  // resource.
  std::vector<uint8_t> list(static_cast<size_t>(std::max<int64_t>(reader_.ImageResource(1006, nullptr, 0), 0)));
  if (!list.empty()) reader_.ImageResource(1006, list.data(), static_cast<int64_t>(list.size()));
  const std::vector<std::string> pascalNames = ParseAlphaNames(list);
  // The Unicode names come first when the file has them.
  list.assign(static_cast<size_t>(std::max<int64_t>(reader_.ImageResource(1045, nullptr, 0), 0)), 0);
  if (!list.empty()) reader_.ImageResource(1045, list.data(), static_cast<int64_t>(list.size()));
  const std::vector<std::string> unicodeNames = ParseUnicodeAlphaNames(list);
  // For each index: the Unicode name if it is non-empty, else the Pascal one. Unicode {"", "B"}
  // with Pascal {"a"} gives {"a", "B"}.
  std::vector<std::string> names(std::max(pascalNames.size(), unicodeNames.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    if (i < unicodeNames.size() && !unicodeNames[i].empty()) {
      names[i] = unicodeNames[i];
    } else if (i < pascalNames.size()) {
      names[i] = pascalNames[i];
    }
  }
  // One name is consumed for every extra channel, including one that is skipped, so names stay
  // lined up with channel numbers.
  size_t nextName = 0;
  int32_t made = 0;
  uint8_t code = kFileOk;
  for (int32_t number = header_.colorChannels; number < header_.allChannels; ++number) {
    const std::string* name = nextName < names.size() ? &names[nextName] : nullptr;
    ++nextName;
    // The first extra channel is the merged transparency when mergedAlpha is set. It uses up the
    // first name and becomes no mask.
    if (number == header_.colorChannels && header_.mergedAlpha) continue;
    channel_.number = number;
    if (reader_.NextMergedChannel(channel_) != kPsdOk) continue;
    // Made at canvas size, numbered by the current count. A failure here ends the import with its
    // own code.
    auto mask = CMaskData::Create(masks->GetCount(), header_.width, header_.height);
    if (!mask) return kPsdImportMaskMade;
    const int32_t width = channel_.rect.right - channel_.rect.left;
    const int32_t height = channel_.rect.bottom - channel_.rect.top;
    if (channel_.bytes < int64_t{width} * height) continue;
    // Masks are one byte per pixel, so the channel fills lane 0.
    const int32_t lane = 0;
    if (!WritePlane(*mask->Store(), &lane, 1, channel_.rect.left, channel_.rect.top, width, height,
                    channel_.pixels.data(), width))
      continue;
    // Without a name from the file, the mask is named by the number it will have once appended.
    mask->name = name != nullptr ? *name : NameText(NumberedName(), kDocMaskWord, masks->GetCount() + 1);
    ProgressSetStatus(dialog_, DocFormat(kDocLoadingStep, Cp932ToUtf8(mask->name)));
    mask->Store()->Compact();
    mask->UpdateThumbnail(header_.width, header_.height);
    // Renumbered before and after the insert, which appends at the end. A refused insert is
    // remembered, and later channels are still tried.
    masks->Renumber();
    if (masks->InsertMask(masks->GetCount(), mask) < 0) {
      code = kPsdImportMaskRefused;
      continue;
    }
    masks->Renumber();
    ++made;
    ProgressStepBy(dialog_, 1);
  }
  channel_.pixels = {};
  // A refused insert outranks having made no mask at all.
  if (code != kFileOk) return code;
  return made > 0 ? uint8_t{kFileOk} : kPsdImportNoAlpha;
}

// Grey and RGB need eight bits for each colour channel (24 / 3 = 8 for RGB); bitmap needs one bit
// per pixel.
bool ColourModeSupported(const SPsdHeader& header) {
  if (header.colorMode == kPsdModeGrey || header.colorMode == kPsdModeRgb)
    return header.colorChannels > 0 && header.bitsPerPixel / header.colorChannels == 8;
  return header.colorMode == kPsdModeBitmap && header.bitsPerPixel == 1;
}

}  // namespace

// Anything other than a regular file is refused before the reader opens it. Any exception becomes
// kFileException.
uint8_t ImportPsdFile(const std::string& path, TPaper& paper) {
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kFileMissing;
    CPsdReader reader;
    if (reader.Open(path) != kPsdOk) return kPsdImportNoHandle;
    return ImportPsdReader(reader, path, paper);
  } catch (...) {
    return kFileException;
  }
}

uint8_t ImportPsdReader(CPsdReader& reader, const std::string& path, TPaper& paper) {
  try {
    WaitCursor busy;
    // The range is set properly once the header is known.
    std::unique_ptr<TProgressDlg> dialog = CreateProgressDlg(0, 1, "", "");
    ProgressSetTitle(dialog.get(), DocFormat(kDocLoadingTitle, kDocPictureWord, DocFileNameOf(path)));
    // Check, Header and the mode test all run before the paper is changed, so a refusal here
    // leaves the document as it was.
    if (!reader.Check()) return kPsdImportNotReadable;
    SPsdHeader header;
    if (reader.Header(header) != kPsdOk) return kPsdImportHeader;
    if (!ColourModeSupported(header)) return kPsdImportMode;
    // The extra channels that will become masks. For example, 5 channels, 3 colour and merged
    // alpha give 1.
    const int32_t extra =
        std::max(header.allChannels - header.colorChannels - (header.mergedAlpha ? 1 : 0), 0);
    // One step for each layer, or one for the background, plus one for each mask.
    ProgressSetRange(dialog.get(), std::max(header.layerCount, 1) + extra, 0);

    // The document from new: canvas, resolution, the paper hidden; no layer, no mask.
    TFlowImage* flow = paper.GetFlowImage();
    CMaskMngr* masks = paper.MaskMngr();
    // The paper is reset from here on, so a failure after this point leaves it with the new canvas
    // and fewer layers.
    if (masks != nullptr) masks->Clear();
    paper.filePath = path;
    paper.resolution = header.resolutionX;
    paper.showCanvasColor = 0;
    if (!paper.SetCanvasSize(flow, header.width, header.height)) return kFileNoMemory;
    paper.Layers().Clear();

    PsdImport import(reader, paper, dialog.get(), header);
    uint8_t firstFailure = kFileOk;
    if (header.layerCount > 0) {
      for (int32_t i = 0; i < header.layerCount; ++i) {
        SPsdLayerRecord record;
        if (reader.LayerRecord(i, record) == kPsdOk) {
          // Clamped so that an insert never lands past the layers made so far, even when earlier
          // layers failed.
          record.index = std::min(record.index, paper.GetLayerCount());
          const uint8_t code = import.ImportLayer(record, i);
          // Only the first failure is kept for the warning; the remaining layers are still
          // imported.
          if (code != kFileOk && firstFailure == kFileOk) firstFailure = code;
        } else if (firstFailure == kFileOk) {
          firstFailure = kPsdImportNoLayer;
        }
        ProgressStepBy(dialog.get(), 1);
      }
    } else {
      firstFailure = import.ImportBackground();
      // An unsupported mode ends the import without a warning; any other background failure is
      // warned about below.
      if (firstFailure == kPsdImportMode) return kPsdImportMode;
      ProgressStepBy(dialog.get(), 1);
    }
    if (firstFailure != kFileOk) ShowWarning(DocFormatCode(ReadErrorText(), kDocLayerWord, firstFailure));

    CLayerMngr& layers = paper.Layers();
    if (layers.Count() > 0) {
      // The file's active layer when it is valid, else the current index clamped to [0, TopIndex].
      layers.SetActive(layers.IsValidIndex(header.activeLayer) ? header.activeLayer
                                                               : std::clamp(layers.ActiveIndex(), 0, layers.TopIndex()));
      paper.SetActiveLayer(flow, layers.ActiveIndex());
    }
    // The inverse of the +1 done on export. A counter of 7 gives 6; 0 or 1 falls back to
    // layerCount - 1.
    layers.SetNameCounter(header.layerNameCounter - 1 > 0 ? header.layerNameCounter - 1 : header.layerCount - 1);

    // The same count of extra channels as above, taken as a test.
    if (header.colorChannels + (header.mergedAlpha ? 1 : 0) < header.allChannels) {
      const uint8_t code = import.ImportAlphaChannels();
      if (code != kFileOk) ShowWarning(DocFormatCode(ReadErrorText(), kDocMaskWord, code));
    }
    if (masks != nullptr) {
      // An empty mask is always added and made active: at index 0 with the counter reset when none
      // was imported, otherwise after the imported masks.
      if (masks->GetCount() == 0) {
        masks->SetNameCounter(0);
        masks->NewMask(0);
        masks->SetActive(0);
      } else {
        masks->SetNameCounter(masks->GetCount());
        const int32_t added = masks->NewMask(masks->GetCount());
        if (added >= 0) masks->SetActive(added);
      }
      paper.RebuildSelectionOutline();
    }
    paper.selectionVisible = 1;
    paper.selectionEnabled = 1;
    // The masks and selection are set up even when no layer came in, before this code is returned.
    if (layers.Count() == 0) return kPsdImportNoLayer;
    paper.RedrawAll(true);
    paper.ready = 1;
    paper.NotifyReady(true);
    return kFileOk;
  } catch (...) {
    return kFileException;
  }
}

// ---------------------------------------------------------------------------------------------
// Export

namespace {

// Answers CPsdWriter's callbacks from the paper. Each layer gives four channels from its whole
// store, and extra channel number n is mask n - 3. Channel buffers are grown but never shrunk, so
// the writer can reuse them.
class PsdExportSource final : public PsdWriteSource {
 public:
  PsdExportSource(TPaper& paper, TProgressDlg* dialog, const TMTC* thumbnail)
      : paper_(paper), dialog_(dialog), thumbnail_(thumbnail) {}

  bool LayerRecord(int32_t index, SPsdLayerRecord& record) override {
    const CLayerData* layer = paper_.GetLayer(index);
    if (layer == nullptr || layer->Store() == nullptr) return false;
    TRect rect;
    layer->GetStoreRect(rect);
    record.index = index;
    // Stored one up from the layer's id.
    record.number = layer->id + 1;
    record.channelCount = 4;
    // The whole store rectangle, so pixels past the canvas are written too.
    record.rect = rect;
    record.blendMode = layer->blendMode;
    std::memset(record.blendKey, 0, 4);
    record.opacity = layer->opacity;
    // The inverse of import: the dissolve key, with the threshold written as the opacity.
    if (layer->dissolve) {
      std::memcpy(record.blendKey, "diss", 4);
      record.opacity = layer->dissolveThreshold;
    }
    record.flags = kPsdFlagWritten | (layer->visible ? 0 : kPsdFlagHidden) |
                   (layer->alphaProtect ? kPsdFlagProtected : 0);
    record.name = layer->name;
    return true;
  }

  bool LayerChannelId(int32_t /*layer*/, int32_t number, int32_t& id) override {
    // Channel 0 is transparency, followed by red, green and blue. Numbers outside 0 to 3 are
    // refused.
    static constexpr int32_t kIds[4] = {kPsdChannelAlpha, kPsdChannelRed, kPsdChannelGreen, kPsdChannelBlue};
    if (number < 0 || number > 3) return false;
    id = kIds[number];
    return true;
  }

  bool ExtraChannelInfo(SPsdChannel& channel) override {
    const CMaskMngr* masks = paper_.MaskMngr();
    // Extra channels are numbered after the three colour channels, so mask index number - 3. A
    // missing mask refuses the channel.
    const CMaskData* mask = masks != nullptr ? masks->GetMask(channel.number - 3) : nullptr;
    if (mask == nullptr) return false;
    channel.id = kPsdChannelAlpha;
    channel.name = mask->name;
    return true;
  }

  bool LayerChannelData(SPsdChannel& channel) override {
    CLayerData* layer = paper_.GetLayer(channel.layer);
    if (layer == nullptr || layer->Store() == nullptr) return false;
    ProgressSetStatus(dialog_, DocFormat(kDocSavingStep, Cp932ToUtf8(layer->name)));
    CBlockVMTC& store = *layer->Store();
    // The writer must ask for the whole store, as LayerRecord declared it.
    if (store.Width() != channel.width || store.Height() != channel.height) return false;
    const int64_t area = int64_t{channel.width} * channel.height;
    if (static_cast<int64_t>(channel.pixels.size()) < area) channel.pixels.resize(static_cast<size_t>(area));
    int32_t lane = 3;
    switch (channel.id) {
      case kPsdChannelAlpha: lane = 3; break;
      case kPsdChannelRed: lane = 2; break;
      case kPsdChannelGreen: lane = 1; break;
      case kPsdChannelBlue: lane = 0; break;
      default: return false;
    }
    // Reads without committing, so uncommitted tiles give their fill bytes.
    ReadLane(store, lane, SRectWH{0, 0, channel.width, channel.height}, channel.pixels.data(), channel.width);
    channel.bytes = area;
    // One progress step for each layer, taken on its red channel.
    if (channel.id == kPsdChannelRed) ProgressStepBy(dialog_, 1);
    // Channel 3 is blue, the last one asked for from a layer, so the store is compacted once all
    // its lanes have been read.
    if (channel.number == 3) store.Compact();
    return true;
  }

  bool MergedChannelData(SPsdChannel& channel) override {
    const int32_t width = paper_.canvasWidth;
    const int32_t height = paper_.canvasHeight;
    const int64_t area = int64_t{width} * height;
    // Colour channels come from the composed display buffer: channel 0 takes byte 2 (red) and
    // channel 2 takes byte 0 (blue).
    if (channel.number < 3) {
      const TMTC& composed = paper_.DisplayBuffer();
      if (!composed.IsValid() || composed.Width() < width || composed.Height() < height) return false;
      if (static_cast<int64_t>(channel.pixels.size()) < area) channel.pixels.resize(static_cast<size_t>(area));
      const int32_t lane = 2 - channel.number;
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(composed.Pixel(0, y)) + lane;
        uint8_t* out = channel.pixels.data() + int64_t{y} * width;
        for (int32_t x = 0; x < width; ++x) out[x] = row[4 * x];
      }
      channel.bytes = area;
      return true;
    }
    const CMaskMngr* masks = paper_.MaskMngr();
    const CMaskData* mask = masks != nullptr ? masks->GetMask(channel.number - 3) : nullptr;
    if (mask == nullptr) return false;
    ProgressSetStatus(dialog_, DocFormat(kDocSavingStep, Cp932ToUtf8(mask->name)));
    // The buffer is at least the canvas area, and at least the store area when the mask has one.
    // Only the canvas area is zeroed and filled.
    int64_t capacity = area;
    if (mask->IsAllocated())
      capacity = std::max(capacity, int64_t{mask->Store()->Width()} * mask->Store()->Height());
    if (static_cast<int64_t>(channel.pixels.size()) < capacity) channel.pixels.resize(static_cast<size_t>(capacity));
    // Canvas pixels the mask store does not cover stay 0.
    std::memset(channel.pixels.data(), 0, static_cast<size_t>(area));
    if (mask->IsAllocated()) {
      const CBlockVCH& store = *mask->Store();
      // The canvas rectangle inside the store: canvas (x, y) is store (x + offset x, y + offset y).
      SRectWH inStore{mask->offsetX, mask->offsetY, width, height};
      // Canvas column 0 lies at store column offsetX. With offsetX = -10, the clip moves left to
      // 0, and reading starts at canvas column 10.
      if (store.ClipRect(inStore)) {
        uint8_t* at = channel.pixels.data() + int64_t{inStore.top - mask->offsetY} * width +
                      (inStore.left - mask->offsetX);
        ReadLane(store, 0, inStore, at, width);
      }
    }
    channel.bytes = area;
    ProgressStepBy(dialog_, 1);
    return true;
  }

  bool Thumbnail(const TMTC*& image) override {
    image = thumbnail_;
    return thumbnail_ != nullptr;
  }

 private:
  TPaper& paper_;
  TProgressDlg* dialog_;
  const TMTC* thumbnail_;
};

}  // namespace

// Fits the composed image into the 128 box, flattens it over white, and pads each row with white
// up to a multiple of 4 pixels. A width of 125 or 126 becomes 128.
std::unique_ptr<TMTC> MakePsdThumbnail(const TMTC& composed) {
  SRectWH fit{};
  if (!PlaceSizeInBox(fit, SSize{kThumbnailBox, kThumbnailBox}, composed.Size())) return nullptr;
  auto scaled = std::make_unique<TMTC>(fit.width, fit.height);
  if (!scaled->IsValid()) return nullptr;
  if (!ScaleImageInto(*scaled, const_cast<TMTC&>(composed), false, 0xFFFFFFFFu)) return nullptr;
  const int32_t width = (fit.width + 3) & ~3;
  auto image = std::make_unique<TMTC>(width, fit.height);
  if (!image->IsValid()) return nullptr;
  for (int32_t y = 0; y < fit.height; ++y) {
    uint32_t* out = image->Pixel(0, y);
    for (int32_t x = 0; x < width; ++x) {
      if (x >= fit.width) {
        out[x] = 0xFFFFFFFFu;
        continue;
      }
      // Over white.
      const uint32_t p = scaled->GetPixel(x, y);
      const uint32_t a = p >> 24;
      uint32_t result = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (p >> shift) & 0xFF;
        // Blends with white, rounding to the nearest value: c = 0 and a = 128 give (255 * 127 +
        // 127) / 255 = 127.
        result |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
      }
      out[x] = result;
    }
  }
  return image;
}

uint8_t ExportPsdFile(const std::string& path, TPaper& paper, int32_t version, bool overwrite) {
  try {
    std::error_code error;
    // An existing file is refused unless overwrite is set; a failing check counts as no file.
    if (std::filesystem::exists(path, error) && !overwrite) return kPsdExportExists;
    WaitCursor busy;
    const CMaskMngr* masks = paper.MaskMngr();
    // Masks add progress steps only when at least one mask exists.
    const int32_t maskCount = masks != nullptr && masks->HasAnyMask() ? masks->GetCount() : 0;
    std::unique_ptr<TProgressDlg> dialog = CreateProgressDlg(0, paper.GetLayerCount() + maskCount, "", "");
    ProgressSetTitle(dialog.get(), DocFormat(kDocSavingTitle, kDocPictureWord, DocFileNameOf(path)));
    std::unique_ptr<CPsdWriter> writer(new (std::nothrow) CPsdWriter);
    if (!writer) return kPsdExportNoHandle;

    std::unique_ptr<TMTC> thumbnail;
    // Without a valid display buffer there is no thumbnail, and the source's Thumbnail answers
    // false.
    if (paper.DisplayBuffer().IsValid()) thumbnail = MakePsdThumbnail(paper.DisplayBuffer());

    SPsdHeader header;
    // Always written as 8-bit RGB with three colour channels, whatever the document's source.
    header.bitsPerPixel = 24;
    header.width = paper.canvasWidth;
    header.height = paper.canvasHeight;
    header.resolutionX = header.resolutionY = paper.resolution;
    header.colorMode = kPsdModeRgb;
    header.colorChannels = 3;
    const int32_t lastMask = masks != nullptr ? masks->GetLastAllocatedIndex() : -1;
    // Three colours plus masks up to the last allocated one: a last index of 2 gives 6, and -1
    // gives 3. The total never passes 24.
    header.allChannels = std::min(3 + lastMask + 1, kMaxExportChannels);
    header.layerCount = paper.GetLayerCount();
    header.activeLayer = paper.GetActiveLayerIndex();
    // The inverse of the -1 done on import.
    header.layerNameCounter = paper.Layers().NameCounter() + 1;
    header.mergedAlpha = 0;
    header.extraChannels = header.extraChannels2 = header.allChannels > 3 ? 0xFF : 0;

    // Any non-zero code from SetHeader ends the export before anything is written.
    if (const uint8_t code = writer->SetHeader(header)) return MapPsdCode(code);
    writer->SetOption(version);
    PsdExportSource source(paper, dialog.get(), thumbnail.get());
    // Write drives the source's callbacks; its code is mapped to this file's codes.
    return MapPsdCode(writer->Write(path, source));
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  } catch (...) {
    return kFileException;
  }
}

std::unique_ptr<TMTC> LoadPsdMergedImage(const std::string& path, int32_t* resolution) {
  try {
    CPsdReader reader;
    if (reader.Open(path) != kPsdOk) return nullptr;
    std::unique_ptr<TMTC> image;
    if (reader.MergedImage(image) != kPsdOk) return nullptr;
    SPsdHeader header;
    // resolution is filled only when asked for and when the header reads; otherwise it is left
    // unchanged.
    if (resolution != nullptr && reader.Header(header) == kPsdOk) *resolution = header.resolutionX;
    return image;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TMTC> ReadPsdPreview(const std::string& path, SSize& documentSize) {
  try {
    // Only a .psd extension, in any case, is opened; other paths return null without being read.
    const std::string extension = std::filesystem::path(path).extension().string();
    std::string lower = extension;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != ".psd") return nullptr;
    CPsdReader reader;
    if (reader.Open(path) != kPsdOk) return nullptr;
    std::unique_ptr<TMTC> image;
    // documentSize is filled by Preview.
    if (reader.Preview(image, documentSize) != kPsdOk) return nullptr;
    return image;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tf

#include "raster/BmpConv32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/ByteOrder.h"
#include "platform/PageBlock.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

inline uint32_t Le32(const uint8_t* p) { return LoadLE<uint32_t>(p); }
inline uint16_t Le16(const uint8_t* p) { return LoadLE<uint16_t>(p); }

bool IsBitfields(uint32_t compression) { return compression == kBiBitfields || compression == kBiAlphaBitfields; }

// Reads the header (any supported size) at the block's start; masks and the header's byte count
// in the block (the size as stored plus masks that follow a 40-byte header).
bool ReadHeader(const uint8_t* block, size_t size, SDib& dib, size_t& used) {
  if (size < 4) return false;
  const uint32_t headerSize = Le32(block);
  if (headerSize > size) return false;
  SBitmapInfoHeader& h = dib.header;
  h = SBitmapInfoHeader{};
  std::fill(std::begin(dib.masks), std::end(dib.masks), 0u);
  if (headerSize == kBmpCoreHeaderSize) {
    h.size = headerSize;
    h.width = Le16(block + 4);
    h.height = Le16(block + 6);
    h.planes = Le16(block + 8);
    h.bitCount = Le16(block + 10);
    h.compression = kBiRgb;
    used = headerSize;
    return true;
  }
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return false;
  DecodeBitmapInfoHeader(block, h);
  used = headerSize;
  if (headerSize >= 52) {
    for (int i = 0; i < 3; ++i) dib.masks[i] = Le32(block + 40 + 4 * i);
    if (headerSize >= 56) dib.masks[3] = Le32(block + 52);
  } else if (IsBitfields(h.compression)) {
    const size_t count = h.compression == kBiAlphaBitfields ? 4 : 3;
    if (size - used < 4 * count) return false;
    for (size_t i = 0; i < count; ++i) dib.masks[i] = Le32(block + used + 4 * i);
    used += 4 * count;
  }
  if (!IsBitfields(h.compression)) std::fill(std::begin(dib.masks), std::end(dib.masks), 0u);
  return true;
}

// Table entries the DIB carries: clrUsed, or 2^bits when 0 for 1, 4 and 8 bits. Negative when
// the count is refused (more than 2^bits).
int64_t TableEntries(const SBitmapInfoHeader& h) {
  if (h.size == kBmpCoreHeaderSize) return h.bitCount <= 8 ? (int64_t{1} << h.bitCount) : 0;
  if (h.bitCount <= 8) {
    const int64_t most = int64_t{1} << h.bitCount;
    if (h.clrUsed == 0) return most;
    return h.clrUsed > most ? -1 : int64_t{h.clrUsed};
  }
  return h.clrUsed;
}

// The header, masks and table of a block laid out as header, masks, table, then (at pixelOffset
// when given and past the table, else right after it) the rows; the block holds size bytes of
// which the first headSize are at hand. start: where the rows begin; false when the header is
// refused, the table runs past what is at hand, or (uncompressed) the block is short of the rows.
bool ParseDibHead(const uint8_t* block, size_t headSize, size_t size, int64_t pixelOffset, SDib& dib,
                  const SDibBounds& bounds, int64_t& start, int64_t& rowBytes) {
  size_t used = 0;
  if (!ReadHeader(block, headSize, dib, used)) return false;
  rowBytes = 0;
  if (!DibCheckHeader(dib.header, &rowBytes, bounds)) return false;
  const int64_t entries = TableEntries(dib.header);
  if (entries < 0) return false;
  const int64_t entrySize = dib.header.size == kBmpCoreHeaderSize ? 3 : 4;
  const int64_t tableEnd = static_cast<int64_t>(used) + entries * entrySize;
  if (tableEnd > static_cast<int64_t>(headSize)) return false;
  dib.colors.clear();
  if (dib.header.bitCount <= 8) {
    dib.colors.resize(static_cast<size_t>(entries));
    for (int64_t i = 0; i < entries; ++i) {
      const uint8_t* e = block + used + i * entrySize;
      dib.colors[static_cast<size_t>(i)] = uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16;
    }
  }
  start = tableEnd;
  if (pixelOffset >= tableEnd && pixelOffset <= static_cast<int64_t>(size)) start = pixelOffset;
  const int64_t available = static_cast<int64_t>(size) - start;
  const bool rle = dib.header.compression == kBiRle8 || dib.header.compression == kBiRle4;
  return rle || available >= rowBytes;
}

// The whole block: the head and the rows.
bool ParseDib(const uint8_t* block, size_t size, int64_t pixelOffset, SDib& dib, bool borrow,
              const SDibBounds& bounds) {
  int64_t start = 0, rowBytes = 0;
  if (!ParseDibHead(block, size, size, pixelOffset, dib, bounds, start, rowBytes)) return false;
  const int64_t available = static_cast<int64_t>(size) - start;
  const bool rle = dib.header.compression == kBiRle8 || dib.header.compression == kBiRle4;
  const int64_t take = rle ? available : rowBytes;
  if (borrow) {
    dib.pixels.reset();
    dib.borrowed = block + start;
    dib.pixelBytes = static_cast<size_t>(take);
    return true;
  }
  dib.borrowed = nullptr;
  if (!dib.AllocatePixels(static_cast<size_t>(take))) return false;
  if (take > 0) std::memcpy(dib.pixels.get(), block + start, static_cast<size_t>(take));
  return true;
}

// A channel of bit fields: where it lies and how wide it is.
struct SChannel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

SChannel ChannelOf(uint32_t mask) {
  SChannel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = 32 - std::countl_zero(mask >> c.shift);
  return c;
}

// A field value of bits width scaled to 0..255 (v * 255 / max, truncated, as other readers do);
// wider fields keep their top 8 bits.
inline uint32_t Widen(uint32_t v, int bits) {
  if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
  return v * 255 / ((1u << bits) - 1);
}

inline uint32_t Extract(uint32_t pixel, const SChannel& c) {
  if (c.bits == 0) return 0;
  return Widen((pixel & c.mask) >> c.shift, c.bits);
}

// RLE4/RLE8 data decoded row by row: the data only ever moves on (end of line, delta and end of
// picture never go back), so one row of colour indexes is enough. Each row is handed to
// emit(row, indexes, lo, hi) once, bottom row first, the rows the data skips or never reaches too:
// the data wrote only into indexes [lo, hi) of the row (lo >= hi: a blank row, nothing written);
// pixels the data does not reach keep index 0, runs are clipped to the picture.
template <typename Emit>
void DecodeRleRows(const uint8_t* data, size_t size, bool four, int64_t width, int64_t rows, uint8_t* line,
                   Emit&& emit) {
  int64_t x = 0, y = 0;
  size_t at = 0;
  int64_t lo = width, hi = 0;  // the extent written into the current row
  std::memset(line, 0, static_cast<size_t>(width));
  // Hands over the current row and the (count - 1) rows below it, then starts a fresh row.
  auto nextRows = [&](int64_t count) {
    for (int64_t i = 0; i < count && y < rows; ++i) {
      emit(y, line, lo, hi);
      if (lo < hi) std::memset(line + lo, 0, static_cast<size_t>(hi - lo));
      lo = width, hi = 0;
      ++y;
    }
  };
  auto mark = [&](int64_t from, int64_t to) {
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  };
  auto put = [&](uint8_t value) {
    if (x < width) line[x] = value, mark(x, x + 1);
    ++x;
  };
  while (at + 2 <= size && y < rows) {
    const uint8_t count = data[at];
    const uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      const int64_t n = std::min<int64_t>(count, std::max<int64_t>(0, width - x));
      if (!four) {
        if (n > 0) std::memset(line + x, value, static_cast<size_t>(n)), mark(x, x + n);
        x += n;
      } else {
        for (int64_t i = 0; i < n; ++i) put((i & 1) ? (value & 0x0F) : (value >> 4));
      }
      x += count - n;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      nextRows(1);
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      if (at + 2 > size) break;
      x += data[at];
      nextRows(data[at + 1]);
      at += 2;
    } else {  // absolute run of value indexes, padded to 2 bytes
      const size_t bytes = four ? (size_t{value} + 1) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (at + bytes > size) break;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = data[at + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      at += std::min(padded, size - at);
    }
  }
  // The row the data stopped in, and every row it never reached.
  nextRows(rows - y);
}

}  // namespace

bool SDib::AllocatePixels(size_t count) {
  borrowed = nullptr;
  pixels.reset(new (std::nothrow) uint8_t[count == 0 ? 1 : count]);
  writable = pixels.get();
  pixelBytes = pixels ? count : 0;
  return pixels != nullptr;
}

bool SDib::DecodedInto() const {
  return decodeInto && decodeInto->IsValid() && borrowed == decodeInto->Bits() && borrowed != nullptr;
}

bool SDib::Make(int32_t width, int32_t height, uint16_t bits, int32_t pelsPerMeter) {
  header = SBitmapInfoHeader{};
  header.size = kBmpInfoHeaderSize;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = bits;
  header.compression = kBiRgb;
  header.xPelsPerMeter = pelsPerMeter;
  header.yPelsPerMeter = pelsPerMeter;
  std::fill(std::begin(masks), std::end(masks), 0u);
  colors.clear();
  int64_t rowBytes = 0;
  if ((bits != 24 && bits != 32) || !DibCheckHeader(header, &rowBytes)) return false;
  header.sizeImage = static_cast<uint32_t>(rowBytes);
  if (decodeInto && bits == 32 && height < 0) {
    // The image's rows are top-down and 4 * width bytes apart: the DIB's own layout.
    if (!decodeInto->Resize(width, -height) || !decodeInto->IsValid()) return false;
    pixels.reset();
    writable = decodeInto->Bits();
    borrowed = writable;
    pixelBytes = static_cast<size_t>(rowBytes);
    return true;
  }
  return AllocatePixels(static_cast<size_t>(rowBytes));
}

bool DibCheckHeader(const SBitmapInfoHeader& h, int64_t* rowBytes) { return DibCheckHeader(h, rowBytes, kReaderDibBounds); }

bool DibSizeWithin(int64_t width, int64_t rows, const SDibBounds& bounds) {
  return width > 0 && rows > 0 && width <= bounds.maxSide && rows <= bounds.maxSide && width * rows <= bounds.maxPixels;
}

bool DibCheckHeader(const SBitmapInfoHeader& h, int64_t* rowBytes, const SDibBounds& bounds) {
  if (h.width <= 0 || h.height == 0) return false;
  const int64_t rows = h.height < 0 ? -int64_t{h.height} : int64_t{h.height};
  if (!DibSizeWithin(h.width, rows, bounds)) return false;
  const uint32_t c = h.compression;
  bool ok = false;
  switch (h.bitCount) {
    case 1: ok = c == kBiRgb; break;
    case 4: ok = c == kBiRgb || c == kBiRle4; break;
    case 8: ok = c == kBiRgb || c == kBiRle8; break;
    case 16:
    case 32: ok = c == kBiRgb || IsBitfields(c); break;
    case 24: ok = c == kBiRgb; break;
    default: ok = false;
  }
  if (!ok) return false;
  const bool rle = c == kBiRle4 || c == kBiRle8;
  if (rle && h.height < 0) return false;  // compressed rows are always bottom-up
  if (rowBytes) *rowBytes = rle ? 0 : DibRowLength(h.width, h.bitCount) * rows;
  return true;
}

bool DibWritable(const SDib& dib) {
  const SBitmapInfoHeader& h = dib.header;
  int64_t rowBytes = 0;
  return (h.bitCount == 24 || h.bitCount == 32) && h.compression == kBiRgb && DibCheckHeader(h, &rowBytes) &&
         static_cast<int64_t>(dib.pixelBytes) >= rowBytes && dib.Data() != nullptr;
}

bool ParsePackedDib(const uint8_t* block, size_t size, SDib& dib, bool borrow) {
  return ParsePackedDib(block, size, dib, borrow, kReaderDibBounds);
}

bool ParsePackedDib(const uint8_t* block, size_t size, SDib& dib, bool borrow, const SDibBounds& bounds) {
  if (!block) return false;
  return ParseDib(block, size, -1, dib, borrow, bounds);
}

bool ParseBmpFile(const uint8_t* data, size_t size, SDib& dib, bool borrow) {
  return ParseBmpFile(data, size, dib, borrow, kReaderDibBounds);
}

bool ParseBmpFile(const uint8_t* data, size_t size, SDib& dib, bool borrow, const SDibBounds& bounds) {
  if (!data || size < kBmpFileHeaderSize + 4) return false;
  SBitmapFileHeader file;
  DecodeBitmapFileHeader(data, file);
  if (file.type != kBmpMagic) return false;
  return ParseDib(data + kBmpFileHeaderSize, size - kBmpFileHeaderSize,
                  static_cast<int64_t>(file.offBits) - kBmpFileHeaderSize, dib, borrow, bounds);
}

namespace {

// The top left keptWidth x keptHeight of the DIB (the whole of it when they are its size) into
// dest; the DIB's header checked against bounds.
bool ConvertTopLeft(const SDib& dib, const SDibBounds& bounds, uint32_t* dest, int32_t keptWidth, int32_t keptHeight,
                    int64_t destStride) {
  const SBitmapInfoHeader& h = dib.header;
  int64_t rowBytes = 0;
  if (!dest || !DibCheckHeader(h, &rowBytes, bounds)) return false;
  const int64_t rows = dib.Rows();
  const int32_t width = h.width;
  if (keptWidth <= 0 || keptHeight <= 0 || keptWidth > width || keptHeight > rows || destStride < keptWidth)
    return false;
  const bool whole = keptWidth == width && keptHeight == rows;
  if (!dib.Data() && dib.pixelBytes > 0) return false;
  const bool rle = h.compression == kBiRle4 || h.compression == kBiRle8;
  if (!rle && static_cast<int64_t>(dib.pixelBytes) < rowBytes) return false;
  const int64_t stride = DibRowLength(width, h.bitCount);
  const uint8_t* bits = dib.Data();
  auto sourceRow = [&](int64_t y) { return bits + (dib.TopDown() ? y : rows - 1 - y) * stride; };
  auto destRow = [&](int64_t y) { return dest + y * destStride; };

  // Colours of the table, opaque; an index past the table reads entry 0 (black without one).
  uint32_t table[256];
  if (h.bitCount <= 8) {
    const uint32_t first = dib.colors.empty() ? 0u : dib.colors[0];
    for (size_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | (i < dib.colors.size() ? dib.colors[i] : first);
  }

  if (rle && !whole) {
    // Only the kept rows (the last the data reaches, bottom-up as it is) and columns are
    // written; one row of indexes of the whole width at a time.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
    if (!line) return false;
    DecodeRleRows(bits, dib.pixelBytes, h.compression == kBiRle4, width, rows, line.get(),
                  [&](int64_t y, const uint8_t* s, int64_t lo, int64_t hi) {
                    const int64_t row = rows - 1 - y;
                    if (row >= keptHeight) return;
                    uint32_t* d = destRow(row);
                    std::fill_n(d, keptWidth, table[0]);
                    for (int64_t x = lo; x < std::min<int64_t>(hi, keptWidth); ++x) d[x] = table[s[x]];
                  });
    return true;
  }

  if (rle) {
    // One row of indexes at a time. Only what the data wrote is converted pixel by pixel: the
    // rest of the picture holds the first colour, filled a span at a time (in one piece across
    // rows when they lie end to end), so that a picture in a page block marked for lazy fills
    // maps those pages instead of writing them.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
    if (!line) return false;
    auto fill = [&](uint32_t* d, int64_t pixels) {
      if (pixels <= 0) return;
      if (!FillPagesLazily(reinterpret_cast<uint8_t*>(d), static_cast<size_t>(pixels) * 4, table[0]))
        std::fill_n(d, pixels, table[0]);
    };
    // Rows lie end to end: the pixels [0, end) counted from the first picture row's first pixel
    // are not filled yet; whatever the data left alone between two written spans, blank rows
    // included, is filled in one piece.
    const bool joined = destStride == width;
    int64_t end = rows * width;
    DecodeRleRows(bits, dib.pixelBytes, h.compression == kBiRle4, width, rows, line.get(),
                  [&](int64_t y, const uint8_t* s, int64_t lo, int64_t hi) {
                    const int64_t row = rows - 1 - y;
                    uint32_t* d = destRow(row);
                    if (joined) {
                      if (lo >= hi) return;  // blank: filled with what lies above it
                      fill(dest + row * width + hi, end - (row * width + hi));
                      end = row * width + lo;
                    } else if (lo >= hi) {
                      fill(d, width);
                      return;
                    } else {
                      fill(d + hi, width - hi);
                      fill(d, lo);
                    }
                    for (int64_t x = lo; x < hi; ++x) d[x] = table[s[x]];
                  });
    if (joined) fill(dest, end);
    return true;
  }

  switch (h.bitCount) {
    case 1:
    case 4:
    case 8: {
      const int b = h.bitCount;
      const int perByte = 8 / b;
      const uint32_t mask = (1u << b) - 1;
      for (int64_t y = 0; y < keptHeight; ++y) {
        const uint8_t* s = sourceRow(y);
        uint32_t* d = destRow(y);
        if (b == 8) {
          for (int32_t x = 0; x < keptWidth; ++x) d[x] = table[s[x]];
        } else {
          for (int32_t x = 0; x < keptWidth; ++x) {
            const int shift = 8 - b * (x % perByte + 1);
            d[x] = table[(s[x / perByte] >> shift) & mask];
          }
        }
      }
      return true;
    }
    case 24:
      for (int64_t y = 0; y < keptHeight; ++y) {
        const uint8_t* s = sourceRow(y);
        uint32_t* d = destRow(y);
        for (int32_t x = 0; x < keptWidth; ++x, s += 3)
          d[x] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
      }
      return true;
    case 16: {
      uint32_t masks[4] = {0x7C00u, 0x03E0u, 0x001Fu, 0u};
      if (IsBitfields(h.compression)) std::copy(std::begin(dib.masks), std::end(dib.masks), masks);
      const SChannel r = ChannelOf(masks[0] & 0xFFFF), g = ChannelOf(masks[1] & 0xFFFF),
                     b = ChannelOf(masks[2] & 0xFFFF), a = ChannelOf(masks[3] & 0xFFFF);
      std::vector<uint32_t> lookup;
      try {
        lookup.resize(65536);
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (uint32_t p = 0; p < 65536; ++p)
        lookup[p] = (a.bits ? Extract(p, a) : 0xFFu) << 24 | Extract(p, r) << 16 | Extract(p, g) << 8 | Extract(p, b);
      for (int64_t y = 0; y < keptHeight; ++y) {
        const uint8_t* s = sourceRow(y);
        uint32_t* d = destRow(y);
        for (int32_t x = 0; x < keptWidth; ++x) d[x] = lookup[Le16(s + 2 * x)];
      }
      return true;
    }
    case 32: {
      if (!IsBitfields(h.compression)) {
        for (int64_t y = 0; y < keptHeight; ++y) std::memcpy(destRow(y), sourceRow(y), size_t{4} * keptWidth);
        return true;
      }
      const SChannel r = ChannelOf(dib.masks[0]), g = ChannelOf(dib.masks[1]), b = ChannelOf(dib.masks[2]),
                     a = ChannelOf(dib.masks[3]);
      const bool standard = dib.masks[0] == 0x00FF0000u && dib.masks[1] == 0x0000FF00u && dib.masks[2] == 0xFFu;
      for (int64_t y = 0; y < keptHeight; ++y) {
        const uint8_t* s = sourceRow(y);
        uint32_t* d = destRow(y);
        if (standard && dib.masks[3] == 0xFF000000u) {
          std::memcpy(d, s, size_t{4} * keptWidth);
        } else if (standard && dib.masks[3] == 0) {
          for (int32_t x = 0; x < keptWidth; ++x) d[x] = Le32(s + 4 * x) | 0xFF000000u;
        } else {
          for (int32_t x = 0; x < keptWidth; ++x) {
            const uint32_t p = Le32(s + 4 * x);
            d[x] = (a.bits ? Extract(p, a) : 0xFFu) << 24 | Extract(p, r) << 16 | Extract(p, g) << 8 | Extract(p, b);
          }
        }
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool ParseBmpFileHead(const uint8_t* head, size_t headSize, uint64_t fileSize, SDib& dib, const SDibBounds& bounds,
                      int64_t& rowsAt, int64_t& rowBytes) {
  if (!head || headSize < kBmpFileHeaderSize + 4 || fileSize < headSize) return false;
  SBitmapFileHeader file;
  DecodeBitmapFileHeader(head, file);
  if (file.type != kBmpMagic) return false;
  int64_t start = 0;
  if (!ParseDibHead(head + kBmpFileHeaderSize, headSize - kBmpFileHeaderSize,
                    static_cast<size_t>(fileSize - kBmpFileHeaderSize),
                    static_cast<int64_t>(file.offBits) - kBmpFileHeaderSize, dib, bounds, start, rowBytes))
    return false;
  dib.DropRows();
  rowsAt = start + kBmpFileHeaderSize;
  return true;
}

bool BmpConv32(const SDib& dib, uint32_t* dest, int32_t width, int32_t height, int64_t destStride) {
  if (width != dib.header.width || height != dib.Rows()) return false;
  return ConvertTopLeft(dib, kReaderDibBounds, dest, width, height, destStride);
}

bool BmpConv32Kept(const SDib& dib, const SDibBounds& bounds, uint32_t* dest, int32_t keptWidth, int32_t keptHeight,
                   int64_t destStride) {
  return ConvertTopLeft(dib, bounds, dest, keptWidth, keptHeight, destStride);
}

std::vector<uint8_t> PackDib(const SDib& dib) {
  const bool fields = IsBitfields(dib.header.compression);
  const size_t masks = fields ? (dib.header.compression == kBiAlphaBitfields ? 16 : 12) : 0;
  const size_t table = dib.header.bitCount <= 8 ? 4 * dib.colors.size() : 0;
  std::vector<uint8_t> out(kBmpInfoHeaderSize + masks + table + dib.pixelBytes);
  SBitmapInfoHeader h = dib.header;
  h.size = kBmpInfoHeaderSize;
  if (table) h.clrUsed = static_cast<uint32_t>(dib.colors.size());
  EncodeBitmapInfoHeader(h, out.data());
  uint8_t* p = out.data() + kBmpInfoHeaderSize;
  for (size_t i = 0; i < masks / 4; ++i, p += 4) StoreLE<uint32_t>(p, dib.masks[i]);
  if (table)
    for (uint32_t c : dib.colors) {
      StoreLE<uint32_t>(p, c & 0x00FFFFFF);
      p += 4;
    }
  if (dib.pixelBytes) std::memcpy(p, dib.Data(), dib.pixelBytes);
  return out;
}

}  // namespace tf

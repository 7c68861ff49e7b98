#include "files/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "files/ImageCodec.h"
#include "platform/Stream.h"

namespace tf {

namespace {

// The library's errors jump back to the frame that called setjmp on png_jmpbuf (each phase
// below, holding no C++ object with a destructor); warnings are dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The bytes in memory, or a stream read as the library asks.
struct SSourceReader {
  SImageSource source;
  uint64_t at;
  bool ranOut;      // a read asked for more than the data holds
  bool readFailed;  // the stream gave fewer bytes than it holds
};

void ReadFromSource(png_structp png, png_bytep out, size_t count) {
  SSourceReader* r = static_cast<SSourceReader*>(png_get_io_ptr(png));
  if (count > r->source.size - r->at) {
    r->ranOut = true;
    png_error(png, "read past the end");
  }
  if (r->source.stream == nullptr) {
    std::memcpy(out, r->source.data + r->at, count);
  } else if (r->source.stream->Read(out, static_cast<int64_t>(count)) != static_cast<int64_t>(count)) {
    r->readFailed = true;
    png_error(png, "read failed");
  }
  r->at += count;
}

struct SDecodeState {
  png_structp png;
  png_infop info;
  SSourceReader reader;
  bool noMemory;  // an allocation of the library's failed
  png_uint_32 width;
  png_uint_32 height;
  int32_t pelsPerMeter;
  int passes;
  // Bytes the image data must inflate to: every row of every pass with its filter byte.
  uint64_t inflatedBytes;
  // When set, the declared size is checked against these bounds as soon as the header is read
  // (before the library makes its rows or the data is judged); tooLarge tells.
  const SDibBounds* bounds;
  bool tooLarge;
};

// Bytes of image data (IDAT) the source holds, as far as its chunks lie inside it. A stream is
// walked by its chunk headers and left where the library reads; false when it could not be.
bool ImageDataBytes(const SSourceReader& reader, uint64_t& total) {
  const SImageSource& source = reader.source;
  const uint64_t size = source.size;
  total = 0;
  uint64_t at = 8;
  while (size - at >= 8) {
    uint8_t head[8];
    if (source.stream == nullptr) {
      std::memcpy(head, source.data + at, 8);
    } else if (source.stream->Seek(static_cast<int64_t>(at), SeekOrigin::kBegin) != static_cast<int64_t>(at) ||
               !source.stream->ReadExact(head, 8)) {
      return false;
    }
    const uint32_t length = png_get_uint_32(head);
    const bool idat = std::memcmp(head + 4, "IDAT", 4) == 0;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    const uint64_t present = std::min<uint64_t>(length, size - at - 8);
    if (idat) total += present;
    if (present < length || size - at - 8 - present < 4) break;
    at += 12 + uint64_t{length};
  }
  return source.stream == nullptr ||
         source.stream->Seek(static_cast<int64_t>(reader.at), SeekOrigin::kBegin) == static_cast<int64_t>(reader.at);
}

// Deflate gives at most 258 bytes for 2 bits of its data (1032 to 1), plus its headers.
bool ImageDataCanFill(uint64_t imageDataBytes, uint64_t inflatedBytes) {
  return inflatedBytes <= imageDataBytes * 1032 + 1024;
}

// Phase 1: signature, headers, transforms to B, G, R, A bytes.
bool DecodeStart(SDecodeState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_read_fn(s->png, &s->reader, ReadFromSource);
  png_set_user_limits(s->png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_cache_max(s->png, 1000);
  png_set_chunk_malloc_max(s->png, 8 * 1024 * 1024);
  png_read_info(s->png, s->info);
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s->png, s->info, &s->width, &s->height, &depth, &colour, &interlace, nullptr, nullptr);
  if (s->bounds != nullptr && !DibSizeWithin(s->width, s->height, *s->bounds)) {
    s->tooLarge = true;
    return false;
  }
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(s->png, s->info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
    s->pelsPerMeter = x > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(x);
  // Straight alpha as stored; gamma and colour profiles are not applied.
  png_set_expand(s->png);  // palette to RGB, tRNS to alpha, grey below 8 bits to 8
  png_set_strip_16(s->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
  png_set_bgr(s->png);
  png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);  // no-op when alpha is there
  // What the rows inflate to, from the stored row size (before the transforms).
  const uint64_t storedBits = uint64_t{png_get_channels(s->png, s->info)} * static_cast<uint64_t>(depth);
  auto inflated = [&](uint64_t columns, uint64_t rows) {
    return columns == 0 || rows == 0 ? 0 : rows * (1 + (columns * storedBits + 7) / 8);
  };
  s->inflatedBytes = 0;
  if (interlace == PNG_INTERLACE_ADAM7) {
    for (int pass = 0; pass < 7; ++pass)
      s->inflatedBytes += inflated(PNG_PASS_COLS(s->width, pass), PNG_PASS_ROWS(s->height, pass));
  } else {
    s->inflatedBytes = inflated(s->width, s->height);
  }
  // Too little image data for the rows the header declares: refused before the library's row
  // buffers or the picture exist.
  uint64_t imageData = 0;
  if (!ImageDataBytes(s->reader, imageData)) {
    s->reader.readFailed = true;
    return false;
  }
  if (!ImageDataCanFill(imageData, s->inflatedBytes)) return false;
  s->passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  if (png_get_rowbytes(s->png, s->info) != size_t{4} * s->width) png_error(s->png, "unexpected row size");
  return true;
}

// Phase 2: every row (the passes of Adam7 included) straight into the picture, one at a time:
// nothing is made per row before its data is there.
bool DecodeRows(SDecodeState* s, uint8_t* pixels) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  const size_t stride = size_t{4} * s->width;
  for (int pass = 0; pass < s->passes; ++pass)
    for (png_uint_32 y = 0; y < s->height; ++y) png_read_row(s->png, pixels + stride * y, nullptr);
  return true;
}

// Phase 2 of a picture read cut to its top left: keptWidth x keptHeight pixels into pixels (rows
// 4 * keptWidth bytes apart). A row of the whole width passes through line (4 * width bytes);
// rows past the kept ones are read only where Adam7's later passes still need the data behind
// them. True with every row read when all is (interlaced data, nothing cut from the height).
bool DecodeRowsTopLeft(SDecodeState* s, uint8_t* pixels, png_uint_32 keptWidth, png_uint_32 keptHeight,
                       uint8_t* line, bool* allRead) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  const size_t keptBytes = size_t{4} * keptWidth;
  const bool direct = keptWidth == s->width;
  const png_uint_32 rows = s->passes > 1 ? s->height : keptHeight;
  for (int pass = 0; pass < s->passes; ++pass) {
    for (png_uint_32 y = 0; y < rows; ++y) {
      uint8_t* kept = pixels + keptBytes * y;
      if (y >= keptHeight) {
        png_read_row(s->png, line, nullptr);
      } else if (direct) {
        png_read_row(s->png, kept, nullptr);
      } else {
        // A later pass writes only its own pixels over the row the earlier ones left.
        if (pass > 0) std::memcpy(line, kept, keptBytes);
        png_read_row(s->png, line, nullptr);
        std::memcpy(kept, line, keptBytes);
      }
    }
  }
  *allRead = rows == s->height;
  return true;
}

// Phase 3: the chunks after the image data. True when they read, or when the file merely ends
// before its end chunk (the picture is whole by then).
bool DecodeEnd(SDecodeState* s) {
  if (setjmp(png_jmpbuf(s->png))) return s->reader.ranOut;
  png_read_end(s->png, nullptr);
  return true;
}

struct SEncodeState {
  png_structp png;
  png_infop info;
  std::vector<uint8_t>* out;
  bool failed;
};

void WriteToVector(png_structp png, png_bytep data, size_t count) {
  SEncodeState* s = static_cast<SEncodeState*>(png_get_io_ptr(png));
  // A failed append ends the encode through the library's error path.
  if (s->failed) png_error(png, "out of memory");
  try {
    s->out->insert(s->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    s->failed = true;
  }
  if (s->failed) png_error(png, "out of memory");
}
void FlushNothing(png_structp) {}

bool EncodeRun(SEncodeState* s, png_bytepp rows, png_uint_32 width, png_uint_32 height, bool alpha,
               int32_t level, int32_t pelsPerMeter) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, WriteToVector, FlushNothing);
  png_set_IHDR(s->png, s->info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (level >= 0 && level <= 9) png_set_compression_level(s->png, level);
  if (pelsPerMeter > 0)
    png_set_pHYs(s->png, s->info, static_cast<png_uint_32>(pelsPerMeter), static_cast<png_uint_32>(pelsPerMeter),
                 PNG_RESOLUTION_METER);
  png_write_info(s->png, s->info);
  png_set_bgr(s->png);
  png_write_image(s->png, rows);
  png_write_end(s->png, nullptr);
  return true;
}

// The library's memory, through operator new: a failed allocation is told from damaged data.
png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  void* p = ::operator new(size, std::nothrow);
  if (p == nullptr) static_cast<SDecodeState*>(png_get_mem_ptr(png))->noMemory = true;
  return p;
}
void PngFree(png_structp, png_voidp p) { ::operator delete(p); }

// Why a decode stopped: memory, the stream, or the data.
uint8_t FailureOf(const SDecodeState& s) {
  if (s.noMemory) return kImageNoMemory;
  if (s.reader.readFailed) return kImageShortRead;
  return kImageCorrupt;
}

// The library's read structures over the data, destroyed with the run.
struct SDecodeRun {
  SDecodeState s{};
  explicit SDecodeRun(const SImageSource& source) {
    s.reader = SSourceReader{source, 0, false, false};
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, &s, PngAllocate, PngFree);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  }
  ~SDecodeRun() {
    if (s.png != nullptr) png_destroy_read_struct(&s.png, s.info != nullptr ? &s.info : nullptr, nullptr);
  }
  SDecodeRun(const SDecodeRun&) = delete;
  SDecodeRun& operator=(const SDecodeRun&) = delete;
  bool Ready() const { return s.png != nullptr && s.info != nullptr; }
};

// A picture of the declared size can be made.
bool SizeAllowed(const SDecodeState& s) {
  return int64_t{s.width} * s.height <= kMaxBmpPixels && s.width <= kMaxBmpPixels && s.height <= kMaxBmpPixels;
}

// The first eight bytes are PNG's signature (a stream is left at its start).
bool HasSignature(const SImageSource& source) {
  if (source.size < 8) return false;
  if (source.stream == nullptr) return source.data != nullptr && png_sig_cmp(source.data, 0, 8) == 0;
  uint8_t head[8];
  return source.stream->Seek(0, SeekOrigin::kBegin) == 0 && source.stream->ReadExact(head, 8) &&
         png_sig_cmp(head, 0, 8) == 0 && source.stream->Seek(0, SeekOrigin::kBegin) == 0;
}

uint8_t Decode(const SImageSource& source, SDib& dib) {
  if (!HasSignature(source)) return kImageCorrupt;
  SDecodeRun run(source);
  if (!run.Ready()) return kImageNoMemory;
  SDecodeState& s = run.s;
  uint8_t result = kImageOk;
  if (!DecodeStart(&s)) {
    result = FailureOf(s);
  } else if (!SizeAllowed(s)) {
    result = kImageTooLarge;
  } else if (!dib.Make(static_cast<int32_t>(s.width), -static_cast<int32_t>(s.height), 32, s.pelsPerMeter)) {
    result = kImageNoMemory;
  } else if (!DecodeRows(&s, dib.Writable()) || !DecodeEnd(&s)) {
    result = FailureOf(s);
  }
  if (result != kImageOk) dib.DropRows();
  return result;
}

}  // namespace

uint8_t PngDecode(const uint8_t* data, size_t size, SDib& dib) {
  return Decode(SImageSource::Memory(data, size), dib);
}

uint8_t PngDecodeTopLeft(const uint8_t* data, size_t size, int32_t keepWidth, int32_t keepHeight,
                         const SDibBounds& bounds, SDib& dib, int32_t& width, int32_t& height) {
  return PngDecodeTopLeft(SImageSource::Memory(data, size), keepWidth, keepHeight, bounds, dib, width, height);
}

uint8_t PngDecodeTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight, const SDibBounds& bounds,
                         SDib& dib, int32_t& width, int32_t& height) {
  width = height = 0;
  if (keepWidth <= 0 || keepHeight <= 0 || !HasSignature(source)) return kImageCorrupt;
  SDecodeRun run(source);
  if (!run.Ready()) return kImageNoMemory;
  SDecodeState& s = run.s;
  s.bounds = &bounds;
  uint8_t result = kImageOk;
  if (!DecodeStart(&s)) {
    result = s.tooLarge ? uint8_t{kImageTooLarge} : FailureOf(s);
    if (s.tooLarge) {
      width = static_cast<int32_t>(std::min<png_uint_32>(s.width, 0x7FFFFFFF));
      height = static_cast<int32_t>(std::min<png_uint_32>(s.height, 0x7FFFFFFF));
    }
  } else {
    width = static_cast<int32_t>(s.width);
    height = static_cast<int32_t>(s.height);
    const png_uint_32 keptWidth = std::min<png_uint_32>(s.width, static_cast<png_uint_32>(keepWidth));
    const png_uint_32 keptHeight = std::min<png_uint_32>(s.height, static_cast<png_uint_32>(keepHeight));
    // The row of the whole width is needed only when columns are cut.
    const bool cutColumns = keptWidth < s.width;
    std::unique_ptr<uint8_t[]> line(cutColumns || s.passes > 1 ? new (std::nothrow) uint8_t[size_t{4} * s.width]
                                                                 : nullptr);
    bool allRead = false;
    if ((!line && (cutColumns || s.passes > 1)) ||
        !dib.Make(static_cast<int32_t>(keptWidth), -static_cast<int32_t>(keptHeight), 32, s.pelsPerMeter)) {
      result = kImageNoMemory;
    } else if (keptWidth == s.width && keptHeight == s.height) {
      // Nothing cut: the picture as PngDecode reads it.
      if (!DecodeRows(&s, dib.Writable()) || !DecodeEnd(&s)) result = FailureOf(s);
    } else if (!DecodeRowsTopLeft(&s, dib.Writable(), keptWidth, keptHeight, line.get(), &allRead) ||
               (allRead && !DecodeEnd(&s))) {
      result = FailureOf(s);
    }
  }
  if (result != kImageOk) dib.DropRows();
  return result;
}

bool PngImageSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  const SImageSource source = SImageSource::Memory(data, size);
  if (!HasSignature(source)) return false;
  SDecodeRun run(source);
  if (!run.Ready() || !DecodeStart(&run.s) || !SizeAllowed(run.s)) return false;
  width = static_cast<int32_t>(run.s.width);
  height = static_cast<int32_t>(run.s.height);
  return true;
}

uint8_t pngGetImage(const std::string& path, SDib& dib) {
  FileStream file;
  uint64_t size = 0;
  const uint8_t opened = OpenImageFile(path, file, size);
  if (opened != kImageOk) return opened;
  return Decode(SImageSource::Of(file, size), dib);
}

bool PngEncodeDib(const SDib& dib, int32_t level, std::vector<uint8_t>& out) {
  out.clear();
  const SBitmapInfoHeader& h = dib.header;
  if (!DibWritable(dib)) return false;
  const int64_t stride = DibRowLength(h.width, h.bitCount);
  const int64_t count = dib.Rows();
  png_bytepp rows = new (std::nothrow) png_bytep[static_cast<size_t>(count)];
  if (!rows) return false;
  for (int64_t y = 0; y < count; ++y)
    rows[y] = const_cast<png_bytep>(dib.Data()) + (dib.TopDown() ? y : count - 1 - y) * stride;
  SEncodeState s{};
  s.out = &out;
  bool ok = false;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (s.png && s.info)
    ok = EncodeRun(&s, rows, static_cast<png_uint_32>(h.width), static_cast<png_uint_32>(count), h.bitCount == 32,
                   level, h.xPelsPerMeter);
  if (s.png) png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
  delete[] rows;
  if (!ok) out.clear();
  return ok;
}

uint8_t pngSaveImage(const std::string& path, const SDib& dib, int32_t level) {
  std::vector<uint8_t> bytes;
  if (!PngEncodeDib(dib, level, bytes)) return kImageCorrupt;
  return WriteImageFileBytes(path, bytes.data(), bytes.size());
}

}  // namespace tf

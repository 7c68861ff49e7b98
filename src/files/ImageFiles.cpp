#include "files/ImageFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "files/BmpCodec.h"
#include "files/ImageCodec.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "files/PsdFile.h"
#include "platform/Debug.h"
#include "platform/DenseMemory.h"
#include "platform/ByteOrder.h"
#include "platform/PageBlock.h"
#include "platform/Stream.h"

namespace tf {

namespace {

enum class Reader { kNone, kBmp, kJpeg, kPng, kPsd };

Reader ReaderFor(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "bmp") return Reader::kBmp;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jif" || ext == "jfif" || ext == "jfi")
    return Reader::kJpeg;
  if (ext == "png") return Reader::kPng;
  if (ext == "psd") return Reader::kPsd;
  return Reader::kNone;
}

}  // namespace

void OpaqueWhenNoAlpha(TMTC& image) {
  if (!image.IsValid()) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(image.Bits());
  const int64_t n = int64_t{image.Width()} * image.Height();
  // In spans, so that a picture with alpha stops early.
  for (int64_t start = 0; start < n; start += 4096) {
    const int64_t end = std::min<int64_t>(n, start + 4096);
    uint32_t alpha = 0;
    for (int64_t i = start; i < end; ++i) alpha |= p[i];
    if ((alpha & 0xFF000000u) != 0) return;
  }
  for (int64_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::unique_ptr<TMTC> DibToImage32(const SDib& dib) {
  std::unique_ptr<TMTC> image(new (std::nothrow) TMTC());
  if (!image || DibIntoImage32(dib, *image) != kImageOk) return nullptr;
  return image;
}

uint8_t DibIntoImage32(const SDib& dib, TMTC& image) {
  int64_t rowBytes = 0;
  if (!DibCheckHeader(dib.header, &rowBytes)) return kImageCorrupt;
  const int32_t width = dib.header.width;
  const int32_t height = static_cast<int32_t>(dib.Rows());
  // An RLE picture is mostly what its data never reaches: rows of the first colour. Its block
  // is pages of its own taking lazy fills while it is converted, so those rows map shared pages
  // of the colour instead of being written (a few bytes declaring a huge picture cost next to
  // nothing); the bytes read are the same.
  const bool rle = dib.header.compression == kBiRle4 || dib.header.compression == kBiRle8;
  {
    std::optional<PageBlockScope> pages;
    if (rle) pages.emplace();
    if (!image.Resize(width, height) || !image.IsValid()) return kImageNoMemory;
  }
  const bool lazy = rle && SetPageBlockLazyFills(image.Bits(), true);
  // Every pixel of any other picture is written next.
  if (!rle) PrepareDenseMemory(image.Bits(), static_cast<size_t>(int64_t{4} * width * height));
  const bool converted = BmpConv32(dib, reinterpret_cast<uint32_t*>(image.Bits()), width, height, width);
  if (lazy) SetPageBlockLazyFills(image.Bits(), false);
  return converted ? kImageOk : kImageCorrupt;
}

std::unique_ptr<TMTC> LoadImageFile(const std::string& path, int32_t* resolution) {
  SDib dib;
  // JPEG and PNG decode straight into the image.
  std::unique_ptr<TMTC> target(new (std::nothrow) TMTC());
  if (!target) return nullptr;
  dib.decodeInto = target.get();
  uint8_t result;
  switch (ReaderFor(path)) {
    case Reader::kBmp: result = bmpGetImage(path, dib); break;
    case Reader::kJpeg: result = jpegGetImage(path, dib); break;
    case Reader::kPng: result = pngGetImage(path, dib); break;
    case Reader::kPsd: return LoadPsdMergedImage(path, resolution);
    default: return nullptr;
  }
  if (result != kImageOk) return nullptr;
  std::unique_ptr<TMTC> image = dib.DecodedInto() ? std::move(target) : DibToImage32(dib);
  // A 32-bit BMP without bit fields whose fourth byte is 0 in every pixel carries no alpha:
  // other programs show it opaque, and so does the clipboard.
  if (image && dib.header.bitCount == 32 && dib.header.compression == kBiRgb) OpaqueWhenNoAlpha(*image);
  if (image && resolution) *resolution = BmpDpiFromHeader(dib.header);
  return image;
}

namespace {

// The size a DIB's info header declares, whatever it is.
bool PeekDibSize(const uint8_t* header, size_t available, int64_t& width, int64_t& height) {
  if (available < 4) return false;
  const uint32_t size = LoadLE<uint32_t>(header);
  if (available < (size == kBmpCoreHeaderSize ? size_t{8} : size_t{12})) return false;
  if (size == kBmpCoreHeaderSize) {
    width = LoadLE<uint16_t>(header + 4);
    height = LoadLE<uint16_t>(header + 6);
  } else {
    width = LoadLE<int32_t>(header + 4);
    height = LoadLE<int32_t>(header + 8);
    if (height < 0) height = -height;
  }
  return width > 0 && height > 0;
}

// Refused as too large: the declared size (in int32, as the messages take it) and the limit.
uint8_t TooLarge(int64_t width, int64_t height, int64_t limitPixels, SPictureTopLeft& out) {
  out.width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  out.height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
  out.declaredWidth = width;
  out.declaredHeight = height;
  out.limitPixels = limitPixels;
  return kImageTooLarge;
}

// The kept size of a picture of width x rows.
int32_t Kept(int64_t side, int32_t keep) { return static_cast<int32_t>(std::min<int64_t>(side, keep)); }

// A decoded 32-bit DIB into out (the picture lies in target when the decoder wrote it there).
uint8_t TakeDecoded(uint8_t result, SDib& dib, std::unique_ptr<TMTC> target, SPictureTopLeft& out) {
  if (result == kImageTooLarge) {
    out.declaredWidth = out.width;
    out.declaredHeight = out.height;
  }
  if (result != kImageOk) return result;
  out.picture = dib.DecodedInto() ? std::move(target) : DibToImage32(dib);
  if (!out.picture) return kImageNoMemory;
  out.resolution = BmpDpiFromHeader(dib.header);
  return kImageOk;
}

// A BMP file cut to its top left, its rows read from the file only as far as they are kept; a
// picture within the keep goes the same way (its rows a band at a time, never the file whole).
uint8_t LoadBmpTopLeft(const std::string& path, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out) {
  FileStream file;
  uint64_t fileSize = 0;
  const uint8_t opened = OpenImageFile(path, file, fileSize);
  if (opened != kImageOk) return opened;
  const int64_t size = static_cast<int64_t>(fileSize);
  // The headers, masks and table lie in the first bytes (a 124-byte header, 16 bytes of masks and
  // 256 entries of 4 bytes at most).
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, 4096)));
  if (!file.ReadExact(head.data(), static_cast<int64_t>(head.size()))) return kImageShortRead;
  int64_t declaredWidth = 0, declaredHeight = 0;
  if (head.size() >= kBmpFileHeaderSize && head[0] == 'B' && head[1] == 'M' &&
      PeekDibSize(head.data() + kBmpFileHeaderSize, head.size() - kBmpFileHeaderSize, declaredWidth, declaredHeight) &&
      !DibSizeWithin(declaredWidth, declaredHeight, kPictureSourceBounds))
    return TooLarge(declaredWidth, declaredHeight, kPictureSourceBounds.maxPixels, out);
  SDib dib;
  int64_t rowsAt = 0, rowBytes = 0;
  if (!ParseBmpFileHead(head.data(), head.size(), fileSize, dib, kPictureSourceBounds, rowsAt, rowBytes))
    return kImageCorrupt;
  const int32_t width = dib.header.width;
  const int64_t rows = dib.Rows();
  out.width = width;
  out.height = static_cast<int32_t>(rows);
  const int32_t keptWidth = Kept(width, keepWidth), keptHeight = Kept(rows, keepHeight);
  const bool whole = keptWidth == width && keptHeight == rows;
  const bool rle = dib.header.compression == kBiRle4 || dib.header.compression == kBiRle8;
  std::unique_ptr<TMTC> image(new (std::nothrow) TMTC());
  if (!image) return kImageNoMemory;
  if (rle) {
    // The compressed rows are walked from the bottom up to the kept ones: all of them are read.
    std::vector<uint8_t> data(static_cast<size_t>(size - rowsAt));
    if (file.Seek(rowsAt, SeekOrigin::kBegin) != rowsAt ||
        !file.ReadExact(data.data(), static_cast<int64_t>(data.size())))
      return kImageShortRead;
    dib.borrowed = data.data();
    dib.pixelBytes = data.size();
    if (whole) {
      // As LoadImageFile converts it: rows the data never reaches map shared pages.
      const uint8_t made = DibIntoImage32(dib, *image);
      if (made != kImageOk) return made;
    } else {
      if (!image->Resize(keptWidth, keptHeight) || !image->IsValid()) return kImageNoMemory;
      PrepareDenseMemory(image->Bits(), static_cast<size_t>(int64_t{4} * keptWidth * keptHeight));
      if (!BmpConv32Kept(dib, kPictureSourceBounds, reinterpret_cast<uint32_t*>(image->Bits()), keptWidth,
                         keptHeight, keptWidth))
        return kImageCorrupt;
    }
  } else {
    if (!image->Resize(keptWidth, keptHeight) || !image->IsValid()) return kImageNoMemory;
    uint32_t* dest = reinterpret_cast<uint32_t*>(image->Bits());
    PrepareDenseMemory(image->Bits(), static_cast<size_t>(int64_t{4} * keptWidth * keptHeight));
    // Bands of kept rows, each row cut to the kept columns as it is read, converted as a DIB of the
    // kept width. Rows of the whole width lie together in the file: a band of them is one read, in
    // the file's order.
    const int64_t stride = DibRowLength(width, dib.header.bitCount);
    const int64_t keptRowBytes = (int64_t{keptWidth} * dib.header.bitCount + 7) / 8;
    const int64_t bandStride = DibRowLength(keptWidth, dib.header.bitCount);
    constexpr int64_t kBandBytes = int64_t{8} << 20;
    const int32_t bandRows = static_cast<int32_t>(std::clamp<int64_t>(kBandBytes / bandStride, 1, keptHeight));
    std::vector<uint8_t> buffer(static_cast<size_t>(bandStride * bandRows));
    SDib band;
    band.header = dib.header;
    band.header.width = keptWidth;
    std::copy(std::begin(dib.masks), std::end(dib.masks), band.masks);
    band.colors = dib.colors;
    band.borrowed = buffer.data();
    const bool together = bandStride == stride;
    for (int32_t top = 0; top < keptHeight; top += bandRows) {
      const int32_t count = std::min(bandRows, keptHeight - top);
      if (together) {
        // The band's rows in the file's order: top-down, or bottom-up from its last row.
        const int64_t first = dib.TopDown() ? top : rows - top - count;
        const int64_t at = rowsAt + first * stride;
        if (file.Seek(at, SeekOrigin::kBegin) != at || !file.ReadExact(buffer.data(), stride * count))
          return kImageShortRead;
        band.header.height = dib.TopDown() ? -count : count;
      } else {
        for (int32_t i = 0; i < count; ++i) {
          const int64_t y = top + i;
          const int64_t at = rowsAt + (dib.TopDown() ? y : rows - 1 - y) * stride;
          if (file.Seek(at, SeekOrigin::kBegin) != at || !file.ReadExact(buffer.data() + i * bandStride, keptRowBytes))
            return kImageShortRead;
        }
        band.header.height = -count;
      }
      band.pixelBytes = static_cast<size_t>(bandStride * count);
      if (!BmpConv32(band, dest + int64_t{top} * keptWidth, keptWidth, count, keptWidth)) return kImageCorrupt;
    }
  }
  // Whether a 32-bit picture without fields carries alpha is judged by what is kept of it.
  if (dib.header.bitCount == 32 && dib.header.compression == kBiRgb) OpaqueWhenNoAlpha(*image);
  out.resolution = BmpDpiFromHeader(dib.header);
  out.picture = std::move(image);
  return kImageOk;
}

// A decoder run into a picture of its own: decode(dib) writes the kept rows in place.
template <class Decode>
uint8_t DecodeIntoPicture(SPictureTopLeft& out, Decode decode) {
  out = SPictureTopLeft{};
  std::unique_ptr<TMTC> target(new (std::nothrow) TMTC());
  if (!target) return kImageNoMemory;
  SDib dib;
  dib.decodeInto = target.get();
  const uint8_t result = decode(dib);
  return TakeDecoded(result, dib, std::move(target), out);
}

uint8_t PngTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out) {
  return DecodeIntoPicture(out, [&](SDib& dib) {
    const uint8_t result =
        PngDecodeTopLeft(source, keepWidth, keepHeight, kPictureSourceBounds, dib, out.width, out.height);
    if (result == kImageTooLarge) out.limitPixels = kPictureSourceBounds.maxPixels;
    return result;
  });
}

uint8_t JpegTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out) {
  return DecodeIntoPicture(out, [&](SDib& dib) {
    return JpegDecodeTopLeft(source, keepWidth, keepHeight, kPictureSourceBounds, kPictureCoefficientBudget, dib,
                             out.width, out.height, &out.limitPixels);
  });
}

}  // namespace

uint8_t DecodePngTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight,
                         SPictureTopLeft& out) {
  return PngTopLeft(SImageSource::Memory(bytes, count), keepWidth, keepHeight, out);
}

uint8_t DecodeJpegTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight,
                          SPictureTopLeft& out) {
  return JpegTopLeft(SImageSource::Memory(bytes, count), keepWidth, keepHeight, out);
}

uint8_t DecodeBmpTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight, bool keepAlpha,
                         SPictureTopLeft& out) {
  out = SPictureTopLeft{};
  if (!bytes) return kImageCorrupt;
  const bool file = count >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  const size_t at = file ? kBmpFileHeaderSize : 0;
  int64_t declaredWidth = 0, declaredHeight = 0;
  if (count >= at && PeekDibSize(bytes + at, count - at, declaredWidth, declaredHeight) &&
      !DibSizeWithin(declaredWidth, declaredHeight, kPictureSourceBounds))
    return TooLarge(declaredWidth, declaredHeight, kPictureSourceBounds.maxPixels, out);
  SDib dib;
  const bool parsed = file ? ParseBmpFile(bytes, count, dib, true, kPictureSourceBounds)
                           : ParsePackedDib(bytes, count, dib, true, kPictureSourceBounds);
  if (!parsed) return kImageCorrupt;
  out.width = dib.header.width;
  out.height = static_cast<int32_t>(dib.Rows());
  const bool opaque = !(keepAlpha && dib.header.bitCount == 32);
  if (opaque && dib.header.bitCount == 32 && dib.header.compression == kBiRgb) {
    // Read as bit fields without alpha: converted and made opaque in one pass.
    dib.header.compression = kBiBitfields;
    dib.masks[0] = 0x00FF0000u, dib.masks[1] = 0x0000FF00u, dib.masks[2] = 0x000000FFu, dib.masks[3] = 0;
  }
  const int32_t keptWidth = Kept(out.width, keepWidth), keptHeight = Kept(out.height, keepHeight);
  std::unique_ptr<TMTC> image;
  if (keptWidth == out.width && keptHeight == out.height) {
    image = DibToImage32(dib);
  } else {
    image.reset(new (std::nothrow) TMTC());
    if (image && (!image->Resize(keptWidth, keptHeight) || !image->IsValid())) image.reset();
    if (image && !BmpConv32Kept(dib, kPictureSourceBounds, reinterpret_cast<uint32_t*>(image->Bits()), keptWidth,
                                keptHeight, keptWidth))
      return kImageCorrupt;
  }
  if (!image) return kImageNoMemory;
  if (opaque && dib.masks[3] != 0) {
    uint32_t* p = reinterpret_cast<uint32_t*>(image->Bits());
    const int64_t n = int64_t{image->Width()} * image->Height();
    for (int64_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
  }
  out.resolution = BmpDpiFromHeader(dib.header);
  out.picture = std::move(image);
  return kImageOk;
}

namespace {

uint8_t LoadPictureFile(const std::string& path, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out) {
  const Reader reader = ReaderFor(path);
  if (reader == Reader::kBmp) return LoadBmpTopLeft(path, keepWidth, keepHeight, out);
  if (reader != Reader::kJpeg && reader != Reader::kPng) return kImageUnsupported;
  // Read as it is decoded: the file is never held whole.
  FileStream file;
  uint64_t size = 0;
  const uint8_t opened = OpenImageFile(path, file, size);
  if (opened != kImageOk) return opened;
  const SImageSource source = SImageSource::Of(file, size);
  return reader == Reader::kPng ? PngTopLeft(source, keepWidth, keepHeight, out)
                                : JpegTopLeft(source, keepWidth, keepHeight, out);
}

}  // namespace

uint8_t LoadPictureTopLeft(const std::string& path, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out) {
  out = SPictureTopLeft{};
  if (keepWidth <= 0 || keepHeight <= 0) return kImageUnsupported;
  try {
    return LoadPictureFile(path, keepWidth, keepHeight, out);
  } catch (const std::bad_alloc&) {
    out.picture.reset();
    return kImageNoMemory;
  }
}

std::unique_ptr<TMTC> LoadPsdPreview(const std::string& path, SSize& documentSize) {
  if (ReaderFor(path) != Reader::kPsd) return nullptr;
  return ReadPsdPreview(path, documentSize);
}

}  // namespace tf

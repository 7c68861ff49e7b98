#include "files/ImageFiles.h"

#include <algorithm>
#include <new>
#include <optional>

#include "files/BmpCodec.h"
#include "files/ImageCodec.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "files/PsdFile.h"
#include "platform/Debug.h"
#include "platform/DenseMemory.h"
#include "platform/PageBlock.h"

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
  int64_t rowBytes = 0;
  if (!DibCheckHeader(dib.header, &rowBytes)) return nullptr;
  const int32_t width = dib.header.width;
  const int32_t height = static_cast<int32_t>(dib.Rows());
  std::unique_ptr<TMTC> image(new (std::nothrow) TMTC());
  if (!image) return nullptr;
  // An RLE picture is mostly what its data never reaches: rows of the first colour. Its block
  // is pages of its own taking lazy fills while it is converted, so those rows map shared pages
  // of the colour instead of being written (a few bytes declaring a huge picture cost next to
  // nothing); the bytes read are the same.
  const bool rle = dib.header.compression == kBiRle4 || dib.header.compression == kBiRle8;
  {
    std::optional<PageBlockScope> pages;
    if (rle) pages.emplace();
    if (!image->Resize(width, height) || !image->IsValid()) return nullptr;
  }
  const bool lazy = rle && SetPageBlockLazyFills(image->Bits(), true);
  // Every pixel of any other picture is written next.
  if (!rle) PrepareDenseMemory(image->Bits(), static_cast<size_t>(int64_t{4} * width * height));
  const bool converted = BmpConv32(dib, reinterpret_cast<uint32_t*>(image->Bits()), width, height, width);
  if (lazy) SetPageBlockLazyFills(image->Bits(), false);
  if (!converted) return nullptr;
  return image;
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

std::unique_ptr<TMTC> LoadPsdPreview(const std::string& path, SSize& documentSize) {
  if (ReaderFor(path) != Reader::kPsd) return nullptr;
  return ReadPsdPreview(path, documentSize);
}

}  // namespace tf

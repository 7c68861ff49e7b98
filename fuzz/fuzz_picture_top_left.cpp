// libFuzzer target: pictures decoded cut to their top left, as a picture opened as a document or
// pasted is read, checked against the same picture decoded whole.
//
// Five control bytes, the picture's bytes after them:
//   byte 0, bits 0-2: the reader (0 PNG, 1 JPEG, 2 and 3 BMP bytes from memory, 4 and up a file
//                     read by LoadPictureTopLeft); bit 3: BMP bytes keep their alpha; bits 4-5:
//                     the file's extension (.png, .jpg, .bmp, .JPEG)
//   bytes 1-2, 3-4:   the kept width and height, little-endian, 1 + value % 1024
// A cut that succeeds has the kept size min(declared, kept) and, when the picture is small
// enough to decode whole here, the whole decode's declared size, resolution and top left pixels;
// a cut refused for anything but memory or size means the whole decode is refused too. A whole
// file read by LoadPictureTopLeft gives LoadImageFile's pixels and resolution.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzQuiet.h"
#include "FuzzScratch.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "raster/FlatImage.h"

namespace {

using namespace tf;

#define Fail(line) tf::fuzz::FailAt(__FILE__, line)

// Pictures up to this many pixels are decoded whole to be compared.
constexpr int64_t kWholePixels = int64_t{1} << 20;
constexpr int32_t kNothingCut = INT32_MAX;

enum Kind { kPng, kJpeg, kBmpBytes, kFile };

struct SInput {
  Kind kind = kPng;
  bool keepAlpha = false;
  std::string extension;
  int32_t keepWidth = 1, keepHeight = 1;
};

const std::string& Folder() {
  static const std::string folder = fuzz::MakeScratchFolder("picture-top-left");
  return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

uint8_t Decode(const SInput& in, const std::string& path, const uint8_t* data, size_t size, int32_t keepWidth,
               int32_t keepHeight, SPictureTopLeft& out) {
  switch (in.kind) {
    case kPng: return DecodePngTopLeft(data, size, keepWidth, keepHeight, out);
    case kJpeg: return DecodeJpegTopLeft(data, size, keepWidth, keepHeight, out);
    case kBmpBytes: return DecodeBmpTopLeft(data, size, keepWidth, keepHeight, in.keepAlpha, out);
    case kFile: return LoadPictureTopLeft(path, keepWidth, keepHeight, out);
  }
  return kImageUnsupported;
}

// Every pixel of the picture read, so that a short block shows under the sanitizers.
uint32_t Touch(const TMTC& image) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint32_t* row = image.Pixel(0, y);
    for (int32_t x = 0; x < image.Width(); ++x) sum += row[x];
  }
  return sum;
}

// The cut's pixels against the whole picture's top left. A 32-bit BMP file without bit fields
// whose fourth bytes are all 0 in the kept part is read opaque when cut: there the cut may be
// opaque where the whole picture (which carries alpha elsewhere) keeps alpha 0.
bool SameTopLeft(const TMTC& cut, const TMTC& whole, bool opaqueByKeptPart) {
  if (cut.Width() > whole.Width() || cut.Height() > whole.Height()) return false;
  bool same = true, cutOpaque = true, wholeNoAlpha = true;
  for (int32_t y = 0; y < cut.Height(); ++y) {
    const uint32_t* a = cut.Pixel(0, y);
    const uint32_t* b = whole.Pixel(0, y);
    for (int32_t x = 0; x < cut.Width(); ++x) {
      if ((a[x] & 0x00FFFFFFu) != (b[x] & 0x00FFFFFFu)) return false;
      same = same && a[x] == b[x];
      cutOpaque = cutOpaque && (a[x] >> 24) == 0xFF;
      wholeNoAlpha = wholeNoAlpha && (b[x] >> 24) == 0;
    }
  }
  return same || (opaqueByKeptPart && cutOpaque && wholeNoAlpha);
}

bool SameImage(const TMTC& a, const TMTC& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && SameTopLeft(a, b, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietWarnings();
  if (size < 5) return 0;
  SInput in;
  const int reader = data[0] & 7;
  in.kind = reader == 0 ? kPng : reader == 1 ? kJpeg : reader <= 3 ? kBmpBytes : kFile;
  in.keepAlpha = (data[0] & 8) != 0;
  static const char* const kExtensions[] = {"png", "jpg", "bmp", "JPEG"};
  in.extension = kExtensions[(data[0] >> 4) & 3];
  in.keepWidth = 1 + (data[1] | data[2] << 8) % 1024;
  in.keepHeight = 1 + (data[3] | data[4] << 8) % 1024;
  const uint8_t* picture = data + 5;
  const size_t count = size - 5;
  std::string path;
  if (in.kind == kFile) {
    path = Folder() + "/picture." + in.extension;
    if (!WriteFile(path, picture, count)) Fail(__LINE__);
  }

  SPictureTopLeft cut;
  const uint8_t cutResult = Decode(in, path, picture, count, in.keepWidth, in.keepHeight, cut);
  if (cutResult == kImageOk) {
    if (!cut.picture || cut.width <= 0 || cut.height <= 0) Fail(__LINE__);
    if (cut.picture->Width() != std::min(cut.width, in.keepWidth) ||
        cut.picture->Height() != std::min(cut.height, in.keepHeight))
      Fail(__LINE__);
    volatile uint32_t sum = Touch(*cut.picture);
    (void)sum;
  } else if (cut.picture) {
    Fail(__LINE__);
  }
  // Too large or out of memory: nothing to compare. (The scratch file is whole: a short read
  // is the file's own and refuses the whole picture too.)
  if (cutResult == kImageTooLarge || cutResult == kImageNoMemory) return 0;
  // A refused cut of a picture whose size was never read: the whole must be refused too, which
  // needs a whole decode of unknown size; only a declared size within the bound is decoded.
  if (int64_t{cut.width} * cut.height > kWholePixels) return 0;

  SPictureTopLeft whole;
  const uint8_t wholeResult = Decode(in, path, picture, count, kNothingCut, kNothingCut, whole);
  const bool wasCut = cutResult == kImageOk && cut.Cut();
  if (cutResult != kImageOk) {
    // Refused cut: the whole is refused as well (the cut reads a part of what the whole reads).
    if (wholeResult == kImageOk) Fail(__LINE__);
    return 0;
  }
  if (wholeResult != kImageOk) {
    // Data past the kept part may be broken: only a cut picture may read where the whole does not.
    if (!wasCut) Fail(__LINE__);
    return 0;
  }
  if (whole.width != cut.width || whole.height != cut.height || whole.resolution != cut.resolution) Fail(__LINE__);
  if (!whole.picture || whole.picture->Width() != whole.width || whole.picture->Height() != whole.height)
    Fail(__LINE__);
  if (whole.Cut()) Fail(__LINE__);
  const bool bmpFile = in.kind == kFile && in.extension == "bmp";
  if (!SameTopLeft(*cut.picture, *whole.picture, bmpFile && wasCut)) Fail(__LINE__);

  if (in.kind == kFile) {
    // A whole picture file reads as LoadImageFile reads it.
    int32_t resolution = -1;
    std::unique_ptr<TMTC> image = LoadImageFile(path, &resolution);
    if (!image || !SameImage(*image, *whole.picture) || resolution != whole.resolution) Fail(__LINE__);
  }
  return 0;
}

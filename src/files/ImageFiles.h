// Image files read into the program's 32-bit image, by the path's extension.
#pragma once
// The thin layer over the codecs: the reader picked by extension (case-insensitive): .bmp, the
// six JPEG extensions, .png and .psd; the DIB made 32-bit by BmpConv32; the resolution taken
// from the DIB's header. Every failure answers null without a message (the caller reports it).
#include <cstdint>
#include <memory>
#include <string>

#include "raster/BmpConv32.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

// A new 32-bit image (B, G, R, A, top row first) of the file; null for another extension or on
// any failure. resolution (may be null) receives the dots per inch of the DIB's header (0 for
// header sizes other than 40, 108 and 124).
std::unique_ptr<TMTC> LoadImageFile(const std::string& path, int32_t* resolution = nullptr);
// The library's preview picture of a PSD file and the document's size; null for another
// extension or on failure.
std::unique_ptr<TMTC> LoadPsdPreview(const std::string& path, SSize& documentSize);
// A new image of the DIB's width and rows converted by BmpConv32; null when it cannot be made
// or the conversion fails.
std::unique_ptr<TMTC> DibToImage32(const SDib& dib);
// The same into image (sized here): 0, kImageNoMemory when it cannot be made, kImageCorrupt when
// the DIB does not convert.
uint8_t DibIntoImage32(const SDib& dib, TMTC& image);
// Alpha 255 in every pixel when every pixel's alpha is 0 (a 32-bit picture that carries none).
void OpaqueWhenNoAlpha(TMTC& image);

// ---- pictures opened as documents ----
// A picture that becomes a document is decoded cut to the top left the document keeps: rows
// below it are not decoded, columns right of it not converted, so memory goes with the kept part.
// What such a picture may declare (checked from its header before anything of it is made): each
// side at most 1,000,000 (a row of that width is made whole while it is decoded); its pixels are
// not limited otherwise, since only the kept part is made. Beyond that it is refused as too large,
// the size and the limit said (limitPixels: the sides' limit squared). A picture of several scans
// (progressive JPEG) holds coefficients of the whole picture while it decodes: those are bounded
// by kPictureCoefficientBudget, and a picture past it is refused as too large with the most
// pixels a picture of its kind may have. The readers of layers, masks and files inside documents
// keep kMaxBmpPixels.
inline constexpr SDibBounds kPictureSourceBounds{1000000, int64_t{1000000} * 1000000};
inline constexpr int64_t kPictureCoefficientBudget = int64_t{1} << 30;

struct SPictureTopLeft {
  std::unique_ptr<TMTC> picture;  // the kept top left (null unless the read succeeded)
  int32_t width = 0;              // the whole picture's size as declared (0 when not read that far)
  int32_t height = 0;
  int32_t resolution = 0;         // dots per inch, as LoadImageFile gives it
  int64_t limitPixels = 0;        // refused as too large: the most pixels a picture of its kind may have
  // Refused as too large: the declared size in full (width and height stop at 2,147,483,647; a
  // BMP's height may be 2,147,483,648).
  int64_t declaredWidth = 0;
  int64_t declaredHeight = 0;
  // The picture is larger than what was kept.
  bool Cut() const {
    return picture != nullptr && (picture->Width() < width || picture->Height() < height);
  }
};

// The picture file (.bmp, the JPEG extensions, .png) cut to its top left min(width, keepWidth) x
// min(height, keepHeight). 0 with out.picture, or an ImageResult: kImageTooLarge with the
// declared size in out (and out.limitPixels) when it is beyond kPictureSourceBounds or the
// coefficient budget; kImageUnsupported for another extension. A picture within the keep gives
// LoadImageFile's bytes and resolution (of a 32-bit BMP without bit fields cut, whether its fourth
// bytes are alpha is judged by the kept part). The file is read as it is decoded, never whole: BMP
// rows only as far as they are kept (an RLE BMP's compressed rows are read whole), PNG and JPEG data
// in pieces as the decoder asks, decoded only as far as it is kept. kImageNoMemory when an
// allocation failed, kImageShortRead when reading the file did, kImageCorrupt for damaged data.
uint8_t LoadPictureTopLeft(const std::string& path, int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& out);
// A BMP file's bytes (from "BM") or a packed DIB's, cut the same way, as the clipboard reads them:
// every pixel opaque unless keepAlpha and the data is 32-bit. The whole picture gives the bytes
// the clipboard's reader gives.
uint8_t DecodeBmpTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight, bool keepAlpha,
                         SPictureTopLeft& out);
// PNG or JPEG bytes, cut the same way.
uint8_t DecodePngTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight,
                         SPictureTopLeft& out);
uint8_t DecodeJpegTopLeft(const uint8_t* bytes, size_t count, int32_t keepWidth, int32_t keepHeight,
                          SPictureTopLeft& out);

// The extension of a path in lower case without its dot ("" when it has none).
std::string LowerExtension(const std::string& path);

}  // namespace tf

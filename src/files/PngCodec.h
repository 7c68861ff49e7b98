// PNG files through libpng: reading into a DIB, writing a DIB, both also in memory.
#pragma once
// Decoding gives a 32-bit top-down DIB (B, G, R, A, straight alpha): palettes (with their tRNS
// alpha), grey, grey with alpha, RGB, RGBA, 1 to 16 bits (16 cut to 8), Adam7. gAMA and iCCP are
// ignored; pHYs in metres becomes the header's pixels per metre. Any error the library raises
// answers kImageCorrupt (an allocation that failed kImageNoMemory, a failed read of the file
// kImageShortRead): our error handler jumps back instead of ending the process. The library's
// memory comes from operator new.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/ImageCodec.h"
#include "raster/BmpConv32.h"

namespace tf {

// Decodes PNG bytes into dib (32-bit, top-down). 0 or an ImageResult.
uint8_t PngDecode(const uint8_t* data, size_t size, SDib& dib);
// A picture opened as a document: only its top left min(width, keepWidth) x min(height,
// keepHeight) is decoded into dib (32-bit, top-down), its rows read one at a time through a row of
// the whole width; the rows below are not read (unless Adam7's later passes need the data behind
// them). The declared size comes back in width and height once the header is read; a size beyond
// bounds answers kImageTooLarge before anything of the picture is made. A picture within the keep
// gives PngDecode's bytes.
uint8_t PngDecodeTopLeft(const uint8_t* data, size_t size, int32_t keepWidth, int32_t keepHeight,
                         const SDibBounds& bounds, SDib& dib, int32_t& width, int32_t& height);
// The same from bytes in memory or read from a stream as the decoder goes.
uint8_t PngDecodeTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight, const SDibBounds& bounds,
                         SDib& dib, int32_t& width, int32_t& height);
// pngGetImage: the file at path into dib.
uint8_t pngGetImage(const std::string& path, SDib& dib);
// The picture's size from its header, after the checks that come before any pixel (the image data
// can fill the rows); false otherwise or beyond the picture limit. Nothing is decoded.
bool PngImageSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Encodes a 24-bit DIB as RGB, a 32-bit one as RGBA (either row order), with pHYs from its
// pixels per metre. level -1: libpng's default compression, else 0..9. True with out filled.
bool PngEncodeDib(const SDib& dib, int32_t level, std::vector<uint8_t>& out);
// pngSaveImage: PngEncodeDib written over path through AtomicFileWriter. 0 or an ImageResult.
uint8_t pngSaveImage(const std::string& path, const SDib& dib, int32_t level);

}  // namespace tf

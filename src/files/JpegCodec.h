// JPEG files through libjpeg-turbo: reading into a DIB, writing a DIB, encoding into memory.
#pragma once
// Decoding gives a 32-bit top-down DIB (B, G, R, 255): grey, YCbCr, RGB, CMYK and YCCK (Adobe's
// inverted values) all arrive as colour. The JFIF density becomes the header's pixels per metre
// (dots per inch through DpiToPelsPerMeter, dots per centimetre times 100). A Huffman-coded file
// cut short keeps the picture libjpeg made of it (the missing rows grey) and reads as success; one
// of several scans and more than 64 MB of coefficients whose first scan's data meets a marker in
// the file before half its rows (a genuine first scan spends a bit on every block) answers
// kImageCorrupt there. An arithmetic-coded file whose data runs out before half its rows were read
// (in its first scan) answers kImageCorrupt as soon as it does; one that runs out later keeps the
// rows up to there and the rest cleared (zero). In a progressive arithmetic-coded picture of more
// than 64 MB of coefficients whose first scan's data ends at a marker before half its rows, the DC
// values the decoder makes of the zeros after it are judged as they come: a genuine picture's flat
// part gives the zero differences its encoder dropped, while a small picture's data under a frame
// declaring a large one gives values no picture has, or a warning of the library (a bad code, a
// missing restart marker), and answers kImageCorrupt there, before the rest of the coefficients is
// made up. A file whose headers are damaged, or any error the library raises, answers
// kImageCorrupt; an allocation the library could not make kImageNoMemory; a read of the file that
// failed kImageShortRead. Nothing ends the process: the library's errors come back through our own
// error manager.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/ImageCodec.h"
#include "raster/BmpConv32.h"

namespace tf {

// The five values of the JPEG options record, as the options dialog fills them.
struct SJpegOptions {
  int32_t progressive = 0;  // -1 progressive, 0 baseline
  int32_t greyscale = 0;    // -1 one grey component, 0 colour
  int32_t smoothingOn = 0;  // -1 when smoothing is above 0
  int32_t quality = 75;     // 0..100
  int32_t smoothing = 0;    // 0..100
};
static_assert(sizeof(SJpegOptions) == 20);

// Pixel layouts the encoder takes.
enum class JpegInput : int32_t { kRgb24, kBgr24, kBgrx32 };

// Decodes JPEG bytes into dib (32-bit, top-down). 0 or an ImageResult.
uint8_t JpegDecode(const uint8_t* data, size_t size, SDib& dib);
// Decodes scaled by 1/scaleDenominator (1, 2, 4 or 8), for previews; the size the full picture
// has comes back in fullWidth and fullHeight when given.
uint8_t JpegDecodeScaled(const uint8_t* data, size_t size, int32_t scaleDenominator, SDib& dib,
                         int32_t* fullWidth = nullptr, int32_t* fullHeight = nullptr);
// Whether the scans' data can hold every block of a picture: a Huffman-coded picture of blocks
// 8 x 8 blocks (all components) needs at least one bit for each. A decode counts the data of its
// scans up to the end marker (not the segments between them, nor what follows the end) and
// refuses a picture whose data cannot hold it (a few bytes declaring a large picture) instead of
// making up the rest.
bool JpegDataCanHoldPicture(bool arithmetic, uint64_t blocks, uint64_t entropyBytes);
// Arithmetic coding has no such floor (a flat picture codes to a few bytes): its data is judged
// by where it runs out instead. True when it ran out with fewer than half of the picture's rows
// (iMCU rows of the first scan) read: the stream is refused as damaged.
bool JpegRanOutTooEarly(uint64_t rowsRead, uint64_t rows);
// A picture opened as a document: only its top left min(width, keepWidth) x min(height,
// keepHeight) is decoded into dib (32-bit, top-down); the decoder works only the kept columns
// and stops after the kept rows. The declared size comes back in width and height once the
// headers are read. Refused with kImageTooLarge before anything of the picture is made: a size
// beyond bounds, or a picture of several scans (progressive) whose coefficients, which it holds
// for the whole picture while it decodes, need more than coefficientBudget bytes; limitPixels
// (may be null) then receives the most pixels a picture of its kind may have. A picture within
// the keep gives JpegDecode's bytes.
uint8_t JpegDecodeTopLeft(const uint8_t* data, size_t size, int32_t keepWidth, int32_t keepHeight,
                          const SDibBounds& bounds, int64_t coefficientBudget, SDib& dib, int32_t& width,
                          int32_t& height, int64_t* limitPixels);
// The same from bytes in memory or read from a stream as the decoder goes.
uint8_t JpegDecodeTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight,
                          const SDibBounds& bounds, int64_t coefficientBudget, SDib& dib, int32_t& width,
                          int32_t& height, int64_t* limitPixels);
// jpegGetImage: the file at path into dib.
uint8_t jpegGetImage(const std::string& path, SDib& dib);
// The picture's size from its headers alone (nothing is decoded); false when they do not read or
// the size is beyond the picture limit.
bool JpegImageSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Encodes height rows of width pixels (the first at firstRow, the next rowStep bytes on, which
// may be negative for bottom-up data) into JFIF bytes. dpi > 0 is written as the density in
// dots per inch. True with out filled; false on any failure (out empty).
bool JpegEncodeRows(const uint8_t* firstRow, int64_t rowStep, int32_t width, int32_t height, JpegInput layout,
                    const SJpegOptions& options, int32_t dpi, std::vector<uint8_t>& out);
// Encodes a 24-bit picture (R, G, B bytes per pixel, rows top first, rowStep bytes apart) as a
// baseline colour JFIF of the quality: the thumbnail other formats embed.
bool JpegEncodeRgb24(const uint8_t* rgb, int64_t rowStep, int32_t width, int32_t height, int32_t quality,
                     std::vector<uint8_t>& out);
// Encodes a 24- or 32-bit DIB (either row order) with the options; its pixels per metre become
// the density so that reading the file back gives the same dots per inch.
bool JpegEncodeDib(const SDib& dib, const SJpegOptions& options, std::vector<uint8_t>& out);
// jpegSaveImage: JpegEncodeDib written over path through AtomicFileWriter. 0 or an ImageResult.
uint8_t jpegSaveImage(const std::string& path, const SDib& dib, const SJpegOptions& options);

}  // namespace tf

// libFuzzer target: PNG, JPEG and BMP bytes through the codecs (full and scaled JPEG decodes) and
// the DIB converter, as LoadImageFile reads a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzQuiet.h"
#include "files/ImageFiles.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "raster/BmpConv32.h"

namespace {

// Reads the converted picture where a wrong size or row table shows. A picture of up to a
// megapixel, whose block lies between the sanitizer's guard zones, is read at every pixel. A
// larger one (a few bytes of RLE declare tens of megapixels) is read at the first and last pixel
// of its first and last rows and of rows spread evenly between: every pixel, or every row's
// ends, would cost the harness seconds of page faults, far more than the reader under test, and
// check nothing more (such blocks are pages of their own, without guard zones inside).
void Touch(const tf::SDib& dib) {
  std::unique_ptr<tf::TMTC> image = tf::DibToImage32(dib);
  if (!image) return;
  const int32_t width = image->Width(), height = image->Height();
  uint32_t sum = 0;
  if (int64_t{width} * height <= (int64_t{1} << 20)) {
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* row = image->Pixel(0, y);
      for (int32_t x = 0; x < width; ++x) sum += row[x];
    }
  } else {
    const int32_t step = std::max(1, height / 64);
    for (int32_t y = 0; y < height; y = y < height - 1 ? std::min(y + step, height - 1) : height)
      sum += *image->Pixel(0, y) + *image->Pixel(width - 1, y);
  }
  volatile uint32_t keep = sum;
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tf::fuzz::QuietWarnings();
  using namespace tf;
  SDib dib;
  if (PngDecode(data, size, dib) == 0) Touch(dib);
  SDib jpeg;
  if (JpegDecode(data, size, jpeg) == 0) Touch(jpeg);
  SDib small;
  if (JpegDecodeScaled(data, size, 8, small) == 0) Touch(small);
  SDib bmp;
  if (ParseBmpFile(data, size, bmp)) Touch(bmp);
  return 0;
}

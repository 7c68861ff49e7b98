// Pictures opened as documents, read cut to the canvas limit (Release): a 12,032 x 9,024 photo
// (108.6 million pixels, cut to 10,000 x 9,024), a 12,000 x 12,000 scan (cut to 10,000 x
// 10,000) and a 20,000 x 10,000 panorama (cut to 10,000 x 10,000) beside a 10,000 x 10,000
// picture of each kind read whole, which is their peer: memory should go with the kept part, not
// the whole picture (nor the file: the decode alone stays within the kept picture plus 64 MB). Each
// read runs in a child process of its own, so one read's pages never count for the next; the child
// reports its peak resident bytes above what it held before the read (VmHWM after the peak was
// started over), the settled resident bytes with the picture held, and the seconds. The kept
// picture's own bytes (w * h * 4) are printed beside them.
//
// Beside them, a scanner's colour page of each size, handed over in 64 KB pieces as the scanning
// session reads them, into the assembler that keeps the same top left.
//
// The pictures: stripes of two colours (PNG 1-bit palette, JPEG 4:2:0 baseline and progressive,
// BMP 24-bit bottom-up with some texture), written once into a temporary folder; the BMP files are their full size
// (300 to 600 MB), the compressed ones small.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildMeasure.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/Scanner.h"
#include "raster/DibImage.h"
#include "../tests/files/StripedPictures.h"

using namespace tf;
using namespace tf::bench;

namespace {

// LoadPictureTopLeft with the canvas limit.
ChildWork FileRead(const std::string& path) {
  return [path](int32_t& width, int32_t& height, std::shared_ptr<void>& held) {
    SPictureTopLeft read;
    const uint8_t result = LoadPictureTopLeft(path, 10000, 10000, read);
    if (!read.picture) return false;
    width = read.picture->Width();
    height = read.picture->Height();
    held = std::shared_ptr<void>(std::move(read.picture));
    return result == kImageOk;
  };
}

// A scanner's colour page of 8 bits a sample as the scanning session hands it over, in pieces of
// 64 KB, into the assembler that keeps the canvas limit's top left.
ChildWork ScanRead(int32_t pageWidth, int32_t pageHeight) {
  return [pageWidth, pageHeight](int32_t& width, int32_t& height, std::shared_ptr<void>& held) {
    CScanAssembler assembler;
    const int64_t stride = int64_t{pageWidth} * 3;
    if (!assembler.BeginFrame({ScanFrameFormat::kRgb, 8, pageWidth, static_cast<int32_t>(stride), pageHeight}))
      return false;
    // One piece of texture handed over again and again, so that the seconds are the assembler's.
    std::vector<uint8_t> piece(64 * 1024);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<uint8_t>(i * 7 % 251);
    const int64_t total = stride * pageHeight;
    for (int64_t at = 0; at < total;) {
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(piece.size()), total - at);
      if (!assembler.Append(piece.data(), static_cast<size_t>(n))) return false;
      at += n;
    }
    if (!assembler.EndFrame()) return false;
    std::unique_ptr<TTC> picture = assembler.TakePicture();
    if (!picture) return false;
    width = picture->Width();
    height = picture->Height();
    held = std::shared_ptr<void>(std::move(picture));
    return true;
  };
}

// A 24-bit BMP of the stripes, bottom-up, written a row at a time.
void WriteStripedBmp24(const std::string& path, int32_t width, int32_t height, int32_t stripeWidth,
                       int32_t stripeHeight) {
  std::vector<uint8_t> kinds[2];
  for (int k = 0; k < 2; ++k) {
    kinds[k].assign(size_t{3} * width, 0);
    for (int64_t x = 0; x < width; ++x) {
      const bool red = tf::test::IsStripeRed(x, k == 0 ? 0 : stripeHeight, stripeWidth, stripeHeight);
      // A little texture, so that nothing about the rows is uniform.
      kinds[k][3 * x] = static_cast<uint8_t>(red ? x % 7 : 255);
      kinds[k][3 * x + 1] = static_cast<uint8_t>(x % 13);
      kinds[k][3 * x + 2] = static_cast<uint8_t>(red ? 255 : x % 5);
    }
  }
  WriteBmp24(path, width, height, [&](int64_t y, uint8_t* bgr) {
    const std::vector<uint8_t>& row = kinds[y < stripeHeight ? 0 : 1];
    std::copy(row.begin(), row.end(), bgr);
  });
}

}  // namespace

int main() {
  char pattern[] = "/tmp/bench-large-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  struct Picture {
    std::string name;
    int32_t width, height;
  };
  const Picture sizes[] = {{"10000x10000", 10000, 10000},
                           {"12032x9024", 12032, 9024},
                           {"12000x12000", 12000, 12000},
                           {"20000x10000", 20000, 10000}};
  std::printf("writing the pictures into %s ...\n", dir.c_str());
  // Each read with the size of its source: the file, or the page as the scanner sends it.
  struct Source {
    std::string name;
    ChildWork read;
    double sourceMB;
  };
  std::vector<Source> reads;
  auto fileMB = [](const std::string& path) {
    std::error_code error;
    return MB(static_cast<int64_t>(std::filesystem::file_size(path, error)));
  };
  for (const Picture& p : sizes) {
    const std::string png = dir + "/" + p.name + ".png";
    const std::string jpg = dir + "/" + p.name + ".jpg";
    const std::string progressive = dir + "/" + p.name + "-progressive.jpg";
    const std::string bmp = dir + "/" + p.name + ".bmp";
    tf::test::WriteBytes(png, tf::test::StripedPngBytes(p.width, p.height, 10000, 10000));
    tf::test::WriteBytes(jpg, tf::test::StripedJpegBytes(p.width, p.height, 10000, 10000));
    tf::test::WriteBytes(progressive, tf::test::StripedJpegBytes(p.width, p.height, 10000, 10000, true));
    WriteStripedBmp24(bmp, p.width, p.height, 10000, 10000);
    reads.push_back({"PNG " + p.name, FileRead(png), fileMB(png)});
    reads.push_back({"JPEG " + p.name, FileRead(jpg), fileMB(jpg)});
    reads.push_back({"JPEG progressive " + p.name, FileRead(progressive), fileMB(progressive)});
    reads.push_back({"BMP 24-bit " + p.name, FileRead(bmp), fileMB(bmp)});
    reads.push_back({"scan, colour 8 bits " + p.name, ScanRead(p.width, p.height), MB(int64_t{3} * p.width * p.height)});
  }
  std::printf("\n%-34s %12s %10s %10s %10s %9s %8s\n", "picture (read cut to 10000 x 10000)", "kept", "kept MB",
              "peak MB", "held MB", "source MB", "seconds");
  for (const auto& [name, read, sourceMB] : reads) {
    const SChildFigure f = MeasureInChild(read);
    char kept[32];
    std::snprintf(kept, sizeof kept, "%dx%d", f.width, f.height);
    std::printf("%-34s %12s %10.1f %10.1f %10.1f %9.1f %8.3f%s\n", name.c_str(), kept, f.keptMB, f.peakMB, f.settledMB,
                sourceMB, f.seconds, f.ok ? "" : "  (failed)");
  }
  std::filesystem::remove_all(dir);
  return 0;
}

// What opening a picture costs in memory: a few bytes declaring a large picture are refused before
// they cost it, a failed allocation is told from a damaged file, and the file is read as it is
// decoded rather than held whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/PngCodec.h"
#include "files/StripedPictures.h"
#include "support/CountingNew.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using namespace tf::test;

// A noisy colour picture (4:2:0) coded by libjpeg with arithmetic coding, in several scans.
std::vector<uint8_t> ProgressiveArithmeticJpeg(int32_t width, int32_t height) {
  std::vector<uint8_t> rgb(size_t{3} * width * height);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return JpegOfRows(
      width, height, 3,
      [](jpeg_compress_struct& info) {
        info.arith_code = TRUE;
        jpeg_simple_progression(&info);
      },
      [&](int64_t y) { return rgb.data() + size_t(y) * width * 3; });
}

// The frame header (SOF10) made to declare another size.
std::vector<uint8_t> Declaring(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xCA) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  ADD_FAILURE() << "no progressive arithmetic frame";
  return jpeg;
}

// A progressive arithmetic-coded picture of 100 x 70 under a frame declaring 14000 x 14000 (or
// 20000 x 10000): its scans' data ends at the next scan's marker in their first rows, and the
// decoder went on with zeros through every scan, filling the coefficients of the whole picture
// (about 600 MB) before the first row came out, to open a picture of made-up pixels. It is
// refused as damaged in the first scan, having touched a few of those rows.
TEST(PictureMemoryTest, RegressionAPatchedProgressiveArithmeticFrameIsRefusedBeforeItCostsThePicture) {
  const std::vector<uint8_t> small = ProgressiveArithmeticJpeg(100, 70);
  SPictureTopLeft genuine;
  ASSERT_EQ(DecodeJpegTopLeft(small.data(), small.size(), 10000, 10000, genuine), kImageOk);
  const struct {
    uint16_t width, height;
  } sizes[] = {{14000, 14000}, {20000, 10000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::vector<uint8_t> patched = Declaring(small, size.width, size.height);
    ASSERT_LT(patched.size(), 8192u);
    const bool peakKnown = ResetPeakResident();
    const int64_t before = PeakResidentBytes();
    SPictureTopLeft read;
    EXPECT_EQ(DecodeJpegTopLeft(patched.data(), patched.size(), 10000, 10000, read), kImageCorrupt);
    EXPECT_EQ(read.picture, nullptr);
    EXPECT_EQ(read.width, size.width);
    if (peakKnown && before > 0) {
      EXPECT_LT(PeakResidentBytes() - before, int64_t{64} << 20);
    }
  }
}

class PictureMemoryFiles : public TempFolderTest {
 protected:
  PictureMemoryFiles() : TempFolderTest("tf-picture-memory") {}
};

// Every allocation of a picture's decode made to fail in turn, ours and the PNG library's: the
// open answers out of memory (or succeeds, where the failure is one the decoder can do without),
// never a damaged file, and holds no picture.
TEST_F(PictureMemoryFiles, AFailedAllocationIsOutOfMemoryNotADamagedFile) {
  WriteBytes(PathOf("p.png"), StripedPngBytes(300, 200, 40, 30));
  WriteBytes(PathOf("b.jpg"), StripedJpegBytes(300, 200, 40, 30));
  WriteBytes(PathOf("p.jpg"), StripedJpegBytes(300, 200, 40, 30, true));
  WriteStripedBmp(PathOf("s.bmp"), 300, 200, 40, 30);
  for (const char* name : {"p.png", "b.jpg", "p.jpg", "s.bmp"}) {
    for (const int32_t keep : {10000, 50}) {
      SCOPED_TRACE(std::string(name) + " kept at " + std::to_string(keep));
      const std::string path = PathOf(name);
      int failures = 0;
      for (int64_t after = 0;; ++after) {
        SPictureTopLeft read;
        uint8_t result;
        bool failed;
        {
          ScopedNewFailure failure(after);
          result = LoadPictureTopLeft(path, keep, keep, read);
          failed = NewFailureHappened();
        }
        if (!failed) {
          EXPECT_EQ(result, kImageOk);
          break;
        }
        EXPECT_TRUE(result == kImageOk || result == kImageNoMemory) << "allocation " << after << ": " << int{result};
        if (result != kImageOk) {
          EXPECT_EQ(read.picture, nullptr);
          ++failures;
        }
        ASSERT_LT(after, 1000);
      }
      EXPECT_GT(failures, 0);
    }
  }
}

// The JPEG library held to less memory than a progressive picture's coefficients need (JPEGMEM,
// in thousands of bytes, limits it): out of memory, not a damaged file.
TEST(PictureMemoryTest, TheJpegLibraryShortOfMemoryIsOutOfMemory) {
  const std::string progressive = StripedJpegBytes(600, 400, 40, 30, true);
  const auto* bytes = reinterpret_cast<const uint8_t*>(progressive.data());
  SPictureTopLeft read;
  ASSERT_EQ(DecodeJpegTopLeft(bytes, progressive.size(), 10000, 10000, read), kImageOk);
  const char* old = std::getenv("JPEGMEM");
  const std::string kept = old != nullptr ? old : "";
  ASSERT_EQ(::setenv("JPEGMEM", "10", 1), 0);
  const uint8_t whole = DecodeJpegTopLeft(bytes, progressive.size(), 10000, 10000, read);
  const uint8_t cut = DecodeJpegTopLeft(bytes, progressive.size(), 50, 50, read);
  if (old != nullptr) ::setenv("JPEGMEM", kept.c_str(), 1);
  else ::unsetenv("JPEGMEM");
  EXPECT_EQ(whole, kImageNoMemory);
  EXPECT_EQ(cut, kImageNoMemory);
  EXPECT_EQ(read.picture, nullptr);
}

// PNG and JPEG files are read in pieces as they are decoded: no allocation comes near the file's
// size (the file used to be read whole first), for a picture cut and one read whole.
TEST_F(PictureMemoryFiles, RegressionCompressedFilesAreNotReadWhole) {
  // Noise compresses badly: files of a few megabytes.
  const int32_t width = 1200, height = 900;
  std::vector<uint8_t> rgb(size_t{3} * width * height);
  uint32_t state = 2463534242u;
  for (uint8_t& v : rgb) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    v = static_cast<uint8_t>(state >> 24);
  }
  const std::vector<uint8_t> jpeg = JpegOfRows(
      width, height, 3, [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 100, TRUE); },
      [&](int64_t y) { return rgb.data() + size_t(y) * width * 3; });
  WriteBytes(PathOf("noise.jpg"), std::string(jpeg.begin(), jpeg.end()));
  SDib dib;
  ASSERT_TRUE(dib.Make(width, -height, 24, 0));
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dib.Writable() + y * DibRowLength(width, 24), &rgb[size_t(y) * width * 3], size_t{3} * width);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PngEncodeDib(dib, 1, png));
  WriteBytes(PathOf("noise.png"), std::string(png.begin(), png.end()));
  const struct {
    const char* name;
    size_t bytes;
  } files[] = {{"noise.jpg", jpeg.size()}, {"noise.png", png.size()}};
  for (const auto& file : files) {
    ASSERT_GT(file.bytes, size_t{1} << 20);
    for (const int32_t keep : {10000, 16}) {
      SCOPED_TRACE(std::string(file.name) + " kept at " + std::to_string(keep));
      SPictureTopLeft read;
      ResetNewStats();
      ASSERT_EQ(LoadPictureTopLeft(PathOf(file.name), keep, keep, read), kImageOk);
      EXPECT_LT(CurrentNewStats().largest, file.bytes / 4);
    }
  }
}

}  // namespace
}  // namespace tf

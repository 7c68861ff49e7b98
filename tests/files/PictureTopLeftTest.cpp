// Pictures opened as documents, read cut to their top left: the cut is the whole picture's top
// left for every reader and kind, a picture within the keep reads as the readers read it, and a
// declared size beyond the bound is refused from the header with that size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/StripedPictures.h"
#include "raster/BmpConv32.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using namespace tf::test;

std::string Fixture(const std::string& name) { return std::string(TF_TEST_DATA_DIR) + "/images/" + name; }

std::vector<std::string> PictureFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TF_TEST_DATA_DIR) + "/images")) {
    const std::string ext = LowerExtension(entry.path().string());
    if (ext == "bmp" || ext == "png" || ext == "jpg") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every fixture (each depth, palette, RLE, bit fields, top-down rows, Adam7, 16 bits, CMYK,
// progressive and truncated JPEG) cut to several keeps: the whole picture's top left, pixel for
// pixel; a keep the picture fits in gives the reader's own bytes and resolution, nothing cut.
TEST(PictureTopLeftTest, EveryReaderCutsToTheWholePicturesTopLeft) {
  const std::vector<std::string> names = PictureFixtures();
  ASSERT_GT(names.size(), 30u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int32_t resolution = -1;
    std::unique_ptr<TMTC> whole = LoadImageFile(Fixture(name), &resolution);
    ASSERT_NE(whole, nullptr);
    const int32_t w = whole->Width(), h = whole->Height();
    const struct {
      int32_t keepWidth, keepHeight;
    } keeps[] = {{10000, 10000}, {w, h}, {w - 1, h}, {w, h - 1}, {w / 2 + 1, h / 3 + 1}, {3, 2}, {1, 1}};
    for (const auto& keep : keeps) {
      if (keep.keepWidth <= 0 || keep.keepHeight <= 0) continue;
      SCOPED_TRACE(std::to_string(keep.keepWidth) + " x " + std::to_string(keep.keepHeight));
      SPictureTopLeft read;
      ASSERT_EQ(LoadPictureTopLeft(Fixture(name), keep.keepWidth, keep.keepHeight, read), kImageOk);
      ASSERT_NE(read.picture, nullptr);
      EXPECT_EQ(read.width, w);
      EXPECT_EQ(read.height, h);
      EXPECT_EQ(read.resolution, resolution);
      const int32_t kw = std::min(w, keep.keepWidth), kh = std::min(h, keep.keepHeight);
      ASSERT_EQ(read.picture->Width(), kw);
      ASSERT_EQ(read.picture->Height(), kh);
      EXPECT_EQ(read.Cut(), kw < w || kh < h);
      TMTC expected(kw, kh);
      for (int32_t y = 0; y < kh; ++y)
        for (int32_t x = 0; x < kw; ++x) *expected.Pixel(x, y) = *whole->Pixel(x, y);
      // A 32-bit BMP without bit fields carries alpha when what is kept of it has some.
      if (name == "rgbx32.bmp") OpaqueWhenNoAlpha(expected);
      int32_t wrong = 0;
      for (int32_t y = 0; y < kh; ++y)
        for (int32_t x = 0; x < kw; ++x) wrong += *read.picture->Pixel(x, y) != *expected.Pixel(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The readers' kept part through the bytes the clipboard holds: BMP files and packed DIBs (the
// alpha rule of the clipboard), PNG and JPEG.
TEST(PictureTopLeftTest, BytesInMemoryCutAsFilesDo) {
  for (const char* name : {"rgb24.bmp", "rle8.bmp", "v5_32.bmp", "rgba8_adam7.png", "progressive.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(name);
    std::ifstream in(Fixture(name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::string ext = LowerExtension(name);
    auto decode = [&](int32_t kw, int32_t kh, SPictureTopLeft& out) {
      if (ext == "bmp") return DecodeBmpTopLeft(data, bytes.size(), kw, kh, true, out);
      if (ext == "png") return DecodePngTopLeft(data, bytes.size(), kw, kh, out);
      return DecodeJpegTopLeft(data, bytes.size(), kw, kh, out);
    };
    SPictureTopLeft whole, cut;
    ASSERT_EQ(decode(10000, 10000, whole), kImageOk);
    ASSERT_FALSE(whole.Cut());
    std::unique_ptr<TMTC> file = LoadImageFile(Fixture(name));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::memcmp(whole.picture->Bits(), file->Bits(), size_t{4} * file->Width() * file->Height()), 0);
    const int32_t kw = whole.width / 2 + 1, kh = whole.height / 2 + 1;
    ASSERT_EQ(decode(kw, kh, cut), kImageOk);
    ASSERT_TRUE(cut.Cut());
    int32_t wrong = 0;
    for (int32_t y = 0; y < kh; ++y)
      for (int32_t x = 0; x < kw; ++x) wrong += *cut.picture->Pixel(x, y) != *whole.picture->Pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

class PictureTopLeftFiles : public TempFolderTest {
 protected:
  PictureTopLeftFiles() : TempFolderTest("tf-topleft") {}
};

// Pictures much larger than what is kept: only the red top left comes in, of each kind; the
// BMP's rows come from the file as far as they are kept (bottom-up rows: the last ones).
TEST_F(PictureTopLeftFiles, OnlyTheKeptPartComesIn) {
  const int32_t width = 1000, height = 700, keepWidth = 96, keepHeight = 64;
  WriteBytes(PathOf("p.png"), StripedPngBytes(width, height, keepWidth, keepHeight));
  WriteBytes(PathOf("b.jpg"), StripedJpegBytes(width, height, keepWidth, keepHeight));
  WriteBytes(PathOf("p.jpg"), StripedJpegBytes(width, height, keepWidth, keepHeight, true));
  WriteStripedBmp(PathOf("s.bmp"), width, height, keepWidth, keepHeight);
  for (const char* name : {"p.png", "b.jpg", "p.jpg", "s.bmp"}) {
    SCOPED_TRACE(name);
    SPictureTopLeft read;
    ASSERT_EQ(LoadPictureTopLeft(PathOf(name), keepWidth, keepHeight, read), kImageOk);
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    ASSERT_EQ(read.picture->Width(), keepWidth);
    ASSERT_EQ(read.picture->Height(), keepHeight);
    // The whole picture's top left, pixel for pixel (JPEG's chroma tints the stripe's last rows
    // and columns a little blue in both); red away from the stripe's edge.
    std::unique_ptr<TMTC> whole = LoadImageFile(PathOf(name));
    ASSERT_NE(whole, nullptr);
    int32_t wrong = 0, notRed = 0;
    for (int32_t y = 0; y < keepHeight; ++y)
      for (int32_t x = 0; x < keepWidth; ++x) {
        const uint32_t p = *read.picture->Pixel(x, y);
        wrong += p != *whole->Pixel(x, y);
        if (x < keepWidth - 2 && y < keepHeight - 2)
          notRed += ((p >> 16) & 0xFF) < 200 || (p & 0xFF) > 60 || (p >> 24) != 0xFF;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(notRed, 0);
  }
}

// JPEG's SOF marker with the size patched.
std::string WithJpegSize(std::string bytes, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 9 < bytes.size(); ++i) {
    const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    if (a == 0xFF && (b == 0xC0 || b == 0xC2)) {
      bytes[i + 5] = static_cast<char>(height >> 8);
      bytes[i + 6] = static_cast<char>(height);
      bytes[i + 7] = static_cast<char>(width >> 8);
      bytes[i + 8] = static_cast<char>(width);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame marker";
  return bytes;
}

// A BMP of only its headers declaring the size.
std::string BmpHeaderOnly(int32_t width, int32_t height, bool core) {
  std::string out = "BM";
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  le(0, 4), le(0, 4), le(core ? 26 : 54, 4);
  if (core) {
    le(12, 4), le(static_cast<uint32_t>(width), 2), le(static_cast<uint32_t>(height), 2), le(1, 2), le(24, 2);
  } else {
    le(40, 4), le(static_cast<uint32_t>(width), 4), le(static_cast<uint32_t>(height), 4), le(1, 2), le(24, 2);
    le(0, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
  }
  return out;
}

// Sizes past the bound (a side above 1,000,000) are refused from the header, before anything of the
// picture is made, with the declared size and the limit; a multi-scan JPEG also by the
// coefficients it would hold for the whole picture. Sizes within it that the data cannot fill
// stay damaged files, however many pixels they declare.
TEST_F(PictureTopLeftFiles, DeclaredSizesBeyondTheBoundAreRefusedWithTheirSize) {
  const std::string tiny = StripedJpegBytes(32, 32, 16, 16, true, true);
  const std::string tiny420 = StripedJpegBytes(32, 32, 16, 16, true, false);
  const std::string baseline = StripedJpegBytes(32, 32, 16, 16);
  const int64_t bound = kPictureSourceBounds.maxPixels;
  const struct Case {
    const char* name;
    std::string bytes;
    uint8_t result;
    int64_t width, height;
    int64_t limit;  // 0: the bound's own
  } cases[] = {
      {"side.png", StripedPngBytes(1000001, 2, 1, 1, false), kImageTooLarge, 1000001, 2, 0},
      {"max.png", StripedPngBytes(2147483647u, 2147483647u, 1, 1, false), kImageTooLarge, 2147483647, 2147483647, 0},
      {"side.bmp", BmpHeaderOnly(1000001, 100, false), kImageTooLarge, 1000001, 100, 0},
      // A height of INT_MIN rows top-down: 2,147,483,648 rows, said as such.
      {"intmin.bmp", BmpHeaderOnly(16, INT32_MIN, false), kImageTooLarge, 16, int64_t{1} << 31, 0},
      // Within the bound: a header whose data cannot fill it is a damaged file.
      {"huge.png", StripedPngBytes(100000, 100000, 1, 1, false), kImageCorrupt, 0, 0, 0},
      {"many.png", StripedPngBytes(20000, 10001, 1, 1, false), kImageCorrupt, 0, 0, 0},
      {"short.png", StripedPngBytes(20000, 10000, 1, 1, false), kImageCorrupt, 0, 0, 0},
      {"huge.bmp", BmpHeaderOnly(100000, 100000, false), kImageCorrupt, 0, 0, 0},
      {"topdown.bmp", BmpHeaderOnly(30000, -30000, false), kImageCorrupt, 0, 0, 0},
      {"core.bmp", BmpHeaderOnly(65535, 65535, true), kImageCorrupt, 0, 0, 0},
      {"short.bmp", BmpHeaderOnly(12000, 12000, false), kImageCorrupt, 0, 0, 0},
      {"huge.jpg", WithJpegSize(baseline, 65500, 65500), kImageCorrupt, 65500, 65500, -1},
      // 189 million pixels at six bytes of coefficients each: past the budget, and said with
      // the most pixels such a picture may have.
      {"progressive.jpg", WithJpegSize(tiny, 14000, 13500), kImageTooLarge, 14000, 13500,
       kPictureCoefficientBudget * 14000 * 13500 / (int64_t{3} * 1750 * 1688 * 128)},
      // The same at 4:2:0 fits the budget: its data is what it lacks.
      {"progressive420.jpg", WithJpegSize(tiny420, 14000, 13500), kImageCorrupt, 14000, 13500, -1},
      {"short.jpg", WithJpegSize(baseline, 12032, 9024), kImageCorrupt, 12032, 9024, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(PathOf(c.name), c.bytes);
    SPictureTopLeft read;
    EXPECT_EQ(LoadPictureTopLeft(PathOf(c.name), 10000, 10000, read), c.result);
    EXPECT_EQ(read.picture, nullptr);
    if (c.result == kImageTooLarge) {
      EXPECT_EQ(read.declaredWidth, c.width);
      EXPECT_EQ(read.declaredHeight, c.height);
      EXPECT_EQ(read.width, std::min<int64_t>(c.width, INT32_MAX));
      EXPECT_EQ(read.height, std::min<int64_t>(c.height, INT32_MAX));
      EXPECT_EQ(read.limitPixels, c.limit == 0 ? bound : c.limit);
    } else if (c.limit < 0) {
      EXPECT_EQ(read.width, c.width);
    }
    // The readers of layers and files inside documents refuse all of them as before.
    EXPECT_EQ(LoadImageFile(PathOf(c.name)), nullptr);
  }
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

using namespace tf::test;

// Pictures of more than 200 million pixels open cut like any other: only the kept top left is
// decoded, its rows read from the file as far as they are kept.
TEST_F(PictureTopLeftFiles, PicturesOfMoreThanTwoHundredMillionPixelsOpenCut) {
  const int32_t width = 20001, height = 10000, keep = 40;
  WriteBytes(PathOf("wide.png"), StripedPngBytes(width, height, 24, 16));
  WriteStripedBmp(PathOf("wide.bmp"), width, height, 24, 16);
  for (const char* name : {"wide.png", "wide.bmp"}) {
    SCOPED_TRACE(name);
    SPictureTopLeft read;
    ASSERT_EQ(LoadPictureTopLeft(PathOf(name), keep, keep, read), kImageOk);
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    ASSERT_TRUE(read.Cut());
    ASSERT_EQ(read.picture->Width(), keep);
    ASSERT_EQ(read.picture->Height(), keep);
    int32_t wrong = 0;
    for (int32_t y = 0; y < keep; ++y)
      for (int32_t x = 0; x < keep; ++x) {
        const bool red = IsStripeRed(x, y, 24, 16);
        wrong += *read.picture->Pixel(x, y) != (red ? 0xFFFF0000u : 0xFF0000FFu);
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace tf

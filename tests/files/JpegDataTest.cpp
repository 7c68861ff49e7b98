// JPEG data against the picture it declares: a file whose data cannot hold the picture is
// refused instead of being decoded in full from what the library makes up past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/ImageCodec.h"
#include "files/JpegCodec.h"

namespace tf {
namespace {

// A small picture encoded by our own encoder.
std::vector<uint8_t> SmallJpeg(int32_t width, int32_t height, bool flat) {
  std::vector<uint8_t> rgb(size_t{3} * width * height);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = flat ? 200 : static_cast<uint8_t>(i * 37 + i / 7);
  std::vector<uint8_t> out;
  EXPECT_TRUE(JpegEncodeRgb24(rgb.data(), 3 * width, width, height, 90, out));
  return out;
}

// Where a marker's bytes start (0xFF, code), or 0 when there is none.
size_t MarkerAt(const std::vector<uint8_t>& jpeg, uint8_t code) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  return 0;
}

// The bytes with the frame header's size replaced and cut `keep` bytes into the first scan's data.
std::vector<uint8_t> Declaring(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height, size_t keep) {
  const size_t frame = MarkerAt(jpeg, 0xC0);
  const size_t scan = MarkerAt(jpeg, 0xDA);
  EXPECT_NE(frame, 0u);
  EXPECT_NE(scan, 0u);
  jpeg[frame + 5] = static_cast<uint8_t>(height >> 8), jpeg[frame + 6] = static_cast<uint8_t>(height);
  jpeg[frame + 7] = static_cast<uint8_t>(width >> 8), jpeg[frame + 8] = static_cast<uint8_t>(width);
  const size_t data = scan + 2 + (size_t{jpeg[scan + 2]} << 8 | jpeg[scan + 3]);
  jpeg.resize(std::min(jpeg.size(), data + keep));
  return jpeg;
}

TEST(JpegDataTest, AFewBytesDeclaringALargePictureAreRefusedAtOnce) {
  const std::vector<uint8_t> small = SmallJpeg(16, 16, false);
  struct Case {
    const char* what;
    uint16_t width, height;
    size_t keep;
  };
  const Case cases[] = {
      {"8000 x 8000 from 4 bytes of data", 8000, 8000, 4},
      {"10000 x 10000 from no data", 10000, 10000, 0},
      {"a single 1 x 60000 column of blocks from 10 bytes", 8, 60000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Declaring(small, c.width, c.height, c.keep);
    ASSERT_LT(bytes.size(), 1024u);
    SDib dib;
    EXPECT_EQ(JpegDecode(bytes.data(), bytes.size(), dib), kImageCorrupt);
    EXPECT_EQ(dib.Data(), nullptr);
    SDib preview;
    EXPECT_EQ(JpegDecodeScaled(bytes.data(), bytes.size(), 8, preview), kImageCorrupt);
    // The size alone is still told from the headers.
    int32_t w = 0, h = 0;
    EXPECT_TRUE(JpegImageSize(bytes.data(), bytes.size(), w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST(JpegDataTest, PicturesWhoseDataHoldsThemStillDecode) {
  struct Case {
    const char* what;
    int32_t width, height;
    bool flat;
  };
  // A flat picture is the smallest data a picture of its size can have.
  const Case cases[] = {{"flat 2000 x 1500", 2000, 1500, true},
                        {"noisy 64 x 48", 64, 48, false},
                        {"flat 1 x 1", 1, 1, true},
                        {"flat 4000 x 8", 4000, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = SmallJpeg(c.width, c.height, c.flat);
    SDib dib;
    ASSERT_EQ(JpegDecode(bytes.data(), bytes.size(), dib), kImageOk);
    EXPECT_EQ(dib.Width(), c.width);
    EXPECT_EQ(dib.Rows(), c.height);
  }
}

TEST(JpegDataTest, TheFloorIsOneBitABlockForHuffmanOnly) {
  EXPECT_TRUE(JpegDataCanHoldPicture(false, 8, 1));
  EXPECT_FALSE(JpegDataCanHoldPicture(false, 9, 1));
  EXPECT_TRUE(JpegDataCanHoldPicture(false, 9, 2));
  EXPECT_TRUE(JpegDataCanHoldPicture(false, 0, 0));
  EXPECT_FALSE(JpegDataCanHoldPicture(false, uint64_t{10000} * 10000 / 64 * 3, 1000));
  // Arithmetic coding has no floor: the check passes whatever the sizes.
  EXPECT_TRUE(JpegDataCanHoldPicture(true, uint64_t{10000} * 10000, 0));
}

}  // namespace
}  // namespace tf

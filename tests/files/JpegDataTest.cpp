// JPEG data against the picture it declares: a file whose data cannot hold the picture is
// refused instead of being decoded in full from what the library makes up past its end, while
// genuine pictures whose data is small open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/JpegCodec.h"
#include "files/StripedPictures.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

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

// The first scan's data and where it ends (the marker after it).
struct SFirstScan {
  size_t data = 0, end = 0;
};
SFirstScan FirstScanOf(const std::vector<uint8_t>& jpeg) {
  SFirstScan scan;
  const size_t header = MarkerAt(jpeg, 0xDA);
  EXPECT_NE(header, 0u);
  scan.data = header + 2 + (size_t{jpeg[header + 2]} << 8 | jpeg[header + 3]);
  scan.end = scan.data;
  while (scan.end + 1 < jpeg.size() &&
         !(jpeg[scan.end] == 0xFF && jpeg[scan.end + 1] != 0 && (jpeg[scan.end + 1] & 0xF8) != 0xD0))
    ++scan.end;
  return scan;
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

// The picture is refused, whole and as a preview, while its size is still told from the headers.
void ExpectRefusedButSized(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
  SDib dib;
  EXPECT_EQ(JpegDecode(bytes.data(), bytes.size(), dib), kImageCorrupt);
  EXPECT_EQ(dib.Data(), nullptr);
  SDib preview;
  EXPECT_EQ(JpegDecodeScaled(bytes.data(), bytes.size(), 8, preview), kImageCorrupt);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(JpegImageSize(bytes.data(), bytes.size(), w, h));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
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
    ExpectRefusedButSized(bytes, c.width, c.height);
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
  // Arithmetic coding has no byte floor (a flat picture codes to a few bytes): where its data
  // runs out decides. Before half the rows it is refused.
  EXPECT_TRUE(JpegDataCanHoldPicture(true, uint64_t{10000} * 10000, 0));
  EXPECT_TRUE(JpegRanOutTooEarly(0, 1250));
  EXPECT_TRUE(JpegRanOutTooEarly(624, 1250));
  EXPECT_FALSE(JpegRanOutTooEarly(625, 1250));
  EXPECT_TRUE(JpegRanOutTooEarly(0, 1));
  EXPECT_FALSE(JpegRanOutTooEarly(1, 1));
}

// An arithmetic-coded grey JPEG written by hand: a flat quantisation table, the frame (SOF9, or
// SOF10 progressive whose first scan holds the DC values), the scan header and the data bytes;
// no end marker.
std::vector<uint8_t> HandMadeArithmeticJpeg(uint16_t width, uint16_t height, bool progressive,
                                            const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(7 + 64, 1);  // the table's 64 values, 1 each, after its header
  const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  std::copy(std::begin(start), std::end(start), b.begin());
  const uint8_t frame[] = {0xFF, static_cast<uint8_t>(progressive ? 0xCA : 0xC9), 0, 11, 8,
                           static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                           static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0};
  b.insert(b.end(), std::begin(frame), std::end(frame));
  const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, static_cast<uint8_t>(progressive ? 0 : 63), 0};
  b.insert(b.end(), std::begin(scan), std::end(scan));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A grey picture arithmetic-coded by libjpeg itself (our writer makes Huffman files only).
std::vector<uint8_t> ArithmeticJpeg(int32_t width, int32_t height, bool flat, bool progressive) {
  std::vector<uint8_t> grey(size_t(width) * height);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = flat ? 90 : static_cast<uint8_t>((i * 2654435761u) >> 13);
  return test::JpegOfRows(
      width, height, 1,
      [&](jpeg_compress_struct& info) {
        info.arith_code = TRUE;
        if (progressive) jpeg_simple_progression(&info);
      },
      [&](int64_t y) { return grey.data() + size_t(y) * width; });
}

// A noisy picture of `components` (1 grey, 3 colour with the library's default 2 x 2 luma
// sampling) arithmetic-coded by libjpeg, single scan.
std::vector<uint8_t> ArithmeticJpegOf(int32_t width, int32_t height, int components) {
  std::vector<uint8_t> pixels(size_t(width) * height * components);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return test::JpegOfRows(
      width, height, components, [](jpeg_compress_struct& info) { info.arith_code = TRUE; },
      [&](int64_t y) { return pixels.data() + size_t(y) * width * components; });
}

// The iMCU row a plain libjpeg decode of the bytes was in when the data ran out (the library's
// end-of-data warning), and the rows of output one iMCU row covers; -1 when it never ran out.
struct SRanOut {
  int64_t imcuRow = -1;
  int64_t rowsPerImcuRow = 0;
};
struct SWatchingErrors {
  jpeg_error_mgr pub;
  SRanOut* out;
};
SRanOut WhereTheDataRanOut(const std::vector<uint8_t>& bytes) {
  SRanOut result;
  jpeg_decompress_struct info;
  SWatchingErrors errors;
  info.err = jpeg_std_error(&errors.pub);
  errors.out = &result;
  errors.pub.output_message = [](j_common_ptr) {};
  errors.pub.emit_message = [](j_common_ptr common, int level) {
    SWatchingErrors* e = reinterpret_cast<SWatchingErrors*>(common->err);
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(common);
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF && e->out->imcuRow < 0)
      e->out->imcuRow = d->input_iMCU_row;
  };
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  result.rowsPerImcuRow = info.max_v_samp_factor * DCTSIZE;
  std::vector<uint8_t> row(size_t(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  return result;
}

// Arithmetic data that runs out past half its rows keeps the rows of the iMCU row it ran out in
// (decoded from what data there is) and no row after it: the last kept row is that iMCU row's
// last, whole and scaled to an eighth alike.
TEST(JpegDataTest, ArithmeticDataCutShortKeepsTheIMcuRowItRanOutInAndNoRowAfter) {
  for (const int components : {1, 3}) {
    const std::vector<uint8_t> whole = ArithmeticJpegOf(256, 256, components);
    const size_t data = MarkerAt(whole, 0xDA) + 10;
    for (const int percent : {60, 75, 90}) {
      SCOPED_TRACE(testing::Message() << components << " components, cut at " << percent << "%");
      const std::vector<uint8_t> cut(
          whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (whole.size() - data) * percent / 100));
      const SRanOut ranOut = WhereTheDataRanOut(cut);
      ASSERT_EQ(ranOut.rowsPerImcuRow, components == 1 ? 8 : 16);
      ASSERT_GE(ranOut.imcuRow * 2, 256 / ranOut.rowsPerImcuRow);  // past half the rows
      const int64_t kept = (ranOut.imcuRow + 1) * ranOut.rowsPerImcuRow;
      ASSERT_LT(kept, 256);
      for (const int32_t scale : {1, 8}) {
        SCOPED_TRACE(scale);
        SDib dib;
        ASSERT_EQ(JpegDecodeScaled(cut.data(), cut.size(), scale, dib), kImageOk);
        ASSERT_EQ(dib.Rows(), 256 / scale);
        const int64_t stride = 4 * dib.Width();
        const int64_t last = kept / scale - 1;
        auto rowIsZero = [&](int64_t y) {
          const uint8_t* row = dib.Data() + y * stride;
          return std::all_of(row, row + stride, [](uint8_t v) { return v == 0; });
        };
        EXPECT_EQ(dib.Data()[last * stride + 3], 0xFF);  // decoded: opaque
        EXPECT_EQ(dib.Data()[(last - ranOut.rowsPerImcuRow / scale + 1) * stride + 3], 0xFF);
        EXPECT_TRUE(rowIsZero(last + 1));
        EXPECT_TRUE(rowIsZero(dib.Rows() - 1));
      }
    }
  }
}

// An arithmetic-coded file has no byte floor, so a hundred bytes declaring 10000 x 10000 used to
// be decoded in full from data made up past their end (seconds, 400 MB, and a grey picture). The
// end of the data tells: it runs out in the first rows, and the file is refused there.
TEST(JpegDataTest, ArithmeticDataRunningOutBeforeHalfItsRowsIsRefused) {
  struct Case {
    const char* what;
    uint16_t width, height;
    bool progressive;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"10000 x 10000 from 8 bytes", 10000, 10000, false, {0xA5, 0x13, 0x77, 0, 0xC1, 0x08, 0x5E, 0x2D}},
      {"10000 x 10000 from no data", 10000, 10000, false, {}},
      {"10000 x 10000, progressive, from 8 zero bytes", 10000, 10000, true, std::vector<uint8_t>(8, 0)},
      {"a 16 x 60000 column from 4 bytes", 16, 60000, false, {1, 2, 3, 4}},
      // The data ends at a marker that cannot follow a scan (a frame start): the decoder goes on
      // with zeros to the end of the scan before the library fails the file (a fuzzer's find).
      {"10000 x 10000 whose data ends at a frame marker", 10000, 10000, false, {0xA5, 0x13, 0x77, 0xFF, 0xC1, 8, 0x5E, 0x2D}},
      {"10000 x 10000, progressive, whose data ends at a second image start", 10000, 10000, true, {0xA5, 0x13, 0xFF, 0xD8, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = HandMadeArithmeticJpeg(c.width, c.height, c.progressive, c.data);
    ASSERT_LT(bytes.size(), 128u);
    ExpectRefusedButSized(bytes, c.width, c.height);
  }

  // The same from genuine data cut short: a third of it is refused; most of it opens with the
  // rows it reached as they decode whole and the rows it never reached cleared.
  const std::vector<uint8_t> whole = ArithmeticJpeg(256, 256, false, false);
  const size_t data = MarkerAt(whole, 0xDA) + 10;
  SDib full;
  ASSERT_EQ(JpegDecode(whole.data(), whole.size(), full), kImageOk);
  const std::vector<uint8_t> third(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (whole.size() - data) / 3));
  SDib dib;
  EXPECT_EQ(JpegDecode(third.data(), third.size(), dib), kImageCorrupt);
  const std::vector<uint8_t> most(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (whole.size() - data) * 4 / 5));
  ASSERT_EQ(JpegDecode(most.data(), most.size(), dib), kImageOk);
  ASSERT_EQ(dib.Rows(), 256);
  const int64_t stride = 4 * 256;
  EXPECT_EQ(std::memcmp(dib.Data(), full.Data(), static_cast<size_t>(150 * stride)), 0);  // well before the cut
  const std::vector<uint8_t> zero(static_cast<size_t>(stride), 0);
  EXPECT_EQ(std::memcmp(dib.Data() + 255 * stride, zero.data(), zero.size()), 0);
  EXPECT_NE(std::memcmp(full.Data() + 255 * stride, zero.data(), zero.size()), 0);
}

// A progressive picture whose first scan holds AC values, not the DC values every progression
// starts with, is no genuine picture: where its data ends at a marker before half its rows it is
// refused there, as data running out is, instead of being judged by DC values it never decoded.
TEST(JpegDataTest, AFirstScanOfAcValuesEndingEarlyIsRefused) {
  std::vector<uint8_t> bytes = HandMadeArithmeticJpeg(10000, 10000, true, {0xA5, 0x13, 0x77, 0xFF, 0xD9});
  const size_t scan = MarkerAt(bytes, 0xDA);
  ASSERT_NE(scan, 0u);
  bytes[scan + 7] = 1;   // Ss
  bytes[scan + 8] = 63;  // Se
  ExpectRefusedButSized(bytes, 10000, 10000);
}

// Genuine arithmetic-coded pictures still decode, however few their bytes: a flat picture of
// 4000 x 4000 takes fewer bytes than the hostile files above, and a progressive one cut in a
// later scan keeps every row.
TEST(JpegDataTest, ArithmeticPicturesWhoseDataHoldsThemStillDecode) {
  const std::vector<uint8_t> flat = ArithmeticJpeg(4000, 4000, true, false);
  SDib dib;
  ASSERT_EQ(JpegDecode(flat.data(), flat.size(), dib), kImageOk);
  EXPECT_EQ(dib.Rows(), 4000);
  EXPECT_EQ(dib.Data()[(int64_t{3999} * 4000 + 3999) * 4], 90);

  const std::vector<uint8_t> noisy = ArithmeticJpeg(64, 48, false, true);
  ASSERT_EQ(JpegDecode(noisy.data(), noisy.size(), dib), kImageOk);
  EXPECT_EQ(dib.Width(), 64);
  EXPECT_EQ(dib.Rows(), 48);
  // Cut in its last scan: every row has its first scans' data.
  const std::vector<uint8_t> cut(noisy.begin(), noisy.end() - 40);
  ASSERT_EQ(JpegDecode(cut.data(), cut.size(), dib), kImageOk);
  const std::vector<uint8_t> zero(4 * 64, 0);
  EXPECT_NE(std::memcmp(dib.Data() + 47 * 4 * 64, zero.data(), zero.size()), 0);
}

// ---- genuine progressive pictures above the line where scan ends are judged ----

// What a genuine picture shows: one flat colour, or in its top 40 % a pattern, or dark noise (in
// its left 256 columns, dark grey beside) and white below (the part that codes to nothing comes
// last).
enum class Content { kWhite, kGrey, kBlack, kPatternAbove, kDarkNoiseAbove };

// How libjpeg writes it: one scan, its simple progression, or a progression whose DC values go
// first, a component at a time, from bit dcBit (shifted right by that point transform), then one
// bit a scan down to bit 0 for every component together, then each component's AC values whole.
enum class Scans { kOne, kSimpleProgression, kDcFromBit };
struct SCoding {
  bool arithmetic = true;
  int quality = 75;
  Scans scans = Scans::kSimpleProgression;
  int dcBit = 0;
  int restartRows = 0;  // a restart marker every restartRows MCU rows (0: none)
};

std::vector<jpeg_scan_info> DcFromBitScans(int components, int dcBit) {
  std::vector<jpeg_scan_info> scans;
  auto add = [&](int first, int count, int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = count;
    for (int i = 0; i < count; ++i) scan.component_index[i] = first + i;
    scan.Ss = ss, scan.Se = se, scan.Ah = ah, scan.Al = al;
    scans.push_back(scan);
  };
  for (int c = 0; c < components; ++c) add(c, 1, 0, 0, 0, dcBit);
  for (int bit = dcBit; bit > 0; --bit) add(0, components, 0, 0, bit, bit - 1);
  for (int c = 0; c < components; ++c) add(c, 1, 1, 63, 0, 0);
  return scans;
}

// The picture written by libjpeg: `components` 1 is grey, 3 colour (4:2:0), 4 CMYK.
std::vector<uint8_t> GenuineJpeg(int32_t width, int32_t height, int components, Content content,
                                 const SCoding& coding) {
  const uint8_t level = content == Content::kGrey ? 128 : content == Content::kBlack ? 0 : 255;
  std::vector<uint8_t> flat(size_t(width) * components, level);
  std::vector<uint8_t> row(flat.size());
  const std::vector<jpeg_scan_info> scans = coding.scans == Scans::kDcFromBit
                                                ? DcFromBitScans(components, coding.dcBit)
                                                : std::vector<jpeg_scan_info>();
  return test::JpegOfRows(
      width, height, components,
      [&](jpeg_compress_struct& info) {
        if (components == 4) {
          info.in_color_space = JCS_CMYK;
          jpeg_set_colorspace(&info, JCS_CMYK);
        }
        jpeg_set_quality(&info, coding.quality, TRUE);
        info.arith_code = coding.arithmetic ? TRUE : FALSE;
        if (coding.scans == Scans::kSimpleProgression) jpeg_simple_progression(&info);
        if (coding.scans == Scans::kDcFromBit) {
          info.scan_info = scans.data();
          info.num_scans = static_cast<int>(scans.size());
        }
        info.restart_in_rows = coding.restartRows;
      },
      [&](int64_t y) {
        if (content == Content::kPatternAbove && y < height * 2 / 5) {
          for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(((i / components / 8) ^ (size_t(y) / 8)) * 37 + i % components * 50);
          return row.data();
        }
        if (content == Content::kDarkNoiseAbove && y < height * 2 / 5) {
          const size_t noise = std::min<size_t>(row.size(), size_t{256} * components);
          for (size_t i = 0; i < row.size(); ++i)
            row[i] = i < noise
                         ? static_cast<uint8_t>(static_cast<uint32_t>(i + size_t(y) * 256) * 2654435761u >> 26)
                         : 32;
          return row.data();
        }
        return flat.data();
      });
}

// A progressive picture as libjpeg writes it with its defaults (quality 75, 4:2:0 colour, or one
// grey component), arithmetic- or Huffman-coded, with a restart marker every restartRows MCU rows
// (0: none).
std::vector<uint8_t> GenuineProgressiveJpeg(int32_t width, int32_t height, int components, Content content,
                                            bool arithmetic, int restartRows) {
  SCoding coding;
  coding.arithmetic = arithmetic;
  coding.restartRows = restartRows;
  return GenuineJpeg(width, height, components, content, coding);
}

// The left `columns` of every row as plain libjpeg decodes the bytes (B, G, R, A), with a count
// of its warnings.
struct SLibjpegPixels {
  std::vector<uint32_t> pixels;
  int warnings = 0;
};
SLibjpegPixels LibjpegLeftColumns(const std::vector<uint8_t>& bytes, int32_t columns) {
  SLibjpegPixels out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  errors.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  std::vector<uint32_t> row(info.output_width);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
    jpeg_read_scanlines(&info, rows, 1);
    out.pixels.insert(out.pixels.end(), row.begin(), row.begin() + columns);
  }
  jpeg_finish_decompress(&info);
  out.warnings = static_cast<int>(errors.num_warnings);
  jpeg_destroy_decompress(&info);
  return out;
}

// Two bytes a coefficient of the picture's blocks: above 64 MB its scans' ends are judged.
uint64_t CoefficientBytes(int32_t width, int32_t height, int components) {
  const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
  // 4:2:0 colour has a quarter as many blocks in each chroma component as in luma.
  const uint64_t all = components == 3 ? blocks * 3 / 2 : blocks * components;
  return all * 128;
}

struct SGenuineCase {
  const char* what;
  int32_t width, height;
  int components;
  Content content;
  int restartRows = 0;
};

class JpegDataFiles : public test::TempFolderTest {
 protected:
  JpegDataFiles() : TempFolderTest("tf-jpeg-data") {}

  static constexpr int32_t kStrip = 40;

  // The picture opened through the file as a document would, a strip of its left columns and
  // every row: its pixels (empty when it did not open), and the answer.
  std::vector<uint32_t> OpenedStrip(const std::vector<uint8_t>& bytes, int32_t height, uint8_t& result) {
    const std::string path = PathOf("genuine.jpg");
    test::WriteFileBytes(path, bytes);
    SPictureTopLeft read;
    result = LoadPictureTopLeft(path, kStrip, height, read);
    std::vector<uint32_t> pixels;
    if (read.picture == nullptr || read.picture->Width() != kStrip || read.picture->Height() != height)
      return pixels;
    pixels.reserve(size_t{kStrip} * height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < kStrip; ++x) pixels.push_back(read.picture->GetPixel(x, y));
    return pixels;
  }

  // The picture opens through the file with the pixels given (a strip of the left columns).
  void ExpectOpensWith(const std::vector<uint8_t>& bytes, int32_t height, const std::vector<uint32_t>& expected) {
    uint8_t result = kImageCorrupt;
    const std::vector<uint32_t> pixels = OpenedStrip(bytes, height, result);
    EXPECT_EQ(result, kImageOk);
    if (pixels.empty()) return;
    ASSERT_EQ(pixels.size(), expected.size());
    int64_t differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != expected[i];
    EXPECT_EQ(differ, 0);
  }

  // The picture opens with libjpeg's own pixels, which it decodes without a warning.
  void ExpectOpensAsLibjpegDecodesIt(const std::vector<uint8_t>& bytes, int32_t height) {
    const SLibjpegPixels expected = LibjpegLeftColumns(bytes, kStrip);
    ASSERT_EQ(expected.warnings, 0);
    ExpectOpensWith(bytes, height, expected.pixels);
  }

  // Each picture, written by libjpeg above the line where scan ends are judged, opens through
  // the file as a document would (a strip of the left columns, every row) with libjpeg's own
  // pixels: a flat picture's colour in every pixel, a pattern's as libjpeg decodes it (without a
  // warning).
  void ExpectEachOpensAsLibjpegDecodesIt(const std::vector<SGenuineCase>& cases, bool arithmetic) {
    for (const SGenuineCase& c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<uint8_t> bytes =
          GenuineProgressiveJpeg(c.width, c.height, c.components, c.content, arithmetic, c.restartRows);
      ASSERT_GT(CoefficientBytes(c.width, c.height, c.components), uint64_t{64} << 20);
      if (c.content == Content::kPatternAbove) {
        ExpectOpensAsLibjpegDecodesIt(bytes, c.height);
      } else {
        ExpectOpensWith(bytes, c.height,
                        std::vector<uint32_t>(size_t{kStrip} * c.height,
                                              c.content == Content::kWhite ? 0xFFFFFFFFu : 0xFF808080u));
      }
    }
  }
};

// Genuine progressive arithmetic-coded pictures whose coefficients are above the 64 MB where the
// scans' ends are judged. A flat picture codes to next to nothing: the first scan's data (every
// block's DC value) ends at the next marker in its first row, and the rest is the zero
// differences the encoder dropped (in every restart interval, where there are restart markers).
// Each used to be refused as damaged there.
TEST_F(JpegDataFiles, RegressionGenuineFlatProgressiveArithmeticPicturesOpen) {
  ExpectEachOpensAsLibjpegDecodesIt(
      {{"white, colour", 6000, 4000, 3, Content::kWhite},
       {"grey, one component", 6000, 6000, 1, Content::kGrey},
       {"white, colour, a restart every MCU row", 6000, 4000, 3, Content::kWhite, 1}},
      true);
}

// The same with a pattern in its top 40 %: the first scan's data ends where the pattern does.
TEST_F(JpegDataFiles, RegressionAGenuinePartlyFlatProgressiveArithmeticPictureOpens) {
  ExpectEachOpensAsLibjpegDecodesIt({{"a pattern above white, colour", 6000, 4000, 3, Content::kPatternAbove}},
                                    true);
}

// The same pictures Huffman-coded: the byte floor counts their scans' data only, read on from
// the file in pieces past the reader's first, and the file is read again from where it stood.
TEST_F(JpegDataFiles, GenuineProgressiveHuffmanPicturesAboveTheLineOpen) {
  ExpectEachOpensAsLibjpegDecodesIt({{"white, colour", 6000, 4000, 3, Content::kWhite},
                                     {"a pattern above white, colour", 6000, 4000, 3, Content::kPatternAbove}},
                                    false);
}

// Genuine progressive arithmetic pictures above the line whose DC values come first from a high
// bit (a point transform), as a scan script may send them: the library holds each value shifted
// right and back, which takes a negative one away from zero by up to the bits not sent, so that a
// dark block's value looked like none a picture has. Their first scan's data ends where the dark
// part does (the values shifted that far are all alike there), and they were refused as damaged.
// Each opens with libjpeg's pixels, a black one black in every pixel (libjpeg decodes its samples
// to 0, which a CMYK picture reads as full ink).
struct SHighBitCase {
  const char* name;
  int32_t width, height;
  int components;
  Content content;
  int dcBit, quality;
};

void PrintTo(const SHighBitCase& c, std::ostream* out) { *out << c.name; }

class JpegDataHighBitDc : public JpegDataFiles, public testing::WithParamInterface<SHighBitCase> {};

TEST_P(JpegDataHighBitDc, RegressionAGenuinePictureWhoseDcValuesComeFromAHighBitOpens) {
  const SHighBitCase& c = GetParam();
  ASSERT_GT(CoefficientBytes(c.width, c.height, c.components), uint64_t{64} << 20);
  SCoding coding;
  coding.quality = c.quality;
  coding.scans = Scans::kDcFromBit;
  coding.dcBit = c.dcBit;
  const std::vector<uint8_t> bytes = GenuineJpeg(c.width, c.height, c.components, c.content, coding);
  if (c.content == Content::kBlack)
    ExpectOpensWith(bytes, c.height, std::vector<uint32_t>(size_t{kStrip} * c.height, 0xFF000000u));
  else
    ExpectOpensAsLibjpegDecodesIt(bytes, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    PointTransforms, JpegDataHighBitDc,
    testing::Values(
        SHighBitCase{"DarkNoiseFromBit10AtQuality90", 6000, 4000, 3, Content::kDarkNoiseAbove, 10, 90},
        SHighBitCase{"DarkNoiseFromBit8AtQuality50", 6000, 4000, 3, Content::kDarkNoiseAbove, 8, 50},
        SHighBitCase{"DarkNoiseFromBit5AtQuality10", 6000, 4000, 3, Content::kDarkNoiseAbove, 5, 10},
        SHighBitCase{"BlackFromBit5AtQuality10", 6000, 4000, 3, Content::kBlack, 5, 10},
        SHighBitCase{"GreyDarkNoiseFromBit8AtQuality50", 6000, 6000, 1, Content::kDarkNoiseAbove, 8, 50},
        SHighBitCase{"CmykBlackFromBit5AtQuality10", 3000, 3000, 4, Content::kBlack, 5, 10}),
    [](const testing::TestParamInfo<SHighBitCase>& info) { return std::string(info.param.name); });

// Genuine pictures at the edges of that judgement open. A flat grey picture of one
// arithmetic-coded scan (125 bytes) ends its data in its first row as well, but is decoded row by
// row as far as it is kept and is not judged. A black picture's DC values are the largest a
// picture has (its samples' mean -128, times 8, quantised): at quality 30, sent whole, each is
// 38 x 27, past 1024 by the encoder's rounding.
TEST_F(JpegDataFiles, GenuinePicturesAtTheEdgesOfTheDcJudgementOpen) {
  SCoding oneScan;
  oneScan.scans = Scans::kOne;
  SCoding wholeDc;
  wholeDc.quality = 30;
  wholeDc.scans = Scans::kDcFromBit;
  wholeDc.dcBit = 0;
  const struct {
    const char* what;
    int32_t width, height;
    int components;
    Content content;
    const SCoding& coding;
    uint32_t pixel;
  } cases[] = {
      {"flat grey, one scan", 6000, 6000, 1, Content::kGrey, oneScan, 0xFF808080u},
      {"black, 4:2:0, progressive at quality 30", 6000, 4000, 3, Content::kBlack, wholeDc, 0xFF000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(CoefficientBytes(c.width, c.height, c.components), uint64_t{64} << 20);
    ExpectOpensWith(GenuineJpeg(c.width, c.height, c.components, c.content, c.coding), c.height,
                    std::vector<uint32_t>(size_t{kStrip} * c.height, c.pixel));
  }
}

// ---- a small picture's data under a frame declaring a large one ----

// A 100 x 70 colour picture, progressive, coded by libjpeg at the quality: a gradient, or a dark
// and a light half; restartInterval MCUs apart (0: none); its DC values from bit dcBit when it is
// above 0 (else in libjpeg's simple progression).
enum class Small { kGradient, kHalves };
std::vector<uint8_t> SmallProgressiveJpeg(Small content, int quality, bool arithmetic,
                                          unsigned restartInterval = 0, int dcBit = 0) {
  const std::vector<jpeg_scan_info> scans = dcBit > 0 ? DcFromBitScans(3, dcBit) : std::vector<jpeg_scan_info>();
  std::vector<uint8_t> rgb(size_t{3} * 100 * 70);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const size_t x = i / 3 % 100, y = i / 300, c = i % 3;
    rgb[i] = static_cast<uint8_t>(content == Small::kGradient ? x * 2 + y * (c + 1) : x < 50 ? 30 : 220);
  }
  return test::JpegOfRows(
      100, 70, 3,
      [&](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, quality, TRUE);
        info.arith_code = arithmetic ? TRUE : FALSE;
        jpeg_simple_progression(&info);
        if (dcBit > 0) {
          info.scan_info = scans.data();
          info.num_scans = static_cast<int>(scans.size());
        }
        info.restart_interval = restartInterval;
      },
      [&](int64_t y) { return rgb.data() + size_t(y) * 300; });
}

// The progressive frame (SOF2 or SOF10) made to declare another size.
std::vector<uint8_t> ProgressiveDeclaring(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  const size_t frame = std::max(MarkerAt(jpeg, 0xC2), MarkerAt(jpeg, 0xCA));
  EXPECT_NE(frame, 0u);
  jpeg[frame + 5] = static_cast<uint8_t>(height >> 8), jpeg[frame + 6] = static_cast<uint8_t>(height);
  jpeg[frame + 7] = static_cast<uint8_t>(width >> 8), jpeg[frame + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

// Opened as a document (its top left keep x keep), from memory and from the file at path (unless
// it is empty): refused as damaged with its declared size told, having cost little memory (a
// 14,000 x 14,000 picture's coefficients are 588 MB).
void ExpectRefusedCheaply(const std::vector<uint8_t>& bytes, const std::string& path, uint16_t width,
                          int32_t keep = 10000) {
  if (!path.empty()) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  for (const bool file : {false, true}) {
    if (file && path.empty()) break;
    SCOPED_TRACE(file ? "from the file" : "from memory");
    const bool peakKnown = test::ResetPeakResident();
    const int64_t before = test::PeakResidentBytes();
    SPictureTopLeft read;
    EXPECT_EQ(file ? LoadPictureTopLeft(path, keep, keep, read)
                   : DecodeJpegTopLeft(bytes.data(), bytes.size(), keep, keep, read),
              kImageCorrupt);
    EXPECT_EQ(read.picture, nullptr);
    EXPECT_EQ(read.width, width);
    if (peakKnown && before > 0) {
      EXPECT_LT(test::PeakResidentBytes() - before, int64_t{64} << 20);
    }
  }
}

// A small arithmetic-coded picture's data under a frame declaring 14,000 x 14,000: its first
// scan's data ends in the first row, and the zeros the decoder goes on with decode to DC values
// no picture has within that row (libjpeg itself warns of a bad arithmetic code in the next scan,
// after the whole picture's coefficients were filled). Refused there, whatever the small picture
// shows (smooth ones of half a kilobyte to three here, noise in PictureMemoryTest), before it costs
// the picture. With restart markers, every restart after the data's end starts the decoder afresh and
// the zeros decode to flat values; but the restart marker the decoder looks for is missing there
// (libjpeg's warning), and that refuses it.
TEST_F(JpegDataFiles, ASmallArithmeticPicturesDataUnderALargeFrameIsRefusedBeforeItCostsThePicture) {
  const struct {
    const char* what;
    Small content;
    unsigned restartInterval;
    bool fromTheFile;
  } pictures[] = {{"a gradient", Small::kGradient, 0, true},
                  {"two flat halves", Small::kHalves, 0, false},
                  {"a gradient with a restart every MCU", Small::kGradient, 1, false}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.what);
    const std::vector<uint8_t> small = SmallProgressiveJpeg(picture.content, 75, true, picture.restartInterval);
    SPictureTopLeft genuine;
    ASSERT_EQ(DecodeJpegTopLeft(small.data(), small.size(), 10000, 10000, genuine), kImageOk);
    const std::vector<uint8_t> patched = ProgressiveDeclaring(small, 14000, 14000);
    ASSERT_LT(patched.size(), 4096u);
    ExpectRefusedCheaply(patched, picture.fromTheFile ? PathOf("patched.jpg") : "", 14000);
  }
}

// The same with the DC values sent from a high bit: the values the zeros decode to stand for none
// a picture has, however far from zero the library's rounding may have taken a negative one. And
// genuine flat pictures above the line sent so, from bit 5 at quality 50 (a DC quantiser of 16),
// under a DC quantiser made larger: black, each value -64, stands for -33 at the least, which
// under 63 is past any picture's (-33 x 63 < -2048); white, each value 64, is what it stands for
// (64 x 33 > 2048).
TEST_F(JpegDataFiles, DcValuesFromAHighBitThatNoPictureHasAreRefusedBeforeTheyCostThePicture) {
  const struct {
    const char* what;
    Small content;
    int dcBit;
  } pictures[] = {{"a gradient from bit 10", Small::kGradient, 10},
                  {"two flat halves from bit 5", Small::kHalves, 5}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.what);
    const std::vector<uint8_t> small = SmallProgressiveJpeg(picture.content, 75, true, 0, picture.dcBit);
    SPictureTopLeft genuine;
    ASSERT_EQ(DecodeJpegTopLeft(small.data(), small.size(), 10000, 10000, genuine), kImageOk);
    ExpectRefusedCheaply(ProgressiveDeclaring(small, 14000, 14000), "", 14000);
  }

  const struct {
    const char* what;
    Content content;
    uint8_t quantiser;
  } flat[] = {{"black under 63", Content::kBlack, 63}, {"white under 33", Content::kWhite, 33}};
  for (const auto& picture : flat) {
    SCOPED_TRACE(picture.what);
    SCoding coding;
    coding.quality = 50;
    coding.scans = Scans::kDcFromBit;
    coding.dcBit = 5;
    std::vector<uint8_t> bytes = GenuineJpeg(6000, 4000, 3, picture.content, coding);
    const size_t table = MarkerAt(bytes, 0xDB);
    ASSERT_NE(table, 0u);
    ASSERT_EQ(bytes[table + 4], 0);   // 8-bit values, table 0: the luma's
    ASSERT_EQ(bytes[table + 5], 16);  // its DC quantiser
    bytes[table + 5] = picture.quantiser;
    ExpectRefusedCheaply(bytes, "", 6000);
  }
}

// A small progressive Huffman picture under a frame declaring 14,000 x 14,000 is refused by the
// byte floor (one bit a block). Padded with zeros after its end marker to the floor (574 KB), it
// passed, and its decode made up the whole picture's coefficients (about a gigabyte). Only the
// scans' data up to the end counts, not bytes after the end nor segments between scans; the
// small picture with the same padding still opens.
TEST_F(JpegDataFiles, RegressionBytesAfterTheEndMarkerDoNotHoldAPicture) {
  const std::vector<uint8_t> small = SmallProgressiveJpeg(Small::kGradient, 75, false);
  ASSERT_LT(small.size(), 2048u);
  const uint64_t blocks = uint64_t{1750} * 1750 + 2 * uint64_t{875} * 875;  // 14,000 x 14,000, 4:2:0
  const size_t padding = static_cast<size_t>(blocks / 8 + 4096);
  // Zeros after the end marker.
  std::vector<uint8_t> after = small;
  after.resize(after.size() + padding, 0);
  // The same zeros in comments between the last scan and the end marker.
  std::vector<uint8_t> comments(small.begin(), small.end() - 2);
  for (size_t left = padding; left > 0;) {
    const size_t part = std::min<size_t>(left, 65000);
    const uint8_t header[] = {0xFF, 0xFE, static_cast<uint8_t>((part + 2) >> 8), static_cast<uint8_t>(part + 2)};
    comments.insert(comments.end(), std::begin(header), std::end(header));
    comments.resize(comments.size() + part, 0);
    left -= part;
  }
  comments.push_back(0xFF);
  comments.push_back(0xD9);
  for (const auto* padded : {&after, &comments}) {
    SCOPED_TRACE(padded == &after ? "zeros after the end" : "zeros in comments before the end");
    SPictureTopLeft read;
    ASSERT_EQ(DecodeJpegTopLeft(padded->data(), padded->size(), 10000, 10000, read), kImageOk);
    ASSERT_EQ(read.picture->Width(), 100);
    const std::vector<uint8_t> patched = ProgressiveDeclaring(*padded, 14000, 14000);
    ExpectRefusedCheaply(patched, PathOf("padded.jpg"), 14000);
  }
}

// The same small Huffman picture under the 14,000 x 14,000 frame with its padding inside its last
// scan's data, where it counts for the floor: its first scan (DC values, a bit a block at least)
// meets the next scan's marker in its first row, which no genuine first scan does, and it is
// refused there. It used to make up the whole picture's coefficients. A genuine picture above the
// line cut short inside its first scan (past the floor, before half its rows) still opens with
// what it has: the end marker the source gives where the file ends is no marker met in its data.
TEST_F(JpegDataFiles, RegressionAHuffmanFirstScanMeetingAMarkerInItsFirstRowsIsRefused) {
  const std::vector<uint8_t> small = SmallProgressiveJpeg(Small::kGradient, 75, false);
  const uint64_t blocks = uint64_t{1750} * 1750 + 2 * uint64_t{875} * 875;
  std::vector<uint8_t> inside(small.begin(), small.end() - 2);
  inside.resize(inside.size() + static_cast<size_t>(blocks / 8 + 4096), 0);
  inside.push_back(0xFF);
  inside.push_back(0xD9);
  ExpectRefusedCheaply(ProgressiveDeclaring(inside, 14000, 14000), PathOf("inside.jpg"), 14000);

  const std::vector<uint8_t> whole = GenuineProgressiveJpeg(6000, 4000, 3, Content::kPatternAbove, false, 0);
  const size_t scan = MarkerAt(whole, 0xDA);
  ASSERT_NE(scan, 0u);
  const size_t data = scan + 2 + (size_t{whole[scan + 2]} << 8 | whole[scan + 3]);
  size_t end = data;
  while (end + 1 < whole.size() && !(whole[end] == 0xFF && whole[end + 1] != 0)) ++end;
  const size_t cut = data + 750 * 500 * 3 / 2 / 8 + 4096;  // past the floor of one bit a block
  ASSERT_LT(cut, end);
  SPictureTopLeft read;
  ASSERT_EQ(DecodeJpegTopLeft(whole.data(), cut, 40, 4000, read), kImageOk);
  EXPECT_EQ(read.picture->Height(), 4000);
}

// A picture of one scan is not judged by where its data meets a marker: a baseline picture cut at
// a third of its data and followed by a comment and the end marker opens as a cut file does, with
// the picture libjpeg makes of it (the rows past the cut made up).
TEST(JpegDataTest, ABaselinePictureCutShortBeforeACommentOpensAsACutFile) {
  const std::vector<uint8_t> whole = SmallJpeg(256, 256, false);
  const SFirstScan scan = FirstScanOf(whole);
  ASSERT_EQ(scan.end + 2, whole.size());
  std::vector<uint8_t> cut(whole.begin(),
                           whole.begin() + static_cast<std::ptrdiff_t>(scan.data + (scan.end - scan.data) / 3));
  const uint8_t tail[] = {0xFF, 0xFE, 0, 5, 'c', 'u', 't', 0xFF, 0xD9};
  cut.insert(cut.end(), std::begin(tail), std::end(tail));
  const SLibjpegPixels expected = LibjpegLeftColumns(cut, 256);
  ASSERT_GT(expected.warnings, 0);
  SDib dib;
  ASSERT_EQ(JpegDecode(cut.data(), cut.size(), dib), kImageOk);
  ASSERT_EQ(dib.Rows(), 256);
  EXPECT_EQ(std::memcmp(dib.Data(), expected.pixels.data(), expected.pixels.size() * 4), 0);
}

// A progressive frame of 10,000 x 10,000 whose first scan refines DC values no scan has sent (five
// bytes of data, then the end) is no genuine progression: its data ends before half its rows and
// it is refused there, before the picture's coefficients (200 MB) are made. Judged by its DC
// values it would pass (they are all zero) and open at the whole picture's cost.
TEST_F(JpegDataFiles, AFirstScanRefiningDcValuesEndingEarlyIsRefusedAtOnce) {
  std::vector<uint8_t> bytes =
      HandMadeArithmeticJpeg(10000, 10000, true, {0xA5, 0x13, 0x77, 0x42, 0x0C, 0xFF, 0xD9});
  const size_t scan = MarkerAt(bytes, 0xDA);
  ASSERT_NE(scan, 0u);
  bytes[scan + 9] = 0x10;  // Ah 1, Al 0
  // Its top left alone: the decode of the rest of the rows is not what is judged here.
  ExpectRefusedCheaply(bytes, PathOf("refining.jpg"), 10000, 64);
}

// The byte floor counts the scans' data alone, up to the end marker. A genuine white progressive
// Huffman picture spends a bit a block on its first scan and little more; cut at 70 % of that scan
// its data cannot hold the picture, and it stays refused whatever follows that is no data of its
// scans: after the end marker, a comment as long as a segment can be and a scan with 40 KB of data; or
// between segments, 40 KB that hold no marker. The same picture written with a restart every MCU
// row and cut 100 bytes past the floor opens as libjpeg decodes it: its restart markers are its
// data. (The count is the same above the line where first scans are judged and below it.)
TEST_F(JpegDataFiles, TheByteFloorCountsTheScansDataUpToTheEndMarker) {
  constexpr int32_t kSide = 2000;
  const uint64_t blocks = CoefficientBytes(kSide, kSide, 3) / 128;
  const size_t floorBytes = static_cast<size_t>((blocks + 7) / 8);
  const std::vector<uint8_t> white = GenuineProgressiveJpeg(kSide, kSide, 3, Content::kWhite, false, 0);
  const SFirstScan first = FirstScanOf(white);
  const size_t cut = first.data + (first.end - first.data) * 7 / 10;
  ASSERT_LT(cut - first.data, floorBytes);
  ASSERT_GT(cut - first.data + 40 * 1024, floorBytes);
  const std::vector<uint8_t> stray(40 * 1024, 0x55);

  std::vector<uint8_t> afterTheEnd(white.begin(), white.begin() + static_cast<std::ptrdiff_t>(cut));
  const uint8_t end[] = {0xFF, 0xD9};
  afterTheEnd.insert(afterTheEnd.end(), std::begin(end), std::end(end));
  const uint8_t longest[] = {0xFF, 0xFE, 0xFF, 0xFF};
  afterTheEnd.insert(afterTheEnd.end(), std::begin(longest), std::end(longest));
  afterTheEnd.resize(afterTheEnd.size() + 0xFFFF - 2, 0);
  const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
  afterTheEnd.insert(afterTheEnd.end(), std::begin(scan), std::end(scan));
  afterTheEnd.insert(afterTheEnd.end(), stray.begin(), stray.end());

  std::vector<uint8_t> betweenSegments(white.begin(), white.begin() + static_cast<std::ptrdiff_t>(cut));
  const uint8_t comment[] = {0xFF, 0xFE, 0, 5, 'c', 'u', 't'};
  betweenSegments.insert(betweenSegments.end(), std::begin(comment), std::end(comment));
  betweenSegments.insert(betweenSegments.end(), stray.begin(), stray.end());
  betweenSegments.insert(betweenSegments.end(), std::begin(end), std::end(end));

  for (const auto* bytes : {&afterTheEnd, &betweenSegments}) {
    SCOPED_TRACE(bytes == &afterTheEnd ? "a scan after the end marker" : "bytes between segments");
    ExpectRefusedCheaply(*bytes, PathOf("floor.jpg"), kSide, 64);
  }

  const std::vector<uint8_t> restarts = GenuineProgressiveJpeg(kSide, kSide, 3, Content::kWhite, false, 1);
  const SFirstScan restartFirst = FirstScanOf(restarts);
  const size_t past = restartFirst.data + floorBytes + 100;
  ASSERT_LT(past, restartFirst.end);
  const std::vector<uint8_t> pastTheFloor(restarts.begin(), restarts.begin() + static_cast<std::ptrdiff_t>(past));
  SCOPED_TRACE("a restart every MCU row, cut past the floor");
  ExpectOpensWith(pastTheFloor, kSide, LibjpegLeftColumns(pastTheFloor, kStrip).pixels);
}

}  // namespace
}  // namespace tf

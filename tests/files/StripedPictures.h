// Large pictures written without holding them: two colours, red in the top left stripeWidth x
// stripeHeight and blue everywhere else, so that a picture cut to its top left shows whether
// anything of the rest came in. PNG (1-bit palette, rows deflated one at a time), JPEG (rows
// encoded one at a time) and BMP (1-bit, bottom-up) compress to little or cost 1 bit a pixel.
// The JPEG writer from rows serves other JPEG tests too.
#pragma once
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tf::test {

inline bool IsStripeRed(int64_t x, int64_t y, int64_t stripeWidth, int64_t stripeHeight) {
  return x < stripeWidth && y < stripeHeight;
}

// Big-endian 32 bits.
inline void PutBe32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

inline void PngChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

// A 1-bit palette PNG (palette: red, blue). Declared width and height as given: with rows = false
// only the header and an empty data chunk are written (a size the reader must refuse unread).
inline std::string StripedPngBytes(uint32_t width, uint32_t height, int64_t stripeWidth, int64_t stripeHeight,
                                   bool rows = true) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr += std::string("\x01\x03\x00\x00\x00", 5);  // depth 1, palette, deflate, filter 0, no interlace
  PngChunk(out, "IHDR", ihdr);
  PngChunk(out, "PLTE", std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  std::string idat;
  if (rows) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return std::string();
    const size_t rowBytes = 1 + (size_t{width} + 7) / 8;
    // The two kinds of row: through the red stripe, and below it.
    std::vector<uint8_t> rowKinds[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
    for (int kind = 0; kind < 2; ++kind)
      for (uint32_t x = 0; x < width; ++x)
        if (!IsStripeRed(x, kind == 0 ? 0 : stripeHeight, stripeWidth, stripeHeight))
          rowKinds[kind][1 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    std::vector<uint8_t> row(rowBytes), chunk(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
      row = rowKinds[y < stripeHeight ? 0 : 1];
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(rowBytes);
      const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
      int code;
      do {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        code = deflate(&z, flush);
        idat.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
      } while (z.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    }
    deflateEnd(&z);
  }
  PngChunk(out, "IDAT", idat);
  PngChunk(out, "IEND", std::string());
  return out;
}

// A JPEG compressed in memory at quality 90 from rows handed over one at a time: `components` 1
// is grey, 3 is RGB. options(info) may change the settings after the defaults; rowAt(y) gives row
// y's samples.
template <typename Options, typename RowAt>
std::vector<uint8_t> JpegOfRows(int32_t width, int32_t height, int components, Options options, RowAt rowAt) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  options(info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {rowAt(static_cast<int64_t>(info.next_scanline))};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A baseline (or progressive) colour JPEG of the stripes, 4:2:0 unless fullChroma.
inline std::string StripedJpegBytes(int32_t width, int32_t height, int64_t stripeWidth, int64_t stripeHeight,
                                    bool progressive = false, bool fullChroma = false) {
  std::vector<uint8_t> rowKinds[2];
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<uint8_t>& row = rowKinds[kind];
    row.resize(size_t{3} * static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) {
      const bool red = IsStripeRed(x, kind == 0 ? 0 : stripeHeight, stripeWidth, stripeHeight);
      row[3 * x] = red ? 255 : 0;
      row[3 * x + 1] = 0;
      row[3 * x + 2] = red ? 0 : 255;
    }
  }
  const std::vector<uint8_t> bytes = JpegOfRows(
      width, height, 3,
      [&](jpeg_compress_struct& info) {
        if (fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        if (progressive) jpeg_simple_progression(&info);
      },
      [&](int64_t y) { return rowKinds[y < stripeHeight ? 0 : 1].data(); });
  return std::string(bytes.begin(), bytes.end());
}

// A 1-bit BMP (table: red, blue), bottom-up.
inline void WriteStripedBmp(const std::string& path, int32_t width, int32_t height, int64_t stripeWidth,
                            int64_t stripeHeight) {
  const int64_t stride = ((int64_t{width} + 31) / 32) * 4;
  const uint32_t offset = 14 + 40 + 8;
  std::ofstream out(path, std::ios::binary);
  auto le16 = [&](uint16_t v) { out.put(static_cast<char>(v)).put(static_cast<char>(v >> 8)); };
  auto le32 = [&](uint32_t v) {
    le16(static_cast<uint16_t>(v));
    le16(static_cast<uint16_t>(v >> 16));
  };
  out << "BM";
  le32(static_cast<uint32_t>(offset + stride * height));
  le32(0);
  le32(offset);
  le32(40);
  le32(static_cast<uint32_t>(width));
  le32(static_cast<uint32_t>(height));
  le16(1);
  le16(1);
  le32(0);
  le32(static_cast<uint32_t>(stride * height));
  le32(2835);
  le32(2835);
  le32(2);
  le32(0);
  le32(0x00FF0000u);  // red (B, G, R, 0)
  le32(0x000000FFu);  // blue
  std::vector<char> rowKinds[2] = {std::vector<char>(static_cast<size_t>(stride)),
                                    std::vector<char>(static_cast<size_t>(stride))};
  for (int kind = 0; kind < 2; ++kind)
    for (int64_t x = 0; x < width; ++x)
      if (!IsStripeRed(x, kind == 0 ? 0 : stripeHeight, stripeWidth, stripeHeight))
        rowKinds[kind][static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    const int64_t y = height - 1 - fileRow;
    out.write(rowKinds[y < stripeHeight ? 0 : 1].data(), stride);
  }
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tf::test

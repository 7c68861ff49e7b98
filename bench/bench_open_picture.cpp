// Memory of opening a picture file as a document (Release): the main window's open road
// (CMainFormFiles::OpenFile with the document window's own picture command), headless, the
// picture decoded, made the document and shown in its window. Each open runs in a child process
// of its own; the child reports its peak resident bytes above what it held before the open
// (VmHWM after the peak was started over) and the settled resident bytes with the window open,
// beside the kept picture's own bytes (w * h * 4) and the decode alone as the road reads the file
// (LoadPictureTopLeft cut to the canvas limit, in a child of its own). Goals: peak at most twice
// the kept picture, settled at most 1.5 times. The recording's paste event holds the layer's whole
// store: its blocks beyond the stream's memory bound wait in the scratch file (made under $TMPDIR,
// else /var/tmp), which a resident figure does not count; on a tmpfs they would still take memory.
//
// The pictures have texture in every pixel (no uniform stretch a store could share): RGB PNG,
// baseline 4:2:0 JPEG and 24-bit BMP of 10,000 x 10,000 and 12,000 x 12,000 (cut to the canvas
// limit), written row by row into a temporary folder.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "BenchFilesHost.h"
#include "ChildMeasure.h"
#include "app/MainFormFiles.h"
#include "files/ImageFiles.h"
#include "paper/CanvasLayers.h"
#include "platform/Confirm.h"
#include "platform/Warning.h"
#include "../tests/docwindow/DrawWindowFakes.h"

using namespace tf;
using namespace tf::bench;

namespace {

// The textured pixel (r, g, b) at (x, y).
inline void Texture(int64_t x, int64_t y, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>((x * 7 + y * 3) % 251);
  rgb[1] = static_cast<uint8_t>((x * 5 + y * 11) % 241);
  rgb[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
}

void PutBe32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void PngChunk(FILE* out, const char* type, const std::string& data) {
  std::string chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  chunk.append(type, 4);
  chunk += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  PutBe32(chunk, static_cast<uint32_t>(crc));
  std::fwrite(chunk.data(), 1, chunk.size(), out);
}

// An 8-bit RGB PNG, rows deflated one at a time into IDAT chunks of up to 1 MB.
void WritePng(const std::string& path, int32_t width, int32_t height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, out);
  std::string head;
  PutBe32(head, static_cast<uint32_t>(width));
  PutBe32(head, static_cast<uint32_t>(height));
  head += std::string("\x08\x02\x00\x00\x00", 5);
  PngChunk(out, "IHDR", head);
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3 + 1);
  std::vector<uint8_t> buffer(1 << 20);
  auto flushOut = [&](int mode) {
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, mode);
      const size_t n = buffer.size() - z.avail_out;
      if (n > 0) PngChunk(out, "IDAT", std::string(reinterpret_cast<char*>(buffer.data()), n));
    } while (z.avail_out == 0);
  };
  for (int64_t y = 0; y < height; ++y) {
    row[0] = 0;
    for (int64_t x = 0; x < width; ++x) Texture(x, y, &row[1 + 3 * x]);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    flushOut(Z_NO_FLUSH);
  }
  flushOut(Z_FINISH);
  deflateEnd(&z);
  PngChunk(out, "IEND", std::string());
  std::fclose(out);
}

// A baseline 4:2:0 JPEG at quality 90, written a row at a time.
void WriteJpeg(const std::string& path, int32_t width, int32_t height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int64_t y = info.next_scanline;
    for (int64_t x = 0; x < width; ++x) Texture(x, y, &row[3 * x]);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

// A 24-bit BMP, bottom-up.
void WriteBmp(const std::string& path, int32_t width, int32_t height) {
  WriteBmp24(path, width, height, [width](int64_t y, uint8_t* bgr) {
    for (int64_t x = 0; x < width; ++x) {
      uint8_t rgb[3];
      Texture(x, y, rgb);
      bgr[3 * x] = rgb[2], bgr[3 * x + 1] = rgb[1], bgr[3 * x + 2] = rgb[0];
    }
  });
}

// The file opened through the main window's road into a headless document window.
bool OpenThroughRoad(const std::string& path, int32_t& width, int32_t& height, std::shared_ptr<void>& held) {
  auto warnings = std::make_shared<QuietWarnings>();
  SetWarningHost(warnings.get());
  SDocumentCommandHooks hooks;
  hooks.newFromImage = NewDocumentFromPictureCommand;
  hooks.newFromReadPicture = NewDocumentTakingPictureCommand;
  SetDocumentCommandHooks(hooks);
  auto host = std::make_shared<BenchFilesHost>();
  auto files = std::make_shared<CMainFormFiles>(*host);
  TDrawWindow* window = files->OpenFile(path);
  held = std::make_shared<std::tuple<std::shared_ptr<QuietWarnings>, std::shared_ptr<BenchFilesHost>,
                                     std::shared_ptr<CMainFormFiles>>>(warnings, host, files);
  if (window == nullptr) return false;
  width = window->Document().canvasWidth;
  height = window->Document().canvasHeight;
  return true;
}

// The decode alone, as the road reads the file.
bool DecodeAlone(const std::string& path, int32_t& width, int32_t& height, std::shared_ptr<void>& held) {
  SPictureTopLeft read;
  if (LoadPictureTopLeft(path, kMaxCanvasSide, kMaxCanvasSide, read) != kImageOk || !read.picture) return false;
  width = read.picture->Width();
  height = read.picture->Height();
  held = std::shared_ptr<void>(std::move(read.picture));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // --open FILE: one open through the road in this process (for a heap profiler), its figures
  // printed. --write DIR: only the pictures written into DIR (kept). Otherwise an optional
  // argument keeps only the pictures whose names contain it.
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--open" && argc > 2) {
    int32_t width = 0, height = 0;
    std::shared_ptr<void> held;
    const int64_t before = test::ProcessStatusBytes("VmRSS:");
    test::ResetPeakResident();
    const bool ok = OpenThroughRoad(argv[2], width, height, held);
    std::printf("%s: %dx%d peak %.1f MB, held %.1f MB\n", ok ? "opened" : "failed", width, height,
                MB(test::PeakResidentBytes() - before), MB(test::ProcessStatusBytes("VmRSS:") - before));
    return ok ? 0 : 1;
  }
  const bool writeOnly = first == "--write" && argc > 2;
  const std::string only = writeOnly ? "" : first;
  // TF_BENCH_PICTURES: a folder the pictures were written into before (--write), read as it is.
  const char* given = std::getenv("TF_BENCH_PICTURES");
  const bool kept = writeOnly || (given != nullptr && *given != 0);
  char pattern[] = "/tmp/bench-open-XXXXXX";
  if (!kept && ::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = writeOnly ? std::string(argv[2]) : kept ? std::string(given) : std::string(pattern);
  struct Picture {
    std::string name, path;
    int32_t width, height;
  };
  std::vector<Picture> pictures;
  for (const int32_t side : {10000, 12000}) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    pictures.push_back({"PNG RGB " + size, dir + "/" + size + ".png", side, side});
    pictures.push_back({"JPEG baseline " + size, dir + "/" + size + ".jpg", side, side});
    pictures.push_back({"BMP 24-bit " + size, dir + "/" + size + ".bmp", side, side});
  }
  std::printf("%s the pictures in %s ...\n", kept && !writeOnly ? "reading" : "writing", dir.c_str());
  std::fflush(stdout);
  for (const Picture& p : pictures) {
    if ((!only.empty() && p.name.find(only) == std::string::npos) || (kept && !writeOnly)) continue;
    if (p.path.ends_with(".png")) WritePng(p.path, p.width, p.height);
    if (p.path.ends_with(".jpg")) WriteJpeg(p.path, p.width, p.height);
    if (p.path.ends_with(".bmp")) WriteBmp(p.path, p.width, p.height);
  }
  if (writeOnly) return 0;
  std::printf("\n%-24s %12s %9s %9s %9s %8s %8s %9s %9s %8s\n", "picture", "kept", "kept MB", "peak MB",
              "held MB", "peak/kept", "held/kept", "decode MB", "file MB", "seconds");
  for (const Picture& p : pictures) {
    if (!only.empty() && p.name.find(only) == std::string::npos) continue;
    const SChildFigure decode = MeasureInChild(
        [&](int32_t& w, int32_t& h, std::shared_ptr<void>& held) { return DecodeAlone(p.path, w, h, held); });
    const SChildFigure f = MeasureInChild(
        [&](int32_t& w, int32_t& h, std::shared_ptr<void>& held) { return OpenThroughRoad(p.path, w, h, held); });
    std::error_code error;
    const double fileMB = MB(static_cast<int64_t>(std::filesystem::file_size(p.path, error)));
    char kept[32];
    std::snprintf(kept, sizeof kept, "%dx%d", f.width, f.height);
    std::printf("%-24s %12s %9.1f %9.1f %9.1f %8.2f %8.2f %9.1f %9.1f %8.2f%s\n", p.name.c_str(), kept, f.keptMB,
                f.peakMB, f.settledMB, f.keptMB > 0 ? f.peakMB / f.keptMB : 0.0,
                f.keptMB > 0 ? f.settledMB / f.keptMB : 0.0, decode.peakMB, fileMB, f.seconds,
                f.ok ? "" : "  (failed)");
    std::fflush(stdout);
  }
  if (!kept) std::filesystem::remove_all(dir);
  return 0;
}

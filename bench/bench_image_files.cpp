// Image files: LoadImageFile and the PNG and JPEG writers on a seeded photo-like 4096 x 4096
// picture beside libpng and libjpeg-turbo alone (into and from B, G, R, A rows) and ImageMagick
// (MagickCore in the same process); the preview of an 8000 x 6000 JPEG decoded at 1/8; copy and
// paste of a 4096 x 4096 layer through the clipboard beside building its DIB alone.
//
// Run: build/bench/bench/bench_image_files (ImageMagick's peer from scripts/deps.sh --bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "BenchSupport.h"
#include "files/ClipboardExchange.h"
#include "files/FilePreview.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "platform/ClipboardFormats.h"
#include "platform/DenseMemory.h"

#if TF_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace tf {
namespace {

// 4096 x 4096 gives 16,777,216 pixels per run, the count every rate below uses.
constexpr int32_t kSide = 4096;
constexpr double kPixels = double(kSide) * kSide;

// Created once on the first call. If mkdtemp fails, "/tmp" is used, and every file below is
// written there.
std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/bench-images-XXXXXX";
    return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// Smooth gradients, soft blobs and a little grain: compresses like a photograph.
const SDib& Photo24() {
  // Built once on first use and kept for the whole run, at 300 dots per inch.
  static SDib dib = [] {
    SDib d;
    d.Make(kSide, kSide, 24, DpiToPelsPerMeter(300));
    uint64_t seed = 0x5eed;
    const int64_t stride = DibRowLength(kSide, 24);
    for (int y = 0; y < kSide; ++y) {
      uint8_t* row = d.pixels.get() + y * stride;
      for (int x = 0; x < kSide; ++x) {
        // seed & 7 gives 0 to 7, so the grain ranges from -4 to 3.
        const int grain = static_cast<int>(XorShift64(seed) & 7) - 4;
        const double fx = x / double(kSide), fy = y / double(kSide);
        const double blob = 60 * std::sin(fx * 9.0) * std::cos(fy * 7.0);
        // Limits the value to 0 to 255 before the cast truncates it. For example, 90 + 100 + 60 +
        // 3 = 253 stays, while anything above 255 becomes 255.
        auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        // Each triple holds B, G, R, the order that PhotoBgra and both library encoders read.
        row[3 * x] = clamp(90 + 100 * fy + blob + grain);
        row[3 * x + 1] = clamp(120 + 60 * fx - blob / 2 + grain);
        row[3 * x + 2] = clamp(200 - 120 * fy + blob / 3 + grain);
      }
    }
    return d;
  }();
  return dib;
}

// The same picture as B, G, R, A rows, top first.
const std::vector<uint8_t>& PhotoBgra() {
  static std::vector<uint8_t> bgra = [] {
    const SDib& d = Photo24();
    std::vector<uint8_t> out(size_t{4} * kSide * kSide);
    const int64_t stride = DibRowLength(kSide, 24);
    for (int y = 0; y < kSide; ++y) {
      // The DIB keeps its bottom row first, so output row y reads DIB row 4095 - y; y = 0 takes
      // row 4095.
      const uint8_t* s = d.pixels.get() + (kSide - 1 - y) * stride;
      uint8_t* o = out.data() + size_t{4} * kSide * y;
      for (int x = 0; x < kSide; ++x) {
        o[4 * x] = s[3 * x], o[4 * x + 1] = s[3 * x + 1], o[4 * x + 2] = s[3 * x + 2], o[4 * x + 3] = 255;
      }
    }
    return out;
  }();
  return bgra;
}

// Filled by the cases after their loops. Being a std::map, the reporter prints it sorted by name.
std::map<std::string, int64_t>& FileSizes() {
  static std::map<std::string, int64_t> sizes;
  return sizes;
}

int64_t FileSize(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadImageFileBytes(path, bytes);
  return static_cast<int64_t>(bytes.size());
}

// Written once at quality 90, so every JPEG load case decodes the same file.
const std::string& JpegFile() {
  static std::string path = [] {
    const std::string p = Folder() + "/photo.jpg";
    SJpegOptions o;
    o.quality = 90;
    jpegSaveImage(p, Photo24(), o);
    return p;
  }();
  return path;
}

const std::string& PngFile() {
  static std::string path = [] {
    const std::string p = Folder() + "/photo.png";
    pngSaveImage(p, Photo24(), -1);
    return p;
  }();
  return path;
}

// ---- libjpeg-turbo alone ----
struct JErr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// Replaces libjpeg's default fatal exit with a jump back to the setjmp in LibjpegDecode.
void JExit(j_common_ptr c) { longjmp(reinterpret_cast<JErr*>(c->err)->jump, 1); }

// Into fresh memory prepared as our loader prepares its picture (no zeroing, the same large-page
// hint), so that both sides pay the same for the memory and differ only in the decode.
bool LibjpegDecode(const std::vector<uint8_t>& bytes, std::unique_ptr<uint8_t[]>& out) {
  jpeg_decompress_struct info;
  JErr err;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JExit;
  // setjmp returns nonzero only after JExit; the decoder is then destroyed and the call reports
  // failure.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // The libjpeg-turbo extension writes 4 bytes per pixel as B, G, R, A, the same layout as our
  // loader.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const size_t size = size_t{4} * info.output_width * info.output_height;
  out.reset(new uint8_t[size]);
  PrepareDenseMemory(out.get(), size);
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION at = info.output_scanline;
    // Reads at most 16 rows per call; at scanline 4090 of 4096, count is 6.
    const JDIMENSION count = info.output_height - at < 16 ? info.output_height - at : 16;
    // Row pointers aim straight into out, top row first, so no copy follows the decode.
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = out.get() + size_t{4} * info.output_width * (at + i);
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void LibjpegEncodeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct info;
  JErr err;
  info.err = jpeg_std_error(&err.pub);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = kSide;
  info.image_height = kSide;
  info.input_components = 3;
  // The BGR input lets the DIB rows go to the encoder without conversion.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  const SDib& d = Photo24();
  const int64_t stride = DibRowLength(kSide, 24);
  while (info.next_scanline < info.image_height) {
    // Scanline 0 is DIB row 4095, because the DIB is stored bottom-up.
    JSAMPROW row = d.pixels.get() + (kSide - 1 - int64_t{info.next_scanline}) * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Flushing and fsync make the timed run include getting the file to storage, not only into
  // buffers.
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
}

// ---- libpng alone ----
struct PRead {
  const std::vector<uint8_t>* bytes;
  size_t at;
};
// Copies the next n bytes the decoder asks for and advances the cursor.
void PngReadFn(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<PRead*>(png_get_io_ptr(png));
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

void LibpngDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PRead r{&bytes, 0};
  png_set_read_fn(png, &r, PngReadFn);
  png_read_info(png, info);
  // These transforms make every pixel 4 bytes, B, G, R and a 0xFF filler. They must come before
  // png_read_update_info, which applies them to the row layout.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  out.resize(size_t{4} * w * h);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.data() + size_t{4} * w * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void LibpngEncodeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // 8-bit RGB without interlacing, the same kind of file the save case writes.
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Tells libpng the supplied rows are B, G, R.
  png_set_bgr(png);
  const SDib& d = Photo24();
  const int64_t stride = DibRowLength(kSide, 24);
  std::vector<png_bytep> rows(kSide);
  // Bottom-up DIB rows are passed top first.
  for (int y = 0; y < kSide; ++y) rows[y] = d.pixels.get() + (kSide - 1 - y) * stride;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
}

// Called inside the timed loops, so the library cases pay for reading the file, as LoadImageFile
// does.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  ReadImageFileBytes(path, b);
  return b;
}

// ---- the cases ----
void BM_Load_Jpeg_Ours(benchmark::State& state) {
  const std::string& path = JpegFile();
  for (auto _ : state) {
    std::unique_ptr<TMTC> image = LoadImageFile(path);
    // A width check confirms a real decode took place, not just a non-null result.
    if (!image || image->Width() != kSide) state.SkipWithError("the JPEG did not load");
    benchmark::DoNotOptimize(image.get());
  }
  SetPixelRate(state, kPixels);
  // Recorded after the loop, so the file read stays out of the timing.
  FileSizes()["jpeg (quality 90)"] = FileSize(path);
}
void BM_Load_Jpeg_Libjpeg(benchmark::State& state) {
  const std::string& path = JpegFile();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> out;  // a new picture each time, as a load makes
    if (!LibjpegDecode(Bytes(path), out)) state.SkipWithError("libjpeg refused the file");
    benchmark::DoNotOptimize(out.get());
  }
  SetPixelRate(state, kPixels);
}
void BM_Load_Png_Ours(benchmark::State& state) {
  const std::string& path = PngFile();
  // The loaded picture is discarded at the end of each pass, so every pass allocates afresh.
  for (auto _ : state) benchmark::DoNotOptimize(LoadImageFile(path));
  SetPixelRate(state, kPixels);
  FileSizes()["png (default)"] = FileSize(path);
}
void BM_Load_Png_Libpng(benchmark::State& state) {
  const std::string& path = PngFile();
  for (auto _ : state) {
    std::vector<uint8_t> out;  // a new picture each time, as a load makes
    LibpngDecode(Bytes(path), out);
  }
  SetPixelRate(state, kPixels);
}
void BM_Save_Jpeg_Ours(benchmark::State& state) {
  SJpegOptions o;
  o.quality = 90;
  const std::string path = Folder() + "/ours.jpg";
  // The same file is overwritten on each pass.
  for (auto _ : state) jpegSaveImage(path, Photo24(), o);
  SetPixelRate(state, kPixels);
}
void BM_Save_Jpeg_Libjpeg(benchmark::State& state) {
  const std::string path = Folder() + "/lib.jpg";
  for (auto _ : state) LibjpegEncodeFile(path);
  SetPixelRate(state, kPixels);
  FileSizes()["jpeg by libjpeg alone"] = FileSize(path);
}
void BM_Save_Png_Ours(benchmark::State& state) {
  const std::string path = Folder() + "/ours.png";
  for (auto _ : state) pngSaveImage(path, Photo24(), -1);
  SetPixelRate(state, kPixels);
}
void BM_Save_Png_Libpng(benchmark::State& state) {
  const std::string path = Folder() + "/lib.png";
  for (auto _ : state) LibpngEncodeFile(path);
  SetPixelRate(state, kPixels);
  FileSizes()["png by libpng alone"] = FileSize(path);
}

#if TF_BENCH_HAVE_MAGICK
void MagickLoad(benchmark::State& state, const std::string& path) {
  // The export buffer is allocated once and reused on every pass.
  std::vector<uint8_t> out(size_t{4} * kSide * kSide);
  for (auto _ : state) {
    ExceptionInfo* e = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    std::strncpy(info->filename, path.c_str(), MaxTextExtent - 1);
    Image* image = ReadImage(info, e);
    // Exports to B, G, R, A bytes, matching the other loaders' output.
    if (image) ExportImagePixels(image, 0, 0, kSide, kSide, "BGRA", CharPixel, out.data(), e);
    if (image) DestroyImage(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(e);
  }
  SetPixelRate(state, kPixels);
}
void MagickSave(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t>& bgra = PhotoBgra();
  for (auto _ : state) {
    ExceptionInfo* e = AcquireExceptionInfo();
    // Built from the top-first BGRA rows, in the same layout the other cases use.
    Image* image = ConstituteImage(kSide, kSide, "BGRA", CharPixel, bgra.data(), e);
    ImageInfo* info = CloneImageInfo(nullptr);
    info->quality = 90;
    // The .jpg or .png extension in the name selects the format that WriteImage writes.
    std::strncpy(image->filename, path.c_str(), MaxTextExtent - 1);
    image->quality = 90;
    // Dropping the alpha channel makes the output RGB, like the library writers.
    image->matte = MagickFalse;
    WriteImage(info, image);
    DestroyImage(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(e);
  }
  SetPixelRate(state, kPixels);
}
void BM_Load_Jpeg_Magick(benchmark::State& state) { MagickLoad(state, JpegFile()); }
void BM_Load_Png_Magick(benchmark::State& state) { MagickLoad(state, PngFile()); }
void BM_Save_Jpeg_Magick(benchmark::State& state) { MagickSave(state, Folder() + "/magick.jpg"); }
void BM_Save_Png_Magick(benchmark::State& state) { MagickSave(state, Folder() + "/magick.png"); }
#endif

// The file dialog's preview of a large JPEG: decoded at 1/8, scaled into 126 x 126.
void BM_Preview_Jpeg8000x6000(benchmark::State& state) {
  // Built once: an 8000 x 6000 picture of about 144 MB in 24-bit DIB form.
  static std::string path = [] {
    SDib big;
    big.Make(8000, 6000, 24, 0);
    uint64_t seed = 7;
    // A photo-like picture: smooth colour with a little grain.
    const int64_t stride = DibRowLength(8000, 24);
    for (int64_t y = 0; y < 6000; ++y)
      for (int64_t x = 0; x < 8000; ++x) {
        uint8_t* p = big.pixels.get() + y * stride + 3 * x;
        const uint8_t grain = static_cast<uint8_t>(XorShift64(seed) & 3);
        // x / 40 and y / 30 stay within 0 to 199, and (x + y) / 60 peaks at 233, so with grain of
        // at most 3 no byte wraps.
        p[0] = static_cast<uint8_t>(x / 40 + grain), p[1] = static_cast<uint8_t>(y / 30 + grain);
        p[2] = static_cast<uint8_t>((x + y) / 60 + grain);
      }
    const std::string p = Folder() + "/big.jpg";
    jpegSaveImage(p, big, SJpegOptions{});
    return p;
  }();
  // The target picture is reused across passes.
  TMTC into;
  for (auto _ : state) {
    SSize size;
    benchmark::DoNotOptimize(CFilePreview::MakePicture(path, into, size));
  }
  // The rate counts the source's 48,000,000 pixels; the reporter passes 48 megapixels to turn it
  // back into milliseconds.
  SetPixelRate(state, 8000.0 * 6000.0, 0);
  FileSizes()["preview source 8000 x 6000 jpeg"] = FileSize(Folder() + "/big.jpg");
}

// Copy (the DIB built and put on the clipboard) and paste (read back as a 32-bit image).
TMTC& Layer() {
  static TMTC image(kSide, kSide);
  // The static flag makes the copy from PhotoBgra happen only on the first call.
  static bool filled = [] {
    std::memcpy(image.Bits(), PhotoBgra().data(), PhotoBgra().size());
    return true;
  }();
  (void)filled;
  return image;
}
void BM_Clip_CopyPaste_Ours(benchmark::State& state) {
  MemoryClipboard clipboard;
  // A memory clipboard replaces the service for this case, and the previous service is restored
  // after the loop.
  ClipboardService* old = SetClipboardService(&clipboard);
  TMTC& layer = Layer();
  for (auto _ : state) {
    // Emptied on each pass, so every put starts from a clear clipboard.
    ClipboardEmpty(WindowHandle{}, true);
    PutClipboardImage32(WindowHandle{}, layer, SRectWH{0, 0, kSide, kSide});
    benchmark::DoNotOptimize(ReadClipboardImage(WindowHandle{}));
  }
  SetClipboardService(old);
  SetPixelRate(state, kPixels);
}
// The DIB built alone, into a new block each time (as a copy must: the clipboard keeps it).
void BM_Clip_DibBuild(benchmark::State& state) {
  TMTC& layer = Layer();
  for (auto _ : state) {
    std::vector<uint8_t> out;
    // Builds a 32-bit DIB into a new vector on every pass.
    BuildClipboardBmp(layer, SRectWH{0, 0, kSide, kSide}, 32, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetPixelRate(state, kPixels);
}

// The processor time of every thread of the process (the rate is per that time).
BENCHMARK(BM_Load_Jpeg_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Load_Jpeg_Libjpeg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Load_Png_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_Png_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Jpeg_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Jpeg_Libjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Png_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Png_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
#if TF_BENCH_HAVE_MAGICK
BENCHMARK(BM_Load_Jpeg_Magick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_Png_Magick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Jpeg_Magick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_Png_Magick)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_Preview_Jpeg8000x6000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Clip_CopyPaste_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Clip_DibBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Time per run of each case (ms), then the ratios the goals name and the file sizes.
class ImageReporter : public RateReporter {
 public:
  // The standard table prints first, then the summary below it.
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Milliseconds a run took: the pixels of a run (in millions) over its rate.
    auto ms = [&](const char* name, double megapixels = kPixels / 1e6) {
      auto it = rates_.find(std::string(name) + "/real_time");
      // JPEG loads are measured in process CPU time, so their results carry that suffix.
      if (it == rates_.end()) it = rates_.find(std::string(name) + "/process_time");
      return it == rates_.end() || it->second <= 0 ? 0.0 : 1000.0 * megapixels / it->second;
    };
    auto ratio = [&](const char* what, const char* ours, const char* peer) {
      const double a = ms(ours), b = ms(peer);
      // A line prints only when both sides ran, so the ImageMagick lines vanish when that peer is
      // not built.
      if (a > 0 && b > 0) std::printf("  %-34s %8.1f ms vs %8.1f ms   %.2fx\n", what, a, b, a / b);
    };
    std::printf("\nTime of ours over the peer's (lower is better):\n");
    ratio("load JPEG / libjpeg (process CPU)", "BM_Load_Jpeg_Ours", "BM_Load_Jpeg_Libjpeg");
    ratio("load PNG / libpng alone", "BM_Load_Png_Ours", "BM_Load_Png_Libpng");
    ratio("save JPEG / libjpeg alone", "BM_Save_Jpeg_Ours", "BM_Save_Jpeg_Libjpeg");
    ratio("save PNG / libpng alone", "BM_Save_Png_Ours", "BM_Save_Png_Libpng");
    ratio("load JPEG / ImageMagick", "BM_Load_Jpeg_Ours", "BM_Load_Jpeg_Magick");
    ratio("load PNG / ImageMagick", "BM_Load_Png_Ours", "BM_Load_Png_Magick");
    ratio("save JPEG / ImageMagick", "BM_Save_Jpeg_Ours", "BM_Save_Jpeg_Magick");
    ratio("save PNG / ImageMagick", "BM_Save_Png_Ours", "BM_Save_Png_Magick");
    ratio("copy+paste 4096^2 / DIB build", "BM_Clip_CopyPaste_Ours", "BM_Clip_DibBuild");
    std::printf("  %-34s %8.1f ms (goal: under 50 ms)\n", "preview of an 8000x6000 JPEG", ms("BM_Preview_Jpeg8000x6000", 48.0));
    std::printf("\nFile sizes of the 4096 x 4096 picture:\n");
    // Sizes print in name order, as the map keeps them.
    for (const auto& [name, size] : FileSizes()) std::printf("  %-34s %10lld bytes\n", name.c_str(), static_cast<long long>(size));
  }
};

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
#if TF_BENCH_HAVE_MAGICK
  // MagickCore must be started before any ImageMagick case runs, and is stopped only after all of
  // them finish.
  MagickCoreGenesis(argv[0], MagickFalse);
#endif
  tf::ImageReporter reporter;
  const int result = tf::RunBenchmarks(argc, argv, reporter);
#if TF_BENCH_HAVE_MAGICK
  MagickCoreTerminus();
#endif
  return result;
}

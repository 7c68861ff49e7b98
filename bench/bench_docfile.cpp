// Saving and opening a 4096 x 4096 document of 10 or 20 layers (per ten: one noisy photo-like
// layer; strokes, flat fills and transparency in the others; two masks) as a native document
// (.tfi), in memory, against its own save and libpng's default encode of its composed canvas as
// RGB in the same run.
//
// After the table, open and save of each document are run interleaved, five times each, and
// their medians compared in wall-clock time (the open unpacks on up to four threads) and in
// processor time of the whole process.
//
// Run: build/bench/bench/bench_docfile (libpng from scripts/deps.sh --bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "files/DocFile.h"
#include "paper/HeadlessWindow.h"
#include "platform/Stream.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"

#if TF_BENCH_HAVE_PNG
#include <png.h>
#endif

namespace tf {
namespace {

// Width and height of every layer and mask built below.
constexpr int32_t kSide = 4096;
// The same flags go to every save, in the benchmark and in the interleaved comparison.
constexpr uint32_t kFlags = kDocLayers | kDocMasks | kDocThumbnail | kDocEvents;

// Each channel must be below 256; a larger value would spill into the channel above it.
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// One cached document: the window owns the paper, saved holds the bytes of the latest .tfi save
// (read back by the open benchmarks), and png holds the latest encode.
struct Document {
  HeadlessDocumentWindow window;
  std::vector<uint8_t> saved;
  std::vector<uint8_t> png;
};

// The photo layer: smooth shading with sensor noise, every pixel opaque.
void PaintPhoto(CBlockVMTC& photo, uint64_t& seed) {
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // n is 0 to 15 and is added to all three channels; the & 0xFF wraps the gradients, so at x =
      // 4095 red is 204 + n.
      const uint32_t n = uint32_t(XorShift64(seed) & 15);
      photo.SetPixel(x, y, Pack(255, (x / 20 + n) & 0xFF, (y / 18 + 40 + n) & 0xFF, ((x + y) / 40 + n) & 0xFF));
    }
}

// Builds each layer count's document once and keeps it in a static map for the rest of the
// process; operator[] inserts a null pointer on first use, and the lambda fills it.
Document& TheDocument(int32_t layerCount = 10) {
  static std::map<int32_t, Document*> documents;
  Document*& document = documents[layerCount];
  if (document == nullptr) document = [layerCount] {
    auto* d = new Document;
    TPaper& paper = d->window.Paper();
    // Nothing can be measured without the document, so a failed creation aborts.
    if (!paper.NewDocument("bench.tfi", &d->window.Flow(), false, false, 350, kSide, kSide)) std::abort();
    CLayerMngr& layers = paper.Layers();
    uint64_t seed = 7;
    // Layer 0: a photo: smooth shading with sensor noise, every pixel opaque.
    CBlockVMTC& photo = *layers.Get(0)->Store();
    PaintPhoto(photo, seed);
    for (int32_t i = 1; i < layerCount; ++i) {
      const int32_t at = layers.InsertLayer(i, kSide, kSide, true, 255, false, uint8_t(i % 4 == 0 ? 3 : i % 22));
      // A negative index means the insert failed.
      if (at < 0) std::abort();
      layers.AssignDefaultName(at, 1);
      CBlockVMTC& store = *layers.Get(at)->Store();
      // i % 10 decides the kind: of layers 1 to 9, layers 1 and 2 get fills, 3 to 7 get strokes
      // and 8 and 9 get the veil; with 20 layers, layer 10 is a second photo.
      const int32_t kind = i % 10;
      if (kind == 0) {
        PaintPhoto(store, seed);
      } else if (kind <= 2) {  // flat fills
        for (int32_t r = 0; r < 6; ++r) {
          // Corners below 3000 keep each 1000 x 900 rectangle inside the layer, at most up to x
          // 3999 and y 3898.
          const int32_t x0 = int32_t(XorShift64(seed) % 3000), y0 = int32_t(XorShift64(seed) % 3000);
          const uint32_t colour = Pack(255, uint32_t(XorShift64(seed) & 0xFF), 90, 200);
          for (int32_t y = y0; y < y0 + 900; ++y)
            for (int32_t x = x0; x < x0 + 1000; ++x) store.SetPixel(x, y, colour);
        }
      } else if (kind <= 7) {  // strokes
        // Stroke widths run from 6 to 15 as s % 10 cycles.
        for (int32_t s = 0; s < 12; ++s)
          PaintWalkStroke(store, kSide, seed, uint32_t(XorShift64(seed)), 6 + s % 10, 3000);
      } else {  // transparency: a fading veil over the lower half
        for (int32_t y = kSide / 2; y < kSide; ++y)
          for (int32_t x = 0; x < kSide; ++x)
            store.SetPixel(x, y, Pack(uint32_t((y - kSide / 2) * 255 / (kSide / 2)), 30, 60, 120));
      }
      store.Compact();
    }
    photo.Compact();
    CMaskMngr& masks = *paper.MaskMngr();
    for (int32_t m = 0; m < 2; ++m) {
      // Using the current count as the index appends the mask; Renumber runs once after both masks
      // are inserted.
      auto mask = CMaskData::Create(masks.GetCount(), kSide, kSide);
      CBlockVCH& values = *mask->Store();
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          // An ellipse centred at (2048, 2048): mask 0 has radii 1200 x 1500 and is 255 everywhere
          // inside; mask 1 has radii 1800 x 1500 and falls from 255 at the centre toward 0 at the
          // rim; pixels outside are not written.
          const double dx = (x - 2048.0) / (1200.0 + 600 * m), dy = (y - 2048.0) / 1500.0;
          const double d = dx * dx + dy * dy;
          if (d < 1.0) *values.PixelPtr(x, y, true) = m == 0 ? 255 : uint8_t(255 * (1.0 - d));
        }
      values.Compact();
      masks.InsertMask(masks.GetCount(), mask);
    }
    masks.Renumber();
    // Composes the layers, so DisplayBuffer holds the canvas that the PNG benchmark encodes.
    paper.RedrawAll(true);
    return d;
  }();
  return *document;
}

void BM_DocSave(benchmark::State& state) {
  Document& d = TheDocument(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    MemoryStream stream;
    if (!WriteDocStream(stream, d.window.Paper(), kFlags, nullptr)) state.SkipWithError("save failed");
    // Keeps the latest bytes for the open benchmark and for the size counter.
    d.saved = stream.TakeBytes();
  }
  state.counters["size_MB"] = double(d.saved.size()) / 1e6;
}

void BM_DocOpen(benchmark::State& state) {
  Document& d = TheDocument(static_cast<int32_t>(state.range(0)));
  // Saves once here when no save has run yet, so the open benchmark still has bytes to load when
  // run alone.
  if (d.saved.empty()) {
    MemoryStream stream;
    WriteDocStream(stream, d.window.Paper(), kFlags, nullptr);
    d.saved = stream.TakeBytes();
  }
  for (auto _ : state) {
    HeadlessDocumentWindow window;
    MemoryStream stream(d.saved);
    // Any result other than 0 counts as a failed open.
    if (LoadDocStream(stream, window.Paper(), "bench.tfi", nullptr) != 0) state.SkipWithError("open failed");
  }
}

#if TF_BENCH_HAVE_PNG
void BM_PngEncodeCanvas(benchmark::State& state) {
  // Uses the default ten-layer document, the one the reporter's ratios compare against.
  Document& d = TheDocument();
  TTC& canvas = d.window.Paper().DisplayBuffer();
  for (auto _ : state) {
    d.png.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng long-jumps back here on an error; the structs are destroyed and the benchmark is
    // marked failed.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      state.SkipWithError("png failed");
      return;
    }
    // Sends libpng's output to a callback that appends each chunk to d.png.
    png_set_write_fn(
        png, &d.png,
        [](png_structp p, png_bytep data, png_size_t length) {
          auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
          v->insert(v->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows hold B, G, R and a fourth byte
    // Each row is handed to libpng straight from the canvas, kSide pixels starting at Pixel(0, y).
    for (int32_t y = 0; y < kSide; ++y) png_write_row(png, reinterpret_cast<png_bytep>(canvas.Pixel(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  state.counters["size_MB"] = double(d.png.size()) / 1e6;
}
#endif

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Has no check for an empty vector; it is only called with five values, so index 2 is the exact
  // middle.
  return v[v.size() / 2];
}

// Save and open of the document of layerCount layers, interleaved, five of each: medians of wall
// and processor milliseconds.
void CompareInterleaved(int32_t layerCount) {
  // Each round saves before it opens, so every open reads the bytes of that same round's save.
  Document& d = TheDocument(layerCount);
  std::vector<double> saveWall, saveCpu, openWall, openCpu;
  for (int round = 0; round < 5; ++round) {
    auto w0 = std::chrono::steady_clock::now();
    double c0 = ProcessSeconds();
    MemoryStream out;
    if (!WriteDocStream(out, d.window.Paper(), kFlags, nullptr)) std::abort();
    saveWall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    saveCpu.push_back((ProcessSeconds() - c0) * 1e3);
    d.saved = out.TakeBytes();
    w0 = std::chrono::steady_clock::now();
    c0 = ProcessSeconds();
    {
      HeadlessDocumentWindow window;
      MemoryStream in(d.saved);
      if (LoadDocStream(in, window.Paper(), "bench.tfi", nullptr) != 0) std::abort();
    }
    openWall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    openCpu.push_back((ProcessSeconds() - c0) * 1e3);
  }
  const double sw = Median(saveWall), sc = Median(saveCpu), ow = Median(openWall), oc = Median(openCpu);
  std::printf("%d layers, medians of 5 interleaved: save %.1f ms (processor %.1f), open %.1f ms (processor %.1f);"
              " open / save %.2f wall, %.2f processor\n",
              layerCount, sw, sc, ow, oc, ow / sw, oc / sc);
}

// Keeps each run's time per iteration and size, and prints the ratios after the table.
class DocReporter : public benchmark::ConsoleReporter {
 public:
  // OO_Tabular prints the size_MB counter as a table column.
  DocReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // Builds names such as "BM_DocSave/10", the keys Finalize looks up.
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      // Adjusted real time is the wall time per iteration in the run's unit, milliseconds here.
      ms_[name] = run.GetAdjustedRealTime();
      auto size = run.counters.find("size_MB");
      if (size != run.counters.end()) mb_[name] = size->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // operator[] inserts 0 for a benchmark that did not run (filtered out, or built without
    // libpng), so the checks below skip its lines.
    const double save = ms_["BM_DocSave/10"], open = ms_["BM_DocOpen/10"], png = ms_["BM_PngEncodeCanvas"];
    for (const char* layers : {"10", "20"}) {
      const double s = ms_[std::string("BM_DocSave/") + layers], o = ms_[std::string("BM_DocOpen/") + layers];
      if (s <= 0 || o <= 0) continue;
      std::printf("\nDocument of %s layers and 2 masks, 4096 x 4096:\n", layers);
      std::printf("  .tfi save %.1f ms, open %.1f ms, %.2f MB; open / save %.2f\n", s, o,
                  mb_[std::string("BM_DocSave/") + layers], o / s);
    }
    if (png > 0 && save > 0) {
      std::printf("  libpng default encode of the composed canvas (RGB) %.1f ms, %.2f MB\n", png,
                  mb_["BM_PngEncodeCanvas"]);
      // A factor above 1 means the .tfi operation took less time than the PNG encode.
      std::printf("  10 layers: save is %.1fx as fast as the PNG encode; open %.1fx; size .tfi / PNG %.2f\n",
                  png / save, png / open, mb_["BM_DocSave/10"] / mb_["BM_PngEncodeCanvas"]);
    }
  }

 private:
  std::map<std::string, double> ms_;
  std::map<std::string, double> mb_;
};

// Real time is measured because the open uses several threads; each benchmark runs for at least
// one second.
BENCHMARK(BM_DocSave)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DocOpen)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#if TF_BENCH_HAVE_PNG
// Two fixed iterations.
BENCHMARK(BM_PngEncodeCanvas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  tf::DocReporter reporter;
  // A nonzero code from the benchmark run ends the program before the interleaved comparison.
  if (const int code = tf::RunBenchmarks(argc, argv, reporter)) return code;
  std::printf("\n");
  // Reuses the documents that the benchmarks built and cached; a document the benchmarks did not
  // build is built here.
  for (const int32_t layers : {10, 20}) tf::CompareInterleaved(layers);
  return 0;
}

// The scanner against its floor in the same run: an A4 colour page at 300 dpi (2480 x 3507) from
// the scanner library's test device, taken by the program's session (device list, options,
// worker thread, frames into a picture) beside the bare library loop that opens the device and
// calls sane_read into a page buffer until the page ends (aim: within 1.2x).
//
// The test device is set up in a temporary settings folder (SANE_CONFIG_DIR), as the tests do.
#include <dlfcn.h>
#include <sane/sane.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "files/Scanner.h"
#include "raster/DibImage.h"

namespace tf {
namespace {

const std::string kFolder = "/tmp/tf-bench-scanner";

// A4 in colour at 300 dpi, the test device's colour pattern.
void WriteSettings() {
  std::filesystem::create_directories(kFolder);
  std::ofstream(kFolder + "/dll.conf") << "test\n";
  std::ofstream(kFolder + "/test.conf")
      << "number_of_devices 1\nmode Color\ndepth 8\nresolution 300.0\ntest-picture \"Color pattern\"\n"
         "geometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 210.0\nbr_y 297.0\n";
  setenv("SANE_CONFIG_DIR", kFolder.c_str(), 1);
}

// Chooses the first device and presses Scan with the settings as they are.
struct BenchScanner : ScannerUiHost {
  int32_t ChooseDevice(const std::vector<SScannerDevice>& devices, int32_t) override {
    return devices.empty() ? -1 : 0;
  }
  bool RunScanDialog(CScanSession&) override { return true; }
  // Waits as the window's loop does, asleep between looks (a spinning wait would take a core from
  // the reading worker on a busy machine).
  void WaitForTransfer(CScanSession&, const std::function<bool()>& finished) override {
    while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

int64_t g_pixels = 0;

void BM_ScanSession(benchmark::State& state) {
  BenchScanner host;
  for (auto _ : state) {
    std::unique_ptr<TTC> picture = ScanSession().AcquireImage(host);
    if (!picture) {
      state.SkipWithError("the test device gave no picture");
      return;
    }
    g_pixels = int64_t{picture->Width()} * picture->Height();
    benchmark::DoNotOptimize(picture->Pixel(0, 0));
  }
  state.counters["pixels"] = static_cast<double>(g_pixels);
}

// The library's own calls, as few as a page needs: load, initialise, open, start, read, close.
void BM_SaneReadLoop(benchmark::State& state) {
  using InitFn = SANE_Status (*)(SANE_Int*, SANE_Auth_Callback);
  using ExitFn = void (*)();
  using OpenFn = SANE_Status (*)(SANE_String_Const, SANE_Handle*);
  using CloseFn = void (*)(SANE_Handle);
  using StartFn = SANE_Status (*)(SANE_Handle);
  using ParamsFn = SANE_Status (*)(SANE_Handle, SANE_Parameters*);
  using ReadFn = SANE_Status (*)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
  using CancelFn = void (*)(SANE_Handle);
  std::vector<SANE_Byte> buffer(64 * 1024);
  for (auto _ : state) {
    // A page is new memory each time, as every scan's picture is.
    std::vector<SANE_Byte> page;
    void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      state.SkipWithError("libsane.so.1 is not installed");
      return;
    }
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "sane_init"));
    auto exit = reinterpret_cast<ExitFn>(dlsym(lib, "sane_exit"));
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "sane_open"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "sane_close"));
    auto start = reinterpret_cast<StartFn>(dlsym(lib, "sane_start"));
    auto params = reinterpret_cast<ParamsFn>(dlsym(lib, "sane_get_parameters"));
    auto read = reinterpret_cast<ReadFn>(dlsym(lib, "sane_read"));
    auto cancel = reinterpret_cast<CancelFn>(dlsym(lib, "sane_cancel"));
    SANE_Int version = 0;
    SANE_Handle device = nullptr;
    if (init(&version, nullptr) != SANE_STATUS_GOOD || open("test:0", &device) != SANE_STATUS_GOOD ||
        start(device) != SANE_STATUS_GOOD) {
      state.SkipWithError("the test device does not open");
      dlclose(lib);
      return;
    }
    SANE_Parameters p{};
    params(device, &p);
    page.resize(static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines > 0 ? p.lines : 1));
    size_t at = 0;
    for (;;) {
      SANE_Int got = 0;
      if (read(device, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got) != SANE_STATUS_GOOD) break;
      if (at + static_cast<size_t>(got) > page.size()) page.resize(at + static_cast<size_t>(got));
      std::copy_n(buffer.data(), got, page.data() + at);
      at += static_cast<size_t>(got);
    }
    cancel(device);
    close(device);
    exit();
    dlclose(lib);
    benchmark::DoNotOptimize(page.data());
  }
}

BENCHMARK(BM_SaneReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScanSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  tf::WriteSettings();
  tf::TimeRatioReporter reporter("BM_ScanSession", "BM_SaneReadLoop", 1.2, "ms");
  return tf::RunBenchmarks(argc, argv, reporter);
}

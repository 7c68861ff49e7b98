// The file road and printing against their floors in the same run (offscreen Qt):
//   - OpenFile of a 4096^2 PNG up to a shown document window, beside LoadImageFile alone, and of a
//     20-layer 4096^2 .tfi beside LoadDocFile into a bare document (aim: within 1.2x). The picture
//     becomes a document through the document window's own command, as the menus run it;
//   - SamplePrintPreview 400 x 300 from a 4096^2 picture at quality 1 (aim: 60 a second or more)
//     and at quality 4;
//   - printing 4096^2 into a PDF through the printer host beside QPainter::drawImage of the same
//     picture into the same PDF printer alone (aim: within 1.2x).
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <filesystem>

#include "BenchSupport.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "app/MainFormFiles.h"
#include "app/PrintLayout.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/FileCommands.h"
#include "app/qt/MainForm.h"
#include "files/DocFile.h"
#include "files/ImageFiles.h"
#include "paper/Paper.h"
#include "platform/qt/QtPrinter.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

// The generated PNG and .tfi files and both PDFs are written here; PngPath and TfiPath check only
// that their file exists, so inputs left by an earlier run are reused as they are.
const std::string kFolder = "/tmp/tf-bench-file-road";

// Built once, on the first call, and shared by every benchmark. Each pixel is opaque, with red x /
// 16, green y / 16 and blue (x ^ y) & 0xFF; for (100, 40) that gives red 6, green 2 and blue 0x64
// ^ 0x28 = 76.
TMTC& Picture() {
  static TMTC image(4096, 4096);
  static bool made = false;
  if (!made) {
    for (int32_t y = 0; y < 4096; ++y)
      for (int32_t x = 0; x < 4096; ++x)
        *image.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x / 16) << 16 | static_cast<uint32_t>(y / 16) << 8 |
                             static_cast<uint32_t>((x ^ y) & 0xFF);
    made = true;
  }
  return image;
}

// One form serves every benchmark. It is sized and shown before any file is opened into it.
TMainForm& Form() {
  static TMainForm* form = nullptr;
  if (form == nullptr) {
    InstallUiHosts();
    form = new TMainForm(SMainFormStart{});
    form->resize(1000, 800);
    form->show();
  }
  return *form;
}

// The QImage reads the picture's memory in place, as rows of 4 * 4096 bytes starting at Pixel(0,
// 0).
std::string PngPath() {
  const std::string path = kFolder + "/big.png";
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(kFolder);
    const TMTC& image = Picture();
    QImage(reinterpret_cast<const uchar*>(image.Pixel(0, 0)), 4096, 4096, 4 * 4096, QImage::Format_RGB32)
        .save(QString::fromStdString(path), "PNG", 90);
  }
  return path;
}

// The document is built through the form's own document window. Its first layer already exists,
// and each later pass adds one above the active layer. The offsets stay below 3072, so a 1024
// patch always ends inside 4096; for i = 19 the patch sits at (2850, 158) with red 228. The window
// is deleted afterwards, so the timed opens start with no document open.
std::string TfiPath() {
  const std::string path = kFolder + "/big.tfi";
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(kFolder);
    TMainForm& form = Form();
    form.NewDocumentWindow(4096, 4096, "big", false, 0, 72);
    TDrawWindow& w = form.ActiveDrawWindow()->Core();
    TPaper& paper = w.Document();
    TMTC patch(1024, 1024);
    for (int32_t i = 0; i < 20; ++i) {
      if (i > 0) paper.AddLayerAboveActive(&w.Flow(), 0, false);
      patch.FillAll(0xFF000000u | static_cast<uint32_t>(i * 12) << 16 | 0x4080);
      paper.PutImage(paper.GetLayerCount() - 1, patch, 255, (i * 150) % 3072, (i * 170) % 3072);
    }
    SaveDocFile(path, paper, 0);
    delete form.ActiveDrawWindow()->SubWindow();
  }
  return path;
}

// Each document is marked unmodified before its subwindow is deleted. The events that the closing
// queued are then run here, while timing is paused.
void CloseAll(TMainForm& form) {
  for (DrawWindowWidget* w : form.DrawWindows()) {
    w->Core().SetModified(false);
    delete w->SubWindow();
  }
  QApplication::processEvents();
}

// Opens the file up to a shown window each iteration; the windows are closed outside the timing.
void OpenAndClose(benchmark::State& state, const std::string& path) {
  TMainForm& form = Form();
  // The events are processed inside the timing, so the window's showing counts as part of the
  // open.
  for (auto _ : state) {
    form.OpenFile(path);
    QApplication::processEvents();
    state.PauseTiming();
    CloseAll(form);
    state.ResumeTiming();
  }
}

void BM_OpenFilePng(benchmark::State& state) { OpenAndClose(state, PngPath()); }

// This is the floor for the PNG open: the decode alone, with no document and no window.
void BM_LoadImageFile(benchmark::State& state) {
  const std::string path = PngPath();
  for (auto _ : state) benchmark::DoNotOptimize(LoadImageFile(path, nullptr));
}

void BM_OpenFileTfi(benchmark::State& state) { OpenAndClose(state, TfiPath()); }

void BM_LoadDocFile(benchmark::State& state) {
  const std::string path = TfiPath();
  for (auto _ : state) {
    // The TPaper is constructed and destroyed inside the timed loop, so both count toward the
    // floor.
    TPaper paper(nullptr);
    benchmark::DoNotOptimize(LoadDocFile(path, paper));
  }
}

void BM_PrintPreview(benchmark::State& state) {
  const TMTC& source = Picture();
  TMTC surface(400, 300);
  // The argument is the preview quality, 1 or 4 as registered below.
  const auto q = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    SamplePrintPreview(source, surface, q, 1, 1, {0, 0, 400, 300});
    benchmark::DoNotOptimize(surface.Pixel(0, 0));
  }
  // kIsRate divides the iteration count by the elapsed time, which gives redraws per second.
  state.counters["per second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PrintPdf(benchmark::State& state) {
  std::filesystem::create_directories(kFolder);
  QtPrinterHost printer;
  printer.SetPdfOutput(kFolder + "/ours.pdf");
  // The placement matches the QRect(500, 500, 8000, 8000) that the floor draws into.
  const SPrintPlacement placement{500, 500, 8000, 8000};
  for (auto _ : state) PrintCopies(printer, Picture(), placement, 1, 1, "bench");
}

void BM_QtDrawImagePdf(benchmark::State& state) {
  std::filesystem::create_directories(kFolder);
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(kFolder + "/floor.pdf"));
  const TMTC& picture = Picture();
  const QImage image(reinterpret_cast<const uchar*>(picture.Pixel(0, 0)), 4096, 4096, 4 * 4096, QImage::Format_RGB32);
  for (auto _ : state) {
    // Each iteration opens a new painter on the printer and ends it, so every pass produces a
    // whole PDF.
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(QRect(500, 500, 8000, 8000), image);
    painter.end();
  }
}

// Each floor is registered just before its counterpart. MinTime(2) makes each run last at least
// two seconds.
BENCHMARK(BM_LoadImageFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OpenFilePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LoadDocFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OpenFileTfi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PrintPreview)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtDrawImagePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PrintPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Each iteration run's real time is kept by name, and once all runs are done the ratios against
// the floors are printed.
class FileRoadReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows and runs with no iterations are skipped. A later run under the same name
      // replaces the earlier one, and times are in the unit each benchmark set, milliseconds here.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Matching by prefix covers suffixes such as "/real_time" that UseRealTime adds to the names.
    // A missing name yields 0, and the printing below then skips that line.
    auto time = [&](const std::string& prefix) {
      for (const auto& [name, t] : times_)
        if (name.rfind(prefix, 0) == 0) return t;
      return 0.0;
    };
    auto ratio = [&](const char* what, const char* ours, const char* floor) {
      const double a = time(ours), b = time(floor);
      if (a > 0 && b > 0) std::printf("%s: %.1f ms beside %.1f ms, ratio %.2f (aim within 1.2)\n", what, a, b, a / b);
    };
    std::printf("\n");
    ratio("OpenFile 4096^2 PNG to a shown window", "BM_OpenFilePng", "BM_LoadImageFile");
    ratio("OpenFile 20-layer 4096^2 .tfi to a shown window", "BM_OpenFileTfi", "BM_LoadDocFile");
    ratio("Printing 4096^2 to PDF", "BM_PrintPdf", "BM_QtDrawImagePdf");
    for (const char* q : {"1", "4"}) {
      const double t = time(std::string("BM_PrintPreview/") + q);
      // With t in milliseconds, 12.5 ms gives 1000 / 12.5 = 80 a second.
      if (t > 0) std::printf("print preview 400 x 300 from 4096^2, q = %s: %.2f ms, %.0f per second%s\n", q, t, 1000.0 / t,
                             q[0] == '1' ? " (aim >= 60)" : "");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  // The platform has to be set before the QApplication exists, because Qt chooses its platform
  // plugin while constructing it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tf::FileRoadReporter reporter;
  return tf::RunBenchmarks(argc, argv, reporter);
}

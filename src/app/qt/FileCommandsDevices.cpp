// The file commands that reach devices: printing from the live preview, and the scanner.
#include <QMdiSubWindow>

#include "app/PrintLayout.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/FileCommands.h"
#include "app/qt/FormPrint.h"
#include "app/qt/MainForm.h"
#include "app/qt/ScanDialogs.h"
#include "files/Scanner.h"
#include "platform/Printer.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "platform/qt/QtHosts.h"

namespace tf {

namespace {

// The layout of each document window, for as long as the window is open.
SPrintSettings& SettingsOf(DrawWindowWidget* widget) {
  // Keyed by the widget's address; the destroyed connection erases the entry, so a later widget at
  // the same address starts from the defaults.
  static std::map<const QObject*, SPrintSettings> settings;
  auto it = settings.find(widget);
  if (it == settings.end()) {
    it = settings.emplace(widget, SPrintSettings{}).first;
    QObject::connect(widget, &QObject::destroyed, [](QObject* gone) { settings.erase(gone); });
  }
  return it->second;
}

// Prints the window's composed picture with its layout on the current printer.
bool PrintWindow(DrawWindowWidget* widget) {
  TPaper& paper = widget->Core().Document();
  TPrinterInfo info;
  // Printer info that can't be read ends the print with false and no warning from here.
  if (!GetPrinterHost().ReadPrinterInfo(info)) return false;
  const SPrintSettings& s = SettingsOf(widget);
  // Held through PrintCopies, so the buffer printed is the canvas-coloured display without pattern
  // and grid, and the display comes back when this returns.
  CPrintDisplayScope display(paper);
  const SPrintPlacement placement = ComputePrintPlacement(s, info, paper.canvasWidth, paper.canvasHeight,
                                                          paper.resolution);
  // The document's file path is the job's title.
  return PrintCopies(GetPrinterHost(), paper.DisplayBuffer(), placement, s.repeatX, s.repeatY, paper.filePath);
}

}  // namespace

bool TFileCommands::PageSetup() {
  if (!HasPrinter()) {
    ShowWarning(Tx(TextId::PrintNoPrinter));
    return false;
  }
  return GetPrinterHost().RunSetupDialog(HandleOfWidget(&form_));
}

bool TFileCommands::PrintPreview() {
  DrawWindowWidget* widget = form_.ActiveDrawWindow();
  if (widget == nullptr || !HasPrinter()) return false;
  TPaper& paper = widget->Core().Document();
  // A document that isn't ready opens no dialog.
  if (paper.ready == 0) return false;
  int32_t result = 2;
  {
    CPrintDisplayScope display(paper);
    const TTC& composed = paper.DisplayBuffer();
    result = RunPrintDialog(
        SettingsOf(widget), paper.canvasWidth, paper.canvasHeight, PrintResolution(paper.resolution),
        [&composed](TMTC& surface, int32_t quality, int32_t rx, int32_t ry, const TRect& rect) {
          SamplePrintPreview(composed, surface, quality, rx, ry, rect);
        },
        &form_);
  }
  // Result 1 goes on to the system's print dialog with the window's settings; 8 is success without
  // printing; any other result is false.
  if (result == 1) return Print();
  return result == 8;
}

bool TFileCommands::Print() {
  DrawWindowWidget* widget = form_.ActiveDrawWindow();
  if (widget == nullptr || !HasPrinter()) return false;
  // A cancelled or failed system dialog ends here with false.
  if (!GetPrinterHost().RunPrintDialog(HandleOfWidget(&form_))) return false;
  return PrintWindow(widget);
}

bool TFileCommands::SelectScanner() {
  QtScannerUi ui(&form_);
  return ScanSession().SelectImageSource(ui);
}

bool TFileCommands::NewFromScanner() {
  QtScannerUi ui(&form_);
  // The scanner-busy mark and the closed tablet last for the whole scan and are both undone after
  // it, whether it succeeded or not.
  form_.Core().scannerBusy = true;
  form_.CloseTablet();
  const bool ok = tf::NewFromScanner(ui);
  form_.Core().scannerBusy = false;
  form_.OpenTablet();
  return ok;
}

}  // namespace tf

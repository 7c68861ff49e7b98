// The printer: the installed printers, the current printer's page and resolution, its setup and
// print dialogs, and a print job that stretches 32-bit pictures into device dots.
#pragma once
// Device coordinates are those of the physical page (dot 0, 0 is the paper's corner); the
// printable rectangle lies inside it. The window system's half (platform/qt/QtPrinter.h) installs
// itself at start-up; without it the default host has no printer and refuses every job with a
// developer-output line. Tests install a recording host or a PDF printer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace tf {

// A picture for the printer: top-down rows of 32-bit pixels (0xAARRGGBB, alpha not used), stride
// in pixels.
struct SPrintPixels {
  const uint32_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

struct TPrinterInfo {
  std::string printerName;  // at most 32 characters
  std::string deviceName;
  std::string paperName;  // at most 32 characters
  int32_t pageWidth = 0;  // physical page, dots
  int32_t pageHeight = 0;
  int32_t printableLeft = 0;  // printable rectangle, dots from the paper's corner
  int32_t printableTop = 0;
  int32_t printableRight = 0;
  int32_t printableBottom = 0;
  int32_t dpiX = 0;
  int32_t dpiY = 0;
  int32_t colorMode = 2;  // 1 grey, 2 colour
  uint8_t orientation = 0;  // 0 portrait, 1 landscape
};

// Names are cut to this many characters.
inline constexpr size_t kPrinterNameLimit = 32;
std::string CutPrinterName(const std::string& name);

class PrinterHost {
 public:
  virtual ~PrinterHost() = default;
  virtual std::vector<std::string> Printers() = 0;
  // The current printer's page; false (nothing filled) without a printer. Also takes the copy
  // count the printer was set to.
  virtual bool ReadPrinterInfo(TPrinterInfo& info) = 0;
  virtual int32_t CopyCount() = 0;
  // The system's page setup and print dialogs; true on OK.
  virtual bool RunSetupDialog(WindowHandle owner) = 0;
  virtual bool RunPrintDialog(WindowHandle owner) = 0;
  // A job: begin (false when the printer refuses), pictures stretched into device dots as they
  // are (no smoothing), end (false when the job failed) or abort.
  virtual bool BeginJob(const std::string& title) = 0;
  virtual bool StretchPicture(const SPrintPixels& picture, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual bool EndJob() = 0;
  virtual void AbortJob() = 0;
};

// A host that records the job's calls against a page it is given (tests and headless runs).
class RecordingPrinterHost final : public PrinterHost {
 public:
  struct Stretch {
    int32_t x, y, width, height;
    int32_t sourceWidth, sourceHeight;
  };
  std::vector<std::string> Printers() override { return printers; }
  bool ReadPrinterInfo(TPrinterInfo& out) override;
  int32_t CopyCount() override { return copies; }
  bool RunSetupDialog(WindowHandle) override { return dialogAnswer; }
  bool RunPrintDialog(WindowHandle) override { return dialogAnswer; }
  bool BeginJob(const std::string& title) override;
  bool StretchPicture(const SPrintPixels& picture, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool EndJob() override;
  void AbortJob() override { ++aborts; }

  std::vector<std::string> printers{"recording"};
  TPrinterInfo info;
  int32_t copies = 1;
  bool dialogAnswer = true;
  bool refuseBegin = false;
  bool failEnd = false;
  std::vector<std::string> titles;
  std::vector<Stretch> stretches;
  int32_t ends = 0, aborts = 0;
};

// Installing null restores the default host (no printer). Returns the host before.
PrinterHost* SetPrinterHost(PrinterHost* host);
PrinterHost& GetPrinterHost();
// A host other than the default one is installed.
bool PrinterHostInstalled();
bool HasPrinter();

}  // namespace tf

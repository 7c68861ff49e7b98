// The printer host on Qt: QPrinter in full-page mode (device coordinates are the physical page's),
// its page setup and print dialogs, and jobs painted without smoothing or lossy compression.
#pragma once
// Where the system has no printer installed, Qt's print-to-PDF printer stands in (a PDF file,
// named in the print dialog), so printing still works as Linux users expect.
#include <QDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>

#include "platform/Printer.h"

class QComboBox;
class QRadioButton;

namespace tf {

// The page setup of a printer that is a file (the PDF printer): paper size and orientation,
// written to the printer on OK.
class TPageSetupForm final : public QDialog {
  Q_OBJECT
 public:
  TPageSetupForm(QPrinter& printer, QWidget* parent);
  void SetPaper(QPageSize::PageSizeId id);
  void SetLandscape(bool landscape);
  void done(int result) override;

 private:
  QPrinter& printer_;
  QComboBox* paper_ = nullptr;
  QRadioButton* portrait_ = nullptr;
  QRadioButton* landscape_ = nullptr;
};

class QtPrinterHost final : public PrinterHost {
 public:
  QtPrinterHost();
  ~QtPrinterHost() override;

  // Prints into a PDF file instead of the system printer (tests; no printer installed).
  void SetPdfOutput(const std::string& path);
  QPrinter& Device() { return *printer_; }

  std::vector<std::string> Printers() override;
  bool ReadPrinterInfo(TPrinterInfo& info) override;
  int32_t CopyCount() override;
  bool RunSetupDialog(WindowHandle owner) override;
  bool RunPrintDialog(WindowHandle owner) override;
  bool BeginJob(const std::string& title) override;
  bool StretchPicture(const SPrintPixels& picture, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool EndJob() override;
  void AbortJob() override;

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  bool pdfOnly_ = false;
};

// The program's printer host, installed at start-up (and removed with false).
void InstallQtPrinterHost(bool install);

}  // namespace tf

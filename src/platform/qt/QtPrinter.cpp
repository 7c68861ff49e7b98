/*
 * Carries the core's printing through one QPrinter that the host keeps for its whole life. When no
 * system printer is installed, construction points it at print.pdf in the home folder. The dialogs
 * edit that same printer's settings, and ReadPrinterInfo reports its page in device pixels. A job
 * is one QPainter: BeginJob makes it, StretchPicture draws into it, and EndJob or AbortJob drops
 * it. TPageSetupForm replaces Qt's page setup whenever the printer is not a native one.
 */
#include "platform/qt/QtPrinter.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QImage>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QWidget>

#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/qt/QtHosts.h"

namespace tf {

namespace {

// A zero handle means no owner, and the dialog then opens unparented.
QWidget* OwnerWidget(WindowHandle owner) { return owner != 0 ? WidgetOfHandle(owner) : nullptr; }

}  // namespace

QtPrinterHost::QtPrinterHost() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setFullPage(true);
  // With no system printer, pdfOnly_ makes ReadPrinterInfo report the name "PDF" instead of the
  // printer's own name.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    pdfOnly_ = true;
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QDir::home().filePath("print.pdf"));
  }
}

QtPrinterHost::~QtPrinterHost() {
  // An unfinished job is ended first; painter_ is declared after printer_, so it is destroyed
  // before the printer it paints on.
  if (painter_ && painter_->isActive()) painter_->end();
}

void QtPrinterHost::SetPdfOutput(const std::string& path) {
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName(QString::fromStdString(path));
  pdfOnly_ = true;
}

std::vector<std::string> QtPrinterHost::Printers() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
  // The list is never empty: without system printers it holds the single name "PDF".
  if (names.empty()) names.emplace_back("PDF");
  return names;
}

bool QtPrinterHost::ReadPrinterInfo(TPrinterInfo& info) {
  if (Printers().empty()) return false;
  const QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
  const QRectF page = printer_->pageRect(QPrinter::DevicePixel);
  const std::string name = pdfOnly_ ? std::string("PDF") : printer_->printerName().toStdString();
  info.printerName = CutPrinterName(name);
  info.deviceName = name;
  info.paperName = CutPrinterName(printer_->pageLayout().pageSize().name().toStdString());
  // Sizes are rounded to the nearest pixel; A4 at 600 dpi is about 4960.6 pixels wide, and adding
  // 0.5 then truncating gives 4961.
  info.pageWidth = static_cast<int32_t>(paper.width() + 0.5);
  info.pageHeight = static_cast<int32_t>(paper.height() + 0.5);
  // Margins are offsets from the paper's corner, and right and bottom are derived from them: a
  // left of 100 and a page width of 4761 give a right of 4861.
  info.printableLeft = static_cast<int32_t>(page.left() - paper.left() + 0.5);
  info.printableTop = static_cast<int32_t>(page.top() - paper.top() + 0.5);
  info.printableRight = info.printableLeft + static_cast<int32_t>(page.width() + 0.5);
  info.printableBottom = info.printableTop + static_cast<int32_t>(page.height() + 0.5);
  info.dpiX = printer_->resolution();
  info.dpiY = printer_->resolution();
  // Color mode is 1 for gray and 2 otherwise; orientation is 1 for landscape and 0 for anything
  // else.
  info.colorMode = printer_->colorMode() == QPrinter::GrayScale ? 1 : 2;
  info.orientation = printer_->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
  return true;
}

int32_t QtPrinterHost::CopyCount() { return printer_->copyCount(); }

namespace {

// The paper sizes offered for a printer that is a file (Qt's own page setup serves only the
// system's printers).
constexpr QPageSize::PageSizeId kFilePaperSizes[] = {QPageSize::A3,    QPageSize::A4,     QPageSize::A5,
                                                     QPageSize::JisB4, QPageSize::JisB5,  QPageSize::Letter,
                                                     QPageSize::Legal, QPageSize::Tabloid, QPageSize::Postcard};

QString Text(TextId id) { return QString::fromUtf8(Tx(id)); }

}  // namespace

TPageSetupForm::TPageSetupForm(QPrinter& printer, QWidget* parent) : QDialog(parent), printer_(printer) {
  setObjectName(QStringLiteral("PageSetup"));
  setWindowTitle(Text(TextId::PageSetupCaption));
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  paper_ = new QComboBox(this);
  paper_->setObjectName(QStringLiteral("paper"));
  const QPageSize current = printer.pageLayout().pageSize();
  for (QPageSize::PageSizeId id : kFilePaperSizes) {
    paper_->addItem(QPageSize(id).name(), static_cast<int>(id));
    // The printer's paper is preselected only if it is in the list; otherwise the first entry, A3,
    // stays chosen.
    if (current.id() == id) paper_->setCurrentIndex(paper_->count() - 1);
  }
  auto* paperLabel = new QLabel(Text(TextId::PageSetupPaper), this);
  paperLabel->setBuddy(paper_);
  form->addRow(paperLabel, paper_);
  column->addLayout(form);
  auto* orientation = new QGroupBox(Text(TextId::PageSetupOrientation), this);
  auto* row = new QHBoxLayout(orientation);
  portrait_ = new QRadioButton(Text(TextId::PageSetupPortrait), orientation);
  portrait_->setObjectName(QStringLiteral("portrait"));
  landscape_ = new QRadioButton(Text(TextId::PageSetupLandscape), orientation);
  landscape_->setObjectName(QStringLiteral("landscape"));
  row->addWidget(portrait_);
  row->addWidget(landscape_);
  (printer.pageLayout().orientation() == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
  column->addWidget(orientation);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

void TPageSetupForm::SetPaper(QPageSize::PageSizeId id) {
  const int index = paper_->findData(static_cast<int>(id));
  if (index >= 0) paper_->setCurrentIndex(index);
}

void TPageSetupForm::SetLandscape(bool landscape) { (landscape ? landscape_ : portrait_)->setChecked(true); }

void TPageSetupForm::done(int result) {
  // done runs for OK, Cancel, Esc and the close button alike, so the printer is written only on
  // acceptance; a refused setting is merely logged and the dialog still closes accepted.
  if (result == QDialog::Accepted) {
    const auto id = static_cast<QPageSize::PageSizeId>(paper_->currentData().toInt());
    if (!printer_.setPageSize(QPageSize(id))) DebugOut("The printer refused the paper size chosen in page setup.\n");
    if (!printer_.setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait))
      DebugOut("The printer refused the orientation chosen in page setup.\n");
  }
  QDialog::done(result);
}

bool QtPrinterHost::RunSetupDialog(WindowHandle owner) {
  // Native printers get Qt's own page setup; a PDF printer gets the form above.
  if (printer_->outputFormat() == QPrinter::NativeFormat) {
    QPageSetupDialog dialog(printer_.get(), OwnerWidget(owner));
    return dialog.exec() == QDialog::Accepted;
  }
  TPageSetupForm dialog(*printer_, OwnerWidget(owner));
  return dialog.exec() == QDialog::Accepted;
}

bool QtPrinterHost::RunPrintDialog(WindowHandle owner) {
  QPrintDialog dialog(printer_.get(), OwnerWidget(owner));
  return dialog.exec() == QDialog::Accepted;
}

bool QtPrinterHost::BeginJob(const std::string& title) {
  printer_->setDocName(QString::fromStdString(title));
  painter_ = std::make_unique<QPainter>();
  // On refusal the painter is dropped, so EndJob and AbortJob see no job and StretchPicture fails.
  if (!painter_->begin(printer_.get())) {
    DebugOutF("The printer refused the job \"%s\".\n", title.c_str());
    painter_.reset();
    return false;
  }
  // The source as it is: no smoothing, and no lossy compression of the picture in a PDF.
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::LosslessImageRendering, true);
  return true;
}

bool QtPrinterHost::StretchPicture(const SPrintPixels& picture, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
  // Refuses calls outside an active job and pictures that are empty or whose row stride, in
  // pixels, is shorter than the width.
  if (!painter_ || !painter_->isActive() || picture.bits == nullptr || picture.width <= 0 || picture.height <= 0 ||
      picture.stride < picture.width)
    return false;
  // The image wraps the caller's pixels without copying them, at four bytes per pixel: a stride of
  // 1024 pixels is 4096 bytes per row. It is then scaled into the target rectangle in full-page
  // device pixels.
  const QImage image(reinterpret_cast<const uchar*>(picture.bits), picture.width, picture.height,
                     static_cast<qsizetype>(picture.stride) * 4, QImage::Format_RGB32);
  painter_->drawImage(QRect(x, y, width, height), image);
  return true;
}

bool QtPrinterHost::EndJob() {
  if (!painter_) return false;
  const bool ok = painter_->end();
  // The painter is dropped even when ending fails, so the next BeginJob starts fresh.
  painter_.reset();
  return ok;
}

void QtPrinterHost::AbortJob() {
  if (!painter_) return;
  // The printer is aborted before the painter ends; the painter is ended only if still active, and
  // dropped either way.
  printer_->abort();
  if (painter_->isActive()) painter_->end();
  painter_.reset();
}

void InstallQtPrinterHost(bool install) {
  static std::unique_ptr<QtPrinterHost> host;
  if (install) {
    // Installing twice keeps the same host and its printer settings; removal unregisters the host
    // before destroying it, so the core never keeps a pointer to a freed host.
    if (!host) host = std::make_unique<QtPrinterHost>();
    SetPrinterHost(host.get());
  } else {
    SetPrinterHost(nullptr);
    host.reset();
  }
}

}  // namespace tf

/*
 * Builds and runs the print preview dialog, where the user sets the size, position and repetition
 * of the printed copies. Each number edit and check box writes into the member `layout`, which
 * holds the arithmetic. `Refresh` then copies the layout's state back into the controls, and
 * `TPrintPreviewBox::Redraw` paints the paper and the picture from the same layout.
 * `RunPrintDialog` decides the order of calls: it checks for a printer, creates the form and sets
 * `draw`, and calls `Init`, which reads the printer before it lays out the settings. It then calls
 * the probe, runs the dialog and copies the settings back.
 */
#include "app/qt/FormPrint.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/Printer.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/qt/QtHosts.h"
#include "controls/Appearance.h"
#include "raster/LengthUnit.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// Looks up the text for the id and converts it from UTF-8, so the widgets get localised strings.
QString T(TextId id) { return QString::fromUtf8(Tx(id)); }

// The probe lives in a function-local static. It starts empty, so `RunPrintDialog` skips it until
// `SetPrintDialogProbe` stores a callback.
std::function<void(TFormPrint&)>& Probe() {
  static std::function<void(TFormPrint&)> probe;
  return probe;
}

// Item 0 is the caller's pixel-like name, followed by `UnitLongNames[1..3]`. The list index is
// later passed on as the unit number (to `SetUnit` and `ConvertUnit`), so this item order must
// match the unit numbering.
QComboBox* UnitList(QWidget* parent, const char* first, int x, int y) {
  auto* list = new QComboBox(parent);
  list->addItem(first);
  for (int32_t u = 1; u < 4; ++u) list->addItem(QString::fromUtf8(UnitLongNames[u].data()));
  list->setCurrentIndex(CPrintLayout::kMm);
  list->setGeometry(x, y, 64, 20);
  return list;
}

// The edit starts right after the label, at `x + labelWidth`, with the millimetre format.
// `Refresh` later switches the format to the axis' real unit. The buddy lets the label's mnemonic
// move focus to the edit.
TNumEdit* Row(QWidget* parent, const QString& label, TNumMngr& model, int x, int y, int labelWidth = 48) {
  auto* l = new QLabel(label, parent);
  l->setGeometry(x, y + 2, labelWidth, 16);
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(x + labelWidth, y, 64, 20);
  edit->SetAssociate(&model);
  edit->SetFormatString(CPrintLayout::EditFormat(CPrintLayout::kMm));
  l->setBuddy(edit);
  return edit;
}

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w = 120) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 16);
  return l;
}

// Converts a paper length given in device dots at `dpi` into `unit`, and formats it with that
// unit's label format.
QString Side(int32_t unit, float dots, float dpi) {
  return QString::fromStdString(FormatC(CPrintLayout::LabelFormat(unit),
                                        static_cast<double>(ConvertUnit(luPixel, static_cast<uint8_t>(unit), dots, dpi))));
}

}  // namespace

// ---- the preview ----

TPrintPreviewBox::TPrintPreviewBox(TFormPrint& form, QWidget* parent) : QWidget(parent), form_(form) {
  // With mouse tracking off, Qt delivers move events only while a button is held, so
  // `mouseMoveEvent` only sees drags.
  setMouseTracking(false);
}

// The paper layout depends on the box size, so each resize lays it out again and redraws at full
// quality.
void TPrintPreviewBox::resizeEvent(QResizeEvent*) { Redraw(4); }

// `LayoutPaper` must run first, because `PaperFrame`, `PaperRect` and `ImageRect` are read from
// the layout it computes for this box size. The 1-pixel minimum keeps `QImage` valid when the box
// has zero width or height.
void TPrintPreviewBox::Redraw(int32_t quality) {
  CPrintLayout& layout = form_.layout;
  layout.LayoutPaper(width(), height());
  picture_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
  picture_.fill(AppearanceColor(acBtnFace));
  QPainter p(&picture_);
  // The box's bevel and a frame inside it.
  p.setPen(AppearanceColor(acBtnShadow));
  // With a 1-pixel pen, `drawRect(x, y, w, h)` covers `w + 1` columns, so `width() - 1` puts the
  // outline exactly on the outermost pixels.
  p.drawRect(0, 0, width() - 1, height() - 1);
  p.setPen(AppearanceColor(acBtnHighlight));
  p.drawRect(1, 1, width() - 3, height() - 3);
  const TRect frame = layout.PaperFrame();
  const TRect paper = layout.PaperRect();
  p.setPen(Qt::black);
  // The frame rectangle has exclusive right and bottom edges, hence the extra `- 1` on top of
  // `drawRect`'s own extra pixel.
  p.drawRect(frame.left, frame.top, frame.right - frame.left - 1, frame.bottom - frame.top - 1);
  p.fillRect(paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top, Qt::white);
  // Without a valid layout or a `draw` callback, the box shows only the empty white paper.
  if (layout.Valid() && form_.draw) {
    TMTC surface(width(), height());
    surface.FillAll(0x00FFFFFF);
    const TRect r = layout.ImageRect();
    form_.draw(surface, quality, layout.RepeatX(), layout.RepeatY(), r);
    // Only the picture shows, inside the paper.
    QImage copies(width(), height(), QImage::Format_ARGB32);
    // Copies `width()` 4-byte pixels of each surface row into the ARGB32 image, starting at the
    // row's first pixel.
    for (int32_t y = 0; y < height(); ++y) std::memcpy(copies.scanLine(y), surface.Pixel(0, y), 4 * width());
    // Copies that spill past the paper are cut off by this clip. The clip is removed afterwards so
    // the highlight outline can sit on the paper's edge.
    p.setClipRect(paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top);
    p.drawImage(0, 0, copies);
    p.setClipping(false);
    p.setPen(AppearanceColor(acHighlight));
    // Outlines the image rectangle one pixel outside it on every side.
    p.drawRect(r.left - 1, r.top - 1, r.right - r.left + 1, r.bottom - r.top + 1);
  }
  p.end();
  // `paintEvent` only blits `picture_`, so `update()` is all that is needed to show the new
  // picture.
  update();
}

// Set by RunPrintDialog before the form shows.
void TPrintPreviewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

void TPrintPreviewBox::mousePressEvent(QMouseEvent* event) {
  // The hit test chooses the drag mode. When it yields 0, the move and release handlers below do
  // nothing.
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  form_.layout.BeginDrag(form_.layout.HitTest({at.x(), at.y()}), {at.x(), at.y()});
}

void TPrintPreviewBox::mouseMoveEvent(QMouseEvent* event) {
  // Mode 0 means no drag is in progress. During a drag the preview redraws at quality 1 and the
  // form refreshes, so the position numbers follow the mouse.
  if (form_.layout.DragMode() == 0) return;
  const QPoint at = event->position().toPoint();
  form_.layout.DragTo({at.x(), at.y()});
  form_.Refresh();
  Redraw(1);
}

void TPrintPreviewBox::mouseReleaseEvent(QMouseEvent*) {
  // Ending the drag restores the full-quality picture.
  if (form_.layout.DragMode() == 0) return;
  form_.layout.EndDrag();
  form_.Refresh();
  Redraw(4);
}

// ---- the dialog ----

TFormPrint::TFormPrint(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(T(TextId::PrintPreviewCaption));
  resize(640, 448);
  ButtonOK()->setText(T(TextId::PrintButton));
  BtnEnd = new QPushButton(T(TextId::PrintEndSettings), this);
  // Sits 32 px below Cancel, with the same size. `done(8)` closes the dialog with result 8, which
  // `RunPrintDialog` treats as accepted, so the settings are written back without printing.
  BtnEnd->setGeometry(ButtonCancel()->x(), ButtonCancel()->y() + 32, ButtonCancel()->width(), ButtonCancel()->height());
  connect(BtnEnd, &QPushButton::clicked, this, [this] { done(8); });

  BoxPreview = new TPrintPreviewBox(*this, this);
  BoxPreview->setGeometry(8, 8, 208, 288);

  const int x0 = 224;
  // Each row puts a 48 px label and a 64 px edit at `x0`. The edit therefore ends at `x0 + 112`,
  // and the unit list starts at `x0 + 116`.
  EdtX = Row(this, T(TextId::PrintLeft), layout.NumX, x0, 8);
  CmbX = UnitList(this, "dot", x0 + 116, 8);
  EdtY = Row(this, T(TextId::PrintTop), layout.NumY, x0, 32);
  CmbY = UnitList(this, "dot", x0 + 116, 32);
  EdtW = Row(this, T(TextId::PrintWidth), layout.NumW, x0, 64);
  CmbW = UnitList(this, "dot", x0 + 116, 64);
  EdtH = Row(this, T(TextId::PrintHeight), layout.NumH, x0, 88);
  CmbH = UnitList(this, "dot", x0 + 116, 88);
  EdtScale = Row(this, T(TextId::PrintScale), layout.NumScale, x0, 112);
  EdtScale->SetFormatString("%1.5g");
  CmbScale = new QComboBox(this);
  CmbScale->addItem("%");
  // The scale modes are fixed names (a "%" would read as a conversion in the language module).
  CmbScale->addItem(QStringLiteral("論理 %"));
  CmbScale->setGeometry(x0 + 116, 112, 64, 20);
  ChkCenter = new QCheckBox(T(TextId::PrintCentre), this);
  ChkCenter->setGeometry(x0, 140, 180, 20);
  ChkAutoSize = new QCheckBox(T(TextId::PrintAutoSize), this);
  ChkAutoSize->setGeometry(x0, 162, 180, 20);
  ChkRepeat = new QCheckBox(T(TextId::PrintRepeat), this);
  ChkRepeat->setGeometry(x0, 188, 100, 20);
  // Narrower rows: a 32 px label plus an edit resized to 40 px ends at `x0 + 72`, which leaves
  // room for the "times" label at `x0 + 76`.
  EdtRepeatX = Row(this, T(TextId::PrintRepeatX), layout.NumRepeatX, x0, 212, 32);
  EdtRepeatX->SetFormatString("%1.0f");
  EdtRepeatX->resize(40, 20);
  Label(this, T(TextId::PrintTimes), x0 + 76, 214, 20);
  EdtRepeatY = Row(this, T(TextId::PrintRepeatY), layout.NumRepeatY, x0 + 100, 212, 32);
  EdtRepeatY->SetFormatString("%1.0f");
  EdtRepeatY->resize(40, 20);
  Label(this, T(TextId::PrintTimes), x0 + 176, 214, 20);

  ChkImage = new QCheckBox(T(TextId::PrintImageInfo), this);
  ChkImage->setGeometry(8, 300, 200, 18);
  ChkImage->setChecked(true);
  PnlImage = new QGroupBox(this);
  // The info labels start empty. `UpdateInfoLabels` fills them, and `ApplyPanels` sizes the two
  // group boxes.
  LblImageW = Label(PnlImage, QString(), 8, 6, 80);
  CmbImageW = UnitList(PnlImage, "pixel", 92, 4);
  LblImageH = Label(PnlImage, QString(), 164, 6, 80);
  CmbImageH = UnitList(PnlImage, "pixel", 248, 4);
  LblImageRes = Label(PnlImage, QString(), 320, 6, 100);
  ChkPrinter = new QCheckBox(T(TextId::PrintPrinterInfo), this);
  ChkPrinter->setChecked(true);
  PnlPrinter = new QGroupBox(this);
  LblPrinterName = Label(PnlPrinter, QString(), 8, 6, 200);
  LblPaperName = Label(PnlPrinter, QString(), 216, 6, 160);
  LblColour = Label(PnlPrinter, QString(), 8, 26, 80);
  LblOrientation = Label(PnlPrinter, QString(), 96, 26, 80);
  LblPaperW = Label(PnlPrinter, QString(), 8, 48, 80);
  CmbPaperW = UnitList(PnlPrinter, "dot", 92, 46);
  LblPaperH = Label(PnlPrinter, QString(), 164, 48, 80);
  CmbPaperH = UnitList(PnlPrinter, "dot", 248, 46);
  LblResX = Label(PnlPrinter, QString(), 8, 74, 140);
  LblResY = Label(PnlPrinter, QString(), 164, 74, 140);
  BtnSetup = new QPushButton(T(TextId::PrintSetup), PnlPrinter);
  BtnSetup->setGeometry(320, 70, 110, 24);

  // The models' changes went through the layout; the rest follows.
  for (TNumMngr* m : {&layout.NumX, &layout.NumY, &layout.NumW, &layout.NumH, &layout.NumScale, &layout.NumRepeatX,
                      &layout.NumRepeatY}) {
    // Keeps the handler the model already had and calls it first, so the layout's own arithmetic
    // runs before the controls follow. While `Refresh` is running, the wrapper only forwards the
    // change, so changes made during a refresh start no second refresh or redraw.
    auto inner = m->OnChange;
    m->OnChange = [this, inner](TNumMngr* s) {
      inner(s);
      if (!refreshing_) {
        Refresh();
        BoxPreview->Redraw(4);
      }
    };
  }
  const std::pair<QComboBox*, CPrintLayout::Sender> units[] = {
      {CmbX, CPrintLayout::sX}, {CmbY, CPrintLayout::sY}, {CmbW, CPrintLayout::sW}, {CmbH, CPrintLayout::sH}};
  for (const auto& [list, sender] : units) {
    // `activated` fires only on the user's pick, not on programmatic `setCurrentIndex`. The
    // `Refresh` that follows reformats the edits in the new unit.
    connect(list, &QComboBox::activated, this, [this, s = sender](int i) {
      layout.SetUnit(s, i);
      Refresh();
    });
  }
  connect(CmbScale, &QComboBox::activated, this, [this](int i) {
    layout.SetScaleMode(i);
    Refresh();
  });
  // These lists only change how the image and paper facts are shown. They do not touch the layout.
  for (QComboBox* list : {CmbPaperW, CmbPaperH, CmbImageW, CmbImageH}) {
    connect(list, &QComboBox::activated, this, [this] { UpdateInfoLabels(); });
  }
  // `clicked` is not emitted by `setChecked`, so `Refresh` can set these boxes without looping
  // back into the layout.
  connect(ChkAutoSize, &QCheckBox::clicked, this, [this](bool on) {
    layout.SetAutoSize(on);
    Refresh();
    BoxPreview->Redraw(4);
  });
  connect(ChkCenter, &QCheckBox::clicked, this, [this](bool on) {
    layout.SetCentre(on);
    Refresh();
    BoxPreview->Redraw(4);
  });
  connect(ChkRepeat, &QCheckBox::clicked, this, [this](bool on) {
    layout.SetRepeat(on);
    Refresh();
    BoxPreview->Redraw(4);
  });
  connect(ChkImage, &QCheckBox::toggled, this, [this] { ApplyPanels(); });
  connect(ChkPrinter, &QCheckBox::toggled, this, [this] { ApplyPanels(); });
  // Takes the current settings before the system setup dialog opens. If that dialog is accepted,
  // `Init` reads the new printer and lays the same settings out again, with the stored image size
  // and resolution.
  connect(BtnSetup, &QPushButton::clicked, this, [this] {
    SPrintSettings saved;
    layout.GetSettings(saved);
    if (GetPrinterHost().RunSetupDialog(HandleOfWidget(this))) Init(saved, imageW_, imageH_, resolution_);
  });
  // Places the panels for their initial checked state and sets the dialog's height.
  ApplyPanels();
}

// A hidden panel shrinks to a 14 px strip with its children hidden, and the panels below move up.
// With the image panel shown, the printer box sits at y 370 and its panel at 388; with it hidden,
// at 336 and 354. Both panels shown give a client height of 448 and a window height of 500.
void TFormPrint::ApplyPanels() {
  const bool image = ChkImage->isChecked();
  const bool printer = ChkPrinter->isChecked();
  PnlImage->setGeometry(8, 318, 440, image ? 48 : 14);
  PnlImage->setEnabled(image);
  for (QObject* child : PnlImage->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) w->setVisible(image);
  }
  ChkPrinter->setGeometry(8, image ? 328 + 42 : 294 + 42, 200, 18);
  PnlPrinter->setGeometry(8, (image ? 336 : 302) + 52, 440, printer ? 104 : 14);
  PnlPrinter->setEnabled(printer);
  for (QObject* child : PnlPrinter->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) w->setVisible(printer);
  }
  const int client = image && printer ? 448 : image ? 358 : printer ? 414 : 324;
  resize(width(), client + 52);
  // Under Cancel, where the base form anchors its buttons (top right).
  BtnEnd->move(width() - (320 - 216), ButtonCancel()->y() + 32);
}

// When the printer cannot be read, the layout is given `nullptr` instead of the info.
void TFormPrint::UpdatePrinter() {
  TPrinterInfo info;
  layout.SetPrinter(GetPrinterHost().ReadPrinterInfo(info) ? &info : nullptr);
  UpdateInfoLabels();
}

void TFormPrint::UpdateInfoLabels() {
  const TPrinterInfo& info = layout.Printer();
  LblPrinterName->setText(QString::fromStdString(info.printerName));
  LblPaperName->setText(QString::fromStdString(info.paperName));
  // A `colorMode` of 1 reads as grey and anything else as colour; an `orientation` of 0 reads as
  // portrait and anything else as landscape.
  LblColour->setText(T(info.colorMode == 1 ? TextId::PrintGrey : TextId::PrintColour));
  LblOrientation->setText(T(info.orientation == 0 ? TextId::PrintPortrait : TextId::PrintLandscape));
  // Paper sides are in dots and are converted with each axis' own printer dpi.
  LblPaperW->setText(Side(CmbPaperW->currentIndex(), static_cast<float>(info.pageWidth), static_cast<float>(info.dpiX)));
  LblPaperH->setText(Side(CmbPaperH->currentIndex(), static_cast<float>(info.pageHeight), static_cast<float>(info.dpiY)));
  LblResX->setText(T(TextId::PrintResX) + QString(" %1 dpi").arg(info.dpiX));
  LblResY->setText(T(TextId::PrintResY) + QString(" %1 dpi").arg(info.dpiY));
  // The image sides are in pixels and are converted at the image's resolution, shown with two
  // decimals.
  const auto res = static_cast<float>(resolution_);
  LblImageW->setText(QString::fromStdString(FormatC("%1.2f", static_cast<double>(ConvertUnit(
      luPixel, static_cast<uint8_t>(CmbImageW->currentIndex()), static_cast<float>(imageW_), res)))));
  LblImageH->setText(QString::fromStdString(FormatC("%1.2f", static_cast<double>(ConvertUnit(
      luPixel, static_cast<uint8_t>(CmbImageH->currentIndex()), static_cast<float>(imageH_), res)))));
  LblImageRes->setText(QString::fromStdString(FormatC("%d dpi", resolution_)));
}

// The image facts are stored first, because `UpdatePrinter` labels them and the Setup button
// reuses them. The printer is read before `layout.Init`, so the layout works from the current
// printer. On failure, no refresh or redraw happens.
bool TFormPrint::Init(const SPrintSettings& settings, int32_t imageWidth, int32_t imageHeight, int32_t resolution) {
  imageW_ = imageWidth;
  imageH_ = imageHeight;
  resolution_ = resolution;
  UpdatePrinter();
  if (!layout.Init(settings, imageWidth, imageHeight, resolution)) return false;
  Refresh();
  BoxPreview->Redraw(4);
  return true;
}

void TFormPrint::Refresh() {
  // The guard stops re-entry from the wrapped number callbacks.
  if (refreshing_) return;
  refreshing_ = true;
  const bool autoSize = layout.AutoSize();
  const bool centre = layout.Centre();
  ChkAutoSize->setChecked(autoSize);
  ChkCenter->setChecked(centre);
  ChkRepeat->setChecked(layout.Repeat());
  // Auto size disables centring, width, height, scale and position. Centring disables only the
  // position, and the repeat counts are editable only while repeat is on.
  ChkCenter->setEnabled(!autoSize);
  for (QWidget* w : {static_cast<QWidget*>(EdtW), static_cast<QWidget*>(EdtH), static_cast<QWidget*>(EdtScale)})
    w->setEnabled(!autoSize);
  EdtX->setEnabled(!centre && !autoSize);
  EdtY->setEnabled(!centre && !autoSize);
  EdtRepeatX->setEnabled(layout.Repeat());
  EdtRepeatY->setEnabled(layout.Repeat());
  const std::pair<TNumEdit*, CPrintLayout::Sender> edits[] = {
      {EdtX, CPrintLayout::sX}, {EdtY, CPrintLayout::sY}, {EdtW, CPrintLayout::sW}, {EdtH, CPrintLayout::sH}};
  for (const auto& [edit, sender] : edits) {
    edit->SetFormatString(CPrintLayout::EditFormat(layout.UnitOf(sender)));
    edit->NumRefresh();
  }
  CmbScale->setCurrentIndex(layout.ScaleModeValue());
  refreshing_ = false;
}

int32_t RunPrintDialog(SPrintSettings& settings, int32_t imageWidth, int32_t imageHeight, int32_t resolution,
                       PrintPreviewDraw draw, QWidget* owner) {
  // Without a printer, the call returns 2, the same as cancel, and no form is shown.
  if (!HasPrinter()) return 2;
  TFormPrint form(owner);
  form.draw = std::move(draw);
  if (!form.Init(settings, imageWidth, imageHeight, resolution)) return 2;
  if (Probe()) Probe()(form);
  const int32_t result = form.exec();
  // Result 0 counts as a cancel, like 2, and is reported as 2. For example, when `exec()` returns
  // 0, 2 is returned and `settings` is left untouched.
  if (result != 2 && result != 0) form.GetSettings(settings);
  return result == 0 ? 2 : result;
}

// Passing an empty function turns the probe off again.
void SetPrintDialogProbe(std::function<void(TFormPrint&)> probe) { Probe() = std::move(probe); }

}  // namespace tf

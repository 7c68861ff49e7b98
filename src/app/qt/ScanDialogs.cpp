/*
 * Shows the scanner's three modal windows for a scan session: a device list that returns the
 * chosen index, an options form that reads the session's active options into combo and spin boxes
 * and writes them back on Scan, and a wait box that runs a local event loop until the transfer
 * reports it has finished. LimitArea ties the resolution to the area, so a larger dpi shrinks the
 * span the right and bottom edges may reach. Each window is passed to the probe, when one is set,
 * just before it runs.
 */
#include "app/qt/ScanDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ResourceText.h"
#include "platform/Warning.h"

namespace tf {

namespace {

// Resource texts are UTF-8, so they are decoded as such for the widgets.
QString T(TextId id) { return QString::fromUtf8(Tx(id)); }

// A function-local static, so the probe exists on first use; an empty function means no probe is
// called.
std::function<void(QDialog&)>& Probe() {
  static std::function<void(QDialog&)> probe;
  return probe;
}

// Only an active option counts, and the first match wins. An inactive option is treated as absent,
// so no control is made for it and Apply never writes it.
const SScanOption* Find(const std::vector<SScanOption>& options, const char* name) {
  for (const SScanOption& o : options) {
    if (o.name == name && o.active) return &o;
  }
  return nullptr;
}

// Six significant digits: 300.0 gives "300" and 75.5 gives "75.5". The items and the current text
// use the same formatting, so setCurrentText can find the matching item.
QString NumberText(double v) { return QString::number(v, 'g', 6); }

// Wide enough that the window manager's title bar shows the caption whole: the caption in bold,
// as most of them draw it, beside an icon and three buttons each as wide as the bar is tall (the
// caption's line with air), with a bar's width of margins.
void FitCaptionWidth(QDialog& box) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The bar height is the larger of the style's title bar and the font's line plus 12. For
  // example, a 15-pixel line gives 27 when the style reports 18.
  const int bar =
      std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box), metrics.height() + 12);
  // Five bars account for the icon, the three buttons and the margins. A 120-pixel caption with a
  // 27-pixel bar needs 255, and the result never drops below the layout's own minimum.
  box.setMinimumWidth(
      std::max(box.minimumSizeHint().width(), metrics.horizontalAdvance(box.windowTitle()) + 5 * bar));
}

// The wait box: Escape and the window's close box cancel the scan as its button does; the box
// goes only once the transfer has ended.
class TScanWaitBox final : public QDialog {
 public:
  explicit TScanWaitBox(QWidget* owner) : QDialog(owner) {}
  QPushButton* cancel = nullptr;
  // Escape and the close box both arrive here. Clicking the button runs the same handler as a real
  // click and leaves the box open until WaitForTransfer hides it; with no button set, nothing
  // happens.
  void reject() override {
    if (cancel != nullptr) cancel->click();
  }
};

}  // namespace

int32_t QtScannerUi::ChooseDevice(const std::vector<SScannerDevice>& devices, int32_t current) {
  // An empty list gives a warning and -1 without opening a dialog, which also keeps the clamp
  // below well defined.
  if (devices.empty()) {
    ShowWarning(Tx(TextId::ScanNoDevice));
    return -1;
  }
  QDialog dialog(owner_);
  dialog.setWindowTitle(T(TextId::ScanChooseCaption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  for (const SScannerDevice& d : devices) {
    list->addItem(QString::fromStdString(d.vendor + " " + d.model + "  (" + d.name + ")"));
  }
  // For example, -1 selects row 0, and 5 with three devices selects row 2.
  list->setCurrentRow(std::clamp(current, 0, static_cast<int32_t>(devices.size()) - 1));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A double click accepts with the clicked item as the current row.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(360, 220);
  if (Probe()) Probe()(dialog);
  // Rows are added in the order of devices, so the current row is the index into it; cancel gives
  // -1.
  if (dialog.exec() != QDialog::Accepted) return -1;
  return list->currentRow();
}

TScanOptionsForm::TScanOptionsForm(CScanSession& session, QWidget* parent) : QDialog(parent), session_(session) {
  setWindowTitle(T(TextId::ScanOptionsCaption));
  auto* form = new QFormLayout(this);
  // The options are read once. Each control exists only if its option was found, so every member
  // pointer may stay null.
  const std::vector<SScanOption> options = session_.Options();
  auto stringList = [&](const char* name, TextId label) -> QComboBox* {
    const SScanOption* o = Find(options, name);
    // Returns null when the option is missing or offers no texts. A non-settable list is shown
    // disabled, and Apply skips disabled lists.
    if (o == nullptr || o->texts.empty()) return nullptr;
    auto* list = new QComboBox(this);
    for (const std::string& t : o->texts) list->addItem(QString::fromStdString(t));
    list->setCurrentText(QString::fromStdString(o->text));
    list->setEnabled(o->settable);
    form->addRow(T(label), list);
    return list;
  };
  CmbMode = stringList("mode", TextId::ScanMode);
  if (const SScanOption* o = Find(options, "resolution")) {
    CmbResolution = new QComboBox(this);
    std::vector<double> values = o->numbers;
    // Without a list, the standard steps inside the range are used: a range of 75 to 600 gives 75,
    // 100, 150, 200, 300 and 600. Failing both, the current value is the only item.
    if (values.empty() && o->maximum > o->minimum) {
      for (const double v : {50.0, 75.0, 100.0, 150.0, 200.0, 300.0, 600.0, 1200.0}) {
        if (v >= o->minimum && v <= o->maximum) values.push_back(v);
      }
    }
    if (values.empty()) values.push_back(o->number);
    // Each item's data holds the number, which LimitArea and Apply read instead of parsing the
    // text.
    for (const double v : values) CmbResolution->addItem(NumberText(v), v);
    // On a non-editable combo box, a value that matches no item leaves the first item current.
    CmbResolution->setCurrentText(NumberText(o->number));
    form->addRow(T(TextId::ScanResolution), CmbResolution);
    connect(CmbResolution, &QComboBox::currentIndexChanged, this, [this] { LimitArea(); });
  }
  CmbSource = stringList("source", TextId::ScanSource);
  // This order fills area[0..3] as left, top, right, bottom, so LimitArea pairs index i with i +
  // 2.
  const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
  auto* areaRow = new QWidget(this);
  auto* areaLayout = new QHBoxLayout(areaRow);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  bool anyArea = false;
  for (int i = 0; i < 4; ++i) {
    const SScanOption* o = Find(options, names[i]);
    if (o == nullptr) continue;
    anyArea = true;
    area[i] = new QDoubleSpinBox(areaRow);
    area[i]->setDecimals(1);
    // When the option gives no real range, the upper bound falls back to 10000.
    area[i]->setRange(o->minimum, o->maximum > o->minimum ? o->maximum : 10000);
    area[i]->setValue(o->number);
    areaLayout->addWidget(area[i]);
    connect(area[i], &QDoubleSpinBox::valueChanged, this, [this] { LimitArea(); });
  }
  if (anyArea) form->addRow(T(TextId::ScanArea), areaRow);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(T(TextId::ScanButton), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  // Scan closes the dialog only when every write was accepted; after a refusal the dialog stays
  // open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (Apply()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // Clamps the area loaded from the session before the dialog is first shown.
  LimitArea();
}

void TScanOptionsForm::LimitArea() {
  if (CmbResolution == nullptr) return;
  const double dpi = CmbResolution->currentData().toDouble();
  // A missing or zero resolution leaves the area unclamped.
  if (dpi <= 0) return;
  // A side of the picture never exceeds the largest canvas.
  const double maxMm = std::floor(kScanMaxSide * 25.4 / dpi * 10) / 10;
  for (int i = 0; i < 2; ++i) {
    QDoubleSpinBox* low = area[i];
    QDoubleSpinBox* high = area[i + 2];
    if (low == nullptr || high == nullptr) continue;
    // Only the right or bottom edge moves. Its signals are blocked so the change does not call
    // LimitArea again, and the spin box still clamps the value to its range.
    if (high->value() - low->value() > maxMm) {
      const QSignalBlocker block(high);
      high->setValue(low->value() + maxMm);
    }
  }
}

bool TScanOptionsForm::Apply() {
  bool ok = true;
  // Every write is tried even after a failure, because ok is on the right of &&; any refusal makes
  // the result false.
  if (CmbMode != nullptr && CmbMode->isEnabled()) ok = session_.SetText("mode", CmbMode->currentText().toStdString()) && ok;
  if (CmbSource != nullptr && CmbSource->isEnabled())
    ok = session_.SetText("source", CmbSource->currentText().toStdString()) && ok;
  if (CmbResolution != nullptr) ok = session_.SetNumber("resolution", CmbResolution->currentData().toDouble()) && ok;
  const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
  for (int i = 0; i < 4; ++i) {
    if (area[i] != nullptr) ok = session_.SetNumber(names[i], area[i]->value()) && ok;
  }
  return ok;
}

bool QtScannerUi::RunScanDialog(CScanSession& session) {
  TScanOptionsForm form(session, owner_);
  if (Probe()) Probe()(form);
  // True only when Scan was pressed and every choice was accepted.
  return form.exec() == QDialog::Accepted;
}

void QtScannerUi::WaitForTransfer(CScanSession& session, const std::function<bool()>& finished) {
  TScanWaitBox wait(owner_);
  wait.setWindowTitle(T(TextId::ScanOptionsCaption));
  auto* layout = new QVBoxLayout(&wait);
  layout->addWidget(new QLabel(T(TextId::ScanReading), &wait));
  auto* cancel = new QPushButton(T(TextId::ScanCancel), &wait);
  wait.cancel = cancel;
  layout->addWidget(cancel);
  bool cancelled = false;
  // The flag makes CancelTransfer happen once, however often the button or Escape is used.
  QObject::connect(cancel, &QPushButton::clicked, &wait, [&] {
    if (!cancelled) session.CancelTransfer();
    cancelled = true;
  });
  FitCaptionWidth(wait);
  // The box is modal but shown without exec, so this function keeps control and can poll finished.
  wait.setModal(true);
  if (Probe()) Probe()(wait);
  wait.show();
  QEventLoop loop;
  QTimer tick;
  // Polls every 10 ms and leaves the loop on the first tick that reports the transfer has ended.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (finished()) loop.quit();
  });
  tick.start(10);
  // Checked once before entering: a transfer that is already done never starts the loop, where a
  // quit issued earlier would have been lost.
  if (!finished()) loop.exec();
  wait.hide();
}

// An empty function removes the probe.
void SetScanDialogProbe(std::function<void(QDialog&)> probe) { Probe() = std::move(probe); }

}  // namespace tf

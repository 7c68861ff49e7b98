/*
 * Runs the colour-range selection dialog: a source preview shows a window of the layer or picture
 * centred on the current selection, and a selection preview shows the picture CColorRangeDialog
 * renders. Clicks on either preview pick a pixel that AddPicked hands to the logic in the mode
 * given by the radio buttons and the Shift and Ctrl keys; Refresh then recomputes and repaints.
 * Range edits stamp the time and start a timer, so the recomputation waits until RangeTimerDue.
 * Setup must succeed before the form is shown and GetResult is read only after it is accepted; OK
 * stores source, display and range for the next Setup.
 */
#include "docwindow/qt/ColorMaskDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstring>

#include "docwindow/qt/CursorSlots.h"
#include "filters/qt/AdjustDialogs.h"
#include "document/LayerData.h"
#include "filters/FilterContext.h"
#include "paint/Stroke.h"
#include "paper/DocumentWindow.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "controls/NumMngr.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"
#include "platform/qt/QtHosts.h"

namespace tf {

namespace {

// Text resources are read as UTF-8.
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// The box the selection preview is drawn in; it paints the dialog's picture centred.
class TPreviewBox : public QWidget {
 public:
  TPreviewBox(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint)) {}

 protected:
  // All painting comes from the closure the form passes in, which draws with the form's state.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TPreviewLayer::TPreviewLayer(QWidget* parent) : TPreviewFrame(parent) {}

// The index is stored before SetSource; centring runs only when a layer, flow and paper are all
// present, and the result is SetSource's whatever the centring does.
bool TPreviewLayer::Bind(TFlowImage* flow, int32_t layerIndex) {
  layerIndex_ = layerIndex;
  const bool ok = SetSource(flow, layerIndex);
  // The window moves over the canvas: centred on the selection there.
  if (layer_ != nullptr && flow_ != nullptr && flow_->Paper() != nullptr) {
    TRect r{0, 0, 0, 0};
    GetMaskedCanvasRect(*layer_, flow_->Paper()->GetActiveMask(), r);
    geometry_.CentreOn(r);
    Redraw();
  }
  return ok;
}

// When bound, the preview spans the paper's whole canvas instead of the base's layer size;
// GetLayerHeight does the same for height.
int32_t TPreviewLayer::GetLayerWidth() const {
  const TPaper* paper = flow_ != nullptr ? flow_->Paper() : nullptr;
  return paper != nullptr && layer_ != nullptr ? paper->canvasWidth : TPreviewFrame::GetLayerWidth();
}

int32_t TPreviewLayer::GetLayerHeight() const {
  const TPaper* paper = flow_ != nullptr ? flow_->Paper() : nullptr;
  return paper != nullptr && layer_ != nullptr ? paper->canvasHeight : TPreviewFrame::GetLayerHeight();
}

// Any value other than 1 is taken as source 0.
void TPreviewLayer::SetSourceKind(int32_t source) {
  source_ = source == 1 ? 1 : 0;
  Redraw();
}

// Returns false until Bind has given a flow, paper and layer; the argument is not used.
bool TPreviewLayer::FillWindowImage(bool) {
  if (flow_ == nullptr || flow_->Paper() == nullptr || layer_ == nullptr) return false;
  return ColorRangeSourceWindow(*flow_->Paper(), layerIndex_, source_, geometry_.Window(), windowImage_);
}

// ---------------------------------------------------------------------------------------------

TFormColorMask::TFormColorMask(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(Q(TextId::ColorRangeCaption));
  resize(560, 330);
  auto* labelT = new QLabel(Q(TextId::ColorRangeSourceT), this);
  labelT->setGeometry(8, 8, 60, 20);
  comboBox1_ = new QComboBox(this);
  comboBox1_->setGeometry(70, 6, 150, 22);
  comboBox1_->addItems({Q(TextId::ColorRangeSourceLayer), Q(TextId::ColorRangeSourcePicture)});
  labelT->setBuddy(comboBox1_);
  previewLayer_ = new TPreviewLayer(this);
  previewLayer_->SetBounds(8, 34, 212, 260);
  // Fills the box, draws picture_ centred at PreviewRect and frames it one pixel outside; picture_
  // is filled by Refresh.
  previewS_ = new TPreviewBox(this, [this](QPainter& painter) {
    painter.fillRect(previewS_->rect(), palette().window());
    const QRect r = PreviewRect();
    painter.drawImage(r.topLeft(), PictureImage(picture_));
    painter.setPen(Qt::black);
    painter.drawRect(r.adjusted(-1, -1, 0, 0));
  });
  previewS_->setGeometry(232, 34, 160, 160);
  auto* labelS = new QLabel(Q(TextId::ColorRangeDisplayD), this);
  labelS->setGeometry(232, 202, 60, 20);
  comboBoxS_ = new QComboBox(this);
  comboBoxS_->setGeometry(292, 200, 100, 22);
  comboBoxS_->addItems({Q(TextId::ColorRangeDisplayGrey), Q(TextId::ColorRangeDisplayWhite),
                        Q(TextId::ColorRangeDisplayBlack)});
  labelS->setBuddy(comboBoxS_);
  auto* group = new QGroupBox(Q(TextId::ColorRangeModeGroup), this);
  group->setGeometry(404, 100, 144, 100);
  radioGroupM_ = new QButtonGroup(this);
  // Button ids 0 to 3 follow this order; id 3 pans instead of picking.
  const TextId modes[4] = {TextId::ColorRangeModeNew, TextId::ColorRangeModeAdd, TextId::ColorRangeModeRemove,
                           TextId::ColorRangeModePan};
  for (int32_t i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(Q(modes[i]), group);
    radio->setGeometry(8, 18 + 19 * i, 130, 18);
    radioGroupM_->addButton(radio, i);
  }
  radioGroupM_->button(0)->setChecked(true);
  auto* groupC = new QGroupBox(this);
  groupC->setGeometry(232, 228, 316, 94);
  auto* labelR = new QLabel(Q(TextId::ColorRangeRangeG), groupC);
  labelR->setGeometry(8, 10, 90, 20);
  // The range runs from 1 to 255 with default 50; numR_, editR_ and trackR_ show the same value.
  numR_ = std::make_unique<TNumMngr>();
  SNumMngrProps props;
  props.value = 50;
  props.valueDefault = 50;
  props.valueMin = 1;
  props.valueMax = 255;
  numR_->Load(props);
  editR_ = new TNumEdit(groupC);
  editR_->setGeometry(100, 10, 44, 20);
  editR_->SetFormatString("%1.0f");
  editR_->setMaxLength(4);
  editR_->SetAssociate(numR_.get());
  labelR->setBuddy(editR_);
  trackR_ = new TGraphicTrackbar(groupC);
  trackR_->setGeometry(150, 14, 150, 12);
  auto* labelC = new QLabel(Q(TextId::ColorRangeCurrent), groupC);
  labelC->setGeometry(8, 38, 90, 20);
  // Draws nothing until a colour has been added; the top byte of swatch_ is masked off before it
  // becomes an RGB colour.
  previewC_ = new TPreviewBox(groupC, [this](QPainter& painter) {
    if (!haveSwatch_) return;
    painter.setPen(Qt::black);
    painter.drawRect(previewC_->rect().adjusted(0, 0, -1, -1));
    painter.fillRect(previewC_->rect().adjusted(1, 1, -1, -1), QColor::fromRgb(swatch_ & 0xFFFFFFu));
  });
  previewC_->setGeometry(100, 38, 44, 20);
  auto* labelM = new QLabel(Q(TextId::ColorRangeModeLabel), groupC);
  labelM->setGeometry(8, 64, 90, 20);
  labelV_ = new QLabel(Q(TextId::ColorRangeNameNew), groupC);
  labelV_->setGeometry(100, 64, 90, 20);
  buttonReset_ = new QPushButton(Q(TextId::ColorRangeResetR), this);
  buttonReset_->setGeometry(404, 72, 88, 22);
  timer1_ = new QTimer(this);
  timer1_->setInterval(static_cast<int>(CColorRangeDialog::kRangeDelayMs));

  // loading_ stops the trackbar's handler acting while it is moved here. The new range is stored
  // with the current time, and the timer defers the repaint so dragging does not recompute on each
  // step.
  numR_->OnChange = [this](TNumMngr*) {
    if (loading_) return;
    loading_ = true;
    trackR_->SetPosition(numR_->GetPosition());
    loading_ = false;
    logic_.SetRange(static_cast<int32_t>(numR_->Value()), timeGetTime());
    timer1_->start();
  };
  // Ignored while loading_ is set, so moves made from numR_'s handler or from Setup are not passed
  // back.
  trackR_->OnChange = [this](TGraphicTrackbar*) {
    if (loading_) return;
    numR_->SetPosition(trackR_->GetPosition());
  };
  connect(timer1_, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(radioGroupM_, &QButtonGroup::idClicked, this, [this](int) { ShowMode(); });
  // Setup sets the index under loading_, so this handler does not act before the logic is set up.
  connect(comboBox1_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading_) return;
    previewLayer_->SetSourceKind(index);
    logic_.SetSource(index);
    Refresh();
  });
  connect(comboBoxS_, &QComboBox::currentIndexChanged, this, [this](int) { Refresh(); });
  // Back to the New mode, range 50 and the stroke colour, then recomputed at once.
  connect(buttonReset_, &QPushButton::clicked, this, [this] {
    radioGroupM_->button(0)->setChecked(true);
    ShowMode();
    numR_->SetValue(50);
    logic_.ResetColours(StrokeColour());
    logic_.Update();
    Refresh();
  });
  // The filters route both previews' mouse events to eventFilter; mouse tracking delivers moves
  // without a button held, so the cursor follows the modifier keys.
  previewS_->installEventFilter(this);
  previewLayer_->PaintBox1()->installEventFilter(this);
  previewS_->setMouseTracking(true);
}

// The handlers capture this; clearing them leaves nothing that calls back into the form after it
// is destroyed.
TFormColorMask::~TFormColorMask() {
  editR_->SetAssociate(nullptr);
  numR_->OnChange = nullptr;
  trackR_->OnChange = nullptr;
}

// The stroke colour with its top byte forced to 0xFF, or opaque black when there is no draw window
// or stroke.
uint32_t TFormColorMask::StrokeColour() const {
  DocumentWindow* window = paper_ != nullptr ? paper_->GetDrawWindow() : nullptr;
  TStroke* stroke = window != nullptr ? window->CurrentStroke() : nullptr;
  return stroke != nullptr ? (stroke->GetColor() | 0xFF000000u) : 0xFF000000u;
}

// The combo indices are set under loading_ so their handlers do not act yet. A failing
// logic_.Setup returns false and the dialog is not shown. ShowMode sets the logic's mode before
// the colours are reset. The range is loaded under loading_ so OnChange does not start the timer;
// it is stored directly and the timer stopped, and the first recomputation and paint happen here.
bool TFormColorMask::Setup(TPaper& paper, TFlowImage* flow, int32_t layer) {
  paper_ = &paper;
  layer_ = layer;
  const SColorRangeMemory& memory = ColorRangeMemory();
  loading_ = true;
  comboBox1_->setCurrentIndex(memory.source);
  comboBoxS_->setCurrentIndex(memory.display);
  loading_ = false;
  previewLayer_->Bind(flow, layer);
  previewLayer_->SetSourceKind(memory.source);
  if (!logic_.Setup(paper, layer, memory.source, previewS_->width(), previewS_->height())) return false;
  ShowMode();
  logic_.ResetColours(StrokeColour());
  loading_ = true;
  numR_->SetValue(static_cast<float>(memory.range));
  trackR_->SetPosition(numR_->GetPosition());
  loading_ = false;
  logic_.SetRange(memory.range, timeGetTime());
  timer1_->stop();
  logic_.Update();
  Refresh();
  return true;
}

// Settings() is reached through const_cast from this const method; exactly kMaxColorEntries
// entries are copied.
void TFormColorMask::GetResult(SColorRangeSettings& settings, std::vector<SColorEntry>& entries) const {
  settings = const_cast<CColorRangeDialog&>(logic_).Settings();
  entries.assign(logic_.Entries(), logic_.Entries() + kMaxColorEntries);
}

// Centres the logic's picture in the box: a 120 x 100 picture in the 160 x 160 box starts at (20,
// 30).
QRect TFormColorMask::PreviewRect() const {
  const SSize s = logic_.PreviewSize();
  return QRect((previewS_->width() - s.width) / 2, (previewS_->height() - s.height) / 2, s.width, s.height);
}

// Radio Add or Remove gives 1 or 2 and Pan gives 0. With New checked, Shift alone gives Add (1),
// Ctrl alone Remove (2), and both or neither give New (0).
int32_t TFormColorMask::EffectiveMode() const {
  const int32_t item = radioGroupM_->checkedId();
  if (item != 0) return item == 3 ? 0 : item;
  const bool shift = IsKeyDown(kVkShift), ctrl = IsKeyDown(kVkControl);
  if (shift && !ctrl) return 1;
  if (ctrl && !shift) return 2;
  return 0;
}

// Panning comes from the Pan radio, or from Shift and Ctrl held together while New is checked.
bool TFormColorMask::EffectivePan() const {
  const int32_t item = radioGroupM_->checkedId();
  if (item == 3) return true;
  return item == 0 && IsKeyDown(kVkShift) && IsKeyDown(kVkControl);
}

// The Pan radio changes neither the logic's mode nor the label; only the cursor is updated.
void TFormColorMask::ShowMode() {
  const int32_t item = radioGroupM_->checkedId();
  if (item >= 0 && item <= 2) {
    logic_.SetMode(item);
    const TextId names[3] = {TextId::ColorRangeNameNew, TextId::ColorRangeNameAdd, TextId::ColorRangeNameRemove};
    labelV_->setText(Q(names[item]));
  }
  UpdateCursor();
}

void TFormColorMask::UpdateCursor() {
  // The tool cursor for each mode is 28 plus the mode number.
  QCursor cursor = EffectivePan() ? QCursor(Qt::OpenHandCursor) : ToolCursor(28 + EffectiveMode());
  previewS_->setCursor(cursor);
  previewLayer_->PaintBox1()->setCursor(cursor);
}

// The click's mode (possibly from modifier keys) is set only for this add and its update, then the
// radio's mode is restored. A full list warns; only a colour actually added becomes the swatch.
void TFormColorMask::AddPicked(uint32_t pixel) {
  logic_.SetMode(EffectiveMode());
  const CColorRangeDialog::AddResult r = logic_.AddColour(pixel);
  logic_.Update();  // in the mode of the click
  const int32_t item = radioGroupM_->checkedId();
  if (item >= 0 && item <= 2) logic_.SetMode(item);
  if (r == CColorRangeDialog::AddResult::kFull) {
    ShowWarning(TxFormat(TextId::ColorRangeTooMany, Tx(TextId::ColorRangeColourWord)));
    return;
  }
  if (r != CColorRangeDialog::AddResult::kAdded) return;
  swatch_ = pixel;
  haveSwatch_ = true;
  previewC_->update();
}

void TFormColorMask::ClickSelectionPreview(QPoint point) {
  const QRect r = PreviewRect();
  if (!r.contains(point)) return;
  // The click is made relative to the picture's top-left before the pixel is looked up.
  AddPicked(logic_.PreviewPixel(point.x() - r.left(), point.y() - r.top()));
  Refresh();
}

// Maps a view point to a window pixel by proportion in 64 bits: a 200-pixel view of a 100-pixel
// window takes a click 50 pixels in to column 25. The point must fall inside both the window and
// the image, and no click is taken while panning.
void TFormColorMask::ClickSourcePreview(QPoint point) {
  if (EffectivePan()) return;
  CPreviewGeometry& g = previewLayer_->Geometry();
  if (g.ViewWidth() <= 0 || g.ViewHeight() <= 0) return;
  const int32_t x = static_cast<int32_t>(static_cast<int64_t>(point.x() - g.ViewLeft()) * g.WindowWidth() / g.ViewWidth());
  const int32_t y = static_cast<int32_t>(static_cast<int64_t>(point.y() - g.ViewTop()) * g.WindowHeight() / g.ViewHeight());
  const TMTC& image = previewLayer_->WindowImage();
  if (x < 0 || y < 0 || x >= g.WindowWidth() || y >= g.WindowHeight() || x >= image.Width() || y >= image.Height()) return;
  AddPicked(*image.Pixel(x, y));
  Refresh();
}

void TFormColorMask::Refresh() {
  logic_.Update();
  // Draws the picture in the display chosen in comboBoxS_, by its index.
  logic_.Render(comboBoxS_->currentIndex(), picture_);
  previewS_->update();
}

void TFormColorMask::TimerTick() {
  // The timer keeps firing until the logic reports the range delay has passed, then stops and
  // recomputes once.
  if (logic_.RangeTimerDue(timeGetTime())) {
    timer1_->stop();
    Refresh();
  }
}

bool TFormColorMask::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Enter || type == QEvent::MouseMove) UpdateCursor();
  // A press on the selection preview is consumed for any button, though only the left one picks.
  if (watched == previewS_ && type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) ClickSelectionPreview(mouse->position().toPoint());
    return true;
  }
  // The source preview picks on release and passes the event on, so a drag that pans does not also
  // pick.
  if (watched == previewLayer_->PaintBox1() && type == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && !previewLayer_->Panning()) ClickSourcePreview(mouse->position().toPoint());
  }
  return TDialogBaseForm::eventFilter(watched, event);
}

// Shift and Ctrl change the effective mode, so the cursor is refreshed on both press and release.
void TFormColorMask::keyPressEvent(QKeyEvent* event) {
  UpdateCursor();
  TDialogBaseForm::keyPressEvent(event);
}

void TFormColorMask::keyReleaseEvent(QKeyEvent* event) {
  UpdateCursor();
  TDialogBaseForm::keyReleaseEvent(event);
}

// The settings are remembered only on OK, after the base handling.
void TFormColorMask::ButtonOKClick() {
  TDialogBaseForm::ButtonOKClick();
  SColorRangeMemory& memory = ColorRangeMemory();
  memory.range = static_cast<int32_t>(numR_->Value());
  memory.display = comboBoxS_->currentIndex();
  memory.source = comboBox1_->currentIndex();
}

void InstallColorMaskDialog(std::function<int32_t(QDialog*)> runner) {
  SetColorRangeDialogRunner([runner = std::move(runner)](TPaper& paper, TFlowImage* flow, int32_t layer,
                                                         SColorRangeSettings& settings,
                                                         std::vector<SColorEntry>& entries) {
    auto form = std::make_unique<TFormColorMask>(DialogOwner());
    if (!form->Setup(paper, flow, layer)) return false;
    // A runner, when given, replaces exec; only a result of 1 (QDialog's accepted code) returns
    // the settings. The form is destroyed when the closure returns.
    const int32_t result = runner ? runner(form.get()) : form->exec();
    if (result != 1) return false;
    form->GetResult(settings, entries);
    return true;
  });
}

// An empty function removes the runner.
void UninstallColorMaskDialog() { SetColorRangeDialogRunner({}); }

}  // namespace tf

/*
 * Qt dialogs for the colour adjustments: Levels, a shared form for brightness/contrast, colour
 * balance, hue/saturation, posterize and threshold, and a gradient map form, together with the
 * histogram and levels-slider controls they use. Each form builds its parameter block in current_
 * from its controls in ReadControls. NeedsUpdate compares current_ with the applied_ copy stored
 * by SetAppliedParams. Control callbacks funnel into Changed with the sending object, and
 * ControlChanged syncs the paired controls and returns 2 for number and slider changes, 1 for
 * checkboxes and buttons, and 0 otherwise. RunAdjustDialog picks the form by filter key and runs
 * it through RunFormFilter.
 */
#include "filters/qt/AdjustDialogs.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>
#include <cstring>

#include "document/LayerData.h"
#include "filters/AdjustDialogValues.h"
#include "filters/Convolve.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/PreviewFrame.h"
#include "paint/GradientSet.h"
#include "paper/DocumentWindow.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "raster/FlatImage.h"
#include "controls/NumMngr.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// kCopy is used for the slider track frame and fill; kOver for the knob glyphs and the disabled
// overlay drawn on top of them.
constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};
constexpr SChannelOps kOver{ChannelBlend, ChannelKeep};

// The centre and wrap options of AdjustNumberProps take their declared defaults here.
std::unique_ptr<TNumMngr> MakeNum(float min, float max, float def, float step) {
  auto num = std::make_unique<TNumMngr>();
  num->Load(AdjustNumberProps(min, max, def, step));
  return num;
}

// The edit is a child of parent, so Qt deletes it; it is bound to num, which the caller keeps
// alive and detaches before freeing.
TNumEdit* MakeEdit(QWidget* parent, TNumMngr* num, const char* format, const QRect& r) {
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(r);
  edit->SetFormatString(format);
  edit->SetAssociate(num);
  return edit;
}

// Does nothing when the core has no layer; otherwise the histogram samples the layer's store at
// its offset, within the core's bounds and mask.
void PlaceHistogram(CHistogram* h, const CFlt4Core& core) {
  const CLayerData* layer = core.Layer();
  if (layer == nullptr) return;
  h->SetSource(layer->Store(), layer->offsetX, layer->offsetY, core.Bounds(), core.Mask());
}

// A single function-local factory: SetGradientMapListFactory replaces it and RunAdjustDialog reads
// it.
GradientMapListFactory& ListFactory() {
  static GradientMapListFactory factory;
  return factory;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CHistogram

CHistogram::CHistogram(const QRect& bounds, QWidget* parent) : GraphicControl(parent) {
  // Only the position of bounds is used; the size always comes from CHistogramData's fixed width
  // and height.
  setGeometry(bounds.x(), bounds.y(), CHistogramData::kWidth, CHistogramData::kHeight);
  Rerender();
}

// Takes the placeholder's geometry and parent only; the placeholder itself can be deleted
// afterwards, as TFormLevels4 does.
CHistogram::CHistogram(QWidget* placeholder)
    : CHistogram(placeholder->geometry(), placeholder->parentWidget()) {}

bool CHistogram::SetSource(const CBlockVMTC* image, int32_t offsetX, int32_t offsetY, const TRect& rect,
                           const CMaskData* mask) {
  // The graphic is redrawn even when SetSource fails, and the result is passed back.
  const bool ok = data_.SetSource(image, offsetX, offsetY, rect, mask);
  Rerender();
  return ok;
}

void CHistogram::SetDisplayChannel(int32_t channel) {
  display_ = channel;
  Rerender();
}

void CHistogram::RenderGraphic() { data_.Draw(Graphic(), display_); }

// ---------------------------------------------------------------------------------------------
// TLevelsTrackbar

TLevelsTrackbar::TLevelsTrackbar(QWidget* parent) : GraphicControl(parent) {
  Graphic().SetBackground(AppearanceColors[acBtnFace]);
  LayOut();
}

void TLevelsTrackbar::SetTrackbarType(TLevelsTrackbarType type) {
  if (type == logic_.type) return;
  logic_.type = type;
  LayOut();
  Rerender();
}

void TLevelsTrackbar::SetChannel(TLevelsChannel channel) {
  if (channel == channel_) return;
  channel_ = channel;
  Rerender();
}

void TLevelsTrackbar::SetFocusControls(QWidget* min, QWidget* mid, QWidget* max) {
  focus_[0] = min;
  focus_[1] = mid;
  focus_[2] = max;
}

void TLevelsTrackbar::DoChange(TLevelsTrackbarPart part) {
  // The part is stored before the callback so the handler can read it through ChangePart, as
  // TFormLevels4::ControlChanged does.
  changePart_ = part;
  if (OnChange) OnChange(this);
}

void TLevelsTrackbar::SetPart(TLevelsTrackbarPart part, float value) {
  // When the logic does not accept the value, there is no redraw and no change notification.
  if (!logic_.SetPart(part, value)) return;
  Rerender();
  DoChange(part);
}

void TLevelsTrackbar::LayOut() {
  // The track is inset 3 px on each side and is never narrower than 1 px: a 264-px widget gives
  // left 3, right 261. The input track is 3 px tall; the output track is 8 px tall, to hold its
  // gradient.
  const int32_t h = logic_.IsInput() ? 3 : 8;
  track_ = TRect{3, 0, 3 + std::max(1, width() - 6), h};
}

void TLevelsTrackbar::resizeEvent(QResizeEvent* event) {
  LayOut();
  GraphicControl::resizeEvent(event);
}

void TLevelsTrackbar::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) Rerender();
}

void TLevelsTrackbar::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  // The backing graphic is kept at the widget's size, but never smaller than 4×4.
  const int32_t w = std::max(width(), 4), h = std::max(height(), 4);
  if (g.Width() != w || g.Height() != h) g.SetSize(w, h);
  g.SetBackground(AppearanceColors[acBtnFace]);
  g.Clear();
  const TRect& t = track_;
  if (logic_.IsInput()) {
    g.FrameRect(t, 1, AppearanceColors[acWindowFrame], kCopy);
  } else {
    g.DrawBevel(t, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
    // The output track shades from black to a colour picked by channel: 0 (the RGB entry) white,
    // then red, green and blue.
    const uint32_t colours[4] = {BGRAWhite, BGRARed, BGRAGreen, BGRABlue};
    g.FillGradient({t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, BGRABlack,
                   colours[static_cast<int32_t>(channel_) & 3], kDirRight, kCopy);
  }
  const TAppearanceManager& appearance = AppearanceManager();
  const int32_t y = logic_.IsInput() ? 3 : 2;
  // knob draws mark glyph 4 for the minimum, 5 for the midpoint (input slider only) and 6 for the
  // maximum.
  auto knob = [&](int32_t mark, float position) {
    const TMemoryGraphic& m = appearance.GetMarkGlyph(mark);
    g.DrawGraphic(LevelsKnobX(width(), m.Width(), position), y, m.Width(), m.Height(), m, 0, 0, kOver);
  };
  knob(4, logic_.min);
  if (logic_.IsInput()) knob(5, logic_.AbsoluteMid());
  knob(6, logic_.max);
  if (!isEnabled()) g.FillRect({0, 0, g.Width(), g.Height()}, AppearanceColors[acBtnFaceTwoThirds], kOver);
}

void TLevelsTrackbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  // x is measured from the track's left edge, so HitTest works in track coordinates.
  const int32_t x = event->position().toPoint().x() - track_.left;
  logic_.drag = logic_.HitTest(x, track_.right - track_.left);
  // The minimum maps to focus slot 0, the midpoint to slot 1 and any other part to slot 2; an
  // empty slot focuses nothing.
  const int32_t which = logic_.drag == TLevelsTrackbarPart::ltpMin ? 0 : logic_.drag == TLevelsTrackbarPart::ltpMid ? 1 : 2;
  if (focus_[which] != nullptr) focus_[which]->setFocus();
}

void TLevelsTrackbar::mouseMoveEvent(QMouseEvent* event) {
  if (logic_.drag == TLevelsTrackbarPart::ltpNone) return;
  // p is the fraction across the track: 0 at its left edge and 1 at its right edge, beyond these
  // when dragged off the ends.
  const float p = static_cast<float>(event->position().x() - track_.left) / static_cast<float>(track_.right - track_.left);
  SetPart(logic_.drag, logic_.DragValue(logic_.drag, p));
}

void TLevelsTrackbar::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the left button ends the drag, so later moves are ignored until the next press.
  if (event->button() == Qt::LeftButton) logic_.drag = TLevelsTrackbarPart::ltpNone;
}

// ---------------------------------------------------------------------------------------------
// TFormLevels4

TFormLevels4::TFormLevels4(QWidget* parent) : TFormFilter(parent) {
  setWindowTitle(Q(TextId::AdjLevelsCaption));
  resize(420, 300);
  auto* group = new QGroupBox(this);
  group->setGeometry(8, 4, 292, 288);
  auto* labelC = new QLabel(Q(TextId::AdjChannelC), group);
  labelC->setGeometry(12, 12, 90, 20);
  cmbC_ = new QComboBox(group);
  cmbC_->setGeometry(104, 12, 80, 22);
  cmbC_->addItems({"RGB", "R", "G", "B"});
  labelC->setBuddy(cmbC_);
  auto* labelI = new QLabel(Q(TextId::AdjInputLevelsI), group);
  labelI->setGeometry(12, 34, 100, 14);
  auto* placeholder = new QWidget(group);
  placeholder->setGeometry(15, 48, CHistogramData::kWidth, CHistogramData::kHeight);
  // The histogram takes the placeholder's spot and parent, then the placeholder is deleted; the
  // histogram, a child of group, stays.
  histogram_ = new CHistogram(placeholder);
  delete placeholder;
  numIMin_ = MakeNum(0, 255, 0, 1);
  // The midpoint is edited as a ratio but stored in the block as a byte ×100, so 0.01–1.99 becomes
  // 1–199.
  numIMid_ = MakeNum(0.01f, 1.99f, 1.0f, 0.01f);
  numIMax_ = MakeNum(0, 255, 255, 1);
  numOMin_ = MakeNum(0, 255, 0, 1);
  numOMax_ = MakeNum(0, 255, 255, 1);
  input_ = new TLevelsTrackbar(group);
  input_->setGeometry(12, 152, 264, 12);
  output_ = new TLevelsTrackbar(group);
  output_->SetTrackbarType(TLevelsTrackbarType::ltOutput);
  output_->setGeometry(12, 208, 264, 12);
  editIMin_ = MakeEdit(group, numIMin_.get(), "%1.0f", QRect(12, 166, 44, 20));
  editIMid_ = MakeEdit(group, numIMid_.get(), "%1.2f", QRect(122, 166, 44, 20));
  editIMax_ = MakeEdit(group, numIMax_.get(), "%1.0f", QRect(232, 166, 44, 20));
  labelI->setBuddy(editIMin_);
  auto* labelO = new QLabel(Q(TextId::AdjOutputLevelsO), group);
  // The output section stands below the input edits: its label, its slider, its edits.
  labelO->setGeometry(12, 190, 100, 16);
  editOMin_ = MakeEdit(group, numOMin_.get(), "%1.0f", QRect(12, 222, 44, 20));
  editOMax_ = MakeEdit(group, numOMax_.get(), "%1.0f", QRect(232, 222, 44, 20));
  labelO->setBuddy(editOMin_);
  input_->SetFocusControls(editIMin_, editIMid_, editIMax_);
  output_->SetFocusControls(editOMin_, nullptr, editOMax_);
  chkL_ = new QCheckBox(Q(TextId::AdjLinearL), group);
  chkL_->setGeometry(12, 248, 120, 20);
  buttonD_ = new QPushButton(Q(TextId::AdjDefaultR), this);
  buttonD_->setGeometry(312, 100, 96, 22);
  buttonA_ = new QPushButton(Q(TextId::AdjAutoA), this);
  buttonA_->setGeometry(312, 128, 96, 22);
  CheckBoxPreview()->move(312, 72);

  // Each number manager reports itself as the sender, so ControlChanged can tell the five apart.
  for (TNumMngr* num : {numIMin_.get(), numIMid_.get(), numIMax_.get(), numOMin_.get(), numOMax_.get()})
    num->OnChange = [this, num](TNumMngr*) { Changed(num); };
  input_->OnChange = [this](TLevelsTrackbar*) { Changed(input_); };
  output_->OnChange = [this](TLevelsTrackbar*) { Changed(output_); };
  connect(chkL_, &QCheckBox::toggled, this, [this](bool) { Changed(chkL_); });
  connect(buttonD_, &QPushButton::clicked, this, [this] { Changed(buttonD_); });
  connect(buttonA_, &QPushButton::clicked, this, [this] { Changed(buttonA_); });
  // The channel combo and leaving the min or max edit bypass Changed and call their own handlers
  // inside Guard.
  connect(cmbC_, &QComboBox::currentIndexChanged, this, [this](int) { Guard([this] { CmbCChange(); }); });
  connect(editIMin_, &QLineEdit::editingFinished, this, [this] { Guard([this] { EditIExit(true); }); });
  connect(editIMax_, &QLineEdit::editingFinished, this, [this] { Guard([this] { EditIExit(false); }); });
}

TFormLevels4::~TFormLevels4() {
  // The number managers are unique_ptr members, destroyed before QWidget deletes the child edits,
  // so the edits and callbacks are cut loose first.
  for (TNumEdit* e : {editIMin_, editIMid_, editIMax_, editOMin_, editOMax_}) e->SetAssociate(nullptr);
  for (TNumMngr* num : {numIMin_.get(), numIMid_.get(), numIMax_.get(), numOMin_.get(), numOMax_.get()})
    num->OnChange = nullptr;
  input_->OnChange = nullptr;
  output_->OnChange = nullptr;
}

// The block is 24 bytes: min, mid ×100, max, output min and output max, four channels each, then
// the linear flag at byte 20.
void TFormLevels4::SetAppliedParams(const void* block) { std::memcpy(applied_, block, 24); }

bool TFormLevels4::NeedsUpdate() const {
  return TFormFilter::NeedsUpdate() || std::memcmp(current_, applied_, 24) != 0;
}

// Channel c takes every fourth byte: c = 2 reads bytes 2, 6, 10, 14 and 18. A stored mid of 100
// shows as 1.00.
void TFormLevels4::LoadChannelEdits(int32_t c) {
  numIMin_->SetValue(current_[c]);
  numIMid_->SetValue(static_cast<float>(current_[4 + c]) / 100.0f);
  numIMax_->SetValue(current_[8 + c]);
  numOMin_->SetValue(current_[12 + c]);
  numOMax_->SetValue(current_[16 + c]);
}

void TFormLevels4::SlidersFromEdits() {
  input_->SetPositionMid(numIMid_->GetPosition());
  input_->SetPositionMin(numIMin_->GetPosition());
  input_->SetPositionMax(numIMax_->GetPosition());
  output_->SetPositionMin(numOMin_->GetPosition());
  output_->SetPositionMax(numOMax_->GetPosition());
}

void TFormLevels4::Reset() {
  const bool linear = RememberedLevelsLinear();
  // Defaults depend on the remembered linear setting; the edits show channel 0, the combined RGB
  // entry.
  DefaultLevelsBlock(linear, current_);
  LoadChannelEdits(0);
  SlidersFromEdits();
  chkL_->setChecked(linear);
}

void TFormLevels4::LoadControls() {
  PlaceHistogram(histogram_, *Core());
  cmbC_->setCurrentIndex(0);
  histogram_->SetDisplayChannel(0);
  output_->SetChannel(TLevelsChannel::lcRGB);
  Reset();
  // The preview starts in whatever state was remembered for the Levels filter.
  SetPreviewOn(FilterPreviewMemory(FilterKey::Levels));
}

void TFormLevels4::CmbCChange() {
  BusyScope busy(*this);
  // The index is clamped to 0–3, so a combo with no selection (-1) reads as channel 0.
  const int32_t c = std::clamp(cmbC_->currentIndex(), 0, 3);
  LoadChannelEdits(c);
  histogram_->SetDisplayChannel(c);
  output_->SetChannel(static_cast<TLevelsChannel>(c));
  SlidersFromEdits();
}

// Only the shown channel's five slots are rewritten; the other channels keep what they held.
void TFormLevels4::ReadControls() {
  const int32_t c = std::clamp(cmbC_->currentIndex(), 0, 3);
  // Rounds half away from zero and clamps to 0–255, so a mid of 1.255 stores as 126 and 1.99 as
  // 199.
  auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(RoundHalfAway(v), 0, 255)); };
  current_[c] = byte(numIMin_->Value());
  current_[4 + c] = byte(static_cast<double>(numIMid_->Value()) * 100.0);
  current_[8 + c] = byte(numIMax_->Value());
  current_[12 + c] = byte(numOMin_->Value());
  current_[16 + c] = byte(numOMax_->Value());
  current_[20] = chkL_->isChecked() ? 1 : 0;
}

int32_t TFormLevels4::ControlChanged(const void* sender) {
  if (sender == numIMin_.get()) {
    // While the max is still above the min, the min is held at most one below it; a value of 99.5
    // against 100 becomes 99. If the two have crossed, nothing is done here and EditIExit repairs
    // them when the edit is left.
    if (numIMax_->Value() > numIMin_->Value()) {
      if (numIMin_->Value() > numIMax_->Value() - 1) numIMin_->SetValue(numIMax_->Value() - 1);
      input_->SetPositionMin(numIMin_->GetPosition());
    }
    return 2;
  }
  if (sender == numIMax_.get()) {
    if (numIMax_->Value() > numIMin_->Value()) {
      if (numIMax_->Value() < numIMin_->Value() + 1) numIMax_->SetValue(numIMin_->Value() + 1);
      input_->SetPositionMax(numIMax_->GetPosition());
    }
    return 2;
  }
  if (sender == numIMid_.get()) {
    input_->SetPositionMid(numIMid_->GetPosition());
    return 2;
  }
  if (sender == numOMin_.get()) {
    output_->SetPositionMin(numOMin_->GetPosition());
    return 2;
  }
  if (sender == numOMax_.get()) {
    output_->SetPositionMax(numOMax_->GetPosition());
    return 2;
  }
  // Slider drags copy the knob into the number, then keep min below max by at least one and push
  // the knob back to match.
  if (sender == input_) {
    switch (input_->ChangePart()) {
      case TLevelsTrackbarPart::ltpMin:
        numIMin_->SetPosition(input_->PositionMin());
        if (numIMin_->Value() >= numIMax_->Value()) {
          numIMin_->SetValue(numIMax_->Value() - 1);
          input_->SetPositionMin(numIMin_->GetPosition());
        }
        break;
      case TLevelsTrackbarPart::ltpMax:
        numIMax_->SetPosition(input_->PositionMax());
        if (numIMin_->Value() >= numIMax_->Value()) {
          numIMax_->SetValue(numIMin_->Value() + 1);
          input_->SetPositionMax(numIMax_->GetPosition());
        }
        break;
      case TLevelsTrackbarPart::ltpMid: numIMid_->SetPosition(input_->PositionMid()); break;
      default: break;
    }
    return 2;
  }
  // The output slider has no crossing check: its min and max are copied as they are.
  if (sender == output_) {
    if (output_->ChangePart() == TLevelsTrackbarPart::ltpMin) numOMin_->SetPosition(output_->PositionMin());
    if (output_->ChangePart() == TLevelsTrackbarPart::ltpMax) numOMax_->SetPosition(output_->PositionMax());
    return 2;
  }
  if (sender == chkL_) return 1;
  if (sender == buttonD_) {
    Reset();
    return 1;
  }
  if (sender == buttonA_) {
    // AutoLevelsBlock refills all of current_ from the histogram data.
    AutoLevelsBlock(histogram_->Data(), RememberedLevelsLinear(), current_);
    chkL_->setChecked(RememberedLevelsLinear());
    // The channel shown takes its automatic values too (the master channel its defaults).
    LoadChannelEdits(std::clamp(cmbC_->currentIndex(), 0, 3));
    SlidersFromEdits();
    return 1;
  }
  return 0;
}

void TFormLevels4::EditIExit(bool minimum) {
  // Only a crossed pair (min at or above max) needs repair.
  if (numIMax_->Value() > numIMin_->Value()) return;
  {
    BusyScope busy(*this);
    float lo = numIMin_->Value(), hi = numIMax_->Value();
    RepairLevelsCrossing(lo, hi, minimum);
    numIMin_->SetValue(lo);
    numIMax_->SetValue(hi);
    input_->SetPositionMin(numIMin_->GetPosition());
    input_->SetPositionMax(numIMax_->GetPosition());
  }
  // The change is announced after the BusyScope closes, with the edit that was left as the sender.
  ValueChange(minimum ? numIMin_.get() : numIMax_.get());
}

void TFormLevels4::Confirmed() { ConfirmLevelsDialog(current_, IsPreviewOn()); }

// ---------------------------------------------------------------------------------------------
// TFormColorAdjust

TFormColorAdjust::TFormColorAdjust(FilterKey key, QWidget* parent) : TFormFilter(parent), key_(key) {
  int32_t top = 12;
  // Only Posterize has its own framed preview at the top, which pushes its number row down to y =
  // 246.
  const bool framed = key == FilterKey::Posterize;
  if (framed) {
    preview_ = new TPreviewFilter(this);
    preview_->move(16, 8);
    top = 246;
  }
  switch (key) {
    case FilterKey::BrightnessContrast:
      setWindowTitle(Q(TextId::AdjBrightnessContrastCaption));
      // Number rows are 28 px apart below top.
      AddNumber(Tx(TextId::AdjBrightnessB), -100, 100, 0, 1, "%1.0f", true, false, top);
      AddNumber(Tx(TextId::AdjContrastC), -100, 100, 0, 1, "%1.0f", true, false, top + 28);
      chkL_ = new QCheckBox(Q(TextId::AdjLinearL), this);
      buttonD_ = new QPushButton(Q(TextId::AdjDefaultR), this);
      break;
    case FilterKey::ColorBalance:
      setWindowTitle(Q(TextId::AdjColorBalanceCaption));
      AddNumber(Tx(TextId::AdjBalanceR), 0.5f, 2, 1, 0.01f, "%.6g", true, false, top);
      AddNumber(Tx(TextId::AdjBalanceG), 0.5f, 2, 1, 0.01f, "%.6g", true, false, top + 28);
      AddNumber(Tx(TextId::AdjBalanceB), 0.5f, 2, 1, 0.01f, "%.6g", true, false, top + 56);
      check_ = new QCheckBox(Q(TextId::AdjSyncS), this);
      buttonD_ = new QPushButton(Q(TextId::AdjDefaultE), this);
      break;
    case FilterKey::HueSaturation:
      setWindowTitle(Q(TextId::AdjHueSaturationCaption));
      // Hue accepts -999 to 999 and wraps within ±180.
      AddNumber(Tx(TextId::AdjHueH), -999, 999, 0, 1, "%1.0f", false, true, top);
      AddNumber(Tx(TextId::AdjSaturationS), -100, 100, 0, 1, "%1.0f", false, false, top + 28);
      AddNumber(Tx(TextId::AdjLightnessL), -100, 100, 0, 1, "%1.0f", false, false, top + 56);
      check_ = new QCheckBox(Q(TextId::AdjMonotoneC), this);
      chkL_ = new QCheckBox(Q(TextId::AdjLinearI), this);
      buttonD_ = new QPushButton(Q(TextId::AdjDefaultR), this);
      break;
    case FilterKey::Posterize:
      setWindowTitle(Q(TextId::AdjPosterizeCaption));
      AddNumber(Tx(TextId::AdjLevelsL), 2, 254, 2, 1, "%1.0f", false, false, top);
      break;
    case FilterKey::Threshold:
      setWindowTitle(Q(TextId::AdjThresholdCaption));
      // Threshold's number sits at y = 124, under the histogram, not at top.
      AddNumber(Tx(TextId::AdjThresholdT), 1, 255, 128, 1, "%1.0f", false, false, 124);
      histogram_ = new CHistogram(QRect(12, 12, 258, 102), this);
      buttonD_ = new QPushButton(Q(TextId::AdjDefaultD), this);
      buttonA_ = new QPushButton(Q(TextId::AdjAutoA), this);
      break;
    default: break;
  }
  const int32_t width = key == FilterKey::Threshold ? 400 : 344;
  const int32_t boxX = key == FilterKey::Threshold ? 296 : 240;
  // Checkboxes start under the number rows but never above y = 100: hue/saturation has 12 + 3·28 =
  // 96, so it starts at 100.
  int32_t checksTop = std::max(top + 28 * count_, 100);
  if (key == FilterKey::Threshold) checksTop = 152;
  if (check_ != nullptr) {
    check_->setGeometry(16, checksTop, 200, 20);
    checksTop += 24;
    connect(check_, &QCheckBox::toggled, this, [this](bool) { Changed(check_); });
  }
  if (chkL_ != nullptr) {
    chkL_->setGeometry(16, checksTop, 200, 20);
    checksTop += 24;
    connect(chkL_, &QCheckBox::toggled, this, [this](bool) { Changed(chkL_); });
  }
  if (buttonD_ != nullptr) {
    buttonD_->setGeometry(boxX, 100, 88, 22);
    connect(buttonD_, &QPushButton::clicked, this, [this] { Changed(buttonD_); });
  }
  if (buttonA_ != nullptr) {
    buttonA_->setGeometry(boxX, 128, 88, 22);
    connect(buttonA_, &QPushButton::clicked, this, [this] { Changed(buttonA_); });
  }
  CheckBoxPreview()->move(boxX, 72);
  // The framed posterize form is at least 292 px tall and the others at least 160, growing to fit
  // the checkboxes.
  resize(width, std::max(framed ? 292 : 160, checksTop + 8));
}

TFormColorAdjust::~TFormColorAdjust() {
  // ReleaseAdjustNumber tests each pointer before use, so it can be called on any entry.
  for (SAdjustNumber& n : numbers_) ReleaseAdjustNumber(n);
}

// One step serves as the normal, low and high amount. With centre set, the centre value is the
// default. A positive wrap turns on wrapping over -wrap…wrap, so 180 gives -180 to 180.
SNumMngrProps AdjustNumberProps(float min, float max, float def, float step, bool centre, float wrap) {
  SNumMngrProps p;
  p.value = def;
  p.valueDefault = def;
  p.valueMin = min;
  p.valueMax = max;
  p.amount = step;
  p.amountLow = step;
  p.amountHigh = step;
  p.useCenter = centre;
  p.valueCenter = centre ? def : 0;
  if (wrap > 0) {
    p.wrapAround = true;
    p.wrapMin = -wrap;
    p.wrapMax = wrap;
  }
  return p;
}

// An invalid picture gives a null QImage. Rows are copied one at a time, 4 bytes per pixel, from
// Pixel(0, y).
QImage PictureImage(const TMTC& picture) {
  if (!picture.IsValid()) return {};
  QImage image(picture.Width(), picture.Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < picture.Height(); ++y)
    std::memcpy(image.scanLine(y), picture.Pixel(0, y), 4 * static_cast<size_t>(picture.Width()));
  return image;
}

// The layout runs left to right: an 82-px label, a 50-px edit, an optional 16-px unit label that
// shifts the track 12 px right, and a 76-px track. The track starts at the number's current
// position.
void MakeAdjustNumber(SAdjustNumber& n, QWidget* parent, const char* caption, const char* unit,
                      const SNumMngrProps& props, const char* format, bool centreLine, int32_t left, int32_t top,
                      const std::function<void(const void* sender)>& changed) {
  n.num = std::make_unique<TNumMngr>();
  n.num->Load(props);
  n.label = new QLabel(QString::fromUtf8(caption), parent);
  n.label->setGeometry(left, top, 82, 20);
  n.edit = MakeEdit(parent, n.num.get(), format, QRect(left + 82, top, 50, 20));
  n.label->setBuddy(n.edit);
  int32_t trackLeft = left + 138;
  if (unit != nullptr && *unit != 0) {
    auto* unitLabel = new QLabel(QString::fromUtf8(unit), parent);
    unitLabel->setGeometry(left + 134, top, 16, 20);
    trackLeft += 12;
  }
  n.track = new TGraphicTrackbar(parent);
  n.track->setGeometry(trackLeft, top + 4, 76, 12);
  n.track->SetCenterLine(centreLine);
  n.track->SetPosition(n.num->GetPosition());
  TNumMngr* num = n.num.get();
  TGraphicTrackbar* track = n.track;
  // The callbacks capture the raw pointers, not n, and each passes its own object as the sender.
  num->OnChange = [changed, num](TNumMngr*) { changed(num); };
  track->OnChange = [changed, track](TGraphicTrackbar*) { changed(track); };
}

// Moves whichever side did not send to match the one that did. Returns false for a null or
// unrelated sender.
bool FollowAdjustNumber(SAdjustNumber& n, const void* sender) {
  if (sender == nullptr) return false;
  if (sender == n.num.get()) {
    n.track->SetPosition(n.num->GetPosition());
    return true;
  }
  if (sender == n.track) {
    n.num->SetPosition(n.track->GetPosition());
    return true;
  }
  return false;
}

void ReleaseAdjustNumber(SAdjustNumber& n) {
  if (n.edit != nullptr) n.edit->SetAssociate(nullptr);
  if (n.num) n.num->OnChange = nullptr;
  if (n.track != nullptr) n.track->OnChange = nullptr;
}

void TFormColorAdjust::AddNumber(const char* caption, float min, float max, float def, float step, const char* format,
                                 bool centre, bool wrap, int32_t top) {
  // count_ advances with every call, so numbers are numbered in the order they are added. A true
  // wrap becomes a ±180 wrap.
  MakeAdjustNumber(numbers_[count_++], this, caption, nullptr, AdjustNumberProps(min, max, def, step, centre, wrap ? 180 : 0),
                   format, centre, 16, top, [this](const void* sender) { Changed(sender); });
}

// The block size is looked up per filter key, so SetAppliedParams and NeedsUpdate copy and compare
// only that many bytes.
int32_t TFormColorAdjust::GetParamSize() const { return FilterRow(key_).blockSize; }

void TFormColorAdjust::SetAppliedParams(const void* block) {
  std::memcpy(applied_, block, static_cast<size_t>(GetParamSize()));
}

bool TFormColorAdjust::NeedsUpdate() const {
  return TFormFilter::NeedsUpdate() || std::memcmp(current_, applied_, static_cast<size_t>(GetParamSize())) != 0;
}

void TFormColorAdjust::SetNumbers(float a, float b, float c) {
  const float v[3] = {a, b, c};
  // Only the first count_ values are used; each track is moved to its number's position after the
  // value is set.
  for (int32_t i = 0; i < count_; ++i) {
    numbers_[i].num->SetValue(v[i]);
    numbers_[i].track->SetPosition(numbers_[i].num->GetPosition());
  }
}

// Values for numbers the form lacks, and unchecked or absent boxes, stay at SAdjustDialogValues'
// defaults before BuildAdjustBlock packs them.
void TFormColorAdjust::ReadControls() {
  SAdjustDialogValues v;
  if (count_ > 0) v.a = numbers_[0].num->Value();
  if (count_ > 1) v.b = numbers_[1].num->Value();
  if (count_ > 2) v.c = numbers_[2].num->Value();
  v.check = check_ != nullptr && check_->isChecked();
  v.linear = chkL_ != nullptr && chkL_->isChecked();
  BuildAdjustBlock(key_, v, current_);
}

void TFormColorAdjust::LoadControls() {
  const SAdjustDialogValues v = LoadAdjustDialog(key_);
  // Monotone always starts unchecked (below), so saturation gets back its full range down to -100.
  if (key_ == FilterKey::HueSaturation) numbers_[1].num->SetValueMin(-100);
  SetNumbers(v.a, v.b, v.c);
  if (key_ == FilterKey::ColorBalance) check_->setChecked(v.check);
  if (key_ == FilterKey::HueSaturation) check_->setChecked(false);
  if (chkL_ != nullptr) chkL_->setChecked(v.linear);
  if (histogram_ != nullptr) PlaceHistogram(histogram_, *Core());
  SetPreviewOn(v.preview);
}

int32_t TFormColorAdjust::ControlChanged(const void* sender) {
  // With colour balance's sync box checked, one change moves all three numbers and tracks.
  const bool sync = key_ == FilterKey::ColorBalance && check_->isChecked();
  for (int32_t i = 0; i < count_; ++i) {
    SAdjustNumber& n = numbers_[i];
    if (sender == n.num.get()) {
      if (sync) {
        SetNumbers(n.num->Value(), n.num->Value(), n.num->Value());
      } else {
        n.track->SetPosition(n.num->GetPosition());
      }
      return 2;
    }
    if (sender == n.track) {
      if (sync) {
        const float p = n.track->GetPosition();
        for (int32_t k = 0; k < count_; ++k) {
          numbers_[k].track->SetPosition(p);
          numbers_[k].num->SetPosition(p);
        }
      } else {
        n.num->SetPosition(n.track->GetPosition());
      }
      return 2;
    }
  }
  if (sender == nullptr) return 0;
  if (sender == chkL_) return 1;
  if (key_ == FilterKey::HueSaturation && sender == check_) {
    // Monotone raises the saturation minimum to 0; the number is then set again from its track's
    // position.
    numbers_[1].num->SetValueMin(check_->isChecked() ? 0 : -100);
    numbers_[1].num->SetPosition(numbers_[1].track->GetPosition());
    return 1;
  }
  if (sender == check_) return 0;
  if (sender == buttonD_) {
    switch (key_) {
      case FilterKey::BrightnessContrast:
        SetNumbers(0, 0, 0);
        chkL_->setChecked(false);
        break;
      case FilterKey::ColorBalance:
        SetNumbers(1, 1, 1);
        check_->setChecked(false);
        break;
      case FilterKey::HueSaturation:
        check_->setChecked(false);
        numbers_[1].num->SetValueMin(-100);
        chkL_->setChecked(false);
        SetNumbers(0, 0, 0);
        break;
      // Threshold's default is 128; the other two values are ignored because it has one number.
      case FilterKey::Threshold: SetNumbers(128, 0, 0); break;
      default: break;
    }
    return 1;
  }
  if (sender == buttonA_ && histogram_ != nullptr) {
    // The automatic threshold comes from the histogram data shown in the dialog.
    SetNumbers(static_cast<float>(AutoThresholdOf(histogram_->Data())), 0, 0);
    return 1;
  }
  return 0;
}

bool TFormColorAdjust::Attach(CFlt4Core* core) {
  if (!TFormFilter::Attach(core)) return false;
  if (preview_ == nullptr) return true;
  // A form with its own preview cannot attach unless the preview binds to the core and the current
  // block.
  if (!preview_->Bind(core, GetParams(), GetParamSize())) return false;
  preview_->Redraw();
  return true;
}

void TFormColorAdjust::UpdatePreview(bool force) {
  if (preview_ == nullptr) {
    TFormFilter::UpdatePreview(force);
    return;
  }
  // Without force, nothing happens unless the block differs from the last applied one. The applied
  // copy is updated before redrawing, so a repeat call is skipped.
  if (!force && !NeedsUpdate()) return;
  SetAppliedParams(GetParams());
  preview_->Redraw();
  if (IsPreviewOn()) ApplyPreviewNow();
}

void TFormColorAdjust::Confirmed() {
  SAdjustDialogValues v;
  // Only the checkbox state is filled in; the rest of the values travel in current_.
  v.check = check_ != nullptr && check_->isChecked();
  ConfirmAdjustDialog(key_, current_, v, IsPreviewOn());
}

// ---------------------------------------------------------------------------------------------
// TFormGradientMap4

void SetGradientMapListFactory(GradientMapListFactory factory) { ListFactory() = std::move(factory); }

// Takes ownership of the list. The popup becomes a child of the form, deleted with it, and keeps
// its own window flags so it still opens as a menu.
TFormGradientMap4::TFormGradientMap4(std::unique_ptr<IGradientMapList> list, QMenu* popup, QWidget* parent)
    : TFormFilterPreview(parent), list_(std::move(list)), popMenu_(popup) {
  setWindowTitle(Q(TextId::AdjGradientMapCaption));
  popMenu_->setParent(this, popMenu_->windowFlags());
  auto* label = new QLabel(Q(TextId::AdjGradientLabel), this);
  label->setGeometry(16, 246, 120, 16);
  chkR_ = new QCheckBox(Q(TextId::AdjReverseR), this);
  chkR_->setGeometry(240, 100, 96, 20);
  connect(chkR_, &QCheckBox::toggled, this, [this](bool) { Changed(chkR_); });
  QWidget* w = list_->Widget();
  w->setParent(this);
  w->setGeometry(16, 264, 312, 96);
  w->show();
  CGradMngr* gradients = MainGradMngr();
  list_->BindSet(gradients);
  list_->SetOptions(1);
  // The selection at open time is remembered so the destructor can restore it.
  keptIndex_ = list_->GetSelected();
  // The list reports itself as the sender, which ControlChanged accepts.
  list_->OnChange = [this] { Changed(list_.get()); };
  // The view styles of the list: text, small list, list, large list, small icons, icons, large icons.
  static constexpr int32_t kStyles[7] = {6, 3, 4, 5, 0, 1, 2};
  const TextId items[7] = {TextId::AdjViewText,       TextId::AdjViewSmallList, TextId::AdjViewList,
                           TextId::AdjViewLargeList,  TextId::AdjViewSmallIcons, TextId::AdjViewIcons,
                           TextId::AdjViewLargeIcons};
  auto* group = new QActionGroup(popMenu_);
  for (int32_t i = 0; i < 7; ++i) {
    QAction* action = popMenu_->addAction(Q(items[i]));
    action->setCheckable(true);
    group->addAction(action);
    const int32_t style = kStyles[i];
    // Each action applies the style at its menu position through kStyles, inside Guard.
    connect(action, &QAction::triggered, this, [this, style] { Guard([this, style] { list_->SetDisplayStyle(style); }); });
  }
  // Before the menu opens, only the action whose style matches the list's current style is
  // checked.
  connect(popMenu_, &QMenu::aboutToShow, this, [this] {
    const QList<QAction*> actions = popMenu_->actions();
    for (int32_t i = 0; i < 7 && i < actions.size(); ++i) actions[i]->setChecked(kStyles[i] == list_->DisplayStyle());
  });
  resize(344, 368);
}

TFormGradientMap4::~TFormGradientMap4() {
  list_->OnChange = nullptr;
  // A gradient chosen here does not stay chosen in the tool window.
  if (CGradMngr* gradients = MainGradMngr(); gradients != nullptr && keptIndex_ >= 0) gradients->SetCurrent(keptIndex_);
}

void TFormGradientMap4::SetAppliedParams(const void* block) {
  applied_ = *static_cast<const SGradientMapBlock*>(block);
}

bool TFormGradientMap4::NeedsUpdate() const {
  // Only the gradient's stops pointer and the reverse flag are compared; options and keepAlpha do
  // not trigger an update.
  return TFormFilterPreview::NeedsUpdate() || current_.stops != applied_.stops || current_.reverse != applied_.reverse;
}

void TFormGradientMap4::ReadControls() {
  InitGradientMapBlock(current_);
  CGradMngr* gradients = MainGradMngr();
  // No gradient set, or no selected item, leaves the stops pointer null.
  CGradObj* item = gradients != nullptr ? gradients->GetItem(list_->GetSelected()) : nullptr;
  current_.stops = item != nullptr ? item->Stops() : nullptr;
  current_.options = FilterMemory(FilterKey::GradientMap).gradientOptions;
  // keepAlpha follows the layer's alpha protection, and is 0 when the form has no core or the core
  // has no layer.
  current_.keepAlpha = HasCore() && Core()->Layer() != nullptr ? Core()->Layer()->alphaProtect : 0;
  current_.reverse = chkR_->isChecked() ? 1 : 0;
}

void TFormGradientMap4::LoadControls() {
  const SAdjustDialogValues v = LoadAdjustDialog(FilterKey::GradientMap);
  chkR_->setChecked(v.check);
  SetPreviewOn(v.preview);
}

int32_t TFormGradientMap4::ControlChanged(const void* sender) {
  return sender == chkR_ || sender == list_.get() ? 1 : 0;
}

void TFormGradientMap4::Confirmed() { ConfirmGradientMapDialog(chkR_->isChecked(), IsPreviewOn()); }

// ---------------------------------------------------------------------------------------------

bool IsAdjustDialogKey(FilterKey key) {
  // Covers the shared adjust form's keys plus Levels and gradient map, which have their own forms.
  return IsAdjustDialog(key) || key == FilterKey::Levels || key == FilterKey::GradientMap;
}

bool RunAdjustDialog(FilterKey key, CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  if (key == FilterKey::Levels) {
    auto dialog = std::make_unique<TFormLevels4>(FilterDialogParent(core));
    return RunFormFilter(*dialog, core, runner, block);
  }
  if (key == FilterKey::GradientMap) {
    const GradientMapListFactory& factory = ListFactory();
    if (!factory) {
      DebugOut("gradient map: no gradient list is registered for the dialog; it did not open\n");
      return false;
    }
    if (MainGradMngr() == nullptr) {
      DebugOut("gradient map: there is no gradient set to choose from\n");
      return false;
    }
    // The popup is made first because the factory receives it. If the list fails it is deleted
    // here; otherwise the dialog takes it over.
    auto* popup = new QMenu();
    std::unique_ptr<IGradientMapList> list = factory(nullptr, popup);
    if (list == nullptr) {
      delete popup;
      DebugOut("gradient map: the gradient list could not be made\n");
      return false;
    }
    auto dialog = std::make_unique<TFormGradientMap4>(std::move(list), popup, FilterDialogParent(core));
    // The block in memory is not its logical 14 bytes: copied whole.
    if (!RunFormFilter(*dialog, core, runner, nullptr)) return false;
    if (block != nullptr) *static_cast<SGradientMapBlock*>(block) = *static_cast<const SGradientMapBlock*>(dialog->GetParams());
    return true;
  }
  auto dialog = std::make_unique<TFormColorAdjust>(key, FilterDialogParent(core));
  return RunFormFilter(*dialog, core, runner, block);
}

}  // namespace tf

/*
 * Runs the lighting filter's dialog, where one light is edited three ways at once: by dragging on
 * a top-down preview (TLightPreview), by dragging on a side view (TLightControl), or through nine
 * adjust numbers with combo and colour cells. ControlChanged keeps the three in step. Preview
 * drags write the numbers and refresh the side view. Side-view drags write the numbers and reset
 * the preview's light. Number edits merge into the preview's light and refresh the side view.
 * ReadControls builds the light record and the inline ambient part of current_, whose data pointer
 * is the dialog's own record_.
 */
#include "filters/qt/LightingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <numbers>

#include "document/LayerData.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogValues.h"
#include "platform/ByteOrder.h"
#include "platform/ResourceText.h"
#include "controls/ColorValue.h"
#include "controls/NumMngr.h"
#include "raster/ScaleImage.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }
constexpr double kDeg = std::numbers::pi / 180.0;

// Cell colours pass through SColorValue. CellColour always returns alpha 255.
void SetCell(TPickerColorCell* cell, uint32_t colour) {
  SColorValue v{};
  BGRAToColorValue(colour, v);
  cell->SetColor(v);
}

uint32_t CellColour(const TPickerColorCell* cell) {
  SColorValue v{};
  cell->GetColor(v);
  return ColorValueToBGRA(v, 255);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLightPreview

TLightPreview::TLightPreview(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

QRect TLightPreview::ImageRect() const {
  // The rectangle is never smaller than 1×1, which keeps Render's divisions by its width and
  // height off zero before any source has been scaled.
  const int32_t w = std::max(1, scaled_.Width()), h = std::max(1, scaled_.Height());
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

bool TLightPreview::SetSource(CFlt4Core& core) {
  const CLayerData* layer = core.Layer();
  const TRect r = core.Bounds();
  // Fails when there is no layer store or the bounds are empty. In that case the old preview image
  // is kept.
  if (layer == nullptr || layer->Store() == nullptr || r.right <= r.left || r.bottom <= r.top) return false;
  TMTC part(r.right - r.left, r.bottom - r.top);
  TPoint at{0, 0};
  SRectWH from{r.left, r.top, r.right - r.left, r.bottom - r.top};
  // The bounded part of the layer is copied to a picture at its origin, then scaled down to the
  // preview size.
  if (!part.IsValid() || !layer->Store()->CopyToImage(part, at, from, 255, false)) return false;
  const SSize s = LightPreviewSize(part.Width(), part.Height());
  if (!scaled_.Resize(s.width, s.height) || !ScaleImageInto(scaled_, part, false, 0)) return false;
  PlaceMarker();
  Render();
  return true;
}

void TLightPreview::SetLight(const SLightDialogValues& v, bool notify) {
  light_ = v;
  // Position x is clamped to [-1, 2], so the light can sit up to one image width outside either
  // edge. For example, 3.0 becomes 2.0.
  light_.x = static_cast<float>(std::clamp(v.x - 0.5, -1.5, 1.5) + 0.5);
  light_.y = static_cast<float>(std::clamp(v.y - 0.5, -1.5, 1.5) + 0.5);
  PlaceMarker();
  if (notify && OnChange) OnChange();
  Render();
}

void TLightPreview::PlaceMarker() {
  const QRect r = ImageRect();
  const QPointF c(width() / 2.0, height() / 2.0);
  // The marker is placed from the image centre by (x − 0.5) image widths, and LightPreviewMove
  // then decides the final marker point.
  const SLightMove m = LightPreviewMove(c.x() + (light_.x - 0.5) * r.width(), c.y() + (light_.y - 0.5) * r.height(),
                                        c.x(), c.y(), r.width(), r.height());
  marker_ = QPointF(m.markerX, m.markerY);
}

void TLightPreview::Render() {
  if (!scaled_.IsValid()) return;
  const QRect r = ImageRect();
  SLightDialogValues v = light_;
  // The rendered light position is read back from the marker relative to the image rectangle: 0 at
  // its left edge and 1 at its right edge. What is drawn therefore matches the marker, not the
  // unclamped value.
  v.x = static_cast<float>((marker_.x() - r.left()) / r.width());
  v.y = static_cast<float>((marker_.y() - r.top()) / r.height());
  uint8_t record[kLightingDataBytes];
  BuildLightRecord(v, record);
  RenderLitPreview(scaled_, record, light_.ambientColour, static_cast<int32_t>(std::lround(light_.ambientLevel)),
                   lit_);
  update();
}

void TLightPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  p.drawImage(ImageRect().topLeft(), PictureImage(lit_));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(marker_, 32.5, 32.5);
  // Point lights (kind 0) show only the outer ring. Other kinds add the inner ring, the spread
  // lines and the tilt dot.
  if (light_.kind != 0) {
    p.drawEllipse(marker_, 24.5, 24.5);
    const double d = light_.direction * kDeg, s = light_.spread / 2 * kDeg;
    // Screen y grows downward, so the sine is negated to draw the angle counter-clockwise. The
    // lines sit at direction ± spread/2.
    for (double a : {d - s, d + s}) p.drawLine(marker_, marker_ + QPointF(32 * std::cos(a), -32 * std::sin(a)));
    // The tilt dot moves out by 24·sin(tilt). A tilt of 0 keeps it on the marker, and a tilt of 90
    // puts it on the inner ring.
    const double r = 24 * std::sin(light_.tilt * kDeg);
    p.setBrush(Qt::white);
    p.drawEllipse(marker_ + QPointF(r * std::cos(d), -r * std::sin(d)), 2.5, 2.5);
  }
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(Qt::white);
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TLightPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF d = event->position() - marker_;
  // The drag mode comes from how far the press lies from the marker, and the press itself already
  // applies that mode.
  drag_ = LightPreviewHit(light_.kind, std::hypot(d.x(), d.y()));
  DragTo(event->position());
}

void TLightPreview::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ != TLightDrag::kNone) DragTo(event->position());
}

void TLightPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_ = TLightDrag::kNone;
}

void TLightPreview::DragTo(QPointF p) {
  switch (drag_) {
    case TLightDrag::kMove: {
      const QRect r = ImageRect();
      const SLightMove m = LightPreviewMove(p.x(), p.y(), width() / 2.0, height() / 2.0, r.width(), r.height());
      marker_ = QPointF(m.markerX, m.markerY);
      // The move offset is stored as x = offset + 0.5, matching the centre-based placement in
      // PlaceMarker.
      light_.x = static_cast<float>(m.offsetX + 0.5);
      light_.y = static_cast<float>(m.offsetY + 0.5);
      break;
    }
    case TLightDrag::kAim: {
      double direction = 0, tilt = 0;
      LightPreviewAim(p.x(), p.y(), marker_.x(), marker_.y(), direction, tilt);
      light_.direction = static_cast<float>(direction);
      light_.tilt = static_cast<float>(std::clamp(tilt, 0.0, 90.0));
      break;
    }
    case TLightDrag::kSpread:
      light_.spread = static_cast<float>(LightPreviewSpread(p.x(), p.y(), marker_.x(), marker_.y(), light_.direction));
      break;
    // With no drag mode the function returns without notifying or rendering.
    default: return;
  }
  if (OnChange) OnChange();
  Render();
}

// ---------------------------------------------------------------------------------------------
// TLightControl

TLightControl::TLightControl(QWidget* parent) : QWidget(parent) {}

QPointF TLightControl::LightCentre() const {
  // Distance 1 puts the light at y = 38, the top of the vertical line, and distance 0 puts it at
  // 38 + Track(), on the ground line. For example, Track() = 120 and distance 0.5 give y = 98.
  return QPointF(width() / 2, std::trunc((1 - distance_) * Track() + 38));
}

void TLightControl::SetKind(int32_t kind) {
  kind_ = kind;
  update();
}

void TLightControl::SetAll(double spread, double tilt, double range, double intensity, double distance) {
  // A point light has no spread or tilt, so both are forced to zero.
  if (kind_ == 0) spread = tilt = 0;
  // An unchanged call returns before OnChange, so feeding the side view the values it already
  // holds raises no further change.
  if (spread == spread_ && tilt == tilt_ && range == range_ && intensity == intensity_ && distance == distance_) return;
  spread_ = spread;
  tilt_ = tilt;
  range_ = range;
  intensity_ = intensity;
  distance_ = distance;
  if (OnChange) OnChange();
  update();
}

void TLightControl::paintEvent(QPaintEvent*) {
  RenderLightSideView(std::max(1, width() - 4), std::max(1, height() - 4), kind_, distance_, intensity_, range_, tilt_,
                      std::max(3.0, spread_), view_);
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.drawImage(2, 2, PictureImage(view_));
  const int32_t track = Track();
  p.setPen(Qt::black);
  p.drawLine(10, 38 + track, width() - 10, 38 + track);
  p.drawLine(width() / 2, 38, width() / 2, 38 + track);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = LightCentre();
  p.drawEllipse(c, 32.5, 32.5);
  if (kind_ != 0) {
    p.drawEllipse(c, 24.5, 24.5);
    const double t = tilt_ * kDeg, s = spread_ / 2 * kDeg;
    p.setBrush(Qt::white);
    // In the side view a tilt of 0 points straight down (cosine along +y), and the dot sits on the
    // inner ring.
    p.drawEllipse(c + QPointF(24.5 * std::sin(t), 24.5 * std::cos(t)), 2.5, 2.5);
    for (double a : {t - s, t + s}) {
      const QPointF e = c + QPointF(32.5 * std::sin(a), 32.5 * std::cos(a));
      p.drawLine(c, e);
      p.drawEllipse(e, 2.5, 2.5);
    }
  }
  p.setBrush(Qt::black);
  p.drawRect(QRectF(c.x() - 2, c.y() - 2, 4, 4));
}

void TLightControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF d = event->position() - LightCentre();
  drag_ = LightSideHit(kind_, std::hypot(d.x(), d.y()));
  DragTo(event->position());
}

void TLightControl::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ != TLightDrag::kNone) DragTo(event->position());
}

void TLightControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_ = TLightDrag::kNone;
}

void TLightControl::DragTo(QPointF p) {
  const QPointF c = LightCentre();
  switch (drag_) {
    // Each drag mode changes one value through SetAll and passes the others as they are, so
    // OnChange fires only when that value actually moves.
    case TLightDrag::kMove: SetAll(spread_, tilt_, range_, intensity_, LightSideDistance(p.y(), Track())); break;
    case TLightDrag::kAim: SetAll(spread_, LightSideTilt(p.x(), p.y(), c.x(), c.y()), range_, intensity_, distance_); break;
    case TLightDrag::kSpread:
      SetAll(LightSideSpread(p.x(), p.y(), c.x(), c.y(), tilt_), tilt_, range_, intensity_, distance_);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// TFormLighting4

TFormLighting4::TFormLighting4(QWidget* parent) : TFormFilter(parent) {
  setWindowTitle(Q(TextId::LightCaption));
  // Both blocks are initialised alike. Their data pointers are then aimed at the dialog's own two
  // record buffers, which SetAppliedParams and NeedsUpdate compare.
  InitFilterBlock50(current_, 1, kLightingDataBytes);
  InitFilterBlock50(applied_, 1, kLightingDataBytes);
  current_.data = record_;
  applied_.data = appliedRecord_;
  preview_ = new TLightPreview(this);
  preview_->setGeometry(12, 12, 200, 200);
  side_ = new TLightControl(this);
  side_->setGeometry(220, 12, 96, 200);
  auto* labelK = new QLabel(Q(TextId::LightKindK), this);
  labelK->setGeometry(330, 12, 70, 20);
  cmbK_ = new QComboBox(this);
  cmbK_->setGeometry(400, 10, 100, 22);
  cmbK_->addItems({Q(TextId::LightKindPoint), Q(TextId::LightKindWarm), Q(TextId::LightKindSpot)});
  labelK->setBuddy(cmbK_);
  auto* labelC = new QLabel(Q(TextId::LightColour), this);
  labelC->setGeometry(330, 38, 70, 20);
  colour_ = new TPickerColorCell(this);
  colour_->setGeometry(400, 38, 40, 20);
  const auto changed = [this](const void* sender) { Changed(sender); };
  const std::string percent = TxFormat(TextId::FloorUnitPercent);
  struct Row {
    TextId caption;
    const char* unit;
    SNumMngrProps props;
  };
  const Row rows[kNumbers] = {
      {TextId::LightX, nullptr, AdjustNumberProps(-100, 100, 0)},
      {TextId::LightY, nullptr, AdjustNumberProps(-100, 100, 0)},
      {TextId::LightZ, nullptr, AdjustNumberProps(0, 300, 50)},
      {TextId::LightIntensityI, percent.c_str(), AdjustNumberProps(1, 500, 300)},
      {TextId::LightRangeR, nullptr, AdjustNumberProps(1, 500, 100)},
      {TextId::LightDirectionH, Tx(TextId::FloorUnitDegrees), AdjustNumberProps(-999, 999, 0, 1, false, 180)},
      {TextId::LightTiltT, Tx(TextId::FloorUnitDegrees), AdjustNumberProps(0, 90, 0)},
      {TextId::LightSpreadF, Tx(TextId::FloorUnitDegrees), AdjustNumberProps(0, 180, 0)},
      {TextId::LightAmbientL, percent.c_str(), AdjustNumberProps(-100, 100, 0)},
  };
  for (int32_t i = 0; i < kNumbers; ++i)
    MakeAdjustNumber(numbers_[i], this, Tx(rows[i].caption), rows[i].unit, rows[i].props, "%1.0f", false, 330,
                     64 + 26 * i + (i == kL ? 26 : 0), changed);
  auto* labelA = new QLabel(Q(TextId::LightAmbientColour), this);
  labelA->setGeometry(330, 64 + 26 * kL, 70, 20);
  ambient_ = new TPickerColorCell(this);
  ambient_->setGeometry(412, 64 + 26 * kL, 40, 20);
  buttonD_ = new QPushButton(Q(TextId::LightDefaultD), this);
  buttonD_->setGeometry(12, 224, 96, 24);
  CheckBoxPreview()->move(120, 226);
  // Each drag view and colour cell reports through Changed with itself as sender. The destructor
  // clears these callbacks again.
  preview_->OnChange = [this] { Changed(preview_); };
  side_->OnChange = [this] { Changed(side_); };
  colour_->SetOnChange([this](TCustomColorCell&) { Changed(colour_); });
  ambient_->SetOnChange([this](TCustomColorCell&) { Changed(ambient_); });
  connect(cmbK_, &QComboBox::currentIndexChanged, this, [this](int) { Changed(cmbK_); });
  connect(buttonD_, &QPushButton::clicked, this, [this] { Changed(buttonD_); });
  resize(680, 360);
}

TFormLighting4::~TFormLighting4() {
  for (SAdjustNumber& n : numbers_) ReleaseAdjustNumber(n);
  preview_->OnChange = nullptr;
  side_->OnChange = nullptr;
  colour_->SetOnChange(nullptr);
  ambient_->SetOnChange(nullptr);
}

SLightDialogValues TFormLighting4::Values() const {
  auto* self = const_cast<TFormLighting4*>(this);
  SLightDialogValues v;
  v.kind = std::clamp(cmbK_->currentIndex(), 0, 2);
  v.colour = CellColour(colour_);
  // The adjust position maps to x = 2·position − 0.5, the inverse of ControlChanged's offset·0.5 +
  // 0.5. For example, position 0.75 gives x = 1.0, an offset of 0.5.
  v.x = self->Num(kX).GetPosition() * 2 - 0.5f;
  v.y = self->Num(kY).GetPosition() * 2 - 0.5f;
  v.height = self->Num(kD).Value();
  v.intensity = self->Num(kI).Value();
  v.range = self->Num(kR).Value();
  // Direction, tilt and spread are read only for non-point kinds. A point light keeps their
  // defaults in SLightDialogValues.
  if (v.kind != 0) {
    v.direction = self->Num(kH).Value();
    v.tilt = self->Num(kP).Value();
    v.spread = self->Num(kF).Value();
  }
  v.ambientColour = CellColour(ambient_);
  v.ambientLevel = self->Num(kL).Value();
  return v;
}

void TFormLighting4::SetAppliedParams(const void* block) {
  const auto& frame = *static_cast<const SFilterParam50*>(block);
  // The record is copied only when the source frame has one. The 32 bytes from offset 14 are
  // copied in either case.
  if (frame.data != nullptr) std::memcpy(appliedRecord_, frame.data, kLightingDataBytes);
  std::memcpy(applied_.bytes + 14, frame.bytes + 14, 32);
}

bool TFormLighting4::NeedsUpdate() const {
  // An update is needed when the base asks for one, when the 8 bytes at offset 14 differ, or when
  // the light records differ.
  return TFormFilter::NeedsUpdate() || std::memcmp(current_.bytes + 14, applied_.bytes + 14, 8) != 0 ||
         !EqualLightRecord(record_, appliedRecord_);
}

bool TFormLighting4::Attach(CFlt4Core* core) {
  // The preview source must be built first. Without a layer store or with empty bounds the attach
  // fails before the base attach runs.
  if (core == nullptr || !preview_->SetSource(*core)) return false;
  return TFormFilter::Attach(core);
}

void TFormLighting4::ReadControls() {
  const SLightDialogValues v = Values();
  BuildLightRecord(v, record_);
  BuildLightAmbient(v, current_.Inline());
}

void TFormLighting4::SideFromNumbers() {
  // Range and intensity are divided by 100 for the side view, and distance is passed as the adjust
  // position rather than the value.
  side_->SetAll(Num(kF).Value(), Num(kP).Value(), Num(kR).Value() / 100, Num(kI).Value() / 100,
                Num(kD).GetPosition());
}

void TFormLighting4::LoadKind(int32_t kind, bool notify) {
  const SLightDialogValues d = LightKindDefaults(kind);
  // Non-point kinds get a spread floor of 3 degrees before the default spread is set, so that
  // value is accepted.
  Num(kF).SetValueMin(kind != 0 ? 3 : 0);
  SetCell(colour_, d.colour);
  Num(kD).SetValue(d.height);
  Num(kI).SetValue(d.intensity);
  Num(kR).SetValue(d.range);
  Num(kH).SetValue(d.direction);
  Num(kP).SetValue(d.tilt);
  Num(kF).SetValue(d.spread);
  // The trackbars are resynced after SetValue, since setting the numbers leaves them where they
  // were.
  for (SAdjustNumber& n : numbers_) n.track->SetPosition(n.num->GetPosition());
  ReadControls();
  // The record is rebuilt before the preview receives the new light, so both work from the same
  // defaults.
  preview_->SetLight(Values(), notify);
  side_->SetKind(kind);
  SideFromNumbers();
  // Direction, tilt and spread have no meaning for a point light, so their edit, label and
  // trackbar are disabled for kind 0.
  for (int32_t i : {kH, kP, kF}) {
    numbers_[i].edit->setEnabled(kind != 0);
    numbers_[i].label->setEnabled(kind != 0);
    numbers_[i].track->setEnabled(kind != 0);
  }
}

void TFormLighting4::LoadControls() {
  const CLayerData* layer = Core()->Layer();
  const float w = layer != nullptr ? static_cast<float>(layer->StoreWidth()) : 100;
  const float h = layer != nullptr ? static_cast<float>(layer->StoreHeight()) : 100;
  // The X and Y ranges span ± the layer store's size, or ±100 when there is no layer.
  Num(kX).SetRange(nullptr, 0, -w, w);
  Num(kY).SetRange(nullptr, 0, -h, h);
  SetCell(ambient_, 0xFFFFFEC7u);
  Num(kL).SetValue(0);
  cmbK_->setCurrentIndex(0);
  // The kind defaults load without notifying, and the light is then pushed once with notify.
  LoadKind(0, false);
  ReadControls();
  preview_->SetLight(Values(), true);
  for (SAdjustNumber& n : numbers_) n.track->SetPosition(n.num->GetPosition());
  SetPreviewOn(FilterPreviewMemory(FilterKey::Lighting));
}

int32_t TFormLighting4::ControlChanged(const void* sender) {
  if (sender == preview_) {
    const SLightDialogValues& l = preview_->Light();
    // The preview's offsets convert to positions as offset·0.5 + 0.5, so an offset of 0 sits
    // mid-range at 0.5.
    Num(kX).SetPosition(static_cast<float>(preview_->OffsetX() * 0.5 + 0.5));
    Num(kY).SetPosition(static_cast<float>(preview_->OffsetY() * 0.5 + 0.5));
    Num(kH).SetValue(l.direction);
    Num(kP).SetValue(l.tilt);
    Num(kF).SetValue(l.spread);
    for (int32_t i : {kX, kY, kH, kP, kF}) numbers_[i].track->SetPosition(numbers_[i].num->GetPosition());
    SideFromNumbers();
    return 2;
  }
  if (sender == side_) {
    Num(kD).SetPosition(static_cast<float>(side_->Distance()));
    Num(kP).SetValue(static_cast<float>(side_->Pitch()));
    Num(kF).SetValue(static_cast<float>(side_->Diffuse()));
    for (int32_t i : {kD, kP, kF}) numbers_[i].track->SetPosition(numbers_[i].num->GetPosition());
    // The record is rebuilt here and the whole light is reset from the numbers, because the side
    // view changed height, tilt and spread.
    ReadControls();
    preview_->SetLight(Values(), true);
    return 2;
  }
  for (int32_t i = 0; i < kNumbers; ++i) {
    if (!FollowAdjustNumber(numbers_[i], sender)) continue;
    // The preview's light is kept, including its kind and colours, and only the numeric fields are
    // taken from the controls. SetLight runs without notify, so the preview does not report back.
    SLightDialogValues v = preview_->Light();
    const SLightDialogValues now = Values();
    v.x = now.x;
    v.y = now.y;
    v.height = now.height;
    v.intensity = now.intensity;
    v.range = now.range;
    v.direction = now.direction;
    v.tilt = now.tilt;
    v.spread = now.spread;
    v.ambientLevel = now.ambientLevel;
    preview_->SetLight(v, false);
    // Only height, intensity, range, tilt and spread appear in the side view, so only those
    // refresh it.
    if (i == kD || i == kI || i == kR || i == kP || i == kF) SideFromNumbers();
    return 2;
  }
  if (sender == cmbK_) {
    LoadKind(cmbK_->currentIndex(), true);
    return 1;
  }
  if (sender == colour_ || sender == ambient_) {
    SLightDialogValues v = preview_->Light();
    v.colour = CellColour(colour_);
    v.ambientColour = CellColour(ambient_);
    preview_->SetLight(v, false);
    return 1;
  }
  if (sender == buttonD_) {
    {
      // The combo is reset inside a BusyScope on the dialog, and LoadKind then runs directly with
      // notify.
      BusyScope busy(*this);
      cmbK_->setCurrentIndex(0);
    }
    LoadKind(0, true);
    return 1;
  }
  return 0;
}

// The dialog's values and the Preview box's state are handed on after OK.
void TFormLighting4::Confirmed() { ConfirmLightingDialog(Values(), IsPreviewOn()); }

bool RunLightingDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  auto dialog = std::make_unique<TFormLighting4>(FilterDialogParent(core));
  // The caller's frame keeps pointing at its own record.
  if (!RunFormFilter(*dialog, core, runner, nullptr)) return false;
  auto* frame = static_cast<SFilterParam50*>(block);
  if (frame == nullptr) return true;
  // Only the first 46 bytes of the parameter block are copied into the caller's frame. The record
  // then goes into the frame's own data buffer, and only when the frame has one.
  std::memcpy(frame->bytes, dialog->GetParams(), 46);
  if (frame->data != nullptr) std::memcpy(frame->data, dialog->Record(), kLightingDataBytes);
  return true;
}

}  // namespace tf

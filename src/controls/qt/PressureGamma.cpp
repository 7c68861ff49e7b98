/*
 * Widgets over CPressureCurve and CAspectRotation. They pass mouse input, size and font to those
 * logic objects and paint the pictures the logic produces. TPressureGamma draws the curve and
 * writes its gamma at the bottom right, and each change calls OnChange. TAspectRotation gets
 * callbacks from its logic: OnInvalidate recomposes its graphic with the two numbers drawn in the
 * widget's font. A click on either number opens the shared inline number edit, which is closed
 * through EndNumberEdit.
 */
#include "controls/qt/PressureGamma.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "controls/qt/ControlSupport.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

// Reads the pixel as 0x00RRGGBB and ignores the top byte: 0xFF336699 gives red 0x33, green 0x66,
// blue 0x99.
QColor PixelColour(uint32_t pixel) { return QColor((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPressureGamma

TPressureGamma::TPressureGamma(QWidget* parent) : GraphicControl(parent) {
  curve_.SetSize(width(), height());
  ShowControlHint(this, Tx(TextId::PressureGammaHint), false);
}

void TPressureGamma::SetGamma(float gamma) {
  // When the curve's SetGamma returns false, OnChange does not fire and nothing is repainted.
  if (!curve_.SetGamma(gamma)) return;
  Change();
  update();
}

void TPressureGamma::Change() {
  if (OnChange) OnChange(this);
}

QString TPressureGamma::GammaText() const {
  char text[32];
  // Written with two decimals, so a gamma of 1.5 shows as 1.50.
  std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(curve_.Gamma()));
  return QString::fromLatin1(text);
}

void TPressureGamma::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  curve_.SetSize(width(), height());
  update();
}

void TPressureGamma::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPicture(painter, curve_.Picture());
  painter.setPen(PixelColour(AppearanceColors[acWindowFrame]));
  painter.setFont(font());
  painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, GammaText());
}

void TPressureGamma::mousePressEvent(QMouseEvent* event) {
  // Only a left press on an editable control that can hot-track starts a drag. mouseMoveEvent acts
  // only while that drag lasts.
  if (WithholdsMouse() || event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  const QPoint p = event->position().toPoint();
  curve_.BeginDrag(p.x(), p.y());
}

void TPressureGamma::mouseMoveEvent(QMouseEvent* event) {
  // Shift is passed to DragTo. Only a DragTo that reports a change notifies and repaints.
  if (WithholdsMouse() || !curve_.Dragging() || !EnterHotState(this)) return;
  const QPoint p = event->position().toPoint();
  if (curve_.DragTo(p.x(), p.y(), (event->modifiers() & Qt::ShiftModifier) != 0)) {
    Change();
    update();
  }
}

void TPressureGamma::mouseReleaseEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton) return;
  curve_.EndDrag();
}

void TPressureGamma::mouseDoubleClickEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;
  // A left double click resets the gamma to 1.0 and is then handled as a press, so a drag can
  // start from it.
  if (event->button() == Qt::LeftButton) SetGamma(1.0f);
  mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TAspectRotation

TAspectRotation::TAspectRotation(QWidget* parent) : GraphicControl(parent), rotationUnit_(QStringLiteral("d")) {
  setMouseTracking(true);
  // The logic reports through these three callbacks. They capture this, which is why the
  // destructor clears them.
  aspect_.OnChange = [this] {
    if (OnChange) OnChange(this);
  };
  aspect_.OnDrawPreview = [this](TMemoryGraphic& preview) {
    if (OnDrawPreview) OnDrawPreview(this, preview);
  };
  aspect_.OnInvalidate = [this] { Compose(); };
  resize(86, 88);
  // Passes the text widths to the logic now. resizeEvent and font changes measure again.
  Measure();
}

TAspectRotation::~TAspectRotation() {
  // The shared number edit is closed first. Then the callbacks are cleared, so the logic cannot
  // call back into the widget while it is destroyed.
  CloseSharedNumEditOf(this);
  aspect_.OnInvalidate = nullptr;
  aspect_.OnChange = nullptr;
  aspect_.OnDrawPreview = nullptr;
}

void TAspectRotation::Measure() {
  const QFontMetrics m(font());
  // Passes the widths of a three-digit number, a signed one, the percent sign and the current
  // rotation unit. SetRotationUnit measures again only when the unit differs.
  aspect_.SetTextMetrics(m.horizontalAdvance(QStringLiteral("999")), m.horizontalAdvance(QStringLiteral("-999")),
                         m.horizontalAdvance(QStringLiteral("%")),
                         m.horizontalAdvance(rotationUnit_), 14);
}

void TAspectRotation::SetRotationUnit(const QString& unit) {
  if (unit == rotationUnit_) return;
  rotationUnit_ = unit;
  Measure();
}

void TAspectRotation::SetMapping(bool on, int32_t imageWidth, int32_t imageHeight, float scalePercent) {
  aspect_.SetMapping(on, imageWidth, imageHeight, scalePercent);
  // The hover is refreshed at the cursor's current position, mapped into widget coordinates,
  // without waiting for a mouse move.
  const QPoint p = mapFromGlobal(QCursor::pos());
  aspect_.HoverAt(p.x(), p.y());
}

void TAspectRotation::Compose() {
  TMemoryGraphic& g = Graphic();
  const TMemoryGraphic& picture = aspect_.Picture();
  // Nothing is composed until the logic has a valid picture. The graphic is resized only when its
  // size differs, and then the whole picture is copied in.
  if (!picture.IsValid()) return;
  if (g.Width() != picture.Width() || g.Height() != picture.Height()) g.SetSize(picture.Width(), picture.Height());
  g.CopyBits(0, 0, picture.Width(), picture.Height(), picture.Pixels(), 0, 0, picture.Width(), picture.Height());
  const uint32_t ink = aspect_.AspectEnabled() ? AppearanceColors[acWindowText] : AppearanceColors[acGrayText];
  const QFontMetrics m(font());
  // Each number is drawn right-aligned in its rect. The rect is widened on the right by the unit's
  // width, so the unit follows the digits: a rotation of 45 with unit "d" reads 45d. The text is
  // grey while the aspect is disabled.
  auto number = [&](const TRect& r, float value, const QString& unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%1.0f%s", static_cast<double>(value), unit.toUtf8().constData());
    TRect box{r.left, r.top, r.right + m.horizontalAdvance(unit), r.bottom};
    DrawText(g, text, box, kDtRight | kDtSingleLine | kDtVCenter | kDtNoPrefix, ink, font());
  };
  number(aspect_.FlatteningRect(), aspect_.GetFlattening(), QStringLiteral("%"));
  number(aspect_.RotationRect(), aspect_.GetRotation(), rotationUnit_);
  update();
}

void TAspectRotation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // When the size is unchanged, the logic is neither resized nor measured again.
  if (width() == aspect_.Width() && height() == aspect_.Height()) return;
  aspect_.SetSize(width(), height());
  Measure();
}

void TAspectRotation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(Graphic(), painter, 0, 0, Graphic().Width(), Graphic().Height());
}

void TAspectRotation::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  if (event->type() == QEvent::FontChange) Measure();
}

void TAspectRotation::FollowPointer(QPoint p) {
  // During a drag the drag's own code is used, so the hint and cursor stay those of the part being
  // dragged. A disabled control hits nothing (code 0).
  const int32_t code = aspect_.DragMode() != kAspectHitNone ? aspect_.DragMode()
                                                            : (isEnabled() ? aspect_.HitTest(p.x(), p.y()) : 0);
  // The hint is set again only when the code changed.
  if (code != hintCode_ || toolTip().isEmpty()) {
    hintCode_ = code;
    // The hint is also set again when the tooltip was emptied elsewhere.
    ShowControlHint(this, AspectHint(code));
  }
  SetControlCursor(this, AspectCursor(code));
  aspect_.HoverAt(p.x(), p.y());
}

void TAspectRotation::enterEvent(QEnterEvent* event) {
  GraphicControl::enterEvent(event);
  if (!HotTrackEnter(this)) return;
  FollowPointer(event->position().toPoint());
  aspect_.SetHot(true);
}

void TAspectRotation::leaveEvent(QEvent* event) {
  GraphicControl::leaveEvent(event);
  HotTrackMouseLeave();
}

void TAspectRotation::HotTrackMouseLeave() {
  if (!HotTrackLeave(this)) return;
  // The pointer is reported at (-1, -1), outside the widget, before hot is cleared.
  FollowPointer(QPoint(-1, -1));
  aspect_.SetHot(false);
}

void TAspectRotation::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  const QPoint p = event->position().toPoint();
  // MouseDown returns the part that was hit. The nib-list part calls OnNibList with the screen
  // point 16 pixels above the bottom-left corner, and a number part opens the inline edit. The
  // picture is rendered again in every case.
  const int32_t code = aspect_.MouseDown(p.x(), p.y());
  if (code == kAspectHitNibList) {
    const QPoint at = mapToGlobal(QPoint(0, height() - 16));
    if (OnNibList) OnNibList(this, at.x(), at.y());
  } else if (code == kAspectHitFlattening || code == kAspectHitRotation) {
    OpenNumberEdit(code);
  }
  aspect_.Render();
}

void TAspectRotation::mouseMoveEvent(QMouseEvent* event) {
  if (WithholdsMouse() || !EnterHotState(this)) return;
  const QPoint p = event->position().toPoint();
  if (!aspect_.Hot()) aspect_.SetHot(true);
  const Qt::KeyboardModifiers keys = event->modifiers();
  // Only drag modes from kAspectHitMaxRadius through kAspectHitAspect pass the move to the logic,
  // with Shift, Ctrl and Alt as flags. The hint, cursor and hover follow the pointer on every
  // move.
  if (aspect_.DragMode() >= kAspectHitMaxRadius && aspect_.DragMode() <= kAspectHitAspect)
    aspect_.MouseMove(p.x(), p.y(), (keys & Qt::ShiftModifier) != 0, (keys & Qt::ControlModifier) != 0,
                      (keys & Qt::AltModifier) != 0);
  FollowPointer(p);
}

void TAspectRotation::mouseReleaseEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton) return;
  aspect_.MouseUp();
  FollowPointer(event->position().toPoint());
  aspect_.Render();
}

void TAspectRotation::mouseDoubleClickEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;
  const QPoint p = event->position().toPoint();
  // A left double click on the preview resets the aspect before it is handled as a press.
  if (event->button() == Qt::LeftButton && aspect_.HitTest(p.x(), p.y()) == kAspectHitPreview) aspect_.ResetAspect();
  mousePressEvent(event);
}

void TAspectRotation::OpenNumberEdit(int32_t code) {
  // Only one edit at a time: a request while edit_ is set does nothing.
  if (edit_ != nullptr) return;
  TNumMngr* number = code == kAspectHitFlattening ? &aspect_.FlatteningNumber() : &aspect_.RotationNumber();
  const TRect r = code == kAspectHitFlattening ? aspect_.FlatteningRect() : aspect_.RotationRect();
  // The edit's rect is the number's rect mapped into the parent's coordinates. With no parent, the
  // edit goes on the widget itself.
  QWidget* parent = parentWidget() != nullptr ? parentWidget() : this;
  const QPoint at = parent == this ? QPoint(r.left, r.top) : mapTo(parent, QPoint(r.left, r.top));
  // The value at opening is kept so that EndNumberEdit can pass it to FinishSharedNumEdit.
  editOldValue_ = number->Value();
  editNumber_ = number;
  // The close callback may run after this widget is gone. The QPointer detects that case, and the
  // edit is then finished with 0.
  QPointer<TAspectRotation> self(this);
  OpenSharedNumEdit(this, parent, QRect(at, QSize(r.right - r.left, r.bottom - r.top)), false, font(), number,
                    "%1.0f", 4, QString::fromStdString(FormatNum("%1.0f", number->Value())), [self] {
                      if (self) {
                        self->EndNumberEdit();
                      } else {
                        FinishSharedNumEdit(0);
                      }
                    });
  // edit_ is a QPointer, so it turns null by itself if the shared edit is destroyed.
  edit_ = SharedNumEdit();
}

void TAspectRotation::EndNumberEdit() {
  // Accepted: the typed text applies; otherwise the value from the opening goes back.
  FinishSharedNumEdit(editOldValue_);
  edit_ = nullptr;
  editNumber_ = nullptr;
  aspect_.Render();
}

}  // namespace tf

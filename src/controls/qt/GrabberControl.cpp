/*
 * Wraps a CViewGrabber in a child widget that paints nothing itself: the parent draws it into its
 * own back buffer by calling DrawTo, and the widget's mask covers only the grabber's parts, so
 * clicks between them reach the parent. Mouse events become grabber_ calls (Press, Move, Release,
 * HitTestMessage). Each returns an SResult that Apply turns into callbacks, a tooltip and status
 * text split from the hint, and a repaint. Because the picture lives in the parent, every visible
 * change goes through InvalidateInParent; SetScale and SetRotation use the same path.
 */
#include "controls/qt/GrabberControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "program/AppProfile.h"
#include "platform/Debug.h"
#include "controls/Appearance.h"
#include "controls/qt/MemoryGraphicQt.h"

namespace tf {

// Scans each row of the fixed grabber box and collects runs of consecutive pixels that
// GrabberHitTest reports as a part. Each run becomes a one-pixel-high rectangle; for example, a
// part from x 5 to 9 on row 3 adds QRect(5, 3, 5, 1).
QRegion GrabberPartsRegion() {
  QRegion region;
  for (int32_t y = 0; y < kGrabberHeight; ++y) {
    int32_t x = 0;
    while (x < kGrabberWidth) {
      if (GrabberHitTest(x, y) == kGrabberNone) {
        ++x;
        continue;
      }
      // The run starts at the first hit pixel; the inner loop then stops at the first miss or at
      // the right edge.
      const int32_t start = x;
      while (x < kGrabberWidth && GrabberHitTest(x, y) != kGrabberNone) ++x;
      region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

TGrabberControl::TGrabberControl(QWidget* parent) : GraphicControl(parent) {
  // It paints nothing: what lies under it is the parent's painting.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setFixedSize(kGrabberWidth, kGrabberHeight);
  setMouseTracking(true);
  // The mask limits both input and painting to the parts, so pixels outside every run belong to
  // the parent.
  setMask(GrabberPartsRegion());
}

bool TGrabberControl::SetScale(float scale) {
  // A refused value returns false before OnChange fires or anything is invalidated.
  if (!grabber_.SetScale(scale)) return false;
  if (OnChange) OnChange(this);
  InvalidateInParent();
  return true;
}

bool TGrabberControl::SetRotation(float degrees) {
  if (!grabber_.SetRotation(degrees)) return false;
  if (OnChange) OnChange(this);
  InvalidateInParent();
  return true;
}

// The knob glyph is drawn twice after the picture, so both knobs sit on top of it. One copy sits
// at the ring offset for the rotation and the other at the slider offset for the scale. All three
// are blended with the destination alpha kept.
void TGrabberControl::DrawTo(QPainter& painter, int32_t x, int32_t y) const {
  const TMemoryGraphic& image = grabber_.Image();
  const SChannelOps over{ChannelBlend, ChannelKeep};
  DrawBlend(image, painter, x, y, image.Width(), image.Height(), 0, 0, over);
  const TMemoryGraphic& knob = AppearanceManager().GetMarkGlyph(0);
  const TPoint ring = GrabberRingKnob(grabber_.Rotation());
  DrawBlend(knob, painter, x + ring.x, y + ring.y, knob.Width(), knob.Height(), 0, 0, over);
  const TPoint slider = GrabberSliderKnob(grabber_.Scale());
  DrawBlend(knob, painter, x + slider.x, y + slider.y, knob.Width(), knob.Height(), 0, 0, over);
}

// Left empty on purpose: the parent paints this control through DrawTo.
void TGrabberControl::paintEvent(QPaintEvent*) {}

bool TGrabberControl::SnapFor(const QMouseEvent* event) const {
  // Snapping is decided from the Shift key together with the profile's ForceDispParam flag.
  return GrabberSnapping((event->modifiers() & Qt::ShiftModifier) != 0, AppProfile().ForceDispParam);
}

void TGrabberControl::InvalidateInParent() {
  // The parent is asked to repaint this control's geometry, in parent coordinates, because that is
  // where the picture is drawn. A plain update() would only reach the empty paintEvent.
  if (parentWidget() != nullptr) parentWidget()->update(geometry());
  else update();
}

// Steps run in a fixed order: enter, change, hint, exit, then one invalidation. For example, a
// hint "Rotate|Drag to turn" gives the tooltip "Rotate" and the status "Drag to turn".
void TGrabberControl::Apply(const CViewGrabber::SResult& result) {
  if (result.enter && OnGrabberEnter) OnGrabberEnter(this);
  if (result.changed && OnChange) OnChange(this);
  if (result.hintChanged) {
    const std::string& hint = grabber_.Hint();
    const size_t bar = hint.find('|');
    // The open tip is hidden first so the old text does not stay on screen after the tooltip
    // changes.
    QToolTip::hideText();
    setToolTip(QString::fromStdString(hint.substr(0, bar)));
    // Without a "|", the whole hint serves as both the tooltip and the status.
    const std::string status = bar == std::string::npos ? hint : hint.substr(bar + 1);
    if (OnHint) OnHint(status);
    else if (!status.empty()) DebugOut("TGrabberControl: no hint line is bound; the hint shows as its tip only\n");
  }
  if (result.exit && OnGrabberExit) OnGrabberExit(this);
  // A change also repaints, even when the grabber did not ask for it.
  if (result.repaint || result.changed) InvalidateInParent();
}

void TGrabberControl::mousePressEvent(QMouseEvent* event) {
  // Only a left press on a control that can hot-track starts a grab; a double click takes the same
  // path.
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  const QPoint p = event->position().toPoint();
  Apply(grabber_.Press(p.x(), p.y(), SnapFor(event)));
}

void TGrabberControl::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TGrabberControl::mouseMoveEvent(QMouseEvent* event) {
  // EnterHotState also makes sibling controls leave their hot state, so this control becomes the
  // only hot one.
  if (!EnterHotState(this)) return;
  const QPoint p = event->position().toPoint();
  Apply(grabber_.Move(p.x(), p.y(), SnapFor(event)));
}

void TGrabberControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  // The release is passed on without the hot-track check, so a grab that has started always gets
  // its end.
  Apply(grabber_.Release(p.x(), p.y()));
}

void TGrabberControl::leaveEvent(QEvent* event) {
  GraphicControl::leaveEvent(event);
  CViewGrabber::SResult result;
  // The point (-1, -1) lies outside every part, so the grabber reports the pointer as gone.
  grabber_.HitTestMessage(-1, -1, &result);
  Apply(result);
}

void TGrabberControl::showEvent(QShowEvent* event) {
  GraphicControl::showEvent(event);
  InvalidateInParent();
}

void TGrabberControl::hideEvent(QHideEvent* event) {
  GraphicControl::hideEvent(event);
  // The parent is repainted at once rather than queued, so the composited picture disappears as
  // the control hides.
  if (parentWidget() != nullptr) parentWidget()->repaint(geometry());
}

}  // namespace tf

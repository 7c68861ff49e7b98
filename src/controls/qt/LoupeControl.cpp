/*
 * Turns the loupe and navigator logic objects into widgets: setters pass values to the logic and
 * repaint only when it reports a change, and painting shows the logic's current picture. The
 * preview control relays each navigator callback to its own public handler, with itself as sender.
 * Mouse events outside the navigator's inner area are ignored, so they reach the parent, unless a
 * drag or rotation is under way. A left press starts a drag, a right press starts a rotation,
 * moves pass a turn flag and the drag distance, and a left or right release ends either.
 */
#include "controls/qt/LoupeControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "controls/qt/ControlSupport.h"

namespace tf {

// The loupe picture starts at the widget's construction size; resizeEvent keeps it in step
// afterwards.
TLoupeControl::TLoupeControl(QWidget* parent) : GraphicControl(parent) { loupe_.SetSize(width(), height()); }

void TLoupeControl::SetMagnification(float magnification) {
  if (loupe_.SetMagnification(magnification)) update();
}

void TLoupeControl::SetGrid(bool grid) {
  if (loupe_.SetGrid(grid)) update();
}

bool TLoupeControl::DrawLoupe(const TMTC& source, float x, float y, float angle) {
  if (!loupe_.DrawLoupe(source, x, y, angle)) return false;
  update();
  return true;
}

void TLoupeControl::ClearLoupe() {
  loupe_.ClearLoupe();
  update();
}

void TLoupeControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // An unchanged size leaves the picture as it is and triggers no repaint.
  if (width() == loupe_.Width() && height() == loupe_.Height()) return;
  loupe_.SetSize(width(), height());
  update();
}

void TLoupeControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPicture(painter, loupe_.Picture());
}

// ---------------------------------------------------------------------------------------------

TPreviewControl::TPreviewControl(QWidget* parent) : GraphicControl(parent) {
  setMouseTracking(true);
  // Each relay does nothing while its public handler is empty, so the handlers can be set at any
  // time.
  nav_.OnRenderThumbnail = [this](TMTC& image, int32_t w, int32_t h) {
    if (OnRenderThumbnail) OnRenderThumbnail(this, image, w, h);
  };
  nav_.OnViewCenterChanged = [this](int32_t x, int32_t y) {
    if (OnViewCenterChanged) OnViewCenterChanged(this, x, y);
  };
  nav_.OnRotationChanged = [this](float r) {
    if (OnRotationChanged) OnRotationChanged(this, r);
  };
  nav_.OnResize = [this] {
    if (OnResize) OnResize(this);
  };
  nav_.OnInvalidate = [this] { update(); };
  nav_.SetControlSize(width(), height());
}

void TPreviewControl::SetDocumentWindow(QObject* form) {
  form_ = form;
  // OnResize fires on every binding, including a binding to no window.
  nav_.SetHasDocument(form != nullptr);
  if (OnResize) OnResize(this);
}

void TPreviewControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  nav_.SetControlSize(width(), height());
}

void TPreviewControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPicture(painter, nav_.Picture());
}

bool TPreviewControl::Answers(QMouseEvent* event) const {
  const QPoint p = event->position().toPoint();
  // During a drag or rotation any position answers, so moves and releases outside the inner area
  // still reach the navigator.
  return isEnabled() && (nav_.Dragging() || nav_.Rotating() || nav_.InInner(p.x(), p.y()));
}

void TPreviewControl::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;  // taken and dropped
  if (!Answers(event)) {
    event->ignore();
    return;
  }
  // A press while a drag or rotation runs, or while CanHotTrack refuses, is swallowed here instead
  // of going on to the parent.
  if (!CanHotTrack(this) || nav_.Dragging() || nav_.Rotating()) return;
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    nav_.LeftDown(p.x(), p.y(), (event->modifiers() & Qt::AltModifier) != 0);
  else if (event->button() == Qt::RightButton)
    nav_.RightDown(p.x(), p.y());  // Qt's implicit grab holds the mouse until the release
}

// A double click counts as another press, so a quick second click can start a drag.
void TPreviewControl::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TPreviewControl::mouseMoveEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;
  if (!Answers(event)) {
    event->ignore();
    return;
  }
  if (!EnterHotState(this)) return;
  const QPoint p = event->position().toPoint();
  // Turning is held either with Alt or with the right button down; the platform drag distance is
  // passed for both axes.
  const bool turnHeld = (event->modifiers() & Qt::AltModifier) != 0 || (event->buttons() & Qt::RightButton) != 0;
  const int32_t drag = QApplication::startDragDistance();
  nav_.MouseMove(p.x(), p.y(), turnHeld, drag, drag);
}

void TPreviewControl::mouseReleaseEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;
  // Releases of other buttons are swallowed and never reach the navigator.
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  if (!nav_.Dragging() && !nav_.Rotating() && !Answers(event)) {
    event->ignore();
    return;
  }
  nav_.ButtonUp();
}

}  // namespace tf

/*
 * Forwards size changes and left-button mouse positions to a CGradientStops, which holds the
 * stops, the picture and the mouse logic; the widget only copies stops_.Picture() to the screen.
 * The constructor wires the stops' callbacks so that their changes fire OnChange and their
 * invalidations schedule a paint.
 */
#include "controls/qt/GradientEdit.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/qt/MemoryGraphicQt.h"

namespace tf {

TGradientEdit::TGradientEdit(QWidget* parent) : GraphicControl(parent) {
  setMinimumSize(kGradientEditMinWidth, kGradientEditMinHeight);
  stops_.OnChange = [this] {
    if (OnChange) OnChange(this);
  };
  stops_.OnInvalidate = [this] {
    update();
  };
  // The stops need the size before the first paint; resizeEvent keeps it current afterwards.
  stops_.SetSize(width(), height());
}

void TGradientEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stops_.SetSize(width(), height());
}

void TGradientEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TMemoryGraphic& g = stops_.Picture();
  Draw(g, painter, 0, 0, g.Width(), g.Height());
}

void TGradientEdit::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  // Only x matters: the stops run along the bar horizontally.
  stops_.MouseDown(event->position().toPoint().x());
}

void TGradientEdit::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TGradientEdit::mouseMoveEvent(QMouseEvent* event) {
  if (WithholdsMouse() || !stops_.Pressed()) return;
  const QPoint p = event->position().toPoint();
  // Whether the pointer is still inside lets the stops treat a drag out of the control as deleting
  // the stop.
  stops_.MouseMove(p.x(), rect().contains(p));
}

void TGradientEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton) return;
  stops_.MouseUp(rect().contains(event->position().toPoint()));
}

}  // namespace tf

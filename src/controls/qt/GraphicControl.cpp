/*
 * Base for owner-drawn widgets: it keeps a TMemoryGraphic the size of the widget. It re-renders
 * the graphic through the virtual RenderGraphic on every resize and copies it without erasing
 * first.
 */
#include "controls/qt/GraphicControl.h"

#include <QPainter>
#include <QResizeEvent>

#include "controls/qt/MemoryGraphicQt.h"

namespace tf {

GraphicControl::GraphicControl(QWidget* parent) : QWidget(parent) {
  // Painting covers every pixel: no erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphicControl::Rerender() {
  RenderGraphic();
  update();
}

void GraphicControl::RenderGraphic() { graphic_.Clear(); }

void GraphicControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  graphic_.SetSize(width(), height());
  // The surface is resized before Rerender, so subclasses always render at the new size.
  Rerender();
}

void GraphicControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(graphic_, painter, 0, 0, graphic_.Width(), graphic_.Height());
}

}  // namespace tf

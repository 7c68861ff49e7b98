/*
 * Qt widgets for the colour cells. Each kind owns its core as a member and binds it once through
 * BindCore, which keeps a pointer to it and routes the core's change and repaint callbacks to this
 * widget's onChange_ and Rerender. The picker cell reports a left press first, then opens
 * PickColorDialog on the current colour unless dialogs are off or the hit test gives 0. The twin
 * cell lets its core handle the press before reporting it, and a double-click may open the dialog
 * for the active colour.
 */
#include "controls/qt/ColorCells.h"

#include <QEvent>
#include <QMouseEvent>

#include "controls/qt/ColorPickerForm.h"

namespace tf {

void TCustomColorCell::BindCore(CCustomColorCellCore& core) {
  core_ = &core;
  // The lambdas capture this, so the core must not outlive the widget; both kinds keep their core
  // as a member, which satisfies this.
  core.onChange = [this] {
    if (onChange_) onChange_(*this);
  };
  core.onRepaint = [this] { Rerender(); };
}

void TCustomColorCell::RenderGraphic() { core_->RenderCell(Graphic(), width(), height()); }

void TCustomColorCell::MouseDownEvent(int32_t x, int32_t y) {
  if (onMouseDown_) onMouseDown_(*this, x, y);
}

// ---- picker cell ----

TPickerColorCell::TPickerColorCell(QWidget* parent) : TCustomColorCell(parent) { BindCore(core_); }

void TPickerColorCell::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) core_.SetEnabled(isEnabled());
}

void TPickerColorCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  MouseDownEvent(p.x(), p.y());
  if (!core_.callPickerDialog || core_.HitTest(p.x(), p.y(), width(), height()) == 0) return;
  SColorValue value;
  core_.GetColor(value);
  if (PickColorDialog(value)) core_.SetColor(value);
}

void TPickerColorCell::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// ---- twin cell ----

TTwinColorCell::TTwinColorCell(QWidget* parent) : TCustomColorCell(parent) { BindCore(core_); }

void TTwinColorCell::RenderGraphic() {
  if (parentWidget() == nullptr) return;
  core_.RenderCell(Graphic(), width(), height());
}

void TTwinColorCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  // The core acts first (making a colour active or swapping at the corner), so the mouse-down
  // callback already sees the new state.
  core_.MouseDown(p.x(), p.y(), width(), height());
  MouseDownEvent(p.x(), p.y());
}

void TTwinColorCell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  MouseDownEvent(p.x(), p.y());
  if (!core_.DoubleClickOpensDialog(p.x(), p.y(), width(), height())) return;
  SColorValue value;
  core_.GetColor(value);
  if (PickColorDialog(value)) core_.SetColor(value);
}

}  // namespace tf

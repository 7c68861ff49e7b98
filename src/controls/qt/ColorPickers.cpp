/*
 * Qt widgets around a picker core. The constructor creates the core of the requested kind, falling
 * back to area-and-slider, and routes the core's change and repaint callbacks to the widget.
 * Left-button presses, drags, releases and double-clicks go to the core in widget coordinates, and
 * resizes pass the new size to it. ReplaceColorPicker builds a widget of another kind in the old
 * one's place and moves the colour manager, settings and callback across.
 */
#include "controls/qt/ColorPickers.h"

#include <QMouseEvent>

namespace tf {

TCustomColorPicker::TCustomColorPicker(int32_t kind, QWidget* parent) : GraphicControl(parent) {
  core_ = CreateColorPickerCore(kind);
  // An unknown kind yields no core, so the area-and-slider core is made instead.
  if (!core_) core_ = CreateColorPickerCore(kPickerAreaSlider);
  core_->onChange = [this] {
    if (onChange_) onChange_(*this);
  };
  core_->onRepaint = [this] { Rerender(); };
}

TCustomColorPicker::~TCustomColorPicker() = default;

void TCustomColorPicker::RenderGraphic() { core_->PaintTo(Graphic()); }

void TCustomColorPicker::resizeEvent(QResizeEvent* event) {
  core_->SetBounds(width(), height());
  GraphicControl::resizeEvent(event);
}

void TCustomColorPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  core_->MouseDown(p.x(), p.y());
}

void TCustomColorPicker::mouseMoveEvent(QMouseEvent* event) {
  // buttons() is the set of held buttons; button() is NoButton for a move event, so it could not
  // detect a drag.
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  core_->MouseMove(p.x(), p.y());
}

void TCustomColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) core_->MouseUp();
}

void TCustomColorPicker::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  core_->MouseDown(p.x(), p.y());
}

bool ReplaceColorPicker(TCustomColorPicker*& picker, int32_t kind, int32_t space) {
  if (picker == nullptr) return false;
  if (picker->GetPickerKind() == kind) return true;
  // A kind outside 0..3 leaves the old picker in place and shown.
  if (kind < 0 || kind > 3) {
    picker->show();
    return false;
  }
  TCustomColorPicker* old = picker;
  QWidget* parent = old->parentWidget();
  TCustomColorPicker* created = nullptr;
  switch (kind) {
    case kPickerAreaSlider: created = new TColorPicker(parent); break;
    case kPickerSliders: created = new TSliderColorPicker(parent); break;
    case kPickerTriangle: created = new TTriangleColorPicker(parent); break;
    default: created = new TCircleColorPicker(parent); break;
  }
  created->hide();
  old->hide();
  // The old widget leaves its parent before the new one takes its place.
  old->setParent(nullptr);
  // One owner of the colour: the manager moves.
  created->core_->SetColorManager(old->core_->TakeColorManager());
  if (ColorSpaceInMask(created->GetColorSpaces(), space)) created->core_->SetColorSpace(space);
  created->core_->SetSliderColored(old->SliderColored());
  created->setGeometry(old->geometry());
  created->setContextMenuPolicy(old->contextMenuPolicy());
  created->setFocusPolicy(old->focusPolicy());
  created->setToolTip(old->toolTip());
  created->SetOnChange(old->OnChange());
  // Bounds and graphic size are set by hand while the widget is hidden, so the first Rerender
  // draws at the inherited geometry.
  created->core_->SetBounds(created->width(), created->height());
  created->Graphic().SetSize(created->width(), created->height());
  created->Rerender();
  // The caller's pointer moves to the new widget before the old one is queued for deletion, so it
  // never refers to the dying one.
  picker = created;
  old->deleteLater();
  created->show();
  return true;
}

}  // namespace tf

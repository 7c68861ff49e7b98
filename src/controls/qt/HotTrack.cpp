/*
 * Holds the hot-tracking rules as free functions over QWidget and the HotTrackControl mixin:
 * whether the mouse is captured, whether a control may react, and telling siblings to leave their
 * hot state. Both enter functions first check that the control may react, then notify its
 * siblings, so at most one child of a parent stays hot.
 */
#include "controls/qt/HotTrack.h"

#include <QApplication>

namespace tf {

bool IsMouseCaptured() {
  // Buttons are checked too, because Qt's implicit grab of a pressed widget does not show up in
  // mouseGrabber().
  return QApplication::mouseButtons() != Qt::NoButton || QWidget::mouseGrabber() != nullptr;
}

bool CanHotTrack(const QWidget* control) {
  if (control == nullptr || !control->isVisible() || !control->isEnabled()) return false;
  const auto* mixin = dynamic_cast<const HotTrackControl*>(control);
  // Widgets without the mixin only need to be visible and enabled.
  return mixin == nullptr || !mixin->WithholdsMouse();
}

void SendMouseLeaveToSiblings(const QWidget* control) {
  if (control == nullptr) return;
  const QWidget* parent = control->parentWidget();
  if (parent == nullptr) return;
  const QObjectList children = parent->children();
  // Children are walked from last to first; the control itself and non-mixin children are skipped.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (*it == control) continue;
    auto* sibling = dynamic_cast<HotTrackControl*>(*it);
    if (sibling != nullptr) sibling->HotTrackMouseLeave();
  }
}

bool EnterHotState(const QWidget* control) {
  if (!CanHotTrack(control)) return false;
  SendMouseLeaveToSiblings(control);
  return true;
}

bool HotTrackEnter(const QWidget* control) {
  if (!CanHotTrack(control) || IsMouseCaptured()) return false;
  SendMouseLeaveToSiblings(control);
  return true;
}

bool HotTrackLeave(const QWidget* control) { return CanHotTrack(control) && !IsMouseCaptured(); }

}  // namespace tf

/*
 * Watches a document sub-window's moves and resizes and passes the region it uncovered, its
 * previous rectangle less its current one, to a repaint callback; by default that callback asks
 * the parent area for a deferred update.
 */
#include "app/qt/LeftAreaRepainter.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

namespace tf {

LeftAreaRepainter::LeftAreaRepainter(QMdiSubWindow* sub, Repaint repaint)
    : QObject(sub), sub_(sub), last_(sub->geometry()), repaint_(std::move(repaint)) {
  if (!repaint_) {
    repaint_ = [](QWidget* area, const QRegion& left) {
      // The zero-delay timer runs after the change's events have been handled; because the area is
      // its context, the update is dropped if the area is gone first.
      QTimer::singleShot(0, area, [area, left] { area->update(left); });
    };
  }
  sub->installEventFilter(this);
}

bool LeftAreaRepainter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sub_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    const QRect now = sub_->geometry();
    QWidget* area = sub_->parentWidget();
    // Example: last_ is (0,0,100,100) and now is (50,0,100,100), so x 0..49 is repainted; a hidden
    // window or a missing area repaints nothing, yet last_ still advances.
    if (now != last_ && area != nullptr && sub_->isVisible()) repaint_(area, QRegion(last_) - QRegion(now));
    last_ = now;
  }
  // The event is never consumed, so the sub-window still handles its own move or resize.
  return false;
}

}  // namespace tf

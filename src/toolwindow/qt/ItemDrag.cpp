// Dragging list items within the program.
#include "toolwindow/qt/ItemDrag.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <map>
#include <utility>

#include "toolwindow/qt/ListView.h"
#include "platform/qt/AppEventFilter.h"

namespace tf {

namespace {

// Over and drop callbacks for a plain control registered through SetItemDropHandlers; either one
// may be empty.
struct PlainHandlers {
  ItemDragOverHandler over;
  ItemDragDropHandler drop;
};

// Plain drop targets keyed by widget. An entry leaves when its widget is destroyed or when both
// handlers are set empty.
std::map<const QObject*, PlainHandlers>& Plain() {
  static std::map<const QObject*, PlainHandlers> handlers;
  return handlers;
}

// The single drag in progress, shared by every ItemDrag call. The QPointer fields turn null if the
// source list or the target is destroyed during the drag. filterId is the handle from
// AppEventFilter::Push, which End removes.
struct DragState {
  bool active = false;
  QPointer<TtFListView> source;
  QPointer<QWidget> target;
  bool accepted = false;
  int32_t filterId = 0;
};

DragState& State() {
  static DragState state;
  return state;
}

// Walks from the deepest widget under the point up through its parents, so a point over a child of
// a target finds the target. At each level an ItemDropTarget is checked before the plain registry.
QWidget* FindTarget(QPoint global) {
  for (QWidget* w = QApplication::widgetAt(global); w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<ItemDropTarget*>(w) != nullptr || Plain().count(w) != 0) return w;
  }
  return nullptr;
}

// Maps to target-local coordinates. A plain target without an over handler counts as refusing.
bool Over(QWidget* target, QPoint global, int32_t state) {
  DragState& s = State();
  const QPoint local = target->mapFromGlobal(global);
  if (auto* t = dynamic_cast<ItemDropTarget*>(target)) return t->ItemDragOver(s.source, local, state);
  auto it = Plain().find(target);
  return it != Plain().end() && it->second.over && it->second.over(s.source, local, state);
}

void ShowCursor(bool accepted) {
  QApplication::changeOverrideCursor(QCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor));
}

// Clears the state before telling the source, so Active() is false inside ItemDragEnded. The
// source is copied first because the reset clears it.
void End() {
  DragState& s = State();
  if (!s.active) return;
  AppEventFilter::Instance().Remove(s.filterId);
  QApplication::restoreOverrideCursor();
  QPointer<TtFListView> source = s.source;
  s = DragState{};
  if (source) source->ItemDragEnded();
}

}  // namespace

// An empty pair removes the entry; a null widget is ignored.
void SetItemDropHandlers(QWidget* widget, ItemDragOverHandler over, ItemDragDropHandler drop) {
  if (widget == nullptr) return;
  if (!over && !drop) {
    Plain().erase(widget);
    return;
  }
  // Connects to destroyed only on the first registration, so registering again does not stack
  // connections.
  const bool fresh = Plain().count(widget) == 0;
  Plain()[widget] = PlainHandlers{std::move(over), std::move(drop)};
  if (fresh) QObject::connect(widget, &QObject::destroyed, [widget] { Plain().erase(widget); });
}

void ItemDrag::Begin(TtFListView* source, QPoint global) {
  // Cancel sends leave to the old target and ends that drag before the new state is filled in.
  if (State().active) Cancel();
  DragState& s = State();
  s.active = true;
  s.source = source;
  AppHandlers handlers;
  // Escape or the deactivation of a window cancels the drag.
  handlers.message = [](QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
    return false;
  };
  handlers.deactivate = [](QWindow*) { Cancel(); };
  s.filterId = AppEventFilter::Instance().Push(std::move(handlers));
  // Starts with the forbidden cursor until Move finds an accepting target. Later changes go
  // through changeOverrideCursor, so End's single restore undoes the only override pushed.
  QApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
  Move(global);
}

void ItemDrag::Move(QPoint global) {
  DragState& s = State();
  if (!s.active) return;
  QWidget* now = FindTarget(global);
  // Enter and leave are sent only when the target changes, and their answers are ignored. accepted
  // is reset so a new target never inherits the old target's answer; only the move answer sets it.
  if (now != s.target) {
    if (s.target) Over(s.target, global, kDragLeave);
    s.target = now;
    s.accepted = false;
    if (now != nullptr) Over(now, global, kDragEnter);
  }
  // The drag may have ended inside a handler.
  if (!s.active) return;
  s.accepted = s.target && Over(s.target, global, kDragMove);
  ShowCursor(s.accepted);
}

bool ItemDrag::Drop(QPoint global) {
  DragState& s = State();
  if (!s.active) return false;
  // Runs a move first, so the drop goes to the target under the release point with a fresh answer.
  Move(global);
  bool dropped = false;
  if (s.active && s.target && s.accepted) {
    QPointer<QWidget> target = s.target;
    const QPoint local = target->mapFromGlobal(global);
    if (auto* t = dynamic_cast<ItemDropTarget*>(target.data())) {
      t->ItemDragDrop(s.source, local);
    } else {
      auto it = Plain().find(target.data());
      if (it != Plain().end() && it->second.drop) {
        // The handler is copied before the call, because the drop may re-register or clear its own
        // widget's handlers and replace the stored function while it runs.
        ItemDragDropHandler drop = it->second.drop;
        drop(s.source, local);
      }
    }
    // Reported as dropped even when the plain target has no drop handler.
    dropped = true;
  }
  End();
  return dropped;
}

void ItemDrag::Cancel() {
  DragState& s = State();
  if (!s.active) return;
  // Escape and deactivation carry no pointer position, so the leave uses the cursor's current
  // place.
  if (s.target) Over(s.target, QCursor::pos(), kDragLeave);
  End();
}

bool ItemDrag::Active() { return State().active; }
TtFListView* ItemDrag::Source() { return State().source; }
QWidget* ItemDrag::Target() { return State().target; }
bool ItemDrag::Accepted() { return State().accepted; }

}  // namespace tf

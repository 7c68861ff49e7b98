#include "platform/qt/AppEventFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QTimer>
#include <algorithm>

namespace tf {

AppEventFilter& AppEventFilter::Instance() {
  static QPointer<AppEventFilter> filter;
  if (!filter) {
    filter = new AppEventFilter();
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(gui, &QGuiApplication::focusWindowChanged, filter,
                       [f = filter.data()](QWindow* window) { f->FocusWindowChanged(window); });
    }
  }
  return *filter;
}

AppEventFilter::AppEventFilter() = default;

QWindow* AppEventFilter::EventWindow() const { return eventWindow_.data(); }

int32_t AppEventFilter::Push(AppHandlers handlers) {
  const int32_t id = nextId_++;
  stack_.push_back({id, std::move(handlers)});
  return id;
}

void AppEventFilter::Remove(int32_t id) {
  for (auto it = stack_.begin(); it != stack_.end(); ++it) {
    if (it->id == id) {
      stack_.erase(it);
      return;
    }
  }
}

void AppEventFilter::ForwardDeactivate(QWindow* newFocus) {
  if (!stack_.empty() && stack_.back().handlers.deactivate) {
    // A copy: the handler may take its own triple off.
    auto handler = stack_.back().handlers.deactivate;
    handler(newFocus);
  }
}

void AppEventFilter::FocusWindowChanged(QWindow* window) { ForwardDeactivate(window); }

namespace {
// Windows that hand the focus back when they close: modal dialogs and popups.
bool GivesFocusBack(const QWindow* window) {
  return window->modality() != Qt::NonModal || window->type() == Qt::Popup;
}
}  // namespace

void AppEventFilter::TakeFocusOnClick(QWindow* window) {
  // The window manager gives the focus to the windows it manages when they are clicked; the
  // windows kept out of its hands (floating palettes under a manager that would decorate them)
  // take it themselves, or a number typed into a palette would go elsewhere.
  if ((window->flags() & Qt::BypassWindowManagerHint) == 0 || window->type() == Qt::Popup ||
      window->type() == Qt::ToolTip || QGuiApplication::focusWindow() == window)
    return;
  window->requestActivate();
}

void AppEventFilter::WindowShownOrHidden(QWindow* window, bool shown) {
  std::erase_if(openers_, [](const Opener& o) { return o.window.isNull(); });
  if (shown) {
    if (!GivesFocusBack(window)) return;
    // The window that has the focus opened it (else its parent window).
    QWindow* opener = QGuiApplication::focusWindow();
    if (opener == nullptr || opener == window) opener = window->transientParent();
    if (opener == nullptr) return;
    std::erase_if(openers_, [window](const Opener& o) { return o.window == window; });
    openers_.push_back({window, opener});
    return;
  }
  const auto it = std::find_if(openers_.begin(), openers_.end(), [window](const Opener& o) { return o.window == window; });
  if (it == openers_.end()) return;
  QPointer<QWindow> opener = it->opener;
  openers_.erase(it);
  if (opener.isNull() || !opener->isVisible()) return;
  // A window manager that gives the focus to no one when the window goes (twm) would leave the
  // keyboard with nowhere to go, and every shortcut unheard: the opener asks for it at once when
  // it went with the window, and once more after the window system's pending changes, unless
  // another shown window has it by then.
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus == nullptr || focus == window) opener->requestActivate();
  QTimer::singleShot(0, this, [opener] {
    QWindow* now = QGuiApplication::focusWindow();
    if (!opener.isNull() && opener->isVisible() && (now == nullptr || now == opener || !now->isVisible()))
      opener->requestActivate();
  });
}

bool AppEventFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (watched->isWindowType()) {
        if (event->type() == QEvent::MouseButtonPress) TakeFocusOnClick(static_cast<QWindow*>(watched));
        if (event->type() == QEvent::KeyPress) {
          keysDown_.insert(static_cast<QKeyEvent*>(event)->key());
        } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
          keysDown_.erase(static_cast<QKeyEvent*>(event)->key());
        }
        if (!stack_.empty() && stack_.back().handlers.message) {
          auto handler = stack_.back().handlers.message;
          // A handler may run a modal loop whose events come here in turn: each sees its own.
          const QPointer<QWindow> outer = eventWindow_;
          eventWindow_ = static_cast<QWindow*>(watched);
          const bool handled = handler(event);
          eventWindow_ = outer;
          if (handled) return true;
        }
      }
      break;
    case QEvent::Shortcut:
      if (!stack_.empty() && stack_.back().handlers.shortcut) {
        auto handler = stack_.back().handlers.shortcut;
        if (handler(event)) return true;
      }
      break;
    case QEvent::Show:
    case QEvent::Hide:
      if (watched->isWindowType()) WindowShownOrHidden(static_cast<QWindow*>(watched), event->type() == QEvent::Show);
      break;
    case QEvent::ApplicationDeactivate:
      if (watched == QCoreApplication::instance()) {
        keysDown_.clear();
        ForwardDeactivate(nullptr);
      }
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tf

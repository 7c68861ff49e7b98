/*
 * Decides once per process whether frameless windows stay undecorated. Off X11, or without a
 * native X connection, the answer is yes. On X11 it asks the first screen's root window whether a
 * manager has named its extended-hints check window.
 */
#include "platform/qt/WindowManager.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#ifdef TF_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tf {

namespace {

#ifdef TF_HAVE_XCB
// A manager that follows the extended hints names its check window on the root window; those
// managers also honour the Motif "no decoration" hint Qt gives frameless windows.
bool AnnouncesExtendedHints(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup == nullptr) return false;
  const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(setup);
  if (roots.rem <= 0 || roots.data == nullptr) return false;
  // only_if_exists is 1, so when no client has interned this name the reply carries XCB_ATOM_NONE
  // and no manager can have announced it.
  static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(kCheck)), kCheck), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t name = atom->atom;
  // XCB replies are malloc'd, so free releases them.
  std::free(atom);
  if (name == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      c, xcb_get_property(c, 0, roots.data->root, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (property == nullptr) return false;
  // A WINDOW property holds one 32-bit window id, so four or more bytes means a check window is
  // named.
  const bool announced = xcb_get_property_value_length(property) >= 4;
  std::free(property);
  return announced;
}
#endif

}  // namespace

bool WindowManagerHonoursFrameless() {
  // The lambda runs on the first call only; the static keeps its answer, so a window manager
  // started later is not seen.
  static const bool honours = [] {
#ifdef TF_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return true;
    return AnnouncesExtendedHints(x11->connection());
#else
    return true;
#endif
  }();
  return honours;
}

}  // namespace tf

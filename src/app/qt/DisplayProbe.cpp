#include "app/qt/DisplayProbe.h"

#include <cstdlib>

#ifdef TF_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tf {

bool X11DisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
#ifdef TF_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect never answers null: a failed connection is an object in an error state.
  const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return reachable;
#else
  return true;
#endif
}

}  // namespace tf

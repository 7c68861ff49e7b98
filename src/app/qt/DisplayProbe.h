// Whether Qt's X11 platform would find a display, asked before the QApplication is made.
#pragma once

namespace tf {

// True when a connection to the X server DISPLAY names can be made (it is closed again at once):
// what Qt's xcb platform needs to start. Without the X11 connection library in the build, true
// when DISPLAY is set.
bool X11DisplayReachable();

}  // namespace tf

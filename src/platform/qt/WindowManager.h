// What the X11 window manager makes of our frameless windows.
#pragma once

namespace tf {

// False when the window manager would decorate a frameless window anyway: an X11 manager that
// announces no extended hints (twm and its kin) ignores the "no decoration" hint too, so it puts
// its title bar on our floating palettes. Asked of the display once; true off X11.
bool WindowManagerHonoursFrameless();

}  // namespace tf

#pragma once

class QWidget;

namespace jem {

// True when the program's windows are X11 windows of a Wayland desktop (Xwayland): the
// compositor then places managed X11 windows itself and stacks every X11 window below a
// full-screen one.
bool OnXwayland();

// True when the program's windows are the Wayland compositor's own (Qt's wayland platform).
bool OnWaylandNatively();

// On Wayland desktops, keeps the floating `bar` visible above the full-screen `session` window:
// the bar becomes a child of the session at the same screen place (under Xwayland an X11 child
// window, natively a child widget drawn inside the session window); with `session` null (not
// shown full screen) it floats on its own again. On other X11 desktops the bar is the session
// window's transient while the session is full screen (SetX11TransientFor).
void KeepAboveFullScreenSession(QWidget* bar, QWidget* session);

} // namespace jem

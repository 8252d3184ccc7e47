#pragma once

class QWidget;

namespace jem {

// True when the program's windows are X11 windows of a Wayland desktop (Xwayland): the
// compositor then places managed X11 windows itself and stacks every X11 window below a
// full-screen one.
bool OnXwayland();

// Under Xwayland, keeps the floating `bar` visible above the full-screen `session` window:
// the bar becomes a child window of the session at the same screen place; with `session`
// null (not shown full screen) it floats on its own again. Elsewhere nothing changes.
void KeepAboveFullScreenSession(QWidget* bar, QWidget* session);

} // namespace jem

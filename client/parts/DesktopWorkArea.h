#pragma once

#include <QRect>

class QScreen;

namespace jem {

// The work area of `screen` for windows the client places itself: what the desktop reports
// (QScreen::availableGeometry()). A Wayland desktop reports none (the whole screen, also to
// X11 programs under Xwayland); there the screen beside weston's panel, when weston's desktop
// shell runs the session.
QRect DesktopWorkArea(const QScreen& screen);

} // namespace jem

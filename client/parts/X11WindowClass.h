#pragma once

class QWidget;

namespace jem {

// Sets the X11 window class (WM_CLASS: instance and class name) of a top-level widget's
// native window, which Qt otherwise sets from the program's name for every window.
// False where the display is not X11 (Wayland, offscreen) or the build has no xcb.
bool SetX11WindowClass(QWidget* window, const char* instanceName, const char* className);

// Makes a top-level widget's native window a transient of `owner`'s (WM_TRANSIENT_FOR), so
// the window manager keeps it above `owner` in whatever layer `owner` is (openbox lifts a
// focused full-screen window above every "always on top" one, and its transients with it);
// `owner` null gives the window back the value it had before. False where the display is not
// X11 or the build has no xcb.
bool SetX11TransientFor(QWidget* window, QWidget* owner);

} // namespace jem

#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

namespace jem {

// Size, place and border of the main form for a window mode (the launch's Screen_FULL):
// 0 and 4 a window of Width by Height, 2 a window of Proportion percent of the desktop,
// 1, 3 and any other value full screen.
struct WindowPlacement {
    bool border = false; // single border (window modes) or none (full screen)
    // The form in screen coordinates. For a window with a border its top left is where the
    // frame's corner goes (the window manager adds the frame around the size).
    QRect geometry;
    bool fullScreen = false; // the remote desktop takes the primary screen's size
};

struct WindowModeInput {
    int screenFull = 0;
    int width = 0;
    int height = 0;
    int proportion = 0;
};

// A window side below this is not a size anybody can use (a launch without Width and Height
// gives 0): it counts as not given.
inline constexpr QSize kMinimumWindowSize{200, 150};
// A side not given: this share of the work area's side.
inline constexpr int kDefaultWindowPercent = 80;

// Windows are centred on the work area (never above or left of it, so the title bar shows);
// each side below kMinimumWindowSize takes kDefaultWindowPercent of the work area, then every
// side is limited to the virtual desktop's.
WindowPlacement ComputeWindowPlacement(const WindowModeInput& mode, const QRect& virtualDesktop,
                                       const QRect& primaryScreen, const QRect& workArea);

// Only 1 and 3 count as full-screen modes where other parts test the mode.
inline bool IsFullScreenMode(int screenFull) {
    return screenFull == 1 || screenFull == 3;
}

// The main form's visible region, in its own coordinates: empty when `show` is false or
// `hide` true; the work area in full-screen mode 1 (unless the application is of type 1);
// otherwise the whole form.
QRegion SessionRegion(bool show, bool hide, int screenFull, int appTypeMode, const QRect& formGeometry,
                      const QRect& workArea);

} // namespace jem

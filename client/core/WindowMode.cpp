#include "WindowMode.h"

#include <algorithm>

namespace jem {

namespace {

// A wanted size, then the desktop's size when that is not greater.
int limited(int wanted, int desktop) {
    return desktop <= wanted ? desktop : wanted;
}

// A side below the minimum was not given: a share of the work area's side instead.
int given(int wanted, int minimum, int workArea) {
    return wanted < minimum ? workArea * kDefaultWindowPercent / 100 : wanted;
}

WindowPlacement windowOf(int width, int height, const QRect& virtualDesktop, const QRect& workArea) {
    const QSize size(
        limited(given(width, kMinimumWindowSize.width(), workArea.width()), virtualDesktop.width()),
        limited(given(height, kMinimumWindowSize.height(), workArea.height()), virtualDesktop.height()));
    // Centred, but never above or left of the work area: the title bar stays reachable.
    const QPoint corner(workArea.x() + std::max(0, (workArea.width() - size.width()) / 2),
                        workArea.y() + std::max(0, (workArea.height() - size.height()) / 2));
    WindowPlacement p;
    p.border = true;
    p.geometry = QRect(corner, size);
    return p;
}

} // namespace

WindowPlacement ComputeWindowPlacement(const WindowModeInput& mode, const QRect& virtualDesktop,
                                       const QRect& primaryScreen, const QRect& workArea) {
    switch (mode.screenFull) {
    case 0:
    case 4:
        return windowOf(mode.width, mode.height, virtualDesktop, workArea);
    case 2:
        return windowOf(virtualDesktop.width() * mode.proportion / 100,
                        virtualDesktop.height() * mode.proportion / 100, virtualDesktop, workArea);
    default: {
        WindowPlacement p;
        p.border = false;
        p.fullScreen = true;
        p.geometry = QRect(virtualDesktop.topLeft(), primaryScreen.size());
        return p;
    }
    }
}

QRegion SessionRegion(bool show, bool hide, int screenFull, int appTypeMode, const QRect& formGeometry,
                      const QRect& workArea) {
    if (!show || hide)
        return {};
    if (appTypeMode != 1 && screenFull == 1)
        return QRegion(workArea.translated(-formGeometry.topLeft()));
    return QRegion(0, 0, formGeometry.width(), formGeometry.height());
}

} // namespace jem

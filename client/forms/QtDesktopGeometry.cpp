/*
 * Answers questions about the desktop from Qt's primary screen and, for the notification area,
 * from the X server. Each call asks afresh; nothing is cached. trayArea joins both sources: the
 * taskbar edge comes from Qt's rectangles, the tray's place from the window that owns the tray
 * selection, scaled to Qt's units.
 */
#include "QtDesktopGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace jem {

namespace {

QScreen* primary() {
    return QGuiApplication::primaryScreen();
}

// The X screen number of the display the program runs on (":0.1" is screen 1).
int x11ScreenNumber() {
    // For ":0.1" the colon is at 0 and the dot at 2, so "1" is read and the result is 1. The dot
    // is sought from the colon on, so that one in a host name does not count: "my.host:0" gives 0.
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    const std::string d = display;
    const auto colon = d.rfind(':');
    const auto dot = d.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(d.c_str() + dot + 1);
}

// XCB allocates its replies with malloc and leaves them to the caller, hence free as the deleter.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Goes from the selection's name to its atom, its owner window and that window's place; a step
// without an answer ends the search with no tray.
std::optional<QRect> x11TrayRect() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return std::nullopt;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(x11ScreenNumber());
    // The 1 asks for an existing atom only, so a name unknown to the server gives XCB_ATOM_NONE
    // instead of a new atom.
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, owner->owner), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    // A window's geometry is relative to its parent, so its corner (0, 0) is translated to the
    // root window to get a screen position.
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, owner->owner, geometry->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

QRect QtDesktopGeometry::virtualDesktop() const {
    return primary() ? primary()->virtualGeometry() : QRect();
}

QRect QtDesktopGeometry::primaryScreen() const {
    return primary() ? primary()->geometry() : QRect();
}

QRect QtDesktopGeometry::workArea() const {
    return primary() ? primary()->availableGeometry() : QRect();
}

std::optional<TrayArea> QtDesktopGeometry::trayArea() const {
    const auto edge = TaskbarEdgeOf(primaryScreen(), workArea());
    if (!edge)
        return std::nullopt;
    const auto rect = x11TrayRect();
    if (!rect)
        return std::nullopt;
    // The X server counts device pixels; the desktop's other rectangles are logical.
    const double ratio = devicePixelRatio();
    // Rounds outwards so that no part of the tray is cut off: at ratio 2, x 2881 and width 101
    // span 1440.5 to 1491, which becomes x 1440 and width 51.
    const QRect logical = QRectF(rect->x() / ratio, rect->y() / ratio, rect->width() / ratio,
                                 rect->height() / ratio)
                              .toAlignedRect();
    return TrayArea{*edge, logical};
}

double QtDesktopGeometry::devicePixelRatio() const {
    // Without a screen the ratio is 1.0, which keeps it usable as a divisor, while the rectangles
    // above are then null.
    return primary() ? primary()->devicePixelRatio() : 1.0;
}

} // namespace jem

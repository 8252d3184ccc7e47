/*
 * Finds the device pixel, relative to the widget, that a Qt mouse event happened on. The native
 * event filter sees X events before Qt handles them and records them in the log; at() later takes
 * the one matching the Qt event, and asks the X server when there is none. Without an X11
 * connection no filter is installed and at() gives nothing.
 */
#include "DevicePointer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSinglePointEvent>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cmath>
#include <cstdlib>

namespace jem::x11 {

namespace {

Q_LOGGING_CATEGORY(lcDevicePointer, "jem.x11.pointer", QtWarningMsg)

xcb_connection_t* x11Connection() {
    // Null before the application exists and on other platforms, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server assigns extension opcodes at run time, so it must be asked. The data belongs to xcb's
// cache and must not be freed.
uint8_t xinputOpcode(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, &xcb_input_id);
    return data && data->present ? data->major_opcode : 0;
}

} // namespace

DevicePointer::DevicePointer(QWidget& widget) : widget_(widget) {
    if (xcb_connection_t* c = x11Connection()) {
        log_.setXInputOpcode(xinputOpcode(c));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

DevicePointer::~DevicePointer() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DevicePointer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Only under this type name does message point to an xcb event.
    if (eventType != "xcb_generic_event_t")
        return false;
    // The top-level window's id, read where it cannot be created as a side effect.
    log_.setWindow(static_cast<uint32_t>(widget_.window()->internalWinId()));
    log_.record(message);
    return false; // Qt goes on handling the event
}

// The widget's corner inside its window, in device pixels: (10, 25) at ratio 1.5 is (15, 37.5),
// rounded to (15, 38).
QPoint DevicePointer::deviceOffset() const {
    const QPointF offset =
        QPointF(widget_.mapTo(widget_.window(), QPoint(0, 0))) * widget_.devicePixelRatioF();
    return offset.toPoint();
}

std::optional<QPoint> DevicePointer::at(const QSinglePointEvent& event) {
    const auto window = static_cast<uint32_t>(widget_.window()->internalWinId());
    // Id 0 means the native window has not been created yet.
    if (window == 0 || !x11Connection())
        return std::nullopt;
    const QPointF inWindow = event.position() + QPointF(widget_.mapTo(widget_.window(), QPoint(0, 0)));
    std::optional<QPoint> device =
        log_.take(static_cast<uint32_t>(event.timestamp()), inWindow, widget_.devicePixelRatioF());
    if (!device) {
        // An event Qt made up (no X event behind it): one round trip.
        qCDebug(lcDevicePointer) << "no X event for" << event.type() << "at" << event.timestamp()
                                 << "- asking the X server";
        device = askServer(window);
    }
    if (!device)
        return std::nullopt;
    // From window to widget coordinates: (115, 88) less an offset of (15, 38) is (100, 50).
    return *device - deviceOffset();
}

// Blocks for the reply, which tells where the pointer is now, not where it was at the event.
std::optional<QPoint> DevicePointer::askServer(uint32_t window) const {
    xcb_connection_t* c = x11Connection();
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
    std::optional<QPoint> device;
    // On another screen the reply carries no position within this window.
    if (reply && reply->same_screen)
        device = QPoint(reply->win_x, reply->win_y);
    free(reply);
    return device;
}

} // namespace jem::x11

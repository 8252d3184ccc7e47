#pragma once

#include "PointerEventLog.h"

#include <QAbstractNativeEventFilter>
#include <QPoint>

#include <optional>

class QSinglePointEvent;
class QWidget;

namespace jem::x11 {

// The device pixel of a widget under the pointer for a mouse or wheel event, on X11 (also
// through Xwayland). At a device pixel ratio other than 1 Qt hands over whole logical pixels,
// so some device pixels cannot be told apart; the X server's events carry the device pixel.
// They are read as they arrive (no round trip per motion); only an event Qt made up itself,
// with no X event behind it, costs one question to the X server. GUI thread only.
class DevicePointer : public QAbstractNativeEventFilter {
public:
    explicit DevicePointer(QWidget& widget);
    ~DevicePointer() override;
    DevicePointer(const DevicePointer&) = delete;
    DevicePointer& operator=(const DevicePointer&) = delete;

    // The widget's device pixel (from its origin) where `event` happened; nothing away from
    // X11 or when the X server cannot tell.
    std::optional<QPoint> at(const QSinglePointEvent& event);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The widget's origin in its top-level window, in device pixels, as Qt paints it.
    QPoint deviceOffset() const;
    std::optional<QPoint> askServer(uint32_t window) const;

    QWidget& widget_;
    PointerEventLog log_;
};

} // namespace jem::x11

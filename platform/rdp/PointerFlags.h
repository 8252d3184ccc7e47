// The flags of the RDP pointer event for Qt's mouse buttons and wheel turns: the protocol's own
// values, shared by the session widget and the seamless windows (no FreeRDP needed).
#pragma once

#include <Qt>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace jem::rdp {

inline constexpr quint16 kPointerMove = 0x0800;
inline constexpr quint16 kPointerDown = 0x8000;
inline constexpr quint16 kPointerWheel = 0x0200;
inline constexpr quint16 kPointerWheelNegative = 0x0100;

// The flag of a mouse button; 0 for a button the basic pointer event has none for.
constexpr quint16 ButtonFlag(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 0x1000;
    case Qt::RightButton:
        return 0x2000;
    case Qt::MiddleButton:
        return 0x4000;
    default:
        return 0;
    }
}

// The flags of a wheel turn of `angleDelta` (Qt's eighths of a degree), 0 for none. The
// rotation has nine bits: a negative turn is sent as its two's complement with the sign flag.
inline quint16 WheelFlags(int angleDelta) {
    if (angleDelta == 0)
        return 0;
    const int magnitude = std::min(std::abs(angleDelta), 0xFF);
    return angleDelta > 0
               ? static_cast<quint16>(kPointerWheel | magnitude)
               : static_cast<quint16>(kPointerWheel | kPointerWheelNegative | ((0x100 - magnitude) & 0xFF));
}

} // namespace jem::rdp

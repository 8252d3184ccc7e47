#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <Qt>
#include <cstdint>

namespace jem::rdp {

// The session is asked for in device pixels, so that one remote pixel is one pixel of the
// screen and remote text is as sharp as local text. Windows, widgets and the desktop's
// geometry speak in logical pixels (Qt's); the session picture, the server's coordinates and
// everything on the wire speak in device pixels. `ratio` is the screen's device pixel ratio.
struct SessionScale {
    QSize deviceSize;               // the session's size in device pixels
    uint32_t desktopScaleFactor;    // percent, 100 to 500
    uint32_t deviceScaleFactor;     // 100, 140 or 180: the nearest the protocol allows
};

SessionScale ScaleForSession(const QSize& logicalSize, double ratio);

// The remote pixel under a logical point, clamped to what the wire carries (0 to 65535).
QPoint RemotePoint(const QPointF& logical, double ratio);

// The logical rectangle covering an area of the session picture.
QRect LogicalArea(const QRect& remote, double ratio);

// The physical size the server is told, in millimetres: (0, 0) outside the 10 to 10000 the
// protocol accepts (a screen that does not know its size).
QSize PhysicalSizeMm(const QSizeF& millimetres);

// The screen's orientation in degrees, as the protocol counts it.
uint16_t OrientationDegrees(Qt::ScreenOrientation orientation);

} // namespace jem::rdp

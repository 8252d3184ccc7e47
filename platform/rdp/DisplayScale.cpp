#include "DisplayScale.h"

#include <algorithm>
#include <cmath>

namespace jem::rdp {

namespace {

double sane(double ratio) {
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

} // namespace

SessionScale ScaleForSession(const QSize& logicalSize, double ratio) {
    ratio = sane(ratio);
    SessionScale scale;
    // Cut, not rounded: at 1.5 a 2560x1600 screen is 1707x1067 logical, and 2560.5 by 1600.5
    // rounded would ask for a column and a row the screen does not have.
    const auto device = [ratio](int logical) { return static_cast<int>(std::floor(logical * ratio + 1e-6)); };
    scale.deviceSize = QSize(device(logicalSize.width()), device(logicalSize.height()));
    scale.desktopScaleFactor = static_cast<uint32_t>(std::clamp<long>(std::lround(ratio * 100), 100, 500));
    // The device factor only knows three steps; the one nearest the ratio.
    scale.deviceScaleFactor = ratio < 1.2 ? 100 : ratio < 1.6 ? 140 : 180;
    return scale;
}

QPoint RemotePoint(const QPointF& logical, double ratio) {
    ratio = sane(ratio);
    // Rounded, not cut: at 1.5 device pixel 601 is logical 400.666..., which must come back as 601.
    const auto wire = [ratio](double v) { return static_cast<int>(std::clamp(std::round(v * ratio), 0.0, 65535.0)); };
    return QPoint(wire(logical.x()), wire(logical.y()));
}

QRect LogicalArea(const QRect& remote, double ratio) {
    ratio = sane(ratio);
    return QRectF(remote.x() / ratio, remote.y() / ratio, remote.width() / ratio, remote.height() / ratio)
        .toAlignedRect();
}

QSize PhysicalSizeMm(const QSizeF& millimetres) {
    const int w = static_cast<int>(std::lround(millimetres.width()));
    const int h = static_cast<int>(std::lround(millimetres.height()));
    const auto inRange = [](int v) { return v >= 10 && v <= 10000; };
    return inRange(w) && inRange(h) ? QSize(w, h) : QSize(0, 0);
}

uint16_t OrientationDegrees(Qt::ScreenOrientation orientation) {
    switch (orientation) {
    case Qt::PortraitOrientation:
        return 90;
    case Qt::InvertedLandscapeOrientation:
        return 180;
    case Qt::InvertedPortraitOrientation:
        return 270;
    default:
        return 0;
    }
}

} // namespace jem::rdp

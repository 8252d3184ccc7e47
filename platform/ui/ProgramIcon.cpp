#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace jem {

namespace {

// The drawing is laid out on a 128-pixel grid; a corner pair (x1, y1, x2, y2) covers both
// corner pixels.
QRectF cells(double x1, double y1, double x2, double y2) {
    return QRectF(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

QRectF circle(double cx, double cy, double radius) {
    return QRectF(cx - radius + 0.5, cy - radius + 0.5, 2 * radius, 2 * radius);
}

} // namespace

const std::vector<int>& ProgramIconSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 44, 48, 64, 96, 128, 256};
    return sizes;
}

QImage ProgramIconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(pixels / 128.0, pixels / 128.0);
    const QColor blue(0x1f, 0x5f, 0xa8), light(0x7f, 0xb2, 0xe5);
    painter.setBrush(blue);
    painter.drawRoundedRect(cells(6, 6, 121, 121), 22, 22);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(cells(18, 24, 109, 87), 6, 6);
    painter.drawRoundedRect(cells(44, 94, 83, 101), 3, 3);
    painter.setBrush(light);
    painter.drawRect(cells(24, 32, 103, 79));
    painter.setBrush(blue); // the "J": a stem and its bowl
    painter.drawRect(cells(70, 38, 82, 66));
    painter.drawEllipse(circle(64, 66, 18));
    painter.setBrush(light);
    painter.drawEllipse(circle(64, 66, 6));
    painter.drawRect(cells(46, 46, 69, 66)); // cuts the bowl open to the left
    painter.end();
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : ProgramIconSizes())
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

} // namespace jem

#include "AppCatalogueView.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace jem {

// Drawn like the folder picture: a program window with its title bar, laid out on 32 pixels.
// An application without a usable icon shows it, so it never passes for a folder.
QPixmap ApplicationPicture(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    const QRectF window(3.5, 5.5, 25, 21);
    painter.setPen(QPen(QColor(40, 70, 120), 1));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(window, 2, 2);
    QLinearGradient bar(0, 6, 0, 11);
    bar.setColorAt(0, QColor(90, 140, 210));
    bar.setColorAt(1, QColor(50, 100, 180));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar);
    painter.drawRoundedRect(QRectF(4, 6, 24, 5), 1.5, 1.5);
    // Three lines of content.
    painter.setBrush(QColor(170, 180, 195));
    for (int line = 0; line < 3; ++line)
        painter.drawRect(QRectF(7, 14 + line * 3.5, line == 2 ? 11 : 18, 1.5));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace jem

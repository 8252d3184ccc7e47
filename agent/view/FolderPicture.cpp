#include "AppCatalogueView.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace jem {

// Drawn rather than loaded, so the view needs no picture file: a yellow folder with its tab,
// laid out on 32 pixels and painted at the pixels the screen shows it with.
QPixmap FolderPicture(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    const QColor outline(150, 110, 20);
    QPainterPath back;
    back.moveTo(2.5, 7.5);
    back.lineTo(12.5, 7.5);
    back.lineTo(15.5, 10.5);
    back.lineTo(29.5, 10.5);
    back.lineTo(29.5, 26.5);
    back.lineTo(2.5, 26.5);
    back.closeSubpath();
    painter.setPen(QPen(outline, 1));
    painter.setBrush(QColor(225, 175, 50));
    painter.drawPath(back);
    QLinearGradient front(0, 13, 0, 27);
    front.setColorAt(0, QColor(255, 222, 120));
    front.setColorAt(1, QColor(240, 190, 60));
    painter.setBrush(front);
    painter.drawRoundedRect(QRectF(2.5, 13.5, 27, 13), 1.5, 1.5);
    painter.end();
    return QPixmap::fromImage(image);
}

TImageList::TImageList() {
    images_.push_back(FolderPicture(ViewIconDevicePixels()));
}

int TImageList::Add(const QPixmap& picture) {
    images_.push_back(picture);
    return Count() - 1;
}

void TImageList::ClearIcons() {
    images_.resize(1);
}

} // namespace jem

#include "RdpSessionWidget.h"

#include "RdpControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <freerdp/input.h>

namespace jem {

namespace {

quint16 clampCoordinate(double v) {
    return static_cast<quint16>(std::clamp(v, 0.0, 65535.0));
}

quint16 buttonFlag(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return PTR_FLAGS_BUTTON1;
    case Qt::RightButton:
        return PTR_FLAGS_BUTTON2;
    case Qt::MiddleButton:
        return PTR_FLAGS_BUTTON3;
    default:
        return 0;
    }
}

} // namespace

RdpSessionWidget::RdpSessionWidget(RdpControl& control, QWidget* parent)
    : QWidget(parent), control_(control) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&control_, &RdpControl::frameChanged, this, qOverload<const QRect&>(&QWidget::update));
}

QSize RdpSessionWidget::sizeHint() const {
    return control_.desktopSize();
}

void RdpSessionWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage frame = control_.frame();
    if (frame.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.drawImage(event->rect(), frame, event->rect());
    const QRect outside = QRegion(rect()).subtracted(frame.rect()).boundingRect();
    if (!outside.isEmpty())
        painter.fillRect(outside, Qt::black);
}

void RdpSessionWidget::mouseMoveEvent(QMouseEvent* event) {
    control_.sendMouse(PTR_FLAGS_MOVE, clampCoordinate(event->position().x()),
                       clampCoordinate(event->position().y()));
}

void RdpSessionWidget::sendButton(QMouseEvent* event, bool down) {
    const quint16 flag = buttonFlag(event->button());
    if (flag)
        control_.sendMouse(static_cast<quint16>(flag | (down ? PTR_FLAGS_DOWN : 0)),
                           clampCoordinate(event->position().x()), clampCoordinate(event->position().y()));
}

void RdpSessionWidget::mousePressEvent(QMouseEvent* event) {
    sendButton(event, true);
}

void RdpSessionWidget::mouseReleaseEvent(QMouseEvent* event) {
    sendButton(event, false);
}

void RdpSessionWidget::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    // Nine-bit rotation: a negative turn is sent as its two's complement with the sign flag.
    const int magnitude = std::min(std::abs(steps), 0xFF);
    const quint16 flags =
        steps > 0
            ? static_cast<quint16>(PTR_FLAGS_WHEEL | magnitude)
            : static_cast<quint16>(PTR_FLAGS_WHEEL | PTR_FLAGS_WHEEL_NEGATIVE | ((0x100 - magnitude) & 0xFF));
    control_.sendMouse(flags, clampCoordinate(event->position().x()), clampCoordinate(event->position().y()));
}

void RdpSessionWidget::keyPressEvent(QKeyEvent* event) {
    control_.sendX11Key(true, event->nativeScanCode());
}

void RdpSessionWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        control_.sendX11Key(false, event->nativeScanCode());
}

} // namespace jem

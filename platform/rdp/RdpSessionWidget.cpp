#include "RdpSessionWidget.h"

#include "DisplayScale.h"
#include "PointerFlags.h"
#include "RdpControl.h"
#include "SessionWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace jem {

namespace {

// Modifiers of the combinations a client or a window manager takes for itself.
bool HeldBack(int key) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

RdpSessionWidget::RdpSessionWidget(RdpControl& control, QWidget* parent)
    : QWidget(parent), control_(control), devicePointer_(*this),
      relay_([this](bool down, std::uint32_t code) { control_.sendX11Key(down, code); }) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    rdp::MarkSessionWindow(*this); // the clipboard crosses while it has the keyboard focus
    connect(&control_, &RdpControl::frameChanged, this,
            [this](const QRect& area) { update(rdp::LogicalArea(area, control_.devicePixelRatio())); });
}

QPoint RdpSessionWidget::remotePoint(const QSinglePointEvent& event) {
    const double ratio = control_.devicePixelRatio();
    // The picture lies one remote pixel on one device pixel from the widget's origin; at a
    // ratio other than 1 Qt's whole logical pixels miss some of them.
    if (ratio != 1.0)
        if (const std::optional<QPoint> device = devicePointer_.at(event))
            return rdp::RemotePoint(QPointF(*device), 1.0);
    return rdp::RemotePoint(event.position(), ratio);
}

void RdpSessionWidget::sendPointer(quint16 flags, const QSinglePointEvent& event) {
    const QPoint at = remotePoint(event);
    control_.sendMouse(flags, static_cast<quint16>(at.x()), static_cast<quint16>(at.y()));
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
    // The picture carries the screen's device pixel ratio: drawn at the origin, each remote
    // pixel lands on one device pixel, without scaling (the painter clips to the event).
    painter.drawImage(QPointF(0, 0), frame);
    const QRect shown(QPoint(0, 0), frame.deviceIndependentSize().toSize());
    const QRect outside = QRegion(rect()).subtracted(shown).boundingRect();
    if (!outside.isEmpty())
        painter.fillRect(outside, Qt::black);
}

void RdpSessionWidget::mouseMoveEvent(QMouseEvent* event) {
    sendPointer(rdp::kPointerMove, *event);
}

void RdpSessionWidget::sendButton(QMouseEvent* event, bool down) {
    relay_.flush(); // Ctrl+click: the modifier before the button
    const quint16 flag = rdp::ButtonFlag(event->button());
    if (flag)
        sendPointer(static_cast<quint16>(flag | (down ? rdp::kPointerDown : 0)), *event);
}

void RdpSessionWidget::mousePressEvent(QMouseEvent* event) {
    sendButton(event, true);
}

void RdpSessionWidget::mouseReleaseEvent(QMouseEvent* event) {
    sendButton(event, false);
}

void RdpSessionWidget::wheelEvent(QWheelEvent* event) {
    if (const quint16 flags = rdp::WheelFlags(event->angleDelta().y())) {
        relay_.flush();
        sendPointer(flags, *event);
    }
}

void RdpSessionWidget::keyPressEvent(QKeyEvent* event) {
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(event->key()));
    if (kept_.contains(pressed)) {
        relay_.keep(event->nativeScanCode());
        if (!event->isAutoRepeat()) // held down, it still counts once
            emit keptCombinationPressed(pressed);
        return;
    }
    relay_.press(event->nativeScanCode(), HeldBack(event->key()));
}

void RdpSessionWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        relay_.release(event->nativeScanCode());
}

void RdpSessionWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    relay_.drop(); // nothing stays pressed on the server while the keys go elsewhere
}

} // namespace jem

#include "RemoteWindow.h"

#include "SeamlessPartner.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <xcb/xcb.h>

namespace jem {

namespace {

// RDP pointer flags (the values of the protocol's pointer event).
constexpr quint16 kPointerMove = 0x0800;
constexpr quint16 kPointerDown = 0x8000;
constexpr quint16 kPointerButton1 = 0x1000;
constexpr quint16 kPointerButton2 = 0x2000;
constexpr quint16 kPointerButton3 = 0x4000;
constexpr quint16 kPointerWheel = 0x0200;
constexpr quint16 kPointerWheelNegative = 0x0100;
constexpr int kSettleMs = 150;
constexpr int kAppearingMs = 500;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

quint16 buttonFlag(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return kPointerButton1;
    case Qt::RightButton:
        return kPointerButton2;
    case Qt::MiddleButton:
        return kPointerButton3;
    default:
        return 0;
    }
}

QRect toQRect(const seamless::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

RemoteWindow::RemoteWindow(SeamlessPartner& partner, uint32_t id)
    : QWidget(nullptr, Qt::Window), partner_(partner), id_(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("remote-window-%1").arg(id));
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &RemoteWindow::geometrySettled);
}

void RemoteWindow::place(const seamless::WindowUpdate& info, QPoint origin) {
    const QString title = QString::fromUtf8(info.title.data(), static_cast<qsizetype>(info.title.size()));
    const bool titleChanged = windowTitle() != title;
    if (titleChanged)
        setWindowTitle(title);
    remote_ = toQRect(info.rect);
    origin_ = origin;
    state_ = info.state;
    const QRect wanted = remote_.translated(origin_);
    if (geometry() != wanted)
        setGeometry(wanted);
    if (state_ == seamless::WindowState::Minimized) {
        if (!isMinimized())
            showMinimized();
    } else if (isMinimized() || !isVisible()) {
        const bool appearing = !isVisible();
        showNormal();
        if (appearing) {
            shownAt_.start();
            showExactTitle();
        }
    }
    if (titleChanged)
        showExactTitle();
}

void RemoteWindow::showExactTitle() {
    // Qt adds the program's name to a window's title; the remote window's title stands alone.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t* c = x11->connection();
    if (!c)
        return;
    static const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const QByteArray title = windowTitle().toUtf8();
    const auto window = static_cast<xcb_window_t>(winId());
    for (xcb_atom_t property : {netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.constData());
    xcb_flush(c);
}

void RemoteWindow::setIcon(const seamless::WindowIcon& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        memcpy(image.scanLine(y), icon.pixels.data() + static_cast<size_t>(y) * icon.width,
               static_cast<size_t>(icon.width) * 4);
    setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

void RemoteWindow::pictureChanged(const QRect& area) {
    const QRect mine = area.intersected(remote_);
    if (!mine.isEmpty())
        update(mine.translated(-remote_.topLeft()));
}

void RemoteWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage picture = partner_.sessionPicture();
    const QRect wanted = event->rect().translated(remote_.topLeft());
    const QRect available = wanted.intersected(picture.rect());
    painter.fillRect(event->rect(), Qt::black); // where the session has no pixels
    if (!available.isEmpty())
        painter.drawImage(available.topLeft() - remote_.topLeft(), picture, available);
}

QPoint RemoteWindow::toRemote(QPointF local) const {
    const QPoint at = remote_.topLeft() + local.toPoint();
    return QPoint(std::clamp(at.x(), 0, 65535), std::clamp(at.y(), 0, 65535));
}

void RemoteWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = toRemote(event->position());
    partner_.sendMouse(kPointerMove, at);
}

void RemoteWindow::sendButton(QMouseEvent* event, bool down) {
    const quint16 flag = buttonFlag(event->button());
    if (flag)
        partner_.sendMouse(static_cast<quint16>(flag | (down ? kPointerDown : 0)), toRemote(event->position()));
}

void RemoteWindow::mousePressEvent(QMouseEvent* event) {
    // Keys follow a click, also where no window manager gives the window the focus.
    if (!isActiveWindow())
        activateWindow();
    sendButton(event, true);
}

void RemoteWindow::mouseReleaseEvent(QMouseEvent* event) {
    sendButton(event, false);
}

void RemoteWindow::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    const int magnitude = std::min(std::abs(steps), 0xFF);
    const quint16 flags = steps > 0 ? static_cast<quint16>(kPointerWheel | magnitude)
                                    : static_cast<quint16>(kPointerWheel | kPointerWheelNegative |
                                                           ((0x100 - magnitude) & 0xFF));
    partner_.sendMouse(flags, toRemote(event->position()));
}

void RemoteWindow::keyPressEvent(QKeyEvent* event) {
    partner_.sendKey(id_, true, event->nativeScanCode());
}

void RemoteWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        partner_.sendKey(id_, false, event->nativeScanCode());
}

void RemoteWindow::moveEvent(QMoveEvent*) {
    settle_.start();
}

void RemoteWindow::resizeEvent(QResizeEvent*) {
    settle_.start();
}

void RemoteWindow::geometrySettled() {
    if (!isVisible() || isMinimized() || state_ == seamless::WindowState::Minimized)
        return;
    const QRect now = geometry().translated(-origin_);
    if (now == remote_ || now.isEmpty())
        return;
    remote_ = now; // the server follows; its update confirms this place
    partner_.requestMoveResize(id_, now);
}

void RemoteWindow::closeEvent(QCloseEvent* event) {
    // The window goes when the server says its window went.
    event->ignore();
    partner_.requestClose(id_);
}

void RemoteWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const bool minimized = isMinimized();
        if (minimized && state_ != seamless::WindowState::Minimized) {
            state_ = seamless::WindowState::Minimized;
            partner_.requestState(id_, seamless::WindowState::Minimized);
        } else if (!minimized && state_ == seamless::WindowState::Minimized) {
            state_ = seamless::WindowState::Normal;
            partner_.requestState(id_, seamless::WindowState::Normal);
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && shownAt_.isValid() &&
               shownAt_.elapsed() >= kAppearingMs) {
        partner_.localActivation(id_);
    }
    QWidget::changeEvent(event);
}

} // namespace jem

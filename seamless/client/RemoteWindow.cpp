#include "RemoteWindow.h"

#include "PointerFlags.h"
#include "SeamlessPartner.h"
#include "SessionWindow.h"
#include "WindowTitle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <cmath>
#include <string>

namespace jem {

namespace {

constexpr int kSettleMs = 150;
constexpr int kAppearingMs = 500;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

// The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK's window's
// _NET_WM_NAME); empty without one.
std::string windowManagerName(xcb_connection_t* c) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    const auto readProperty = [c](xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr);
        std::string value;
        if (reply && xcb_get_property_value_length(reply) > 0)
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
        free(reply);
        return value;
    };
    const std::string check =
        readProperty(screen->root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t wm = 0;
    memcpy(&wm, check.data(), sizeof wm);
    // The name's type differs between window managers (UTF8_STRING, STRING).
    return readProperty(wm, internAtom(c, "_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY);
}

QRect toQRect(const seamless::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

double saneRatio(double ratio) {
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// The logical rectangle covering a device-pixel area.
QRect logicalCover(const QRect& device, double ratio) {
    return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio)
        .toAlignedRect();
}

} // namespace

RemoteWindow::RemoteWindow(SeamlessPartner& partner, uint32_t id)
    : QWidget(nullptr, Qt::Window), partner_(partner), id_(id) {
    // The session draws each window's own frame. A window manager that keeps places puts its
    // frame, not the window, at the asked place: there the window goes without one.
    if (windowManagerKeepsPlaces())
        setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Window managers give a new window the focus unless told not to (_NET_WM_USER_TIME 0):
    // the focus is the user's to give (SeamlessPartner::followFocus).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    rdp::MarkSessionWindow(*this); // the clipboard crosses while it has the keyboard focus
    setObjectName(QStringLiteral("remote-window-%1").arg(id));
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &RemoteWindow::geometrySettled);
}

QRect RemoteWindow::locate(const seamless::WindowUpdate& info, QPoint origin) {
    remote_ = toQRect(info.rect);
    // What a window larger than the session's desktop has beyond it can never be seen; the
    // local window (and its backing store) is no larger.
    const QSize desktop = partner_.desktopSize();
    local_ = QRect(remote_.topLeft(), remote_.size().boundedTo(desktop.isEmpty() ? QSize(1, 1) : desktop));
    if (local_.size() != remote_.size())
        partner_.refused(SeamlessPartner::Refusal::LargerThanTheDesktop);
    // The rectangles are in the session picture's device pixels; the origin is logical.
    const QImage picture = partner_.sessionPicture();
    ratio_ = saneRatio(picture.isNull() ? devicePixelRatioF() : picture.devicePixelRatio());
    origin_ = QPoint(static_cast<int>(std::lround(origin.x() * ratio_)),
                     static_cast<int>(std::lround(origin.y() * ratio_)));
    const QRect wanted = local_.translated(origin_);
    if (deviceGeometry() != wanted)
        setDeviceGeometry(wanted);
    return wanted;
}

bool RemoteWindow::cannotMoveTo(const seamless::WindowUpdate& info) const {
    return windowManagerKeepsPlaces() && isVisible() && !isMinimized() &&
           QPoint(info.rect.x, info.rect.y) != remote_.topLeft();
}

void RemoteWindow::setDialog(bool dialog) {
    setWindowFlags((dialog ? Qt::Dialog : Qt::Window) | (windowFlags() & Qt::FramelessWindowHint));
}

void RemoteWindow::place(const seamless::WindowUpdate& info, QPoint origin) {
    const std::string shown = seamless::RemoteTitle(info.title);
    const QString title = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    const bool titleChanged = windowTitle() != title;
    if (titleChanged)
        setWindowTitle(title);
    state_ = info.state;
    const QRect wanted = locate(info, origin);
    if (state_ == seamless::WindowState::Minimized) {
        if (!isMinimized())
            showMinimized();
    } else if (isMinimized() || !isVisible()) {
        const bool appearing = !isVisible();
        showNormal();
        if (placesNatively())
            setDeviceGeometry(wanted); // mapping placed it at Qt's rounded idea of the place
        if (appearing) {
            shownAt_.start();
            showExactTitle();
        }
    }
    if (titleChanged)
        showExactTitle();
}

bool RemoteWindow::windowManagerKeepsPlaces() {
    // Weston's window manager for Xwayland takes a window's place only from where the window
    // stands when it is mapped; it answers every later request to move it with its own place
    // (also one between the window's creation and its mapping).
    static const bool keeps = [] {
        xcb_connection_t* c = x11Connection();
        return c && windowManagerName(c) == "Weston WM";
    }();
    return keeps;
}

bool RemoteWindow::placesNatively() const {
    return ratio_ != 1.0 && testAttribute(Qt::WA_WState_Created) && x11Connection();
}

QRect RemoteWindow::deviceGeometry() const {
    if (!placesNatively()) {
        const QRect g = geometry();
        return QRect(QPoint(static_cast<int>(std::lround(g.x() * ratio_)),
                            static_cast<int>(std::lround(g.y() * ratio_))),
                     QSize(static_cast<int>(std::lround(g.width() * ratio_)),
                           static_cast<int>(std::lround(g.height() * ratio_))));
    }
    // Asked of the X server: Qt keeps only the rounded logical geometry.
    xcb_connection_t* c = x11Connection();
    const auto window = static_cast<xcb_window_t>(winId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g)
        return {};
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, g->root, 0, 0), nullptr);
    const QRect device = t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    free(t);
    free(g);
    return device;
}

void RemoteWindow::setDeviceGeometry(const QRect& device) {
    // Qt's geometry first, covering the device area, so that its backing store is large enough.
    const QRect logical(QPoint(static_cast<int>(std::lround(device.x() / ratio_)),
                               static_cast<int>(std::lround(device.y() / ratio_))),
                        logicalCover(QRect(QPoint(0, 0), device.size()), ratio_).size());
    if (geometry() != logical)
        setGeometry(logical);
    if (!placesNatively())
        return;
    xcb_connection_t* c = x11Connection();
    const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y()),
                               static_cast<uint32_t>(std::max(1, device.width())),
                               static_cast<uint32_t>(std::max(1, device.height()))};
    xcb_configure_window(c, static_cast<xcb_window_t>(winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void RemoteWindow::showExactTitle() {
    // Qt adds the program's name to a window's title; the remote window's title stands alone.
    xcb_connection_t* c = x11Connection();
    if (!c || !testAttribute(Qt::WA_WState_Created))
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

void RemoteWindow::askForAttention() {
    QApplication::alert(this); // _NET_WM_STATE_DEMANDS_ATTENTION, until the window is active
    setUrgency(true);          // for window managers that read only ICCCM's hints
}

void RemoteWindow::setUrgency(bool urgent) {
    xcb_connection_t* c = x11Connection();
    if (!c || !testAttribute(Qt::WA_WState_Created))
        return;
    // WM_HINTS as Qt keeps it, with the urgency flag (bit 8) changed: nine 32-bit fields.
    constexpr uint32_t kUrgency = 1u << 8;
    const auto window = static_cast<xcb_window_t>(winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    uint32_t hints[9] = {};
    if (reply && reply->format == 32)
        memcpy(hints, xcb_get_property_value(reply),
               std::min<size_t>(sizeof hints, static_cast<size_t>(xcb_get_property_value_length(reply))));
    free(reply);
    const uint32_t flags = urgent ? hints[0] | kUrgency : hints[0] & ~kUrgency;
    if (flags == hints[0])
        return;
    hints[0] = flags;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(c);
}

namespace {

template <typename Icon> QPixmap iconPixmap(const Icon& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        memcpy(image.scanLine(y), icon.pixels.data() + static_cast<size_t>(y) * icon.width,
               static_cast<size_t>(icon.width) * 4);
    return QPixmap::fromImage(image);
}

} // namespace

void RemoteWindow::setIcon(const seamless::WindowIcon& icon,
                           const std::vector<seamless::WindowIconSize>& moreSizes) {
    QIcon all(iconPixmap(icon));
    for (const seamless::WindowIconSize& size : moreSizes)
        all.addPixmap(iconPixmap(size));
    setWindowIcon(all);
}

void RemoteWindow::pictureChanged(const QRect& area) {
    const QRect mine = area.intersected(remote_);
    if (!mine.isEmpty())
        update(logicalCover(mine.translated(-remote_.topLeft()), ratio_));
}

void RemoteWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage picture = partner_.sessionPicture();
    // The picture's part under the event, in device pixels; the picture carries its ratio, so
    // drawn at its logical place each remote pixel lands on one pixel of the screen.
    const QRect wanted = QRectF(event->rect().x() * ratio_, event->rect().y() * ratio_,
                                event->rect().width() * ratio_, event->rect().height() * ratio_)
                             .toAlignedRect()
                             .translated(remote_.topLeft());
    const QRect available = wanted.intersected(picture.rect());
    painter.fillRect(event->rect(), Qt::black); // where the session has no pixels
    if (!available.isEmpty()) {
        const QPointF at = QPointF(available.topLeft() - remote_.topLeft()) / picture.devicePixelRatio();
        painter.drawImage(at, picture, available);
    }
}

QPoint RemoteWindow::toRemote(const QSinglePointEvent& event) {
    QPoint inside(static_cast<int>(std::lround(event.position().x() * ratio_)),
                  static_cast<int>(std::lround(event.position().y() * ratio_)));
    // Qt hands over pointer positions in whole logical pixels, so at a ratio other than 1 some
    // device pixels cannot be told apart: the X server's own device pixel is taken.
    if (placesNatively())
        if (const std::optional<QPoint> device = devicePointer_.at(event))
            inside = *device;
    const QPoint at = remote_.topLeft() + inside;
    return QPoint(std::clamp(at.x(), 0, 65535), std::clamp(at.y(), 0, 65535));
}

void RemoteWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = toRemote(*event);
    partner_.sendMouse(rdp::kPointerMove, at);
}

void RemoteWindow::sendButton(QMouseEvent* event, bool down) {
    const quint16 flag = rdp::ButtonFlag(event->button());
    if (flag)
        partner_.sendMouse(static_cast<quint16>(flag | (down ? rdp::kPointerDown : 0)), toRemote(*event));
}

void RemoteWindow::mousePressEvent(QMouseEvent* event) {
    partner_.userInput();
    // Keys follow a click, also where no window manager gives the window the focus.
    if (!isActiveWindow())
        activateWindow();
    sendButton(event, true);
}

void RemoteWindow::mouseReleaseEvent(QMouseEvent* event) {
    sendButton(event, false);
}

void RemoteWindow::wheelEvent(QWheelEvent* event) {
    if (const quint16 flags = rdp::WheelFlags(event->angleDelta().y()))
        partner_.sendMouse(flags, toRemote(*event));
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
    const QRect now = deviceGeometry().translated(-origin_);
    if (now == local_ || now.isEmpty())
        return;
    remote_ = local_ = now; // the server follows; its update confirms this place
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
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        setUrgency(false); // the user attended to it
        if (shownAt_.isValid() && shownAt_.elapsed() >= kAppearingMs)
            partner_.localActivation(id_);
    }
    QWidget::changeEvent(event);
}

} // namespace jem

#include "XwaylandDesktop.h"

#include "X11WindowClass.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace jem {

bool OnXwayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return QGuiApplication::platformName() == QLatin1String("xcb") && wayland != nullptr && *wayland != '\0';
}

bool OnWaylandNatively() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

// Natively no client can keep a window above a full-screen one, and weston did not show the
// bar's window made a child window (sub-surface) of the session: there the bar becomes a child
// widget drawn inside the session window at the same place, and floats again, with the flags
// it was made with, when the session leaves full screen.
void KeepInsideNatively(QWidget* bar, QWidget* session) {
    static const char* const kFloatingFlags = "jemFloatingFlags";
    if (bar->parentWidget() == session)
        return;
    const bool shown = bar->isVisible();
    const QPoint screenPlace =
        bar->parentWidget() != nullptr ? bar->parentWidget()->mapToGlobal(bar->pos()) : bar->pos();
    if (session != nullptr) {
        if (bar->parentWidget() == nullptr)
            bar->setProperty(kFloatingFlags, static_cast<int>(bar->windowFlags()));
        bar->setParent(session, Qt::Widget);
        bar->move(session->mapFromGlobal(screenPlace));
    } else {
        bar->setParent(nullptr, Qt::WindowFlags(bar->property(kFloatingFlags).toInt()));
        bar->move(screenPlace);
    }
    if (shown) {
        bar->show();
        bar->raise();
    }
}

} // namespace

void KeepAboveFullScreenSession(QWidget* bar, QWidget* session) {
    if (bar != nullptr && OnWaylandNatively())
        return KeepInsideNatively(bar, session);
    if (bar == nullptr)
        return;
    // An X11 window manager keeps the bar above the session as its transient.
    if (!OnXwayland()) {
        SetX11TransientFor(bar, session);
        return;
    }
    QWindow* window = bar->windowHandle();
    QWindow* host = session != nullptr ? session->windowHandle() : nullptr;
    if (window == nullptr || window->parent() == host)
        return;
    // The same place on the screen, in the new parent's coordinates.
    const QPoint screenPlace = window->parent() != nullptr ? window->parent()->mapToGlobal(window->position())
                                                           : window->position();
    window->setParent(host);
    window->setPosition(host != nullptr ? screenPlace - host->position() : screenPlace);
    if (!window->isVisible())
        window->setVisible(true);
}

} // namespace jem

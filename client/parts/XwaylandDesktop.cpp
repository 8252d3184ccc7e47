#include "XwaylandDesktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace jem {

bool OnXwayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return QGuiApplication::platformName() == QLatin1String("xcb") && wayland != nullptr && *wayland != '\0';
}

void KeepAboveFullScreenSession(QWidget* bar, QWidget* session) {
    if (bar == nullptr || !OnXwayland())
        return;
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

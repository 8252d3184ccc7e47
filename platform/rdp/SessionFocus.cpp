#include "SessionFocus.h"

#include "SessionWindow.h"

#include <QGuiApplication>
#include <QWindow>

namespace jem::rdp {

namespace {

bool focusInSessionWindow() {
    for (const QObject* object = QGuiApplication::focusObject(); object; object = object->parent())
        if (IsSessionWindow(*object))
            return true;
    return false;
}

} // namespace

WindowSessionFocus::WindowSessionFocus(QObject* parent)
    : SessionFocus(parent), inSession_(focusInSessionWindow()) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The focus object changes within a window; the focus window when the keyboard moves to
        // another program (Qt then has no focus object).
        connect(app, &QGuiApplication::focusObjectChanged, this, &WindowSessionFocus::update);
        connect(app, &QGuiApplication::focusWindowChanged, this, &WindowSessionFocus::update);
    }
}

void WindowSessionFocus::update() {
    const bool now = focusInSessionWindow();
    if (now == inSession_)
        return;
    inSession_ = now;
    emit changed(now);
}

} // namespace jem::rdp

// The windows that show the session and hand their keys to it, the session widget and the
// seamless windows, carry a mark: the clipboard crosses only while one of them has the keyboard
// focus (SessionFocus.h). Header only, so the seamless plug-in marks its windows without
// linking the RDP control.
#pragma once

#include <QObject>
#include <QVariant>

namespace jem::rdp {

inline constexpr char kSessionWindowProperty[] = "jemSessionWindow";

inline void MarkSessionWindow(QObject& window) {
    window.setProperty(kSessionWindowProperty, true);
}

inline bool IsSessionWindow(const QObject& object) {
    return object.property(kSessionWindowProperty).toBool();
}

} // namespace jem::rdp

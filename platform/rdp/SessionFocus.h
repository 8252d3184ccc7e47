#pragma once

#include <QObject>

namespace jem::rdp {

// Whether the user works in the session now: one of its windows (the session widget, a seamless
// window) has the keyboard focus. The clipboard crosses between the desktop and the server only
// then. Tests hand a double.
class SessionFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool inSession() const = 0;

signals:
    void changed(bool inSession);
};

// The desktop's keyboard focus as Qt reports it: in the session while the focus object, or a
// widget it lies in, is marked as a session window (SessionWindow.h). Qt has no focus object
// while another program has the keyboard.
class WindowSessionFocus : public SessionFocus {
    Q_OBJECT
public:
    explicit WindowSessionFocus(QObject* parent = nullptr);
    bool inSession() const override { return inSession_; }

private:
    void update();
    bool inSession_ = false;
};

} // namespace jem::rdp

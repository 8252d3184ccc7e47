#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QtPlugin>

namespace jem {

// What the client offers the seamless plug-in (libDobrel.so) about its session. The plug-in
// is given the main form's window id; the object implementing this is the form's child named
// kSeamlessHostName. GUI thread only.
//
// The object also has three signals, which the plug-in connects by their signatures because the
// two sides are built apart: "pictureChanged(QRect)" when the session painted the area,
// "bringWindowsToFront()" when the user asked to see the session, and "applicationLaunched()"
// when the user launched another application of the session (its window may take the focus).
class SeamlessHost {
public:
    virtual ~SeamlessHost() = default;
    // The latest session picture (shares its pixels; cheap to take).
    virtual QImage sessionPicture() const = 0;
    // Where the picture's top left corner lies on the local screen.
    virtual QPoint sessionOrigin() const = 0;
    // Input for the session, in the picture's coordinates (RDP pointer flags).
    virtual void sendMouse(quint16 flags, quint16 x, quint16 y) = 0;
    // A key by its X11 keycode.
    virtual void sendKey(bool down, quint32 keycode) = 0;
    // The server's partner answered: the session's windows are shown one by one.
    virtual void partnerAnswered() = 0;
};

inline constexpr char kSeamlessHostName[] = "jem-seamless-host";

} // namespace jem

#define JemSeamlessHost_iid "org.jem.SeamlessHost/1"
Q_DECLARE_INTERFACE(jem::SeamlessHost, JemSeamlessHost_iid)

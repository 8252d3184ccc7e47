#pragma once

#include "DevicePointer.h"
#include "SeamlessMessages.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QSinglePointEvent;

namespace jem {

class SeamlessPartner;

// One window of the session as a local top-level window: it stands where the remote window
// stands, shows exactly its pixels of the session picture, and hands its input to the
// session. What the local window manager or the user does to it goes back to the server
// through the partner. GUI thread only.
class RemoteWindow : public QWidget {
    Q_OBJECT
public:
    RemoteWindow(SeamlessPartner& partner, uint32_t id);

    uint32_t id() const { return id_; }
    // The server's description of the window; `origin` is the session's place on the screen.
    // Shows the window unless it is minimized; set its owner before, as the window manager reads
    // that when the window appears.
    void place(const seamless::WindowUpdate& info, QPoint origin);
    // Only the place (see place); before the native window exists, so that it is created there:
    // window managers take a new window's place from where it stands when it is mapped.
    // Returns the place on the screen in device pixels.
    QRect locate(const seamless::WindowUpdate& info, QPoint origin);
    // Every size of the remote window's icon (the window manager picks the one it shows).
    void setIcon(const seamless::WindowIcon& icon, const std::vector<seamless::WindowIconSize>& moreSizes);
    // The session painted `area` (picture coordinates).
    void pictureChanged(const QRect& area);
    // True when the window manager ignores moves of a mapped window by its program.
    static bool windowManagerKeepsPlaces();
    // True when the window is shown and the window manager would keep it where it is, though
    // `info` puts it elsewhere: only a new window stands at the new place.
    bool cannotMoveTo(const seamless::WindowUpdate& info) const;
    // A dialog of its owner (Qt::Dialog) or a window of its own.
    void setDialog(bool dialog);
    // The server gave it the focus, but the user did not: the desktop's attention hint
    // (_NET_WM_STATE_DEMANDS_ATTENTION and the urgency hint) until the user activates it.
    void askForAttention();
    QRect remoteRect() const { return remote_; }
    seamless::WindowState remoteState() const { return state_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the application

private:
    void sendButton(QMouseEvent* event, bool down);
    QPoint toRemote(const QSinglePointEvent& event);
    // The window's place on the screen in device pixels, and placing it there exactly: at a
    // ratio other than 1 a logical geometry cannot say every device pixel, so the X window is
    // configured in device pixels directly.
    QRect deviceGeometry() const;
    void setDeviceGeometry(const QRect& device);
    bool placesNatively() const;
    void geometrySettled();
    void showExactTitle();
    void setUrgency(bool urgent);

    SeamlessPartner& partner_;
    uint32_t id_;
    QRect remote_;   // picture coordinates (device pixels)
    QRect local_;    // what the local window has of it: no larger than the session's desktop
    QPoint origin_;  // the picture's place on the screen, in device pixels
    double ratio_ = 1.0; // the session picture's device pixel ratio
    seamless::WindowState state_ = seamless::WindowState::Normal;
    // Configure notices of our own placements arrive late and in bursts: a geometry is taken
    // as the window manager's (or the user's) only once it has settled and still differs.
    QTimer settle_;
    // The window manager activates windows as they appear; that is not the user's choice.
    QElapsedTimer shownAt_;
    x11::DevicePointer devicePointer_{*this};
};

} // namespace jem

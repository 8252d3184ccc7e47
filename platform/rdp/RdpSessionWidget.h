#pragma once

#include "DevicePointer.h"

#include <QWidget>

namespace jem {

class RdpControl;

// Shows the session the control draws and sends keyboard and mouse back. GUI thread only:
// it paints snapshots the control hands it and never sees FreeRDP.
class RdpSessionWidget : public QWidget {
    Q_OBJECT
public:
    explicit RdpSessionWidget(RdpControl& control, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the session

private:
    void sendButton(QMouseEvent* event, bool down);
    void sendPointer(quint16 flags, const QSinglePointEvent& event);
    // The session pixel under the pointer at the event.
    QPoint remotePoint(const QSinglePointEvent& event);

    RdpControl& control_;
    x11::DevicePointer devicePointer_;
};

} // namespace jem

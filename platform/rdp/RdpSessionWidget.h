#pragma once

#include "DevicePointer.h"
#include "KeyboardRelay.h"

#include <QKeyCombination>
#include <QList>
#include <QWidget>

namespace jem {

class RdpControl;

// Shows the session the control draws and sends keyboard and mouse back. GUI thread only:
// it paints snapshots the control hands it and never sees FreeRDP. Key combinations the
// client keeps for itself do not reach the server, their modifiers included (KeyboardRelay).
class RdpSessionWidget : public QWidget {
    Q_OBJECT
public:
    explicit RdpSessionWidget(RdpControl& control, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Combinations (a keypad key counts as the same key) that are the client's: pressed in
    // the session they emit keptCombinationPressed instead of reaching the server.
    void setKeptCombinations(QList<QKeyCombination> combinations) { kept_ = std::move(combinations); }
    // The keyboard was taken away from the session (the window is asked to close): modifiers
    // held back for their key never reach the server.
    void dropHeldKeys() { relay_.drop(); }

signals:
    void keptCombinationPressed(QKeyCombination combination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the session

private:
    void sendButton(QMouseEvent* event, bool down);
    void sendPointer(quint16 flags, const QSinglePointEvent& event);
    // The session pixel under the pointer at the event.
    QPoint remotePoint(const QSinglePointEvent& event);

    RdpControl& control_;
    x11::DevicePointer devicePointer_;
    KeyboardRelay relay_;
    QList<QKeyCombination> kept_;
};

} // namespace jem

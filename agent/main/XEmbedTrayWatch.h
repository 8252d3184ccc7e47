#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace jem {

// The XEmbed notification area of the X screen: whether one is there, and a signal when one
// takes the screen's tray selection (its MANAGER announcement on the root window). Works on
// the X platform only; elsewhere there is never such a tray.
class XEmbedTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit XEmbedTrayWatch(QObject* parent = nullptr);
    ~XEmbedTrayWatch() override;

    // True when a client owns the tray selection of screen 0.
    static bool TrayPresent();
    // From now on `trayAppeared` is emitted when a tray takes the selection.
    void start();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void trayAppeared();

private:
    unsigned selection_ = 0; // atom _NET_SYSTEM_TRAY_S0
    unsigned manager_ = 0;   // atom MANAGER
    bool started_ = false;
};

} // namespace jem

#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QDBusServiceWatcher;
class QMenu;

namespace jem {

class XEmbedTrayWatch;

// The agent's tray icon, made only once the desktop has a notification area. Qt decides once
// per process whether the tray is a StatusNotifierWatcher on D-Bus, when its first tray icon
// is made (or its tray is first asked about); a tray that starts after that never gets the
// icon. So no QSystemTrayIcon exists, and Qt is never asked about the tray, until a watcher
// with a host is on the session bus or an XEmbed tray is on the X screen; both are watched
// from the first show() on, and the icon is made when either turns up. Later restarts of the
// tray are Qt's own business.
class TrayIconHost : public QObject {
    Q_OBJECT
public:
    explicit TrayIconHost(QObject* parent = nullptr);

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& toolTip);
    QString toolTip() const { return toolTip_; }
    void setContextMenu(QMenu* menu);
    // Shows the icon now when there is a notification area, else as soon as one turns up.
    void show();
    void hide();
    // Asked to be shown (whether or not a notification area has it yet).
    bool isVisible() const { return wanted_; }
    // Shown in a notification area now.
    bool inTray() const;
    // Null until a notification area turned up.
    QSystemTrayIcon* icon() const { return icon_; }

    // A StatusNotifierWatcher with a host on the session bus, or an XEmbed tray on the X
    // screen. Never asks Qt's tray code, which would fix its choice of tray.
    static bool TrayAvailable();

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);

private slots:
    // A watcher or a host registered on D-Bus, or the X tray changed.
    void trayChanged();

private:
    void watchForTray();
    void makeIcon();

    QIcon iconPicture_;
    QString toolTip_;
    QPointer<QMenu> menu_;
    bool wanted_ = false;
    bool watching_ = false;
    QSystemTrayIcon* icon_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    XEmbedTrayWatch* xembed_ = nullptr;
};

} // namespace jem

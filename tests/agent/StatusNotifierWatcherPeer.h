#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <vector>

namespace jem::test {

// A notification area's StatusNotifierWatcher of the test's own on a session bus: it records
// each RegisterStatusNotifierItem call with the unique bus name of the caller.
class StatusNotifierWatcherPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    struct Registration {
        QString item;   // the service (or path) the caller named
        QString caller; // the caller's unique bus name
    };

    explicit StatusNotifierWatcherPeer(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Registers the watcher's object and takes its name on the bus, as a tray does when it starts.
    bool start() {
        return bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    bool hostRegistered() const { return true; }
    QStringList items() const {
        QStringList names;
        for (const Registration& r : registrations)
            names << r.item;
        return names;
    }
    int protocolVersion() const { return 0; }

    std::vector<Registration> registrations;

public slots:
    void RegisterStatusNotifierItem(const QString& item) { registrations.push_back({item, message().service()}); }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QDBusConnection bus_;
};

} // namespace jem::test

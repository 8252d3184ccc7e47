// The real JemAgent on an X display of its own and a session bus of its own: its tray icon
// appears in a notification area that starts after the agent.
#include "AgentFixture.h"
#include "ChildProcess.h"
#include "StatusNotifierWatcherPeer.h"
#include "VirtualDisplay.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <gtest/gtest.h>

namespace jem::test {
namespace {

// A session bus of its own (dbus-daemon), and the test's connection to it.
class SessionBus {
public:
    SessionBus()
        : daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}),
          address_(QString::fromStdString(daemon_.waitForLine("unix:")).trimmed()),
          bus_(QDBusConnection::connectToBus(address_, QStringLiteral("tray-test-bus"))) {}
    ~SessionBus() { QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-bus")); }
    const QString& address() const { return address_; }
    QDBusConnection& connection() { return bus_; }

private:
    ChildProcess daemon_;
    QString address_;
    QDBusConnection bus_;
};

class AgentTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        agentTestApp();
        farmd.start();
        home.presetSettings(farmd.port(), true);
    }

    AgentHome home;
    Farmd farmd;
};

TEST_F(AgentTrayTest, StatusNotifierWatcherThatStartsLaterGetsTheIcon) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no X server";
    SessionBus bus;
    ASSERT_TRUE(bus.connection().isConnected()) << bus.address().toStdString();

    AgentProcess agent(home, {}, [&](QProcessEnvironment& env) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    });
    // The start is over and the agent found no notification area.
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    EXPECT_TRUE(agent.output().contains("no system tray")) << agent.output().toStdString();

    StatusNotifierWatcherPeer watcher(bus.connection());
    ASSERT_TRUE(watcher.start()) << bus.connection().lastError().message().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registrations.empty(); }, 20000))
        << "the agent never registered its item\n"
        << agent.output().toStdString();
    ASSERT_EQ(watcher.registrations.size(), 1u);
    // The call came from the agent's own connection, naming the item it serves.
    const auto pid = bus.connection().interface()->servicePid(watcher.registrations[0].caller);
    EXPECT_EQ(static_cast<qint64>(pid.value()), agent.pid());
    const QString item = watcher.registrations[0].item;
    EXPECT_TRUE(bus.connection().interface()->isServiceRegistered(item).value() ||
                item.startsWith(QLatin1Char('/')))
        << item.toStdString();
    EXPECT_EQ(agent.terminate(), 0);
}

TEST_F(AgentTrayTest, XEmbedTrayThatStartsLaterGetsTheIcon) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no X server";
    SessionBus bus; // a bus without a watcher, so only the X tray can take the icon
    AgentProcess agent(home, {}, [&](QProcessEnvironment& env) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    });
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    EXPECT_FALSE(agent.output().contains("tray icon made")) << agent.output().toStdString();

    ChildProcess tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                       "120", "--height", "28"},
                      {{"DISPLAY", display.name()}});
    EXPECT_TRUE(agent.waitForOutput("notification area found: tray icon made")) << agent.output().toStdString();
    EXPECT_EQ(agent.terminate(), 0);
}

} // namespace
} // namespace jem::test

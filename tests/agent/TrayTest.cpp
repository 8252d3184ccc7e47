// The real JemAgent on an X display of its own and a session bus of its own: its tray icon
// appears in a notification area that starts after the agent.
#include "AgentFixture.h"
#include "ChildProcess.h"
#include "StatusNotifierWatcherPeer.h"
#include "VirtualDisplay.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusVariant>
#include <QProcess>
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
    // The item is named as the agent's windows are, in its title and its tooltip.
    const QString service = item.startsWith(QLatin1Char('/')) ? watcher.registrations[0].caller : item;
    const QString path = item.startsWith(QLatin1Char('/')) ? item : QStringLiteral("/StatusNotifierItem");
    QDBusInterface sni(service, path, QStringLiteral("org.kde.StatusNotifierItem"), bus.connection());
    ASSERT_TRUE(sni.isValid()) << sni.lastError().message().toStdString();
    EXPECT_EQ(sni.property("Title").toString().toStdString(), Text("JEMCLIENTAGENTCAPTION"));
    const QDBusMessage tip =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"))
        << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
    const QDBusMessage reply = bus.connection().call(tip);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 1);
    // (icon name, icon pixmaps, title, text)
    const QDBusArgument tooltip =
        qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().value<QDBusArgument>();
    QString iconName, title, text;
    tooltip.beginStructure();
    tooltip >> iconName;
    tooltip.beginArray();
    while (!tooltip.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        tooltip.beginStructure();
        tooltip >> width >> height >> pixels;
        tooltip.endStructure();
    }
    tooltip.endArray();
    tooltip >> title >> text;
    tooltip.endStructure();
    EXPECT_TRUE(title.toStdString() == Text("JEMCLIENTAGENTCAPTION") ||
                text.toStdString() == Text("JEMCLIENTAGENTCAPTION"))
        << title.toStdString() << " / " << text.toStdString();
    EXPECT_EQ(agent.output().count("no system tray"), 1) << agent.output().toStdString();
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

    ChildProcess tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                       "--width", "120", "--height", "28"},
                      {{"DISPLAY", display.name()}});
    EXPECT_TRUE(agent.waitForOutput("notification area found: tray icon made"))
        << agent.output().toStdString();
    EXPECT_EQ(agent.terminate(), 0);
}

// An X tool's output lines on the display.
QStringList XTool(const std::string& display, const QString& program, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    tool.waitForFinished(10000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// With a notification area the close box hides the window to the tray: the agent runs on
// (its tray menu's Exit ends it), and another start brings the window back.
TEST_F(AgentTrayTest, TheCloseBoxHidesToTheTrayAndAnotherStartBringsTheWindowBack) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no X server";
    ChildProcess windowManager({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", display.name()}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return XTool(display.name(), "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                .join("")
                .contains("window id");
        },
        20000));
    ChildProcess tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                       "--width", "120", "--height", "28"},
                      {{"DISPLAY", display.name()}});
    SessionBus bus; // no watcher: the X tray takes the icon
    const auto onDisplay = [&](QProcessEnvironment& env) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    };
    AgentProcess agent(home, {}, onDisplay);
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    ASSERT_TRUE(agent.waitForOutput("tray icon made")) << agent.output().toStdString();
    const QString pid = QString::number(agent.pid());
    // The agent's windows the window manager lists (the tray icon lives in the tray instead).
    const auto shownWindows = [&] {
        QStringList ids;
        for (const QString& line : XTool(display.name(), "wmctrl", {"-l", "-p"})) {
            const QStringList fields = line.simplified().split(' ');
            if (fields.size() > 2 && fields[2] == pid)
                ids << fields[0];
        }
        return ids;
    };
    QStringList windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(windows = shownWindows()).isEmpty(); }, 20000));

    // The window manager's close request, as the close box or Alt+F4 send it.
    XTool(display.name(), "wmctrl", {"-i", "-c", windows.front()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownWindows().isEmpty(); }, 20000));
    EXPECT_EQ(agent.waitForExit(std::chrono::milliseconds(500)), -1) << "the agent runs on";

    AgentProcess second(home, {}, onDisplay);
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(agent.waitForOutput("another start asked for the window")) << agent.output().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownWindows().isEmpty(); }, 20000));
    EXPECT_EQ(agent.terminate(), 0);
}

} // namespace
} // namespace jem::test

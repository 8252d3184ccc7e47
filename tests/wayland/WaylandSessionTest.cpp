// The real JemClient against termsrv on a Wayland desktop (weston with Xwayland, its panel at
// the top): the client takes the desktop's X server, the full-screen session covers the whole
// output, panel included, and the session bar shows above it at its place near the top right,
// below where the panel is. Natively (no Xwayland) the bar is whole above the session.
// Checked on the compositor's own screenshot, pixel by pixel, and on the X windows' places.
#include "WaylandClientTest.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

struct Place {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// One property of an X window as xprop prints it ("WM_CLASS(STRING) = \"a\", \"b\"").
std::string property(const std::string& display, const std::string& id, const std::string& name) {
    ChildProcess xprop({"/usr/bin/xprop", "-id", id, name}, {{"DISPLAY", display}});
    const std::string line = xprop.waitForLine(name, 5s);
    xprop.wait(2s);
    return line;
}

// The visible X windows whose WM_CLASS `kind` ("--class" or "--classname") is `name`, each
// with its place on the screen (xwininfo's absolute corner: right for child windows too).
std::vector<Place> windows(const std::string& display, const char* kind, const std::string& name) {
    std::vector<Place> places;
    ChildProcess search({"/usr/bin/xdotool", "search", "--onlyvisible", kind, name}, {{"DISPLAY", display}});
    search.waitForLine("\n", 5s); // never matches: reads to the end
    search.wait(2s);
    for (const std::string& id : search.lines()) {
        ChildProcess info({"/usr/bin/xwininfo", "-id", id}, {{"DISPLAY", display}});
        info.waitForLine("\n", 5s);
        info.wait(2s);
        Place p;
        p.id = id;
        for (const std::string& line : info.lines()) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            const int n = std::atoi(line.c_str() + colon + 1);
            if (key.find("Absolute upper-left X") != std::string::npos)
                p.x = n;
            else if (key.find("Absolute upper-left Y") != std::string::npos)
                p.y = n;
            else if (key.find("Width") != std::string::npos)
                p.width = n;
            else if (key.find("Height") != std::string::npos)
                p.height = n;
        }
        places.push_back(p);
    }
    return places;
}

bool isSessionBlue(QRgb c) { // the top of termsrv's desktop: a blue gradient
    return qBlue(c) > qRed(c) + 60;
}
bool isSessionTaskbar(QRgb c) { // the bottom 40 rows of termsrv's desktop: 0x202020
    return qRed(c) < 0x40 && qGreen(c) < 0x40 && qBlue(c) < 0x40;
}

struct Mode {
    const char* name;
    int screenFull;
    bool panelAtBottom; // where weston's desktop shell keeps its panel
};

void PrintTo(const Mode& m, std::ostream* os) {
    *os << m.name;
}

class WaylandSession : public WaylandClientTest<::testing::TestWithParam<Mode>> {};

TEST_P(WaylandSession, FullScreenSessionAndBarAtTheirPlaces) {
    const Mode& mode = GetParam();
    if (!westonInstalled())
        GTEST_SKIP() << "weston or Xwayland is not installed (scripts/setup installs them)";
    WestonDesktop desktop(home / "run", true, mode.panelAtBottom);
    if (!desktop.running() || desktop.xDisplay().empty())
        GTEST_SKIP() << "weston did not start on this machine:\n" << desktop.log();
    ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup installs it)";

    Termsrv server({"--scenario", "good"}, home / "cert");
    // A Wayland session with Xwayland, as the desktop sets it up; no platform asked for.
    ChildProcess client(
        {binDir() + "/JemClient", writeLaunch(server.port(), mode.screenFull).string()},
        ClientEnvironment(home.path(), {{"QT_QPA_PLATFORM", ""},
                                        {"WAYLAND_DISPLAY", desktop.waylandDisplay()},
                                        {"DISPLAY", desktop.xDisplay()},
                                        {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
                                        {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));

    // The bar is an X window: the client took Xwayland.
    std::vector<Place> bars;
    ASSERT_TRUE(waitUntil(
        server,
        [&] {
            bars = windows(desktop.xDisplay(), "--classname", "TfrmQELDropWindow");
            return bars.size() == 1;
        },
        15s))
        << "no session bar on Xwayland\n"
        << server.transcript();
    const Place bar = bars.front();
    // Near the top right: the work area's width - 420 - 100, 3 below the work area's top (the
    // panel's bottom when weston's panel is at the top); 420 by 20.
    EXPECT_EQ(bar.x, WestonDesktop::kWidth - 420 - 100);
    EXPECT_EQ(bar.y, (mode.panelAtBottom ? 0 : 32) + 3);
    EXPECT_EQ(bar.width, 420);
    EXPECT_EQ(bar.height, 20);

    // The session window covers the whole output (seamless without a partner on the server
    // shows the session as full screen too).
    std::vector<Place> sessions;
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            sessions = windows(desktop.xDisplay(), "--class", "JemClient");
            for (const Place& p : sessions)
                if (p.x == 0 && p.y == 0 && p.width == WestonDesktop::kWidth &&
                    p.height == WestonDesktop::kHeight)
                    return true;
            return false;
        },
        10s))
        << "no full-screen session window among " << sessions.size();
    // The session window's class is the one "jemclient.desktop" names (StartupWMClass); the
    // bar keeps its own.
    ASSERT_FALSE(sessions.empty());
    EXPECT_EQ(property(desktop.xDisplay(), sessions.front().id, "WM_CLASS"),
              "WM_CLASS(STRING) = \"JemClient\", \"JemClient\"");
    EXPECT_EQ(property(desktop.xDisplay(), bar.id, "WM_CLASS"),
              "WM_CLASS(STRING) = \"TfrmQELDropWindow\", \"TfrmQELDropWindow\"");

    // What the compositor shows: the session where the panel was, down to the last row, and
    // the bar's grey above the session.
    QImage shot;
    const auto barPixel = [&] { return shot.pixel(bar.x + 22, bar.y + 10); };
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            shot = desktop.screenshot(home / "shots");
            return !shot.isNull() && isSessionBlue(shot.pixel(4, 4)) && isSessionBlue(shot.pixel(200, 16)) &&
                   isSessionTaskbar(shot.pixel(640, WestonDesktop::kHeight - 2)) &&
                   isSessionTaskbar(shot.pixel(WestonDesktop::kWidth - 2, WestonDesktop::kHeight - 20)) &&
                   barPixel() == qRgb(0x58, 0x58, 0x58);
        },
        10s))
        << (shot.isNull() ? std::string("no screenshot")
                          : "top left " + QColor(shot.pixel(4, 4)).name().toStdString() + ", panel row " +
                                QColor(shot.pixel(200, 16)).name().toStdString() + ", bottom " +
                                QColor(shot.pixel(640, WestonDesktop::kHeight - 2)).name().toStdString() +
                                ", bar " + QColor(barPixel()).name().toStdString());
    if (!shot.isNull() && std::getenv("JEM_WAYLAND_SHOT"))
        shot.save(QString::fromLocal8Bit(std::getenv("JEM_WAYLAND_SHOT")) + "-" + mode.name + ".png");
    EXPECT_EQ(client.wait(0ms), -1) << "the client ended";
}

// Without Xwayland the client runs natively: the compositor places its windows, and the
// full-screen session is the compositor's full-screen window, over the panel, to the last row.
class WaylandNative : public WaylandSession {};

TEST_F(WaylandNative, WithoutXwaylandTheFullScreenSessionCoversTheOutput) {
    if (::access("/usr/bin/weston", X_OK) != 0)
        GTEST_SKIP() << "weston is not installed (scripts/setup installs it)";
    WestonDesktop desktop(home / "run", false);
    if (!desktop.running())
        GTEST_SKIP() << "weston did not start on this machine:\n" << desktop.log();

    Termsrv server({"--scenario", "good"}, home / "cert");
    const std::filesystem::path progress = home / "progress.log";
    ChildProcess client(
        {binDir() + "/JemClient", writeLaunch(server.port(), 1).string()},
        ClientEnvironment(home.path(), {{"QT_QPA_PLATFORM", ""},
                                        {"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", desktop.waylandDisplay()},
                                        {"JEM_PROGRESS_LOG", progress.string()},
                                        {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
                                        {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));
    const auto barCreated = [&] {
        std::ifstream in(progress);
        for (std::string line; std::getline(in, line);)
            if (line == "session-bar created")
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(server, barCreated, 15s)) << server.transcript();

    // The bar stands where the compositor puts it, but whole and above the session.
    QImage shot;
    QRect bar;
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            shot = desktop.screenshot(home / "shots");
            bar = shot.isNull() ? QRect() : WholeSessionBar(shot);
            return !shot.isNull() && isSessionBlue(shot.pixel(4, 4)) && isSessionBlue(shot.pixel(200, 16)) &&
                   isSessionTaskbar(shot.pixel(640, WestonDesktop::kHeight - 2)) &&
                   isSessionTaskbar(shot.pixel(WestonDesktop::kWidth - 2, WestonDesktop::kHeight - 20)) &&
                   !bar.isEmpty();
        },
        10s))
        << (shot.isNull() ? std::string("no screenshot")
                          : "top left " + QColor(shot.pixel(4, 4)).name().toStdString() + ", panel row " +
                                QColor(shot.pixel(200, 16)).name().toStdString() + ", bottom " +
                                QColor(shot.pixel(640, WestonDesktop::kHeight - 2)).name().toStdString() +
                                (bar.isEmpty() ? ", no whole bar" : ", bar shown"));
    if (!shot.isNull() && std::getenv("JEM_WAYLAND_SHOT"))
        shot.save(QString::fromLocal8Bit(std::getenv("JEM_WAYLAND_SHOT")) + "-Native.png");
    EXPECT_EQ(client.wait(0ms), -1) << "the client ended";
}

INSTANTIATE_TEST_SUITE_P(Modes, WaylandSession,
                         ::testing::Values(Mode{"FullScreen", 1, false},
                                           Mode{"SeamlessWithoutPartner", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test

// The session bar on weston's desktop shell with its panel at the top, in window mode and in
// seamless mode (termsrv playing the seamless partner): through Xwayland, as the client chooses,
// the bar stands at its place inside the work area, below the panel; forced to run natively
// (the compositor places every window) it is still whole and below the panel, and a full-screen
// session still covers the whole output with the bar on it. Always above the session's windows,
// checked on the compositor's own screenshot.
#include "WaylandClientTest.h"

#include <QImage>
#include <QRect>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPanelHeight = kWestonPanelHeight;

// Asks the window manager (weston's, through Xwayland) to maximize the session's X11 windows:
// the main form ("...Notepad...") or the seamless window "Editor". Weston keeps no client list,
// so they are named to wmctrl by id.
void maximizeSessionWindows(const std::string& display) {
    ChildProcess search({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Notepad|^Editor$"},
                        {{"DISPLAY", display}});
    search.waitForLine("\n", 5s); // never matches: reads to the end
    search.wait(2s);
    for (const std::string& id : search.lines()) {
        ChildProcess maximize({"/usr/bin/wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"},
                              {{"DISPLAY", display}});
        maximize.wait(5s);
    }
}

struct Case {
    const char* name;
    int screenFull;
    bool native; // QT_QPA_PLATFORM=wayland forced; otherwise the client's own choice (Xwayland)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WaylandBar : public WaylandClientTest<::testing::TestWithParam<Case>> {
protected:
    // A session window as large as the desktop: wherever the compositor puts it, it lies
    // under the bar's place, so that the bar must stand above it.
    std::filesystem::path writeLaunch(int port, int screenFull) const {
        return WaylandClientTest::writeLaunch(port, screenFull,
                                              QSize(WestonDesktop::kWidth, WestonDesktop::kHeight));
    }

    bool barCreated() const {
        std::ifstream in(progress);
        for (std::string line; std::getline(in, line);)
            if (line == "session-bar created")
                return true;
        return false;
    }

    std::filesystem::path progress = home / "progress.log";
};

TEST_P(WaylandBar, BarIsWholeBelowThePanelAndAboveTheSession) {
    const Case& c = GetParam();
    if (!westonInstalled())
        GTEST_SKIP() << "weston or Xwayland is not installed (scripts/setup installs them)";
    WestonDesktop desktop(home / "run", true);
    if (!desktop.running() || desktop.xDisplay().empty())
        GTEST_SKIP() << "weston did not start on this machine:\n" << desktop.log();

    // The desktop before the client comes, to tell windows from the wallpaper.
    const QImage bare = desktop.screenshot(home / "bare");
    ASSERT_FALSE(bare.isNull()) << "no screenshot of the bare desktop";

    // The seamless partner shows a window as large as the work area, across the bar's place.
    // Natively no client can keep a window above others: a window the compositor maps after
    // the bar covers it there, so natively the partner shows none and the bar is all there is.
    const bool overWindow = !(c.native && c.screenFull == 3);
    std::vector<std::string> args{"--scenario", "good"};
    if (c.screenFull == 3)
        args.insert(args.end(), {"--seamless",
                                 overWindow ? "hello; window 1 0 32 1280 768 Editor; wait" : "hello; wait"});
    Termsrv server(args, home / "cert");
    ChildProcess client(
        {binDir() + "/JemClient", writeLaunch(server.port(), c.screenFull).string()},
        ClientEnvironment(home.path(), {{"QT_QPA_PLATFORM", c.native ? "wayland" : ""},
                                        {"WAYLAND_DISPLAY", desktop.waylandDisplay()},
                                        {"DISPLAY", desktop.xDisplay()},
                                        {"JEM_PROGRESS_LOG", progress.string()},
                                        {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
                                        {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));
    ASSERT_TRUE(waitUntil(
        server, [&] { return barCreated(); }, 20s))
        << server.transcript();

    // Through Xwayland the bar stands where the client puts it: 3 below the work area's top,
    // the work area's width - 420 - 100 from the left; natively where the compositor likes.
    const QRect wanted =
        c.native ? QRect() : QRect(WestonDesktop::kWidth - 420 - 100, kPanelHeight + 3, 420, 20);
    QImage shot;
    QRect grey;
    // A window of the session shows on both sides of the bar (not the bare desktop): the bar
    // stands above it.
    const auto isSession = [&](int x, int y) { return shot.pixel(x, y) != bare.pixel(x, y); };
    // Full screen covers the whole output, the panel too: termsrv's blue desktop at the top
    // left, its dark taskbar on the last row.
    const auto fullScreen = [&] {
        const QRgb top = shot.pixel(4, 4), bottom = shot.pixel(640, WestonDesktop::kHeight - 2);
        return qBlue(top) > qRed(top) + 60 && qRed(bottom) < 0x40 && qGreen(bottom) < 0x40 &&
               qBlue(bottom) < 0x40;
    };
    const auto good = [&] {
        if (c.screenFull == 1 && !fullScreen())
            return false;
        return !grey.isEmpty() && grey.top() >= kPanelHeight && (c.native || grey == wanted) &&
               (!overWindow || (isSession(grey.left() - 4, grey.center().y()) &&
                                isSession(grey.right() + 4, grey.center().y())));
    };
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            // Through Xwayland the compositor puts the session's window below the bar's place;
            // the user maximizes it (as soon as it is there), so that it lies under the bar.
            // Natively the compositor brings the bar up over it anyway.
            if (!c.native)
                maximizeSessionWindows(desktop.xDisplay());
            shot = desktop.screenshot(home / "shots");
            grey = shot.isNull() ? QRect() : WholeSessionBar(shot);
            return good();
        },
        15s))
        << "whole bar at " << where(grey) << ", wanted "
        << (c.native ? "anywhere below the panel" : where(wanted))
        << (overWindow ? ", over the session's window" : "") << "\n"
        << server.transcript();
    // Beside a full-screen session the panel is still there above the bar: weston's panel is dark.
    if (!shot.isNull() && c.screenFull != 1) {
        const QRgb panel = shot.pixel(WestonDesktop::kWidth / 2, kPanelHeight / 2);
        EXPECT_LT(qRed(panel) + qGreen(panel) + qBlue(panel), 3 * 0x40) << "no panel at the top";
    }
    if (!shot.isNull() && std::getenv("JEM_WAYLAND_SHOT"))
        shot.save(QString::fromLocal8Bit(std::getenv("JEM_WAYLAND_SHOT")) + "-bar-" + c.name + ".png");
    EXPECT_EQ(client.wait(0ms), -1) << "the client ended";
}

INSTANTIATE_TEST_SUITE_P(Modes, WaylandBar,
                         ::testing::Values(Case{"WindowXwayland", 0, false},
                                           Case{"SeamlessXwayland", 3, false}, Case{"WindowNative", 0, true},
                                           Case{"SeamlessNative", 3, true},
                                           Case{"FullScreenNative", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test

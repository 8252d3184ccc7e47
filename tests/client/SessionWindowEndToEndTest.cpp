// The session's window on a desktop with a window manager (openbox on Xvfb), as a user meets
// it: a window-mode launch without a size, full screen and its keys, the window manager's
// close. The real JemClient against termsrv, driven through the X server's input (xdotool).
#include "ClientEnvironment.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "RdpTestSupport.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"
#include "VirtualDisplay.h"
#include "XDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

// The screen of the tests' Xvfb, and what openbox leaves of it (no panel: all of it).
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

class SessionWindowEndToEnd : public ::testing::Test {
protected:
    SessionWindowEndToEnd() {
        testApp();
        const std::string bin = binDir();
        language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
        scrambler = ReadScramblerSettings(IniFile::load(bin + "/Resource.ini"));
        MakeClientProfile(home.path());
    }

    void SetUp() override {
        for (const char* tool : {"openbox", "xdotool", "xprop", "import"})
            if (findProgram(tool).empty())
                GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
        windowManager =
            std::make_unique<ChildProcess>(std::vector<std::string>{findProgram("openbox"), "--sm-disable"},
                                           std::map<std::string, std::string>{{"DISPLAY", display.name()}});
    }

    std::filesystem::path writeLaunch(int port, const std::function<void(TSessionBlock&)>& tweak) const {
        TLaunchDescriptor d = TermsrvLaunch(port, scrambler);
        d.Session.Server_Name = "Terminal server 1";
        tweak(d.Session);
        IniFile ini;
        WriteLaunchFile(ini, d);
        const std::filesystem::path file = home / "launch.jem";
        EXPECT_TRUE(ini.save(file));
        return file;
    }

    std::unique_ptr<ChildProcess> startClient(const std::filesystem::path& launch, Termsrv& server,
                                              const std::string& answers = {}) {
        // openbox manages the windows from the start.
        EXPECT_TRUE(waitUntil(
            server, [&] { return !property(display.name(), "", "_NET_SUPPORTING_WM_CHECK").empty(); }, 20s))
            << "openbox did not start";
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{binDir() + "/JemClient", launch.string()},
            ClientEnvironment(home.path(), {{"QT_QPA_PLATFORM", "xcb"},
                                            {"DISPLAY", display.name()},
                                            {"JEM_MESSAGE_ANSWERS", answers},
                                            {"JEM_MESSAGE_LOG", messageLog.string()},
                                            {"JEM_PROGRESS_LOG", progressLog.string()},
                                            {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));
    }

    static bool waitUntil(Termsrv& server, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            server.waitForEvent("-", "", 50ms);
        }
        return done();
    }

    bool traced(Termsrv& server, const std::string& line, std::chrono::milliseconds timeout = 20s) {
        return waitUntil(
            server, [&] { return Contains(ReadLines(progressLog), line); }, timeout);
    }

    // The size of the last "region visible <w>x<h>" line, 0x0 when there is none.
    QSize regionVisible() const {
        QSize size;
        for (const std::string& line : ReadLines(progressLog))
            if (line.rfind("region visible ", 0) == 0) {
                const auto x = line.find('x', 15);
                size = QSize(std::stoi(line.substr(15, x - 15)), std::stoi(line.substr(x + 1)));
            }
        return size;
    }

    void keep(const std::string& name) {
        if (const char* folder = std::getenv("JEM_SCREENSHOT_DIR"))
            screenshot(display.name(), std::string(folder) + "/" + name + ".png");
    }

    std::string box(const char* textKey) const {
        return language->GetText("sInfoCaption") + " / " + language->GetText(textKey) + " / information";
    }

    TempDir home;
    std::filesystem::path messageLog = home / "messages.log";
    std::filesystem::path progressLog = home / "progress.log";
    std::unique_ptr<TLanguageStyle> language;
    ScramblerSettings scrambler{};
    VirtualDisplay display;
    std::unique_ptr<ChildProcess> windowManager;
};

struct WindowCase {
    const char* name;
    int screenFull;
    int width;
    int height;
    int proportion;
    QSize shown; // the session's size on the 1280 x 800 screen
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionWindowSizes : public SessionWindowEndToEnd, public ::testing::WithParamInterface<WindowCase> {};

// A window-mode session is a window a user can see and reach: a size not given (0, the
// launch file's default) is a share of the screen, and the window stands centred on it, its
// title bar on the screen.
TEST_P(SessionWindowSizes, AWindowOnTheScreen) {
    const WindowCase& c = GetParam();
    Termsrv server({"--scenario", "good"}, home / "cert");
    auto client = startClient(writeLaunch(server.port(),
                                          [&c](TSessionBlock& s) {
                                              s.Screen_FULL = c.screenFull;
                                              s.Width = c.width;
                                              s.Height = c.height;
                                              s.Proportion = c.proportion;
                                          }),
                              server);
    ASSERT_TRUE(traced(server, "session-bar created")) << Joined(ReadLines(progressLog));
    EXPECT_EQ(regionVisible(), c.shown) << Joined(ReadLines(progressLog));
    std::string window;
    ASSERT_TRUE(waitUntil(
        server, [&] { return !(window = sessionWindow(display.name())).empty(); }, 10s))
        << "no session window on the screen";
    std::optional<Place> place;
    ASSERT_TRUE(waitUntil(
        server,
        [&] {
            place = windowPlace(display.name(), window);
            return place && place->width == c.shown.width();
        },
        10s));
    keep(std::string("window-") + c.name);
    EXPECT_EQ(place->height, c.shown.height());
    // Centred: the frame's corner where the window was put, the title bar below the screen's top.
    const int left = (kScreenWidth - c.shown.width()) / 2;
    const int top = (kScreenHeight - c.shown.height()) / 2;
    EXPECT_NEAR(place->x, left, 8) << place->x << "," << place->y;
    EXPECT_GE(place->y, top + 10) << "the title bar is above the window: " << place->y;
    EXPECT_LE(place->y, top + 40) << place->y;
    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionWindowSizes,
                         ::testing::Values(WindowCase{"NoSizeGiven", 0, 0, 0, 0, QSize(1024, 640)},
                                           WindowCase{"SizeGiven", 4, 800, 600, 0, QSize(800, 600)},
                                           WindowCase{"ProportionNotGiven", 2, 0, 0, 0, QSize(1024, 640)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Full screen is no trap: the session bar stays above the full-screen session, Ctrl+Alt+Enter
// takes the session out of full screen and back, Ctrl+Alt+Home opens the bar's menu, and the
// window manager's Alt+F4 asks before it disconnects. None of these keys reaches the server.
TEST_F(SessionWindowEndToEnd, FullScreenKeysAndTheWindowManagersClose) {
    Termsrv server({"--scenario", "good"}, home / "cert");
    auto client =
        startClient(writeLaunch(server.port(), [](TSessionBlock& s) { s.Screen_FULL = 1; }), server, "No");
    ASSERT_TRUE(traced(server, "session-bar created")) << Joined(ReadLines(progressLog));
    std::vector<Place> bars;
    ASSERT_TRUE(waitUntil(
        server, [&] { return (bars = windowsOfClass(display.name(), "TfrmQELDropWindow")).size() == 1; },
        10s));
    const Place bar = bars.front();
    // The session window; a new X window each time it goes in or out of full screen (its
    // frame comes or goes).
    std::string window;
    auto activeSession = [&] {
        EXPECT_TRUE(waitUntil(
            server, [&] { return !(window = sessionWindow(display.name())).empty(); }, 10s));
        xdotool(display.name(), {"windowactivate", "--sync", window});
    };
    auto fullScreen = [&] {
        return property(display.name(), hexId(window), "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
               std::string::npos;
    };
    auto barAbove = [&] { return screenPixel(display.name(), bar.x + 22, bar.y + 10) == "#585858"; };
    // Active and full screen, the session still has the bar above it.
    activeSession();
    EXPECT_TRUE(waitUntil(server, fullScreen, 10s))
        << property(display.name(), hexId(window), "_NET_WM_STATE");
    EXPECT_TRUE(waitUntil(server, barAbove, 10s)) << "the bar is under the full-screen session";
    keep("fullscreen-bar");

    // Out of full screen: a window with its frame, in the taskbar; the bar above it.
    xdotool(display.name(), {"key", "ctrl+alt+Return"});
    ASSERT_TRUE(traced(server, "full screen left", 10s)) << Joined(ReadLines(progressLog));
    activeSession();
    EXPECT_TRUE(waitUntil(
        server, [&] { return !fullScreen(); }, 10s));
    EXPECT_TRUE(waitUntil(server, barAbove, 10s));
    keep("fullscreen-left");
    // And back.
    xdotool(display.name(), {"key", "ctrl+alt+Return"});
    ASSERT_TRUE(traced(server, "full screen entered", 10s)) << Joined(ReadLines(progressLog));
    activeSession();
    EXPECT_TRUE(waitUntil(server, fullScreen, 10s))
        << property(display.name(), hexId(window), "_NET_WM_STATE");
    EXPECT_TRUE(waitUntil(server, barAbove, 10s));

    // The bar from the keyboard: its menu opens under its picture.
    xdotool(display.name(), {"key", "ctrl+alt+Home"});
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            for (const Place& p : windowsOfClass(display.name(), "JemClient"))
                if (p.x >= bar.x && p.x <= bar.x + 20 && p.y >= bar.y + 10 && p.y <= bar.y + 25 &&
                    p.height > 20)
                    return true;
            return false;
        },
        10s))
        << "the bar's menu did not open";
    keep("bar-menu-from-keyboard");
    xdotool(display.name(), {"key", "Escape"});

    // The window manager's close asks first (answered No: nothing happens), then disconnects.
    activeSession();
    xdotool(display.name(), {"key", "alt+F4"});
    ASSERT_TRUE(waitUntil(
        server, [&] { return ReadLines(messageLog).size() == 1; }, 10s));
    EXPECT_EQ(ReadLines(messageLog), std::vector<std::string>{box("QELDisconnect")});
    EXPECT_EQ(client->wait(1s), -1) << "answered No, the client ended";
    activeSession();
    xdotool(display.name(), {"key", "alt+F4"});
    EXPECT_EQ(client->wait(20s), 0) << Joined(ReadLines(progressLog));
    EXPECT_TRUE(Contains(ReadLines(progressLog), "window closed: disconnect"))
        << Joined(ReadLines(progressLog));
    EXPECT_EQ(ReadLines(messageLog), (std::vector<std::string>{box("QELDisconnect"), box("QELDisconnect")}));

    // Not one of these keys reached the server, not even the modifiers.
    EXPECT_TRUE(server.waitForEvent("key", "", 100ms).isEmpty()) << server.transcript();
}

} // namespace
} // namespace jem::test

// The session bar of the real JemClient against termsrv, on a real X server (Xvfb), driven
// as a user would drive it: the mouse opens the bar's menu at its picture, the keyboard
// picks an item (xdotool sends both through the X server's input). The confirmation box goes
// through JEM_MESSAGE_LOG, which records it and answers with its default button, Yes, or with
// the answers JEM_MESSAGE_ANSWERS presets.
#include "ClientEnvironment.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "RdpTestSupport.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"
#include "XDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

// An X server of its own for one test. The display number is chosen here, not by Xvfb, as
// other tests and programs may start X servers at the same time: a number whose server does
// not come up (taken in between) is skipped for the next.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& xvfb) {
        const int first = 200 + static_cast<int>(::getpid() % 400);
        for (int n = first; n < first + 20 && name_.empty(); ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            auto server = std::make_unique<ChildProcess>(
                std::vector<std::string>{xvfb, ":" + std::to_string(n), "-displayfd", "1", "-screen", "0",
                                         "1280x800x24", "-nolisten", "tcp", "-noreset"});
            // Xvfb writes the number once it accepts clients, and exits when it cannot serve it.
            if (server->waitForLine(std::to_string(n), 20s).empty() || server->wait(0ms) != -1)
                continue;
            server_ = std::move(server);
            name_ = ":" + std::to_string(n);
        }
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

struct BarAction {
    const char* name;
    int downPresses;     // menu items passed with the Down key: Show, Disconnect, Log off, Close, About
    const char* textKey; // the confirmation box's text
    bool clientEndsAtOnce;
    int screenFull; // 0: the session in a window under the bar; 3: seamless, the bar alone
};

void PrintTo(const BarAction& a, std::ostream* os) {
    *os << a.name;
}

class SessionBarEndToEnd : public ::testing::TestWithParam<BarAction> {
protected:
    SessionBarEndToEnd() {
        testApp();
        const std::string bin = binDir();
        language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
        scrambler = ReadScramblerSettings(IniFile::load(bin + "/Resource.ini"));
        MakeClientProfile(home.path());
    }

    std::filesystem::path writeLaunch(int port, int screenFull, bool deleteAfterRead = false) const {
        TLaunchDescriptor d = TermsrvLaunch(port, scrambler);
        TSessionBlock& s = d.Session;
        s.Delete_After_Read = deleteAfterRead;
        s.Width = 1024; // in a window: wide enough to reach under the bar
        s.Height = 768;
        s.Screen_FULL = screenFull;
        IniFile ini;
        WriteLaunchFile(ini, d);
        const std::filesystem::path file = home / "launch.jem";
        EXPECT_TRUE(ini.save(file));
        return file;
    }

    std::unique_ptr<ChildProcess> startClient(const std::filesystem::path& launch, const Termsrv& server,
                                              const std::string& display, const std::string& answers = {},
                                              std::map<std::string, std::string> environment = {}) {
        environment.insert({{"JEM_MESSAGE_ANSWERS", answers},
                            {"QT_QPA_PLATFORM", "xcb"},
                            {"DISPLAY", display},
                            {"JEM_MESSAGE_LOG", messageLog.string()},
                            {"JEM_PROGRESS_LOG", progressLog.string()},
                            {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}});
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{binDir() + "/JemClient", launch.string()},
            ClientEnvironment(home.path(), environment));
    }

    // Waits, reading the server meanwhile, until `done` holds or the time runs out.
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

    // The one session bar on the screen once it shows, drawn above the session.
    std::optional<Place> waitForBar(Termsrv& server, const std::string& display) {
        std::vector<Place> bars;
        if (!waitUntil(
                server,
                [&] {
                    bars = windowsOfClass(display, "TfrmQELDropWindow");
                    return bars.size() == 1;
                },
                30s)) {
            ADD_FAILURE() << "no session bar on the screen; trace:\n"
                          << Joined(ReadLines(progressLog)) << server.transcript();
            return std::nullopt;
        }
        return bars.front();
    }

    // The menu opens where the picture at the bar's left end is pressed; once it shows, the
    // keyboard (grabbed by the open menu) walks down to the item and chooses it.
    bool chooseFromMenu(Termsrv& server, const std::string& display, const Place& bar, int downPresses) {
        const int clickX = bar.x + 9;
        const int clickY = bar.y + 9;
        // The open menu is a window of the program's own class with its corner at the pointer.
        auto menuOpen = [&] {
            for (const Place& p : windowsOfClass(display, "JemClient"))
                if (p.x == clickX && p.y == clickY && p.height > 0)
                    return true;
            return false;
        };
        // The first click after a declined Disconnect sometimes opens no menu (about one run in
        // three, cause not found; never with the other items): the pointer comes onto the
        // picture afresh and clicks again until the menu shows.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            if (!xdotool(display,
                         {"mousemove", std::to_string(clickX + 40), std::to_string(clickY + 40), "mousemove",
                          std::to_string(clickX), std::to_string(clickY), "click", "1"}))
                return false;
            opened = waitUntil(server, menuOpen, 5s);
        }
        if (!opened) {
            ADD_FAILURE() << "the bar's menu did not open";
            return false;
        }
        std::vector<std::string> keys{"key", "--delay", "50"};
        for (int i = 0; i < downPresses; ++i)
            keys.push_back("Down");
        keys.push_back("Return");
        return xdotool(display, keys).has_value();
    }

    std::string box(const char* textKey) const {
        return language->GetText("sInfoCaption") + " / " + language->GetText(textKey) + " / information";
    }

    TempDir home;
    std::filesystem::path messageLog = home / "messages.log";
    std::filesystem::path progressLog = home / "progress.log";
    std::unique_ptr<TLanguageStyle> language;
    ScramblerSettings scrambler{};
};

TEST_P(SessionBarEndToEnd, MenuItemConfirmed) {
    const BarAction& action = GetParam();
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed: the session bar needs a real X server";
    ASSERT_FALSE(findProgram("xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(findProgram("import").empty()) << "ImageMagick is missing (scripts/setup installs it)";

    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    Termsrv server({"--scenario", "good"}, home / "cert");
    auto client = startClient(writeLaunch(server.port(), action.screenFull), server, display.name());

    const std::optional<Place> found = waitForBar(server, display.name());
    ASSERT_TRUE(found);
    const Place bar = *found;
    EXPECT_EQ(bar.width, 420);
    EXPECT_EQ(bar.height, 20);
    // The bar is drawn above the session: between the menu picture's separator and the text
    // the screen shows the bar's dark grey, not the session's picture below it.
    const std::string barGrey = "#585858";
    std::string pixel;
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            pixel = screenPixel(display.name(), bar.x + 22, bar.y + 10);
            return pixel == barGrey;
        },
        10s))
        << "pixel " << pixel;

    ASSERT_TRUE(chooseFromMenu(server, display.name(), bar, action.downPresses));

    // The shell receives the log-off record: 269 bytes in their 368-character Base64 form.
    const QJsonObject logoff = server.waitForEvent("shell_command", "\"type\":8,", 20s);
    EXPECT_FALSE(logoff.isEmpty()) << server.transcript();
    EXPECT_EQ(logoff.value("base64_length").toInt(), 368);

    const int ended = client->wait(action.clientEndsAtOnce ? 5s : 20s);
    EXPECT_EQ(ended, 0) << Joined(ReadLines(progressLog));
    const std::vector<std::string> trace = ReadLines(progressLog);
    EXPECT_TRUE(Contains(trace, "session-bar created")) << Joined(trace);
    EXPECT_EQ(trace.back(), "main-form closed") << Joined(trace);
    // Log off leaves the client to the shell's logged-off event (the session's region goes
    // empty) and the disconnection after it; Close ends the client without waiting for either.
    const auto created = std::find(trace.begin(), trace.end(), "session-bar created");
    EXPECT_EQ(std::find(created, trace.end(), "region empty") != trace.end(), !action.clientEndsAtOnce)
        << Joined(trace);

    EXPECT_EQ(ReadLines(messageLog), std::vector<std::string>{box(action.textKey)});
}

INSTANTIATE_TEST_SUITE_P(Actions, SessionBarEndToEnd,
                         ::testing::Values(BarAction{"LogOffInWindowMode", 3, "QELLogOffInfo", false, 0},
                                           BarAction{"CloseSeamless", 4, "ClientExitInfo", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The box answered No: nothing is sent, nothing closes. Then Close, answered Yes, ends the
// session: the shell sees exactly one log-off record, the one of Close. A log-off sent after
// the No would be a second one (and end the session before Close); a disconnection after it
// would leave no connection for Close to send its record on.
class SessionBarDeclined : public SessionBarEndToEnd {};

TEST_P(SessionBarDeclined, MenuItemAnsweredNo) {
    const BarAction& action = GetParam();
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed: the session bar needs a real X server";
    ASSERT_FALSE(findProgram("xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";

    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    Termsrv server({"--scenario", "good"}, home / "cert");
    auto client = startClient(writeLaunch(server.port(), action.screenFull), server, display.name(), "No");
    const std::optional<Place> bar = waitForBar(server, display.name());
    ASSERT_TRUE(bar);

    ASSERT_TRUE(chooseFromMenu(server, display.name(), *bar, action.downPresses));
    ASSERT_TRUE(waitUntil(
        server, [&] { return ReadLines(messageLog).size() == 1; }, 10s));
    EXPECT_EQ(ReadLines(messageLog), std::vector<std::string>{box(action.textKey)});

    // The client goes on: its bar is still there and its menu opens again.
    const std::optional<Place> still = waitForBar(server, display.name());
    ASSERT_TRUE(still);
    EXPECT_EQ(client->wait(0ms), -1);
    const int closeItem = 4;
    ASSERT_TRUE(chooseFromMenu(server, display.name(), *still, closeItem));
    EXPECT_EQ(client->wait(5s), 0) << Joined(ReadLines(progressLog));
    EXPECT_EQ(ReadLines(messageLog), (std::vector<std::string>{box(action.textKey), box("ClientExitInfo")}));

    const QJsonObject logoff = server.waitForEvent("shell_command", "\"type\":8,", 20s);
    ASSERT_FALSE(logoff.isEmpty()) << server.transcript();
    const std::string transcript = server.transcript();
    size_t logoffs = 0;
    for (size_t at = transcript.find("\"type\":8,"); at != std::string::npos;
         at = transcript.find("\"type\":8,", at + 1))
        ++logoffs;
    EXPECT_EQ(logoffs, 1u) << transcript;
}

INSTANTIATE_TEST_SUITE_P(Actions, SessionBarDeclined,
                         ::testing::Values(BarAction{"DisconnectInWindowMode", 2, "QELDisconnect", false, 0},
                                           BarAction{"LogOffInWindowMode", 3, "QELLogOffInfo", false, 0},
                                           BarAction{"CloseSeamless", 4, "ClientExitInfo", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop session's end under an X session manager: a checkpoint (a save without a
// shutdown) leaves the session running; the desktop session's end (a save with shutdown, then
// "die") ends the client at once, without closing its main form, so its launch file stays.
class DesktopSessionEnd : public SessionBarEndToEnd {};

TEST_P(DesktopSessionEnd, ACheckpointKeepsTheSessionTheDesktopsEndEndsIt) {
    const BarAction& action = GetParam();
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed: session management needs a real X server";
    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    // The peer is built beside the tests.
    const std::filesystem::path peer =
        std::filesystem::canonical("/proc/self/exe").parent_path() / "session_manager_peer";
    ChildProcess manager({peer.string()});
    const std::string listening = manager.waitForLine("SESSION_MANAGER=", 10s);
    ASSERT_FALSE(listening.empty()) << "the session manager did not start";
    const std::string address = listening.substr(listening.find('=') + 1);
    ASSERT_EQ(address.rfind("local/", 0), 0u) << address; // never a network transport

    Termsrv server({"--scenario", "good"}, home / "cert");
    const std::filesystem::path launch = writeLaunch(server.port(), action.screenFull, true);
    auto client = startClient(launch, server, display.name(), {}, {{"SESSION_MANAGER", address}});
    ASSERT_FALSE(manager.waitForLine("registered", 20s).empty()) << "the client did not register";
    ASSERT_TRUE(waitForBar(server, display.name()));

    ::kill(manager.pid(), SIGUSR1); // a checkpoint
    ASSERT_FALSE(manager.waitForLine("save done", 10s).empty()) << Joined(ReadLines(progressLog));
    EXPECT_EQ(client->wait(500ms), -1) << "a checkpoint ended the session";
    EXPECT_FALSE(Contains(ReadLines(progressLog), "end of desktop session"));

    ::kill(manager.pid(), SIGUSR2); // the desktop session ends
    ASSERT_FALSE(manager.waitForLine("die sent", 10s).empty());
    EXPECT_EQ(client->wait(10s), 0);
    const std::vector<std::string> trace = ReadLines(progressLog);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "end of desktop session") << Joined(trace);
    EXPECT_FALSE(Contains(trace, "main-form closed")) << Joined(trace);
    EXPECT_TRUE(std::filesystem::exists(launch));
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopSessionEnd,
                         ::testing::Values(BarAction{"InWindowMode", 0, nullptr, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The session window under a window manager (openbox): it keeps its taskbar entry once the
// bar shows, and the bar's Show brings it over a local window that covers it.
class SessionWindowUnderWindowManager : public SessionBarEndToEnd {};

TEST_P(SessionWindowUnderWindowManager, ShowBringsTheSessionWindowToTheFront) {
    const BarAction& action = GetParam();
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed: the session window needs a real X server";
    for (const char* tool : {"openbox", "xdotool", "xprop", "xlogo", "import"})
        ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing (scripts/setup installs it)";

    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    ChildProcess windowManager({findProgram("openbox"), "--sm-disable"}, {{"DISPLAY", display.name()}});
    Termsrv server({"--scenario", "good"}, home / "cert");
    ASSERT_TRUE(waitUntil(
        server, [&] { return !property(display.name(), "", "_NET_SUPPORTING_WM_CHECK").empty(); }, 20s))
        << "openbox did not start";
    auto client = startClient(writeLaunch(server.port(), action.screenFull), server, display.name());
    const std::optional<Place> bar = waitForBar(server, display.name());
    ASSERT_TRUE(bar);

    std::string session;
    ASSERT_TRUE(waitUntil(
        server, [&] { return !(session = sessionWindow(display.name())).empty(); }, 10s));
    const std::string sessionHex = hexId(session);
    // A normal window, not a utility one (which taskbars leave out), without the skip-taskbar
    // state. A frameless window names a KDE type before the normal one.
    const std::string types = property(display.name(), session, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(types.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << types;
    EXPECT_EQ(types.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << types;
    EXPECT_EQ(property(display.name(), session, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);

    // A local window over the whole screen takes the front and the focus.
    ChildProcess cover({findProgram("xlogo"), "-geometry", "1280x800+0+0"}, {{"DISPLAY", display.name()}});
    std::string coverHex;
    ASSERT_TRUE(waitUntil(
        server,
        [&] {
            const auto ids = xdotool(display.name(), {"search", "--onlyvisible", "--class", "XLogo"});
            if (!ids || ids->empty())
                return false;
            coverHex = hexId(ids->front());
            return stackedAbove(display.name(), coverHex, sessionHex);
        },
        10s))
        << property(display.name(), "", "_NET_CLIENT_LIST_STACKING");

    const int showItem = 1; // the first Down marks the first item
    ASSERT_TRUE(chooseFromMenu(server, display.name(), *bar, showItem));
    EXPECT_TRUE(waitUntil(
        server,
        [&] {
            return stackedAbove(display.name(), sessionHex, coverHex) &&
                   property(display.name(), "", "_NET_ACTIVE_WINDOW").find(sessionHex) != std::string::npos;
        },
        10s))
        << "stacking " << property(display.name(), "", "_NET_CLIENT_LIST_STACKING") << ", active "
        << property(display.name(), "", "_NET_ACTIVE_WINDOW") << ", session " << sessionHex;
    // The bar stays above the session window it brought up, also when that window is active
    // and covers the whole screen (openbox puts such a window above every "always on top"
    // one; the bar is the full-screen session's transient).
    EXPECT_TRUE(waitUntil(
        server, [&] { return screenPixel(display.name(), bar->x + 22, bar->y + 10) == "#585858"; }, 10s))
        << "the bar is under the session window";
    if (const char* shot = std::getenv("JEM_SCREENSHOT")) {
        ChildProcess import({findProgram("import"), "-display", display.name(), "-window", "root",
                             std::string(shot) + "-" + action.name + ".png"});
        import.wait(10s);
    }
    EXPECT_EQ(client->wait(0ms), -1); // Show asks nothing and ends nothing
    EXPECT_TRUE(ReadLines(messageLog).empty());
    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionWindowUnderWindowManager,
                         ::testing::Values(BarAction{"InWindowMode", 0, nullptr, false, 0},
                                           BarAction{"FullScreen", 0, nullptr, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });


// The connection is lost and the server stays silent when the client comes back: the bar,
// all there is of a seamless session, says it is reconnecting, and Close ends the client
// within a second although the reconnection attempt still waits for the server.
class SessionBarReconnecting : public SessionBarEndToEnd {};

TEST_F(SessionBarReconnecting, SaysReconnectingAndCloseEndsAtOnce) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed: the session bar needs a real X server";
    ASSERT_FALSE(findProgram("xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(findProgram("import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    auto& f = *this;

    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    Termsrv server({"--scenario", "drop", "--later-connections", "silent"}, f.home / "cert");
    auto client = f.startClient(f.writeLaunch(server.port(), 3), server, display.name());
    ASSERT_TRUE(f.waitForBar(server, display.name()));
    ASSERT_TRUE(f.waitUntil(
        server, [&] { return Contains(ReadLines(f.progressLog), "reconnecting 1/4"); }, 20s))
        << Joined(ReadLines(f.progressLog));
    ASSERT_FALSE(server.waitForEvent("held_silent").isEmpty()) << server.transcript();
    const std::optional<Place> bar = f.waitForBar(server, display.name());
    ASSERT_TRUE(bar);
    // For a look at the bar's text: JEM_SCREENSHOT_DIR keeps a picture of the screen.
    if (const char* folder = std::getenv("JEM_SCREENSHOT_DIR")) {
        ChildProcess shot({findProgram("import"), "-display", display.name(), "-window", "root",
                           std::string(folder) + "/session-bar-reconnecting.png"});
        EXPECT_EQ(shot.wait(10s), 0);
    }

    const int closeItem = 4;
    ASSERT_TRUE(f.chooseFromMenu(server, display.name(), *bar, closeItem));
    ASSERT_TRUE(f.waitUntil(
        server, [&] { return ReadLines(f.messageLog).size() == 1; }, 10s));
    EXPECT_EQ(ReadLines(f.messageLog), std::vector<std::string>{f.box("ClientExitInfo")});
    // Answered Yes: the client ends within a second.
    EXPECT_EQ(client->wait(1s), 0) << Joined(ReadLines(f.progressLog));
    EXPECT_EQ(ReadLines(f.progressLog).back(), "main-form closed");
}

} // namespace
} // namespace jem::test

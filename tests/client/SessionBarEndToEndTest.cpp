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

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += "  " + l + "\n";
    return all;
}

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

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

// xdotool on the test's display: its output lines, or nothing when it failed or ran too long.
std::optional<std::vector<std::string>> xdotool(const std::string& display, std::vector<std::string> args) {
    static const std::string program = findProgram("xdotool");
    args.insert(args.begin(), program);
    ChildProcess tool(args, {{"DISPLAY", display}});
    tool.waitForLine("\n", 10s); // never matches: reads to the end of its output
    if (tool.wait(2s) != 0)
        return std::nullopt;
    return tool.lines();
}

// The colour at one point of the screen, "#RRGGBB", read from the X server.
std::string screenPixel(const std::string& display, int x, int y) {
    static const std::string import = findProgram("import");
    ChildProcess tool({import, "-display", display, "-window", "root", "-crop",
                       "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
    const std::string line = tool.waitForLine("0,0:", 10s); // "0,0: (88,88,88)  #585858  srgb(...)"
    tool.wait(2s);
    const auto hash = line.find(" #") == std::string::npos ? std::string::npos : line.find(" #") + 1;
    return hash == std::string::npos ? std::string{} : line.substr(hash, 7);
}

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows of an X window class, each with its place on the screen.
std::vector<Place> windowsOfClass(const std::string& display, const std::string& windowClass) {
    std::vector<Place> places;
    const auto ids = xdotool(display, {"search", "--onlyvisible", "--classname", windowClass});
    if (!ids)
        return places;
    for (const std::string& id : *ids) {
        const auto shell = xdotool(display, {"getwindowgeometry", "--shell", id});
        if (!shell)
            continue;
        Place p;
        for (const std::string& line : *shell) {
            std::istringstream in(line);
            std::string key, value;
            std::getline(in, key, '=');
            std::getline(in, value);
            if (key == "X")
                p.x = std::stoi(value);
            else if (key == "Y")
                p.y = std::stoi(value);
            else if (key == "WIDTH")
                p.width = std::stoi(value);
            else if (key == "HEIGHT")
                p.height = std::stoi(value);
        }
        places.push_back(p);
    }
    return places;
}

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

    std::filesystem::path writeLaunch(int port, int screenFull) const {
        TLaunchDescriptor d = TermsrvLaunch(port, scrambler);
        TSessionBlock& s = d.Session;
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
                                              const std::string& display, const std::string& answers = {}) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{binDir() + "/JemClient", launch.string()},
            ClientEnvironment(home.path(), {{"JEM_MESSAGE_ANSWERS", answers},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"DISPLAY", display},
                                            {"JEM_MESSAGE_LOG", messageLog.string()},
                                            {"JEM_PROGRESS_LOG", progressLog.string()},
                                            {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));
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
                          << joined(readLines(progressLog)) << server.transcript();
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
    EXPECT_EQ(ended, 0) << joined(readLines(progressLog));
    const std::vector<std::string> trace = readLines(progressLog);
    EXPECT_TRUE(contains(trace, "session-bar created")) << joined(trace);
    EXPECT_EQ(trace.back(), "main-form closed") << joined(trace);
    // Log off leaves the client to the shell's logged-off event (the session's region goes
    // empty) and the disconnection after it; Close ends the client without waiting for either.
    const auto created = std::find(trace.begin(), trace.end(), "session-bar created");
    EXPECT_EQ(std::find(created, trace.end(), "region empty") != trace.end(), !action.clientEndsAtOnce)
        << joined(trace);

    EXPECT_EQ(readLines(messageLog), std::vector<std::string>{box(action.textKey)});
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
        server, [&] { return readLines(messageLog).size() == 1; }, 10s));
    EXPECT_EQ(readLines(messageLog), std::vector<std::string>{box(action.textKey)});

    // The client goes on: its bar is still there and its menu opens again.
    const std::optional<Place> still = waitForBar(server, display.name());
    ASSERT_TRUE(still);
    EXPECT_EQ(client->wait(0ms), -1);
    const int closeItem = 4;
    ASSERT_TRUE(chooseFromMenu(server, display.name(), *still, closeItem));
    EXPECT_EQ(client->wait(5s), 0) << joined(readLines(progressLog));
    EXPECT_EQ(readLines(messageLog), (std::vector<std::string>{box(action.textKey), box("ClientExitInfo")}));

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
        server, [&] { return contains(readLines(f.progressLog), "reconnecting 1/4"); }, 20s))
        << joined(readLines(f.progressLog));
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
        server, [&] { return readLines(f.messageLog).size() == 1; }, 10s));
    EXPECT_EQ(readLines(f.messageLog), std::vector<std::string>{f.box("ClientExitInfo")});
    // Answered Yes: the client ends within a second.
    EXPECT_EQ(client->wait(1s), 0) << joined(readLines(f.progressLog));
    EXPECT_EQ(readLines(f.progressLog).back(), "main-form closed");
}

} // namespace
} // namespace jem::test

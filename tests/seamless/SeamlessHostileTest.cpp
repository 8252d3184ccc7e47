// A hostile seamless partner (termsrv's script) against the real JemClient under openbox, beside a
// local xterm the user works in: what the server can make the client hold is bounded, its focus
// does not take the keyboard from the local program, and its windows are marked as remote.
#include "SeamlessSession.h"

#include <fstream>
#include <thread>

namespace jem::test {
namespace {

// The client's resident memory in MiB, from /proc.
long residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

class SeamlessHostile : public SeamlessEndToEnd {
protected:
    // openbox and a local xterm that has the keyboard; then the client against `steps`, which
    // begin with a window the session's launch gives the keyboard, and go on once the client
    // asks to move a window (the test moves it after giving the xterm the keyboard again).
    void startBesideALocalProgram(const std::string& hostileSteps) {
        ASSERT_FALSE(findProgram("openbox").empty()) << "openbox is missing (scripts/setup installs it)";
        ASSERT_FALSE(findProgram("xterm").empty()) << "xterm is missing (scripts/setup installs it)";
        windowManager =
            std::make_unique<ChildProcess>(std::vector<std::string>{findProgram("openbox"), "--sm-disable"},
                                           std::map<std::string, std::string>{{"DISPLAY", screen.name()}});
        ASSERT_TRUE(screen.waitForWindowManager(20s)) << "openbox did not start";
        terminal = std::make_unique<ChildProcess>(
            std::vector<std::string>{findProgram("xterm"), "-title", "local terminal", "-geometry",
                                     "60x10+40+560"},
            std::map<std::string, std::string>{{"DISPLAY", screen.name()}});
        ASSERT_TRUE(waitForTerminal()) << "no xterm";

        start("hello; window 1 700 80 400 300 Launched; focus 1; expect 0x85 60000; " + hostileSteps +
              "; wait");
        // The user just launched the session: its window takes the keyboard.
        std::optional<XScreen::Window> launched;
        ASSERT_TRUE(waitUntil([&] {
            launched = windowTitled("Launched");
            return launched && screen.activeWindow() == launched->id;
        })) << "the launched window did not get the keyboard; active: "
            << screen.activeWindow() << "\n"
            << transcript();
        // The user goes back to the terminal, then drags the session's window aside (the script
        // goes on).
        ASSERT_TRUE(useTerminal());
        ASSERT_TRUE(screen.xdotool({"windowmove", launched->id, "720", "80"}));
        ASSERT_FALSE(server->waitForEvent("seamless_request", "\"type\":\"move\"", 20s).isEmpty())
            << transcript();
    }

    bool waitForTerminal() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto found = screen.windowsNamed("^local terminal$");
            if (found.size() == 1) {
                terminalId = found[0].id;
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    bool useTerminal() {
        screen.xdotool({"windowactivate", "--sync", terminalId});
        return waitUntil([&] { return screen.activeWindow() == terminalId; }, 10s);
    }

    // The terminal keeps the keyboard for `time`: the active window looked at every 100 ms.
    std::string terminalKeepsTheKeyboard(std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string active = screen.activeWindow();
            if (active != terminalId)
                return "window " + active + " (" + screen.title(active) + ") took the keyboard";
            server->waitForEvent("-", "", 100ms);
        }
        return {};
    }

    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<ChildProcess> terminal;
    std::string terminalId;
};

// A window of 32767x32767 pixels is shown no larger than the session's desktop: the client does
// not allocate gigabytes for it.
TEST_F(SeamlessHostile, AHugeWindowIsNoLargerThanTheDesktop) {
    start("hello; window 1 0 0 32767 32767 Huge; window 2 100 100 300 200 Small; wait");
    expectWindowAt("Small", QRect(100, 100, 300, 200));
    std::optional<XScreen::Window> huge;
    EXPECT_TRUE(waitUntil([&] { return (huge = windowTitled("Huge")).has_value(); })) << transcript();
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->width, kScreenWidth);
    EXPECT_LE(huge->height, kScreenHeight);
    server->waitForEvent("-", "", 3s); // time to paint it
    const long resident = residentMiB(client->pid());
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, 400) << "MiB resident";
}

// 100 new windows a second, each given the focus: the local terminal keeps the keyboard, and
// the client shows no more than its bound of windows.
TEST_F(SeamlessHostile, AFloodOfWindowsNeitherTakesTheKeyboardNorFillsTheDesktop) {
    startBesideALocalProgram("flood 100 400 100");
    EXPECT_EQ(terminalKeepsTheKeyboard(6s), "") << transcript();
    ASSERT_FALSE(server->waitForEvent("seamless_step", "\"verb\":\"flood\"", 30s).isEmpty()) << transcript();
    std::vector<XScreen::Window> flood;
    EXPECT_TRUE(waitUntil([&] {
        flood = screen.windowsNamed(remoteTitle("Flood [0-9]+"));
        return flood.size() == 63; // with "Launched", the bound of 64
    })) << flood.size()
        << " windows of the flood";
    EXPECT_EQ(terminalKeepsTheKeyboard(2s), "");
    flood = screen.windowsNamed(remoteTitle("Flood [0-9]+"));
    EXPECT_EQ(flood.size(), 63u);
}

// The server gives the focus to a window that looks like a local dialog: it asks for the user's
// attention instead, keys typed stay in the terminal, and the user's click gives it the keys.
TEST_F(SeamlessHostile, TheServersFocusAsksForAttentionInsteadOfTakingTheKeyboard) {
    startBesideALocalProgram(
        "window 2 300 200 400 200 Authentication_required; focus 2; sleep 1500; focus 2");
    std::optional<XScreen::Window> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = windowTitled("Authentication required")).has_value(); }))
        << transcript();
    EXPECT_EQ(terminalKeepsTheKeyboard(3s), "") << transcript();
    const std::vector<std::string> state = screen.netWmState(dialog->id);
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_DEMANDS_ATTENTION"), state.end());
    EXPECT_TRUE(screen.urgent(dialog->id));
    ASSERT_TRUE(screen.xdotool({"type", "secret"}));
    ASSERT_TRUE(screen.xdotool({"key", "x"}));
    EXPECT_TRUE(server->waitForEvent("key", "", 2s).isEmpty()) << "keys reached the session\n"
                                                               << transcript();

    // The user's click gives the window the keyboard, and its attention hint goes.
    ASSERT_TRUE(screen.xdotool({"mousemove", "500", "300", "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return screen.activeWindow() == dialog->id; })) << screen.activeWindow();
    EXPECT_TRUE(waitUntil([&] { return !screen.urgent(dialog->id); }));
    ASSERT_TRUE(screen.xdotool({"key", "a"}));
    EXPECT_FALSE(server->waitForEvent("key", "\"down\":true", 20s).isEmpty()) << transcript();
}

// Titles reach the window list cleaned of line breaks, escapes and direction overrides, behind
// the marker; also on a window that covers the whole desktop.
TEST_F(SeamlessHostile, TitlesAreCleanedAndMarked) {
    ASSERT_FALSE(findProgram("openbox").empty()) << "openbox is missing (scripts/setup installs it)";
    ChildProcess windowManager({findProgram("openbox"), "--sm-disable"}, {{"DISPLAY", screen.name()}});
    ASSERT_TRUE(screen.waitForWindowManager(20s)) << "openbox did not start";
    start("hello; window 1 0 0 1280 800 Terminal%0A%1B]0%3Broot%07; "
          "window 2 300 200 500 300 Authentication%0Arequired%1B[31m%E2%80%AEtxt.exe%E2%81%A6; wait");
    std::vector<XScreen::Window> marked;
    EXPECT_TRUE(waitUntil([&] {
        marked = screen.windowsNamed("^\\[remote\\] ");
        return marked.size() == 2;
    })) << transcript();
    std::vector<std::string> titles;
    for (const XScreen::Window& w : marked)
        titles.push_back(screen.title(w.id));
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"[remote] Authentication required [31mtxt.exe",
                                                "[remote] Terminal ]0;root"}));
    if (const char* keep = std::getenv("JEM_SEAMLESS_SHOT")) // a look at it: the marker in the frames
        screen.screenshot().save(keep);
}

} // namespace
} // namespace jem::test

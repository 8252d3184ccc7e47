// Seamless mode of the real JemClient (on Xvfb) against xrdp, with jem-seamless-x11 in the
// session beside the session program and real X programs there: two xterms and a dialog of the
// first. Each becomes a local window at its remote place, with the icon set on it in the
// session; what the session's windows do is followed; a local click reaches the session at the
// same place; a local close ends the program.
#include "XScreen.h"
#include "XrdpClientFixture.h"

#include <QRect>
#include <algorithm>
#include <sys/stat.h>
#include <sstream>

namespace jem::test {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// xterm keeps the title it was started with: the session's shell would set its own.
constexpr char kFixedTitle[] = "XTerm*allowTitleOps: false";

// The session's X program: xterm with its title fixed, from a folder the session's user reads.
std::string fixedTitleXterm() {
    static TempDir folder;
    static const std::string path = [] {
        ::chmod(folder.path().c_str(), 0755);
        const auto file = folder.write("xterm", std::string("#!/bin/sh\nexec xterm -xrm '") + kFixedTitle + "' \"$@\"\n");
        ::chmod(file.c_str(), 0755);
        return file.string();
    }();
    return path;
}

// The session's X program for typing: xterm running a shell that writes the line it reads to
// `typed` in a folder the session's user may write.
struct LineReader {
    TempDir folder;
    std::filesystem::path typed = folder / "typed";
    std::string program;
    LineReader() {
        ::chmod(folder.path().c_str(), 0777);
        const auto file = folder.write("xterm", std::string("#!/bin/sh\nexec xterm -xrm '") + kFixedTitle +
                                                    "' \"$@\" -e sh -c 'IFS= read -r line; printf \"%s\\n\" \"$line\" > " +
                                                    typed.string() + "'\n");
        ::chmod(file.c_str(), 0755);
        program = file.string();
    }
};

XrdpOptions seamlessOptions(std::string sessionProgram = fixedTitleXterm()) {
    XrdpOptions options;
    options.sessionProgram = std::move(sessionProgram);
    const char* bin = std::getenv("JEM_BIN_DIR");
    options.seamlessProgram = std::string(bin ? bin : ".") + "/jem-seamless-x11";
    return options;
}

std::string where(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

class SeamlessXrdp : public XrdpClientFixture {
protected:
    explicit SeamlessXrdp(XrdpOptions options = seamlessOptions())
        : XrdpClientFixture(std::move(options)), screen(kScreenWidth, kScreenHeight) {}

    void SetUp() override {
        XrdpClientFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(screen.name().empty()) << "Xvfb did not report a display";
    }

    // The outer place of the session's window titled `title` (its border included), or nothing:
    // xwininfo's upper-left corner is the outer one.
    std::optional<QRect> remotePlace(const std::string& title) const {
        const SessionRun run = server.runInSession({"xwininfo", "-name", title});
        if (run.exitCode != 0)
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            auto value = [&](const char* key, int& out) {
                if (const auto at = line.find(key); at != std::string::npos)
                    out = std::stoi(line.substr(at + strlen(key)));
            };
            value("Absolute upper-left X:", x);
            value("Absolute upper-left Y:", y);
            value("Width:", width);
            value("Height:", height);
            value("Border width:", border);
        }
        return QRect(x, y, width + 2 * border, height + 2 * border);
    }

    std::optional<QRect> localPlace(const std::string& title) const {
        const auto found = screen.windowsNamed("^\\[remote\\] " + title + "$");
        if (found.size() != 1)
            return std::nullopt;
        return QRect(found[0].x, found[0].y, found[0].width, found[0].height);
    }

    // Waits until the local window of `title` stands where the session's window stands.
    void expectFollowed(const std::string& title, const char* stage) {
        std::optional<QRect> local, remote;
        EXPECT_TRUE(waitUntil([&] {
            remote = remotePlace(title);
            local = localPlace(title);
            return remote && local && *remote == *local;
        })) << stage << ": " << title << " local " << (local ? where(*local) : "missing") << ", remote "
            << (remote ? where(*remote) : "missing") << "\nthe session's windows:\n"
            << server.runInSession({"xwininfo", "-root", "-children"}).output << transcript();
    }

    std::string partnerLog() const {
        return "jem-seamless-x11:\n" + Joined(ReadLines(server.folder() / "log" / "seamless.log"));
    }

    std::string remoteId(const std::string& title) const {
        const SessionRun run = server.runInSession({"xdotool", "search", "--name", "^" + title + "$"});
        return run.exitCode == 0 ? run.output.substr(0, run.output.find('\n')) : std::string();
    }

    // The session's focused window (xdotool's decimal id), and its root window.
    std::string focusInSession() const {
        const std::string out = server.runInSession({"xdotool", "getwindowfocus"}).output;
        return out.substr(0, out.find('\n'));
    }
    std::string rootInSession() const {
        const std::string out = server.runInSession({"xwininfo", "-root"}).output;
        const auto at = out.find("Window id: ");
        return at == std::string::npos ? std::string() : std::to_string(std::stoul(out.substr(at + 11), nullptr, 16));
    }

    XScreen screen;
};

TEST_F(SeamlessXrdp, RealXProgramsBecomeLocalWindowsAndFollowEachOther) {
    auto client = startClient(writeLaunch(launch(3, "APP_ONE")), {},
                              {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", screen.name()}});
    ASSERT_FALSE(server.waitForSession("seamless_started", "\"ok\":true").empty()) << transcript();
    expectFollowed("APP_ONE", "the session's first xterm");

    // An icon set on the session's window in two sizes (1x1 green; 2x2 red, green, blue,
    // half-transparent white) becomes the local window's icon, both sizes.
    const std::string pixels = "4294901760, 4278255360, 4278190335, 2164260863";
    std::string remoteIcon = "1, 1, 4278255360, 2, 2, " + pixels;
    remoteIcon.erase(std::remove(remoteIcon.begin(), remoteIcon.end(), ' '), remoteIcon.end());
    ASSERT_EQ(server.runInSession({"xprop", "-id", remoteId("APP_ONE"), "-f", "_NET_WM_ICON", "32c", "-set",
                                   "_NET_WM_ICON", remoteIcon})
                  .exitCode,
              0);
    std::string localIcon;
    EXPECT_TRUE(waitUntil([&] {
        const auto found = screen.windowsNamed("^\\[remote\\] APP_ONE$");
        if (found.size() != 1)
            return false;
        const auto prop = screen.run({findProgram("xprop"), "-id", found[0].id, "-f", "_NET_WM_ICON", "32c",
                                      " = $0+\n", "_NET_WM_ICON"});
        localIcon = prop && !prop->empty() ? prop->front() : std::string();
        return localIcon.find("2, 2, " + pixels) != std::string::npos &&
               localIcon.find("1, 1, 4278255360") != std::string::npos;
    })) << "the local icon: " << localIcon.substr(0, 200) << "\n" << partnerLog();

    // A second xterm, and a dialog of the first (an xterm marked as its transient).
    server.runInSession({"setsid", "-f", "xterm", "-xrm", kFixedTitle, "-title", "APP_TWO", "-geometry", "60x10+500+400"});
    server.runInSession({"setsid", "-f", "xterm", "-xrm", kFixedTitle, "-title", "DIALOG", "-geometry", "30x5+120+300"});
    expectFollowed("APP_TWO", "the second xterm");
    expectFollowed("DIALOG", "the dialog");
    const std::string owner = remoteId("APP_ONE");
    ASSERT_FALSE(owner.empty());
    const std::string dialog = remoteId("DIALOG");
    server.runInSession({"xprop", "-id", dialog, "-f", "WM_TRANSIENT_FOR", "32x", "-set", "WM_TRANSIENT_FOR", owner});
    EXPECT_TRUE(waitUntil([&] {
        const auto found = screen.windowsNamed("^\\[remote\\] DIALOG$");
        if (found.size() != 1)
            return false;
        const auto prop = screen.run({findProgram("xprop"), "-id", found[0].id, "WM_TRANSIENT_FOR"});
        return prop && !prop->empty() && prop->front().find("window id") != std::string::npos;
    })) << "the dialog is not a transient locally\n" << partnerLog();

    // The session moves and resizes the second xterm, then closes the dialog.
    const std::string two = remoteId("APP_TWO");
    server.runInSession({"xdotool", "windowmove", two, "300", "100", "windowsize", two, "400", "200"});
    expectFollowed("APP_TWO", "moved and resized in the session");
    server.runInSession({"xdotool", "windowkill", dialog});
    EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed("^\\[remote\\] DIALOG$").empty(); }))
        << "the dialog stayed";

    // A click into the local first xterm reaches the session there.
    const auto one = localPlace("APP_ONE");
    ASSERT_TRUE(one);
    screen.xdotool({"mousemove", std::to_string(one->center().x()), std::to_string(one->center().y()), "click", "1"});
    // The session's pointer is at the same place.
    std::string at;
    EXPECT_TRUE(waitUntil([&] {
        at = server.runInSession({"xdotool", "getmouselocation"}).output;
        return at.find("x:" + std::to_string(one->center().x()) + " y:" + std::to_string(one->center().y())) !=
               std::string::npos;
    })) << "the session's pointer: " << at;

    // Closing the local window ends the remote program: one started in the session, and the one
    // the session program started.
    for (const std::string title : {"APP_TWO", "APP_ONE"}) {
        const auto local = screen.windowsNamed("^\\[remote\\] " + title + "$");
        ASSERT_EQ(local.size(), 1u) << title;
        ASSERT_TRUE(screen.askToClose(local[0].id));
        EXPECT_TRUE(waitUntil([&] { return remoteId(title).empty(); }))
            << title << ": the remote xterm stayed\n" << partnerLog();
        EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed("^\\[remote\\] " + title + "$").empty(); }))
            << title << ": the local window stayed";
    }

    ::kill(client->pid(), SIGTERM);
    client->wait(20s);
}

class SeamlessXrdpTyping : public SeamlessXrdp {
protected:
    SeamlessXrdpTyping() : SeamlessXrdp(seamlessOptions(reader().program)) {}
    static LineReader& reader() {
        static LineReader one;
        return one;
    }
};

TEST_F(SeamlessXrdpTyping, KeysTypedIntoTheLocalWindowReachTheRemoteProgram) {
    std::filesystem::remove(reader().typed);
    auto client = startClient(writeLaunch(launch(3, "APP_ONE")), {},
                              {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", screen.name()}});
    ASSERT_FALSE(server.waitForSession("seamless_started", "\"ok\":true").empty()) << transcript();
    expectFollowed("APP_ONE", "the session's xterm");
    const auto one = localPlace("APP_ONE");
    ASSERT_TRUE(one);

    // In the session the pointer stands off the xterm and the root window has the keys (the
    // focused program went, say); locally the xterm's window has them.
    const std::string root = rootInSession();
    ASSERT_FALSE(root.empty());
    server.runInSession({"xdotool", "mousemove", std::to_string(kScreenWidth - 1), std::to_string(kScreenHeight - 1)});
    server.runInSession({"xdotool", "windowfocus", root});
    ASSERT_TRUE(waitUntil([&] { return focusInSession() == root; })) << focusInSession() << " " << root;
    const auto local = screen.windowsNamed("^\\[remote\\] APP_ONE$");
    ASSERT_EQ(local.size(), 1u);
    screen.xdotool({"mousemove", std::to_string(kScreenWidth - 1), std::to_string(kScreenHeight - 1)});
    screen.xdotool({"windowfocus", "--sync", local[0].id});

    // A line with shifted and unshifted characters.
    const std::string line = "Typed Here: a-b_C/9!";
    screen.xdotool({"type", "--delay", "30", line});
    screen.xdotool({"key", "Return"});
    std::vector<std::string> got;
    EXPECT_TRUE(waitUntil([&] {
        got = ReadLines(reader().typed);
        return !got.empty();
    })) << "the remote shell read nothing\n" << partnerLog() << transcript();
    EXPECT_EQ(got, std::vector<std::string>{line});

    ::kill(client->pid(), SIGTERM);
    client->wait(20s);
}

} // namespace
} // namespace jem::test

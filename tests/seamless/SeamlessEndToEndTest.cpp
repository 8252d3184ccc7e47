// Seamless mode of the real JemClient against termsrv playing the seamless partner, on a real X
// server (Xvfb, black root, no window manager unless a test starts one). The screen is compared
// with the session picture termsrv sent: each remote window's pixels stand at the remote place,
// and everything outside the windows and the session bar stays black, so the remote desktop
// shows nowhere.
#include "ClientEnvironment.h"
#include "IniFile.h"
#include "LaunchFile.h"
#include "RdpTestSupport.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegion>

#include <fstream>
#include <map>
#include <sstream>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

std::string where(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

// The grid termsrv's "many" step lays out.
std::vector<QRect> gridWindows(int count) {
    std::vector<QRect> rects;
    for (int i = 0; i < count; ++i)
        rects.emplace_back(10 + (i % 25) * 40, 10 + (i / 25) * 30, 36, 26);
    return rects;
}

class SeamlessEndToEnd : public ::testing::Test {
protected:
    SeamlessEndToEnd() : screen(kScreenWidth, kScreenHeight) {
        testApp();
        scrambler = ReadScramblerSettings(IniFile::load(binDir() + "/Resource.ini"));
        MakeClientProfile(home.path());
    }

    void SetUp() override {
        if (findProgram("Xvfb").empty())
            GTEST_SKIP() << "Xvfb is not installed: seamless windows need a real X server";
        ASSERT_FALSE(findProgram("xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
        ASSERT_FALSE(findProgram("import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
        ASSERT_FALSE(screen.name().empty()) << "Xvfb did not report a display";
    }

    // termsrv with the partner playing `steps`; without steps there is no partner.
    void start(const std::string& steps, const std::map<std::string, std::string>& environment = {}) {
        std::vector<std::string> args{"--scenario", "good", "--picture", picturePath.string()};
        if (!steps.empty())
            args.insert(args.end(), {"--seamless", steps});
        server = std::make_unique<Termsrv>(args, home / "cert");
        TLaunchDescriptor d = TermsrvLaunch(server->port(), scrambler);
        d.Session.Screen_FULL = 3;
        IniFile ini;
        WriteLaunchFile(ini, d);
        const std::filesystem::path launch = home / "launch.jem";
        ASSERT_TRUE(ini.save(launch));
        std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "xcb"},
                                               {"DISPLAY", screen.name()},
                                               {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
                                               {"JEM_PROGRESS_LOG", progressLog.string()},
                                               {"JEM_ACCEPT_FINGERPRINT", server->fingerprint().toStdString()}};
        env.insert(environment.begin(), environment.end());
        client = std::make_unique<ChildProcess>(std::vector<std::string>{binDir() + "/JemClient", launch.string()},
                                                ClientEnvironment(home.path(), env));
    }

    // Waits, reading the server meanwhile, until `done` holds or the time runs out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            server->waitForEvent("-", "", 100ms);
        }
        return done();
    }

    QRect sessionBar() const {
        const auto bars = screen.windowsOfClass("TfrmQELDropWindow");
        return bars.size() == 1 ? QRect(bars[0].x, bars[0].y, bars[0].width, bars[0].height) : QRect();
    }

    // Empty when the screen shows exactly the session picture's pixels inside `windows` and
    // black everywhere else (the session bar aside; with `framed`, whatever a window manager
    // draws around them); otherwise what differs first.
    std::string compareScreen(const std::vector<QRect>& windows, bool framed = false) {
        const QRect bar = sessionBar();
        if (bar.isEmpty())
            return "no session bar";
        QImage picture(QString::fromStdString(picturePath.string()), "PNG");
        const QImage shot = screen.screenshot();
        if (picture.isNull() || shot.isNull())
            return "no picture or no screenshot";
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QRegion remote;
        for (const QRect& r : windows)
            remote += r;
        for (int y = 0; y < shot.height(); ++y) {
            const auto* seen = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            // At a fractional scale the session may be a pixel narrower than the screen.
            const auto* sent = y < picture.height() ? reinterpret_cast<const QRgb*>(picture.constScanLine(y)) : nullptr;
            for (int x = 0; x < shot.width(); ++x) {
                if (bar.contains(x, y))
                    continue;
                const bool inside = remote.contains(QPoint(x, y));
                if (framed && !inside)
                    continue;
                const QRgb wanted = inside && sent && x < picture.width() ? sent[x] : qRgb(0, 0, 0);
                if ((seen[x] & 0xFFFFFF) != (wanted & 0xFFFFFF)) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << (inside ? " in a window" : " outside the windows")
                      << ": screen " << std::hex << (seen[x] & 0xFFFFFF) << ", wanted " << (wanted & 0xFFFFFF);
                    return s.str();
                }
            }
        }
        return {};
    }

    void expectScreen(const std::vector<QRect>& windows, const char* stage, bool framed = false) {
        std::string difference;
        EXPECT_TRUE(waitUntil([&] { return (difference = compareScreen(windows, framed)).empty(); }))
            << stage << ": " << difference << "\ntrace:\n"
            << transcript();
    }

    // The one visible window with this exact title, or nothing.
    std::optional<XScreen::Window> windowTitled(const std::string& title) const {
        const auto found = screen.windowsNamed("^" + title + "$");
        if (found.size() != 1)
            return std::nullopt;
        return found[0];
    }

    void expectWindowAt(const std::string& title, const QRect& rect) {
        std::optional<XScreen::Window> w;
        EXPECT_TRUE(waitUntil([&] {
            w = windowTitled(title);
            return w && QRect(w->x, w->y, w->width, w->height) == rect;
        })) << title
            << " is " << (w ? where(QRect(w->x, w->y, w->width, w->height)) : std::string("missing"))
            << ", wanted " << where(rect);
    }

    std::string transcript() const {
        std::string all;
        for (const std::string& line : ReadLines(progressLog))
            all += "  " + line + "\n";
        return all + server->transcript();
    }

    XScreen screen;
    TempDir home;
    std::filesystem::path picturePath = home / "picture.png";
    std::filesystem::path progressLog = home / "progress.log";
    ScramblerSettings scrambler{};
    std::unique_ptr<Termsrv> server;
    std::unique_ptr<ChildProcess> client;
};

TEST_F(SeamlessEndToEnd, EachWindowIsALocalWindowAtItsRemotePlaceAndTakesInput) {
    start("hello; window 1 100 80 420 300 Editor; window 2 620 240 300 180 Save_as 1 1; icon 1; wait");
    const QRect editor(100, 80, 420, 300), dialog(620, 240, 300, 180);
    expectWindowAt("Editor", editor);
    expectWindowAt("Save as", dialog);
    expectScreen({editor, dialog}, "two windows");

    // A click on the black desktop stays local; one into the editor reaches the session at
    // the same place.
    ASSERT_TRUE(screen.xdotool({"mousemove", "60", "700", "click", "1"}));
    ASSERT_TRUE(screen.xdotool({"mousemove", "150", "180", "click", "1"}));
    const QJsonObject click = server->waitForEvent("pointer_button", "\"down\":true", 20s);
    ASSERT_FALSE(click.isEmpty()) << transcript();
    EXPECT_EQ(click.value("x").toInt(), 150);
    EXPECT_EQ(click.value("y").toInt(), 180);
    // Keys typed after the click go to the session: "a" is scan code 0x1E.
    ASSERT_TRUE(screen.xdotool({"key", "a"}));
    const QJsonObject key = server->waitForEvent("key", "\"down\":true", 20s);
    ASSERT_FALSE(key.isEmpty()) << transcript();
    EXPECT_EQ(key.value("code").toInt(), 0x1E);
}

// At a display scale other than 1 the session is in device pixels: each window stands at its
// remote place in the screen's pixels, odd ones included, shows the remote pixels 1:1, and
// clicks and moves go back in the same pixels, also where Qt's whole logical pixels cannot say
// them.
class SeamlessAtScale : public SeamlessEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(SeamlessAtScale, WindowsStandAndAnswerInDevicePixels) {
    start("hello; window 1 101 81 421 301 Editor; window 2 620 240 300 180 Other; wait",
          {{"QT_SCALE_FACTOR", GetParam()}});
    const QRect editor(101, 81, 421, 301), other(620, 240, 300, 180);
    expectWindowAt("Editor", editor);
    expectWindowAt("Other", other);
    expectScreen({editor, other}, "two windows");

    // The screen's pixel (152, 182), 51 and 101 pixels into the editor, is the session's.
    QJsonObject click;
    for (int attempt = 0; attempt < 20 && click.isEmpty(); ++attempt) {
        ASSERT_TRUE(screen.xdotool({"mousemove", "152", "182", "click", "1"}));
        click = server->waitForEvent("pointer_button", "\"down\":true", 1s);
    }
    ASSERT_FALSE(click.isEmpty()) << transcript();
    EXPECT_EQ(click.value("x").toInt(), 152);
    EXPECT_EQ(click.value("y").toInt(), 182);

    // A move by the window manager goes back in the session's pixels.
    const auto moved = windowTitled("Other");
    ASSERT_TRUE(moved);
    ASSERT_TRUE(screen.xdotool({"windowmove", moved->id, "651", "401"}));
    const QJsonObject request = server->waitForEvent("seamless_request", "\"type\":\"move\"", 20s);
    ASSERT_FALSE(request.isEmpty()) << transcript();
    EXPECT_EQ(request.value("x").toInt(), 651);
    EXPECT_EQ(request.value("y").toInt(), 401);
    EXPECT_EQ(request.value("width").toInt(), 300);
    EXPECT_EQ(request.value("height").toInt(), 180);
    expectScreen({editor, QRect(651, 401, 300, 180)}, "moved locally");
}

INSTANTIATE_TEST_SUITE_P(Scales, SeamlessAtScale, ::testing::Values("2", "1.5"),
                         [](const auto& info) { return std::string(info.param[1] ? "OneAndAHalf" : "Two"); });

TEST_F(SeamlessEndToEnd, FollowsWhatTheServerDoes) {
    start("hello; window 1 100 100 300 200 First; window 2 500 100 300 200 Second; "
          "window 3 100 400 300 200 Third; move 2 600 300 320 220; gone 1; focus 3; burst 3 60; wait");
    const QRect second(600, 300, 320, 220), third(101, 400, 300, 200);
    expectWindowAt("Second", second);
    expectWindowAt("Third", third);
    EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed("^First$").empty(); })) << "First stayed";
    expectScreen({second, third}, "after the moves");
}

TEST_F(SeamlessEndToEnd, LocalMoveAndCloseGoBackToTheServer) {
    start("hello; window 1 100 100 400 300 Editor; window 2 600 100 300 200 Other; wait");
    expectWindowAt("Other", QRect(600, 100, 300, 200));
    const auto other = windowTitled("Other");
    ASSERT_TRUE(other);
    // What a window manager does when the user drags the window.
    ASSERT_TRUE(screen.xdotool({"windowmove", other->id, "650", "400"}));
    const QJsonObject moved = server->waitForEvent("seamless_request", "\"type\":\"move\"", 20s);
    ASSERT_FALSE(moved.isEmpty()) << transcript();
    EXPECT_EQ(moved.value("x").toInt(), 650);
    EXPECT_EQ(moved.value("y").toInt(), 400);
    expectScreen({QRect(100, 100, 400, 300), QRect(650, 400, 300, 200)}, "moved locally");

    const auto editor = windowTitled("Editor");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(screen.askToClose(editor->id));
    EXPECT_FALSE(server->waitForEvent("seamless_request", "\"type\":\"close\"", 20s).isEmpty()) << transcript();
    EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed("^Editor$").empty(); })) << "the editor stayed";
    expectScreen({QRect(650, 400, 300, 200)}, "closed locally");
}

// Under a window manager that frames the windows (openbox): each window stands at its remote
// place inside its frame; a local move goes back to the server as the window's own new place
// (not the frame's), and a remote move is followed without the client asking to move that window.
TEST_F(SeamlessEndToEnd, UnderAWindowManagerWindowsStandAtTheirPlacesAndFollowRemoteMoves) {
    ASSERT_FALSE(findProgram("openbox").empty()) << "openbox is missing (scripts/setup installs it)";
    ChildProcess windowManager({findProgram("openbox"), "--sm-disable"}, {{"DISPLAY", screen.name()}});
    ASSERT_TRUE(screen.waitForWindowManager(20s)) << "openbox did not start";
    // The partner moves "Other" once the client asked to move a window (0x85).
    start("hello; window 1 600 100 400 300 Editor; window 2 100 300 300 200 Other; expect 0x85 30000; "
          "move 2 700 450 300 200; wait");
    expectWindowAt("Editor", QRect(600, 100, 400, 300));
    expectWindowAt("Other", QRect(100, 300, 300, 200));
    expectScreen({QRect(600, 100, 400, 300), QRect(100, 300, 300, 200)}, "framed windows", true);

    // Moved as by the user's drag: the window manager moves the frame and tells the window
    // where it now stands (a request of another program to move it takes the same road).
    const auto editor = windowTitled("Editor");
    ASSERT_TRUE(editor);
    const auto moveEditor = [&](int x) {
        return screen.xdotool({"windowmove", editor->id, std::to_string(x), "100"}).has_value();
    };
    ASSERT_TRUE(moveEditor(610));
    const QJsonObject moved = server->waitForEvent("seamless_request", "\"type\":\"move\"", 20s);
    ASSERT_FALSE(moved.isEmpty()) << transcript();
    EXPECT_EQ(moved.value("id").toInt(), 1);
    EXPECT_EQ(moved.value("x").toInt(), 610);
    EXPECT_EQ(moved.value("y").toInt(), 100);
    expectWindowAt("Editor", QRect(610, 100, 400, 300));
    expectWindowAt("Other", QRect(700, 450, 300, 200));

    // A second move, after the remote move was followed: the client reads the windows' places
    // in the order they changed, so a request to move "Other" would come before this one.
    ASSERT_TRUE(moveEditor(620));
    EXPECT_FALSE(server->waitForEvent("seamless_request", "\"x\":620,", 20s).isEmpty()) << transcript();
    std::istringstream events(server->transcript());
    for (std::string line; std::getline(events, line);) {
        const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_FALSE(e.value("event") == "seamless_request" && e.value("type") == "move" &&
                     e.value("id").toInt() == 2)
            << "the client moved the window the server moved: " << line;
    }
    expectWindowAt("Other", QRect(700, 450, 300, 200));
    expectScreen({QRect(620, 100, 400, 300), QRect(700, 450, 300, 200)}, "after the moves", true);
}

// Bad frames, another version, an unknown type and a short record change nothing; 500 windows
// and a burst of moves all arrive; the last window proves the client kept up.
TEST_F(SeamlessEndToEnd, EdgeCasesOfTheProtocol) {
    start("hello; raw P+4D!!!not-base64; record 3FEE03020200; record 3FEE03017F00; record 3FEE030102010000; "
          "raw Wi4H; many 1 500; burst 1 100; window 900 300 400 400 200 Last; wait");
    expectWindowAt("Last", QRect(300, 400, 400, 200));
    std::vector<XScreen::Window> grid;
    EXPECT_TRUE(waitUntil([&] {
        grid = screen.windowsNamed("^Window [0-9]+$");
        return grid.size() == 500;
    })) << grid.size() << " grid windows";
    std::vector<QRect> windows = gridWindows(500);
    windows[0].translate(1, 0); // where the burst left the first
    windows.emplace_back(300, 400, 400, 200);
    expectScreen(windows, "500 windows");
    EXPECT_TRUE(client->wait(0ms) == -1) << "the client ended";
}

TEST_F(SeamlessEndToEnd, WithoutPartnerTheSessionIsShownAsInFullScreen) {
    start("");
    EXPECT_TRUE(waitUntil([&] {
        const auto trace = ReadLines(progressLog);
        return std::find(trace.begin(), trace.end(), "seamless partner missing") != trace.end();
    })) << transcript();
    expectScreen({QRect(0, 0, kScreenWidth, kScreenHeight)}, "the whole session");
    const auto trace = ReadLines(progressLog);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "seamless partner missing"), 1) << transcript();
}

} // namespace
} // namespace jem::test

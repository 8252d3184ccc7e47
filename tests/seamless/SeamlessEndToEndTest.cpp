// Seamless mode of the real JemClient against termsrv playing the seamless partner, on a real X
// server (Xvfb, black root, no window manager unless a test starts one). The screen is compared
// with the session picture termsrv sent: each remote window's pixels stand at the remote place,
// and everything outside the windows and the session bar stays black, so the remote desktop
// shows nowhere.
#include "SeamlessSession.h"

namespace jem::test {
namespace {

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
    EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed(remoteTitle("First")).empty(); }))
        << "First stayed";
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
    EXPECT_TRUE(waitUntil([&] { return screen.windowsNamed(remoteTitle("Editor")).empty(); }))
        << "the editor stayed";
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

// Bad frames, another version, an unknown type and a short record change nothing; as many
// windows as the client keeps (more than it makes at once) and a burst of moves all arrive; the
// last window proves the client kept up.
TEST_F(SeamlessEndToEnd, EdgeCasesOfTheProtocol) {
    start("hello; raw P+4D!!!not-base64; record 3FEE03020200; record 3FEE03017F00; record 3FEE030102010000; "
          "raw Wi4H; many 1 63; burst 1 100; window 900 300 400 400 200 Last; wait");
    expectWindowAt("Last", QRect(300, 400, 400, 200));
    std::vector<XScreen::Window> grid;
    EXPECT_TRUE(waitUntil([&] {
        grid = screen.windowsNamed(remoteTitle("Window [0-9]+"));
        return grid.size() == 63;
    })) << grid.size() << " grid windows";
    std::vector<QRect> windows = gridWindows(63);
    windows[0].translate(1, 0); // where the burst left the first
    windows.emplace_back(300, 400, 400, 200);
    expectScreen(windows, "64 windows");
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

// Seamless windows on weston's desktop shell through Xwayland (the client's own choice there):
// termsrv's scripted windows stand at their remote places, and a remote move is followed,
// checked on the compositor's own screenshot against the session picture termsrv sent.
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

constexpr int kPanelHeight = kWestonPanelHeight; // the panel stands above every window

class WaylandSeamless : public WaylandClientTest<::testing::Test> {
protected:
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return WaylandClientTest::waitUntil(*server, done, timeout);
    }

    // Empty when every window's rectangle on the screenshot shows the session picture's pixels
    // there (below the panel, beside the session bar); otherwise the first difference.
    std::string compare(const QImage& shot, const std::vector<QRect>& windows) const {
        QImage picture(QString::fromStdString(picturePath.string()), "PNG");
        if (picture.isNull() || shot.isNull())
            return "no picture or no screenshot";
        picture = picture.convertToFormat(QImage::Format_RGB32);
        const QRect bar = WholeSessionBar(shot);
        for (const QRect& r : windows)
            for (int y = std::max(r.top(), kPanelHeight); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (bar.contains(x, y))
                        continue;
                    const QRgb seen = shot.pixel(x, y) & 0xFFFFFF, wanted = picture.pixel(x, y) & 0xFFFFFF;
                    if (seen != wanted) {
                        std::ostringstream s;
                        s << "pixel " << x << "," << y << " of the window at " << where(r) << ": screen "
                          << std::hex << seen << ", wanted " << wanted;
                        return s.str();
                    }
                }
        return {};
    }

    std::filesystem::path picturePath = home / "picture.png";
    std::unique_ptr<Termsrv> server;
};

TEST_F(WaylandSeamless, WindowsStandAtTheirRemotePlacesAndFollowRemoteMoves) {
    if (!westonInstalled())
        GTEST_SKIP() << "weston or Xwayland is not installed (scripts/setup installs them)";
    WestonDesktop desktop(home / "run", true);
    if (!desktop.running() || desktop.xDisplay().empty())
        GTEST_SKIP() << "weston did not start on this machine:\n" << desktop.log();

    // "Editor" reaches under the panel; "Other" moves once the client had time to show it.
    const QRect editor(600, 10, 400, 300), other(100, 300, 300, 200), moved(700, 450, 300, 200);
    server = std::make_unique<Termsrv>(
        std::vector<std::string>{"--scenario", "good", "--picture", picturePath.string(), "--seamless",
                                 "hello; window 1 600 10 400 300 Editor; window 2 100 300 300 200 Other; "
                                 "sleep 4000; move 2 700 450 300 200; wait"},
        home / "cert");
    const std::filesystem::path launch = writeLaunch(server->port(), 3);
    ChildProcess client(
        {binDir() + "/JemClient", launch.string()},
        ClientEnvironment(home.path(), {{"QT_QPA_PLATFORM", ""},
                                        {"WAYLAND_DISPLAY", desktop.waylandDisplay()},
                                        {"DISPLAY", desktop.xDisplay()},
                                        {"JEM_PROGRESS_LOG", (home / "progress.log").string()},
                                        {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
                                        {"JEM_ACCEPT_FINGERPRINT", server->fingerprint().toStdString()}}));

    QImage shot;
    std::string difference;
    const auto shows = [&](const std::vector<QRect>& windows) {
        return [&, windows] {
            shot = desktop.screenshot(home / "shots");
            difference = compare(shot, windows);
            return difference.empty();
        };
    };
    EXPECT_TRUE(waitUntil(shows({editor, other}), 30s)) << "placed: " << difference << "\n"
                                                        << server->transcript();
    if (!shot.isNull() && std::getenv("JEM_WAYLAND_SHOT"))
        shot.save(QString::fromLocal8Bit(std::getenv("JEM_WAYLAND_SHOT")) + "-seamless-placed.png");
    EXPECT_FALSE(server->waitForEvent("seamless_step", "\"verb\":\"move\"", 20s).isEmpty())
        << server->transcript();
    // ...and nothing is left at the old place: it shows no pixel of the session there.
    const auto movedAway = [&] {
        if (!shows({editor, moved})())
            return false;
        QImage picture(QString::fromStdString(picturePath.string()), "PNG");
        for (int y = other.top(); y <= other.bottom(); ++y)
            for (int x = other.left(); x <= other.right(); ++x)
                if (!moved.contains(x, y) &&
                    (shot.pixel(x, y) & 0xFFFFFF) == (picture.pixel(x, y) & 0xFFFFFF)) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << " of the old place still shows the session";
                    difference = s.str();
                    return false;
                }
        return true;
    };
    EXPECT_TRUE(waitUntil(movedAway, 15s)) << "moved: " << difference << "\n" << server->transcript();
    if (!shot.isNull() && std::getenv("JEM_WAYLAND_SHOT"))
        shot.save(QString::fromLocal8Bit(std::getenv("JEM_WAYLAND_SHOT")) + "-seamless-moved.png");
    // The client took the remote move as it came: it never asked the server to move a window back.
    EXPECT_EQ(server->transcript().find("\"type\":\"move\""), std::string::npos) << server->transcript();
    EXPECT_EQ(client.wait(0ms), -1) << "the client ended";
}

} // namespace
} // namespace jem::test

// The real JemClient against termsrv on a high-density screen (Xvfb at 2560x1600, Qt scaling
// by 2 and 1.5): the session is asked for in device pixels with the screen's scale, painted one
// remote pixel to one screen pixel, and clicks and wheel turns reach the remote pixel under the
// pointer, odd device pixels too (which whole logical pixels cannot name).
#include "ClientE2EFixture.h"
#include "VirtualDisplay.h"

#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>

namespace jem::test {
namespace {

// A tool run on the test's display to its end; false when it failed.
bool runOnDisplay(const std::string& display, const std::vector<std::string>& argv) {
    ChildProcess tool(argv, {{"DISPLAY", display}});
    tool.waitForLine("\n", 10s); // never matches: reads to the end of its output
    return tool.wait(5s) == 0;
}

// The places of the visible windows of an X window class, in the X server's (device) pixels.
std::vector<QRect> windowsOfClass(const std::string& display, const std::string& windowClass) {
    std::vector<QRect> places;
    ChildProcess search({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", windowClass},
                        {{"DISPLAY", display}});
    search.waitForLine("\n", 10s); // never matches: reads to the end of its output
    search.wait(5s);
    for (const std::string& id : search.lines()) {
        ChildProcess geometry({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id},
                              {{"DISPLAY", display}});
        geometry.waitForLine("\n", 10s);
        geometry.wait(5s);
        std::map<std::string, int> values;
        for (const std::string& line : geometry.lines())
            if (const auto eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        places.emplace_back(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    return places;
}

// The smallest rectangle holding the pixels of two pictures of one size that differ by more
// than `tolerance` in a channel (a null one when none does); nothing when the sizes differ.
// Pixels inside `skip` do not count.
std::optional<QRect> differingArea(const QImage& a, const QImage& b, int tolerance,
                                   const std::vector<QRect>& skip) {
    if (a.size() != b.size())
        return std::nullopt;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    QRect area;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::none_of(skip.begin(), skip.end(),
                             [&](const QRect& r) { return r.contains(col, row); }) &&
                (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                 std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                 std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance))
                area |= QRect(col, row, 1, 1);
    }
    return area;
}

// Clicks and turns the wheel at device pixel (x, y) of the session, shown with its origin at
// `origin` on the screen (X11 speaks device pixels): termsrv must see that very pixel.
void expectPointerLandsOnItsPixel(const std::string& display, Termsrv& server, QPoint origin, int x, int y) {
    const std::string at = "\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
    ASSERT_TRUE(runOnDisplay(display, {"/usr/bin/xdotool", "mousemove", std::to_string(origin.x() + x),
                                       std::to_string(origin.y() + y), "click", "1", "click", "4"}));
    EXPECT_EQ(server.waitForEventCount("pointer_button", at, 2, 10s), 2u)
        << "press and release at " << x << "," << y << "\n"
        << server.transcript();
    EXPECT_FALSE(server.waitForEvent("pointer_wheel", at, 10s).isEmpty())
        << "wheel at " << x << "," << y << "\n"
        << server.transcript();
}

// Clicks until the session answers (the client shows it a moment after the logon) and checks
// that the click landed at its pixel.
void expectFirstClickLandsOnItsPixel(const std::string& display, Termsrv& server, QPoint origin, int x,
                                     int y) {
    QJsonObject click;
    for (int attempt = 0; attempt < 20 && click.isEmpty(); ++attempt) {
        ASSERT_TRUE(runOnDisplay(display, {"/usr/bin/xdotool", "mousemove", std::to_string(origin.x() + x),
                                           std::to_string(origin.y() + y), "click", "1"}));
        click = server.waitForEvent("pointer_button", "\"down\":true", 1s);
    }
    ASSERT_FALSE(click.isEmpty()) << server.transcript();
    EXPECT_EQ(click["x"].toInt(), x);
    EXPECT_EQ(click["y"].toInt(), y);
}

class HiDpiEndToEnd : public ClientE2EFixture {
protected:
    // The client on the test's display at a Qt scale, showing `launch` of termsrv; the session
    // must log on (its logon record is returned, empty when none came).
    std::unique_ptr<ChildProcess> startAtScale(Termsrv& server, const VirtualDisplay& display,
                                               const TLaunchDescriptor& launch, const char* scale,
                                               QJsonObject& logon) {
        const std::filesystem::path file = writeLaunch(launch, "launch.jem");
        auto client = startClient(
            {file.string()}, server, {},
            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}, {"QT_SCALE_FACTOR", scale}});
        logon = server.waitForEvent("logon");
        return client;
    }
};

TEST_F(HiDpiEndToEnd, FullScreenSessionAtScaleTwoIsSharpAndClicksLandOnTheirPixel) {
    VirtualDisplay display("2560x1600x24");
    ASSERT_FALSE(display.name().empty()) << "no X server came up";
    const std::filesystem::path served = home / "served.png";
    Termsrv server({"--scenario", "good", "--picture", served.string()}, home / "cert");
    TLaunchDescriptor launch = goodLaunch(server.port());
    launch.Session.Screen_FULL = 1;
    launch.Session.Color = 3; // 24 bits: the picture arrives without losing colours
    QJsonObject logon;
    auto client = startAtScale(server, display, launch, "2", logon);
    ASSERT_FALSE(logon.isEmpty()) << server.transcript();
    EXPECT_EQ(logon["width"].toInt(), 2560);
    EXPECT_EQ(logon["height"].toInt(), 1600);
    EXPECT_EQ(logon["desktop_scale"].toInt(), 200);
    EXPECT_EQ(logon["device_scale"].toInt(), 180);
    ASSERT_TRUE(waitForTrace(server, concat(kGoodProgress, {"region visible 1280x800"})))
        << Joined(ReadLines(progressLog)) << server.transcript();

    // The screen shows the server's picture pixel for pixel, nothing stretched or smoothed, apart
    // from the session bar above it.
    ASSERT_TRUE(waitForTrace(server, {"session-bar created"})) << Joined(ReadLines(progressLog));
    std::vector<QRect> bar;
    for (int attempt = 0; attempt < 50 && bar.empty(); ++attempt) {
        server.waitForEvent("-", "", 100ms);
        bar = windowsOfClass(display.name(), "TfrmQELDropWindow");
    }
    ASSERT_EQ(bar.size(), 1u) << "the session bar on the screen";
    const std::filesystem::path shot = home / "screen.png";
    std::optional<QRect> differing;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(differing && differing->isNull()) && std::chrono::steady_clock::now() < deadline) {
        server.waitForEvent("-", "", 100ms); // the client paints meanwhile
        if (!runOnDisplay(display.name(), {"/usr/bin/import", "-window", "root", shot.string()}))
            continue;
        differing = differingArea(QImage(QString::fromStdString(shot.string())),
                                  QImage(QString::fromStdString(served.string())), 2, bar);
    }
    ASSERT_TRUE(differing) << "the screen and the server's picture differ in size";
    EXPECT_TRUE(differing->isNull()) << "unlike the server's picture at " << differing->x() << ","
                                     << differing->y() << " " << differing->width() << "x"
                                     << differing->height();

    // X11 speaks device pixels: (600, 400) on the screen is logical (300, 200); 601 and 333 have
    // no whole logical pixel.
    expectFirstClickLandsOnItsPixel(display.name(), server, {}, 600, 400);
    expectPointerLandsOnItsPixel(display.name(), server, {}, 601, 401);
    expectPointerLandsOnItsPixel(display.name(), server, {}, 333, 217);

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0);
}

TEST_F(HiDpiEndToEnd, FullScreenSessionAtScaleOneAndAHalfTakesEveryDevicePixel) {
    VirtualDisplay display("2560x1600x24");
    ASSERT_FALSE(display.name().empty()) << "no X server came up";
    Termsrv server({"--scenario", "good"}, home / "cert");
    TLaunchDescriptor launch = goodLaunch(server.port());
    launch.Session.Screen_FULL = 1;
    QJsonObject logon;
    auto client = startAtScale(server, display, launch, "1.5", logon);
    ASSERT_FALSE(logon.isEmpty()) << server.transcript();
    EXPECT_EQ(logon["width"].toInt(), 2560);
    EXPECT_EQ(logon["height"].toInt(), 1600);
    EXPECT_EQ(logon["desktop_scale"].toInt(), 150);

    // At 1.5 logical 400 is device 600 and logical 401 device 601.5: 601 and 602 share it.
    expectFirstClickLandsOnItsPixel(display.name(), server, {}, 600, 400);
    for (const auto& [x, y] : {std::pair{601, 401}, {602, 402}, {333, 217}, {1, 1}})
        expectPointerLandsOnItsPixel(display.name(), server, {}, x, y);

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0);
}

TEST_F(HiDpiEndToEnd, WindowedSessionAtScaleTwoTakesEveryDevicePixel) {
    VirtualDisplay display("2560x1600x24");
    ASSERT_FALSE(display.name().empty()) << "no X server came up";
    Termsrv server({"--scenario", "good"}, home / "cert");
    TLaunchDescriptor launch = goodLaunch(server.port());
    launch.Session.Screen_FULL = 0; // a window of 640x480 logical pixels
    QJsonObject logon;
    auto client = startAtScale(server, display, launch, "2", logon);
    ASSERT_FALSE(logon.isEmpty()) << server.transcript();
    EXPECT_EQ(logon["width"].toInt(), 1280);
    EXPECT_EQ(logon["height"].toInt(), 960);

    // The session's window, where the X server has put it.
    std::optional<QRect> window;
    for (int attempt = 0; attempt < 50 && !window; ++attempt) {
        server.waitForEvent("-", "", 100ms);
        for (const QRect& place : windowsOfClass(display.name(), "."))
            if (place.size() == QSize(1280, 960))
                window = place;
    }
    ASSERT_TRUE(window) << "the session's window on the screen";

    expectFirstClickLandsOnItsPixel(display.name(), server, window->topLeft(), 200, 100);
    expectPointerLandsOnItsPixel(display.name(), server, window->topLeft(), 201, 101);
    expectPointerLandsOnItsPixel(display.name(), server, window->topLeft(), 333, 217);

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0);
}

} // namespace
} // namespace jem::test

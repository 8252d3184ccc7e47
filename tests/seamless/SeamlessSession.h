#pragma once

// Seamless mode of the real JemClient against termsrv playing the seamless partner, on a real X
// server (Xvfb, black root, no window manager unless a test starts one): the fixture of the
// end-to-end tests. The screen is compared with the session picture termsrv sent.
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

using namespace std::chrono_literals;

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 800;

inline std::string where(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

// The grid termsrv's "many" step lays out.
inline std::vector<QRect> gridWindows(int count) {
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
        std::map<std::string, std::string> env{
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", screen.name()},
            {"JEM_MESSAGE_LOG", (home / "messages.log").string()},
            {"JEM_PROGRESS_LOG", progressLog.string()},
            {"JEM_ACCEPT_FINGERPRINT", server->fingerprint().toStdString()}};
        env.insert(environment.begin(), environment.end());
        client =
            std::make_unique<ChildProcess>(std::vector<std::string>{binDir() + "/JemClient", launch.string()},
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
            const auto* sent =
                y < picture.height() ? reinterpret_cast<const QRgb*>(picture.constScanLine(y)) : nullptr;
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
                      << ": screen " << std::hex << (seen[x] & 0xFFFFFF) << ", wanted "
                      << (wanted & 0xFFFFFF);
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

    // The pattern of a remote window's title as the desktop shows it: the marker, then the
    // server's title (a regular expression).
    static std::string remoteTitle(const std::string& title) { return "^\\[remote\\] " + title + "$"; }

    // The one visible remote window with this title, or nothing.
    std::optional<XScreen::Window> windowTitled(const std::string& title) const {
        const auto found = screen.windowsNamed(remoteTitle(title));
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

} // namespace jem::test

// What the tests of the real client on a weston desktop share: a profile of their own, a launch
// file for termsrv in a chosen screen mode, waiting while the server is read, and the weston
// desktop itself (skipped where weston or Xwayland is missing or cannot start here).
#pragma once

#include "ClientEnvironment.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LaunchFile.h"
#include "RdpTestSupport.h"
#include "TempDir.h"
#include "TermsrvLaunch.h"
#include "WestonDesktop.h"

#include <gtest/gtest.h>

#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace jem::test {

constexpr int kWestonPanelHeight = 32; // weston's desktop-shell panel, as its screenshot shows it

inline std::string where(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

template <typename Base> class WaylandClientTest : public Base {
protected:
    WaylandClientTest() {
        testApp();
        MakeClientProfile(home.path());
        scrambler = ReadScramblerSettings(IniFile::load(binDir() + "/Resource.ini"));
    }

    // A launch of termsrv at `port` in screen mode `screenFull`; a session of `size` if given.
    std::filesystem::path writeLaunch(int port, int screenFull, std::optional<QSize> size = {}) const {
        TLaunchDescriptor d = TermsrvLaunch(port, scrambler);
        d.Session.Screen_FULL = screenFull;
        if (size) {
            d.Session.Width = size->width();
            d.Session.Height = size->height();
        }
        IniFile ini;
        WriteLaunchFile(ini, d);
        const std::filesystem::path file = home / "launch.jem";
        EXPECT_TRUE(ini.save(file));
        return file;
    }

    // Waits, reading the server meanwhile, until `done` holds or the time runs out.
    static bool waitUntil(Termsrv& server, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            server.waitForEvent("-", "", std::chrono::milliseconds(50));
        }
        return done();
    }

    static bool westonInstalled() {
        return ::access("/usr/bin/weston", X_OK) == 0 && ::access("/usr/bin/Xwayland", X_OK) == 0;
    }

    TempDir home;
    ScramblerSettings scrambler{};
};

} // namespace jem::test

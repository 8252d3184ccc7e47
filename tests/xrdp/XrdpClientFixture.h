/*
 * Runs one client session from launch to checked result. The constructor loads the language texts
 * and scrambler settings from the client's own folder and prepares the profile in the test's home.
 * A test then takes a descriptor from launch(), may change it, saves it with writeLaunch() and
 * hands the path to startClient(). From there the test follows the processes through the files
 * they write: waitForTrace() reads the client's trace, and waitUntil() rechecks a condition of the
 * test's own.
 */
#pragma once

// The real JemClient against xrdp on loopback: each test with a home of its own and an xrdp
// of its own (tests/xrdp/xrdp_fixture.py through XrdpServer), skipped with the reason when
// the machine cannot run xrdp.
#include "ClientEnvironment.h"
#include "Encoding.h"
#include "FileWatch.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "TempDir.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"
#include "XrdpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jem::test {

using namespace std::chrono_literals;

class XrdpClientFixture : public ::testing::Test {
protected:
    explicit XrdpClientFixture(XrdpOptions options = {}) : server(std::move(options)) {
        const std::string bin = binDir();
        language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
        // launch() encodes the login fields with these settings, so they must be loaded before a
        // test calls it.
        scrambler = ReadScramblerSettings(IniFile::load(bin + "/Resource.ini"));
        MakeClientProfile(home.path());
    }

    // GoogleTest allows skips and fatal assertions here but not in a constructor, so the server's
    // outcome is reported here, and either one keeps the test body from running. A derived fixture
    // that overrides SetUp must call this one first.
    void SetUp() override {
        if (!server.unavailable().empty())
            GTEST_SKIP() << "xrdp cannot run here: " << server.unavailable();
        ASSERT_TRUE(server.failure().empty()) << server.failure() << "\n" << transcript();
    }

    static std::string binDir() {
        const char* dir = std::getenv("JEM_BIN_DIR");
        return dir ? dir : ".";
    }

    // A launch of the test account on the fixture's xrdp, in window mode `mode`.
    TLaunchDescriptor launch(int mode, const std::string& appId = "APP_XTERM") const {
        TLaunchDescriptor d = TermsrvLaunch(server.port(), scrambler);
        TSessionBlock& s = d.Session;
        s.Login_User = EncodeField(server.user(), scrambler);
        s.Login_PassWord = EncodeField(server.password(), scrambler);
        s.App_id = appId;
        s.App_name = "X terminal";
        s.Screen_FULL = mode;
        s.Width = 800;
        s.Height = 600;
        s.Redirect_audio = 2;
        return d;
    }

    std::filesystem::path writeLaunch(const TLaunchDescriptor& d, const std::string& name = "launch.jem") const {
        IniFile ini;
        WriteLaunchFile(ini, d);
        const std::filesystem::path file = home / name;
        // EXPECT, because ASSERT cannot be used in a function that returns a value: a failed save
        // marks the test failed, yet the path is still returned.
        EXPECT_TRUE(ini.save(file));
        return file;
    }

    // The real client on `file`; `trace` is its progress trace (JEM_PROGRESS_LOG).
    std::unique_ptr<ChildProcess> startClient(const std::filesystem::path& file,
                                              const std::filesystem::path& trace = {},
                                              std::map<std::string, std::string> extra = {}) const {
        // Set after the caller's entries, so these three win over the same names in `extra`.
        extra["JEM_MESSAGE_LOG"] = messageLog.string();
        extra["JEM_PROGRESS_LOG"] = (trace.empty() ? progressLog : trace).string();
        extra["JEM_ACCEPT_FINGERPRINT"] = server.fingerprint();
        // FreeRDP's own messages when a run needs them (JEM_TEST_WLOG_LEVEL=DEBUG).
        if (const char* level = std::getenv("JEM_TEST_WLOG_LEVEL"))
            extra["WLOG_LEVEL"] = level;
        return std::make_unique<ChildProcess>(std::vector<std::string>{binDir() + "/JemClient", file.string()},
                                              ClientEnvironment(home.path(), extra));
    }

    // Waits until the client's progress trace holds `wanted` in order.
    bool waitForTrace(const std::vector<std::string>& wanted, std::chrono::milliseconds timeout = 30s,
                      const std::filesystem::path& trace = {}) const {
        const std::filesystem::path file = trace.empty() ? progressLog : trace;
        // Created before the first read: a write that falls between reading and waiting is already
        // queued and ends the wait at once.
        const FileWatch watch(file);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!InOrder(ReadLines(file), wanted)) {
            // Checked only after a failed read, so even a zero timeout reads the trace once. With
            // 1 s, a miss at 0.95 s still gets one more read, at about 1.15 s at the latest.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            watch.waitForChange(200ms);
        }
        return true;
    }

    // Waits, following the session program's records meanwhile, until `done` holds.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) const {
        const FileWatch watch(server.sessionLog());
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The 100 ms cap also serves conditions that no file write announces, such as a window
            // appearing.
            watch.waitForChange(100ms);
        }
        return true;
    }

    // Reads the default progress log only; a client started with its own `trace` does not show up
    // here.
    std::string transcript() const {
        return "client trace:\n" + Joined(ReadLines(progressLog)) + "session records:\n" +
               Joined(server.sessionLines()) + "messages:\n" + Joined(ReadLines(messageLog)) + "xrdp:\n" +
               Joined(ReadLines(server.folder() / "log" / "xrdp.log")) + "xrdp-sesman:\n" +
               Joined(ReadLines(server.folder() / "log" / "xrdp-sesman.log"));
    }

    // Must stay above the two log paths, whose initialisers use it: members are initialised in the
    // order of declaration.
    TempDir home;
    XrdpServer server;
    std::filesystem::path messageLog = home / "messages.log";
    std::filesystem::path progressLog = home / "progress.log";
    std::unique_ptr<TLanguageStyle> language;
    ScramblerSettings scrambler{};
};

} // namespace jem::test

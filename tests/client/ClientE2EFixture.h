#pragma once

// The end-to-end fixture of the client's tests: the real JemClient against termsrv, each
// test in a home of its own (its own XDG_RUNTIME_DIR among them).
#include "ClientEnvironment.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "RdpTestSupport.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace jem::test {

using namespace std::chrono_literals;

inline const std::vector<std::string> kGoodProgress{
    "status JEMReading",         "progress 10", "status JEMConnecting", "progress 15",
    "status JEMConnected",       "progress 40", "progress 50",          "status JEMReadyAuth",
    "status JEMLogonOK",         "progress 80", "status JEMLoadShell",  "progress 90",
    "status JEMStartingShellOK", "progress 95", "progress 100"};

inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A temporary home (config, data, runtime folders), the launch's texts and the real
// JemClient started against a termsrv with them.
class ClientE2EFixture : public ::testing::Test {
protected:
    ClientE2EFixture() {
        testApp();
        const std::string bin = binDir();
        language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
        scrambler = ReadScramblerSettings(IniFile::load(bin + "/Resource.ini"));
        MakeClientProfile(home.path());
    }

    TLaunchDescriptor goodLaunch(int port) const {
        TLaunchDescriptor d = TermsrvLaunch(port, scrambler);
        d.Farm.PassWord = HexEncodeText("5f4dcc3b5aa765d61d8327deb882cf99");
        TSessionBlock& s = d.Session;
        s.Login_domain = EncodeField("CORP", scrambler);
        s.Width = 640;
        s.Height = 480;
        s.Redirect_audio = 0;
        return d;
    }

    // Writes `launch` as the launch file `name` in the home.
    std::filesystem::path writeLaunch(const TLaunchDescriptor& launch, const std::string& name) const {
        IniFile ini;
        WriteLaunchFile(ini, launch);
        const std::filesystem::path file = home / name;
        EXPECT_TRUE(ini.save(file));
        return file;
    }

    // `trace` is the client's progress trace (JEM_PROGRESS_LOG).
    // `environment` adds to or overrides the client's environment.
    std::unique_ptr<ChildProcess> startClient(const std::vector<std::string>& arguments,
                                              const Termsrv& server, const std::filesystem::path& trace = {},
                                              std::map<std::string, std::string> environment = {}) {
        std::vector<std::string> argv{binDir() + "/JemClient"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        environment.insert({{"JEM_MESSAGE_LOG", messageLog.string()},
                            {"JEM_PROGRESS_LOG", (trace.empty() ? progressLog : trace).string()},
                            {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}});
        return std::make_unique<ChildProcess>(argv, ClientEnvironment(home.path(), environment));
    }

    // Runs the loop (and reads the server) until the trace holds `wanted` in order.
    bool waitForTrace(Termsrv& server, const std::vector<std::string>& wanted,
                      std::chrono::milliseconds timeout = 20s, const std::filesystem::path& trace = {}) {
        const std::filesystem::path file = trace.empty() ? progressLog : trace;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (InOrder(ReadLines(file), wanted))
                return true;
            server.waitForEvent("-", "", 30ms);
        }
        return InOrder(ReadLines(file), wanted);
    }

    // The lines a box leaves in the message log: "key" (caption "ErrorCap") or "key|caption".
    // A box of the connection's end ("sInfoCaption") names the server of a goodLaunch(`port`)
    // on a line of its own.
    std::vector<std::string> messageLines(const char* expected, int port) const {
        const std::string s = expected;
        const auto bar = s.find('|');
        const std::string key = s.substr(0, bar);
        const std::string caption = bar == std::string::npos ? "ErrorCap" : s.substr(bar + 1);
        if (caption != "sInfoCaption")
            return {language->GetText(caption) + " / " + language->GetText(key) + " / warning"};
        return {language->GetText(caption) + " / " + language->GetText(key),
                "Server: TS1 (127.0.0.1:" + std::to_string(port) + ") / warning"};
    }
    std::vector<std::string> messageLines(const std::vector<const char*>& expected, int port) const {
        std::vector<std::string> lines;
        for (const char* key : expected)
            for (std::string& line : messageLines(key, port))
                lines.push_back(std::move(line));
        return lines;
    }

    TempDir home;
    std::filesystem::path messageLog = home / "messages.log";
    std::filesystem::path progressLog = home / "progress.log";
    std::unique_ptr<TLanguageStyle> language;
    ScramblerSettings scrambler{};
};

} // namespace jem::test

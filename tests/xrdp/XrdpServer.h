#pragma once

// xrdp on loopback for a test: tests/xrdp/xrdp_fixture.py started in a folder of the test's
// own, with the project's session program (xrdpshell) as the start command's program. The
// session program's records (xrdpshell.log, JSON lines) tell what the session saw.
#include "ChildProcess.h"
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jem::test {

struct XrdpOptions {
    std::string shellScript;                    // the shell's steps (termsrv's form); empty: a good launch
    std::string servicesScript = "probe";       // the server applications' steps on "QELSDKV"
    std::string sessionProgram = "xterm";       // the session's X program
    std::string seamlessProgram;                // the session's seamless partner; none when empty
};

struct SessionRun {
    int exitCode = -1;
    std::string output;
};

class XrdpServer {
public:
    explicit XrdpServer(XrdpOptions options = {});
    ~XrdpServer();

    // Empty when xrdp runs; otherwise why it cannot on this machine (missing packages, account,
    // root), or why it failed to start (a fault: the tests fail on it).
    const std::string& unavailable() const { return unavailable_; }
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }
    const std::string& fingerprint() const { return fingerprint_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    std::filesystem::path folder() const { return dir_.path(); }
    std::filesystem::path sessionLog() const { return dir_ / "log" / "xrdpshell.log"; }
    // Replaces the shell's script for the sessions that start from now on.
    void setShellScript(const std::string& steps) const;

    // The session program's records so far, and one waited for: the first line at or after
    // `from` that has "event":"<event>" and contains `needle`; empty on time-out.
    std::vector<std::string> sessionLines() const;
    std::string waitForSession(const std::string& event, const std::string& needle = {},
                               std::chrono::milliseconds timeout = std::chrono::seconds(30), size_t from = 0) const;
    // The X display of the last session started ("" before one has).
    std::string sessionDisplay() const;
    // Runs a program as the test user on the session's display.
    SessionRun runInSession(const std::vector<std::string>& argv,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> fixture_;
    std::string unavailable_, failure_;
    int port_ = 0;
    std::string fingerprint_, user_, password_;
};

// Reads one string or number field of a JSON line ("" when it is not there).
std::string JsonField(const std::string& line, const std::string& name);

} // namespace jem::test

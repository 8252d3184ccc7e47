#pragma once

#include "ChildProcess.h"
#include "RdpControl.h"
#include "TempDir.h"

#include <QApplication>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jem::test {

// Where the built programs and libraries are (JEM_BIN_DIR, else beside the tests' folder).
std::string binDir();

// The application object the control's events need; made once for the test program.
QApplication& testApp();

// termsrv started for one test, on a port it picks, with its own certificate folder.
class Termsrv {
public:
    // `environment`: added to termsrv's (TERMSRV_EXPECT_... for the secrets it checks).
    explicit Termsrv(std::vector<std::string> args, const std::filesystem::path& certDir, int port = 0,
                     const std::map<std::string, std::string>& environment = {});
    int port() const { return port_; }
    const QString& fingerprint() const { return fingerprint_; }
    // Waits for a recorded event ("logon", "shell_command"...) whose fields contain `match`
    // (a compact JSON fragment such as "\"type\":8"); returns its fields, empty on time-out.
    QJsonObject waitForEvent(const std::string& event, const std::string& match = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Waits until `count` recorded events match (as waitForEvent); returns how many do.
    size_t waitForEventCount(const std::string& event, const std::string& match, size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Everything the server printed, for failure messages.
    std::string transcript() const;

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = -1;
    QString fingerprint_;
    size_t seen_ = 0;
};

// Records the control's events in order and runs the event loop until a condition holds.
struct ControlEvents {
    explicit ControlEvents(RdpControl& control);
    std::vector<std::string> order; // "connecting", "connected", "reconnecting 1/4", "disconnected", ...
    int reason = -1;
    int extendedReason = -1;
    std::vector<std::pair<QString, QByteArray>> messages;
    bool disconnected() const { return reason >= 0; }
    bool connected = false;
};

// Runs the Qt event loop until `done` or the time runs out; returns `done()`.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A control aimed at the server with the settings most tests share.
void aimAt(RdpControl& control, const Termsrv& server, const TempDir& home);

std::string goodStartCommand(const std::string& app = "Notepad");

} // namespace jem::test

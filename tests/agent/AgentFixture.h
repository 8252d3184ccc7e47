#pragma once

#include "FarmSettings.h"
#include "PeerFixtures.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace jem::test {

inline constexpr const char* kDemoPasswordMD5 = "fe01ce2a7fbac8fafaed7c982a04e229"; // "demo"

QApplication& agentTestApp();

// The English texts the agent shows (LANG=C.UTF-8 picks English).
std::string Text(const char* key);
// A message-log line of a box: "caption / text / icon".
std::string Box(const char* captionKey, const char* textKey, const char* icon);

// Fresh per-user folders for one test (settings, data, runtime), set in this process too so
// the test reads and writes the same settings file and settings key as the agent, a message
// log, and a stand-in client program that records each start.
class AgentHome {
public:
    AgentHome();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path dataFolder() const; // $XDG_CONFIG_HOME/QELClient
    std::filesystem::path settingsFile() const { return dataFolder() / "DefaultFarm.ini"; }
    std::filesystem::path messageLog() const { return dir_ / "messages.log"; }
    std::filesystem::path fakeClient() const { return dir_ / "bin/FakeClient"; }
    std::filesystem::path clientRuns() const { return dir_ / "client-runs.log"; }
    QProcessEnvironment environment() const;

    // Settings of the demo account on farmd at `port`, written the way the agent writes them.
    void presetSettings(int port, bool autoLogin, const std::string& passwordMD5 = kDemoPasswordMD5);
    // Lines of the message log ("caption / text / icon").
    std::vector<std::string> messages() const;
    // Each start of the stand-in client: its arguments joined by "|".
    std::vector<std::string> clientStarts() const;
    // Waits until the stand-in client was started `count` times.
    bool waitForClientStarts(size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    TempDir dir_;
    ScopedEnv env_;
};

// The real JemAgent on the home's folders, headless, with its debug lines on.
class AgentProcess {
public:
    // `adjust` may change the environment the agent gets (and passes to the client);
    // `workingFolder`, when given, is the folder the agent starts in.
    AgentProcess(const AgentHome& home, const QStringList& arguments,
                 const std::function<void(QProcessEnvironment&)>& adjust = {},
                 const std::filesystem::path& workingFolder = {});
    ~AgentProcess();
    // Waits for output containing `needle`; true when it came.
    bool waitForOutput(const QString& needle, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends SIGTERM and waits: the exit code, or -1.
    int terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Exit code, or -1 when it has not ended in time.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // SIGKILL: the agent gets no chance to clean up.
    void kill();
    QString output() const { return output_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QString output_;
};

std::filesystem::path agentProgram();

} // namespace jem::test

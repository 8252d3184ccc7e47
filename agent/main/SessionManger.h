#pragma once

#include "AgentLinks.h"
#include "FarmSettings.h"
#include "LaunchFileName.h"
#include "TAppListItem.h"

#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

namespace jem {

class MessageBoxes;
class TLanguageStyle;
class TProxyClient;

// Start modes, decided from the command line.
enum StartMode : int {
    kModeLaunchFile = 1,   // the first argument names an existing launch file
    kModePlain = 2,        // log in and show the catalogue
    kModeStoredLaunch = 3, // "/F" id: the launch last stored in the settings file
    kModeCatalogueApp = 4, // "/N" id: a launch description fetched from the catalogue server
};

// The start mode of the arguments (without the program name).
int GetStartMode(const QStringList& arguments);

// The catalogue and the IPC client that reaches running clients.
class TSessionList {
public:
    explicit TSessionList(std::unique_ptr<ClientHandOver> handOver) : handOver_(std::move(handOver)) {}
    TAppList& AppList() { return appList_; }
    ClientHandOver& HandOver() { return *handOver_; }

private:
    TAppList appList_;
    std::unique_ptr<ClientHandOver> handOver_;
};

// Created with the others; zero-fills the farm settings record.
class TFarmConnction {
public:
    explicit TFarmConnction(TFarmSettings& settings) { settings = TFarmSettings{}; }
};

// What preparing a launch needs from the agent.
struct LaunchPreparation {
    TProxyClient& catalogue;
    MessageBoxes& messages;
    const TLanguageStyle& language;
};

// Fills the descriptor for a start mode (see docs/agent.md), stores the mode as ConnectType
// and writes the settings (then reads them back). 0, or -1 with the settings file untouched.
// A launch file that cannot be read (mode 1) is reported with one "ErrReadJEM" box.
[[nodiscard]] int PrepareLaunch(int mode, TFarmSettings& farm, TAgentLaunchDescriptor& descriptor,
                                const std::string& parameter, LaunchPreparation& with);

// The client program: $JEM_CLIENT_PROGRAM when set, else "JemClient" beside the agent.
std::string ClientProgramPath();

// Why a launch started nothing; `path` names the launch file or the client program.
struct LaunchFailure {
    enum Kind { None, NoApplication, NoDataFolder, FileNotWritten, ClientNotStarted } kind = None;
    std::string path;
};

// Starts an application: hands it to a running client of the same share key, or writes the
// launch file into the data folder, records the launch in the settings file and starts the
// client program on it without waiting. 0; -1 (nothing started, nothing shown, `why` says
// why when given) when there is no application id, the launch file could not be written or
// the client could not be started.
[[nodiscard]] int LaunchApplication(const TAgentLaunchDescriptor& descriptor, const TFarmSettings& farm,
                                    ClientHandOver& handOver, const std::string& clientProgram,
                                    LaunchFailure* why = nullptr);

} // namespace jem

#include "SessionManger.h"

#include "AgentBoxes.h"

#include "ClientProcess.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "LaunchIntegrity.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "UnitProxyClient.h"

#include <QLoggingCategory>
#include <QString>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

Q_LOGGING_CATEGORY(lcLaunch, "jem.agent.launch", QtWarningMsg)

namespace jem {
namespace {

bool equalsNoCase(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The farm part of a launch file as farm settings: the launch file carries the account as
// hex text, the settings hold it decoded; the proxy block, AutoLogin and ConnectType are no
// launch-file keys and stay the agent's own. A launch file may come from anywhere: one that
// names another farm than the saved one changes neither the farm nor the account.
void TakeLaunchFarmPart(const TFarmBlock& launch, TFarmSettings& farm) {
    if (!NamesSavedFarm(launch, farm)) {
        qCDebug(lcLaunch) << "the launch file names another farm; the farm settings stay";
        return;
    }
    TFarmSettings taken = launch;
    taken.UserName = HexDecodeText(launch.UserName.str());
    taken.PassWord = HexDecodeText(launch.PassWord.str());
    taken.ProxyType = farm.ProxyType;
    taken.ProxyServer = farm.ProxyServer;
    taken.ProxyPort = farm.ProxyPort;
    taken.ProxyUser = farm.ProxyUser;
    taken.ProxyPwd = farm.ProxyPwd;
    taken.AutoLogin = farm.AutoLogin;
    taken.ConnectType = farm.ConnectType;
    farm = taken;
}

// The launch file's text; false when it is not a readable file (missing, a folder, no right).
bool ReadLaunchFileText(const std::string& path, IniFile& file) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    file = IniFile::fromText(text.str());
    return true;
}

void ReadStoredLaunch(TAgentLaunchDescriptor& descriptor) {
    IniFile stored = ReadSettingsAsLaunchFile(SettingsFilePath());
    if (ReadLaunchFile(stored, descriptor) != 0)
        qCWarning(lcLaunch) << "the launch recorded in the settings file could not be read";
}

int PrepareLaunchSteps(int mode, TFarmSettings& farm, TAgentLaunchDescriptor& descriptor,
                       const std::string& parameter, LaunchPreparation& with) {
    // Work on a copy, so a failure leaves the agent's settings as they were.
    TFarmSettings work = farm;
    switch (mode) {
    case kModeLaunchFile: {
        // A launch file that cannot be read is no launch: it must not empty the settings.
        IniFile file;
        if (!ReadLaunchFileText(parameter, file) || ReadLaunchFile(file, descriptor) != 0) {
            qCWarning(lcLaunch) << "the launch file could not be read:" << parameter.c_str();
            with.messages.show(nullptr, QString::fromStdString(with.language.GetText("ErrorCap")),
                               QString::fromStdString(with.language.GetText("ErrReadJEM")),
                               MessageIcon::Error);
            return -1;
        }
        TakeLaunchFarmPart(descriptor.Farm, work);
        break;
    }
    case kModePlain:
        ReadFarmSettings(work);
        ReadStoredLaunch(descriptor);
        if (work.SessionType == 1)
            work.DefaultAppID = kDefaultAppID;
        if (work.SessionType == 0) {
            work.DefaultAppID = "";
            farm = work;
            return -1;
        }
        break;
    case kModeStoredLaunch:
        ReadFarmSettings(work);
        work.DefaultAppID = parameter;
        ReadStoredLaunch(descriptor);
        descriptor.Session.App_id = parameter;
        break;
    case kModeCatalogueApp: {
        ReadFarmSettings(work);
        work.DefaultAppID = parameter;
        const int result = with.catalogue.GetApplication(work, descriptor);
        if (result == -9) {
            // A download, not a launch; one that nothing could open is shown with its address.
            if (!with.catalogue.unopenedDownload().empty())
                ShowDownloadNotOpened(with.messages, with.language, nullptr,
                                      with.catalogue.unopenedDownload());
            return -1;
        }
        if (result != 0) {
            with.messages.show(nullptr, QString::fromStdString(with.language.GetText("ErrorCap")),
                               QString::fromStdString(with.language.GetText("JEM_ParmError")),
                               MessageIcon::Error);
            return -1;
        }
        break;
    }
    default:
        break;
    }
    work.ConnectType = mode;
    // The settings file only keeps the mode for the next start: a launch that is ready goes on
    // without it (a folder that cannot be written fails, and is shown, at the launch file).
    if (WriteFarmSettings(work) == 0)
        ReadFarmSettings(work);
    else
        qCWarning(lcLaunch) << "the settings could not be saved to" << SettingsFilePath().c_str();
    farm = work;
    return 0;
}

} // namespace

int GetStartMode(const QStringList& arguments) {
    if (arguments.isEmpty())
        return kModePlain;
    const QString& first = arguments.first();
    std::error_code error;
    if (!first.isEmpty() && std::filesystem::is_regular_file(first.toStdString(), error))
        return kModeLaunchFile;
    if (arguments.size() == 2 && equalsNoCase(first, "/N"))
        return kModeCatalogueApp;
    if (arguments.size() == 2 && equalsNoCase(first, "/F"))
        return kModeStoredLaunch;
    return kModePlain;
}

int PrepareLaunch(int mode, TFarmSettings& farm, TAgentLaunchDescriptor& descriptor,
                  const std::string& parameter, LaunchPreparation& with) {
    try {
        const int result = PrepareLaunchSteps(mode, farm, descriptor, parameter, with);
        qCDebug(lcLaunch) << "prepared start mode" << mode << "result" << result;
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcLaunch) << "preparing a launch failed:" << e.what();
        return -1;
    }
}

std::string ClientProgramPath() {
    const char* configured = std::getenv("JEM_CLIENT_PROGRAM");
    if (configured && *configured)
        return configured;
    return ExecutableFolder() + "JemClient";
}

int LaunchApplication(const TAgentLaunchDescriptor& descriptor, const TFarmSettings& farm,
                      ClientHandOver& handOver, const std::string& clientProgram, LaunchFailure* why) {
    LaunchFailure unused;
    LaunchFailure& failure = why ? *why : unused;
    failure = {};
    const std::string appId = descriptor.Session.App_id.str();
    // Without an application there is nothing to start, and its launch file would be ".jem".
    if (appId.empty()) {
        qCWarning(lcLaunch) << "a launch without an application id is not started";
        failure.kind = LaunchFailure::NoApplication;
        return -1;
    }
    if (handOver.HandOver(MakeShareKey(descriptor), appId)) {
        qCDebug(lcLaunch) << "handed" << QString::fromStdString(appId) << "to a running client";
        return 0;
    }
    const std::string folder = GetClientDataFolder();
    if (folder.empty()) {
        qCWarning(lcLaunch) << "there is no data folder for the launch file";
        failure.kind = LaunchFailure::NoDataFolder;
        return -1;
    }
    const std::filesystem::path launchFile = std::filesystem::path(folder) / LaunchFileName(appId);
    IniFile launch;
    WriteLaunchFile(launch, descriptor);
    // The client must never start on a file that is not this launch (an older one of the
    // same name, or none at all).
    if (!launch.save(launchFile)) {
        qCWarning(lcLaunch) << "the launch file could not be written:" << launchFile.c_str();
        failure = {LaunchFailure::FileNotWritten, launchFile.string()};
        return -1;
    }
    if (RecordLastLaunch(descriptor, farm) != 0)
        qCWarning(lcLaunch) << "the launch could not be recorded in the settings file";
    const bool started = StartDetachedProgram(clientProgram, launchFile.string());
    qCDebug(lcLaunch) << "launch file" << launchFile.c_str() << "client started:" << started;
    if (!started) {
        qCWarning(lcLaunch) << "the client program could not be started:" << clientProgram.c_str();
        failure = {LaunchFailure::ClientNotStarted, clientProgram};
    }
    return started ? 0 : -1;
}

} // namespace jem

#include "SessionManger.h"

#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "LaunchIntegrity.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "UnitProxyClient.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QString>
#include <cctype>
#include <cstdlib>
#include <exception>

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

void ReadStoredLaunch(TAgentLaunchDescriptor& descriptor) {
    IniFile stored = ReadSettingsAsLaunchFile(SettingsFilePath());
    ReadLaunchFile(stored, descriptor);
}

int PrepareLaunchSteps(int mode, TFarmSettings& farm, TAgentLaunchDescriptor& descriptor,
                       const std::string& parameter, LaunchPreparation& with) {
    // Work on a copy, so a failure leaves the agent's settings as they were.
    TFarmSettings work = farm;
    switch (mode) {
    case kModeLaunchFile: {
        IniFile file = IniFile::load(parameter);
        if (ReadLaunchFile(file, descriptor) != 0)
            return -1;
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
        if (result == -9)
            return -1;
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
    if (WriteFarmSettings(work) != 0)
        return -1;
    ReadFarmSettings(work);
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
                      ClientHandOver& handOver, const std::string& clientProgram) {
    const std::string appId = descriptor.Session.App_id.str();
    if (handOver.HandOver(MakeShareKey(descriptor), appId)) {
        qCDebug(lcLaunch) << "handed" << QString::fromStdString(appId) << "to a running client";
        return 0;
    }
    const std::string folder = GetClientDataFolder();
    const std::filesystem::path launchFile = std::filesystem::path(folder) / LaunchFileName(appId);
    IniFile launch;
    WriteLaunchFile(launch, descriptor);
    if (!launch.save(launchFile))
        qCWarning(lcLaunch) << "the launch file could not be written:" << launchFile.c_str();
    RecordLastLaunch(descriptor, farm);
    // An argument vector, no shell: the path is passed as it stands.
    const bool started = QProcess::startDetached(QString::fromStdString(clientProgram),
                                                 {QString::fromStdString(launchFile.string())});
    qCDebug(lcLaunch) << "launch file" << launchFile.c_str() << "client started:" << started;
    return 0;
}

} // namespace jem

// The main form's part of the launch and session manager: connecting, the start request of
// the command line, requests of other processes and launches from the catalogue view.
#include "ClientMain.h"

#include "AppCatalogueView.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "UnitLink.h"
#include "UnitProxyClient.h"
#include "XdgPaths.h"
#include "inMsgStep.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QPointer>
#include <QSystemTrayIcon>

Q_DECLARE_LOGGING_CATEGORY(lcAgent)

namespace jem {
namespace {

QString T(const TLanguageStyle& language, const char* key) {
    return QString::fromStdString(language.GetText(key));
}

// The hourglass for the life of the object.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TfrmClientMain::CreateAgentObjects() {
    proxyClient_ = std::make_unique<TProxyClient>(*env_.opener);
    sessionList_ = std::make_unique<TSessionList>(env_.makeClientHandOver());
    farmConnection_ = std::make_unique<TFarmConnction>(farm_);
}

TAppList& TfrmClientMain::AppList() {
    return sessionList_->AppList();
}

std::string TfrmClientMain::clientProgram() const {
    return env_.clientProgram.empty() ? ClientProgramPath() : env_.clientProgram;
}

int TfrmClientMain::ConnectFarm() {
    // Shown and painted before the requests block this thread; closed when this returns.
    const auto window = ShowConnectingWindow(*language_, T(*language_, "JEMConnecting"));
    int authType = farm_.Auth_Type;
    serverRefused_ = false;
    if (proxyClient_->GetAuthType(farm_, authType) < 0)
        return -1;
    farm_.Auth_Type = authType;
    const int result = proxyClient_->GetAppList(farm_, AppList());
    // -1 is a server that could not be reached or did not answer in form; any other failure
    // is the server's own refusal (an unknown account or a wrong password among them).
    serverRefused_ = result != 0 && result != -1;
    return result;
}

int TfrmClientMain::ConnectAndList() {
    WaitCursor hourglass;
    if (ConnectFarm() != 0) {
        qCDebug(lcAgent) << "connecting to the catalogue server failed";
        return -1;
    }
    catalogueView->ShowAppFolder(AppList(), std::string());
    size_t topLevel = 0;
    for (const auto& entry : AppList())
        topLevel += entry->parentId.empty();
    qCDebug(lcAgent) << "catalogue shown:" << topLevel << "entries at the top level";
    return 0;
}

int TfrmClientMain::PrepareLaunch(int mode, TAgentLaunchDescriptor& descriptor,
                                  const std::string& parameter) {
    LaunchPreparation with{*proxyClient_, messages_, *language_};
    return jem::PrepareLaunch(mode, farm_, descriptor, parameter, with);
}

int TfrmClientMain::LaunchApplication(const TAgentLaunchDescriptor& descriptor) {
    return jem::LaunchApplication(descriptor, farm_, sessionList_->HandOver(), clientProgram());
}

void TfrmClientMain::StartMonitor() {
    if (!instance_)
        instance_ = env_.makeInstanceLink();
    QPointer<TfrmClientMain> self(this);
    instance_->StartMonitor([this, self](const MonitorMessageBytes& request) {
        if (self)
            OnMonitorRequest(request);
    });
}

void TfrmClientMain::OnMonitorRequest(const MonitorMessageBytes& request) {
    // The monitor's thread only decodes and queues: the settings, the catalogue client and
    // the IPC client belong to the GUI thread.
    StartRequest decoded = DecodeStartRequest(request);
    QMetaObject::invokeMethod(
        this, [this, decoded] { HandleMonitorRequest(decoded); }, Qt::QueuedConnection);
}

void TfrmClientMain::HandleMonitorRequest(const StartRequest& request) {
    int result = -1;
    if (request.kind == kStartDescriptor) {
        result = LaunchApplication(request.descriptor);
    } else if (request.kind == kPrepareAndStart) {
        TAgentLaunchDescriptor descriptor{};
        if (PrepareLaunch(request.startMode, descriptor, request.parameter) >= 0)
            result = LaunchApplication(descriptor);
    }
    qCDebug(lcAgent) << "request of another process, kind" << request.kind << "mode" << request.startMode
                     << "result" << result;
    emit monitorRequestHandled(result);
}

int TfrmClientMain::ProbeRunningAgent() {
    if (!instance_)
        instance_ = env_.makeInstanceLink();
    // The process id identifies this agent in the client directory: unique in the session.
    return instance_->ProbeRunningAgent(static_cast<quintptr>(QCoreApplication::applicationPid()));
}

int TfrmClientMain::HandleStartRequest(int mode) {
    int result = -1;
    const QStringList& args = env_.arguments;
    const std::string first = args.isEmpty() ? std::string() : args.value(0).toStdString();
    const std::string second = args.value(1).toStdString();

    if (ProbeRunningAgent() == 0) {
        if (mode != kModePlain) {
            StartRequest request;
            request.parameter = (mode == kModeLaunchFile ? first : second).substr(0, 255);
            request.startMode = mode;
            request.kind = kPrepareAndStart;
            instance_->SendToMonitor(EncodeStartRequest(request));
        }
        instance_->ReleaseClient();
        endsQuietly_ = true;
        qCDebug(lcAgent) << "another agent runs: request handed over";
        return 0;
    }
    instance_->ReleaseClient();
    // The first agent of the session: shortcuts a killed run left behind go now.
    if (shortcuts_)
        shortcuts_->DeleteLeftoverShortcuts();

    ActivateTrayIcon();
    StartMonitor();
    TAgentLaunchDescriptor descriptor{};
    switch (mode) {
    case kModeLaunchFile:
        if (PrepareLaunch(kModeLaunchFile, descriptor, first) < 0)
            return -1;
        break;
    case kModeCatalogueApp:
        if (PrepareLaunch(kModeCatalogueApp, descriptor, second) < 0)
            return -1;
        break;
    case kModePlain:
        PrepareLaunch(kModePlain, descriptor, std::string());
        if (farm_.SessionType == 0)
            return 0;
        descriptor.Session.App_id = farm_.DefaultAppID.str();
        if (descriptor.Session.Screen_FULL == 3)
            LaunchApplication(descriptor);
        return 0;
    case kModeStoredLaunch:
        PrepareLaunch(kModeStoredLaunch, descriptor, second);
        descriptor.Farm.DefaultAppID = second;
        descriptor.Session.App_id = second;
        break;
    default:
        return result;
    }
    if (ConnectAndList() < 0)
        return -1;
    LaunchApplication(descriptor);
    return 0;
}

void TfrmClientMain::OpenApplication(const QString& appId) {
    farm_.DefaultAppID = appId.toStdString();
    TAgentLaunchDescriptor descriptor{};
    const int result = proxyClient_->GetApplication(farm_, descriptor);
    if (result == 0)
        LaunchApplication(descriptor);
    catalogueView->ReportLaunchResult(result);
}

void TfrmClientMain::spBtnRefreshClick() {
    ConnectAndList();
}

} // namespace jem

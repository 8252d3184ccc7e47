// The main form's part of the launch and session manager: connecting, the start request of
// the command line, requests of other processes and launches from the catalogue view.
#include "ClientMain.h"

#include "AgentBoxes.h"
#include "AppCatalogueView.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "TextFormat.h"
#include "UnitLink.h"
#include "UnitProxyClient.h"
#include "XdgPaths.h"
#include "inMsgStep.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QPointer>
#include <QSystemTrayIcon>
#include <chrono>
#include <cstdio>
#include <filesystem>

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
    RequestGate::Step step(requests_);
    WaitCursor hourglass;
    if (ConnectFarm() != 0) {
        qCDebug(lcAgent) << "connecting to the catalogue server failed";
        return -1;
    }
    // An icon file that cannot be written is shown by the view; the catalogue is up anyway.
    static_cast<void>(catalogueView->ShowAppFolder(AppList(), std::string()));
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

bool TfrmClientMain::StartMonitor() {
    if (!instance_)
        instance_ = env_.makeInstanceLink();
    QPointer<TfrmClientMain> self(this);
    return instance_->StartMonitor([this, self](uint32_t requester, const MonitorMessageBytes& request) {
        if (self)
            OnMonitorRequest(request, requester);
    });
}

void TfrmClientMain::OnMonitorRequest(const MonitorMessageBytes& request, uint32_t requester) {
    // The monitor's thread only decodes and queues: the settings, the catalogue client and
    // the IPC client belong to the GUI thread.
    StartRequest decoded = DecodeStartRequest(request);
    decoded.requester = requester;
    QMetaObject::invokeMethod(
        this,
        [this, decoded] {
            if (decoded.kind == kShowMainWindow)
                BringWindowForward();
            requests_.Submit(decoded);
        },
        Qt::QueuedConnection);
}

void TfrmClientMain::BringWindowForward() {
    // A dialog of the running step (the login) is what the user has to answer first.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->raise();
        dialog->activateWindow();
    }
}

void TfrmClientMain::HandleMonitorRequest(const StartRequest& request) {
    if (request.kind == kShowMainWindow) {
        qCDebug(lcAgent) << "another start asked for the window";
        ActMainFormExecute();
        return;
    }
    RequestGate::Step step(requests_);
    int result = -1;
    if (request.kind == kStartDescriptor) {
        result = LaunchApplication(request.descriptor);
    } else if (request.kind == kPrepareAndStart) {
        // A failure is shown where it happens (the launch file, the catalogue's refusal, the
        // launch itself), so a request of a shortcut never fails unseen.
        TAgentLaunchDescriptor descriptor{};
        if (PrepareLaunch(request.startMode, descriptor, request.parameter) >= 0)
            result = LaunchApplication(descriptor);
    }
    qCDebug(lcAgent) << "request of another process, kind" << request.kind << "mode" << request.startMode
                     << "result" << result;
    if (instance_)
        instance_->SendResult(request.requester, result);
    emit monitorRequestHandled(result);
}

int TfrmClientMain::LaunchApplication(const TAgentLaunchDescriptor& descriptor) {
    LaunchFailure why;
    const int result =
        jem::LaunchApplication(descriptor, farm_, sessionList_->HandOver(), clientProgram(), &why);
    if (result != 0)
        ShowLaunchFailure(messages_, *language_, this, why);
    return result;
}

void TfrmClientMain::ShowStartFailure(const QString& why) {
    QString text = T(*language_, "QelAgentConnF");
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    messages_.show(this, T(*language_, "QelAgnetInfo"), text, MessageIcon::Error);
}

int TfrmClientMain::ProbeRunningAgent() {
    if (!instance_)
        instance_ = env_.makeInstanceLink();
    // The process id identifies this agent in the client directory: unique in the session.
    return instance_->ProbeRunningAgent(static_cast<quintptr>(QCoreApplication::applicationPid()));
}

TfrmClientMain::InstanceRole TfrmClientMain::TakeInstanceRole(int mode) {
    const QStringList& args = env_.arguments;
    StartRequest request;
    if (mode != kModePlain) {
        request.parameter =
            (mode == kModeLaunchFile ? launchFileArgument() : args.value(1).toStdString()).substr(0, 255);
        request.startMode = mode;
        request.kind = kPrepareAndStart;
    } else {
        request.kind = kShowMainWindow; // the running agent shows its window instead
    }
    // Agents started at the same moment may all find none running; only one of them gets the
    // monitor, and the others look again and hand their request to it.
    for (int attempt = 0; attempt < kInstanceAttempts; ++attempt) {
        const int probe = ProbeRunningAgent();
        if (probe == AgentInstanceLink::kAgentStopped) {
            // It would not answer the next look either, and its monitor cannot be taken over.
            const int pid = instance_->StoppedAgentPid();
            instance_->ReleaseClient();
            std::fprintf(stderr,
                         "JemAgent: the running agent (process %d) is stopped and takes no requests "
                         "until it is continued; this start ends.\n",
                         pid);
            startFailure_ = FormatText(T(*language_, "AgentStopped"), {pid});
            return InstanceRole::Failed;
        }
        if (probe == AgentInstanceLink::kAgentAnswered) {
            // A plain start that could not ask for the window still ends: an agent runs.
            const bool taken = instance_->SendToMonitor(EncodeStartRequest(request)) || mode == kModePlain;
            instance_->ReleaseClient();
            if (taken) {
                endsQuietly_ = true;
                qCDebug(lcAgent) << (mode == kModePlain
                                         ? "another agent runs: plain start ends without logging in"
                                         : "another agent runs: request handed over");
                if (mode != kModePlain)
                    handOverResult_ = AwaitHandOverResult();
                return InstanceRole::HandedOver;
            }
            continue;
        }
        instance_->ReleaseClient();
        if (StartMonitor())
            return InstanceRole::First;
        qCDebug(lcAgent) << "another agent took the monitor first: looking for it again";
    }
    std::fprintf(stderr, "JemAgent: no running agent took the request and this one could not become the "
                         "first agent; it ends.\n");
    return InstanceRole::Failed;
}

int TfrmClientMain::AwaitHandOverResult() {
    // As long as the request may take: the catalogue's answer, a box the running agent shows.
    constexpr std::chrono::minutes kResultWait{5};
    const auto outcome = instance_->AwaitResult(kResultWait, [this] { return terminating(); });
    switch (outcome.kind) {
    case AgentInstanceLink::HandOverResult::Result:
        qCDebug(lcAgent) << "the running agent's result:" << outcome.result;
        if (outcome.result >= 0)
            return 0;
        std::fprintf(stderr, "JemAgent: the running agent could not start the request; it shows why.\n");
        return -1;
    case AgentInstanceLink::HandOverResult::AgentEnded:
        std::fprintf(stderr, "JemAgent: the running agent ended before it started the request.\n");
        return -1;
    case AgentInstanceLink::HandOverResult::NoAnswerYet:
        std::fprintf(stderr, "JemAgent: the running agent took the request and has not finished it yet; this "
                             "start ends.\n");
        return 0;
    case AgentInstanceLink::HandOverResult::Cancelled:
        break;
    }
    return 0;
}

std::string TfrmClientMain::launchFileArgument() const {
    // The running agent has a working folder of its own: it gets the file by its full path.
    const std::string first = env_.arguments.value(0).toStdString();
    if (first.empty())
        return first;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(first, error);
    return error ? first : full.lexically_normal().string();
}

int TfrmClientMain::HandleStartRequest(int mode) {
    RequestGate::Step step(requests_);
    const std::string second = env_.arguments.value(1).toStdString();

    ActivateTrayIcon();
    TAgentLaunchDescriptor descriptor{};
    switch (mode) {
    case kModeLaunchFile:
        if (PrepareLaunch(kModeLaunchFile, descriptor, launchFileArgument()) < 0)
            return -1;
        break;
    case kModeCatalogueApp:
        if (PrepareLaunch(kModeCatalogueApp, descriptor, second) < 0)
            return -1;
        break;
    case kModePlain:
        // Whatever its result, the settings decide whether the stored launch starts again.
        static_cast<void>(PrepareLaunch(kModePlain, descriptor, std::string()));
        if (farm_.SessionType == 0)
            return 0;
        descriptor.Session.App_id = farm_.DefaultAppID.str();
        if (descriptor.Session.Screen_FULL == 3 && !terminating())
            static_cast<void>(LaunchApplication(descriptor)); // a failure is shown; the agent runs on
        return 0;
    case kModeStoredLaunch:
        // Whatever the settings hold, the application asked for is started.
        static_cast<void>(PrepareLaunch(kModeStoredLaunch, descriptor, second));
        descriptor.Farm.DefaultAppID = second;
        descriptor.Session.App_id = second;
        break;
    default:
        return -1;
    }
    if (terminating())
        return 0;
    if (ConnectAndList() < 0)
        return -1;
    if (terminating())
        return 0;
    // A launch that fails is shown by LaunchApplication; the catalogue is up, the agent runs on.
    static_cast<void>(LaunchApplication(descriptor));
    return 0;
}

void TfrmClientMain::OpenApplication(const QString& appId) {
    RequestGate::Step step(requests_);
    farm_.DefaultAppID = appId.toStdString();
    TAgentLaunchDescriptor descriptor{};
    const int result = proxyClient_->GetApplication(farm_, descriptor);
    catalogueView->ReportLaunchResult(result, proxyClient_->FailureOf(result));
    if (result == -9 && !proxyClient_->unopenedDownload().empty())
        ShowDownloadNotOpened(messages_, *language_, this, proxyClient_->unopenedDownload());
    if (result == 0)
        static_cast<void>(LaunchApplication(descriptor)); // a failure is shown there
}

void TfrmClientMain::spBtnRefreshClick() {
    static_cast<void>(ConnectAndList()); // the refresh is silent; the view keeps what it showed
}

} // namespace jem

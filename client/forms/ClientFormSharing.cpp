// Session sharing between clients of one account, and the private requests of other
// processes of the user (docs/ipc.md).
#include "ClientRequests.h"
#include "IPC.h"
#include "LaunchIntegrity.h"
#include "ShareAppRecord.h"
#include "ShareHandOver.h"
#include "TfrmClientForm.h"

#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <utility>

namespace jem {

Q_LOGGING_CATEGORY(lcSharing, "jem.client.sharing", QtWarningMsg)

namespace {
// Another client claimed the account's session but does not serve it yet: it is opening its
// server (a few milliseconds), or it hangs. How long and how often it is asked meanwhile.
constexpr auto kClaimWait = std::chrono::seconds(10);
constexpr int kClaimRetryMs = 50;
} // namespace

bool TfrmClientForm::TakeSharingPath() {
    const std::string key = MakeShareKey(launch_);
    CreateShareClient(QString::fromStdString(key));
    // Of the clients that start for one account at the same time (a launch file opened twice
    // in a row) one claims the session and serves it from the start of its connection; the
    // others hand their launches to it, and wait for its session if need be.
    const auto giveUp = std::chrono::steady_clock::now() + kClaimWait;
    for (;;) {
        if (HandOverApplication(*shareClient_, launch_.Session.App_id.str())) {
            closeMainForm(); // releases the IPC client
            return true;
        }
        shareClient_->Close(); // the next look starts afresh
        shareClaim_ = SessionClaim::TryClaim(key);
        if (shareClaim_ || std::chrono::steady_clock::now() >= giveUp)
            break;
        QThread::msleep(kClaimRetryMs);
    }
    if (!shareClaim_)
        qCWarning(lcSharing) << "another client claimed the session but does not serve it: connecting alone";
    CreateShareServer(QString::fromStdString(key));
    OpenShareServer(); // found from now on; what comes before the shell has started waits
    return false;
}

void TfrmClientForm::CreateShareClient(const QString& key) {
    if (shareClient_)
        return;
    shareClient_ = std::make_unique<TMSGIPCClient>();
    shareClient_->setSessionName(key);
}

void TfrmClientForm::CreateShareServer(const QString& key) {
    if (shareServer_)
        return;
    shareServer_ = std::make_unique<TMSGIPCServer>();
    shareServer_->setSessionName(key);
    connect(shareServer_.get(), &TMSGIPCServer::OnClientData, this,
            [this](const QByteArray& record, quint64) { ShareServerClientData(record); });
}

void TfrmClientForm::ReleaseShareIPC() {
    if (shareClient_) {
        shareClient_->Close();
        shareClient_.reset();
    }
    // Launches that waited for the session go on by themselves (the server's closing tells them).
    waitingLaunches_.clear();
    sessionServed_ = false;
    if (shareServer_) {
        shareServer_->Close();
        shareServer_.reset();
    }
    shareClaim_.reset(); // a later launch of the account may make a session of its own
}

void TfrmClientForm::OpenShareServer() {
    if (!shareServer_)
        return;
    try {
        shareServer_->Open();
    } catch (const IPCError& e) {
        // The session goes on unshared: later launches connect on their own.
        qCWarning(lcSharing) << "session sharing not offered:" << e.what();
        shareServer_.reset();
        shareClaim_.reset();
    }
}

void TfrmClientForm::ServeShareSession() {
    OpenShareServer();
    if (!shareServer_)
        return;
    sessionServed_ = true;
    // The launches that came while the session was being made, in the order they came.
    for (const auto& [data, appId] : std::exchange(waitingLaunches_, {}))
        if (shareServer_ && shareServer_->DeferredWaiting(data))
            shareServer_->FinishDeferred(data, OnStartApplicationRequest(QByteArray::fromStdString(appId)));
}

void TfrmClientForm::ShareServerClientData(const QByteArray& record) {
    const std::string appId = ReadShareAppRecord(record.constData(), static_cast<std::size_t>(record.size()));
    if (!sessionServed_) {
        // The shell has not started yet: the launch waits for it, when its sender can wait.
        if (const quint64 data = shareServer_->DeferData())
            waitingLaunches_.emplace_back(data, appId);
        return;
    }
    // Not written (the session is down or reconnecting): the sender is told, and connects
    // on its own.
    if (!OnStartApplicationRequest(QByteArray::fromStdString(appId)) && shareServer_)
        shareServer_->RefuseData();
}

void TfrmClientForm::OpenRequestServer() {
    if (requests_)
        return;
    requests_ = std::make_unique<TClientRequestServer>();
    connect(requests_.get(), &TClientRequestServer::startApplicationRequested, this,
            [this](const QString& appId) {
                if (!OnStartApplicationRequest(appId.toUtf8()))
                    requests_->RefuseRequest();
            });
    connect(requests_.get(), &TClientRequestServer::logoffRequested, this, [this] {
        if (!OnLogoffRequest())
            requests_->RefuseRequest();
    });
    connect(requests_.get(), &TClientRequestServer::keyChanged, this,
            [this](bool inserted) { OnUsbKeyChanged(inserted ? 1 : 2); });
    if (!requests_->Open())
        qCWarning(lcSharing) << "the request socket cannot be made: no requests of other processes";
}

} // namespace jem

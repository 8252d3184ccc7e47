// Session sharing between clients of one account, and the private requests of other
// processes of the user (docs/ipc.md).
#include "ClientRequests.h"
#include "IPC.h"
#include "LaunchIntegrity.h"
#include "ShareAppRecord.h"
#include "ShareHandOver.h"
#include "TfrmClientForm.h"

#include <QLoggingCategory>

namespace jem {

Q_LOGGING_CATEGORY(lcSharing, "jem.client.sharing", QtWarningMsg)

bool TfrmClientForm::TakeSharingPath() {
    const QString key = QString::fromStdString(MakeShareKey(launch_));
    CreateShareClient(key);
    if (HandOverApplication(*shareClient_, launch_.Session.App_id.str())) {
        closeMainForm(); // releases the IPC client
        return true;
    }
    CreateShareServer(key);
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
    if (shareServer_) {
        shareServer_->Close();
        shareServer_.reset();
    }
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
    }
}

void TfrmClientForm::ShareServerClientData(const QByteArray& record) {
    const std::string appId = ReadShareAppRecord(record.constData(), static_cast<std::size_t>(record.size()));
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

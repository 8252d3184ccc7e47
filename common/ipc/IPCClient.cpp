#include "IPC.h"

#include "IPCConnection.h"
#include "IPCLog.h"
#include "IPCSession.h"
#include "IPCSocketFolder.h"
#include "SessionHandOver.h"

#include <QThread>
#include <unistd.h>

namespace jem {

using namespace ipc;

TMSGIPCClient::TMSGIPCClient(QObject* owner) : QObject(owner) {}

TMSGIPCClient::~TMSGIPCClient() {
    dropConnection();
}

void TMSGIPCClient::dropConnection() {
    if (!connection_)
        return;
    // Possibly called from inside the connection's own handler: free it later.
    connection_->close();
    connection_->setParent(nullptr);
    connection_->deleteLater();
    connection_ = nullptr;
}

void TMSGIPCClient::Open() {
    if (active_)
        return;
    if (QThread::currentThread() != thread())
        qCWarning(lcIpc) << "client opened outside its owner thread";
    digest_ = IPCSessionDigest(sessionName_);
    if (!open_) {
        handle_ = NewIPCHandle();
        open_ = true;
    }
    const std::string folder = UsableSocketFolder();
    if (folder.empty())
        return; // as a client that cannot make its window: no server found
    std::optional<SessionServer> server = ConnectSessionServer(
        folder, digest_, handle_, answerTimeoutMs_, [](const char* why) { qCDebug(lcIpc) << why; });
    if (!server)
        return;
    connection_ = new IPCConnection(std::move(server->stream), this);
    serverHandle_ = server->handle;
    active_ = true;
    connection_->watch([this](IPCConnection& conn, const Frame& fr) { handleFrame(conn, fr); },
                       [this](IPCConnection&) { serverGone(); });
    emit OnConnect(serverHandle_);
}

void TMSGIPCClient::serverGone() {
    if (!active_)
        return;
    const TIPCHandle server = serverHandle_;
    serverHandle_ = 0;
    active_ = false;
    dropConnection();
    emit OnDisconnect(server);
}

void TMSGIPCClient::handleFrame(IPCConnection& connection, const Frame& frame) {
    switch (frame.type) {
    case kData:
        if (frame.session == digest_)
            emit OnData(QByteArray(frame.payload.data(), static_cast<qsizetype>(frame.payload.size())));
        // A receipt that cannot go out closes the connection, which the server then sees.
        if (connection.isOpen())
            static_cast<void>(connection.send(MakeFrame(kAck, SessionDigest{}, handle_),
                                              Clock::now() + std::chrono::milliseconds(answerTimeoutMs_)));
        break;
    case kServerDisconnecting:
        if (active_ && frame.handle == serverHandle_)
            serverGone();
        break;
    default:
        // A late answer or receipt: the first server to answer has won already.
        break;
    }
}

void TMSGIPCClient::Send(const void* data, qsizetype size) {
    if (!active_ || !connection_)
        return;
    if (size < 0 || static_cast<quint64>(size) > kMaxFramePayload) {
        qCWarning(lcIpc) << "data of" << size << "bytes not sent: larger than a message may be";
        return;
    }
    std::string payload;
    if (data && size > 0)
        payload.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    // Frames that come before the receipt are handled as they would be by the event loop.
    IPCConnection* c = connection_;
    const DataReceipt receipt = HandDataToServer(
        *c, digest_, handle_, std::move(payload), sendTimeoutMs_,
        [this, c](const Frame& f) { handleFrame(*c, f); }, mayWait_);
    if (receipt == DataReceipt::ServerGone)
        serverGone();
    else if (receipt == DataReceipt::NotConfirmed)
        qCWarning(lcIpc) << "the server did not confirm the data in time";
}

void TMSGIPCClient::Close() {
    // A notice that cannot go out changes nothing: the connection is dropped either way.
    if (active_ && connection_)
        static_cast<void>(connection_->send(MakeFrame(kClientDisconnecting, digest_, handle_),
                                            Clock::now() + std::chrono::milliseconds(answerTimeoutMs_)));
    active_ = false;
    serverHandle_ = 0;
    dropConnection();
    open_ = false;
    handle_ = 0;
}

} // namespace jem

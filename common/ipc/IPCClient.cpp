#include "IPC.h"

#include "IPCConnection.h"
#include "IPCLog.h"
#include "IPCSession.h"
#include "IPCSocketFolder.h"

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
    for (const std::string& name : ListSockets(folder, IPCServerSocketPrefix(digest_)))
        if (tryServer(folder + "/" + name))
            return;
}

bool TMSGIPCClient::tryServer(const std::string& path) {
    ConnectOutcome outcome;
    int fd = ConnectLocalSocket(path, outcome);
    if (outcome == ConnectOutcome::Stale) {
        qCDebug(lcIpc) << "removing a socket left by a server that ended";
        ::unlink(path.c_str());
        return false;
    }
    if (outcome == ConnectOutcome::OtherUser)
        qCWarning(lcIpc) << "skipped a server socket of another user";
    if (fd < 0)
        return false;

    auto* c = new IPCConnection(fd, this);
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs_);
    if (c->send(MakeFrame(kConnectRequest, digest_, handle_), deadline)) {
        while (std::optional<Frame> f = c->waitFrame(deadline)) {
            if (f->type != kConnectResponse)
                continue; // nothing else is expected before the answer
            connection_ = c;
            serverHandle_ = f->handle;
            active_ = true;
            c->watch([this](IPCConnection& conn, const Frame& fr) { handleFrame(conn, fr); },
                     [this](IPCConnection&) { serverGone(); });
            emit OnConnect(serverHandle_);
            return true;
        }
    }
    qCDebug(lcIpc) << "a server did not answer in time; skipped";
    delete c;
    return false;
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
        if (connection.isOpen())
            // A server that is gone misses its confirmation; the connection notices it.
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
    IPCConnection* c = connection_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendTimeoutMs_);
    if (!c->send(MakeFrame(kData, digest_, handle_, std::move(payload)), deadline)) {
        serverGone();
        return;
    }
    while (c == connection_) {
        std::optional<Frame> f = c->waitFrame(deadline);
        if (!f) {
            if (!c->isOpen())
                serverGone();
            else
                qCWarning(lcIpc) << "the server did not confirm the data in time";
            return;
        }
        if (f->type == kAck)
            return;
        handleFrame(*c, *f); // e.g. the server closing meanwhile
    }
}

void TMSGIPCClient::Close() {
    if (active_ && connection_)
        // A farewell the server cannot take: it sees the connection close instead.
        static_cast<void>(connection_->send(MakeFrame(kClientDisconnecting, digest_, handle_),
                                            Clock::now() + std::chrono::milliseconds(answerTimeoutMs_)));
    active_ = false;
    serverHandle_ = 0;
    dropConnection();
    open_ = false;
    handle_ = 0;
}

} // namespace jem

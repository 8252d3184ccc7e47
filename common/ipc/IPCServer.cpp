#include "IPC.h"

#include "IPCConnectionSet.h"
#include "IPCListener.h"
#include "IPCLog.h"
#include "IPCSession.h"
#include "IPCSocketFolder.h"

#include <QThread>

namespace jem {

using namespace ipc;

namespace {
// Answers and notices are a few dozen bytes; a peer that takes this long to make room is dropped.
constexpr auto kWriteTimeout = std::chrono::seconds(2);
// How often a sender of deferred data hears that it is still pending: well within its wait.
constexpr int kPendingRepeatMs = 1000;
} // namespace

TMSGIPCServer::TMSGIPCServer(QObject* owner)
    : QObject(owner), connections_(std::make_unique<IPCConnectionSet>(
                          this, [this](IPCConnection& conn, const Frame& f) { handleFrame(conn, f); })) {
    stillPending_.setInterval(kPendingRepeatMs);
    connect(&stillPending_, &QTimer::timeout, this, &TMSGIPCServer::tellDeferredToWait);
}

TMSGIPCServer::~TMSGIPCServer() {
    if (listener_)
        tellClientsAndClose(false);
}

void TMSGIPCServer::Open() {
    if (active_)
        return;
    if (QThread::currentThread() != thread())
        qCWarning(lcIpc) << "server opened outside its owner thread";
    digest_ = IPCSessionDigest(sessionName_);
    const std::string folder = UsableSocketFolder();
    if (!folder.empty()) {
        const std::string path = folder + "/" + NewSocketName(IPCServerSocketPrefix(digest_));
        listener_ = new IPCListener(
            path, [this](int fd) { connections_->accept(fd); }, this);
        if (!listener_->isOpen()) {
            qCWarning(lcIpc) << "cannot listen in the socket folder";
            delete listener_;
            listener_ = nullptr;
        }
    }
    if (!listener_)
        throw IPCError("Cannot Allocate Window Handle");
    handle_ = NewIPCHandle();
    active_ = true;
    qCDebug(lcIpc) << "server" << Qt::hex << handle_ << "serves session"
                   << QByteArray(reinterpret_cast<const char*>(digest_.data()), 6).toHex();
    emit OnAfterOpen(this);
}

void TMSGIPCServer::Close() {
    if (!active_ || !listener_)
        return;
    tellClientsAndClose(true);
    active_ = false;
    emit OnAfterClose(this);
}

quint64 TMSGIPCServer::DeferData() {
    if (!senderMayWait_) {
        refused_ = true;
        return 0;
    }
    deferred_ = true;
    return lastDeferred_ + 1; // taken when the handler returns
}

void TMSGIPCServer::FinishDeferred(quint64 data, bool taken) {
    const auto found = waiting_.find(data);
    if (found == waiting_.end())
        return;
    IPCConnection* connection = found->second;
    waiting_.erase(found);
    if (waiting_.empty())
        stillPending_.stop();
    if (connection == nullptr || !connection->isOpen())
        return;
    qCDebug(lcIpc) << "deferred data" << data << (taken ? "carried out" : "refused");
    if (!taken || !connection->send(MakeFrame(kAck, SessionDigest{}, handle_), Clock::now() + kWriteTimeout))
        connections_->drop(*connection);
}

bool TMSGIPCServer::DeferredWaiting(quint64 data) const {
    const auto found = waiting_.find(data);
    return found != waiting_.end() && found->second != nullptr && found->second->isOpen();
}

void TMSGIPCServer::tellDeferredToWait() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        IPCConnection* connection = it->second;
        // A sender that went, or a notice that cannot go out: the data is no longer waited for.
        if (connection == nullptr || !connection->isOpen() ||
            !connection->send(MakeFrame(kPending, SessionDigest{}, handle_), Clock::now() + kWriteTimeout))
            it = waiting_.erase(it);
        else
            ++it;
    }
    if (waiting_.empty())
        stillPending_.stop();
}

void TMSGIPCServer::tellClientsAndClose(bool withSession) {
    const SessionDigest session = withSession ? digest_ : SessionDigest{};
    const Frame notice = MakeFrame(kServerDisconnecting, session, handle_);
    listener_->close();
    listener_->deleteLater();
    listener_ = nullptr;
    // Best effort: every connection is closed right after its notice, sent or not. Senders of
    // deferred data learn so too: the data will not be carried out here.
    connections_->closeAll(
        [&notice](IPCConnection& c) { static_cast<void>(c.send(notice, Clock::now() + kWriteTimeout)); });
    waiting_.clear();
    stillPending_.stop();
    handle_ = 0;
}

void TMSGIPCServer::handleFrame(IPCConnection& connection, const Frame& frame) {
    switch (frame.type) {
    case kData: {
        // The receipt goes out after the handler, so the sender's Send returns only then.
        const TIPCHandle server = handle_;
        refused_ = false;
        deferred_ = false;
        senderMayWait_ = (frame.flags & kDataMayWait) != 0;
        if (frame.session == digest_) {
            emit OnClientData(QByteArray(frame.payload.data(), static_cast<qsizetype>(frame.payload.size())),
                              frame.handle);
        } else {
            qCDebug(lcIpc) << "data of another session ignored";
        }
        senderMayWait_ = false;
        if (deferred_ && !refused_) {
            deferred_ = false;
            const quint64 data = ++lastDeferred_;
            if (!connection.send(MakeFrame(kPending, SessionDigest{}, server),
                                 Clock::now() + kWriteTimeout)) {
                connections_->drop(connection);
                break;
            }
            qCDebug(lcIpc) << "data deferred as" << data;
            waiting_.emplace(data, &connection);
            stillPending_.start();
            break;
        }
        deferred_ = false;
        if (refused_) {
            refused_ = false;
            qCDebug(lcIpc) << "data refused by the handler";
            connections_->drop(connection);
            break;
        }
        // A receipt that cannot go out closes the connection, which the client then sees.
        if (connection.isOpen())
            static_cast<void>(
                connection.send(MakeFrame(kAck, SessionDigest{}, server), Clock::now() + kWriteTimeout));
        break;
    }
    case kConnectRequest:
        if (frame.session != digest_ || !active_ || frame.handle == 0) {
            // Not for this server: close, so the client moves on at once.
            connections_->drop(connection);
            break;
        }
        if (connection.send(MakeFrame(kConnectResponse, SessionDigest{}, handle_),
                            Clock::now() + kWriteTimeout))
            emit OnConnect(frame.handle);
        else
            connections_->drop(connection);
        break;
    default:
        // Client notices included: the server keeps no list of clients.
        break;
    }
}

} // namespace jem

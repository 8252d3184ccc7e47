#pragma once

// Window-message IPC, Linux form: a process announces a session under a name
// (TMSGIPCServer) and another process of the same user finds it and hands it a block of data
// (TMSGIPCClient). JemClient serves its share key this way; a second JemClient and JemAgent
// hand an application over to it. The transport is a Unix socket per server in the user's
// runtime folder (docs/ipc.md); peers of other users are refused.
//
// Every call and every signal belongs to the thread that owns the component: handlers run in
// that thread's event loop. `Open` of a client and `Send` block the caller (each wait bounded
// by a time-out) until the other side has answered.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace jem {

namespace ipc {
class IPCConnection;
class IPCConnectionSet;
class IPCListener;
struct Frame;
} // namespace ipc

// Identifies one open component among the processes of the machine, as a window handle
// does: the process id in the high 32 bits, a per-process sequence in the low ones; never 0.
using TIPCHandle = quint64;

// Raised by TMSGIPCServer::Open when the server cannot be announced.
class IPCError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMSGIPCServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SessionName READ SessionName WRITE setSessionName)
    Q_PROPERTY(bool Active READ Active)
public:
    explicit TMSGIPCServer(QObject* owner = nullptr);
    // Tells connected clients that the server goes away; OnAfterClose is not raised.
    ~TMSGIPCServer() override;

    QString SessionName() const { return sessionName_; }
    void setSessionName(const QString& name) { sessionName_ = name; }
    bool Active() const { return active_; }
    // This server's handle while open, 0 while closed.
    TIPCHandle Handle() const { return handle_; }

    // Announces the session; does nothing when Active. Throws IPCError
    // ("Cannot Allocate Window Handle") when the socket cannot be made.
    void Open();
    // Tells connected clients, stops serving, raises OnAfterClose; does nothing when closed.
    void Close();
    // Called by an OnClientData handler that could not carry the data out: the sender gets
    // no receipt and its connection is closed, so its Send reports the data not taken.
    void RefuseData() { refused_ = true; }
    // Called by an OnClientData handler that cannot carry the data out yet but will (the
    // session is still being made). A sender that said it may wait is told so, again every
    // second, and gets its receipt or refusal through FinishDeferred; the number returned
    // names the data. A sender that may not wait is refused at once (as by RefuseData): 0.
    quint64 DeferData();
    // The deferred data was carried out (`taken`: the sender gets its receipt) or not (its
    // connection is closed, the sender goes on by itself). Nothing when the sender has gone.
    void FinishDeferred(quint64 data, bool taken);
    // The sender of the deferred data still waits for it.
    bool DeferredWaiting(quint64 data) const;

signals:
    // A client sent data of this session. The array holds exactly the bytes sent.
    void OnClientData(const QByteArray& MsgPointer, quint64 AHwnd);
    // A client of this session connected; raised after it was answered.
    void OnConnect(quint64 AHwnd);
    // Kept for the component's shape: the server keeps no list of clients and never raises it.
    void OnDisconnect(quint64 AHwnd);
    void OnAfterOpen(QObject* Sender);
    void OnAfterClose(QObject* Sender);

private:
    void handleFrame(ipc::IPCConnection& connection, const ipc::Frame& frame);
    void tellClientsAndClose(bool withSession);
    void tellDeferredToWait();

    QString sessionName_;
    bool active_ = false;
    TIPCHandle handle_ = 0;
    std::array<std::uint8_t, 32> digest_{};
    ipc::IPCListener* listener_ = nullptr;
    std::unique_ptr<ipc::IPCConnectionSet> connections_;
    bool refused_ = false;  // set by the running OnClientData handler
    bool deferred_ = false; // likewise
    bool senderMayWait_ = false;
    quint64 lastDeferred_ = 0;
    std::map<quint64, QPointer<ipc::IPCConnection>> waiting_; // deferred data by number
    QTimer stillPending_;
};

class TMSGIPCClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SessionName READ SessionName WRITE setSessionName)
    Q_PROPERTY(bool Active READ Active)
public:
    explicit TMSGIPCClient(QObject* owner = nullptr);
    // Drops the connection without a notice.
    ~TMSGIPCClient() override;

    QString SessionName() const { return sessionName_; }
    void setSessionName(const QString& name) { sessionName_ = name; }
    // True while connected to a server.
    bool Active() const { return active_; }
    // The connected server's handle, 0 while not connected.
    TIPCHandle ServerHandle() const { return serverHandle_; }
    // This client's handle while open, 0 while closed.
    TIPCHandle Handle() const { return handle_; }

    // How long Open waits for one server's answer (a server that does not answer in time is
    // skipped) and how long Send waits for the server's receipt. Milliseconds.
    int AnswerTimeout() const { return answerTimeoutMs_; }
    void setAnswerTimeout(int milliseconds) { answerTimeoutMs_ = milliseconds; }
    int SendTimeout() const { return sendTimeoutMs_; }
    void setSendTimeout(int milliseconds) { sendTimeoutMs_ = milliseconds; }
    // Send may wait for a server that is still making its session and says it will carry the
    // data out (TMSGIPCServer::DeferData), beyond SendTimeout. Off by default: a sender with
    // a window to keep alive goes on by itself instead.
    bool MayWait() const { return mayWait_; }
    void setMayWait(bool mayWait) { mayWait_ = mayWait; }

    // Looks for a server of the session, oldest first; the first that answers wins, and
    // OnConnect is raised before Open returns. Active then tells whether one was found.
    // Does nothing when Active.
    void Open();
    // Tells the server when connected, then drops everything.
    void Close();
    // Hands `size` bytes to the server and returns once its handler has run (or the
    // receipt did not come within SendTimeout). Does nothing when not connected.
    void Send(const void* data, qsizetype size);
    void Send(const QByteArray& data) { Send(data.constData(), data.size()); }

signals:
    // Data of this session sent to the client. The array holds exactly the bytes sent.
    void OnData(const QByteArray& MsgPointer);
    void OnConnect(quint64 AHwnd);
    // The server closed, was destroyed or its process ended.
    void OnDisconnect(quint64 AHwnd);

private:
    void handleFrame(ipc::IPCConnection& connection, const ipc::Frame& frame);
    void serverGone();
    void dropConnection();

    QString sessionName_;
    bool open_ = false;
    bool active_ = false;
    TIPCHandle handle_ = 0;
    TIPCHandle serverHandle_ = 0;
    int answerTimeoutMs_ = 2000;
    int sendTimeoutMs_ = 5000;
    bool mayWait_ = false;
    std::array<std::uint8_t, 32> digest_{};
    ipc::IPCConnection* connection_ = nullptr;
};

} // namespace jem

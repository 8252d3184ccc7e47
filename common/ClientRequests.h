#pragma once

// The requests other processes of the user send to a running JemClient: start an application
// in its session, log the session off, the USB key was inserted or removed. Each running
// client owns one TClientRequestServer (a socket of its own in the user's runtime folder);
// `JemClient --start-app ID`, `--logoff`, `--key-inserted` and `--key-removed` send them
// (RunClientRequestCommand). Only processes of the same user are served. See docs/ipc.md.
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jem {

namespace ipc {
class IPCConnection;
class IPCConnectionSet;
class IPCListener;
struct Frame;
} // namespace ipc

// Numbered as the window messages the requests stand for.
enum class TClientRequestKind : std::uint16_t {
    StartApplication = 0x1850,
    Logoff = 0x1851,
    KeyChanged = 0x1852,
};

struct TClientRequest {
    TClientRequestKind kind = TClientRequestKind::Logoff;
    std::string appId;        // StartApplication: UTF-8, up to the first zero byte
    bool keyInserted = false; // KeyChanged: true inserted (1), false removed (2)

    bool operator==(const TClientRequest&) const = default;
};

// Reads one request frame from the start of `data` without reading past `size`. nullopt
// for an incomplete or malformed frame, another frame type, or a key state other than 1 or 2.
std::optional<TClientRequest> ParseClientRequest(const std::uint8_t* data, std::size_t size);
// The frame bytes of a request (what the sender writes).
std::string EncodeClientRequest(const TClientRequest& request);

class TClientRequestServer : public QObject {
    Q_OBJECT
public:
    explicit TClientRequestServer(QObject* parent = nullptr);
    ~TClientRequestServer() override;

    // Opens this process's request socket; false when it cannot be made (the client then
    // runs on without taking requests). Does nothing when already open.
    [[nodiscard]] bool Open();
    void Close();
    bool Active() const { return listener_ != nullptr; }
    // Called by a request's handler that could not carry it out: the sender gets no
    // confirmation, so it counts the request as not delivered.
    void RefuseRequest() { refused_ = true; }

signals:
    void startApplicationRequested(const QString& appId);
    void logoffRequested();
    void keyChanged(bool inserted);

private:
    void handleFrame(ipc::IPCConnection& connection, const ipc::Frame& frame);

    ipc::IPCListener* listener_ = nullptr;
    std::unique_ptr<ipc::IPCConnectionSet> connections_;
    bool refused_ = false; // set by the running handler
};

enum class TRequestTargets {
    Newest, // the client started last that answers
    Every,  // every running client
};

// Delivers a request; returns how many clients confirmed it (their handler had run). Sockets
// left by clients that ended are removed; a client that does not confirm within
// `timeoutMs` is skipped. -1 when the socket folder cannot be used.
[[nodiscard]] int SendClientRequest(const TClientRequest& request, TRequestTargets targets, int timeoutMs = 2000);

// Exit codes of RunClientRequestCommand.
constexpr int kClientRequestDelivered = 0;
constexpr int kClientRequestUsage = 2;    // a request switch with missing or extra arguments
constexpr int kClientRequestNoClient = 3; // no running client of this user confirmed it
constexpr int kClientRequestNoFolder = 4; // the runtime socket folder cannot be used

struct TClientRequestCommand {
    enum Status { NotARequest, Usage, Request } status = NotARequest;
    TClientRequest request;
    TRequestTargets targets = TRequestTargets::Every;
};

// The command line (argv[0] excluded): "--start-app ID" goes to the newest client;
// "--logoff", "--key-inserted" and "--key-removed" go to every client.
TClientRequestCommand ParseClientRequestArguments(const std::vector<std::string>& args);

// For JemClient's main: nullopt when the command line is not a request (JemClient goes on
// with its launch file), otherwise the request is sent and the exit code returned, with a
// line on standard error when it was not delivered.
std::optional<int> RunClientRequestCommand(int argc, const char* const* argv);

} // namespace jem

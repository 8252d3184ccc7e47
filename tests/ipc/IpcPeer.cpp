// A peer for the IPC tests, one process per role, driven by its arguments; it reports what
// happens as lines on standard output.
//   [--uid N] server NAME [--slow MS | --refuse | --defer]
//       SIGUSR1: Close, SIGUSR2: Open again, SIGHUP: carry deferred data out, SIGTERM: end
//       prints "open <n> <handle>", "connect <client>", "data <n> <size> <sha256> from <client>",
//       with --defer "deferred <id>" (or "refused"), on SIGHUP "carried <id> waiting|gone"
//   [--uid N] requests                  a client request server
//   [--uid N] raw-connect PATH NAME     connect request by hand, without any checks
//   [--uid N] raw-server PATH           answers every connect request, by hand
//   claim NAME                          "claim held" (kept until SIGTERM) or "claim taken"
#include "ClientRequests.h"
#include "IPC.h"
#include "IPCSession.h"
#include "IPCWire.h"
#include "LocalSockets.h"
#include "SessionClaim.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace jem;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Signals arrive as bytes on a pipe, so they are handled in the event loop.
void watchSignals(QObject* owner, std::function<void(int)> handler) {
    if (::pipe(signalPipe) != 0)
        std::exit(90);
    for (int sig : {SIGUSR1, SIGUSR2, SIGTERM, SIGHUP})
        std::signal(sig, onSignal);
    auto* n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(n, &QSocketNotifier::activated, owner, [handler] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) == 1)
            handler(c);
    });
}

int runServer(QCoreApplication& app, const QString& name, int slowMs, bool refuse, bool defer = false) {
    auto server = std::make_unique<TMSGIPCServer>();
    server->setSessionName(name);
    QObject::connect(server.get(), &TMSGIPCServer::OnConnect,
                     [](quint64 h) { say("connect " + std::to_string(h)); });
    // Lines are numbered per kind, so a test can wait for the n-th one.
    int opens = 0, datas = 0;
    std::vector<quint64> deferred;
    QObject::connect(server.get(), &TMSGIPCServer::OnClientData,
                     [slowMs, refuse, defer, &datas, &server, &deferred](const QByteArray& data, quint64 h) {
                         say("data " + std::to_string(++datas) + " " + std::to_string(data.size()) + " " +
                             sha256(data) + " from " + std::to_string(h));
                         if (defer) {
                             const quint64 id = server->DeferData(); // a session still being made
                             if (id != 0)
                                 deferred.push_back(id);
                             say(id != 0 ? "deferred " + std::to_string(id) : std::string("refused"));
                             return;
                         }
                         if (slowMs > 0)
                             std::this_thread::sleep_for(
                                 std::chrono::milliseconds(slowMs)); // a handler that takes a while
                         if (refuse)
                             server->RefuseData(); // a handler that could not carry the data out
                         say(refuse ? "refused" : "handled");
                     });
    QObject::connect(server.get(), &TMSGIPCServer::OnAfterOpen, [&server, &opens](QObject*) {
        say("open " + std::to_string(++opens) + " " + std::to_string(server->Handle()));
    });
    QObject::connect(server.get(), &TMSGIPCServer::OnAfterClose, [](QObject*) { say("closed"); });
    watchSignals(&app, [&](int sig) {
        if (sig == SIGUSR1) {
            server->Close();
        } else if (sig == SIGUSR2) {
            server->Open();
        } else if (sig == SIGHUP) {
            for (const quint64 id : std::exchange(deferred, {})) {
                say("carried " + std::to_string(id) + (server->DeferredWaiting(id) ? " waiting" : " gone"));
                server->FinishDeferred(id, true);
            }
        } else {
            app.quit();
        }
    });
    server->Open();
    app.exec();
    server.reset(); // the destruction notice
    say("bye");
    return 0;
}

int runRequests(QCoreApplication& app) {
    TClientRequestServer requests;
    QObject::connect(&requests, &TClientRequestServer::startApplicationRequested,
                     [](const QString& id) { say("start-app " + id.toStdString()); });
    QObject::connect(&requests, &TClientRequestServer::logoffRequested, [] { say("logoff"); });
    QObject::connect(&requests, &TClientRequestServer::keyChanged,
                     [](bool inserted) { say(inserted ? "key inserted" : "key removed"); });
    watchSignals(&app, [&](int) { app.quit(); });
    say(requests.Open() ? "ready" : "cannot-open");
    app.exec();
    requests.Close();
    say("bye");
    return 0;
}

int rawSocket(const char* path, bool listenHere) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenHere) {
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            return -1;
        ::chmod(path, 0777);
        return fd;
    }
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
}

// Reads one frame within the time; nullopt on time-out or end of stream.
std::optional<ipc::Frame> readFrame(int fd, int timeoutMs) {
    std::string buffer;
    const auto deadline = ipc::Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ipc::WaitReadable(fd, deadline)) {
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<size_t>(n));
        auto r = ipc::ParseIPCFrame(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
        if (r.status == ipc::ParseStatus::Complete)
            return r.frame;
    }
    return std::nullopt;
}

int runRawConnect(const char* path, const char* name) {
    int fd = rawSocket(path, false);
    if (fd < 0) {
        say("cannot-connect");
        return 0;
    }
    const auto digest = ipc::IPCSessionDigest(QString::fromUtf8(name));
    const std::string bytes = ipc::EncodeIPCFrame(ipc::MakeFrame(ipc::kConnectRequest, digest, 12345));
    [[maybe_unused]] auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    auto f = readFrame(fd, 5000);
    say(f && f->type == ipc::kConnectResponse ? "answered" : "unanswered");
    return 0;
}

int runRawServer(const char* path) {
    int fd = rawSocket(path, true);
    if (fd < 0) {
        say("cannot-listen");
        return 1;
    }
    say("listening");
    while (true) {
        int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            continue;
        auto f = readFrame(peer, 5000);
        if (f && f->type == ipc::kConnectRequest) {
            say("request");
            const std::string bytes =
                ipc::EncodeIPCFrame(ipc::MakeFrame(ipc::kConnectResponse, ipc::SessionDigest{}, 777));
            [[maybe_unused]] auto n = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        } else {
            say("hangup");
        }
        ::close(peer);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int i = 1;
    if (argc > 3 && std::strcmp(argv[1], "--uid") == 0) {
        const auto id = static_cast<uid_t>(std::atoi(argv[2]));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
            say("cannot-setuid");
            return 91;
        }
        i = 3;
    }
    if (argc <= i)
        return 2;
    const std::string mode = argv[i];
    char** rest = argv + i + 1;
    const int restCount = argc - i - 1;
    if (mode == "server" && (restCount == 1 || (restCount == 3 && std::strcmp(rest[1], "--slow") == 0))) {
        QCoreApplication app(argc, argv);
        return runServer(app, QString::fromUtf8(rest[0]), restCount == 3 ? std::atoi(rest[2]) : 0, false);
    }
    if (mode == "server" && restCount == 2 && std::strcmp(rest[1], "--refuse") == 0) {
        QCoreApplication app(argc, argv);
        return runServer(app, QString::fromUtf8(rest[0]), 0, true);
    }
    if (mode == "server" && restCount == 2 && std::strcmp(rest[1], "--defer") == 0) {
        QCoreApplication app(argc, argv);
        return runServer(app, QString::fromUtf8(rest[0]), 0, false, true);
    }
    if (mode == "requests") {
        QCoreApplication app(argc, argv);
        return runRequests(app);
    }
    if (mode == "claim" && restCount == 1) {
        std::optional<SessionClaim> claim = SessionClaim::TryClaim(rest[0]);
        say(claim ? "claim held" : "claim taken");
        if (claim)
            ::pause(); // until SIGTERM ends the process, and the claim with it
        return 0;
    }
    if (mode == "raw-connect" && restCount == 2)
        return runRawConnect(rest[0], rest[1]);
    if (mode == "raw-server" && restCount == 1)
        return runRawServer(rest[0]);
    return 2;
}

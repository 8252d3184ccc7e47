// jem-seamless-x11: the server's half of the seamless partner for X11 sessions. It runs in the
// session, watches the X server's top-level windows and describes them to the client on
// "CSML" through xrdp's channel API; it carries out what the client asks (activate, minimize or
// restore, close, move or resize). docs/seamless.md.
//
// usage: jem-seamless-x11 [--relay-stdin]
//   --relay-stdin  the client's messages come on standard input: the session's shell, which
//                  opened "CSML" first and so receives what the client sends on it, passes the
//                  partner's messages on ("P+4D" ...). Without it, they are read from the channel.
#include "ClientStream.h"
#include "X11Windows.h"
#include "XrdpStaticChannel.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace jem::seamless;
    using Clock = std::chrono::steady_clock;
    bool relay = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--relay-stdin") == 0) {
            relay = true;
        } else {
            std::fprintf(stderr, "usage: jem-seamless-x11 [--relay-stdin]\n");
            return 2;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "jem-seamless-x11: cannot reach the X server (DISPLAY)\n");
        return 1;
    }
    // JEM_SEAMLESS_LOG names a file for one line per message, for an administrator's look.
    FILE* log = std::getenv("JEM_SEAMLESS_LOG") ? std::fopen(std::getenv("JEM_SEAMLESS_LOG"), "a") : nullptr;
    auto note = [log](const char* what, const Message& m) {
        if (log) {
            std::fprintf(log, "%s type 0x%02x\n", what, static_cast<unsigned>(TypeOf(m)));
            std::fflush(log);
        }
    };
    X11Windows windows(x);
    XrdpStaticChannel channel("CSML");
    ClientStream fromClient;
    auto send = [&](const Message& m) {
        note(channel.send(EncodeMessage(m)) ? "sent" : "not sent", m);
    };
    auto handleClient = [&] {
        while (const auto message = fromClient.next()) {
            note("received", *message);
            if (std::holds_alternative<ClientHello>(*message)) {
                send(ServerHello{true});
                for (const Message& m : windows.everything())
                    send(m);
            } else {
                for (const Message& m : windows.carryOut(*message))
                    send(m);
            }
        }
    };

    auto nextTry = Clock::now();
    bool relayOpen = relay;
    while (!gStop) {
        // The channel server starts with the session and the client may come later: keep trying.
        if (!channel.isOpen() && Clock::now() >= nextTry) {
            if (channel.open())
                send(ServerHello{false});
            nextTry = Clock::now() + std::chrono::milliseconds(200);
        }
        pollfd fds[3] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {channel.fd(), POLLIN, 0},
                         {relayOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 3, 200) < 0 && errno != EINTR)
            break;
        if (xcb_connection_has_error(x))
            break; // the session's X server ended
        if (channel.isOpen()) {
            for (const Message& m : windows.takeEvents())
                send(m);
        } else {
            windows.takeEvents(); // kept current; the client hears everything after its hello
        }
        if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            fromClient.append(channel.read());
            handleClient();
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                relayOpen = false;
            else
                fromClient.append(std::string_view(buffer, static_cast<size_t>(got)));
        }
        // Requests that came before the channel opened are answered once it is.
        if (channel.isOpen())
            handleClient();
    }
    xcb_disconnect(x);
    if (log)
        std::fclose(log);
    return 0;
}

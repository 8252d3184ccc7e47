// A small X session manager for the client's tests: it takes clients on a local ICE socket
// only and, on a signal from the test, asks them to save (SIGUSR1: a checkpoint, no shutdown)
// or ends the desktop session (SIGUSR2: save with shutdown, then "die"). It reports on
// standard output, one line per step:
//   SESSION_MANAGER=<network ids>   listening (the value clients need)
//   registered                       a client registered
//   checkpoint sent | shutdown sent  a save was asked for
//   save done <0|1>                  the client finished saving
//   die sent                         after a shutdown's save
//   closed                           a client closed its connection
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int _IceTransNoListen(const char* protocol); // libICE: keep a transport closed

namespace {

int gSignalPipe[2] = {-1, -1};
std::vector<SmsConn> gClients;
bool gShutdown = false;

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

extern "C" void onSignal(int signal) {
    const char byte = signal == SIGUSR1 ? '1' : '2';
    const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    (void)written;
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    gClients.push_back(conn);
    say("registered");
    return ok;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn conn, SmPointer, Bool success) {
    std::printf("save done %d\n", success ? 1 : 0);
    std::fflush(stdout);
    if (gShutdown) {
        SmsDie(conn);
        say("die sent");
    } else {
        SmsSaveComplete(conn);
    }
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    for (auto it = gClients.begin(); it != gClients.end(); ++it)
        if (*it == conn) {
            gClients.erase(it);
            break;
        }
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// Only local connections exist (the TCP transport is never opened): every one is the user's.
Bool acceptLocal(char*) {
    return True;
}

void askToSave(bool shutdown) {
    gShutdown = shutdown;
    for (SmsConn conn : gClients)
        SmsSaveYourself(conn, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
    say(shutdown ? "shutdown sent" : "checkpoint sent");
}

} // namespace

int main() {
    char error[256] = {};
    if (!SmsInitialize("jem-test-session-manager", "1.0", newClient, nullptr, acceptLocal, sizeof error,
                       error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    // A client that goes away is no reason to end, as libICE's default would make it.
    IceSetIOErrorHandler([](IceConn) {});
    _IceTransNoListen("tcp");
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], acceptLocal);
    char* ids = IceComposeNetworkIdList(count, listeners);
    std::printf("SESSION_MANAGER=%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    if (::pipe(gSignalPipe) != 0)
        return 1;
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);

    std::vector<IceConn> connections;
    for (;;) {
        std::vector<pollfd> fds{{gSignalPipe[0], POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn c : connections)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue; // a signal came in
        if (fds[0].revents & POLLIN) {
            char which = 0;
            if (::read(gSignalPipe[0], &which, 1) == 1)
                askToSave(which == '2');
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            if (IceConn c = IceAcceptConnection(listeners[i], &status))
                connections.push_back(c);
        }
        for (size_t i = 0; i < connections.size();) {
            const pollfd& fd = fds[1 + count + i];
            if (i < fds.size() - 1 - count && (fd.revents & (POLLIN | POLLHUP | POLLERR))) {
                Bool reply = False;
                const IceProcessMessagesStatus s = IceProcessMessages(connections[i], nullptr, &reply);
                if (s == IceProcessMessagesIOError || s == IceProcessMessagesConnectionClosed) {
                    if (s == IceProcessMessagesIOError)
                        IceCloseConnection(connections[i]);
                    connections.erase(connections.begin() + static_cast<long>(i));
                    fds.erase(fds.begin() + 1 + count + static_cast<long>(i));
                    continue;
                }
            }
            ++i;
        }
    }
}

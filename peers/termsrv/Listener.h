#pragma once

#include "EventLog.h"
#include "PeerSession.h"

typedef struct rdp_freerdp_peer freerdp_peer;

#include <atomic>
#include <thread>
#include <vector>

typedef struct rdp_freerdp_listener freerdp_listener;

namespace jem::termsrv {

// Listens on 127.0.0.1 and runs every accepted client in a PeerSession thread of its own.
class Listener {
public:
    Listener(const ServerConfig& config, EventLog& log, const std::atomic<bool>& stop);
    ~Listener(); // joins every session
    // Binds (port 0: the system picks one); returns the port, or -1.
    int open(int port);
    void run(); // until stop is set

    static int onPeerAcceptedThunk(freerdp_listener* listener, freerdp_peer* peer);

private:
    const ServerConfig& config_;
    EventLog& log_;
    const std::atomic<bool>& stop_;
    freerdp_listener* listener_ = nullptr;
    int connections_ = 0;
    std::vector<std::thread> sessions_;
    std::vector<freerdp_peer*> silent_; // accepted, never answered; closed at the end
};

} // namespace jem::termsrv

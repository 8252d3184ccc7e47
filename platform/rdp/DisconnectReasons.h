#pragma once

#include <cstdint>

namespace jem {

// Disconnect reasons as the Windows terminal-services control reports them (a subset).
enum DisconnectReason : int {
    kReasonNoInfo = 0,
    kReasonLocalDisconnect = 1,         // the client ended the session
    kReasonRemoteByUser = 2,            // logged off or disconnected from inside the session
    kReasonRemoteByServer = 3,          // the server ended the session (see the extended reason)
    kReasonDnsLookupFailed = 0x104,     // the server name did not resolve
    kReasonConnectTimeout = 0x108,      // no answer in time
    kReasonSocketConnectFailed = 0x204, // refused or unreachable
    kReasonSocketRecvFailed = 0x404,    // the transport broke during the handshake
    kReasonSecurityError = 0x406,       // TLS failed or the server certificate was rejected
    kReasonSocketClosed = 0x904,        // an established connection dropped
    kReasonInternalError = 0x408,
};

struct DisconnectOutcome {
    int reason = kReasonNoInfo;
    int extendedReason = 0; // the server's error info; 1 to 7 mean the same as on Windows
};

// What ended the connection, as the worker saw it.
struct DisconnectCause {
    uint32_t lastError = 0; // freerdp_get_last_error
    uint32_t errorInfo = 0; // the server's error info PDU, 0 when none came
    bool localRequest = false;
    bool wasConnected = false;    // the handshake had completed
    bool timedOut = false;        // the control gave up waiting for the handshake
    bool reconnectGaveUp = false; // the connection was lost and no reconnection attempt got it back
};

DisconnectOutcome MapDisconnect(const DisconnectCause& cause);

} // namespace jem

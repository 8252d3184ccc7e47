#include "DisconnectReasons.h"

#include <freerdp/error.h>

#include <array>

namespace jem {

namespace {

// How FreeRDP's connection errors map to the control's disconnect reasons. The client's
// messages are keyed by these reasons, so this one table decides what the user is told.
//   DNS failure ........................ 0x104 DNS lookup failed
//   refused / unreachable transport .... 0x204 socket connect failed (before the handshake ended)
//   dropped transport .................. 0x904 socket closed (after the handshake ended)
//   transport broke in the handshake ... 0x404 socket receive failed
//   time-out of the handshake .......... 0x108 connection timed out
//   TLS failure, rejected certificate .. 0x406 security error
//   cancelled by the client ............ 1 local disconnect
//   anything else ...................... 0x408 internal error
struct ConnectErrorRow {
    uint32_t error;
    int reasonBeforeConnected;
    int reasonAfterConnected;
};

constexpr std::array kConnectErrors{
    ConnectErrorRow{FREERDP_ERROR_DNS_NAME_NOT_FOUND, kReasonDnsLookupFailed, kReasonDnsLookupFailed},
    ConnectErrorRow{FREERDP_ERROR_DNS_ERROR, kReasonDnsLookupFailed, kReasonDnsLookupFailed},
    ConnectErrorRow{FREERDP_ERROR_CONNECT_TRANSPORT_FAILED, kReasonSocketConnectFailed, kReasonSocketClosed},
    ConnectErrorRow{FREERDP_ERROR_CONNECT_FAILED, kReasonSocketRecvFailed, kReasonSocketClosed},
    ConnectErrorRow{FREERDP_ERROR_MCS_CONNECT_INITIAL_ERROR, kReasonSocketRecvFailed, kReasonSocketClosed},
    ConnectErrorRow{FREERDP_ERROR_SECURITY_NEGO_CONNECT_FAILED, kReasonSocketRecvFailed, kReasonSocketClosed},
    ConnectErrorRow{FREERDP_ERROR_TLS_CONNECT_FAILED, kReasonSecurityError, kReasonSecurityError},
    ConnectErrorRow{FREERDP_ERROR_AUTHENTICATION_FAILED, kReasonSecurityError, kReasonSecurityError},
    ConnectErrorRow{FREERDP_ERROR_CONNECT_CANCELLED, kReasonLocalDisconnect, kReasonLocalDisconnect},
};

// Error info that means the user himself ended the session from inside it.
bool endedByRemoteUser(uint32_t errorInfo) {
    return errorInfo == ERRINFO_LOGOFF_BY_USER || errorInfo == ERRINFO_RPC_INITIATED_DISCONNECT_BY_USER;
}

} // namespace

DisconnectOutcome MapDisconnect(const DisconnectCause& cause) {
    if (cause.localRequest)
        return {kReasonLocalDisconnect, 0};
    if (cause.timedOut)
        return {kReasonConnectTimeout, 0};
    // The one reason that says the session is lost for good after the control tried again.
    if (cause.reconnectGaveUp)
        return {kReasonSocketClosed, 0};
    // The server told why: its error info is the extended reason (1 to 7 are the same codes
    // on Windows), and the reason says who ended the session.
    uint32_t errorInfo = cause.errorInfo == ERRINFO_NONE ? 0 : cause.errorInfo;
    if (errorInfo == 0 && (cause.lastError >> 16) == FREERDP_ERROR_ERRINFO_CLASS)
        errorInfo = cause.lastError & 0xFFFF;
    if (errorInfo != 0) {
        const int reason = endedByRemoteUser(errorInfo) ? kReasonRemoteByUser : kReasonRemoteByServer;
        return {reason, static_cast<int>(errorInfo)};
    }
    for (const auto& row : kConnectErrors) {
        if (row.error == cause.lastError)
            return {cause.wasConnected ? row.reasonAfterConnected : row.reasonBeforeConnected, 0};
    }
    if (cause.lastError == FREERDP_ERROR_SUCCESS)
        return {cause.wasConnected ? kReasonSocketClosed : kReasonSocketConnectFailed, 0};
    return {kReasonInternalError, 0};
}

} // namespace jem

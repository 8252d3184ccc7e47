#pragma once

// The client side of a hand-over to the server of a session, in one place for both senders:
// TMSGIPCClient (with an event loop) and SendToSessionServer (the launch stage, without Qt).
#include "FrameStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jem::ipc {

// The session name as its digest is made of: ASCII letters upper-cased, every other byte
// kept, so names that differ only in the case of those letters meet, whoever upper-cases.
std::string UpperSessionName(std::string name);
// SHA-256 of UpperSessionName(name).
SessionDigest SessionDigestOfName(const std::string& name);

struct SessionServer {
    FrameStream stream;
    std::uint64_t handle = 0;
};

// Tries the servers of `digest` in `folder`, oldest first: a socket nobody listens on is
// removed, one of another user skipped, one that does not answer within `answerTimeoutMs`
// skipped. The first that answers the connect request is the server. `note` hears why a
// socket was passed over.
[[nodiscard]] std::optional<SessionServer>
ConnectSessionServer(const std::string& folder, const SessionDigest& digest, std::uint64_t clientHandle,
                     int answerTimeoutMs, const std::function<void(const char*)>& note = {});

enum class DataReceipt {
    Confirmed,    // the server's handler has run
    ServerGone,   // the server closed or went away first
    NotConfirmed, // no receipt within the time
};

// The longest a sender that may wait waits for a server that keeps saying it will carry the
// data out (a client still making its session: connection, certificate question, logon).
inline constexpr int kLongestPendingWaitMs = 180000;

// Sends `payload` as data of the session and waits up to `sendTimeoutMs` for the receipt;
// frames that come before it go to `other` (a server that announces its closing ends the wait).
// With `mayWait` the data says so, and each kPending of the server starts the wait afresh
// (within kLongestPendingWaitMs in all).
[[nodiscard]] DataReceipt HandDataToServer(FrameLink& link, const SessionDigest& digest,
                                           std::uint64_t clientHandle, std::string payload, int sendTimeoutMs,
                                           const std::function<void(const Frame&)>& other = {},
                                           bool mayWait = false);

} // namespace jem::ipc

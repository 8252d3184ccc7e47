#pragma once

#include <string>

namespace jem {

class TMSGIPCClient;

// Hands a launch to a running client of the same account: opens `client` (its SessionName is
// the share key), waits the 5 ms the handshake is given, and when a server of the session
// answered sends it the 260-byte record of `appId`, waiting while that client is still making
// its session (it says so, docs/ipc.md). True when the server took the record;
// false when none answered or it went away before confirming (the launch then connects on
// its own). The client is left open: its owner closes it.
[[nodiscard]] bool HandOverApplication(TMSGIPCClient& client, const std::string& appId);

} // namespace jem

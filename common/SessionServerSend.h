#pragma once

// The sending side of the window-message IPC without Qt and without an event loop, for a
// process that hands one block of data to the server of a session and ends: the client's
// launch stage, which must not load Qt to hand a launch over. It runs the hand-over of
// TMSGIPCClient (ipc/SessionHandOver.h): servers of the session are tried oldest first, the
// first that answers gets the data, and the connection is closed with a notice afterwards.
#include <cstddef>
#include <string>

namespace jem {

// True when a server of `sessionName` answered and confirmed the data (its handler ran).
// False when none answered within `answerTimeoutMs`, or the one that answered went away or
// did not confirm within `sendTimeoutMs`. With `mayWait`, a server that is still making its
// session may keep the sender waiting (docs/ipc.md) until it carries the data out or gives up.
[[nodiscard]] bool SendToSessionServer(const std::string& sessionName, const void* data, std::size_t size,
                                       int answerTimeoutMs = 2000, int sendTimeoutMs = 5000,
                                       bool mayWait = false);

} // namespace jem

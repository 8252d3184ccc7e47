#pragma once

#include "IPC.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace jem {

// The result of a start request goes back to the process that handed it over, so that process
// ends with the launch's outcome instead of with the hand-over's: the requester serves a
// window-message IPC session named after its monitor client id, and the running agent sends
// the result there (4 bytes, little-endian) once it has handled the request.
QString StartResultSession(uint32_t requester);

// The requester's side, opened before the request is sent so no result can come too early.
class StartResultWaiter {
public:
    explicit StartResultWaiter(uint32_t requester);
    // False when the session could not be served (no result can come back then).
    bool listening() const { return server_.Active(); }
    // Runs the event loop until the result came, `keepWaiting` turns false (checked every
    // 50 ms) or `limit` passed.
    std::optional<int> Wait(std::chrono::milliseconds limit, const std::function<bool()>& keepWaiting);

private:
    TMSGIPCServer server_;
    std::optional<int> result_;
};

// The running agent's side: sends `result` to a requester that waits; nothing when none does.
void SendStartResult(uint32_t requester, int result);

} // namespace jem

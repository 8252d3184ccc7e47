#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace jem::termsrv {

// One static virtual channel as the server's players see it: whole messages in and out. The
// FreeRDP server (ChannelLink) and xrdp's channel API (the xrdp session program) provide it.
class MessageChannel {
public:
    virtual ~MessageChannel() = default;
    virtual const std::string& name() const = 0;
    virtual bool send(const std::string& message) = 0;
    // The next message, or nothing when the time ran out or the session is ending.
    virtual std::optional<std::string> receive(std::chrono::milliseconds timeout) = 0;
};

} // namespace jem::termsrv

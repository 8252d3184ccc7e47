#pragma once

#include "MessageChannel.h"
#include "XrdpStaticChannel.h"

#include <atomic>
#include <functional>

namespace jem::xrdpshell {

// A static channel of the session's client through xrdp's channel server. The channel server
// passes a byte stream: each write here is sent alone (the next waits until the channel
// server has taken it), and what arrives is cut into the client's messages by their shape:
// shell command records on "CSML", 1424-character packets on "QELSDKV". When the client comes
// back to the session (notifyReconnected) or the channel server closed the channel and it
// opened again, `onReopened` runs on the reading thread.
class XrdpChannel : public termsrv::MessageChannel {
public:
    XrdpChannel(std::string name, const std::atomic<bool>& stop);
    ~XrdpChannel() override;
    XrdpChannel(const XrdpChannel&) = delete;
    XrdpChannel& operator=(const XrdpChannel&) = delete;

    // Tries to open the channel until `timeout` (the channel server starts after the session).
    bool open(std::chrono::milliseconds timeout);
    // Drops what is left of an earlier connection of the client and opens the channel anew.
    bool reopen(std::chrono::milliseconds timeout);
    void setOnReopened(std::function<void()> callback) { onReopened_ = std::move(callback); }
    // The client came back to the session (xrdp keeps the channel open meanwhile): the reader
    // runs `onReopened` before its next read. Safe from any thread.
    void notifyReconnected() { reconnected_ = true; }

    const std::string& name() const override { return name_; }
    bool send(const std::string& message) override;
    std::optional<std::string> receive(std::chrono::milliseconds timeout) override;

private:
    std::string name_;
    const std::atomic<bool>& stop_;
    seamless::XrdpStaticChannel channel_;
    std::string pending_;
    std::function<void()> onReopened_;
    std::atomic<bool> reconnected_{false};
};

} // namespace jem::xrdpshell

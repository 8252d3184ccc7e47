#pragma once

#include "MessageChannel.h"

#include <atomic>
#include <functional>

namespace jem::xrdpshell {

// A static channel of the session's client through xrdp's channel server. The channel server
// passes a byte stream: each write here is sent alone (the next waits until the channel
// server has taken it), and what arrives is cut into the client's messages by their shape:
// shell command records on "CSML", 1424-character packets on "QELSDKV". When the client
// reconnects, the channel is opened again and `onReopened` runs.
class XrdpChannel : public termsrv::MessageChannel {
public:
    XrdpChannel(std::string name, const std::atomic<bool>& stop);
    ~XrdpChannel() override;
    XrdpChannel(const XrdpChannel&) = delete;
    XrdpChannel& operator=(const XrdpChannel&) = delete;

    // Tries to open the channel until `timeout` (the channel server starts after the session).
    bool open(std::chrono::milliseconds timeout);
    void setOnReopened(std::function<void()> callback) { onReopened_ = std::move(callback); }

    const std::string& name() const override { return name_; }
    bool send(const std::string& message) override;
    std::optional<std::string> receive(std::chrono::milliseconds timeout) override;

private:
    bool openOnce();
    void close();
    // The first whole message in `pending_`, cut off it; nothing when more must arrive.
    std::optional<std::string> takeMessage(bool noMoreComing);

    std::string name_;
    const std::atomic<bool>& stop_;
    void* handle_ = nullptr;
    int fd_ = -1;
    std::string pending_;
    std::function<void()> onReopened_;
};

} // namespace jem::xrdpshell

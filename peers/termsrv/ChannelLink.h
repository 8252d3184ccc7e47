#pragma once

#include "MessageChannel.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace jem::termsrv {

// One static virtual channel of a peer, used from a thread of its own: whole messages in
// (FreeRDP reassembles them) and out (queued to the peer's thread, which sends them).
class ChannelLink : public MessageChannel {
public:
    // `lag`: how long the reader waits after data is announced before it reads, standing for
    // a busy server whose channel thread is scheduled late (0: none).
    ChannelLink(void* channelHandle, std::string name, const std::atomic<bool>& stop,
                std::chrono::milliseconds lag = std::chrono::milliseconds(0));
    ~ChannelLink() override;
    ChannelLink(const ChannelLink&) = delete;
    ChannelLink& operator=(const ChannelLink&) = delete;

    const std::string& name() const override { return name_; }
    bool send(const std::string& message) override;
    // The next message, or nothing when the time ran out or the session is ending and no
    // message that arrived before is left.
    std::optional<std::string> receive(std::chrono::milliseconds timeout) override;

private:
    void* handle_;
    void* event_ = nullptr;
    std::string name_;
    const std::atomic<bool>& stop_;
    std::chrono::milliseconds lag_;
};

} // namespace jem::termsrv

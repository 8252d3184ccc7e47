#pragma once

// One connected local socket as a stream of frames, read and written with deadlines. Plain
// C++: the one-shot sender uses it as it is, IPCConnection adds the event loop's side.
#include "IPCWire.h"
#include "LocalSockets.h"

#include <optional>
#include <string>

namespace jem::ipc {

// What the hand-over needs of a connection: a frame out, the next frame in.
class FrameLink {
public:
    virtual ~FrameLink() = default;
    virtual bool isOpen() const = 0;
    // Writes one frame before the deadline; false (and the connection closed) otherwise.
    [[nodiscard]] virtual bool send(const Frame& frame, Clock::time_point deadline) = 0;
    // Blocks until a whole frame is in. nullopt when the deadline passes, or when the peer
    // closed or sent bytes that are no frame (then the connection is closed: !isOpen()).
    virtual std::optional<Frame> waitFrame(Clock::time_point deadline) = 0;
};

class FrameStream : public FrameLink {
public:
    // Takes ownership of the connected, non-blocking fd (-1: a closed stream).
    explicit FrameStream(int fd = -1) : fd_(fd) {}
    ~FrameStream() override;
    FrameStream(FrameStream&& other) noexcept;
    FrameStream& operator=(FrameStream&& other) noexcept;
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    bool isOpen() const override { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The peer closed or sent bytes that are no frame; what was read before still counts.
    bool peerGone() const { return peerGone_; }
    bool hasBuffered() const { return !buffer_.empty(); }

    [[nodiscard]] bool send(const Frame& frame, Clock::time_point deadline) override;
    std::optional<Frame> waitFrame(Clock::time_point deadline) override;
    // Reads what the socket holds now, without waiting.
    void readAvailable();
    // The next whole frame already read, if any.
    std::optional<Frame> takeBuffered();
    void close();

private:
    int fd_ = -1;
    bool peerGone_ = false;
    std::string buffer_;
};

} // namespace jem::ipc

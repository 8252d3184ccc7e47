#pragma once

// One connected local socket: frames out, frames in, either waited for (blocking, with a
// deadline) or handed to a handler by the owner thread's event loop.
#include "IPCWire.h"
#include "LocalSockets.h"

#include <QObject>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace jem::ipc {

class IPCConnection : public QObject {
    Q_OBJECT
public:
    using FrameHandler = std::function<void(IPCConnection&, const Frame&)>;
    using CloseHandler = std::function<void(IPCConnection&)>;

    // Takes ownership of the connected, non-blocking fd.
    explicit IPCConnection(int fd, QObject* parent = nullptr);
    ~IPCConnection() override;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes one frame before the deadline; false (and the connection closed) otherwise.
    [[nodiscard]] bool send(const Frame& frame, Clock::time_point deadline);
    // Blocks until a whole frame is in. nullopt when the deadline passes, or when the peer
    // closed or sent bytes that are no frame (then the connection is closed: !isOpen()).
    std::optional<Frame> waitFrame(Clock::time_point deadline);
    // From now on frames are handed to onFrame as they arrive, and onClosed runs once when
    // the peer closes or sends bad bytes. Both run in the event loop of this object's thread.
    void watch(FrameHandler onFrame, CloseHandler onClosed);
    // Closes the socket; no handler runs.
    void close();

private:
    void readAvailable();
    std::optional<Frame> takeBuffered();
    void onReadable();

    int fd_ = -1;
    bool peerGone_ = false;
    std::string buffer_;
    QSocketNotifier* notifier_ = nullptr;
    FrameHandler onFrame_;
    CloseHandler onClosed_;
};

} // namespace jem::ipc

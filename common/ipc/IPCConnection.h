#pragma once

// One connected local socket: frames out, frames in, either waited for (blocking, with a
// deadline) or handed to a handler by the owner thread's event loop.
#include "FrameStream.h"

#include <QObject>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace jem::ipc {

class IPCConnection : public QObject, public FrameLink {
    Q_OBJECT
public:
    using FrameHandler = std::function<void(IPCConnection&, const Frame&)>;
    using CloseHandler = std::function<void(IPCConnection&)>;

    // Takes ownership of the connected, non-blocking fd.
    explicit IPCConnection(int fd, QObject* parent = nullptr);
    // Goes on with a stream (and what it has read so far).
    explicit IPCConnection(FrameStream stream, QObject* parent = nullptr);
    ~IPCConnection() override;

    bool isOpen() const override { return stream_.isOpen(); }
    int fd() const { return stream_.fd(); }

    [[nodiscard]] bool send(const Frame& frame, Clock::time_point deadline) override;
    std::optional<Frame> waitFrame(Clock::time_point deadline) override;
    // From now on frames are handed to onFrame as they arrive, and onClosed runs once when
    // the peer closes or sends bad bytes. Both run in the event loop of this object's thread.
    void watch(FrameHandler onFrame, CloseHandler onClosed);
    // Closes the socket; no handler runs.
    void close();

private:
    void onReadable();

    FrameStream stream_;
    QSocketNotifier* notifier_ = nullptr;
    FrameHandler onFrame_;
    CloseHandler onClosed_;
};

} // namespace jem::ipc

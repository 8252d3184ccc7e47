#pragma once

// Unix stream sockets as the IPC uses them: non-blocking, close-on-exec, same user only.
#include <chrono>
#include <string>

namespace jem::ipc {

using Clock = std::chrono::steady_clock;

enum class ConnectOutcome {
    Connected, // fd is connected to a listener of this user
    Stale,     // nobody listens: the socket was left by a process that ended
    Busy,      // the listener's queue is full
    OtherUser, // the listener belongs to another user: closed unasked
    Failed,    // anything else (the socket went away, the path is too long...)
};

// Returns the connected fd (Connected) or -1.
[[nodiscard]] int ConnectLocalSocket(const std::string& path, ConnectOutcome& outcome);

// Binds and listens on a new socket at `path`; -1 on failure.
[[nodiscard]] int ListenLocalSocket(const std::string& path);

// SO_PEERCRED: the process at the other end runs as this process's effective user.
bool PeerIsSameUser(int fd);

// Writes every byte before the deadline; false when the peer went away or the time ran out.
[[nodiscard]] bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline);

// Waits until fd is readable or the deadline passes; false on time-out.
[[nodiscard]] bool WaitReadable(int fd, Clock::time_point deadline);

} // namespace jem::ipc

#pragma once

// The claim of a session name: of the clients that start for one share key at the same time,
// one holds it and makes the session, the others hand their launches to it (docs/ipc.md).
// Plain C++, like the rest of the IPC's base.
#include <optional>
#include <string>

namespace jem {

class SessionClaim {
public:
    // The claim of `sessionName` for this process, or nothing when another process holds it
    // (or the socket folder cannot be used). A process that ends gives its claim up.
    static std::optional<SessionClaim> TryClaim(const std::string& sessionName);

    SessionClaim(SessionClaim&& other) noexcept;
    SessionClaim& operator=(SessionClaim&& other) noexcept;
    SessionClaim(const SessionClaim&) = delete;
    SessionClaim& operator=(const SessionClaim&) = delete;
    ~SessionClaim(); // gives the claim up

private:
    explicit SessionClaim(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace jem

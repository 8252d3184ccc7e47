#include "SessionClaim.h"

#include "IPCSocketFolder.h"
#include "SessionHandOver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace jem {

std::optional<SessionClaim> SessionClaim::TryClaim(const std::string& sessionName) {
    const std::string folder = ipc::IPCSocketFolder();
    if (folder.empty())
        return std::nullopt;
    const ipc::SessionDigest digest = ipc::SessionDigestOfName(sessionName);
    // A lock file per session, named by its digest as the sockets are; the lock (flock) goes
    // with the process, so a client that crashed holds nothing.
    const std::string path = folder + "/claim-" + ipc::HexText(digest.data(), 12);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SessionClaim(fd);
}

SessionClaim::SessionClaim(SessionClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SessionClaim& SessionClaim::operator=(SessionClaim&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SessionClaim::~SessionClaim() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace jem

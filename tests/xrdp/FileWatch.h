#pragma once

// Waits for a file to change (inotify on its folder): the records and traces the tests read
// are written by other processes, so a test waits for the next write instead of sleeping.
#include <chrono>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace jem::test {

class FileWatch {
public:
    explicit FileWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Returns when something in the folder was written, or at `timeout`.
    void waitForChange(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) > 0) {
            char buffer[4096];
            while (::read(fd_, buffer, sizeof buffer) > 0) {
            }
        }
    }

private:
    int fd_;
};

} // namespace jem::test

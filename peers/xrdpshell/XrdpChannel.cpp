#include "XrdpChannel.h"

#include "MessageCutter.h"
#include "XrdpApi.h"

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace jem::xrdpshell {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// After the last bytes arrived, how long a message may still be on its way in pieces.
constexpr auto kSettle = 50ms;
constexpr auto kRetry = 100ms;

int waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<long long>(timeout.count(), 0)));
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}
} // namespace

XrdpChannel::XrdpChannel(std::string name, const std::atomic<bool>& stop) : name_(std::move(name)), stop_(stop) {}

XrdpChannel::~XrdpChannel() {
    close();
}

bool XrdpChannel::openOnce() {
    handle_ = WTSVirtualChannelOpenEx(kWtsCurrentSession, name_.c_str(), kWtsChannelOptionStatic);
    if (!handle_)
        return false;
    void* buffer = nullptr;
    unsigned int size = 0;
    if (WTSVirtualChannelQuery(handle_, XrdpVirtualFileHandle, &buffer, &size) && buffer && size == sizeof(int))
        std::memcpy(&fd_, buffer, sizeof(int));
    if (buffer)
        WTSFreeMemory(buffer);
    if (fd_ < 0)
        close();
    return fd_ >= 0;
}

void XrdpChannel::close() {
    if (handle_)
        WTSVirtualChannelClose(handle_);
    handle_ = nullptr;
    fd_ = -1;
}

bool XrdpChannel::open(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!stop_) {
        if (openOnce())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kRetry);
    }
    return false;
}

bool XrdpChannel::reopen(std::chrono::milliseconds timeout) {
    close();
    pending_.clear();
    return open(timeout);
}

bool XrdpChannel::send(const std::string& message) {
    if (fd_ < 0)
        return false;
    size_t done = 0;
    const auto deadline = Clock::now() + 2s;
    while (done < message.size()) {
        unsigned int written = 0;
        if (!WTSVirtualChannelWrite(handle_, message.data() + done, static_cast<unsigned int>(message.size() - done),
                                    &written))
            return false;
        done += written;
        if (written == 0) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    // The channel server sends what one read gives it as one channel message: let it take
    // this message before the next is written.
    for (int queued = 1; queued > 0 && Clock::now() < deadline;) {
        if (::ioctl(fd_, SIOCOUTQ, &queued) != 0)
            break;
        if (queued > 0)
            std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::optional<std::string> XrdpChannel::receive(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (reconnected_.exchange(false) && onReopened_)
            onReopened_();
        if (auto message = CutClientMessage(pending_, name_, false))
            return message;
        if (fd_ < 0) {
            // The client went away: its next connection to the session opens the channel anew.
            if (stop_ || Clock::now() >= deadline)
                return std::nullopt;
            if (openOnce()) {
                if (onReopened_)
                    onReopened_();
                continue;
            }
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(kRetry, left(deadline)));
            continue;
        }
        // A message begun is given its rest, beyond the caller's time if need be.
        const auto wait = pending_.empty() ? std::min<std::chrono::milliseconds>(left(deadline), 100ms)
                                           : std::chrono::milliseconds(kSettle);
        const int ready = waitReadable(fd_, wait);
        if (ready > 0) {
            char buffer[8192];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                pending_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            close(); // the channel server closed the stream
        } else if (!pending_.empty()) {
            return CutClientMessage(pending_, name_, true);
        }
        if (stop_ || Clock::now() >= deadline)
            return std::nullopt;
    }
}

} // namespace jem::xrdpshell

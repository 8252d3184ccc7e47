/*
 * Turns a byte stream into messages: receive() polls in short slices, appends what arrives to
 * pending_ and lets CutClientMessage decide what is complete. A quiet spell after the last bytes,
 * not a length field, ends a message of unknown size. When the stream closes, the same loop keeps
 * trying to open the channel again until its deadline. pending_ has no lock, so receive() and
 * reopen() must not run at the same time.
 */
#include "XrdpChannel.h"

#include "MessageCutter.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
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
    // A negative timeout would make poll wait without limit, so it is raised to zero.
    return ::poll(&p, 1, static_cast<int>(std::max<long long>(timeout.count(), 0)));
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}
} // namespace

XrdpChannel::XrdpChannel(std::string name, const std::atomic<bool>& stop)
    : name_(std::move(name)), stop_(stop), channel_(name_) {}

XrdpChannel::~XrdpChannel() = default;

bool XrdpChannel::open(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!stop_) {
        if (channel_.open())
            return true;
        // Checked after the attempt, so even a zero timeout tries once unless stop_ is already
        // set.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kRetry);
    }
    return false;
}

bool XrdpChannel::reopen(std::chrono::milliseconds timeout) {
    channel_.close();
    // Half a message from the old connection would otherwise be joined to the first bytes of the
    // new one.
    pending_.clear();
    return open(timeout);
}

bool XrdpChannel::send(const std::string& message) {
    return channel_.isOpen() && channel_.send(message);
}

std::optional<std::string> XrdpChannel::receive(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // The exchange reads and clears the flag in one step, so a notification that arrives
        // during the callback is kept for the next turn.
        if (reconnected_.exchange(false) && onReopened_)
            onReopened_();
        // Looks at the buffer before the socket: two records that came in one read are returned by
        // two calls without another poll.
        if (auto message = CutClientMessage(pending_, name_, false))
            return message;
        if (!channel_.isOpen()) {
            // The client went away: its next connection to the session opens the channel anew.
            if (stop_ || Clock::now() >= deadline)
                return std::nullopt;
            if (channel_.open()) {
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
        // With nothing buffered the wait is at most 100 ms, so a change of stop_ is noticed soon
        // even under a long timeout.
        const int ready = waitReadable(channel_.fd(), wait);
        if (ready > 0) {
            char buffer[8192];
            const ssize_t n = ::recv(channel_.fd(), buffer, sizeof buffer, 0);
            if (n > 0) {
                pending_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            channel_.close(); // the channel server closed the stream
        } else if (!pending_.empty()) {
            return CutClientMessage(pending_, name_, true);
        }
        if (stop_ || Clock::now() >= deadline)
            return std::nullopt;
    }
}

} // namespace jem::xrdpshell

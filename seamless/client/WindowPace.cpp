/*
 * A token bucket without a timer: available() works out the refill since last_, take() stores it
 * less one token, and wait() changes nothing.
 */
#include "WindowPace.h"

#include <algorithm>
#include <cmath>

namespace jem::seamless {

WindowPace::WindowPace(int burst, int perSecond)
    : burst_(std::max(1, burst)), perSecond_(std::max(1, perSecond)), tokens_(burst_) {}

double WindowPace::available(Clock::time_point now) const {
    if (!started_ || now <= last_)
        return tokens_;
    const double seconds = std::chrono::duration<double>(now - last_).count();
    return std::min(burst_, tokens_ + seconds * perSecond_);
}

bool WindowPace::take(Clock::time_point now) {
    const double tokens = available(now);
    if (tokens < 1.0)
        return false;
    tokens_ = tokens - 1.0;
    // last_ never moves back, or the same stretch of time would refill the bucket twice.
    if (!started_ || now > last_)
        last_ = now;
    started_ = true;
    return true;
}

std::chrono::milliseconds WindowPace::wait(Clock::time_point now) const {
    const double missing = 1.0 - available(now);
    if (missing <= 0)
        return std::chrono::milliseconds(0);
    // Rounded up to whole milliseconds: 3 per second and an empty bucket give 334.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(missing / perSecond_ * 1000.0)));
}

} // namespace jem::seamless

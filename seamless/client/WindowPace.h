#pragma once

#include <chrono>

namespace jem::seamless {

// How fast new windows may appear: `burst` at once, then `perSecond` (a token bucket). Plain
// C++; the caller gives the time, so tests need no clock.
class WindowPace {
public:
    using Clock = std::chrono::steady_clock;

    WindowPace(int burst, int perSecond);
    // True when a window may appear at `now`; it is counted.
    bool take(Clock::time_point now);
    // How long from `now` until the next one may appear (0 when one may now).
    std::chrono::milliseconds wait(Clock::time_point now) const;

private:
    double available(Clock::time_point now) const;

    double burst_;
    double perSecond_;
    double tokens_;
    Clock::time_point last_{};
    bool started_ = false;
};

} // namespace jem::seamless

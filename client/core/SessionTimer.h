#pragma once

#include <functional>

namespace jem {

// A repeating timer (TimerLogon, TimerHideBar). The program uses QTimer; tests fire a double
// by hand, so the 60-second logon time-out runs at once.
class SessionTimer {
public:
    virtual ~SessionTimer() = default;
    virtual void setHandler(std::function<void()> onTick) = 0;
    // Enables the timer; a running timer goes on as it was (its interval does not restart).
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

} // namespace jem

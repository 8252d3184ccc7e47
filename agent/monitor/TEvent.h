#pragma once

#include "THandledObject.h"

#include <atomic>
#include <functional>
#include <string>

namespace jem {

// A named event shared by this user's processes: a robust process-shared mutex, the signalled
// flag and a change counter that waiters sleep on (a futex) in a small mapping of its own. Created
// non-signalled. An auto-reset event releases one waiter per signal and resets itself; a
// manual-reset event stays signalled until Reset.
class TEvent : public THandledObject {
public:
    static constexpr int Infinite = -1;
    enum class WaitResult { Signalled, TimedOut, Interrupted };

    // Creates or opens the event; raises EAbort when that fails.
    TEvent(const std::string& name, bool manualReset);

    void Signal();
    void Reset();
    // True when signalled within `ms` milliseconds (Infinite: no limit).
    [[nodiscard]] bool Wait(int ms);

    // True once no signal waits to be taken: the last one was taken by a waiter (or the event
    // was reset) within `ms` milliseconds. A signaller uses it to learn that its message arrived.
    [[nodiscard]] bool WaitTaken(int ms);

    bool ManualReset() const { return manualReset_; }
    // Wakes every waiter so that it looks at its interrupt flag again; changes nothing else.
    void Wake();

protected:
    // Signals with `fill` run while the event is locked, so a waiter never sees half of it.
    // With `waitTaken` on an auto-reset event, a signal that would overwrite one that no waiter
    // has taken yet waits until it is taken, at most `takenMs` milliseconds.
    void SignalWith(const std::function<void()>& fill, bool waitTaken, int takenMs);
    // Waits up to `ms` milliseconds or until `*interrupt` is set; when signalled, `take` runs
    // while the event is locked (an auto-reset event is reset in the same step).
    WaitResult WaitTaking(int ms, const std::atomic<bool>* interrupt, const std::function<void()>& take);

private:
    bool manualReset_;
};

} // namespace jem

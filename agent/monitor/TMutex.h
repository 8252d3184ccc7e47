#pragma once

#include "THandledObject.h"

#include <string>

namespace jem {

// A named mutex shared by this user's processes: a robust process-shared pthread mutex in a
// small mapping of its own. A holder that dies leaves it usable: the next Get obtains it.
class TMutex : public THandledObject {
public:
    static constexpr int Infinite = -1;

    // Creates or opens the mutex; raises EAbort when that fails.
    explicit TMutex(const std::string& name);

    // True when obtained within `ms` milliseconds (Infinite: no limit). `ownerDied` tells that
    // the last holder died while holding it, so what it guards may be half-changed.
    [[nodiscard]] bool Get(int ms, bool* ownerDied = nullptr);
    void Release();
};

} // namespace jem

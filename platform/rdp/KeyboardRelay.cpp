#include "KeyboardRelay.h"

#include <algorithm>

namespace jem {

void KeyboardRelay::press(std::uint32_t code, bool heldBack) {
    ignored_.erase(code); // pressed afresh: its release is this press's
    if (heldBack && !down_.contains(code)) {
        if (std::find(held_.begin(), held_.end(), code) == held_.end())
            held_.push_back(code);
        return;
    }
    flush();
    send_(true, code); // a repeat of a key that is down goes out as the repeat it is
    down_.insert(code);
}

void KeyboardRelay::release(std::uint32_t code) {
    if (ignored_.erase(code) != 0) {
        held_.erase(std::remove(held_.begin(), held_.end(), code), held_.end());
        return;
    }
    // A modifier released alone: pressed and released on the server too, after the ones still held.
    if (std::find(held_.begin(), held_.end(), code) != held_.end())
        flush();
    // Only what the server saw go down comes up there: a key pressed while another window had
    // the keyboard (Escape that closed a menu) is none of the session's business.
    if (down_.erase(code) != 0)
        send_(false, code);
}

void KeyboardRelay::keep(std::uint32_t code) {
    ignored_.insert(code);
    ignored_.insert(held_.begin(), held_.end());
    held_.clear();
}

void KeyboardRelay::flush() {
    for (const std::uint32_t code : held_) {
        send_(true, code);
        down_.insert(code);
    }
    held_.clear();
}

void KeyboardRelay::drop() {
    ignored_.insert(held_.begin(), held_.end());
    held_.clear();
    for (const std::uint32_t code : down_) {
        send_(false, code);
        ignored_.insert(code);
    }
    down_.clear();
}

} // namespace jem

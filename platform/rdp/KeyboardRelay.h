#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace jem {

// Decides which key presses and releases of the session window reach the server, by their
// X11 key codes. Modifiers that make up combinations of the client or of the window manager
// (Ctrl, Alt, the logo key) are held back until the key they modify comes, so that
//  - a combination the client keeps for itself (keep()) reaches the server not at all, its
//    modifiers included;
//  - a combination the window manager takes (Alt+F4, Alt+Tab: the window loses the keyboard
//    or is asked to close, drop()) leaves no lone modifier press on the server, which a
//    remote program would take for a press of its own (Alt opens a Windows menu bar);
//  - a modifier pressed and released alone still reaches the server whole, at its release,
//    and one held for a pointer button (Ctrl+click) goes out before the button (flush());
//  - a release reaches the server only for a key it saw pressed.
class KeyboardRelay {
public:
    using Send = std::function<void(bool down, std::uint32_t code)>;
    explicit KeyboardRelay(Send send) : send_(std::move(send)) {}

    // `heldBack`: a modifier of the kind described above.
    void press(std::uint32_t code, bool heldBack);
    void release(std::uint32_t code);
    // The client keeps this key press: neither it, nor the modifiers held for it, nor their
    // releases reach the server.
    void keep(std::uint32_t code);
    // Held modifiers go out now (a pointer button or the wheel follows).
    void flush();
    // The keyboard went elsewhere: held modifiers are never sent, keys down on the server are
    // released there, and none of their releases is sent again.
    void drop();

private:
    Send send_;
    std::vector<std::uint32_t> held_; // pressed, not sent yet, in the order pressed
    std::set<std::uint32_t> down_;    // sent down, not released
    std::set<std::uint32_t> ignored_; // their releases do not reach the server
};

} // namespace jem

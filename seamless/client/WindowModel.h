#pragma once

#include "ClientLimits.h"
#include "SeamlessMessages.h"

#include <map>
#include <optional>
#include <vector>

namespace jem::seamless {

// The client's picture of the server's top-level windows, kept from the partner's messages:
// at most kMaxLocalWindows of them. Plain C++: the plug-in turns its changes into local windows.
class WindowModel {
public:
    struct Window {
        WindowUpdate info;
        std::optional<WindowIcon> icon;
        std::vector<WindowIconSize> moreSizes; // of the icon, each size once, at most kMaxIconSizes - 1
    };
    // What one message changed.
    struct Changes {
        std::vector<uint32_t> added;   // new windows (also listed nowhere else)
        std::vector<uint32_t> updated; // place, title, state or owner changed
        std::vector<uint32_t> removed;
        std::vector<uint32_t> icons;
        bool stacking = false;
        bool focus = false;
        bool refused = false; // a new window past kMaxLocalWindows, not kept
        bool empty() const {
            return added.empty() && updated.empty() && removed.empty() && icons.empty() && !stacking && !focus;
        }
    };

    // A stacking lists every window the server shows: windows it leaves out are gone.
    Changes apply(const Message& message);

    const Window* find(uint32_t id) const;
    const std::map<uint32_t, Window>& windows() const { return windows_; }
    // Known windows, top-most first: the server's order, then windows it did not list yet,
    // newest on top.
    std::vector<uint32_t> stacking() const;
    uint32_t focus() const { return focus_; }

private:
    void remove(uint32_t id, Changes& changes);

    std::map<uint32_t, Window> windows_;
    std::vector<uint32_t> order_;   // as the server last sent it
    std::vector<uint32_t> arrival_; // ids in the order they appeared
    uint32_t focus_ = 0;
};

} // namespace jem::seamless

#pragma once

#include "SeamlessMessages.h"

#include <map>
#include <set>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace jem::seamless {

// The X server's top-level windows as the partner describes them: the root's mapped children
// that are not override-redirect (the session has no window manager), with their place,
// title, owner, icon, stacking and focus. Carries out the client's requests on them.
class X11Windows {
public:
    explicit X11Windows(xcb_connection_t* connection);

    // Every window, the stacking and the focus (the answer to a client's hello).
    std::vector<Message> everything() const;
    // Reads what the X server reported and returns the messages for what changed.
    std::vector<Message> takeEvents();
    // Activate, set state, close, move/resize; unknown windows are ignored. Returns what the
    // client is to hear at once (a minimized window's new state).
    std::vector<Message> carryOut(const Message& request);

private:
    struct Window {
        Rect rect;
        std::string title;
        uint32_t owner = 0;
        bool minimized = false; // unmapped on the client's request: still the session's window
        std::vector<WindowIcon> icons; // its sizes as sent, largest first; none while it has no usable icon
    };

    void scan();
    bool track(xcb_window_t id, std::vector<Message>* changes);
    void forget(xcb_window_t id, std::vector<Message>& changes);
    bool readRect(xcb_window_t id, Rect& rect) const;
    std::string readTitle(xcb_window_t id) const;
    uint32_t readOwner(xcb_window_t id) const;
    std::vector<WindowIcon> readIcon(xcb_window_t id) const;
    static void addIcon(const Window& w, std::vector<Message>& messages);
    bool supportsDelete(xcb_window_t id) const;
    WindowUpdate describe(xcb_window_t id, const Window& w) const;
    std::vector<uint32_t> stacking() const;
    uint32_t currentFocus() const;
    xcb_atom_t atom(const char* name) const;

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::map<xcb_window_t, Window> windows_;
    std::vector<uint32_t> sentStacking_;
    uint32_t sentFocus_ = 0;
    mutable std::map<std::string, xcb_atom_t> atoms_;
};

} // namespace jem::seamless

/*
 * Keeps a map of the X server's top-level windows current and turns differences into protocol
 * messages. The constructor subscribes to the root's events and fills the map without any message;
 * later takeEvents() drains the event queue, updates the map and returns what changed, while
 * everything() describes the whole map afresh. carryOut() sends requests to the X server, and the
 * changes of place, order and focus that follow come back as events in a later takeEvents(). The
 * `minimized` flag links the two: it tells an unmap the client asked for from a window that went
 * away.
 */
#include "X11Windows.h"

#include "NetWmIcon.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace jem::seamless {

namespace {

// xcb allocates replies with malloc, so they are released with free. A failed request gives a null
// reply, which callers test before use.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// Mapping, moving and destroying are not asked for here because the root's mask reports them for
// its children. No branch of takeEvents() handles focus events: their arrival alone makes it
// compare the focus again.
constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

} // namespace

X11Windows::X11Windows(xcb_connection_t* connection) : c_(connection) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Selected before scan(), so a window mapped while the tree is being read still arrives as a
    // MapNotify instead of being missed.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootEvents);
    scan();
    sentStacking_ = stacking();
    sentFocus_ = currentFocus();
}

// One round trip for each name, then the cache answers. A failed lookup is cached as XCB_ATOM_NONE
// and not tried again.
xcb_atom_t X11Windows::atom(const char* name) const {
    auto found = atoms_.find(name);
    if (found != atoms_.end())
        return found->second;
    auto r = reply(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    atoms_[name] = a;
    return a;
}

void X11Windows::scan() {
    auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        track(children[i], nullptr);
}

bool X11Windows::readRect(xcb_window_t id, Rect& rect) const {
    auto g = reply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, id), nullptr));
    if (!g)
        return false;
    // The outer place: the border belongs to the window's picture.
    rect = {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    return rect.width > 0 && rect.height > 0;
}

std::string X11Windows::readTitle(xcb_window_t id) const {
    for (const auto& [property, type] : {std::pair{atom("_NET_WM_NAME"), atom("UTF8_STRING")},
                                         std::pair{xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_GET_PROPERTY_TYPE_ANY}}}) {
        // The length counts 4-byte units. The + 1 makes the read reach past kMaxTitleBytes, so
        // boundedTitle() can see from the next byte whether its cut would split a character.
        auto p = reply(xcb_get_property_reply(c_, xcb_get_property(c_, 0, id, property, type, 0, kMaxTitleBytes / 4 + 1), nullptr));
        if (p && xcb_get_property_value_length(p.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(p.get())),
                               static_cast<size_t>(xcb_get_property_value_length(p.get())));
    }
    return {};
}

uint32_t X11Windows::readOwner(xcb_window_t id) const {
    auto p = reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!p || xcb_get_property_value_length(p.get()) != 4)
        return 0;
    uint32_t owner = 0;
    std::memcpy(&owner, xcb_get_property_value(p.get()), 4);
    // A window that names itself gets no owner: DecodeRecord() rejects an update whose owner
    // equals its id.
    return owner == id ? 0 : owner;
}

std::vector<WindowIcon> X11Windows::readIcon(xcb_window_t id) const {
    // Read only up to the limit, whatever length the property claims.
    auto p = reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, id, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, kMaxNetWmIconCardinals), nullptr));
    if (!p || p->format != 32)
        return {};
    return IconsFromNetWmIcon(id, static_cast<const uint32_t*>(xcb_get_property_value(p.get())),
                             static_cast<size_t>(xcb_get_property_value_length(p.get())) / 4);
}

// The first size replaces the client's icon, the others join it.
void X11Windows::addIcon(const Window& w, std::vector<Message>& messages) {
    for (size_t i = 0; i < w.icons.size(); ++i) {
        const WindowIcon& size = w.icons[i];
        if (i == 0)
            messages.push_back(size);
        else
            messages.push_back(WindowIconSize{size.id, size.width, size.height, size.pixels});
    }
}

bool X11Windows::supportsDelete(xcb_window_t id) const {
    auto p = reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, id, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!p)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.get()));
    const int count = xcb_get_property_value_length(p.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == atom("WM_DELETE_WINDOW"))
            return true;
    return false;
}

// A root child that is mapped and managed by nobody else becomes a window of the session.
bool X11Windows::track(xcb_window_t id, std::vector<Message>* changes) {
    auto a = reply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, id), nullptr));
    // Input-only windows have no picture to show. A child that is not mapped yet is skipped now
    // and picked up by its MapNotify.
    if (!a || a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return false;
    Window w;
    if (!readRect(id, w.rect))
        return false;
    w.title = readTitle(id);
    w.owner = readOwner(id);
    w.icons = readIcon(id);
    xcb_change_window_attributes(c_, id, XCB_CW_EVENT_MASK, &kWindowEvents);
    windows_[id] = w;
    if (changes) {
        changes->push_back(describe(id, w));
        addIcon(w, *changes);
    }
    return true;
}

void X11Windows::forget(xcb_window_t id, std::vector<Message>& changes) {
    // A window that is unmapped and then destroyed raises both events; only the first finds it, so
    // the client hears one WindowGone.
    if (windows_.erase(id))
        changes.push_back(WindowGone{id});
}

WindowUpdate X11Windows::describe(xcb_window_t id, const Window& w) const {
    WindowUpdate m;
    m.id = id;
    m.rect = w.rect;
    // The stored owner may be a window that is not tracked, such as the root. The client is told 0
    // for it, but the stored id stays, so a later update can name the owner once it is tracked.
    m.owner = windows_.count(w.owner) ? w.owner : 0;
    m.transient = m.owner != 0;
    m.state = w.minimized ? WindowState::Minimized : WindowState::Normal;
    m.title = w.title;
    return m;
}

std::vector<uint32_t> X11Windows::stacking() const {
    std::vector<uint32_t> ids;
    auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return ids;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // QueryTree lists children from bottom to top, hence the walk from the end.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) // top-most first
        if (windows_.count(children[i]))
            ids.push_back(children[i]);
    return ids;
}

// A focus of 0 (none) or 1 (the pointer's root) is not a window, so the climb needs w > 1. A text
// field inside a tracked window is not in the map itself, so its parents are tried one by one.
// Each step is a round trip, and 32 of them bound the climb.
uint32_t X11Windows::currentFocus() const {
    auto f = reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    xcb_window_t w = f ? f->focus : 0;
    // The focus may sit on a child: climb to the root's child.
    for (int depth = 0; w > 1 && w != root_ && depth < 32; ++depth) {
        if (windows_.count(w))
            return w;
        auto t = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!t || t->parent == root_)
            break;
        w = t->parent;
    }
    return windows_.count(w) ? w : 0;
}

// Leaves sentStacking_ and sentFocus_ alone, so a difference takeEvents() has not reported yet
// still comes later. Windows are described before the messages that refer to their ids.
std::vector<Message> X11Windows::everything() const {
    std::vector<Message> all;
    for (const auto& [id, w] : windows_) {
        all.push_back(describe(id, w));
        addIcon(w, all);
    }
    Stacking s;
    s.ids = stacking();
    for (const auto& [id, w] : windows_) // minimized windows are unmapped but still listed
        if (w.minimized)
            s.ids.push_back(id);
    all.push_back(s);
    all.push_back(Focus{currentFocus()});
    return all;
}

std::vector<Message> X11Windows::takeEvents() {
    std::vector<Message> changes;
    bool anything = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        anything = true;
        // The top bit marks events another client sent with SendEvent; masking it handles them
        // like the server's own. Errors of requests without a reply also arrive in this queue,
        // with type 0, and match no branch.
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (auto found = windows_.find(e->window); found != windows_.end() && found->second.minimized) {
                found->second.minimized = false;
                changes.push_back(describe(e->window, found->second));
            } else if (e->event == root_) {
                track(e->window, &changes);
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            auto found = windows_.find(e->window);
            // carryOut() set `minimized` before it unmapped the window, so that unmap keeps the
            // entry. Any other unmap removes it.
            if (found != windows_.end() && !found->second.minimized)
                forget(e->window, changes);
        } else if (type == XCB_DESTROY_NOTIFY) {
            forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window, changes);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            auto found = windows_.find(e->window);
            if (found != windows_.end() && e->event == root_) {
                // Built with the border like readRect(), or the comparison would find a change in
                // every bordered window. A pure restack also raises this event with an equal rect:
                // it adds nothing here and shows in the stacking comparison below.
                const Rect rect{e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width};
                if (!(rect == found->second.rect)) {
                    found->second.rect = rect;
                    changes.push_back(describe(e->window, found->second));
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            auto found = windows_.find(e->window);
            if (found != windows_.end() && (e->atom == XCB_ATOM_WM_NAME || e->atom == atom("_NET_WM_NAME") ||
                                            e->atom == XCB_ATOM_WM_TRANSIENT_FOR)) {
                const std::string title = readTitle(e->window);
                const uint32_t owner = readOwner(e->window);
                if (title != found->second.title || owner != found->second.owner) {
                    found->second.title = title;
                    found->second.owner = owner;
                    changes.push_back(describe(e->window, found->second));
                }
            } else if (found != windows_.end() && e->atom == atom("_NET_WM_ICON")) {
                // A removed icon has no message: the client keeps the last one.
                auto icon = readIcon(e->window);
                if (!icon.empty() && icon != found->second.icons) {
                    found->second.icons = std::move(icon);
                    addIcon(found->second, changes);
                }
            }
        }
        std::free(event);
    }
    // With no event there is nothing to compare, which spares a quiet session the round trips for
    // stacking and focus.
    if (!anything)
        return changes;
    Stacking s;
    s.ids = stacking();
    for (const auto& [id, w] : windows_)
        if (w.minimized)
            s.ids.push_back(id);
    if (s.ids != sentStacking_ || !changes.empty()) {
        sentStacking_ = s.ids;
        changes.push_back(s);
    }
    if (const uint32_t focus = currentFocus(); focus != sentFocus_) {
        sentFocus_ = focus;
        changes.push_back(Focus{focus});
    }
    return changes;
}

std::vector<Message> X11Windows::carryOut(const Message& request) {
    std::vector<Message> said;
    if (const auto* a = std::get_if<Activate>(&request); a && windows_.count(a->id)) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, a->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // The X server refuses to focus a window that is not viewable, so a minimized one is only
        // raised.
        if (!windows_[a->id].minimized)
            xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, a->id, XCB_CURRENT_TIME);
    } else if (const auto* s = std::get_if<SetState>(&request); s && windows_.count(s->id)) {
        Window& w = windows_[s->id];
        if (s->state == WindowState::Minimized && !w.minimized) {
            // Reported to the client at once, because takeEvents() stays silent on the UnmapNotify
            // of a minimized window.
            w.minimized = true;
            xcb_unmap_window(c_, s->id);
            said.push_back(describe(s->id, w));
        } else if (s->state != WindowState::Minimized && w.minimized) {
            // The flag stays set until then: takeEvents() needs it to tell a restored window from
            // a new one.
            xcb_map_window(c_, s->id); // its MapNotify says it is back
        }
    } else if (const auto* cl = std::get_if<Close>(&request); cl && windows_.count(cl->id)) {
        // A program that takes WM_DELETE_WINDOW is asked and may keep its window open, for example
        // to offer saving. KillClient ends the program's whole connection, and its other windows
        // go with it.
        if (supportsDelete(cl->id)) {
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = cl->id;
            e.type = atom("WM_PROTOCOLS");
            e.data.data32[0] = atom("WM_DELETE_WINDOW");
            e.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c_, 0, cl->id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        } else {
            xcb_kill_client(c_, cl->id); // a window that cannot be asked
        }
    } else if (const auto* m = std::get_if<MoveResize>(&request); m && windows_.count(m->id)) {
        auto g = reply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, m->id), nullptr));
        const int border = g ? g->border_width : 0;
        // Undoes readRect(): the client's rect includes the border, the X server wants the inside.
        // With a border of 2, a width of 104 becomes 100; a width of 3 would give -1 and is raised
        // to 1, since X refuses a size of 0. The values must follow the order of the mask's bits:
        // x, y, width, height.
        const uint32_t values[] = {static_cast<uint32_t>(m->rect.x), static_cast<uint32_t>(m->rect.y),
                                   static_cast<uint32_t>(std::max(1, m->rect.width - 2 * border)),
                                   static_cast<uint32_t>(std::max(1, m->rect.height - 2 * border))};
        xcb_configure_window(c_, m->id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    // Requests without a reply wait in xcb's output buffer; without the flush they could sit there
    // until a later call.
    xcb_flush(c_);
    return said;
}

} // namespace jem::seamless

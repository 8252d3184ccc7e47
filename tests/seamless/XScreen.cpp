/*
 * Starts an Xvfb of its own and answers questions about its screen in two ways: by running tools
 * such as xdotool and import with DISPLAY set, and by asking the X server directly over a
 * short-lived xcb connection. Searches combine both: xdotool gives the window ids, then places()
 * asks the server where those windows are. The display name stays empty when no server came up, so
 * callers check name() before using the rest. Window ids travel as decimal strings, and std::stoul
 * throws on one that is not a number.
 */
#include "XScreen.h"

#include <xcb/xcb.h>

#include <filesystem>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace jem::test {

using namespace std::chrono_literals;

namespace {

// Creates the atom when the server does not know the name yet, as only_if_exists is 0. Each call
// is a round trip; a failed one gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return a;
}

// The value of a window's property, or nothing.
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, const char* name) {
    // The length is counted in units of four bytes, so up to 16384 bytes are read and a longer
    // value is cut there.
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::optional<std::string> value;
    // Type None means the property is not set. One that is set but empty gives an empty string
    // instead. The value carries no terminating zero, hence the explicit length.
    if (p && p->type != XCB_ATOM_NONE)
        value.emplace(static_cast<const char*>(xcb_get_property_value(p)),
                      static_cast<size_t>(xcb_get_property_value_length(p)));
    free(p);
    return value;
}

// Splits a property of 32-bit items into its numbers. Bytes that do not fill an item are dropped:
// 10 bytes give 2 numbers. No value gives an empty list.
std::vector<uint32_t> numbers(const std::optional<std::string>& value) {
    std::vector<uint32_t> out(value ? value->size() / 4 : 0);
    if (!out.empty())
        memcpy(out.data(), value->data(), out.size() * 4);
    return out;
}

// A connection to the display for one question.
struct Display {
    // xcb_connect returns a connection object even on failure, never null, so the destructor can
    // disconnect in either case.
    explicit Display(const std::string& name) : c(xcb_connect(name.c_str(), nullptr)) {}
    ~Display() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    // The first screen's root. Ask ok() first: a failed connection has no setup to read.
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_connection_t* c;
};

} // namespace

// Looks in three fixed directories, not in PATH; the first executable match wins, and an empty
// string means there is none.
std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Tries up to 20 display numbers from a start that depends on the process id, so that parallel
// test processes tend to start apart: pid 1234 gives 734, then up to 753.
XScreen::XScreen(int width, int height) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        return;
    // Numbers apart from the other X tests'; one whose server does not come up is skipped.
    const int first = 700 + static_cast<int>(::getpid() % 200);
    for (int n = first; n < first + 20 && name_.empty(); ++n) {
        // An X server keeps this lock file for its display number, so the number counts as taken.
        if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        // With -displayfd 1 the server writes its number to standard output once it is ready,
        // which is the line awaited below. -noreset matters because each question opens and closes
        // its own connection: without it the server would reset when the last client leaves.
        auto server = std::make_unique<ChildProcess>(std::vector<std::string>{
            xvfb, ":" + std::to_string(n), "-displayfd", "1", "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-br", "-nolisten", "tcp", "-noreset"});
        if (server->waitForLine(std::to_string(n), 20s).empty() || server->wait(0ms) != -1)
            continue;
        // Kept only after the server has answered; setting the name also ends the loop.
        server_ = std::move(server);
        name_ = ":" + std::to_string(n);
    }
}

// The first element of argv is the program. Output counts only with exit status 0; otherwise the
// lines read are discarded.
std::optional<std::vector<std::string>> XScreen::run(std::vector<std::string> argv) const {
    ChildProcess tool(argv, {{"DISPLAY", name_}});
    tool.waitForLine("\n", 20s); // never matches: reads to the end of its output
    if (tool.wait(5s) != 0)
        return std::nullopt;
    return tool.lines();
}

std::optional<std::vector<std::string>> XScreen::xdotool(std::vector<std::string> args) const {
    static const std::string program = findProgram("xdotool");
    args.insert(args.begin(), program);
    return run(args);
}

QImage XScreen::screenshot() const {
    static const std::string import = findProgram("import");
    char path[] = "/tmp/xscreen-XXXXXX.png";
    // The 4 is the length of ".png", which mkstemps leaves in place while it replaces the X's. The
    // file now exists, and import writes over it.
    const int fd = ::mkstemps(path, 4);
    if (fd < 0)
        return {};
    ::close(fd);
    QImage image;
    if (run({import, "-display", name_, "-window", "root", path}))
        image.load(QString::fromLocal8Bit(path), "PNG");
    ::unlink(path);
    // One pixel format for all callers, whatever the PNG held. A null image stays null.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Results keep the order of the ids, but a window that has gone meanwhile is left out, so the list
// may be shorter.
std::vector<XScreen::Window> XScreen::places(const std::vector<std::string>& ids) const {
    // Asked of the X server itself: the window's own top left corner on the screen, as the
    // user sees it. (xdotool's getwindowgeometry adds the window's offset inside its parent
    // once more, so under a window manager's frame it is off by the frame.)
    std::vector<Window> found;
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return found;
    }
    for (const std::string& id : ids) {
        const auto window = static_cast<xcb_window_t>(std::stoul(id));
        // Geometry gives a position relative to the parent, so only its size and root are used. A
        // window at 5,25 inside a frame at 100,100 is translated to 105,125.
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* t =
            g ? xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, g->root, 0, 0),
                                                nullptr)
              : nullptr;
        if (g && t)
            found.push_back(Window{id, t->dst_x, t->dst_y, g->width, g->height});
        free(t);
        free(g);
    }
    xcb_disconnect(c);
    return found;
}

// A failed search and a search without matches both give an empty list.
std::vector<XScreen::Window> XScreen::windowsNamed(const std::string& pattern) const {
    const auto ids = xdotool({"search", "--onlyvisible", "--name", pattern});
    return ids ? places(*ids) : std::vector<Window>{};
}

std::vector<XScreen::Window> XScreen::windowsOfClass(const std::string& windowClass) const {
    const auto ids = xdotool({"search", "--onlyvisible", "--classname", windowClass});
    return ids ? places(*ids) : std::vector<Window>{};
}

bool XScreen::waitForWindowManager(std::chrono::milliseconds timeout) const {
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    // Told of every change of the root's properties before the first look, so none is missed.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Needs no flush of its own: waiting for the first reply below sends it along.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool running = false;
    while (!running) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // A property of another type comes back with no value, so only a single window id counts
        // as a running window manager.
        running = p && xcb_get_property_value_length(p) == sizeof(xcb_window_t);
        free(p);
        // Measured after the look, so even a zero timeout looks once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (running || left <= 0ms)
            break;
        // A change read with the reply waits in xcb's queue, not on the socket: look again.
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            changed = true;
            free(event);
        }
        // Sleeps until the socket has something to read or the time is up. Another property's
        // change merely causes one more look.
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (!changed)
            ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    xcb_disconnect(c);
    return running;
}

// True means the X server took the request, not that the window closed: its program decides that.
bool XScreen::askToClose(const std::string& windowId) const {
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::stoul(windowId));
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip before hanging up: the X server may drop what a closed connection still had
    // unread (Xlib's XCloseDisplay syncs for the same reason).
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool ok = sync != nullptr;
    free(sync);
    xcb_disconnect(c);
    return ok;
}

std::string XScreen::activeWindow() const {
    Display d(name_);
    if (!d.ok())
        return {};
    const std::vector<uint32_t> active = numbers(property(d.c, d.root(), "_NET_ACTIVE_WINDOW"));
    // Window 0 stands for no active window. The decimal form matches the ids of windowsNamed(), so
    // the two can be compared as strings.
    return active.empty() || active[0] == 0 ? std::string() : std::to_string(active[0]);
}

std::vector<std::string> XScreen::netWmState(const std::string& windowId) const {
    Display d(name_);
    std::vector<std::string> names;
    if (!d.ok())
        return names;
    for (uint32_t a :
         numbers(property(d.c, static_cast<xcb_window_t>(std::stoul(windowId)), "_NET_WM_STATE"))) {
        // Atoms are numbers private to this server, so each is turned into its name by a round
        // trip. The name is not zero-terminated either.
        xcb_get_atom_name_reply_t* n = xcb_get_atom_name_reply(d.c, xcb_get_atom_name(d.c, a), nullptr);
        if (n)
            names.emplace_back(xcb_get_atom_name_name(n),
                               static_cast<size_t>(xcb_get_atom_name_name_length(n)));
        free(n);
    }
    return names;
}

bool XScreen::urgent(const std::string& windowId) const {
    Display d(name_);
    const std::vector<uint32_t> hints =
        d.ok() ? numbers(property(d.c, static_cast<xcb_window_t>(std::stoul(windowId)), "WM_HINTS"))
               : std::vector<uint32_t>{};
    // The first number of WM_HINTS is its flags field, and bit 8 (256) is the urgency flag: flags
    // of 257 count as urgent, 1 does not.
    return !hints.empty() && (hints[0] & (1u << 8)) != 0;
}

// A window without the property and one with an empty title both give an empty string.
std::string XScreen::title(const std::string& windowId) const {
    Display d(name_);
    return d.ok()
               ? property(d.c, static_cast<xcb_window_t>(std::stoul(windowId)), "_NET_WM_NAME").value_or("")
               : std::string();
}

} // namespace jem::test

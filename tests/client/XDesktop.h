#pragma once

// The X desktop as the end-to-end tests of the client see it: programs on it (xdotool, xprop,
// ImageMagick's import), windows by class with their places, pixels of the screen.
#include "ChildProcess.h"

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jem::test {

inline std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// xdotool on the test's display: its output lines, or nothing when it failed or ran too long.
inline std::optional<std::vector<std::string>> xdotool(const std::string& display,
                                                       std::vector<std::string> args) {
    using namespace std::chrono_literals;
    static const std::string program = findProgram("xdotool");
    args.insert(args.begin(), program);
    ChildProcess tool(args, {{"DISPLAY", display}});
    tool.waitForLine("\n", 10s); // never matches: reads to the end of its output
    if (tool.wait(2s) != 0)
        return std::nullopt;
    return tool.lines();
}

// The colour at one point of the screen, "#RRGGBB", read from the X server.
inline std::string screenPixel(const std::string& display, int x, int y) {
    using namespace std::chrono_literals;
    static const std::string import = findProgram("import");
    ChildProcess tool({import, "-display", display, "-window", "root", "-crop",
                       "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
    const std::string line = tool.waitForLine("0,0:", 10s); // "0,0: (88,88,88)  #585858  srgb(...)"
    tool.wait(2s);
    const auto hash = line.find(" #") == std::string::npos ? std::string::npos : line.find(" #") + 1;
    return hash == std::string::npos ? std::string{} : line.substr(hash, 7);
}

// A picture of the whole screen, kept at `path`.
inline bool screenshot(const std::string& display, const std::string& path) {
    using namespace std::chrono_literals;
    ChildProcess tool({findProgram("import"), "-display", display, "-window", "root", path});
    return tool.wait(10s) == 0;
}

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

// The place of one window on the screen, as xdotool reads it.
inline std::optional<Place> windowPlace(const std::string& display, const std::string& id) {
    const auto shell = xdotool(display, {"getwindowgeometry", "--shell", id});
    if (!shell)
        return std::nullopt;
    Place p;
    for (const std::string& line : *shell) {
        std::istringstream in(line);
        std::string key, value;
        std::getline(in, key, '=');
        std::getline(in, value);
        if (key == "X")
            p.x = std::stoi(value);
        else if (key == "Y")
            p.y = std::stoi(value);
        else if (key == "WIDTH")
            p.width = std::stoi(value);
        else if (key == "HEIGHT")
            p.height = std::stoi(value);
    }
    return p;
}

// The visible windows of an X window class, each with its place on the screen.
inline std::vector<Place> windowsOfClass(const std::string& display, const std::string& windowClass) {
    std::vector<Place> places;
    const auto ids = xdotool(display, {"search", "--onlyvisible", "--classname", windowClass});
    if (!ids)
        return places;
    for (const std::string& id : *ids)
        if (const std::optional<Place> p = windowPlace(display, id))
            places.push_back(*p);
    return places;
}

// A root or window property as xprop prints it ("NAME(TYPE) = a, b" or
// "NAME(WINDOW): window id # 0x..."): what follows the name, empty when it is not set.
inline std::string property(const std::string& display, const std::string& window, const char* name) {
    using namespace std::chrono_literals;
    static const std::string program = findProgram("xprop");
    std::vector<std::string> args{program};
    if (window.empty())
        args.push_back("-root");
    else
        args.insert(args.end(), {"-id", window});
    args.push_back(name);
    ChildProcess tool(args, {{"DISPLAY", display}});
    const std::string line = tool.waitForLine(name, 10s);
    tool.wait(2s);
    const auto type = line.find(')');
    return line.rfind(name, 0) != 0 || type == std::string::npos ? std::string{} : line.substr(type + 1);
}

inline std::string hexId(const std::string& decimal) {
    std::ostringstream out;
    out << "0x" << std::hex << std::stoul(decimal);
    return out.str();
}

// The session window: the largest visible window of the program's class (the bar has a
// class of its own; the menu shows only while it is open).
inline std::string sessionWindow(const std::string& display) {
    std::string best;
    long bestArea = 0;
    const auto ids = xdotool(display, {"search", "--onlyvisible", "--classname", "JemClient"});
    for (const std::string& id : ids.value_or(std::vector<std::string>{})) {
        const std::optional<Place> p = windowPlace(display, id);
        const long area = p ? static_cast<long>(p->width) * p->height : 0;
        if (area > bestArea) {
            bestArea = area;
            best = id;
        }
    }
    return best;
}

// Whether `upper` is stacked above `lower` (ids in hex), as the window manager keeps them.
inline bool stackedAbove(const std::string& display, const std::string& upper, const std::string& lower) {
    const std::string stacking = property(display, "", "_NET_CLIENT_LIST_STACKING"); // bottom first
    const auto u = stacking.find(upper);
    const auto l = stacking.find(lower);
    return u != std::string::npos && l != std::string::npos && u > l;
}

} // namespace jem::test

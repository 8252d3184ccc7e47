#pragma once

// A real X server (Xvfb, white root window so that a window's edges show) for a test that looks
// at windows: the display, the windows of a
// class, one pixel, a screenshot, xdotool's input. The same tools as the session bar's test.
#include "ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jem::test {

inline std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

class XDisplay {
public:
    // An X server of its own; the number is chosen here, skipping those taken meanwhile.
    XDisplay() {
        const std::string xvfb = FindProgram("Xvfb");
        const int first = 600 + static_cast<int>(::getpid() % 300);
        for (int n = first; !xvfb.empty() && n < first + 20 && name_.empty(); ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            auto server = std::make_unique<ChildProcess>(
                std::vector<std::string>{xvfb, ":" + std::to_string(n), "-displayfd", "1", "-screen", "0",
                                         "1024x768x24", "-wr", "-nolisten", "tcp", "-noreset"});
            // Xvfb writes the number once it accepts clients, and exits when it cannot serve it.
            if (server->waitForLine(std::to_string(n), std::chrono::seconds(20)).empty() ||
                server->wait(std::chrono::milliseconds(0)) != -1)
                continue;
            server_ = std::move(server);
            name_ = ":" + std::to_string(n);
        }
    }
    const std::string& name() const { return name_; }

    // xdotool's output lines, or nothing when it failed.
    std::optional<std::vector<std::string>> xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), FindProgram("xdotool"));
        ChildProcess tool(args, {{"DISPLAY", name_}});
        tool.waitForLine("\n", std::chrono::seconds(10)); // never matches: reads to the end
        if (tool.wait(std::chrono::seconds(2)) != 0)
            return std::nullopt;
        return tool.lines();
    }

    // The visible windows of an X window class, each with its place on the screen.
    std::vector<Place> windowsOfClass(const std::string& windowClass) const {
        std::vector<Place> places;
        const auto ids = xdotool({"search", "--onlyvisible", "--classname", windowClass});
        for (const std::string& id : ids.value_or(std::vector<std::string>{})) {
            const auto shell = xdotool({"getwindowgeometry", "--shell", id});
            if (!shell)
                continue;
            Place p;
            for (const std::string& line : *shell) {
                std::istringstream in(line);
                std::string key, value;
                std::getline(in, key, '=');
                std::getline(in, value);
                int* field = key == "X" ? &p.x : key == "Y" ? &p.y : key == "WIDTH" ? &p.width
                             : key == "HEIGHT"                     ? &p.height
                                                                   : nullptr;
                if (field)
                    *field = std::stoi(value);
            }
            places.push_back(p);
        }
        return places;
    }

    // The colour at one point of the screen, "#RRGGBB".
    std::string pixel(int x, int y) const {
        ChildProcess tool({FindProgram("import"), "-display", name_, "-window", "root", "-crop",
                           "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
        const std::string line = tool.waitForLine("0,0:", std::chrono::seconds(10));
        tool.wait(std::chrono::seconds(2));
        const auto hash = line.find(" #");
        return hash == std::string::npos ? std::string{} : line.substr(hash + 1, 7);
    }

    bool screenshot(const std::filesystem::path& png) const {
        std::filesystem::create_directories(png.parent_path());
        ChildProcess tool({FindProgram("import"), "-display", name_, "-window", "root", png.string()});
        return tool.wait(std::chrono::seconds(20)) == 0 && std::filesystem::exists(png);
    }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

} // namespace jem::test

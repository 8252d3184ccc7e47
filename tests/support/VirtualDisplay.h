#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace jem::test {

// An X server (Xvfb) of its own for one test. The display number is chosen here, not by Xvfb,
// as other tests and programs may start X servers at the same time: a number whose server
// does not come up (taken in between) is skipped for the next. stop() ends the server, as a
// logout takes the display away from the programs on it.
class VirtualDisplay {
public:
    // `screen`: Xvfb's screen 0, "WIDTHxHEIGHTxDEPTH".
    explicit VirtualDisplay(const std::string& screen = "1280x800x24") {
        using namespace std::chrono_literals;
        const int first = 600 + static_cast<int>(::getpid() % 300);
        for (int n = first; n < first + 20 && name_.empty(); ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            auto server = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/bin/Xvfb", ":" + std::to_string(n), "-displayfd", "1",
                                         "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
            // Xvfb writes the number once it accepts clients, and exits when it cannot serve it.
            if (server->waitForLine(std::to_string(n), 20s).empty() || server->wait(0ms) != -1)
                continue;
            server_ = std::move(server);
            name_ = ":" + std::to_string(n);
        }
    }
    // The DISPLAY value; empty when no server came up.
    const std::string& name() const { return name_; }
    void stop() {
        if (!server_)
            return;
        server_->terminate();
        server_->wait();
        server_.reset();
    }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

} // namespace jem::test

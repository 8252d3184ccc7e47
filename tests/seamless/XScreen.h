#pragma once

// A real X server for one test and the tools that look at it: screenshots, windows by title,
// their places, and the requests a window manager would send. For the end-to-end tests of
// the seamless windows.
#include "ChildProcess.h"

#include <QImage>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jem::test {

std::string findProgram(const std::string& name);

// Xvfb on a display number of its own, its root plain black (-br), so everything a program
// did not draw is black.
class XScreen {
public:
    XScreen(int width, int height);
    const std::string& name() const { return name_; }

    // The whole screen, or a null image when the screenshot failed.
    QImage screenshot() const;
    // xdotool's output lines, or nothing when it failed.
    std::optional<std::vector<std::string>> xdotool(std::vector<std::string> args) const;
    // Any program on this display; its output lines, or nothing when it failed.
    std::optional<std::vector<std::string>> run(std::vector<std::string> argv) const;

    // A window's own place on the screen (inside a window manager's frame, when it has one).
    struct Window {
        std::string id;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Visible windows whose title matches `pattern` (a regular expression).
    std::vector<Window> windowsNamed(const std::string& pattern) const;
    std::vector<Window> windowsOfClass(const std::string& windowClass) const;
    // Waits until a window manager runs on this display (it names itself on the root window,
    // _NET_SUPPORTING_WM_CHECK); false when none came in time.
    bool waitForWindowManager(std::chrono::milliseconds timeout) const;
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    bool askToClose(const std::string& windowId) const;

    // The window the window manager made active (_NET_ACTIVE_WINDOW), or empty.
    std::string activeWindow() const;
    // The window's _NET_WM_STATE atoms by name ("_NET_WM_STATE_DEMANDS_ATTENTION", ...).
    std::vector<std::string> netWmState(const std::string& windowId) const;
    // True when the window's WM_HINTS carry the urgency flag.
    bool urgent(const std::string& windowId) const;
    // The window's _NET_WM_NAME (UTF-8) as the window list shows it.
    std::string title(const std::string& windowId) const;

private:
    std::vector<Window> places(const std::vector<std::string>& ids) const;

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

} // namespace jem::test

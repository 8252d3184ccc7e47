#pragma once

// A Wayland desktop of its own for one test: weston's desktop shell (with its panel at the top)
// on the headless back end, its socket in the test's runtime folder, optionally with Xwayland.
#include "ChildProcess.h"

#include <QImage>
#include <QRect>

#include <filesystem>
#include <memory>
#include <string>

namespace jem::test {

class WestonDesktop {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    // `runtime` becomes the compositor's XDG_RUNTIME_DIR; the socket is named there.
    WestonDesktop(const std::filesystem::path& runtime, bool withXwayland, bool panelAtBottom = false);

    bool running() const { return running_; }
    // The socket's full path, usable as WAYLAND_DISPLAY from any runtime folder.
    std::string waylandDisplay() const { return (runtime_ / kSocket).string(); }
    // Xwayland's display (":N"), empty without it.
    const std::string& xDisplay() const { return xDisplay_; }
    // What the compositor says, for failure messages.
    std::string log() const;

    // The whole output as the compositor shows it; a null image when it cannot be taken.
    QImage screenshot(const std::filesystem::path& folder) const;

private:
    static constexpr const char* kSocket = "jem-weston";
    std::filesystem::path runtime_;
    std::unique_ptr<ChildProcess> weston_;
    std::string xDisplay_;
    bool running_ = false;
};

// Where a screenshot shows a whole session bar (420 by 20, its white frame around the grey
// body); empty when no whole bar is to be seen.
QRect WholeSessionBar(const QImage& shot);

} // namespace jem::test

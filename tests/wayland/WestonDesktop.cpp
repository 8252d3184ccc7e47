#include "WestonDesktop.h"

#include <cctype>
#include <fstream>
#include <chrono>
#include <unistd.h>

namespace jem::test {

using namespace std::chrono_literals;

WestonDesktop::WestonDesktop(const std::filesystem::path& runtime, bool withXwayland, bool panelAtBottom)
    : runtime_(runtime) {
    if (::access("/usr/bin/weston", X_OK) != 0)
        return;
    // Pixman draws the output so that it can be read back; screenshots need --debug; no idle
    // lock screen; a configuration of the test's own, never the machine user's.
    const std::filesystem::path config = runtime / "weston.ini";
    {
        std::ofstream ini(config);
        ini << "[shell]\npanel-position=" << (panelAtBottom ? "bottom" : "top") << "\n";
    }
    std::vector<std::string> argv{"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman",
                                  "--debug", "--config=" + config.string(), "--idle-time=0",
                                  "--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight),
                                  std::string("--socket=") + kSocket};
    if (withXwayland)
        argv.push_back("--xwayland");
    weston_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.string()}},
                                             true);
    if (withXwayland) {
        // "xserver listening on display :N": X clients may connect from now on.
        const std::string line = weston_->waitForLine("xserver listening on display", 15s);
        const auto colon = line.rfind(':');
        if (colon == std::string::npos)
            return;
        xDisplay_ = line.substr(colon);
        while (!xDisplay_.empty() && std::isspace(static_cast<unsigned char>(xDisplay_.back())))
            xDisplay_.pop_back();
    }
    // The desktop shell is up once its client is launched; the socket exists before.
    bool shell = false;
    for (const std::string& line : weston_->lines())
        shell = shell || line.find("weston-desktop-shell") != std::string::npos;
    if (!shell && weston_->waitForLine("weston-desktop-shell", 15s).empty())
        return;
    running_ = std::filesystem::exists(runtime_ / kSocket) && weston_->wait(0ms) == -1;
}

std::string WestonDesktop::log() const {
    std::string all;
    if (weston_)
        for (const std::string& line : weston_->lines())
            all += "  " + line + "\n";
    return all;
}

QImage WestonDesktop::screenshot(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    // weston-screenshooter writes "wayland-screenshot-<time>.png" into its working folder.
    ChildProcess shooter({"/bin/sh", "-c", "cd \"$1\" && exec /usr/bin/weston-screenshooter", "sh", folder.string()},
                         {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", waylandDisplay()}});
    if (shooter.wait(10s) != 0)
        return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            return QImage(QString::fromStdString(entry.path().string()));
    return {};
}

// The whole bar as the screen shows it (420 by 20): a white frame line of 419 pixels with the
// bar's grey (0x585858) below it along the top and above the bottom line; empty when nothing
// there is the whole bar.
QRect WholeSessionBar(const QImage& shot) {
    const auto is = [&](int x, int y, QRgb c) { return (shot.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF); };
    const auto greyRun = [&](int x, int y) {
        int n = 0;
        for (int i = 1; i < 419; ++i)
            n += is(x + i, y, 0x585858) ? 1 : 0;
        return n;
    };
    for (int y = 0; y + 20 <= shot.height(); ++y)
        for (int x = 0; x + 420 <= shot.width(); ++x) {
            if (!is(x, y, 0xFFFFFF) || !is(x + 418, y, 0xFFFFFF) || !is(x, y + 19, 0xFFFFFF))
                continue;
            if (greyRun(x, y + 1) >= 400 && greyRun(x, y + 18) >= 400)
                return QRect(x, y, 420, 20);
        }
    return {};
}

} // namespace jem::test

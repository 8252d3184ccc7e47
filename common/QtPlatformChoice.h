#pragma once

#include <functional>
#include <string>

namespace jem {

// What a program's windows need from the desktop's window system.
enum class WindowNeeds {
    Ordinary,    // ordinary windows and a tray icon: any platform serves
    PlaceAndTop, // windows at screen places, above others, or truly full screen
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The Qt platform plug-in a program asks for, or empty for Qt's own choice. Wayland lets no
// client place its windows or keep them above others, so a program that needs that takes the
// desktop's X server (Xwayland) when the session has one. The user's QT_QPA_PLATFORM wins.
std::string ChooseQtPlatform(WindowNeeds needs, const EnvironmentLookup& environment);

// Asks Qt for the chosen plug-in while the application object is made (QT_QPA_PLATFORM), and
// takes the request back afterwards so that programs started later make their own choice.
class ScopedQtPlatform {
public:
    explicit ScopedQtPlatform(WindowNeeds needs);
    ~ScopedQtPlatform();
    ScopedQtPlatform(const ScopedQtPlatform&) = delete;
    ScopedQtPlatform& operator=(const ScopedQtPlatform&) = delete;

    const std::string& chosen() const { return chosen_; }

private:
    std::string chosen_;
};

} // namespace jem

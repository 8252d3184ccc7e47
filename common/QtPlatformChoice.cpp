/*
 * Picks the Qt platform from the window needs and the environment, and holds that choice in
 * QT_QPA_PLATFORM for the lifetime of an object.
 */
#include "QtPlatformChoice.h"

#include <cstdlib>

namespace jem {

namespace {
// A variable set to an empty text counts as not set.
bool isSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}
} // namespace

std::string ChooseQtPlatform(WindowNeeds needs, const EnvironmentLookup& environment) {
    if (isSet(environment, "QT_QPA_PLATFORM"))
        return {};
    if (needs == WindowNeeds::PlaceAndTop && isSet(environment, "WAYLAND_DISPLAY") && isSet(environment, "DISPLAY"))
        return "xcb";
    return {};
}

ScopedQtPlatform::ScopedQtPlatform(WindowNeeds needs)
    : chosen_(ChooseQtPlatform(needs, [](const char* name) { return std::getenv(name); })) {
    if (!chosen_.empty())
        ::setenv("QT_QPA_PLATFORM", chosen_.c_str(), 1);
}

ScopedQtPlatform::~ScopedQtPlatform() {
    // chosen_ is filled only when the variable was unset or empty, so no user's choice is lost.
    if (!chosen_.empty())
        ::unsetenv("QT_QPA_PLATFORM");
}

} // namespace jem

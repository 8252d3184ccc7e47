#pragma once

#include <string>

namespace jem {

// Opens a document or URL with the user's default handler. An interface, so tests can
// replace the desktop and see what would have been opened.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the handler accepted the target.
    virtual bool open(const std::string& target) = 0;
};

// xdg-open started without a shell (argument vector); exit status 0 counts as success.
class XdgOpener : public DesktopOpener {
public:
    bool open(const std::string& target) override;
};

// Shorthand for XdgOpener().open(target).
bool OpenWithDesktop(const std::string& target);

} // namespace jem

#pragma once

#include <filesystem>
#include <string>

namespace jem {

// The folder that holds this user's named objects: "$XDG_RUNTIME_DIR/jem", or without a
// runtime folder PrivateTempFolder("jem-<uid>") (another user's folder of that name is passed
// over), then "session-<key>" in it for the
// desktop session (DesktopSessionKey), so each session has a set of objects of its own. Each
// level is created with mode 0700 and used only when it is a real folder of this user that
// nobody else can enter. Returns 0 and the folder, or an errno value.
[[nodiscard]] int IPCRuntimeFolder(std::filesystem::path& folder);

// The desktop session this process belongs to, as a file-name part: $XDG_SESSION_ID, else the
// X display (without its screen number), else the Wayland display; empty when none is known.
std::string DesktopSessionKey();

} // namespace jem

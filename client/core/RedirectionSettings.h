#pragma once

#include <filesystem>

namespace jem {

// The settings file's "[Redirection]" switches for what the session shares with the server.
// "Clipboard": 1 (the default, also when the file or the key is missing) shares the
// clipboard both ways, 0 switches it off.
bool ClipboardRedirectionOn();
bool ClipboardRedirectionOn(const std::filesystem::path& settingsFile);

} // namespace jem

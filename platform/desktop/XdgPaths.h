#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace jem {

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
std::filesystem::path XdgConfigHome();

// $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
std::filesystem::path XdgDataHome();

// $XDG_CACHE_HOME when set to an absolute path, else ~/.cache.
std::filesystem::path XdgCacheHome();

// The absolute entries of $XDG_DATA_DIRS, in order; /usr/local/share and /usr/share when
// it names none.
std::vector<std::filesystem::path> XdgDataDirs();

// $XDG_RUNTIME_DIR when set to an absolute path; without it PrivateTempFolder("jem-runtime-<uid>").
std::filesystem::path XdgRuntimeDir();

// A private folder of this user in $TMPDIR (default /tmp) that every process of the user
// finds again: `name` when it is a real folder of this user with mode 0700 (made when missing).
// Anybody may make that name first in a shared /tmp; then the first `name`.XXXXXX folder
// of this user with mode 0700, made (mkdtemp) when there is none. Empty when none can be had.
std::filesystem::path PrivateTempFolder(const std::string& name);

// Creates `folder` (and missing parents) and sets the last level to `mode`; true when the
// folder exists afterwards.
bool EnsurePrivateFolder(const std::filesystem::path& folder, unsigned mode = 0700);

} // namespace jem

#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

namespace jem {

using MasterKey = std::array<unsigned char, 32>;

// Where the master key lives: the Secret Service (a keyring answering on the session bus),
// otherwise a key file of mode 0600 in $XDG_DATA_HOME/jem/. JEM_KEYRING=file skips the
// keyring; without DBUS_SESSION_BUS_ADDRESS the keyring is not tried (nothing to answer).
std::filesystem::path MasterKeyFilePath();

// Every key that may have protected stored values, the one to protect with first.
// With `create`, a key is made (keyring first, then file) when none exists yet; the
// result is empty only when neither can be had.
std::vector<MasterKey> MasterKeys(bool create);

// Key file operations, used by MasterKeys and by tests.
std::optional<MasterKey> ReadKeyFile(const std::filesystem::path& path);
std::optional<MasterKey> CreateKeyFile(const std::filesystem::path& path);

} // namespace jem

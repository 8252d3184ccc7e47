#pragma once

#include <filesystem>

namespace jem {

// The folder that holds this user's named objects: "$XDG_RUNTIME_DIR/jem", or without a
// runtime folder PrivateTempFolder("jem-<uid>") (another user's folder of that name is passed
// over). It is created with mode 0700 and used only when it is a real folder of this user
// that nobody else can enter. Returns 0 and the folder, or an errno value.
int IPCRuntimeFolder(std::filesystem::path& folder);

} // namespace jem

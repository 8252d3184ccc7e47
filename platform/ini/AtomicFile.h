#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace jem {

// Replaces `path` with `content` so that readers see the old or the new file, never a
// torn one: temporary file in the same folder, fsync, rename, fsync of the folder.
// A new file gets `newFileMode`; an existing file keeps its mode.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         mode_t newFileMode = 0600);

} // namespace jem

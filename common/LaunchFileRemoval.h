#pragma once

#include <filesystem>

namespace jem {

// What Delete_After_Read may remove: the launch file the client was started on, when it is a
// regular file (a link is left alone) and, inside the data folder, only a ".jem" file there,
// never the settings file, an icon or anything else the folder holds. True when removed.
bool RemoveReadLaunchFile(const std::filesystem::path& file, const std::filesystem::path& dataFolder);

} // namespace jem

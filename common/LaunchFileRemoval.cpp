/*
 * Deletes a launch file after checking its kind and, inside the data folder, its extension.
 */
#include "LaunchFileRemoval.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace fs = std::filesystem;

namespace jem {
namespace {

bool hasLaunchExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jem";
}

} // namespace

bool RemoveReadLaunchFile(const fs::path& file, const fs::path& dataFolder) {
    std::error_code ec;
    // symlink_status does not follow links, so a link is not taken for its target; a missing file
    // also ends here.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return false;
    // A bare name such as "a.jem" has no parent path until it is made absolute.
    const fs::path folder = fs::absolute(file, ec).parent_path();
    const bool inDataFolder = !dataFolder.empty() && fs::equivalent(folder, dataFolder, ec);
    if (inDataFolder && !hasLaunchExtension(file))
        return false;
    return fs::remove(file, ec);
}

} // namespace jem

#include "XdgPaths.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jem {
namespace {

fs::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return fs::path(value);
}

// A real folder (not a link) of this user that only the user may enter: mode 0700.
bool isOwnPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

// The first folder in `base`, by name, that is `prefix` and six more characters (mkdtemp's
// names) and is a private folder of this user.
fs::path firstOwnPrivateFolder(const fs::path& base, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && isOwnPrivateFolder(it->path()))
            names.push_back(std::move(name));
    }
    if (names.empty())
        return {};
    return base / *std::min_element(names.begin(), names.end());
}

} // namespace

fs::path HomeFolder() {
    if (fs::path home = absoluteFromEnv("HOME"); !home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

fs::path XdgConfigHome() {
    if (fs::path dir = absoluteFromEnv("XDG_CONFIG_HOME"); !dir.empty())
        return dir;
    return HomeFolder() / ".config";
}

fs::path XdgDataHome() {
    if (fs::path dir = absoluteFromEnv("XDG_DATA_HOME"); !dir.empty())
        return dir;
    return HomeFolder() / ".local" / "share";
}

fs::path XdgCacheHome() {
    if (fs::path dir = absoluteFromEnv("XDG_CACHE_HOME"); !dir.empty())
        return dir;
    return HomeFolder() / ".cache";
}

std::vector<fs::path> XdgDataDirs() {
    std::vector<fs::path> dirs;
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value != nullptr ? value : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/')
            dirs.emplace_back(entry);
        start = end + 1;
    }
    if (dirs.empty())
        dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

fs::path XdgRuntimeDir() {
    if (fs::path dir = absoluteFromEnv("XDG_RUNTIME_DIR"); !dir.empty())
        return dir;
    return PrivateTempFolder("jem-runtime-" + std::to_string(::geteuid()));
}

fs::path PrivateTempFolder(const std::string& name) {
    fs::path base = absoluteFromEnv("TMPDIR");
    if (base.empty())
        base = "/tmp";
    const fs::path wanted = base / name;
    ::mkdir(wanted.c_str(), 0700);
    if (isOwnPrivateFolder(wanted))
        return wanted;
    // Taken by somebody else (or open to others): a folder of this user beside it, the
    // same one for every process.
    if (fs::path found = firstOwnPrivateFolder(base, name + "."); !found.empty())
        return found;
    std::string pattern = (base / (name + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    // Two processes may have made one each at the same moment: all take the first, and a
    // folder that lost is removed again.
    const fs::path found = firstOwnPrivateFolder(base, name + ".");
    if (found != fs::path(pattern))
        ::rmdir(pattern.c_str());
    return found;
}

bool EnsurePrivateFolder(const fs::path& folder, unsigned mode) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && !fs::is_directory(folder, ec))
            return false;
    }
    ::chmod(folder.c_str(), static_cast<mode_t>(mode));
    return fs::is_directory(folder, ec);
}

} // namespace jem

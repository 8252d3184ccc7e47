#include "CMain.h"
#include "ServicePlatform.h"

#include <algorithm>
#include <cstdlib>

namespace jem {

namespace {
constexpr char kServerPrefix[] = "\\\\TSCLIENT\\";
constexpr std::size_t kServerPrefixLength = sizeof kServerPrefix - 1; // 10
} // namespace

std::string GetClientTempPath() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string ClientPathToServerPath(const ServicePlatform& platform, const std::string& path) {
    if (path.empty() || !platform.driveOfPath)
        return std::string();
    const std::optional<DrivePath> drive = platform.driveOfPath(path);
    if (!drive)
        return std::string();
    std::string rest = drive->relative;
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return kServerPrefix + std::string(1, drive->letter) + "\\" + rest;
}

std::string ServerPathToClientPath(const ServicePlatform& platform, const std::string& path) {
    if (path.size() <= kServerPrefixLength || path.compare(0, kServerPrefixLength, kServerPrefix) != 0)
        return std::string();
    const std::string root = platform.driveRoot ? platform.driveRoot(path[kServerPrefixLength]) : std::string();
    if (root.empty())
        return std::string();
    std::string rest = path.substr(kServerPrefixLength + 1);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (!rest.empty() && rest.front() == '/' && root.back() == '/')
        rest.erase(0, 1);
    else if (!rest.empty() && rest.front() != '/' && root.back() != '/')
        rest.insert(0, 1, '/');
    return root + rest;
}

} // namespace jem

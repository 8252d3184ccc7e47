// A "\\TSCLIENT\..." path from the server, mapped to a local file through the shared folders:
// the file lies inside one share (no ".." climbs out, no "." or empty part stays), and its own
// server name maps back to the same file.
#include "CMain.h"
#include "ServicePlatform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const jem::DriveTable& shares() {
    static const jem::DriveTable table({{'C', "/home/u", "", "", jem::DriveType::Fixed},
                                        {'D', "/media/stick", "", "", jem::DriveType::Removable},
                                        {'F', "/tmp/jem-transfer-ab12", "", "", jem::DriveType::Fixed}});
    return table;
}

bool insideAShare(const std::string& local) {
    for (const jem::DriveEntry& share : shares().drives()) {
        const std::string& folder = share.mountPoint;
        if (local == folder || (local.compare(0, folder.size(), folder) == 0 && local[folder.size()] == '/'))
            return true;
    }
    return false;
}

bool normal(const std::string& local) {
    return local.find("//") == std::string::npos && local.find("/./") == std::string::npos &&
           local.find("/../") == std::string::npos && local.back() != '/' &&
           local.compare(local.size() - std::min<std::size_t>(local.size(), 3), 3, "/..") != 0 &&
           local.compare(local.size() - std::min<std::size_t>(local.size(), 2), 2, "/.") != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jem::ServicePlatform platform;
    platform.driveTable = [] { return shares(); };
    // A text of a packet ends at its first zero byte.
    const char* text = reinterpret_cast<const char*>(data);
    const std::string serverPath(text, strnlen(text, size));
    const std::string local = jem::ServerPathToClientPath(platform, serverPath);
    if (local.empty())
        return 0;
    if (!insideAShare(local) || !normal(local))
        std::abort();
    const std::string back = jem::ClientPathToServerPath(platform, local);
    if (back.rfind("\\\\TSCLIENT\\", 0) != 0 || jem::ServerPathToClientPath(platform, back) != local)
        std::abort();
    return 0;
}

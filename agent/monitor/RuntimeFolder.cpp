#include "RuntimeFolder.h"

#include "XdgPaths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace jem {

namespace {

// An absolute path from the environment, or nothing.
const char* AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : nullptr;
}

int CheckPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno;
    // A symbolic link, a folder of somebody else or one that others may enter is not used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return EACCES;
    if ((st.st_mode & 0700) != 0700)
        return EACCES;
    return 0;
}

} // namespace

int IPCRuntimeFolder(std::filesystem::path& folder) {
    if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) {
        folder = std::filesystem::path(runtime) / "jem";
    } else {
        folder = PrivateTempFolder("jem-" + std::to_string(::geteuid()));
        if (folder.empty())
            return EACCES;
    }
    return CheckPrivateFolder(folder);
}

} // namespace jem

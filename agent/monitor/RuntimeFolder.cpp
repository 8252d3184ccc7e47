#include "RuntimeFolder.h"

#include "XdgPaths.h"

#include <cctype>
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

int CheckedPrivateFolder(const std::filesystem::path& folder) {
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

// A name made of the characters a file name can always hold.
std::string FileNamePart(const std::string& text) {
    std::string out;
    for (char c : text)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    return out;
}

} // namespace

std::string DesktopSessionKey() {
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id)
        return FileNamePart(id);
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        // ":0" and ":0.0" are one display: the screen number does not count.
        std::string name = display;
        const size_t colon = name.rfind(':');
        const size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
        if (colon != std::string::npos && dot != std::string::npos)
            name.erase(dot);
        return "display" + FileNamePart(name);
    }
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        return "wayland_" + FileNamePart(wayland);
    return std::string();
}

int IPCRuntimeFolder(std::filesystem::path& folder) {
    if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) {
        folder = std::filesystem::path(runtime) / "jem";
    } else {
        folder = PrivateTempFolder("jem-" + std::to_string(::geteuid()));
        if (folder.empty())
            return EACCES;
    }
    if (int err = CheckedPrivateFolder(folder))
        return err;
    // The runtime folder is shared by all of the user's sessions; the objects belong to one.
    const std::string session = DesktopSessionKey();
    if (session.empty())
        return 0;
    folder /= "session-" + session;
    return CheckedPrivateFolder(folder);
}

} // namespace jem

#include "LaunchFileName.h"

#include "PlainFileName.h"

#include <cctype>

namespace jem {

std::string LaunchFileName(const std::string& appId) {
    std::string head = appId.substr(0, 3);
    for (char& c : head)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id comes from the catalogue server: a "/" in it must not lead the file out of the
    // data folder, so only the part after the last "/" names the file.
    const size_t cut = appId.find_last_of(head == "APP" ? "/" : "\\/:");
    const std::string name = cut == std::string::npos ? appId : appId.substr(cut + 1);
    // Anything but a plain name (a NUL that would cut ".jem" off, a hidden or empty name)
    // names the file by the id's digest: the file is always a ".jem" of the data folder.
    const std::string file = name + ".jem";
    return IsPlainFileName(file) ? file : DigestFileName("app-", appId, ".jem");
}

} // namespace jem

/*
 * Decides whether a name can serve as a file name, and cleans or replaces names that cannot.
 */
#include "PlainFileName.h"

#include <openssl/sha.h>

namespace jem {

bool IsPlainFileName(std::string_view name) {
    // The search for ".." also refuses it in the middle, as in "a..b".
    if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
        if (IsControlChar(c) || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

std::string WithoutControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsControlChar(c))
            out += c;
    return out;
}

std::string DigestFileName(std::string_view prefix, std::string_view id, std::string_view extension) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string name(prefix);
    // Sixteen of the digest's 32 bytes give 32 digits, high half first: byte 0xA7 becomes "a7".
    // Equal ids give equal names.
    for (int i = 0; i < 16; ++i) {
        name += digits[digest[i] >> 4];
        name += digits[digest[i] & 0xF];
    }
    return name += extension;
}

} // namespace jem

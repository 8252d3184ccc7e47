#include "Base64.h"

#include <cstdint>

namespace jem::termsrv {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string Base64Encode(const std::string& bytes, bool lineBreaks) {
    std::string plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
        const size_t n = bytes.size() - i;
        if (n > 1)
            chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2)
            chunk |= static_cast<unsigned char>(bytes[i + 2]);
        plain += kAlphabet[(chunk >> 18) & 63];
        plain += kAlphabet[(chunk >> 12) & 63];
        plain += n > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        plain += n > 2 ? kAlphabet[chunk & 63] : '=';
    }
    if (!lineBreaks)
        return plain;
    std::string lined;
    for (size_t i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            lined += "\r\n";
        lined += plain.substr(i, 76);
    }
    return lined;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        if (c == 0)
            break;
        const int v = valueOf(c);
        if (v < 0)
            continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace jem::termsrv

/*
 * Decodes a title character by character, filters it and encodes it again, so the result is
 * well-formed UTF-8 whatever bytes came in. CleanTitle drives this loop with nextCharacter and
 * appendUtf8, and RemoteTitle puts the marker in front. Each call of nextCharacter moves on by at
 * least one byte, which is what ends the loop.
 */
#include "WindowTitle.h"

#include <cstdint>

namespace jem::seamless {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next character of `text` from `at`, which moves past it; a byte that does not start a
// well-formed sequence (overlong, a surrogate, beyond U+10FFFF, cut short) is one U+FFFD.
char32_t nextCharacter(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, c = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, c = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, c = first & 0x07, least = 0x10000;
    }
    // Length 0 means a stray continuation byte or a first byte from 0xF8 up. The size test keeps
    // the reads below inside the text.
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            // Only the first byte is given up, so the one that broke the sequence is read again:
            // E2 41 42 gives U+FFFD, then "AB".
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // `least` catches overlong forms: C0 AF would decode to 0x2F, below 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool breaksTheLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool changesDirection(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string CleanTitle(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    bool space = false; // a space is due before the next character kept
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        if (changesDirection(c))
            continue;
        if (c == ' ' || breaksTheLine(c)) {
            // Nothing is written yet, so spaces at the start vanish and one still due at the end
            // is never added: " a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        appendUtf8(out, c);
    }
    return out;
}

std::string RemoteTitle(std::string_view utf8) {
    std::string title(kRemoteTitleMarker);
    title += CleanTitle(utf8);
    // CleanTitle never ends in a space, so one found here is the marker's own.
    if (title.back() == ' ')
        title.pop_back(); // an empty title: the marker alone
    return title;
}

} // namespace jem::seamless

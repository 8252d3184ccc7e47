#pragma once

#include <string>
#include <string_view>

namespace jem {

// Names that come from a peer (catalogue server, launch file) and end up in file names or
// desktop entry fields pass through these rules first.

// True for a control character (0x00-0x1F and 0x7F, NUL among them).
inline bool IsControlChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// True when `name` may name a file of one of the suite's folders as it stands: not empty, not
// beginning with ".", no control character (NUL included), none of / \ : * ? " < > | and no "..".
bool IsPlainFileName(std::string_view name);

// `text` without its control characters (NUL included); every other byte kept in order.
std::string WithoutControlChars(std::string_view text);

// `prefix`, the first 32 hex digits of the SHA-256 of `id`, then `extension`: a file name for
// an id that is no plain file name.
std::string DigestFileName(std::string_view prefix, std::string_view id, std::string_view extension);

} // namespace jem

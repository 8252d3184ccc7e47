/*
 * Converts text and HTML fragments between in-memory strings and the byte layouts used on the
 * clipboard. The functions keep no state between calls. The decoders stop at the first NUL but do
 * not require one, so data without a terminator is read to its end. The HTML encoder works out its
 * byte offsets before writing, and the decoder finds the fragment by those offsets alone, not by
 * the comments that mark it in the page.
 */
#include "ClipboardFormats.h"

#include <cstdio>

namespace jem::clipboard {

std::string EncodeUnicodeText(std::u16string_view text) {
    std::string out;
    // One unit more than the text leaves room for the terminator: "Hi" becomes 48 00 69 00 00 00.
    out.reserve((text.size() + 1) * 2);
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.append(2, '\0');
    return out;
}

std::u16string DecodeUnicodeText(std::string_view data) {
    std::u16string text;
    text.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        // Each byte passes through uint8_t first, because a negative char would sign-extend and
        // overwrite the high byte with ones.
        const auto c = static_cast<char16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::u16string DecodeAnsiText(std::string_view data) {
    std::u16string text;
    for (const char c : data) {
        if (c == '\0')
            break;
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    }
    return text;
}

namespace {

constexpr std::string_view kPageStart = "<html>\r\n<body>\r\n<!--StartFragment-->";
constexpr std::string_view kPageEnd = "<!--EndFragment-->\r\n</body>\r\n</html>";

std::string header(size_t startHtml, size_t endHtml, size_t startFragment, size_t endFragment) {
    // Padding to ten digits keeps the text at 105 bytes for any offset of up to ten digits, which
    // fits this buffer.
    char text[160];
    std::snprintf(text, sizeof text,
                  "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                  startHtml, endHtml, startFragment, endFragment);
    return text;
}

// The value of "Key:" in the header, or nothing.
std::optional<size_t> headerValue(std::string_view data, std::string_view key) {
    const size_t at = data.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t value = 0;
    bool any = false;
    for (size_t i = at + key.size(); i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i) {
        // Below this limit value * 10 + 9 still fits, so an overlong number is refused instead of
        // wrapping round.
        if (value > (SIZE_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<size_t>(data[i] - '0');
        any = true;
    }
    // A key not directly followed by a digit, as with a blank or a minus sign, counts as missing.
    return any ? std::optional<size_t>(value) : std::nullopt;
}

} // namespace

std::string EncodeHtmlFormat(std::string_view fragment) {
    // The header has a fixed length: its own offsets are known before it is written.
    const size_t headerSize = header(0, 0, 0, 0).size();
    // For an eight-byte fragment: 105 bytes of header and 36 of page start put it at 141 to 149,
    // and the page ends at 185. The closing NUL is outside these offsets.
    const size_t startFragment = headerSize + kPageStart.size();
    const size_t endFragment = startFragment + fragment.size();
    const size_t endHtml = endFragment + kPageEnd.size();
    std::string out = header(headerSize, endHtml, startFragment, endFragment);
    out.append(kPageStart).append(fragment).append(kPageEnd);
    out.push_back('\0');
    return out;
}

std::optional<std::string> DecodeHtmlFormat(std::string_view data) {
    const size_t end = data.find('\0');
    if (end != std::string_view::npos)
        data = data.substr(0, end);
    const auto start = headerValue(data, "StartFragment:");
    const auto stop = headerValue(data, "EndFragment:");
    // The end is compared with the data already cut at its NUL, so an offset beyond the terminator
    // is refused too.
    if (!start || !stop || *start > *stop || *stop > data.size())
        return std::nullopt;
    return std::string(data.substr(*start, *stop - *start));
}

} // namespace jem::clipboard

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jem::clipboard {

// Standard clipboard format numbers, and the name of the registered HTML format.
inline constexpr uint32_t kFormatText = 1;        // CF_TEXT
inline constexpr uint32_t kFormatDib = 8;         // CF_DIB
inline constexpr uint32_t kFormatUnicodeText = 13; // CF_UNICODETEXT
inline constexpr uint32_t kFormatDibV5 = 17;      // CF_DIBV5
inline constexpr char kHtmlFormatName[] = "HTML Format";
// The number this client gives the HTML format in its own format lists (registered formats
// are numbered from 0xC000; each side picks its own and the name identifies it).
inline constexpr uint32_t kClientHtmlFormat = 0xD010;

// CF_UNICODETEXT: UTF-16LE ending in a NUL character.
std::string EncodeUnicodeText(std::u16string_view text);
// Up to the first NUL character; an odd last byte is dropped.
std::u16string DecodeUnicodeText(std::string_view data);

// CF_TEXT: 8-bit text ending in a NUL byte, read as Latin-1.
std::u16string DecodeAnsiText(std::string_view data);

// "HTML Format": a header of byte offsets, then the page with the fragment marked. Takes and
// gives the fragment as UTF-8.
std::string EncodeHtmlFormat(std::string_view fragment);
// The fragment, or nothing when the header's offsets are missing or out of range.
std::optional<std::string> DecodeHtmlFormat(std::string_view data);

} // namespace jem::clipboard

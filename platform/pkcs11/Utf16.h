#pragma once

#include <string>

namespace jem {

// Conversions between the control's UTF-16 texts and byte strings.
std::string Utf16ToUtf8(const std::u16string& text);
std::string Utf16ToLittleEndianBytes(const std::u16string& text);
std::u16string AsciiToUtf16(const std::string& text);

} // namespace jem

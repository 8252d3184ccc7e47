#pragma once

#include <string>

namespace jem::termsrv {

// RFC 2045 Base64 for the peer's wire texts, on the suite's codec (common/Encoding.h).
// Encoding puts CR LF after every 76 characters when asked; decoding skips every byte
// outside the alphabet ("=" and line breaks included) and stops at a zero byte.
std::string Base64Encode(const std::string& bytes, bool lineBreaks = false);
std::string Base64Decode(const std::string& text);

} // namespace jem::termsrv

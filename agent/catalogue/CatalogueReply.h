#pragma once

#include <string_view>

namespace jem {

class IniFile;

// The body of a catalogue server reply read as INI text (lines split at CR, LF or CR LF) and
// its "RESULT" "result" value: -1 when the body has no section "RESULT" or the value is
// missing or no decimal integer; otherwise the server's value (0 = success). `reply` holds
// the whole reply afterwards.
[[nodiscard]] int ReadReplyResult(std::string_view body, IniFile& reply);

// An integer of a reply: decimal only, `defaultValue` when missing or not a decimal integer.
int ReplyInteger(const IniFile& reply, std::string_view section, std::string_view key, int defaultValue);

} // namespace jem

#pragma once

#include <optional>
#include <string>

namespace jem::xrdpshell {

// xrdp's channel server hands a program the client's messages as one byte stream. Cuts the
// first message off `pending` by what the client sends on the channel: shell command records
// (368 characters beginning "Wi4H") on "CSML", packets of 1424 characters on "QELSDKV";
// anything else runs to the next shell record or to the end of what arrived. `settled`: no
// more bytes are on their way, so a short rest is a message of its own.
std::optional<std::string> CutClientMessage(std::string& pending, const std::string& channel, bool settled);

constexpr size_t kShellCommandTextSize = 368; // 269 bytes as Base64 in lines of 76 with CR LF
constexpr size_t kPacketTextSize = 1424;      // 1040 bytes likewise

} // namespace jem::xrdpshell

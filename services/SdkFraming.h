#pragma once

#include "pub_Define.h"

#include <cstddef>
#include <optional>
#include <string>

namespace jem {

// The text of one "QELSDKV" channel message as the client writes it: the packet's Base64 in
// lines of 76 characters, CR LF after each complete line, none after the last (1424 bytes).
std::string EncodeSdkMessage(const TSdkPacket& packet);

// The packet in a message from the server: the bytes up to the first zero byte are read as
// Base64, skipping everything outside the alphabet; the result must be exactly 1040 bytes and
// start with the packet signature. Anything else is no packet.
std::optional<TSdkPacket> DecodeSdkMessage(const char* data, std::size_t size);

} // namespace jem

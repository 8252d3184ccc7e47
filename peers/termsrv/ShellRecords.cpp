/*
 * Converts between the shell's binary records and the Base64 text on the channel. Both directions
 * share the three header bytes and little-endian numbers. Encoding fills a 13-byte event; decoding
 * accepts a message only if it yields exactly 269 bytes with that header, so the fixed offsets
 * after the check stay in range.
 */
#include "ShellRecords.h"

#include "Encoding.h"

#include <cstring>

namespace jem::termsrv {

namespace {
constexpr unsigned char kHeader[3] = {0x5A, 0x2E, 0x07};

// Low byte first, and the cast restores the sign: FE FF reads as -2.
int16_t readInt16(const std::string& b, size_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(b[at]) |
                                (static_cast<unsigned char>(b[at + 1]) << 8));
}
} // namespace

std::string EncodeShellEvent(uint16_t code, int32_t parameter) {
    std::string record(kShellEventSize, '\0');
    std::memcpy(record.data(), kHeader, 3);
    record[3] = static_cast<char>(code & 0xFF);
    record[4] = static_cast<char>(code >> 8);
    // Unsigned, so the shifts work on the plain bit pattern: -1 is written as FF FF FF FF.
    const auto p = static_cast<uint32_t>(parameter);
    for (int i = 0; i < 4; ++i)
        record[5 + i] = static_cast<char>((p >> (8 * i)) & 0xFF);
    return Base64EncodeText(record);
}

std::optional<ShellCommand> DecodeShellCommand(const std::string& message) {
    // A client may send the text as UTF-16LE (a widened 8-bit text): narrow it first.
    std::string text = message;
    // Base64 text holds no zero byte, so one in second place marks the wide form: 57 00 69 00
    // narrows to "Wi".
    if (text.size() >= 2 && text[1] == '\0') {
        text.clear();
        for (size_t i = 0; i < message.size(); i += 2)
            text += message[i];
    }
    const std::string bytes = Base64DecodeText(std::string_view(text.c_str())); // a zero byte ends the text
    if (bytes.size() != kShellCommandSize || std::memcmp(bytes.data(), kHeader, 3) != 0)
        return std::nullopt;
    ShellCommand command;
    command.type = static_cast<uint16_t>(static_cast<unsigned char>(bytes[3]) |
                                         (static_cast<unsigned char>(bytes[4]) << 8));
    const std::string field = bytes.substr(5, 256);
    // Without a zero byte, find() gives npos and the text is all 256 bytes.
    command.text = field.substr(0, field.find('\0'));
    command.left = readInt16(bytes, 261);
    command.top = readInt16(bytes, 263);
    command.right = readInt16(bytes, 265);
    command.bottom = readInt16(bytes, 267);
    return command;
}

} // namespace jem::termsrv

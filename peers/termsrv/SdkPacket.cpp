#include "SdkPacket.h"

#include "Base64.h"

#include <cstring>

namespace jem::termsrv {

namespace {
constexpr unsigned char kSignature[3] = {0xAC, 0x4D, 0x35};

void putInt32(std::string& b, size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t getInt32(const std::string& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}
} // namespace

void SdkPacket::setText(const std::string& text) {
    data.assign(kSdkDataSize, '\0');
    std::memcpy(data.data(), text.data(), std::min(text.size(), kSdkDataSize - 1));
}

std::string SdkPacket::text() const {
    return data.substr(0, data.find('\0'));
}

std::string SerializePacket(const SdkPacket& p) {
    std::string b(kSdkPacketSize, '\0');
    std::memcpy(b.data(), kSignature, 3);
    b[3] = static_cast<char>(p.reserved);
    putInt32(b, 4, p.command);
    putInt32(b, 8, p.length);
    putInt32(b, 12, p.offset);
    std::memcpy(b.data() + 16, p.data.data(), std::min(p.data.size(), kSdkDataSize));
    return b;
}

std::string EncodePacketMessage(const SdkPacket& packet) {
    return Base64Encode(SerializePacket(packet), true);
}

std::optional<DecodedPacket> DecodePacketMessage(const std::string& message) {
    const std::string b = Base64Decode(message);
    if (b.size() != kSdkPacketSize || std::memcmp(b.data(), kSignature, 3) != 0)
        return std::nullopt;
    DecodedPacket d;
    d.packet.reserved = static_cast<uint8_t>(b[3]);
    d.packet.command = getInt32(b, 4);
    d.packet.length = getInt32(b, 8);
    d.packet.offset = getInt32(b, 12);
    d.packet.data = b.substr(16, kSdkDataSize);
    d.canonicalFraming = message.size() == kClientMessageSize && message == Base64Encode(b, true);
    return d;
}

const char* CommandName(int32_t command) {
    switch (command) {
    case CMD_TRANSFER_BEGIN:
        return "CMD_TRANSFER_BEGIN";
    case CMD_TRANSFER_BEGIN_ACK:
        return "CMD_TRANSFER_BEGIN_ACK";
    case CMD_TRANSFER_NEXT:
        return "CMD_TRANSFER_NEXT";
    case CMD_TRANSFER_CHUNK_ALT:
        return "CMD_TRANSFER_CHUNK_ALT";
    case CMD_TRANSFER_CHUNK:
        return "CMD_TRANSFER_CHUNK";
    case CMD_TRANSFER_LAST:
        return "CMD_TRANSFER_LAST";
    case CMD_TRANSFER_RESET:
        return "CMD_TRANSFER_RESET";
    case CMD_PROBE:
        return "CMD_PROBE";
    case CMD_PROBE_REPLY:
        return "CMD_PROBE_REPLY";
    case CMD_CERT_ID:
        return "CMD_CERT_ID";
    case CMD_OPEN_FILE:
        return "CMD_OPEN_FILE";
    case CMD_READ_CERT:
        return "CMD_READ_CERT";
    case CMD_ASK_PIN:
        return "CMD_ASK_PIN";
    case CMD_PRINT:
        return "CMD_PRINT";
    case CMD_KEY_CANCELLED:
        return "CMD_KEY_CANCELLED";
    case CMD_KEY_TIMEOUT:
        return "CMD_KEY_TIMEOUT";
    case CMD_GET_TEMP_PATH:
        return "CMD_GET_TEMP_PATH";
    case CMD_OPEN_REDIRECTED_FILE:
        return "CMD_OPEN_REDIRECTED_FILE";
    case CMD_TEMP_PATH_RESULT:
        return "CMD_TEMP_PATH_RESULT";
    case CMD_READ_CERT_RESULT:
        return "CMD_READ_CERT_RESULT";
    case CMD_CERT_ID_RESULT:
        return "CMD_CERT_ID_RESULT";
    case CMD_PIN_RESULT:
        return "CMD_PIN_RESULT";
    default:
        return "unknown";
    }
}

} // namespace jem::termsrv

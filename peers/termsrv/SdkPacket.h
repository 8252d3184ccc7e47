#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jem::termsrv {

// The server side of the "QELSDKV" wire format: one 1040-byte packet per channel message,
// Base64 text. (The client side lives in the services library.)
constexpr size_t kSdkPacketSize = 1040;
constexpr size_t kSdkDataSize = 1024;
constexpr size_t kClientMessageSize = 1424; // 18 lines of 76 + CR LF, then 20 characters

enum SdkCommand : int32_t {
    CMD_TRANSFER_BEGIN = 0x1009,
    CMD_TRANSFER_BEGIN_ACK = 0x1011,
    CMD_TRANSFER_NEXT = 0x1013,
    CMD_TRANSFER_CHUNK_ALT = 0x1022,
    CMD_TRANSFER_CHUNK = 0x1023,
    CMD_TRANSFER_LAST = 0x1025,
    CMD_TRANSFER_RESET = 0x1027,
    CMD_PROBE = 0x2001,
    CMD_PROBE_REPLY = 0x2002,
    CMD_CERT_ID = 0x2003,
    CMD_OPEN_FILE = 0x2005,
    CMD_READ_CERT = 0x2006,
    CMD_ASK_PIN = 0x2008,
    CMD_PRINT = 0x2010,
    CMD_KEY_CANCELLED = 0x2011,
    CMD_KEY_TIMEOUT = 0x2012,
    CMD_GET_TEMP_PATH = 0x2022,
    CMD_OPEN_REDIRECTED_FILE = 0x2023,
    CMD_TEMP_PATH_RESULT = 0x2024,
    CMD_READ_CERT_RESULT = 0x7003,
    CMD_CERT_ID_RESULT = 0x7004,
    CMD_PIN_RESULT = 0x7005,
};

struct SdkPacket {
    uint8_t reserved = 0;
    int32_t command = 0;
    int32_t length = 0;
    int32_t offset = 0;
    std::string data = std::string(kSdkDataSize, '\0');

    void setText(const std::string& text); // zero-terminated in Data
    std::string text() const;              // up to the first zero byte
};

std::string SerializePacket(const SdkPacket& packet); // the 1040 bytes, signature first
// Server to client: Base64 in lines of 76 with CR LF, as the client writes too.
std::string EncodePacketMessage(const SdkPacket& packet);
struct DecodedPacket {
    SdkPacket packet;
    bool canonicalFraming = false; // exactly the client's 1424-byte line form
};
// Nothing when the text is not Base64 of 1040 bytes with the signature.
std::optional<DecodedPacket> DecodePacketMessage(const std::string& message);
const char* CommandName(int32_t command);

} // namespace jem::termsrv

#pragma once

// The packet of the "QELSDKV" channel and its command codes, shared by the channel add-in,
// the services library and the test terminal server. One channel message carries exactly
// one packet; all integers are little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace jem {

inline constexpr std::size_t kSdkPacketSize = 1040;
inline constexpr std::size_t kSdkDataSize = 1024;
inline constexpr std::uint8_t kSdkSignature[3] = {0xAC, 0x4D, 0x35};

#pragma pack(push, 1)
struct TSdkPacket {
    std::uint8_t Signature[3]; // 0xAC 0x4D 0x35
    std::uint8_t Reserved;     // sent back as received
    std::int32_t Command;
    std::int32_t Length;     // size of a transfer, or valid bytes in Data
    std::int32_t Offset;     // in client chunks: bytes sent so far; otherwise echoed
    char Data[kSdkDataSize]; // a text (ends at the first zero byte) or chunk bytes
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "TSdkPacket is copied as little-endian bytes");
static_assert(sizeof(TSdkPacket) == kSdkPacketSize);
static_assert(offsetof(TSdkPacket, Signature) == 0);
static_assert(offsetof(TSdkPacket, Reserved) == 3);
static_assert(offsetof(TSdkPacket, Command) == 4);
static_assert(offsetof(TSdkPacket, Length) == 8);
static_assert(offsetof(TSdkPacket, Offset) == 12);
static_assert(offsetof(TSdkPacket, Data) == 16);

// Command codes. S = server to client, C = client to server.
inline constexpr std::int32_t CMD_TRANSFER_BEGIN = 0x1009;       // S and C: start of a transfer
inline constexpr std::int32_t CMD_TRANSFER_BEGIN_ACK = 0x1011;   // C
inline constexpr std::int32_t CMD_TRANSFER_NEXT = 0x1013;        // S and C: ask for / acknowledge a chunk
inline constexpr std::int32_t CMD_TRANSFER_CHUNK_ALT = 0x1022;   // S, handled like CMD_TRANSFER_CHUNK
inline constexpr std::int32_t CMD_TRANSFER_CHUNK = 0x1023;       // S and C
inline constexpr std::int32_t CMD_TRANSFER_LAST = 0x1025;        // S and C
inline constexpr std::int32_t CMD_TRANSFER_RESET = 0x1027;       // S
inline constexpr std::int32_t CMD_PROBE = 0x2001;                // S
inline constexpr std::int32_t CMD_PROBE_REPLY = 0x2002;          // C
inline constexpr std::int32_t CMD_CERT_ID = 0x2003;              // S
inline constexpr std::int32_t CMD_OPEN_FILE = 0x2005;            // S
inline constexpr std::int32_t CMD_READ_CERT = 0x2006;            // S
inline constexpr std::int32_t CMD_ASK_PIN = 0x2008;              // S
inline constexpr std::int32_t CMD_PRINT = 0x2010;                // S
inline constexpr std::int32_t CMD_KEY_CANCELLED = 0x2011;        // C
inline constexpr std::int32_t CMD_KEY_TIMEOUT = 0x2012;          // S
inline constexpr std::int32_t CMD_GET_TEMP_PATH = 0x2022;        // S
inline constexpr std::int32_t CMD_OPEN_REDIRECTED_FILE = 0x2023; // S
inline constexpr std::int32_t CMD_TEMP_PATH_RESULT = 0x2024;     // C
inline constexpr std::int32_t CMD_READ_CERT_RESULT = 0x7003;     // C
inline constexpr std::int32_t CMD_CERT_ID_RESULT = 0x7004;       // C
inline constexpr std::int32_t CMD_PIN_RESULT = 0x7005;           // C

// The add-in's write routine, handed to the services library: takes its own copy of a packet.
using TWriteCallback = void (*)(TSdkPacket packet);

inline bool HasSdkSignature(const void* bytes) {
    return std::memcmp(bytes, kSdkSignature, sizeof kSdkSignature) == 0;
}

inline void SetSdkSignature(TSdkPacket& packet) {
    std::memcpy(packet.Signature, kSdkSignature, sizeof kSdkSignature);
}

// The text of Data: up to the first zero byte, or all 1024 bytes when there is none.
inline std::string SdkPacketText(const TSdkPacket& packet) {
    const void* zero = std::memchr(packet.Data, 0, kSdkDataSize);
    const std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - packet.Data) : kSdkDataSize;
    return std::string(packet.Data, n);
}

// Puts a text into Data followed by zero bytes; a text of 1024 bytes or more fills Data.
inline void SetSdkPacketText(TSdkPacket& packet, const std::string& text) {
    std::memset(packet.Data, 0, kSdkDataSize);
    std::memcpy(packet.Data, text.data(), text.size() < kSdkDataSize ? text.size() : kSdkDataSize);
}

} // namespace jem

#pragma once

// The frames that cross the local sockets of the window-message IPC and of the client's
// request channel. Plain C++ so the parser can be fed any bytes (tests, fuzzing).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace jem::ipc {

using SessionDigest = std::array<std::uint8_t, 32>;

// Every frame: a 52-byte header, then `size` bytes of payload. Little-endian.
//   0  magic "JIPC"      4  type (u16)      6  flags (u16; data: kDataMayWait, else 0)
//   8  session digest (32 bytes, zero where no session applies)
//  40  sender's handle (u64)               48  payload size (u32)
constexpr std::size_t kFrameHeaderSize = 52;
constexpr std::uint32_t kMaxFramePayload = 65536;

enum FrameType : std::uint16_t {
    kConnectRequest = 1,      // client -> server: session, client's handle
    kConnectResponse = 2,     // server -> client: server's handle
    kServerDisconnecting = 3, // server -> client: session on Close, zero on destruction
    kClientDisconnecting = 4, // client -> server: session, client's handle
    kData = 5,                // either way: session, sender's handle, the data
    kAck = 6,                 // the receiver's handler has run
    kPending = 7,             // receiver -> sender of data that may wait: taken, the receipt (or the end of
                  // the connection) follows once the receiver can carry it out; repeated meanwhile
    // The client's private requests, numbered as the window messages they stand for.
    kStartApplication = 0x1850, // payload: the application id, UTF-8
    kLogoff = 0x1851,           // no payload
    kKeyChanged = 0x1852,       // payload: u32, 1 key inserted, 2 key removed
};

// Flags of a data frame.
constexpr std::uint16_t kDataMayWait = 1; // the sender waits for a receiver that says kPending

struct Frame {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    SessionDigest session{};
    std::uint64_t handle = 0;
    std::string payload;
};

enum class ParseStatus { Complete, NeedMore, Invalid };

struct ParseResult {
    ParseStatus status = ParseStatus::NeedMore;
    std::size_t consumed = 0; // bytes of the input that make up `frame` (Complete only)
    Frame frame;
};

// Reads one frame from the start of `data`. Never reads past `size`; Invalid for a wrong
// magic or a payload larger than kMaxFramePayload (the connection is then dropped).
ParseResult ParseIPCFrame(const std::uint8_t* data, std::size_t size);

// The bytes of a frame; the payload must not exceed kMaxFramePayload.
std::string EncodeIPCFrame(const Frame& frame);

Frame MakeFrame(std::uint16_t type, const SessionDigest& session, std::uint64_t handle,
                std::string payload = {});

// The digest that names a session: SHA-256 of the upper-case session name in UTF-8.
SessionDigest SessionDigestOfUpperName(const std::string& upperUtf8);

} // namespace jem::ipc

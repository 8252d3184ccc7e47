#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The seamless partner's messages on "CSML" (docs/seamless.md). Each message is a record
// that starts with the partner's header 3F EE 03, then a version byte, a type byte and the
// type's fields, little-endian; it travels as Base64 text like every "CSML" message, so
// every one begins with "P+4D". Plain C++: both the client's plug-in and the servers use it.
namespace jem::seamless {

inline constexpr uint8_t kHeader[3] = {0x3F, 0xEE, 0x03};
inline constexpr uint8_t kVersion = 1;

// Limits: a message past one of them is dropped whole.
inline constexpr size_t kMaxRecordBytes = 65536;  // a decoded record
inline constexpr size_t kMaxTextBytes = 90000;    // its Base64 text, line breaks included
inline constexpr size_t kMaxTitleBytes = 1024;    // UTF-8
inline constexpr int kMaxIconSide = 64;           // pixels
inline constexpr size_t kMaxIconSizes = 8;        // sizes of one window's icon a receiver keeps
inline constexpr size_t kMaxWindows = 4096;       // windows in one stacking order
inline constexpr int32_t kMaxCoordinate = 32767;  // |x|, |y|, width, height

enum class MessageType : uint8_t {
    // server to client
    ServerHello = 0x01,
    WindowUpdate = 0x02,
    WindowGone = 0x03,
    Stacking = 0x04,
    Focus = 0x05,
    WindowIcon = 0x06,
    WindowIconSize = 0x07,
    // client to server
    ClientHello = 0x81,
    Activate = 0x82,
    SetState = 0x83,
    Close = 0x84,
    MoveResize = 0x85,
};

enum class WindowState : uint8_t { Normal = 0, Maximized = 1, Minimized = 2 };

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The partner on the server is there: sent when it starts (the client then says hello), and
// as the answer to ClientHello, before the whole state.
struct ServerHello {
    bool answer = false;
    bool operator==(const ServerHello&) const = default;
};
// A top-level window appeared or changed: everything about it but its icon.
struct WindowUpdate {
    uint32_t id = 0;        // never 0; stable for the window's life
    Rect rect;              // in the session picture's coordinates
    uint32_t owner = 0;     // the window it belongs to, 0 for none
    bool transient = false; // a dialog of its owner
    WindowState state = WindowState::Normal;
    std::string title;      // UTF-8
    bool operator==(const WindowUpdate&) const = default;
};
struct WindowGone {
    uint32_t id = 0;
    bool operator==(const WindowGone&) const = default;
};
// Every window the server shows, top-most first.
struct Stacking {
    std::vector<uint32_t> ids;
    bool operator==(const Stacking&) const = default;
};
struct Focus {
    uint32_t id = 0; // 0: no window of the session has the focus
    bool operator==(const Focus&) const = default;
};
// Pixels row by row, each 0xAARRGGBB (not premultiplied).
struct WindowIcon {
    uint32_t id = 0;
    uint16_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const WindowIcon&) const = default;
};
// Another size of the window's icon, beside the one its last WindowIcon gave (which replaces
// every size). Receivers that know only WindowIcon skip it and keep that one.
struct WindowIconSize {
    uint32_t id = 0;
    uint16_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const WindowIconSize&) const = default;
};
// The client is there: the server answers with ServerHello and its whole state.
struct ClientHello {
    bool operator==(const ClientHello&) const = default;
};
struct Activate {
    uint32_t id = 0;
    bool operator==(const Activate&) const = default;
};
struct SetState {
    uint32_t id = 0;
    WindowState state = WindowState::Normal;
    bool operator==(const SetState&) const = default;
};
struct Close {
    uint32_t id = 0;
    bool operator==(const Close&) const = default;
};
// The local window manager moved or resized the window.
struct MoveResize {
    uint32_t id = 0;
    Rect rect;
    bool operator==(const MoveResize&) const = default;
};

using Message = std::variant<ServerHello, WindowUpdate, WindowGone, Stacking, Focus, WindowIcon, ClientHello,
                             Activate, SetState, Close, MoveResize, WindowIconSize>;

enum class DecodeStatus {
    Ok,
    Ignored,   // another version or an unknown type: skipped without complaint
    Malformed, // not a message of this partner, or fields out of their bounds: dropped
};

struct Decoded {
    DecodeStatus status = DecodeStatus::Malformed;
    std::optional<Message> message;
};

// The record of a message (header included), and back.
std::string EncodeRecord(const Message& message);
Decoded DecodeRecord(std::string_view record);
// The Base64 text of a message, in lines of 76 characters with CR LF between them.
std::string EncodeMessage(const Message& message);
// A received text: it ends at its first zero byte; characters outside the Base64 alphabet
// are skipped.
Decoded DecodeMessage(std::string_view text);

MessageType TypeOf(const Message& message);

} // namespace jem::seamless

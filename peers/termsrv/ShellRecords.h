#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jem::termsrv {

// The remote shell's records on "CSML", both starting with the header 5A 2E 07.
constexpr size_t kShellEventSize = 13;    // shell to client
constexpr size_t kShellCommandSize = 269; // client to shell

enum ShellCommandType : uint16_t {
    kCommandTrayPosition = 0x0002,
    kCommandStartApplication = 0x0004,
    kCommandLogOff = 0x0008,
    kCommandWorkArea = 0x0400,
};

struct ShellCommand {
    uint16_t type = 0;
    std::string text;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// A shell event record as the Base64 text the channel carries.
std::string EncodeShellEvent(uint16_t code, int32_t parameter);
// The 269-byte command record in a received message, or nothing when it is not one.
std::optional<ShellCommand> DecodeShellCommand(const std::string& message);

} // namespace jem::termsrv

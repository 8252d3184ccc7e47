#pragma once

#include "LaunchDescriptor.h"

#include <array>
#include <cstdint>
#include <string>

namespace jem {

// The start request that a later agent (or another process of the session) hands to the
// first agent through the shared-memory monitor: 4141 bytes, little-endian.
//   0   256   parameter: one length byte, then up to 255 characters
//   256 4     start mode
//   260 3876  launch descriptor, agent form
//   4136 4    record kind: 1 start the descriptor, 5 prepare from parameter and mode,
//             2 show the main window (a second plain start); others are ignored
//   4140 1    not read, sent as zero
inline constexpr size_t kMonitorMessageSize = 4141;
using MonitorMessageBytes = std::array<unsigned char, kMonitorMessageSize>;

enum StartRequestKind : int32_t {
    kStartDescriptor = 1,
    kShowMainWindow = 2,
    kPrepareAndStart = 5,
};

struct StartRequest {
    std::string parameter; // cut to 255 characters when encoded
    int32_t startMode = 0;
    TAgentLaunchDescriptor descriptor{};
    int32_t kind = 0;
    uint32_t requester = 0; // who sent it, as the monitor reports it; not part of the record
};

MonitorMessageBytes EncodeStartRequest(const StartRequest& request);
StartRequest DecodeStartRequest(const MonitorMessageBytes& bytes);

} // namespace jem

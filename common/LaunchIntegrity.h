#pragma once

#include "LaunchDescriptor.h"

#include <string>

namespace jem {

// Decodes the session token ("SessionTTL", hex text), stores the decoded token back into its
// field (cut to 30 bytes) and compares its MD5 text with "CRC", case-sensitively.
// true on a match; on a mismatch the caller refuses the launch.
[[nodiscard]] bool VerifyIntegrityValue(TFarmBlock& farm);
inline bool VerifyIntegrityValue(TLaunchDescriptor& d) {
    return VerifyIntegrityValue(d.Farm);
}
inline bool VerifyIntegrityValue(TAgentLaunchDescriptor& d) {
    return VerifyIntegrityValue(d.Farm);
}

// "host|port|domain|user|password" of the terminal server account, the login values still in
// field encoding, every text part trimmed of blanks and control characters. Launches with
// equal keys may share one session.
std::string MakeShareKey(const TSessionBlock& session);
inline std::string MakeShareKey(const TLaunchDescriptor& d) {
    return MakeShareKey(d.Session);
}
inline std::string MakeShareKey(const TAgentLaunchDescriptor& d) {
    return MakeShareKey(d.Session);
}

} // namespace jem

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jem {

// Stored form of a protected value: this marker, then Base64 of nonce | ciphertext | tag
// (AES-256-GCM under the user's master key, see MasterKey.h). Readers tell it from the
// older clear forms by the marker.
inline constexpr std::string_view kProtectedValueMarker = "enc:v1:";

bool IsProtectedValue(std::string_view stored);

// The stored form of `clear`. An empty text stays empty (there is nothing to hide).
// nullopt when no master key can be had: callers then write nothing rather than the clear text.
std::optional<std::string> ProtectValue(std::string_view clear);

// The clear text of a stored value. A protected value is decrypted; nullopt when that fails
// (another user's key, a damaged value). Any other value is an older clear form and comes
// back unchanged.
std::optional<std::string> UnprotectValue(std::string_view stored);

} // namespace jem

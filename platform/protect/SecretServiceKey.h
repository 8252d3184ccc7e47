#pragma once

#include "MasterKey.h"

#include <chrono>
#include <optional>

namespace jem {

// The master key in the Secret Service (libsecret), under the attributes
// application "jem", purpose "settings-key". Each call gives up after `timeout`, so a
// keyring that never answers cannot hang the program.
// `answered` tells "no key stored" (true) from a keyring that failed or timed out (false),
// so a caller never stores a fresh key over one it could not read.
std::optional<MasterKey> LookupSecretServiceKey(std::chrono::milliseconds timeout, bool* answered = nullptr);
bool StoreSecretServiceKey(const MasterKey& key, std::chrono::milliseconds timeout);

} // namespace jem

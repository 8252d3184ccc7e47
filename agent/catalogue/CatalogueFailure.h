#pragma once

namespace jem {

// Why a catalogue command failed, where that is known.
enum class CatalogueFailure {
    None,        // no failure (success, or a download that was opened)
    Unknown,     // a reply that could not be used, or no reason to tell
    Unreachable, // no reply came from the catalogue server
    Refused,     // the server answered with a non-zero "result"
};

} // namespace jem

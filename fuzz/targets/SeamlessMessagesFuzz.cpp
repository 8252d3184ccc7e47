// A seamless partner's text on "CSML" as the client decodes it; a message found must come back
// unchanged from its own encoding, and the client's window model must take it within its bounds
// (windows, sizes of an icon).
#include "SeamlessMessages.h"
#include "WindowModel.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
jem::seamless::WindowModel gModel; // kept across inputs, as the client keeps it for a session
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace jem::seamless;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Decoded decoded = DecodeMessage(text);
    if (decoded.status != DecodeStatus::Ok) {
        if (decoded.message)
            std::abort();
        return 0;
    }
    const Decoded again = DecodeMessage(EncodeMessage(*decoded.message));
    if (again.status != DecodeStatus::Ok || !(*again.message == *decoded.message))
        std::abort();
    gModel.apply(*decoded.message);
    if (gModel.windows().size() > kMaxWindows || gModel.stacking().size() != gModel.windows().size())
        std::abort();
    for (const auto& [id, window] : gModel.windows())
        if (window.moreSizes.size() >= kMaxIconSizes || (!window.icon && !window.moreSizes.empty()))
            std::abort();
    return 0;
}

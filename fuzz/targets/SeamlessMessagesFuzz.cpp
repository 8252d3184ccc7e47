// A seamless partner's text on "CSML" as the client decodes it; a message found must come back
// unchanged from its own encoding, and the client's window model must take it within its bounds
// (windows, sizes of an icon). A window's title as the desktop shows it is marked, well-formed
// UTF-8 without control or direction characters.
#include "SeamlessMessages.h"
#include "WindowModel.h"
#include "WindowTitle.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

jem::seamless::WindowModel gModel; // kept across inputs, as the client keeps it for a session

// Well-formed UTF-8 with nothing that breaks the line or turns the text around.
bool cleanTitle(std::string_view title) {
    for (size_t at = 0; at < title.size();) {
        const auto b = static_cast<uint8_t>(title[at]);
        const size_t length = b < 0x80             ? 1
                              : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (length == 0 || at + length > title.size())
            return false;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<uint8_t>(title[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
            c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
        at += length;
    }
    return true;
}

} // namespace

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
    if (const auto* update = std::get_if<WindowUpdate>(&*decoded.message)) {
        const std::string shown = RemoteTitle(update->title);
        if (shown.rfind(kRemoteTitleMarker.substr(0, kRemoteTitleMarker.size() - 1), 0) != 0 ||
            !cleanTitle(shown) || shown.find("  ") != std::string::npos || shown.back() == ' ')
            std::abort();
    }
    gModel.apply(*decoded.message);
    if (gModel.windows().size() > kMaxLocalWindows || gModel.stacking().size() != gModel.windows().size())
        std::abort();
    for (const auto& [id, window] : gModel.windows())
        if (window.moreSizes.size() >= kMaxIconSizes || (!window.icon && !window.moreSizes.empty()))
            std::abort();
    return 0;
}

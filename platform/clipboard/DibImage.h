#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jem::clipboard {

// A picture as the clipboard's bitmap formats carry it: rows top to bottom, each pixel
// 0xAARRGGBB with straight (not premultiplied) alpha.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    bool operator==(const Pixels&) const = default;
};

// CF_DIB: a 40-byte BITMAPINFOHEADER and 32-bit BI_RGB rows, bottom-up.
std::string EncodeDib(const Pixels& pixels);
// CF_DIBV5: a 124-byte BITMAPV5HEADER, 32-bit BI_BITFIELDS with an alpha mask, sRGB.
std::string EncodeDibV5(const Pixels& pixels);
// Either header (40, 52, 56, 108 or 124 bytes); 8-bit with a palette, 16, 24 and 32 bits,
// BI_RGB or BI_BITFIELDS, bottom-up or top-down. Nothing for anything else or a truncated
// or oversized bitmap, and for bit fields behind a header of 41 to 51 bytes (neither the short
// header with its masks after it nor one that holds them). A bitmap whose alpha values are all 0 is opaque:
// writers often leave the alpha byte of 32-bit pixels empty.
std::optional<Pixels> DecodeDib(std::string_view data);

} // namespace jem::clipboard

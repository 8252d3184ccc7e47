/*
 * Converts between top-down 32-bit ARGB pixels and the packed bitmap layouts of the clipboard,
 * where a header is followed by the rows. Both encoders validate the image, write the common
 * header part and append the rows; the V5 form puts masks and colour space between them. The
 * decoder checks the header and the total size before it allocates or reads pixels, then brings 8,
 * 16, 24 and 32 bits per pixel to the same ARGB form. Numbers are little-endian and handled byte
 * by byte, so host byte order and alignment do not matter.
 */
#include "DibImage.h"

#include <bit>

namespace jem::clipboard {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kSrgb = 0x73524742;           // 'sRGB'
constexpr uint32_t kImagesIntent = 4;            // LCS_GM_IMAGES
constexpr int64_t kMaxPixels = int64_t(1) << 27; // 512 MiB of 32-bit pixels
constexpr int32_t kPixelsPerMetre = 2835;        // 72 dpi

void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The caller must know that four bytes exist at this position, as nothing is checked here. The
// casts through uint8_t keep a negative char from spreading ones into the higher bytes.
uint32_t get32(std::string_view d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
uint16_t get16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

// The 40 bytes every header starts with.
void infoHeader(std::string& out, const Pixels& p, uint32_t size, uint32_t compression) {
    put32(out, size);
    put32(out, static_cast<uint32_t>(p.width));
    put32(out, static_cast<uint32_t>(p.height)); // positive: bottom-up
    put16(out, 1);
    put16(out, 32);
    put32(out, compression);
    // This fits 32 bits because valid() allows at most 2^27 pixels, which make 2^29 bytes.
    put32(out, static_cast<uint32_t>(p.width) * static_cast<uint32_t>(p.height) * 4);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0); // colours used
    put32(out, 0); // colours important
}

// Appends the last row first, each pixel as blue, green, red, alpha. Rows need no padding, since
// 32-bit pixels already fill a multiple of four bytes.
void rowsBottomUp(std::string& out, const Pixels& p) {
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    char* dst = out.data() + start;
    for (int y = p.height - 1; y >= 0; --y) {
        const uint32_t* row = p.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width);
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = row[x];
            *dst++ = static_cast<char>(v & 0xFF);
            *dst++ = static_cast<char>((v >> 8) & 0xFF);
            *dst++ = static_cast<char>((v >> 16) & 0xFF);
            *dst++ = static_cast<char>(v >> 24);
        }
    }
}

// The product is formed in 64 bits, where two large ints cannot overflow. The pixel count must
// match exactly because rowsBottomUp indexes by width and height without a check. An image that
// fails makes the encoders return an empty string.
bool valid(const Pixels& p) {
    return p.width > 0 && p.height > 0 &&
           static_cast<int64_t>(p.width) * p.height == static_cast<int64_t>(p.argb.size()) &&
           static_cast<int64_t>(p.width) * p.height <= kMaxPixels;
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m) {
            // Mask 0x03E0 gives shift 5 and max 31, the largest value the channel can hold.
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint32_t operator()(uint32_t px) const {
        // An absent channel reads as 0; this also avoids dividing by a max of zero.
        if (!mask)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        // Adding half of max rounds to the nearest value: 16 of 31 gives (4080 + 15) / 31 = 132,
        // where plain division would give 131.
        return max == 255 ? v : (v * 255 + max / 2) / max;
    }
};

} // namespace

std::string EncodeDib(const Pixels& p) {
    if (!valid(p))
        return {};
    std::string out;
    out.reserve(40 + p.argb.size() * 4);
    infoHeader(out, p, 40, kBiRgb);
    rowsBottomUp(out, p);
    return out;
}

std::string EncodeDibV5(const Pixels& p) {
    if (!valid(p))
        return {};
    std::string out;
    out.reserve(124 + p.argb.size() * 4);
    infoHeader(out, p, 124, kBiBitfields);
    // The fields from here to the rows must add up to 84 bytes (16 of masks, then 4, 36, 12, 4 and
    // 12), so that the rows begin at the 124 bytes the header states.
    put32(out, 0x00FF0000); // red mask
    put32(out, 0x0000FF00); // green
    put32(out, 0x000000FF); // blue
    put32(out, 0xFF000000); // alpha
    put32(out, kSrgb);
    out.append(36, '\0'); // end points: unused for sRGB
    out.append(12, '\0'); // gamma: unused for sRGB
    put32(out, kImagesIntent);
    out.append(12, '\0'); // profile data, profile size, reserved
    rowsBottomUp(out, p);
    return out;
}

std::optional<Pixels> DecodeDib(std::string_view d) {
    if (d.size() < 40)
        return std::nullopt;
    const uint32_t headerSize = get32(d, 0);
    // Longer headers are accepted: fields not read below are skipped, since the offset starts from
    // this size.
    if (headerSize < 40 || headerSize > d.size())
        return std::nullopt;
    const auto width = static_cast<int32_t>(get32(d, 4));
    const auto rawHeight = static_cast<int32_t>(get32(d, 8));
    const uint16_t bits = get16(d, 14);
    const uint32_t compression = get32(d, 16);
    const uint32_t coloursUsed = get32(d, 32);
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    // Caps the size before anything is allocated, however large the dimensions the header claims.
    if (static_cast<int64_t>(width) * height > kMaxPixels)
        return std::nullopt;
    // Run-length coded and embedded JPEG or PNG data end here; masks are accepted only with 16 or
    // 32 bits.
    if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32)))
        return std::nullopt;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;

    size_t offset = headerSize;
    Channel red, green, blue, alpha;
    bool alphaFromData = false;
    if (compression == kBiBitfields) {
        // The three masks follow a 40-byte header and belong to the longer ones (52 bytes and
        // up); a header between the two has them in neither place.
        if (headerSize > 40 && headerSize < 52)
            return std::nullopt;
        if (headerSize == 40) {
            if (d.size() < 52)
                return std::nullopt;
            offset += 12; // the three masks follow the short header
        }
        red = Channel(get32(d, 40));
        green = Channel(get32(d, 44));
        blue = Channel(get32(d, 48));
        // The alpha mask takes bytes 52 to 55, so a 52-byte header does not have one and its
        // pixels come out opaque.
        if (headerSize >= 56) {
            alpha = Channel(get32(d, 52));
            alphaFromData = alpha.mask != 0;
        }
    } else if (bits == 16) {
        // Without masks a 16-bit pixel has five bits for each colour; the top bit is ignored and
        // the pixel is opaque.
        red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    } else if (bits == 32) {
        red = Channel(0x00FF0000), green = Channel(0x0000FF00), blue = Channel(0x000000FF);
        alpha = Channel(0xFF000000);
        alphaFromData = true; // used only when some pixel has a non-zero alpha
    }
    std::vector<uint32_t> palette;
    if (bits == 8) {
        // Zero stands for the full 256 entries. A smaller count shortens the palette, and the rows
        // then start right after those entries.
        const uint32_t count = coloursUsed ? coloursUsed : 256;
        if (count > 256 || offset + size_t(count) * 4 > d.size())
            return std::nullopt;
        // The fourth byte of an entry is not alpha, so it is masked out and replaced by full
        // opacity.
        for (uint32_t i = 0; i < count; ++i)
            palette.push_back(0xFF000000 | (get32(d, offset + i * 4) & 0x00FFFFFF));
        offset += size_t(count) * 4;
    }
    // Rows are padded to whole 32-bit words: five 24-bit pixels are 120 bits, (120 + 31) / 32 is 4
    // words, so 16 bytes with one of padding.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The first test keeps the subtraction from wrapping round. The second is what lets the loops
    // below read every row without further checks.
    if (offset > d.size() || stride * static_cast<size_t>(height) > d.size() - offset)
        return std::nullopt;

    Pixels p;
    p.width = width;
    p.height = height;
    p.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    bool anyAlpha = false;
    for (int32_t y = 0; y < height; ++y) {
        // Output is top-down, so in a bottom-up image of height 3 output row 0 comes from stored
        // row 2.
        const size_t row = offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* out = p.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v;
            if (bits == 8) {
                const auto index = static_cast<uint8_t>(d[row + static_cast<size_t>(x)]);
                // An index beyond a shortened palette gives opaque black instead of reading past
                // its end.
                v = index < palette.size() ? palette[index] : 0xFF000000;
            } else if (bits == 24) {
                const size_t at = row + static_cast<size_t>(x) * 3;
                v = 0xFF000000 | static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
                    static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
                    static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16;
            } else {
                const uint32_t px = bits == 16 ? get16(d, row + static_cast<size_t>(x) * 2)
                                               : get32(d, row + static_cast<size_t>(x) * 4);
                // With no alpha mask the pixel counts as opaque, which also sets anyAlpha.
                const uint32_t a = alpha.mask ? alpha(px) : 255;
                anyAlpha = anyAlpha || a != 0;
                v = a << 24 | red(px) << 16 | green(px) << 8 | blue(px);
            }
            out[x] = v;
        }
    }
    // If every alpha is zero the byte was merely unused, and keeping it would make the whole
    // picture invisible. A single non-zero alpha leaves all values as they are.
    if (alphaFromData && !anyAlpha)
        for (uint32_t& v : p.argb)
            v |= 0xFF000000;
    return p;
}

} // namespace jem::clipboard

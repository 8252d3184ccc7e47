// A window's icon for the wire from its _NET_WM_ICON property: which size is taken, and what a
// cut-off or hostile property gives.
#include "NetWmIcon.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jem::seamless {
namespace {

using Cardinals = std::vector<uint32_t>;

// One size of the property: width, height, then its pixels all of one colour.
Cardinals size(uint32_t width, uint32_t height, uint32_t colour) {
    Cardinals c{width, height};
    c.insert(c.end(), size_t(width) * height, colour);
    return c;
}

Cardinals join(std::initializer_list<Cardinals> parts) {
    Cardinals all;
    for (const Cardinals& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The sizes taken, in order, each with its first pixel: "16x16#ff112233 8x8#1".
std::string sizesOf(const Cardinals& property) {
    std::ostringstream out;
    for (const WindowIcon& icon : IconsFromNetWmIcon(7, property.data(), property.size())) {
        EXPECT_EQ(icon.id, 7u);
        EXPECT_EQ(icon.pixels.size(), size_t(icon.width) * icon.height);
        EXPECT_EQ(DecodeRecord(EncodeRecord(icon)).status, DecodeStatus::Ok); // a valid icon message
        out << (out.tellp() > 0 ? " " : "") << icon.width << "x" << icon.height << "#" << std::hex
            << icon.pixels.front() << std::dec;
    }
    return out.str();
}

TEST(NetWmIcon, TakesTheSizesThatFitLargestFirst) {
    Cardinals many;
    for (uint32_t side = 1; side <= 10; ++side) {
        const Cardinals one = size(side, side, side);
        many.insert(many.end(), one.begin(), one.end());
    }
    const struct {
        const char* what;
        Cardinals property;
        std::string sizes;
    } cases[] = {
        {"one size", size(16, 16, 0xFF112233), "16x16#ff112233"},
        {"several sizes, a larger one shrunk to the limit first",
         join({size(16, 16, 1), size(48, 32, 0xFF00FF00), size(32, 32, 3), size(128, 128, 0xFF000004)}),
         "64x64#ff000004 48x32#ff00ff00 32x32#3 16x16#1"},
        {"the limit itself: nothing shrunk", join({size(64, 64, 0xFF0000FF), size(65, 65, 5), size(8, 8, 6)}),
         "64x64#ff0000ff 8x8#6"},
        {"a size twice: the first", join({size(16, 16, 1), size(16, 16, 2)}), "16x16#1"},
        {"only larger sizes: the smallest shrunk", join({size(256, 256, 6), size(128, 64, 0x80FF0000)}),
         "64x32#80ff0000"},
        {"more sizes than the bound: the largest", many, "10x10#a 9x9#9 8x8#8 7x7#7 6x6#6 5x5#5 4x4#4 3x3#3"},
        {"a second size cut off", join({size(8, 8, 0xFF000001), Cardinals{32, 32, 7, 7}}), "8x8#ff000001"},
        {"the only size cut off", Cardinals{16, 16, 1, 2, 3}, ""},
        {"a width and no height", Cardinals{16}, ""},
        {"empty", Cardinals{}, ""},
        {"absurd sides", Cardinals{0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3, 4}, ""},
        {"absurd area in range", Cardinals{32767, 32767, 1, 2}, ""},
        {"a zero side", join({Cardinals{0, 16}, size(16, 16, 9)}), ""},
        {"a zero side after a good size", join({size(24, 24, 0xFF0A0B0C), Cardinals{16, 0}}),
         "24x24#ff0a0b0c"},
    };
    static_assert(kMaxIconSizes == 8);
    for (const auto& c : cases)
        EXPECT_EQ(sizesOf(c.property), c.sizes) << c.what;
}

TEST(NetWmIcon, ShrinkingAveragesTheCoveredPixels) {
    // 128x128: the left half opaque red, the right half transparent; each output pixel covers
    // 2x2 source pixels of one half.
    Cardinals p{128, 128};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            p.push_back(x < 64 ? 0xFFFF0000 : 0x00000000);
    const auto icons = IconsFromNetWmIcon(1, p.data(), p.size());
    ASSERT_EQ(icons.size(), 1u);
    ASSERT_EQ(icons[0].width, 64);
    EXPECT_EQ(icons[0].pixels[0], 0xFFFF0000u);
    EXPECT_EQ(icons[0].pixels[63], 0u);
    // A 2x2 block half transparent: half the alpha, the colour of its opaque pixels.
    Cardinals wide{2 * 64, 2};
    for (int i = 0; i < 2 * 64 * 2; ++i)
        wide.push_back(i % 2 ? 0x00000000 : 0xFF00FF00);
    const auto narrow = IconsFromNetWmIcon(1, wide.data(), wide.size());
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].width, 64);
    EXPECT_EQ(narrow[0].height, 1);
    EXPECT_EQ(narrow[0].pixels[0], 0x7F00FF00u);
}

TEST(NetWmIcon, ReadsNoFurtherThanItsLimit) {
    // 1x1 sizes up to past the limit, then a larger one: the larger one lies beyond what is read.
    Cardinals p;
    while (p.size() < kMaxNetWmIconCardinals)
        p.insert(p.end(), {1, 1, 0xFF000001});
    const Cardinals late = size(16, 16, 0xFF445566);
    p.insert(p.end(), late.begin(), late.end());
    EXPECT_EQ(sizesOf(p), "1x1#ff000001");
    EXPECT_EQ(sizesOf(late), "16x16#ff445566");
}

} // namespace
} // namespace jem::seamless

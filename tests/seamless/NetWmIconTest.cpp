// A window's icon for the wire from its _NET_WM_ICON property: which size is taken, and what a
// cut-off or hostile property gives.
#include "NetWmIcon.h"

#include <gtest/gtest.h>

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

TEST(NetWmIcon, TakesTheLargestSizeThatFitsOrShrinksTheSmallestLargerOne) {
    struct Case {
        const char* what;
        Cardinals property;
        int width, height; // 0: no icon
        uint32_t colour;   // of the first pixel
    };
    const Case cases[] = {
        {"one size", size(16, 16, 0xFF112233), 16, 16, 0xFF112233},
        {"several sizes",
         join({size(16, 16, 1), size(48, 32, 0xFF00FF00), size(32, 32, 3), size(128, 128, 4)}), 48, 32,
         0xFF00FF00},
        {"the limit itself", join({size(64, 64, 0xFF0000FF), size(65, 65, 5)}), 64, 64, 0xFF0000FF},
        {"only larger sizes", join({size(256, 256, 6), size(128, 64, 0x80FF0000)}), 64, 32, 0x80FF0000},
        {"a second size cut off", join({size(8, 8, 0xFF000001), Cardinals{32, 32, 7, 7}}), 8, 8, 0xFF000001},
        {"the only size cut off", Cardinals{16, 16, 1, 2, 3}, 0, 0, 0},
        {"a width and no height", Cardinals{16}, 0, 0, 0},
        {"empty", Cardinals{}, 0, 0, 0},
        {"absurd sides", Cardinals{0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3, 4}, 0, 0, 0},
        {"absurd area in range", Cardinals{32767, 32767, 1, 2}, 0, 0, 0},
        {"a zero side", join({Cardinals{0, 16}, size(16, 16, 9)}), 0, 0, 0},
        {"a zero side after a good size", join({size(24, 24, 0xFF0A0B0C), Cardinals{16, 0}}), 24, 24,
         0xFF0A0B0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto icon = IconFromNetWmIcon(7, c.property.data(), c.property.size());
        if (c.width == 0) {
            EXPECT_FALSE(icon);
            continue;
        }
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->id, 7u);
        EXPECT_EQ(icon->width, c.width);
        EXPECT_EQ(icon->height, c.height);
        ASSERT_EQ(icon->pixels.size(), size_t(c.width) * c.height);
        EXPECT_EQ(icon->pixels.front(), c.colour);
        // What goes on the wire is a valid icon message.
        EXPECT_EQ(DecodeRecord(EncodeRecord(*icon)).status, DecodeStatus::Ok);
    }
}

TEST(NetWmIcon, ShrinkingAveragesTheCoveredPixels) {
    // 128x128: the left half opaque red, the right half transparent; each output pixel covers
    // 2x2 source pixels of one half.
    Cardinals p{128, 128};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            p.push_back(x < 64 ? 0xFFFF0000 : 0x00000000);
    const auto icon = IconFromNetWmIcon(1, p.data(), p.size());
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 64);
    EXPECT_EQ(icon->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(icon->pixels[63], 0u);
    // A 2x2 block half transparent: half the alpha, the colour of its opaque pixels.
    Cardinals tall{2 * 64, 2};
    for (int i = 0; i < 2 * 64 * 2; ++i)
        tall.push_back(i % 2 ? 0x00000000 : 0xFF00FF00);
    const auto narrow = IconFromNetWmIcon(1, tall.data(), tall.size());
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->width, 64);
    EXPECT_EQ(narrow->height, 1);
    EXPECT_EQ(narrow->pixels[0], 0x7F00FF00u);
}

TEST(NetWmIcon, ReadsNoFurtherThanItsLimit) {
    // 1x1 sizes up to past the limit, then a larger one: the larger one lies beyond what is read.
    Cardinals p;
    while (p.size() < kMaxNetWmIconCardinals)
        p.insert(p.end(), {1, 1, 0xFF000001});
    const Cardinals late = size(16, 16, 0xFF445566);
    p.insert(p.end(), late.begin(), late.end());
    const auto icon = IconFromNetWmIcon(3, p.data(), p.size());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 1);
    EXPECT_EQ(IconFromNetWmIcon(3, late.data(), late.size())->width, 16);
}

} // namespace
} // namespace jem::seamless

/*
 * Turns an icon property, a run of 32-bit numbers with width, height and pixels for one icon after
 * another, into a short list of icons within the side limit. One walk over the run sorts out the
 * sizes that fit and the smallest of those that do not; the latter is scaled down by shrink() and
 * average() only when needed. Until the result is built, entries merely point into the caller's
 * data, which has to stay in place for the whole call.
 */
#include "NetWmIcon.h"

#include <algorithm>
#include <optional>

namespace jem::seamless {

namespace {

struct Entry {
    uint32_t width = 0, height = 0;
    const uint32_t* pixels = nullptr;
};

// One output pixel: the average of the source pixels it covers, alpha-weighted so that
// transparent pixels do not darken the edges.
uint32_t average(const Entry& e, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    // An opaque red pixel beside a fully transparent one gives alpha 255 / 2 = 127 but red 65025 /
    // 255 = 255: half transparent, yet still full red.
    uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t p = e.pixels[size_t(y) * e.width + x];
            const uint32_t alpha = p >> 24;
            a += alpha;
            r += uint64_t((p >> 16) & 0xFF) * alpha;
            g += uint64_t((p >> 8) & 0xFF) * alpha;
            b += uint64_t(p & 0xFF) * alpha;
            ++n;
        }
    // With no alpha at all there is no colour to weigh, and the divisions by `a` below would be by
    // zero.
    if (n == 0 || a == 0)
        return 0;
    return uint32_t(a / n) << 24 | uint32_t(r / a) << 16 | uint32_t(g / a) << 8 | uint32_t(b / a);
}

WindowIcon shrink(uint32_t id, const Entry& e) {
    const uint32_t side = uint32_t(kMaxIconSide);
    // The longer side becomes the limit; the other keeps the proportion (at least one pixel).
    const uint32_t w =
        e.width >= e.height ? side : std::max<uint32_t>(1, uint32_t(uint64_t(e.width) * side / e.height));
    // With a limit of 64, a 200 by 50 icon becomes 64 by 16. The products are taken in 64 bits so
    // that large sides do not overflow.
    const uint32_t h =
        e.height >= e.width ? side : std::max<uint32_t>(1, uint32_t(uint64_t(e.height) * side / e.width));
    WindowIcon icon{id, uint16_t(w), uint16_t(h), {}};
    icon.pixels.reserve(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        // One row's end is the next row's start, so no source row is skipped or counted twice: 5
        // rows into 2 are split as 0 to 2 and 2 to 5.
        const uint32_t y0 = uint32_t(uint64_t(y) * e.height / h),
                       y1 = uint32_t(uint64_t(y + 1) * e.height / h);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = uint32_t(uint64_t(x) * e.width / w),
                           x1 = uint32_t(uint64_t(x + 1) * e.width / w);
            // The max rules out an empty range, for which average() would return a transparent
            // pixel.
            icon.pixels.push_back(average(e, x0, std::max(x1, x0 + 1), y0, std::max(y1, y0 + 1)));
        }
    }
    return icon;
}

} // namespace

std::vector<WindowIcon> IconsFromNetWmIcon(uint32_t id, const uint32_t* data, size_t count) {
    if (!data || id == 0)
        return {};
    count = std::min(count, kMaxNetWmIconCardinals);
    const auto area = [](const Entry& x) { return uint64_t(x.width) * x.height; };
    std::vector<Entry> fitting; // largest first, each size once, at most kMaxIconSizes
    std::optional<Entry> larger;
    // `at` never passes `count`, since an entry is stepped over only after its pixels were found
    // to fit; the unsigned difference therefore cannot wrap.
    for (size_t at = 0; count - at >= 2;) {
        const Entry e{data[at], data[at + 1], data + at + 2};
        if (e.width == 0 || e.height == 0 || e.width > uint32_t(kMaxCoordinate) ||
            e.height > uint32_t(kMaxCoordinate))
            break; // nothing after a bad size can be trusted to start where it seems to
        const uint64_t pixels = uint64_t(e.width) * e.height;
        if (pixels > count - at - 2)
            break; // cut off
        if (e.width <= uint32_t(kMaxIconSide) && e.height <= uint32_t(kMaxIconSide)) {
            const bool known = std::any_of(fitting.begin(), fitting.end(), [&e](const Entry& f) {
                return f.width == e.width && f.height == e.height;
            });
            if (!known) {
                // Inserting before the first smaller area keeps the list sorted, with equal areas
                // in the order they came.
                auto before = std::find_if(fitting.begin(), fitting.end(),
                                           [&](const Entry& f) { return area(f) < area(e); });
                fitting.insert(before, e);
                // The list is sorted, so the entry dropped is the smallest.
                if (fitting.size() > kMaxIconSizes)
                    fitting.pop_back();
            }
        } else if (!larger || area(*larger) > area(e)) {
            // The smallest of the too large sizes wins, and the first among equal areas.
            larger = e;
        }
        at += 2 + size_t(pixels);
    }
    std::vector<WindowIcon> icons;
    // A larger size shrunk to the limit, when no size reaches it.
    const bool reachesLimit = !fitting.empty() && (fitting.front().width == uint32_t(kMaxIconSide) ||
                                                   fitting.front().height == uint32_t(kMaxIconSide));
    if (larger && !reachesLimit) {
        icons.push_back(shrink(id, *larger));
        // The smallest fitting size makes room for the shrunk one, so the result stays within
        // kMaxIconSizes.
        if (fitting.size() == kMaxIconSizes)
            fitting.pop_back();
    }
    for (const Entry& e : fitting)
        icons.push_back(WindowIcon{id, uint16_t(e.width), uint16_t(e.height),
                                   std::vector<uint32_t>(e.pixels, e.pixels + size_t(e.width) * e.height)});
    return icons;
}

} // namespace jem::seamless

#pragma once

#include "SeamlessMessages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jem::seamless {

// The most of a window's _NET_WM_ICON that is read: 256x256 and every smaller size fit. A
// longer property is read up to here; sizes cut off by the limit are not used.
inline constexpr size_t kMaxNetWmIconCardinals = 128 * 1024;

// The sizes of a window's icon for the wire from its _NET_WM_ICON property (format 32: width,
// height, then width x height 0xAARRGGBB cardinals, repeated for each size): every size whose
// sides fit the protocol's icon limit, largest first, each size once; when none reaches the
// limit, the smallest larger size shrunk to it (averaging the pixels it covers) comes first. At
// most kMaxIconSizes. Sizes with a side of 0 or above 32767, and a size cut off by the end of
// the data, end the reading; nothing usable gives none. `id` is the window's. Reads at most
// `count` (and kMaxNetWmIconCardinals) cardinals.
std::vector<WindowIcon> IconsFromNetWmIcon(uint32_t id, const uint32_t* data, size_t count);

} // namespace jem::seamless

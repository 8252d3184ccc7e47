#pragma once

#include "SeamlessMessages.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace jem::seamless {

// The most of a window's _NET_WM_ICON that is read: 256x256 and every smaller size fit. A
// longer property is read up to here; sizes cut off by the limit are not used.
inline constexpr size_t kMaxNetWmIconCardinals = 128 * 1024;

// A window's icon for the wire from its _NET_WM_ICON property (format 32: width, height, then
// width x height 0xAARRGGBB cardinals, repeated for each size). The largest size whose sides
// fit the protocol's icon limit is taken as it is; when every size is larger, the smallest one
// is shrunk to fit (averaging the pixels it covers). Sizes with a side of 0 or above 32767, and
// a size cut off by the end of the data, are skipped; nothing usable gives nothing. `id` is
// the window's. Reads at most `count` cardinals and allocates at most one wire icon.
std::optional<WindowIcon> IconFromNetWmIcon(uint32_t id, const uint32_t* data, size_t count);

} // namespace jem::seamless

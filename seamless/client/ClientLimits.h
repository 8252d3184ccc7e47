#pragma once

#include <cstddef>

// What a server can make the client hold and do through seamless windows (docs/seamless.md,
// "Bounds"): what applications need, and not much more. Plain C++.
namespace jem::seamless {

// Windows the client keeps at a time; a server's further windows are not shown.
inline constexpr size_t kMaxLocalWindows = 64;
// New local windows: this many at once, then this many a second; the others wait their turn.
inline constexpr int kNewWindowBurst = 32;
inline constexpr int kNewWindowsPerSecond = 8;
// After the user launched an application, the server may give the keyboard to one window that
// appeared since, within this time.
inline constexpr int kLaunchFocusMs = 10000;
// While a window of the session has the keyboard, the server may move it to another of its
// windows within this time after the user's last click or key there.
inline constexpr int kInputFocusMs = 2000;

} // namespace jem::seamless

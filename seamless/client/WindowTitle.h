#pragma once

#include <string>
#include <string_view>

// What the local desktop shows as a remote window's title. Plain C++.
namespace jem::seamless {

// Every remote window's title begins with this, in the window list and task bar as in its
// frame: a server cannot make a window pass for a local program's. ASCII letters first, so
// the title reads left to right whatever follows.
inline constexpr std::string_view kRemoteTitleMarker = "[remote] ";

// The server's title as the desktop may show it: control characters (C0, DEL, C1) and line or
// paragraph separators become spaces, the directional formatting characters (Bidi_Control:
// U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) go, runs of spaces become one
// and the ends are trimmed. Bytes that are not UTF-8 become U+FFFD.
std::string CleanTitle(std::string_view utf8);
// The marker, then the cleaned title.
std::string RemoteTitle(std::string_view utf8);

} // namespace jem::seamless

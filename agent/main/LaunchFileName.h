#pragma once

#include <string>

namespace jem {

// File name of the launch file of an application id: the id + ".jem" when it starts with
// "APP" (any case; a "/" in it keeps only the part after the last one), otherwise its last
// path component (after "\", "/" or ":") + ".jem". When that is no plain file name
// (IsPlainFileName) it is "app-" + 32 hex digits of the id's SHA-256 + ".jem" instead.
std::string LaunchFileName(const std::string& appId);

} // namespace jem

#pragma once

#include <string>

namespace jem {

// The file name of an application's icon in the data folder: the id followed by ".ico" when
// that is a plain file name (IsPlainFileName); otherwise "app-" and the first 32 hex digits of
// the id's SHA-256, so that no catalogue can name a file outside the data folder.
std::string AppIconFileName(const std::string& appId);

} // namespace jem

#pragma once

#include <string>

namespace jem {

// The shell extension library the agent registers at every start: "libKesmir.so" in the
// agent's own folder.
std::string ShellExtensionPath();

// Loads the library, calls its "DllRegisterServer" when it has one and unloads it again.
// True when the call ran and returned a success code (0 or more); a missing library or
// export, or a failure inside the call, gives false.
[[nodiscard]] bool RegisterShellExtension(const std::string& libraryPath);

} // namespace jem

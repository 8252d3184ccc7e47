#pragma once

#include "DesktopOpener.h"
#include "MessageBoxes.h"
#include "PrintControl.h"
#include "SigningControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jem {

// A local path as drive redirection shares it: the drive letter and the path below the
// drive's folder ("/" separated, no leading "/").
struct DrivePath {
    char letter = 0;
    std::string relative;
};

// The pieces of the desktop that the services library works with. The library's exports
// are plain C functions that cannot be handed objects, so the library keeps one instance
// that starts with the real desktop and that tests replace piece by piece.
struct ServicePlatform {
    MessageBoxes* messageBoxes = nullptr;
    DesktopOpener* opener = nullptr;
    // The local temporary folder, with its trailing "/"; empty when there is none.
    std::function<std::string()> tempFolder;
    // The drive table that drive redirection shares: the drive of a local path, and the
    // local folder of a drive letter (empty for an unknown drive).
    std::function<std::optional<DrivePath>(const std::string& localPath)> driveOfPath;
    std::function<std::string(char letter)> driveRoot;
    // Each returns nullptr when the control is not installed (cannot be created).
    std::function<std::unique_ptr<PrintControl>()> createPrintControl;
    std::function<std::unique_ptr<SigningControl>()> createSigningControl;
};

// The library's instance, holding the real desktop until a test replaces a piece.
ServicePlatform& ServicesPlatform();
// Puts the real desktop back into every piece.
void RestoreDesktopServicePlatform();

} // namespace jem

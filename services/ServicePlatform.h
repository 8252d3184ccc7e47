#pragma once

#include "DesktopOpener.h"
#include "DriveTable.h"
#include "MessageBoxes.h"
#include "PrintControl.h"
#include "SigningControl.h"

#include <functional>
#include <memory>
#include <string>

namespace jem {

// The pieces of the desktop that the services library works with. The library's exports
// are plain C functions that cannot be handed objects, so the library keeps one instance
// that starts with the real desktop and that tests replace piece by piece.
struct ServicePlatform {
    MessageBoxes* messageBoxes = nullptr;
    DesktopOpener* opener = nullptr;
    // The local temporary folder, with its trailing "/"; empty when there is none.
    std::function<std::string()> tempFolder;
    // The drives that drive redirection shares, which name "\\TSCLIENT\<letter>\..." paths.
    std::function<DriveTable()> driveTable;
    // Each returns nullptr when the control is not installed (cannot be created).
    std::function<std::unique_ptr<PrintControl>()> createPrintControl;
    std::function<std::unique_ptr<SigningControl>()> createSigningControl;
};

// The library's instance, holding the real desktop until a test replaces a piece.
ServicePlatform& ServicesPlatform();
// Puts the real desktop back into every piece.
void RestoreDesktopServicePlatform();

} // namespace jem

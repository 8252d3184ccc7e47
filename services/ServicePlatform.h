#pragma once

#include "DesktopOpener.h"
#include "DriveTable.h"
#include "MessageBoxes.h"
#include "PrintControl.h"
#include "SigningControl.h"

#include <QString>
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
    // The temporary folder reported to the server, with its trailing "/": the session's
    // transfer folder when the connection shares one, else the system's.
    std::function<std::string()> tempFolder;
    // The session's transfer folder (no trailing "/"), where the server puts the documents it
    // wants printed; empty when the connection shares none.
    std::function<std::string()> transferFolder;
    // The folders drive redirection shares, which name "\\TSCLIENT\<letter>\..." paths:
    // only these map, and nothing when the connection shares no drive.
    std::function<DriveTable()> driveTable;
    // Asks the user for a document to print (empty: none chosen); unset: a file dialog.
    std::function<std::string()> chooseDocument;
    // Tells the user, without waiting for an answer, that the key was used for the server.
    std::function<void(const QString& text)> notify;
    // Each returns nullptr when the control is not installed (cannot be created).
    std::function<std::unique_ptr<PrintControl>()> createPrintControl;
    std::function<std::unique_ptr<SigningControl>()> createSigningControl;
};

// The library's instance, holding the real desktop until a test replaces a piece.
ServicePlatform& ServicesPlatform();
// Puts the real desktop back into every piece.
void RestoreDesktopServicePlatform();

} // namespace jem

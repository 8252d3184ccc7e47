#pragma once

#include <filesystem>

namespace jem {

// The settings file's "[Redirection]" switches for what the session shares with the server.
// "Clipboard": 1 (the default, also when the file or the key is missing) shares the
// clipboard both ways, 0 switches it off.
bool ClipboardRedirectionOn();
bool ClipboardRedirectionOn(const std::filesystem::path& settingsFile);

// The devices the user lets a launch share. A launch file asks for each (Redirect_printer,
// Redirect_port, Redirect_usb); the session shares it only when the user's setting allows it
// too. "Printers" 1 by default: the remote programs' own printing reaches the local printers
// only through it (the print requests of the services channel do not need it). "Ports" (serial
// and parallel) and "SmartCards" 0 by default: the server could use such a device as the user
// (a card signs and logs on as its owner), and the suite's own USB key works through the
// services channel without them.
struct DeviceRedirections {
    bool printers = true;
    bool ports = false;
    bool smartCards = false;
};
DeviceRedirections AllowedDeviceRedirections();
DeviceRedirections AllowedDeviceRedirections(const std::filesystem::path& settingsFile);

} // namespace jem

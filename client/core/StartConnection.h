#pragma once

#include "Encoding.h"
#include "LaunchDescriptor.h"
#include "RedirectionSettings.h"
#include "RemoteStartCommand.h"

#include <QString>
#include <functional>

class QWidget;

namespace jem {

class MessageBoxes;
class ProgressView;
class TLanguageStyle;
class TerminalControl;

inline constexpr char kShellChannel[] = "CSML";
inline constexpr quint32 kShellChannelOptions = 0x48A00000; // encrypt, high priority, compress, show protocol
inline constexpr char kChannelAddin[] = "QelCommClient.dll";

// Bits per pixel of the launch's colour code (0 to 3; anything else 15).
int ColorDepthOf(int color);

// What configuring the control needs besides the control itself.
struct ConnectionParts {
    TerminalControl& control;
    ProgressView& progress;
    MessageBoxes& boxes;
    const TLanguageStyle& language;
    ScramblerSettings scrambler;
    std::function<HardwareIdentity()> identity;
    // Sizes and places the main form for the launch's window mode.
    std::function<void(const TLaunchDescriptor&)> applyWindowMode;
    std::function<void()> closeMainForm;
    QWidget* dialogParent = nullptr;
    // The devices the user's settings let a launch share (the launch file alone never does).
    DeviceRedirections allowedDevices = {};
};

enum class ConnectionResult { Connecting, IntegrityRefused, LaunchIncomplete, ConfigurationFailed };

// Turns the launch into the control's settings, checks the launch's integrity value before
// anything connects, and calls Connect. A refused or failed configuration shows its message
// and closes the main form. A launch that names no server (a file cut off before its
// [Server] section passes the integrity check) is refused as damaged, not sent to look for
// a computer without a name.
ConnectionResult StartConnection(const TLaunchDescriptor& launch, ConnectionParts& parts);

} // namespace jem

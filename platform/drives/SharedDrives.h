#pragma once

#include "DriveTable.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace jem {

// What drive redirection offers the server. Each share is a local folder under a drive letter;
// the shares form a DriveTable of their own (the folder in place of the mount point), so the
// "\\TSCLIENT\<letter>\..." mapping works on exactly what is shared and nothing else.

// The user's choice: "DefaultFarm.ini", section "Redirection", key "Drives": a list separated by
// "," or ";" of "home" (the home folder), "removable" (every removable medium) and absolute
// folders; "none" or an empty value shares nothing of the user's. Without the key: the default.
inline constexpr char kRedirectionSection[] = "Redirection";
inline constexpr char kDrivesKey[] = "Drives";
inline constexpr char kDefaultDriveSharing[] = "home,removable";

// The setting's text from a settings file; the default when the file or the key is missing.
std::string ReadDriveSharingSetting(const std::filesystem::path& settingsFile);
// "$XDG_CONFIG_HOME/QELClient/DefaultFarm.ini".
std::filesystem::path DefaultSettingsFile();

// The shares for a session: the folders the setting names, each under the letter of the drive
// that holds it (a removable medium keeps its own letter); a folder whose drive letter is taken
// by an earlier share gets the first letter from D on that neither a drive nor a share uses.
// The session's transfer folder, when given, is always shared: it is where the server puts the
// documents it asks this computer to open or print. Folders that do not exist are left out.
DriveTable ChooseSharedDrives(const DriveTable& drives, std::string_view setting,
                              const std::filesystem::path& home, const std::filesystem::path& transferFolder);

// The shares as text, one "<letter>=<folder>" line each, and back, so the services
// library loaded into the same process serves the shares the connection offers.
std::string SharedDrivesText(const DriveTable& shares);
DriveTable ParseSharedDrivesText(std::string_view text);
// The environment variables through which the client tells the services library its shares and
// its transfer folder. Without them the library maps no "\\TSCLIENT" path.
inline constexpr char kSharedDrivesVariable[] = "JEM_SHARED_DRIVES";
inline constexpr char kTransferFolderVariable[] = "JEM_TRANSFER_FOLDER";

// This process's transfer folder: made once (and again if it has gone), private (mode 0700), in
// the temporary folder ($TMPDIR, else /tmp) as "jem-transfer-XXXXXX"; empty when it cannot be made.
std::filesystem::path SessionTransferFolder();

} // namespace jem

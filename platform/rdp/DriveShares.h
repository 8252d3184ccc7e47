#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace jem::rdp {

// A local folder shared with the server as a redirected drive; the share name is the letter.
struct DriveShare {
    QString name;
    QString path;
};

// The folders a connection shares: what the user allows in the settings file (platform/drives,
// SharedDrives.h) and the session's transfer folder, under the suite's drive letters. The
// same shares are published to the services library in this process, so its "\\TSCLIENT\..."
// paths and its temporary folder are the ones the server sees. A connection without drive
// redirection shares nothing and publishes that too.
std::vector<DriveShare> SessionDriveShares(bool redirectDrives, const std::filesystem::path& settingsFile);

} // namespace jem::rdp

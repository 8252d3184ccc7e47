#pragma once

#include <QString>
#include <vector>

namespace jem::rdp {

// A local folder shared with the server as a redirected drive; the share name is the letter.
struct DriveShare {
    QString name;
    QString path;
};

// The drives that drive redirection shares: the suite's drive table (platform/drives), so
// the server's "\\TSCLIENT\D\..." paths are the ones the services library maps back.
std::vector<DriveShare> DrivesToShare();

} // namespace jem::rdp

#pragma once

#include <QString>
#include <vector>

namespace jem::rdp {

// A local folder shared with the server as a redirected drive; the share name is the letter.
struct DriveShare {
    QString name;
    QString path;
};

// The drives that drive redirection shares. This is the seam to the suite's drive table
// (platform/drives): until that lands it shares the root filesystem as C, which is the
// table's first entry.
std::vector<DriveShare> DrivesToShare();

} // namespace jem::rdp

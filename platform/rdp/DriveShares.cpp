#include "DriveShares.h"

#include "DriveTable.h"

namespace jem::rdp {

std::vector<DriveShare> DrivesToShare() {
    std::vector<DriveShare> shares;
    for (const DriveEntry& drive : ReadDriveTable().drives())
        shares.push_back(
            {QString(QChar::fromLatin1(drive.letter)), QString::fromStdString(drive.mountPoint)});
    return shares;
}

} // namespace jem::rdp

#include "DriveShares.h"

#include "SharedDrives.h"
#include "XdgPaths.h"

#include <QtGlobal>

namespace jem::rdp {

std::vector<DriveShare> SessionDriveShares(bool redirectDrives, const std::filesystem::path& settingsFile) {
    DriveTable shares;
    std::filesystem::path transfer;
    if (redirectDrives) {
        transfer = SessionTransferFolder();
        shares = ChooseSharedDrives(ReadDriveTable(), ReadDriveSharingSetting(settingsFile), HomeFolder(),
                                    transfer);
    }
    // Set on the GUI thread before the connection's worker starts; the services library reads
    // it when the server first asks.
    qputenv(kSharedDrivesVariable, QByteArray::fromStdString(SharedDrivesText(shares)));
    qputenv(kTransferFolderVariable, QByteArray::fromStdString(transfer.string()));

    std::vector<DriveShare> result;
    for (const DriveEntry& share : shares.drives())
        result.push_back(
            {QString(QChar::fromLatin1(share.letter)), QString::fromStdString(share.mountPoint)});
    return result;
}

} // namespace jem::rdp

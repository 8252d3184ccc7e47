#include "DriveShares.h"

namespace jem::rdp {

std::vector<DriveShare> DrivesToShare() {
    return {{QStringLiteral("C"), QStringLiteral("/")}};
}

} // namespace jem::rdp

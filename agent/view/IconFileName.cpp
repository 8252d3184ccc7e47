#include "IconFileName.h"

#include "PlainFileName.h"

namespace jem {

std::string AppIconFileName(const std::string& appId) {
    return IsPlainFileName(appId) ? appId + ".ico" : DigestFileName("app-", appId, ".ico");
}

} // namespace jem

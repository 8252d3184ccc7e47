/*
 * Checks a launch's session token against its checksum and builds the key for sharing sessions.
 */
#include "LaunchIntegrity.h"

#include "Encoding.h"
#include "ValueHelpers.h"

namespace jem {

bool VerifyIntegrityValue(TFarmBlock& farm) {
    // The decoded text replaces the hex text, so a second call on the same record would decode it
    // again.
    farm.SessionTTL.assign(HexDecodeText(farm.SessionTTL.str()));
    return MD5Text(farm.SessionTTL.str()) == farm.CRC.str();
}

std::string MakeShareKey(const TSessionBlock& s) {
    return TrimmedText(s.ServerHost.str()) + "|" + std::to_string(s.ServerPort.get()) + "|" +
           TrimmedText(s.Login_domain.str()) + "|" + TrimmedText(s.Login_User.str()) + "|" +
           TrimmedText(LoginPassWordText(s));
}

} // namespace jem

#include "LaunchIntegrity.h"

#include "Encoding.h"

namespace jem {

namespace {

// Blanks and control characters (bytes up to 0x20) at either end.
std::string trimmed(const std::string& text) {
    auto keep = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    size_t begin = 0, end = text.size();
    while (begin < end && !keep(text[begin]))
        ++begin;
    while (end > begin && !keep(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

bool VerifyIntegrityValue(TFarmBlock& farm) {
    farm.SessionTTL.assign(HexDecodeText(farm.SessionTTL.str()));
    return MD5Text(farm.SessionTTL.str()) == farm.CRC.str();
}

std::string MakeShareKey(const TSessionBlock& s) {
    return trimmed(s.ServerHost.str()) + "|" + std::to_string(s.ServerPort.get()) + "|" +
           trimmed(s.Login_domain.str()) + "|" + trimmed(s.Login_User.str()) + "|" +
           trimmed(s.Login_PassWord.str());
}

} // namespace jem

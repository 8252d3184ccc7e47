#include "LaunchDescription.h"

#include "unitCommon.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdio>

namespace jem::farmd {

namespace {

// Session token: expiry time (seconds since the epoch) and four random hex digits, 15 bytes,
// so its hex text fits the 30 characters a launch file keeps.
std::string sessionToken(int lifetimeSeconds) {
    auto expiry =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() +
        lifetimeSeconds;
    unsigned char random[2] = {};
    RAND_bytes(random, sizeof random);
    char token[32];
    std::snprintf(token, sizeof token, "%010lld-%02x%02x", static_cast<long long>(expiry), random[0],
                  random[1]);
    return token;
}

struct HostHeader {
    std::string name;
    int port;
};

// "name:port", "name", "[v6]:port" or "[v6]": an IPv6 address keeps its brackets (it names
// the farm in a URL) and its colons do not end the name.
HostHeader splitHostHeader(const std::string& host, const std::string& scheme) {
    HostHeader out{host, scheme == "https" ? 443 : 80};
    std::string portText;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return out;
        out.name = host.substr(0, close + 1);
        if (close + 1 < host.size() && host[close + 1] == ':')
            portText = host.substr(close + 2);
    } else {
        out.name = StripPort(host);
        portText = SplitHostPort(host).second;
    }
    int value = 0;
    if (!portText.empty() && IniFile::parseDecimal(portText, value) && value > 0 && value <= 65535)
        out.port = value;
    return out;
}

} // namespace

std::string WriteLaunchDescription(const Catalogue& catalogue, const Account& account, const Application& app,
                                   const LaunchRequest& request) {
    const IniFile& tmpl = app.launchTemplate;
    TLaunchDescriptor d{};
    // The template's [Session], [Application] and [Server] keys, read as a launch file.
    // A template without some keys gives their defaults; there is nothing to refuse here.
    static_cast<void>(ReadLaunchFile(tmpl, d, std::string_view()));

    TFarmBlock& farm = d.Farm;
    farm.FarmName = catalogue.farmName;
    farm.Farmprotocol = request.scheme;
    const HostHeader host = splitHostHeader(request.host, request.scheme);
    farm.FarmHost = host.name;
    farm.FarmPort = host.port;
    farm.UserName = HexEncodeText(request.user);
    farm.PassWord = HexEncodeText(request.passwordValue);
    farm.Auth_Type = account.authType;
    farm.Auth_Flag = account.authFlag;
    farm.SessionType = tmpl.readInteger("Farm", "SessionType", catalogue.sessionType);
    farm.DefaultAppID = app.id;
    const std::string token = sessionToken(catalogue.tokenLifetimeSeconds);
    farm.SessionTTL = HexEncodeText(token);
    farm.CRC = MD5Text(token);

    TSessionBlock& session = d.Session;
    session.App_id = app.id;
    if (!tmpl.hasKey("Application", "App_name"))
        session.App_name = app.name;
    if (!tmpl.hasKey("Application", "App_type_mode"))
        session.App_type_mode = app.typeMode;
    if (!tmpl.hasKey("Application", "Description"))
        session.Description = app.description;

    // The template holds the login in the clear; the launch file carries it field-encoded.
    const ScramblerSettings scrambler = ReadScramblerSettings(catalogue.farmIni);
    session.Login_User = EncodeField(tmpl.readString("Server", "Login_User"), scrambler);
    session.Login_PassWord = EncodeField(tmpl.readString("Server", "Login_PassWord"), scrambler);
    session.Login_domain = EncodeField(tmpl.readString("Server", "Login_domain"), scrambler);

    IniFile out;
    WriteLaunchFile(out, d);
    return out.text();
}

} // namespace jem::farmd

/*
 * Loads and saves the agent's settings in an INI file and copies the last launch into that same
 * file. Saving loads the existing file first, lays the new keys over it in memory and writes it
 * back, so keys it does not name survive. Credentials pass through ProtectValue on the way in and
 * UnprotectValue on the way out; the farm password is hex text inside that protection. A launch is
 * first turned into launch-file keys and then merged key by key, with its farm keys held back
 * unless it names the saved farm.
 */
#include "FarmSettings.h"

#include "Encoding.h"
#include "IniFile.h"
#include "LaunchFile.h"
#include "ProtectedValue.h"
#include "ValueHelpers.h"
#include "XdgPaths.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace fs = std::filesystem;

namespace jem {
namespace {

constexpr const char* kFarm = "Farm";
constexpr const char* kProxySet = "ProxySet";
constexpr const char* kServer = "Server";

// A value that cannot be unprotected (another user's key, a damaged value) reads as empty.
std::string readProtected(const IniFile& ini, const char* section, const char* key) {
    return UnprotectValue(ini.readString(section, key)).value_or(std::string());
}

// Values are single INI lines: a line break typed into a field must not start a new key.
std::string oneLine(std::string text) {
    // Each CR and each LF becomes its own space, so the length stays the same: "a\r\nb" turns into
    // "a", two spaces and "b".
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The INI object is touched only after the protection succeeded; on false the key keeps whatever
// value it had.
bool writeProtected(IniFile& ini, const char* section, const char* key, const std::string& clear) {
    std::optional<std::string> stored = ProtectValue(clear);
    if (!stored)
        return false;
    ini.writeString(section, key, *stored);
    return true;
}

// Takes the proxy password already protected, because that step can fail and callers must get
// through it before they change these keys.
void writeProxyKeys(IniFile& ini, const TFarmSettings& s, const std::string& storedProxyPwd) {
    ini.writeInteger(kProxySet, "ProxyType", s.ProxyType);
    ini.writeString(kProxySet, "ProxyServer", oneLine(s.ProxyServer.str()));
    ini.writeInteger(kProxySet, "ProxyPort", s.ProxyPort);
    ini.writeString(kProxySet, "ProxyUser", oneLine(s.ProxyUser.str()));
    ini.writeString(kProxySet, "ProxyPwd", storedProxyPwd);
}

bool sameNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past it if b
    // were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 0x7F can
               // be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Section and key are matched without regard to case, so a key spelled "password" is still
// protected before it is stored.
bool isProtectedLaunchKey(const std::string& section, const std::string& key) {
    return (sameNoCase(section, kFarm) && sameNoCase(key, "PassWord")) ||
           (sameNoCase(section, kServer) && sameNoCase(key, "Login_PassWord"));
}

// The [Farm] keys of a launch that are also farm settings: the farm the agent logs in to, its
// account, and what it launches by itself at its start.
bool isFarmSettingsKey(const std::string& section, const std::string& key) {
    // PassWord is in the list below, so a launch of another farm does not put its password beside
    // the saved account. Keys of other sections, such as [Server], are recorded for either kind of
    // launch.
    if (!sameNoCase(section, kFarm))
        return false;
    for (const char* name : {"FarmName", "FarmProtocol", "FarmHost", "FarmPort", "UserName", "PassWord",
                             "SessionType", "DefaultAppID"})
        if (sameNoCase(key, name))
            return true;
    return false;
}

// Copies the keys of the launch text into the settings, protecting the two credentials. The
// farm settings among them are copied only when the launch names the farm already saved.
bool recordLaunchKeys(IniFile& settings, const IniFile& launch, bool sameFarm) {
    for (const std::string& section : launch.sectionNames()) {
        for (const std::string& key : launch.keyNames(section)) {
            if (!sameFarm && isFarmSettingsKey(section, key))
                continue;
            std::string value = launch.readString(section, key);
            if (isProtectedLaunchKey(section, key)) {
                // A failure here leaves the settings object partly updated; the caller then
                // returns without saving, so the file keeps its old content.
                if (!writeProtected(settings, section.c_str(), key.c_str(), value))
                    return false;
            } else {
                settings.writeString(section, key, value);
            }
        }
    }
    return true;
}

// Shared by both public variants; a null agentSettings skips the proxy keys. Everything is
// gathered in memory and saved once at the end, so a secret that cannot be protected leaves the
// file as it was.
template <typename Descriptor>
int recordLastLaunch(const fs::path& file, const Descriptor& descriptor, const TFarmSettings* agentSettings) {
    IniFile launch;
    WriteLaunchFile(launch, descriptor);
    IniFile settings = IniFile::load(file);
    // Value-initialised because ReadFarmSettings leaves a few fields of the block alone.
    TFarmSettings saved{};
    ReadFarmSettings(settings, saved);
    // The farm is compared as it was read from the file, before any launch key is merged; after
    // the merge a launch would be compared with itself.
    if (!recordLaunchKeys(settings, launch, NamesSavedFarm(descriptor.Farm, saved)))
        return -1;
    if (agentSettings != nullptr) {
        std::optional<std::string> proxyPwd = ProtectValue(agentSettings->ProxyPwd.str());
        if (!proxyPwd)
            return -1;
        // Written after the launch keys, so the agent's own proxy values win if the launch text
        // has the same keys.
        writeProxyKeys(settings, *agentSettings, *proxyPwd);
    }
    return settings.save(file) ? 0 : -1;
}

} // namespace

// The port counts through FarmPort alone, since both hosts go through StripPort: with FarmPort 443
// on both sides, "farm:8080" and "FARM" name the same farm. With no host saved the result is
// false, so recording a launch cannot set up a farm by itself.
bool NamesSavedFarm(const TFarmBlock& launch, const TFarmSettings& saved) {
    const std::string host = StripPort(saved.FarmHost.str());
    return !host.empty() && sameNoCase(StripPort(launch.FarmHost.str()), host) &&
           launch.FarmPort == saved.FarmPort &&
           sameNoCase(CutProtocolVersion(launch.Farmprotocol.str()),
                      CutProtocolVersion(saved.Farmprotocol.str()));
}

std::string GetClientDataFolder() {
    fs::path folder = XdgConfigHome() / "QELClient";
    if (!EnsurePrivateFolder(folder, 0700))
        return {};
    // The slash lets callers append a bare file name, as SettingsFilePath does; that also works
    // with the empty result above.
    return folder.string() + "/";
}

fs::path SettingsFilePath() {
    return fs::path(GetClientDataFolder() + kSettingsFileName);
}

void ReadFarmSettings(const IniFile& ini, TFarmSettings& s) {
    s.FarmName = ini.readString(kFarm, "FarmName");
    s.ProxyType = ini.readInteger(kProxySet, "ProxyType", 0);
    s.ProxyServer = ini.readString(kProxySet, "ProxyServer");
    s.ProxyPort = ini.readInteger(kProxySet, "ProxyPort", 0);
    s.ProxyUser = ini.readString(kProxySet, "ProxyUser");
    s.ProxyPwd = readProtected(ini, kProxySet, "ProxyPwd");
    s.Farmprotocol = ini.readString(kFarm, "FarmProtocol");
    s.FarmHost = StripPort(ini.readString(kFarm, "FarmHost"));
    s.FarmPort = ini.readInteger(kFarm, "FarmPort", 0);
    s.UserName = HexDecodeText(ini.readString(kFarm, "UserName"));
    // Undoes WriteFarmSettings in reverse order: the protection comes off first, then the hex text
    // is decoded. A value that cannot be unprotected ends as an empty password.
    s.PassWord = HexDecodeText(readProtected(ini, kFarm, "PassWord"));
    s.Auth_Type = ini.readInteger(kFarm, "AuthType", 0);
    s.Auth_Flag = ini.readString(kFarm, "AuthFlag");
    std::string appId = ini.readString(kFarm, "DefaultAppID");
    s.DefaultAppID = appId.empty() ? std::string(kDefaultAppID) : appId;
    // WriteFarmSettings does not store this key; it can reach the file when a launch of the saved
    // farm is recorded.
    s.SessionType = ini.readInteger(kFarm, "SessionType", 0);
    s.AutoLogin = ini.readBool(kFarm, "AutoLogin", false);
    s.ConnectType = ini.readInteger(kFarm, "ConnectType", 0);
}

int ReadFarmSettings(const fs::path& file, TFarmSettings& settings) {
    ReadFarmSettings(IniFile::load(file), settings);
    return 0;
}

int ReadFarmSettings(TFarmSettings& settings) {
    return ReadFarmSettings(SettingsFilePath(), settings);
}

// Changes only the INI object in memory; the file overload below does the loading and saving
// around it.
int WriteFarmSettings(IniFile& ini, const TFarmSettings& s) {
    // Both secrets first: when either cannot be protected, nothing is written.
    std::optional<std::string> password = ProtectValue(HexEncodeText(s.PassWord.str()));
    std::optional<std::string> proxyPwd = ProtectValue(s.ProxyPwd.str());
    if (!password || !proxyPwd)
        return -1;
    ini.writeString(kFarm, "FarmName", oneLine(s.FarmName.str()));
    ini.writeString(kFarm, "FarmProtocol", oneLine(s.Farmprotocol.str()));
    ini.writeString(kFarm, "FarmHost", oneLine(s.FarmHost.str()));
    ini.writeInteger(kFarm, "FarmPort", s.FarmPort);
    ini.writeInteger(kFarm, "AuthType", s.Auth_Type);
    // Hex text cannot contain a line break, so the account name needs no oneLine.
    ini.writeString(kFarm, "UserName", HexEncodeText(s.UserName.str()));
    ini.writeString(kFarm, "PassWord", *password);
    ini.writeString(kFarm, "AuthFlag", oneLine(s.Auth_Flag.str()));
    ini.writeString(kFarm, "DefaultAppID", oneLine(s.DefaultAppID.str()));
    ini.writeBool(kFarm, "AutoLogin", s.AutoLogin);
    ini.writeInteger(kFarm, "ConnectType", s.ConnectType);
    writeProxyKeys(ini, s, *proxyPwd);
    return 0;
}

int WriteFarmSettings(const fs::path& file, const TFarmSettings& settings) {
    try {
        // Loading first keeps the keys that are not farm settings, including those of the last
        // recorded launch.
        IniFile ini = IniFile::load(file);
        if (WriteFarmSettings(ini, settings) != 0)
            return -1;
        return ini.save(file) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int WriteFarmSettings(const TFarmSettings& settings) {
    return WriteFarmSettings(SettingsFilePath(), settings);
}

int RecordLastLaunch(const fs::path& file, const TLaunchDescriptor& descriptor) {
    // Exceptions end here as -1, so a caller has one failure result to check.
    try {
        return recordLastLaunch(file, descriptor, nullptr);
    } catch (...) {
        return -1;
    }
}

int RecordLastLaunch(const fs::path& file, const TAgentLaunchDescriptor& descriptor,
                     const TFarmSettings& settings) {
    try {
        return recordLastLaunch(file, descriptor, &settings);
    } catch (...) {
        return -1;
    }
}

int RecordLastLaunch(const TLaunchDescriptor& descriptor) {
    return RecordLastLaunch(SettingsFilePath(), descriptor);
}

int RecordLastLaunch(const TAgentLaunchDescriptor& descriptor, const TFarmSettings& settings) {
    return RecordLastLaunch(SettingsFilePath(), descriptor, settings);
}

// The result holds both credentials unprotected, in memory only; saving it over the settings file
// would undo their protection.
IniFile ReadSettingsAsLaunchFile(const fs::path& file) {
    IniFile ini = IniFile::load(file);
    // The hasKey check keeps an absent key absent; without it the key would be added with an empty
    // value.
    for (auto [section, key] : {std::pair{kFarm, "PassWord"}, std::pair{kServer, "Login_PassWord"}})
        if (ini.hasKey(section, key))
            ini.writeString(section, key, readProtected(ini, section, key));
    return ini;
}

} // namespace jem

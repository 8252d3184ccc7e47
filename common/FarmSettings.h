#pragma once

#include "LaunchDescriptor.h"

#include <filesystem>
#include <string>

namespace jem {

class IniFile;

// The agent's farm, account and proxy settings. Its layout is the farm part of the launch
// records, so a descriptor's farm part copies into it as a whole. In memory UserName is
// plain and PassWord holds the password value (the MD5 text of the password); the settings
// file stores them as hex text, PassWord and ProxyPwd protected (ProtectedValue.h).
using TFarmSettings = TFarmBlock;
static_assert(sizeof(TFarmSettings) == 1872, "the farm settings are the first 1872 bytes of a launch record");

inline constexpr const char* kDefaultAppID = "APP00000000";
inline constexpr const char* kSettingsFileName = "DefaultFarm.ini";

// The per-user data folder $XDG_CONFIG_HOME/QELClient/ (mode 0700, it holds credentials),
// created when missing; empty when it cannot be had.
std::string GetClientDataFolder();
// The data folder + "DefaultFarm.ini"; the bare file name when there is no data folder.
std::filesystem::path SettingsFilePath();

// Reads every settings key with its default: FarmHost without its port, UserName and
// PassWord hex-decoded, protected values unprotected (older clear forms accepted),
// DefaultAppID "APP00000000" when absent or empty. A missing file reads as all defaults.
// ClientDrvType, SessionTTL and CRC are not settings and keep their values. Returns 0.
int ReadFarmSettings(TFarmSettings& settings);
int ReadFarmSettings(const std::filesystem::path& file, TFarmSettings& settings);
void ReadFarmSettings(const IniFile& ini, TFarmSettings& settings);

// Writes the settings key by key (every other key of the file stays) and saves the file
// atomically. SessionType is not written. 0, or -1 when a secret could not be protected
// (nothing is written then) or the file could not be saved.
[[nodiscard]] int WriteFarmSettings(const TFarmSettings& settings);
[[nodiscard]] int WriteFarmSettings(const std::filesystem::path& file, const TFarmSettings& settings);
[[nodiscard]] int WriteFarmSettings(IniFile& ini, const TFarmSettings& settings);

// True when a launch names the farm saved in the settings: a farm is saved, and host (without
// its port and regard to case), port and protocol (without regard to case) are the same.
bool NamesSavedFarm(const TFarmBlock& launch, const TFarmSettings& saved);

// Records a launch as the last one: the launch-file keys of the descriptor go into the
// settings file ([Farm] "PassWord" and [Server] "Login_PassWord" protected), replacing only
// those keys; the agent's variant then writes the five "ProxySet" keys of its settings. The
// [Farm] keys that are farm settings too (farm name, protocol, host, port, account,
// SessionType, DefaultAppID) are written only when the launch names the saved farm
// (NamesSavedFarm): no launch file moves the agent to another farm or account.
// 0, or -1 when nothing could be recorded.
[[nodiscard]] int RecordLastLaunch(const TLaunchDescriptor& descriptor);
[[nodiscard]] int RecordLastLaunch(const TAgentLaunchDescriptor& descriptor, const TFarmSettings& settings);
[[nodiscard]] int RecordLastLaunch(const std::filesystem::path& file, const TLaunchDescriptor& descriptor);
[[nodiscard]] int RecordLastLaunch(const std::filesystem::path& file, const TAgentLaunchDescriptor& descriptor,
                     const TFarmSettings& settings);

// The settings file as launch-file text, for the agent's relaunch of the last launch: the
// protected [Farm] "PassWord" and [Server] "Login_PassWord" back in their launch-file forms
// (hex text and field encoding). A value that cannot be unprotected reads as empty.
IniFile ReadSettingsAsLaunchFile(const std::filesystem::path& file);

} // namespace jem

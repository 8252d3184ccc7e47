#pragma once

#include "LaunchDescriptor.h"

#include <string_view>

namespace jem {

class IniFile;

// Reads the launch-file keys into the descriptor: absent keys give their defaults, texts are
// cut to their fields, "ClientDrvType" is not read but set to this machine's drive
// description, ServerHost and ServerPort are taken from "Server_Address". Fields without a key
// (proxy block, AutoLogin, ConnectType, reserved bytes) keep their values. 0, or -1 when
// reading failed. The agent form has no "ClientLogoURL".
[[nodiscard]] int ReadLaunchFile(const IniFile& ini, TLaunchDescriptor& descriptor);
[[nodiscard]] int ReadLaunchFile(const IniFile& ini, TAgentLaunchDescriptor& descriptor);
// The same with a given drive description instead of this machine's.
[[nodiscard]] int ReadLaunchFile(const IniFile& ini, TLaunchDescriptor& descriptor, std::string_view driveDescription);
[[nodiscard]] int ReadLaunchFile(const IniFile& ini, TAgentLaunchDescriptor& descriptor, std::string_view driveDescription);

// Replaces the whole content of the INI object with the launch-file text of the descriptor
// (keys in a fixed order, an empty "[ProxySet]" last); the caller saves it.
void WriteLaunchFile(IniFile& ini, const TLaunchDescriptor& descriptor);
void WriteLaunchFile(IniFile& ini, const TAgentLaunchDescriptor& descriptor);

} // namespace jem

#pragma once

#include "LaunchFields.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace jem {

// Launch records as they are copied whole between processes: little-endian, no padding,
// counted texts. Both forms start with the farm block; the client form then carries the logo
// address, so everything after it lies 256 bytes further on than in the agent form.

// The farm part (1872 bytes), laid out exactly as the agent's farm settings, so a
// descriptor's farm part can be copied into the settings as a whole (TFarmSettings is this
// block). Names follow the launch-file keys.
struct TFarmBlock {
    TextField<50> FarmName;
    Int32Field ProxyType; // proxy block of the agent's settings; not in launch files
    TextField<255> ProxyServer;
    Int32Field ProxyPort;
    TextField<50> ProxyUser;
    TextField<50> ProxyPwd;
    TextField<20> Farmprotocol; // catalogue protocol, cut at "/1.1" when read
    TextField<255> FarmHost;    // catalogue host, cut at its first ":" when read
    Int32Field FarmPort;
    TextField<255> UserName; // hex text
    TextField<255> PassWord; // hex text
    Int32Field Auth_Type;    // 2: the USB key token is required
    TextField<50> Auth_Flag;
    TextField<255> DefaultAppID;
    Int32Field SessionType;
    TextField<50> ClientDrvType; // drive description of the reading machine
    TextField<30> SessionTTL;    // session token, hex text
    TextField<255> CRC;          // MD5 text of the decoded session token
    BoolField AutoLogin;         // agent setting; not in launch files
    Int32Field ConnectType;      // agent setting; not in launch files
    ReservedBytes<4> Reserved;
};

// Session options, application and terminal server (2004 bytes), the common tail of both forms.
struct TSessionBlock {
    ReservedBytes<4> ReservedHead;
    Int32Field Shortcut;
    Int32Field Hide_title;
    BoolField Delete_After_Read; // the client deletes its launch file when it closes
    Int32Field Enable_SSL;
    Int32Field Encrypt_level;
    Int32Field Redirect_audio; // 1: play the session's sound here
    Int32Field Redirect_drive;
    Int32Field Redirect_printer;
    Int32Field Redirect_port;
    Int32Field Redirect_usb; // smart cards
    Int32Field Redirect_clip;
    ReservedBytes<12> ReservedAfterClip;
    Int32Field Wait_printer_create;
    Int32Field Height;
    Int32Field Width;
    Int32Field Color;       // colour depth code 0 to 3
    Int32Field Screen_FULL; // window mode
    TextField<50> App_protocol;
    TextField<50> Network_Protocol;
    Int32Field Proportion; // window size in percent of the desktop
    BoolField ShareSession;
    ReservedBytes<4> ReservedAfterShare;
    TextField<255> Server_Address; // host ":" port
    TextField<50> ServerHost;      // set from Server_Address when read
    Int32Field ServerPort;         // set from Server_Address when read
    TextField<50> Server_Name;
    TextField<50> Login_domain;   // field encoding
    TextField<50> Login_User;     // field encoding
    TextField<50> Login_PassWord; // field encoding; see LoginPassWordText
    // A field-encoded login password longer than Login_PassWord holds travels here whole,
    // in bytes older readers leave alone (they see the first 50 characters above).
    TextField<255> Login_PassWordWhole;
    ReservedBytes<8> ReservedAfterLogin;
    TextField<255> App_id;
    ReservedBytes<1> ReservedBeforeName;
    TextField<255> App_name;
    Int32Field App_type_mode; // 1 changes the window handling
    TextField<255> Description;
    Int32Field Maxed;
    ReservedBytes<260> ReservedTail;
};

// The field-encoded login password of a launch, whole: Login_PassWordWhole when it holds one.
inline std::string LoginPassWordText(const TSessionBlock& s) {
    return s.Login_PassWordWhole.length != 0 ? s.Login_PassWordWhole.str() : s.Login_PassWord.str();
}
// Stores a field-encoded login password; false (nothing stored) when it is longer than the
// 255 characters the record can carry: it is never cut.
inline bool AssignLoginPassWord(TSessionBlock& s, std::string_view encoded) {
    if (encoded.size() > decltype(s.Login_PassWordWhole)::capacity)
        return false;
    s.Login_PassWord.assign(encoded);
    s.Login_PassWordWhole.assign(encoded.size() > decltype(s.Login_PassWord)::capacity ? encoded
                                                                                       : std::string_view{});
    return true;
}

// Client form (4132 bytes), held by the client program.
struct TLaunchDescriptor {
    TFarmBlock Farm;
    TextField<255> ClientLogoURL;
    TSessionBlock Session;
};

// Agent form (3876 bytes), held by the agent and carried in its shared-memory messages.
struct TAgentLaunchDescriptor {
    TFarmBlock Farm;
    TSessionBlock Session;
};

static_assert(sizeof(TFarmBlock) == 1872);
static_assert(sizeof(TSessionBlock) == 2004);
static_assert(sizeof(TLaunchDescriptor) == 4132);
static_assert(sizeof(TAgentLaunchDescriptor) == 3876);
static_assert(std::is_standard_layout_v<TLaunchDescriptor> &&
              std::is_trivially_copyable_v<TLaunchDescriptor>);
static_assert(std::is_standard_layout_v<TAgentLaunchDescriptor> &&
              std::is_trivially_copyable_v<TAgentLaunchDescriptor>);

} // namespace jem

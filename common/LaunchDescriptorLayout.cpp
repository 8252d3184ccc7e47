// Compile-time check of every field offset of both launch record forms.
#include "LaunchDescriptor.h"

#include <cstddef>

namespace jem {
namespace {

// The farm block's own offset plus the field's offset inside it gives the place in the whole
// record. One expected number serves both forms because the block opens each of them. The field's
// name becomes the message of a failed assertion.
#define JEM_CHECK_FARM_FIELD(field, offset)                                                                  \
    static_assert(offsetof(TLaunchDescriptor, Farm) + offsetof(TFarmBlock, field) == (offset), #field);      \
    static_assert(offsetof(TAgentLaunchDescriptor, Farm) + offsetof(TFarmBlock, field) == (offset), #field)

// Takes two expected numbers because ClientLogoURL, a length byte and 255 characters, precedes the
// session block in the client form alone. In each row the client offset is therefore the agent
// offset plus 256.
#define JEM_CHECK_SESSION_FIELD(field, clientOffset, agentOffset)                                            \
    static_assert(offsetof(TLaunchDescriptor, Session) + offsetof(TSessionBlock, field) == (clientOffset),   \
                  #field);                                                                                   \
    static_assert(                                                                                           \
        offsetof(TAgentLaunchDescriptor, Session) + offsetof(TSessionBlock, field) == (agentOffset), #field)

JEM_CHECK_FARM_FIELD(FarmName, 0);
// 51 is FarmName's length byte plus its 50 characters; the four bytes here then put ProxyServer at
// 55. A check of the total size would miss two fields of equal size changing places, which these
// rows catch.
JEM_CHECK_FARM_FIELD(ProxyType, 51);
JEM_CHECK_FARM_FIELD(ProxyServer, 55);
JEM_CHECK_FARM_FIELD(ProxyPort, 311);
JEM_CHECK_FARM_FIELD(ProxyUser, 315);
JEM_CHECK_FARM_FIELD(ProxyPwd, 366);
JEM_CHECK_FARM_FIELD(Farmprotocol, 417);
JEM_CHECK_FARM_FIELD(FarmHost, 438);
JEM_CHECK_FARM_FIELD(FarmPort, 694);
JEM_CHECK_FARM_FIELD(UserName, 698);
JEM_CHECK_FARM_FIELD(PassWord, 954);
JEM_CHECK_FARM_FIELD(Auth_Type, 1210);
JEM_CHECK_FARM_FIELD(Auth_Flag, 1214);
JEM_CHECK_FARM_FIELD(DefaultAppID, 1265);
JEM_CHECK_FARM_FIELD(SessionType, 1521);
JEM_CHECK_FARM_FIELD(ClientDrvType, 1525);
JEM_CHECK_FARM_FIELD(SessionTTL, 1576);
JEM_CHECK_FARM_FIELD(CRC, 1607);
JEM_CHECK_FARM_FIELD(AutoLogin, 1863);
JEM_CHECK_FARM_FIELD(ConnectType, 1864);
// Four bytes from 1868 end the block at 1872.
JEM_CHECK_FARM_FIELD(Reserved, 1868);

static_assert(offsetof(TLaunchDescriptor, ClientLogoURL) == 1872);

JEM_CHECK_SESSION_FIELD(ReservedHead, 2128, 1872);
JEM_CHECK_SESSION_FIELD(Shortcut, 2132, 1876);
JEM_CHECK_SESSION_FIELD(Hide_title, 2136, 1880);
JEM_CHECK_SESSION_FIELD(Delete_After_Read, 2140, 1884);
// Delete_After_Read takes one byte, so this integer starts at the odd offset 2141; that works
// because Int32Field is a byte array with alignment 1.
JEM_CHECK_SESSION_FIELD(Enable_SSL, 2141, 1885);
JEM_CHECK_SESSION_FIELD(Encrypt_level, 2145, 1889);
JEM_CHECK_SESSION_FIELD(Redirect_audio, 2149, 1893);
JEM_CHECK_SESSION_FIELD(Redirect_drive, 2153, 1897);
JEM_CHECK_SESSION_FIELD(Redirect_printer, 2157, 1901);
JEM_CHECK_SESSION_FIELD(Redirect_port, 2161, 1905);
JEM_CHECK_SESSION_FIELD(Redirect_usb, 2165, 1909);
JEM_CHECK_SESSION_FIELD(Redirect_clip, 2169, 1913);
JEM_CHECK_SESSION_FIELD(ReservedAfterClip, 2173, 1917);
JEM_CHECK_SESSION_FIELD(Wait_printer_create, 2185, 1929);
JEM_CHECK_SESSION_FIELD(Height, 2189, 1933);
JEM_CHECK_SESSION_FIELD(Width, 2193, 1937);
JEM_CHECK_SESSION_FIELD(Color, 2197, 1941);
JEM_CHECK_SESSION_FIELD(Screen_FULL, 2201, 1945);
JEM_CHECK_SESSION_FIELD(App_protocol, 2205, 1949);
JEM_CHECK_SESSION_FIELD(Network_Protocol, 2256, 2000);
JEM_CHECK_SESSION_FIELD(Proportion, 2307, 2051);
JEM_CHECK_SESSION_FIELD(ShareSession, 2311, 2055);
JEM_CHECK_SESSION_FIELD(ReservedAfterShare, 2312, 2056);
JEM_CHECK_SESSION_FIELD(Server_Address, 2316, 2060);
JEM_CHECK_SESSION_FIELD(ServerHost, 2572, 2316);
JEM_CHECK_SESSION_FIELD(ServerPort, 2623, 2367);
JEM_CHECK_SESSION_FIELD(Server_Name, 2627, 2371);
JEM_CHECK_SESSION_FIELD(Login_domain, 2678, 2422);
JEM_CHECK_SESSION_FIELD(Login_User, 2729, 2473);
JEM_CHECK_SESSION_FIELD(Login_PassWord, 2780, 2524);
// The length byte and 255 characters fill 2831 to 3086. App_id keeps its place at 3095 only while
// this field and the reserved bytes after it total 264.
JEM_CHECK_SESSION_FIELD(Login_PassWordWhole, 2831, 2575);
JEM_CHECK_SESSION_FIELD(ReservedAfterLogin, 3087, 2831);
JEM_CHECK_SESSION_FIELD(App_id, 3095, 2839);
JEM_CHECK_SESSION_FIELD(ReservedBeforeName, 3351, 3095);
JEM_CHECK_SESSION_FIELD(App_name, 3352, 3096);
JEM_CHECK_SESSION_FIELD(App_type_mode, 3608, 3352);
JEM_CHECK_SESSION_FIELD(Description, 3612, 3356);
JEM_CHECK_SESSION_FIELD(Maxed, 3868, 3612);
// The 260 reserved bytes end the two forms at 4132 and 3876.
JEM_CHECK_SESSION_FIELD(ReservedTail, 3872, 3616);

#undef JEM_CHECK_FARM_FIELD
#undef JEM_CHECK_SESSION_FIELD

} // namespace
} // namespace jem

#include "ChannelSettings.h"

#include <initializer_list>
#include <mutex>
#include <utility>

namespace jem::rdp {

namespace {

bool setBools(rdpSettings* s, std::initializer_list<std::pair<FreeRDP_Settings_Keys_Bool, bool>> values) {
    for (const auto& [id, value] : values)
        if (!freerdp_settings_set_bool(s, id, value ? TRUE : FALSE))
            return false;
    return true;
}

} // namespace

bool ApplyChannelSettings(rdpSettings* s, const RdpSettings& c) {
    // Without a sound output here the session asks the server not to play.
    const bool playHere = c.audioRedirectionMode == 0 && !c.soundSubsystem.isEmpty();
    const bool devices = c.redirectDrives || c.redirectPrinters || c.redirectPorts || c.redirectSmartCards;
    return setBools(s, {
               // Device redirection (rdpdr), served by FreeRDP's device back-ends.
               {FreeRDP_DeviceRedirection, devices},
               // FreeRDP shares every removable drive when this is on and no drive is given;
               // the drives are added one by one instead.
               {FreeRDP_RedirectDrives, false},
               {FreeRDP_RedirectHomeDrive, false},
               {FreeRDP_RedirectPrinters, c.redirectPrinters},
               {FreeRDP_RedirectSerialPorts, c.redirectPorts},
               {FreeRDP_RedirectParallelPorts, c.redirectPorts},
               {FreeRDP_RedirectSmartCards, c.redirectSmartCards},
               // Sound (rdpsnd), played by FreeRDP; no microphone.
               {FreeRDP_AudioPlayback, playHere},
               {FreeRDP_RemoteConsoleAudio, c.audioRedirectionMode == 1},
               {FreeRDP_AudioCapture, false},
               // The clipboard channel (cliprdr), served by the session's clipboard bridge.
               {FreeRDP_RedirectClipboard, c.redirectClipboard},
               // FreeRDP loads device redirection and a silent sound channel for these.
               {FreeRDP_NetworkAutoDetect, false},
               {FreeRDP_SupportHeartbeatPdu, false},
               {FreeRDP_SupportMultitransport, false},
               // Channels the client has no handler for.
               {FreeRDP_RemoteApplicationMode, false},
               {FreeRDP_LyncRdpMode, false},
               {FreeRDP_RemoteAssistanceMode, false},
               {FreeRDP_EncomspVirtualChannel, false},
               {FreeRDP_RemdeskVirtualChannel, false},
               {FreeRDP_MultiTouchInput, false},
               {FreeRDP_SupportGraphicsPipeline, false},
               {FreeRDP_SupportEchoChannel, false},
               {FreeRDP_SupportSSHAgentChannel, false},
               {FreeRDP_SupportDisplayControl, false},
               {FreeRDP_SupportGeometryTracking, false},
               {FreeRDP_SupportVideoOptimized, false},
               {FreeRDP_RemoteCredentialGuard, false},
               // Turned on by FreeRDP when a dynamic channel (sound) needs it.
               {FreeRDP_SupportDynamicChannels, false},
           }) &&
           // Text, HTML and pictures both ways; files are not carried.
           freerdp_settings_set_uint32(s, FreeRDP_ClipboardFeatureMask,
                                       c.redirectClipboard ? CLIPRDR_FLAG_LOCAL_TO_REMOTE | CLIPRDR_FLAG_REMOTE_TO_LOCAL
                                                           : 0) &&
           freerdp_settings_set_string(s, FreeRDP_DrivesToRedirect, "") &&
           freerdp_settings_set_string(s, FreeRDP_RDP2TCPArgs, nullptr);
}

void RegisterFreeRdpChannels() {
    static std::once_flag once;
    // FreeRDP's own channels are built into the client library; they are found only once
    // this provider is registered.
    std::call_once(once, [] { freerdp_register_addin_provider(freerdp_channels_load_static_addin_entry, 0); });
}

bool LoadFreeRdpChannels(rdpChannels* channels, rdpSettings* s, const RdpSettings& c,
                         const std::vector<DriveShare>& drives) {
    if (c.redirectDrives) {
        for (const DriveShare& share : drives) {
            const QByteArray name = share.name.toUtf8(), path = share.path.toUtf8();
            const char* params[] = {"drive", name.constData(), path.constData()};
            if (!freerdp_client_add_device_channel(s, 3, params))
                return false;
        }
    }
    if (freerdp_settings_get_bool(s, FreeRDP_AudioPlayback)) {
        // Named before FreeRDP adds its own entries, which would pick a back-end themselves;
        // the static channel serves older servers, the dynamic one newer ones.
        const QByteArray subsystem = "sys:" + c.soundSubsystem.toUtf8();
        const char* params[] = {"rdpsnd", subsystem.constData()};
        if (!freerdp_client_add_static_channel(s, 2, params) || !freerdp_client_add_dynamic_channel(s, 2, params))
            return false;
    }
    return freerdp_client_load_addins(channels, s);
}

} // namespace jem::rdp

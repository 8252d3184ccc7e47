// The channels FreeRDP loads for the control's settings: only those the client serves,
// whatever FreeRDP's own defaults say.

#include "ChannelSettings.h"
#include "RdpSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <set>
#include <string>

using namespace jem;
using namespace jem::rdp;

namespace {

using Names = std::set<std::string>;

struct Loaded {
    Names statics;  // static channels registered with FreeRDP
    Names dynamics; // dynamic channels drdynvc would open
    Names devices;  // devices offered on device redirection
};

// Every FreeRDP setting that loads a channel, switched on, so a setting the control leaves
// alone shows up as an extra channel.
void switchEverythingOn(rdpSettings* s) {
    for (const size_t id :
         {FreeRDP_DeviceRedirection, FreeRDP_RedirectDrives, FreeRDP_RedirectHomeDrive, FreeRDP_RedirectPrinters,
          FreeRDP_RedirectSerialPorts, FreeRDP_RedirectParallelPorts, FreeRDP_RedirectSmartCards,
          FreeRDP_AudioPlayback, FreeRDP_AudioCapture, FreeRDP_RedirectClipboard, FreeRDP_NetworkAutoDetect,
          FreeRDP_SupportHeartbeatPdu, FreeRDP_SupportMultitransport, FreeRDP_RemoteApplicationMode,
          FreeRDP_LyncRdpMode, FreeRDP_RemoteAssistanceMode, FreeRDP_EncomspVirtualChannel,
          FreeRDP_RemdeskVirtualChannel, FreeRDP_MultiTouchInput, FreeRDP_SupportGraphicsPipeline,
          FreeRDP_SupportEchoChannel, FreeRDP_SupportSSHAgentChannel, FreeRDP_SupportDisplayControl,
          FreeRDP_SupportGeometryTracking, FreeRDP_SupportVideoOptimized, FreeRDP_SupportDynamicChannels})
        ASSERT_TRUE(freerdp_settings_set_bool(s, id, TRUE)) << id;
    ASSERT_TRUE(freerdp_settings_set_string(s, FreeRDP_DrivesToRedirect, "*"));
    ASSERT_TRUE(freerdp_settings_set_string(s, FreeRDP_RDP2TCPArgs, "/bin/true"));
}

Loaded load(const RdpSettings& values, const std::vector<DriveShare>& drives, bool poisoned) {
    RegisterFreeRdpChannels();
    Loaded loaded;
    freerdp* instance = freerdp_new();
    EXPECT_NE(instance, nullptr);
    if (!instance)
        return loaded;
    EXPECT_TRUE(freerdp_context_new(instance));
    rdpSettings* s = instance->settings;
    if (poisoned)
        switchEverythingOn(s);
    EXPECT_TRUE(RdpSession::ApplySettings(s, values));
    EXPECT_TRUE(LoadFreeRdpChannels(instance->context->channels, s, values, drives));
    for (UINT32 i = 0; i < s->ChannelCount; ++i)
        loaded.statics.insert(s->ChannelDefArray[i].name);
    for (UINT32 i = 0; i < s->DynamicChannelCount; ++i)
        loaded.dynamics.insert(s->DynamicChannelArray[i]->argv[0]);
    for (UINT32 i = 0; i < s->DeviceCount; ++i)
        loaded.devices.insert(s->DeviceArray[i]->Name ? s->DeviceArray[i]->Name : "");
    freerdp_context_free(instance);
    freerdp_free(instance);
    return loaded;
}

struct Case {
    const char* what;
    void (*configure)(RdpSettings&);
    bool shareDrive;
    Names statics, dynamics, devices;
};

} // namespace

TEST(ChannelSettings, OnlyChannelsWithAHandlerAreLoaded) {
    const Case cases[] = {
        {"sound played here", [](RdpSettings& v) { v.audioRedirectionMode = 0; }, false,
         {"rdpdr", "rdpsnd", "drdynvc"}, {"rdpsnd"}, {}},
        {"sound on the server", [](RdpSettings& v) { v.audioRedirectionMode = 1; }, false, {}, {}, {}},
        {"no sound", [](RdpSettings& v) { v.audioRedirectionMode = 2; }, false, {}, {}, {}},
        {"drive", [](RdpSettings& v) {
             v.audioRedirectionMode = 2;
             v.redirectDrives = true;
         }, true, {"rdpdr", "rdpsnd"}, {}, {"D"}},
        {"drive redirection without drives", [](RdpSettings& v) {
             v.audioRedirectionMode = 2;
             v.redirectDrives = true;
         }, false, {"rdpdr", "rdpsnd"}, {}, {}},
        {"printers, ports, smart cards", [](RdpSettings& v) {
             v.audioRedirectionMode = 1;
             v.redirectPrinters = v.redirectPorts = v.redirectSmartCards = true;
         }, false, {"rdpdr", "rdpsnd"}, {}, {""}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        for (const bool poisoned : {false, true}) {
            RdpSettings values;
            values.server = "ts.example";
            c.configure(values);
            std::vector<DriveShare> drives;
            if (c.shareDrive)
                drives.push_back({"D", folder.path()});
            const Loaded loaded = load(values, drives, poisoned);
            const std::string label = std::string(c.what) + (poisoned ? " (all on before)" : "");
            EXPECT_EQ(loaded.statics, c.statics) << label;
            EXPECT_EQ(loaded.dynamics, c.dynamics) << label;
            EXPECT_EQ(loaded.devices, c.devices) << label;
        }
    }
}

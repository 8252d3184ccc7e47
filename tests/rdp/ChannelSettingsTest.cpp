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

// What one load() call left in FreeRDP's settings, copied into strings so it can still be compared
// after the context is freed. As these are sets, order doesn't matter and repeated entries
// collapse into one.
struct Loaded {
    Names statics;  // static channels registered with FreeRDP
    Names dynamics; // dynamic channels drdynvc would open
    Names devices;  // devices offered on device redirection
    Names sound;    // the sound channels' arguments
};

// Flattens an argument list into one comparable string: kind "static" with the arguments "rdpsnd"
// and "sys:pulse" becomes "static rdpsnd sys:pulse".
std::string joined(const ADDIN_ARGV* args, const char* kind) {
    std::string text = kind;
    for (int i = 0; i < args->argc; ++i)
        text += std::string(" ") + args->argv[i];
    return text;
}

// Every FreeRDP setting that loads a channel, switched on, so a setting the control leaves
// alone shows up as an extra channel.
void switchEverythingOn(rdpSettings* s) {
    // ASSERT_TRUE returns from this helper alone, so after a failure load() still runs on, with
    // the remaining settings unchanged.
    for (const FreeRDP_Settings_Keys_Bool id :
         {FreeRDP_DeviceRedirection, FreeRDP_RedirectDrives, FreeRDP_RedirectHomeDrive, FreeRDP_RedirectPrinters,
          FreeRDP_RedirectSerialPorts, FreeRDP_RedirectParallelPorts, FreeRDP_RedirectSmartCards,
          FreeRDP_AudioPlayback, FreeRDP_AudioCapture, FreeRDP_RedirectClipboard, FreeRDP_NetworkAutoDetect,
          FreeRDP_SupportHeartbeatPdu, FreeRDP_SupportMultitransport, FreeRDP_RemoteApplicationMode,
          FreeRDP_LyncRdpMode, FreeRDP_RemoteAssistanceMode, FreeRDP_EncomspVirtualChannel,
          FreeRDP_RemdeskVirtualChannel, FreeRDP_MultiTouchInput, FreeRDP_SupportGraphicsPipeline,
          FreeRDP_SupportEchoChannel, FreeRDP_SupportSSHAgentChannel, FreeRDP_SupportDisplayControl,
          FreeRDP_SupportGeometryTracking, FreeRDP_SupportVideoOptimized, FreeRDP_SupportDynamicChannels,
          FreeRDP_RemoteCredentialGuard})
        ASSERT_TRUE(freerdp_settings_set_bool(s, id, TRUE)) << id;
    // These two are string settings, so the loop over boolean keys cannot cover them.
    ASSERT_TRUE(freerdp_settings_set_string(s, FreeRDP_DrivesToRedirect, "*"));
    ASSERT_TRUE(freerdp_settings_set_string(s, FreeRDP_RDP2TCPArgs, "/bin/true"));
}

// Applies the control's values to a fresh FreeRDP context, loads the channels, then reads back the
// arrays that the loading filled in. No connection is made. It returns a value, which rules out
// the ASSERT macros; hence the EXPECT checks and the explicit return when there is no instance.
Loaded load(const RdpSettings& values, const std::vector<DriveShare>& drives, bool poisoned) {
    RegisterFreeRdpChannels();
    Loaded loaded;
    freerdp* instance = freerdp_new();
    EXPECT_NE(instance, nullptr);
    if (!instance)
        return loaded;
    EXPECT_TRUE(freerdp_context_new(instance));
    rdpSettings* s = instance->context->settings;
    // This has to come before ApplySettings: the test is whether the control's values override
    // settings that are already on. Switched on afterwards, they would show up as extra channels
    // in every case.
    if (poisoned)
        switchEverythingOn(s);
    EXPECT_TRUE(RdpSession::ApplySettings(s, values));
    EXPECT_TRUE(LoadFreeRdpChannels(instance->context->channels, s, values, drives));
    // The array getter returns an untyped pointer, so each loop below must cast to the element
    // type of the array it names.
    auto entry = [s](FreeRDP_Settings_Keys_Pointer array, UINT32 i) {
        return freerdp_settings_get_pointer_array(s, array, i);
    };
    // Channel definitions carry just the name here; the arguments of static channels are in
    // FreeRDP_StaticChannelArray, read further down for the sound channel.
    for (UINT32 i = 0; i < freerdp_settings_get_uint32(s, FreeRDP_ChannelCount); ++i)
        loaded.statics.insert(static_cast<const CHANNEL_DEF*>(entry(FreeRDP_ChannelDefArray, i))->name);
    for (UINT32 i = 0; i < freerdp_settings_get_uint32(s, FreeRDP_DynamicChannelCount); ++i) {
        const auto* channel = static_cast<const ADDIN_ARGV*>(entry(FreeRDP_DynamicChannelArray, i));
        loaded.dynamics.insert(channel->argv[0]);
        if (std::string(channel->argv[0]) == "rdpsnd")
            loaded.sound.insert(joined(channel, "dynamic"));
    }
    for (UINT32 i = 0; i < freerdp_settings_get_uint32(s, FreeRDP_StaticChannelCount); ++i) {
        const auto* channel = static_cast<const ADDIN_ARGV*>(entry(FreeRDP_StaticChannelArray, i));
        if (std::string(channel->argv[0]) == "rdpsnd")
            loaded.sound.insert(joined(channel, "static"));
    }
    for (UINT32 i = 0; i < freerdp_settings_get_uint32(s, FreeRDP_DeviceCount); ++i) {
        const auto* device = static_cast<const RDPDR_DEVICE*>(entry(FreeRDP_DeviceArray, i));
        // A device without a name is recorded as "", since a std::string must not be built from a
        // null pointer. Several unnamed devices therefore count as a single entry.
        loaded.devices.insert(device->Name ? device->Name : "");
    }
    // The settings go with the context, so everything needed was copied before this. The context
    // is freed through its instance and so has to go first.
    freerdp_context_free(instance);
    freerdp_free(instance);
    return loaded;
}

// One row of the table, filled by position. `configure` is a plain function pointer, so its
// lambdas cannot capture. Rows that leave out `sound` expect no sound channel at all.
struct Case {
    const char* what;
    void (*configure)(RdpSettings&);
    bool shareDrive;
    Names statics, dynamics, devices;
    Names sound = {};
};

} // namespace

TEST(ChannelSettings, OnlyChannelsWithAHandlerAreLoaded) {
    // FreeRDP 3 loads its advanced-input channel in every session, and with it the dynamic
    // channels; device redirection without sound played here brings the silent sound channel,
    // static and dynamic.
    const Names fakeSound = {"static rdpsnd sys:fake", "dynamic rdpsnd sys:fake"};
    const Case cases[] = {
        {"sound played here", [](RdpSettings& v) {
             v.audioRedirectionMode = 0;
             // The subsystem chosen here must reappear as the "sys:" argument of both sound
             // channels; the next row leaves it unset and expects no sound channel.
             v.soundSubsystem = "pulse";
         }, false, {"rdpdr", "rdpsnd", "drdynvc"}, {"ainput", "rdpsnd"}, {}, {"static rdpsnd sys:pulse", "dynamic rdpsnd sys:pulse"}},
        {"sound to be played here, nothing to play on", [](RdpSettings& v) { v.audioRedirectionMode = 0; }, false,
         {"drdynvc"}, {"ainput"}, {}},
        {"sound on the server", [](RdpSettings& v) { v.audioRedirectionMode = 1; }, false, {"drdynvc"}, {"ainput"}, {}},
        {"no sound", [](RdpSettings& v) { v.audioRedirectionMode = 2; }, false, {"drdynvc"}, {"ainput"}, {}},
        {"clipboard", [](RdpSettings& v) {
             // With sound off, cliprdr is the one difference from the "no sound" row.
             v.audioRedirectionMode = 2;
             v.redirectClipboard = true;
         }, false, {"cliprdr", "drdynvc"}, {"ainput"}, {}},
        {"drive", [](RdpSettings& v) {
             v.audioRedirectionMode = 2;
             v.redirectDrives = true;
         }, true, {"rdpdr", "rdpsnd", "drdynvc"}, {"ainput", "rdpsnd"}, {"D"}, fakeSound},
        {"drive redirection without drives", [](RdpSettings& v) {
             // The flag is on but the list of shares stays empty: rdpdr is still expected, with no
             // device on it.
             v.audioRedirectionMode = 2;
             v.redirectDrives = true;
         }, false, {"rdpdr", "rdpsnd", "drdynvc"}, {"ainput", "rdpsnd"}, {}, fakeSound},
        {"printers, ports, smart cards", [](RdpSettings& v) {
             v.audioRedirectionMode = 1;
             // The expected {""} shows that at least one unnamed device was offered, not how many.
             v.redirectPrinters = v.redirectPorts = v.redirectSmartCards = true;
         }, false, {"rdpdr", "rdpsnd", "drdynvc"}, {"ainput", "rdpsnd"}, {""}, fakeSound},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        // Both passes share the same expected sets, so the result may not depend on what was
        // switched on beforehand.
        for (const bool poisoned : {false, true}) {
            RdpSettings values;
            values.server = "ts.example";
            // Set before configure() runs, so that cliprdr is expected just where a row turns the
            // clipboard on.
            values.redirectClipboard = false;
            c.configure(values);
            std::vector<DriveShare> drives;
            if (c.shareDrive)
                drives.push_back({"D", folder.path()});
            const Loaded loaded = load(values, drives, poisoned);
            const std::string label = std::string(c.what) + (poisoned ? " (all on before)" : "");
            // EXPECT rather than ASSERT, so one mismatch still lets the other sets and the
            // remaining rows report; the label tells which row and pass failed.
            EXPECT_EQ(loaded.statics, c.statics) << label;
            EXPECT_EQ(loaded.dynamics, c.dynamics) << label;
            EXPECT_EQ(loaded.devices, c.devices) << label;
            EXPECT_EQ(loaded.sound, c.sound) << label;
        }
    }
}

/*
 * Runs StartConnection on a launch description and checks what reaches the session control, in
 * which order, and what happens when the start is refused. The fixture fills the description with
 * encoded fields, and start() hands it over with fakes for the control, the progress window and
 * the message boxes. The control's list of calls is the main evidence: a good launch ends in
 * "Connect", a refused one in "close" with one message box. One test goes further and applies the
 * resulting redirections to real FreeRDP settings.
 */
#include "StartConnection.h"
#include "ChannelSettings.h"
#include "ClientFakes.h"
#include "Encoding.h"
#include "RecordingMessageBoxes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace jem::test {
namespace {

// Holds a launch that connects as it stands; a test changes the one thing it is about and calls
// start().
class Connection : public ::testing::Test {
protected:
    // Farm fields are hex text, while the login fields are scrambled and need the same scrambler
    // settings that start() passes on.
    Connection() {
        const ScramblerSettings scrambler = DefaultScramblerSettings();
        TFarmBlock& f = launch.Farm;
        f.UserName = HexEncodeText("alice");
        f.PassWord = HexEncodeText("5f4dcc3b");
        f.SessionType = 1;
        f.ClientDrvType = "C1D2";
        f.SessionTTL = HexEncodeText("1767225600-ab12");
        // The checksum is taken over the plain token, not over its hex form in SessionTTL; the two
        // must agree or the launch is refused.
        f.CRC = MD5Text("1767225600-ab12");
        TSessionBlock& s = launch.Session;
        s.ServerHost = "ts1.example";
        s.ServerPort = 5872;
        // The spaces around the login values are deliberate: they show which fields get trimmed.
        s.Login_User = EncodeField(" bob", scrambler);
        s.Login_PassWord = EncodeField(" secret ", scrambler);
        s.Login_domain = EncodeField("CORP ", scrambler);
        s.App_id = "APP_NOTEPAD";
        s.Color = 3;
        s.Redirect_drive = 1;
        s.Redirect_printer = 0;
        s.Redirect_port = 1;
        s.Redirect_usb = 0;
        s.Redirect_audio = 1;
    }

    // The parts are built anew at every call, so a changed launch, language or allowed takes
    // effect at the next start. The window mode and close callbacks write into the control's own
    // list, which gives them a place in the order of its members.
    ConnectionResult start() {
        ConnectionParts parts{control,
                              progress,
                              boxes,
                              *language,
                              DefaultScramblerSettings(),
                              [] {
                                  return HardwareIdentity{"0011223344AA", "DISK01", "-1234"};
                              },
                              [this](const TLaunchDescriptor&) { control.calls << "ApplyWindowMode"; },
                              [this] { control.calls << "close"; },
                              nullptr,
                              allowed};
        return StartConnection(launch, parts);
    }
    // Looks the text up in the current language, so expectations do not depend on the wording of
    // the shipped one.
    QString text(const char* key) const { return QString::fromStdString(language->GetText(key)); }

    TLaunchDescriptor launch{};
    DeviceRedirections allowed{true, true, true}; // the launch's own values reach the control
    FakeControl control;
    FakeSession progress;
    RecordingMessageBoxes boxes;
    // Held by pointer so that a test can put another language in its place before start().
    std::unique_ptr<TLanguageStyle> language = shippedLanguage();
};

// The list is compared whole, so a member added, dropped or moved fails here. Settings must come
// before "Connect", which stands last.
TEST_F(Connection, SetsEveryMemberInOrderAndConnects) {
    ASSERT_EQ(start(), ConnectionResult::Connecting);
    EXPECT_EQ(control.members(), (QStringList{"CreateVirtualChannels",
                                              "SetVirtualChannelOptions",
                                              "EnableAutoReconnect",
                                              "Server",
                                              "RDPPort",
                                              "UserName",
                                              "ClearTextPassword",
                                              "Domain",
                                              "StartProgram",
                                              "MaximizeShell",
                                              "ColorDepth",
                                              "ApplyWindowMode",
                                              "PerformanceFlags",
                                              "RedirectDrives",
                                              "RedirectPrinters",
                                              "RedirectPorts",
                                              "RedirectSmartCards",
                                              "AudioRedirectionMode",
                                              "ContainerHandledFullScreen",
                                              "FullScreen",
                                              "PluginDlls",
                                              "Connect"}));
    EXPECT_EQ(control.value("CreateVirtualChannels"), "CSML");
    EXPECT_EQ(control.value("SetVirtualChannelOptions"), "CSML 0x48A00000");
    EXPECT_EQ(control.value("EnableAutoReconnect"), "true");
    EXPECT_EQ(control.value("Server"), "ts1.example");
    EXPECT_EQ(control.value("RDPPort"), "5872");
    EXPECT_EQ(control.value("UserName"), " bob"); // not trimmed
    EXPECT_EQ(control.value("ClearTextPassword"), "secret");
    EXPECT_EQ(control.value("Domain"), "CORP");
    // The farm's values arrive decoded from hex: /U is the farm's user, not the session's login
    // name. /M, /H and /C carry the three hardware values in their order, and /Y the login
    // password after trimming.
    EXPECT_EQ(control.value("StartProgram"),
              "JemShell.exe /N:\"APP_NOTEPAD\" /U:alice /P:5f4dcc3b /T:1767225600-ab12 /S:1 /D:C1D2 "
              "/M:0011223344AA /H:DISK01 /C:-1234 /E:SID00000000 /X:1 /Y:secret");
    EXPECT_EQ(control.value("MaximizeShell"), "0");
    // Color is an index into 8, 15, 16 and 24 bits, so 3 gives 24.
    EXPECT_EQ(control.value("ColorDepth"), "24");
    EXPECT_EQ(control.value("PerformanceFlags"), "0xFFFFFFFF");
    EXPECT_EQ(control.value("RedirectDrives"), "true");
    EXPECT_EQ(control.value("RedirectPrinters"), "false");
    EXPECT_EQ(control.value("RedirectPorts"), "true");
    EXPECT_EQ(control.value("RedirectSmartCards"), "false");
    // The launch's 1 becomes the control's 0; EdgeValues covers 0, which becomes 2, and 2, which
    // leaves the property unset.
    EXPECT_EQ(control.value("AudioRedirectionMode"), "0");
    EXPECT_EQ(control.value("ContainerHandledFullScreen"), "1");
    EXPECT_EQ(control.value("FullScreen"), "true");
    EXPECT_EQ(control.value("PluginDlls"), "QelCommClient.dll");
    EXPECT_EQ(progress.log, (QStringList{"show", "status JEMReading", "progress 10"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// Covers values outside the usual range and fields that are blank after trimming.
TEST_F(Connection, EdgeValues) {
    // An index outside 0 to 3 falls back to 15 bits, both above the range (5) and below it (-1,
    // further down).
    launch.Session.Color = 5;
    launch.Session.Redirect_audio = 2;
    launch.Session.Login_PassWord = EncodeField("   ", DefaultScramblerSettings());
    launch.Session.Login_domain = EncodeField("  ", DefaultScramblerSettings());
    launch.Session.App_id = "say \"hi\"";
    ASSERT_EQ(start(), ConnectionResult::Connecting);
    EXPECT_EQ(control.value("ColorDepth"), "15");
    EXPECT_EQ(control.value("AudioRedirectionMode"), "<unset>");
    // The two blank fields differ: an empty password is not set at all, while an empty domain is
    // set to an empty string.
    EXPECT_EQ(control.value("ClearTextPassword"), "<unset>");
    EXPECT_EQ(control.value("Domain"), "");
    // Quotes inside the application's name are doubled, as the name itself stands between quotes
    // on the command line.
    EXPECT_TRUE(control.value("StartProgram").startsWith("JemShell.exe /N:\"say \"\"hi\"\"\" /U:alice"));
    EXPECT_TRUE(control.value("StartProgram").endsWith("/X:1 /Y:"));

    // Without this the second start would add to the first one's calls, and value() could meet two
    // entries for one member.
    control.calls.clear();
    launch.Session.Redirect_audio = 0;
    launch.Session.Color = -1;
    start();
    EXPECT_EQ(control.value("AudioRedirectionMode"), "2");
    EXPECT_EQ(control.value("ColorDepth"), "15");
    const int bits[] = {8, 15, 16, 24};
    for (int color = 0; color < 4; ++color)
        EXPECT_EQ(ColorDepthOf(color), bits[color]);
}

// Printers, serial and parallel ports and smart cards: the launch file asks, the user's
// "[Redirection]" setting decides. What the launch and the setting make of FreeRDP's settings.
TEST_F(Connection, DevicesReachTheSessionOnlyWhenTheLaunchAsksAndTheUserAllows) {
    // Without a setting, printers are allowed but ports and smart cards are not. The launch has to
    // hold exactly 1 to ask: the row with 2 redirects nothing although the user allows everything.
    // Keys under another section count for nothing, so the last row behaves like the first.
    const struct {
        int printer, port, usb;      // the launch's Redirect_printer, Redirect_port, Redirect_usb
        const char* settings;        // DefaultFarm.ini; nullptr: none
        bool printers, ports, cards; // what FreeRDP redirects
    } cases[] = {
        {1, 1, 1, nullptr, true, false, false},
        {1, 1, 1, "[Redirection]\nDrives=home\n", true, false, false},
        {1, 1, 1, "[Redirection]\nPrinters=0\n", false, false, false},
        {1, 1, 1, "[Redirection]\nPorts=1\nSmartCards=1\n", true, true, true},
        {0, 0, 0, "[Redirection]\nPrinters=1\nPorts=1\nSmartCards=1\n", false, false, false},
        {0, 1, 0, "[Redirection]\nPorts=1\n", false, true, false},
        {2, 2, 2, "[Redirection]\nPrinters=1\nPorts=1\nSmartCards=1\n", false, false, false},
        {1, 1, 1, "[Other]\nPrinters=0\nPorts=1\nSmartCards=1\n", true, false, false},
    };
    // Drives stay out of it, since the last check of a row expects FreeRDP_DeviceRedirection to
    // follow from printers, ports and cards alone.
    launch.Session.Redirect_drive = 0;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.printer) + std::to_string(c.port) + std::to_string(c.usb) +
                                  " " + (c.settings ? c.settings : "no settings file");
        // A new folder per row keeps one row's settings file from the next; with nullptr no file
        // is written and the defaults apply.
        TempDir home;
        if (c.settings)
            home.write("DefaultFarm.ini", c.settings);
        // Replaces the fixture's allow-all value, which would hide the user's setting.
        allowed = AllowedDeviceRedirections(home / "DefaultFarm.ini");
        launch.Session.Redirect_printer = c.printer;
        launch.Session.Redirect_port = c.port;
        launch.Session.Redirect_usb = c.usb;
        control.calls.clear();
        ASSERT_EQ(start(), ConnectionResult::Connecting) << label;

        // The control hands its values to FreeRDP as they are.
        RdpSettings values;
        // Any text other than "true" counts as off, an unset property included.
        values.redirectPrinters = control.value("RedirectPrinters") == "true";
        values.redirectPorts = control.value("RedirectPorts") == "true";
        values.redirectSmartCards = control.value("RedirectSmartCards") == "true";
        // The settings object belongs to the caller, hence the freerdp_settings_free at the end of
        // the row.
        rdpSettings* s = freerdp_settings_new(0);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(rdp::ApplyChannelSettings(s, values)) << label;
        EXPECT_EQ(freerdp_settings_get_bool(s, FreeRDP_RedirectPrinters), c.printers) << label;
        // One ports flag switches both serial and parallel ports, so both are checked against the
        // same column.
        EXPECT_EQ(freerdp_settings_get_bool(s, FreeRDP_RedirectSerialPorts), c.ports) << label;
        EXPECT_EQ(freerdp_settings_get_bool(s, FreeRDP_RedirectParallelPorts), c.ports) << label;
        EXPECT_EQ(freerdp_settings_get_bool(s, FreeRDP_RedirectSmartCards), c.cards) << label;
        // The general switch has to be on as soon as one kind of device is redirected, and off
        // when none is: the row with 0, 1, 0 expects it on because of its ports.
        EXPECT_EQ(freerdp_settings_get_bool(s, FreeRDP_DeviceRedirection), c.printers || c.ports || c.cards)
            << label;
        freerdp_settings_free(s);
    }
}

TEST_F(Connection, CompressFlagZeroLeavesThePerformanceFlags) {
    TempDir dir;
    // A minimal language: LG names the section [E], whose IniPath leads to the file with the texts
    // and the CompressFlag under test.
    dir.write("Resource.ini", "[DefaultLanguage]\nLG=E\n[E]\nIniPath=E.ini\nImgPath=img/\n");
    dir.write("E.ini", "[TEXT]\nErrorCap=Error\n[ImgCompress]\nCompressFlag=0\n");
    language = TLanguageStyle::Create(dir / "Resource.ini", 1033, dir.path().string() + "/");
    start();
    EXPECT_EQ(control.value("PerformanceFlags"), "<unset>");
    // Takes what follows "/X:" to the end of the command; the shipped language gives 1 there.
    EXPECT_EQ(control.value("StartProgram").section("/X:", 1), "0 /Y:secret"); // no "SingLogon"
}

TEST_F(Connection, IntegrityMismatchNeverReachesTheStartCommandOrConnect) {
    // A valid checksum of a different token, so the comparison itself has to fail, not the format.
    launch.Farm.CRC = MD5Text("another token");
    EXPECT_EQ(start(), ConnectionResult::IntegrityRefused);
    // Fixes where the check happens: the server, the login and the domain are already set by then,
    // but the start command, which would carry the token, is not.
    EXPECT_EQ(control.members().mid(control.members().size() - 2), (QStringList{"Domain", "close"}));
    EXPECT_FALSE(control.members().contains("Connect"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text("JEM_IniFileError"));
    EXPECT_EQ(boxes.boxes[0].caption, text("ErrorCap"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Warning);
}

// A launch file cut off before its [Server] section still passes the integrity check (the
// token and its CRC come first): it is damaged, not a server that cannot be found.
TEST_F(Connection, LaunchWithoutAServerIsRefusedAsDamaged) {
    // A host of nothing but spaces counts as missing, just like an empty one.
    for (const char* host : {"", "   "}) {
        control.calls.clear();
        // Cleared for each host, as the check below expects exactly one box per start.
        boxes.boxes.clear();
        launch.Session.ServerHost = host;
        EXPECT_EQ(start(), ConnectionResult::LaunchIncomplete);
        // The start stops before the command is handed over, and the result differs from
        // IntegrityRefused although both close the client.
        EXPECT_FALSE(control.members().contains("StartProgram"));
        EXPECT_FALSE(control.members().contains("Connect"));
        EXPECT_EQ(control.members().last(), "close");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, text("ErrDamagedJEM"));
        EXPECT_EQ(boxes.boxes[0].caption, text("ErrorCap"));
    }
}

TEST_F(Connection, RefusedPropertyReportsTheConfigurationError) {
    // Makes the fake control refuse this one member, halfway through the sequence, so that the
    // members before it have been accepted.
    control.refuse = "StartProgram";
    EXPECT_EQ(start(), ConnectionResult::ConfigurationFailed);
    EXPECT_FALSE(control.members().contains("Connect"));
    // A refused property ends the start at once: the client is closed and "Connect" is not
    // reached.
    EXPECT_EQ(control.members().last(), "close");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text("JEMConfigParamErr"));
    // An error here, where a failed integrity check shows a warning.
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
}

} // namespace
} // namespace jem::test

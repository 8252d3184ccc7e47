// The add-in and the services library inside the RDP control, against the terminal-server
// peer's services driver over a real FreeRDP connection on loopback.

#include "CMain.h"
#include "Pkcs11SigningControl.h"
#include "RdpTestSupport.h"
#include "RecordingMessageBoxes.h"
#include "RecordingOpener.h"
#include "ServicePlatform.h"
#include "SoftHsmToken.h"

#include <QApplication>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace jem;
using namespace jem::test;

namespace {

// The bytes the peer seals: its pattern 'a'..'z', as UTF-16LE, which is what the key signs.
std::string sealedPatternUtf16(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>('a' + i % 26));
        bytes.push_back('\0');
    }
    return bytes;
}

// Waits for a peer event while the GUI thread goes on delivering channel data.
QJsonObject awaitEvent(Termsrv& server, const std::string& event, const std::string& match) {
    QJsonObject found;
    runUntil(
        [&] {
            found = server.waitForEvent(event, match, std::chrono::milliseconds(10));
            return !found.isEmpty();
        },
        std::chrono::seconds(60));
    return found;
}

} // namespace

TEST(ServicesEndToEnd, PeerRequestsAreAnsweredOverARealConnection) {
    testApp();
    SoftHsmToken token;
    ASSERT_EQ(token.error(), "");
    TempDir home;
    const auto document = home.write("docs/a.txt", "document on a shared drive");

    RecordingMessageBoxes boxes;
    RecordingOpener opener;
    RestoreDesktopServicePlatform();
    ServicePlatform& platform = ServicesPlatform();
    platform.messageBoxes = &boxes;
    platform.opener = &opener;
    platform.tempFolder = [&home] { return (home / "tmp").string() + "/"; };
    platform.createSigningControl = []() -> std::unique_ptr<SigningControl> {
        return Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    };
    const std::string serverTemp = ClientPathToServerPath(platform, platform.tempFolder());
    const std::string serverDocument = ClientPathToServerPath(platform, document.string());
    ASSERT_EQ(serverTemp.rfind("\\\\TSCLIENT\\", 0), 0u) << serverTemp;
    ASSERT_FALSE(serverDocument.empty());

    const std::string log = (home / "termsrv.log").string();
    Termsrv server(
        {"--log", log, "--scenario", "idle", "--services",
         "probe; temp-path; open-redirected " + serverDocument + "; seal 1500 " + SoftHsmToken::kPin},
        home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.setPluginFolders({QString::fromStdString(binDir())});
    control.setPluginDlls("QelCommClient.dll");
    control.Connect();

    // The peer's events of one kind repeat: wait for the end of its script, then look them up.
    ASSERT_FALSE(awaitEvent(server, "sdk_script_done", "").isEmpty()) << readFile(log);
    const QJsonObject probe = awaitEvent(server, "sdk_in", "CMD_PROBE_REPLY");
    ASSERT_FALSE(probe.isEmpty());
    EXPECT_TRUE(probe["framing_ok"].toBool());
    EXPECT_EQ(probe["message_length"].toInt(), 1424);
    EXPECT_EQ(probe["text"].toString(), "HellWorld");
    EXPECT_EQ(probe["reserved"].toInt(), 7);
    EXPECT_EQ(probe["offset"].toInt(), 0x12345678);

    const QJsonObject temp = awaitEvent(server, "sdk_transfer", "CMD_TEMP_PATH_RESULT");
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_EQ(temp["text"].toString().toStdString(), serverTemp);
    EXPECT_EQ(temp["length"].toInt(), static_cast<int>(serverTemp.size()));

    const QJsonObject seal = awaitEvent(server, "sdk_transfer", "CMD_TRANSFER_BEGIN");
    ASSERT_FALSE(seal.isEmpty()) << readFile(log);
    const std::string signature = DecodeBase64WithOpenSsl(seal["utf16"].toString().toStdString());
    EXPECT_TRUE(VerifyWithCertificate(token.certificateDer(), sealedPatternUtf16(1500), signature));

    // The open request came before the seal: it has been handled by now.
    EXPECT_EQ(opener.opened, std::vector<std::string>{document.string()});
    EXPECT_TRUE(boxes.boxes.empty());

    control.Disconnect();
    EXPECT_TRUE(runUntil([&] { return events.disconnected(); }));
    RestoreDesktopServicePlatform();
}

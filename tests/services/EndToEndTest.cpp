// The add-in and the services library inside the RDP control, against the terminal-server
// peer's services driver over a real FreeRDP connection on loopback.

#include "CMain.h"
#include "PrivateCupsd.h"
#include "RdpTestSupport.h"
#include "ScopedEnv.h"
#include "ServicePlatform.h"
#include "SharedDrives.h"
#include "SoftHsmToken.h"

#include <QApplication>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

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

// The client's side of one session: a home folder of the test's own that the settings share,
// a temporary folder in it, an xdg-open on PATH that records what it was asked to open,
// message boxes into a log, and the key on a SoftHSM2 token.
struct ClientSide {
    TempDir home;
    std::filesystem::path openedLog = home / "opened.txt";
    std::filesystem::path boxLog = home / "boxes.txt";
    ScopedEnv env;

    ClientSide() {
        const auto xdgOpen =
            home.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedLog.string() + "'\n");
        ::chmod(xdgOpen.c_str(), 0755);
        std::filesystem::create_directories(home / "tmp");
        home.write(".config/QELClient/DefaultFarm.ini", "[Redirection]\nDrives=home\n");
        env.set("PATH", (home / "bin").string() + ":" + std::getenv("PATH"))
            .set("HOME", home.path().string())
            .set("XDG_CONFIG_HOME", (home / ".config").string())
            .set("TMPDIR", (home / "tmp").string())
            .set("JEM_MESSAGE_LOG", boxLog.string())
            .set("JEM_PKCS11_MODULE", SoftHsmToken::kModule)
            .set("JEM_PKCS11_TOKEN", SoftHsmToken::kLabel);
    }

    // The shares the connection offers, as the test works them out.
    ServicePlatform shares() const {
        ServicePlatform paths;
        const DriveTable table =
            ChooseSharedDrives(ReadDriveTable(), "home", home.path(), SessionTransferFolder());
        paths.driveTable = [table] { return table; };
        return paths;
    }
};

} // namespace

TEST(ServicesEndToEnd, PeerRequestsAreAnsweredOverARealConnection) {
    testApp();
    SoftHsmToken token;
    ASSERT_EQ(token.error(), "");
    ClientSide client;
    const TempDir& home = client.home;
    const auto document = home.write("docs/a.txt", "document on a shared drive");
    const auto& openedLog = client.openedLog;
    const auto& boxLog = client.boxLog;
    const ServicePlatform paths = client.shares();
    const std::string serverTemp = ClientPathToServerPath(paths, SessionTransferFolder().string() + "/");
    const std::string serverDocument = ClientPathToServerPath(paths, document.string());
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
    control.setRedirectDrives(true);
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
    EXPECT_EQ(readFile(openedLog), document.string() + "\n");
    // No failure; only the notice that the server's PIN opened the key.
    const std::string boxes = readFile(boxLog);
    EXPECT_NE(boxes.find("服务器程序已使用您的USB卡（签章）"), std::string::npos) << boxes;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;

    control.Disconnect();
    EXPECT_TRUE(runUntil([&] { return events.disconnected(); }));
}

// A hostile server's requests through the real channel: it reaches no file beyond the shares,
// opens nothing that runs, prints only what it put into the transfer folder, fills no memory
// with a transfer, and spends one PIN try at most.
TEST(ServicesEndToEnd, HostileRequestsGetNoFurtherThanWhatIsShared) {
    testApp();
    SoftHsmToken token;
    ASSERT_EQ(token.error(), "");
    PrivateCupsd cupsd;
    ASSERT_EQ(cupsd.error(), "");
    ClientSide client;
    const TempDir& home = client.home;
    const auto key = home.write(".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    const auto script = home.write("run.sh", "#!/bin/sh\ntouch pwned\n");
    const auto entry =
        home.write(".config/autostart/x.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n");
    const auto letter = home.write("docs/letter.txt", "a letter");
    // What the server wrote into the transfer folder through the redirected drive.
    const std::string printed = "printed from the transfer folder\n";
    const auto transferDocument = SessionTransferFolder() / "doc.txt";
    {
        std::ofstream out(transferDocument);
        out << printed;
    }
    const ServicePlatform paths = client.shares();
    const auto server = [&](const std::filesystem::path& local) {
        return ClientPathToServerPath(paths, local.string());
    };
    ASSERT_FALSE(server(transferDocument).empty());
    EXPECT_EQ(server("/etc/passwd"), "") << "the root filesystem is shared";

    const std::string log = (home / "termsrv.log").string();
    Termsrv peer({"--log", log, "--scenario", "idle", "--services",
                  "timeout 3000; open-file file://" + key.string() + "; open-file " + script.string() +
                      "; open-file --help; open-file smb://server/share/a.doc; open-redirected " +
                      server(entry) + "; open-redirected " + server(letter) + "; print " + key.string() +
                      "|" + PrivateCupsd::kQueue + "|k; print " + server(transferDocument) + "|" +
                      PrivateCupsd::kQueue + "|doc; overflow 2048 300; seal 100 " + SoftHsmToken::kPin +
                      "; seal 100 0000; seal 100 " + SoftHsmToken::kPin},
                 home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, peer, home);
    control.setPluginFolders({QString::fromStdString(binDir())});
    control.setPluginDlls("QelCommClient.dll");
    control.setRedirectDrives(true);
    control.Connect();

    ASSERT_FALSE(awaitEvent(peer, "sdk_script_done", "").isEmpty()) << readFile(log);
    // Only the letter was opened; the rest was refused with the failure box.
    EXPECT_EQ(readFile(client.openedLog), letter.string() + "\n");
    const std::string boxes = readFile(client.boxLog);
    for (const std::string& refused : {"file://" + key.string(), script.string(), std::string("--help"),
                                       std::string("smb://server/share/a.doc")})
        EXPECT_NE(boxes.find("无法打开：" + refused), std::string::npos) << refused << "\n" << boxes;
    EXPECT_NE(boxes.find(entry.string()), std::string::npos) << boxes;

    // The transfer stopped at the 2048 bytes announced: two chunks were answered.
    const QJsonObject overflow = awaitEvent(peer, "sdk_overflow", "");
    ASSERT_FALSE(overflow.isEmpty());
    EXPECT_EQ(overflow["answered"].toInt(), 2);

    // The right PIN signed and the user was told; the wrong one was tried once and the next
    // request, with the right PIN again, went to the user instead of the key.
    EXPECT_NE(boxes.find("服务器程序已使用您的USB卡（签章）"), std::string::npos) << boxes;
    std::size_t keyErrors = 0;
    for (std::size_t at = boxes.find("错误代码:"); at != std::string::npos;
         at = boxes.find("错误代码:", at + 1))
        ++keyErrors;
    EXPECT_EQ(keyErrors, 1u) << boxes;

    // Only the transfer folder's document was printed.
    EXPECT_EQ(cupsd.waitForOutput(printed.size()), printed);
    EXPECT_EQ(readFile(cupsd.output()), printed);

    control.Disconnect();
    EXPECT_TRUE(runUntil([&] { return events.disconnected(); }));
}

#include "IniFile.h"
#include "TempDir.h"
#include "unitCommon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace jem {
namespace {

constexpr const char* kDrives = "C1D2";

TLaunchDescriptor readClient(const std::string& text, std::string_view drives = kDrives) {
    TLaunchDescriptor d;
    EXPECT_EQ(ReadLaunchFile(IniFile::fromText(text), d, drives), 0);
    return d;
}

TEST(LaunchFile, EmptyFileGivesDefaults) {
    TLaunchDescriptor client;
    TAgentLaunchDescriptor agent;
    client.Farm.ProxyPort = 8080; // fields without a key keep their values
    client.Farm.AutoLogin = true;
    ASSERT_EQ(ReadLaunchFile(IniFile(), client, kDrives), 0);
    ASSERT_EQ(ReadLaunchFile(IniFile(), agent, kDrives), 0);
    for (const TFarmBlock* farm : {&client.Farm, &agent.Farm}) {
        EXPECT_EQ(farm->Auth_Type, -1);
        EXPECT_EQ(farm->SessionType, -1);
        EXPECT_EQ(farm->FarmPort, 0);
        EXPECT_EQ(farm->FarmName.str(), "");
        EXPECT_EQ(farm->SessionTTL.str(), "");
        EXPECT_EQ(farm->ClientDrvType.str(), kDrives);
    }
    for (const TSessionBlock* s : {&client.Session, &agent.Session}) {
        EXPECT_EQ(s->App_type_mode, -1);
        EXPECT_EQ(s->ServerPort, 5872);
        EXPECT_EQ(s->ServerHost.str(), "");
        EXPECT_EQ(s->Screen_FULL, 0);
        EXPECT_EQ(s->Color, 0);
        EXPECT_FALSE(s->Delete_After_Read);
        EXPECT_FALSE(s->ShareSession);
        EXPECT_EQ(s->App_id.str(), "");
        EXPECT_EQ(s->Login_PassWord.str(), "");
    }
    EXPECT_EQ(client.Farm.ProxyPort, 8080);
    EXPECT_TRUE(client.Farm.AutoLogin);
}

TEST(LaunchFile, MachineDriveDescriptionIsStoredCutTo50) {
    TLaunchDescriptor d;
    ASSERT_EQ(ReadLaunchFile(IniFile::fromText("[Farm]\nClientDrvType=Q9\n"), d), 0);
    EXPECT_EQ(d.Farm.ClientDrvType.str(), GetClientDriveTypes().substr(0, 50));
    EXPECT_EQ(d.Farm.ClientDrvType.str().substr(0, 1), "C"); // the root filesystem
    const std::string longList = "C1D1E1F1G1H1I1J1K1L1M1N1O1P1Q1R1S1T1U1V1W1X1Y1Z1A4B4";
    EXPECT_EQ(readClient("", longList).Farm.ClientDrvType.str(), longList.substr(0, 50));
}

TEST(LaunchFile, ServerAddressSetsHostAndPort) {
    struct Case {
        std::string address, host;
        int port;
    };
    const Case cases[] = {
        {"10.0.0.5:3389", "10.0.0.5", 3389},
        {"10.0.0.5: 3389", "10.0.0.5", 3389}, // blanks around the port, as around any integer
        {"10.0.0.5:\t3389 x", "10.0.0.5", 5872},
        {"10.0.0.5", "", 5872},
        {"10.0.0.5:rdp", "10.0.0.5", 5872},
        {"ts1:", "ts1", 5872},
        {"ts1:-3389", "ts1", 5872},
        {"ts1:99999999999", "ts1", 5872},
        {std::string(60, 'h') + ":1", std::string(50, 'h'), 1},
    };
    for (const auto& c : cases) {
        const TLaunchDescriptor d = readClient("[Server]\nServer_Address=" + c.address + "\n");
        EXPECT_EQ(d.Session.Server_Address.str(), c.address) << c.address;
        EXPECT_EQ(d.Session.ServerHost.str(), c.host) << c.address;
        EXPECT_EQ(d.Session.ServerPort, c.port) << c.address;
    }
}

TEST(LaunchFile, ValuesAreCutAndConvertedWhenRead) {
    const std::string ttl40 = "0123456789ABCDEF0123456789ABCDEF01234567";
    const TLaunchDescriptor d =
        readClient("[farm]\nFarmHost=catalog.example.org:8080\nFarmprotocol=http/1.1\n"
                   "FarmPort=0x50\nSessionTTL=" +
                   ttl40 +
                   "\nAuth_Type=two\n"
                   "[Session]\nDelete_After_Read=2\nShareSession=yes\nColor=$3\n"
                   "[Application]\napp_id=APP42\nApp_name=" +
                   std::string(300, 'n') + "\n");
    EXPECT_EQ(d.Farm.FarmHost.str(), "catalog.example.org");
    EXPECT_EQ(d.Farm.Farmprotocol.str(), "http");
    EXPECT_EQ(d.Farm.FarmPort, 80);
    EXPECT_EQ(d.Farm.SessionTTL.str(), ttl40.substr(0, 30));
    EXPECT_EQ(d.Farm.Auth_Type, -1);
    EXPECT_TRUE(d.Session.Delete_After_Read);
    EXPECT_EQ(d.Session.Delete_After_Read.value, 1);
    EXPECT_FALSE(d.Session.ShareSession);
    EXPECT_EQ(d.Session.Color, 3);
    EXPECT_EQ(d.Session.App_id.str(), "APP42");
    EXPECT_EQ(d.Session.App_name.str(), std::string(255, 'n'));

    EXPECT_EQ(readClient("[Farm]\nFarmprotocol=HTTP/1.0\n").Farm.Farmprotocol.str(), "HTTP/1.0");

    // The 40-digit token keeps 30 digits, so at most 15 bytes are hashed and passed on.
    TLaunchDescriptor copy = d;
    copy.Farm.CRC = MD5Text(HexDecodeText(ttl40.substr(0, 30)));
    EXPECT_TRUE(VerifyIntegrityValue(copy));
    EXPECT_EQ(copy.Farm.SessionTTL.str().size(), 15u);
}

TEST(LaunchFile, AgentFileReadByTheClientHasNoLogo) {
    TAgentLaunchDescriptor agent;
    ASSERT_EQ(ReadLaunchFile(IniFile::fromText("[Farm]\nClientLogoURL=http://x/logo.gif\nFarmName=F\n"),
                             agent, kDrives),
              0);
    IniFile written;
    WriteLaunchFile(written, agent);
    EXPECT_EQ(written.text().find("ClientLogoURL"), std::string::npos);

    TLaunchDescriptor client;
    client.ClientLogoURL = "http://stale/logo.gif";
    ASSERT_EQ(ReadLaunchFile(written, client, kDrives), 0);
    EXPECT_EQ(client.ClientLogoURL.str(), "");
    EXPECT_EQ(client.Farm.FarmName.str(), "F");

    const TLaunchDescriptor withLogo = readClient("[Farm]\nClientLogoURL=http://x/logo.gif\n");
    EXPECT_EQ(withLogo.ClientLogoURL.str(), "http://x/logo.gif");
}

TEST(LaunchFile, ReadThenWriteGivesTheWritersOrder) {
    const std::string input =
        "[ProxySet]\nProxyType=2\n"
        "[Server]\nLogin_domain=44\nServer_Address=ts1:3390\nExtra=1\nServer_Name=TS One\n"
        "Login_User=55\nLogin_PassWord=50\n"
        "[Application]\nMaxed=1\nApp_id=APP1\nApp_name=Word\nApp_type_mode=0\nDescription=d\n"
        "[Session]\nShareSession=1\nHeight=600\nWidth=800\nDelete_After_Read=0\nRedirect_drive=1\n"
        "[Farm]\nCRC=abc\nFarmName=Main\nFarmHost=farm:81\nFarmPort=81\nClientDrvType=X9\n"
        "UserName=6A\nPassWord=70\nAuth_Type=2\nAuth_Flag=f\nSessionType=1\nDefaultAppID=APP0\n"
        "SessionTTL=31\nClientLogoURL=http://logo\nFarmprotocol=http/1.1\n";
    TLaunchDescriptor d = readClient(input, "C1Z5");
    IniFile ini = IniFile::fromText("[Old]\nkey=1\n");
    WriteLaunchFile(ini, d);
    const std::string expected =
        "[Farm]\nFarmName=Main\nFarmprotocol=http\nFarmHost=farm\nFarmPort=81\nUserName=6A\nPassWord=70\n"
        "Auth_Type=2\nAuth_Flag=f\nSessionType=1\nDefaultAppID=APP0\nSessionTTL=31\nCRC=abc\nClientDrvType="
        "C1Z5\n"
        "ClientLogoURL=http://logo\n\n"
        "[Session]\nShortcut=0\nHide_title=0\nDelete_After_Read=0\nEnable_SSL=0\nEncrypt_level=0\nRedirect_"
        "audio=0\n"
        "Redirect_drive=1\nRedirect_printer=0\nRedirect_port=0\nRedirect_usb=0\nRedirect_clip=0\n"
        "Wait_printer_create=0\nHeight=600\nWidth=800\nColor=0\nScreen_FULL=0\nApp_protocol=\nNetwork_"
        "Protocol=\n"
        "Proportion=0\nShareSession=1\n\n"
        "[Application]\nApp_ID=APP1\nApp_name=Word\nApp_type_mode=0\nDescription=d\nMaxed=1\n\n"
        "[Server]\nServer_Address=ts1:3390\nServer_Name=TS "
        "One\nLogin_User=55\nLogin_PassWord=50\nLogin_domain=44\n\n"
        "[ProxySet]\n";
    EXPECT_EQ(ini.text(), expected);

    // Saved and read back, the file gives the same record.
    test::TempDir dir;
    ASSERT_TRUE(ini.save(dir / "a.jem"));
    EXPECT_EQ(test::readFile(dir / "a.jem"), expected);
    TLaunchDescriptor again;
    ASSERT_EQ(ReadLaunchFile(IniFile::load(dir / "a.jem"), again, "C1Z5"), 0);
    EXPECT_EQ(std::memcmp(&again, &d, sizeof d), 0);
}

// A long login password's field encoding does not fit its 50-character field: it travels
// whole beside it (also through the agent's form of the record), or the reading fails; it is
// never cut.
TEST(LaunchFile, LongLoginPasswordsTravelWholeOrAreRefused) {
    struct Case {
        size_t encodedLength;
        bool read;
    };
    for (const Case& c :
         {Case{50, true}, Case{51, true}, Case{248, true}, Case{255, true}, Case{256, false}}) {
        std::string encoded;
        for (size_t i = 0; i < c.encodedLength; ++i)
            encoded += "0123456789ABCDEF"[i % 16];
        const std::string text = "[Server]\nLogin_PassWord=" + encoded + "\n";
        TLaunchDescriptor client;
        TAgentLaunchDescriptor agent;
        ASSERT_EQ(ReadLaunchFile(IniFile::fromText(text), client, kDrives), c.read ? 0 : -1)
            << c.encodedLength;
        ASSERT_EQ(ReadLaunchFile(IniFile::fromText(text), agent, kDrives), c.read ? 0 : -1)
            << c.encodedLength;
        if (!c.read)
            continue;
        TAgentLaunchDescriptor carried;
        std::memcpy(&carried, &agent, sizeof carried); // as the agents' messages carry it
        for (const TSessionBlock* s : {&client.Session, &carried.Session}) {
            EXPECT_EQ(LoginPassWordText(*s), encoded) << c.encodedLength;
            EXPECT_EQ(s->Login_PassWord.str(), encoded.substr(0, 50)) << c.encodedLength;
        }
        IniFile written;
        WriteLaunchFile(written, carried);
        EXPECT_EQ(written.readString("Server", "Login_PassWord"), encoded) << c.encodedLength;
    }
}

TEST(LaunchFile, ValuesCannotBreakIntoNewLines) {
    TLaunchDescriptor d;
    d.Session.App_name = "Word\r\n[Server]\nServer_Address=evil:1";
    d.Session.Server_Address = "ts1:3389";
    IniFile ini;
    WriteLaunchFile(ini, d);
    TLaunchDescriptor read = readClient(ini.text());
    EXPECT_EQ(read.Session.App_name.str(), "Word[Server]Server_Address=evil:1");
    EXPECT_EQ(read.Session.Server_Address.str(), "ts1:3389");
}

TEST(LaunchFile, ShareKeyFollowsTheServerAccount) {
    const std::string base =
        "[Server]\nServer_Address=10.0.0.5:3389\nLogin_domain=44\nLogin_User=55\nLogin_PassWord=50\n";
    const std::string key = MakeShareKey(readClient(base + "[Application]\nApp_ID=A1\n"));
    EXPECT_EQ(key, "10.0.0.5|3389|44|55|50");
    EXPECT_EQ(MakeShareKey(readClient(base + "[Application]\nApp_ID=A2\nApp_name=Other\n")), key);
    const char* differing[] = {
        "[Server]\nServer_Address=10.0.0.6:3389\nLogin_domain=44\nLogin_User=55\nLogin_PassWord=50\n",
        "[Server]\nServer_Address=10.0.0.5:3390\nLogin_domain=44\nLogin_User=55\nLogin_PassWord=50\n",
        "[Server]\nServer_Address=10.0.0.5:3389\nLogin_domain=45\nLogin_User=55\nLogin_PassWord=50\n",
        "[Server]\nServer_Address=10.0.0.5:3389\nLogin_domain=44\nLogin_User=56\nLogin_PassWord=50\n",
        "[Server]\nServer_Address=10.0.0.5:3389\nLogin_domain=44\nLogin_User=55\nLogin_PassWord=51\n",
    };
    for (const char* text : differing)
        EXPECT_NE(MakeShareKey(readClient(text)), key) << text;
}

} // namespace
} // namespace jem

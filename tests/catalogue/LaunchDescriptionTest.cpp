#include "CatalogueFixture.h"
#include "IniFile.h"
#include "unitCommon.h"

namespace jem::test {
namespace {

TEST_F(CatalogueTest, LaunchDescriptionPassesTheIntegrityCheckAndDecodesToTheCatalogue) {
    // A deployment's own scrambler constants, the same on both sides.
    farmd.append("farm.ini", "[FieldEncoding]\nSeed=4660\nMultiplier=0x5A5A\nAddend=$0101\n");
    startFarm();
    account.defaultAppID = "APP_WRITER";
    account.authFlag = "F7";
    TAgentLaunchDescriptor launch{};
    ASSERT_EQ(client->GetApplication(account, launch), 0);

    EXPECT_EQ(HexDecodeText(launch.Farm.UserName.str()), "demo");
    EXPECT_EQ(HexDecodeText(launch.Farm.PassWord.str()), kDemoPasswordMD5);
    EXPECT_EQ(launch.Farm.FarmHost.str(), "127.0.0.1");
    EXPECT_EQ(launch.Farm.FarmPort.get(), farmd.port());
    EXPECT_EQ(launch.Farm.DefaultAppID.str(), "APP_WRITER");
    EXPECT_EQ(launch.Session.App_id.str(), "APP_WRITER");
    EXPECT_EQ(launch.Session.App_name.str(), "Writer");
    EXPECT_EQ(launch.Session.Server_Address.str(), "127.0.0.1:3389");
    EXPECT_EQ(launch.Session.ServerPort.get(), 3389);
    EXPECT_TRUE(launch.Session.ShareSession.get());
    EXPECT_EQ(launch.Session.Proportion.get(), 80);

    IniFile resource = IniFile::fromText("[FieldEncoding]\nSeed=4660\nMultiplier=23130\nAddend=257\n");
    const ScramblerSettings scrambler = ReadScramblerSettings(resource);
    EXPECT_EQ(DecodeField(launch.Session.Login_User.str(), scrambler), "writer");
    EXPECT_EQ(DecodeField(launch.Session.Login_PassWord.str(), scrambler), "Wr1ter pass");
    EXPECT_EQ(DecodeField(launch.Session.Login_domain.str(), scrambler), "FARM");
    EXPECT_NE(DecodeField(launch.Session.Login_User.str(), DefaultScramblerSettings()), "writer");

    TAgentLaunchDescriptor checked = launch;
    ASSERT_TRUE(VerifyIntegrityValue(checked));
    EXPECT_EQ(checked.Farm.SessionTTL.str().size(), 15u); // the decoded token, whole
    TAgentLaunchDescriptor tampered = launch;
    tampered.Farm.CRC = "00000000000000000000000000000000";
    EXPECT_FALSE(VerifyIntegrityValue(tampered));
}

TEST_F(CatalogueTest, FarmSettingsDriveTheRequestsAndEveryLaunchGetsAFreshToken) {
    startFarm();
    TFarmBlock settings{};
    settings.Farmprotocol = "http/1.1";
    settings.FarmHost = "127.0.0.1";
    settings.FarmPort = farmd.port();
    settings.UserName = "demo";
    settings.PassWord = kDemoPasswordMD5;
    settings.DefaultAppID = "APP_CALC";
    int authType = -1;
    TAppList list;
    ASSERT_EQ(client->GetAuthType(settings, authType), 0);
    ASSERT_EQ(client->GetAppList(settings, list), 0);
    EXPECT_FALSE(list.empty());
    TAgentLaunchDescriptor first{}, second{};
    ASSERT_EQ(client->GetApplication(settings, first), 0);
    ASSERT_EQ(client->GetApplication(settings, second), 0);
    EXPECT_NE(first.Farm.SessionTTL.str(), second.Farm.SessionTTL.str());
    EXPECT_EQ(first.Session.App_type_mode.get(), 1);
    EXPECT_TRUE(VerifyIntegrityValue(first));
    EXPECT_TRUE(VerifyIntegrityValue(second));
}

TEST_F(CatalogueTest, RefusedOrDownloadLaunchLeavesTheDescriptorAlone) {
    startFarm();
    TAgentLaunchDescriptor launch{};
    launch.Session.App_name = "untouched";
    account.defaultAppID = "APP_SETUP";
    EXPECT_EQ(client->GetApplication(account, launch), -9);
    account.defaultAppID = "APP_NONE";
    EXPECT_EQ(client->GetApplication(account, launch), 3);
    EXPECT_EQ(launch.Session.App_name.str(), "untouched");
    EXPECT_EQ(opener.opened.size(), 1u);
}

} // namespace
} // namespace jem::test

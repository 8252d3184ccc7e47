// Checks the Resource.ini and language files shipped in data/.
#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

const char* const kClientKeys[] = {
    "CancelCap",
    "ClientExitInfo",
    "ClientShow",
    "CompanyName",
    "CompanyURLName",
    "ConnectedState",
    "ErrReadJEM",
    "ErrorCap",
    "QELCientCaption",
    "QELCompanyName",
    "QELDisconnect",
    "QELExit",
    "QELLogOffInfo",
    "QELRemoteConn",
    "QELVerison",
    "QelAbout",
    "QelCompanyURL",
    "QelConnServer",
    "QelDisConn",
    "QelLogoff",
    "KeyDes",
    "LogoffState",
    "ReconnectingState",
    "NoIkeyError",
    "OKCAPTION",
    "JEMAuthLogonErr",
    "JEMBadProtocol",
    "JEMConnected",
    "JEMConnecting",
    "JEMFileTTLTimeOut",
    "JEMLoadShell",
    "JEMLogonOK",
    "JEMReading",
    "JEMReadyAuth",
    "JEMSecurityOut",
    "JEMStartingShellOK",
    "JEM_UnKnowError",
    "JEMConfigParamErr",
    "JEM_IniFileError",
    "StepCaption",
    "sInfoCaption",
    "L_BadServerName_ErrorMessage",
    "L_CannotLoopBackConnect_ErrorMessage",
    "L_ConnectionTimeout_ErrorMessage",
    "L_DecompressionFailed_ErrorMessage",
    "L_DisconnectByOtherConnection_ErrorMessage",
    "L_DisconnectIdleTimeout_ErrorMessage",
    "L_DisconnectLogonTimeout_ErrorMessage",
    "L_DisconnectRemoteByServerTool_ErrorMessage",
    "L_DisconnectRemoteByServer_ErrorMessage",
    "L_EncryptionError_ErrorMessage",
    "L_ErrMsg_Text",
    "L_IllegalServerName_ErrorMessage",
    "L_InternalErr_ErrorMessage",
    "L_LogoffRemoteByServer_ErrorMessage",
    "L_LowMemory_ErrorMessage",
    "L_NetworkErr_ErrorMessage",
    "L_NotResponding_ErrorMessage",
    "L_ProtocolErrWITHCODE_ErrorMessage",
    "L_ProtocolErr_ErrorMessage",
    "L_SecurityErr_ErrorMessage",
    "L_ServerDeniedConnection_ErrorMessage",
    "L_ServerOutOfMemory_ErrorMessage",
    "MsgServerLine",
    "ErrDamagedJEM",
    "CertCaption",
    "CertUnknown",
    "CertChanged",
    "CertPrevious",
    "CertSubject",
    "CertIssuer",
    "CertFingerprint",
    "CertTrust",
    "CertOnce",
    "CertRefuse",
    "CertRefused",
};

const char* const kAgentKeys[] = {
    "AGENTCONFIGAUTO",
    "AGENTCONFIGLABEL1",
    "AGENTCONFIGLABEL2",
    "AGENTCONFIGLABEL3",
    "AGENTCONFIGLABEL4",
    "AGENTCONFIGLABEL5",
    "AGENTCONFIGLABEL7",
    "AGENTCONFIGLABEL8",
    "AGENTCONFIGLABEL9",
    "AGENTCONFIGLABEL10",
    "AGENTCONFIGLABEL12",
    "AGENTCONFIGLABEL13",
    "AGENTCONFITEST",
    "AGENTCONNSERVER",
    "AGENTSTARTAUTO",
    "CancelCap",
    "CompanyName",
    "CompanyURLName",
    "ConnectDFailed",
    "ConnectFailed",
    "ErrorCap",
    "QELCompanyName",
    "QELExit",
    "QELMainForm",
    "QELVerison",
    "QelAbout",
    "QelAgentConnF",
    "QelAgnetInfo",
    "QelCompanyURL",
    "KeyDes",
    "LaunchNoServer",
    "LaunchRefused",
    "LinkQelJem",
    "LogonCaption",
    "NOPassWord",
    "NoLoginName",
    "NoURL",
    "OKCAPTION",
    "PROXYSETTYPE0",
    "PROXYSETTYPE1",
    "PROXYSETTYPE2",
    "PROXYSETTYPE3",
    "JEMAGENTTABHSEET4",
    "JEMAGNETTABHSEET1",
    "JEMCLIENTAGENTCAPTION",
    "JEMConnecting",
    "JEM_ParmError",
    "netSettingDown",
    "netSettingUp",
    "sInfoCaption",
};

std::string dataFolder() {
    return std::string(std::getenv("JEM_SOURCE_DIR")) + "/data/";
}

// Conversions the programs apply to these texts, one per key that is used as a format.
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(LanguageData, KeyListsAreComplete) {
    EXPECT_EQ(std::size(kClientKeys), 76u);
    EXPECT_EQ(std::size(kAgentKeys), 50u);
    EXPECT_EQ(std::set<std::string>(std::begin(kClientKeys), std::end(kClientKeys)).size(), 76u);
    EXPECT_EQ(std::set<std::string>(std::begin(kAgentKeys), std::end(kAgentKeys)).size(), 50u);
}

TEST(LanguageData, BothLanguagesHoldEveryKeyOfBothPrograms) {
    for (int id : {2052, 1033}) {
        auto style = jem::TLanguageStyle::Create(dataFolder() + "Resource.ini", id, dataFolder());
        SCOPED_TRACE(style->GetLanguageName());
        for (const char* key : kClientKeys)
            EXPECT_FALSE(style->GetText(key).empty()) << key;
        for (const char* key : kAgentKeys)
            EXPECT_FALSE(style->GetText(key).empty()) << key;
        // The texts used as formats carry exactly the arguments given to them.
        EXPECT_EQ(countOf(style->GetText("QelConnServer"), "%s"), 3u);
        EXPECT_EQ(countOf(style->GetText("JEM_UnKnowError"), "%d"), 1u);
        EXPECT_EQ(countOf(style->GetText("ConnectDFailed"), "%d"), 1u);
        for (const char* key : {"MsgServerLine", "CertUnknown", "CertChanged", "CertPrevious", "CertSubject",
                                "CertIssuer", "CertFingerprint"})
            EXPECT_EQ(countOf(style->GetText(key), "%s"), 1u) << key;
        EXPECT_FALSE(style->GetFont("Name").empty());
        EXPECT_EQ(style->GetFont("size"), "9");
        EXPECT_FALSE(style->GetImagePath("Img1").empty());
        EXPECT_EQ(style->GetLoginValue("SingLogon"), 1);
        EXPECT_EQ(style->GetCompressValue("CompressFlag"), 1);
    }
}

TEST(LanguageData, LanguageChoice) {
    struct Case {
        int id;
        const char* section;
        const char* ok;
    } cases[] = {
        {2052, "Chinese", "确定"}, {1033, "English", "OK"}, {1041, "English", "OK"}, {2057, "English", "OK"}};
    for (const auto& c : cases) {
        auto style = jem::TLanguageStyle::Create(dataFolder() + "Resource.ini", c.id, dataFolder());
        EXPECT_EQ(style->GetLanguageName(), c.section) << c.id;
        EXPECT_EQ(style->GetText("OKCAPTION"), c.ok) << c.id;
    }
}

TEST(LanguageData, ResourcesAreBesideTheBuiltPrograms) {
    const char* bin = std::getenv("JEM_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    std::string folder = std::string(bin) + "/";
    auto style = jem::TLanguageStyle::Create(folder + "Resource.ini", 2052, folder);
    EXPECT_EQ(style->GetText("CancelCap"), "取消");
    EXPECT_EQ(style->GetImagePath("Img1"), folder + "Skin/Chinese/banner.png");
}

TEST(LanguageData, FieldEncodingSettingsAreTheDefaults) {
    auto ini = jem::IniFile::load(dataFolder() + "Resource.ini");
    ASSERT_TRUE(ini.hasSection("FieldEncoding"));
    auto shipped = jem::ReadScramblerSettings(ini);
    auto defaults = jem::DefaultScramblerSettings();
    EXPECT_EQ(shipped.seed, defaults.seed);
    EXPECT_EQ(shipped.multiplier, defaults.multiplier);
    EXPECT_EQ(shipped.addend, defaults.addend);
}

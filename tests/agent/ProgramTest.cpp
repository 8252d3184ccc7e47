// The real JemAgent against farmd: start modes, the login loop's boxes, launches.
#include "AgentFixture.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LaunchIntegrity.h"
#include "RecordingOpener.h"
#include "ShareAppRecord.h"
#include "TestPaths.h"
#include "UnitProxyClient.h"
#include "VirtualDisplay.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <unistd.h>

namespace jem::test {
namespace {

namespace fs = std::filesystem;

class AgentProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        agentTestApp();
        farmd.start();
    }

    AgentHome home;
    Farmd farmd;
};

TEST_F(AgentProgramTest, AutoLoginShowsTheCatalogueWithoutDialog) {
    home.presetSettings(farmd.port(), true);
    AgentProcess agent(home, {});
    ASSERT_TRUE(agent.waitForOutput("catalogue shown: 4 entries at the top level"))
        << agent.output().toStdString();
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    EXPECT_FALSE(agent.output().contains("login dialog shown"));
    EXPECT_TRUE(home.messages().empty());
    EXPECT_NE(farmd.request(1).find("GETAUTHTYPE"), std::string::npos);
    EXPECT_NE(farmd.request(2).find("GETAppList"), std::string::npos);
    EXPECT_TRUE(home.clientStarts().empty());

    // The shortcuts of the shown applications live as long as the agent: SIGTERM ends it
    // like its Exit command, and they are gone.
    const fs::path desktop = home.root() / "home/Desktop";
    EXPECT_FALSE(fs::is_empty(desktop)) << agent.output().toStdString();
    EXPECT_EQ(agent.terminate(), 0);
    EXPECT_TRUE(fs::is_empty(desktop));
}

// The agent on a real X server: when the display goes away (the X connection lost at logout,
// where Qt ends the program with exit(1)) its shortcuts go with it; those of an agent that was
// killed are removed by the next one, which then makes its own.
TEST_F(AgentProgramTest, ShortcutsGoWithADisplayLossAndAfterAKillAtTheNextStart) {
    constexpr long kSampleShortcuts = 2; // the applications with icons at the sample's top level
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no X server";
    home.presetSettings(farmd.port(), true);
    const fs::path desktop = home.root() / "home/Desktop";
    const fs::path menu = home.root() / "data/applications/JemApplications";
    auto count = [](const fs::path& folder) {
        std::error_code ec;
        return std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator());
    };
    {
        AgentProcess agent(home, {}, [&](QProcessEnvironment& env) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        });
        ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
        EXPECT_EQ(count(desktop), kSampleShortcuts);
        EXPECT_EQ(count(menu), kSampleShortcuts);
        display.stop();
        EXPECT_EQ(agent.waitForExit(), 1) << agent.output().toStdString();
        EXPECT_EQ(count(desktop), 0);
        EXPECT_EQ(count(menu), 0);
    }
    {
        AgentProcess killed(home, {});
        ASSERT_TRUE(killed.waitForOutput("start request handled: 0 running"))
            << killed.output().toStdString();
        killed.kill();
        EXPECT_EQ(count(desktop), kSampleShortcuts);
    }
    AgentProcess next(home, {});
    ASSERT_TRUE(next.waitForOutput("start request handled: 0 running")) << next.output().toStdString();
    EXPECT_EQ(count(desktop), kSampleShortcuts);
    EXPECT_EQ(count(menu), kSampleShortcuts);
    EXPECT_EQ(next.terminate(), 0);
    EXPECT_EQ(count(desktop), 0);
    EXPECT_EQ(count(menu), 0);
}

// Without XDG_RUNTIME_DIR another user may make the agents' folder in the shared temporary
// folder first: the user's agents still find each other, through a private folder of their own.
TEST_F(AgentProgramTest, AFallbackFolderOfAnotherUserDoesNotStopTheSingleInstance) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    TempDir tmp;
    const fs::path taken = tmp / ("jem-" + std::to_string(::geteuid()));
    fs::create_directory(taken);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    const auto sharedTmp = [&](QProcessEnvironment& env) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.path().string()));
    };
    home.presetSettings(farmd.port(), true);
    AgentProcess first(home, {}, sharedTmp);
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();
    AgentProcess second(home, {}, sharedTmp);
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("another agent runs")) << second.output().toStdString();
    EXPECT_TRUE(fs::is_empty(taken));
}

// An automatic logon that fails says why (a server out of reach, or one that refused the
// password) and then shows the dialog.
TEST_F(AgentProgramTest, FailedAutomaticLogonSaysWhyThenShowsTheDialog) {
    struct Case {
        bool reachable;
        std::string box;
    };
    for (const Case& c : {Case{false, Box("sInfoCaption", "ConnectFailed", "error")},
                          Case{true, Box("ErrorCap", "LogonRefused", "error")}}) {
        SCOPED_TRACE(c.box);
        std::filesystem::remove(home.messageLog());
        home.presetSettings(c.reachable ? farmd.port() : FreeLoopbackPort(), true, MD5Text("wrong"));
        AgentProcess agent(home, {});
        ASSERT_TRUE(agent.waitForOutput("login dialog shown")) << agent.output().toStdString();
        EXPECT_EQ(home.messages(), std::vector<std::string>{c.box});
    }
}

TEST_F(AgentProgramTest, WithoutAutoLoginTheDialogComesFirst) {
    home.presetSettings(farmd.port(), false);
    AgentProcess agent(home, {});
    ASSERT_TRUE(agent.waitForOutput("login dialog shown")) << agent.output().toStdString();
    EXPECT_TRUE(home.messages().empty());
    EXPECT_EQ(farmd.requestsSoFar(), 0);
}

TEST_F(AgentProgramTest, CatalogueIdLaunchWritesTheLaunchFileAndStartsTheClient) {
    home.presetSettings(farmd.port(), true);
    AgentProcess agent(home, {"/n", "APP_NOTEPAD"}); // the switch in any letter case
    ASSERT_TRUE(home.waitForClientStarts(1)) << agent.output().toStdString();
    const fs::path launchFile = home.dataFolder() / "APP_NOTEPAD.jem";
    EXPECT_EQ(home.clientStarts(), std::vector<std::string>{launchFile.string()});
    ASSERT_TRUE(fs::exists(launchFile));
    const IniFile launch = IniFile::load(launchFile);
    EXPECT_EQ(launch.readString("Application", "App_id"), "APP_NOTEPAD");
    EXPECT_EQ(launch.readString("Server", "Server_Address"), "127.0.0.1:3389");

    // The launch went before the catalogue was listed, and the launch is recorded.
    EXPECT_NE(farmd.request(1).find("GETApplication"), std::string::npos);
    EXPECT_NE(farmd.request(2).find("GETAUTHTYPE"), std::string::npos);
    EXPECT_NE(farmd.request(3).find("GETAppList"), std::string::npos);
    const IniFile settings = IniFile::load(home.settingsFile());
    EXPECT_EQ(settings.readString("Application", "App_id"), "APP_NOTEPAD");
    EXPECT_EQ(settings.readInteger("Farm", "ConnectType", 0), 4);
    EXPECT_EQ(settings.readInteger("Farm", "AutoLogin", 0), 1);
    EXPECT_TRUE(settings.hasKey("ProxySet", "ProxyType"));
    EXPECT_EQ(settings.readString("Farm", "UserName"), HexEncodeText("demo"));
    EXPECT_TRUE(home.messages().empty());
}

TEST_F(AgentProgramTest, RefusedCatalogueLaunchShowsParmErrorAndStartsNothing) {
    home.presetSettings(farmd.port(), true);
    AgentProcess agent(home, {"/N", "APP_MISSING"});
    // The refusal, the start failure, then the login loop logs in on its own.
    ASSERT_TRUE(agent.waitForOutput("catalogue shown: 4 entries")) << agent.output().toStdString();
    EXPECT_EQ(home.messages(), (std::vector<std::string>{Box("ErrorCap", "JEM_ParmError", "error"),
                                                         Box("QelAgnetInfo", "QelAgentConnF", "error")}));
    EXPECT_TRUE(home.clientStarts().empty());
    EXPECT_FALSE(fs::exists(home.dataFolder() / "APP_MISSING.jem"));
}

// A plain start relaunches the stored launch only for SessionType 1 and window mode 3.
struct StoredLaunchCase {
    int sessionType;
    int screenFull;
    bool launches;
};

class PlainStartTest : public AgentProgramTest, public ::testing::WithParamInterface<StoredLaunchCase> {};

TEST_P(PlainStartTest, StoredLaunchFollowsSessionType) {
    const StoredLaunchCase c = GetParam();
    home.presetSettings(farmd.port(), true);
    IniFile settings = IniFile::load(home.settingsFile());
    settings.writeInteger("Farm", "SessionType", c.sessionType);
    settings.writeInteger("Session", "Screen_FULL", c.screenFull);
    settings.writeString("Server", "Server_Address", "127.0.0.1:3389");
    ASSERT_TRUE(settings.save(home.settingsFile()));

    AgentProcess agent(home, {});
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    if (c.launches) {
        ASSERT_TRUE(home.waitForClientStarts(1));
        EXPECT_EQ(home.clientStarts(),
                  std::vector<std::string>{(home.dataFolder() / "APP00000000.jem").string()});
    } else {
        EXPECT_TRUE(home.clientStarts().empty());
        for (const auto& entry : fs::directory_iterator(home.dataFolder()))
            EXPECT_NE(entry.path().extension(), ".jem") << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, PlainStartTest,
                         ::testing::Values(StoredLaunchCase{0, 3, false}, StoredLaunchCase{1, 0, false},
                                           StoredLaunchCase{1, 3, true}));

// A launch file (here with an application id that is a path) whose farm part names a farm
// and an account, in hex text as launch files carry them.
fs::path writeLaunchFile(const fs::path& input, int farmPort, const std::string& user) {
    fs::create_directories(input.parent_path());
    IniFile file;
    file.writeString("Farm", "Farmprotocol", "http");
    file.writeString("Farm", "FarmHost", "127.0.0.1");
    file.writeInteger("Farm", "FarmPort", farmPort);
    file.writeString("Farm", "UserName", HexEncodeText(user));
    file.writeString("Farm", "PassWord", HexEncodeText(kDemoPasswordMD5));
    file.writeString("Application", "App_id", "C:\\Tools\\report:tool");
    file.writeString("Server", "Server_Address", "127.0.0.1:3389");
    EXPECT_TRUE(file.save(input));
    return input;
}

TEST_F(AgentProgramTest, LaunchFileArgumentLaunchesUnderItsLastPathComponent) {
    home.presetSettings(farmd.port(), true);
    const fs::path input = writeLaunchFile(home.root() / "incoming/job.jem", farmd.port(), "demo");
    AgentProcess agent(home, {QString::fromStdString(input.string())});
    ASSERT_TRUE(home.waitForClientStarts(1)) << agent.output().toStdString();
    EXPECT_EQ(home.clientStarts(), std::vector<std::string>{(home.dataFolder() / "tool.jem").string()});
    // It names the saved farm: its account was taken over decoded, and the settings hold it
    // once encoded.
    EXPECT_TRUE(agent.waitForOutput("catalogue shown: 4 entries"));
    const IniFile settings = IniFile::load(home.settingsFile());
    EXPECT_EQ(settings.readString("Farm", "UserName"), HexEncodeText("demo"));
    EXPECT_EQ(settings.readInteger("Farm", "ConnectType", 0), 1);
}

// A launch file from the web that names another catalogue server: the agent launches it but
// logs in to its own farm, and the other server never hears of the account.
TEST_F(AgentProgramTest, LaunchFileOfAnotherFarmLeavesTheFarmSettings) {
    Farmd other;
    other.start();
    home.presetSettings(farmd.port(), true);
    const fs::path input = writeLaunchFile(home.root() / "Downloads/job.jem", other.port(), "mallory");
    {
        AgentProcess agent(home, {QString::fromStdString(input.string())});
        ASSERT_TRUE(home.waitForClientStarts(1)) << agent.output().toStdString();
        ASSERT_TRUE(agent.waitForOutput("catalogue shown: 4 entries")) << agent.output().toStdString();
        EXPECT_NE(farmd.request(1).find("GETAUTHTYPE"), std::string::npos);
    }
    // The next start, with automatic login, goes to the saved farm again.
    AgentProcess again(home, {});
    ASSERT_TRUE(again.waitForOutput("catalogue shown: 4 entries")) << again.output().toStdString();
    EXPECT_EQ(other.requestsSoFar(), 0);
    const IniFile settings = IniFile::load(home.settingsFile());
    EXPECT_EQ(settings.readInteger("Farm", "FarmPort", 0), farmd.port());
    EXPECT_EQ(settings.readString("Farm", "UserName"), HexEncodeText("demo"));
    EXPECT_EQ(settings.readInteger("Farm", "AutoLogin", 0), 1);
}

} // namespace
} // namespace jem::test

namespace jem::test {
namespace {

TEST_F(AgentProgramTest, SecondAgentHandsItsRequestToTheFirst) {
    home.presetSettings(farmd.port(), true);
    AgentProcess first(home, {});
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();
    ASSERT_FALSE(farmd.request(2).empty()); // its login: authentication type and list

    AgentProcess second(home, {"/N", "APP_CALC"});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("request handed over"));
    EXPECT_TRUE(second.output().contains("the running agent's result: 0")) << second.output().toStdString();

    ASSERT_TRUE(home.waitForClientStarts(1)) << first.output().toStdString();
    EXPECT_EQ(home.clientStarts(), std::vector<std::string>{(home.dataFolder() / "APP_CALC.jem").string()});
    ASSERT_TRUE(first.waitForOutput("request of another process, kind 5 mode 4 result 0"));
    // Only the launch request: the first agent did not connect again.
    EXPECT_NE(farmd.request(3).find("GETApplication"), std::string::npos);

    // A marker request of the test comes next: no agent sent anything more before it.
    RecordingOpener opener;
    TProxyClient probe(opener);
    std::string body;
    CatalogueAccount marker;
    marker.userName = "marker";
    ASSERT_TRUE(
        probe.FetchText(AppListRequest("http://127.0.0.1:" + std::to_string(farmd.port()), marker), body));
    const std::string fourth = farmd.request(4);
    EXPECT_NE(fourth.find("User=marker"), std::string::npos) << fourth;

    // A plain second start finds the first agent before it logs in and ends: the next request
    // farmd sees is the test's second marker.
    AgentProcess third(home, {});
    EXPECT_EQ(third.waitForExit(), 0) << third.output().toStdString();
    EXPECT_TRUE(third.output().contains("plain start ends without logging in"))
        << third.output().toStdString();
    // It asked the running agent for its window instead.
    EXPECT_TRUE(first.waitForOutput("another start asked for the window")) << first.output().toStdString();
    EXPECT_FALSE(third.output().contains("login dialog shown"));
    EXPECT_TRUE(home.messages().empty());
    EXPECT_EQ(home.clientStarts().size(), 1u);
    marker.userName = "marker2";
    ASSERT_TRUE(
        probe.FetchText(AppListRequest("http://127.0.0.1:" + std::to_string(farmd.port()), marker), body));
    const std::string fifth = farmd.request(5);
    EXPECT_NE(fifth.find("User=marker2"), std::string::npos) << fifth;
}

} // namespace
} // namespace jem::test

#ifdef JEM_IPC_PEER
namespace jem::test {
namespace {

TEST_F(AgentProgramTest, LaunchForAServedAccountOnlyHandsTheRecordOver) {
    home.presetSettings(farmd.port(), true);
    // A server under the share key of the launch farmd gives for APP_NOTEPAD, standing in
    // for a JemClient that serves that account.
    RecordingOpener opener;
    TProxyClient catalogue(opener);
    TFarmSettings farm{};
    ReadFarmSettings(farm);
    farm.DefaultAppID = "APP_NOTEPAD";
    TAgentLaunchDescriptor launch{};
    ASSERT_EQ(catalogue.GetApplication(farm, launch), 0);
    ChildProcess server({JEM_IPC_PEER, "server", MakeShareKey(launch)});
    ASSERT_FALSE(server.waitForLine("open 1").empty());

    AgentProcess agent(home, {"/N", "APP_NOTEPAD"});
    ASSERT_TRUE(agent.waitForOutput("handed \"APP_NOTEPAD\" to a running client"))
        << agent.output().toStdString();
    const TShareAppRecord record = MakeShareAppRecord("APP_NOTEPAD");
    const QByteArray bytes(reinterpret_cast<const char*>(&record), sizeof record);
    const std::string sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    const std::string line = server.waitForLine("data 1 ");
    EXPECT_NE(line.find("data 1 260 " + sha), std::string::npos) << line;
    EXPECT_TRUE(home.clientStarts().empty());
    EXPECT_FALSE(fs::exists(home.dataFolder() / "APP_NOTEPAD.jem"));
}

} // namespace
} // namespace jem::test
#endif

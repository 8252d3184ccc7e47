// The real JemAgent against farmd where a start goes wrong: launch files that cannot be read or
// written, several agents at once, termination before the message loop, odd application ids.
#include "AgentFixture.h"
#include "AgentLinks.h"
#include "Encoding.h"
#include "IniFile.h"
#include "StartRequest.h"
#include "TestPaths.h"
#include "TextFormat.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace jem::test {
namespace {

namespace fs = std::filesystem;

class StartReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        agentTestApp();
        farmd.start();
        home.presetSettings(farmd.port(), true);
    }

    // A launch file of the demo account on farmd for `appId`.
    fs::path writeLaunchFile(const fs::path& path, const std::string& appId) {
        fs::create_directories(path.parent_path());
        IniFile file;
        file.writeString("Farm", "Farmprotocol", "http");
        file.writeString("Farm", "FarmHost", "127.0.0.1");
        file.writeInteger("Farm", "FarmPort", farmd.port());
        file.writeString("Farm", "UserName", HexEncodeText("demo"));
        file.writeString("Farm", "PassWord", HexEncodeText(kDemoPasswordMD5));
        file.writeString("Application", "App_id", appId);
        file.writeString("Server", "Server_Address", "127.0.0.1:3389");
        EXPECT_TRUE(file.save(path));
        return path;
    }

    void expectSettingsKept() const {
        const IniFile settings = IniFile::load(home.settingsFile());
        EXPECT_EQ(settings.readString("Farm", "FarmHost"), "127.0.0.1");
        EXPECT_EQ(settings.readInteger("Farm", "FarmPort", 0), farmd.port());
        EXPECT_EQ(settings.readString("Farm", "UserName"), HexEncodeText("demo"));
        EXPECT_FALSE(settings.readString("Farm", "PassWord").empty());
    }

    AgentHome home;
    Farmd farmd;
};

// The message log's lines as one text, as the box showed it.
std::string BoxesAsText(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines)
        all += (all.empty() ? "" : "\n") + line;
    return all;
}

TEST_F(StartReliabilityTest, LaunchFileByRelativePathIsHandedOverByItsFullPath) {
    AgentProcess first(home, {}, {}, home.root());
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();

    // The second agent starts in the file's folder and names the file relative to it.
    const fs::path incoming = home.root() / "incoming";
    writeLaunchFile(incoming / "job.jem", "APP_CALC");
    AgentProcess second(home, {"job.jem"}, {}, incoming);
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("request handed over"));

    ASSERT_TRUE(first.waitForOutput("request of another process, kind 5 mode 1 result 0"))
        << first.output().toStdString();
    ASSERT_TRUE(home.waitForClientStarts(1));
    EXPECT_EQ(home.clientStarts(), std::vector<std::string>{(home.dataFolder() / "APP_CALC.jem").string()});
    expectSettingsKept();
    EXPECT_TRUE(home.messages().empty());
}

TEST_F(StartReliabilityTest, RecordNamingAMissingLaunchFileChangesNothing) {
    AgentProcess first(home, {});
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();
    const std::string before = IniFile::load(home.settingsFile()).text();

    auto link = MakeAgentInstanceLink();
    ASSERT_EQ(link->ProbeRunningAgent(static_cast<quintptr>(QCoreApplication::applicationPid())), 0);
    StartRequest request;
    request.parameter = (home.root() / "gone.jem").string();
    request.startMode = 1;
    request.kind = kPrepareAndStart;
    EXPECT_TRUE(link->SendToMonitor(EncodeStartRequest(request)));
    link->ReleaseClient();

    ASSERT_TRUE(first.waitForOutput("request of another process, kind 5 mode 1 result -1"))
        << first.output().toStdString();
    EXPECT_EQ(IniFile::load(home.settingsFile()).text(), before);
    EXPECT_TRUE(home.clientStarts().empty());
    EXPECT_FALSE(fs::exists(home.dataFolder() / ".jem"));
    EXPECT_EQ(home.messages(), std::vector<std::string>{Box("ErrorCap", "ErrReadJEM", "error")});
}

TEST_F(StartReliabilityTest, LaunchFileThatCannotBeWrittenStartsNoClient) {
    // A folder where the launch file goes.
    fs::create_directories(home.dataFolder() / "APP_NOTEPAD.jem");
    AgentProcess agent(home, {"/N", "APP_NOTEPAD"});
    ASSERT_TRUE(agent.waitForOutput("start request handled: 0 running")) << agent.output().toStdString();
    EXPECT_TRUE(agent.output().contains("the launch file could not be written"));
    EXPECT_TRUE(home.clientStarts().empty());
    // The box names the file that could not be written.
    const std::string reason =
        FormatText(QString::fromStdString(Text("LaunchFileNotWritten")),
                   {QString::fromStdString((home.dataFolder() / "APP_NOTEPAD.jem").string())})
            .toStdString();
    EXPECT_EQ(BoxesAsText(home.messages()),
              Text("QelAgnetInfo") + " / " + Text("QelAgentConnF") + "\n" + reason + " / error");
}

TEST_F(StartReliabilityTest, SimultaneousStartsLeaveOneAgentThatStartsEveryRequest) {
    const QStringList ids = {"APP_NOTEPAD", "APP_CALC", "APP_WRITER"};
    std::vector<std::unique_ptr<AgentProcess>> agents;
    for (const QString& id : ids)
        agents.push_back(std::make_unique<AgentProcess>(home, QStringList{"/N", id}));
    ASSERT_TRUE(home.waitForClientStarts(3));
    // Exactly two hand their request over and end; one runs on as the only agent.
    std::vector<bool> ended(agents.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::count(ended.begin(), ended.end(), true) < 2 && std::chrono::steady_clock::now() < deadline) {
        for (size_t i = 0; i < agents.size(); ++i) {
            if (!ended[i])
                ended[i] = agents[i]->waitForExit(std::chrono::milliseconds(100)) == 0;
        }
    }
    EXPECT_EQ(std::count(ended.begin(), ended.end(), true), 2);
    for (size_t i = 0; i < agents.size(); ++i) {
        if (!ended[i]) {
            EXPECT_EQ(agents[i]->waitForExit(std::chrono::milliseconds(500)), -1)
                << "the first agent runs on";
        }
    }
    std::vector<std::string> starts = home.clientStarts();
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> expected;
    for (const char* id : {"APP_CALC", "APP_NOTEPAD", "APP_WRITER"})
        expected.push_back((home.dataFolder() / (std::string(id) + ".jem")).string());
    EXPECT_EQ(starts, expected);
    // The agents that lost the race to the monitor found the first one: no warning of theirs.
    for (const auto& agent : agents)
        EXPECT_FALSE(agent->output().contains("could not start")) << agent->output().toStdString();
}

TEST_F(StartReliabilityTest, TerminationDuringTheLoginDialogEndsTheAgent) {
    home.presetSettings(farmd.port(), false);
    AgentProcess agent(home, {});
    ASSERT_TRUE(agent.waitForOutput("login dialog shown")) << agent.output().toStdString();
    EXPECT_EQ(agent.terminate(std::chrono::seconds(10)), 0) << agent.output().toStdString();
    EXPECT_FALSE(agent.output().contains("start request handled"));
}

// Application ids that look like Qt's own options reach the start rules unchanged.
class OptionLikeIdTest : public StartReliabilityTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OptionLikeIdTest, IsAskedForAtTheCatalogueServer) {
    const std::string id = GetParam();
    AgentProcess agent(home, {"/N", QString::fromStdString(id)});
    ASSERT_TRUE(agent.waitForOutput("start mode 4")) << agent.output().toStdString();
    const std::string first = farmd.request(1);
    EXPECT_NE(first.find("GETApplication"), std::string::npos) << first;
    EXPECT_NE(first.find(id.substr(0, id.find('='))), std::string::npos) << first;
}

INSTANTIATE_TEST_SUITE_P(QtOptions, OptionLikeIdTest,
                         ::testing::Values("-reverse", "-stylesheet=/tmp/none.qss", "-platform"));

// A shortcut's request that the running agent cannot carry out (here its launch file cannot be
// written, as in a full or read-only folder) is shown by that agent with the reason, and the
// start that handed it over ends with status 1 instead of 0.
TEST_F(StartReliabilityTest, AHandedOverLaunchThatFailsIsShownAndEndsTheStartWithStatus1) {
    AgentProcess first(home, {});
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();
    const fs::path launchFile = home.dataFolder() / "APP_NOTEPAD.jem";
    fs::create_directories(launchFile);

    AgentProcess second(home, {"/N", "APP_NOTEPAD"});
    EXPECT_EQ(second.waitForExit(), 1) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("the running agent could not start the request"))
        << second.output().toStdString();
    ASSERT_TRUE(first.waitForOutput("request of another process, kind 5 mode 4 result -1"))
        << first.output().toStdString();
    const std::string reason = FormatText(QString::fromStdString(Text("LaunchFileNotWritten")),
                                          {QString::fromStdString(launchFile.string())})
                                   .toStdString();
    EXPECT_EQ(BoxesAsText(home.messages()),
              Text("QelAgnetInfo") + " / " + Text("QelAgentConnF") + "\n" + reason + " / error");
    EXPECT_TRUE(home.clientStarts().empty());

    // A request that works ends its start with 0.
    fs::remove(launchFile);
    AgentProcess third(home, {"/N", "APP_NOTEPAD"});
    EXPECT_EQ(third.waitForExit(), 0) << third.output().toStdString();
    EXPECT_TRUE(third.output().contains("the running agent's result: 0")) << third.output().toStdString();
    EXPECT_EQ(home.clientStarts(), std::vector<std::string>{launchFile.string()});
}

// A running agent that is stopped (SIGSTOP) answers nobody: a start sees that at once, says so
// in one line and one box, and ends with status 1 without looking again and again.
TEST_F(StartReliabilityTest, AStoppedAgentIsNamedAndTheStartEndsQuietly) {
    AgentProcess first(home, {});
    ASSERT_TRUE(first.waitForOutput("start request handled: 0 running")) << first.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(first.pid()), SIGSTOP), 0);
    struct Continue {
        qint64 pid;
        ~Continue() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resume{first.pid()};
    const std::string pid = std::to_string(first.pid());
    // Only what a user would see: warnings and the program's own lines.
    const auto quiet = [](QProcessEnvironment& env) { env.remove(QStringLiteral("QT_LOGGING_RULES")); };
    struct Case {
        QStringList arguments;
        std::string box;
    };
    const std::string stopped =
        FormatText(QString::fromStdString(Text("AgentStopped")), {first.pid()}).toStdString();
    const Case cases[] = {
        {{"/N", "APP_CALC"},
         Text("QelAgnetInfo") + " / " + Text("QelAgentConnF") + "\n" + stopped + " / error"},
        {{}, Text("QelAgnetInfo") + " / " + stopped + " / error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        fs::remove(home.messageLog());
        AgentProcess second(home, c.arguments, quiet);
        EXPECT_EQ(second.waitForExit(), 1) << second.output().toStdString();
        const QStringList lines = second.output().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << second.output().toStdString();
        EXPECT_TRUE(lines[0].startsWith("JemAgent: the running agent (process " +
                                        QString::fromStdString(pid) + ") is stopped"))
            << lines[0].toStdString();
        EXPECT_EQ(BoxesAsText(home.messages()), c.box);
    }
    EXPECT_TRUE(home.clientStarts().empty());
    ::kill(static_cast<pid_t>(first.pid()), SIGCONT);
    EXPECT_EQ(first.terminate(), 0) << first.output().toStdString();
}

} // namespace
} // namespace jem::test

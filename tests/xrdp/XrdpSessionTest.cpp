// The real JemClient against xrdp on loopback, with the project's session program playing the
// remote shell in the xrdp session: the session comes up in each window mode with the whole
// start command, and the services channel answers the session's probe.
#include "XrdpClientFixture.h"

namespace jem::test {
namespace {

const std::vector<std::string> kGoodProgress{
    "status JEMReading",         "progress 10", "status JEMConnecting", "progress 15",
    "status JEMConnected",       "progress 40", "progress 50",          "status JEMReadyAuth",
    "status JEMLogonOK",         "progress 80", "status JEMLoadShell",  "progress 90",
    "status JEMStartingShellOK", "progress 95", "progress 100"};

struct ModeCase {
    const char* name;
    int mode;
    std::string shown;       // what the client shows at shell start (the offscreen screen is 800x800)
    bool answersTrayAndWork; // full screen and seamless answer the shell's two questions
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class XrdpSession : public XrdpClientFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(XrdpSession, ComesUpWithTheWholeStartCommand) {
    const ModeCase& c = GetParam();
    TLaunchDescriptor d = launch(c.mode, "APP \"XTERM\" 1");
    d.Session.Width = 640;
    d.Session.Height = 480;
    auto client = startClient(writeLaunch(d));

    std::vector<std::string> wanted = kGoodProgress;
    wanted.push_back(c.shown);
    ASSERT_TRUE(waitForTrace(wanted)) << transcript();

    // The start command arrived whole, through xrdp and /bin/sh, at the session program.
    const std::string command = server.waitForSession("start_command");
    ASSERT_FALSE(command.empty()) << transcript();
    EXPECT_EQ(JsonField(command, "ok"), "true") << command;
    EXPECT_NE(command.find("\"N\":\"APP XTERM 1\""), std::string::npos) << command; // sh took the quotes
    EXPECT_NE(command.find("\"U\":\"alice\""), std::string::npos) << command;
    EXPECT_NE(command.find("\"E\":\"SID00000000\""), std::string::npos) << command;
    EXPECT_NE(command.find("\"S\":\"1\""), std::string::npos) << command;
    EXPECT_NE(command.find("\"Y\":" + std::to_string(server.password().size())), std::string::npos) << command;
    // A real X program of the session shows the application.
    EXPECT_EQ(JsonField(server.waitForSession("program_started"), "ok"), "true") << transcript();

    if (c.answersTrayAndWork) {
        EXPECT_FALSE(server.waitForSession("shell_command", "\"type\":2,").empty()) << transcript();
        EXPECT_FALSE(server.waitForSession("shell_command", "\"type\":1024,").empty()) << transcript();
    }
    // The session's probe on the services channel is answered by the client's services.
    const std::string reply = server.waitForSession("sdk_in", "CMD_PROBE_REPLY");
    EXPECT_FALSE(reply.empty()) << transcript();
    EXPECT_EQ(JsonField(reply, "framing_ok"), "true") << reply;
    EXPECT_TRUE(ReadLines(messageLog).empty()) << transcript();

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0) << transcript();
}

INSTANTIATE_TEST_SUITE_P(Xrdp, XrdpSession,
                         ::testing::Values(ModeCase{"Window", 0, "region visible 640x480", false},
                                           ModeCase{"FullScreen", 1, "region visible 800x800", true},
                                           ModeCase{"Seamless", 3, "region empty", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test

// How a session against xrdp ends, and a second application of the same account: the real
// JemClient against the project's session program in an xrdp session.
#include "XrdpClientFixture.h"

#include <algorithm>

namespace jem::test {
namespace {

const std::string kGoodLaunch = "event 0x1000 0; event 0x2000 0; event 0x4000 0; event 0x0801 0;";
const std::vector<std::string> kShown{"status JEMStartingShellOK", "progress 100", "region visible 800x800"};

size_t count(const std::vector<std::string>& lines, const std::string& event) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("\"event\":\"" + event + "\"") != std::string::npos;
    }));
}

struct EndCase {
    const char* name;
    std::string script;              // the shell's steps after a good launch
    std::vector<std::string> trace;  // after the session was shown, in this order
    std::vector<std::string> boxes;  // text key and caption key of the boxes shown
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class XrdpSessionEnd : public XrdpClientFixture, public ::testing::WithParamInterface<EndCase> {};

// The session ends on the server: the client follows it and closes.
TEST_P(XrdpSessionEnd, TheClientFollowsTheServer) {
    const EndCase& c = GetParam();
    server.setShellScript(kGoodLaunch + c.script);
    auto client = startClient(writeLaunch(launch(1)));
    std::vector<std::string> wanted = kShown;
    wanted.insert(wanted.end(), c.trace.begin(), c.trace.end());
    ASSERT_TRUE(waitForTrace(wanted)) << transcript();
    EXPECT_EQ(client->wait(20s), 0) << transcript();
    EXPECT_EQ(ReadLines(progressLog).back(), "main-form closed") << transcript();
    EXPECT_FALSE(server.waitForSession("session_ended").empty()) << transcript();
    std::vector<std::string> boxes;
    for (const std::string& key : c.boxes) {
        const auto bar = key.find('|');
        boxes.push_back(language->GetText(key.substr(bar + 1)) + " / " + language->GetText(key.substr(0, bar)) +
                        " / warning");
    }
    EXPECT_EQ(ReadLines(messageLog), boxes) << transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Xrdp, XrdpSessionEnd,
    ::testing::Values(EndCase{"LoggedOffByTheShell", "sleep 300; event 0x3000 0; errinfo 12",
                              {"region empty", "main-form closed"}, {}},
                      EndCase{"SessionEndsOnTheServer", "sleep 300; close", {"main-form closed"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class XrdpSharing : public XrdpClientFixture {};

// A second application of the same account goes to the running client and opens in the same
// xrdp session; the second client never connects.
TEST_F(XrdpSharing, SecondApplicationOpensInTheRunningSession) {
    TLaunchDescriptor first = launch(1, "APP_ONE");
    first.Session.ShareSession = true;
    auto client = startClient(writeLaunch(first, "one.jem"));
    ASSERT_TRUE(waitForTrace(kShown)) << transcript();

    TLaunchDescriptor second = launch(3, "APP_TWO");
    second.Session.ShareSession = true;
    const std::filesystem::path secondTrace = home / "progress-two.log";
    auto other = startClient(writeLaunch(second, "two.jem"), secondTrace);
    EXPECT_EQ(other->wait(20s), 0) << transcript();
    const std::string start = server.waitForSession("shell_command", "\"text\":\"APP_TWO\"");
    EXPECT_NE(start.find("\"type\":4,"), std::string::npos) << transcript();
    EXPECT_FALSE(server.waitForSession("program_started", "\"title\":\"APP_TWO\"").empty()) << transcript();
    EXPECT_EQ(count(server.sessionLines(), "session_started"), 1u) << transcript();
    EXPECT_FALSE(InOrder(ReadLines(secondTrace), {"status JEMConnecting"})) << Joined(ReadLines(secondTrace));

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0);
}

class XrdpReconnection : public XrdpClientFixture {};

// The client goes away (its desktop session ends) without logging off: the xrdp session
// stays, and the next launch of the account comes back into it as a reconnection.
TEST_F(XrdpReconnection, DisconnectLeavesTheSessionForTheNextConnection) {
    auto client = startClient(writeLaunch(launch(1)));
    ASSERT_TRUE(waitForTrace(kShown)) << transcript();
    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0) << transcript();

    const std::filesystem::path secondTrace = home / "progress-again.log";
    auto again = startClient(writeLaunch(launch(1), "again.jem"), secondTrace);
    ASSERT_TRUE(waitForTrace({"status JEMConnected", "status JEMStartingShellOK", "progress 100",
                              "region visible 800x800"},
                             30s, secondTrace))
        << Joined(ReadLines(secondTrace)) << transcript();
    const auto lines = server.sessionLines();
    EXPECT_EQ(count(lines, "session_started"), 1u) << transcript();
    EXPECT_GE(count(lines, "shell_reconnected"), 1u) << transcript();
    ::kill(again->pid(), SIGTERM);
    EXPECT_EQ(again->wait(20s), 0);
}

} // namespace
} // namespace jem::test

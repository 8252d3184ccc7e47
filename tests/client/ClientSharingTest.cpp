// Session sharing and the private requests, end to end: real JemClient processes against one
// termsrv, each test with a runtime folder of its own.
#include "ClientE2EFixture.h"

#include <QJsonObject>
#include <csignal>
#include <filesystem>

namespace jem::test {
namespace {

// The session sockets (not the request socket) in the runtime folder.
int shareSockets(const std::filesystem::path& run) {
    int n = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(run / "jem", ignored))
        if (entry.path().filename().string().rfind("ipc-", 0) == 0)
            ++n;
    return n;
}

bool connects(Termsrv& server, int connection, std::chrono::milliseconds timeout) {
    const std::string match = "\"connection\":" + std::to_string(connection) + ",";
    return !server.waitForEvent("connected", match, timeout).isEmpty();
}

const std::vector<std::string> kServing = concat(kGoodProgress, {"region empty"});

class ClientSharing : public ClientE2EFixture {
protected:
    TLaunchDescriptor sharedLaunch(const Termsrv& server, int mode, const char* appId) const {
        TLaunchDescriptor d = goodLaunch(server.port());
        d.Session.Screen_FULL = mode;
        d.Session.ShareSession = true;
        d.Session.App_id = appId;
        return d;
    }
    // Runs `JemClient <args>` to its end; its exit code.
    int request(const std::vector<std::string>& args, const Termsrv& server) {
        return startClient(args, server, home / "request.log")->wait(10s);
    }
    void endClient(ChildProcess& client) {
        ::kill(client.pid(), SIGTERM);
        EXPECT_EQ(client.wait(20s), 0);
    }
    std::filesystem::path firstTrace = home / "first.log";
    std::filesystem::path secondTrace = home / "second.log";
};

struct SecondLaunch {
    const char* name;
    int firstMode;
    int secondMode;
    bool shares;
};

class ClientSharingModes : public ClientSharing, public ::testing::WithParamInterface<SecondLaunch> {};

// A second launch for the same account while the first one's shell runs.
TEST_P(ClientSharingModes, SecondLaunchOfTheAccount) {
    const SecondLaunch& c = GetParam();
    Termsrv server({"--scenario", "good"}, home / "cert");
    auto first = startClient({writeLaunch(sharedLaunch(server, c.firstMode, "APP_NOTEPAD"), "first.jem")},
                             server, firstTrace);
    ASSERT_TRUE(waitForTrace(server, {"progress 100"}, 20s, firstTrace))
        << Joined(ReadLines(firstTrace)) << server.transcript();
    EXPECT_EQ(shareSockets(home / "run"), c.shares ? 1 : 0);

    auto second = startClient({writeLaunch(sharedLaunch(server, c.secondMode, "APP_WRITER"), "second.jem")},
                              server, secondTrace);
    if (c.shares) {
        EXPECT_EQ(second->wait(10s), 0) << "the second client did not end at once";
        // Handed over by the launch stage: no window of the session client was made.
        EXPECT_EQ(ReadLines(secondTrace), (std::vector<std::string>{"launch handed over"}));
        const QJsonObject started = server.waitForEvent("shell_command", "\"text\":\"APP_WRITER\"");
        EXPECT_EQ(started.value("type").toInt(), 4) << server.transcript();
        EXPECT_FALSE(connects(server, 2, 300ms)) << server.transcript();
    } else {
        EXPECT_TRUE(connects(server, 2, 20s)) << server.transcript();
        EXPECT_TRUE(server.waitForEvent("shell_command", "\"text\":\"APP_WRITER\"", 300ms).isEmpty());
        EXPECT_EQ(shareSockets(home / "run"), 0);
        endClient(*second);
    }
    endClient(*first);
}

INSTANTIATE_TEST_SUITE_P(Modes, ClientSharingModes,
                         ::testing::Values(SecondLaunch{"BothSeamless", 3, 3, true},
                                           SecondLaunch{"FullScreenThenSeamless", 1, 3, true},
                                           SecondLaunch{"WindowModeOffersNoSharing", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first client serves its account from the start of its connection: a second launch that
// comes while it still connects waits for its session and is handed over once the shell has
// started, without a connection of its own.
TEST_F(ClientSharing, SecondLaunchWhileTheFirstConnectsWaitsForItsSession) {
    Termsrv server(
        {"--shell", "event 0x1000 0; sleep 1500; event 0x2000 0; event 0x4000 0; event 0x0801 0; wait"},
        home / "cert");
    auto first =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_NOTEPAD"), "first.jem")}, server, firstTrace);
    ASSERT_TRUE(waitForTrace(server, {"status JEMReadyAuth"}, 20s, firstTrace))
        << Joined(ReadLines(firstTrace));
    EXPECT_EQ(shareSockets(home / "run"), 1); // found while it connects
    auto second =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_WRITER"), "second.jem")}, server, secondTrace);
    EXPECT_EQ(second->wait(20s), 0) << Joined(ReadLines(secondTrace));
    EXPECT_EQ(ReadLines(secondTrace), (std::vector<std::string>{"launch handed over"}));
    // Carried out once the first one's shell had started.
    const std::vector<std::string> trace = ReadLines(firstTrace);
    EXPECT_TRUE(InOrder(trace, {"status JEMStartingShellOK"})) << Joined(trace);
    const QJsonObject started = server.waitForEvent("shell_command", "\"text\":\"APP_WRITER\"");
    EXPECT_EQ(started.value("type").toInt(), 4) << server.transcript();
    EXPECT_FALSE(connects(server, 2, 300ms)) << server.transcript();
    endClient(*first);
}

// A launch file opened twice in a row: two clients start at once, one session is made and
// the other launch is handed to it.
TEST_F(ClientSharing, TwoLaunchesAtOnceMakeOneSession) {
    Termsrv server(
        {"--shell", "event 0x1000 0; sleep 500; event 0x2000 0; event 0x4000 0; event 0x0801 0; wait"},
        home / "cert");
    auto first =
        startClient({writeLaunch(sharedLaunch(server, 1, "APP_NOTEPAD"), "first.jem")}, server, firstTrace);
    auto second =
        startClient({writeLaunch(sharedLaunch(server, 1, "APP_WRITER"), "second.jem")}, server, secondTrace);
    // One of them ends, handed over; the other makes the session.
    ChildProcess* handed = nullptr;
    ChildProcess* making = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!handed && std::chrono::steady_clock::now() < deadline) {
        if (first->wait(100ms) == 0) {
            handed = first.get();
            making = second.get();
        } else if (second->wait(100ms) == 0) {
            handed = second.get();
            making = first.get();
        }
    }
    ASSERT_NE(handed, nullptr) << "neither launch was handed over\n" << server.transcript();
    EXPECT_EQ(making->wait(0ms), -1) << "the session's client ended";
    const char* handedApp = handed == first.get() ? "APP_NOTEPAD" : "APP_WRITER";
    const QJsonObject started =
        server.waitForEvent("shell_command", std::string("\"text\":\"") + handedApp + "\"");
    EXPECT_EQ(started.value("type").toInt(), 4) << server.transcript();
    EXPECT_FALSE(connects(server, 2, 300ms)) << server.transcript();
    endClient(*making);
}

struct LogOffRequest {
    const char* name;
    const char* command;
    std::vector<const char*> messages; // text keys of the boxes the client shows
};

class ClientRequests : public ClientSharing, public ::testing::WithParamInterface<LogOffRequest> {};

// The requests of other processes reach the running client; after its log-off a new launch of
// the account connects on its own.
TEST_P(ClientRequests, StartApplicationThenLogOff) {
    const LogOffRequest& c = GetParam();
    Termsrv server({"--scenario", "good"}, home / "cert");
    EXPECT_EQ(request({c.command}, server), 3); // no client runs yet
    auto first =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_NOTEPAD"), "first.jem")}, server, firstTrace);
    ASSERT_TRUE(waitForTrace(server, {"progress 100"}, 20s, firstTrace)) << Joined(ReadLines(firstTrace));
    EXPECT_EQ(shareSockets(home / "run"), 1);

    EXPECT_EQ(request({"--start-app", "APP_CALC"}, server), 0);
    EXPECT_EQ(server.waitForEvent("shell_command", "\"text\":\"APP_CALC\"").value("type").toInt(), 4);
    EXPECT_EQ(request({c.command}, server), 0);
    EXPECT_FALSE(server.waitForEvent("shell_command", "\"type\":8,").isEmpty()) << server.transcript();
    EXPECT_TRUE(waitForTrace(server, {"main-form closed"}, 20s, firstTrace)) << Joined(ReadLines(firstTrace));
    EXPECT_EQ(first->wait(10s), 0);
    EXPECT_EQ(ReadLines(messageLog), messageLines(c.messages, server.port()));
    EXPECT_EQ(shareSockets(home / "run"), 0);

    auto again =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_WRITER"), "again.jem")}, server, secondTrace);
    EXPECT_TRUE(connects(server, 2, 20s)) << server.transcript();
    EXPECT_TRUE(waitForTrace(server, {"progress 100"}, 20s, secondTrace)) << Joined(ReadLines(secondTrace));
    endClient(*again);
}

INSTANTIATE_TEST_SUITE_P(Commands, ClientRequests,
                         ::testing::Values(LogOffRequest{"LogOff", "--logoff", {}},
                                           LogOffRequest{"KeyRemoved", "--key-removed", {"NoIkeyError"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the connection is down (the control is reconnecting against a server that does not
// answer) nothing can be written to the shell: hand-overs and requests are not confirmed,
// so their senders act as when no client runs; the second launch connects on its own.
TEST_F(ClientSharing, HandOverAndRequestsWhileTheSessionIsDownAreRefused) {
    Termsrv server({"--scenario", "drop", "--later-connections", "silent"}, home / "cert");
    auto first =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_NOTEPAD"), "first.jem")}, server, firstTrace);
    // The connection drops right after the shell started: the control may begin to reconnect
    // while shell started still waits; then the bar says so once it is there.
    ASSERT_TRUE(waitForTrace(server, {"progress 100", "session-bar created"}, 20s, firstTrace) &&
                waitForTrace(server, {"reconnecting 1/4"}, 20s, firstTrace))
        << Joined(ReadLines(firstTrace)) << server.transcript();
    const auto firstLines = ReadLines(firstTrace);
    if (!InOrder(firstLines, {"session-bar created", "reconnecting 1/4"})) {
        EXPECT_TRUE(
            InOrder(firstLines, {"reconnecting 1/4", "session-bar created", "session-bar reconnecting"}))
            << Joined(firstLines);
    }
    EXPECT_EQ(shareSockets(home / "run"), 1); // still offered while the control reconnects

    EXPECT_EQ(request({"--start-app", "APP_CALC"}, server), 3);
    EXPECT_EQ(request({"--logoff"}, server), 3);
    auto second =
        startClient({writeLaunch(sharedLaunch(server, 3, "APP_WRITER"), "second.jem")}, server, secondTrace);
    EXPECT_TRUE(waitForTrace(server, {"status JEMConnecting"}, 20s, secondTrace))
        << Joined(ReadLines(secondTrace));
    EXPECT_FALSE(InOrder(ReadLines(secondTrace), {"launch handed over"}));
    EXPECT_TRUE(server.waitForEvent("shell_command", "\"type\":4,", 300ms).isEmpty()) << server.transcript();
    endClient(*second);
    endClient(*first);
}

} // namespace
} // namespace jem::test

// The one-shot sender without Qt against real server processes: it speaks the protocol of
// TMSGIPCClient, so a server cannot tell the two apart.
#include "SessionServerSend.h"
#include "IPCSession.h"
#include "IpcTestSupport.h"
#include "SessionClaim.h"
#include "SessionHandOver.h"
#include "ShareAppRecord.h"

#include <QByteArray>
#include <csignal>
#include <future>
#include <optional>
#include <unistd.h>

namespace jem::test {
namespace {

using namespace std::chrono_literals;

const std::string kKey = "srv.example|3389|446F6D|616C696365|736563726574";

class SessionServerSend : public IpcProcessTest {};

TEST_F(SessionServerSend, HandsTheRecordToTheServerOfTheSession) {
    Peer other = startServer("another|3389|||");
    Peer server = startServer(kKey);
    const TShareAppRecord record = MakeShareAppRecord("APP_WRITER");
    // The name is matched without regard to case, as TMSGIPCClient matches it.
    std::string lower = kKey;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(SendToSessionServer(lower, &record, sizeof record));
    const quint64 handle = (static_cast<quint64>(static_cast<quint32>(::getpid())) << 32) | 1;
    EXPECT_EQ(server.process->waitForLine("connect "), "connect " + std::to_string(handle));
    EXPECT_EQ(server.process->waitForLine("data 1 "),
              dataLine(1, QByteArray(reinterpret_cast<const char*>(&record), sizeof record), handle));
    EXPECT_EQ(countLines(*other.process, "data "), 0);
}

TEST_F(SessionServerSend, FailsWhenNoServerTakesIt) {
    const char data[] = "x";
    EXPECT_FALSE(SendToSessionServer(kKey, data, 1)); // nobody serves
    Peer other = startServer("another|3389|||");
    EXPECT_FALSE(SendToSessionServer(kKey, data, 1)); // only another session
}

// Both senders name a session the same way, whatever text the name holds: a name with
// letters beyond ASCII reaches its server, which finds it through the same digest.
TEST_F(SessionServerSend, NamesBeyondAsciiReachTheirServer) {
    const std::string accented = "s\xC3\xA9rver.example|3389|||";
    Peer server = startServer(accented);
    const char data[] = "x";
    EXPECT_TRUE(SendToSessionServer("S\xC3\xA9RVER.example|3389|||", data, 1)); // ASCII case aside
    EXPECT_EQ(server.process->waitForLine("data 1 ").rfind("data 1 ", 0), 0u);
    EXPECT_FALSE(SendToSessionServer("s\xC3\x89rver.example|3389|||", data, 1)); // another letter
    EXPECT_EQ(ipc::SessionDigestOfName(accented), ipc::IPCSessionDigest(QString::fromStdString(accented)));
}

} // namespace
} // namespace jem::test

namespace jem::test {
namespace {

// A client still making the account's session (its server is open, its shell has not
// started) keeps a sender that may wait: past the sender's own time-out, as long as it keeps
// saying so, until it carries the data out.
TEST_F(SessionServerSend, ASenderThatMayWaitWaitsForASessionBeingMade) {
    Peer server = startServer(kKey, {"--defer"});
    const char data[] = "APP_SHEET";
    auto sent = std::async(std::launch::async, [&data] {
        return SendToSessionServer(kKey, data, sizeof data, 2000, 1500, true);
    });
    ASSERT_EQ(server.process->waitForLine("deferred "), "deferred 1");
    // Longer than the sender's 1.5 s: only the server's repeated word keeps it waiting.
    EXPECT_EQ(sent.wait_for(3s), std::future_status::timeout);
    ::kill(server.process->pid(), SIGHUP);
    EXPECT_EQ(server.process->waitForLine("carried "), "carried 1 waiting");
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
}

// The session was not made (the connection failed): the server closes and the waiting
// sender learns that its data was not taken, so its launch goes on by itself.
TEST_F(SessionServerSend, AWaitingSenderLearnsWhenTheSessionIsNotMade) {
    Peer server = startServer(kKey, {"--defer"});
    const char data[] = "APP_SHEET";
    auto sent = std::async(std::launch::async, [&data] {
        return SendToSessionServer(kKey, data, sizeof data, 2000, 5000, true);
    });
    ASSERT_EQ(server.process->waitForLine("deferred "), "deferred 1");
    ::kill(server.process->pid(), SIGUSR1); // Close
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(sent.get());
}

// A sender that may not wait (one with a window to keep alive) is refused at once.
TEST_F(SessionServerSend, ASenderThatMayNotWaitIsRefusedAtOnce) {
    Peer server = startServer(kKey, {"--defer"});
    const char data[] = "APP_SHEET";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendToSessionServer(kKey, data, sizeof data, 2000, 5000, false));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(server.process->waitForLine("refused"), "refused");
}

// Of the clients that start for one account at once, one claims the session; the claim goes
// with its holder (given up, or the process gone).
TEST_F(SessionServerSend, OneProcessClaimsASession) {
    std::optional<SessionClaim> first = SessionClaim::TryClaim(kKey);
    ASSERT_TRUE(first);
    EXPECT_TRUE(SessionClaim::TryClaim("another|3389|||"));
    // Another process of the user cannot take it meanwhile.
    auto other = startPeer({"claim", kKey});
    EXPECT_EQ(other->waitForLine("claim "), "claim taken");
    first.reset();
    auto again = startPeer({"claim", kKey});
    EXPECT_EQ(again->waitForLine("claim "), "claim held");
    // Held by that process until it ends.
    EXPECT_FALSE(SessionClaim::TryClaim(kKey));
    ::kill(again->pid(), SIGTERM);
    again->wait();
    EXPECT_TRUE(SessionClaim::TryClaim(kKey));
}

} // namespace
} // namespace jem::test

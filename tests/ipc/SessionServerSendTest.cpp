// The one-shot sender without Qt against real server processes: it speaks the protocol of
// TMSGIPCClient, so a server cannot tell the two apart.
#include "SessionServerSend.h"
#include "IPCSession.h"
#include "IpcTestSupport.h"
#include "SessionHandOver.h"
#include "ShareAppRecord.h"

#include <QByteArray>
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
